// Row insertion beside its peer in the same run: 200k rows of the "sales" data set (id,
// region, product, qty, price, amount, ts, note; 1M with VB_BENCH_FULL set) inserted from
// values built beforehand with every worker, then the table flushed; against SQLite's
// prepared INSERT of the same rows in one transaction, committed. Both with and without a primary key on id, and both
// as one InsertRows batch and as one InsertRow per row. The batch runs twice: with the
// ENORMOUS size class, and with LARGE, the class the size-class choices name for a table of
// up to 1 million rows.

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "CpuTime.h"
#include "SalesData.h"
#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/storage/PodStorage.h"
#include "engine/values/WorkQueue.h"

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>
#define VB_BENCH_SQLITE 1
#endif

namespace {

// The default size keeps a run within minutes on two cores.
const uint32_t kRows = std::getenv("VB_BENCH_FULL") ? 1000000 : 200000;
constexpr uint64_t kPodBlocks = 4 * kBlocksPerGigabyte;

using SalesRow = sales::Row;
using sales::kColumns;
using sales::kNames;
using sales::kTypes;

const std::string& Folder() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "vb-insertbench").string();
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

// The data set, made once by the shared tool and read back.
const std::vector<SalesRow>& Sales() {
    static const std::vector<SalesRow> rows = sales::Load(Folder(), kRows, VB_SALES_TOOL);
    return rows;
}

void InsertRows(benchmark::State& state, bool primaryKey, bool batch,
                Database::TableSizeClass sizeClass = Database::TableSizeClasses::Enormous) {
    Database::DBTable::Register();
    const std::vector<SalesRow>& rows = Sales();
    if (rows.size() != kRows) {
        state.SkipWithError("the sales data set could not be made");
        return;
    }
    uint64_t stored = 0;
    double insertSeconds = 0, flushSeconds = 0, cpuSeconds = 0, flushCpuSeconds = 0, faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = Folder() + "/insert.pod";
        std::filesystem::remove(path);
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = path;
        d.blockCount = kPodBlocks;
        auto pod = std::make_unique<Pod>(d, 0, 0, 1);
        if (!pod->Open()) {
            state.SkipWithError("pod");
            return;
        }
        std::vector<ColumnRecord> columns;
        for (uint32_t c = 0; c < kColumns; ++c) {
            const uint8_t constraints = primaryKey && c == 0 ? ColumnConstraints::PrimaryKey : 0;
            columns.emplace_back((c + 1) | (uint64_t{static_cast<uint8_t>(kTypes[c])} << 32) |
                                     (uint64_t{constraints} << 40),
                                 kNames[c]);
        }
        auto table = std::dynamic_pointer_cast<Database::DBTable>(
            pod->CreateDBTable("Sales", columns, sizeClass, nullptr));
        if (!table) {
            state.SkipWithError("table");
            return;
        }
        std::vector<Value> values = sales::RowValues(rows);
        RowInsertContext context;
        context.stats = std::make_unique<TableInsertStats>();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpuSeconds();
        const double faultsStart = ProcessMinorFaults();
        if (batch) {
            // Every row in the one layout of the values: InsertRows skips a null cell itself,
            // so the batch is made without reading a value.
            Database::RowBatch cells;
            cells.Reserve(kRows, size_t{kRows} * kColumns);
            Value* v = values.data();
            for (uint32_t i = 0; i < kRows; ++i) {
                for (uint32_t c = 0; c < kColumns; ++c) cells.Add(static_cast<int32_t>(c + 1), v++);
                cells.EndRow();
            }
            table->InsertRows(cells, &context, nullptr);
        } else {
            WorkQueue queue(kRows, 1000);
            RunWorkers(ThreadsForItems(kRows, 1000), [&](uint32_t) {
                std::vector<Database::InsertCellPair> cells;
                uint32_t first = 0, n = 0;
                while (queue.TakeRange(&first, &n)) {
                    for (uint32_t i = first; i < first + n; ++i) {
                        cells.clear();
                        for (uint32_t c = 0; c < kColumns; ++c) {
                            Value* v = &values[size_t{i} * kColumns + c];
                            if (!v->IsNull()) cells.emplace_back(static_cast<int32_t>(c + 1), v);
                        }
                        uint64_t key = 0;
                        table->InsertRow(&key, cells, &context, nullptr);
                    }
                }
            });
        }
        const auto inserted = std::chrono::steady_clock::now();
        const double flushCpuStart = ProcessCpuSeconds();
        table->Flush(false);
        pod->Flush(false);
        const auto flushed = std::chrono::steady_clock::now();
        flushCpuSeconds += ProcessCpuSeconds() - flushCpuStart;
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
        faults += ProcessMinorFaults() - faultsStart;
        insertSeconds += std::chrono::duration<double>(inserted - start).count();
        flushSeconds += std::chrono::duration<double>(flushed - inserted).count();

        state.PauseTiming();
        stored = context.stats->valuesStored.load();
        if (table->RowCount() != kRows || context.stats->rowsRejected.load() != 0) {
            state.SkipWithError("rows went missing");
        }
        table.reset();
        pod.reset();
        values.clear();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
    state.counters["values"] = static_cast<double>(stored);
    state.counters["threads"] = ThreadsForItems(kRows, 1000);
    // Where the time goes, per iteration: the inserts, then the flush.
    const double n = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1.0;
    state.counters["insert_s"] = insertSeconds / n;
    state.counters["flush_s"] = flushSeconds / n;
    state.counters["flush_cpu_s"] = flushCpuSeconds / n;
    // CPU of every thread of the process per row, insert and flush: on a busy host the wall
    // time of the parallel insert says little, this says what the work costs.
    state.counters["cpu_us_row"] = cpuSeconds / n / kRows * 1e6;
    // Fresh memory touched, in 4 KiB pages per row.
    state.counters["faults_row"] = faults / n / kRows;
}

void BM_Insert_NoKey(benchmark::State& state) { InsertRows(state, false, true); }
BENCHMARK(BM_Insert_NoKey)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
void BM_Insert_PrimaryKey(benchmark::State& state) { InsertRows(state, true, true); }
BENCHMARK(BM_Insert_PrimaryKey)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
void BM_Insert_NoKey_Large(benchmark::State& state) { InsertRows(state, false, true, Database::TableSizeClasses::Large); }
BENCHMARK(BM_Insert_NoKey_Large)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
void BM_Insert_PrimaryKey_Large(benchmark::State& state) {
    InsertRows(state, true, true, Database::TableSizeClasses::Large);
}
BENCHMARK(BM_Insert_PrimaryKey_Large)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
void BM_InsertRow_NoKey(benchmark::State& state) { InsertRows(state, false, false); }
BENCHMARK(BM_InsertRow_NoKey)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
void BM_InsertRow_PrimaryKey(benchmark::State& state) { InsertRows(state, true, false); }
BENCHMARK(BM_InsertRow_PrimaryKey)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

#ifdef VB_BENCH_SQLITE
void InsertSQLite(benchmark::State& state, bool primaryKey) {
    const std::vector<SalesRow>& rows = Sales();
    if (rows.size() != kRows) {
        state.SkipWithError("the sales data set could not be made");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = Folder() + "/insert.sqlite";
        std::filesystem::remove(path);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        const std::string create = std::string("CREATE TABLE sales(id INTEGER") + (primaryKey ? " PRIMARY KEY" : "") +
                                   ", region TEXT, product TEXT, qty INTEGER, price REAL, amount INTEGER, "
                                   "ts INTEGER, note TEXT)";
        sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
        state.ResumeTiming();

        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        if (!sales::InsertIntoSqlite(db, "sales", rows)) state.SkipWithError("insert");
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        sqlite3_close(db);
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void BM_Insert_NoKey_SQLite(benchmark::State& state) { InsertSQLite(state, false); }
BENCHMARK(BM_Insert_NoKey_SQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
void BM_Insert_PrimaryKey_SQLite(benchmark::State& state) { InsertSQLite(state, true); }
BENCHMARK(BM_Insert_PrimaryKey_SQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.AddPair("BM_Insert_NoKey", "BM_Insert_NoKey_SQLite");
    reporter.AddPair("BM_Insert_PrimaryKey", "BM_Insert_PrimaryKey_SQLite");
    reporter.AddPair("BM_Insert_NoKey_Large", "BM_Insert_NoKey_SQLite");
    reporter.AddPair("BM_Insert_PrimaryKey_Large", "BM_Insert_PrimaryKey_SQLite");
    reporter.AddPair("BM_InsertRow_NoKey", "BM_Insert_NoKey_SQLite");
    reporter.AddPair("BM_InsertRow_PrimaryKey", "BM_Insert_PrimaryKey_SQLite");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    return 0;
}
