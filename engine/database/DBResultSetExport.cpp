/*
 * Exports a result set as text, either into files through an ExportFileWriter or appended to a
 * string. Both ways settle the column list with ExportColumns and then split: a non-empty cell
 * list goes through WalkSelectedCells, which groups the cells into rows, and otherwise the set's
 * row keys drive the export. A GatheredRow carries one row's cells to the formatter and is reused,
 * so it has to be cleared between rows.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "engine/database/CellPosition.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/ExportRun.h"
#include "engine/objects/ActivityScope.h"

namespace Database {

namespace {

constexpr uint16_t kActivityEvent = 128;
constexpr int32_t kCsv = 2;
constexpr int32_t kXml = 5;
constexpr int32_t kHtml = 9;

// The selected cells of set row by row, sorted by row and then column position: emit(row)
// for each row gathered (withNullCell: an empty cell still gives its null cell); a cell
// outside the set is skipped. Answers the cells walked; stops when emit answers false.
uint64_t WalkSelectedCells(const DBResultSet& set, std::vector<CellPosition> cells, bool withNullCell,
                           const std::function<bool(GatheredRow*)>& emit) {
    // The grouping below relies on this order: unsorted, one row's cells could be emitted in
    // several pieces. With three rows and four columns, (2,1), (0,3), (9,0), (0,1) becomes (0,1),
    // (0,3), (2,1), (9,0): rows 0 and 2 are emitted and the answer is 3. A cell listed twice is
    // gathered and counted twice.
    std::sort(cells.begin(), cells.end(), [](const CellPosition& a, const CellPosition& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    uint64_t walked = 0;
    GatheredRow row;
    bool open = false;
    uint32_t current = 0;
    for (const CellPosition& cell : cells) {
        if (cell.row >= set.RowCount() || cell.column >= set.ColumnCount()) continue;
        // A row is complete once a cell of another row turns up, so the last one is left for the
        // emit after the loop. If emit refuses, walked includes the refused row's cells but not
        // this one.
        if (open && cell.row != current) {
            if (!emit(&row)) return walked;
            row.Clear();
        }
        open = true;
        current = cell.row;
        int number = set.GetColumnNumber(cell.column);
        GatherColumnCells(set.FindColumn(number), number, set.RowKeys()[cell.row], set.DateTimeFormat(), withNullCell,
                          &row);
        ++walked;
    }
    if (open) emit(&row);
    return walked;
}

}  // namespace

// Follows the set's column order, whatever the order of the request. Requested numbers the set
// lacks drop out.
std::vector<ExportColumn> DBResultSet::ExportColumns(const std::vector<int>& columns) const {
    std::vector<std::pair<int32_t, std::string>> names;
    for (const SetColumn& c : columns_) {
        int number = static_cast<int>(c.record.number);
        if (!columns.empty() && std::find(columns.begin(), columns.end(), number) == columns.end()) continue;
        names.emplace_back(number, c.record.Name());
    }
    return MakeExportColumns(names);
}

// Adds to row without clearing it, so the caller clears it first. The answer counts the columns
// asked for, not the cells found: four requested columns give 4 even where the row has no value in
// them.
uint32_t DBResultSet::GatherRowCells(uint64_t key, const std::vector<int>& columns, GatheredRow* row,
                                     int fileType) const {
    auto gatherOne = [&](int number) {
        GatherColumnCells(FindColumn(number), number, key, dateTimeFormat_, fileType == kCsv, row);
    };
    if (columns.empty()) {
        for (const SetColumn& c : columns_) gatherOne(static_cast<int>(c.record.number));
        return static_cast<uint32_t>(columns_.size());
    }
    for (int number : columns) gatherOne(number);
    return static_cast<uint32_t>(columns.size());
}

uint64_t DBResultSet::SaveToFile(const std::string& fileName, const ExportOptions* options,
                                 const std::vector<int>& columns, const std::vector<CellPosition>* cells,
                                 ExportFileMode mode, ExportProgress* progress, Platform::Status* failure,
                                 Platform::Env* env) {
    if (failure) *failure = Platform::Status();
    if (!options) return 0;
    ActivityScope activity(pod_, "SaveToFile", kActivityEvent);
    int32_t type = options->FileTypeCode;
    ExportFileWriter writer(fileName, options->header, options->footer, options->rowDelimiter,
                            RowsPerFileOf(*options), options, type == kXml || type == kHtml, mode, env);
    if (!writer.IsOpen()) {
        if (failure) *failure = writer.LastFailure();
        return 0;
    }
    std::vector<ExportColumn> exportColumns = ExportColumns(columns);
    uint64_t count = 0;
    if (cells && !cells->empty()) {
        std::string text;
        count = WalkSelectedCells(*this, *cells, false, [&](GatheredRow* row) {
            // FormatExportRow appends, so without this the rows already written would go out again
            // with the next one.
            text.clear();
            FormatExportRow(type, &text, exportColumns, row->cells, options);
            if (!writer.WriteRow(text)) return false;
            if (progress) ++progress->rowsDone;
            return true;
        });
    } else {
        std::vector<int> numbers = columns;
        if (numbers.empty()) {
            for (const SetColumn& c : columns_) numbers.push_back(static_cast<int>(c.record.number));
        }
        // Each call builds fresh readers, so separate gather functions share no reader, while
        // copies of one function share theirs through the shared_ptr.
        auto makeGather = [&]() -> GatherRowFn {
            auto readers = std::make_shared<std::vector<CachedColumnReader>>();
            for (int number : numbers) readers->emplace_back(FindColumn(number), number, dateTimeFormat_);
            return [readers, type](uint64_t key, GatheredRow* row) {
                for (CachedColumnReader& reader : *readers) reader.Gather(key, type == kCsv, row);
                return static_cast<uint32_t>(readers->size());
            };
        };
        count = ExportRowsInOrder(rowKeys_, makeGather, exportColumns, *options, &writer, progress);
    }
    // Closing comes before the status is read, so an error met while finishing the file can still
    // be reported.
    writer.Close();
    if (failure) *failure = writer.LastFailure();
    return count;
}

uint64_t DBResultSet::WriteText(std::string* out, const ExportOptions* options, const std::vector<int>& columns,
                                const std::vector<CellPosition>* cells) const {
    if (!out || !options) return 0;
    std::vector<ExportColumn> exportColumns = ExportColumns(columns);
    *out += options->header;
    if (cells && !cells->empty()) {
        bool first = true;
        uint64_t count = WalkSelectedCells(*this, *cells, true, [&](GatheredRow* row) {
            if (!first) *out += options->rowDelimiter;
            first = false;
            FormatExportRow(options->FileTypeCode, out, exportColumns, row->cells, options);
            return true;
        });
        *out += options->footer;
        return count;
    }
    // maxRows limits this path but not the selected cells above. The count adds up columns per
    // row: 10 keys, maxRows 4 and 3 columns give 4 rows and an answer of 12.
    uint64_t rows = std::min<uint64_t>(rowKeys_.size(), options->maxRows);
    uint64_t visited = 0;
    GatheredRow row;
    for (uint64_t i = 0; i < rows; ++i) {
        row.Clear();
        visited += GatherRowCells(rowKeys_[i], columns, &row, options->FileTypeCode);
        if (i != 0) *out += options->rowDelimiter;
        FormatExportRow(options->FileTypeCode, out, exportColumns, row.cells, options);
    }
    *out += options->footer;
    return visited;
}

}  // namespace Database
