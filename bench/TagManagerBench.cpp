// Pod-wide tag benchmarks, each beside its peer in the same run: naming 1M objects through
// the name tag and looking the 1M names up by value (one batch over the column), against
// SQLite keeping (id primary key, name indexed) and answering 1M indexed point queries;
// SetTagValue on one more key once 100k, 1M and 10M objects carry the tag, against the
// rate at 100k.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagManager.h"
#include "engine/objects/TagVorlets.h"
#include "engine/storage/PodStorage.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/Value.h"

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>
#define VB_BENCH_SQLITE 1
#endif

namespace {

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

constexpr uint64_t kNames = 1000000;
constexpr uint64_t kFirstKey = 0x0000000100000000ULL;  // public object IDs as the pod mints them
constexpr uint64_t kNameId = 0x200060001ULL;
constexpr int kSetBatch = 50000;  // enough calls to time at 1M/s and above

std::string NameOf(uint64_t i) { return "Object " + std::to_string(i); }

std::unique_ptr<Pod> MemoryPod() {
    PodDescription d;
    d.kind = PodStorageKinds::Memory;
    d.blockCount = 2000000;  // room for 10M links and their values
    auto pod = std::make_unique<Pod>(d, 0, 0, 1);
    if (!pod->Open()) return nullptr;
    return pod;
}

void BM_Tags_NameThenFind(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<Pod> pod = MemoryPod();
        if (!pod) {
            state.SkipWithError("pod");
            return;
        }
        TagManager* tags = pod->Tags();
        ColumnRecord name;
        name.SetId(kNameId);
        auto start = std::chrono::steady_clock::now();
        for (uint64_t i = 0; i < kNames; ++i) {
            Value v = Value::FromText(NameOf(i), DataType::STRING);
            tags->SetTagValue(&name, kFirstKey + i, &v);
        }
        state.counters["name_ms"] = MsSince(start);
        start = std::chrono::steady_clock::now();
        std::vector<Value> probes;
        probes.reserve(kNames);
        for (uint64_t i = 0; i < kNames; ++i) probes.push_back(Value::FromText(NameOf(i), DataType::STRING));
        std::vector<Value*> conditions;
        for (Value& v : probes) conditions.push_back(&v);
        std::vector<uint64_t> keys;
        pod->GetTag(0x60001)->FindKeysForValues(&keys, &conditions, false, nullptr);
        state.counters["find_ms"] = MsSince(start);
        if (keys.size() < kNames) state.SkipWithError("names not found");
        benchmark::DoNotOptimize(keys.data());
        state.PauseTiming();
        pod.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kNames));
}

#ifdef VB_BENCH_SQLITE
void BM_Tags_NameThenFind_SQLite(benchmark::State& state) {
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, "CREATE TABLE o(id INTEGER PRIMARY KEY, name TEXT); CREATE INDEX oname ON o(name)", nullptr,
                     nullptr, nullptr);
        auto start = std::chrono::steady_clock::now();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO o VALUES(?, ?)", -1, &insert, nullptr);
        for (uint64_t i = 0; i < kNames; ++i) {
            const std::string n = NameOf(i);
            sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(kFirstKey + i));
            sqlite3_bind_text(insert, 2, n.c_str(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.counters["name_ms"] = MsSince(start);
        start = std::chrono::steady_clock::now();
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM o WHERE name = ?", -1, &query, nullptr);
        uint64_t found = 0;
        for (uint64_t i = 0; i < kNames; ++i) {
            const std::string n = NameOf(i);
            sqlite3_bind_text(query, 1, n.c_str(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(query) == SQLITE_ROW) ++found;
            sqlite3_reset(query);
        }
        sqlite3_finalize(query);
        state.counters["find_ms"] = MsSince(start);
        if (found < kNames) state.SkipWithError("names not found");
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kNames));
}
BENCHMARK(BM_Tags_NameThenFind_SQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
#endif

// Fills a pod-wide INTEGER tag for `tagged` keys in bulk (one value per 10 keys), then
// times SetTagValue for kSetBatch further keys.
void BM_Tags_SetTagValue(benchmark::State& state) {
    const uint64_t tagged = static_cast<uint64_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Pod> pod = MemoryPod();
        const uint64_t tagId = (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32) | 0x70001;
        pod->AddTagDefinition("Rating", tagId, true);
        ColumnRecord def;
        def.SetId(tagId);
        TagColumn* column = pod->Tags()->GetOrCreateColumn(0x70001);
        std::vector<Value> values;
        const uint64_t distinct = tagged / 10;
        values.reserve(distinct);
        for (uint64_t i = 0; i < distinct; ++i) values.push_back(Value::FromInt64(static_cast<int64_t>(i), DataType::INTEGER));
        for (uint64_t k = 0; k < tagged; ++k) values[k % distinct].AddKey(kFirstKey + k);
        std::vector<Value*> all;
        for (Value& v : values) {
            v.SetRefCount(static_cast<uint32_t>(v.Keys().size()));
            all.push_back(&v);
        }
        column->AddValues(&all, false, true);
        state.ResumeTiming();
        for (int i = 0; i < kSetBatch; ++i) {
            Value v = Value::FromInt64(i % 1000, DataType::INTEGER);
            pod->Tags()->SetTagValue(&def, kFirstKey + tagged + static_cast<uint64_t>(i), &v);
        }
        state.PauseTiming();
        // What the in-memory key and value indexes cost, per link and per distinct value.
        const double links = static_cast<double>(tagged + kSetBatch);
        state.counters["key_index_B_per_link"] = column->Links()->Links()->IndexBytes() / links;
        state.counters["value_index_B_per_value"] =
            column->Values()->Values()->IndexBytes() / static_cast<double>(column->Values()->Values()->IndexedPairs());
        pod.reset();
        // The fill's values (10M keys at the largest size) are freed untimed too: they
        // would otherwise go at the end of the iteration, inside the timed window.
        std::vector<Value*>().swap(all);
        std::vector<Value>().swap(values);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSetBatch));
}

}  // namespace

BENCHMARK(BM_Tags_NameThenFind)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Tags_SetTagValue)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.AddPair("BM_Tags_NameThenFind", "BM_Tags_NameThenFind_SQLite");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    std::printf("SetTagValue rate at 1M / at 100k: %.2f; at 10M / at 100k: %.2f\n",
                reporter.Rate("BM_Tags_SetTagValue", "1000000") / reporter.Rate("BM_Tags_SetTagValue", "100000"),
                reporter.Rate("BM_Tags_SetTagValue", "10000000") / reporter.Rate("BM_Tags_SetTagValue", "100000"));
    benchmark::Shutdown();
    return 0;
}
