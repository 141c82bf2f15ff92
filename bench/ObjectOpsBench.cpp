// Object operations beside their peers in the same run: cloning a 1 GB file object with
// its blocks (and flushing the pod, which syncs it) against `cp` of a 1 GB file on the same
// disk followed by `sync` of the copy, so both end with the data on the device. Both
// sources were written just before and are warm in the page cache. The ratio is clone
// speed over cp speed (goal >= 0.7).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/objects/Pod.h"
#include "engine/storage/BlockSize.h"

namespace {

constexpr uint32_t kObjectBlocks = 262144;  // 1 GiB
// 262,144 blocks divide into exactly 512 runs of 512, so the fill loop has no partial run at the
// end.
constexpr uint32_t kRunBlocks = 512;
// Widened before multiplying, so the product is computed in 64 bits.
constexpr int64_t kBytes = int64_t{kObjectBlocks} * kBlockSize;

std::string ScratchFolder() {
    static std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vbbench-objops-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        return std::string(made ? made : "");
    }();
    return folder;
}

// Fills the run in 8-byte words that depend on both the run's first block and the offset. The
// first word is 0 for block 0 and 512 << 20 for block 512, so runs differ from each other. The
// buffer size must be a multiple of 8, or the last copy would write past its end.
void FillRun(std::vector<uint8_t>& run, uint32_t first) {
    for (size_t i = 0; i < run.size(); i += 8) {
        const uint64_t word = (uint64_t{first} << 20) ^ (i * 0x9E3779B97F4A7C15ULL);
        std::memcpy(run.data() + i, &word, 8);
    }
}

// One pod holding one 1 GB file object, made once for every run.
struct Fixture {
    std::unique_ptr<Pod> pod;
    VorletID source = 0;
    std::string plainFile;
    // Non-empty when a setup step failed; both benchmarks check it first and skip themselves with
    // this text.
    std::string error;

    Fixture() {
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = ScratchFolder() + "/objects.vb";
        // Leaves room for the 1 GB source and one clone beside it; the benchmark deletes each
        // clone before making the next.
        d.blockCount = 3 * kBlocksPerGigabyte;
        pod = std::make_unique<Pod>(d, 0, 0, 1);
        if (!pod->Open()) {
            error = pod->OpenError();
            return;
        }
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Public;
        spec.type = VorletTypes::File;
        spec.subtype = 2;
        auto file = std::make_unique<Vorlet::FileVorlet>(spec);
        // The order matters: the object is added to the pod, then opened for writing, then sized,
        // and the first step that fails stops the rest.
        if (!pod->AddVorlet(file.get(), true, true, true) || !file->Open(Vorlet::Vorlet::kReadWrite, 0) ||
            file->SetSizeInBlocks(kObjectBlocks) != kObjectBlocks) {
            error = "the source object was not made";
            return;
        }
        plainFile = ScratchFolder() + "/plain.bin";
        int fd = ::open(plainFile.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        std::vector<uint8_t> run(size_t{kRunBlocks} * kBlockSize);
        for (uint32_t first = 0; first < kObjectBlocks; first += kRunBlocks) {
            FillRun(run, first);
            // The same buffer goes to the object and to the plain file at the same offset, so
            // clone and cp work on identical bytes.
            if (file->WriteBlocks(first, kRunBlocks, run.data()) != kRunBlocks ||
                ::pwrite(fd, run.data(), run.size(), off_t{first} * kBlockSize) != static_cast<ssize_t>(run.size())) {
                error = "writing the sources failed";
                break;
            }
        }
        ::fsync(fd);
        ::close(fd);
        // The id is taken while the object still exists; from here on the source is reached only
        // through it.
        source = file->Id();
        file.reset();
        // Writes out the source now, so that the first timed flush doesn't have to.
        pod->Flush(false);
    }
};

Fixture& Shared() {
    // The first benchmark to run builds the fixture here, before its timed loop, and the second
    // reuses it.
    static Fixture fixture;
    return fixture;
}

void BM_CloneFileObject(benchmark::State& state) {
    Fixture& f = Shared();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    for (auto _ : state) {
        VorletID clone = f.pod->CloneVorletById(f.source, true, false, nullptr);
        // Timed on purpose, as the counterpart of the sync after cp.
        f.pod->Flush(false);
        state.PauseTiming();
        if (clone == 0 || f.pod->GetVorletSize(clone) != kObjectBlocks) {
            state.SkipWithError("the clone was not made");
            return;
        }
        // Deleting the clone and flushing that deletion stay off the clock, so each iteration
        // starts with the space free and no leftover writes to pay for.
        f.pod->DeleteVorlet(clone, false);
        f.pod->Flush(false);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_CopyFile_cp(benchmark::State& state) {
    Fixture& f = Shared();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    const std::string copy = ScratchFolder() + "/copy.bin";
    // The && makes a failed cp or a failed sync give a non-zero status, which ends the benchmark
    // with an error.
    const std::string command = "cp '" + f.plainFile + "' '" + copy + "' && sync '" + copy + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cp failed");
            return;
        }
        state.PauseTiming();
        // Each cp thus creates a new file rather than overwriting the previous copy.
        std::filesystem::remove(copy);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

BENCHMARK(BM_CloneFileObject)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// cp works in a child process, whose CPU time this process's clock would miss, so both sides are
// rated by wall time.
BENCHMARK(BM_CopyFile_cp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.AddPair("BM_CloneFileObject", "BM_CopyFile_cp");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ratio = reporter.Ratio("BM_CloneFileObject", "BM_CopyFile_cp");
    std::printf("\n");
    reporter.PrintRatios();
    // The ratio compares rates, so higher is better: cloning at 2.0 GB/s against cp at 2.5 gives
    // 0.80 and meets the goal.
    if (ratio > 0) std::printf("clone of a 1 GB file object / cp: %.2f (goal >= 0.7: %s)\n", ratio, ratio >= 0.7 ? "met" : "MISSED");
    // The fixture is static and would outlive main, so the pod is closed by hand before its folder
    // is removed.
    Shared().pod.reset();
    std::error_code ec;
    std::filesystem::remove_all(ScratchFolder(), ec);
    benchmark::Shutdown();
    return 0;
}
