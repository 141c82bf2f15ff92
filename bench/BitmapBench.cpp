// Bitmap allocation and whole-word set/clear, each beside a naive bit-by-bit scan over a
// std::vector<uint64_t> doing the same work. Prints the ratios at the end.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/BitmapBlockManager.h"
#include "tests/support/MemoryBlockOwner.h"

using namespace Vorlet;

namespace {

constexpr uint64_t kBits = 10'000'000;
constexpr int64_t kAllocations = 1'000'000;
constexpr int64_t kFirstFitAllocations = 100'000;  // the naive first fit rescans from 0 each time

std::map<std::string, double>& Figures() {
    static std::map<std::string, double> figures;
    return figures;
}

struct Run {
    uint64_t first, n;
};

// The peer: one bit at a time, no counts, no hints.
struct NaiveBitmap {
    std::vector<uint64_t> words = std::vector<uint64_t>((kBits + 63) / 64, ~0ULL);
    bool Get(uint64_t b) const { return (words[b / 64] >> (b % 64)) & 1; }
    void Put(uint64_t b, bool v) {
        if (v) words[b / 64] |= 1ULL << (b % 64);
        else words[b / 64] &= ~(1ULL << (b % 64));
    }
    void SetRange(uint64_t start, uint64_t n) { for (uint64_t b = start; b < start + n; ++b) Put(b, true); }
    void ClearRange(uint64_t start, uint64_t n) { for (uint64_t b = start; b < start + n; ++b) Put(b, false); }
    uint64_t FindSetRun(uint64_t n, uint64_t start) const {
        uint64_t length = 0;
        for (uint64_t b = start; b < kBits; ++b) {
            length = Get(b) ? length + 1 : 0;
            if (length == n) return b + 1 - n;
        }
        return kBitmapNotFound;
    }
};

struct ManagedBitmap {
    ManagedBitmap()
        : owner([](MemoryBlockOwner&, uint32_t index, uint8_t* data, bool) -> std::unique_ptr<VorletBlock> {
              return data ? std::make_unique<BitmapBlock>(index, data, kBitsPerBlock, false) : nullptr;
          }),
          manager(BlockManagerSpec{&owner, 0, 1, 1, 0}, 128, 1) {
        manager.SetBitCount(kBits);
    }
    void SetRange(uint64_t start, uint64_t n) { manager.SetRange(start, n); }
    void ClearRange(uint64_t start, uint64_t n) { manager.ClearRange(start, n); }
    uint64_t FindSetRun(uint64_t n, uint64_t start) { return manager.FindSetRun(n, start); }
    MemoryBlockOwner owner;
    BitmapBlockManager manager;
};

// Fills the map with runs of 1-64 bits, then frees a random half of them, so free space
// is scattered in short pieces. Returns the runs still allocated.
template <typename Map>
std::vector<Run> Fragment(Map& map, std::mt19937_64& rng) {
    std::vector<Run> runs;
    for (uint64_t at = 0; at < kBits;) {
        uint64_t n = std::min<uint64_t>(1 + rng() % 64, kBits - at);
        runs.push_back({at, n});
        at += n;
    }
    map.ClearRange(0, kBits);
    std::vector<Run> kept;
    for (const Run& r : runs) {
        if (rng() % 2) map.SetRange(r.first, r.n);
        else kept.push_back(r);
    }
    return kept;
}

// Each iteration allocates one run of 1-64 bits and frees one earlier allocation at
// random; only the allocation is timed. Next fit searches from the end of the last
// allocation (then from 0), first fit always from 0.
template <typename Map>
void Allocate(benchmark::State& state, bool nextFit) {
    Map map;
    std::mt19937_64 rng(42);
    std::vector<Run> live = Fragment(map, rng);
    uint64_t hint = 0, failed = 0;
    for (auto _ : state) {
        uint64_t n = 1 + rng() % 64;
        auto begin = std::chrono::steady_clock::now();
        uint64_t first = map.FindSetRun(n, hint);
        if (first == kBitmapNotFound && hint != 0) first = map.FindSetRun(n, 0);
        if (first != kBitmapNotFound) map.ClearRange(first, n);
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        if (first == kBitmapNotFound) {
            ++failed;
            continue;
        }
        live.push_back({first, n});
        hint = nextFit ? first + n : 0;
        size_t victim = rng() % live.size();
        map.SetRange(live[victim].first, live[victim].n);
        live[victim] = live.back();
        live.pop_back();
    }
    state.counters["failed"] = static_cast<double>(failed);
    state.SetItemsProcessed(state.iterations());
}

void BM_Allocate_BitmapManager(benchmark::State& state) { Allocate<ManagedBitmap>(state, true); }
void BM_Allocate_NaiveScan(benchmark::State& state) { Allocate<NaiveBitmap>(state, true); }
void BM_FirstFit_BitmapManager(benchmark::State& state) { Allocate<ManagedBitmap>(state, false); }
void BM_FirstFit_NaiveScan(benchmark::State& state) { Allocate<NaiveBitmap>(state, false); }

// Sets and clears almost the whole map (bit 0 and the last bit stay clear, so the
// word loop runs rather than a whole-map shortcut).
template <typename Map>
void SetClear(benchmark::State& state) {
    Map map;
    map.ClearRange(0, kBits);
    for (auto _ : state) {
        map.SetRange(1, kBits - 2);
        map.ClearRange(1, kBits - 2);
    }
    state.SetItemsProcessed(state.iterations() * 2 * static_cast<int64_t>(kBits - 2));
}

void BM_SetClearRange_BitmapManager(benchmark::State& state) { SetClear<ManagedBitmap>(state); }
void BM_SetClearRange_NaiveBits(benchmark::State& state) { SetClear<NaiveBitmap>(state); }

BENCHMARK(BM_Allocate_BitmapManager)->Iterations(kAllocations)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Allocate_NaiveScan)->Iterations(kAllocations)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstFit_BitmapManager)->Iterations(kFirstFitAllocations)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstFit_NaiveScan)->Iterations(kFirstFitAllocations)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetClearRange_BitmapManager)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetClearRange_NaiveBits)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration (and bit rate) for the closing ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            std::string name = run.benchmark_name();
            double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            if (name.find("Allocate_BitmapManager") != std::string::npos) Figures()["alloc-manager"] = seconds;
            if (name.find("Allocate_NaiveScan") != std::string::npos) Figures()["alloc-naive"] = seconds;
            if (name.find("FirstFit_BitmapManager") != std::string::npos) Figures()["firstfit-manager"] = seconds;
            if (name.find("FirstFit_NaiveScan") != std::string::npos) Figures()["firstfit-naive"] = seconds;
            if (name.find("SetClearRange_BitmapManager") != std::string::npos) Figures()["setclear-manager"] = seconds;
            if (name.find("SetClearRange_NaiveBits") != std::string::npos) Figures()["setclear-naive"] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    using Run = benchmark::BenchmarkReporter::Run;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& f = Figures();
    auto have = [&](const char* k) { return f.count(k) && f[k] > 0; };
    if (have("alloc-manager")) {
        std::printf("next-fit allocation: %.3f us per run (goal <= 5 us)", f["alloc-manager"] * 1e6);
        if (have("alloc-naive"))
            std::printf(", naive scan %.3f us, naive/manager = %.1fx", f["alloc-naive"] * 1e6,
                        f["alloc-naive"] / f["alloc-manager"]);
        std::printf("\n");
    }
    if (have("firstfit-manager")) {
        std::printf("first-fit allocation: %.3f us per run", f["firstfit-manager"] * 1e6);
        if (have("firstfit-naive"))
            std::printf(", naive scan %.3f us, naive/manager = %.1fx", f["firstfit-naive"] * 1e6,
                        f["firstfit-naive"] / f["firstfit-manager"]);
        std::printf("\n");
    }
    if (have("setclear-manager")) {
        double bits = 2.0 * (kBits - 2);
        std::printf("set/clear: %.2f Gbit/s (goal >= 1)", bits / f["setclear-manager"] / 1e9);
        if (have("setclear-naive"))
            std::printf(", naive %.2f Gbit/s, manager/naive = %.1fx", bits / f["setclear-naive"] / 1e9,
                        f["setclear-naive"] / f["setclear-manager"]);
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
