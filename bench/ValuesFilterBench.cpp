// Filtering the values viewer's list: 1,000,000 distinct STRING values over 10,000,000 rows
// with Zipf reference counts, the viewer's filter timed from checking its box until the first
// rows are painted, for "Contains" "ab", "Starts with" "ab" and an IN of 100 values; on all
// workers and on one. Peer, same run: SQLite (in memory) over (v TEXT PRIMARY KEY, n INTEGER)
// holding the same values and counts, LIKE '%ab%', LIKE 'ab%' and IN (...), each ORDER BY v,
// every row stepped through. Repetitions are interleaved so a busy machine weighs on both.
// BM_ValuesFilterEngine times the engine's part alone (filter made, values read and sorted,
// no dialog), to tell it from the list's painting.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/ValueList.h"
#include "engine/values/ValuesFilter.h"
#include "engine/values/Value.h"
#include "engine/values/WorkQueue.h"
#include "ui/tags_values/values/ValuesTreeView.h"
#include "ui/tags_values/values/ViewValuesDlg.h"

#if __has_include(<sqlite3.h>)
#include <sqlite3.h>
#define VB_BENCH_SQLITE 1
#endif

namespace {

constexpr uint32_t kValues = 1000000;
constexpr uint64_t kRows = 10000000;
constexpr uint32_t kInCount = 100;

uint64_t ColumnId() { return (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | 1; }

struct Data {
    std::vector<std::string> texts;  // distinct, lower-case letters then the value's number
    std::vector<uint32_t> counts;    // Zipf over the value's rank, at least 1, summing to kRows
    std::vector<std::string> inList; // kInCount of the texts, spread over the ranks
};

const Data& TheData() {
    static const Data data = [] {
        Data d;
        d.texts.reserve(kValues);
        uint64_t state = 88172645463325252ull;
        auto next = [&state] {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            return state;
        };
        for (uint32_t i = 0; i < kValues; ++i) {
            std::string text;
            const uint32_t letters = 6 + static_cast<uint32_t>(next() % 9);
            for (uint32_t k = 0; k < letters; ++k) text += static_cast<char>('a' + next() % 26);
            text += '-';
            text += std::to_string(i);
            d.texts.push_back(std::move(text));
        }
        // Rank r (1-based) gets about c / r rows; c is set so the counts come to kRows, the
        // remainder going to rank 1.
        double harmonic = 0;
        for (uint32_t r = 1; r <= kValues; ++r) harmonic += 1.0 / r;
        const double c = static_cast<double>(kRows) / harmonic;
        d.counts.resize(kValues);
        uint64_t total = 0;
        for (uint32_t i = 0; i < kValues; ++i) {
            d.counts[i] = std::max<uint32_t>(1, static_cast<uint32_t>(c / (i + 1)));
            total += d.counts[i];
        }
        if (total < kRows) {
            d.counts[0] += static_cast<uint32_t>(kRows - total);
        } else {
            // Too many ones in the tail: take the excess off the head.
            d.counts[0] -= static_cast<uint32_t>(total - kRows);
        }
        for (uint32_t k = 0; k < kInCount; ++k) d.inList.push_back(d.texts[k * (kValues / kInCount) + 7]);
        return d;
    }();
    return data;
}

std::string InText() {
    std::string text;
    for (const std::string& s : TheData().inList) {
        if (!text.empty()) text += ',';
        text += s;
    }
    return text;
}

// The column: value i linked from kRows rows in all, its rows consecutive keys.
TagColumn& SharedColumn() {
    static std::unique_ptr<TagColumn> column = [] {
        const Data& d = TheData();
        std::vector<Value> values;
        values.reserve(kValues);
        uint64_t key = 1;
        for (uint32_t i = 0; i < kValues; ++i) {
            values.push_back(Value::FromText(d.texts[i], DataType::STRING));
            std::vector<uint64_t>& keys = values.back().MutableKeys();
            keys.resize(d.counts[i]);
            for (uint64_t& k : keys) k = key++;
            values.back().SetRefCount(d.counts[i]);
        }
        std::vector<Value*> pointers;
        pointers.reserve(values.size());
        for (Value& v : values) pointers.push_back(&v);
        auto made = std::make_unique<TagColumn>(ColumnId(), "Bench", static_cast<uint16_t>(TableSizeClass::Enormous));
        made->AddValues(&pointers, false, true);
        return made;
    }();
    return *column;
}

struct Query {
    const char* op;
    std::string text;
    std::string sql;
};

const Query& QueryOf(int which) {
    static const Query queries[3] = {
        {"Contains", "ab", "SELECT v, n FROM t WHERE v LIKE '%ab%' ORDER BY v"},
        {"Starts with", "ab", "SELECT v, n FROM t WHERE v LIKE 'ab%' ORDER BY v"},
        {"IN", InText(), [] {
             std::string sql = "SELECT v, n FROM t WHERE v IN (";
             for (size_t i = 0; i < TheData().inList.size(); ++i) sql += (i ? ",'" : "'") + TheData().inList[i] + "'";
             return sql + ") ORDER BY v";
         }()}};
    return queries[which];
}

// Notes a paint of the list's rows: its viewport painted while its model held rows (a
// paint of the list emptied for the reload does not count).
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QAbstractItemView* view) : view(view) {}
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && view->model() && view->model()->rowCount() > 0) painted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractItemView* view;
};

// Handles events until the list has painted, up to a second; false when it did not.
bool UntilPainted(PaintWatch& watch) {
    QElapsedTimer clock;
    clock.start();
    while (!watch.painted && clock.elapsed() < 1000) QApplication::processEvents();
    return watch.painted;
}

// Handles every pending event, timers of 0 ms included, so none is left for a timed run.
void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// One viewer for the run, opened on the whole column with its box unchecked.
ViewValuesDlg& Viewer() {
    static ViewValuesDlg* dialog = [] {
        auto* made = new ViewValuesDlg(nullptr, &SharedColumn(), nullptr);
        made->show();
        // Filtered once, so no timed run pays for freeing the whole list.
        auto* combo = made->findChild<QComboBox*>(QStringLiteral("comboBox_WhereComparison"));
        combo->setCurrentIndex(combo->findText(QStringLiteral("Equals")));
        made->findChild<QLineEdit*>(QStringLiteral("lineEdit_WhereValue"))->setText(QStringLiteral("none"));
        made->findChild<QCheckBox*>(QStringLiteral("checkBox_Filter"))->setChecked(true);
        Settle();
        return made;
    }();
    return *dialog;
}

size_t g_found[3] = {0, 0, 0};

void Filter(benchmark::State& state, bool oneWorker) {
    const int which = static_cast<int>(state.range(0));
    const Query& query = QueryOf(which);
    ViewValuesDlg& dialog = Viewer();
    auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_Filter"));
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("comboBox_WhereComparison"));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_WhereValue"));
    PaintWatch watch(dialog.ListView());
    QWidget* rows = dialog.ListView()->viewport();
    rows->installEventFilter(&watch);
    if (oneWorker) OverrideWorkerThreadCountForTests(1);
    size_t shown = 0;
    bool painted = true;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // Unchecked quietly: the list keeps the last filter's values meanwhile.
            const QSignalBlocker quiet(box);
            box->setChecked(false);
        }
        combo->setCurrentIndex(combo->findText(QString::fromLatin1(query.op)));
        edit->setText(QString::fromStdString(query.text));
        Settle();
        watch.painted = false;
        state.ResumeTiming();
        box->setChecked(true);
        // Timed until the list has painted its first rows, not only until they are read.
        painted = UntilPainted(watch) && painted;
        shown = dialog.ShownValues().size();
    }
    if (oneWorker) OverrideWorkerThreadCountForTests(0);
    rows->removeEventFilter(&watch);
    if (!painted) {
        state.SkipWithError("the list did not paint within a second");
        return;
    }
    if (shown == 0 || (g_found[which] && g_found[which] != shown)) {
        state.SkipWithError("the filter found another number of values than SQLite");
        return;
    }
    g_found[which] = shown;
    state.counters["values"] = static_cast<double>(shown);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kValues);
}

// The filter the viewer makes for the query: IN as one "Equals" value per listed text.
std::unique_ptr<ValuesFilter> EngineFilter(int which) {
    auto filter = std::make_unique<ValuesFilter>();
    const Query& query = QueryOf(which);
    if (which == 2) {
        for (const std::string& s : SplitUniqueList(query.text))
            filter->AddValue(Value::FromText(s, DataType::STRING, CompareOp::Equals));
    } else {
        const CompareOp op = which == 0 ? CompareOp::Contains : CompareOp::StartsWith;
        filter->AddValue(Value::FromText(query.text, DataType::STRING, op));
    }
    return filter;
}

void BM_ValuesFilterEngine(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    TagColumn& column = SharedColumn();
    size_t found = 0;
    for (auto _ : state) {
        std::unique_ptr<ValuesFilter> filter = EngineFilter(which);
        std::vector<std::unique_ptr<Value>> out;
        column.GetValues(&out, false, nullptr, filter.get());
        SortValues(out, true, true);
        found = out.size();
    }
    if (g_found[which] && g_found[which] != found) {
        state.SkipWithError("the engine found another number of values than SQLite");
        return;
    }
    state.counters["values"] = static_cast<double>(found);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kValues);
}

void BM_ValuesFilter(benchmark::State& state) { Filter(state, false); }
void BM_ValuesFilterOneWorker(benchmark::State& state) { Filter(state, true); }

#ifdef VB_BENCH_SQLITE
sqlite3* PeerDb() {
    static sqlite3* db = [] {
        sqlite3* made = nullptr;
        sqlite3_open(":memory:", &made);
        sqlite3_exec(made, "CREATE TABLE t(v TEXT PRIMARY KEY, n INTEGER); BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(made, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
        const Data& d = TheData();
        for (uint32_t i = 0; i < kValues; ++i) {
            sqlite3_bind_text(insert, 1, d.texts[i].data(), static_cast<int>(d.texts[i].size()), SQLITE_STATIC);
            sqlite3_bind_int64(insert, 2, d.counts[i]);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(made, "COMMIT; ANALYZE", nullptr, nullptr, nullptr);
        return made;
    }();
    return db;
}

void BM_ValuesFilter_SQLite(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    sqlite3* db = PeerDb();
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, QueryOf(which).sql.c_str(), -1, &query, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        return;
    }
    size_t rows = 0;
    for (auto _ : state) {
        rows = 0;
        uint64_t sum = 0;
        while (sqlite3_step(query) == SQLITE_ROW) {
            sum += static_cast<uint64_t>(sqlite3_column_bytes(query, 0)) + sqlite3_column_int64(query, 1);
            ++rows;
        }
        sqlite3_reset(query);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(query);
    if (g_found[which] && g_found[which] != rows) {
        state.SkipWithError("SQLite found another number of values than the filter");
        return;
    }
    g_found[which] = rows;
    state.counters["values"] = static_cast<double>(rows);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kValues);
}
#endif

void Queries(benchmark::internal::Benchmark* b) {
    b->ArgName("query")->Arg(0)->Arg(1)->Arg(2);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);
}

BENCHMARK(BM_ValuesFilter)->Apply(Queries);
BENCHMARK(BM_ValuesFilterOneWorker)->Apply(Queries);
BENCHMARK(BM_ValuesFilterEngine)->Apply(Queries);
#ifdef VB_BENCH_SQLITE
BENCHMARK(BM_ValuesFilter_SQLite)->Apply(Queries);
#endif

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Interleaved repetitions unless the caller says otherwise.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (int i = 1; i < argc; ++i) given |= std::strstr(argv[i], "random_interleaving") != nullptr;
    if (!given) args.push_back(interleave);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    // Built before any timing so no benchmark pays for it.
    std::printf("query 0: Contains 'ab'; 1: Starts with 'ab'; 2: IN of %u values. %u workers.\n", kInCount,
                WorkerThreadCount());
    Viewer();
#ifdef VB_BENCH_SQLITE
    PeerDb();
#endif
    RatioReporter reporter;
    reporter.AddPair("BM_ValuesFilter", "BM_ValuesFilter_SQLite");
    reporter.AddPair("BM_ValuesFilterOneWorker", "BM_ValuesFilter_SQLite");
    reporter.AddPair("BM_ValuesFilterEngine", "BM_ValuesFilter_SQLite");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
