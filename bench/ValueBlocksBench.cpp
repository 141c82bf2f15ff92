// Values and links managers beside their plain in-memory peers, each pair measured in the
// same iteration: adding 1M distinct short texts and 1M integers (peer: an unordered_map
// of reference counts; the longest chain is printed), finding 1M present values by
// equality (peer: unordered_map lookups), appending 10M ascending links (peer: a vector
// of pairs), and FindValuesForKeys over 10M keys on one worker against a loop of FindValue
// (ratio_ours_to_peer, both on one thread), and on all workers (all_workers_per_s;
// speedup over one worker). new_output_per_s: all workers filling a new vector;
// random_keys: 1M of the keys in random order, on all workers and on one.
// ratio_ours_to_peer is always our speed over the peer's on the same number of threads.
// machine_speedup, stream_speedup and random_read_speedup: what the same workers gain in
// the same run on plain arithmetic, on streaming memory reads and on random memory reads,
// the host's own bounds on a shared machine. LinkBatches: a table load's many small
// concurrent batches of links against the same links one at a time (CPU per link).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "CpuTime.h"
#include "engine/storage/LinksBlockManager.h"
#include "engine/storage/ValuesBlockManager.h"
#include "engine/values/WorkQueue.h"
#include "tests/support/MemoryBlockOwner.h"

using namespace Vorlet;

namespace {

constexpr size_t kValues = 1000000;
constexpr size_t kLinks = 10000000;
constexpr uint8_t kHash = 64;

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct ValuesObject {
    explicit ValuesObject(DataType type)
        : owner(
              [type](MemoryBlockOwner& o, uint32_t index, uint8_t* data, bool) -> std::unique_ptr<VorletBlock> {
                  return data ? std::make_unique<ValuesBlock>(index, data, o.Hash1(), o.Hash2(), type) : nullptr;
              },
              kHash, kHash) {
        BlockManagerSpec spec;
        spec.owner = &owner;
        manager = std::make_unique<ValuesBlockManager>(spec, type);
    }
    MemoryBlockOwner owner;
    std::unique_ptr<ValuesBlockManager> manager;
};

struct LinksObject {
    explicit LinksObject(uint8_t hash = kHash)
        : owner(
              [](MemoryBlockOwner& o, uint32_t index, uint8_t* data, bool) -> std::unique_ptr<VorletBlock> {
                  return data ? std::make_unique<LinksBlock>(index, data, o.Hash1(), o.Hash2()) : nullptr;
              },
              hash, hash) {
        BlockManagerSpec spec;
        spec.owner = &owner;
        manager = std::make_unique<LinksBlockManager>(spec);
    }
    MemoryBlockOwner owner;
    std::unique_ptr<LinksBlockManager> manager;
};

const std::vector<std::string>& Texts() {
    static std::vector<std::string> texts = [] {
        std::mt19937_64 rng(7);
        std::vector<std::string> out;
        std::unordered_map<std::string, int> seen;
        while (out.size() < kValues) {
            std::string w;
            size_t len = 4 + rng() % 8;
            for (size_t j = 0; j < len; ++j) w += static_cast<char>('a' + rng() % 26);
            if (seen.emplace(w, 0).second) out.push_back(w);
        }
        return out;
    }();
    return texts;
}

const std::vector<int64_t>& Integers() {
    static std::vector<int64_t> ints = [] {
        std::mt19937_64 rng(11);
        std::unordered_map<int64_t, int> seen;
        std::vector<int64_t> out;
        while (out.size() < kValues) {
            int64_t n = static_cast<int64_t>(rng() >> 20);
            if (seen.emplace(n, 0).second) out.push_back(n);
        }
        return out;
    }();
    return ints;
}

void Report(benchmark::State& state, double ours, double peer, double items, const char* peerName) {
    state.counters["ours_per_s"] = ours > 0 ? items / ours : 0;
    state.counters[std::string(peerName) + "_per_s"] = peer > 0 ? items / peer : 0;
    state.counters["ratio_ours_to_peer"] = ours > 0 ? peer / ours : 0;
    state.SetItemsProcessed(static_cast<int64_t>(items));
}

template <typename Make>
void AddValuesBench(benchmark::State& state, DataType type, Make make) {
    double ours = 0, peer = 0, items = 0;
    uint32_t longest = 0;
    for (auto _ : state) {
        std::vector<Value> values;
        values.reserve(kValues);
        for (size_t i = 0; i < kValues; ++i) values.push_back(make(i));
        ValuesObject o(type);
        Clock::time_point t0 = Clock::now();
        for (Value& v : values) {
            bool isNew = false;
            o.manager->AddValue(&v, 0xFFFFFFFF, &isNew);
        }
        Clock::time_point t1 = Clock::now();
        std::unordered_map<uint64_t, uint32_t> counts;
        for (Value& v : values) ++counts[v.Type() == DataType::STRING ? std::hash<std::string>()(v.Text()) : v.PayloadBits()];
        Clock::time_point t2 = Clock::now();
        benchmark::DoNotOptimize(counts.size());
        ours += Seconds(t0, t1);
        peer += Seconds(t1, t2);
        items += kValues;
        longest = o.manager->maxChainLength.load();
    }
    state.counters["longest_chain"] = longest;
    Report(state, ours, peer, items, "unordered_map");
}

void BM_AddDistinctTexts(benchmark::State& state) {
    const auto& texts = Texts();
    AddValuesBench(state, DataType::STRING, [&](size_t i) { return Value::FromText(texts[i], DataType::STRING); });
}

void BM_AddIntegers(benchmark::State& state) {
    const auto& ints = Integers();
    AddValuesBench(state, DataType::INTEGER, [&](size_t i) { return Value::FromInt64(ints[i], DataType::INTEGER); });
}

void BM_FindEqualValues(benchmark::State& state) {
    const auto& texts = Texts();
    ValuesObject o(DataType::STRING);
    std::unordered_map<std::string, uint32_t> peerMap;
    std::vector<Value> conditions;
    conditions.reserve(kValues);
    for (const std::string& t : texts) {
        Value v = Value::FromText(t, DataType::STRING);
        bool isNew = false;
        o.manager->AddValue(&v, 0xFFFFFFFF, &isNew);
        peerMap[t] = 1;
        conditions.push_back(Value::FromText(t, DataType::STRING, CompareOp::Equals));
    }
    double ours = 0, peer = 0, items = 0;
    size_t found = 0;
    std::vector<LocatorCount> out;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        for (Value& c : conditions) {
            out.clear();
            found += o.manager->FindValues(&c, out);
        }
        Clock::time_point t1 = Clock::now();
        for (const std::string& t : texts) found += peerMap.count(t);
        Clock::time_point t2 = Clock::now();
        ours += Seconds(t0, t1);
        peer += Seconds(t1, t2);
        items += kValues;
    }
    if (found != 2 * static_cast<size_t>(items)) state.SkipWithError("a present value was not found");
    Report(state, ours, peer, items, "unordered_map");
}

void BM_AppendAscendingLinks(benchmark::State& state) {
    double ours = 0, peer = 0, items = 0;
    for (auto _ : state) {
        LinksObject o;
        Clock::time_point t0 = Clock::now();
        for (uint64_t k = 1; k <= kLinks; ++k) {
            uint64_t locator = MakeLocator(1 + k % 1000, static_cast<uint8_t>(k % kHash), 0, static_cast<uint16_t>(1 + k % 200));
            o.manager->AddLink(k, &locator);
        }
        Clock::time_point t1 = Clock::now();
        std::vector<std::pair<uint64_t, uint64_t>> plain;
        for (uint64_t k = 1; k <= kLinks; ++k) plain.push_back({k, MakeLocator(1 + k % 1000, 0, 0, 1)});
        Clock::time_point t2 = Clock::now();
        benchmark::DoNotOptimize(plain.data());
        ours += Seconds(t0, t1);
        peer += Seconds(t1, t2);
        items += kLinks;
    }
    Report(state, ours, peer, items, "vector");
}

// A table load's links side: 1M rows in batches of 6,700 taken by 8 loaders at once, each
// batch handed over as one AddLinks per key column (keys ascending), into a LARGE table's
// links object (50 x 50 chains) that holds the earlier batches' links; peer: the same
// links one AddLink at a time, on the same loaders. Arg: the distinct values linked to (20,
// a region-like column; 300,000, a mostly distinct one). cpu_ns_link: process CPU per link.
void BM_LinkBatches(benchmark::State& state) {
    constexpr uint64_t kRows = 1000000, kBatch = 6700;
    constexpr uint8_t kLargeHash = 50;
    constexpr uint32_t kLoaders = 8;
    const uint32_t values = static_cast<uint32_t>(state.range(0));
    const uint64_t batches = (kRows + kBatch - 1) / kBatch;
    // batch -> key column -> pairs
    std::vector<std::vector<std::vector<KeyLocator>>> calls(
        batches, std::vector<std::vector<KeyLocator>>(kLargeHash));
    std::mt19937_64 rng(5);
    for (uint64_t k = 1; k <= kRows; ++k) {
        const uint32_t v = static_cast<uint32_t>(rng() % values);
        const uint64_t locator =
            MakeLocator(1 + v / 2000, static_cast<uint8_t>(v % 20), static_cast<uint8_t>(v % 7),
                        static_cast<uint16_t>(1 + v % 2000));
        calls[(k - 1) / kBatch][k % kLargeHash].emplace_back(k, locator);
    }
    auto run = [&](bool bulk, double* cpu) {
        LinksObject o(kLargeHash);
        std::atomic<uint64_t> next{0};
        const double c0 = ProcessCpuSeconds();
        const Clock::time_point t0 = Clock::now();
        RunWorkers(kLoaders, [&](uint32_t) {
            std::vector<uint8_t> added;
            for (uint64_t b; (b = next.fetch_add(1)) < batches;) {
                for (const std::vector<KeyLocator>& pairs : calls[b]) {
                    if (bulk) {
                        o.manager->AddLinks(pairs, added);
                        continue;
                    }
                    for (const KeyLocator& p : pairs) {
                        uint64_t l = p.second;
                        o.manager->AddLink(p.first, &l);
                    }
                }
            }
        });
        const double seconds = Seconds(t0, Clock::now());
        *cpu += ProcessCpuSeconds() - c0;
        if (o.manager->entryCount.load() != static_cast<int32_t>(kRows))
            state.SkipWithError("links lost");
        return seconds;
    };
    double ours = 0, peer = 0, oursCpu = 0, peerCpu = 0, items = 0;
    for (auto _ : state) {
        ours += run(true, &oursCpu);
        peer += run(false, &peerCpu);
        items += kRows;
    }
    state.counters["cpu_ns_link"] = oursCpu * 1e9 / items;
    state.counters["one_at_a_time_cpu_ns_link"] = peerCpu * 1e9 / items;
    state.counters["cpu_ratio"] = peerCpu > 0 ? oursCpu / peerCpu : 0;
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1) state.counters["load_average"] = load[0];
    Report(state, ours, peer, items, "one_at_a_time");
}

// Seconds for threads workers to run a fixed amount of arithmetic in key-lookup chunks.
double SpinSeconds(uint32_t threads) {
    constexpr uint32_t kItems = 2'000'000;
    WorkQueue queue(kItems, LinksBlockManager::kKeyLookupChunk);
    std::atomic<uint64_t> sink{0};
    Clock::time_point t0 = Clock::now();
    RunWorkers(threads, [&](uint32_t) {
        uint64_t x = 0;
        uint32_t first, count;
        while (queue.TakeRange(&first, &count)) {
            for (uint32_t i = first; i < first + count; ++i) {
                uint64_t v = i;
                for (int r = 0; r < 64; ++r) v = (v ^ (v >> 31)) * 0x9E3779B97F4A7C15ULL;
                x += v;
            }
        }
        sink += x;
    });
    benchmark::DoNotOptimize(sink.load());
    return Seconds(t0, Clock::now());
}

// What the memory allows: arrays of 32 MiB, one per worker, far beyond the caches. A run
// over all of them is split among `threads` workers, each reading whole arrays of its own,
// either streaming or by independent random 8-byte reads (the access of a key lookup).
struct MemoryPeer {
    static constexpr size_t kWords = (size_t{32} << 20) / 8;
    static constexpr size_t kRandomReads = 4'000'000;
    std::vector<std::vector<uint64_t>> arrays;

    explicit MemoryPeer(uint32_t count) : arrays(count) {
        for (uint32_t a = 0; a < count; ++a) {
            arrays[a].resize(kWords);
            for (size_t i = 0; i < kWords; ++i) arrays[a][i] = i * 0x9E3779B97F4A7C15ULL + a;
        }
    }

    double Seconds(uint32_t threads, bool random) {
        std::atomic<uint64_t> sink{0};
        const uint32_t count = static_cast<uint32_t>(arrays.size());
        Clock::time_point t0 = Clock::now();
        RunWorkers(threads, [&](uint32_t w) {
            uint64_t x = 0;
            for (uint32_t a = w; a < count; a += threads) {
                const uint64_t* p = arrays[a].data();
                if (!random) {
                    for (size_t i = 0; i < kWords; ++i) x += p[i];
                    continue;
                }
                uint64_t r = a + 1;
                for (size_t i = 0; i < kRandomReads; ++i) {
                    r = r * 6364136223846793005ULL + 1442695040888963407ULL;
                    x += p[(r >> 20) % kWords];
                }
            }
            sink += x;
        });
        benchmark::DoNotOptimize(sink.load());
        return ::Seconds(t0, Clock::now());
    }
};

void BM_FindValuesForKeys(benchmark::State& state) {
    LinksObject o;
    std::vector<uint64_t> keys;
    keys.reserve(kLinks);
    for (uint64_t k = 1; k <= kLinks; ++k) {
        uint64_t locator = MakeLocator(1 + k % 1000, static_cast<uint8_t>(k % kHash), 0, static_cast<uint16_t>(1 + k % 200));
        o.manager->AddLink(k, &locator);
        keys.push_back(k);
    }
    // 1M of the keys in random order: each lookup lands in another block.
    std::vector<uint64_t> shuffled(keys.begin(), keys.begin() + kLinks / 10);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(5));
    const uint32_t threads = ThreadsForItems(kLinks, LinksBlockManager::kKeyLookupChunk);
    MemoryPeer memory(threads);
    double all = 0, one = 0, loop = 0, fresh = 0, items = 0, spinAll = 0, spinOne = 0, randomKeysAll = 0,
           randomKeysOne = 0;
    double streamAll = 0, streamOne = 0, randomAll = 0, randomOne = 0;
    // Both timed calls fill this one vector, its memory touched before: the first writes
    // to fresh memory cost page faults that would fall on whichever call comes first. A
    // call into a new vector each time is timed on its own.
    std::vector<KeyLocator> out;
    o.manager->FindValuesForKeys(keys, out, false);
    for (auto _ : state) {
        {
            std::vector<KeyLocator> newOut;
            Clock::time_point f0 = Clock::now();
            o.manager->FindValuesForKeys(keys, newOut, false);
            fresh += Seconds(f0, Clock::now());
        }
        out.clear();
        Clock::time_point t0 = Clock::now();
        o.manager->FindValuesForKeys(keys, out, false);
        Clock::time_point t1 = Clock::now();
        const size_t foundAll = out.size();
        out.clear();
        Clock::time_point t2 = Clock::now();
        o.manager->FindValuesForKeys(keys, out, false, 1);
        Clock::time_point t3 = Clock::now();
        size_t found = 0;
        for (uint64_t k : keys) {
            uint64_t locator;
            found += o.manager->FindValue(k, &locator);
        }
        Clock::time_point t4 = Clock::now();
        if (foundAll != kLinks || out.size() != kLinks || found != kLinks) state.SkipWithError("a key was not found");
        out.clear();
        Clock::time_point r0 = Clock::now();
        o.manager->FindValuesForKeys(shuffled, out, false);
        Clock::time_point r1 = Clock::now();
        o.manager->FindValuesForKeys(shuffled, out, false, 1);
        Clock::time_point r2 = Clock::now();
        if (out.size() != 2 * shuffled.size()) state.SkipWithError("a key in random order was not found");
        randomKeysAll += Seconds(r0, r1);
        randomKeysOne += Seconds(r1, r2);
        all += Seconds(t0, t1);
        one += Seconds(t2, t3);
        loop += Seconds(t3, t4);
        items += kLinks;
        // The speed-ups the machine itself gives right now to the same workers: on pure
        // arithmetic (shares nothing) and on memory reads. Other work on a shared host
        // lowers them.
        spinAll += SpinSeconds(threads);
        spinOne += SpinSeconds(1);
        streamAll += memory.Seconds(threads, false);
        streamOne += memory.Seconds(1, false);
        randomAll += memory.Seconds(threads, true);
        randomOne += memory.Seconds(1, true);
    }
    const double streamBytes = static_cast<double>(threads) * MemoryPeer::kWords * 8 * state.iterations();
    state.counters["workers"] = threads;
    state.counters["all_workers_per_s"] = all > 0 ? items / all : 0;
    state.counters["speedup"] = all > 0 ? one / all : 0;
    state.counters["new_output_per_s"] = fresh > 0 ? items / fresh : 0;
    const double randomItems = static_cast<double>(shuffled.size()) * state.iterations();
    state.counters["random_keys_per_s"] = randomKeysAll > 0 ? randomItems / randomKeysAll : 0;
    state.counters["random_keys_one_thread_per_s"] = randomKeysOne > 0 ? randomItems / randomKeysOne : 0;
    state.counters["machine_speedup"] = spinAll > 0 ? spinOne / spinAll : 0;
    state.counters["stream_speedup"] = streamAll > 0 ? streamOne / streamAll : 0;
    state.counters["stream_GBps"] = streamAll > 0 ? streamBytes / streamAll / 1e9 : 0;
    state.counters["random_read_speedup"] = randomAll > 0 ? randomOne / randomAll : 0;
    Report(state, one, loop, items, "findvalue_loop");
}

}  // namespace

BENCHMARK(BM_AddDistinctTexts)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AddIntegers)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FindEqualValues)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AppendAscendingLinks)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FindValuesForKeys)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LinkBatches)->Arg(20)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
