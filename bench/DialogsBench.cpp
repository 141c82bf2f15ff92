// The big text viewer on a 65,535-line integrity report, then Find with 1000 hits, beside a
// bare QTextBrowser given the same text and the same find-and-paint loop, in the same run.
// Goal: the dialog within 1.5 times the bare browser's time.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

#include "app/common/BigTextDlg.h"
#include "BenchRatio.h"

namespace {

constexpr int kLines = 65535;
// Lower case while the report says "Bad block": the hits depend on a search that ignores case,
// which is the default of QTextDocument::find.
const QString kNeedle = QStringLiteral("bad block");

// One line in 60 reports a fault, so Find stops at its limit of 1000 (of 1092).
const QString& Report() {
    static const QString text = [] {
        QString report;
        for (int line = 0; line < kLines; ++line) {
            if (line % 60 == 7) {
                report += QStringLiteral("Vorlet %1: Bad block %2 in extent list, repair needed\n")
                              .arg(line, 8, 16, QLatin1Char('0'))
                              .arg(line * 3);
            } else {
                report += QStringLiteral("Vorlet %1: %2 blocks checked, digest OK\n")
                              .arg(line, 8, 16, QLatin1Char('0'))
                              .arg(line % 97);
            }
        }
        return report;
    }();
    return text;
}

void BM_BigTextDlgFind(benchmark::State& state) {
    for (auto _ : state) {
        // Building, filling and destroying the dialog all lie inside the timed loop, as they do
        // for the bare browser.
        BigTextDlg dialog(QStringLiteral("Integrity Check"), Report(), false, true);
        dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Search"))->setText(kNeedle);
        dialog.on_findButton_clicked();
        // A wrong count marks the run as failed, and RatioReporter drops failed runs, so no ratio
        // is printed for unequal work.
        if (dialog.HitCount() != 1000) state.SkipWithError("hits");
    }
}
BENCHMARK(BM_BigTextDlgFind)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_BareBrowserFind(benchmark::State& state) {
    for (auto _ : state) {
        QTextBrowser browser;
        browser.setPlainText(Report());
        QTextCharFormat paint;
        paint.setBackground(QBrush(Qt::red, Qt::SolidPattern));
        QTextDocument* document = browser.document();
        QTextCursor block(document);
        // Groups the 1000 format changes into one edit, so the document is laid out again once at
        // endEditBlock rather than after each hit.
        block.beginEditBlock();
        QTextCursor hit(document);
        QTextCursor first;
        int hits = 0;
        while (hits < 1000) {
            // The search resumes at the end of the selection in hit, so each pass finds the next
            // match and not the same one again.
            hit = document->find(kNeedle, hit);
            if (hit.isNull()) break;
            if (hits == 0) first = hit;
            // Merging changes only the background of the selected match and keeps its other
            // character properties.
            hit.mergeCharFormat(paint);
            ++hits;
        }
        block.endEditBlock();
        browser.setTextCursor(first);
        if (hits != 1000) state.SkipWithError("hits");
    }
}
BENCHMARK(BM_BareBrowserFind)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.AddPair("BM_BigTextDlgFind", "BM_BareBrowserFind");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    // Neither benchmark counts bytes or items, so the rates are runs per second of real time. The
    // result is 0 when either was filtered out or failed, and then no goal line is printed.
    const double speed = reporter.Ratio("BM_BigTextDlgFind", "BM_BareBrowserFind");
    if (speed > 0) {
        // The goal is on time, the inverse of speed: a speed ratio of 0.80 prints as 1.25 and
        // meets it.
        std::printf("time BM_BigTextDlgFind / BM_BareBrowserFind: %.2f (goal <= 1.5)\n", 1 / speed);
        std::fflush(stdout);
    }
    benchmark::Shutdown();
    return 0;
}
