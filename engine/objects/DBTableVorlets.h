#pragma once
// Record-list sets whose members make up a table or a query: the stored table (one
// column-definition schema, one key list, and per column a values and a links object
// numbered by the column), the stored table query (selected-columns schema, column
// selection and filter triggers), the query against an outside database (plus its
// connector) and the two-column substitution table.
//
// Member changes run under the set's own locks (SetVorlet.h). A table's column list and
// key column are not locked: the table database changes them from one thread at a time.
// Operations answer false, 0 or an empty result when members are missing or cannot be
// opened; nothing throws.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/SetVorlet.h"
#include "engine/platform/Status.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/IntegrityReport.h"

class TagColumn;

namespace Vorlet {

class LinksVorlet;
class ValuesVorlet;
class TagSchemaVorlet;

// The FROM table of a query is this tag's value on the query object.
constexpr uint32_t kQueryTableTagNumber = 0xD0002;
// An object carrying this tag is a query template; its STRING value is the template's name.
constexpr uint32_t kQueryTemplateTagNumber = 0xD0004;
// A table's JSON root path (the rows of a JSON load) is this tag's value on the table object.
constexpr uint32_t kJsonRootTagNumber = 0xD0005;

// Header fields of a table set: flags bit 0 says that the key column at 44 is set.
constexpr size_t kTableHeaderFlagsOffset = 37;
constexpr size_t kTableHeaderKeyColumnOffset = 44;
constexpr uint8_t kTableHeaderKeyColumnSet = 1;

// What a member of a "DB Table" set is to its table: "schema", "key list", "links of
// column N" or "values of column N"; empty for any other member (the table's queries).
std::string TablePartName(const VorletRecord& member);

class DBTableVorlet : public RecordListVorlet {
public:
    explicit DBTableVorlet(const VorletSpec& spec);
    // Reads the key column from the header and the columns from the schema members.
    DBTableVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~DBTableVorlet() override;

    void GetTableName(std::string& out) { out = GetName(); }
    // Why the name may be missing: the table's tag values did not read (Ok when they did).
    Platform::Status NameReadFailure() const;
    // The key list's member count; 0 without a key list.
    uint32_t GetRowCount();
    // Adds the column's values and links objects as members (creating those not given,
    // numbered after the highest listed column when the record's number is 0) and lists
    // the record. Given objects stay with the caller.
    bool CreateColumn(ColumnRecord* column, LinksVorlet* links, ValuesVorlet* values);
    // Removes each numbered column from the schema (the first schema member when none is
    // given), the members and the column list; with deleteObjects the column objects leave
    // the pod as well. True once every number was processed, also numbers no column has.
    bool DeleteColumns(const std::vector<uint32_t>& numbers, bool deleteObjects, TagSchemaVorlet* schema);
    // The values member carrying that column number; 0 when none.
    VorletID GetColumnValuesId(uint32_t number);
    // The number of the listed column at that position; 0 past the end.
    uint32_t GetColumnIdAt(uint16_t index) const;
    void GetColumnName(std::string& out, uint32_t number) const;
    // The column's id word as the schema members store it now; 0 when none holds it.
    void GetColumnId(uint64_t& out, uint32_t number);
    // Listed INTEGER, CURRENCY and floating columns other than the key column.
    void GetNumericColumns(std::vector<std::pair<int32_t, std::string>>& out) const;
    void SetKeyColumn(uint32_t number);
    // The listed column takes the name, data type and constraint bits; false when none is
    // listed.
    bool UpdateListedColumn(uint32_t number, const std::string& name, uint8_t dataType, uint8_t constraints);
    uint32_t KeyColumn() const { return keyColumn_; }
    const std::vector<ColumnRecord>& Columns() const { return columns_; }
    // Why Columns() may lack columns: a read of the member list or of a schema failed when
    // the handle was opened (Ok when none did).
    const Platform::Status& ColumnsReadFailure() const { return columnsUnread_; }
    // "Table: <name> (<n> columns)" and each schema's description.
    void GetDescription(std::string& out);
    // One schema at most, as many values as links objects, sound blocks. Never repairs.
    bool CheckContents(IntegrityReport* report);

private:
    std::vector<ColumnRecord> columns_;
    uint32_t keyColumn_ = 0;
    Platform::Status columnsUnread_;
};

class DBQueryVorlet : public RecordListVorlet {
public:
    explicit DBQueryVorlet(const VorletSpec& spec);
    DBQueryVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~DBQueryVorlet() override;

    VorletID SelectedColumnsId() const { return columnsSchemaId_; }
    VorletID SelectionTriggerId() const { return selectionTriggerId_; }
    // Points every trigger member at the table and names it as the query's FROM table.
    // False when the name could not be stored (also when the pod does not define the tag).
    bool SetTable(uint64_t tableId, const std::string& tableName);

private:
    VorletID columnsSchemaId_ = 0;
    VorletID selectionTriggerId_ = 0;
};

class RemoteDBQueryVorlet : public DBQueryVorlet {
public:
    using DBQueryVorlet::DBQueryVorlet;
    ~RemoteDBQueryVorlet() override;

    VorletID GetConnector();
    // Replaces the connector member; false when the new one cannot be added.
    bool SetConnector(VorletID connector);
};

class SubstitutionTableVorlet : public RecordListVorlet {
public:
    explicit SubstitutionTableVorlet(const VorletSpec& spec);
    // Builds the two columns from the column objects among the members.
    SubstitutionTableVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~SubstitutionTableVorlet() override;

    uint32_t FlushBlocks(bool keepPartial, bool stamp) override;
    // Exactly two values and two links objects and nothing else, sound blocks.
    bool CheckContents(IntegrityReport* report);

    TagColumn* FirstColumn() const { return first_.get(); }
    TagColumn* SecondColumn() const { return second_.get(); }
    void SetModified() { modified_ = 1; }

private:
    std::unique_ptr<TagColumn> first_;
    std::unique_ptr<TagColumn> second_;
    uint8_t modified_ = 0;
};

}  // namespace Vorlet
