// The pane actions of the databases tab, driven through the pane's actions as a user runs
// them: boxes through the box script, dialogs through the modal driver.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QtCharts/QChartView>
#include <QtTest>
#include <map>
#include <memory>

#include "AppTests.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "SubTabWorld.h"
#include "app/common/BigTextDlg.h"
#include "app/common/CreateValueDlg.h"
#include "app/common/DateTimeFormatDlg.h"
#include "app/common/FileDialog.h"
#include "app/common/GetStringDlg.h"
#include "app/common/OverwriteFileDlg.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "import_export/table_export/FormatTypeDlg.h"
#include "ui/database_dialogs/definitions/EditColumnDlg.h"
#include "ui/database_dialogs/operations/ChooseFillNullsMethodDlg.h"
#include "ui/database_dialogs/rows/SaveToDBTableDlg.h"
#include "ui/database_browser/pane_actions/SplitDelimitedValues.h"
#include "ui/database_browser/pane_actions/TabPaneOperations.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_browser/tables/TablesWorld.h"
#include "ui/database_dialogs/viewer/DBViewDlg.h"
#include "ui/database_dialogs/viewer/HighlightDlg.h"
#include "ui/database_dialogs/viewer/LevelsFilterDlg.h"
#include "ui/database_dialogs/viewer/NumberFormatDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/result_grid/DatabaseQueryModel.h"
#include "ui/tags_values/values/ChartsDlg.h"
#include "ui/tags_values/values/UpdateValuesDlg.h"
#include "ui/tags_values/values/ViewValuesDlg.h"

namespace {

using namespace FixtureTables;

// Two columns, rows 1..n: Id and a text naming the row.
void WideRow(uint64_t r, std::vector<std::pair<int32_t, Value>>* cells) {
    cells->emplace_back(1, Value::FromInt64(static_cast<int64_t>(r), DataType::INTEGER));
    cells->emplace_back(2, Value::FromText("n" + std::to_string(r), DataType::STRING));
    // A third column that repeats over the rows, running 0 to 6: row 10 gets 3.
    cells->emplace_back(3, Value::FromInt64(static_cast<int64_t>(r % 7), DataType::INTEGER));
}

// The numbers 1 to 3 must match those WideRow writes its cells under.
std::vector<ColumnRecord> WideColumns() {
    return {Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey), Column(2, DataType::STRING, "Name"),
            Column(3, DataType::INTEGER, "Group")};
}

// The world each test starts afresh: a tab with a table, plus shortcuts to show sets, run pane
// actions by name and read the message boxes seen. Start comes first, since the table and the pane
// are used by everything else.
struct PaneWorld : TablesWorld::FixtureWorld {
    // rows: a "Wide" table of that many rows in place of the fixture.
    bool Start(uint64_t rows = 0) {
        // 0 means the small fixture table. Any other number leaves the fixture out and builds the
        // three-column "Wide" table, for tests that depend on size.
        if (!rows) return FixtureWorld::Start();
        if (!w.Start()) return false;
        w.Activate();
        table = MakeTable(*w.pod, "Wide", WideColumns(), rows, WideRow);
        return table != nullptr;
    }
    Database::DBResultSet* ShowAll() { return OpenTable(table); }
    // The rows of Id 1..n (in that order): a stored query that keeps n rows, run by the user.
    Database::DBResultSet* ShowFirstRows(int n) {
        // The limit only cuts the set short, it does not sort. Tests that need Ids 1..n in order
        // check that with IdsOf before they go on.
        return RunStoredQuery(table, "First " + std::to_string(n), [n](DBQuery& query) { query.SetLimit(uint32_t(n)); });
    }
    void Run(const char* action) { Pane().RunAction(QLatin1String(action)); }
    // One "title|text" entry per box in the order shown, so a comparison also proves that no
    // further box appeared. An empty list means that the action ran without a box.
    QStringList Texts() const {
        QStringList texts;
        for (const SeenBox& box : w.world.boxes.Seen()) texts.append(box.title + QLatin1Char('|') + box.text);
        return texts;
    }
};

// Accepts the format dialog with its defaults (CSV with a header).
std::unique_ptr<TypedModalDriver<FormatTypeDlg>> AcceptFormat() {
    // The caller keeps the returned driver while the action runs and then asks Done(), which tells
    // whether the dialog really came up.
    return std::make_unique<TypedModalDriver<FormatTypeDlg>>([](FormatTypeDlg* d) { d->accept(); });
}

// What a result-set viewer showed before the user closed it.
struct SeenViewer {
    QString title;
    // Stays -1 when no viewer opened or when it had no set, which keeps both apart from a viewer
    // with 0 rows.
    int rows = -1;
};
std::unique_ptr<TypedModalDriver<DBViewDlg>> WatchViewer(SeenViewer* seen) {
    // Writes through the caller's pointer while the dialog is open, so seen has to outlive the
    // driver. The final accept closes the viewer and lets the action go on.
    return std::make_unique<TypedModalDriver<DBViewDlg>>([seen](DBViewDlg* d) {
        seen->title = d->windowTitle();
        seen->rows = d->ShownSet() ? int(d->ShownSet()->RowCount()) : -1;
        d->accept();
    });
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty. A test that compares two files must therefore
    // make sure that one of them is not empty, or two missing files would count as equal.
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

using TablesWorld::AnswerEvery;

// The fixture's Id of each row of a set.
std::vector<int64_t> IdsOf(const Database::DBResultSet& set) {
    // A row without an Id gives 0, which matches no fixture row because Ids start at 1.
    std::vector<int64_t> ids;
    for (uint32_t row = 0; row < set.RowCount(); ++row) {
        std::unique_ptr<Value> id = set.GetValueAt(kId, row);
        ids.push_back(id ? id->ToInt64() : 0);
    }
    return ids;
}

// The texts of one column over every row of the table, the row of Id i at i - 1 (empty: no value).
QStringList TableTexts(const std::shared_ptr<Database::DBTable>& table, uint32_t column) {
    std::unique_ptr<Database::DBResultSet> all = SelectAll(table);
    const std::vector<int64_t> ids = IdsOf(*all);
    QStringList texts;
    // The list is filled up first so that each text can be put at its Id's place, whatever order
    // the select returns the rows in.
    for (size_t i = 0; i < ids.size(); ++i) texts.append(QString());
    for (uint32_t row = 0; row < all->RowCount(); ++row) {
        std::string text;
        all->GetValueTextAt(&text, static_cast<int>(column), row);
        // An Id above the number of rows has no place in the list and is skipped, so positions
        // stand for Ids only while the table still holds Ids 1 to its row count.
        if (ids[row] >= 1 && ids[row] <= texts.size()) texts[int(ids[row] - 1)] = QString::fromStdString(text);
    }
    return texts;
}

// The rows of Ids 1..n as a result set of their own, in Id order.
std::unique_ptr<Database::DBResultSet> FirstRows(Database::DBResultSet* all, int64_t n) {
    const std::vector<int64_t> ids = IdsOf(*all);
    // Each key goes to position Id - 1, which puts the new set in Id order. An Id missing from the
    // source would leave its key at 0, so n must not go beyond the Ids present.
    std::vector<uint64_t> keys(static_cast<size_t>(n), 0);
    for (uint32_t row = 0; row < all->RowCount(); ++row)
        if (ids[row] >= 1 && ids[row] <= n) keys[size_t(ids[row] - 1)] = all->RowKeys()[row];
    return std::make_unique<Database::DBResultSet>(all, &keys, false);
}

// Ids 1..n.
std::vector<int64_t> FirstIds(int64_t n) {
    std::vector<int64_t> ids;
    for (int64_t id = 1; id <= n; ++id) ids.push_back(id);
    return ids;
}

// The pane's row showing Id id (-1: none).
int RowOfId(DBQueryTreeView& pane, int64_t id) {
    // Looks the row up by its Id and so does not depend on the order the pane lists rows in. The
    // pane must be showing a set.
    const std::vector<int64_t> ids = IdsOf(*pane.ResultSet());
    for (size_t row = 0; row < ids.size(); ++row)
        if (ids[row] == id) return int(row);
    return -1;
}

// Goes through the button, so the dialog's own handling of OK runs as it does for a user; calling
// accept() could pass it by. The name must exist in the dialog, since the result of findChild is
// used unchecked.
void Click(QWidget* dialog, const char* name) { dialog->findChild<QAbstractButton*>(QLatin1String(name))->click(); }

QStringList ValueTexts(const std::vector<Value*>& values) {
    QStringList texts;
    for (const Value* value : values) texts.append(QString::fromStdString(value->ToText(nullptr)));
    return texts;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot named with _data fills the rows for the
// test of the same name. The tests share no world: each builds a PaneWorld, shows a set, sets up
// the answers to the boxes and dialogs to come, runs the action, and then compares the boxes, the
// set, the table and the pane.
class PaneActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitDelimitedValues_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("three") << "p;q;r" << ";" << QStringList{"p", "q", "r"};
        // A delimiter between quotes does not split, and the quotes stay in the part.
        QTest::newRow("quoted delimiter") << "\"p;q\";r" << ";" << QStringList{"\"p;q\"", "r"};
        // The parts form a list without repeats: the second p is dropped, and so is the second a
        // of the "long delimiter" row.
        QTest::newRow("repeat kept once") << "p;p" << ";" << QStringList{"p"};
        // A delimiter at the start yields an empty first part, while an empty text yields no part
        // at all.
        QTest::newRow("leading delimiter") << ";p" << ";" << QStringList{"", "p"};
        QTest::newRow("empty text") << "" << ";" << QStringList{};
        QTest::newRow("long delimiter") << "a::b::a" << "::" << QStringList{"a", "b"};
        // 1999 + 1 + 2000 characters make the 4000 of the row's name, with the delimiter in the
        // middle of the text.
        const QString big = QString(1999, QLatin1Char('x')) + QLatin1Char(';') + QString(2000, QLatin1Char('y'));
        QTest::newRow("4000-byte cell") << big << ";"
                                        << QStringList{QString(1999, QLatin1Char('x')), QString(2000, QLatin1Char('y'))};
    }
    void splitDelimitedValues() {
        QFETCH(QString, text);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, parts);
        QStringList out;
        SplitDelimitedValues(text, delimiter, out);
        QCOMPARE(out, parts);
    }

    // Yes: gone from table and set; No: from the set only; Cancel: nothing.
    void deleteSelectedRows_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("setRows");
        QTest::addColumn<int>("tableRows");
        // The minus binds tighter than <<, so kFixtureRows - 1 is one value of the row. Yes and No
        // both take the row out of the set and differ only in the table.
        QTest::newRow("Yes") << int(QMessageBox::Yes) << kFixtureRows - 1 << kFixtureRows - 1;
        QTest::newRow("No") << int(QMessageBox::No) << kFixtureRows - 1 << kFixtureRows;
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << kFixtureRows << kFixtureRows;
    }
    void deleteSelectedRows() {
        QFETCH(int, answer);
        QFETCH(int, setRows);
        QFETCH(int, tableRows);
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        // Two cells of one row: one row, and the question says 1.
        p.Select(3, 1);
        p.Select(3, 4);
        // The answer has to be waiting before the action runs, because the box is modal and comes
        // up while Run is still on its way.
        p.Boxes().Answer(static_cast<QMessageBox::StandardButton>(answer));
        p.Run("actionDelete_Selected_Rows");
        QCOMPARE(p.Texts(), QStringList{"Also remove selected rows from table?|This will destroy 1 rows in the table."});
        QCOMPARE(int(set->RowCount()), setRows);
        QCOMPARE(int(p.table->RowCount()), tableRows);
        // The rows are taken out of the same set object, so the pane keeps its set and its model
        // has to follow the new row count.
        QCOMPARE(p.Pane().ResultSet(), set);
        QCOMPARE(p.Pane().model()->rowCount(), setRows);
    }

    void removeAllRowsLeavesAnEmptySet() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        p.Run("actionSelect_All");
        // The whole set must count as selected here, as the question expected below is the one
        // about all the data in the table.
        QVERIFY(p.Pane().AllSelected());
        p.Boxes().Answer(QMessageBox::Yes);
        p.Run("actionDelete_Selected_Items");
        QCOMPARE(p.Texts(), QStringList{"Remove all rows|This will destroy all data in the table. Continue?"});
        QCOMPARE(int(p.table->RowCount()), 0);
        QCOMPARE(int(set->RowCount()), 0);
        QCOMPARE(p.Pane().model()->rowCount(), 0);
    }

    // In every layout, with the set shown in each pane: Ctrl+A and Ctrl+C act on the pane
    // that has the focus, as its own menu does.
    void selectAllAndCopyKeysActInTheFocusedPane_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("panes");
        QTest::newRow("1x1") << "1x1" << 1;
        QTest::newRow("1x2") << "1x2" << 2;
        QTest::newRow("2x1") << "2x1" << 2;
        QTest::newRow("2x2") << "2x2" << 4;
    }
    void selectAllAndCopyKeysActInTheFocusedPane() {
        QFETCH(QString, layout);
        QFETCH(int, panes);
        PaneWorld p;
        QVERIFY(p.Start(5));
        // Key events and focus need an active window, so the test waits for the activation before
        // it clicks or types anything.
        QWidget* window = p.Tab().window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        p.Tab().findChild<QComboBox*>(QStringLiteral("comboBox_Layout"))->setCurrentText(layout);
        Database::DBResultSet* set = p.ShowAll();
        QVERIFY(set);
        auto* sets = p.Tab().findChild<QTreeWidget*>(QStringLiteral("treeWidget_resultSets"));
        QTreeWidgetItem* item = sets->topLevelItem(0);
        QVERIFY(item);
        std::vector<DBQueryTreeView*> shown;
        // The tab has a fixed number of panes and the layout hides those it does not use, so the
        // visible ones are the panes of the layout: two for "1x2".
        for (int i = 0; i < DatabasesTab::kPanes; ++i)
            if (p.Tab().Pane(i)->isVisible()) shown.push_back(p.Tab().Pane(i));
        QCOMPARE(int(shown.size()), panes);
        // A click in a pane makes it the active one; a Ctrl+click on the listed set (taking
        // it out of the selection) shows it there.
        for (DBQueryTreeView* pane : shown) {
            QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            QTest::mouseClick(sets->viewport(), Qt::LeftButton, Qt::ControlModifier, sets->visualItemRect(item).center());
            QCOMPARE(pane->ResultSet(), set);
        }
        // Answers the format dialog as often as it appears. Each pane brings it up twice, once for
        // the copy by key and once for the copy by menu.
        auto format = std::make_unique<AnswerEvery<FormatTypeDlg>>([](FormatTypeDlg* d) { d->accept(); });
        p.Boxes().AnswerAllWithFirstButton();
        for (DBQueryTreeView* pane : shown) {
            // The offscreen platform gives no window back its activation after a modal one.
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            const QRect cell = pane->visualRect(pane->model()->index(1, 1));
            QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(pane));
            // One selected cell before Ctrl+A, so the 15 after it (3 columns times 5 rows) can
            // only come from the key.
            QCOMPARE(pane->selectionModel()->selectedIndexes().size(), 1);
            QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
            QCOMPARE(pane->selectionModel()->selectedIndexes().size(), 15);
            QCOMPARE(pane->StatusLabel()->text(), QStringLiteral(" All cells selected in: 3 column(s), 5 row(s) "));
            // Drops the boxes of the pane before, so that Texts() holds just the one of this copy.
            p.Boxes().Clear();
            // Emptied first, or the text copied from the pane before would satisfy the checks
            // although this key did nothing.
            QApplication::clipboard()->clear();
            QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
            const QString keyed = QApplication::clipboard()->text();
            QCOMPARE(p.Texts(), QStringList{QStringLiteral("Copy to Clipboard|Values in 15 cells copied")});
            for (int r = 1; r <= 5; ++r) QVERIFY2(keyed.contains(QStringLiteral("n%1").arg(r)), qPrintable(keyed));
            // The menu's action copies the same.
            QApplication::clipboard()->clear();
            pane->Action(QStringLiteral("actionCopy_to_Clipboard"))->trigger();
            QCOMPARE(keyed, QApplication::clipboard()->text());
            // Leaves each pane without a selection, so that a cell selected at the end of the test
            // could only come from the Ctrl+A typed in the list of sets.
            pane->clearSelection();
        }
        // The keys belong to the panes: with the focus in the list of sets they leave the
        // panes' cells alone.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::mouseClick(sets->viewport(), Qt::LeftButton, Qt::NoModifier, sets->visualItemRect(item).center());
        QVERIFY(sets->hasFocus());
        QTest::keyClick(sets, Qt::Key_A, Qt::ControlModifier);
        for (DBQueryTreeView* pane : shown) QVERIFY(pane->selectionModel()->selectedIndexes().isEmpty());
    }

    void copyAfterSelectAllStopsAtTheLimitAndExportWritesAll() {
        PaneWorld p;
        // 120,000 rows lie above the 100,000 that a copy takes, so the copy is cut short while the
        // export of the same selection is not.
        QVERIFY(p.Start(120000));
        p.ShowAll();
        p.Run("actionSelect_All");
        {
            auto format = AcceptFormat();
            p.Boxes().Answer(QMessageBox::Ok);
            p.Run("actionCopy_to_Clipboard");
            QVERIFY(format->Done());
        }
        // Lines are counted by their line breaks, and one is added when the last line does not end
        // in a break. The count is then the same with or without a final line break.
        const QString copied = QApplication::clipboard()->text();
        // The header line and 100,000 rows.
        QCOMPARE(copied.count(QLatin1Char('\n')) + (copied.endsWith(QLatin1Char('\n')) ? 0 : 1), 100001);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("all.csv"));
        bool ownQuestion = false;  // the export asks overwrite-or-append itself
        // Stands in for the file dialog until it is replaced. It refers to the local ownQuestion,
        // so it must be taken back before this test ends.
        Ui::SetFileDialogAnswerer([file, &ownQuestion](const Ui::FileDialogRequest& request) {
            ownQuestion = request.ownOverwriteQuestion;
            return QStringList{file};
        });
        {
            auto format = AcceptFormat();
            p.Run("actionExport_to_File");
            QVERIFY(format->Done());
        }
        QVERIFY(ownQuestion);
        // The export goes on after Run has returned, so the file may be read only once no export
        // is running. Reading it earlier would find part of the rows.
        QTRY_COMPARE_WITH_TIMEOUT(p.Tab().PaneActions().RunningExports(), size_t(0), 60000);
        Ui::SetFileDialogAnswerer({});
        const QByteArray written = ReadFile(file);
        // All 120,000 rows and the header line.
        QCOMPARE(written.count('\n') + (written.endsWith('\n') ? 0 : 1), 120001);
    }

    void exportOfSelectedCellsIsByteExact() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        TagColumn* city = set->FindColumn(kCity);
        QVERIFY(city);
        // Row 1 (key 1): a comma and a quote; row 2: a line break; Tags of row 3 hold 3 values.
        Value odd = Value::FromText("Oslo, \"North\"", DataType::STRING);
        // The key ties the value to its row and has to be added before the value goes into the
        // set.
        odd.AddKey(1);
        QVERIFY(set->AddValue(kCity, &odd, false));
        Value broken = Value::FromText("Li\nma", DataType::STRING);
        broken.AddKey(2);
        QVERIFY(set->AddValue(kCity, &broken, false));
        // The values were added to the set directly and not through the pane, so the pane is given
        // the set again before cells are selected.
        p.Pane().SetResultSet(set);
        p.Select(0, 1);
        p.Select(1, 1);
        p.Select(2, 2);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cells.csv"));
        Ui::SetFileDialogAnswerer([file](const Ui::FileDialogRequest&) { return QStringList{file}; });
        auto format = AcceptFormat();
        // This small export shows its box before Run returns, so the box and the file are checked
        // without waiting for RunningExports.
        p.Boxes().Answer(QMessageBox::Ok);
        p.Run("actionExport_to_File");
        Ui::SetFileDialogAnswerer({});
        QVERIFY(format->Done());
        QCOMPARE(p.Texts().size(), 1);
        QVERIFY(p.Texts()[0].startsWith(QStringLiteral("Export to File|Successfully wrote ")));
        const QByteArray golden = ReadFile(QFINDTESTDATA("golden/selected_cells.csv"));
        // ReadFile returns nothing for a missing file. Without this check a missing golden file
        // and a failed export would compare as equal.
        QVERIFY(!golden.isEmpty());
        QCOMPARE(ReadFile(file), golden);
    }

    void aRunningExportKeepsItsSetAlive() {
        PaneWorld p;
        // The row count is this high so that the export is still at work when the test tries to
        // delete its set.
        QVERIFY(p.Start(500000));
        Database::DBResultSet* set = p.ShowAll();
        // Columns 1 and 3 chosen as whole columns.
        p.Select(0, 0);
        p.Select(0, 2);
        // Widens the two selected cells to their whole columns. The flags below are by position,
        // so Name in the middle stays false.
        p.Run("actionSelect_Columns");
        QCOMPARE(p.Pane().SelectedColumns(), (std::vector<bool>{true, false, true}));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("columns.csv"));
        Ui::SetFileDialogAnswerer([file](const Ui::FileDialogRequest&) { return QStringList{file}; });
        {
            auto format = AcceptFormat();
            p.Run("actionExport_to_File");
            QVERIFY(format->Done());
        }
        Ui::SetFileDialogAnswerer({});
        // Shows that the export is still running. Had it finished already, the refusal below would
        // have no cause.
        QCOMPARE(p.Tab().PaneActions().RunningExports(), size_t(1));
        p.Boxes().Answer(QMessageBox::Ok);
        QVERIFY(!p.Tab().ResultSetsUnit().DeleteResultSet(set));
        QCOMPARE(p.Texts().size(), 1);
        QVERIFY(p.Texts()[0].contains(QStringLiteral("is in use by a running task")));
        // The order counts: first the export ends, then the use it holds on the set is given back,
        // and only then does the same delete that was refused above succeed.
        QTRY_COMPARE_WITH_TIMEOUT(p.Tab().PaneActions().RunningExports(), size_t(0), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(p.Tab().Services().ResultSetUses(set), 0, 5000);
        QVERIFY(p.Tab().ResultSetsUnit().DeleteResultSet(set));
        const QList<QByteArray> lines = ReadFile(file).split('\n');
        QCOMPARE(lines.front(), QByteArray("Id,Group"));
        int rows = 0;
        // Splitting at line breaks leaves an empty piece after the last one, which is not a row.
        for (const QByteArray& line : lines) rows += line.isEmpty() ? 0 : 1;
        // 500,000 rows and the header.
        QCOMPARE(rows, 500001);
        // One comma means two fields, so Name was left out of the data as well as out of the
        // header.
        QCOMPARE(lines[1].count(','), 1);
    }

    void closingTheTabDuringAnExportIsSafe() {
        // Held by pointer so that the test itself can destroy the tab in the middle of the export.
        auto p = std::make_unique<PaneWorld>();
        QVERIFY(p->Start(500000));
        p->ShowAll();
        p->Run("actionSelect_All");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("closing.csv"));
        Ui::SetFileDialogAnswerer([file](const Ui::FileDialogRequest&) { return QStringList{file}; });
        {
            auto format = AcceptFormat();
            p->Run("actionExport_to_File");
            QVERIFY(format->Done());
        }
        Ui::SetFileDialogAnswerer({});
        // The export has to be running at this point, or closing the tab would test nothing.
        QCOMPARE(p->Tab().PaneActions().RunningExports(), size_t(1));
        // The test passes when this returns. The temporary folder is still there, as it is removed
        // only at the end of the function, so an export that is still writing keeps its target.
        // What the file holds is not checked.
        p.reset();
    }

    void highlightOverTheSetThenOneColumn() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        {
            TypedModalDriver<HighlightDlg> all([](HighlightDlg* d) {
                // The comparison is set to IN, so that "Lima,Rome" is read as a list of two items.
                d->findChild<QComboBox*>(QStringLiteral("comboBox_WhereComparison"))->setCurrentText(QStringLiteral("IN"));
                d->findChild<QLineEdit*>(QStringLiteral("lineEdit_WhereValue"))->setText(QStringLiteral("Lima,Rome"));
                d->findChild<QRadioButton*>(QStringLiteral("radioButton_Green"))->click();
                d->accept();
            });
            p.Run("actionHighlight_All");
            QVERIFY(all.Done());
        }
        // A reference to the pane's own list, not a copy: the checks after the second dialog and
        // after SetResultSet see the changes through the same name.
        const auto& rules = p.Pane().HighlightRules();
        QCOMPARE(rules.size(), size_t(set->ColumnCount()));
        // The items are texts: the text columns get a rule; a column they are no value of gets
        // none and colours nothing (an empty list would colour every cell).
        std::map<int32_t, std::weak_ptr<ValuesFilter>> before;
        for (const auto& rule : rules) {
            QCOMPARE(rule->colour, 8);
            const bool text = set->GetColumnType(rule->columnNumber) == DataType::STRING;
            QCOMPARE(bool(rule->filter), text);
            // Stored as a weak_ptr, so the test does not keep the filter alive itself and
            // expired() later tells whether the pane let go of it.
            if (rule->filter) before[rule->columnNumber] = rule->filter;
        }
        QVERIFY(before.count(int32_t(kCity)) == 1);
        {
            // Building the header menu sets the column that the next header action works on.
            // Position 1 is City.
            p.Pane().BuildHeaderMenu(1);
            TypedModalDriver<HighlightDlg> one([](HighlightDlg* d) {
                d->findChild<QLineEdit*>(QStringLiteral("lineEdit_WhereValue"))->setText(QStringLiteral("Kyiv"));
                d->accept();
            });
            p.Run("actionHighlight_Column");
            QVERIFY(one.Done());
        }
        // The City rule is replaced and its old filter freed; every other column keeps its own.
        QCOMPARE(rules.size(), size_t(set->ColumnCount()));
        // Only the filter of City may be gone. A filter of another column that had expired would
        // mean that the second dialog rebuilt rules it was not asked for.
        for (const auto& [number, filter] : before) QCOMPARE(filter.expired(), number == int32_t(kCity));
        for (const auto& rule : rules) {
            if (rule->columnNumber != int32_t(kCity)) continue;
            // The second dialog is accepted without choosing a colour, so the rule takes the one
            // the dialog had set, not the 8 that came with green.
            QCOMPARE(rule->colour, 10);
            QCOMPARE(rule->filter->Values().size(), size_t(1));
        }
        // Setting a set drops the highlight rules, even when it is the same set as before, and the
        // last filters are freed with them.
        p.Pane().SetResultSet(set);
        QVERIFY(rules.empty());
        for (const auto& entry : before) QVERIFY(entry.second.expired());
    }

    // Cancel keeps the column as it was; OK gives it the chosen format.
    void numberFormatComesFromItsDialog() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        TagColumn* amount = set->FindColumn(kAmount);
        // Position 4 in the header is Amount.
        p.Pane().BuildHeaderMenu(4);
        {
            TypedModalDriver<NumberFormatDlg> cancel([](NumberFormatDlg* d) {
                // Something is typed before the cancel, so a dialog that wrote its fields straight
                // into the column would be caught by the check after it.
                d->findChild<QLineEdit*>(QStringLiteral("lineEdit_prefix"))->setText(QStringLiteral("EUR "));
                d->reject();
            });
            p.Run("actionNumber_Display_Format");
            QVERIFY(cancel.Done());
        }
        QVERIFY(!amount->GetNumberFormat());
        {
            TypedModalDriver<NumberFormatDlg> ok([](NumberFormatDlg* d) {
                d->findChild<QLineEdit*>(QStringLiteral("lineEdit_prefix"))->setText(QStringLiteral("EUR "));
                d->findChild<QSpinBox*>(QStringLiteral("spinBox_precision"))->setValue(3);
                d->accept();
            });
            p.Run("actionNumber_Display_Format");
            QVERIFY(ok.Done());
        }
        const NumberFormat* format = amount->GetNumberFormat();
        QVERIFY(format);
        QCOMPARE(format->prefix, std::string("EUR "));
        QCOMPARE(format->decimals, 3);
        // Choosing a precision of 3 also has to set this flag beside the number itself.
        QVERIFY(format->fixedDecimals);
        QVERIFY(p.Texts().isEmpty());
    }

    void levelsFilterShowsTheQualifyingRows() {
        PaneWorld p;
        QVERIFY(p.Start());
        p.ShowAll();
        // Position 2 in the header is Tags, the column with several values in some cells.
        p.Pane().BuildHeaderMenu(2);
        TypedModalDriver<LevelsFilterDlg> levels([](LevelsFilterDlg* d) {
            d->findChild<QSpinBox*>(QStringLiteral("spinBox_minLevels"))->setValue(2);
            d->findChild<QSpinBox*>(QStringLiteral("spinBox_maxLevels"))->setValue(3);
            d->accept();
        });
        SeenViewer seen;
        // Both drivers must be in place before the action runs, because the viewer opens while the
        // action is still running, after the filter dialog has been accepted.
        auto viewer = WatchViewer(&seen);
        p.Run("actionApply_Levels_Filter");
        QVERIFY(levels.Done());
        QVERIFY(viewer->Done());
        // Tags holds 2 values on rows 2, 6, ... and 3 on rows 3, 7, ...
        QCOMPARE(seen.title, QStringLiteral("Column Tags: Levels 2 - 3"));
        // Five rows with 2 values and five with 3 make 10 of the 20 rows. Rows with a single tag
        // fall below the minimum.
        QCOMPARE(seen.rows, 10);
        QVERIFY(p.Texts().isEmpty());
    }

    // Each drill-down opens the viewer on the rows of the City cell it starts from (each
    // city is on four rows, and four rows have none).
    void drillDownsOpenTheViewer_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("title");
        // The title shows where the rows come from: round brackets for rows of the shown set,
        // square ones for rows of the whole table, and NULL for an empty cell.
        QTest::newRow("double click on a value") << "double click" << "Lima" << "City (Lima) (Any)";
        QTest::newRow("double click on an empty cell") << "double click" << "" << "City (NULL) (Any)";
        QTest::newRow("display selected items") << "actionDisplay_Selected_Items_Filtered" << "Rome"
                                                << "City (Rome) (Any)";
        QTest::newRow("display selected items, whole table") << "actionDisplay_Selected_Items_All" << "Kyiv"
                                                             << "City [Kyiv] (Any)";
    }
    void drillDownsOpenTheViewer() {
        QFETCH(QString, how);
        QFETCH(QString, city);
        QFETCH(QString, title);
        PaneWorld p;
        QVERIFY(p.Start());
        p.ShowAll();
        SeenViewer seen;
        auto viewer = WatchViewer(&seen);
        QAbstractItemModel* model = p.Pane().model();
        // Finds the first row whose City cell shows the wanted text. The empty text of the second
        // case finds the first empty cell in the same way.
        int row = 0;
        while (row < model->rowCount() && model->index(row, 1).data().toString() != city) ++row;
        // The search ends one past the last row when nothing matches. Going on from there would
        // use an invalid index.
        QVERIFY(row < model->rowCount());
        if (how == QLatin1String("double click")) {
            // Sends the signal itself, so the case does not depend on where the cell lies on the
            // screen.
            Q_EMIT p.Pane().doubleClicked(model->index(row, 1));
        } else {
            p.Select(row, 1);
            p.Pane().RunAction(how);
        }
        QVERIFY(viewer->Done());
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.rows, 4);
        QVERIFY(p.Texts().isEmpty());
    }

    void putValueInFilterAndHideColumn() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        QLineEdit edit;
        p.Pane().SetFilterValueEdit(&edit);
        p.Select(1, 1);
        p.Run("actionPut_Value_in_Filter");
        // The expected text is read from the set, so the edit is compared with the data and not
        // with what the pane displays.
        std::string shown;
        set->GetValueTextAt(&shown, kCity, 1);
        QVERIFY(!shown.empty());
        QCOMPARE(edit.text(), QString::fromStdString(shown));
        p.Pane().BuildHeaderMenu(1);
        p.Boxes().Answer(QMessageBox::Yes);
        p.Run("actionRemove_Column");
        // The column leaves the set, and the pane with it, but stays in the table: 5 of the 6
        // columns remain here while the table keeps all 6.
        QCOMPARE(int(set->ColumnCount()), 5);
        QCOMPARE(int(p.table->ColumnCount()), 6);
        QCOMPARE(p.Pane().model()->columnCount(), 5);
    }

    void actionsWithoutTheirDialogSaySo_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("contextColumn");
        QTest::addColumn<QString>("title");
        QTest::newRow("check integrity") << "actionCheck_Integrity" << 0 << "Check Integrity";
        QTest::newRow("save column") << "actionSave_Column_to_Disk" << 0 << "Save Column to Disk";
    }
    void actionsWithoutTheirDialogSaySo() {
        QFETCH(QString, action);
        QFETCH(int, contextColumn);
        QFETCH(QString, title);
        PaneWorld p;
        QVERIFY(p.Start());
        p.ShowAll();
        // The actions work on a header column, so one is chosen even though they end in a box.
        p.Pane().BuildHeaderMenu(contextColumn);
        p.Boxes().Answer(QMessageBox::Ok);
        p.Pane().RunAction(action);
        QCOMPARE(p.Texts(), QStringList{title + QStringLiteral("|Not yet implemented.")});
    }

    void fillNullsCountsOnlyStoredValues() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        // City is empty on rows 5, 10, 15, 20; fill from Amount (one value per row).
        TagColumn* amount = set->FindColumn(kAmount);
        // Takes the place of the method dialog: it picks Amount as the base column and returns
        // true, which stands for OK. No condition is set.
        p.Tab().PaneActions().Dialogs().fillNullsMethod = [amount](const std::vector<TagColumn*>&, FillNullsChoice* c) {
            c->baseColumn = amount;
            return true;
        };
        TagColumn* city = set->FindColumn(kCity);
        int asked = 0;
        std::function<void()> next;
        std::vector<std::unique_ptr<TypedModalDriver<CreateValueDlg>>> drivers;
        // Each row has an Amount of its own, so the four empty City cells bring up four value
        // dialogs, each with its own driver.
        for (int i = 0; i < 4; ++i) {
            drivers.push_back(std::make_unique<TypedModalDriver<CreateValueDlg>>([&asked, city](CreateValueDlg* d) {
                ++asked;
                // The third answer repeats the first while each value may have one row only:
                // the column refuses that add.
                d->SetValueText(QStringLiteral("Filled%1").arg(asked == 3 ? 1 : asked));
                // Filled1 already has one row by now, so with a limit of one row per value the
                // column cannot take it for a second. The answers are Filled1, Filled2, Filled1
                // and Filled4, and three of them are stored.
                if (asked == 3) city->Values()->SetReferenceLimit(1);
                d->accept();
            }));
        }
        p.Boxes().Answer(QMessageBox::Ok);
        p.Pane().BuildHeaderMenu(1);
        p.Run("actionFill_Nulls");
        QCOMPARE(asked, 4);
        int changed = 0;
        // Counts what the set really holds. The box must report this number, 3, and not the 4
        // values that were asked for.
        for (uint32_t row = 0; row < set->RowCount(); ++row) {
            std::string text;
            set->GetValueTextAt(&text, kCity, row);
            if (QString::fromStdString(text).startsWith(QLatin1String("Filled"))) ++changed;
        }
        QCOMPARE(changed, 3);
        QCOMPARE(p.Texts(), QStringList{QStringLiteral("Fill Nulls|%1 values assigned.").arg(changed)});
    }

    // The method comes from its dialog: a single value asked once fills every empty cell;
    // Cancel there changes nothing.
    void fillNullsAsksItsMethodDialog() {
        // Each pass starts a world of its own, so cells filled in one pass cannot count in the
        // other.
        for (bool accept : {false, true}) {
            PaneWorld p;
            QVERIFY(p.Start());
            Database::DBResultSet* set = p.ShowAll();
            TypedModalDriver<ChooseFillNullsMethodDlg> method([accept](ChooseFillNullsMethodDlg* d) {
                d->findChild<QRadioButton*>(QStringLiteral("radioButton_SingleValue"))->click();
                d->findChild<QPushButton*>(accept ? QStringLiteral("okButton") : QStringLiteral("cancelButton"))->click();
            });
            // In place for both passes, but after a cancel no value may be asked for. Done() must
            // then be false, which is why it is compared with accept.
            TypedModalDriver<CreateValueDlg> value([](CreateValueDlg* d) {
                d->SetValueText(QStringLiteral("Filled"));
                d->accept();
            });
            p.Boxes().Answer(QMessageBox::Ok);
            p.Pane().BuildHeaderMenu(1);
            p.Run("actionFill_Nulls");
            QVERIFY(method.Done());
            QCOMPARE(value.Done(), accept);
            int filled = 0;
            for (uint32_t row = 0; row < set->RowCount(); ++row) {
                std::string text;
                set->GetValueTextAt(&text, kCity, row);
                if (text == "Filled") ++filled;
            }
            // One answer fills all four empty cells here, because the method is a single value and
            // not one value per base row.
            QCOMPARE(filled, accept ? 4 : 0);
        }
    }

    void removeNullRowsShrinksTheSetOnly() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        p.Pane().BuildHeaderMenu(1);
        p.Run("actionRemove_Null_Rows");
        // City is empty on 4 of the fixture's rows. They leave the set and the pane, while the
        // table keeps every row.
        QCOMPARE(int(set->RowCount()), kFixtureRows - 4);
        QCOMPARE(int(p.table->RowCount()), kFixtureRows);
        QCOMPARE(p.Pane().model()->rowCount(), kFixtureRows - 4);
    }

    void stackValuesSplitsEveryRowsText() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        Value text = Value::FromText("a;b;c", DataType::STRING);
        // One value with two row keys, so the two rows share it.
        text.AddKey(1);
        text.AddKey(2);
        // Takes away the cities these rows came with, or the counts of 3 at the end would include
        // them.
        p.table->DeleteCell(1, kCity);
        p.table->DeleteCell(2, kCity);
        QVERIFY(set->AddValue(kCity, &text, false));
        p.Pane().BuildHeaderMenu(1);
        TypedModalDriver<GetStringDlg> delimiter([](GetStringDlg* d) {
            // The line edit is found by its type alone, without a name.
            d->findChild<QLineEdit*>()->setText(QStringLiteral(";"));
            d->accept();
        });
        p.Boxes().Answer(QMessageBox::Ok);
        p.Run("actionStack_Values");
        // The text is counted once although two rows use it: one value was split into a, b and c,
        // and each of the two rows then holds all three.
        QCOMPARE(p.Texts(), QStringList{"Stack Values|1 values were split into 3 values and stacked."});
        QCOMPARE(int(set->CountValuesAt(kCity, 0)), 3);
        QCOMPARE(int(set->CountValuesAt(kCity, 1)), 3);
    }

    // The pane shows rows 1..10. Each cell's dialog is answered by its old value: Lima with
    // "Update All", Rome with itself (refused), Kyiv for its row only, Doha set to null and
    // the empty cell of row 5 given a value.
    void updateSelectedItems() {
        PaneWorld p;
        QVERIFY(p.Start());
        QVERIFY(p.ShowAll());
        Database::DBResultSet* set = p.ShowFirstRows(10);
        QVERIFY(set);
        // The checks below name rows by Id, so the limit must really have kept Ids 1 to 10 in that
        // order.
        QCOMPARE(IdsOf(*set), FirstIds(10));
        p.Pane().SetResultSet(set);
        // The first five rows show Lima, Rome, Kyiv, Doha and an empty cell, so each answer below
        // is used once.
        for (int row : {0, 1, 2, 3, 4}) p.Select(row, 1);
        QStringList asked;
        AnswerEvery<UpdateValuesDlg> answer([&asked](UpdateValuesDlg* d) {
            // The old value tells which cell a dialog is for, so the test does not depend on the
            // order in which the dialogs come. The list of questions is sorted before it is
            // compared for the same reason.
            const QString old = d->findChild<QLineEdit*>(QStringLiteral("lineEdit_oldValue"))->text();
            asked.append(old);
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("lineEdit_newValue"));
            if (old == QLatin1String("Lima")) {
                d->findChild<QCheckBox*>(QStringLiteral("checkBox_updateAll"))->setChecked(true);
                edit->setText(QStringLiteral("Lisbon"));
            } else if (old == QLatin1String("Rome")) {
                edit->setText(QStringLiteral("Rome"));
            } else if (old == QLatin1String("Kyiv")) {
                edit->setText(QStringLiteral("Kiev"));
            } else if (old == QLatin1String("Doha")) {
                d->findChild<QCheckBox*>(QStringLiteral("checkBox_setToNull"))->setChecked(true);
            } else {
                edit->setText(QStringLiteral("Nowhere"));
            }
            Click(d, "okButton");
        });
        p.Boxes().Answer(QMessageBox::Ok);
        p.Run("actionUpdate_Selected_Items");
        asked.sort();
        QCOMPARE(asked, (QStringList{"", "Doha", "Kyiv", "Lima", "Rome"}));
        // The one refused is Rome, whose new value equals the old one. The other four changes go
        // through in spite of it.
        QCOMPARE(p.Texts(), QStringList{"Update Selected Values|Unable to update 1 values"});
        QCOMPARE(p.Boxes().Seen().front().icon, QMessageBox::Warning);
        // "Update All" reached rows 11 and 16 outside the set; Kyiv changed on row 3 only.
        const QStringList city = TableTexts(p.table, kCity);
        // Ids 8 and 9 keep Kyiv and Doha although Ids 3 and 4 held the same values and were
        // changed: without "Update All" a change stays with its own row.
        QCOMPARE(city.mid(0, 10), (QStringList{"Lisbon", "Rome", "Kiev", "", "Nowhere", "Lisbon", "Rome", "Kyiv",
                                               "Doha", ""}));
        QCOMPARE(city[10], QStringLiteral("Lisbon"));
        QCOMPARE(city[15], QStringLiteral("Lisbon"));
        QCOMPARE(city[12], QStringLiteral("Kyiv"));
        // Lima stood on Ids 1, 6, 11 and 16, and all four rows now say Lisbon.
        QCOMPARE(city.count(QStringLiteral("Lisbon")), 4);
    }

    // Two of four columns chosen with "Select Column(s)": a new table of exactly those two,
    // every row of them.
    void saveSelectedToTableTakesTheChosenColumns() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        // Taking out two of the six columns leaves Id, City, Tags and Amount, so positions 1 and 3
        // below are City and Amount.
        set->RemoveColumn(kWhen);
        set->RemoveColumn(kRatio);
        p.Pane().SetResultSet(set);
        QCOMPARE(int(set->ColumnCount()), 4);
        p.Select(0, 1);
        p.Select(0, 3);
        p.Run("actionSelect_Columns");
        QCOMPARE(p.Pane().SelectedColumns(), (std::vector<bool>{false, true, false, true}));
        TypedModalDriver<SaveToDBTableDlg> save([](SaveToDBTableDlg* d) {
            d->findChild<QLineEdit*>(QStringLiteral("tableNameLineEdit"))->setText(QStringLiteral("Picked"));
            Click(d, "okButton");
        });
        // Closes the report viewer if one opens. Whether it opens is not checked.
        AnswerEvery<BigTextDlg> report([](BigTextDlg* d) { d->accept(); });
        p.Boxes().Answer(QMessageBox::Ok);
        p.Run("actionSave_Selected_to_Table");
        QVERIFY(save.Done());
        // City has 16 values, Amount 20.
        QCOMPARE(p.Texts(), QStringList{"Save to Table|Successfully wrote 36 values."});
        std::vector<VorletRecord> members;
        p.w.pod->GetSetRecords(p.Tab().CurrentDatabase(), members);
        // The new table is found by its name among the members of the current database. 0 stands
        // for not found and is checked before the table is opened.
        VorletID made = 0;
        for (const VorletRecord& member : members)
            if (p.w.pod->GetVorletName(member.id) == "Picked") made = member.id;
        QVERIFY(made != 0);
        std::shared_ptr<Database::DBTable> picked = p.Tab().OpenTable(made);
        QVERIFY(picked);
        QStringList names;
        std::vector<ColumnRecord> records;
        picked->GetColumnRecords(records);
        for (const ColumnRecord& record : records) names.append(QString::fromStdString(record.Name()));
        QCOMPARE(names, (QStringList{"City", "Amount"}));
        QCOMPARE(int(picked->RowCount()), kFixtureRows);
        std::unique_ptr<Database::DBResultSet> copy = SelectAll(picked);
        QStringList cities;
        for (uint32_t row = 0; row < copy->RowCount(); ++row) {
            std::string text;
            // The new table has column numbers of its own, so its first column is asked for by
            // position and the fixture's kCity is not used.
            copy->GetValueTextAt(&text, copy->GetColumnNumber(0), row);
            cities.append(QString::fromStdString(text));
        }
        // Both lists are sorted, since the order of rows in the new table is not promised. The
        // empty texts stay in, so the four rows without a city are compared as well.
        cities.sort();
        QStringList expected = TableTexts(p.table, kCity);
        expected.sort();
        QCOMPARE(cities, expected);
    }

    // A save the engine refuses says so: a set made from another set's rows holds no pod
    // to create the table in.
    void saveSelectedToTableRefusedIsNoSuccess() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* all = p.ShowAll();
        // Owned by this test and only lent to the pane, which is why the pane gets the full set
        // back at the end, before this one is destroyed.
        std::unique_ptr<Database::DBResultSet> rows = FirstRows(all, 4);
        p.Pane().SetResultSet(rows.get());
        p.Select(0, 1);
        TypedModalDriver<SaveToDBTableDlg> save([](SaveToDBTableDlg* d) {
            d->findChild<QLineEdit*>(QStringLiteral("tableNameLineEdit"))->setText(QStringLiteral("Nowhere"));
            Click(d, "okButton");
        });
        AnswerEvery<BigTextDlg> report([](BigTextDlg* d) { d->accept(); });
        p.Boxes().Answer(QMessageBox::Ok);
        p.Run("actionSave_Selected_to_Table");
        QVERIFY(save.Done());
        // A failed save has a text of its own with the number written so far, here 0, and a
        // warning icon, so it cannot be taken for a success.
        QCOMPARE(p.Texts(), QStringList{"Save to Table|The save to the table failed after 0 values."});
        QCOMPARE(p.Boxes().Seen().front().icon, QMessageBox::Warning);
        p.Pane().SetResultSet(all);
    }

    // "Add Value..." asks once per column; cancelling before any add ends silently, after
    // some adds it reports them. A cell that had a value makes its column multi-valued.
    void addValue_data() {
        QTest::addColumn<QStringList>("answers");  // one per column asked; empty: Cancel
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("cityFilled");
        QTest::newRow("two columns") << QStringList{"Paris", "9.99"}
                                     << QStringList{"Add Value|Successfully added 3 values."} << 2;
        QTest::newRow("cancel at once") << QStringList{""} << QStringList{} << 0;
        QTest::newRow("cancel at the second column") << QStringList{"Paris", ""}
                                                     << QStringList{"Add Value|Successfully added 2 values."} << 2;
    }
    void addValue() {
        QFETCH(QStringList, answers);
        QFETCH(QStringList, boxes);
        QFETCH(int, cityFilled);
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        // Two empty City cells (Ids 5 and 10) and the Amount of Id 1.
        p.Select(RowOfId(p.Pane(), 5), 1);
        // The selection mixes two columns, and the two City cells belong together: the action must
        // ask twice, not three times.
        p.Select(RowOfId(p.Pane(), 1), 4);
        p.Select(RowOfId(p.Pane(), 10), 1);
        QStringList titles;
        int next = 0;
        AnswerEvery<CreateValueDlg> answer([&](CreateValueDlg* d) {
            titles.append(d->windowTitle());
            // More dialogs than answers would read as an empty text and be cancelled, so an
            // unexpected dialog cannot block the test. It shows up in the list of titles.
            const QString text = next < answers.size() ? answers[next] : QString();
            ++next;
            if (text.isEmpty()) return d->reject();
            d->SetValueText(text);
            d->accept();
        });
        // A box is answered only where one is expected. Cancelling at the first column must end
        // without any.
        if (!boxes.isEmpty()) p.Boxes().Answer(QMessageBox::Ok);
        p.Run("actionAdd_Value");
        // Cut to the number of answers, because a case cancelled at the first column never gets as
        // far as asking for Amount.
        QCOMPARE(titles, (QStringList{"Enter value for items in column 'City'", "Enter value for items in column 'Amount'"})
                             .mid(0, answers.size()));
        QCOMPARE(p.Texts(), boxes);
        QCOMPARE(TableTexts(p.table, kCity).count(QStringLiteral("Paris")), cityFilled);
        // True only in the case where both dialogs were answered. There the sum is 3: Paris for
        // two City cells and 9.99 for one Amount cell.
        const bool amountAdded = answers.size() == 2 && !answers[1].isEmpty();
        QCOMPARE(set->ColumnHasMultipleValues(kAmount), amountAdded);
        const int first = RowOfId(p.Pane(), 1);
        // The Amount of Id 1 had a value already, so the added one makes two. The cell keeps its
        // old value beside the new one.
        QCOMPARE(int(set->CountValuesAt(kAmount, uint32_t(first))), amountAdded ? 2 : 1);
        if (amountAdded) {
            // A column with several values in a cell shows its name in square brackets, and the
            // cell itself begins with "<Multiple>" in place of a single value.
            QCOMPARE(p.Pane().model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("[Amount]"));
            QVERIFY(p.Pane().model()->index(first, 4).data().toString().startsWith(QStringLiteral("<Multiple>")));
        }
    }

    // A non-DATETIME column is refused; a format is the column's own and shows in its cells;
    // an empty one returns the column to the set's format.
    void dateTimeDisplayFormat() {
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        TagColumn* when = set->FindColumn(kWhen);
        // City is a text column. The refusal must come before any dialog opens, and so no dialog
        // driver is set up for this first run.
        p.Pane().BuildHeaderMenu(1);
        p.Boxes().Answer(QMessageBox::Ok);
        p.Run("actionDateTime_Display_Format");
        QCOMPARE(p.Texts(), QStringList{"Non-DATETIME type|Only DATETIME type columns can have this format."});
        // The cell's text under the set's own format, to compare with after the column's format
        // has been taken away again.
        const QString before = p.Pane().model()->index(0, 3).data().toString();
        // The order of the passes matters: the first gives the column a format, and the second
        // takes it back with an empty text.
        for (const QString& format : {QStringLiteral("yyyy"), QString()}) {
            p.Pane().BuildHeaderMenu(3);
            TypedModalDriver<DateTimeFormatDlg> dialog([format](DateTimeFormatDlg* d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("Set DATETIME format for the column(s):"));
                d->findChild<QLineEdit*>(QStringLiteral("lineEdit_format"))->setText(format);
                Click(d, "okButton");
            });
            p.Run("actionDateTime_Display_Format");
            QVERIFY(dialog.Done());
            QCOMPARE(when->HasDateTimeFormat(), !format.isEmpty());
            QCOMPARE(p.Pane().model()->index(0, 3).data().toString(),
                     format.isEmpty() ? before : QStringLiteral("2020"));
        }
        // Still only the refusal from the start, so neither of the two accepted formats brought up
        // a box.
        QCOMPARE(p.Texts().size(), 1);
    }

    // Yes empties the column over the whole table, also rows outside the set; No keeps it.
    void deleteColumnValues_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("cityLeft");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << 0;
        QTest::newRow("No") << int(QMessageBox::No) << 16;
    }
    void deleteColumnValues() {
        QFETCH(int, answer);
        QFETCH(int, cityLeft);
        PaneWorld p;
        QVERIFY(p.Start());
        QVERIFY(p.ShowAll());
        // The pane shows 10 of the 20 rows, so the check over the whole table tells whether the
        // rows outside the set were emptied too.
        Database::DBResultSet* set = p.ShowFirstRows(10);
        QVERIFY(set);
        QCOMPARE(IdsOf(*set), FirstIds(10));
        p.Pane().SetResultSet(set);
        p.Pane().BuildHeaderMenu(1);
        p.Boxes().Answer(static_cast<QMessageBox::StandardButton>(answer));
        p.Run("actionDelete_Column_Values");
        QCOMPARE(p.Texts(), QStringList{"Delete Column Values|This will destroy all the values in the column. Continue?"});
        // Counts the rows that still have a city: 20 - 20 = 0 after Yes, 20 - 4 = 16 after No. A
        // null QString compares equal to an empty one, so the count finds the empty texts.
        QCOMPARE(kFixtureRows - TableTexts(p.table, kCity).count(QString()), cityLeft);
        // The first row had a city, so its cell must be empty after Yes and filled after No. This
        // checks that the pane was brought up to date too.
        QCOMPARE(p.Pane().model()->index(0, 1).data().toString().isEmpty(), cityLeft == 0);
    }

    // A name taken by another column in another letter case is refused; a free one is
    // taken. The rest of the dialog is not applied either way.
    void editColumn_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("kept");
        // "tAGS" differs from the existing Tags only in letter case and must still count as taken,
        // so the column stays City.
        QTest::newRow("taken, other case") << "tAGS"
                                           << QStringList{"Edit Column|Column names must be unique.",
                                                          "Edit Column|Not yet implemented."}
                                           << "City";
        QTest::newRow("free") << "Town" << QStringList{"Edit Column|Not yet implemented."} << "Town";
    }
    void editColumn() {
        QFETCH(QString, name);
        QFETCH(QStringList, boxes);
        QFETCH(QString, kept);
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* set = p.ShowAll();
        p.Pane().BuildHeaderMenu(1);
        TypedModalDriver<EditColumnDlg> dialog([name](EditColumnDlg* d) {
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("columnNameLineEdit"));
            QCOMPARE(edit->text(), QStringLiteral("City"));
            edit->setText(name);
            Click(d, "okButton");
        });
        // The two cases show a different number of boxes, so all of them are answered and the
        // texts are compared afterwards.
        p.Boxes().AnswerAllWithFirstButton();
        p.Run("actionEdit_Column");
        QVERIFY(dialog.Done());
        QCOMPARE(p.Texts(), boxes);
        QCOMPARE(QString::fromStdString(set->FindColumn(kCity)->Name()), kept);
    }

    // Cells of one column holding one value show it once; a cell of several values gets a
    // viewer of its own first.
    void showSelectedValues() {
        PaneWorld p;
        QVERIFY(p.Start());
        p.ShowAll();
        for (int id : {1, 6, 11}) p.Select(RowOfId(p.Pane(), id), 1);  // Lima three times
        for (int id : {1, 2, 5}) p.Select(RowOfId(p.Pane(), id), 2);   // tag0; tag0 and tag1; tag0
        std::vector<QStringList> shown;
        AnswerEvery<ViewValuesDlg> viewers([&shown](ViewValuesDlg* d) {
            // The texts are taken while the dialog is open, since the list holds plain pointers to
            // values this test does not own.
            shown.push_back(ValueTexts(d->ShownValues()));
            d->accept();
        });
        p.Run("actionShow_Selected_Values");
        // Six cells lead to three viewers: one for the City cells, one for the Tags cell of Id 2
        // with its two values, and one for the Tags cells that hold a single value.
        QCOMPARE(int(shown.size()), 3);
        QCOMPARE(shown[0], QStringList{"Lima"});
        QCOMPARE(shown[1], (QStringList{"tag0", "tag1"}));
        QCOMPARE(shown[2], QStringList{"tag0"});
        QVERIFY(p.Texts().isEmpty());
    }

    // The selection as text in a viewer; without a selection, or with the format cancelled,
    // a box says why (an empty text for the cancel).
    void viewAs_data() {
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("acceptFormat");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("two cells") << true << true << QStringList{};
        QTest::newRow("nothing selected") << false << true << QStringList{"View as|Nothing selected."};
        QTest::newRow("format cancelled") << true << false << QStringList{"View as|"};
    }
    void viewAs() {
        QFETCH(bool, select);
        QFETCH(bool, acceptFormat);
        QFETCH(QStringList, boxes);
        PaneWorld p;
        QVERIFY(p.Start());
        p.ShowAll();
        if (select) {
            p.Select(0, 0);
            p.Select(0, 1);
        }
        std::unique_ptr<TypedModalDriver<FormatTypeDlg>> format;
        // Without a selection the action stops before it asks for a format, so a driver for that
        // dialog would wait for nothing.
        if (select)
            format = std::make_unique<TypedModalDriver<FormatTypeDlg>>(
                [acceptFormat](FormatTypeDlg* d) { acceptFormat ? d->accept() : d->reject(); });
        QString title;
        QString text;
        AnswerEvery<BigTextDlg> viewer([&](BigTextDlg* d) {
            title = d->windowTitle();
            text = d->TextBrowser()->toPlainText();
            d->accept();
        });
        if (!boxes.isEmpty()) p.Boxes().Answer(QMessageBox::Ok);
        p.Run("actionView_as");
        QCOMPARE(p.Texts(), boxes);
        // The viewer opens exactly once, and only where no box gave a reason against it.
        QCOMPARE(viewer.count, boxes.isEmpty() ? 1 : 0);
        // The title and text were filled in by the viewer, so there is nothing more to compare
        // when none opened.
        if (!boxes.isEmpty()) return;
        QCOMPARE(title, QStringLiteral("Viewing 2 cells"));
        // The export format with its header is used here as well: a line of column names, then the
        // one row that holds both selected cells.
        QCOMPARE(text.split(QLatin1Char('\n'), Qt::SkipEmptyParts), (QStringList{"Id,City", "1,Lima"}));
    }

    // Two cells of one value chart as two entries of the same count; an empty cell adds none.
    void chartSelected() {
        PaneWorld p;
        QVERIFY(p.Start());
        p.ShowAll();
        // Three cells are selected, but the empty one of Id 5 must not turn into an entry, which
        // leaves two.
        for (int id : {1, 5, 6}) p.Select(RowOfId(p.Pane(), id), 1);  // Lima, empty, Lima
        QString title;
        QString entries;
        QString total;
        AnswerEvery<ChartsDlg> chart([&](ChartsDlg* d) {
            title = d->ChartView()->chart()->title();
            entries = d->findChild<QLineEdit*>(QStringLiteral("lineEdit_Values"))->text();
            total = d->findChild<QLineEdit*>(QStringLiteral("lineEdit_Total"))->text();
            d->accept();
        });
        p.Run("actionChart_Selected");
        QCOMPARE(chart.count, 1);
        QVERIFY2(title.startsWith(QStringLiteral("Selected Values")), qPrintable(title));
        // Two entries, each counting Lima's four rows.
        QCOMPARE(entries, QStringLiteral("2"));
        QCOMPARE(total, QStringLiteral("8"));
    }

    // Fill from Amount where it is greater than 15: one value asked once, given to the
    // empty City cells of rows 15 and 20 of the table though the pane shows rows 1..12.
    void fillNullsWithACondition() {
        PaneWorld p;
        QVERIFY(p.Start());
        QVERIFY(p.ShowAll());
        // The pane is limited to 12 rows so that both rows meeting the condition, 15 and 20, lie
        // outside it.
        Database::DBResultSet* set = p.ShowFirstRows(12);
        QVERIFY(set);
        QCOMPARE(IdsOf(*set), FirstIds(12));
        p.Pane().SetResultSet(set);
        TypedModalDriver<ChooseFillNullsMethodDlg> method([](ChooseFillNullsMethodDlg* d) {
            d->findChild<QRadioButton*>(QStringLiteral("radioButton_column"))->click();
            // The columns and the operators are chosen by their shown text, so a renamed label
            // would leave the choice where it was.
            d->findChild<QComboBox*>(QStringLiteral("comboBox_columns"))->setCurrentText(QStringLiteral("Amount"));
            d->findChild<QCheckBox*>(QStringLiteral("checkBox_filter"))->setChecked(true);
            d->findChild<QComboBox*>(QStringLiteral("comboBox_filterOperators"))
                ->setCurrentText(QStringLiteral("Greater than"));
            d->findChild<QLineEdit*>(QStringLiteral("lineEdit_FilterValue"))->setText(QStringLiteral("15"));
            Click(d, "okButton");
        });
        int asked = 0;
        AnswerEvery<CreateValueDlg> value([&asked](CreateValueDlg* d) {
            ++asked;
            d->SetValueText(QStringLiteral("Far"));
            d->accept();
        });
        p.Boxes().Answer(QMessageBox::Ok);
        p.Pane().BuildHeaderMenu(1);
        p.Run("actionFill_Nulls");
        QVERIFY(method.Done());
        // Both rows get the same value from one dialog. Without a condition, filling from Amount
        // asks once for each empty row instead.
        QCOMPARE(asked, 1);
        QCOMPARE(p.Texts(), QStringList{"Fill Nulls|2 values assigned."});
        const QStringList city = TableTexts(p.table, kCity);
        // Position i holds Id i + 1, so these are Ids 5, 10, 15 and 20. The first two are in the
        // pane and empty, but their Amount does not meet the condition, so they stay empty.
        QCOMPARE((QStringList{city[4], city[9], city[14], city[19]}), (QStringList{"", "", "Far", "Far"}));
    }

    // A pivot of City across Tags (counts): a cell drills down to the source rows behind
    // it; two cells to both their lists.
    void pivotCellDrillDown_data() {
        QTest::addColumn<QStringList>("cells");  // "city/tag" of each selected cell
        QTest::addColumn<int>("rows");
        QTest::newRow("one cell") << QStringList{"Lima/tag0"} << 3;       // Ids 1, 6, 11
        QTest::newRow("two cells") << QStringList{"Lima/tag0", "Rome/tag2"} << 4;  // and Id 7
    }
    void pivotCellDrillDown() {
        QFETCH(QStringList, cells);
        QFETCH(int, rows);
        PaneWorld p;
        QVERIFY(p.Start());
        Database::DBResultSet* all = p.ShowAll();
        // The set belongs to the tab. The empty deleter lets it be passed as a shared_ptr without
        // being deleted a second time when the last copy goes.
        const std::shared_ptr<Database::DBResultSet> source(all, [](Database::DBResultSet*) {});
        std::vector<std::unique_ptr<Value>> cities;
        std::vector<std::unique_ptr<Value>> tags;
        all->GetColumnValues(kCity, &cities, true);
        all->GetColumnValues(kTags, &tags, true);
        // Puts the row keys of each city and tag in ascending order before the pivot is made from
        // the two lists.
        for (auto* list : {&cities, &tags})
            for (auto& value : *list) std::sort(value->MutableKeys().begin(), value->MutableKeys().end());
        std::unique_ptr<Database::DBResultSet> made = Database::DBResultSet::CreateFromPivot(
            source, true, "City", all->GetColumnRecord(kCity).Id(), &cities, &tags, 0, std::string(), nullptr, nullptr,
            nullptr);
        QVERIFY(made);
        // The pane action shows a pivot in its own viewer; here the pane shows it, and lets
        // go of it before it goes.
        Database::DBResultSet* pivot = made.get();
        p.Pane().SetResultSet(pivot);
        // Runs its deleter at the end of the scope, also when a check below returns early; a
        // shared_ptr calls a custom deleter even for a null pointer. It is declared after made and
        // so goes first, which takes the pivot out of the pane before the pivot is destroyed.
        const std::shared_ptr<void> letGo(nullptr, [&p](void*) { p.Pane().SetResultSet(nullptr); });
        QAbstractItemModel* model = p.Pane().model();
        // Columns: Total, City, then one per tag.
        QCOMPARE(model->columnCount(), 5);
        for (const QString& cell : cells) {
            // "Lima/tag0" is cut at the slash: the city names the row, and the tag in round
            // brackets, "(tag0)", is the header of the column.
            const QString city = cell.section(QLatin1Char('/'), 0, 0);
            const QString header = QStringLiteral("(%1)").arg(cell.section(QLatin1Char('/'), 1));
            // Starts at 2 to pass over the Total and City columns, which stand before the tags.
            int column = 2;
            while (column < model->columnCount() && model->headerData(column, Qt::Horizontal).toString() != header)
                ++column;
            // A tag without a column ends the search one past the last, and the selection below
            // would then use an index that does not exist.
            QVERIFY(column < model->columnCount());
            int row = 0;
            while (row < model->rowCount() && model->index(row, 1).data().toString() != city) ++row;
            QVERIFY(row < model->rowCount());
            p.Select(row, column);
        }
        SeenViewer seen;
        auto viewer = WatchViewer(&seen);
        p.Run("actionDisplay_Selected_Items_Filtered");
        QVERIFY(viewer->Done());
        // The two lists are joined: Ids 1, 6 and 11 behind the first cell and Id 7 behind the
        // second make 4 rows.
        QCOMPARE(seen.rows, rows);
        QVERIFY(p.Texts().isEmpty());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included at the end,
// after the class is complete.
VB_APP_TEST(PaneActionsTest)
#include "PaneActionsTest.moc"
