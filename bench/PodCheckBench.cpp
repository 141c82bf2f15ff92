// Pod check and export benchmarks, each beside its peer in the same run: exporting a 1 GB
// file object against `cp` of a 1 GB file on the same disk (goal >= 0.7x cp's rate), and
// the whole-pod integrity check of a pod holding 1M objects, warm (goal >= 50k objects/s),
// beside SQLite's integrity_check over the same 1M 64-byte rows where SQLite is present.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/objects/Pod.h"
#include "engine/objects/PodExport.h"
#include "engine/objects/TagManager.h"
#include "engine/storage/BlockSize.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/Random.h"

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>

#include "SqliteObjectTable.h"
#define VB_BENCH_SQLITE 1
#endif

namespace {

// Must stay a multiple of kWriteRun, since the writing loop in Export steps by whole runs: 262144
// / 1024 = 256 writes.
constexpr uint32_t kFileBlocks = 262144;  // 1 GiB
constexpr uint32_t kWriteRun = 1024;
constexpr int kObjects = 1000000;

// The folder is made on the first call and its name is kept in a static, so the pods, the plain
// file, the copies and the clean-up in main all use the same path. An empty string means mkdtemp
// failed.
std::string ScratchFolder() {
    static std::string folder = [] {
        // Beside the build, on the disk the pods live on; the system temp folder may be memory.
        std::string pattern = (std::filesystem::current_path() / "vbbench-check-XXXXXX").string();
        // mkdtemp overwrites the X's in pattern's own buffer and returns a pointer into it, so the
        // name is copied into a new string before pattern goes out of scope.
        char* made = ::mkdtemp(pattern.data());
        return std::string(made ? made : "");
    }();
    return folder;
}


PodDescription FilePod(const std::string& name, uint64_t blocks) {
    PodDescription d;
    d.kind = PodStorageKinds::File;
    d.path = ScratchFolder() + "/" + name;
    d.blockCount = blocks;
    return d;
}

// One pod holding one 1 GiB file object of random bytes, and a plain 1 GiB file with the
// same bytes for cp; made once.
struct ExportSetup {
    // The benchmarks read the outcome from the fields: id 0 means no object to export, and an
    // empty plainFile means nothing for cp to copy.
    std::unique_ptr<Pod> pod;
    VorletID id = 0;
    std::string plainFile;
};

// Both pods sit at namespace scope rather than in function statics, so main can close them before
// it removes the folder that holds their files.
std::unique_ptr<ExportSetup> exportSetup;
std::unique_ptr<Pod> fullPod;

// The setup is stored even when a step in the lambda returns early, so a failed build is not tried
// again; later callers get the same half-filled ExportSetup and must look at its fields.
ExportSetup& Export() {
    if (exportSetup) return *exportSetup;
    exportSetup = std::make_unique<ExportSetup>([] {
        ExportSetup e;
        PodDescription d = FilePod("export.vb", 5 * kBlocksPerGigabyte);
        e.pod = std::make_unique<Pod>(d, 0, 0, 1);
        if (!e.pod->Open()) return e;
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Public;
        spec.type = VorletTypes::File;
        spec.subtype = FileSubtypes::Document;
        auto v = std::make_unique<Vorlet::FileVorlet>(spec);
        v->AdoptTags(e.pod->Tags()->NewTagList(0));
        if (!e.pod->AddVorlet(v.get(), true, false, true) || !v->Open(Vorlet::Vorlet::kWrite, 0)) return e;
        e.plainFile = ScratchFolder() + "/plain.bin";
        std::FILE* plain = std::fopen(e.plainFile.c_str(), "wb");
        // The fixed seed gives the same bytes in each run of the program, so the data does not
        // vary between measurements.
        std::mt19937_64 rng(3);
        // One run of blocks as 64-bit words: at 4096 bytes a block (1 GiB / 262144), 1024 * 4096 /
        // 8 = 524288 words, or 4 MiB per write.
        std::vector<uint64_t> run(size_t{kWriteRun} * kBlockSize / 8);
        for (uint32_t done = 0; done < kFileBlocks && plain; done += kWriteRun) {
            for (auto& w : run) w = rng();
            // The object and the plain file are filled from the same buffer, which keeps their
            // contents equal. A short write leaves the lambda before id is set, and BM_ExportFile
            // then skips.
            if (v->WriteBlocks(done, kWriteRun, run.data()) != kWriteRun) return e;
            std::fwrite(run.data(), 1, run.size() * 8, plain);
        }
        if (plain) std::fclose(plain);
        v->Close();
        e.id = v->Id();
        e.pod->Flush(false);
        return e;
    }());
    return *exportSetup;
}

void BM_ExportFile(benchmark::State& state) {
    ExportSetup& e = Export();
    if (e.id == 0) {
        state.SkipWithError("the 1 GiB file object could not be made");
        return;
    }
    const std::string out = ScratchFolder() + "/out";
    std::filesystem::create_directory(out);
    // The handle is fetched once, outside the timed loop, so the rate covers the export alone and
    // not the lookup.
    std::unique_ptr<Vorlet::Vorlet> v = e.pod->GetVorlet(e.id, 0, 0);
    for (auto _ : state) {
        Platform::Status why;
        if (!ExportVorletToFile(v.get(), out, false, false, nullptr, &why)) {
            state.SkipWithError(why.Message().c_str());
            return;
        }
        // Emptying the folder is kept off the clock, and each pass exports into an empty folder
        // instead of meeting the file left by the pass before.
        state.PauseTiming();
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        state.ResumeTiming();
    }
    // Counts 1 GiB for each pass, the same formula as in BM_ExportFile_Cp, so the ratio of the two
    // byte rates is a ratio of times.
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileBlocks * int64_t{kBlockSize});
}

void BM_ExportFile_Cp(benchmark::State& state) {
    ExportSetup& e = Export();
    if (e.plainFile.empty()) {
        state.SkipWithError("the plain file could not be made");
        return;
    }
    const std::string target = ScratchFolder() + "/copy.bin";
    // The single quotes keep a working folder with spaces in its path as one argument for the
    // shell.
    const std::string command = "cp '" + e.plainFile + "' '" + target + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cp failed");
            return;
        }
        state.PauseTiming();
        // With the copy gone, cp creates a new file in each pass rather than overwriting an
        // existing one.
        std::filesystem::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileBlocks * int64_t{kBlockSize});
}

// A pod holding 1M empty public objects, made once and kept open.
Pod* FullPod() {
    // Unlike Export, a failed build leaves fullPod null, so the next call would try again.
    if (fullPod) return fullPod.get();
    fullPod = [] {
        PodDescription d = FilePod("full.vb", 4 * kBlocksPerGigabyte);
        auto p = std::make_unique<Pod>(d, 0, 0, 1);
        if (!p->Open()) {
            std::fprintf(stderr, "%s\n", p->OpenError().c_str());
            return std::unique_ptr<Pod>();
        }
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Public;
        spec.type = VorletTypes::File;
        spec.subtype = FileSubtypes::Document;
        for (int i = 0; i < kObjects; ++i) {
            auto handle = std::make_unique<Vorlet::FileVorlet>(spec);
            // The result is not looked at here; BM_CheckPod compares the pod's count of public
            // objects with kObjects before it measures.
            p->AddVorlet(handle.get(), true, false, false);
        }
        p->Flush(false);
        return p;
    }();
    return fullPod.get();
}

void BM_CheckPod(benchmark::State& state) {
    Pod* pod = FullPod();
    if (!pod || pod->GetVorletCount(0) < uint64_t{kObjects}) {
        if (pod) std::fprintf(stderr, "public objects: %llu\n", (unsigned long long)pod->GetVorletCount(0));
        state.SkipWithError("the pod of 1M objects could not be made");
        return;
    }
    IntegrityReport warm;
    // An untimed first check, so the timed passes find the pod warm; its result is not used.
    pod->CheckIntegrity(&warm);
    for (auto _ : state) {
        // A fresh report for each pass, so text from one check does not pile up in the next.
        IntegrityReport report;
        if (!pod->CheckIntegrity(&report)) {
            state.SkipWithError(("the check failed: " + report.text.substr(0, 300)).c_str());
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

#ifdef VB_BENCH_SQLITE
void BM_CheckPod_SqliteIntegrityCheck(benchmark::State& state) {
    // Filled once and kept as a path; an empty path records a failed fill, and later calls skip
    // without trying again.
    static std::string path = [] {
        std::string p = ScratchFolder() + "/full.sqlite";
        sqlite3* db = CreateSqlite(p);
        return db && FillSqlite(db, kObjects) ? p : std::string();
    }();
    if (path.empty()) {
        state.SkipWithError("sqlite fill failed");
        return;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        state.SkipWithError("sqlite open failed");
        return;
    }
    Exec(db, "PRAGMA integrity_check");  // warm, as the pod's check is
    for (auto _ : state) {
        if (!Exec(db, "PRAGMA integrity_check")) state.SkipWithError("integrity_check failed");
    }
    sqlite3_close(db);
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_CheckPod_SqliteIntegrityCheck)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

// Wall-clock rates: cp's work is done in a child process, outside this process's CPU time.
BENCHMARK(BM_ExportFile_Cp)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
// Iterations(3) fixes the number of passes, so the library does not choose its own count for work
// that moves 1 GiB each time.
BENCHMARK(BM_ExportFile)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckPod)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // These names tie a benchmark to its peer and must follow the function names registered above.
    reporter.AddPair("BM_ExportFile", "BM_ExportFile_Cp");
    reporter.AddPair("BM_CheckPod", "BM_CheckPod_SqliteIntegrityCheck");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatios();
    // A ratio of 0.7 means the export may take up to 1 / 0.7, about 1.43 times as long as cp. The
    // line is printed only for a positive ratio.
    const double exportRatio = reporter.Ratio("BM_ExportFile", "BM_ExportFile_Cp");
    if (exportRatio > 0) {
        std::printf("export of 1 GiB: %.2fx cp (goal >= 0.7x: %s)\n", exportRatio,
                    exportRatio >= 0.7 ? "met" : "MISSED");
    }
    // Rate is in objects per second, as set by SetItemsProcessed; at the goal of 50e3 one check of
    // 1M objects takes 20 seconds. A missed goal changes the printed word, not the exit code.
    const double check = reporter.Rate("BM_CheckPod");
    if (check > 0) {
        std::printf("check of 1M objects: %.0f k objects/s warm (goal >= 50 k/s: %s)\n", check / 1e3,
                    check >= 50e3 ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    // The pods close before their folder goes.
    exportSetup.reset();
    fullPod.reset();
    // The error_code overload reports a failed removal without throwing, so leftovers do not turn
    // a finished run into a crash.
    std::error_code ec;
    std::filesystem::remove_all(ScratchFolder(), ec);
    return 0;
}
