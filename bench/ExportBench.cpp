// Table export beside its peer in the same run: the 1M-row "sales" table written as CSV
// and as JSON Lines with every worker, against the sqlite3 command line writing the same
// rows of the same data as CSV (SELECT * in -csv mode into a file). On a busy host the
// wall time of the parallel export says little: cpu_ms is the CPU time of every thread (of
// the sqlite3 child for the peer) per export.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "CpuTime.h"
#include "SalesData.h"
#include "SalesTable.h"
#include "engine/database/DBTable.h"
#include "engine/database/ExportFileWriter.h"
#include "engine/database/ExportRun.h"
#include "engine/objects/Pod.h"
#include "engine/storage/PodStorage.h"

namespace {

constexpr uint32_t kRows = 1000000;
constexpr uint64_t kPodBlocks = 4 * kBlocksPerGigabyte;

const std::string& Folder() {
    static const std::string path = sales::FreshFolder("vb-exportbench");
    return path;
}

// The table, filled by one batch insert with every column loaded.
sales::StoredTable& Ours() {
    static sales::StoredTable stored = sales::MakeStoredTable(Folder(), kRows, VB_SALES_TOOL, kPodBlocks);
    return stored;
}

// The same rows in an SQLite database file, loaded by the command line from the tool's CSV.
const std::string& PeerDatabase() {
    static const std::string path = sales::MakeSqliteDatabase(Folder(), kRows, VB_SALES_TOOL);
    return path;
}

void Export(benchmark::State& state, int32_t type) {
    sales::StoredTable& e = Ours();
    if (!e.table) {
        state.SkipWithError("the sales table could not be made");
        return;
    }
    ExportOptions options;
    options.FileTypeCode = type;
    const std::string path = Folder() + "/out.txt";
    uint64_t bytes = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
        const double cpuStart = ProcessCpuSeconds();
        Database::ExportProgress progress;
        Platform::Status failure;
        e.table->SaveToFile(path, &options, Database::ExportFileMode::CreateNew, &progress, &failure);
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
        if (!failure.IsOk() || progress.rowsDone.load() != kRows) {
            state.SkipWithError("the export failed");
            return;
        }
        bytes += std::filesystem::file_size(path);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
    state.counters["MB"] = static_cast<double>(bytes) / static_cast<double>(state.iterations()) / 1e6;
    state.counters["cpu_ms"] = cpuSeconds * 1e3 / static_cast<double>(state.iterations());
}

void BM_Export_Csv(benchmark::State& state) { Export(state, 2); }
BENCHMARK(BM_Export_Csv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
void BM_Export_JsonLines(benchmark::State& state) { Export(state, 4); }
BENCHMARK(BM_Export_JsonLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Export_Csv_SQLiteCli(benchmark::State& state) {
    const std::string& database = PeerDatabase();
    const double before = ChildrenCpuSeconds();
    sales::RunSqliteCsvExport(state, database, Folder() + "/peer-out.csv", kRows);
    if (state.iterations() > 0)
        state.counters["cpu_ms"] = (ChildrenCpuSeconds() - before) * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Export_Csv_SQLiteCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.AddPair("BM_Export_Csv", "BM_Export_Csv_SQLiteCli");
    reporter.AddPair("BM_Export_JsonLines", "BM_Export_Csv_SQLiteCli");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    // The table goes before the pod it lives in.
    Ours().table.reset();
    Ours().pod.reset();
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    return 0;
}
