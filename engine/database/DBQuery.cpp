/*
 * Holds one stored query open for editing: its selected columns, its filters and its sort, limit,
 * group and parameter settings. The constructor either creates the stored objects or loads them,
 * and keeps a saved copy of what it loaded. Edits to the selection and settings stay in memory
 * until the destructor writes them, while filter trees go to their objects at once. A revert
 * therefore resets the fields and sets a flag, and the destructor then restores or deletes the
 * objects. The condition methods work on the current filter, and the SQL methods build their text
 * from the same edited state.
 */
#include "engine/database/DBQuery.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SchemaVorlets.h"
#include "engine/objects/TriggerVorlets.h"
#include "engine/storage/VorletHeader.h"
#include "engine/values/ConditionTree.h"
#include "engine/values/StoredBytes.h"
#include "engine/values/VorletKinds.h"

using Vorlet::DBColumnsTriggerVorlet;
using Vorlet::DBFilterTriggerVorlet;
using Vorlet::DBQueryVorlet;

namespace {

// A null answer covers a missing pod, the id 0 and an object that did not open. It gives no
// reason, so a caller that must tell a failed read from an absent object takes an ObjectReadMark
// before the call.
template <typename T>
std::unique_ptr<T> OpenAs(Pod* pod, VorletID id, uint16_t type) {
    if (!pod || id == 0) return nullptr;
    return Vorlet::DowncastHandle<T>(pod->GetVorlet(id, type, 0));
}

// Callers must check for null, since the object may not have been made. The new object belongs to
// nothing yet: linking it to the query with AddMember is a separate step.
template <typename T>
std::unique_ptr<T> CreateAs(Pod* pod, uint16_t type, uint16_t subtype, const std::string& name) {
    if (!pod) return nullptr;
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = type;
    spec.subtype = subtype;
    spec.name = name;
    return Vorlet::DowncastHandle<T>(pod->CreateVorlet(spec));
}

// The last record with the number; null when none has it.
const ColumnRecord* FindRecord(const std::vector<ColumnRecord>& columns, int number) {
    const ColumnRecord* found = nullptr;
    for (const ColumnRecord& r : columns) {
        if (static_cast<int>(r.number) == number) found = &r;
    }
    return found;
}

// A number that stands twice keeps its last record, because the later assignment overwrites the
// earlier one. That matches FindRecord, so filters and SQL names resolve a number to the same
// column. Only id and name are carried over.
FilterColumnMap MapOf(const std::vector<ColumnRecord>& columns) {
    FilterColumnMap map;
    for (const ColumnRecord& r : columns) {
        FilterColumn c;
        c.record = ColumnRecord(r.Id(), r.Name());
        map[static_cast<int32_t>(r.number)] = c;
    }
    return map;
}

// The array index of the last condition with the id; npos when none.
size_t IndexOf(const std::vector<FilterCondition>& conditions, uint16_t id) {
    // Testing before decrementing lets the unsigned index count down to 0 without wrapping: three
    // conditions visit 2, 1, 0, and an empty list visits nothing.
    for (size_t i = conditions.size(); i-- > 0;) {
        if (conditions[i].id == id) return i;
    }
    return std::string::npos;
}

// Compares the stored form of each pair, position by position, so the same conditions in another
// order count as different. The buffers start zeroed so that bytes Store leaves alone compare
// equal.
bool SameConditions(const std::vector<FilterCondition>& a, const std::vector<FilterCondition>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x[FilterCondition::kStoredSize] = {};
        unsigned char y[FilterCondition::kStoredSize] = {};
        a[i].Store(x);
        b[i].Store(y);
        if (std::memcmp(x, y, sizeof x) != 0) return false;
    }
    return true;
}

}  // namespace

// A table id overrules the columns passed in: they are cleared even if the table then fails to
// open. Without a pod nothing is created or loaded, and the object works on the given columns
// alone.
DBQuery::DBQuery(Pod* pod, VorletID tableId, std::vector<ColumnRecord> columns, VorletID queryId)
    : columns(std::move(columns)), queryId(queryId), tableId(tableId), pod(pod) {
    if (!pod) return;
    if (tableId != 0) {
        this->columns.clear();
        // Taken before the open, so that a read failure found afterwards belongs to this attempt
        // and not to an earlier one.
        const uint64_t mark = pod->ObjectReadMark(tableId);
        auto table = OpenAs<Vorlet::DBTableVorlet>(pod, tableId, VorletTypes::Set);
        if (table) this->columns = table->Columns();
        // Filters would miss the columns not read, and answer nothing.
        const Platform::Status unread = table ? table->ColumnsReadFailure() : pod->ObjectReadFailureSince(tableId, mark);
        // The failure is only recorded and loading goes on. LoadQuery keeps the first failure, so
        // this message is the one that stays.
        if (!unread.IsOk()) {
            loadFailure = Platform::Status::IOError("The columns of the query's table could not be read: " + unread.Message());
        }
    }
    if (queryId == 0) {
        CreateQuery();
    } else {
        LoadQuery();
    }
}

void DBQuery::CreateQuery() {
    queryObject = CreateAs<DBQueryVorlet>(pod, VorletTypes::Set, SetSubtypes::DBQuery, name);
    if (queryObject) {
        // The created flags decide what a revert deletes: the destructor removes the query and
        // selection objects only if they were made here.
        createdQueryObject = 1;
        queryId = queryObject->Id();
    }
    selectionObject =
        CreateAs<DBColumnsTriggerVorlet>(pod, VorletTypes::Trigger, TriggerSubtypes::DBQuerySelections, name);
    if (!selectionObject) return;
    selectionObject->FlushBlocks(false, false);
    createdSelectionObject = 1;
    selectionObject->SetTableId(tableId);
    if (queryObject) {
        std::vector<VorletID> held;
        queryObject->GetMembers(held, VorletTypes::Trigger, TriggerSubtypes::DBQuerySelections);
        // LoadQuery reads only the first selection member, so a second one is not added beside one
        // already held.
        if (held.empty()) queryObject->AddMember(selectionObject->Id());
    }
}

void DBQuery::LoadQuery() {
    // A part that does not open or does not read is a failure to say, never a query without
    // it (a filter left out would answer every row, one read as empty none).
    auto fail = [this](const char* part, VorletID id, const std::string& what) {
        // The first failure is kept, as later ones are often its consequence.
        if (!loadFailure.IsOk()) return;
        loadFailure = Platform::Status::IOError("The stored query" + (name.empty() ? std::string() : " \"" + name + "\"") +
                                                " could not be read: " + part + " (object " + std::to_string(id) +
                                                ") " + what);
    };
    // Not opened: the object table's lookup may have failed to read (since mark).
    auto unread = [this, &fail](const char* part, VorletID id, uint64_t mark) {
        const Platform::Status lookup = pod->ObjectReadFailureSince(id, mark);
        fail(part, id, lookup.IsOk() ? "did not open." : "did not open: " + lookup.Message());
    };
    // The parts are fresh handles: any read of theirs that failed failed for this query.
    auto read = [&fail](const char* part, const Vorlet::ManagedVorlet& object) {
        if (object.ReadBackFailures() != 0)
            fail(part, object.Id(), "did not read: " + object.ReadBackFailure().Message());
    };
    uint64_t mark = pod->ObjectReadMark(queryId);
    queryObject = OpenAs<DBQueryVorlet>(pod, queryId, VorletTypes::Set);
    // Every other part is reached through this object, so loading ends here with the failure
    // recorded and no filters loaded.
    if (!queryObject) return unread("its object", queryId, mark);
    name = queryObject->GetName();
    if (std::unique_ptr<Value> from = queryObject->GetTagValue(Vorlet::kQueryTableTagNumber)) {
        sourceTableName = from->ToText(nullptr);
    }
    // The saved copies are what RevertChanges goes back to and what the destructor compares the
    // stored naming with.
    savedName = name;
    savedSourceTableName = sourceTableName;

    // Used only when neither a table nor the caller supplied columns; the query then brings its
    // own column list.
    if (columns.empty() && tableId == 0 && queryObject->SelectedColumnsId() != 0) {
        const VorletID schemaId = queryObject->SelectedColumnsId();
        mark = pod->ObjectReadMark(schemaId);
        if (auto schema = OpenAs<Vorlet::TagSchemaVorlet>(pod, schemaId, VorletTypes::Schema)) {
            schema->GetColumns(columns);
            read("its columns", *schema);
        } else if (!pod->ObjectReadFailureSince(schemaId, mark).IsOk()) {
            unread("its columns", schemaId, mark);
        }
    }

    std::vector<VorletID> members;
    queryObject->GetMembers(members, VorletTypes::Trigger, TriggerSubtypes::DBQuerySelections);
    if (!members.empty()) {
        // The mark is taken anew for each object, since failures are asked for by object id.
        mark = pod->ObjectReadMark(members.front());
        selectionObject = OpenAs<DBColumnsTriggerVorlet>(pod, members.front(), VorletTypes::Trigger);
        if (!selectionObject) unread("its selected columns", members.front(), mark);
        if (selectionObject) {
            std::vector<ColumnRecord> records;
            selectionObject->Manager()->GetColumnRecords(records);
            // The selection holds column numbers in the order of the stored records, which is also
            // the order of the SELECT list.
            for (const ColumnRecord& r : records) selection.push_back(static_cast<int>(r.number));
            savedSelection = selection;
            read("its selected columns", *selectionObject);
        }
    }

    members.clear();
    queryObject->GetMembers(members, VorletTypes::Trigger, TriggerSubtypes::DBQueryFilter);
    for (VorletID id : members) {
        mark = pod->ObjectReadMark(id);
        auto filter = OpenAs<DBFilterTriggerVorlet>(pod, id, VorletTypes::Trigger);
        if (!filter) {
            unread("a filter", id, mark);
            // The other filters are still loaded; the recorded failure tells that the set is
            // incomplete.
            continue;
        }
        read("a filter", *filter);
        // The filter gets its columns before its conditions are read, and AddFilter likewise gives
        // them before it sets the tree.
        GiveColumnMap(filter.get());
        // Kept by object id and not by position, because RemoveFilter shifts positions and
        // RestoreFilter must still find the right conditions.
        savedConditions.emplace_back(id, filter->Conditions());
        filters.push_back(std::move(filter));
        ++currentFilter;
    }

    // The five settings lie together in the header, from the sort column to the parameter column.
    namespace H = Vorlet::HeaderOffsets;
    // The buffer spans from the sort column's first byte through the parameter column's fourth, so
    // one read fetches all five settings. This holds only while those two fields stay the first
    // and last of the group.
    uint8_t fields[H::ParameterColumn + 4 - H::OrderByColumn] = {};
    Vorlet::VorletHeaderBlock* header = queryObject->Header();
    if (header && header->ReadBytes(H::OrderByColumn, fields, sizeof fields)) {
        // Turns a header offset into a buffer offset; the sort column, for instance, lands at 0.
        auto at = [](size_t offset) { return offset - H::OrderByColumn; };
        sortColumn = savedSortColumn = LoadU32(fields, at(H::OrderByColumn));
        // Any nonzero byte becomes 1. A stored 2 is thus read as 1, and WriteSettings later finds
        // a difference and writes 1.
        ascending = savedAscending = LoadU8(fields, at(H::Ascending)) != 0 ? 1 : 0;
        limit = savedLimit = LoadU32(fields, at(H::RowLimit));
        groupBy = savedGroupBy = LoadU32(fields, at(H::GroupByColumn));
        parameterColumn = savedParameterColumn = LoadU32(fields, at(H::ParameterColumn));
    } else {
        // Zero means no sort, no grouping and no limit, as WriteStatement takes it.
        sortColumn = savedSortColumn = 0;
        ascending = savedAscending = 0;
        limit = savedLimit = groupBy = savedGroupBy = parameterColumn = savedParameterColumn = 0;
    }
    // Its member list (a filter missed would answer every row) and its header.
    read("its object", *queryObject);
}

void DBQuery::GiveColumnMap(DBFilterTriggerVorlet* filter) const { filter->SetColumns(MapOf(columns)); }

// Writes only the settings that differ from the header, so closing an unedited query writes none
// of them. After RevertChanges the fields hold the saved values again, and this same comparison
// puts them back. A read-only object is left alone.
void DBQuery::WriteSettings() {
    Vorlet::VorletHeaderBlock* header = queryObject ? queryObject->Header() : nullptr;
    if (!header || queryObject->IsReadOnly()) return;
    auto put32 = [&](size_t offset, uint32_t v) {
        // A failed read counts as a stored 0, so a nonzero setting is then written and a zero one
        // is not.
        uint32_t stored = 0;
        uint8_t bytes[4];
        if (header->ReadBytes(offset, bytes, 4)) stored = LoadU32(bytes, 0);
        if (stored == v) return;
        StoreU32(bytes, 0, v);
        header->WriteBytes(offset, bytes, 4);
    };
    namespace H = Vorlet::HeaderOffsets;
    put32(H::OrderByColumn, sortColumn);
    uint8_t stored = 0;
    header->ReadBytes(H::Ascending, &stored, 1);
    if (stored != ascending) header->WriteBytes(H::Ascending, &ascending, 1);
    put32(H::RowLimit, limit);
    put32(H::GroupByColumn, groupBy);
    put32(H::ParameterColumn, parameterColumn);
}

// A filter made since loading has no saved conditions, so the loop ends without touching it; the
// destructor deletes such a filter on a revert. Equal trees are not set again.
void DBQuery::RestoreFilter(DBFilterTriggerVorlet* filter) const {
    for (const auto& [id, conditions] : savedConditions) {
        if (id != filter->Id()) continue;
        if (!SameConditions(filter->Conditions(), conditions)) filter->SetFilterTree(conditions);
        return;
    }
}

// The order matters: settings and naming need the query object open, filters join or leave it
// next, and only then is it closed. Each handle is closed before its object is deleted, so ids are
// copied out first.
DBQuery::~DBQuery() {
    WriteSettings();
    // A query made here needs no old name back, because the revert deletes it at the end.
    if (discarded && queryObject && !createdQueryObject) {
        // A revert takes back the naming as well; the object stores it when it closes.
        if (queryObject->GetName() != savedName) queryObject->SetName(savedName, false);
        std::string from;
        if (std::unique_ptr<Value> v = queryObject->GetTagValue(Vorlet::kQueryTableTagNumber)) from = v->ToText(nullptr);
        const uint64_t tagId = pod->GetTagDefinition(Vorlet::kQueryTableTagNumber);
        if (from != savedSourceTableName && tagId != 0) {
            Value text = Value::FromText(savedSourceTableName, DataType::STRING);
            queryObject->SetTagValue(tagId, &text);
        }
    }

    VorletID selectionId = 0;
    if (selectionObject) {
        selectionId = selectionObject->Id();
        // After a revert the selection already equals the saved one, so this same rewrite restores
        // the stored records.
        if (selectionChanged) {
            selectionObject->SetName(kSelectionNamePrefix + name, false);
            selectionObject->SetTableId(tableId);
            Vorlet::TagSchemaBlockManager* records = selectionObject->Manager();
            // The records are rebuilt in selection order: a selection of 3, 1 stores column 3 and
            // then column 1. A number that no column has adds nothing.
            records->ClearRecords();
            for (int number : selection) {
                for (const ColumnRecord& r : columns) {
                    if (static_cast<int>(r.number) == number) records->AddColumnRecord(r);
                }
            }
        }
        selectionObject.reset();
    }

    auto createdHere = [&](VorletID id) {
        return std::find(createdFilters.begin(), createdFilters.end(), id) != createdFilters.end();
    };
    for (std::unique_ptr<DBFilterTriggerVorlet>& filter : filters) {
        const VorletID id = filter->Id();
        if (discarded) RestoreFilter(filter.get());
        if (filtersChanged) {
            filter->SetName(kFilterNamePrefix + name, false);
            filter->SetTableId(tableId);
            // AddFilter does not link its filter to the query; that happens here, and not at all
            // after a revert. The check keeps filters that were loaded as members from being added
            // twice.
            if (queryObject && !discarded && !queryObject->HasMember(id)) queryObject->AddMember(id);
        }
        filter.reset();
        // Only the filters made here: the stored ones a revert keeps.
        if (discarded && createdHere(id)) pod->DeleteVorlet(id, false);
    }
    // Removal takes effect only here, so that a revert can still keep a stored filter. Without a
    // revert each removed filter is unlinked and deleted; with one, only those made here are, and
    // a stored one gets back its saved conditions.
    for (std::unique_ptr<DBFilterTriggerVorlet>& filter : removedFilters) {
        const VorletID id = filter->Id();
        if (discarded) RestoreFilter(filter.get());
        filter.reset();
        if (!discarded || createdHere(id)) {
            if (queryObject) queryObject->RemoveMember(id);
            pod->DeleteVorlet(id, false);
        }
    }

    queryObject.reset();
    // Deleted last, after the filters that may still be members of the query have been dealt with.
    if (discarded) {
        if (createdQueryObject) pod->DeleteVorlet(queryId, false);
        if (createdSelectionObject && selectionId != 0) pod->DeleteVorlet(selectionId, false);
    }
}

void DBQuery::GetName(std::string* out) const {
    if (out) *out = name;
}

// With keepObjectName the new name stays in this object, where it still names the selection and
// filters written at closing; the stored query keeps its old name.
void DBQuery::SetName(const std::string& newName, bool keepObjectName) {
    if (newName == name) return;
    name = newName;
    if (!keepObjectName && queryObject) queryObject->SetName(name, false);
}

bool DBQuery::SetSourceTableName(const std::string& newName) {
    if (newName == sourceTableName || !queryObject) return true;
    sourceTableName = newName;
    const uint64_t tagId = pod ? pod->GetTagDefinition(Vorlet::kQueryTableTagNumber) : 0;
    if (tagId == 0) return false;
    Value text = Value::FromText(sourceTableName, DataType::STRING);
    return queryObject->SetTagValue(tagId, &text);
}

// Answers 0 when the object did not open, so a requested id is not mistaken for a loaded query.
VorletID DBQuery::GetQueryId() const { return queryObject ? queryId : 0; }

// An unknown number leaves the caller's string as it was, so it should be set beforehand.
// GetColumnIdBits behaves the same way.
void DBQuery::GetColumnName(int number, std::string* out) const {
    const ColumnRecord* r = FindRecord(columns, number);
    if (r && out) *out = r->Name();
}

void DBQuery::GetColumnIdBits(int number, uint64_t* out) const {
    const ColumnRecord* r = FindRecord(columns, number);
    if (r && out) *out = r->Id();
}

void DBQuery::SetSelectedColumns(std::vector<int> numbers) {
    // Clearing an empty selection is no change. Any other call marks one, even with the same
    // numbers, and the destructor then rewrites the records.
    if (numbers.empty() && selection.empty()) return;
    selection = std::move(numbers);
    selectionChanged = 1;
}

// Changes memory only; the header gets it from WriteSettings at closing. Column 0 means unsorted.
void DBQuery::SetSort(int column, bool ascendingOrder) {
    sortColumn = static_cast<uint32_t>(column);
    ascending = ascendingOrder ? 1 : 0;
}

void DBQuery::SetGroupBy(int column) { groupBy = static_cast<uint32_t>(column); }

void DBQuery::SetParameterValue(const Value& value) { parameterValue = Value(value); }

void DBQuery::GetUsedColumns(std::vector<int>* out) const {
    if (!out) return;
    *out = selection;
    // An empty selection stands for all columns, so whatever the filter tests is already included.
    if (out->empty()) {
        for (const ColumnRecord& r : columns) out->push_back(static_cast<int>(r.number));
        return;
    }
    // The conditions as edited, not as last stored: a result set made before the handle
    // is flushed must still load the columns they test.
    if (DBFilterTriggerVorlet* filter = Current()) {
        for (const FilterCondition& c : filter->Conditions()) {
            if (c.nodeKind != kFilterCondition) continue;
            // Keeps each tested column from being added twice: selection 2, 5 with conditions on 5
            // and 7 gives 2, 5, 7.
            if (std::find(out->begin(), out->end(), c.columnNumber) == out->end()) out->push_back(c.columnNumber);
        }
    }
}

uint16_t DBQuery::GetFilterCount() const { return static_cast<uint16_t>(filters.size()); }

bool DBQuery::GetFilterConditions(uint16_t filter, std::vector<FilterCondition>* out) const {
    if (filter >= filters.size()) return false;
    if (out) *out = filters[filter]->Conditions();
    return true;
}

bool DBQuery::SetCurrentFilter(uint16_t filter) {
    if (filter >= filters.size()) return false;
    currentFilter = static_cast<int16_t>(filter);
    return true;
}

// The pointer is borrowed from filters. Null means there is no current filter, and the condition
// methods then change nothing.
DBFilterTriggerVorlet* DBQuery::Current() const {
    if (currentFilter < 0 || static_cast<size_t>(currentFilter) >= filters.size()) return nullptr;
    return filters[static_cast<size_t>(currentFilter)].get();
}

// Starts a filter with one Equals condition, id 1, that has no literal yet; UpdateCondition fills
// it in. A null id leaves the column id 0. The answer is 0 on every path, so GetFilterCount tells
// whether a filter was added.
int DBQuery::AddFilter(int columnNumber, const ColumnId* id) {
    FilterCondition first;
    first.id = 1;
    first.nodeKind = kFilterCondition;
    first.columnNumber = columnNumber;
    first.columnId = id ? *id : 0;
    first.op = static_cast<uint8_t>(CompareOp::Equals);
    first.otherColumn = -1;
    auto filter = CreateAs<DBFilterTriggerVorlet>(pod, VorletTypes::Trigger, TriggerSubtypes::DBQueryFilter, "");
    // The current index is an int16_t, so adding stops at 0x7FFF filters, whose last index is
    // 32766.
    if (!filter || filters.size() >= 0x7FFF) return 0;
    createdFilterObject = 1;
    // Remembered so that a revert deletes this filter, even if it is removed again before closing.
    createdFilters.push_back(filter->Id());
    GiveColumnMap(filter.get());
    filter->SetFilterTree({first});
    filter->SetTableId(tableId);
    filters.push_back(std::move(filter));
    // The new filter is the one the caller edits next.
    currentFilter = static_cast<int16_t>(filters.size() - 1);
    filtersChanged = 1;
    return 0;
}

bool DBQuery::RemoveFilter(uint16_t filter) {
    if (filter >= filters.size()) return false;
    // The handle is kept, not closed: the destructor needs it to delete the filter or to restore
    // it.
    removedFilters.push_back(std::move(filters[filter]));
    filters.erase(filters.begin() + filter);
    // Keeps the index on the same filter when an earlier one goes: with 2 current, removing 1
    // gives 1. Removing the current one selects its predecessor, and removing a later one changes
    // nothing.
    if (currentFilter >= static_cast<int16_t>(filter)) --currentFilter;
    // Filters that remain always leave one current.
    if (currentFilter < 0 && !filters.empty()) currentFilter = 0;
    return true;
}

void DBQuery::GetCondition(FilterCondition* out, int id) const {
    if (!out) return;
    *out = FilterCondition();
    DBFilterTriggerVorlet* filter = Current();
    if (!filter) return;
    for (const FilterCondition& c : filter->Conditions()) {
        if (c.id == static_cast<uint16_t>(id)) {
            *out = c;
            return;
        }
    }
}

// Removes a condition together with the group directly above it, which would otherwise be left
// short of an operand. With conditions 1 and 2 under group 3, removing 2 erases 2 and 3 and leaves
// 1.
bool DBQuery::RemoveCondition(int id) {
    DBFilterTriggerVorlet* filter = Current();
    if (!filter) return false;
    std::vector<FilterCondition> conditions = filter->Conditions();
    const size_t index = IndexOf(conditions, static_cast<uint16_t>(id));
    // A group's subtrees would stay behind as conditions that belong to no node.
    if (index == std::string::npos || conditions[index].nodeKind != kFilterCondition) return false;
    // The parent must be found while the array is intact, since the tree is built from it. An
    // empty column map will do, as only the parent's id is asked for.
    uint16_t parent = 0;
    {
        const FilterColumnMap none;
        ConditionTree tree(&conditions, &none);
        tree.BuildAll();
        parent = tree.ParentId(static_cast<uint16_t>(id), tree.Root());
    }
    conditions.erase(conditions.begin() + static_cast<std::ptrdiff_t>(index));
    // A parent of 0 means the condition stands alone, with no group to remove.
    if (parent != 0) {
        // Looked up only after the first erase, because that shifts positions: with the condition
        // at 1 and its parent at 2, the parent is now at 1.
        const size_t at = IndexOf(conditions, parent);
        if (at != std::string::npos) conditions.erase(conditions.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return filter->SetFilterTree(conditions);
}

int DBQuery::SplitCondition(int id) {
    DBFilterTriggerVorlet* filter = Current();
    return filter ? filter->AddConditionGroup(static_cast<uint16_t>(id)) : 0;
}

// Changes one node in place and hands the whole list back to the filter. The stored id is kept, so
// the node holds its place in the tree.
bool DBQuery::UpdateCondition(int id, const FilterCondition& condition) {
    DBFilterTriggerVorlet* filter = Current();
    if (!filter) return false;
    std::vector<FilterCondition> conditions = filter->Conditions();
    const size_t index = IndexOf(conditions, static_cast<uint16_t>(id));
    if (index == std::string::npos) return false;
    FilterCondition& stored = conditions[index];
    const bool storedLeaf = stored.nodeKind == kFilterCondition;
    const bool givenLeaf = condition.nodeKind == kFilterCondition;
    // A condition cannot become a group or the reverse, because that would change the shape of the
    // tree.
    if (storedLeaf != givenLeaf) return false;
    if (storedLeaf) {
        stored.columnNumber = condition.columnNumber;
        stored.columnId = condition.columnId;
        stored.op = condition.op;
        stored.negate = condition.negate == 1 ? 1 : 0;
        // This vector owns the values and borrowed only points at them, so it must live until
        // SetLiteralValues has run.
        std::vector<std::unique_ptr<Value>> values;
        condition.LiteralValues(values, false);
        std::vector<Value*> borrowed;
        for (const std::unique_ptr<Value>& v : values) borrowed.push_back(v.get());
        // No number of the old literal may stay behind the new ones.
        std::memset(stored.literal, 0, sizeof stored.literal);
        stored.valueCount = 0;
        stored.SetLiteralValues(borrowed);
    } else {
        // For a group only its kind is taken over; its other fields remain as stored.
        stored.nodeKind = condition.nodeKind;
    }
    return filter->SetFilterTree(conditions);
}

// Replaces the query's own column list, reusing the first schema member if there is one. A record
// that cannot be added makes the answer false, but the rest are still written.
bool DBQuery::SetRemoteColumns(const std::vector<ColumnRecord>& records) {
    if (!queryObject) return false;
    std::vector<VorletID> held;
    queryObject->GetMembers(held, VorletTypes::Schema, SchemaSubtypes::DBQueryColumns);
    std::unique_ptr<Vorlet::TagSchemaVorlet> schema;
    bool result;
    if (!held.empty()) {
        schema = OpenAs<Vorlet::TagSchemaVorlet>(pod, held.front(), VorletTypes::Schema);
        if (!schema) return false;
        // Loaded first, or the stored records would come back after the clear.
        schema->EnsureBlocksLoaded();
        result = schema->ClearColumns();
    } else {
        schema = CreateAs<Vorlet::TagSchemaVorlet>(pod, VorletTypes::Schema, SchemaSubtypes::DBQueryColumns, name);
        if (!schema) return false;
        schema->FlushBlocks(false, false);
        result = queryObject->AddMember(schema->Id());
    }
    schema->EnsureBlocksLoaded();
    for (const ColumnRecord& r : records) {
        if (schema->Manager()->AddColumnRecord(r)) {
            // The count is kept by hand beside the records and rises only for those actually
            // added.
            schema->SetColumnCount(static_cast<uint16_t>(schema->ColumnCount() + 1));
        } else {
            result = false;
        }
    }
    schema->FlushBlocks(false, false);
    return result;
}

// Resets memory only; the stored objects are put back when the query closes. Until then the
// filters still show their edited conditions. A query made here keeps its name, as it will be
// deleted.
void DBQuery::RevertChanges() {
    sortColumn = savedSortColumn;
    ascending = savedAscending;
    groupBy = savedGroupBy;
    limit = savedLimit;
    parameterColumn = savedParameterColumn;
    discarded = 1;
    if (selectionChanged) selection = savedSelection;
    if (!createdQueryObject) {
        name = savedName;
        sourceTableName = savedSourceTableName;
    }
}

// Covers the open objects only. Sort, grouping, limit and parameter column reach the header at
// closing, as do changes to the selection's records. Removed filters are left out.
uint32_t DBQuery::Flush() {
    uint32_t written = 0;
    if (queryObject) written += queryObject->FlushBlocks(false, false);
    if (selectionObject) written += selectionObject->FlushBlocks(false, false);
    for (const std::unique_ptr<DBFilterTriggerVorlet>& filter : filters) written += filter->FlushBlocks(false, false);
    return written;
}

// Builds the statement once for both SQL methods; where appends its clause between FROM and GROUP
// BY, or nothing. With column 2 selected, sort column 3 descending and limit 10, the parts are
// SELECT, FROM, ORDER BY with DESC, and LIMIT 10.
template <typename Where>
void DBQuery::WriteStatement(std::string* out, Where where) const {
    std::string text = "SELECT ";
    auto nameOf = [&](int number) {
        // A number without a record yields an empty name.
        const ColumnRecord* r = FindRecord(columns, number);
        return r ? SqlIdentifier(r->Name()) : std::string();
    };
    if (selection.empty()) {
        text += "*";
    } else {
        for (size_t i = 0; i < selection.size(); ++i) {
            if (i) text += ", ";
            text += nameOf(selection[i]);
        }
    }
    text += " FROM ";
    // A placeholder for display while no table name is known.
    text += sourceTableName.empty() ? std::string("<table>") : SqlIdentifier(sourceTableName);
    where(text);
    if (groupBy != 0) text += " GROUP BY " + nameOf(static_cast<int>(groupBy));
    if (sortColumn != 0) {
        text += " ORDER BY " + nameOf(static_cast<int>(sortColumn));
        text += ascending ? " ASC" : " DESC";
    }
    if (limit != 0) text += " LIMIT " + std::to_string(limit);
    text += ";";
    *out = std::move(text);
}

void DBQuery::GetSqlText(std::string* out, uint16_t filter) const {
    if (!out) return;
    WriteStatement(out, [&](std::string& text) {
        // An index past the last filter asks for the statement without a WHERE clause.
        if (filter >= filters.size()) return;
        std::string condition;
        filters[filter]->GetDescription(condition);
        text += " WHERE " + condition;
    });
}

void DBQuery::GetSqlStatement(std::string* out, std::vector<std::unique_ptr<Value>>* parameters,
                              uint16_t filter) const {
    // Cleared before the check of out, so no old parameters survive a call that writes no text.
    if (parameters) parameters->clear();
    if (!out) return;
    std::vector<std::unique_ptr<Value>> bound;
    WriteStatement(out, [&](std::string& text) {
        if (filter >= filters.size()) return;
        const std::vector<FilterCondition> conditions = filters[filter]->Conditions();
        // A filter without conditions restricts nothing; a bare WHERE would not run.
        if (conditions.empty()) return;
        // The tree is given pointers to the map and the conditions, so both are locals that
        // outlive it.
        const FilterColumnMap map = MapOf(columns);
        ConditionTree tree(&conditions, &map);
        tree.BuildAll();
        std::string condition;
        tree.ToParameterSql(condition, tree.Root(), bound);
        text += " WHERE " + condition;
    });
    // Handed over only once the statement is complete, so that the list belongs to the text just
    // written.
    if (parameters) *parameters = std::move(bound);
}
