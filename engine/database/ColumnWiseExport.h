#pragma once
// The text, CSV and JSON exports of a whole table read column by column. Looking up every
// row's links key by key costs a hash lookup and a block search per cell; here each
// column's links are read once, block by block, and each of its values is decoded and
// printed once (DATETIME by DateTimeFormatter), before workers join the fields of ranges of
// rows and one writer puts the ranges in order. The text is byte for byte that of
// ExportRowsInOrder over CachedColumnReader with FormatExportRow; memory: about 4 bytes a
// cell plus the texts of the values used.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/database/ExportFileWriter.h"
#include "engine/database/ExportOptions.h"
#include "engine/database/ExportRows.h"
#include "engine/database/ExportRun.h"
#include "engine/values/KeyTables.h"

class TagColumn;

namespace Database {

// Rows per chunk of a column-wise export (about a megabyte a write for typical rows).
constexpr uint32_t kColumnChunk = 16384;

// How a column's values in one row become its field.
struct FieldStyle {
    enum class Kind {
        Text,  // the values' texts joined by multiSeparator
        Csv,   // as Text, then a CSV field (quoted where it must be) for separator
        Json,  // a JSON member value: one value, or an array of several; none when no value has content
    };
    Kind kind = Kind::Csv;
    char separator = ',';
    std::string multiSeparator = "|";
};

// The fields of one column for every row of an export, from the row's values in the order
// per-key reads give them.
class ColumnFields {
public:
    // Reads column (null or unusable: every field empty) for the rows of rows. Not Ok, every
    // field empty, when a block of the column could not be read back: the fields would miss
    // its values.
    Platform::Status Read(TagColumn* column, const RowsOfKeys& rows, const std::string& dateFormat,
                          const FieldStyle& style);
    // Row's field; empty when the row has none (a JSON field is never empty otherwise).
    const char* Field(uint32_t row, size_t* size) const {
        const uint32_t f = fieldOf_.empty() ? 0 : fieldOf_[row];
        *size = ends_[f + 1] - ends_[f];
        return text_.data() + ends_[f];
    }
    void AppendField(uint32_t row, std::string* out) const {
        size_t size = 0;
        const char* field = Field(row, &size);
        out->append(field, size);
    }

private:
    uint32_t AddField(const std::string& raw);
    void ReadInto(TagColumn* column, const RowsOfKeys& rows, const std::string& dateFormat, const FieldStyle& style);

    FieldStyle style_;
    std::vector<uint32_t> fieldOf_;  // per row; 0 is the empty field
    std::vector<size_t> ends_;       // field i is text_[ends_[i], ends_[i + 1])
    std::string text_;
};

// True for the export types the column-wise route writes (text, CSV, JSON, JSON Lines,
// custom text).
bool ExportsByColumns(int32_t type);

// Writes the rows of keys in their order in the options' format through writer (header,
// separators and files as the writer does them); columns are the table's loaded columns,
// exportColumns the export's columns in order, dateFormat the table's. Workers:
// progress->workers, else the worker count. Answers the columns visited over the rows
// gathered, as ExportRowsInOrder does; stops at the first failed write or when
// progress->stop is set. No answer, having written nothing, when a key stands twice (the
// caller then goes row by row) or the type is not one of ExportsByColumns. 0, no row
// written, with *readFailure (may be null) saying why, when a block of a column could not
// be read back.
std::optional<uint64_t> ExportByColumns(const std::vector<uint64_t>& keys, const std::vector<TagColumn*>& columns,
                                        const std::vector<ExportColumn>& exportColumns,
                                        const std::string& dateFormat, const ExportOptions& options,
                                        ExportFileWriter* writer, ExportProgress* progress,
                                        Platform::Status* readFailure = nullptr);

}  // namespace Database
