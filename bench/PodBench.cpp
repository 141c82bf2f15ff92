// Pod benchmarks, each beside its peer in the same run: storing 1M empty objects (entries
// only) against SQLite inserting 1M 64-byte rows keyed by ID in one transaction, and
// opening a FILE pod holding 1M objects against SQLite opening and counting those rows.
// Both sides run as a user would leave them: the pod's flush syncs its file, SQLite keeps
// its default journal and synchronous=FULL, so both end with the data on the device; each
// side's close is timed. Ratios are pod speed over SQLite speed.
// Beside them, the fixed cost of an open: an empty 1 GB FILE pod reopened by a fresh
// process, its CPU time and resident memory after the open minus before (the pod still open).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/Pod.h"
#include "engine/storage/BlockSize.h"
#include "engine/values/Random.h"

#include "ChildProcess.h"
#include "CpuTime.h"

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>

#include "SqliteObjectTable.h"
#define VB_BENCH_SQLITE 1
#endif

namespace {

constexpr int kObjects = 1000000;

std::string ScratchFolder() {
    static std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vbbench-pod-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        return std::string(made ? made : "");
    }();
    return folder;
}

PodDescription FilePod(const std::string& name) {
    PodDescription d;
    d.kind = PodStorageKinds::File;
    d.path = ScratchFolder() + "/" + name;
    d.blockCount = 4 * kBlocksPerGigabyte;
    return d;
}

// Adds n empty public objects (entries only); answers the number stored.
int AddEmptyObjects(Pod& pod, int n) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Public;
    spec.type = VorletTypes::File;
    spec.subtype = 1;
    int stored = 0;
    for (int i = 0; i < n; ++i) {
        auto handle = std::make_unique<Vorlet::FileVorlet>(spec);
        stored += pod.AddVorlet(handle.get(), true, false, false) ? 1 : 0;
    }
    return stored;
}

double bytesPerObject = 0;

void BM_Pod_AddEntries(benchmark::State& state) {
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PodDescription d = FilePod("add" + std::to_string(run++) + ".vb");
        std::filesystem::remove(d.path);
        auto pod = std::make_unique<Pod>(d, 0, 0, 1);
        if (!pod->Open()) {
            state.SkipWithError(pod->OpenError().c_str());
            return;
        }
        // Open synced the new pod's format untimed, as SQLite's CREATE TABLE is.
        uint64_t usedBefore = pod->GetUsedBlocks();
        state.ResumeTiming();
        int stored = AddEmptyObjects(*pod, kObjects);
        pod->Flush(false);
        state.PauseTiming();
        if (stored != kObjects) state.SkipWithError("objects refused");
        bytesPerObject = double(pod->GetUsedBlocks() - usedBefore) * kBlockSize / kObjects;
        state.ResumeTiming();
        pod.reset();  // its last flush syncs, as SQLite's close ends with the data on the device
        state.PauseTiming();
        std::filesystem::remove(d.path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.counters["bytes_per_object"] = bytesPerObject;
}

// A pod with 1M objects, made once and reopened by the open benchmark, and the public
// objects it then holds: a new pod holds some of its own.
uint64_t fullPodObjects = 0;
const PodDescription& FullPod() {
    static PodDescription d = [] {
        PodDescription full = FilePod("full.vb");
        std::filesystem::remove(full.path);
        Pod pod(full, 0, 0, 1);
        if (pod.Open()) {
            const uint64_t own = pod.GetVorletCount(0);
            fullPodObjects = own + static_cast<uint64_t>(AddEmptyObjects(pod, kObjects));
        }
        return full;
    }();
    return d;
}

void BM_Pod_OpenFull(benchmark::State& state) {
    const PodDescription& d = FullPod();
    {
        Pod warm(d, 0, 0, 1);  // brings the file into the page cache
        warm.Open();
    }
    uint64_t count = 0;
    for (auto _ : state) {
        auto pod = std::make_unique<Pod>(d, 0, 0, 1);
        if (!pod->Open()) {
            state.SkipWithError(pod->OpenError().c_str());
            return;
        }
        count = pod->GetVorletCount(0);
        pod.reset();
    }
    if (count != fullPodObjects || fullPodObjects < kObjects) state.SkipWithError("objects missing after reopen");
    state.SetItemsProcessed(state.iterations());
}

double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The fixed cost of an open: a new, empty 1 GB FILE pod, made and closed once, reopened by
// a fresh process of this program (so no memory of an earlier pod is reused), which prints
// its open's processor time (every thread) and resident memory after it minus before, the
// pod still open.
int ReopenEmptyInChild(const char* path) {
    PodDescription d;
    d.kind = PodStorageKinds::File;
    d.path = path;
    d.blockCount = kBlocksPerGigabyte;
    const double rssBefore = ResidentMiB();
    const double cpuBefore = ProcessCpuSeconds();
    Pod pod(d, 0, 0, 1);
    if (!pod.Open()) return 1;
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double rss = ResidentMiB() - rssBefore;
    std::printf("cpu_ms %.3f\nrss_mib %.3f\n", cpu * 1e3, rss);
    return 0;
}

void BM_Pod_ReopenEmpty(benchmark::State& state) {
    PodDescription d = FilePod("empty.vb");
    d.blockCount = kBlocksPerGigabyte;
    std::filesystem::remove(d.path);
    {
        Pod made(d, 0, 0, 1);
        if (!made.Open()) {
            state.SkipWithError(made.OpenError().c_str());
            return;
        }
    }
    double cpu = 0, worstCpu = 0, worstRss = 0;
    for (auto _ : state) {
        ChildRun run = RunChildCommand({SelfPath(), "--reopen-empty", d.path});
        double spent = -1, rss = -1;
        std::sscanf(run.output.c_str(), "cpu_ms %lf rss_mib %lf", &spent, &rss);
        if (!run.ok || spent < 0 || rss < 0) {
            state.SkipWithError("the reopening process failed");
            return;
        }
        cpu += spent;
        worstCpu = std::max(worstCpu, spent);
        worstRss = std::max(worstRss, rss);
    }
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
    state.counters["worst_cpu_ms"] = worstCpu;
    state.counters["worst_rss_mib"] = worstRss;
    std::filesystem::remove(d.path);
}

#ifdef VB_BENCH_SQLITE

void BM_Pod_AddEntries_SQLite(benchmark::State& state) {
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = ScratchFolder() + "/add" + std::to_string(run++) + ".sqlite";
        std::filesystem::remove(path);
        sqlite3* db = CreateSqlite(path);
        state.ResumeTiming();
        if (!db || !FillSqlite(db, kObjects)) state.SkipWithError("sqlite insert failed");
        state.PauseTiming();
        bytesPerObject = double(std::filesystem::file_size(path)) / kObjects;
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.counters["bytes_per_object"] = bytesPerObject;
}

void BM_Pod_OpenFull_SQLite(benchmark::State& state) {
    static std::string path = [] {
        std::string p = ScratchFolder() + "/full.sqlite";
        std::filesystem::remove(p);
        if (sqlite3* db = CreateSqlite(p)) FillSqlite(db, kObjects);
        return p;
    }();
    int64_t count = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT count(*) FROM objects", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            count = sqlite3_column_int64(stmt, 0);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    if (count != kObjects) state.SkipWithError("rows missing");
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Pod_AddEntries_SQLite)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pod_OpenFull_SQLite)->Iterations(5)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_Pod_AddEntries)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pod_OpenFull)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pod_ReopenEmpty)->Iterations(10)->Unit(benchmark::kMillisecond);

class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find('/'));
            auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end()) rates[name] = rate->second;
            auto bytes = run.counters.find("bytes_per_object");
            if (bytes != run.counters.end()) perObject[name] = bytes->second;
            seconds[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const char* key : {"cpu_ms", "worst_cpu_ms", "worst_rss_mib"}) {
                auto c = run.counters.find(key);
                if (c != run.counters.end()) figures[key] = c->second;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates, perObject, seconds, figures;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--reopen-empty") == 0) return ReopenEmptyInChild(argv[2]);
    benchmark::Initialize(&argc, argv);
    RateReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    std::printf("\n");
    auto get = [](const std::map<std::string, double>& m, const char* k) {
        auto it = m.find(k);
        return it == m.end() ? 0.0 : it->second;
    };
    double add = get(r.rates, "BM_Pod_AddEntries"), addPeer = get(r.rates, "BM_Pod_AddEntries_SQLite");
    if (add > 0) {
        std::printf("add 1M empty objects: %.0f k/s (goal >= 200 k/s: %s), %.1f bytes/object", add / 1e3,
                    add >= 200e3 ? "met" : "MISSED", get(r.perObject, "BM_Pod_AddEntries"));
        if (addPeer > 0)
            std::printf("; SQLite %.0f k/s, %.1f bytes/row; pod/SQLite = %.2f", addPeer / 1e3,
                        get(r.perObject, "BM_Pod_AddEntries_SQLite"), add / addPeer);
        std::printf("\n");
    }
    double open = get(r.seconds, "BM_Pod_OpenFull"), openPeer = get(r.seconds, "BM_Pod_OpenFull_SQLite");
    if (open > 0) {
        std::printf("open FILE pod of 1M objects, warm: %.3f s (goal < 1 s: %s)", open, open < 1 ? "met" : "MISSED");
        if (openPeer > 0) std::printf("; SQLite open + count %.3f s; pod/SQLite speed = %.2f", openPeer, openPeer / open);
        std::printf("\n");
    }
    if (r.figures.count("cpu_ms")) {
        const double cpu = get(r.figures, "cpu_ms"), worstCpu = get(r.figures, "worst_cpu_ms");
        const double rss = get(r.figures, "worst_rss_mib");
        std::printf("reopen empty 1 GB FILE pod by a fresh process: %.1f ms CPU (worst %.1f; goal <= 20: %s), "
                    "+%.1f MiB resident at most (goal <= 5: %s)\n",
                    cpu, worstCpu, cpu <= 20 ? "met" : "MISSED", rss, rss <= 5 ? "met" : "MISSED");
    }
    std::error_code ec;
    std::filesystem::remove_all(ScratchFolder(), ec);
    benchmark::Shutdown();
    return 0;
}
