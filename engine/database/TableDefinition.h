#pragma once
// A named, reusable list of column records from which tables are made, stored as a
// private table-definition schema object (Schema, subtype "DB Table Columns") holding one
// record per column and the size class in its entry. The handle is edited in memory and
// written by Save, into its own pod or as a new object into another one.
//
// One thread uses a definition at a time. Failures answer false or 0; LastFailure() says
// why for the refusals of AddColumn and Save.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/database/TableSizeClass.h"
#include "engine/platform/Status.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/VorletId.h"

class Pod;
namespace Vorlet {
class SchemaVorlet;
}

namespace Database {

class TableDefinition {
public:
    // A new definition: no pod, no object, no columns, size class LARGE, no primary key.
    explicit TableDefinition(const std::string& name);
    // The stored definition of that ID in pod; an ID that does not open as a definition
    // gives an empty definition bound to the pod.
    TableDefinition(VorletID definitionId, Pod* pod);
    ~TableDefinition();
    TableDefinition(const TableDefinition&) = delete;
    TableDefinition& operator=(const TableDefinition&) = delete;

    // The open object's ID, else the ID of the object the last save into a pod made.
    VorletID GetId() const;
    const std::string& Name() const { return name; }
    void SetName(const std::string& newName);
    TableSizeClass SizeClass() const { return sizeClass; }
    void SetSizeClass(TableSizeClass newClass);
    // The number of the primary-key column, 0 for none.
    int32_t PrimaryKeyColumn() const { return primaryKeyColumn; }
    Pod* DefinitionPod() const { return definitionPod; }

    bool GetColumns(std::vector<ColumnRecord>* out) const;
    // Inserts the record before the column at position (a position at or past the end
    // appends, so 0xFFFF always does). Refused, with the reason in LastFailure(), when the
    // list with it would break CheckColumnRecords: a number or a name (ignoring ASCII case)
    // already used, an empty name or number 0, a second primary-key column, more than
    // 4096 columns. The first primary-key column becomes the primary key.
    bool AddColumn(const ColumnRecord& record, uint16_t position);
    // Empties the list; an open object's records are cleared and written at once.
    bool RemoveAllColumns();
    // Into another pod (given, and not this definition's): a new object there, its ID kept
    // as GetId(), this definition staying bound where it was. Into its own pod (null or its
    // own): the open object is updated (the name, size class and records that changed;
    // false, with an invalid-argument reason, when nothing changed), or the object is made
    // and kept open. A definition without a pod takes the pod of its first successful save.
    bool Save(Pod* pod);
    // The ID of a copy of the definition object (records, size class and tags) in its pod;
    // 0 without an object or pod.
    VorletID CloneVorlet();
    // "Type: " + size class name + a line of 18 hyphens, then, with an open object, one
    // line per column (at most maxLines, then "\n..."; 0 for all).
    void GetDescription(std::string* out, int maxLines);
    // (number, name) of each INTEGER, CURRENCY, DOUBLE, FLOAT, LATITUDE, LONGITUDE and
    // ALTITUDE column except the primary key, in column order.
    void GetNumericColumns(std::vector<std::pair<int32_t, std::string>>* out) const;

    const Platform::Status& LastFailure() const { return lastFailure; }

private:
    bool Fail(Platform::Status why);
    // A new definition object of name in pod with this size class and the columns; null,
    // nothing left behind, when it cannot be made or written.
    std::unique_ptr<Vorlet::SchemaVorlet> CreateObject(Pod* pod, const std::vector<ColumnRecord>& records);
    bool SaveIntoOwnPod();
    void FindPrimaryKey();

    Pod* definitionPod = nullptr;
    bool nameChanged = false;
    bool sizeClassChanged = false;
    std::string name;
    std::vector<ColumnRecord> columns;
    bool columnsChanged = false;
    VorletID definitionId = 0;
    TableSizeClass sizeClass = TableSizeClasses::Large;
    std::unique_ptr<Vorlet::SchemaVorlet> definitionObject;
    int32_t primaryKeyColumn = 0;
    Platform::Status lastFailure;
};

}  // namespace Database
