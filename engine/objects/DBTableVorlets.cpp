// Table, query and substitution-table sets.
#include "engine/objects/DBTableVorlets.h"

#include <algorithm>
#include <string>

#include "engine/objects/ObjectTags.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SchemaVorlets.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"

namespace Vorlet {

namespace {

// Gives null when there is no pod or the id is 0, so callers can pass a member id straight from a
// list and need only test the handle.
template <typename T>
std::unique_ptr<T> OpenAs(PodServices* pod, VorletID id) {
    if (!pod || id == 0) return nullptr;
    return DowncastHandle<T>(pod->GetVorlet(id));
}

// The tag number a column object keeps in the high half of its entry's info word.
uint32_t TagNumberOf(const VorletRecord& record) { return static_cast<uint32_t>(record.info >> 32); }

// Deletion is reached through the concrete pod class, so any other PodServices implementation, or
// none, answers false. The leading colons pick the global class rather than the Pod() accessor.
bool DeleteColumnObject(PodServices* services, VorletID id) {
    auto* pod = dynamic_cast<::Pod*>(services);
    return pod && pod->DeleteVorlet(id, false);
}

}  // namespace

// ---- DBTableVorlet ----

DBTableVorlet::DBTableVorlet(const VorletSpec& spec) : RecordListVorlet(spec) {}

// Takes a snapshot: the key column and the column list are read once here and later kept up by
// this handle's own methods. Columns of several schema members are appended in member order.
DBTableVorlet::DBTableVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block)
    : RecordListVorlet(e, p, block) {
    {
        std::lock_guard<std::mutex> guard(blockListMutex);
        if (header && header->HasMagic() && (header->U8(kTableHeaderFlagsOffset) & kTableHeaderKeyColumnSet)) {
            // The number is stored as two 16-bit halves, low half first: 2 at offset 44 and 1 at
            // offset 46 give 0x00010002. Without the flag bit keyColumn_ stays 0.
            keyColumn_ = static_cast<uint32_t>(header->U16(kTableHeaderKeyColumnOffset)) |
                         static_cast<uint32_t>(header->U16(kTableHeaderKeyColumnOffset + 2)) << 16;
        }
    }
    if (!Pod()) return;
    std::vector<VorletID> schemas;
    GetMembers(schemas, VorletTypes::Schema, SchemaSubtypes::DBColumnDefinitions);
    if (ReadBackFailures() != 0) columnsUnread_ = Platform::Status::IOError("its members did not read: " + ReadBackFailure().Message());
    for (VorletID id : schemas) {
        auto schema = OpenAs<SchemaVorlet>(Pod(), id);
        if (!schema) continue;
        schema->GetColumns(columns_);
        // Only the first failure is kept, so a failed member list is not overwritten by a schema's
        // failure. Columns that did read stay listed.
        if (columnsUnread_.IsOk() && schema->ReadBackFailures() != 0) {
            columnsUnread_ = Platform::Status::IOError("its columns (object " + std::to_string(id) +
                                                       ") did not read: " + schema->ReadBackFailure().Message());
        }
    }
}

// Flushes here because changes such as SetKeyColumn's header fields and CreateColumn's new members
// are not flushed by those methods.
DBTableVorlet::~DBTableVorlet() { FlushBlocks(false, false); }

Platform::Status DBTableVorlet::NameReadFailure() const {
    return Tags() ? Tags()->ReadFailure() : Platform::Status();
}

// Takes the low 32 bits of the info word in the key list's record, so the list itself is never
// opened. If there were several key lists, the last whose record reads would decide.
uint32_t DBTableVorlet::GetRowCount() {
    std::vector<VorletID> lists;
    GetMembers(lists, VorletTypes::Set, SetSubtypes::KeyList);
    uint32_t rows = 0;
    for (VorletID id : lists) {
        VorletRecord record;
        if (Pod() && Pod()->GetVorletRecord(id, &record)) rows = static_cast<uint32_t>(record.info);
    }
    return rows;
}

bool DBTableVorlet::CreateColumn(ColumnRecord* column, LinksVorlet* links, ValuesVorlet* values) {
    if (!column) return false;
    ColumnId id = column->Id();
    if (ColumnNumberOf(id) == 0) {
        uint32_t highest = 0;
        for (const ColumnRecord& c : columns_) highest = std::max(highest, c.number);
        // The low half of the id word is the column number and the high half is kept. With columns
        // 1 and 4 listed, the objects made below are numbered 5.
        id = (id & ~uint64_t{0xFFFFFFFF}) | (highest + 1);
    }
    std::unique_ptr<LinksVorlet> ownLinks;
    std::unique_ptr<ValuesVorlet> ownValues;
    auto* pod = dynamic_cast<::Pod*>(Pod());
    // Links and values objects share name and tag id and differ only in subtype and hash size. The
    // id is captured by reference, so it must be settled before the first call.
    auto spec = [&](uint16_t subtype, uint8_t hash) {
        VorletSpec s;
        s.vorletClass = VorletClasses::Private;
        s.type = VorletTypes::Tag;
        s.subtype = subtype;
        s.name = column->Name();
        s.tagId = id;
        s.hash1 = hash;
        s.hash2 = hash;
        return s;
    };
    if (!links) {
        if (!pod) return false;
        std::unique_ptr<Vorlet> made = pod->CreateVorlet(spec(TagSubtypes::DBColumnLinks, 50));
        // The type is tested before ownership moves: an object of another class stays with the
        // temporary handle and is released by it, and the method then fails.
        if (dynamic_cast<LinksVorlet*>(made.get())) ownLinks.reset(static_cast<LinksVorlet*>(made.release()));
        if (!ownLinks) return false;
        links = ownLinks.get();
    }
    if (!values) {
        if (!pod) return false;
        std::unique_ptr<Vorlet> made = pod->CreateVorlet(spec(TagSubtypes::DBColumnValues, 20));
        if (dynamic_cast<ValuesVorlet*>(made.get())) ownValues.reset(static_cast<ValuesVorlet*>(made.release()));
        if (!ownValues) return false;
        // Only a values object made here has its limit lifted; one passed in keeps whatever the
        // caller set.
        ownValues->SetReferenceLimit(kNoReferenceLimit);
        values = ownValues.get();
    }
    if (!AddRecord(VorletRecord::FromEntry(values->Entry()), true)) return false;
    if (!AddRecord(VorletRecord::FromEntry(links->Entry()), true)) return false;
    // Listed last, so a column whose members could not both be added never shows up in Columns().
    columns_.push_back(*column);
    return true;
}

// Works from a member snapshot taken before the first removal, so RemoveMember cannot disturb the
// loops. Each number is taken out of the schema, then the members, then the list, and a step that
// finds nothing does not stop the others.
bool DBTableVorlet::DeleteColumns(const std::vector<uint32_t>& numbers, bool deleteObjects, TagSchemaVorlet* schema) {
    std::vector<VorletRecord> members;
    GetRecords(members, 0, 0);
    std::unique_ptr<TagSchemaVorlet> ownSchema;
    if (!schema) {
        for (const VorletRecord& r : members) {
            if (r.type == VorletTypes::Schema && r.subtype == SchemaSubtypes::DBColumnDefinitions) {
                // If the first schema member does not open, schema stays null and only the members
                // and the column list are cleaned up.
                ownSchema = OpenAs<TagSchemaVorlet>(Pod(), r.id);
                break;
            }
        }
        schema = ownSchema.get();
    }
    for (uint32_t number : numbers) {
        // The count goes down only when a record was really removed, so unknown or repeated
        // numbers leave it alone. The test for 0 keeps the 16-bit count from wrapping to 65535.
        if (schema && schema->EnsureBlocksLoaded() && schema->Manager() &&
            schema->Manager()->RemoveColumnRecord(static_cast<int32_t>(number))) {
            uint16_t count = schema->ColumnCount();
            schema->SetColumnCount(count > 0 ? static_cast<uint16_t>(count - 1) : 0);
        }
        for (const VorletRecord& r : members) {
            // The column number is read from the record's info word, so no object has to be
            // opened. For number 3 both the links and the values member match, having 3 in the
            // high half.
            if (r.type != VorletTypes::Tag || TagNumberOf(r) != number) continue;
            // An object is deleted only after it has left the set, so the set does not go on
            // naming a deleted object.
            if (RemoveMember(r.id) && deleteObjects) DeleteColumnObject(Pod(), r.id);
        }
        auto it = std::find_if(columns_.begin(), columns_.end(),
                               [number](const ColumnRecord& c) { return c.number == number; });
        if (it != columns_.end()) columns_.erase(it);
    }
    FlushBlocks(false, false);
    // A schema passed in is flushed here because its handle lives on with the caller; one opened
    // above is released when ownSchema goes out of scope.
    if (schema && !ownSchema) schema->FlushBlocks(false, false);
    return true;
}

// Opens the values members one after another until a tag number matches, so the cost grows with
// the number of columns. Members that do not open are passed over.
VorletID DBTableVorlet::GetColumnValuesId(uint32_t number) {
    std::vector<VorletID> ids;
    GetMembers(ids, VorletTypes::Tag, TagSubtypes::DBColumnValues);
    for (VorletID id : ids) {
        auto values = OpenAs<TagVorlet>(Pod(), id);
        if (values && values->TagNumber() == number) return id;
    }
    return 0;
}

// Takes a position, not a column number: with columns 1, 4 and 5 listed, index 1 gives 4.
uint32_t DBTableVorlet::GetColumnIdAt(uint16_t index) const {
    return index < columns_.size() ? columns_[index].number : 0;
}

// The output is cleared first, so an unlisted number gives an empty name rather than the caller's
// old text.
void DBTableVorlet::GetColumnName(std::string& out, uint32_t number) const {
    out.clear();
    for (const ColumnRecord& c : columns_) {
        if (c.number == number) {
            out = c.Name();
            return;
        }
    }
}

// Asks the schema members rather than columns_, which is this handle's own copy; the first schema
// that knows the number answers.
void DBTableVorlet::GetColumnId(uint64_t& out, uint32_t number) {
    out = 0;
    std::vector<VorletID> schemas;
    GetMembers(schemas, VorletTypes::Schema, SchemaSubtypes::DBColumnDefinitions);
    for (VorletID id : schemas) {
        ColumnRecord record;
        auto schema = OpenAs<SchemaVorlet>(Pod(), id);
        if (schema && schema->FindColumn(number, record)) {
            out = record.Id();
            return;
        }
    }
}

// Appends to the caller's list without clearing it.
void DBTableVorlet::GetNumericColumns(std::vector<std::pair<int32_t, std::string>>& out) const {
    for (const ColumnRecord& c : columns_) {
        if (c.number != keyColumn_ && IsNumericType(static_cast<DataType>(c.dataType))) out.emplace_back(static_cast<int32_t>(c.number), c.Name());
    }
}

// The number is taken over in memory even when the header cannot be changed; on a read-only handle
// it then lasts only as long as the handle.
void DBTableVorlet::SetKeyColumn(uint32_t number) {
    keyColumn_ = number;
    std::lock_guard<std::mutex> guard(blockListMutex);
    if (!header || readOnly || !header->HasMagic()) return;
    // The bit is OR-ed in so that the other header flags survive. Flag and both halves are set
    // under one lock, so no holder of the lock sees the flag without its number.
    header->SetU8(kTableHeaderFlagsOffset,
                  static_cast<uint8_t>(header->U8(kTableHeaderFlagsOffset) | kTableHeaderKeyColumnSet));
    header->SetU16(kTableHeaderKeyColumnOffset, static_cast<uint16_t>(number));
    header->SetU16(kTableHeaderKeyColumnOffset + 2, static_cast<uint16_t>(number >> 16));
}

// Changes only the in-memory list; the stored schema record is not touched, so GetColumnId and
// GetDescription still read what the schema holds.
bool DBTableVorlet::UpdateListedColumn(uint32_t number, const std::string& name, uint8_t dataType,
                                       uint8_t constraints) {
    auto it = std::find_if(columns_.begin(), columns_.end(), [number](const ColumnRecord& c) { return c.number == number; });
    if (it == columns_.end()) return false;
    it->SetName(name);
    it->dataType = dataType;
    it->constraints = constraints;
    return true;
}

// The column count comes from the in-memory list, while the text below it comes from the schema
// members opened now. A schema that does not open adds no line.
void DBTableVorlet::GetDescription(std::string& out) {
    std::string name;
    GetTableName(name);
    out = "Table: " + name + " (" + std::to_string(columns_.size()) + " columns)";
    std::vector<VorletID> schemas;
    GetMembers(schemas, VorletTypes::Schema, SchemaSubtypes::DBColumnDefinitions);
    for (VorletID id : schemas) {
        auto schema = OpenAs<SchemaVorlet>(Pod(), id);
        if (!schema) continue;
        std::string text;
        schema->GetDescription(text, 50);
        out += "\n" + text;
    }
}

std::string TablePartName(const VorletRecord& r) {
    // Only tag members use this number. An info word of 0x0000000700000000 on a links object gives
    // "links of column 7".
    const std::string column = std::to_string(static_cast<uint32_t>(r.info >> 32));
    if (r.type == VorletTypes::Tag && r.subtype == TagSubtypes::DBColumnLinks) return "links of column " + column;
    if (r.type == VorletTypes::Tag && r.subtype == TagSubtypes::DBColumnValues) return "values of column " + column;
    if (r.type == VorletTypes::Schema && r.subtype == SchemaSubtypes::DBColumnDefinitions) return "schema";
    if (r.type == VorletTypes::Set && r.subtype == SetSubtypes::KeyList) return "key list";
    return "";
}

// Counts the members by kind, then lets the base class check the blocks. Set members are accepted
// without a look at their subtype, and a tag member of another subtype is neither counted nor
// refused.
bool DBTableVorlet::CheckContents(IntegrityReport* report) {
    std::vector<VorletRecord> members;
    GetRecords(members, 0, 0);
    bool ok = true;
    uint32_t links = 0, values = 0, schemas = 0;
    for (const VorletRecord& r : members) {
        if (r.type == VorletTypes::Tag) {
            if (r.subtype == TagSubtypes::DBColumnLinks) ++links;
            else if (r.subtype == TagSubtypes::DBColumnValues) ++values;
        } else if (r.type == VorletTypes::Set) {
        } else if (r.type == VorletTypes::Schema) {
            // Comparing with exactly 2 reports the surplus once: a third schema adds no second
            // message, and ok is already false.
            if (++schemas == 2) {
                if (report) report->AddMessage("More than one schema Vorlet found");
                ok = false;
            }
        } else {
            // A member of any other type fails the check without a message.
            ok = false;
        }
    }
    // Only the totals are compared, not the column numbers: links for 1 and 2 with values for 1
    // and 3 pass.
    if (links != values) {
        if (report) report->AddMessage("Values and Links Vorlet counts do not match");
        ok = false;
    }
    // The base check stands first in the condition so that it runs, and reports, even when the
    // member check has already failed.
    return SetVorlet::CheckIntegrity(report) && ok;
}

// ---- DBQueryVorlet ----

DBQueryVorlet::DBQueryVorlet(const VorletSpec& spec) : RecordListVorlet(spec) {}

// Remembers the first schema and the first trigger that match, so later matches are ignored. An id
// stays 0 when no member matches.
DBQueryVorlet::DBQueryVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block)
    : RecordListVorlet(e, p, block) {
    std::vector<VorletRecord> members;
    GetRecords(members, 0, 0);
    for (const VorletRecord& r : members) {
        if (columnsSchemaId_ == 0 && PassesMasks(r.type, r.subtype, VorletTypes::Schema, SchemaSubtypes::DBQueryColumns))
            columnsSchemaId_ = r.id;
        if (selectionTriggerId_ == 0 &&
            PassesMasks(r.type, r.subtype, VorletTypes::Trigger, TriggerSubtypes::DBQuerySelections))
            selectionTriggerId_ = r.id;
    }
}

DBQueryVorlet::~DBQueryVorlet() = default;

// The table's id goes into the info word of each trigger that opens, and its name into a tag value
// on the query. The result speaks for the name alone; a trigger that does not open is skipped.
bool DBQueryVorlet::SetTable(uint64_t tableId, const std::string& tableName) {
    std::vector<VorletID> triggers;
    GetMembers(triggers, VorletTypes::Trigger, TriggerSubtypes::DBQueryFilter);
    // The selection trigger has a different subtype from the filters, so the id remembered at
    // opening is added by hand.
    if (selectionTriggerId_ != 0) triggers.push_back(selectionTriggerId_);
    for (VorletID id : triggers) {
        if (!Pod()) break;
        if (std::unique_ptr<Vorlet> trigger = Pod()->GetVorlet(id)) {
            trigger->SetInfoWord(tableId);
            trigger->Flush(false);
        }
    }
    const uint64_t tagId = Pod() ? Pod()->GetTagDefinition(kQueryTableTagNumber) : 0;
    if (tagId == 0) return false;
    Value name = Value::FromText(tableName, DataType::STRING);
    return SetTagValue(tagId, &name);
}

// ---- RemoteDBQueryVorlet ----

RemoteDBQueryVorlet::~RemoteDBQueryVorlet() { FlushBlocks(false, false); }

VorletID RemoteDBQueryVorlet::GetConnector() {
    if (MemberCount() == 0) return 0;
    std::vector<VorletRecord> members;
    GetRecords(members, VorletTypes::Connector, ConnectorSubtypes::DatabaseConnector);
    return members.empty() ? 0 : members.front().id;
}

// The old connector leaves first because GetConnector answers with the first match and could
// otherwise go on returning it.
bool RemoteDBQueryVorlet::SetConnector(VorletID connector) {
    if (VorletID current = GetConnector()) RemoveMember(current);
    return AddMember(connector);
}

// ---- SubstitutionTableVorlet ----

SubstitutionTableVorlet::SubstitutionTableVorlet(const VorletSpec& spec) : RecordListVorlet(spec) {}

// Tag number 1 marks the first column and any other number the second. Links and values are
// gathered separately because members may come in either order; a later object for the same place
// replaces the earlier one.
SubstitutionTableVorlet::SubstitutionTableVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block)
    : RecordListVorlet(e, p, block) {
    std::vector<VorletRecord> members;
    GetRecords(members, 0, 0);
    std::unique_ptr<LinksVorlet> links[2];
    std::unique_ptr<ValuesVorlet> values[2];
    for (const VorletRecord& r : members) {
        if (r.type != VorletTypes::Tag) continue;
        if (r.subtype == TagSubtypes::DBColumnLinks) {
            if (auto l = OpenAs<LinksVorlet>(Pod(), r.id)) {
                int column = l->TagNumber() == 1 ? 0 : 1;
                links[column] = std::move(l);
            }
        } else if (r.subtype == TagSubtypes::DBColumnValues) {
            if (auto v = OpenAs<ValuesVorlet>(Pod(), r.id)) {
                int column = v->TagNumber() == 1 ? 0 : 1;
                values[column] = std::move(v);
            }
        }
    }
    // A column needs both halves. With links 1, values 1 and links 2 only, first_ is built and
    // second_ stays null, so callers must test it.
    if (links[0] && values[0]) first_ = std::make_unique<TagColumn>(std::move(links[0]), std::move(values[0]));
    if (links[1] && values[1]) second_ = std::make_unique<TagColumn>(std::move(links[1]), std::move(values[1]));
}

// modified_ is not reset, so after SetModified each later flush of this handle writes the header
// again. The lock is given up before the base class flushes.
uint32_t SubstitutionTableVorlet::FlushBlocks(bool keepPartial, bool stamp) {
    if (modified_) {
        std::lock_guard<std::mutex> guard(blockListMutex);
        // Rewritten unchanged: the header goes out with this flush.
        if (header && header->HasData()) {
            uint8_t flags = header->U8(kTableHeaderFlagsOffset);
            header->WriteBytes(kTableHeaderFlagsOffset, &flags, 1);
        }
    }
    return RecordListVorlet::FlushBlocks(keepPartial, stamp);
}

// Flushes while this class's override is still in force, as the base destructor would not reach
// it, and before the columns and the objects they own go.
SubstitutionTableVorlet::~SubstitutionTableVorlet() {
    FlushBlocks(false, false);
    second_.reset();
    first_.reset();
}

bool SubstitutionTableVorlet::CheckContents(IntegrityReport* report) {
    std::vector<VorletRecord> members;
    GetRecords(members, 0, 0);
    uint32_t links = 0, values = 0;
    bool other = false;
    for (const VorletRecord& r : members) {
        if (r.type == VorletTypes::Tag && r.subtype == TagSubtypes::DBColumnLinks) ++links;
        else if (r.type == VorletTypes::Tag && r.subtype == TagSubtypes::DBColumnValues) ++values;
        else other = true;
    }
    // Run before the counts are judged, so block faults reach the report even when the members are
    // wrong. Wrong members themselves only turn the result false.
    const bool blocksOk = SetVorlet::CheckIntegrity(report);
    return blocksOk && !other && links == 2 && values == 2;
}

}  // namespace Vorlet
