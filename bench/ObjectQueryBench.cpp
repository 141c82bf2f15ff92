// Object queries over a warm 10M-entry object table beside SQLite querying the same 10M
// rows with the equivalent WHERE clause, in one run. SQLite has what a user would give it:
// an index on each filtered column (type, created) and ANALYZE's statistics, and the type
// filter is written as a list of types the index can serve. Queries match 0.01%, 1% and
// 100% of the entries, once through a type filter (which the block masks can use) and
// once through a created-stamp window (which they cannot). Rates count entries covered per
// second on one thread; ratios are table speed over SQLite speed for the same query.
// peak_heap_MiB is the most heap the query held beyond what was live before it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/objects/CandidateKeys.h"
#include "engine/storage/TableBlockManager.h"
#include "tests/support/MemoryBlockOwner.h"

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>
#define VB_HAVE_SQLITE 1
#endif

// ---- heap accounting: every operator new of the process, live and peak bytes ----------

namespace {
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};

void* Take(std::size_t n) {
    void* p = std::malloc(n + 16);
    if (!p) throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = n;
    const int64_t now = gLive.fetch_add(static_cast<int64_t>(n)) + static_cast<int64_t>(n);
    int64_t peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(p) + 16;
}

void Give(void* p) {
    if (!p) return;
    char* base = static_cast<char*>(p) - 16;
    gLive.fetch_sub(static_cast<int64_t>(*reinterpret_cast<std::size_t*>(base)));
    std::free(base);
}
}  // namespace

void* operator new(std::size_t n) { return Take(n); }
void* operator new[](std::size_t n) { return Take(n); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }

using namespace Vorlet;

namespace {

constexpr size_t kEntries = 10'000'000;
constexpr uint16_t kRare = VorletTypes::Marker;  // 0.01% of the entries
constexpr uint16_t kFew = VorletTypes::Set;      // 1%
constexpr uint16_t kMost = VorletTypes::File;

// Selectivities as the bench argument: 0 = 0.01%, 1 = 1%, 2 = 100%.
const char* const kShare[] = {"0.01%", "1%", "100%"};
const uint16_t kTypeFor[] = {kRare, kFew, kRare | kFew | kMost};
const uint64_t kCreatedTo[] = {kEntries / 10'000, kEntries / 100, kEntries};

struct Data {
    Data()
        : owner([](MemoryBlockOwner&, uint32_t index, uint8_t* data, bool) -> std::unique_ptr<VorletBlock> {
              return data ? std::make_unique<TableBlock>(index, data) : nullptr;
          }),
          table(BlockManagerSpec{&owner, 0, 1, 1, 0}, 1024, VorletClasses::Public) {
        std::mt19937_64 rng(5);
        // Created stamps are a shuffle of 1..10M, so a window of k stamps matches k entries.
        std::vector<uint32_t> created(kEntries);
        std::iota(created.begin(), created.end(), 1u);
        std::shuffle(created.begin(), created.end(), rng);
        std::vector<uint32_t> order(kEntries);
        std::iota(order.begin(), order.end(), 0u);
        std::shuffle(order.begin(), order.end(), rng);
        entries.resize(kEntries);
        for (size_t i = 0; i < kEntries; ++i) {
            ObjectTableEntry& e = entries[i];
            e.id = (rng() & ~kClassBits) | 1;
            // Exactly 1,000 rare and 100,000 few entries, spread at random.
            e.type = order[i] < kEntries / 10'000 ? kRare : order[i] < kEntries / 10'000 + kEntries / 100 ? kFew : kMost;
            e.subtype = static_cast<uint16_t>(1u << (rng() % 3));
            e.attributes = static_cast<uint32_t>(rng() & 0xF);
            e.info = rng() % 7;
            e.tagCount = static_cast<uint8_t>(rng() % 5);
            e.blockCount = static_cast<uint32_t>(rng() % 300);
            e.slack = static_cast<uint16_t>(rng() % 4096);
            e.SetCreatedStamp(created[i]);
            e.SetModifiedStamp(created[i] + rng() % 1000);
            e.SetAccessedStamp(created[i] + rng() % 100000);
            TableEntryHolder h;
            h.entry = e;
            if (!table.AddEntry(&h, false, false)) std::abort();
        }
    }
    MemoryBlockOwner owner;
    TableBlockManager table;
    std::vector<ObjectTableEntry> entries;
};

Data& TheData() {
    static Data data;
    return data;
}

uint64_t Count(uint16_t type, uint64_t createdTo, bool byType) {
    uint64_t n = 0;
    for (const ObjectTableEntry& e : TheData().entries) n += byType ? (e.type & type) != 0 : e.CreatedStamp() <= createdTo;
    return n;
}

void Report(benchmark::State& state, uint64_t found, uint64_t expected, int64_t peak) {
    if (found != expected) state.SkipWithError("wrong number of results");
    state.counters["found"] = static_cast<double>(found);
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / 1048576.0;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kEntries));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kEntries * kObjectTableEntrySize));
}

// Times query(out) into a fresh vector per iteration and reports it. Warm covers the memory
// results are written to as well as the table: the first large result of a process waits
// for the kernel to assemble large pages, once, whichever case happens to run first; so
// each case, ours and the peer's alike, runs once untimed first. The peak is the most our
// allocator held during a run, plus what outsidePeak() tells of memory held elsewhere
// since outsideStart() (called before each run).
template <typename Query, typename OutsideStart, typename OutsidePeak>
void TimeQuery(benchmark::State& state, uint64_t expected, Query query, OutsideStart outsideStart,
               OutsidePeak outsidePeak) {
    {
        std::vector<VorletRecord> out;
        query(out);
    }
    uint64_t found = 0;
    int64_t peak = 0;
    for (auto _ : state) {
        const int64_t before = gLive.load();
        gPeak.store(before);
        outsideStart();
        std::vector<VorletRecord> out;
        query(out);
        found = out.size();
        peak = std::max<int64_t>(peak, gPeak.load() - before + outsidePeak());
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, found, expected, peak);
}

// What the pod does per class: build the record, reserve, scan.
void QueryTable(benchmark::State& state, bool byType) {
    Data& data = TheData();
    const int share = static_cast<int>(state.range(0));
    VorletQuery q;
    if (byType) {
        q.AddTypeFilter(TypeInfo{kTypeFor[share], 0, 0, 0}, true, true);
    } else {
        q.createdFrom = 1;
        q.createdTo = kCreatedTo[share];
    }
    const uint64_t expected = Count(kTypeFor[share], kCreatedTo[share], byType);
    auto query = [&](std::vector<VorletRecord>& out) {
        QueryCursor cursor;
        cursor.limit = 0xFFFFFFFF;
        cursor.vorletClass = VorletClasses::Public;
        ReserveScanOutput(out, cursor, data.table, &q);
        data.table.FindEntries(&cursor, out, &q);
    };
    TimeQuery(state, expected, query, [] {}, [] { return int64_t{0}; });
}

void BM_TypeQuery_ObjectTable(benchmark::State& s) { QueryTable(s, true); }
void BM_StampQuery_ObjectTable(benchmark::State& s) { QueryTable(s, false); }

#ifdef VB_HAVE_SQLITE
struct Sql {
    Sql() {
        Data& data = TheData();
        sqlite3_open(":memory:", &db);
        Exec("PRAGMA journal_mode=OFF");
        Exec("PRAGMA synchronous=OFF");
        Exec("PRAGMA cache_size=-4000000");
        Exec("CREATE TABLE objects(id INTEGER PRIMARY KEY, attributes INTEGER, type INTEGER, subtype INTEGER, "
             "info INTEGER, tags INTEGER, flags INTEGER, slack INTEGER, blocks INTEGER, created INTEGER, "
             "modified INTEGER, accessed INTEGER)");
        Exec("BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO objects VALUES(?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
        for (const ObjectTableEntry& e : data.entries) {
            const int64_t v[12] = {static_cast<int64_t>(e.id), e.attributes, e.type, e.subtype,
                                   static_cast<int64_t>(e.info), e.tagCount, e.flags, e.slack, e.blockCount,
                                   static_cast<int64_t>(e.CreatedStamp()), static_cast<int64_t>(e.ModifiedStamp()),
                                   static_cast<int64_t>(e.AccessedStamp())};
            for (int i = 0; i < 12; ++i) sqlite3_bind_int64(insert, i + 1, v[i]);
            if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Exec("COMMIT");
        Exec("CREATE INDEX objects_type ON objects(type)");
        Exec("CREATE INDEX objects_created ON objects(created)");
        Exec("ANALYZE");
    }
    ~Sql() { sqlite3_close(db); }
    void Exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    }
    sqlite3* db = nullptr;
};

Sql& TheSql() {
    static Sql sql;
    return sql;
}

// "type IN (...)" naming each type bit of the mask: every stored type is one bit, so this
// matches what (type & mask) != 0 matches, and unlike the bit test it can use the index.
std::string TypeList(uint16_t mask) {
    std::string list;
    for (int bit = 0; bit < 16; ++bit) {
        if (!(mask & (1u << bit))) continue;
        list += (list.empty() ? "" : ", ") + std::to_string(1u << bit);
    }
    return "type IN (" + list + ")";
}

void QuerySqlite(benchmark::State& state, bool byType) {
    Sql& sql = TheSql();
    const int share = static_cast<int>(state.range(0));
    const std::string text =
        std::string("SELECT id, attributes, type, subtype, info, tags, flags, slack, blocks FROM objects WHERE ") +
        (byType ? TypeList(kTypeFor[share]) : "created >= 1 AND created <= ?1");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(sql.db, text.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(sql.db));
        return;
    }
    if (!byType) sqlite3_bind_int64(stmt, 1, static_cast<int64_t>(kCreatedTo[share]));
    const uint64_t expected = Count(kTypeFor[share], kCreatedTo[share], byType);
    auto query = [&](std::vector<VorletRecord>& out) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            VorletRecord r;
            r.id = static_cast<uint64_t>(sqlite3_column_int64(stmt, 0));
            r.attributes = static_cast<uint32_t>(sqlite3_column_int64(stmt, 1));
            r.type = static_cast<uint16_t>(sqlite3_column_int(stmt, 2));
            r.subtype = static_cast<uint16_t>(sqlite3_column_int(stmt, 3));
            r.info = static_cast<uint64_t>(sqlite3_column_int64(stmt, 4));
            r.tagCount = static_cast<uint8_t>(sqlite3_column_int(stmt, 5));
            r.flags = static_cast<uint8_t>(sqlite3_column_int(stmt, 6));
            r.slack = static_cast<uint16_t>(sqlite3_column_int(stmt, 7));
            r.blockCount = static_cast<uint32_t>(sqlite3_column_int64(stmt, 8));
            out.push_back(r);
        }
        sqlite3_reset(stmt);
    };
    int64_t sqlBefore = 0;
    TimeQuery(
        state, expected, query,
        [&] {
            sqlite3_memory_highwater(1);
            sqlBefore = sqlite3_memory_used();
        },
        [&] { return sqlite3_memory_highwater(0) - sqlBefore; });
    sqlite3_finalize(stmt);
}

void BM_TypeQuery_Sqlite(benchmark::State& s) { QuerySqlite(s, true); }
void BM_StampQuery_Sqlite(benchmark::State& s) { QuerySqlite(s, false); }
#endif

BENCHMARK(BM_TypeQuery_ObjectTable)->DenseRange(0, 2)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StampQuery_ObjectTable)->DenseRange(0, 2)->Iterations(5)->Unit(benchmark::kMillisecond);
#ifdef VB_HAVE_SQLITE
BENCHMARK(BM_TypeQuery_Sqlite)->DenseRange(0, 2)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StampQuery_Sqlite)->DenseRange(0, 2)->Iterations(3)->Unit(benchmark::kMillisecond);
#endif

// Keeps each run's entry rate and peak heap for the closing lines.
class QueryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto rate = run.counters.find("items_per_second");
            auto peak = run.counters.find("peak_heap_MiB");
            if (rate != run.counters.end()) rates[run.benchmark_name()] = rate->second;
            if (peak != run.counters.end()) peaks[run.benchmark_name()] = peak->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Find(const std::map<std::string, double>& m, const std::string& prefix) const {
        for (const auto& [name, v] : m) {
            if (name.rfind(prefix, 0) == 0) return v;
        }
        return 0;
    }
    std::map<std::string, double> rates, peaks;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QueryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    constexpr double kGoal = 30e6;
    std::printf("\nentries/s on one thread (goal >= 30M/s), peak heap of the query; peer SQLite, same rows\n");
    for (const char* kind : {"TypeQuery", "StampQuery"}) {
        for (int share = 0; share < 3; ++share) {
            const std::string suffix = "/" + std::to_string(share) + "/";
            const std::string ours = std::string("BM_") + kind + "_ObjectTable" + suffix;
            const std::string peer = std::string("BM_") + kind + "_Sqlite" + suffix;
            const double a = reporter.Find(reporter.rates, ours), b = reporter.Find(reporter.rates, peer);
            if (a <= 0) continue;
            std::printf("%-10s %-5s %8.1f M/s (%s), %7.1f MiB", kind, kShare[share], a / 1e6, a >= kGoal ? "met" : "MISSED",
                        reporter.Find(reporter.peaks, ours));
            if (b > 0)
                std::printf("; SQLite %7.1f M/s, %7.1f MiB; table/SQLite = %.1f", b / 1e6, reporter.Find(reporter.peaks, peer),
                            a / b);
            std::printf("\n");
        }
    }
    std::fflush(stdout);
    return 0;
}
