// The default load of a dropped CSV file beside its peer in the same run: every column a
// STRING named by the file's first record, loaded by LoadDBTableThread (every worker) into a
// new table of a FILE pod, and the same file imported by the sqlite3 shell (.import --csv,
// which makes TEXT columns from the first record) into a new database file. Two files: the
// text-heavy 1M-row "events" file and the 1M-row "sales" file, both from the shared tools.
// Each load runs in a child process of its own, so its CPU time and peak RSS are its alone.
//
// Prints per file: wall, CPU and peak memory of both, and ours over the peer's for each
// (goals: wall at most 1.0 pinned to 2 cores and 0.6 on 8; CPU at most 2), the peak of the
// same import into an in-memory database (goal: ours at most 1.5 of it; the file database
// keeps only a small page cache), the size of our pod file, and the host's load average,
// since wall times on a busy host say little.
//
// Run it pinned (taskset -c 0,1) for the two-core figures; both children inherit the pin.
// `TextLoadBench --load-child FILE` is one load alone, for a profiler; `--check-child FILE`
// loads it, exports the table as CSV and compares the export with the file byte for byte.

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ChildProcess.h"
#include "SalesData.h"
#include "SalesTable.h"
#include "engine/database/DBTable.h"
#include "engine/database/ExportFileWriter.h"
#include "engine/database/ExportOptions.h"
#include "engine/database/ExportRun.h"
#include "engine/objects/Pod.h"
#include "engine/values/WorkQueue.h"
#include "import_export/table_load/LoadDBTableThread.h"

namespace {

constexpr uint32_t kRows = 1000000;
constexpr uint64_t kPodBlocks = 4 * kBlocksPerGigabyte;

const std::string& Folder() {
    static const std::string path = sales::FreshFolder("vb-textloadbench");
    return path;
}

std::string InputPath(const char* name) { return Folder() + "/" + name + ".csv"; }

bool MakeInput(const char* tool, const std::string& path) {
    const std::string command = std::string("python3 '") + tool + "' " + std::to_string(kRows) + " '" + path + "'";
    return std::system(command.c_str()) == 0;
}

struct ChildResult {
    bool ok = false;
    double seconds = 0;  // wall time around the whole child
    double peakMiB = 0;
    double cpuSeconds = 0;  // user and system time of the whole child
    double podMiB = 0;      // ours: the pod file's blocks at the end
};

ChildResult RunChild(const std::vector<std::string>& argv) {
    const ChildRun run = RunChildCommand(argv);
    ChildResult r;
    r.ok = run.ok;
    r.seconds = run.wallSeconds;
    r.peakMiB = run.peakMiB;
    r.cpuSeconds = run.cpuSeconds;
    if (const size_t at = run.output.find("pod "); at != std::string::npos) r.podMiB = std::atof(run.output.c_str() + at + 4);
    if (!r.ok) std::fprintf(stderr, "child %s failed: %s\n", argv[0].c_str(), run.output.c_str());
    return r;
}

// The same import into an in-memory database: the peak memory goal's peer.
ChildResult RunMemoryPeer(const std::string& csv) { return RunChild({"sqlite3", ":memory:", ".import --csv " + csv + " t"}); }

ChildResult RunPeer(const std::string& csv) {
    const std::string db = csv + ".sqlite";
    std::filesystem::remove(db);
    ChildResult r = RunChild({"sqlite3", db, ".import --csv " + csv + " t"});
    std::filesystem::remove(db);
    return r;
}

// The columns a dropped file gets: one STRING column per field of its first record.
std::vector<ColumnRecord> StringColumnsOf(const std::string& csv) {
    std::ifstream in(csv);
    std::string header;
    std::getline(in, header);
    std::vector<ColumnRecord> columns;
    uint32_t number = 0;
    for (const std::string& name : sales::SplitCsv(header)) {
        columns.emplace_back(++number | (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32), name);
    }
    return columns;
}

// The text's lines (without their line ends).
std::vector<std::string_view> LinesOf(const std::string& text) {
    std::vector<std::string_view> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(text.data() + from, end - from);
        from = end + 1;
    }
    return lines;
}

// Whether the table's CSV export holds the same bytes as the file it was loaded from. The
// export puts its row separator between rows: the file's last line end is the footer. On a
// difference the export is kept beside the file, and the lines that differ are counted.
bool ExportsAsLoaded(Database::DBTable& table, const std::string& csv) {
    const std::string out = csv + ".export";
    std::filesystem::remove(out);
    std::ifstream source(csv, std::ios::binary);
    std::string header;
    std::getline(source, header);
    source.seekg(0);
    const std::string a((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    ExportOptions options;
    options.FileTypeCode = 2;
    options.header = header + "\n";
    if (!a.empty() && a.back() == '\n') options.footer = "\n";
    Database::ExportProgress progress;
    Platform::Status failure;
    table.SaveToFile(out, &options, Database::ExportFileMode::CreateNew, &progress, &failure);
    std::ifstream exported(out, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(exported)), std::istreambuf_iterator<char>());
    if (failure.IsOk() && a == b) {
        std::filesystem::remove(out);
        std::printf("export equals the source (%zu bytes)\n", a.size());
        return true;
    }
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    std::printf("export differs at byte %zu (%zu bytes, source %zu), kept as %s: %s\n", at, b.size(), a.size(),
                out.c_str(), failure.Message().c_str());
    const std::vector<std::string_view> sourceLines = LinesOf(a), exportLines = LinesOf(b);
    size_t differing = 0;
    for (size_t i = 0; i < std::min(sourceLines.size(), exportLines.size()); ++i) {
        if (sourceLines[i] == exportLines[i]) continue;
        if (++differing <= 3) {
            std::printf("  line %zu:\n    source [%.*s]\n    export [%.*s]\n", i + 1,
                        static_cast<int>(sourceLines[i].size()), sourceLines[i].data(),
                        static_cast<int>(exportLines[i].size()), exportLines[i].data());
        }
    }
    std::printf("  %zu of %zu lines differ (export %zu lines)\n", differing, sourceLines.size(), exportLines.size());
    return false;
}

// In the child: the file loaded into a new table of a new FILE pod; the pod is closed (its
// blocks written) before the child ends.
int LoadChild(const std::string& csv, bool checkExport) {
    int argc = 1;
    char name[] = "TextLoadBench";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    Database::DBTable::Register();
    const std::string podPath = csv + ".pod";
    std::filesystem::remove(podPath);
    PodDescription d;
    d.kind = PodStorageKinds::File;
    d.path = podPath;
    d.blockCount = kPodBlocks;
    auto pod = std::make_unique<Pod>(d, 0, 0, 1);
    if (!pod->Open()) return 2;
    auto table = std::dynamic_pointer_cast<Database::DBTable>(
        pod->CreateDBTable("Dropped", StringColumnsOf(csv), Database::TableSizeClasses::Large, nullptr));
    if (!table) return 3;
    auto options = std::make_shared<const TableImportOptions>();
    int32_t added = 0;
    {
        // The load holds the table: it goes before the table and the pod.
        LoadDBTableThread load(nullptr, table, options, QString::fromStdString(csv), false, false, nullptr);
        load.start();
        load.wait();
        added = load.RowsAdded();
    }
    if (added != static_cast<int32_t>(kRows)) {
        std::printf("rows added %d\n", added);
        return 4;
    }
    if (checkExport && !ExportsAsLoaded(*table, csv)) return 5;
    table.reset();
    pod.reset();
    struct stat st {};
    if (::stat(podPath.c_str(), &st) == 0) {
        // What the pod's own blocks take: the peak beside it is the load's.
        std::printf("pod %.0f MiB\n", static_cast<double>(st.st_blocks) * 512.0 / (1024.0 * 1024.0));
    }
    std::filesystem::remove(podPath);
    return 0;
}

void PrintPair(const char* file, const ChildResult& ours, const ChildResult& peer, const ChildResult& memoryPeer) {
    std::printf("%s: ours wall %.2f s, CPU %.2f s, peak %.0f MiB (pod file %.0f MiB); sqlite3 .import wall %.2f s, CPU %.2f s, peak %.0f "
                "MiB; ratios wall %.2fx, CPU %.2fx, peak memory %.2fx\n",
                file, ours.seconds, ours.cpuSeconds, ours.peakMiB, ours.podMiB, peer.seconds, peer.cpuSeconds, peer.peakMiB,
                ours.seconds / peer.seconds, ours.cpuSeconds / peer.cpuSeconds, ours.peakMiB / peer.peakMiB);
    std::printf("  sqlite3 .import into :memory: wall %.2f s, CPU %.2f s, peak %.0f MiB; peak memory ratio %.2fx\n",
                memoryPeer.seconds, memoryPeer.cpuSeconds, memoryPeer.peakMiB, ours.peakMiB / memoryPeer.peakMiB);
}

void StringLoad(benchmark::State& state, const char* file, const char* tool) {
    const std::string csv = InputPath(file);
    if (!std::filesystem::exists(csv) && !MakeInput(tool, csv)) {
        state.SkipWithError("the data set could not be made");
        return;
    }
    const std::string self = SelfPath();
    for (auto _ : state) {
        const ChildResult peer = RunPeer(csv);
        const ChildResult ours = RunChild({self, "--load-child", csv});
        const ChildResult memoryPeer = RunMemoryPeer(csv);
        if (!peer.ok || !ours.ok || !memoryPeer.ok) {
            state.SkipWithError("a load failed");
            return;
        }
        state.SetIterationTime(ours.seconds);
        state.counters["wall_ratio"] = ours.seconds / peer.seconds;
        state.counters["cpu_ratio"] = ours.cpuSeconds / peer.cpuSeconds;
        state.counters["peak_ratio"] = ours.peakMiB / peer.peakMiB;
        state.counters["ours_cpu_s"] = ours.cpuSeconds;
        state.counters["peer_cpu_s"] = peer.cpuSeconds;
        state.counters["ours_MiB"] = ours.peakMiB;
        state.counters["peer_MiB"] = peer.peakMiB;
        state.counters["memory_peer_MiB"] = memoryPeer.peakMiB;
        state.counters["memory_peak_ratio"] = ours.peakMiB / memoryPeer.peakMiB;
        state.counters["pod_MiB"] = ours.podMiB;
        PrintPair(file, ours, peer, memoryPeer);
        double load[1] = {0};
        if (::getloadavg(load, 1) != 1) load[0] = -1;
        std::printf("  on %u cores the process may use; load average %.1f\n", WorkerThreadCount(), load[0]);
    }
}

void EventsStringLoad(benchmark::State& state) { StringLoad(state, "events", VB_EVENTS_TOOL); }
void SalesStringLoad(benchmark::State& state) { StringLoad(state, "sales", VB_SALES_TOOL); }
BENCHMARK(EventsStringLoad)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SalesStringLoad)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--load-child") == 0) return LoadChild(argv[2], false);
    if (argc == 3 && std::strcmp(argv[1], "--check-child") == 0) return LoadChild(argv[2], true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    return 0;
}
