// Table benchmarks, each beside its peer in the same run: creating a 50-column table
// against SQLite creating the same table (neither syncs); opening a stored 1M-row,
// 8-column table from scratch (pod, table, every column) and running a first equality
// query against SQLite opening a database of the same rows and running the same query,
// through an index on that column and by a scan of the rows. A column reads its blocks
// at its first use; the _ReadAll run has every column read them before the query.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "RowsTable.h"
#include "engine/database/DBTable.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/storage/PodStorage.h"
#include "engine/values/WorkQueue.h"

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>
// Times creating tables and a cold open followed by one query, with SQLite doing the same work
// where its header is found. The stored table and the stored database are each built once, on
// first use and outside the timed loops, from the same row values. Each cold run then opens its
// file, asks for the keys of one value in one column and closes again with the clock stopped.
// Further runs split that time into pod and table parts. The rows counter lets the results of both
// sides be compared.
#define VB_BENCH_SQLITE 1
#endif

namespace {

using namespace rowstable;

constexpr uint32_t kQueryColumn = 3;  // 1000 distinct values, about 1000 rows each
// Both sides search for this value, so their rows counters should agree.
constexpr int64_t kQueryValue = 7;

// Made empty on first use: what an earlier run left under this name is deleted first. Later calls
// return the same path and delete nothing.
const std::string& Folder() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "vb-tablebench").string();
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

// Only describes the file. The same name gives the same path, which is how the cold runs reopen
// the pod that StoredTable filled.
PodDescription Describe(const std::string& file) {
    PodDescription d;
    d.kind = PodStorageKinds::File;
    d.path = Folder() + "/" + file;
    d.blockCount = kPodBlocks;
    return d;
}

// Returns null if the pod does not open; the callers turn that into a skipped benchmark.
std::unique_ptr<Pod> OpenPod(const PodDescription& d) {
    auto pod = std::make_unique<Pod>(d, 0, 0, 1);
    if (!pod->Open()) return nullptr;
    return pod;
}

// The stored table, made once: its table object's ID.
VorletID StoredTable() {
    // The pod is closed when this block ends, so the benchmarks open the file themselves. The
    // result is kept even if it is 0, so a failed build is not tried again.
    static const VorletID id = [] {
        auto pod = OpenPod(Describe("rows.pod"));
        return pod ? BuildRowsTable(*pod) : VorletID{0};
    }();
    return id;
}

// Reads the blocks of every loaded column, side by side as LoadColumns opens them.
bool ReadEveryBlock(Database::DBTable& table) {
    // Two objects for each column, its links and its values: 16 entries for 8 columns.
    std::vector<Vorlet::TagVorlet*> objects;
    // Column IDs start at 1, not 0.
    for (uint32_t c = 1; c <= kColumns; ++c) {
        TagColumn* column = table.FindColumn(c);
        if (!column) return false;
        objects.push_back(column->Links());
        objects.push_back(column->Values());
    }
    // Atomic because several workers may clear it at once. It only ever goes from true to false,
    // so the order of their writes does not matter.
    std::atomic<bool> ok{true};
    RunWorkers(static_cast<uint32_t>(objects.size()), [&](uint32_t i) {
        // A failure is noted and the other objects are still read; the caller sees it in the
        // result.
        if (!objects[i]->EnsureLoaded()) ok = false;
    });
    return ok.load();
}

void BM_Table_Create50Columns(benchmark::State& state) {
    // Done before the pod is opened and asked for a table.
    Database::DBTable::Register();
    auto pod = OpenPod(Describe("create.pod"));
    if (!pod) {
        state.SkipWithError("no pod");
        return;
    }
    std::vector<ColumnRecord> columns;
    for (uint32_t c = 1; c <= 50; ++c) columns.push_back(IntegerColumn(c, "Column " + std::to_string(c), c == 1 ? 3 : 0));
    uint64_t n = 0;
    for (auto _ : state) {
        // The tables stay in the one pod, so the numbered names keep them apart, and later rounds
        // create theirs beside those already there.
        auto table = pod->CreateDBTable("Table " + std::to_string(++n), columns, 1, nullptr);
        if (!table) state.SkipWithError("not created");
        benchmark::DoNotOptimize(table.get());
    }
}
// The same fixed count as the SQLite run, so that both files grow to 200 tables.
BENCHMARK(BM_Table_Create50Columns)->Unit(benchmark::kMillisecond)->Iterations(200);

// readAll: every column reads all its blocks before the query, as if each were asked
// something; otherwise a column reads its blocks at its first use, so only the queried one does.
void ColdOpenQuery(benchmark::State& state, bool readAll) {
    // Called before the loop, so that building the table on first use is not timed.
    const VorletID id = StoredTable();
    if (id == 0) {
        state.SkipWithError("no table");
        return;
    }
    uint64_t found = 0;
    for (auto _ : state) {
        auto pod = OpenPod(Describe("rows.pod"));
        // A missing pod or an object of another type both end as a null table, which the next
        // check handles.
        auto table = pod ? std::dynamic_pointer_cast<Database::DBTable>(pod->GetDBTable(id, false)) : nullptr;
        // The order matters: the columns must be loaded before ReadEveryBlock looks them up, and
        // the || stops at the first step that fails.
        if (!table || !table->LoadColumns({}) || (readAll && !ReadEveryBlock(*table))) {
            state.SkipWithError("not opened");
            break;
        }
        Value pattern = Value::FromInt64(kQueryValue, DataType::INTEGER);
        std::vector<uint64_t> keys;
        // Returns the number of matches, which becomes the rows counter, and puts the keys into
        // the vector, as the SQLite loop also collects them.
        found = table->FindColumn(kQueryColumn)->FindKeysByCondition(&keys, &pattern, false, nullptr);
        state.PauseTiming();
        // The table is let go before the pod it came from. Closing is not part of the measured
        // open and query.
        table.reset();
        pod.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(found);
}
// Columns are loaded but not read ahead, so the query itself brings in the blocks it needs.
void BM_Table_ColdOpenQuery(benchmark::State& state) { ColdOpenQuery(state, false); }
BENCHMARK(BM_Table_ColdOpenQuery)->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_Table_ColdOpenQuery_ReadAll(benchmark::State& state) { ColdOpenQuery(state, true); }
BENCHMARK(BM_Table_ColdOpenQuery_ReadAll)->Unit(benchmark::kMillisecond)->Iterations(5);

// The two halves of the cold open: the pod's mount alone, and the table's own part (table,
// every column, the query) in a pod already open.
void BM_Table_ColdOpenQuery_PodOnly(benchmark::State& state) {
    // Makes sure rows.pod is there and filled, so that the mount measured below is that of the
    // full pod.
    if (StoredTable() == 0) {
        state.SkipWithError("no table");
        return;
    }
    for (auto _ : state) {
        auto pod = OpenPod(Describe("rows.pod"));
        // The pod is not used any further, so this keeps the compiler from dropping the result.
        benchmark::DoNotOptimize(pod.get());
        state.PauseTiming();
        pod.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Table_ColdOpenQuery_PodOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Table_ColdOpenQuery_TableOnly(benchmark::State& state) {
    const VorletID id = StoredTable();
    // Opened once for the whole run, which leaves its mount out of the times below.
    auto pod = id ? OpenPod(Describe("rows.pod")) : nullptr;
    if (!pod) {
        state.SkipWithError("no table");
        return;
    }
    uint64_t found = 0;
    double openMs = 0, loadMs = 0, queryMs = 0;
    // Milliseconds since t, on a clock that is never set back.
    auto since = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
    };
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        // The round is cut into three parts, each added to its own sum: getting the table object,
        // loading the columns, and the query.
        auto table = std::dynamic_pointer_cast<Database::DBTable>(pod->GetDBTable(id, false));
        openMs += since(t);
        t = std::chrono::steady_clock::now();
        if (!table || !table->LoadColumns({})) {
            state.SkipWithError("not opened");
            break;
        }
        loadMs += since(t);
        t = std::chrono::steady_clock::now();
        Value pattern = Value::FromInt64(kQueryValue, DataType::INTEGER);
        std::vector<uint64_t> keys;
        found = table->FindColumn(kQueryColumn)->FindKeysByCondition(&keys, &pattern, false, nullptr);
        queryMs += since(t);
        state.PauseTiming();
        // Gives up this reference so that the next round does not start with the table still held
        // here.
        table.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(found);
    // Where the time goes, per run.
    const double runs = static_cast<double>(state.iterations());
    // The sums divided by the iterations give a mean for each round; together the three come close
    // to the benchmark's own time.
    state.counters["open_ms"] = openMs / runs;
    state.counters["load_ms"] = loadMs / runs;
    state.counters["query_ms"] = queryMs / runs;
}
BENCHMARK(BM_Table_ColdOpenQuery_TableOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

#ifdef VB_BENCH_SQLITE
void BM_Table_Create50Columns_SQLite(benchmark::State& state) {
    const std::string path = Folder() + "/create.db";
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // SQLite then leaves writing to the disk to the operating system and does not wait for a sync
    // at each CREATE TABLE.
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    // The names contain a space, so they have to stand in double quotes. Column 1 is the key; the
    // loop adds columns 2 to 50.
    std::string columns = "\"Column 1\" INTEGER PRIMARY KEY NOT NULL";
    for (int c = 2; c <= 50; ++c) columns += ", \"Column " + std::to_string(c) + "\" INTEGER";
    // Each round runs in its own implicit transaction, as no BEGIN surrounds the loop.
    uint64_t n = 0;
    for (auto _ : state) {
        std::string sql = "CREATE TABLE \"Table " + std::to_string(++n) + "\" (" + columns + ")";
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) state.SkipWithError("not created");
    }
    sqlite3_close(db);
}
BENCHMARK(BM_Table_Create50Columns_SQLite)->Unit(benchmark::kMillisecond)->Iterations(200);

// Builds the database once and returns its path. The connection is closed again, so that each
// query run opens the file afresh.
const std::string& StoredDatabase() {
    static const std::string path = [] {
        std::string p = Folder() + "/rows.db";
        sqlite3* db = nullptr;
        sqlite3_open(p.c_str(), &db);
        std::string create = "CREATE TABLE t(k INTEGER PRIMARY KEY";
        for (uint32_t c = 1; c <= kColumns; ++c) create += ", c" + std::to_string(c) + " INTEGER";
        create += ")";
        sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
        // One transaction for all rows; without it SQLite would commit after each insert.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        // Nine placeholders: the key and eight values. The number is written out here, so it has
        // to change together with kColumns.
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
        for (uint64_t r = 1; r <= kRows; ++r) {
            sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(r));
            // SQLite counts parameters from 1 and the key has the first, so c = 0 goes to
            // parameter 2 and c = 7 to parameter 9. ValueOf counts columns from 0, so column c3
            // holds ValueOf(2, r).
            for (uint32_t c = 0; c < kColumns; ++c) sqlite3_bind_int64(insert, static_cast<int>(c + 2), ValueOf(c, r));
            sqlite3_step(insert);
            // A statement must be reset before it can be bound and stepped again.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // Created after the rows are in, so the index is built in one go and not updated at each
        // insert.
        const std::string index = "CREATE INDEX tq ON t(c" + std::to_string(kQueryColumn) + ")";
        sqlite3_exec(db, index.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

// indexed: through the index on the queried column; otherwise a scan of the rows.
void ColdOpenQuerySQLite(benchmark::State& state, bool indexed) {
    const std::string& path = StoredDatabase();
    const std::string column = "c" + std::to_string(kQueryColumn);
    // NOT INDEXED forbids the use of the index: the scan runs SELECT k FROM t NOT INDEXED WHERE c3
    // = ?, the other the same without those two words.
    const std::string sql = "SELECT k FROM t " + std::string(indexed ? "" : "NOT INDEXED ") + "WHERE " + column + " = ?";
    uint64_t found = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        // A new connection each round starts with an empty SQLite page cache, although the
        // operating system may still hold the file's pages.
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr);
        // The value is bound, not written into the SQL text, so the statement is the same whatever
        // kQueryValue is.
        sqlite3_bind_int64(query, 1, kQueryValue);
        std::vector<uint64_t> keys;
        while (sqlite3_step(query) == SQLITE_ROW) keys.push_back(static_cast<uint64_t>(sqlite3_column_int64(query, 0)));
        found = keys.size();
        // Finalized first, because sqlite3_close refuses to close a connection that still has open
        // statements.
        sqlite3_finalize(query);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(found);
}
void BM_Table_ColdOpenQuery_SQLite(benchmark::State& state) { ColdOpenQuerySQLite(state, true); }
BENCHMARK(BM_Table_ColdOpenQuery_SQLite)->Unit(benchmark::kMillisecond)->Iterations(5);
// Reads through all the rows, as a bound for what the query costs without an index.
void BM_Table_ColdOpenQuery_SQLiteScan(benchmark::State& state) { ColdOpenQuerySQLite(state, false); }
BENCHMARK(BM_Table_ColdOpenQuery_SQLiteScan)->Unit(benchmark::kMillisecond)->Iterations(5);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // A benchmark may stand in several pairs: the cold runs are set against both the indexed query
    // and the scan.
    reporter.AddPair("BM_Table_Create50Columns", "BM_Table_Create50Columns_SQLite");
    reporter.AddPair("BM_Table_ColdOpenQuery", "BM_Table_ColdOpenQuery_SQLite");
    reporter.AddPair("BM_Table_ColdOpenQuery", "BM_Table_ColdOpenQuery_SQLiteScan");
    reporter.AddPair("BM_Table_ColdOpenQuery_ReadAll", "BM_Table_ColdOpenQuery_SQLite");
    reporter.AddPair("BM_Table_ColdOpenQuery_ReadAll", "BM_Table_ColdOpenQuery_SQLiteScan");
    // The SQLite side still includes opening its database, while this side starts with the pod
    // already open.
    reporter.AddPair("BM_Table_ColdOpenQuery_TableOnly", "BM_Table_ColdOpenQuery_SQLite");
    reporter.AddPair("BM_Table_ColdOpenQuery_TableOnly", "BM_Table_ColdOpenQuery_SQLiteScan");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    std::error_code ec;
    // Runs after the benchmarks have closed their files; with the error code a failed removal does
    // not throw.
    std::filesystem::remove_all(Folder(), ec);
    return 0;
}
