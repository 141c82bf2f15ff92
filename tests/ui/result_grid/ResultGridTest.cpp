// The result pane over the fixture tables: rows handed out in steps, header texts, cell texts
// and colours, the sort question, both menus and the double-click drill-down.

#include <QAbstractItemModelTester>
#include <QAction>
#include <QBrush>
#include <QComboBox>
#include <QPointer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "AppTests.h"
#include "BoxScript.h"
#include "FixtureTables.h"
#include "app/shell/BrowserTab.h"
#include "engine/database/DBResultSet.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/ValuesFilter.h"
#include "engine/values/WorkQueue.h"
#include "ui/result_grid/ComboBoxDelegate.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/result_grid/DatabaseQueryModel.h"
#include "ui/result_grid/DatabasesHost.h"
#include "ui/result_grid/PaneOperations.h"
#include "ui/result_grid/ShiftQuery.h"

using namespace FixtureTables;
using Database::DBResultSet;

namespace {

// A tab stand-in that records what the pane hands its operations.
class TestHost : public DatabasesHost, public PaneOperations {
public:
    // This and the other stubs that return null or false, or do nothing, give the pane no table,
    // no tab and no data. A test that depends on one of them needs a fuller host.
    std::shared_ptr<Database::DBTable> OpenTable(uint64_t) override { return nullptr; }
    bool Is3DMatchAll() const override { return false; }
    void DBTableInsertSlot(std::unique_ptr<TableInsertStats>) override {}
    void onUpdateTableList() override {}
    // One object plays both roles, so attaching a pane to this host is enough to have its
    // operations recorded here too.
    void BindPane(DBQueryTreeView& pane) override { pane.SetOperations(this); }
    BrowserTab* HostTab() override { return nullptr; }
    QStringList DataTypeNames() const override { return {QStringLiteral("CHAR")}; }

    // Returning true tells the pane that the action was taken. The name recorded is the action's
    // object name, not its menu text.
    bool RunAction(DBQueryTreeView&, const QString& actionName) override {
        actions.append(actionName);
        return true;
    }
    // The value is owned by this call and destroyed when it returns, so what the tests need from
    // it, the number of row keys, is copied out; a null value counts as 0.
    void ShowRowsOfValue(DBQueryTreeView&, std::unique_ptr<Value> value, const QString& columnName, bool only,
                         bool) override {
        valueColumn = columnName;
        valueKeys = value ? value->MutableKeys().size() : 0;
        onlyThisResult = only;
    }
    // Takes over the child so that the test can count its rows. The host is a local of the test,
    // so the child is gone before cleanup() releases the set it was made from.
    void ShowChildResult(DBQueryTreeView&, std::unique_ptr<DBResultSet> child, const QString& columnName) override {
        childColumn = columnName;
        this->child = std::move(child);
    }
    void ShowPivotCellRows(DBQueryTreeView&, DBResultSet&, const std::vector<uint64_t>&) override {}

    QStringList actions;
    QString valueColumn, childColumn;
    size_t valueKeys = 0;
    bool onlyThisResult = false;
    std::unique_ptr<DBResultSet> child;
};

// Separators become "|", so one joined string checks the texts, their order and their grouping
// together.
QStringList MenuTexts(const QList<QAction*>& actions) {
    QStringList texts;
    for (QAction* a : actions) texts.append(a->isSeparator() ? QStringLiteral("|") : a->text());
    return texts;
}

// A child of the set listing keys 1..rows, whether the table has them or not: a row count
// without inserting the rows.
std::unique_ptr<DBResultSet> RowsOnly(DBResultSet* parent, uint64_t rows) {
    std::vector<uint64_t> keys(rows);
    for (uint64_t i = 0; i < rows; ++i) keys[i] = i + 1;
    return std::make_unique<DBResultSet>(parent, &keys, false);
}

// The view row of the fixture row with that Id (rows come in the set's order, not by key).
int RowOf(const QAbstractItemModel* model, int id) {
    // Looks only at rows the model has handed out so far, comparing the Id shown in column 0. The
    // fixture's 20 rows are all present after a reset; for an Id that is not there the result is
    // -1, which gives an invalid index.
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->index(r, 0).data().toString() == QString::number(id)) return r;
    }
    return -1;
}

}  // namespace

// Qt Test calls init() before and cleanup() after each test function, and for each data row, so a
// test may change the table, its formats or its columns without affecting the next. The three
// members form a chain: the table is made in the pod, and the set selects from the table.
class ResultGridTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Pod> pod;
    std::shared_ptr<Database::DBTable> fixture;
    std::unique_ptr<DBResultSet> set;

private Q_SLOTS:
    // A failed check here makes Qt Test skip the test function, so the tests use pod, fixture and
    // set without checking them again.
    void init() {
        pod = MemoryPod();
        QVERIFY(pod);
        fixture = MakeFixture(*pod);
        QVERIFY(fixture);
        set = SelectAll(fixture);
        QVERIFY(set);
        // Expected figures further down, such as "20 Unique Values" and the 4 rows without a city,
        // rest on this row count.
        QCOMPARE(set->RowCount(), 20u);
    }
    // Releases in the reverse order of creation, so nothing outlives what it was built from. The
    // thread count and the Shift query are global and are reset here, not at the end of the test
    // that sets them, because a failed check returns from that test early.
    void cleanup() {
        set.reset();
        fixture.reset();
        pod.reset();
        OverrideWorkerThreadCountForTests(0);
        ResultGrid::SetShiftQuery({});
    }

    // The switch to steps lies at 25,000 rows: 24,999 are all present at reset, while 25,000 start
    // with 1,000 and need 24 more fetches. For 1,000,001 rows, 1,000 at reset and 999 full fetches
    // make 1,000,000, and the thousandth fetch brings the last one.
    void fetchesInSteps_data() {
        QTest::addColumn<qulonglong>("rows");
        QTest::addColumn<int>("atReset");
        QTest::addColumn<int>("fetches");
        QTest::addColumn<int>("lastStep");
        QTest::newRow("small: all at once") << qulonglong(24999) << 24999 << 0 << 0;
        QTest::newRow("25,000") << qulonglong(25000) << 1000 << 24 << 1000;
        QTest::newRow("1,000,001") << qulonglong(1000001) << 1000 << 1000 << 1;
    }
    void fetchesInSteps() {
        QFETCH(qulonglong, rows);
        QFETCH(int, atReset);
        QFETCH(int, fetches);
        QFETCH(int, lastStep);
        std::unique_ptr<DBResultSet> big = RowsOnly(set.get(), rows);
        DatabaseQueryModel model(nullptr, fixture);
        std::vector<int> steps;
        // Connected before the reset, so the later count of steps also shows that the reset itself
        // does not announce one.
        connect(&model, &DatabaseQueryModel::numberPopulatedSignal, [&](int n) { steps.push_back(n); });
        model.onResetModel(big->ColumnRecords(), big.get());
        QCOMPARE(model.rowCount(), atReset);
        while (model.canFetchMore(QModelIndex())) model.fetchMore(QModelIndex());
        QCOMPARE(static_cast<int>(steps.size()), fetches);
        QCOMPARE(static_cast<qulonglong>(model.rowCount()), rows);
        // Without a fetch the vector is empty, and calling back() on it would be undefined.
        if (fetches) QCOMPARE(steps.back(), lastStep);
        model.onClearModel();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
    }

    // Qt's model tester listens to the model's signals and checks that they agree with its
    // structure, reporting a violation as a test failure. It stays attached while the set is taken
    // away, so the change to an empty model is checked as well.
    void passesTheModelTester() {
        DBQueryTreeView view;
        view.SetResultSet(set.get());
        QAbstractItemModelTester tester(view.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int r = 0; r < view.Model()->rowCount(); ++r) {
            for (int c = 0; c < view.Model()->columnCount(); ++c) view.Model()->data(view.Model()->index(r, c));
        }
        view.SetResultSet(nullptr);
        QCOMPARE(view.model()->rowCount(), 0);
        QCOMPARE(view.model()->columnCount(), 0);
    }

    void headersTooltipsAndAlignments() {
        // Gives this one column a format of its own, which has to appear both in its tooltip and
        // in its cells.
        fixture->FindColumn(kWhen)->SetDateTimeFormat("yyyy");
        ColumnId tempId = Column(0, DataType::DATETIME, "Temp").Id();
        // The temporary column becomes the seventh, after the fixture's six; a positive number
        // means it was created.
        const int temp = set->CreateTempColumn(tempId, "Temp");
        QVERIFY(temp > 0);
        DatabaseQueryModel model(nullptr, fixture);
        model.onResetModel(set->ColumnRecords(), set.get());
        struct Case {
            const char* label;
            const char* tooltip;  // whole text
            int alignment;
        };
        // The label marks the kind of column: a star for the primary key, square brackets for
        // several levels, round brackets for a temporary one. A null tooltip means that just the
        // ending is compared. City has 4 values, which shows that its empty cells are not counted
        // as a value.
        const Case cases[] = {
            {"Id*", "20 Unique Values\nType: INTEGER\nPrimary Key", Qt::AlignRight},
            {"City", "4 Unique Values\nType: STRING", Qt::AlignLeft},
            {"[Tags]", nullptr, Qt::AlignLeft},
            {"When", "20 Unique Values\nType: DATETIME\nFormat: yyyy", Qt::AlignLeft},
            {"Amount", "20 Unique Values\nType: CURRENCY", Qt::AlignRight},
            {"Ratio", "20 Unique Values\nType: DOUBLE", Qt::AlignRight},
            {"(Temp)", "0 Unique Values\nType: DATETIME", Qt::AlignLeft},
        };
        QCOMPARE(model.columnCount(), 7);
        // The bound is written out, so a case added to the array needs this number and the column
        // count above changed too.
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), QString::fromLatin1(cases[c].label));
            const QString tip = model.headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString();
            if (cases[c].tooltip)
                QCOMPARE(tip, QString::fromLatin1(cases[c].tooltip));
            else
                QVERIFY2(tip.endsWith(QLatin1String("Type: STRING\nHas multiple levels")), qPrintable(tip));
            // Numbers and currency go to the right, texts and dates to the left; the comparison is
            // exact, so an added vertical flag would fail it.
            QCOMPARE(model.data(model.index(0, c), Qt::TextAlignmentRole).toInt(), cases[c].alignment);
        }
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::InitialSortOrderRole).toInt(), int(Qt::AscendingOrder));
        // The own format shows in the cells; another column keeps the set's.
        QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("2020"));
    }

    void cellTexts() {
        DatabaseQueryModel model(nullptr, fixture);
        model.onResetModel(set->ColumnRecords(), set.get());
        // A row with Id r holds r % 4 tags: Id 1 has one and shows it, Id 3 has three and shows a
        // count, Id 4 has none and stays empty. City is empty for Id 5.
        QCOMPARE(model.data(model.index(RowOf(&model, 1), 2)).toString(), QStringLiteral("tag0"));
        QCOMPARE(model.data(model.index(RowOf(&model, 3), 2)).toString(), QStringLiteral("<Multiple>(3)"));
        QCOMPARE(model.data(model.index(RowOf(&model, 4), 2)).toString(), QString());
        QCOMPARE(model.data(model.index(RowOf(&model, 5), 1)).toString(), QString());
        QCOMPARE(model.data(model.index(RowOf(&model, 1), 1)).toString(), QStringLiteral("Lima"));
        QCOMPARE(model.data(model.index(0, 0), Qt::FontRole).value<QFont>().family(), QStringLiteral("Courier New"));
        // Without a highlight rule the model gives no colour at all, leaving the background to the
        // view's style.
        QVERIFY(!model.data(model.index(0, 1), Qt::BackgroundRole).isValid());
    }

    // The model reads a window of rows at a time: every cell, asked for downwards or
    // upwards, shows what a read of that cell alone gives.
    void windowsShowWhatEachCellHolds() {
        DBQueryTreeView view;
        view.SetResultSet(set.get());
        QAbstractItemModel* model = view.model();
        // Works out the expected text from the set directly, one cell at a time, without going
        // through the model. The view's position is first turned into the set's column number, as
        // the two differ. A cell with one value or none falls through to the plain text read.
        auto cellText = [&](int row, int position) {
            const int number = set->GetColumnNumber(static_cast<uint16_t>(position));
            if (set->ColumnHasMultipleValues(number)) {
                const uint32_t count = DatabaseQueryModel::CellValueCount(*set, number, static_cast<uint32_t>(row));
                if (count > 1) return QStringLiteral("<Multiple>(%1)").arg(count);
            }
            std::string text;
            set->GetValueTextAt(&text, number, static_cast<uint32_t>(row));
            return QString::fromStdString(text);
        };
        for (int c = 0; c < model->columnCount(); ++c) {
            for (int r = 0; r < model->rowCount(); ++r) QCOMPARE(model->index(r, c).data().toString(), cellText(r, c));
            // Pending events run before the upward pass. The next test relies on the same step to
            // see fresh data, so this pass need not start from the rows read on the way down.
            QCoreApplication::processEvents();
            // Testing before decrementing visits the last row first and row 0 last, and does
            // nothing when there are no rows.
            for (int r = model->rowCount(); r-- > 0;) QCOMPARE(model->index(r, c).data().toString(), cellText(r, c));
        }
    }

    // A change to the table between two paints shows in the second.
    void cellsFollowTheTableBetweenPaints() {
        DBQueryTreeView view;
        view.SetResultSet(set.get());
        QAbstractItemModel* model = view.model();
        auto rome = std::make_shared<ValuesFilter>();
        rome->AddValue(Value::FromText("Rome", DataType::STRING));
        view.SetHighlightRule(kCity, Qt::red, rome, true);
        const int row = RowOf(model, 2);
        // The same index is used before and after the change, which works because the model is not
        // reset in between.
        const QModelIndex city = model->index(row, 1);
        QCOMPARE(city.data().toString(), QStringLiteral("Rome"));
        QVERIFY(city.data(Qt::BackgroundRole).isValid());
        // Takes the row's key out of the City column, which empties the cell while the row stays
        // in the set. The position in the view has to be translated into the table's row key
        // first.
        QVERIFY(fixture->FindColumn(kCity)->DeleteKey(set->RowKeys()[static_cast<size_t>(row)]) > 0);
        // The change is expected to show only once events have run, as they would between two
        // paints; text and highlight must then both be gone.
        QCoreApplication::processEvents();
        QCOMPARE(city.data().toString(), QString());
        QVERIFY(!city.data(Qt::BackgroundRole).isValid());
    }

    // More values than a 16-bit count holds still read as several.
    void cellOfMoreThan65535Values() {
        // The cell ends up with 1 + 65,536 = 65,537 values. Held in 16 bits that number would wrap
        // to 1, and the cell would pass for one with a single value.
        const std::vector<ColumnRecord> columns = {Column(1, DataType::INTEGER, "Id"), Column(2, DataType::INTEGER, "Many")};
        auto table = MakeTable(*pod, "Many", columns, 1, [](uint64_t r, std::vector<std::pair<int32_t, Value>>* cells) {
            cells->emplace_back(1, Value::FromInt64(static_cast<int64_t>(r), DataType::INTEGER));
            cells->emplace_back(2, Value::FromInt64(0, DataType::INTEGER));
        });
        QVERIFY(table);
        std::vector<uint64_t> keys;
        table->GetRowKeys(keys);
        QCOMPARE(keys.size(), size_t(1));
        // The other 65,536 values of the one cell, added in bulk.
        std::vector<Value> more;
        for (int64_t v = 1; v <= 65536; ++v) {
            more.push_back(Value::FromInt64(v, DataType::INTEGER));
            // Each value gets the same list of one row key, which is what puts them all into the
            // same cell.
            more.back().MutableKeys() = keys;
        }
        std::vector<Value*> pointers;
        // Pointers are taken only when the vector is complete, since growing it may move its
        // elements and leave earlier pointers dangling.
        for (Value& v : more) pointers.push_back(&v);
        TagColumn* column = table->FindColumn(2);
        QCOMPARE(column->AddValues(&pointers, false, true), 65536u);
        // Marked before SelectAll and the model are created, so both start from a column already
        // known to hold several values in a cell.
        column->SetMultiValued(true);
        std::unique_ptr<DBResultSet> many = SelectAll(table);
        DatabaseQueryModel model(nullptr, table);
        model.onResetModel(many->ColumnRecords(), many.get());
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("<Multiple>(65537)"));
    }

    // An edit of a cell holding several values puts a combo box of that cell's values on the
    // column; a cell of one value leaves the column as it was.
    void editingAMultiValuedCellInstallsTheComboBox() {
        DBQueryTreeView view;
        view.SetResultSet(set.get());
        const int column = 2;  // Tags: row r holds r % 4 values
        QCOMPARE(set->GetColumnNumber(column), int(kTags));
        // Finds the first row whose cell has exactly that many tags, or -1. Rows come in the set's
        // order, so a fixed row number would not do.
        auto rowHolding = [&](uint32_t count) {
            for (uint32_t row = 0; row < set->RowCount(); ++row)
                if (set->CountValuesAt(kTags, row) == count) return int(row);
            return -1;
        };
        const int single = rowHolding(1);
        const int triple = rowHolding(3);
        const int twin = rowHolding(2);
        QVERIFY(single >= 0 && triple >= 0 && twin >= 0);
        // Two refusals come first: a cell with one value, and a role other than EditRole on a cell
        // with three. In both cases setData returns false and no delegate is installed.
        QVERIFY(!view.Model()->setData(view.Model()->index(single, column), QVariant(), Qt::EditRole));
        QVERIFY(!view.itemDelegateForColumn(column));
        QVERIFY(!view.Model()->setData(view.Model()->index(triple, column), QVariant(), Qt::DisplayRole));
        QVERIFY(!view.itemDelegateForColumn(column));

        // The value passed is invalid on purpose: the call prepares the editor for this cell and
        // does not write anything. True means that the combo box is in place.
        QVERIFY(view.Model()->setData(view.Model()->index(triple, column), QVariant(), Qt::EditRole));
        // A QPointer turns null when its object is deleted, which is how the check further down
        // can tell that the old delegate is gone.
        QPointer<QAbstractItemDelegate> first = view.itemDelegateForColumn(column);
        QVERIFY(qobject_cast<ComboBoxDelegate*>(first.data()));
        QWidget parent;
        // An empty index is enough because the choices were given to the delegate when it was
        // made, not read from the cell on opening.
        std::unique_ptr<QWidget> editor(first->createEditor(&parent, QStyleOptionViewItem(), QModelIndex()));
        auto* combo = qobject_cast<QComboBox*>(editor.get());
        QVERIFY(combo);
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i) texts.append(combo->itemText(i));
        // Sorted so that the comparison does not depend on the order in which the cell's values
        // were read.
        texts.sort();
        QCOMPARE(texts, (QStringList{"tag0", "tag1", "tag2"}));
        QVERIFY(!view.itemDelegateForColumn(column + 1));

        // Another cell's values replace the column's delegate; the old one goes.
        QVERIFY(view.Model()->setData(view.Model()->index(twin, column), QVariant(), Qt::EditRole));
        // Objects released with deleteLater() go only when their deferred delete event is handled.
        // No event loop runs here, so those events are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        editor.reset(view.itemDelegateForColumn(column)->createEditor(&parent, QStyleOptionViewItem(), QModelIndex()));
        QCOMPARE(qobject_cast<QComboBox*>(editor.get())->count(), 2);
        view.SetResultSet(nullptr);
    }

    // A rule ties a column to a filter and a colour, and its last argument chooses the background
    // (true) or the text (false). Colours are read through the model's roles, so nothing has to be
    // painted.
    void highlightRules() {
        DBQueryTreeView view;
        view.SetResultSet(set.get());
        auto rome = std::make_shared<ValuesFilter>();
        rome->AddValue(Value::FromText("Rome", DataType::STRING));
        QAbstractItemModel* model = view.model();
        // The row is looked up by Id, since the set does not return rows in key order; Id 2 is in
        // Rome and Id 1 in Lima.
        const QModelIndex romeCell = model->index(RowOf(model, 2), 1);
        const QModelIndex limaCell = model->index(RowOf(model, 1), 1);
        QCOMPARE(model->data(romeCell).toString(), QStringLiteral("Rome"));

        view.SetHighlightRule(kCity, Qt::red, rome, true);
        QCOMPARE(model->data(romeCell, Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
        QVERIFY(!model->data(romeCell, Qt::ForegroundRole).isValid());
        QVERIFY(!model->data(limaCell, Qt::BackgroundRole).isValid());
        // The same filter on another column; each column keeps its own rule.
        view.SetHighlightRule(kTags, Qt::blue, rome, true);
        QCOMPARE(view.HighlightRules().size(), size_t(2));
        // A new rule for the column replaces its old one: now the text is coloured.
        view.SetHighlightRule(kCity, Qt::green, rome, false);
        QCOMPARE(view.HighlightRules().size(), size_t(2));
        QVERIFY(!model->data(romeCell, Qt::BackgroundRole).isValid());
        QCOMPARE(model->data(romeCell, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::green));
        // An empty cell has nothing to test.
        QVERIFY(!model->data(model->index(RowOf(model, 5), 1), Qt::ForegroundRole).isValid());

        // Setting a result drops the rules even when it is the same set as before.
        view.SetResultSet(set.get());
        QVERIFY(view.HighlightRules().empty());
        // The index is built afresh because setting the result resets the model, after which
        // romeCell may no longer be used.
        QVERIFY(!view.model()->data(view.model()->index(RowOf(view.model(), 2), 1), Qt::ForegroundRole).isValid());
    }

    // Follows the question through its cases in order: declined, accepted, same column reversed,
    // another column, Shift held. The running number of boxes shows at which steps it was asked.
    void sortAsksOnceForManyValues() {
        OverrideWorkerThreadCountForTests(2);
        const std::vector<ColumnRecord> columns = {Column(1, DataType::INTEGER, "Down"), Column(2, DataType::INTEGER, "Few")};
        // Down holds 200001 - r, giving 200,001 different values from 200000 to 0 as r runs from 1
        // to 200001, so the table starts out in descending order of it. Few holds just 0, 1 and 2.
        auto table = MakeTable(*pod, "Wide", columns, 200001, [](uint64_t r, std::vector<std::pair<int32_t, Value>>* cells) {
            cells->emplace_back(1, Value::FromInt64(static_cast<int64_t>(200001 - r), DataType::INTEGER));
            cells->emplace_back(2, Value::FromInt64(static_cast<int64_t>(r % 3), DataType::INTEGER));
        });
        QVERIFY(table);
        std::unique_ptr<DBResultSet> wide = SelectAll(table);
        QCOMPARE(wide->CountUniqueValues(1), 200001u);
        BoxScript boxes;
        DBQueryTreeView view;
        view.SetResultSet(wide.get());
        const QString first = view.model()->index(0, 0).data().toString();

        // Declining has to leave the rows as they were, so the first cell is compared with the one
        // noted before the click.
        boxes.Answer(QMessageBox::No);
        view.onColumnClicked(0, Qt::AscendingOrder);
        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Sort")});
        QCOMPARE(view.model()->index(0, 0).data().toString(), first);

        boxes.Answer(QMessageBox::Yes);
        // The refusal was not remembered, so the same click asks again and brings the second box.
        view.onColumnClicked(0, Qt::AscendingOrder);
        QCOMPARE(boxes.Seen().size(), size_t(2));
        QCOMPARE(view.model()->index(0, 0).data().toString(), QStringLiteral("0"));
        // The column is already the sorted one, so reversing it goes ahead without a question and
        // the count stays at 2.
        view.onColumnClicked(0, Qt::DescendingOrder);
        QCOMPARE(boxes.Seen().size(), size_t(2));
        QCOMPARE(view.model()->index(0, 0).data().toString(), QStringLiteral("200000"));

        // Sorting by another column ends that order; with Shift held nothing asks.
        view.onColumnClicked(1, Qt::AscendingOrder);
        // Puts a fixed answer in place of the real keyboard state; cleanup() removes it again.
        ResultGrid::SetShiftQuery([] { return true; });
        view.onColumnClicked(0, Qt::AscendingOrder);
        QCOMPARE(boxes.Seen().size(), size_t(2));
        // An answer left over would mean that an expected question never came.
        QCOMPARE(boxes.Unanswered(), 0);
    }

    // Compares whole menus as joined strings, so adding, moving or renaming an entry means
    // changing the expected text here as well.
    void menusHoldTheirTexts() {
        // Declared before the view, so it is destroyed after it; the view refers to the host
        // without owning it.
        TestHost host;
        DBQueryTreeView view;
        view.AttachToTab(&host, nullptr);
        view.SetResultSet(set.get());
        QCOMPARE(MenuTexts(view.actions()).join(QLatin1Char(';')),
                 QStringLiteral("Select All;Select Row(s);Select Column(s);|;Display Selected Items (Filtered)...;"
                                "Display Selected Items (All)...;Show all values in selected cells...;|;"
                                "Save selected to table...;Export selected to File...;View as...;Copy to Clipboard;"
                                "Copy SQL To Clipboard;|;Delete Selected Rows;Delete Selected Items;"
                                "Update Selected Items...;Add Value...;|;Add Temporary Column...;Create View...;"
                                "Transform Selected...;Put value in filter;|;Highlight...;Formula of selected...;"
                                "Chart Selected..."));
        std::unique_ptr<QMenu> header = view.BuildHeaderMenu(3);
        // Building the header menu also records which column it was opened for, so that its
        // actions know where to apply.
        QCOMPARE(view.ContextColumn(), uint16_t(3));
        QCOMPARE(MenuTexts(header->actions()).join(QLatin1Char(';')),
                 QStringLiteral("Show Column Values...;Show Column Formats...;|;Delete Column Values...;"
                                "Add Value to All Rows;Fill Nulls...;Remove Null Rows;Transform Column...;"
                                "Stack Values...;|;Number Display Format...;DateTime Display_Format...;"
                                "Formula for all values...;Formula for selected values...;Highlight...;|;"
                                "Pivot Table...;Apply Levels Filter...;|;Add Temporary Column...;Edit Column...;"
                                "Hide Column;|;Save Column to Disk;Check Integrity"));
        QCOMPARE(view.Action(QStringLiteral("actionSelect_All"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
        QCOMPARE(view.Action(QStringLiteral("actionFormula_Selected"))->toolTip(),
                 QStringLiteral("Apply a forumula to all the selected values"));
        int actions = 0;
        // Separators are actions as well and are left out of the count, and direct children alone
        // are searched so that actions owned by inner widgets do not add to it.
        for (QAction* a : view.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) actions += !a->isSeparator();
        QCOMPARE(actions, DBQueryTreeView::kActionCount);

        // The bound operations take the action; without them it is not built yet.
        view.Action(QStringLiteral("actionPivot_Table"))->trigger();
        QCOMPARE(host.actions, QStringList{QStringLiteral("actionPivot_Table")});
        BoxScript boxes;
        DBQueryTreeView unbound;
        boxes.Answer(QMessageBox::Ok);
        unbound.Action(QStringLiteral("actionPivot_Table"))->trigger();
        QCOMPARE(boxes.Seen().size(), size_t(1));
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Not yet implemented."));
        boxes.Clear();
    }

    void selectionCountsInTheStatusLabel() {
        TestHost host;
        QLabel status;
        DBQueryTreeView view;
        view.AttachToTab(&host, &status);
        view.SetResultSet(set.get());
        // The range runs from row 0, column 0 to row 2, column 1, both ends included: 3 rows by 2
        // columns make 6 cells.
        QItemSelection cells(view.model()->index(0, 0), view.model()->index(2, 1));
        view.selectionModel()->select(cells, QItemSelectionModel::ClearAndSelect);
        QCOMPARE(status.text(), QStringLiteral(" 6 cell(s) selected in: 2 column(s), 3 row(s) "));
        QVERIFY(!status.isHidden());
        view.selectionModel()->clearSelection();
        // The label is shown only while something is selected, so clearing the selection has to
        // hide it.
        QVERIFY(status.isHidden());
        // A new set clears the label.
        view.selectionModel()->select(view.model()->index(1, 1), QItemSelectionModel::ClearAndSelect);
        view.SetResultSet(set.get());
        QCOMPARE(status.text(), QString());
    }

    // What a double click does depends on the number of values in the cell: none opens a child
    // result, several run the action that lists them, and one shows the rows holding it.
    void doubleClickDrillsDown() {
        TestHost host;
        DBQueryTreeView view;
        view.AttachToTab(&host, nullptr);
        view.SetResultSet(set.get());
        // City of row 5 is empty: its IS NULL child holds every fifth row.
        view.onItemDoubleClicked(view.model()->index(RowOf(view.model(), 5), 1));
        QCOMPARE(host.childColumn, QStringLiteral("City"));
        QVERIFY(host.child);
        // The empty cities are those of Ids 5, 10, 15 and 20, hence 4 rows.
        QCOMPARE(host.child->RowCount(), 4u);
        // A cell of several values shows them all.
        view.onItemDoubleClicked(view.model()->index(RowOf(view.model(), 3), 2));
        QCOMPARE(host.actions, QStringList{QStringLiteral("actionShow_Selected_Values")});
        // A value: the rows holding it, of this result only.
        view.onItemDoubleClicked(view.model()->index(RowOf(view.model(), 1), 1));
        QCOMPARE(host.valueColumn, QStringLiteral("City"));
        // The other 16 rows are spread over 4 cities, and Lima, the city of Id 1, has 4 of them.
        QCOMPARE(host.valueKeys, size_t(4));
        QVERIFY(host.onlyThisResult);
        view.SetResultSet(nullptr);
    }
};

VB_APP_TEST(ResultGridTest)
#include "ResultGridTest.moc"
