// Object tables beside their natural peers, in one run: inserting random IDs (beside a
// std::unordered_map), finding present and absent IDs in a 10M-entry table (beside the
// same map), a full scan with a type filter (beside a flat array scan) and bulk record
// reads with 1 to 8 threads (beside the same map read by as many plain threads). Prints the
// rates against their goals and the ratios (table speed over peer speed, same threads).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/storage/TableBlockManager.h"
#include "tests/support/MemoryBlockOwner.h"

using namespace Vorlet;

namespace {

// Builds the object table and its peers from the same seeded IDs and entries, so that both sides
// of a pair work on equal data. The insert benchmarks fill a fresh container in each pass, while
// the find, scan and bulk-read ones share one Big, built by the first of them to call BigTable,
// and add nothing to it. Each benchmark reports an item count, which the library turns into a
// rate. The reporter gathers the results during the run, so main looks the rates up by name after
// RunSpecifiedBenchmarks has returned.
constexpr size_t kInsertIds = 2'000'000;
constexpr size_t kTableIds = 10'000'000;
constexpr size_t kFindIds = 1'000'000;
// Must not exceed kFindIds, because Big copies this many IDs from the front of present.
constexpr size_t kBulkIds = 1'000'000;
constexpr uint16_t kRareType = 0x10;  // Set entries added after the bulk: a few segments only

// The generator's sequence depends on the seed alone, so the same seed gives the same IDs on every
// run and to both sides of a pair. Values are not checked for repeats.
std::vector<uint64_t> RandomIds(size_t n, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<uint64_t> ids(n);
    for (uint64_t& id : ids) {
        id = rng() & ~kClassBits;  // Public
        // Clearing the class bits can leave zero, so ID 0 is replaced and never handed out.
        if (id == 0) id = 1;
    }
    return ids;
}

// Gives each peer an identical entry for the same arguments. The block count is just varied
// filler, the low byte of the index: i = 300 gives 44.
ObjectTableEntry EntryFor(uint64_t id, size_t i, uint16_t type) {
    ObjectTableEntry e;
    e.id = id;
    e.type = type;
    e.blockCount = static_cast<uint32_t>(i & 0xFF);
    return e;
}

// Every 16th entry of the bulk is a Marker; the scans look for Markers.
uint16_t BulkType(size_t i) { return i % 16 == 0 ? 0x400 : 0x1000; }

// The owner must stay declared before the table: members are built in declaration order and
// destroyed in reverse, and the table is constructed with a pointer to the owner.
struct Table {
    Table()
        : owner([](MemoryBlockOwner&, uint32_t index, uint8_t* data, bool) -> std::unique_ptr<VorletBlock> {
              return data ? std::make_unique<TableBlock>(index, data) : nullptr;
          }),
          table(BlockManagerSpec{&owner, 0, 1, 1, 0}, 1024, VorletClasses::Public) {}
    bool Add(uint64_t id, size_t i, uint16_t type) {
        TableEntryHolder h;
        h.entry = EntryFor(id, i, type);
        return table.AddEntry(&h, false, false);
    }
    MemoryBlockOwner owner;
    TableBlockManager table;
};

// Carries the type in two forms: in the inherited includeTypes list and as a bit mask for Matches.
// ScanFlat calls Matches alone. The test is for a shared bit, not equality, so it picks out one
// kind here because 0x400, 0x1000 and 0x10 have no bit in common.
class TypeFilter : public VorletQuery {
public:
    explicit TypeFilter(uint16_t type) : type_(type) { includeTypes.push_back(TypeInfo{type, 0, 0, 0}); }
    bool Matches(const ObjectTableEntry& e) const override { return (e.type & type_) != 0; }

private:
    uint16_t type_;
};

// The 10M-entry table, its peers and the probe lists, built once on first use.
struct Big {
    Big() {
        ids = RandomIds(kTableIds, 1);
        // Room for the bulk and the 1% of rare entries, 10,100,000 in total, so neither peer has
        // to grow while being filled.
        flat.reserve(kTableIds + kTableIds / 100);
        map.reserve(kTableIds + kTableIds / 100);
        for (size_t i = 0; i < ids.size(); ++i) {
            table.Add(ids[i], i, BulkType(i));
            map.emplace(ids[i], EntryFor(ids[i], i, BulkType(i)));
            flat.push_back(EntryFor(ids[i], i, BulkType(i)));
        }
        rare = RandomIds(kTableIds / 100, 2);
        for (size_t i = 0; i < rare.size(); ++i) {
            table.Add(rare[i], i, kRareType);
            map.emplace(rare[i], EntryFor(rare[i], i, kRareType));
            flat.push_back(EntryFor(rare[i], i, kRareType));
        }
        std::mt19937_64 rng(3);
        // Draws with replacement, so an ID can occur more than once in present, and therefore in
        // bulk too.
        for (size_t i = 0; i < kFindIds; ++i) present.push_back(ids[rng() % ids.size()]);
        // A different seed, with no comparison against the stored IDs. A chance match would count
        // as a hit and fail the zero-hit check of the absent benchmarks.
        absent = RandomIds(kFindIds, 4);
        bulk.assign(present.begin(), present.begin() + kBulkIds);
    }
    Table table;
    std::unordered_map<uint64_t, ObjectTableEntry> map;
    std::vector<ObjectTableEntry> flat;
    std::vector<uint64_t> ids, rare, present, absent, bulk;
};

// The benchmarks call this before their timing loop, so the long build is not part of any measured
// time. A run filtered down to the inserts never builds it.
Big& BigTable() {
    static Big big;
    return big;
}

void BM_Insert_ObjectTable(benchmark::State& state) {
    const std::vector<uint64_t> ids = RandomIds(kInsertIds, 7);
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<Table>();
        state.ResumeTiming();
        for (size_t i = 0; i < ids.size(); ++i) {
            if (!t->Add(ids[i], i, 0x1000)) state.SkipWithError("insert refused");
        }
        // Destruction is kept out of the timing just as construction is. The timer has to be
        // running again before the loop header takes over, hence the resume at the end.
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kInsertIds));
}

void BM_Insert_UnorderedMap(benchmark::State& state) {
    const std::vector<uint64_t> ids = RandomIds(kInsertIds, 7);
    for (auto _ : state) {
        state.PauseTiming();
        // No reserve here, unlike the map in Big, so the rehashing of a growing map is part of the
        // measured insert.
        auto m = std::make_unique<std::unordered_map<uint64_t, ObjectTableEntry>>();
        state.ResumeTiming();
        for (size_t i = 0; i < ids.size(); ++i) {
            if (!m->emplace(ids[i], EntryFor(ids[i], i, 0x1000)).second) state.SkipWithError("duplicate");
        }
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kInsertIds));
}

// Present selects both the probe list and the expected result, so one body serves the two
// benchmarks.
template <bool Present>
void FindInTable(benchmark::State& state) {
    Big& big = BigTable();
    const std::vector<uint64_t>& probes = Present ? big.present : big.absent;
    ObjectTableEntry e;
    size_t hits = 0;
    for (auto _ : state) {
        for (uint64_t id : probes) hits += big.table.table.FindEntry(id, &e) != nullptr;
    }
    // Hits add up over all passes: 3 passes over 1,000,000 present IDs must give 3,000,000, and
    // absent IDs must give 0.
    if (hits != (Present ? probes.size() * state.iterations() : 0)) state.SkipWithError("wrong hit count");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}

template <bool Present>
void FindInMap(benchmark::State& state) {
    Big& big = BigTable();
    const std::vector<uint64_t>& probes = Present ? big.present : big.absent;
    ObjectTableEntry e;
    size_t hits = 0;
    for (auto _ : state) {
        for (uint64_t id : probes) {
            auto it = big.map.find(id);
            if (it != big.map.end()) {
                // Copies the entry out because the table's FindEntry is also given an entry to
                // fill; DoNotOptimize below keeps the compiler from dropping the copy.
                e = it->second;
                ++hits;
            }
        }
        benchmark::DoNotOptimize(e);
    }
    if (hits != (Present ? probes.size() * state.iterations() : 0)) state.SkipWithError("wrong hit count");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}

void BM_FindPresent_ObjectTable(benchmark::State& s) { FindInTable<true>(s); }
void BM_FindPresent_UnorderedMap(benchmark::State& s) { FindInMap<true>(s); }
void BM_FindAbsent_ObjectTable(benchmark::State& s) { FindInTable<false>(s); }
void BM_FindAbsent_UnorderedMap(benchmark::State& s) { FindInMap<false>(s); }

// Items are the entries the scan covers (the whole table), so the rates compare directly.
void ScanTable(benchmark::State& state, uint16_t type) {
    Big& big = BigTable();
    TypeFilter filter(type);
    std::vector<VorletRecord> out;
    // An eighth of the entries is 1,262,500 slots, about twice the 625,000 markers in the bulk.
    // Since clear keeps the capacity, appending matches does not reallocate during the scan.
    out.reserve(big.flat.size() / 8);
    for (auto _ : state) {
        out.clear();
        // A new cursor for each pass, so no state is carried over from the pass before. The limit
        // is far above the 10,100,000 entries.
        QueryCursor cursor;
        cursor.limit = 100'000'000;
        cursor.vorletClass = VorletClasses::Public;
        big.table.table.FindEntries(&cursor, out, &filter);
    }
    // Matches of the last pass, as out is cleared at the start of each. The table and flat scans
    // of one type should show the same figure.
    state.counters["found"] = static_cast<double>(out.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(big.flat.size()));
}

void ScanFlat(benchmark::State& state, uint16_t type) {
    Big& big = BigTable();
    TypeFilter filter(type);
    std::vector<VorletRecord> out;
    out.reserve(big.flat.size() / 8);
    for (auto _ : state) {
        out.clear();
        for (const ObjectTableEntry& e : big.flat) {
            if (filter.Matches(e)) out.push_back(VorletRecord::FromEntry(e));
        }
    }
    state.counters["found"] = static_cast<double>(out.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(big.flat.size()));
}

void BM_ScanMarkers_ObjectTable(benchmark::State& s) { ScanTable(s, 0x400); }
void BM_ScanMarkers_FlatArray(benchmark::State& s) { ScanFlat(s, 0x400); }
void BM_ScanRareType_ObjectTable(benchmark::State& s) { ScanTable(s, kRareType); }
void BM_ScanRareType_FlatArray(benchmark::State& s) { ScanFlat(s, kRareType); }

void BM_GetRecords_ObjectTable(benchmark::State& state) {
    Big& big = BigTable();
    const uint32_t threads = static_cast<uint32_t>(state.range(0));
    std::vector<VorletRecord> out;
    out.reserve(big.bulk.size());
    for (auto _ : state) {
        out.clear();
        // The bulk list may repeat an ID, so this check expects each occurrence to be counted, not
        // each distinct ID.
        if (big.table.table.GetRecords(big.bulk, out, threads) != big.bulk.size()) state.SkipWithError("missing");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(big.bulk.size()));
}

// The same reads on as many plain threads, each over its own slice of the IDs and adding
// its hits to the shared output under a lock, as the table does; one thread adds directly.
void BM_GetRecords_UnorderedMap(benchmark::State& state) {
    Big& big = BigTable();
    const size_t threads = static_cast<size_t>(state.range(0));
    const size_t n = big.bulk.size();
    std::vector<VorletRecord> out;
    out.reserve(n);
    std::mutex outMutex;
    // Runs on several threads at once without a lock on the map, which holds as long as nothing
    // modifies the map meanwhile.
    auto read = [&](size_t first, size_t last, std::vector<VorletRecord>& hits) {
        for (size_t i = first; i < last; ++i) {
            auto it = big.map.find(big.bulk[i]);
            if (it != big.map.end()) hits.push_back(VorletRecord::FromEntry(it->second));
        }
    };
    // Gathers hits in a local vector first, so the lock is held for one append and not during the
    // lookups. Slices land in out in the order they finish; the caller checks just the size.
    auto readSlice = [&](size_t first, size_t last) {
        std::vector<VorletRecord> hits;
        read(first, last, hits);
        std::lock_guard<std::mutex> guard(outMutex);
        out.insert(out.end(), hits.begin(), hits.end());
    };
    for (auto _ : state) {
        out.clear();
        if (threads <= 1) {
            read(0, n, out);
        } else {
            std::vector<std::thread> workers;
            // Neighbouring slices share a bound, so together they cover each index once even when
            // n does not divide evenly: 10 IDs on 4 threads give 0-2, 2-5, 5-7 and 7-10. The
            // calling thread takes slice 0 itself, so 8 threads means 7 workers, and starting them
            // is part of the measured time.
            for (size_t t = 1; t < threads; ++t) workers.emplace_back(readSlice, n * t / threads, n * (t + 1) / threads);
            readSlice(0, n / threads);
            // The joins must come before out is read below, since that read takes no lock.
            for (std::thread& w : workers) w.join();
        }
        if (out.size() != n) state.SkipWithError("missing");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

BENCHMARK(BM_Insert_ObjectTable)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_UnorderedMap)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPresent_ObjectTable)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPresent_UnorderedMap)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAbsent_ObjectTable)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAbsent_UnorderedMap)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanMarkers_ObjectTable)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanMarkers_FlatArray)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanRareType_ObjectTable)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanRareType_FlatArray)->Iterations(5)->Unit(benchmark::kMillisecond);
// Rates are based on the main thread's CPU time by default, which would leave out the work of the
// other threads; UseRealTime bases them on elapsed time. The Arg values must match the thread
// counts main looks up.
BENCHMARK(BM_GetRecords_ObjectTable)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetRecords_UnorderedMap)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Prints one line for a pair. Rates of 2.5e6 and 5e6 with a goal of 1e6 give 2.50 M/s, met, and
// table/peer = 0.50. Without a rate for the table nothing is printed; without one for the peer the
// line ends after the goal.
void PrintPair(const RatioReporter& r, const char* what, const std::string& ours, const std::string& peer,
               double goal) {
    double a = r.Rate(ours), b = r.Rate(peer);
    if (a <= 0) return;
    std::printf("%-34s %8.2f M/s (goal >= %.1f M/s: %s)", what, a / 1e6, goal / 1e6, a >= goal ? "met" : "MISSED");
    if (b > 0) std::printf("; peer %8.2f M/s, table/peer = %.2f", b / 1e6, a / b);
    std::printf("\n");
}

}  // namespace

// A missed goal changes the printed text and not the exit code, which is 0 either way. The
// benchmark names are plain strings here, so renaming a benchmark function means changing them by
// hand.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    PrintPair(reporter, "insert 2M random IDs", "BM_Insert_ObjectTable", "BM_Insert_UnorderedMap", 1e6);
    PrintPair(reporter, "find present, 10M table", "BM_FindPresent_ObjectTable", "BM_FindPresent_UnorderedMap", 2e6);
    PrintPair(reporter, "find absent, 10M table", "BM_FindAbsent_ObjectTable", "BM_FindAbsent_UnorderedMap", 5e5);
    PrintPair(reporter, "scan for markers (1 in 16)", "BM_ScanMarkers_ObjectTable", "BM_ScanMarkers_FlatArray", 50e6);
    PrintPair(reporter, "scan for a type in few segments", "BM_ScanRareType_ObjectTable",
              "BM_ScanRareType_FlatArray", 50e6);
    // Base of the speed-up column. If the one-thread run gave no rate, the other lines show 0.00x
    // instead of dividing by zero.
    const double one = reporter.Rate("BM_GetRecords_ObjectTable", "1");
    for (int t : {1, 2, 4, 8}) {
        const std::string threads = std::to_string(t);
        double rate = reporter.Rate("BM_GetRecords_ObjectTable", threads);
        if (rate <= 0) continue;
        std::printf("GetRecords of 1M IDs, %d thread(s): %8.2f M/s, speed-up over 1 thread %.2fx", t, rate / 1e6,
                    one > 0 ? rate / one : 0.0);
        double peer = reporter.Rate("BM_GetRecords_UnorderedMap", threads);
        if (peer > 0) std::printf("; map on %d thread(s) %8.2f M/s, table/map = %.2f", t, peer / 1e6, rate / peer);
        std::printf("\n");
    }
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
