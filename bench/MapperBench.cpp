// Mapper benchmarks, each beside its peer in the same run: mapping 1M random numbers to
// object IDs against SQLite inserting them into an in-memory table keyed by the number in
// one transaction, and finding every one of them again against SQLite lookups (also in a
// mapper that has answered no find yet, so that filling its index is counted).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "BenchRatio.h"
#include "engine/objects/MapperVorlet.h"
#include "engine/values/Random.h"

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>
// Without the SQLite header this macro stays undefined and both peer benchmarks drop out, while
// the mapper's own three still build and run.
#define VB_BENCH_SQLITE 1
#endif

namespace {

constexpr int kMappings = 1000000;

struct Mappings {
    std::vector<Vorlet::MappingRecord> records;
};

// Distinct non-zero numbers, each with a random non-zero key and its index as payload.
const Mappings& Data() {
    // Built once, on the first call. The add benchmarks therefore call Data() before their timed
    // loop, or the first iteration would pay for generating a million records.
    static Mappings data = [] {
        Mappings m;
        m.records.reserve(kMappings);
        std::unordered_set<uint32_t> seen;
        seen.reserve(kMappings * 2);
        while (m.records.size() < kMappings) {
            const uint32_t value = NextRandom32();
            // Skipped draws don't count towards the total, so the loop ends with exactly kMappings
            // records. Distinct numbers matter to the peer as well: number is the table's primary
            // key, and a repeated one would be refused.
            if (value == 0 || !seen.insert(value).second) continue;
            // Setting the lowest bit keeps the key non-zero even if both random halves are 0, in
            // which case the key is 1.
            const uint64_t key = (uint64_t{NextRandom32()} << 32 | NextRandom32()) | 1;
            // The size is read before the record is appended, so payloads run from 0 for the first
            // record to 999,999 for the last.
            m.records.push_back({key, value, 0, m.records.size()});
        }
        return m;
    }();
    return data;
}

std::unique_ptr<Vorlet::MapperVorlet> NewMapper() {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Link;
    spec.subtype = LinkSubtypes::Mapper;
    return std::make_unique<Vorlet::MapperVorlet>(spec);
}

void AddAll(Vorlet::MapperVorlet& mapper) {
    for (const Vorlet::MappingRecord& m : Data().records) mapper.AddMapping(m);
}

void BM_Mapper_Add(benchmark::State& state) {
    Data();
    for (auto _ : state) {
        auto mapper = NewMapper();
        AddAll(*mapper);
        benchmark::DoNotOptimize(mapper->MappingCount());
        state.PauseTiming();
        // Destroyed by hand while the clock is stopped; left to the end of the scope, freeing a
        // million mappings would count as adding time.
        mapper.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMappings);
}

void BM_Mapper_Find(benchmark::State& state) {
    // One mapper serves all iterations of a run, so whatever its first finds set up is spread over
    // them; BM_Mapper_FirstFinds charges that to each iteration instead.
    auto mapper = NewMapper();
    AddAll(*mapper);
    for (auto _ : state) {
        uint64_t found = 0;
        // Summing the payloads makes the result depend on each lookup, so none can be optimised
        // away.
        for (const Vorlet::MappingRecord& m : Data().records) found += mapper->FindMapping(m.value).payload;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMappings);
}

// Finds in a mapper that has not answered one yet: its index is filled within the run.
void BM_Mapper_FirstFinds(benchmark::State& state) {
    for (auto _ : state) {
        // Only the finds are timed here: building, filling and destroying the mapper all happen
        // while the clock is stopped.
        state.PauseTiming();
        auto mapper = NewMapper();
        AddAll(*mapper);
        state.ResumeTiming();
        uint64_t found = 0;
        for (const Vorlet::MappingRecord& m : Data().records) found += mapper->FindMapping(m.value).payload;
        benchmark::DoNotOptimize(found);
        state.PauseTiming();
        mapper.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMappings);
}

#ifdef VB_BENCH_SQLITE
sqlite3* OpenDb() {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    // An INTEGER PRIMARY KEY is SQLite's own row id, so a lookup by number searches the table's
    // tree directly, without a second index.
    sqlite3_exec(db, "CREATE TABLE m(number INTEGER PRIMARY KEY, key INTEGER, payload INTEGER)", nullptr, nullptr,
                 nullptr);
    return db;
}

void InsertAll(sqlite3* db) {
    // Without an explicit transaction SQLite would commit after each single insert.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO m VALUES(?, ?, ?)", -1, &insert, nullptr);
    for (const Vorlet::MappingRecord& m : Data().records) {
        sqlite3_bind_int64(insert, 1, m.value);
        // SQLite integers are signed, so a key with its top bit set is stored as a negative number
        // with the same 64 bits.
        sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(m.key));
        sqlite3_bind_int64(insert, 3, static_cast<sqlite3_int64>(m.payload));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_Mapper_Add_SQLite(benchmark::State& state) {
    Data();
    for (auto _ : state) {
        sqlite3* db = OpenDb();
        InsertAll(db);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMappings);
}

void BM_Mapper_Find_SQLite(benchmark::State& state) {
    sqlite3* db = OpenDb();
    InsertAll(db);
    sqlite3_stmt* find = nullptr;
    // Prepared once outside the loop, so parsing and planning the SELECT is not part of the lookup
    // time.
    sqlite3_prepare_v2(db, "SELECT key, payload FROM m WHERE number = ?", -1, &find, nullptr);
    for (auto _ : state) {
        uint64_t found = 0;
        for (const Vorlet::MappingRecord& m : Data().records) {
            sqlite3_bind_int64(find, 1, m.value);
            // Result columns count from 0, so 1 is payload, whereas the bound parameter above
            // counts from 1.
            if (sqlite3_step(find) == SQLITE_ROW) found += static_cast<uint64_t>(sqlite3_column_int64(find, 1));
            // A stepped statement has to be reset before it accepts the next bind.
            sqlite3_reset(find);
        }
        benchmark::DoNotOptimize(found);
    }
    sqlite3_finalize(find);
    sqlite3_close(db);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMappings);
}

BENCHMARK(BM_Mapper_Add_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mapper_Find_SQLite)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_Mapper_Add)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mapper_Find)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mapper_FirstFinds)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.AddPair("BM_Mapper_Add", "BM_Mapper_Add_SQLite");
    reporter.AddPair("BM_Mapper_Find", "BM_Mapper_Find_SQLite");
    // Both find benchmarks are measured against the same SQLite lookup run. The names must match
    // the registered functions for a pair to be found.
    reporter.AddPair("BM_Mapper_FirstFinds", "BM_Mapper_Find_SQLite");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
