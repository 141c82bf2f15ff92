// Copying a table under a new name, and renaming one.
#include <algorithm>

#include "engine/database/DBQuery.h"
#include "engine/database/DBTable.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SchemaVorlets.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/values/VorletKinds.h"

namespace Database {

namespace {

// Copies a table under a new name, with or without its rows, and renames a table together with the
// objects that belong to it. Both jobs walk the member records of the table object, pick them by
// type and subtype, and derive the new object names from the table name. Work that fails halfway
// is undone: a clone deletes the objects it has noted in MadeObjects, and a rename gives back the
// values kept in RenamedObject. An object must therefore be noted before the next step that can
// fail. Queries also have to be pointed at the new table, so they are cloned once its id exists.
constexpr uint16_t kCloneEvent = 128;

// Cloning with data and renaming both take their names from these two helpers, so a change to the
// wording applies to both.
std::string KeyListName(const std::string& table) { return "Keys for DBTable: " + table; }
std::string SchemaName(const std::string& table) { return "Schema for DBTable: " + table; }

bool IsQuery(const VorletRecord& r) { return r.type == VorletTypes::Set && r.subtype == SetSubtypes::DBQuery; }

// The column number sits in the upper 32 bits of info: 0x0000000700000002 gives column 7.
uint32_t ColumnOfMember(const VorletRecord& r) { return static_cast<uint32_t>(r.info >> 32); }

// False when the object does not open or does not take the name. The handle lives only for this
// call.
bool NameObject(Pod* pod, VorletID id, const std::string& name) {
    std::unique_ptr<Vorlet::Vorlet> handle = pod->GetVorlet(id, 0, 0);
    return handle && handle->SetName(name, false);
}

// One object of a table rename: its handle (the table's own, or opened here and owned),
// the name it takes (a query: the table name it reads FROM), and what it had, given back
// when a later object fails.
struct RenamedObject {
    // For an opened object this points into owned. Moving the struct into the vector moves the
    // unique_ptr but not the object, so the pointer stays valid.
    Vorlet::Vorlet* handle = nullptr;
    std::unique_ptr<Vorlet::Vorlet> owned;
    std::string newName;
    bool isQuery = false;
    // Null when there was no earlier name or table tag; TakeBack then removes the new value
    // instead of setting an old one.
    std::unique_ptr<Value> old;
    // Set from the result of the change itself, so TakeBack passes over objects that were never
    // altered.
    bool renamed = false;

    static RenamedObject Borrowed(Vorlet::Vorlet* handle, const std::string& newName) {
        RenamedObject o;
        o.handle = handle;
        o.newName = newName;
        return o;
    }
    // What a query reads FROM is its table tag, set only where the pod defines the tag.
    static uint64_t FromTagId(Pod* pod) { return pod->GetTagDefinition(Vorlet::kQueryTableTagNumber); }

    // Keeps the old value first and then makes the change, which SaveTags has to store afterwards.
    // A query in a pod that does not define the table tag is left alone, with no failure reported.
    void Rename(Pod* pod, Platform::Status* failure) {
        if (isQuery) {
            const uint64_t tagId = FromTagId(pod);
            if (tagId == 0) return;
            old = handle->GetTagValue(Vorlet::kQueryTableTagNumber);
            const Value text = Value::FromText(newName, DataType::STRING);
            renamed = handle->SetTagValue(tagId, &text, failure);
            return;
        }
        const std::string before = handle->GetName();
        if (!before.empty()) old = std::make_unique<Value>(Value::FromText(before, DataType::STRING));
        renamed = handle->SetName(newName, false, failure);
    }

    void TakeBack(Pod* pod) {
        if (!renamed) return;
        // Cleared before the work, so a second call does nothing.
        renamed = false;
        const uint64_t tagId = isQuery ? FromTagId(pod) : 0;
        if (old) {
            if (isQuery) {
                handle->SetTagValue(tagId, old.get());
            } else {
                handle->SetName(old->ToText(nullptr), false);
            }
        } else {
            uint64_t id = isQuery ? tagId : Vorlet::kDefaultNameTagId;
            // The name tag id comes from the object's own tag list where it has one, and from the
            // default otherwise. The value to remove is newName, the one Rename set.
            if (!isQuery && handle->TagList()) id = handle->TagList()->NameTagId();
            ValueList given(&id);
            given.values.push_back(std::make_unique<Value>(Value::FromText(newName, DataType::STRING)));
            handle->RemoveTagValue(&given);
        }
        // Saved here as well, because the failure may have come in the save pass, after the new
        // name was already stored.
        handle->SaveTags(nullptr);
    }
};

// Objects a failed clone made, each removed on the way out: queries with their members
// (their clones), the rest alone (a key list's members are row keys, not objects).
struct MadeObjects {
    std::vector<std::pair<VorletID, bool>> ids;
    void Add(VorletID id, bool withMembers) { ids.emplace_back(id, withMembers); }
    void RemoveAll(Pod* pod) {
        // Newest first: after table, key list and query were made, the query goes first and the
        // table last.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) pod->DeleteVorlet(it->first, it->second);
        ids.clear();
    }
};

// A copy of the query pointed at the table; 0 with nothing left when it could not be made.
VorletID CloneQuery(Pod* pod, VorletID query, VorletID table, const std::string& tableName) {
    const VorletID clone = pod->CloneVorletById(query, true, true, nullptr);
    if (clone == 0) return 0;
    bool pointed = false;
    {
        // The inner block ends the handle's life before the clone may be deleted below.
        auto handle = Vorlet::DowncastHandle<Vorlet::DBQueryVorlet>(
            pod->GetVorlet(clone, VorletTypes::Set, SetSubtypes::DBQuery));
        pointed = handle && handle->SetTable(table, tableName);
    }
    if (pointed) return clone;
    pod->DeleteVorlet(clone, true);
    return 0;
}

}  // namespace

// Returns the id of the new table, or 0 when it could not be made.
VorletID DBTable::Clone(const std::string& newName, bool withData, bool withQueries) {
    if (!tableObject_ || !pod_) return 0;
    ActivityScope activity(pod_, "Clone DBTable", kCloneEvent);
    return withData ? CloneWithData(newName, withQueries) : CloneWithoutData(newName, withQueries);
}

VorletID DBTable::CloneWithData(const std::string& newName, bool withQueries) {
    // The copies are made from the stored blocks.
    Flush(false);
    MadeObjects made;
    std::unique_ptr<Vorlet::DBTableVorlet> target = Vorlet::DowncastHandle<Vorlet::DBTableVorlet>(
        pod_->CreateVorlet([&] {
            Vorlet::VorletSpec spec;
            spec.vorletClass = VorletClasses::Private;
            spec.type = VorletTypes::Set;
            spec.subtype = SetSubtypes::DBTable;
            spec.name = newName;
            return spec;
        }()));
    if (!target) return 0;
    const VorletID targetId = target->Id();
    // Noted first, so RemoveAll deletes the table object last, after the objects made for it.
    made.Add(targetId, false);
    // The handle is let go before the objects are deleted, so none is left open on a table that is
    // being removed. It returns 0 so that callers can write return fail().
    auto fail = [&] {
        target.reset();
        made.RemoveAll(pod_);
        return VorletID{0};
    };
    if (primaryKeyColumn_ != 0) target->SetKeyColumn(static_cast<uint32_t>(primaryKeyColumn_.load()));

    std::vector<VorletRecord> members;
    tableObject_->GetRecords(members, 0, 0);
    for (const VorletRecord& r : members) {
        // Queries wait for the second loop, where they are cloned only if asked for and pointed at
        // the new table.
        if (IsQuery(r)) continue;
        const VorletID clone = pod_->CloneVorletById(r.id, true, true, nullptr);
        if (clone == 0) return fail();
        // Noted before AddMember, so a clone that the table did not take is deleted too.
        made.Add(clone, false);
        if (!target->AddMember(clone)) return fail();
        std::string name;
        if (r.type == VorletTypes::Set && r.subtype == SetSubtypes::KeyList) {
            name = KeyListName(newName);
        } else if (r.type == VorletTypes::Schema) {
            name = SchemaName(newName);
        } else if (r.type == VorletTypes::Tag) {
            // The column name is looked up in this table by the number in the source record, as
            // the clone's own id says nothing about the column.
            name = ColumnObjectName(newName, GetColumnName(ColumnOfMember(r)));
        }
        // Members of other kinds have an empty name here and are not renamed.
        if (!name.empty() && !NameObject(pod_, clone, name)) return fail();
    }
    if (withQueries) {
        for (const VorletRecord& r : members) {
            // The masks turn away a record with a type or subtype bit outside the wanted ones. A
            // subtype of 0 has no such bit and would pass, hence the separate test.
            if ((r.type & ~VorletTypes::Set) != 0 || (r.subtype & ~SetSubtypes::DBQuery) != 0 || r.subtype == 0)
                continue;
            const VorletID clone = CloneQuery(pod_, r.id, targetId, newName);
            if (clone == 0) return fail();
            made.Add(clone, true);
            if (!target->AddMember(clone)) return fail();
        }
    }
    target->FlushBlocks(false, false);
    return targetId;
}

// Copies no rows: it reads the column records from the stored schema and has the pod create a new
// table from them, so only queries need cloning one by one.
VorletID DBTable::CloneWithoutData(const std::string& newName, bool withQueries) {
    std::vector<VorletRecord> members;
    tableObject_->GetRecords(members, 0, 0);
    std::vector<ColumnRecord> records;
    bool haveSchema = false;
    for (const VorletRecord& r : members) {
        if ((r.type & ~VorletTypes::Schema) != 0 || (r.subtype & ~SchemaSubtypes::DBColumnDefinitions) != 0) continue;
        auto schema = Vorlet::DowncastHandle<Vorlet::TagSchemaVorlet>(pod_->GetVorlet(r.id, 0, 0));
        if (!schema) continue;
        haveSchema = schema->GetColumns(records);
        // Also updates this table's own sizeClass_, which the CreateDBTable call below reads.
        sizeClass_ = static_cast<TableSizeClass>(schema->GetSizeClass());
        // The first schema that opens decides. If its columns cannot be read, haveSchema stays
        // false and the result is 0.
        break;
    }
    if (!haveSchema) return 0;
    std::shared_ptr<Vorlet::PodTable> made =
        pod_->CreateDBTable(newName, records, static_cast<int>(sizeClass_), nullptr);
    // Borrowed from made, so it must not be used once made has been reset.
    Vorlet::DBTableVorlet* target = made ? made->TableObject() : nullptr;
    if (!target) return 0;
    const VorletID targetId = target->Id();
    if (withQueries) {
        MadeObjects queries;
        bool failed = false;
        for (const VorletRecord& r : members) {
            if ((r.type & ~VorletTypes::Set) != 0 || (r.subtype & ~SetSubtypes::DBQuery) != 0 || r.subtype == 0)
                continue;
            const VorletID clone = CloneQuery(pod_, r.id, targetId, newName);
            // Noted before AddMember: a query that did not become a member would not be reached by
            // deleting the table with its members.
            if (clone != 0) queries.Add(clone, true);
            if (clone == 0 || !target->AddMember(clone)) {
                failed = true;
                break;
            }
        }
        if (failed) {
            // The new table is closed before its objects go, so nothing writes after them.
            made.reset();
            pod_->RemoveOpenTable(targetId);
            queries.RemoveAll(pod_);
            pod_->DeleteVorlet(targetId, true);
            return 0;
        }
        target->FlushBlocks(false, false);
    }
    return targetId;
}

// All or nothing. On true, *why is OK; on false it holds the first failure, and the changed names
// have been taken back. The current name succeeds at once without touching an object.
bool DBTable::Rename(const std::string& newName, Platform::Status* why) {
    if (why) *why = Platform::Status();
    if (newName == name_) return true;
    Platform::Status failure;
    std::vector<RenamedObject> objects;
    if (tableObject_) {
        objects.push_back(RenamedObject::Borrowed(tableObject_.get(), newName));
        std::vector<VorletRecord> members;
        tableObject_->GetRecords(members, 0, 0);
        // Column objects go through the loaded handles, so no later flush brings the old name back.
        if (!LoadColumns({})) {
            const Platform::Status unloaded = UnloadedColumnFailure();
            // A NotFound does not stop the rename, since a column whose objects are absent has
            // nothing to rename. Other kinds of failure stop it before any name changes.
            if (unloaded.Kind() != Platform::ErrorKind::NotFound) failure = unloaded;
        }
        for (const VorletRecord& r : members) {
            if (!failure.IsOk()) break;
            const bool query =
                (r.type & ~VorletTypes::Set) == 0 && (r.subtype & ~SetSubtypes::DBQuery) == 0 && r.subtype != 0;
            const bool column = !query && (r.type & ~VorletTypes::Tag) == 0 && r.type != 0;
            // The key list and the schema are skipped here and added after the loop through the
            // handles the table already holds.
            if (!query && !column) continue;
            RenamedObject o;
            o.isQuery = query;
            if (query) {
                o.newName = newName;
            } else {
                const uint32_t number = ColumnOfMember(r);
                o.newName = ColumnObjectName(newName, GetColumnName(number));
                TagColumn* loaded = FindColumn(number);
                // A column has a links object and a values object under the same number, so the
                // record's id decides which handle is meant.
                if (loaded && loaded->Links() && loaded->Links()->Id() == r.id) o.handle = loaded->Links();
                if (loaded && loaded->Values() && loaded->Values()->Id() == r.id) o.handle = loaded->Values();
            }
            if (!o.handle) {
                // Taken before the open, so that the failure asked for below is one from this read
                // and not an older one.
                const uint64_t mark = pod_->ObjectReadMark(r.id);
                o.owned = pod_->GetVorlet(r.id, 0, 0);
                o.handle = o.owned.get();
                // An object that is not there is left out, as before; one that did not read is not.
                if (!o.handle) failure = pod_->ObjectReadFailureSince(r.id, mark);
                if (!o.handle) continue;
            }
            objects.push_back(std::move(o));
        }
    }
    if (schema_) objects.push_back(RenamedObject::Borrowed(schema_.get(), SchemaName(newName)));
    if (keyList_) objects.push_back(RenamedObject::Borrowed(keyList_.get(), KeyListName(newName)));

    // Every tag list is read before any name changes, so that one that does not read leaves
    // them all as they were; a later failure takes back the names already changed.
    for (RenamedObject& o : objects) {
        if (!failure.IsOk()) break;
        o.handle->ReadTags(&failure);
    }
    // If the third of five objects reports a failure, the loop stops there. TakeBack is then
    // called on all five but acts only on those marked renamed.
    for (RenamedObject& o : objects) {
        if (!failure.IsOk()) break;
        o.Rename(pod_, &failure);
    }
    for (RenamedObject& o : objects) {
        if (!failure.IsOk()) break;
        o.handle->SaveTags(&failure);
    }
    if (!failure.IsOk()) {
        for (RenamedObject& o : objects) o.TakeBack(pod_);
        if (why) *why = failure;
        return false;
    }
    // Changed only once all tags are saved, so after a failed rename the table still answers to
    // its old name.
    name_ = newName;
    if (tableObject_) tableObject_->FlushBlocks(false, false);
    if (schema_) schema_->FlushBlocks(false, false);
    return true;
}

}  // namespace Database
