// The results list: the first page of a list of 10M rows beside the first page of a list of
// 1000 (goal: under 100 ms, whatever the length); a fixed-column sort of 1M rows as the
// user clicks it beside std::sort of the same records alone (goal: at most 2x); a tag-column
// sort of 100k objects beside reading their 100k tag values alone (goal: under 2 s).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "app/shell/Domain.h"
#include "app/shell/ShellIcons.h"
#include "BenchRatio.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"
#include "ui/queries/results/ResultsListModel.h"
#include "ui/queries/results/ResultsListTreeView.h"

namespace {

constexpr uint32_t kRankTag = 0x70002;
constexpr uint64_t kRankTagId = (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32) | kRankTag;
constexpr size_t kSortRows = 1000000;
constexpr size_t kTagObjects = 100000;

std::vector<ResultColumn> FixedColumns() {
    return {{"Vorlet ID", true, ResultColumn::Id},          {"Vorlet Type", true, ResultColumn::Type},
            {"Vorlet Subtype", true, ResultColumn::Subtype}, {"Miscellaneous", true, ResultColumn::Miscellaneous},
            {"Tags", true, ResultColumn::Tags},             {"Blocks", true, ResultColumn::Blocks}};
}

std::vector<VorletRecord> RandomRows(size_t count, uint32_t seed) {
    std::mt19937_64 random(seed);
    const uint16_t types[] = {VorletTypes::File, VorletTypes::Set, VorletTypes::Link, VorletTypes::Marker};
    std::vector<VorletRecord> rows(count);
    for (VorletRecord& r : rows) {
        r.id = random();
        r.type = types[random() % 4];
        r.subtype = static_cast<uint16_t>(1u << (random() % 8));
        r.info = random() % 100000;
        r.tagCount = static_cast<uint8_t>(random());
        r.blockCount = static_cast<uint32_t>(random() % 1000000);
    }
    return rows;
}

struct World {
    std::unique_ptr<Domain> domain;
    std::vector<VorletRecord> tenMillion;
    std::vector<VorletRecord> thousand;
    std::vector<VorletRecord> sortSource;
    std::vector<VorletRecord> tagged;  // objects of the pod, 9 of 10 ranked
};

World& TheWorld() {
    static World world;
    return world;
}

bool MakeWorld() {
    World& w = TheWorld();
    PodDescription description;
    description.blockCount = 4 * kBlocksPerGigabyte;
    auto pod = std::make_unique<Pod>(description, 0, 0, 1);
    if (!pod->Open()) return false;
    if (!pod->AddTagDefinition(".bench.rank", kRankTagId, true)) return false;
    std::mt19937 random(7);
    for (size_t i = 0; i < kTagObjects; ++i) {
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::Link;
        spec.subtype = LinkSubtypes::Link;
        std::unique_ptr<Vorlet::Vorlet> made = pod->CreateVorlet(spec);
        if (!made) return false;
        const VorletID id = made->Id();
        made.reset();
        if (i % 10 != 0) {
            Value rank = Value::FromInt64(random() % 50000, DataType::INTEGER);
            if (!pod->SetTagValue(id, kRankTag, &rank)) return false;
        }
        VorletRecord record;
        if (!pod->GetVorletRecord(id, record)) return false;
        w.tagged.push_back(record);
    }
    w.domain = std::make_unique<Domain>(nullptr, QStringLiteral("Bench"), QStringLiteral("Mem"), QString(),
                                        nullptr, nullptr, std::move(pod));
    w.tenMillion = RandomRows(10000000, 1);
    w.thousand = RandomRows(1000, 2);
    w.sortSource = RandomRows(kSortRows, 3);
    return true;
}

// The list shown and its first page painted, as the user sees it after a query.
void BM_FirstPage(benchmark::State& state) {
    World& w = TheWorld();
    std::vector<VorletRecord>& rows = state.range(0) == 1000 ? w.thousand : w.tenMillion;
    std::vector<ResultColumn> columns = FixedColumns();
    for (auto _ : state) {
        ResultsListTreeView view;
        view.resize(900, 700);
        view.SetResults(nullptr, w.domain.get(), &rows, &columns);
        QPixmap page = view.grab();
        benchmark::DoNotOptimize(page);
        // Qt may take a second portion while it lays the page out; never the whole list.
        const int fetched = view.Model()->rowCount();
        if (fetched < static_cast<int>(std::min<size_t>(rows.size(), 1000)) || fetched > 2000)
            state.SkipWithError("not the first portions");
    }
}
BENCHMARK(BM_FirstPage)->Arg(1000)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A click on the "Blocks" header of 1M rows: the sort and the list shown again.
void BM_FixedColumnSort(benchmark::State& state) {
    World& w = TheWorld();
    std::vector<VorletRecord> rows;
    std::vector<ResultColumn> columns = FixedColumns();
    ResultsListTreeView view;
    for (auto _ : state) {
        state.PauseTiming();
        rows = w.sortSource;
        view.SetResults(nullptr, w.domain.get(), &rows, &columns);
        state.ResumeTiming();
        view.onColumnClicked(5, 0);
    }
    if (!std::is_sorted(rows.begin(), rows.end(),
                        [](const VorletRecord& a, const VorletRecord& b) { return a.blockCount < b.blockCount; }))
        state.SkipWithError("not sorted");
}
BENCHMARK(BM_FixedColumnSort)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_StdSortRecords(benchmark::State& state) {
    World& w = TheWorld();
    std::vector<VorletRecord> rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows = w.sortSource;
        state.ResumeTiming();
        std::sort(rows.begin(), rows.end(),
                  [](const VorletRecord& a, const VorletRecord& b) { return a.blockCount < b.blockCount; });
    }
}
BENCHMARK(BM_StdSortRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A click on a tag column of 100k objects: one tag value read per row, the sort, shown again.
void BM_TagColumnSort(benchmark::State& state) {
    World& w = TheWorld();
    std::vector<VorletRecord> rows;
    std::vector<ResultColumn> columns = {{"Vorlet ID", true, ResultColumn::Id}, {".bench.rank", true, kRankTagId}};
    ResultsListTreeView view;
    for (auto _ : state) {
        state.PauseTiming();
        rows = w.tagged;
        view.SetResults(nullptr, w.domain.get(), &rows, &columns);
        state.ResumeTiming();
        view.onColumnClicked(1, 1);
    }
}
BENCHMARK(BM_TagColumnSort)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The floor of a tag sort: reading the 100k values alone.
void BM_ReadTagValues(benchmark::State& state) {
    World& w = TheWorld();
    Pod* pod = w.domain->GetPod();
    for (auto _ : state) {
        size_t found = 0;
        for (const VorletRecord& r : w.tagged) found += pod->GetTagValue(r.id, kRankTag) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ReadTagValues)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    InitShellResources();
    if (!MakeWorld()) {
        std::fprintf(stderr, "could not build the benchmark pod\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.AddPair("BM_FixedColumnSort", "BM_StdSortRecords");
    reporter.AddPair("BM_TagColumnSort", "BM_ReadTagValues");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
