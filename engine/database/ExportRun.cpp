/*
 * Turns rows into export text on several threads. ExportRowsInOrder lets workers take ranges of
 * keys from one queue, gather and format each row, and hand the finished chunk to the writer under
 * its number. Cells hold plain pointers to values. GatherColumnCells puts those values in the row
 * itself, while CachedColumnReader keeps them across rows, so a row must be formatted before its
 * reader gathers again.
 */
#include "engine/database/ExportRun.h"

#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/storage/LinksBlockManager.h"
#include "engine/storage/ValuesBlockManager.h"
#include "engine/values/WorkQueue.h"

namespace Database {

namespace {

const char kStandardDateFormat[] = "yyyy-MM-ddThh:mm:ss";
// Values a reader keeps before it starts again.
constexpr size_t kKeptValues = 1 << 16;

// A DATETIME value becomes a STRING of its text in the column's date format.
void DateAsText(const TagColumn& column, const std::string& dateFormat, std::unique_ptr<Value>* value) {
    // Null pointers and values of other types stay as they are.
    if (!*value || (*value)->Type() != DataType::DATETIME) return;
    *value = std::make_unique<Value>(
        Value::FromText((*value)->ToDateText(ExportDateFormat(column, dateFormat)), DataType::STRING));
}

}  // namespace

std::string ExportDateFormat(const TagColumn& column, const std::string& dateFormat) {
    std::string format = column.HasDateTimeFormat() ? column.DateTimeFormat() : dateFormat;
    // A column that has a format of its own, but an empty one, gets the standard form here and not
    // dateFormat.
    return format.empty() ? kStandardDateFormat : format;
}

void GatherColumnCells(TagColumn* column, int32_t number, uint64_t key, const std::string& dateFormat,
                       bool withNullCell, GatheredRow* row) {
    std::vector<std::unique_ptr<Value>> values;
    if (column) column->GetValuesOfKey(key, values);
    // A null column also ends here, so the loop below can dereference it.
    if (values.empty()) {
        if (withNullCell) row->cells.push_back(RowCell{number, nullptr});
        return;
    }
    for (std::unique_ptr<Value>& value : values) {
        DateAsText(*column, dateFormat, &value);
        // The pointer is taken before the move. The Value keeps its address when its owner moves
        // into the row, so the cell stays valid until the row is cleared.
        row->cells.push_back(RowCell{number, value.get()});
        row->values.push_back(std::move(value));
    }
}

CachedColumnReader::CachedColumnReader(TagColumn* column, int32_t number, const std::string& dateFormat)
    : column_(column), number_(number), dates_(column ? ExportDateFormat(*column, dateFormat) : dateFormat) {}

void CachedColumnReader::Gather(uint64_t key, bool withNullCell, GatheredRow* row) {
    // The row may already hold cells of other columns, so only growth beyond this size shows that
    // this column gave one.
    size_t before = row->cells.size();
    links_.clear();
    if (column_ && column_->Links() && column_->Links()->Usable() && column_->Values() &&
        column_->Values()->Usable()) {
        // Emptied only before this call adds cells, since clearing inside the loop would leave
        // them pointing at freed values. One row can therefore push the map past the limit.
        if (kept_.size() > kKeptValues) kept_.clear();
        column_->Links()->Links()->GetLinks(links_, column_->IsMultiValued() ? 0xFFFFFFFF : 1, &key);
        for (const Vorlet::LocatorCount& link : links_) {
            auto found = kept_.find(link.locator);
            if (found == kept_.end()) {
                std::unique_ptr<Value> value = column_->Values()->Values()->ValueByLocator(link.locator);
                // Nothing is kept for a locator without a value, so it is looked up again the next
                // time.
                if (!value) continue;
                if (value->Type() == DataType::DATETIME) {
                    // A null date becomes an empty text.
                    const std::string text = value->IsNull() ? std::string() : dates_.Text(value->ToInt64());
                    value = std::make_unique<Value>(Value::FromText(text, DataType::STRING));
                }
                // Kept after the conversion, so a date is formatted once per locator until the map
                // is emptied. Growth of the map does not move the Values that cells point to.
                found = kept_.emplace(link.locator, std::move(value)).first;
            }
            row->cells.push_back(RowCell{number_, found->second.get()});
        }
    }
    if (row->cells.size() == before && withNullCell) row->cells.push_back(RowCell{number_, nullptr});
}

uint32_t RowsPerFileOf(const ExportOptions& options) {
    // Tested before the cast, which would turn a limit of 4294967297 into 1. Zero and negative
    // limits mean no limit.
    if (options.maxRowsPerFile <= 0 || options.maxRowsPerFile >= int64_t{UINT32_MAX}) return UINT32_MAX;
    return static_cast<uint32_t>(options.maxRowsPerFile);
}

uint64_t ExportRowsInOrder(const std::vector<uint64_t>& keys, const GatherFactory& makeGather,
                           const std::vector<ExportColumn>& columns, const ExportOptions& options,
                           ExportFileWriter* writer, ExportProgress* progress) {
    if (keys.empty()) return 0;
    WorkQueue queue(static_cast<uint32_t>(keys.size()), kExportChunk);
    std::atomic<uint64_t> cellTotal{0};
    uint32_t workers = progress && progress->workers != 0 ? progress->workers : WorkerThreadCount();
    uint32_t threads = ThreadsForItems(keys.size(), kExportChunk, workers);
    RunWorkers(threads, [&](uint32_t) {
        GatherRowFn gather = makeGather();
        GatheredRow row;
        std::vector<std::string> texts;
        uint64_t cells = 0;
        uint32_t first = 0;
        uint32_t n = 0;
        // The stop flag is tested first, so a stopping worker takes no range that it would then
        // leave unwritten.
        while (!(progress && progress->stop.load()) && queue.TakeRange(&first, &n)) {
            // Every chunk taken is written (or refused), so no later chunk waits for it.
            texts.assign(n, std::string());
            for (uint32_t i = 0; i < n; ++i) {
                row.Clear();
                cells += gather(keys[first + i], &row);
                FormatExportRow(options.FileTypeCode, &texts[i], columns, row.cells, &options);
            }
            row.Clear();
            // The start of the range gives the chunk number: first = 2468 is chunk 2. A refused
            // chunk adds nothing to rowsDone, but its columns still count in the total.
            if (!writer->WriteChunk(first / kExportChunk, texts)) break;
            if (progress) progress->rowsDone += n;
        }
        cellTotal += cells;
    });
    return cellTotal.load();
}

}  // namespace Database
