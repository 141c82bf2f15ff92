/*
 * Keeps a table in a pod as a table object whose members are a schema, a key list and, for each
 * column, a links object and a values object. Create makes the table object and CreateTable adds
 * the rest; Open reads the schema and the row keys back, while columns open on demand into
 * loaded_, which owns every column pointer given out. Once a table is shared, columnMutex_ covers
 * the column lists and keyMutex_ the row keys. flushMutex_ keeps column flushes apart from the
 * removal of created objects, and is taken before columnMutex_ where both are held.
 */
#include "engine/database/DBTable.h"

#include <algorithm>

#include "engine/objects/ActivityScope.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/ObjectTags.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SchemaVorlets.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/values/ColumnRules.h"
#include "engine/values/KeySort.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"
#include "engine/values/WorkQueue.h"

namespace Database {

namespace {

constexpr uint16_t kTableEvent = 0x80;
// The tag whose first value on the table object is the table's tag text.

template <typename T>
std::unique_ptr<T> OpenAs(Pod* pod, VorletID id) {
    // Id 0 stands for no object, so the pod is not asked. Type and subtype go in as 0, unlike in
    // Open, which names the pair it expects.
    if (!pod || id == 0) return nullptr;
    return Vorlet::DowncastHandle<T>(pod->GetVorlet(id, 0, 0));
}

// Leaves tagId, hash1 and hash2 as the spec has them. The makers of columns and key lists fill in
// the hashes for the table's size class; table and schema objects go without.
Vorlet::VorletSpec PrivateSpec(uint16_t type, uint16_t subtype, const std::string& name) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = type;
    spec.subtype = subtype;
    spec.name = name;
    return spec;
}

// Every bit of the member's type and subtype lies within the pair's.
bool IsMemberOf(const VorletRecord& r, uint16_t type, uint16_t subtype) {
    // With a type of 6, a member of type 2 passes, since 2 & ~6 is 0, and one of type 3 fails,
    // since bit 1 is left over. A member whose type and subtype are both 0 passes for any pair.
    return (r.type & ~type) == 0 && (r.subtype & ~subtype) == 0;
}

// The upper half of info holds the column number: 0x0000000500000000 gives 5.
uint32_t ColumnNumberOfMember(const VorletRecord& r) { return static_cast<uint32_t>(r.info >> 32); }

// Entry, blocks and tag links (the name) go; the caller holds no handle of it.
void RemoveObject(Pod* pod, VorletID id) {
    // Skipping 0 lets callers pass the id of an object that was never made.
    if (id != 0) pod->DeleteVorlet(id, false);
}

}  // namespace

// Table "Sales" and column "Price" give "DBTable: Sales Column: Price". The links and the values
// object of a column both carry this name, and Attach renames them when theirs differs.
std::string ColumnObjectName(const std::string& tableName, const std::string& columnName) {
    return "DBTable: " + tableName + " Column: " + columnName;
}

// ---- making and opening

DBTable::DBTable(Passkey, Pod* pod) : pod_(pod) {}

// Does not return null: without a pod, or when the table object was not stored, the table comes
// back with no table object and CreateTable refuses it.
std::shared_ptr<DBTable> DBTable::Create(const std::string& name, TableSizeClass sizeClass, Pod* pod,
                                         const std::vector<ValueList*>* tags) {
    auto table = std::make_shared<DBTable>(Passkey{}, pod);
    table->name_ = name;
    table->sizeClass_ = sizeClass;
    if (!pod) return table;
    table->tableObject_ =
        Vorlet::DowncastHandle<Vorlet::DBTableVorlet>(pod->CreateVorlet(PrivateSpec(VorletTypes::Set, SetSubtypes::DBTable, name)));
    if (!table->tableObject_) return table;
    table->tableObjectId_ = table->tableObject_->Id();
    if (tags) {
        for (const ValueList* list : *tags) {
            const uint32_t number = list ? static_cast<uint32_t>(list->id) : 0;
            // The number is the low 32 bits of the list's id, and a null list counts as 0. The
            // name tag is passed over because the spec above already gave the object its name.
            if (number != 0 && number != Vorlet::kNameTagNumber) table->tableObject_->AddTag(list, true);
        }
    }
    return table;
}

// Null means that a read failed, with the cause in why. A table object that did not open without
// any failed read still gives a table, one with no table object, so callers must test for that
// apart from null.
std::shared_ptr<DBTable> DBTable::Open(VorletID tableObject, Pod* pod, Platform::Status* why) {
    auto table = std::make_shared<DBTable>(Passkey{}, pod);
    table->tableObjectId_ = tableObject;
    if (!pod) return table;
    // Taken before the lookup, so that only a failure from this call is found below and not one
    // left by an earlier read of the same object.
    const uint64_t mark = pod->ObjectReadMark(tableObject);
    table->tableObject_ = Vorlet::DowncastHandle<Vorlet::DBTableVorlet>(pod->GetVorlet(tableObject, VorletTypes::Set, SetSubtypes::DBTable));
    const Platform::Status unread =
        table->tableObject_ ? table->ReadWhatOpens() : pod->ObjectReadFailureSince(tableObject, mark);
    if (unread.IsOk()) return table;
    if (why) *why = unread;
    return nullptr;
}

// Takes the name, the key column and the member list from the table object, then opens the schema
// and the key list found among the members. Column objects are left for ColumnObjects to find
// later. It runs before the table is handed out, so it fills schemaColumns_ and rowKeys_ without
// their locks.
Platform::Status DBTable::ReadWhatOpens() {
    // Each part read from fresh handles: any read of theirs that failed is this open's. A
    // part that did not open is one only when the object table's lookup failed to read.
    auto unread = [this](const char* part, VorletID id, const Vorlet::ManagedVorlet* object,
                         uint64_t tableMark) {
        const std::string text = "The table " + (name_.empty() ? std::to_string(tableObjectId_) : "\"" + name_ + "\"") +
                                 " could not be read: " + part + " (object " + std::to_string(id) + ") did not ";
        // Two cases: an object that opened is asked for its own read failures, and one that did
        // not open is a failure only if the lookup itself could not read. A part that is just not
        // there counts as OK.
        const Platform::Status lookup = object ? Platform::Status() : pod_->ObjectReadFailureSince(id, tableMark);
        if (!lookup.IsOk()) return Platform::Status::IOError(text + "open: " + lookup.Message());
        if (!object || object->ReadBackFailures() == 0) return Platform::Status();
        return Platform::Status::IOError(text + "read: " + object->ReadBackFailure().Message());
    };
    auto tableMark = [this](VorletID id) { return pod_->ObjectReadMark(id); };
    name_ = tableObject_->GetName();
    primaryKeyColumn_ = static_cast<int32_t>(tableObject_->KeyColumn());
    std::vector<VorletRecord> members;
    tableObject_->GetRecords(members, 0, 0);
    // The mark of 0 is not used here, because the table object is open and the lookup is asked
    // only for a null object.
    Platform::Status why = unread("its member list", tableObjectId_, tableObject_.get(), 0);
    if (why.IsOk() && !tableObject_->ColumnsReadFailure().IsOk()) {
        why = Platform::Status::IOError("The table \"" + name_ + "\" could not be read: " +
                                        tableObject_->ColumnsReadFailure().Message());
    }
    for (const VorletRecord& r : members) {
        // Tested at the head of the loop, so a failure in the member list or in the previous part
        // stops before another object is opened. A failure in the last part leaves through the
        // return after the loop.
        if (!why.IsOk()) return why;
        // The field is tested first, so the first member that opens wins. A match that did not
        // open leaves the field null, and a later match gets its turn.
        if (!schema_ && IsMemberOf(r, VorletTypes::Schema, SchemaSubtypes::DBColumnDefinitions)) {
            const uint64_t mark = tableMark(r.id);
            schema_ = OpenAs<Vorlet::TagSchemaVorlet>(pod_, r.id);
            if (schema_) {
                sizeClass_ = schema_->GetSizeClass();
                // Must come before LoadColumnMap, which builds the map and the next free number
                // from schemaColumns_.
                schema_->GetColumns(schemaColumns_);
                LoadColumnMap();
            }
            why = unread("its columns", r.id, schema_.get(), mark);
        } else if (!keyList_ && IsMemberOf(r, VorletTypes::Set, SetSubtypes::KeyList)) {
            const uint64_t mark = tableMark(r.id);
            keyList_ = OpenAs<Vorlet::KeyListVorlet>(pod_, r.id);
            if (keyList_) keyList_->GetKeys(rowKeys_);
            // Without its keys the table would show no rows, or some of them.
            why = unread("its key list", r.id, keyList_.get(), mark);
            SortKeysAscending(rowKeys_);
        }
    }
    return why;
}

// Gives the pod one function to open tables and one to create them, so that it can work with the
// PodTable base and need not know this class.
void DBTable::Register() {
    Vorlet::PodTableFactory factory;
    factory.open = [](VorletID id, Pod* pod, Platform::Status* why) -> std::shared_ptr<Vorlet::PodTable> {
        return Open(id, pod, why);
    };
    factory.create = [](const std::string& name, int sizeClass, Pod* pod,
                        const std::vector<ValueList*>* tags) -> std::shared_ptr<Vorlet::PodTable> {
        return Create(name, sizeClass, pod, tags);
    };
    Pod::RegisterTableFactory(std::move(factory));
}

DBTable::~DBTable() {
    // The columns go first because each holds a pointer back to this table; they close while the
    // schema, key list and table object are still there.
    loaded_.clear();
    schema_.reset();
    keyList_.reset();
    tableObject_.reset();
}

// Rebuilds the map by number from schemaColumns_. If a number occurs twice, the later record
// stays.
void DBTable::LoadColumnMap() {
    std::lock_guard<std::mutex> guard(columnMutex_);
    columnMap_.clear();
    uint32_t highest = 0;
    for (const ColumnRecord& r : schemaColumns_) {
        columnMap_[r.number] = r;
        highest = std::max(highest, r.number);
    }
    // Columns 1, 2 and 5 give 6 as the next number, and an empty schema gives 1. A counter already
    // set is kept, so a reload does not hand out a number twice.
    if (nextColumnNumber_ == 0 && schema_) nextColumnNumber_ = highest + 1;
}

// ---- creation

bool DBTable::FailCreate(Platform::Status why) {
    lastFailure_ = std::move(why);
    return false;
}

// The schema is made and joined before any column, since Attach writes each column's record into
// it. A refusal by the first three checks leaves the table as it was. A later failure removes all
// that was made, the table object from Create included, so another call on this table is then
// refused for having none.
bool DBTable::CreateTable(const std::vector<ColumnRecord>& columns, const std::string& name, int sizeClass) {
    if (!pod_ || !tableObject_) return FailCreate(Platform::Status::InvalidArgument("The table has no table object."));
    if (schema_) return FailCreate(Platform::Status::InvalidArgument("The table " + name_ + " has its columns already."));
    Platform::Status checked = CheckColumnRecords(columns);
    if (!checked.IsOk()) return FailCreate(std::move(checked));

    name_ = name;
    ActivityScope activity(pod_, "CreateTable", kTableEvent);
    sizeClass_ = sizeClass;
    const SizeClassBuckets buckets = BucketsOf(sizeClass);
    auto failed = [&](const std::string& what) {
        RemoveCreatedObjects({});
        return FailCreate(Platform::Status::IOError("The table " + name + " could not be created: " + what + "."));
    };

    // The handle goes into schema_ before the schema joins the table, so that RemoveCreatedObjects
    // finds it when the join fails. The key list below follows the same order.
    schema_ = Vorlet::DowncastHandle<Vorlet::TagSchemaVorlet>(pod_->CreateVorlet(
        PrivateSpec(VorletTypes::Schema, SchemaSubtypes::DBColumnDefinitions, "Schema for DBTable: " + name)));
    if (!schema_) return failed("the schema was not stored");
    schema_->SetSizeClass(static_cast<uint16_t>(sizeClass));
    if (!tableObject_->AddMember(schema_->Id())) return failed("the schema did not join the table");

    for (const ColumnRecord& record : columns) {
        std::unique_ptr<Vorlet::LinksVorlet> links;
        std::unique_ptr<Vorlet::ValuesVorlet> values;
        Vorlet::VorletSpec spec = PrivateSpec(VorletTypes::Tag, TagSubtypes::DBColumnLinks,
                                              ColumnObjectName(name, record.Name()));
        spec.tagId = record.Id();
        spec.hash1 = spec.hash2 = buckets.linksHash;
        links = Vorlet::DowncastHandle<Vorlet::LinksVorlet>(pod_->CreateVorlet(spec));
        if (links) {
            // The same spec serves again with another subtype and hash, so both objects of the
            // column share one name and one tag id.
            spec.subtype = TagSubtypes::DBColumnValues;
            spec.hash1 = spec.hash2 = buckets.valuesHash;
            values = Vorlet::DowncastHandle<Vorlet::ValuesVorlet>(pod_->CreateVorlet(spec));
        }
        // The ids are read now because Attach moves the handles away when it succeeds, and the
        // failure path closes the handles before it removes the objects.
        const VorletID linksId = links ? links->Id() : 0, valuesId = values ? values->Id() : 0;
        // Comes before Attach on purpose: for a primary key column Attach lowers the limit to 1,
        // and setting it afterwards would undo that.
        if (values) values->SetReferenceLimit(Vorlet::kNoReferenceLimit);
        // Testing values is enough, since it is made only when links was.
        if (!values || Attach(links, values, record.Name(), static_cast<int32_t>(record.number), &record) == 0) {
            links.reset();
            values.reset();
            RemoveObject(pod_, linksId);
            RemoveObject(pod_, valuesId);
            return failed("column " + record.Name() + " was not made");
        }
        // Attach has emptied the local handles by now, so the column is looked up in the loaded
        // ones to reach its values object.
        if (record.valuesSourceId != 0) {
            if (TagColumn* column = FindColumn(record.number)) column->Values()->LoadSortedValues(record.valuesSourceId);
        }
    }

    Vorlet::VorletSpec keySpec = PrivateSpec(VorletTypes::Set, SetSubtypes::KeyList, "Keys for DBTable: " + name);
    keySpec.hash1 = buckets.keyListHash1;
    keySpec.hash2 = buckets.keyListHash2;
    keyList_ = Vorlet::DowncastHandle<Vorlet::KeyListVorlet>(pod_->CreateVorlet(keySpec));
    if (!keyList_) return failed("the key list was not stored");
    if (!tableObject_->AddMember(keyList_->Id())) return failed("the key list did not join the table");
    lastFailure_ = Platform::Status();
    return true;
}

// Finds the rows through the columns, makes a new key list, and only then drops the old one, so a
// refusal before that point leaves the old list a member of the table. Returns the count that
// AddKeys gives, or 0 when nothing was repaired. The report must not be null, since the refusals
// past the first test write to it.
uint32_t DBTable::RebuildKeyList(IntegrityReport* report, bool columnsLoaded) {
    // Without a table object or schema (the check has named them) there is no table to
    // repair into.
    if (!pod_ || !tableObject_ || !schema_) return 0;
    const std::string notRepaired = "Table " + name_ + " is not repaired: ";
    if (tableObject_->IsReadOnly()) {
        report->AddMessage(notRepaired + "its table object cannot be written");
        return 0;
    }
    // The rows live in the columns' links: with a column's links gone, rows only it held
    // would be lost for good.
    if (!columnsLoaded) {
        report->AddMessage(notRepaired + "a column cannot be loaded, so its rows cannot be found");
        return 0;
    }
    std::vector<uint64_t> rows;
    std::string unread;
    if (!LinkedRows(&rows, &unread)) {
        report->AddMessage(notRepaired + unread);
        return 0;
    }
    const SizeClassBuckets buckets = BucketsOf(sizeClass_);
    Vorlet::VorletSpec spec = PrivateSpec(VorletTypes::Set, SetSubtypes::KeyList, "Keys for DBTable: " + name_);
    spec.hash1 = buckets.keyListHash1;
    spec.hash2 = buckets.keyListHash2;
    std::unique_ptr<Vorlet::KeyListVorlet> made =
        Vorlet::DowncastHandle<Vorlet::KeyListVorlet>(pod_->CreateVorlet(spec));
    // A list that was made but did not join is closed and then removed, so it does not stay in the
    // pod with no table to hold it.
    if (!made || !tableObject_->AddMember(made->Id())) {
        if (made) {
            const VorletID id = made->Id();
            made.reset();
            RemoveObject(pod_, id);
        }
        report->AddMessage(notRepaired + "a new key list could not be made");
        return 0;
    }
    // The old list leaves the table, and the pod where it is still there: it could not be
    // opened or its stored bytes failed their checks, so nothing of it reads.
    std::vector<VorletRecord> members;
    tableObject_->GetRecords(members, 0, 0);
    // Closes the old list's handle before its object is removed below.
    keyList_.reset();
    for (const VorletRecord& r : members) {
        // The new list is a member by now and matches the same pair, so it must be told apart by
        // its id or it would be removed too.
        if (r.id == made->Id() || !IsMemberOf(r, VorletTypes::Set, SetSubtypes::KeyList)) continue;
        tableObject_->RemoveMember(r.id);
        if (pod_->HasVorlet(r.id)) RemoveObject(pod_, r.id);
    }
    keyList_ = std::move(made);
    {
        std::lock_guard<std::mutex> guard(keyMutex_);
        // The keys in memory start empty like the new list, and AddKeys then gets all the rows
        // found.
        rowKeys_.clear();
    }
    return static_cast<uint32_t>(AddKeys(rows, nullptr));
}

// Works in three steps: collect the ids while the handles are open, close the handles, then delete
// the objects. Those in more are deleted first and the table object last.
void DBTable::RemoveCreatedObjects(const std::vector<VorletID>& more) {
    // FlushColumns writes from its own copy of loaded_ while it holds this lock. Waiting for it
    // here means no such copy still keeps a column open when the objects are deleted.
    std::lock_guard<std::mutex> flushing(flushMutex_);
    std::vector<VorletID> made(more);
    {
        std::lock_guard<std::mutex> guard(columnMutex_);
        for (const std::shared_ptr<TagColumn>& c : loaded_) {
            if (c->Links()) made.push_back(c->Links()->Id());
            if (c->Values()) made.push_back(c->Values()->Id());
        }
        loaded_.clear();  // closes the handles first, so nothing writes after the removal
        schemaColumns_.clear();
        columnMap_.clear();
    }
    if (schema_) made.push_back(schema_->Id());
    if (keyList_) made.push_back(keyList_->Id());
    schema_.reset();
    keyList_.reset();
    if (tableObject_) made.push_back(tableObject_->Id());
    tableObject_.reset();
    for (VorletID id : made) RemoveObject(pod_, id);
    tableObjectId_ = 0;
    primaryKeyColumn_ = 0;
    nextColumnNumber_ = 0;
}

// A counter of 0 means not set yet. The map is ordered by number, so its last entry is the
// highest: columns 1, 2 and 7 give 8, and the next call gives 9. A number is used up even if its
// column is then not made.
int32_t DBTable::NextColumnNumber() {
    std::lock_guard<std::mutex> guard(columnMutex_);
    if (nextColumnNumber_ == 0) {
        nextColumnNumber_ = columnMap_.empty() ? 1 : columnMap_.rbegin()->first + 1;
    }
    return static_cast<int32_t>(nextColumnNumber_++);
}

// Returns the new column's number, or 0 on failure with both objects removed again. Only the id is
// taken from the record; the name comes from its own argument, and the record's other fields are
// not carried over.
int32_t DBTable::CreateColumn(const ColumnRecord& record, const std::string& name, int32_t referenceLimit) {
    if (!pod_ || !tableObject_) return 0;
    ColumnId id = record.Id();
    // An id without a number gets the next free one in its low half and keeps its high half:
    // 0x0000001200000000 with next number 4 becomes 0x0000001200000004.
    if (ColumnNumberOf(id) == 0) id = (id & ~uint64_t{0xFFFFFFFF}) | static_cast<uint32_t>(NextColumnNumber());
    const SizeClassBuckets buckets = BucketsOf(sizeClass_);
    Vorlet::VorletSpec spec =
        PrivateSpec(VorletTypes::Tag, TagSubtypes::DBColumnLinks, ColumnObjectName(name_, name));
    spec.tagId = id;
    spec.hash1 = spec.hash2 = buckets.linksHash;
    std::unique_ptr<Vorlet::LinksVorlet> links = Vorlet::DowncastHandle<Vorlet::LinksVorlet>(pod_->CreateVorlet(spec));
    if (!links) return 0;
    spec.subtype = TagSubtypes::DBColumnValues;
    spec.hash1 = spec.hash2 = buckets.valuesHash;
    std::unique_ptr<Vorlet::ValuesVorlet> values = Vorlet::DowncastHandle<Vorlet::ValuesVorlet>(pod_->CreateVorlet(spec));
    const VorletID linksId = links->Id();
    if (!values) {
        links.reset();
        RemoveObject(pod_, linksId);
        return 0;
    }
    const VorletID valuesId = values->Id();
    // Set before attaching, so that the limit of 1 for a primary key column has the last word.
    values->SetReferenceLimit(static_cast<uint32_t>(referenceLimit));
    int32_t number = AttachColumn(links, values, name, static_cast<int32_t>(ColumnNumberOf(id)));
    // On success the handles have moved into the table's column. On failure they are still held
    // here and must close before the objects go.
    if (number == 0) {
        links.reset();
        values.reset();
        RemoveObject(pod_, linksId);
        RemoveObject(pod_, valuesId);
    }
    return number;
}

// Takes the handles over only on success; when it returns 0 the caller still owns both, though
// their tag numbers and names may have changed. The column's record is built from the links
// object's tag id and the name.
int32_t DBTable::AttachColumn(std::unique_ptr<Vorlet::LinksVorlet>& links,
                              std::unique_ptr<Vorlet::ValuesVorlet>& values, const std::string& name, int32_t number) {
    return Attach(links, values, name, number, nullptr);
}

// Numbers and names the two objects, records the column in the schema, adds it to the table object
// and last puts it in loaded_, so other threads cannot find a column that is only half joined.
// With whole set, the record keeps all its fields but the id; otherwise it has just an id and a
// name.
int32_t DBTable::Attach(std::unique_ptr<Vorlet::LinksVorlet>& links, std::unique_ptr<Vorlet::ValuesVorlet>& values,
                        const std::string& name, int32_t number, const ColumnRecord* whole) {
    if (LoadedColumnCount() >= kMaxTableColumns || !tableObject_ || !links || !values) return 0;
    if (number == 0) number = NextColumnNumber();
    const uint32_t n = static_cast<uint32_t>(number);
    ColumnRecord record;
    if (whole) record = *whole;
    // The high half comes from the links object's tag id and the low half is the number, even
    // where whole brought an id of its own.
    record.SetId((links->TagId() & ~uint64_t{0xFFFFFFFF}) | n);
    if (!whole) record.SetName(name);

    links->SetTagNumber(n);
    values->SetTagNumber(n);
    const std::string objectName = ColumnObjectName(name_, name);
    if (links->GetName() != objectName) links->SetName(objectName, false);
    if (values->GetName() != objectName) values->SetName(objectName, false);

    // Refuses a number or name already taken, before the schema or the table object has changed.
    if (!AddSchemaColumn(record)) return 0;
    if (!tableObject_->CreateColumn(&record, links.get(), values.get())) {
        // The schema keeps no record of a column the table does not hold.
        if (schema_->Manager() && schema_->Manager()->RemoveColumnRecord(number)) {
            schema_->SetColumnCount(static_cast<uint16_t>(schema_->ColumnCount() - 1));
        }
        std::lock_guard<std::mutex> guard(columnMutex_);
        // Takes the entry out of the map again, so that the number and the name are free for
        // another try.
        columnMap_.erase(n);
        return 0;
    }
    auto column = std::make_unique<TagColumn>(std::move(links), std::move(values));
    column->SetColumnNumber(n);
    column->SetTable(this);
    // Stays valid after the move below, because loaded_ then owns the column.
    TagColumn* made = column.get();
    {
        std::lock_guard<std::mutex> guard(columnMutex_);
        loaded_.push_back(std::move(column));
        schemaColumns_.push_back(record);
    }
    // Must follow the block above: SetPrimaryKeyColumn finds the column through loaded_, and
    // FindColumn takes columnMutex_, which a thread cannot lock twice.
    if (IsPrimaryKeyConstraint(ColumnConstraintsOf(record.Id()))) SetPrimaryKeyColumn(number);
    made->SetName(name);
    return number;
}

// Checks the number and the name against the map, writes the schema, and only then fills the map,
// so the map gains no record that the schema refused. The lock is not held during the schema
// write. Adding to schemaColumns_ is left to Attach.
bool DBTable::AddSchemaColumn(const ColumnRecord& record) {
    if (!schema_) return false;
    const std::string name = record.Name();
    {
        std::lock_guard<std::mutex> guard(columnMutex_);
        if (columnMap_.count(record.number)) return false;
        for (const auto& entry : columnMap_) {
            if (SameColumnName(entry.second.Name(), name)) return false;
        }
    }
    if (!schema_->EnsureBlocksLoaded() || !schema_->AddColumns({record})) return false;
    std::lock_guard<std::mutex> guard(columnMutex_);
    columnMap_[record.number] = record;
    return true;
}

// Number 0 means no key column. Any other number must belong to a loaded column, or the call
// returns false and changes nothing. The column that was the key before keeps its limits.
bool DBTable::SetPrimaryKeyColumn(int32_t number) {
    if (number != 0) {
        TagColumn* column = FindColumn(static_cast<uint32_t>(number));
        if (!column) return false;
        column->Values()->SetReferenceLimit(1);
        column->SetMultipleValuesAllowed(false);
    }
    primaryKeyColumn_ = number;
    if (tableObject_) tableObject_->SetKeyColumn(static_cast<uint32_t>(number));
    return true;
}

// ---- loading

std::map<uint32_t, std::pair<VorletID, VorletID>> DBTable::ColumnObjects() const {
    std::map<uint32_t, std::pair<VorletID, VorletID>> out;
    if (!tableObject_) return out;
    std::vector<VorletRecord> members;
    // The filter joins both subtypes, so each record is tested again below to tell links from
    // values.
    tableObject_->GetRecords(members, VorletTypes::Tag, TagSubtypes::DBColumnLinks | TagSubtypes::DBColumnValues);
    for (const VorletRecord& r : members) {
        // A number seen for the first time starts as a pair of zeros. The first object of each
        // kind is kept, and a 0 that remains means that this kind was not found.
        std::pair<VorletID, VorletID>& ids = out[ColumnNumberOfMember(r)];
        if (r.type == VorletTypes::Tag && r.subtype == TagSubtypes::DBColumnLinks && ids.first == 0) ids.first = r.id;
        if (r.type == VorletTypes::Tag && r.subtype == TagSubtypes::DBColumnValues && ids.second == 0) ids.second = r.id;
    }
    return out;
}

// Either pointer may be null. The result is true only when both objects were found, but with just
// one of them its id is still given and the other is 0.
bool DBTable::FindColumnObjects(uint32_t number, VorletID* links, VorletID* values) {
    if (links) *links = 0;
    if (values) *values = 0;
    auto objects = ColumnObjects();
    auto it = objects.find(number);
    if (it == objects.end()) return false;
    if (links) *links = it->second.first;
    if (values) *values = it->second.second;
    return it->second.first != 0 && it->second.second != 0;
}

TagColumn* DBTable::LoadColumn(uint32_t number) {
    if (TagColumn* column = FindColumn(number)) return column;
    VorletID links = 0, values = 0;
    // The result is not needed: an id that was not found stays 0, and LoadColumnFrom then returns
    // null.
    FindColumnObjects(number, &links, &values);
    return LoadColumnFrom(number, links, values);
}

// Returns the loaded column, or null when it did not open; ColumnReadFailure then tells whether a
// read was the cause. loading_ lists the numbers being opened, so at most one thread opens a given
// column while others wait on columnLoaded_ or open different ones.
TagColumn* DBTable::LoadColumnFrom(uint32_t number, VorletID linksId, VorletID valuesId) {
    std::string name;
    {
        std::unique_lock<std::mutex> lock(columnMutex_);
        for (;;) {
            for (const std::shared_ptr<TagColumn>& c : loaded_) {
                if (c->Number() == number) return c.get();
            }
            // Another thread is opening this column: its result is this call's.
            if (std::find(loading_.begin(), loading_.end(), number) == loading_.end()) break;
            // The wake goes to all waiters whatever column they want, so the loop looks again. If
            // the other thread failed, the number is neither loaded nor in loading_, and this
            // thread tries for itself.
            columnLoaded_.wait(lock);
        }
        // Each path below must reach the erase further down. A number left in the list would keep
        // later callers for this column waiting for good.
        loading_.push_back(number);
        auto it = columnMap_.find(number);
        if (it != columnMap_.end()) name = it->second.Name();
    }
    // Opened without the lock, so columns load side by side.
    std::unique_ptr<TagColumn> column;
    Platform::Status unread;
    if (linksId != 0 && valuesId != 0) {
        std::unique_ptr<Vorlet::LinksVorlet> links = OpenAs<Vorlet::LinksVorlet>(pod_, linksId);
        std::unique_ptr<Vorlet::ValuesVorlet> values = OpenAs<Vorlet::ValuesVorlet>(pod_, valuesId);
        // An object whose header did not read is not the column: the next load reads it again.
        for (const Vorlet::ManagedVorlet* object : {static_cast<Vorlet::ManagedVorlet*>(links.get()),
                                                    static_cast<Vorlet::ManagedVorlet*>(values.get())}) {
            // Keeps the first failure only. An object that is null has nothing to ask and is not
            // counted as a failed read.
            if (!unread.IsOk() || !object || object->ReadBackFailures() == 0) continue;
            unread = Platform::Status::IOError("Column " + (name.empty() ? std::to_string(number) : name) +
                                               " cannot be read: " + object->ReadBackFailure().Message());
        }
        if (links && values && unread.IsOk()) {
            column = std::make_unique<TagColumn>(std::move(links), std::move(values));
            column->SetName(name);
            column->SetTable(this);
            if (primaryKeyColumn_.load() != 0 && static_cast<uint32_t>(primaryKeyColumn_.load()) == number) {
                column->SetMultipleValuesAllowed(false);
            }
        }
    }
    // Read before the move below, which empties column; it is null when the column did not open.
    TagColumn* made = column.get();
    {
        std::lock_guard<std::mutex> guard(columnMutex_);
        loading_.erase(std::find(loading_.begin(), loading_.end(), number));
        if (column) loaded_.push_back(std::move(column));
        // Whatever ends without a read failure clears an older one, so ColumnReadFailure speaks of
        // the latest try. Both lists change under one lock, so a woken thread sees them agree.
        if (unread.IsOk()) unreadColumns_.erase(number);
        else unreadColumns_[number] = std::move(unread);
    }
    columnLoaded_.notify_all();
    return made;
}

// An empty list asks for all the schema's columns. Returns true when each wanted column is loaded
// at the end, which includes having nothing to do, even on a table without a table object. A
// number given twice does no harm: the second try finds the column loaded or waits for it.
bool DBTable::LoadColumns(const std::vector<uint32_t>& numbers) {
    std::vector<uint32_t> wanted;
    {
        std::lock_guard<std::mutex> guard(columnMutex_);
        auto isLoaded = [this](uint32_t n) {
            return std::any_of(loaded_.begin(), loaded_.end(),
                               [n](const std::shared_ptr<TagColumn>& c) { return c->Number() == n; });
        };
        if (numbers.empty()) {
            for (const ColumnRecord& r : schemaColumns_) {
                if (!isLoaded(r.number)) wanted.push_back(r.number);
            }
        } else {
            for (uint32_t n : numbers) {
                if (!isLoaded(n)) wanted.push_back(n);
            }
        }
    }
    if (wanted.empty()) return true;
    if (!tableObject_ || !schema_) return false;
    ActivityScope activity(pod_, "LoadColumns", kTableEvent);
    // Read once and shared by all workers, where LoadColumn would go through the member list for
    // each column.
    const auto objects = ColumnObjects();
    // Each index is handled by one worker, so the slots need no lock. A column without objects
    // stays null and makes the result false.
    std::vector<TagColumn*> slots(wanted.size(), nullptr);
    WorkQueue queue(static_cast<uint32_t>(wanted.size()), 1);
    RunWorkers(ThreadsForItems(wanted.size(), 1), [&](uint32_t) {
        uint32_t first = 0, n = 0;
        while (queue.TakeRange(&first, &n)) {
            for (uint32_t i = first; i < first + n; ++i) {
                auto it = objects.find(wanted[i]);
                slots[i] = it == objects.end() ? nullptr
                                               : LoadColumnFrom(wanted[i], it->second.first, it->second.second);
            }
        }
    });
    return std::all_of(slots.begin(), slots.end(), [](TagColumn* c) { return c != nullptr; });
}

// ---- PodTable

uint32_t DBTable::Flush(bool keepPartial) { return FlushColumns(keepPartial, nullptr); }

// A null released drops only the count. The blocks are let go all the same, since FlushColumns
// gets the local counter and not the caller's pointer.
uint32_t DBTable::FlushAndRelease(bool keepPartial, uint32_t* released) {
    uint32_t count = 0;
    const uint32_t written = FlushColumns(keepPartial, &count);
    if (released) *released = count;
    return written;
}

// released: null leaves every block in memory.
uint32_t DBTable::FlushColumns(bool keepPartial, uint32_t* released) {
    uint32_t written = 0;
    {
        std::lock_guard<std::mutex> flushing(flushMutex_);
        std::vector<std::shared_ptr<TagColumn>> columns;
        {
            std::lock_guard<std::mutex> guard(columnMutex_);
            // The copy shares ownership of the columns, so they can be written without
            // columnMutex_ and lookups need not wait for the disk.
            columns = loaded_;
        }
        for (const std::shared_ptr<TagColumn>& c : columns) {
            written += c->FlushObjects(keepPartial);
            // Comes after the flush of the same column, so that blocks just written can be let go
            // as well.
            if (released) *released += c->ReleaseWrittenBlocks();
        }
    }
    if (schema_) written += schema_->FlushBlocks(keepPartial, false);
    if (keyList_) {
        written += keyList_->FlushBlocks(keepPartial, false);
        if (released) *released += keyList_->ReleaseCleanBlocks();
    }
    // The schema and the table object are written but give up no blocks, so they do not count in
    // released.
    if (tableObject_) written += tableObject_->FlushBlocks(keepPartial, false);
    return written;
}

// Counts the schema's columns, open or not; LoadedColumnCount counts the open ones.
uint16_t DBTable::ColumnCount() const {
    std::lock_guard<std::mutex> guard(columnMutex_);
    return static_cast<uint16_t>(schemaColumns_.size());
}

std::vector<uint32_t> DBTable::ColumnOrder() const {
    std::lock_guard<std::mutex> guard(columnMutex_);
    std::vector<uint32_t> out;
    for (const ColumnRecord& r : schemaColumns_) out.push_back(r.number);
    return out;
}

// Replaces what out held with a copy, which the caller can walk without the lock while keys
// change.
void DBTable::GetRowKeys(std::vector<uint64_t>& out) {
    std::lock_guard<std::mutex> guard(keyMutex_);
    out = rowKeys_;
}

uint64_t DBTable::RowCount() const {
    std::lock_guard<std::mutex> guard(keyMutex_);
    return rowKeys_.size();
}

// Does not load the column: one that is not loaded gives null, so callers load it first.
std::unique_ptr<Value> DBTable::GetRowValue(uint32_t column, uint64_t key) {
    TagColumn* c = FindColumn(column);
    return c ? c->GetValue(key) : nullptr;
}

// ---- accessors

Platform::Status DBTable::ColumnReadFailure(uint32_t number) const {
    // OK is also the answer for a column that was never tried or whose objects are not there, so
    // it does not mean that the column is loaded.
    std::lock_guard<std::mutex> guard(columnMutex_);
    auto it = unreadColumns_.find(number);
    return it == unreadColumns_.end() ? Platform::Status() : it->second;
}

// Searches open columns only. The pointer belongs to loaded_ and is good until the columns are
// cleared, as RemoveCreatedObjects and the destructor do.
TagColumn* DBTable::FindColumn(uint32_t number) const {
    std::lock_guard<std::mutex> guard(columnMutex_);
    for (const std::shared_ptr<TagColumn>& c : loaded_) {
        if (c->Number() == number) return c.get();
    }
    return nullptr;
}

uint32_t DBTable::LoadedColumnCount() const {
    std::lock_guard<std::mutex> guard(columnMutex_);
    return static_cast<uint32_t>(loaded_.size());
}

// The position counts from 0 in schema order, the order ColumnOrder gives. Past the end the result
// is 0, which stands for no column.
uint32_t DBTable::GetColumnNumber(uint16_t position) const {
    std::lock_guard<std::mutex> guard(columnMutex_);
    return position < schemaColumns_.size() ? schemaColumns_[position].number : 0;
}

uint64_t DBTable::GetColumnIdBits(uint32_t number) const {
    std::lock_guard<std::mutex> guard(columnMutex_);
    auto it = columnMap_.find(number);
    return it == columnMap_.end() ? 0 : it->second.Id();
}

// Carries the id and the name only, and an unknown number gives a default record. GetSchemaRecord
// copies the whole record and can tell that a column is unknown.
ColumnRecord DBTable::GetColumnRecord(uint32_t number) const {
    std::lock_guard<std::mutex> guard(columnMutex_);
    auto it = columnMap_.find(number);
    if (it == columnMap_.end()) return ColumnRecord();
    return ColumnRecord(it->second.Id(), it->second.Name());
}

bool DBTable::GetSchemaRecord(uint32_t number, ColumnRecord* out) const {
    std::lock_guard<std::mutex> guard(columnMutex_);
    auto it = columnMap_.find(number);
    if (it == columnMap_.end()) return false;
    if (out) *out = it->second;
    return true;
}

std::string DBTable::GetColumnName(uint32_t number) const {
    std::lock_guard<std::mutex> guard(columnMutex_);
    auto it = columnMap_.find(number);
    return it == columnMap_.end() ? std::string() : it->second.Name();
}

// Comes from the schema record and so works before the column is loaded, whereas GetColumnType
// asks the loaded column and gives UNKNOWN without one.
std::string DBTable::GetColumnTypeName(uint32_t number) const {
    std::lock_guard<std::mutex> guard(columnMutex_);
    auto it = columnMap_.find(number);
    return it == columnMap_.end() ? std::string() : DataTypeName(static_cast<DataType>(it->second.dataType));
}

DataType DBTable::GetColumnType(uint32_t number) const {
    TagColumn* c = FindColumn(number);
    return c ? c->ValueType() : DataType::UNKNOWN;
}

// False can also mean that the column is not loaded.
bool DBTable::ColumnHasValues(uint32_t number) const {
    TagColumn* c = FindColumn(number);
    return c && c->Values() && c->Values()->ValueCount() != 0;
}

// Reads the table object's own column list, so no column need be loaded. The key column is left
// out, and results are added to what out already holds.
void DBTable::GetNumericColumns(std::vector<std::pair<int32_t, std::string>>* out) const {
    if (!out || !tableObject_) return;
    const uint32_t key = tableObject_->KeyColumn();
    for (const ColumnRecord& c : tableObject_->Columns()) {
        if (c.number != key && IsNumericType(static_cast<DataType>(c.dataType))) out->emplace_back(static_cast<int32_t>(c.number), c.Name());
    }
}

// ---- the rest

bool DBTable::AddQuery(VorletID query) {
    if (!tableObject_) return false;
    // True only if the one id given was added. The table object is flushed in either case.
    const bool added = tableObject_->AddMembers({query}) == 1;
    tableObject_->FlushBlocks(false, false);
    return added;
}

void DBTable::GetTagText(std::string* out) {
    if (!out) return;
    // Cleared before the checks, so the text is empty on each path that finds none. The tags are
    // read only when the pod has a definition for this tag number.
    out->clear();
    if (!tableObject_ || !pod_ || pod_->GetTagDefinition(Vorlet::kJsonRootTagNumber) == 0) return;
    std::vector<std::unique_ptr<ValueList>> lists;
    const uint32_t number = Vorlet::kJsonRootTagNumber;
    tableObject_->GetTags(lists, &number);
    for (const std::unique_ptr<ValueList>& list : lists) {
        if (!list->values.empty() && list->values.front()) *out = list->values.front()->ToText(nullptr);
    }
}

bool DBTable::Optimize() {
    ActivityScope activity(pod_, "Optimize DBTable", kTableEvent);
    return true;
}

}  // namespace Database
