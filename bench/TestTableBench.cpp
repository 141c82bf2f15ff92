// The test-table generator beside its peer in the same run: 10,000,000 rows of 10 columns
// (no key; an empty cell every 10 rows and a multi-value cell every 10 rows on average, at
// most 3 values) generated into a file pod, with one worker and with every worker; against
// the same seeded draws written into SQLite (one transaction, prepared insert; a
// multi-value cell keeps its first value there). The table is of the size class a user picks
// for up to 10 million rows ("Huge"). Each run is a child process of its own, so
// its peak RSS (reported beside it) is its alone; beside ours, the pod file's blocks at the
// end: what the table needs on the medium.
//
// `--rows N` generates N rows instead (the figures at a fraction of the full size);
// `--in-process` runs one all-workers generation in this process and no peer, for a profiler.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "ChildProcess.h"
#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "engine/storage/PodStorage.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/WorkQueue.h"
#include "ui/database_browser/filling/TestDataEngine.h"
#include "ui/database_browser/filling/TestTableThread.h"

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>
#define VB_BENCH_SQLITE 1
#endif

namespace {

uint32_t kRows = 10000000;
constexpr int kInterval = 10;
constexpr int kDepth = 3;
constexpr uint32_t kSeed = 42;
const DataType kTypes[10] = {DataType::STRING,   DataType::INTEGER,  DataType::DATETIME,  DataType::CURRENCY,
                             DataType::DOUBLE,   DataType::FLOAT,    DataType::LATITUDE,  DataType::LONGITUDE,
                             DataType::ALTITUDE, DataType::STRING};

std::string Folder() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "vb-testtablebench").string();
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

struct ChildFigures {
    bool ok = false;
    double seconds = 0;  // the timed part, measured in the child
    double podMiB = 0;
    double peakMiB = 0;  // the whole child's
};

// Runs this program again as a child for one piece of work ("generate <workers>" or
// "sqlite"); the child prints the seconds of its timed part (negative on failure) and the
// pod's size as its last line.
ChildFigures RunInChild(const std::vector<std::string>& work) {
    ChildFigures figures;
    std::vector<std::string> argv = {SelfPath(), "--rows", std::to_string(kRows), "--child"};
    argv.insert(argv.end(), work.begin(), work.end());
    const ChildRun run = RunChildCommand(argv);
    figures.peakMiB = run.peakMiB;
    // The figures are the last line: the work may have printed before it.
    std::string last = run.output;
    while (!last.empty() && last.back() == '\n') last.pop_back();
    if (const size_t cut = last.rfind('\n'); cut != std::string::npos) last.erase(0, cut + 1);
    figures.ok = run.ok && std::sscanf(last.c_str(), "%lf %lf", &figures.seconds, &figures.podMiB) == 2;
    return figures;
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double FileMiB(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<double>(st.st_blocks) * 512.0 / (1024.0 * 1024.0);
}

std::vector<ColumnRecord> Columns() {
    std::vector<ColumnRecord> columns;
    for (uint32_t i = 0; i < 10; ++i)
        columns.emplace_back((i + 1) | (uint64_t{static_cast<uint8_t>(kTypes[i])} << 32), "C" + std::to_string(i + 1));
    return columns;
}

// One generation into a new file pod; the seconds of Generate, or -1.
double GenerateOnce(uint32_t workers, double* podMiB) {
    OverrideWorkerThreadCountForTests(workers);
    Database::DBTable::Register();
    const std::string path = Folder() + "/gen.pod";
    std::filesystem::remove(path);
    PodDescription d;
    d.kind = PodStorageKinds::File;
    d.path = path;
    d.blockCount = 8 * kBlocksPerGigabyte;
    auto pod = std::make_unique<Pod>(d, 0, 0, 1, nullptr, nullptr);
    if (!pod->Open()) return -1;
    const std::vector<ColumnRecord> columns = Columns();
    auto table = std::dynamic_pointer_cast<Database::DBTable>(
        pod->CreateDBTable("Generated", columns, Database::TableSizeClasses::Huge, nullptr));
    TestTableRequest request;
    request.rows = kRows;
    request.threads = static_cast<int>(WorkerThreadCount());
    request.nullInterval = kInterval;
    request.levelInterval = kInterval;
    request.maxDepth = kDepth;
    double seconds = -1;
    {
        // The generator holds the table too: both go before the pod.
        TestTableThread generator(pod.get(), nullptr, table, columns, request, nullptr);
        generator.SetSeed(kSeed);
        const auto start = std::chrono::steady_clock::now();
        generator.Generate();
        if (generator.RowsInserted() == kRows) seconds = Since(start);
    }
    table.reset();
    pod.reset();
    *podMiB = FileMiB(path);
    std::filesystem::remove(path);
    return seconds;
}

void ReportChild(benchmark::State& state, const ChildFigures& figures, bool withPod) {
    state.SetIterationTime(figures.seconds);
    state.counters["peak_MiB"] = figures.peakMiB;
    if (withPod) state.counters["pod_MiB"] = figures.podMiB;
}

// Argument: worker override (0: every worker).
void BM_TestTable(benchmark::State& state) {
    const auto workers = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        const ChildFigures figures = RunInChild({"generate", std::to_string(workers)});
        if (!figures.ok) {
            state.SkipWithError("generation failed");
            return;
        }
        ReportChild(state, figures, true);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_TestTable)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

#ifdef VB_BENCH_SQLITE
void BindValue(sqlite3_stmt* statement, int column, const Value& value) {
    switch (value.Type()) {
        case DataType::STRING: {
            const std::string text = value.ToText(nullptr);
            sqlite3_bind_text(statement, column, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case DataType::INTEGER:
        case DataType::DATETIME:
        case DataType::CURRENCY:
            sqlite3_bind_int64(statement, column, value.ToInt64());
            break;
        default:
            sqlite3_bind_double(statement, column, value.ToDouble());
    }
}

// The generator's draws, row by row, on one engine.
double SqliteOnce() {
    const std::string path = Folder() + "/gen.sqlite";
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE t(c1 TEXT, c2 INTEGER, c3 INTEGER, c4 INTEGER, c5 REAL, c6 REAL, c7 REAL, "
                 "c8 REAL, c9 REAL, c10 TEXT)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    const auto start = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::mt19937 engine(kSeed);
    const int64_t now = 1700000000000;
    int64_t nullCountdown = DrawInteger(engine, 1, kInterval);
    int64_t levelCountdown = DrawInteger(engine, 1, kInterval);
    int64_t nullPosition = 0;
    int64_t levelPosition = 0;
    for (uint32_t row = 0; row < kRows; ++row) {
        const bool nullRow = nullCountdown-- == 1;
        if (nullRow) {
            nullPosition = DrawInteger(engine, 0, 9);
            nullCountdown = DrawInteger(engine, 1, kInterval);
        }
        const bool levelRow = levelCountdown-- == 1;
        if (levelRow) {
            levelPosition = DrawInteger(engine, 0, 9);
            levelCountdown = DrawInteger(engine, 1, kInterval);
        }
        for (int c = 0; c < 10; ++c) {
            if (nullRow && c == nullPosition) {
                sqlite3_bind_null(insert, c + 1);
                continue;
            }
            const int64_t wanted = levelRow && c == levelPosition ? DrawInteger(engine, 2, kDepth) : 1;
            std::unique_ptr<Value> first = MakeRandomValue(kTypes[c], engine, now);
            for (int64_t extra = 1; extra < wanted; ++extra) MakeRandomValue(kTypes[c], engine, now);
            BindValue(insert, c + 1, *first);
        }
        if (sqlite3_step(insert) != SQLITE_DONE) return -1;
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = Since(start);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    std::filesystem::remove(path);
    return seconds;
}

void BM_TestTable_SQLite(benchmark::State& state) {
    for (auto _ : state) {
        const ChildFigures figures = RunInChild({"sqlite"});
        if (!figures.ok) {
            state.SkipWithError("insert failed");
            return;
        }
        ReportChild(state, figures, false);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_TestTable_SQLite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
#endif

// The child's side of RunInChild: the work named, then its figures line.
int ChildMain(const std::string& work, uint32_t workers) {
    double podMiB = 0;
    double seconds = -1;
    if (work == "generate") seconds = GenerateOnce(workers, &podMiB);
#ifdef VB_BENCH_SQLITE
    if (work == "sqlite") seconds = SqliteOnce();
#endif
    std::printf("%.6f %.3f\n", seconds, podMiB);
    std::fflush(stdout);
    return seconds < 0 ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bool inProcess = false;
    std::string childWork;
    uint32_t childWorkers = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
            kRows = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--in-process") == 0)
            inProcess = true;
        else if (std::strcmp(argv[i], "--child") == 0 && i + 1 < argc) {
            childWork = argv[++i];
            if (i + 1 < argc) childWorkers = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        }
    }
    if (!childWork.empty()) return ChildMain(childWork, childWorkers);
    if (inProcess) {
        double podMiB = 0;
        const double seconds = GenerateOnce(0, &podMiB);
        std::printf("%u rows: %.2f s, pod %.0f MiB\n", kRows, seconds, podMiB);
        return seconds < 0 ? 1 : 0;
    }
    RatioReporter reporter;
    reporter.AddPair("BM_TestTable", "BM_TestTable_SQLite");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    return 0;
}
