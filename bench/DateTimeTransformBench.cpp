// 1M DATETIME values through TransformDateTimeDlg::TransformValue (round to the day, add 5
// hours) beside SQLite computing datetime(v, 'unixepoch', 'start of day', '+5 hours') over
// the same instants in one statement, in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QRadioButton>
#include <QSpinBox>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/values/Value.h"
#include "ui/transformations/selected_values/TransformDateTimeDlg.h"

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>
// Set only when the SQLite header is found; without it the peer is left out, and the program still
// builds and times the dialog alone.
#define VB_BENCH_SQLITE 1
#endif

namespace {

constexpr size_t kCount = 1000000;

// Instants spread over 2000-2030, whole seconds (SQLite's unixepoch reads seconds).
const std::vector<int64_t>& Instants() {
    static const std::vector<int64_t> ms = [] {
        std::mt19937_64 rng(11);
        std::vector<int64_t> out(kCount);
        // 946684800 is 2000-01-01 00:00:00 UTC. The span counts 30 years of 365 days without the 8
        // leap days, so the last instants fall in late December 2029. The factor 1000 turns
        // seconds into the milliseconds the list holds.
        for (int64_t& m : out) m = (946684800 + static_cast<int64_t>(rng() % (30ull * 365 * 86400))) * 1000;
        return out;
    }();
    return ms;
}

void BM_DateTimeTransform(benchmark::State& state) {
    std::vector<Value> values;
    values.reserve(kCount);
    for (int64_t m : Instants()) values.push_back(Value::FromInt64(m, DataType::DATETIME));
    std::vector<Value*> pointers;
    // Pointers are taken only once values is full, so no growth can move what they point to.
    // values is also declared before the dialog and so outlives it.
    for (Value& v : values) pointers.push_back(&v);
    TransformDateTimeDlg dialog(QStringLiteral("Transform"), pointers);
    // click() rather than setChecked(), because only a click also emits clicked(), as a user's
    // choice would.
    dialog.findChild<QRadioButton*>(QStringLiteral("radioButton_roundDay"))->click();
    dialog.findChild<QRadioButton*>(QStringLiteral("radioButton_add"))->click();
    dialog.findChild<QSpinBox*>(QStringLiteral("spinBox_hours"))->setValue(5);
    int64_t sink = 0;
    for (auto _ : state) {
        Value out;
        for (const Value& in : values) sink += dialog.TransformValue(out, in).ToInt64();
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCount));
}
// Without UseRealTime the items rate is taken over CPU time, here and for the peer alike.
BENCHMARK(BM_DateTimeTransform)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#ifdef VB_BENCH_SQLITE
void BM_DateTimeTransform_SQLite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    // One transaction around all the inserts spares a commit per row; the table is filled before
    // timing starts.
    sqlite3_exec(db, "CREATE TABLE t(v INTEGER); BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?)", -1, &insert, nullptr);
    for (int64_t m : Instants()) {
        sqlite3_bind_int64(insert, 1, m / 1000);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_stmt* query = nullptr;
    // max() makes SQLite compute datetime() for every row yet return a single one, so the time is
    // not spent handing out a million strings. For 2000-01-01 13:45:00 the expression gives
    // 2000-01-01 05:00:00.
    sqlite3_prepare_v2(db, "SELECT max(datetime(v, 'unixepoch', 'start of day', '+5 hours')) FROM t", -1, &query,
                       nullptr);
    int64_t sink = 0;
    for (auto _ : state) {
        while (sqlite3_step(query) == SQLITE_ROW) sink += sqlite3_column_bytes(query, 0);
        // A finished statement must be reset before the next iteration can run it again.
        sqlite3_reset(query);
    }
    benchmark::DoNotOptimize(sink);
    sqlite3_finalize(query);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCount));
}
BENCHMARK(BM_DateTimeTransform_SQLite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin while being constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // When the peer did not run, PrintRatios finds no figure for it and prints no line for this
    // pair.
    reporter.AddPair("BM_DateTimeTransform", "BM_DateTimeTransform_SQLite");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
