// Writing stored files back to the file system through the export worker, beside `cp -r`
// of the original files in the same run: 20,000 small files, then two 500 MiB files, each
// exported under their original paths (goal: at most 1.5x cp's time, a ratio >= 0.67).
// Each run starts with its source out of the page cache and nothing left to write back.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "BenchRatio.h"
#include "CpuTime.h"
#include "engine/objects/Pod.h"
#include "engine/storage/BlockSize.h"
#include "engine/values/VorletKinds.h"
#include "import_export/file_import/FileImporter.h"
#include "import_export/object_export/ExportToFilesThread.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSmallFolders = 200;
constexpr int kSmallPerFolder = 100;  // 20,000 small files of 1 to 8 KiB
constexpr uint64_t kBigBytes = uint64_t{500} << 20;

std::string ScratchFolder() {
    static std::string folder = [] {
        // Beside the build, on the disk the pods live on; the system temp folder may be memory.
        std::string pattern = (fs::current_path() / "vbbench-objfiles-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        return std::string(made ? made : "");
    }();
    return folder;
}

uint64_t TagIdOf(DataType type, uint32_t number) { return (uint64_t{static_cast<uint8_t>(type)} << 32) | number; }

// The original files, a pod they were dropped into, and the File records of each kind.
struct Setup {
    std::unique_ptr<Pod> pod;
    std::vector<VorletRecord> small, big;
    uint64_t smallBytes = 0, bigBytes = 0;
    std::string error;
};

std::unique_ptr<Setup> setup;

Setup& World() {
    if (setup) return *setup;
    setup = std::make_unique<Setup>();
    Setup& s = *setup;
    const std::string src = ScratchFolder() + "/src";
    std::mt19937_64 rng(5);
    std::vector<char> bytes(1 << 20);
    for (int f = 0; f < kSmallFolders; ++f) {
        const std::string folder = src + "/small/d" + std::to_string(f);
        fs::create_directories(folder);
        for (int i = 0; i < kSmallPerFolder; ++i) {
            const size_t size = 1024 + rng() % (7 * 1024);
            for (size_t b = 0; b < size; ++b) bytes[b] = static_cast<char>(rng());
            std::ofstream(folder + "/f" + std::to_string(i) + ".txt", std::ios::binary).write(bytes.data(), size);
            s.smallBytes += size;
        }
    }
    fs::create_directories(src + "/big");
    for (int n = 0; n < 2; ++n) {
        std::ofstream out(src + "/big/b" + std::to_string(n) + ".txt", std::ios::binary);
        for (uint64_t done = 0; done < kBigBytes; done += bytes.size()) {
            for (size_t w = 0; w < bytes.size(); w += 8) {
                const uint64_t r = rng();
                std::memcpy(&bytes[w], &r, 8);
            }
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        s.bigBytes += kBigBytes;
    }

    PodDescription d;
    d.kind = PodStorageKinds::File;
    d.path = ScratchFolder() + "/files.vb";
    d.blockCount = 3 * kBlocksPerGigabyte;
    s.pod = std::make_unique<Pod>(d, 0, 0, 1);
    if (!s.pod->Open()) {
        s.error = "the pod cannot be opened: " + s.pod->OpenError();
        return s;
    }
    s.pod->AddTagDefinition(".fs.FileName", TagIdOf(DataType::STRING, FileSystemTags::FileName), true);
    s.pod->AddTagDefinition(".fs.FullPath", TagIdOf(DataType::STRING, FileSystemTags::FullPath), true);
    FileImportDefinition zone;
    zone.createSha1 = 0;
    FileImporter importer(s.pod.get(), "Bench", zone);
    importer.Run({src + "/small", src + "/big"}, nullptr);
    std::vector<VorletRecord> members, files;
    s.pod->GetSetRecords(importer.ImportListId(), members);
    s.pod->CollectExportRecords(members, files, VorletTypes::File);
    for (const VorletRecord& r : files) (r.blockCount * uint64_t{kBlockSize} >= kBigBytes ? s.big : s.small).push_back(r);
    if (s.small.size() != size_t{kSmallFolders} * kSmallPerFolder || s.big.size() != 2) {
        s.error = "the import made " + std::to_string(s.small.size()) + " small and " + std::to_string(s.big.size()) +
                  " big file objects";
    }
    return s;
}

std::string OutFolder() { return ScratchFolder() + "/out"; }

// An empty target, and nothing of the previous run still waiting to be written back:
// each run pays for its own writes only.
void Fresh(const std::string& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    ::sync();
}

// Both sides read their source from the disk: on a busy host the pod's pages, written once,
// are evicted long before the originals, which the import read again, so a warm run would
// compare a cold pod with warm originals.
void Evict(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void EvictTree(const std::string& root) {
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) Evict(e.path().string());
    }
}

// The CPU each run cost, beside the wall time: on a busy host the two say different things.
void ReportCpu(benchmark::State& state, double cpuSeconds) {
    const double n = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1.0;
    state.counters["cpu_ms"] = cpuSeconds / n * 1e3;
}

void RunExport(benchmark::State& state, const std::vector<VorletRecord>& rows, uint64_t bytes) {
    Setup& s = World();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    QMutex lock;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Fresh(OutFolder());
        Evict(ScratchFolder() + "/files.vb");
        const double cpuStart = ProcessCpuSeconds();
        state.ResumeTiming();
        ExportToFilesThread thread(nullptr, s.pod.get(), std::make_unique<ExportTotals>(), &lock, rows, OutFolder(),
                                   true, true, false);
        thread.start();
        thread.wait();
        cpu += ProcessCpuSeconds() - cpuStart;
        if (thread.Totals().exported != rows.size()) {
            state.SkipWithError("not every object was written");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    ReportCpu(state, cpu);
}

void RunCp(benchmark::State& state, const char* part, uint64_t bytes) {
    Setup& s = World();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const std::string source = ScratchFolder() + "/src/" + part;
    const std::string command = "cp -r '" + source + "' '" + OutFolder() + "/'";
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Fresh(OutFolder());
        EvictTree(source);
        const double cpuStart = ChildrenCpuSeconds();
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cp failed");
            return;
        }
        cpu += ChildrenCpuSeconds() - cpuStart;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    ReportCpu(state, cpu);
}

void BM_ExportSmallFiles(benchmark::State& state) { RunExport(state, World().small, World().smallBytes); }
void BM_ExportSmallFiles_CpR(benchmark::State& state) { RunCp(state, "small", World().smallBytes); }
void BM_ExportBigFiles(benchmark::State& state) { RunExport(state, World().big, World().bigBytes); }
void BM_ExportBigFiles_CpR(benchmark::State& state) { RunCp(state, "big", World().bigBytes); }

// Wall-clock rates: cp's work is done in a child process, outside this process's CPU time.
BENCHMARK(BM_ExportSmallFiles_CpR)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSmallFiles)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportBigFiles_CpR)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportBigFiles)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.AddPair("BM_ExportSmallFiles", "BM_ExportSmallFiles_CpR");
    reporter.AddPair("BM_ExportBigFiles", "BM_ExportBigFiles_CpR");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatios();
    for (const char* ours : {"BM_ExportSmallFiles", "BM_ExportBigFiles"}) {
        const double ratio = reporter.Ratio(ours, std::string(ours) + "_CpR");
        if (ratio > 0) {
            std::printf("%s: %.2fx cp -r's rate, %.2fx its time (goal <= 1.5x: %s)\n", ours, ratio, 1.0 / ratio,
                        1.0 / ratio <= 1.5 ? "met" : "MISSED");
        }
    }
    benchmark::Shutdown();
    // The pod closes before its folder goes; the scratch folder holds over 2 GB.
    setup.reset();
    std::error_code ec;
    fs::remove_all(ScratchFolder(), ec);
    return 0;
}
