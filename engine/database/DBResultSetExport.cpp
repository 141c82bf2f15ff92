#include <algorithm>
#include <utility>

#include "engine/database/DBResultSet.h"
#include "engine/database/ExportRun.h"
#include "engine/objects/ActivityScope.h"

namespace Database {

namespace {

constexpr uint16_t kActivityEvent = 128;
constexpr int32_t kCsv = 2;
constexpr int32_t kXml = 5;
constexpr int32_t kHtml = 9;

}  // namespace

std::vector<ExportColumn> DBResultSet::ExportColumns(const std::vector<int>& columns) const {
    std::vector<std::pair<int32_t, std::string>> names;
    for (const SetColumn& c : columns_) {
        int number = static_cast<int>(c.record.number);
        if (!columns.empty() && std::find(columns.begin(), columns.end(), number) == columns.end()) continue;
        names.emplace_back(number, c.record.Name());
    }
    return MakeExportColumns(names);
}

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
                                 const std::vector<int>& columns, ExportFileMode mode, ExportProgress* progress,
                                 Platform::Status* failure, Platform::Env* env) {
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
    uint64_t cells = ExportRowsInOrder(
        rowKeys_, [&](uint64_t key, GatheredRow* row) { return GatherRowCells(key, columns, row, type); },
        exportColumns, *options, &writer, progress);
    writer.Close();
    if (failure) *failure = writer.LastFailure();
    return cells;
}

uint64_t DBResultSet::WriteText(std::string* out, const ExportOptions* options, const std::vector<int>& columns) const {
    if (!out || !options) return 0;
    std::vector<ExportColumn> exportColumns = ExportColumns(columns);
    *out += options->header;
    uint64_t rows = std::min<uint64_t>(rowKeys_.size(), options->maxRows);
    uint64_t cells = 0;
    GatheredRow row;
    for (uint64_t i = 0; i < rows; ++i) {
        row.Clear();
        cells += GatherRowCells(rowKeys_[i], columns, &row, options->FileTypeCode);
        if (i != 0) *out += options->rowDelimiter;
        FormatExportRow(options->FileTypeCode, out, exportColumns, row.cells, options);
    }
    *out += options->footer;
    return cells;
}

}  // namespace Database
