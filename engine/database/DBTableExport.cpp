/*
 * Exports all rows of the table through one ExportFileWriter. SaveToFile first loads the columns,
 * then pairs column numbers with names, takes the row keys and opens the writer. A column-wise
 * export gets the first try, and a row-by-row export runs on the same writer only if that one
 * declines. Both rely on the column list and the export columns following the same table order.
 */
#include <memory>
#include <optional>
#include <utility>

#include "engine/database/ColumnWiseExport.h"
#include "engine/database/DBTable.h"
#include "engine/database/ExportRun.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/TagColumn.h"

namespace Database {

namespace {

constexpr uint16_t kActivityEvent = 128;
constexpr int32_t kCsv = 2;
constexpr int32_t kXml = 5;
constexpr int32_t kHtml = 9;

}  // namespace

// Appends in table order and skips columns that are not loaded, so an index in the list equals the
// table position only when every column is loaded.
void DBTable::GetLoadedColumnsInOrder(std::vector<TagColumn*>* out) const {
    for (uint16_t position = 0; position < ColumnCount(); ++position) {
        TagColumn* column = FindColumn(GetColumnNumber(position));
        if (column) out->push_back(column);
    }
}

// The result counts the columns visited, not the values found: a row with values in two of three
// columns still gives 3.
uint32_t DBTable::GatherRowCells(uint64_t key, const std::vector<TagColumn*>& columns, GatheredRow* row,
                                 int32_t fileType) const {
    for (TagColumn* column : columns) {
        GatherColumnCells(column, static_cast<int32_t>(column->Number()), key, dateTimeFormat_, fileType == kCsv,
                          row);
    }
    return static_cast<uint32_t>(columns.size());
}

// The first unloaded column in table order decides the status. Its recorded read failure goes
// before the general NotFound, which would hide the cause.
Platform::Status DBTable::UnloadedColumnFailure() const {
    for (uint16_t position = 0; position < ColumnCount(); ++position) {
        const uint32_t number = GetColumnNumber(position);
        if (FindColumn(number)) continue;
        Platform::Status why = ColumnReadFailure(number);
        if (!why.IsOk()) return why;
        return Platform::Status::NotFound("Column " + GetColumnName(number) + " of table " + name_ +
                                          " cannot be opened.");
    }
    return Platform::Status::NotFound("A column of table " + name_ + " cannot be opened.");
}

// A return of 0 alone does not mean failure: null options or a table without rows also give 0,
// with the failure status left OK.
uint64_t DBTable::SaveToFile(const std::string& fileName, const ExportOptions* options, ExportFileMode mode,
                             ExportProgress* progress, Platform::Status* failure, Platform::Env* env) {
    if (failure) *failure = Platform::Status();
    if (!options) return 0;
    // A column left out would give a file of fewer columns as if whole: no file instead.
    if (!LoadColumns({})) {
        if (failure) *failure = UnloadedColumnFailure();
        return 0;
    }
    ActivityScope activity(pod_, "SaveToFile", kActivityEvent);
    std::vector<std::pair<int32_t, std::string>> names;
    for (uint16_t position = 0; position < ColumnCount(); ++position) {
        uint32_t number = GetColumnNumber(position);
        names.emplace_back(static_cast<int32_t>(number), GetColumnName(number));
    }
    std::vector<ExportColumn> exportColumns = MakeExportColumns(names);
    std::vector<uint64_t> keys;
    GetRowKeys(keys);
    // Leaving before the writer is constructed means an export without rows opens no file.
    if (keys.empty()) return 0;

    int32_t type = options->FileTypeCode;
    ExportFileWriter writer(fileName, options->header, options->footer, options->rowDelimiter,
                            RowsPerFileOf(*options), options, type == kXml || type == kHtml, mode, env);
    if (!writer.IsOpen()) {
        if (failure) *failure = writer.LastFailure();
        return 0;
    }
    std::vector<TagColumn*> columns;
    GetLoadedColumnsInOrder(&columns);
    Platform::Status unread;
    // The test is whether a count came back, not its size: a returned 0 still ends the export
    // here.
    if (std::optional<uint64_t> cells =
            ExportByColumns(keys, columns, exportColumns, dateTimeFormat_, *options, &writer, progress, &unread)) {
        writer.Close();
        // A read failure outranks the writer's own, which is asked for only after Close so that it
        // covers closing too.
        if (failure) *failure = unread.IsOk() ? writer.LastFailure() : unread;
        return *cells;
    }
    // Each call builds a fresh set of readers, so separate gather functions share no reader state.
    // The shared pointer keeps the set alive after makeGather returns, and copies of one function
    // use the same set.
    auto makeGather = [&]() -> GatherRowFn {
        auto readers = std::make_shared<std::vector<CachedColumnReader>>();
        for (TagColumn* column : columns) {
            readers->emplace_back(column, static_cast<int32_t>(column->Number()), dateTimeFormat_);
        }
        return [readers, type](uint64_t key, GatheredRow* row) {
            for (CachedColumnReader& reader : *readers) reader.Gather(key, type == kCsv, row);
            return static_cast<uint32_t>(readers->size());
        };
    };
    uint64_t cells = ExportRowsInOrder(keys, makeGather, exportColumns, *options, &writer, progress);
    writer.Close();
    if (failure) *failure = writer.LastFailure();
    return cells;
}

}  // namespace Database
