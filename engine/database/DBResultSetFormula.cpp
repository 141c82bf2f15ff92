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
#include "engine/values/AsciiText.h"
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
    // A set with at least as many rows as its table needs no row list, so the sort is skipped and
    // the aggregate runs unrestricted.
    const bool whole = table_ && rowKeys_.size() >= table_->RowCount();
    if (!whole) keys = SortedRows();
    return c->ComputeAggregate(formula, out, &keys, failure);
}

// Rewrites spec to name column as its one source, which the caller sees afterwards. The values
// change either in the whole table column or, for this set's rows, through TagColumn::Transform,
// whose new columns JoinTransformedColumns takes in.
uint32_t DBResultSet::TransformColumn(int column, TransformationSpec* spec, bool wholeTableColumn,
                                      Platform::Status* failure) {
    if (failure) *failure = Platform::Status();
    if (!spec) return 0;
    // Keeps the loop inside sourceColumns: a count of 0 reads one entry, and a count above
    // kSourceColumnCount is cut to it. The sources are collected now because the spec is
    // overwritten below.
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
    // Holds the column alive: RemoveColumn may drop the set's entry for it before its id is read
    // again at the end.
    const std::shared_ptr<TagColumn> transformed = target->column;
    const ColumnId oldId = transformed->Id();
    spec->count = 1;
    spec->sourceColumns[0] = static_cast<uint32_t>(column);

    uint32_t changed = 0;
    if (wholeTableColumn && table_ && spec->intoNewColumn == 0 && table_->FindColumn(static_cast<uint32_t>(column))) {
        changed = table_->TransformColumns(*spec, failure);
    } else {
        // A set without rows changes nothing: an empty row list would mean the whole column.
        if (rowKeys_.empty()) return 0;
        // Kept to restore the row order if the new columns are refused; otherwise the set stays
        // sorted by key.
        const std::vector<uint64_t> order = rowKeys_;
        std::sort(rowKeys_.begin(), rowKeys_.end());
        std::vector<uint64_t> rows = rowKeys_;
        std::vector<TagColumn*> others;
        int count = 0;
        Pod* pod = pod_ ? pod_ : transformed->GetPod();
        std::vector<std::unique_ptr<TagColumn>> made =
            transformed->Transform(pod, &rows, spec, &count, &others, failure);
        if (!JoinTransformedColumns(made, *spec, pod, failure)) {
            rowKeys_ = order;
            return 0;
        }
        changed = static_cast<uint32_t>(std::max(count, 0));
        if (!made.empty() && spec->intoNewColumn == 0) {
            for (int n : sources) RemoveColumn(n);
        }
    }
    if (changed > 0) MarkChanged();

    const ColumnId newId = transformed->Id();
    // The new id's upper half is taken over, while the lower half must remain the set's column
    // number: a new id of 0x500000063 for column 7 is stored as 0x500000007. The column is looked
    // up again because adding or removing columns can move or drop its entry.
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

// Settles the names, checks them all, then adds the columns one by one, while temporary and
// attached record what a refusal must undo. An empty made succeeds without touching the set.
bool DBResultSet::JoinTransformedColumns(std::vector<std::unique_ptr<TagColumn>>& made, const TransformationSpec& spec,
                                         Pod* pod, Platform::Status* failure) {
    std::vector<std::string> names;
    for (size_t i = 0; i < made.size(); ++i) {
        const size_t slot = std::min(i, TransformationSpec::kSourceColumnCount - 1);
        // A name that fills all kResultNameBytes has no terminator, hence the bounded length.
        std::string name(spec.resultNames[slot], strnlen(spec.resultNames[slot], TransformationSpec::kResultNameBytes));
        names.push_back(name.empty() ? made[i]->Name() : name);
    }
    // All or nothing: a result that lost one of its columns would hide its sources with
    // part of the data gone. Names are checked before any column joins.
    std::string refusal;
    for (size_t i = 0; i < names.size() && refusal.empty(); ++i) {
        bool taken = NameTaken(names[i]);
        // The new names must also differ from one another, ignoring ASCII case: "Sum" and "SUM" in
        // one result are refused.
        for (size_t j = 0; j < i && !taken; ++j) taken = AsciiEqualNoCase(names[j], names[i]);
        if (taken) refusal = "The result set already has a column named \"" + names[i] + "\"";
    }
    const bool intoTable = spec.resultSetFlag != 0 && table_;
    std::vector<int> temporary, attached;
    for (size_t i = 0; i < made.size() && refusal.empty(); ++i) {
        if (!intoTable) {
            const int number = AddTempColumn(std::move(made[i]), names[i]);
            if (number != 0) temporary.push_back(number);
            else refusal = "The result set refused the new column \"" + names[i] + "\"";
            continue;
        }
        // Made part of the table: the objects become a table column the set shows.
        std::unique_ptr<Vorlet::LinksVorlet> links;
        std::unique_ptr<Vorlet::ValuesVorlet> values;
        made[i]->ReleaseObjects(&links, &values);
        const int32_t number = table_->AttachColumn(links, values, names[i], 0);
        // Recorded before the set is asked to show it, so a column the table took but the set
        // refused is still removed from the table below.
        if (number != 0) attached.push_back(number);
        if (number == 0 || !AddTableColumn(number)) {
            // Whatever AttachColumn left in links and values has no column to own it, so it is
            // taken out of the pod here.
            if (pod && links) pod->RemoveVorlet(std::move(links));
            if (pod && values) pod->RemoveVorlet(std::move(values));
            refusal = "The table refused the new column \"" + names[i] + "\"";
        }
    }
    if (refusal.empty()) return true;

    // The objects are discarded while Find still reaches the column, before RemoveColumn takes its
    // entry away. If the second of two temporary columns is refused, the first is undone here, and
    // the second, if made still holds it, in the last loop.
    for (int n : temporary) {
        if (SetColumn* c = Find(n)) c->column->DiscardObjects();
        RemoveColumn(n);
    }
    for (int n : attached) RemoveColumn(n);
    if (!attached.empty()) table_->RemoveColumns(attached, true);
    for (std::unique_ptr<TagColumn>& c : made) {
        if (c) c->DiscardObjects();
    }
    if (failure) *failure = Platform::Status::InvalidArgument(refusal);
    return false;
}

}  // namespace Database
