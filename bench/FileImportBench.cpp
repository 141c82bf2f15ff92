// Drops onto a drop zone imported into a FILE pod with data and digests: 20,000 files of
// 1-64 KB in 200 folders, and two 500 MB files, each beside sha1sum and cp -r of the same
// files in the same run; the large drop also hashed only, beside sha1sum. The trees live in
// the temporary folder and go at the end.

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/objects/Pod.h"
#include "engine/storage/PodStorage.h"
#include "import_export/file_import/FileImporter.h"

namespace {

namespace fs = std::filesystem;

// Builds two trees of random files, then times importing each into a fresh pod and running shell
// commands over the same files. main makes the root folder first, since every path hangs off
// g_root, and MakeTrees must run before the benchmarks because it also sums g_smallBytes, which
// their rates use. ImportTree and Command share the same shape: the work is timed, the clean-up is
// not, and both report items and MB/s so that their results can be compared.
constexpr int kSmallFolders = 200;
// Spread evenly, this gives 100 files in each of the 200 folders.
constexpr int kSmallFiles = 20000;
constexpr uint64_t kLargeBytes = 500ULL * 1000 * 1000;

std::string g_root;  // the bench's own temporary folder
uint64_t g_smallBytes = 0;

std::string SmallTree() { return g_root + "/small"; }
std::string LargeTree() { return g_root + "/large"; }

// Writes in chunks of 1 MiB (131,072 words of 8 bytes), the last one cut to what is left:
// 500,000,000 bytes take 476 full chunks and one of 877,824 bytes. The whole chunk is refilled
// even for a small file, so the generator moves on by the same amount per chunk whatever the
// file's size.
void WriteRandom(const std::string& path, uint64_t bytes, std::mt19937_64& rng) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<uint64_t> chunk(1 << 17);
    while (bytes > 0) {
        for (uint64_t& w : chunk) w = rng();
        const uint64_t n = std::min<uint64_t>(bytes, chunk.size() * 8);
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
        bytes -= n;
    }
}

void MakeTrees() {
    // The fixed seed gives the same sizes and contents on each run of the same build, so results
    // can be compared between runs.
    std::mt19937_64 rng(20260101);
    // Both bounds are included: 1,024 to 65,536 bytes.
    std::uniform_int_distribution<uint64_t> size(1024, 64 * 1024);
    for (int f = 0; f < kSmallFolders; ++f) fs::create_directories(SmallTree() + "/d" + std::to_string(f));
    for (int i = 0; i < kSmallFiles; ++i) {
        const uint64_t n = size(rng);
        g_smallBytes += n;
        // Files are dealt out in turn: file 201 becomes d1/f201.dat.
        WriteRandom(SmallTree() + "/d" + std::to_string(i % kSmallFolders) + "/f" + std::to_string(i) + ".dat", n,
                    rng);
    }
    fs::create_directories(LargeTree());
    WriteRandom(LargeTree() + "/one.bin", kLargeBytes, rng);
    WriteRandom(LargeTree() + "/two.bin", kLargeBytes, rng);
    // The trees' own writeback would otherwise fall on whichever runs first: ours.
    ::sync();
}

// Keeps the import phase's own time, which leaves out the pod's flush.
class PhaseTimes : public FileImportListener {
public:
    // Each call replaces the value before it, so the last time reported is the one that counts;
    // without a call it stays 0.
    void ShowTiming(int ms) override { last = ms; }
    int last = 0;
};

// Imports one dropped folder into a new FILE pod; the pod is made and removed untimed.
void ImportTree(benchmark::State& state, const std::string& tree, uint64_t files, uint64_t bytes, bool copy = true) {
    const std::string podPath = g_root + "/pod.vb";
    double importMs = 0;
    for (auto _ : state) {
        // Making and opening the pod is left out of the time, up to the ResumeTiming just before
        // the run.
        state.PauseTiming();
        PodDescription description;
        description.kind = PodStorageKinds::File;
        description.path = podPath;
        description.blockCount = 4 * kBlocksPerGigabyte;
        auto pod = std::make_unique<Pod>(description, 0, 0, 1);
        if (!pod->Open()) {
            state.SkipWithError("the pod did not open");
            break;
        }
        FileImportDefinition zone;  // data copied and hashed, folder objects, all tags
        zone.copyDataStream = copy;
        FileImporter importer(pod.get(), "Bench", zone);
        state.ResumeTiming();
        PhaseTimes phases;
        importer.Run({tree}, &phases);
        state.PauseTiming();
        // Added up over the iterations here and turned into an average after the loop.
        importMs += phases.last;
        // A run that left files out would look faster than it is, so the count must match the
        // tree's: 20,000 or 2.
        if (importer.Counts().fileObjects != files) state.SkipWithError("not every file was imported");
        // The pod is released before its file is deleted, which frees the path for the next
        // iteration's pod.
        pod.reset();
        fs::remove(podPath);
        // The timer has to be running again when an iteration ends, because the benchmark loop
        // itself stops it after the last one.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files));
    // kIsRate divides the total by the elapsed time. MB is decimal: the large tree counts as 1,000
    // MB per iteration, so 2 seconds would show as 500 MB/s.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * bytes) / 1e6,
                                                benchmark::Counter::kIsRate);
    // The objects made, before the flush makes them durable.
    state.counters["import_ms"] = importMs / static_cast<double>(state.iterations());
}

void Command(benchmark::State& state, const std::string& command, const std::string& cleanup, uint64_t files,
             uint64_t bytes) {
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError(command.c_str());
        // Only the cp commands pass a folder here. It has to go before the next run, since cp -r
        // into an existing folder would put the tree inside it instead of creating it anew.
        if (!cleanup.empty()) {
            state.PauseTiming();
            std::error_code ec;
            fs::remove_all(cleanup, ec);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files));
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * bytes) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_ImportSmallFiles(benchmark::State& state) { ImportTree(state, SmallTree(), kSmallFiles, g_smallBytes); }
void BM_Sha1sumSmallFiles(benchmark::State& state) {
    // xargs packs many names into each sha1sum call, so the time holds few process starts rather
    // than 20,000.
    Command(state, "find '" + SmallTree() + "' -type f -print0 | xargs -0 sha1sum > /dev/null", "", kSmallFiles,
            g_smallBytes);
}
void BM_CopySmallFiles(benchmark::State& state) {
    Command(state, "cp -r '" + SmallTree() + "' '" + g_root + "/copy'", g_root + "/copy", kSmallFiles, g_smallBytes);
}
void BM_ImportLargeFiles(benchmark::State& state) { ImportTree(state, LargeTree(), 2, 2 * kLargeBytes); }
// The same without the copy: what the digest alone costs.
void BM_HashLargeFiles(benchmark::State& state) { ImportTree(state, LargeTree(), 2, 2 * kLargeBytes, false); }
void BM_Sha1sumLargeFiles(benchmark::State& state) {
    Command(state, "sha1sum '" + LargeTree() + "/one.bin' '" + LargeTree() + "/two.bin' > /dev/null", "", 2,
            2 * kLargeBytes);
}
void BM_CopyLargeFiles(benchmark::State& state) {
    Command(state, "cp -r '" + LargeTree() + "' '" + g_root + "/copy'", g_root + "/copy", 2, 2 * kLargeBytes);
}

}  // namespace

// One iteration per repetition: each of the three results is a single pass over the tree. Real
// time is needed because the work of the shell's child processes does not count as this process's
// CPU time.
BENCHMARK(BM_ImportSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Sha1sumSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_CopySmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ImportLargeFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_HashLargeFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Sha1sumLargeFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_CopyLargeFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // mkdtemp replaces the X's in place, hence the writable string, and creates the folder under a
    // unique name. If it fails, the program ends before anything has been written.
    std::string pattern = (fs::temp_directory_path() / "vbbench-fileimport-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    g_root = pattern;
    MakeTrees();
    RatioReporter reporter;
    reporter.AddPair("BM_ImportSmallFiles", "BM_Sha1sumSmallFiles");
    reporter.AddPair("BM_ImportSmallFiles", "BM_CopySmallFiles");
    reporter.AddPair("BM_ImportLargeFiles", "BM_Sha1sumLargeFiles");
    reporter.AddPair("BM_ImportLargeFiles", "BM_CopyLargeFiles");
    // Paired with sha1sum alone, since this import copies no data and cp would be no match for it.
    reporter.AddPair("BM_HashLargeFiles", "BM_Sha1sumLargeFiles");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    std::error_code ec;
    fs::remove_all(g_root, ec);
    benchmark::Shutdown();
    return 0;
}
