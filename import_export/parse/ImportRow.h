#pragma once
// What the row parsers hand to a table load: rows of typed cells, the column maps that
// type them, and the reason a record was refused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/values/Value.h"

// One entry of a CSV column map: field i of a record belongs to slot i. Column 0 is no
// column.
struct ColumnSlot {
    uint32_t column = 0;
    DataType type = DataType::STRING;
};

// A column's number and name (UTF-8): the header names of a CSV load.
struct ColumnName {
    uint32_t column = 0;
    std::string name;
};

struct ImportCell {
    ImportCell() = default;
    ImportCell(uint32_t c, Value&& v) : column(c), value(std::move(v)) {}
    // The value made in place by make() (a Value returned by value): no move, no copy.
    template <typename Make, typename = decltype(std::declval<Make&>()())>
    ImportCell(uint32_t c, Make&& make) : column(c), value(make()) {}

    // The cell's value: its own, or one shared by the equal texts of its column in a batch.
    const Value& Content() const { return shared ? *shared : value; }
    Value* Target() { return shared ? shared : &value; }

    uint32_t column = 0;
    Value value;
    // Not owned (DistinctTexts); null: the cell's value is `value`.
    Value* shared = nullptr;
};

// Cells in field (or key) order; a field that yields nothing leaves no cell.
using ImportRow = std::vector<ImportCell>;

// Why a record or a read was refused. Input and value errors carry the 1-based line and
// the 1-based column in characters where the fault lies.
struct ImportError {
    enum class Kind { None, Input, Value, Io };
    Kind kind = Kind::None;
    uint64_t line = 0;
    uint64_t column = 0;
    uint64_t offset = 0;  // of the faulty byte in its record (or JSON document)
    std::string reason;
    // The refused record's bytes, for a reject file: a CSV record or a JSON Lines line;
    // empty for a record over the size limit and for one-document JSON.
    std::string record;

    bool IsSet() const { return kind != Kind::None; }
    void Clear() { *this = ImportError(); }
    // "line L, column C: reason"; an I/O error is its reason alone.
    std::string Text() const;
};

// The line and column of byte `offset` of a record that starts at column 1 of
// `firstLine`: LF, CRLF and a lone CR each end a line; columns count characters, a byte
// that does not continue a UTF-8 sequence being one character.
void LocateInRecord(const char* record, size_t offset, uint64_t firstLine, uint64_t* line,
                    uint64_t* column);

// LocateInRecord for many places of one record (a whole JSON document): each place is
// counted on from the last one, or from the checkpoint when it lies before the last one,
// so places met in ascending order cost one pass over the record in all. A place before
// the checkpoint is counted from the record's start.
class RecordLocator {
public:
    RecordLocator() = default;
    // The record stays readable while the locator is used.
    RecordLocator(const char* record, uint64_t firstLine);

    void Locate(size_t offset, uint64_t* line, uint64_t* column);
    // Counts on to offset and keeps it as the checkpoint: the start of a part whose places
    // may come out of order (the keys of one JSON record).
    void SetCheckpoint(size_t offset);

private:
    struct Place {
        size_t offset = 0;
        uint64_t line = 1;
        uint64_t column = 1;
        bool afterCr = false;  // the byte before ends a line with a CR: an LF next is part of it
    };
    void CountTo(Place* place, size_t offset) const;

    const char* record_ = nullptr;
    Place start_;
    Place checkpoint_;
    Place last_;
};

// Sets *error to a positioned error at byte `offset` of the record.
void SetRecordError(ImportError* error, ImportError::Kind kind, const char* record, size_t offset,
                    uint64_t firstLine, std::string reason);
// The same, the place found by the record's locator.
void SetRecordError(ImportError* error, ImportError::Kind kind, RecordLocator& places, size_t offset,
                    std::string reason);

// The offset of the first byte that is not valid UTF-8, or length when all are valid.
size_t FindInvalidUtf8(const char* data, size_t length);
// True when data is valid UTF-8 (the fast check; FindInvalidUtf8 locates the fault).
bool IsValidUtf8(const char* data, size_t length);
