// Tag-column benchmarks, each beside its peer in the same run: 10M links over 1M distinct
// INTEGER values added on all workers and on one thread, against SQLite inserting the same
// (row, value) rows into a table indexed on value in one transaction; "Greater than" over
// the 10M rows against SQLite's indexed range query; a 10M-row sort, then the reverse
// order served from the sort cache, against that first sort.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/Random.h"
#include "engine/values/WorkQueue.h"

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>
// Set only when the SQLite header is found; the peer functions and their registrations compile
// under it, while main names the pairs either way.
#define VB_BENCH_SQLITE 1
#endif

namespace {

// 10,000,000 rows over 1,000,000 values gives the average of ten rows a value.
constexpr uint64_t kRows = 10000000;
constexpr uint32_t kDistinct = 1000000;
// Half the value range: "greater than 500000" matches the values 500001 to 999999, so about half
// the rows.
constexpr int64_t kThreshold = kDistinct / 2;
// 16 bytes a link: the key and the value's locator.
constexpr int64_t kLinkBytes = 16;

// The data type sits above bit 32 and the column number, 1, in the low half. The type is widened
// to 64 bits before the shift; shifting a 32-bit int by 32 would be undefined.
uint64_t ColumnId() { return (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32) | 1; }

// Row r (1-based) carries value ValueOfRow(r); every value is carried by about ten rows.
const std::vector<uint32_t>& RowValues() {
    // Drawn once, on the first call, and then shared, so the column and SQLite are given identical
    // rows. A caller that must not time the drawing has to make that first call outside its timed
    // part.
    static std::vector<uint32_t> values = [] {
        std::vector<uint32_t> v(kRows);
        for (uint64_t r = 0; r < kRows; ++r) v[r] = NextRandom32() % kDistinct;
        return v;
    }();
    return values;
}

// One Value per distinct value, with its rows as keys: what a bulk add is given.
std::vector<Value> GroupedValues() {
    // Until the filter below, out[i] holds value i, so a row's value serves directly as its index.
    std::vector<Value> out;
    out.reserve(kDistinct);
    for (uint32_t i = 0; i < kDistinct; ++i) out.push_back(Value::FromInt64(i, DataType::INTEGER));
    const std::vector<uint32_t>& rows = RowValues();
    // Rows are 0-based here and 1-based as keys: if rows[0] is 7, out[7] receives key 1. Walking
    // the rows upwards also gives each value its keys in ascending order.
    for (uint64_t r = 0; r < kRows; ++r) out[rows[r]].AddKey(r + 1);
    std::vector<Value> kept;
    kept.reserve(kDistinct);
    // A value that no row drew has no keys and is left out, so the result can hold slightly fewer
    // than kDistinct values.
    for (Value& v : out) {
        if (v.Keys().empty()) continue;
        // The reference count is set to the number of rows carrying the value, which is known only
        // once every key has been added.
        v.SetRefCount(static_cast<uint32_t>(v.Keys().size()));
        kept.push_back(std::move(v));
    }
    return kept;
}

// The pointers refer into the local vector, so it must be complete before they are taken and must
// live until AddValues returns. The values are gone when the caller gets the column.
std::unique_ptr<TagColumn> FilledColumn(bool parallel, uint32_t* added) {
    std::vector<Value> values = GroupedValues();
    std::vector<Value*> pointers;
    pointers.reserve(values.size());
    for (Value& v : values) pointers.push_back(&v);
    auto column = std::make_unique<TagColumn>(ColumnId(), "Bench", static_cast<uint16_t>(TableSizeClass::Enormous));
    *added = column->AddValues(&pointers, false, parallel);
    return column;
}

// Built once and shared by the read benchmarks.
TagColumn& SharedColumn() {
    // The fill runs on the first call only, on all workers. Callers fetch the column before their
    // loop, which keeps the fill out of the measurement; the count of added links is not used.
    static std::unique_ptr<TagColumn> column = [] {
        uint32_t added = 0;
        return FilledColumn(true, &added);
    }();
    return *column;
}

// Every iteration needs an empty column of its own, since a second add to the same column would
// meet links already there. Building the input and the column happens with the clock stopped.
void AddLinks(benchmark::State& state, bool parallel) {
    uint64_t links = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Value> values = GroupedValues();
        std::vector<Value*> pointers;
        for (Value& v : values) pointers.push_back(&v);
        auto column =
            std::make_unique<TagColumn>(ColumnId(), "Bench", static_cast<uint16_t>(TableSizeClass::Enormous));
        state.ResumeTiming();
        benchmark::DoNotOptimize(column->AddValues(&pointers, false, parallel));
        state.PauseTiming();
        // The count comes from the column itself, not from kRows, and must be read before reset
        // destroys the column.
        links = column->Links()->LinkCount();
        column.reset();
        state.ResumeTiming();
    }
    state.counters["links"] = static_cast<double>(links);
    // kIsRate divides by the elapsed time, so the total over all iterations is passed: links of
    // one iteration times the iterations.
    state.counters["links_per_s"] =
        benchmark::Counter(static_cast<double>(links) * state.iterations(), benchmark::Counter::kIsRate);
    // 10M links of 16 bytes count as 160 MB an iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRows) * kLinkBytes);
}

void BM_TagColumn_AddLinks(benchmark::State& state) { AddLinks(state, true); }
void BM_TagColumn_AddLinksOneThread(benchmark::State& state) { AddLinks(state, false); }

void BM_TagColumn_GreaterThan(benchmark::State& state) {
    TagColumn& column = SharedColumn();
    Value condition = Value::FromInt64(kThreshold, DataType::INTEGER, CompareOp::GreaterThan);
    uint32_t found = 0;
    for (auto _ : state) {
        // Declared inside the loop, so each query starts with an empty vector and pays for growing
        // it, as the SQLite peer does.
        std::vector<uint64_t> keys;
        found = column.FindKeysByCondition(&keys, &condition, false, nullptr);
        benchmark::DoNotOptimize(keys.data());
    }
    state.counters["keys"] = found;
    // The rate counts the rows the condition ranges over, not the keys found, and is computed the
    // same way for SQLite.
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
    // The same rate divided by the number of workers, to compare machines with different core
    // counts.
    state.counters["rows_per_s_per_core"] = benchmark::Counter(
        static_cast<double>(kRows) * state.iterations() / WorkerThreadCount(), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRows) * kLinkBytes);
}

std::vector<uint64_t> AllRows() {
    std::vector<uint64_t> rows(kRows);
    // The keys 1 to kRows, the same ones GroupedValues hands out, so every row to be sorted has a
    // value in the shared column.
    for (uint64_t r = 0; r < kRows; ++r) rows[r] = r + 1;
    return rows;
}

void BM_TagColumn_Sort(benchmark::State& state) {
    TagColumn& column = SharedColumn();
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, an iteration could be answered from an order cached by an earlier sort.
        // The rows are rebuilt too, because SortRows reorders them in place.
        column.ClearSortCache();
        std::vector<uint64_t> rows = AllRows();
        state.ResumeTiming();
        column.SortRows(&rows, 1);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRows) * 8);
}

void BM_TagColumn_SortReverseFromCache(benchmark::State& state) {
    TagColumn& column = SharedColumn();
    column.ClearSortCache();
    std::vector<uint64_t> rows = AllRows();
    // This untimed sort in order 1 leaves its result in the cache, from which the loop is served.
    column.SortRows(&rows, 1);
    int order = 2;
    for (auto _ : state) {
        column.SortRows(&rows, order);
        // Orders run 2, 1, 2 and so on, so each call asks for the reverse of the order the rows
        // are already in.
        order = order == 2 ? 1 : 2;
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRows) * 8);
}

#ifdef VB_BENCH_SQLITE
sqlite3* OpenRowsDb() {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    // The index exists before the first insert, so SQLite maintains it row by row within the timed
    // insert.
    sqlite3_exec(db, "CREATE TABLE t(row INTEGER PRIMARY KEY, value INTEGER); CREATE INDEX tv ON t(value)", nullptr,
                 nullptr, nullptr);
    return db;
}

// One transaction and one prepared statement serve all rows, which spares a commit and a parse per
// row. The statement must be reset after each step before it can be bound again.
void InsertRows(sqlite3* db) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
    const std::vector<uint32_t>& values = RowValues();
    for (uint64_t r = 0; r < kRows; ++r) {
        // Key r + 1 matches the key that GroupedValues gives the same row.
        sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(r + 1));
        sqlite3_bind_int64(insert, 2, values[r]);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_TagColumn_AddLinks_SQLite(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = OpenRowsDb();
        // Called for its side effect: the values are drawn while the clock is stopped, so
        // InsertRows finds them ready.
        RowValues();
        state.ResumeTiming();
        InsertRows(db);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["links_per_s"] =
        benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRows) * kLinkBytes);
}

void BM_TagColumn_GreaterThan_SQLite(benchmark::State& state) {
    sqlite3* db = OpenRowsDb();
    // The table is filled before the loop, so only the query is timed.
    InsertRows(db);
    sqlite3_stmt* query = nullptr;
    // The index on value also holds the row number, as row is the integer primary key, so SQLite
    // can answer from the index alone.
    sqlite3_prepare_v2(db, "SELECT row FROM t WHERE value > ?", -1, &query, nullptr);
    uint64_t found = 0;
    for (auto _ : state) {
        std::vector<uint64_t> keys;
        sqlite3_bind_int64(query, 1, kThreshold);
        while (sqlite3_step(query) == SQLITE_ROW) keys.push_back(static_cast<uint64_t>(sqlite3_column_int64(query, 0)));
        // The statement has to be reset before the next iteration binds the threshold again.
        sqlite3_reset(query);
        found = keys.size();
        benchmark::DoNotOptimize(keys.data());
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    state.counters["keys"] = static_cast<double>(found);
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRows) * kLinkBytes);
}

// One iteration is enough for an insert of 10M rows. Real time is used throughout because the main
// thread's CPU time would leave out work done on other threads.
BENCHMARK(BM_TagColumn_AddLinks_SQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TagColumn_GreaterThan_SQLite)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BENCHMARK(BM_TagColumn_AddLinks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TagColumn_AddLinksOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TagColumn_GreaterThan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TagColumn_Sort)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TagColumn_SortReverseFromCache)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The pairs refer to benchmarks by name, so a renamed function must be changed here too. The
    // run has to go through this reporter, since PrintRatios works from what it collected.
    RatioReporter reporter;
    reporter.AddPair("BM_TagColumn_AddLinks", "BM_TagColumn_AddLinks_SQLite");
    reporter.AddPair("BM_TagColumn_AddLinksOneThread", "BM_TagColumn_AddLinks_SQLite");
    reporter.AddPair("BM_TagColumn_GreaterThan", "BM_TagColumn_GreaterThan_SQLite");
    // The peer here is our own first sort, so this ratio shows what the cache saves.
    reporter.AddPair("BM_TagColumn_SortReverseFromCache", "BM_TagColumn_Sort");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
