// Changing the columns of an existing table.
#include <algorithm>
#include <cstring>

#include "engine/database/ColumnFill.h"
#include "engine/database/DBTable.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SchemaVorlets.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagManager.h"
#include "engine/objects/TagVorlets.h"
#include "engine/values/ColumnRules.h"

namespace Database {

namespace {

// Adds, removes, updates and transforms the columns of an open table. The facts about one column
// live in several places: the records in schemaColumns_ and columnMap_, the loaded TagColumn, the
// stored schema and the list in the table object. Much of the work is keeping these in step, with
// columnMutex_ held while the in-memory collections change. TransformColumns builds on the other
// methods: it attaches its results, then calls RemoveColumns or UpdateColumn for the sources, and
// flushes at the end.
constexpr uint32_t kNoReferenceLimit = 0xFFFFFFFF;

// The constraints take up bits 40 to 47 of the id, and the other bits are kept. 0x0000050000000012
// with constraints 3 becomes 0x0000030000000012, and with 0 it becomes 0x12.
ColumnId WithConstraints(ColumnId id, uint8_t constraints) {
    return (id & ~(uint64_t{0xFF} << 40)) | (uint64_t{constraints} << 40);
}

}  // namespace

// Returns the new column's number, or 0 when none was created. A source that is not loaded does
// not undo the column: it stays in the table, unfilled, and its number is still returned.
int32_t DBTable::AddColumn(NewColumnSpec& spec) {
    const int32_t number = CreateColumn(spec.record, spec.name, -1);
    if (number == 0 || spec.sourceColumn == 0) return number;
    TagColumn* target = FindColumn(static_cast<uint32_t>(number));
    TagColumn* source = FindColumn(static_cast<uint32_t>(spec.sourceColumn));
    if (!target || !source) return number;
    // Stays null when the condition names column 0, which means that no column is tested.
    TagColumn* tested = nullptr;
    if (spec.condition.columnNumber != 0) {
        tested = FindColumn(static_cast<uint32_t>(spec.condition.columnNumber));
        // A condition on a column that is not loaded selects no row.
        if (!tested) return number;
    }
    FillColumnFrom(target, source, tested, spec.condition, dateTimeFormat_);
    return number;
}

// Holds flushMutex_ to the end and takes columnMutex_ inside it; code that needs both must lock in
// the same order or risk a deadlock. A number that is unknown or given twice does no harm to the
// in-memory lists.
bool DBTable::RemoveColumns(const std::vector<int>& numbers, bool deleteObjects) {
    std::lock_guard<std::mutex> flushing(flushMutex_);
    std::vector<std::shared_ptr<TagColumn>> removed;
    {
        std::lock_guard<std::mutex> guard(columnMutex_);
        for (int number : numbers) {
            const uint32_t n = static_cast<uint32_t>(number);
            columnMap_.erase(n);
            schemaColumns_.erase(std::remove_if(schemaColumns_.begin(), schemaColumns_.end(),
                                                [n](const ColumnRecord& r) { return r.number == n; }),
                                 schemaColumns_.end());
            auto it = std::find_if(loaded_.begin(), loaded_.end(),
                                   [n](const std::shared_ptr<TagColumn>& c) { return c->Number() == n; });
            if (it == loaded_.end()) continue;
            // The shared pointer keeps the column alive after it leaves loaded_, as its objects
            // are still needed below.
            removed.push_back(*it);
            loaded_.erase(it);
        }
    }
    if (primaryKeyColumn_ != 0 &&
        std::find(numbers.begin(), numbers.end(), primaryKeyColumn_.load()) != numbers.end()) {
        primaryKeyColumn_ = 0;
        if (tableObject_) tableObject_->SetKeyColumn(0);
    }
    // The in-memory lists have already changed at this point; false tells that no stored entry was
    // removed.
    if (!tableObject_) return false;
    // The loaded objects go through their own handles, discarded unwritten; the table
    // object only deletes those no handle here holds.
    std::vector<uint32_t> unloaded;
    // For numbers 3 and 5 with only 3 loaded, loadedNumbers becomes 3 and unloaded becomes 5.
    for (int number : numbers) {
        const bool loaded = std::any_of(removed.begin(), removed.end(), [number](const std::shared_ptr<TagColumn>& c) {
            return c->Number() == static_cast<uint32_t>(number);
        });
        if (!loaded) unloaded.push_back(static_cast<uint32_t>(number));
    }
    std::vector<uint32_t> loadedNumbers;
    for (const std::shared_ptr<TagColumn>& c : removed) loadedNumbers.push_back(c->Number());
    // Passes false even when the objects are to go, since the loop below discards them through
    // their open handles.
    bool ok = tableObject_->DeleteColumns(loadedNumbers, false, schema_.get());
    // The call stands before && ok, so the unloaded columns are handled even when the first call
    // failed.
    ok = tableObject_->DeleteColumns(unloaded, deleteObjects, schema_.get()) && ok;
    std::vector<uint64_t> discarded;
    for (const std::shared_ptr<TagColumn>& c : removed) {
        if (!deleteObjects) {
            // The objects outlive their column entry here, so they are flushed rather than
            // discarded.
            c->FlushObjects(false);
            continue;
        }
        // The ids are read before DiscardObjects, while the handles are certainly still there.
        if (c->Links()) discarded.push_back(c->Links()->Id());
        if (c->Values()) discarded.push_back(c->Values()->Id());
        c->DiscardObjects();
    }
    // Their name tags go once the entries are gone, as a pod delete does.
    if (!discarded.empty() && pod_ && pod_->Tags()) pod_->Tags()->DeleteKeys(discarded);
    std::lock_guard<std::mutex> guard(columnMutex_);
    // Raw TagColumn pointers are handed out by FindColumn and LoadedColumns; keeping the removed
    // columns here stops such a pointer from dangling.
    retired_.insert(retired_.end(), removed.begin(), removed.end());
    return ok;
}

// Merges the given record into the held one and carries the result to every place that stores it.
// True means that the stored schema, where there is one, was replaced and that the table object,
// where there is one, lists the column.
bool DBTable::UpdateColumn(int number, const ColumnRecord& given) {
    const uint32_t n = static_cast<uint32_t>(number);
    ColumnRecord record;
    if (!GetSchemaRecord(n, &record)) record = given;
    // Callers often pass the id word and name alone (GetColumnRecord): a field left empty
    // keeps what the schema holds, so default value, formula, values source and position
    // survive a rename.
    if (given.dataType != 0) record.SetId(given.Id());
    // The low 32 bits of the id are the column number. They are forced to n, so an id word given
    // with another number cannot renumber the column.
    record.SetId((record.Id() & ~uint64_t{0xFFFFFFFF}) | n);
    if (given.name[0] != '\0') {
        // Cleared first, so that no bytes of a longer old name remain behind a shorter new one.
        std::fill(std::begin(record.name), std::end(record.name), '\0');
        record.SetName(given.Name());
    }
    if (given.defaultValue[0] != '\0') std::copy(std::begin(given.defaultValue), std::end(given.defaultValue), record.defaultValue);
    if (given.formula[0] != '\0') std::copy(std::begin(given.formula), std::end(given.formula), record.formula);
    if (given.valuesSourceId != 0) record.valuesSourceId = given.valuesSourceId;
    if (given.position != 0) record.position = given.position;
    const std::string name = record.Name();
    {
        std::lock_guard<std::mutex> guard(columnMutex_);
        for (ColumnRecord& r : schemaColumns_) {
            if (r.number == n) r = record;
        }
        auto it = columnMap_.find(n);
        if (it != columnMap_.end()) it->second = record;
    }
    bool found = true;
    if (schema_) {
        found = false;
        std::vector<ColumnRecord> stored;
        // The stored records are replaced as a whole list: all are read, the one with this number
        // is exchanged, and the list is written back. If the number is not among them, nothing is
        // written and found stays false.
        if (schema_->EnsureBlocksLoaded() && schema_->Manager() && schema_->Manager()->GetColumnRecords(stored)) {
            auto it = std::find_if(stored.begin(), stored.end(), [n](const ColumnRecord& r) { return r.number == n; });
            if (it != stored.end()) {
                *it = record;
                found = schema_->Manager()->ReplaceColumnRecords(stored);
                schema_->FlushBlocks(false, false);
            }
        }
    }
    if (tableObject_) {
        const bool listed = tableObject_->UpdateListedColumn(n, name, record.dataType, record.constraints);
        tableObject_->FlushBlocks(false, false);
        if (!listed) found = false;
    }
    // A loaded column gets the new id and name too, so that it agrees with the records.
    if (TagColumn* column = FindColumn(n)) {
        column->SetId(record.Id());
        column->SetName(name);
    }
    // A key column that no longer has the primary key constraint gives up its role, both here and
    // in the table object.
    if (primaryKeyColumn_ == number && !IsPrimaryKeyConstraint(record.constraints)) {
        primaryKeyColumn_ = 0;
        if (tableObject_) tableObject_->SetKeyColumn(0);
    }
    return found;
}

// Works on the loaded columns and the key column setting; the records in schemaColumns_ and the
// stored schema keep their constraints.
void DBTable::DropConstraints() {
    for (TagColumn* column : LoadedColumns()) {
        if (ColumnConstraintsOf(column->Id()) == 0) continue;
        const uint64_t before = column->Id();
        column->SetId(WithConstraints(before, 0));
        // The links object keeps its bits, as the stored records do.
        if (column->Links()) column->Links()->SetTagId(before);
        if (column->Values()) column->Values()->SetReferenceLimit(kNoReferenceLimit);
    }
    primaryKeyColumn_ = 0;
    if (tableObject_) tableObject_->SetKeyColumn(0);
}

// Returns how many values were changed, as counted by Transform. 0 can mean a failure or simply no
// change, so a caller that must tell them apart passes failure.
uint32_t DBTable::TransformColumns(const TransformationSpec& given, Platform::Status* failure) {
    if (failure) *failure = Platform::Status();
    TransformationSpec spec = given;
    // A count of 0 is treated as 1, and one above the array size is cut to it, so the loop stays
    // inside sourceColumns.
    const size_t count = std::min<size_t>(std::max<uint8_t>(spec.count, 1), TransformationSpec::kSourceColumnCount);
    std::vector<TagColumn*> used;
    for (size_t i = 0; i < count; ++i) {
        // A source that does not load is left out, so the column that is transformed is the first
        // one that did load.
        if (TagColumn* c = LoadColumn(spec.sourceColumns[i])) used.push_back(c);
    }
    if (used.empty()) {
        if (failure) *failure = Platform::Status::NotFound(name_ + ": no column to transform");
        return 0;
    }
    std::vector<TagColumn*> others(used.begin() + 1, used.end());
    // An in-place conversion returns no new columns; comparing the id before and after is how it
    // is noticed below.
    const uint64_t idBefore = used.front()->Id();
    int changed = 0;
    std::vector<std::unique_ptr<TagColumn>> made =
        used.front()->Transform(pod_, nullptr, &spec, &changed, &others, failure);
    std::vector<int> attached;
    bool refused = false;
    std::string refusedName;
    for (size_t i = 0; i < made.size(); ++i) {
        std::unique_ptr<Vorlet::LinksVorlet> links;
        std::unique_ptr<Vorlet::ValuesVorlet> values;
        // Takes the objects out of the temporary column, so they can be handed to the table or
        // removed from the pod.
        made[i]->ReleaseObjects(&links, &values);
        // Results beyond the last name slot all use that slot. The name is measured with strnlen
        // because it may fill its field with no terminating zero.
        const size_t slot = std::min(i, TransformationSpec::kSourceColumnCount - 1);
        std::string name(spec.resultNames[slot], strnlen(spec.resultNames[slot], TransformationSpec::kResultNameBytes));
        if (name.empty()) name = made[i]->Name();
        if (!refused) {
            const int32_t number = AttachColumn(links, values, name, 0);
            if (number != 0) {
                attached.push_back(number);
                // Skips the removal below, which is meant only for objects the table did not take.
                continue;
            }
            // The loop goes on after a refusal, because the remaining results still have objects
            // to remove; none of them is attached any more.
            refused = true;
            refusedName = name;
        }
        // Refused, or after a refusal: the objects leave the pod unwritten.
        if (links) pod_->RemoveVorlet(std::move(links));
        if (values) pod_->RemoveVorlet(std::move(values));
    }
    if (refused) {
        // All or nothing: a transformation that lost one of its results would leave the
        // table with part of the data, and removing the sources would lose the rest.
        RemoveColumns(attached, true);
        Flush(false);
        if (failure) {
            *failure = Platform::Status::InvalidArgument("The table refused the new column \"" + refusedName +
                                                         "\"");
        }
        return 0;
    }
    if (made.empty() && used.front()->Id() != idBefore) {
        // Converted in place: the schema and the table object follow the values' new type,
        // or the table would read back with the old type over the new values.
        UpdateColumn(static_cast<int>(used.front()->Number()), ColumnRecord(used.front()->Id(), std::string()));
    }
    // The sources go only after every result has been attached. Passing false removes their
    // entries but leaves their objects in the pod.
    if (!made.empty() && spec.intoNewColumn == 0) {
        std::vector<int> numbers;
        for (TagColumn* c : used) numbers.push_back(static_cast<int>(c->Number()));
        RemoveColumns(numbers, false);
    }
    Flush(false);
    return static_cast<uint32_t>(changed);
}

// Replaces the whole list, not single records. False means that the stored schema was not
// replaced; where a schema object exists, schemaColumns_ already holds the new list by then.
bool DBTable::SetColumnRecords(const std::vector<ColumnRecord>& records) {
    if (!schema_) return false;
    {
        std::lock_guard<std::mutex> guard(columnMutex_);
        schemaColumns_ = records;
    }
    if (!schema_->EnsureBlocksLoaded() || !schema_->Manager() || !schema_->Manager()->ReplaceColumnRecords(records)) {
        return false;
    }
    schema_->FlushBlocks(false, false);
    return true;
}

// Hands out a copy made under the lock, so later column changes do not reach the caller's list.
void DBTable::GetColumnRecords(std::vector<ColumnRecord>& out) const {
    std::lock_guard<std::mutex> guard(columnMutex_);
    out = schemaColumns_;
}

}  // namespace Database
