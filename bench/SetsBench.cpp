// Key-list benchmarks, each beside its peer in the same run: adding 200k member IDs to a
// key list against SQLite inserting them into an in-memory table keyed by ID in one
// transaction, and testing membership of every one of them against SQLite lookups.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "engine/objects/SetVorlet.h"
#include "engine/values/Random.h"

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>
#define VB_BENCH_SQLITE 1
#endif

namespace {

constexpr int kKeys = 200000;

// Built on the first call and kept for the whole process, so the key list and its SQLite peer work
// on the same IDs in the same order.
const std::vector<uint64_t>& Keys() {
    static std::vector<uint64_t> keys = [] {
        std::vector<uint64_t> k;
        k.reserve(kKeys);
        // Two 32-bit draws make one 64-bit ID; setting the lowest bit keeps it from ever being 0.
        for (int i = 0; i < kKeys; ++i) k.push_back((uint64_t{NextRandom32()} << 32 | NextRandom32()) | 1);
        return k;
    }();
    return keys;
}

std::unique_ptr<Vorlet::KeyListVorlet> NewKeyList() {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Set;
    spec.subtype = SetSubtypes::KeyList;
    return std::make_unique<Vorlet::KeyListVorlet>(spec);
}

// Each iteration starts from an empty list, since adding the same IDs to a filled one would
// measure something else. Creating and destroying the list is part of the time.
void BM_KeyList_Add(benchmark::State& state) {
    for (auto _ : state) {
        auto list = NewKeyList();
        uint32_t added = list->AddMembers(Keys());
        benchmark::DoNotOptimize(added);
    }
    // Eight bytes per ID, so one iteration counts as 1.6 MB.
    state.SetBytesProcessed(int64_t(state.iterations()) * kKeys * 8);
}

// The list is filled before the loop, which leaves only the lookups in the measured time.
void BM_KeyList_Contains(benchmark::State& state) {
    auto list = NewKeyList();
    list->AddMembers(Keys());
    for (auto _ : state) {
        int found = 0;
        for (uint64_t k : Keys()) found += list->HasMember(k) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kKeys * 8);
}

#ifdef VB_BENCH_SQLITE
// An INTEGER PRIMARY KEY is SQLite's own row ID, so the IDs need no second index beside the table.
sqlite3* OpenKeysDb() {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE k(id INTEGER PRIMARY KEY)", nullptr, nullptr, nullptr);
    return db;
}

// One transaction spans all the inserts; without it SQLite would commit after each row. OR IGNORE
// lets a repeated random ID pass without an error.
void InsertKeys(sqlite3* db) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO k VALUES(?)", -1, &insert, nullptr);
    for (uint64_t k : Keys()) {
        // IDs of 2^63 and above turn negative here. The lookup benchmark casts the same way, so
        // they still match.
        sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(k));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_KeyList_Add_SQLite(benchmark::State& state) {
    for (auto _ : state) {
        sqlite3* db = OpenKeysDb();
        InsertKeys(db);
        sqlite3_close(db);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kKeys * 8);
}

void BM_KeyList_Contains_SQLite(benchmark::State& state) {
    sqlite3* db = OpenKeysDb();
    InsertKeys(db);
    sqlite3_stmt* find = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM k WHERE id = ?", -1, &find, nullptr);
    for (auto _ : state) {
        int found = 0;
        for (uint64_t k : Keys()) {
            sqlite3_bind_int64(find, 1, static_cast<sqlite3_int64>(k));
            found += sqlite3_step(find) == SQLITE_ROW ? 1 : 0;
            // A statement that has been stepped must be reset before it can take the next binding.
            sqlite3_reset(find);
        }
        benchmark::DoNotOptimize(found);
    }
    // The statement goes first, as sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(find);
    sqlite3_close(db);
    state.SetBytesProcessed(int64_t(state.iterations()) * kKeys * 8);
}

BENCHMARK(BM_KeyList_Add_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyList_Contains_SQLite)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_KeyList_Add)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyList_Contains)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Each pair names the key-list benchmark first and its peer second, spelled as the functions
    // are registered. The ratios are printed after the run, when the reporter has received the
    // times.
    reporter.AddPair("BM_KeyList_Add", "BM_KeyList_Add_SQLite");
    reporter.AddPair("BM_KeyList_Contains", "BM_KeyList_Contains_SQLite");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
