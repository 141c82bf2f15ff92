// The export as the user starts it: the 1M-row "sales" table written as CSV through
// ExportThread while its companion shows progress in a tab's controls, timed from start()
// to the done text on the GUI thread, beside the sqlite3 command line writing the same rows
// as CSV in the same run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/BrowserTab.h"
#include "app/shell/ProgressControls.h"
#include "BenchRatio.h"
#include "engine/objects/Pod.h"
#include "engine/storage/PodStorage.h"
#include "import_export/table_export/ExportThread.h"
#include "SalesData.h"
#include "SalesTable.h"

namespace {

constexpr uint32_t kRows = 1000000;
constexpr uint64_t kPodBlocks = 4 * kBlocksPerGigabyte;

const std::string& Folder() {
    static const std::string path = sales::FreshFolder("vb-exportthreadbench");
    return path;
}

// The table, filled by one batch insert with every column loaded.
sales::StoredTable& Ours() {
    static sales::StoredTable stored =
        sales::MakeStoredTable(Folder(), kRows, VB_SALES_TOOL, kPodBlocks);
    return stored;
}

// Stands in for the databases tab, with the status bar's progress set.
class ExportOwner : public BrowserTab {
public:
    explicit ExportOwner(ProgressControls* controls)
        : BrowserTab(nullptr, nullptr, controls, nullptr) {}
    void OnTabActivated(int) override {}
};

void BM_ExportThread_Csv(benchmark::State& state) {
    sales::StoredTable& e = Ours();
    if (!e.table) {
        state.SkipWithError("the sales table could not be made");
        return;
    }
    QProgressBar bar;
    QPushButton cancel;
    QLabel timeLabel;
    ProgressControls controls;
    controls.progressBar = &bar;
    controls.cancelButton = &cancel;
    controls.timeLabel = &timeLabel;
    ExportOwner owner(&controls);
    QString header;
    for (const char* name : sales::kNames)
        header += (header.isEmpty() ? "" : ",") + QString::fromLatin1(name);
    header += '\n';
    const std::string path = Folder() + "/out.csv";
    uint64_t bytes = 0;
    for (auto _ : state) {
        auto options = std::make_unique<ExportOptions>();
        options->FileTypeCode = 2;
        ExportThread::TableList items{{e.table, header}};
        QPointer<ExportThread> thread = new ExportThread(&owner, QString::fromStdString(path),
                                                         std::move(items), std::move(options));
        QString done;
        QObject::connect(thread->Companion(), &ProgressThread::progressDoneSignal, &owner,
                         [&done](const QString& text) { done = text; });
        thread->start(QThread::InheritPriority);
        while (done.isEmpty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.PauseTiming();
        // The controls would hide three seconds later; the next run need not wait for that.
        if (thread) thread->Companion()->RequestStop();
        while (thread) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done != QStringLiteral("Exported: %L1").arg(kRows)) {
            state.SkipWithError(qPrintable(QStringLiteral("the export ended with ") + done));
            return;
        }
        bytes += std::filesystem::file_size(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
    state.counters["MB"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations()) / 1e6;
}
BENCHMARK(BM_ExportThread_Csv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExportThread_Csv_SQLiteCli(benchmark::State& state) {
    static const std::string db = sales::MakeSqliteDatabase(Folder(), kRows, VB_SALES_TOOL);
    sales::RunSqliteCsvExport(state, db, Folder() + "/peer-out.csv", kRows);
}
BENCHMARK(BM_ExportThread_Csv_SQLiteCli)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.AddPair("BM_ExportThread_Csv", "BM_ExportThread_Csv_SQLiteCli");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    // The table goes before the pod it lives in.
    Ours().table.reset();
    Ours().pod.reset();
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    return 0;
}
