// Bitmap allocation and whole-word set/clear, each beside a plain std::vector<uint64_t>
// worked a word at a time (runs found by counting trailing zeros) doing the same work.
// Prints the rates against their goals and the ratios (manager speed over peer speed).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/storage/BitmapBlockManager.h"
#include "tests/support/MemoryBlockOwner.h"

using namespace Vorlet;

namespace {

constexpr uint64_t kBits = 10'000'000;
constexpr int64_t kAllocations = 1'000'000;
constexpr int64_t kFirstFitAllocations = 100'000;  // the naive first fit rescans from 0 each time

struct Run {
    uint64_t first, n;
};

// Index of the lowest set bit of a non-zero word without compiler builtins: the lowest bit
// times a de Bruijn sequence leaves a distinct 6-bit pattern in the top bits.
constexpr uint64_t kDeBruijn = 0x03F79D71B4CB0A89ULL;
struct TrailingZeroTable {
    uint8_t index[64] = {};
    constexpr TrailingZeroTable() {
        for (int i = 0; i < 64; ++i) index[((uint64_t{1} << i) * kDeBruijn) >> 58] = static_cast<uint8_t>(i);
    }
};
constexpr TrailingZeroTable kTrailingZeros;
inline unsigned TrailingZeros(uint64_t word) { return kTrailingZeros.index[((word & (0 - word)) * kDeBruijn) >> 58]; }

// The peer: a plain word array, ranges set and cleared a word at a time, runs found by
// skipping whole words and counting trailing zeros; no counts, no hints.
struct WordBitmap {
    std::vector<uint64_t> words = std::vector<uint64_t>((kBits + 63) / 64, ~0ULL);

    // Bits [first, first + n) set or cleared, a word at a time.
    void Put(uint64_t first, uint64_t n, bool value) {
        const uint64_t end = first + n;
        while (first < end) {
            const uint64_t w = first / 64, lo = first % 64, hi = std::min<uint64_t>(64, end - w * 64);
            const uint64_t mask = (hi == 64 ? ~0ULL : (uint64_t{1} << hi) - 1) & (~0ULL << lo);
            if (value) words[w] |= mask;
            else words[w] &= ~mask;
            first = w * 64 + hi;
        }
    }
    void SetRange(uint64_t start, uint64_t n) { Put(start, n, true); }
    void ClearRange(uint64_t start, uint64_t n) { Put(start, n, false); }

    // The first bit at or after from that holds value; kBits when none.
    uint64_t Next(uint64_t from, bool value) const {
        if (from >= kBits) return kBits;
        size_t w = from / 64;
        uint64_t word = (value ? words[w] : ~words[w]) & (~0ULL << (from % 64));
        while (word == 0) {
            if (++w == words.size()) return kBits;
            word = value ? words[w] : ~words[w];
        }
        return std::min<uint64_t>(kBits, w * 64 + TrailingZeros(word));
    }
    uint64_t FindSetRun(uint64_t n, uint64_t start) const {
        for (uint64_t first = Next(start, true); first < kBits;) {
            const uint64_t end = Next(first, false);
            if (end - first >= n) return first;
            first = Next(end, true);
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
void BM_Allocate_WordScan(benchmark::State& state) { Allocate<WordBitmap>(state, true); }
void BM_FirstFit_BitmapManager(benchmark::State& state) { Allocate<ManagedBitmap>(state, false); }
void BM_FirstFit_WordScan(benchmark::State& state) { Allocate<WordBitmap>(state, false); }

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
void BM_SetClearRange_WordLoop(benchmark::State& state) { SetClear<WordBitmap>(state); }

BENCHMARK(BM_Allocate_BitmapManager)->Iterations(kAllocations)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Allocate_WordScan)->Iterations(kAllocations)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstFit_BitmapManager)->Iterations(kFirstFitAllocations)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstFit_WordScan)->Iterations(kFirstFitAllocations)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetClearRange_BitmapManager)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetClearRange_WordLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.AddPair("BM_Allocate_BitmapManager", "BM_Allocate_WordScan");
    reporter.AddPair("BM_FirstFit_BitmapManager", "BM_FirstFit_WordScan");
    reporter.AddPair("BM_SetClearRange_BitmapManager", "BM_SetClearRange_WordLoop");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    const double alloc = reporter.Rate("BM_Allocate_BitmapManager");
    if (alloc > 0) std::printf("next-fit allocation: %.3f us per run (goal <= 5 us)\n", 1e6 / alloc);
    const double firstFit = reporter.Rate("BM_FirstFit_BitmapManager");
    if (firstFit > 0) std::printf("first-fit allocation: %.3f us per run\n", 1e6 / firstFit);
    const double bits = reporter.Rate("BM_SetClearRange_BitmapManager");
    if (bits > 0) std::printf("set/clear: %.2f Gbit/s (goal >= 1)\n", bits / 1e9);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
