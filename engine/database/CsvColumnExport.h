#pragma once
// The CSV export of a whole table read column by column. Looking up every row's links key
// by key costs a hash lookup and a block search per cell; here each column's links are read
// once, block by block, and each of its values is decoded and printed once (DATETIME by
// DateTimeFormatter), before workers join the fields of ranges of rows and one writer puts
// the ranges in order. The text is byte for byte that of ExportRowsInOrder over
// CachedColumnReader with FormatCsvRow; memory: about 4 bytes a cell plus the texts of the
// values used.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/database/ExportFileWriter.h"
#include "engine/database/ExportOptions.h"
#include "engine/database/ExportRows.h"
#include "engine/database/ExportRun.h"
#include "engine/values/KeyTables.h"

class TagColumn;

namespace Database {

// Rows per chunk of a column-wise CSV export (about a megabyte a write for typical rows).
constexpr uint32_t kCsvColumnChunk = 16384;

// The fields of one column for every row of an export: each a CSV field (quoted where it
// must be) of the row's values in the order per-key reads give them, several joined by
// '|' (separator ',') or ','.
class CsvColumnFields {
public:
    // Reads column (null or unusable: every field empty) for the rows of rows.
    void Read(TagColumn* column, const RowsOfKeys& rows, const std::string& dateFormat, char separator);
    // Appends row's field to out.
    void AppendField(uint32_t row, std::string* out) const {
        const uint32_t f = fieldOf_.empty() ? 0 : fieldOf_[row];
        out->append(text_, ends_[f], ends_[f + 1] - ends_[f]);
    }

private:
    uint32_t AddField(const std::string& raw, char separator);

    std::vector<uint32_t> fieldOf_;  // per row; 0 is the empty field
    std::vector<size_t> ends_;       // field i is text_[ends_[i], ends_[i + 1])
    std::string text_;
};

// Writes the rows of keys in their order as CSV through writer (header, separators and
// files as the writer does them); columns are the table's loaded columns, exportColumns
// the export's columns in order, dateFormat the table's. Workers: progress->workers, else
// the worker count. Answers the columns visited over the rows gathered, as
// ExportRowsInOrder does; stops at the first failed write or when progress->stop is set.
// Keys that stand twice go row by row (ExportRowsInOrder over CachedColumnReader).
uint64_t ExportCsvByColumns(const std::vector<uint64_t>& keys, const std::vector<TagColumn*>& columns,
                            const std::vector<ExportColumn>& exportColumns, const std::string& dateFormat,
                            const ExportOptions& options, ExportFileWriter* writer, ExportProgress* progress);

}  // namespace Database
