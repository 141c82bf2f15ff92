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

constexpr uint16_t kCloneEvent = 128;

std::string KeyListName(const std::string& table) { return "Keys for DBTable: " + table; }
std::string SchemaName(const std::string& table) { return "Schema for DBTable: " + table; }

bool IsQuery(const VorletRecord& r) { return r.type == VorletTypes::Set && r.subtype == SetSubtypes::DBQuery; }

uint32_t ColumnOfMember(const VorletRecord& r) { return static_cast<uint32_t>(r.info >> 32); }

bool NameObject(Pod* pod, VorletID id, const std::string& name) {
    std::unique_ptr<Vorlet::Vorlet> handle = pod->GetVorlet(id, 0, 0);
    return handle && handle->SetName(name, false);
}

// Objects a failed clone made, each removed on the way out: queries with their members
// (their clones), the rest alone (a key list's members are row keys, not objects).
struct MadeObjects {
    std::vector<std::pair<VorletID, bool>> ids;
    void Add(VorletID id, bool withMembers) { ids.emplace_back(id, withMembers); }
    void RemoveAll(Pod* pod) {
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
        auto handle = Vorlet::DowncastHandle<Vorlet::DBQueryVorlet>(
            pod->GetVorlet(clone, VorletTypes::Set, SetSubtypes::DBQuery));
        pointed = handle && handle->SetTable(table, tableName);
    }
    if (pointed) return clone;
    pod->DeleteVorlet(clone, true);
    return 0;
}

}  // namespace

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
    made.Add(targetId, false);
    auto fail = [&] {
        target.reset();
        made.RemoveAll(pod_);
        return VorletID{0};
    };
    if (primaryKeyColumn_ != 0) target->SetKeyColumn(static_cast<uint32_t>(primaryKeyColumn_.load()));

    std::vector<VorletRecord> members;
    tableObject_->GetRecords(members, 0, 0);
    for (const VorletRecord& r : members) {
        if (IsQuery(r)) continue;
        const VorletID clone = pod_->CloneVorletById(r.id, true, true, nullptr);
        if (clone == 0) return fail();
        made.Add(clone, false);
        if (!target->AddMember(clone)) return fail();
        std::string name;
        if (r.type == VorletTypes::Set && r.subtype == SetSubtypes::KeyList) {
            name = KeyListName(newName);
        } else if (r.type == VorletTypes::Schema) {
            name = SchemaName(newName);
        } else if (r.type == VorletTypes::Tag) {
            name = ColumnObjectName(newName, GetColumnName(ColumnOfMember(r)));
        }
        if (!name.empty() && !NameObject(pod_, clone, name)) return fail();
    }
    if (withQueries) {
        for (const VorletRecord& r : members) {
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
        sizeClass_ = static_cast<TableSizeClass>(schema->GetSizeClass());
        break;
    }
    if (!haveSchema) return 0;
    std::shared_ptr<Vorlet::PodTable> made =
        pod_->CreateDBTable(newName, records, static_cast<int>(sizeClass_), nullptr);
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

void DBTable::Rename(const std::string& newName) {
    if (newName == name_) return;
    name_ = newName;
    if (tableObject_) {
        tableObject_->SetName(newName, false);
        tableObject_->FlushBlocks(false, false);
        std::vector<VorletRecord> members;
        tableObject_->GetRecords(members, 0, 0);
        // Column objects go through the loaded handles, so no later flush brings the old name back.
        LoadColumns({});
        for (const VorletRecord& r : members) {
            if ((r.type & ~VorletTypes::Set) == 0 && (r.subtype & ~SetSubtypes::DBQuery) == 0 && r.subtype != 0) {
                DBQuery query(pod_, tableObjectId_, {}, r.id);
                query.SetSourceTableName(newName);
            } else if ((r.type & ~VorletTypes::Tag) == 0 && r.type != 0) {
                const uint32_t number = ColumnOfMember(r);
                const std::string name = ColumnObjectName(newName, GetColumnName(number));
                TagColumn* column = FindColumn(number);
                Vorlet::Vorlet* handle = nullptr;
                if (column && column->Links() && column->Links()->Id() == r.id) handle = column->Links();
                if (column && column->Values() && column->Values()->Id() == r.id) handle = column->Values();
                if (handle) {
                    handle->SetName(name, false);
                } else {
                    NameObject(pod_, r.id, name);
                }
            }
        }
    }
    if (schema_) {
        schema_->SetName(SchemaName(newName), false);
        schema_->FlushBlocks(false, false);
    }
    if (keyList_) keyList_->SetName(KeyListName(newName), false);
}

}  // namespace Database
