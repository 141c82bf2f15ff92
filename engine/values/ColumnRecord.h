#pragma once
// The 248-byte description of a table column or tag definition, stored unchanged in
// schema blocks. Its first eight bytes, read as one number, are the column id word that
// tag columns and filter conditions carry.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/values/FilterCondition.h"
#include "engine/values/NameTables.h"
#include "engine/values/StoredBytes.h"

using ColumnId = uint64_t;

inline uint32_t ColumnNumberOf(ColumnId id) { return static_cast<uint32_t>(id); }
inline uint8_t ColumnDataTypeOf(ColumnId id) { return static_cast<uint8_t>(id >> 32); }
inline uint8_t ColumnConstraintsOf(ColumnId id) { return static_cast<uint8_t>(id >> 40); }

// Both NOT_NULL and UNIQUE ("PK" in definition files); ColumnConstraints (NameTables.h).
inline bool IsPrimaryKeyConstraint(uint8_t constraints) {
    return (constraints & ColumnConstraints::PrimaryKey) == ColumnConstraints::PrimaryKey;
}

// Natural alignment gives exactly the stored layout (checked below); the host is
// little-endian (StoredBytes.h), so the record is copied to and from blocks as it is.
struct ColumnRecord {
    uint32_t number = 0;
    uint8_t dataType = 0;
    uint8_t constraints = 0;
    uint16_t position = 0;
    char name[50] = {};
    char defaultValue[50] = {};
    char formula[124] = {};
    uint64_t valuesSourceId = 0;
    unsigned char reserved[8] = {};

    ColumnRecord() = default;
    // Zero-filled, the id word in bytes 0-7, the name set through SetName.
    ColumnRecord(ColumnId id, const std::string& columnName);

    ColumnId Id() const { return LoadU64(this, 0); }
    void SetId(ColumnId id) { StoreU64(this, 0, id); }

    // False for an empty name (the old name stays); longer names are cut to 49 bytes.
    bool SetName(const std::string& columnName);
    std::string Name() const { return LoadFixedText(name, sizeof(name)); }
    bool IsPrimaryKey() const { return IsPrimaryKeyConstraint(constraints); }
};

static_assert(sizeof(ColumnRecord) == 248, "ColumnRecord is a 248-byte stored record");
static_assert(offsetof(ColumnRecord, dataType) == 4, "layout");
static_assert(offsetof(ColumnRecord, constraints) == 5, "layout");
static_assert(offsetof(ColumnRecord, position) == 6, "layout");
static_assert(offsetof(ColumnRecord, name) == 8, "layout");
static_assert(offsetof(ColumnRecord, defaultValue) == 58, "layout");
static_assert(offsetof(ColumnRecord, formula) == 108, "layout");
static_assert(offsetof(ColumnRecord, valuesSourceId) == 232, "layout");
static_assert(offsetof(ColumnRecord, reserved) == 240, "layout");

// One entry of the column chooser dialogs; the two extra fields are the dialog's own.
struct ColumnChoice {
    ColumnRecord record;
    uint64_t userData = 0;
    uint8_t flag = 0;

    // A whole copy of the record; the dialog's fields start at 0.
    void SetColumn(const ColumnRecord& column) {
        record = column;
        userData = 0;
        flag = 0;
    }
};

// The text before the first ',' (all of it without one): export headers show "Price"
// for a column named "Price, EUR".
std::string TruncateAtComma(const std::string& text);

// A request to add a column to a table or result set; with a source column its values
// fill the new column, for the rows that meet the condition when it names a column.
struct NewColumnSpec {
    ColumnRecord record;
    int32_t sourceColumn = 0;  // 0: the new column stays empty
    std::string name;
    FilterCondition condition;  // default: a condition node on no column

    NewColumnSpec(const ColumnRecord& columnRecord, const std::string& columnName)
        : record(columnRecord), name(columnName) {}
};
