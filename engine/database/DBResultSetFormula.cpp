// Column formulas (sum, average, minimum, maximum) over a set's rows, and value
// transformations of one column through a set.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/platform/Status.h"
#include "engine/values/TransformationSpec.h"

namespace Database {

uint32_t DBResultSet::ComputeFormula(int column, int formula, Value* out, Platform::Status* failure) {
    TagColumn* c = FindColumn(column);
    if (!c) {
        if (failure) *failure = Platform::Status::NotFound("The result set has no column " + std::to_string(column));
        return 0;
    }
    // An empty list is no restriction: the column covers every stored value.
    std::vector<uint64_t> keys;
    const bool whole = table_ && rowKeys_.size() >= table_->RowCount();
    if (!whole) keys = SortedRows();
    return c->ComputeAggregate(formula, out, &keys, failure);
}

uint32_t DBResultSet::TransformColumn(int column, TransformationSpec* spec, bool wholeTableColumn,
                                      Platform::Status* failure) {
    if (failure) *failure = Platform::Status();
    if (!spec) return 0;
    const size_t listed = std::min<size_t>(std::max<uint8_t>(spec->count, 1), TransformationSpec::kSourceColumnCount);
    std::vector<int> sources;
    for (size_t i = 0; i < listed; ++i) {
        const int n = static_cast<int>(spec->sourceColumns[i]);
        if (Find(n)) sources.push_back(n);
    }
    SetColumn* target = Find(column);
    if (!target) {
        if (failure) *failure = Platform::Status::NotFound("the set has no column " + std::to_string(column));
        return 0;
    }
    const std::shared_ptr<TagColumn> transformed = target->column;
    const ColumnId oldId = transformed->Id();
    spec->count = 1;
    spec->sourceColumns[0] = static_cast<uint32_t>(column);

    uint32_t changed = 0;
    if (wholeTableColumn && table_ && spec->intoNewColumn == 0 && table_->FindColumn(static_cast<uint32_t>(column))) {
        changed = table_->TransformColumns(*spec, failure);
    } else {
        // A set without rows changes nothing: an empty row list would mean the whole column.
        std::sort(rowKeys_.begin(), rowKeys_.end());
        if (rowKeys_.empty()) return 0;
        std::vector<uint64_t> rows = rowKeys_;
        std::vector<TagColumn*> others;
        int count = 0;
        Pod* pod = pod_ ? pod_ : transformed->GetPod();
        std::vector<std::unique_ptr<TagColumn>> made =
            transformed->Transform(pod, &rows, spec, &count, &others, failure);
        changed = static_cast<uint32_t>(std::max(count, 0));
        bool anyJoined = false;
        for (size_t i = 0; i < made.size(); ++i) {
            const size_t slot = std::min(i, TransformationSpec::kSourceColumnCount - 1);
            std::string name(spec->resultNames[slot], strnlen(spec->resultNames[slot], TransformationSpec::kResultNameBytes));
            if (name.empty()) name = made[i]->Name();
            if (NameTaken(name)) {
                made[i]->DiscardObjects();
                continue;
            }
            if (spec->resultSetFlag != 0 && table_) {
                // Made part of the table: the objects become a table column the set shows.
                std::unique_ptr<Vorlet::LinksVorlet> links;
                std::unique_ptr<Vorlet::ValuesVorlet> values;
                made[i]->ReleaseObjects(&links, &values);
                const int32_t number = table_->AttachColumn(links, values, name, 0);
                if (number != 0 && AddTableColumn(number)) {
                    anyJoined = true;
                    continue;
                }
                if (pod && links) pod->RemoveVorlet(std::move(links));
                if (pod && values) pod->RemoveVorlet(std::move(values));
                continue;
            }
            if (AddTempColumn(std::move(made[i]), name) != 0) anyJoined = true;
        }
        if (anyJoined && spec->intoNewColumn == 0) {
            for (int n : sources) RemoveColumn(n);
        }
    }
    if (changed > 0) MarkChanged();

    const ColumnId newId = transformed->Id();
    if (newId != oldId) {
        // Only the id word changes: default value, formula, values source and position stay.
        if (SetColumn* now = Find(column)) {
            ColumnRecord record = now->record;
            record.SetId((newId & ~ColumnId{0xFFFFFFFF}) | record.number);
            now->record = record;
            if (table_) table_->UpdateColumn(column, record);
        }
    }
    return changed;
}

}  // namespace Database
