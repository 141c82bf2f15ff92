// Start-up of the shell: the main window shown with 20 FILE pods of 10,000 objects in two
// domains, beside the engine opening (and closing) the same pods alone, in the same run.
// Goal: the window within 1.5 times the engine's time.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/common/MessageBox.h"
#include "app/shell/AppPaths.h"
#include "app/shell/ShellIcons.h"
#include "app/shell/VorletBrowser.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/NameTables.h"

namespace {

constexpr int kPods = 20;
constexpr int kObjectsPerPod = 10000;

// The temporary folder is deleted with this object, and the pod files, settings and pod list
// inside it go too.
struct Scratch {
    QTemporaryDir dir;
    QString podList;
    std::vector<std::string> pods;
};

Scratch& World() {
    static Scratch scratch;
    return scratch;
}

// Used both to create the pods and to reopen them, so the two descriptions cannot drift apart. The
// block count of one gigabyte matches the sizeInGB of 1 written to the pod list.
PodDescription Describe(const std::string& path) {
    PodDescription d;
    d.kind = PodStorageKinds::File;
    d.path = path;
    d.blockCount = kBlocksPerGigabyte;
    d.blocksPerFile = 1000000;
    return d;
}

// Points the application's folders, lock file and message log into the scratch folder, then
// creates the pods and the JSON list that names them. It has to run before the benchmarks, which
// read pods and podList from World().
void MakePods() {
    Scratch& w = World();
    QDir(w.dir.path()).mkpath(QStringLiteral("program/Config"));
    QDir(w.dir.path()).mkpath(QStringLiteral("settings"));
    AppPaths::SetApplicationFolder(w.dir.path() + QStringLiteral("/program"));
    AppPaths::SetSettingsRoot(w.dir.path() + QStringLiteral("/settings"));
    AppPaths::SetLockFile(w.dir.path() + QStringLiteral("/VorletBrowser.lock"));
    Ui::AnswerMessageBoxesIntoLog(w.dir.path() + QStringLiteral("/messages.log"));
    QString domains[2];
    for (int i = 0; i < kPods; ++i) {
        const std::string path = w.dir.path().toStdString() + "/pod" + std::to_string(i) + ".pod";
        w.pods.push_back(path);
        // The pod lives for one pass of the loop, so it is destroyed before the next is made and
        // none is still held when the benchmarks open the files.
        Pod pod(Describe(path), 0, 0, 1);
        if (!pod.Open()) std::abort();
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::Link;
        spec.subtype = 1;
        for (int n = 0; n < kObjectsPerPod; ++n) pod.CreateVorlet(spec);
        // Even pods go to domain A and odd ones to domain B, ten each.
        QString& list = domains[i % 2];
        // The comma goes before every entry but the first, which keeps the JSON array free of a
        // trailing one.
        if (!list.isEmpty()) list += QLatin1Char(',');
        list +=
            QStringLiteral("{\"name\":\"P%1\",\"path\":\"%2\",\"type\":\"FILE\",\"sizeInGB\":1}")
                .arg(i)
                .arg(QString::fromStdString(path));
    }
    w.podList = w.dir.path() + QStringLiteral("/list.json");
    QFile file(w.podList);
    if (!file.open(QIODevice::WriteOnly)) std::abort();
    file.write(QStringLiteral("{\"domains\":[{\"domainName\":\"A\",\"pods\":[%1]},{\"domainName\":"
                              "\"B\",\"pods\":[%2]}]}")
                   .arg(domains[0], domains[1])
                   .toUtf8());
}

void BM_EngineOpensPods(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::unique_ptr<Pod>> pods;
        for (const std::string& path : World().pods) {
            pods.push_back(std::make_unique<Pod>(Describe(path), 0, 0, 1));
            if (!pods.back()->Open()) state.SkipWithError("open failed");
        }
        // Closing stays inside the timed loop, to match the window benchmark, which also tears
        // down what it opened.
        pods.clear();
    }
}
// Wall-clock time is used so that waiting for the disk counts, which CPU time would leave out.
BENCHMARK(BM_EngineOpensPods)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_WindowShowsPods(benchmark::State& state) {
    for (auto _ : state) {
        bool valid = false;
        auto window = std::make_unique<VorletBrowser>(QStringList{World().podList}, &valid);
        // Start is called only on a window that reported itself valid.
        if (!valid || !window->Start()) state.SkipWithError("start failed");
        // Handles the events pending after the start, so that work is timed as well.
        QApplication::processEvents();
        window.reset();
    }
}
BENCHMARK(BM_WindowShowsPods)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

class TimeRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            // The reported name carries suffixes such as "/iterations:5/real_time"; cutting at the
            // first slash leaves the plain function name that PrintRatio looks up. A later run of
            // the same name replaces the earlier time.
            times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatio() const {
        auto ours = times.find("BM_WindowShowsPods");
        auto peer = times.find("BM_EngineOpensPods");
        // Prints nothing when either benchmark was filtered out, and avoids dividing by zero.
        if (ours == times.end() || peer == times.end() || peer->second <= 0) return;
        std::printf(
            "ratio BM_WindowShowsPods / BM_EngineOpensPods: %.2f (%.1f ms vs %.1f ms; goal <= "
            "1.5)\n",
            ours->second / peer->second, ours->second, peer->second);
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    // Must be set before the QApplication is constructed, because Qt picks its platform plugin
    // there; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    InitShellResources();
    MakePods();
    benchmark::Initialize(&argc, argv);
    TimeRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio();
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, hence the division by 1024. The peak covers the whole process,
    // including the making of the pods.
    std::printf("peak resident: %.1f MiB (goal <= 300)\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    benchmark::Shutdown();
    return 0;
}
