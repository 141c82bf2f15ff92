#pragma once
// A table of the table database as the pod keeps it open. engine/objects cannot link the
// table database, so the pod sees a table only through this interface, and makes and
// opens tables through the factory the table database registers (PodTableFactory below).
// The pod caches tables by the ID of their table object (Pod::GetDBTable,
// Pod::CreateDBTable), writes them out with its own flushes and reads two-column tables
// as substitution pairs.
//
// Threads: the pod calls a table from whichever thread asks the pod; the table guards its
// own state. No pod lock is held during any of these calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/Status.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/VorletId.h"

class Pod;
class Value;
class ValueList;

namespace Vorlet {

class DBTableVorlet;

class PodTable {
public:
    PodTable() = default;
    PodTable(const PodTable&) = delete;
    PodTable& operator=(const PodTable&) = delete;
    // Runs after the derived destructor has written everything: only then may the pod
    // open the table again.
    virtual ~PodTable() {
        if (released_) released_();
    }
    // Writes every dirty block of the table's objects; answers the blocks and entries written.
    virtual uint32_t Flush(bool keepPartial) = 0;

    // The table's "DB Table" set (borrowed; the table owns it), or null when the table
    // has none: a creating constructor that could not store one leaves it null.
    virtual DBTableVorlet* TableObject() const = 0;
    virtual uint16_t ColumnCount() const = 0;
    // The column numbers in the table's order.
    virtual std::vector<uint32_t> ColumnOrder() const = 0;
    // Makes the schema and one column per record. False when the table has no pod or
    // table object, or already has a schema.
    virtual bool CreateTable(const std::vector<ColumnRecord>& columns, const std::string& name, int sizeClass) = 0;
    // Loads the numbered columns (empty = all) not loaded yet; true when all are loaded.
    virtual bool LoadColumns(const std::vector<uint32_t>& numbers) = 0;
    // The row keys in the table's order.
    virtual void GetRowKeys(std::vector<uint64_t>& out) = 0;
    // A copy of the value that a loaded column holds for the row (the caller owns it);
    // null when the column is not loaded or the row has no value in it.
    virtual std::unique_ptr<Value> GetRowValue(uint32_t column, uint64_t key) = 0;

private:
    friend class ::Pod;
    // Set by the pod while the table is open but not in its list.
    std::function<void()> released_;
};

// How the table database makes tables for a pod. Either function may be empty (the pod
// then answers an empty pointer). Neither may call back into the pod's open-table list.
struct PodTableFactory {
    // The table of an existing "DB Table" set: null when it cannot be opened, *why (may be
    // null) then saying why where a read of the medium failed.
    std::function<std::shared_ptr<PodTable>(VorletID tableObject, Pod* pod, Platform::Status* why)> open;
    // A new table: makes its table object, stores it in the pod, names it and copies the
    // given tags (null: none) other than the name tag to it. The result may lack a table
    // object when that could not be stored.
    std::function<std::shared_ptr<PodTable>(const std::string& name, int sizeClass, Pod* pod,
                                             const std::vector<ValueList*>* tags)>
        create;
};

}  // namespace Vorlet
