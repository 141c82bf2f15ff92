// Sync between two FILE pods of one domain: 100k objects new in the source and 10k changed
// there since they were carried over, replayed in batches of 1000 and made durable, against
// the raw floor of the same work: the same number of 4 KB blocks read from one file and
// written to another with pread/pwrite, then synced. Goal: >= 10k objects/s.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagManager.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/PodHeader.h"

namespace {

// Measures how fast one pod takes over another's changes. Each round makes a source and a target
// pod, carries a base set across, then adds and changes objects in the source, all with the clock
// stopped; only replaying the resulting lists and flushing the target is timed. ChangesSince moves
// a stamp forward so that the second listing leaves out what the first one carried. The raw peer
// copies as many blocks between two plain files.
constexpr int kNew = 100000;
constexpr int kChanged = 10000;
constexpr uint64_t kBatch = 1000;

// The folder is made on the first call and its path kept for the process, so a later call does not
// make it again if it has been deleted.
std::string ScratchFolder() {
    static std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vbbench-sync-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        return std::string(made ? made : "");
    }();
    return folder;
}

PodDescription FilePod(const std::string& name) {
    PodDescription d;
    d.kind = PodStorageKinds::File;
    d.path = ScratchFolder() + "/" + name;
    d.blockCount = 2 * kBlocksPerGigabyte;
    // Removes a file left under this name, so that the pod starts from nothing.
    std::filesystem::remove(d.path);
    return d;
}

// One block of content, 1..4095 bytes of it used: each change writes new bytes, which
// stamps a file object as modified whether or not its size moves (a few keep theirs).
bool WriteFile(Vorlet::Vorlet& file, uint32_t seed, std::vector<uint8_t>& block) {
    // Sets every eighth byte and leaves the others. Object i is first written with seed i and
    // changed with 7i + 3; the seeds differ by 6i + 3, which is odd, so the low byte differs every
    // time.
    for (size_t i = 0; i < block.size(); i += 8) block[i] = static_cast<uint8_t>(seed + i);
    if (!file.Open(Vorlet::Vorlet::kWrite, 0) || file.WriteBlocks(0, 1, block.data()) != 1) return false;
    // Seed 4094 gives 4095 bytes and seed 4095 starts again at 1. Object 682 keeps its size when
    // changed: seeds 682 and 4777 both give 683.
    return file.SetSizeInBytes(1 + seed % (kBlockSize - 1));
}

// Returns the new object's ID, or 0 if adding or writing failed. The object here is released on
// return; later changes fetch it again by ID.
VorletID AddFile(Pod& pod, uint32_t seed, std::vector<uint8_t>& block) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Public;
    spec.type = VorletTypes::File;
    spec.subtype = 2;
    auto file = std::make_unique<Vorlet::FileVorlet>(spec);
    file->AdoptTags(pod.Tags()->NewTagList(0));
    // The object joins the pod before its content is written; the || skips the write if adding
    // failed.
    if (!pod.AddVorlet(file.get(), true, false, true) || !WriteFile(*file, seed, block)) return 0;
    return file->Id();
}

struct Lists {
    std::vector<VorletRecord> created, modified, deleted;
};

// lastSync is both input and output: the listing starts there, and the upper bound replaces it, so
// the next call begins where this one ended.
Lists ChangesSince(Pod& source, uint64_t& lastSync) {
    source.Flush(false);
    // Read once, after the flush, so that the three class queries share one upper bound.
    const uint64_t to = source.NextEventStamp();
    Lists l;
    for (uint8_t c = 0; c <= 2; ++c) source.GetChangesSince(c, l.created, l.modified, l.deleted, lastSync, to);
    lastSync = to;
    return l;
}

// Repeats with the same lists until SyncFrom reports 0. With full batches, 10000 objects take ten
// calls and an eleventh that ends the loop.
uint64_t SyncAll(Pod& target, Pod& source, Lists& l) {
    uint64_t total = 0;
    while (uint64_t n = target.SyncFrom(&source, l.created, l.modified, &l.deleted, kBatch)) total += n;
    return total;
}

void BM_Sync_NewAndChanged(benchmark::State& state) {
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto a = std::make_unique<Pod>(FilePod("a" + std::to_string(run) + ".vb"), 0, 0, 1);
        if (!a->Open()) return state.SkipWithError(a->OpenError().c_str());
        // The target is given the source's domain ID, so the source must already be open for its
        // header to be read.
        auto b = std::make_unique<Pod>(FilePod("b" + std::to_string(run) + ".vb"), 0, a->Header()->DomainId(), 2);
        if (!b->Open()) return state.SkipWithError(b->OpenError().c_str());
        ++run;
        std::vector<uint8_t> block(kBlockSize, 0);
        uint64_t lastSync = 0;
        a->Flush(false);
        // Taken before the first object is added, so the first listing covers the base objects and
        // nothing older.
        lastSync = a->NextEventStamp();
        std::vector<VorletID> base;
        for (int i = 0; i < kChanged; ++i) base.push_back(AddFile(*a, static_cast<uint32_t>(i), block));
        Lists first = ChangesSince(*a, lastSync);
        if (SyncAll(*b, *a, first) != kChanged) return state.SkipWithError("base copy incomplete");
        b->Flush(false);
        // Seeds go on from 10000, after those of the base objects.
        for (int i = 0; i < kNew; ++i) AddFile(*a, static_cast<uint32_t>(kChanged + i), block);
        for (int i = 0; i < kChanged; ++i) {
            std::unique_ptr<Vorlet::Vorlet> file = a->GetVorlet(base[i], 0, 0);
            if (!file || !WriteFile(*file, static_cast<uint32_t>(7 * i + 3), block))
                return state.SkipWithError("change failed");
        }
        // lastSync now stands after the base copy, so this should list 100000 new and 10000
        // changed objects; the count is checked after the timing.
        Lists lists = ChangesSince(*a, lastSync);
        state.ResumeTiming();

        const uint64_t synced = SyncAll(*b, *a, lists);
        // Inside the timed part, because the goal covers durable objects; the peer ends with
        // fdatasync for the same reason.
        b->Flush(false);

        state.PauseTiming();
        if (synced != kNew + kChanged) return state.SkipWithError("sync incomplete");
        // Both pods are closed before their files are deleted. The folder is then created again,
        // since ScratchFolder will not do so for the next round.
        b.reset();
        a.reset();
        std::error_code ec;
        std::filesystem::remove_all(ScratchFolder(), ec);
        std::filesystem::create_directories(ScratchFolder(), ec);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kNew + kChanged));
}

// The same blocks moved by the operating system alone.
void BM_Sync_RawBlockCopy(benchmark::State& state) {
    const int count = kNew + kChanged;
    const std::string from = ScratchFolder() + "/raw-from", to = ScratchFolder() + "/raw-to";
    std::vector<uint8_t> block(kBlockSize, 0x5A);
    for (auto _ : state) {
        state.PauseTiming();
        int in = ::open(from.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        for (int i = 0; i < count && in >= 0; ++i)
            if (::pwrite(in, block.data(), kBlockSize, off_t{i} * kBlockSize) != static_cast<ssize_t>(kBlockSize))
                return state.SkipWithError("write failed");
        // Syncs the source before the clock starts, so its write-back does not fall into the timed
        // copy.
        if (in >= 0) ::fdatasync(in);
        int out = ::open(to.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0) return state.SkipWithError("open failed");
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            // The last block, 109999, lies at byte 450555904.
            const off_t at = off_t{i} * kBlockSize;
            if (::pread(in, block.data(), kBlockSize, at) != static_cast<ssize_t>(kBlockSize) ||
                ::pwrite(out, block.data(), kBlockSize, at) != static_cast<ssize_t>(kBlockSize))
                return state.SkipWithError("copy failed");
        }
        ::fdatasync(out);
        state.PauseTiming();
        ::close(in);
        ::close(out);
        state.ResumeTiming();
    }
    std::filesystem::remove(from);
    std::filesystem::remove(to);
    state.SetItemsProcessed(state.iterations() * count);
}

// A fixed count, since the untimed setup of each round is far longer than a self-chosen iteration
// count would allow for.
BENCHMARK(BM_Sync_RawBlockCopy)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sync_NewAndChanged)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.AddPair("BM_Sync_NewAndChanged", "BM_Sync_RawBlockCopy");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatios();
    // The goal line is left out unless there is a positive rate to judge.
    const double rate = reporter.Rate("BM_Sync_NewAndChanged");
    if (rate > 0)
        std::printf("sync of 100k new and 10k changed objects: %.1f k objects/s (goal >= 10 k/s: %s)\n", rate / 1e3,
                    rate >= 10e3 ? "met" : "MISSED");
    std::error_code ec;
    std::filesystem::remove_all(ScratchFolder(), ec);
    benchmark::Shutdown();
    return 0;
}
