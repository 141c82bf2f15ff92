// Block allocation through the space manager (bitmap objects, its mutex, growth reserve
// bookkeeping) beside the bare bitmap search it is built on, both first fit over the same
// scattered free space. Prints allocations per second and the ratio at the end.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/objects/BitmapVorlet.h"
#include "engine/objects/SpaceManager.h"

using namespace Vorlet;

namespace {

constexpr uint64_t kCapacity = 10'000'000;
constexpr int64_t kAllocations = 1'000'000;

std::map<std::string, double>& Figures() {
    static std::map<std::string, double> figures;
    return figures;
}

std::unique_ptr<BitmapVorlet> NewBitmap(uint64_t bits, uint32_t initial) {
    VorletSpec spec;
    spec.vorletClass = VorletClasses::System;
    spec.type = 0x0002;
    spec.subtype = UtilitySubtypes::Bitmap;
    spec.bitCount = bits;
    spec.initialBit = initial;
    return std::make_unique<BitmapVorlet>(spec);
}

struct ThroughManager {
    ThroughManager() : freeMap(NewBitmap(kCapacity, 1)), reserved(NewBitmap(kCapacity, 0)),
                       manager(kCapacity, freeMap.get(), reserved.get()) {}
    bool Take(uint32_t n, Extent* run) {
        std::vector<Extent> out;
        if (!manager.Allocate(n, out, 0, 0)) return false;
        *run = out[0];
        return true;
    }
    void Give(Extent run) { manager.FreeExtents(&run); }
    std::unique_ptr<BitmapVorlet> freeMap, reserved;
    SpaceManager manager;
};

// The peer: the same bitmap searched (next fit, then from 0) and cleared directly.
struct BareBitmap {
    BareBitmap() : freeMap(NewBitmap(kCapacity, 1)) {}
    bool Take(uint32_t n, Extent* run) {
        uint64_t first = freeMap->Bits()->FindSetRun(n, hint);
        if (first == kBitmapNotFound && hint != 0) first = freeMap->Bits()->FindSetRun(n, 0);
        if (first == kBitmapNotFound) return false;
        freeMap->Bits()->ClearRange(first, n);
        *run = MakeExtent(first, n);
        hint = first + n;
        return true;
    }
    uint64_t hint = 0;
    void Give(Extent run) { freeMap->Bits()->SetRange(ExtentFirst(run), ExtentCount(run)); }
    std::unique_ptr<BitmapVorlet> freeMap;
};

// Fills the space with runs of 1-64 blocks and frees a random half, then each iteration
// allocates 1-64 blocks (timed) and frees one live run at random (not timed).
template <typename Space>
void Allocate(benchmark::State& state, const char* key) {
    Space space;
    std::mt19937_64 rng(42);
    std::vector<Extent> live;
    Extent run;
    while (space.Take(static_cast<uint32_t>(1 + rng() % 64), &run)) live.push_back(run);
    std::vector<Extent> kept;
    for (Extent r : live) {
        if (rng() % 2) space.Give(r);
        else kept.push_back(r);
    }
    live.swap(kept);
    uint64_t failed = 0;
    double seconds = 0;
    for (auto _ : state) {
        uint32_t n = static_cast<uint32_t>(1 + rng() % 64);
        auto begin = std::chrono::steady_clock::now();
        bool ok = space.Take(n, &run);
        auto end = std::chrono::steady_clock::now();
        double spent = std::chrono::duration<double>(end - begin).count();
        seconds += spent;
        state.SetIterationTime(spent);
        if (!ok) {
            ++failed;
            continue;
        }
        live.push_back(run);
        size_t victim = rng() % live.size();
        space.Give(live[victim]);
        live[victim] = live.back();
        live.pop_back();
    }
    state.counters["failed"] = static_cast<double>(failed);
    state.SetItemsProcessed(state.iterations());
    Figures()[key] = static_cast<double>(state.iterations()) / seconds;
}

void BM_Allocate_SpaceManager(benchmark::State& state) { Allocate<ThroughManager>(state, "manager"); }
void BM_Allocate_BareBitmap(benchmark::State& state) { Allocate<BareBitmap>(state, "bare"); }

BENCHMARK(BM_Allocate_SpaceManager)->Iterations(kAllocations)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Allocate_BareBitmap)->Iterations(kAllocations)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto& f = Figures();
    if (f.count("manager")) {
        std::printf("space manager: %.0f allocations/s (goal >= 100000)", f["manager"]);
        if (f.count("bare"))
            std::printf(", bare bitmap next fit %.0f allocations/s, manager/bare = %.2f", f["bare"], f["manager"] / f["bare"]);
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
