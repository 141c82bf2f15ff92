// The formulas-per-group table beside SQLite in the same run: 1M rows in 100,000 groups
// (about 10 rows each, scattered over the table), an INTEGER and a DOUBLE column (5% of the
// DOUBLE cells empty), SUM, AVG, MIN and MAX of both per group. Ours is the table's
// computation (FormulaGroupTable::Compute, no widgets) over the grouping column's values
// with their rows, as the browser hands them to the dialog; _WithGroups reads those values
// inside the timing too. SQLite runs the GROUP BY with the same four aggregates over the same
// rows in memory, without an index (_Indexed: with a covering index on the group column) and
// reads every row it gives. Filling the dialog's table from the computed rows is timed apart.
// Before the timings, every group's eight results are checked against SQLite's.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/database/DBQuery.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/RowBatch.h"
#include "engine/database/RowInsertContext.h"
#include "engine/database/TableInsertStats.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/platform/System.h"
#include "engine/storage/PodStorage.h"
#include "engine/values/WorkQueue.h"
#include "ui/database_dialogs/operations/FormulaGroupTable.h"
#include "ui/database_dialogs/operations/FormulaListDlg.h"

#include <sqlite3.h>

namespace {

constexpr uint32_t kRows = 1000000;
constexpr uint32_t kGroups = 100000;
constexpr uint64_t kPodBlocks = 4 * kBlocksPerGigabyte;
enum : int { kId = 1, kGroup = 2, kX = 3, kY = 4 };

// Row r (1-based): its group scattered by a multiplicative hash, x in [-500000, 499999], y a
// multiple of 0.25 (sums exact in any order) or empty for every 20th row.
uint32_t GroupOf(uint32_t r) { return static_cast<uint32_t>((uint64_t{r} * 2654435761ULL) % kGroups); }
int64_t XOf(uint32_t r) { return static_cast<int64_t>((uint64_t{r} * 40503ULL + 7) % 1000000) - 500000; }
bool HasY(uint32_t r) { return r % 20 != 0; }
double YOf(uint32_t r) { return static_cast<double>((uint64_t{r} * 7919ULL) % 400000) * 0.25 - 25000.0; }

ColumnRecord ColumnOf(uint32_t number, DataType type, const char* name) {
    return ColumnRecord(number | (uint64_t{static_cast<uint8_t>(type)} << 32), name);
}

const std::string& Folder() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "vb-formulatablebench").string();
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

struct Ours {
    std::unique_ptr<Pod> pod;
    std::shared_ptr<Database::DBTable> table;
    std::unique_ptr<Database::DBResultSet> set;
    std::vector<std::unique_ptr<Value>> groups;  // in group order, each with its rows
    std::vector<Value*> borrowed;
    std::vector<TagColumn*> columns;
};

// The grouping column's values with their rows, in ascending group order as the dialog shows them.
void ReadGroups(const Database::DBResultSet& set, std::vector<std::unique_ptr<Value>>* groups) {
    groups->clear();
    set.GetColumnValues(kGroup, groups, true);
    std::sort(groups->begin(), groups->end(), [](const auto& a, const auto& b) { return a->ToInt64() < b->ToInt64(); });
}

Ours& Engine() {
    static Ours ours = [] {
        Ours o;
        Database::DBTable::Register();
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = Folder() + "/formulas.pod";
        d.blockCount = kPodBlocks;
        o.pod = std::make_unique<Pod>(d, 0, 0, 1);
        if (!o.pod->Open()) return Ours();
        const std::vector<ColumnRecord> columns = {ColumnOf(kId, DataType::INTEGER, "id"),
                                                   ColumnOf(kGroup, DataType::INTEGER, "grp"),
                                                   ColumnOf(kX, DataType::INTEGER, "x"),
                                                   ColumnOf(kY, DataType::DOUBLE, "y")};
        o.table = std::dynamic_pointer_cast<Database::DBTable>(
            o.pod->CreateDBTable("formulas", columns, Database::TableSizeClasses::Enormous, nullptr));
        if (!o.table) return Ours();
        std::vector<Value> cells;
        cells.reserve(size_t{kRows} * 4);
        Database::RowBatch batch;
        batch.Reserve(kRows, size_t{kRows} * 4);
        for (uint32_t r = 1; r <= kRows; ++r) {
            cells.push_back(Value::FromInt64(r, DataType::INTEGER));
            batch.Add(kId, &cells.back());
            cells.push_back(Value::FromInt64(GroupOf(r), DataType::INTEGER));
            batch.Add(kGroup, &cells.back());
            cells.push_back(Value::FromInt64(XOf(r), DataType::INTEGER));
            batch.Add(kX, &cells.back());
            if (HasY(r)) {
                cells.push_back(Value::FromDouble(YOf(r), DataType::DOUBLE));
                batch.Add(kY, &cells.back());
            }
            batch.EndRow();
        }
        RowInsertContext context;
        context.stats = std::make_unique<TableInsertStats>();
        if (o.table->InsertRows(batch, &context, nullptr) != kRows) return Ours();
        DBQuery query(nullptr, 0, {}, 0);
        o.set = o.table->CreateResultSet(&query);
        if (!o.set) return Ours();
        ReadGroups(*o.set, &o.groups);
        for (const auto& g : o.groups) o.borrowed.push_back(g.get());
        o.columns = {o.set->FindColumn(kX), o.set->FindColumn(kY)};
        if (o.groups.size() != kGroups || !o.columns[0] || !o.columns[1]) return Ours();
        return o;
    }();
    return ours;
}

sqlite3* Peer(bool indexed) {
    static sqlite3* plain = nullptr;
    static sqlite3* covered = nullptr;
    sqlite3*& db = indexed ? covered : plain;
    if (db) return db;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) return nullptr;
    sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, grp INTEGER, x INTEGER, y REAL)", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?, ?)", -1, &insert, nullptr);
    for (uint32_t r = 1; r <= kRows; ++r) {
        sqlite3_bind_int64(insert, 1, r);
        sqlite3_bind_int64(insert, 2, GroupOf(r));
        sqlite3_bind_int64(insert, 3, XOf(r));
        if (HasY(r))
            sqlite3_bind_double(insert, 4, YOf(r));
        else
            sqlite3_bind_null(insert, 4);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (indexed) sqlite3_exec(db, "CREATE INDEX t_grp ON t(grp, x, y)", nullptr, nullptr, nullptr);
    return db;
}

// One group's results from SQLite: x's sum, average, minimum, maximum, then y's.
struct PeerRow {
    int64_t group = 0;
    double cells[8] = {};
    bool null[8] = {};
};

size_t RunPeer(sqlite3* db, std::vector<PeerRow>* out) {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT grp, SUM(x), AVG(x), MIN(x), MAX(x), SUM(y), AVG(y), MIN(y), MAX(y) "
                       "FROM t GROUP BY grp ORDER BY grp",
                       -1, &query, nullptr);
    size_t rows = 0;
    double sink = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
        PeerRow row;
        row.group = sqlite3_column_int64(query, 0);
        for (int c = 0; c < 8; ++c) {
            row.null[c] = sqlite3_column_type(query, c + 1) == SQLITE_NULL;
            row.cells[c] = sqlite3_column_double(query, c + 1);
            sink += row.cells[c];
        }
        if (out) out->push_back(row);
        ++rows;
    }
    sqlite3_finalize(query);
    benchmark::DoNotOptimize(sink);
    return rows;
}

// The number a shown cell holds (grouping commas dropped).
double CellNumber(const QString& text, bool* ok) {
    QString plain = text;
    plain.remove(QLatin1Char(','));
    return plain.toDouble(ok);
}

// Every group's eight results against SQLite's: integer sums, minimums and maximums exactly,
// integer averages truncated toward zero (the table's integer division), DOUBLE results to
// the two decimals the table shows. Answers the groups that differ (printed).
size_t CheckAgainstPeer() {
    Ours& o = Engine();
    std::vector<FormulaGroupRow> rows;
    FormulaGroupTable::Compute(o.borrowed, o.columns, FormulaChoice{true, true, true, true}, WorkerThreadCount(),
                               &rows);
    std::vector<PeerRow> peer;
    RunPeer(Peer(false), &peer);
    if (peer.size() != rows.size()) {
        std::printf("check: %zu groups here, %zu from SQLite\n", rows.size(), peer.size());
        return std::max(peer.size(), rows.size());
    }
    size_t differing = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        bool same = o.groups[i]->ToInt64() == peer[i].group && rows[i].cells.size() == 8;
        for (int c = 0; same && c < 8; ++c) {
            const QString& text = rows[i].cells[static_cast<size_t>(c)];
            double expected = peer[i].cells[c];
            if (peer[i].null[c]) {
                // No value: a sum or average of nothing is 0, a minimum or maximum empty.
                same = (c % 4 < 2) ? text == QStringLiteral("0.00") || text == QStringLiteral("0") : text.isEmpty();
                continue;
            }
            if (c == 1) {
                const int64_t sum = static_cast<int64_t>(peer[i].cells[0]);
                const int64_t count = static_cast<int64_t>(std::llround(peer[i].cells[0] / peer[i].cells[1]));
                expected = static_cast<double>(sum / count);
            }
            bool ok = false;
            const double shown = CellNumber(text, &ok);
            same = ok && (c < 4 ? shown == expected : std::fabs(shown - expected) <= 0.0051);
        }
        if (!same && ++differing <= 5) {
            std::printf("check: group %lld differs:", static_cast<long long>(peer[i].group));
            for (const QString& cell : rows[i].cells) std::printf(" [%s]", cell.toUtf8().constData());
            std::printf(" vs");
            for (int c = 0; c < 8; ++c) std::printf(" %s%.4f", peer[i].null[c] ? "null:" : "", peer[i].cells[c]);
            std::printf("\n");
        }
    }
    std::printf("check: %zu groups, %zu differ from SQLite\n", rows.size(), differing);
    std::fflush(stdout);
    return differing;
}

void BM_FormulaTable(benchmark::State& state, bool withGroups) {
    Ours& o = Engine();
    if (!o.set) {
        state.SkipWithError("the table could not be made");
        return;
    }
    const auto workers = static_cast<uint32_t>(state.range(0));
    const FormulaChoice all{true, true, true, true};
    uint32_t threads = 0;
    for (auto _ : state) {
        std::vector<FormulaGroupRow> rows;
        if (withGroups) {
            std::vector<std::unique_ptr<Value>> groups;
            ReadGroups(*o.set, &groups);
            std::vector<Value*> borrowed;
            for (const auto& g : groups) borrowed.push_back(g.get());
            threads = FormulaGroupTable::Compute(borrowed, o.columns, all, workers, &rows);
        } else {
            threads = FormulaGroupTable::Compute(o.borrowed, o.columns, all, workers, &rows);
        }
        benchmark::DoNotOptimize(rows.data());
        state.PauseTiming();
        rows.clear();
        rows.shrink_to_fit();
        state.ResumeTiming();
    }
    state.counters["threads"] = threads;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
void BM_FormulaTable_Compute(benchmark::State& state) { BM_FormulaTable(state, false); }
void BM_FormulaTable_WithGroups(benchmark::State& state) { BM_FormulaTable(state, true); }

void PeerGroupBy(benchmark::State& state, bool indexed) {
    sqlite3* db = Peer(indexed);
    if (!db) {
        state.SkipWithError("SQLite could not open");
        return;
    }
    for (auto _ : state) {
        if (RunPeer(db, nullptr) != kGroups) {
            state.SkipWithError("SQLite gave another number of groups");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
void BM_FormulaTable_SQLite(benchmark::State& state) { PeerGroupBy(state, false); }
void BM_FormulaTable_SQLite_Indexed(benchmark::State& state) { PeerGroupBy(state, true); }

// The dialog's table taking the 100,000 computed rows (headers, group texts, 8 cells each).
void BM_FormulaTable_Fill(benchmark::State& state) {
    Ours& o = Engine();
    if (!o.set) {
        state.SkipWithError("the table could not be made");
        return;
    }
    const FormulaChoice all{true, true, true, true};
    std::vector<FormulaGroupRow> rows;
    FormulaGroupTable::Compute(o.borrowed, o.columns, all, WorkerThreadCount(), &rows);
    for (auto _ : state) {
        auto table = std::make_unique<QTableWidget>();
        FormulaListDlg::FillTable(table.get(), QStringLiteral("grp"), o.borrowed, o.columns, all, rows);
        benchmark::DoNotOptimize(table.get());
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGroups);
}

// One worker, and all of them (read here from the system: registration runs before the
// worker count's own start-up value is set).
void Workers(benchmark::internal::Benchmark* b) {
    b->Arg(1);
    const uint32_t all = Platform::UsableHardwareThreads();
    if (all > 1) b->Arg(all);
}

BENCHMARK(BM_FormulaTable_Compute)->Apply(Workers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormulaTable_WithGroups)->Apply(Workers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormulaTable_SQLite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormulaTable_SQLite_Indexed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormulaTable_Fill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!Engine().set) {
        std::printf("the table could not be made\n");
        return 1;
    }
    const size_t differing = CheckAgainstPeer();
    RatioReporter reporter;
    reporter.AddPair("BM_FormulaTable_Compute", "BM_FormulaTable_SQLite");
    reporter.AddPair("BM_FormulaTable_WithGroups", "BM_FormulaTable_SQLite");
    reporter.AddPair("BM_FormulaTable_Compute", "BM_FormulaTable_SQLite_Indexed");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return differing == 0 ? 0 : 2;
}
