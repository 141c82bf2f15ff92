#pragma once
// The shared body of the table and result-set exports: rows handed out in numbered chunks
// to workers that gather and format them, and one writer that puts the chunks in order.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/database/ExportFileWriter.h"
#include "engine/database/ExportOptions.h"
#include "engine/database/ExportRows.h"
#include "engine/storage/ValueLocator.h"
#include "engine/values/DateTimeFormatter.h"
#include "engine/values/Value.h"

class TagColumn;

namespace Database {

// Rows per chunk of an export.
constexpr uint32_t kExportChunk = 1234;

// What the caller of an export watches and steers. rowsDone grows by the rows written
// whole; setting stop ends every worker after the chunk it is on.
struct ExportProgress {
    std::atomic<int64_t> rowsDone{0};
    std::atomic<bool> stop{false};
    uint32_t workers = 0;  // 0: the worker count
};

// One row's cells and the values they borrow.
struct GatheredRow {
    std::vector<RowCell> cells;
    std::vector<std::unique_ptr<Value>> values;
    void Clear() {
        cells.clear();
        values.clear();
    }
};

// The cells of one column for a key: one per value (DATETIME values as STRING text in the
// column's own format, else dateFormat, else the standard form); none when the column has
// no value, except the null cell that CSV (type 2) and withNullCell ask for. A null column
// gives no value.
void GatherColumnCells(TagColumn* column, int32_t number, uint64_t key, const std::string& dateFormat,
                       bool withNullCell, GatheredRow* row);

// The format a column's DATETIME values are exported in: its own, else dateFormat, else
// the standard form.
std::string ExportDateFormat(const TagColumn& column, const std::string& dateFormat);

// GatherColumnCells for one worker over one column, keeping each value it has read (the
// few distinct values of most columns are then decoded once per worker, not once per row).
// The cells borrow the kept values until the next Gather of this reader.
class CachedColumnReader {
public:
    CachedColumnReader(TagColumn* column, int32_t number, const std::string& dateFormat);
    void Gather(uint64_t key, bool withNullCell, GatheredRow* row);

private:
    TagColumn* column_;
    int32_t number_;
    DateTimeFormatter dates_;
    std::vector<Vorlet::LocatorCount> links_;
    std::unordered_map<uint64_t, std::unique_ptr<Value>> kept_;
};

// Gathers the cells of one row; answers the columns visited.
using GatherRowFn = std::function<uint32_t(uint64_t key, GatheredRow* row)>;
// Makes one worker's gatherer (each worker calls it once).
using GatherFactory = std::function<GatherRowFn()>;

// Writes the rows of keys, in their order, through writer on min(workers, n / 1234 + 1)
// threads; answers the columns visited over the rows gathered. Stops at the first failed
// write (the writer keeps the reason) or when progress->stop is set.
uint64_t ExportRowsInOrder(const std::vector<uint64_t>& keys, const GatherFactory& makeGather,
                           const std::vector<ExportColumn>& columns, const ExportOptions& options,
                           ExportFileWriter* writer, ExportProgress* progress);

// The rows-per-file of the options as the writer takes it (all bits set: one file).
uint32_t RowsPerFileOf(const ExportOptions& options);

}  // namespace Database
