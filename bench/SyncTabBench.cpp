// The sync tab's copy: 250,000 changed one-block objects from one FILE pod into another
// through the tab (batches on the GUI thread, progress and the event loop between them),
// against Pod::SyncFrom called with the same batches directly into a third pod, in the same
// run. Both end with the target flushed. Goal: the tab within 1.2 times the direct copy, and
// no gap between two event-loop turns above 250 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/common/MessageBox.h"
#include "app/shell/AppPaths.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ShellHooks.h"
#include "app/shell/ShellIcons.h"
#include "app/shell/VorletBrowser.h"
#include "app/tabs/SyncTab.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagManager.h"
#include "engine/objects/Vorlet.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/PodHeader.h"
#include "engine/values/NameTables.h"

namespace {

// Compares copying through the sync tab with calling SyncFrom directly. MakeWorld builds a real
// browser window over six pods in a temporary folder and fills the first; each benchmark run then
// copies that source into a target of its own, chosen by its argument. The tab run also watches
// the event loop with a timer to find the longest time it was blocked. TimeRatioReporter collects
// the run times, and main prints the ratio and the longest gap before taking the window down.
constexpr int kObjects = 250000;

// State shared by setup, benchmarks and reporter. dir comes first so that it is destroyed last,
// after the window whose pods lie in it.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<VorletBrowser> window;
    DomainTab* tab = nullptr;
    SyncTab* sync = nullptr;
    // The worst gap over all tab runs, while loopMs and endMs hold the latest run only.
    double maxGapMs = 0;
    double loopMs = 0;  // until the last event-loop turn of the copy
    double endMs = 0;   // from there until the copy returns
};

// Built on first use and destroyed after main has returned, when the QApplication is already gone.
// That is why main deletes the tab and the window itself.
World& TheWorld() {
    static World world;
    return world;
}

bool AddFile(Pod& pod, uint32_t seed, std::vector<uint8_t>& block) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Public;
    spec.type = VorletTypes::File;
    spec.subtype = 2;
    auto file = std::make_unique<Vorlet::FileVorlet>(spec);
    file->AdoptTags(pod.Tags()->NewTagList(0));
    // The object is added to the pod first and gets its one block of content afterwards.
    if (!pod.AddVorlet(file.get(), true, false, true)) return false;
    for (size_t i = 0; i < block.size(); i += 8) block[i] = static_cast<uint8_t>(seed + i);
    if (!file->Open(Vorlet::Vorlet::kWrite, 0) || file->WriteBlocks(0, 1, block.data()) != 1) return false;
    // Sizes run from 1 to 4095 bytes: seed 0 gives 1, seed 4094 gives 4095, and seed 4095 gives 1
    // again.
    return file->SetSizeInBytes(1 + seed % (kBlockSize - 1));
}

// The list items carry their Domain pointer as user data. Row 0 is the source and rows 1 to 5 are
// T1 to T5, in the order MakeWorld lists them.
Pod* ItemPod(int row) {
    auto* domain = TheWorld().tab->PodListWidget()->item(row)->data(Qt::UserRole).value<Domain*>();
    return domain ? domain->GetPod() : nullptr;
}

// Six pods of one domain: the source filled with the objects and five targets.
bool MakeWorld() {
    World& w = TheWorld();
    // The folders and paths are set before the window is constructed, so that it starts with the
    // temporary ones.
    QDir(w.dir.path()).mkpath(QStringLiteral("program/Config"));
    QDir(w.dir.path()).mkpath(QStringLiteral("settings"));
    AppPaths::SetApplicationFolder(w.dir.path() + QStringLiteral("/program"));
    AppPaths::SetSettingsRoot(w.dir.path() + QStringLiteral("/settings"));
    AppPaths::SetLockFile(w.dir.path() + QStringLiteral("/VorletBrowser.lock"));
    // One hour in milliseconds.
    AppPaths::SetUpdateIntervalMs(3600 * 1000);
    Ui::AnswerMessageBoxesIntoLog(w.dir.path() + QStringLiteral("/messages.log"));
    QString pods;
    for (const char* name : {"Source", "T1", "T2", "T3", "T4", "T5"}) {
        if (!pods.isEmpty()) pods += QLatin1Char(',');
        // Both values go in through a single arg call, so a percent sign in the folder path is not
        // taken for another placeholder.
        pods += QStringLiteral("{\"name\":\"%1\",\"path\":\"%2/%1.pod\",\"type\":\"FILE\",\"sizeInGB\":2}")
                    .arg(QLatin1String(name), w.dir.path());
    }
    QFile file(w.dir.path() + QStringLiteral("/list.json"));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QStringLiteral("{\"domains\":[{\"domainName\":\"Local\",\"pods\":[%1]}]}").arg(pods).toUtf8());
    // Closed so that the text is on file before the window is given its name.
    file.close();
    bool valid = false;
    w.window = std::make_unique<VorletBrowser>(QStringList{file.fileName()}, &valid);
    if (!valid || !w.window->Start()) return false;
    w.tab = w.window->DomainTabs().at(0);
    Pod* source = ItemPod(0);
    for (int row = 1; row <= 5; ++row)
        if (!ItemPod(row)) return false;
    if (!source) return false;
    std::vector<uint8_t> block(kBlockSize, 0);
    for (int i = 0; i < kObjects; ++i)
        if (!AddFile(*source, static_cast<uint32_t>(i), block)) return false;
    // Flushed here so that the filling is not left for the first copy to write out.
    source->Flush(false);
    w.sync = qobject_cast<SyncTab*>(
        SubTabOf<SyncTab>()(w.tab->CurrentDomainSlot(), w.window.get(), w.window->Controls(), w.tab));
    if (!w.sync) return false;
    // Left: the source; right: the first other pod of the list.
    w.sync->InitLists();
    // The benchmark copies from left to right, so setup fails unless the source stands on the left
    // and T1 on the right.
    return w.sync->LeftName() == QLatin1String("Source") && w.sync->RightName() == QLatin1String("T1");
}

void BM_SyncTab_CopyToRight(benchmark::State& state) {
    World& w = TheWorld();
    // The argument is both the list row and the number in the pod's name: 2 means row 2 and T2.
    const int row = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // The target's pod dropped on the right side: the source's changes listed afresh.
        w.sync->OnPodDropped(QStringLiteral("T%1").arg(row), w.sync->RightTree());
        state.ResumeTiming();
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 worst = 0;
        QTimer turns;
        // With interval 0 the timer fires whenever the event loop gets a turn, so the time between
        // two firings is how long the loop was held up.
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        // Started before the clock, which does no harm: a timeout is delivered only once the copy
        // lets the event loop run.
        turns.start();
        clock.start();
        w.sync->CopyToRight();
        // The copy's handler returns to the event loop here.
        const qint64 end = clock.nsecsElapsed();
        // The stretch after the last turn counts as a gap too. With turns at 40 and 100 ms and a
        // return at 130 ms, the gaps are 40, 60 and 30: worst is 60, loopMs 100 and endMs 30.
        worst = std::max(worst, end - last);
        w.loopMs = static_cast<double>(last) / 1e6;
        w.endMs = static_cast<double>(end - last) / 1e6;
        turns.stop();
        w.maxGapMs = std::max(w.maxGapMs, static_cast<double>(worst) / 1e6);
        state.counters["max_gap_ms"] = static_cast<double>(worst) / 1e6;
    }
    // Checked after the timed loop, so a copy that stopped early does not pass as a fast one.
    if (ItemPod(row)->GetVorletCount(0) < static_cast<uint64_t>(kObjects)) state.SkipWithError("copy incomplete");
    state.counters["batches_ms"] = w.loopMs;
    state.counters["after_last_turn_ms"] = w.endMs;
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_PodSyncFrom_SameBatches(benchmark::State& state) {
    Pod* source = ItemPod(0);
    Pod* target = ItemPod(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        source->Flush(false);
        const uint64_t to = source->NextEventStamp();
        std::vector<VorletRecord> created, modified, deleted;
        // Starting from stamp 0 lists everything in the source up to now, for classes 0 to 2.
        for (uint8_t c = 0; c <= 2; ++c) source->GetChangesSince(c, created, modified, deleted, 0, to);
        // Asks the tab for its batch size, so that both ways of copying use the same one for the
        // same number of records.
        const uint64_t batch = SyncTab::BatchSize(created.size() + modified.size() + deleted.size());
        state.ResumeTiming();
        // The work is in the condition; SyncFrom is called with the same lists until it returns 0.
        while (target->SyncFrom(source, created, modified, &deleted, batch) != 0) {
        }
        target->Flush(false);
    }
    if (target->GetVorletCount(0) < static_cast<uint64_t>(kObjects)) state.SkipWithError("copy incomplete");
    state.SetItemsProcessed(state.iterations() * kObjects);
}

// Each run fills a fresh target. A first copy, not compared, warms the source's pages; then
// tab, peer, peer, tab evens out what one run leaves the next in the page cache and the
// disk's write-back.
void BM_WarmUp(benchmark::State& state) { BM_PodSyncFrom_SameBatches(state); }
// The argument picks the target. One iteration each, because a target is fresh only once.
BENCHMARK(BM_WarmUp)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SyncTab_CopyToRight)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PodSyncFrom_SameBatches)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PodSyncFrom_SameBatches)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SyncTab_CopyToRight)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Passes the runs on to the console output and also sums their times, so that several runs of one
// benchmark can be averaged.
class TimeRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            // Cuts the name at the first slash, so BM_SyncTab_CopyToRight/2 and /5 fall under one
            // key. The warm-up has a name of its own and stays out of both means.
            Sum& sum = times[name.substr(0, name.find('/'))];
            // Time per iteration in the benchmark's own unit; the registrations above use
            // milliseconds throughout.
            sum.ms += run.GetAdjustedRealTime();
            ++sum.runs;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatio() const {
        auto ours = times.find("BM_SyncTab_CopyToRight");
        auto peer = times.find("BM_PodSyncFrom_SameBatches");
        // Prints nothing if a filter left out one side, and avoids dividing by a zero mean.
        if (ours == times.end() || peer == times.end() || peer->second.Mean() <= 0) return;
        std::printf("ratio BM_SyncTab_CopyToRight / BM_PodSyncFrom_SameBatches: %.2f (mean %.1f ms vs %.1f ms; goal <= 1.2)\n",
                    ours->second.Mean() / peer->second.Mean(), ours->second.Mean(), peer->second.Mean());
        std::printf("longest gap between two event-loop turns: %.1f ms (goal <= 250)\n", TheWorld().maxGapMs);
        std::fflush(stdout);
    }

private:
    struct Sum {
        double ms = 0;
        int runs = 0;
        double Mean() const { return runs ? ms / runs : 0; }
    };
    std::map<std::string, Sum> times;
};

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before the QApplication is constructed, which is when Qt picks its platform
    // plugin. Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt removes the options it knows from argc and argv; the benchmark library parses what is
    // left.
    QApplication application(argc, argv);
    InitShellResources();
    if (!MakeWorld()) {
        std::fprintf(stderr, "setting up the pods failed\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    TimeRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio();
    benchmark::Shutdown();
    // The tab goes before the window it was created with, and both while the QApplication still
    // exists.
    delete TheWorld().sync;
    TheWorld().window.reset();
    return 0;
}
