// The result pane's model answering a paint: data() for every role a delegate asks, over
// 50-row windows across a fetched 1,000,000-row set of 8 columns with one highlight rule on,
// beside a plain table model over the same texts in std::string, in the same run.

#include <QAbstractTableModel>
#include <QApplication>
#include <QBrush>
#include <QFont>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/database/DBResultSet.h"
#include "engine/values/ValuesFilter.h"
#include "tests/app/FixtureTables.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/result_grid/DatabaseQueryModel.h"

namespace {

constexpr uint64_t kRows = 1000000;
constexpr int kColumns = 8;
constexpr int kWindow = 50;
// What QStyledItemDelegate asks of each cell it paints.
const int kPaintRoles[] = {Qt::FontRole,       Qt::TextAlignmentRole, Qt::ForegroundRole, Qt::CheckStateRole,
                           Qt::DecorationRole, Qt::DisplayRole,       Qt::BackgroundRole};

// The ids 1 to 8 are the ones Row uses for its cells, so the two functions must change together.
// The model's columns count from 0: id 1 is column 0.
std::vector<ColumnRecord> Columns() {
    using FixtureTables::Column;
    return {Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey),
            Column(2, DataType::STRING, "Few"),
            Column(3, DataType::STRING, "Many"),
            Column(4, DataType::STRING, "Unique"),
            Column(5, DataType::DOUBLE, "Ratio"),
            Column(6, DataType::DATETIME, "When"),
            Column(7, DataType::CURRENCY, "Amount"),
            Column(8, DataType::STRING, "Tags")};
}

// Builds the cells of row r from r alone, so the table is the same in each run. The text columns
// differ in how often values repeat: 1000 distinct texts in column 2, 100,000 in column 3, and one
// for each row in column 4.
void Row(uint64_t r, std::vector<std::pair<int32_t, Value>>* cells) {
    cells->emplace_back(1, Value::FromInt64(static_cast<int64_t>(r), DataType::INTEGER));
    cells->emplace_back(2, Value::FromText("few" + std::to_string(r % 1000), DataType::STRING));
    cells->emplace_back(3, Value::FromText("many" + std::to_string(r % 100000), DataType::STRING));
    cells->emplace_back(4, Value::FromText("unique" + std::to_string(r), DataType::STRING));
    cells->emplace_back(5, Value::FromDouble(static_cast<double>(r) / 7.0, DataType::DOUBLE));
    cells->emplace_back(6, Value::FromInt64(1577836800000LL + static_cast<int64_t>(r) * 60000LL, DataType::DATETIME));
    cells->emplace_back(7, Value::FromInt64(static_cast<int64_t>(r) * 37, DataType::CURRENCY));
    cells->emplace_back(8, Value::FromText("tag" + std::to_string(r % 50), DataType::STRING));
    // Every tenth row gets a second value in column 8, so the model also has to show cells with
    // more than one value: row 20 holds tag20 and extra6.
    if (r % 10 == 0) cells->emplace_back(8, Value::FromText("extra" + std::to_string(r % 7), DataType::STRING));
}

// The peer: texts in memory, answered as a plain model answers them.
class StringTableModel : public QAbstractTableModel {
public:
    // Takes the texts by value and moves them in, so a caller that gives up its vector pays for no
    // copy. The font is built here once and only handed out by data().
    explicit StringTableModel(std::vector<std::vector<std::string>> columns) : columns(std::move(columns)) {
        font.setFamily(QStringLiteral("Courier New"));
        font.setPointSize(9);
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // All columns are taken to be as long as the first; the test for no columns comes before
        // columns[0] is touched. A valid parent has no rows, as the table is flat.
        return parent.isValid() || columns.empty() ? 0 : static_cast<int>(columns[0].size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns.size());
    }
    // Converts from std::string to QString at each request for the text, which is part of the
    // peer's measured cost. Roles it has no answer for get an empty QVariant.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return QVariant();
        switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(columns[static_cast<size_t>(index.column())][static_cast<size_t>(index.row())]);
        case Qt::FontRole: return font;
        case Qt::TextAlignmentRole: return static_cast<int>(Qt::AlignLeft);
        default: return QVariant();
        }
    }

private:
    // Stored by column, then row, the other way round from the order of arguments in index(row,
    // column).
    std::vector<std::vector<std::string>> columns;
    QFont font;
};

struct World {
    // Later members rest on earlier ones: the view is given a raw pointer to set. Members are
    // destroyed in reverse order, so the view goes before the set, and the pod goes last.
    std::unique_ptr<Pod> pod;
    std::shared_ptr<Database::DBTable> table;
    std::unique_ptr<Database::DBResultSet> set;
    std::unique_ptr<DBQueryTreeView> view;
    std::unique_ptr<StringTableModel> peer;
    // Set as the last step of the build; a World returned early keeps false, and the benchmarks
    // then skip.
    bool ok = false;
};

// The build runs inside the first benchmark that asks, ahead of its timed loop, and is shared by
// the rest, also when it failed.
World& Shared() {
    static World world = [] {
        World w;
        w.pod = FixtureTables::MemoryPod(1500000);
        if (!w.pod) return w;
        w.table = FixtureTables::MakeTable(*w.pod, "Grid", Columns(), kRows, Row);
        w.set = FixtureTables::SelectAll(w.table);
        // A set with fewer rows would put random windows past its end, so anything but the full
        // count ends the build here.
        if (!w.set || w.set->RowCount() != kRows) return w;
        w.view = std::make_unique<DBQueryTreeView>();
        w.view->SetResultSet(w.set.get());
        // The model hands over its rows in batches. The loop below draws them all in before the
        // texts are read and before windows are placed anywhere in the million rows.
        DatabaseQueryModel* model = w.view->Model();
        while (model->canFetchMore(QModelIndex())) model->fetchMore(QModelIndex());
        auto rule = std::make_shared<ValuesFilter>();
        // Row gives few7 to rows 7, 1007, 2007 and so on, so the rule matches one row in a
        // thousand; the other rows still pay for the test.
        rule->AddValue(Value::FromText("few7", DataType::STRING));
        w.view->SetHighlightRule(2, Qt::yellow, rule, true);
        // The peer holds the very texts the pane shows.
        std::vector<std::vector<std::string>> texts(kColumns, std::vector<std::string>(kRows));
        // Asks the pane's own model for its display text, so formatting of numbers, dates and
        // multiple values is already done in the peer, which only has to look it up.
        for (int c = 0; c < kColumns; ++c) {
            for (uint64_t r = 0; r < kRows; ++r)
                texts[static_cast<size_t>(c)][r] = model->index(static_cast<int>(r), c).data().toString().toStdString();
        }
        // Moved, since a copy would double eight million strings.
        w.peer = std::make_unique<StringTableModel>(std::move(texts));
        w.ok = true;
        return w;
    }();
    return world;
}

// data() calls over windows of 50 rows, the window moving at random across the rows.
void PaintColumn(benchmark::State& state, const QAbstractItemModel* model, int column) {
    // The fixed seed restarts the same sequence of windows in each call, so the pane and its peer
    // visit the same rows for a given number of passes.
    std::mt19937_64 random(42);
    uint64_t calls = 0;
    for (auto _ : state) {
        // The first row lies in 0 to 999,949, so the last row of a window is at most 999,998 and
        // stays inside the table.
        const int first = static_cast<int>(random() % (kRows - kWindow));
        for (int r = first; r < first + kWindow; ++r) {
            const QModelIndex index = model->index(r, column);
            // Without DoNotOptimize the compiler could drop calls whose results are not used.
            for (int role : kPaintRoles) benchmark::DoNotOptimize(model->data(index, role));
        }
        // Adds 50 rows * 7 roles = 350 calls for each pass, so the reported rate is data() calls
        // per second.
        calls += kWindow * (sizeof kPaintRoles / sizeof kPaintRoles[0]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(calls));
}

void BM_GridPaint(benchmark::State& state) {
    World& w = Shared();
    if (!w.ok) return state.SkipWithError("the table was not made");
    // The argument is the model's column, 0 to 7, from the range registered below.
    PaintColumn(state, w.view->Model(), static_cast<int>(state.range(0)));
}

void BM_GridPaint_StringPeer(benchmark::State& state) {
    World& w = Shared();
    if (!w.ok) return state.SkipWithError("the table was not made");
    PaintColumn(state, w.peer.get(), static_cast<int>(state.range(0)));
}

// One whole screen: 50 rows of all 8 columns.
void BM_GridScreen(benchmark::State& state) {
    World& w = Shared();
    if (!w.ok) return state.SkipWithError("the table was not made");
    const QAbstractItemModel* model = w.view->Model();
    // A pass here makes 50 * 8 * 7 = 2800 calls. No item count is set, so the figure to read is
    // the time for one screen.
    std::mt19937_64 random(7);
    for (auto _ : state) {
        const int first = static_cast<int>(random() % (kRows - kWindow));
        for (int r = first; r < first + kWindow; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                const QModelIndex index = model->index(r, c);
                for (int role : kPaintRoles) benchmark::DoNotOptimize(model->data(index, role));
            }
        }
    }
}

// One run for each column, since the cost depends on the data type; the peer is registered over
// the same range so that every column has its counterpart.
BENCHMARK(BM_GridPaint)->DenseRange(0, kColumns - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridPaint_StringPeer)->DenseRange(0, kColumns - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridScreen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // BM_GridScreen has no peer and therefore no pair; it shows up only with its own time.
    reporter.AddPair("BM_GridPaint", "BM_GridPaint_StringPeer");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
