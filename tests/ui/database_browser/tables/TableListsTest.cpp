// The databases tab's table, query and definition lists over memory pods: running queries,
// loads started by the tab, deleting, saving to tables, transfers and definitions.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <fstream>
#include <memory>

#include "AppTests.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "SubTabWorld.h"
#include "TablesWorld.h"
#include "app/common/BigTextDlg.h"
#include "app/common/CreateValueDlg.h"
#include "app/common/FileDialog.h"
#include "app/common/GetNumberDlg.h"
#include <QListWidget>
#include "app/shell/DomainTab.h"
#include "app/shell/ProgressControls.h"
#include "app/shell/VorletBrowser.h"
#include "engine/database/DBQuery.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "import_export/parse/ClipboardText.h"
#include "import_export/table_load/TableImportOptions.h"
#include "program/Registration.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/QueryList.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_browser/tables/TableList.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/result_grid/ShiftQuery.h"
#include "import_export/table_export/ExportThread.h"
#include "ui/database_dialogs/query_builder/CreateDBQueryDlg.h"
#include "ui/database_dialogs/rows/CreateDBTableDlg.h"
#include "ui/database_dialogs/rows/DBAppendConflictsDlg.h"
#include "ui/database_dialogs/rows/InsertTableRowsDlg.h"

namespace {

using namespace TablesWorld;

// Closes every report that a load shows when it ends, for as long as it lives.
class ListReportCloser {
public:
    // The timer lambda runs inside the report's own modal loop, so accept() can end a dialog that
    // the test body never sees. Connected without a context object, it lives as long as the timer,
    // a member of this object, and so never outlives the captured this.
    ListReportCloser() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // The cast gives null when no modal window is up or when it is of another class, so
            // the dialogs handled by a TypedModalDriver are left alone.
            if (auto* dialog = qobject_cast<BigTextDlg*>(QApplication::activeModalWidget())) {
                titles.append(dialog->windowTitle());
                dialog->accept();
            }
        });
        timer.start(20);
    }
    QTimer timer;
    // Window titles in the order the reports were closed, for tests that check which report came
    // up.
    QStringList titles;
};

// Polls the count of running loads for at most 240000 ms and gives false instead of hanging when a
// load does not end. qWait keeps the event loop turning meanwhile, which the ListReportCloser
// timer needs in order to fire.
bool WaitForLoads(DatabasesTab* tab) {
    QElapsedTimer clock;
    clock.start();
    while (tab->Services().RunningLoads() != 0 && clock.elapsed() < 240000) QTest::qWait(20);
    // One more turn of the event loop, so that events queued as the count reached 0 are handled
    // before the caller checks results.
    QTest::qWait(20);
    return tab->Services().RunningLoads() == 0;
}

// The import dialog answered: load the files (or the clipboard) with these options.
void AnswerImport(DatabasesTab* tab, const TableImportOptions& preset) {
    // The lambda holds its own copy of preset, so changes the caller makes to its options after
    // this call have no effect. It stays installed for later imports on the same tab, and no
    // CreateDBTableDlg has to be driven.
    tab->Services().Dialogs().createTable = [preset](const QString&, const QString&, const std::vector<ColumnRecord>&,
                                                     const QStringList& files, VorletID, TableImportOptions* out) {
        // The assignment of the whole preset overwrites everything in out, so the JSON root the
        // caller put there is set aside first and put back after.
        const QString root = out->jsonRoot;
        *out = preset;
        out->jsonRoot = root;
        // With a clipboard preset the dropped files are left out and the list stays as the preset
        // has it, empty in clipboardLoad. Otherwise the load reads the files that were dropped.
        if (!preset.fromClipboard) out->files = files;
        out->importData = true;
        // True stands for OK in the dialog; the choices travel back through out.
        return true;
    };
}

// The primary key on Id is what brings up the repeated-key question when a file is dropped, so
// tests using this table need a driver for DBAppendConflictsDlg. The table is created in the pod
// only: the caller adds it to the current database and refreshes the list. Null if the pod gives
// back no DBTable.
std::shared_ptr<Database::DBTable> KeyedTable(Pod& pod, const std::string& name) {
    return std::dynamic_pointer_cast<Database::DBTable>(pod.CreateDBTable(
        name,
        {FixtureTables::Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey),
         FixtureTables::Column(2, DataType::STRING, "City")},
        Database::TableSizeClasses::Medium, nullptr));
}

// A table without a primary key, listed in the current database.
std::shared_ptr<Database::DBTable> ListedPlainTable(World& w, const std::string& name) {
    Database::DBTable::Register();
    auto table = std::dynamic_pointer_cast<Database::DBTable>(w.pod->CreateDBTable(
        name,
        {FixtureTables::Column(1, DataType::INTEGER, "Id"), FixtureTables::Column(2, DataType::STRING, "City")},
        Database::TableSizeClasses::Medium, nullptr));
    if (!table) return nullptr;
    // The table joins the database first and the list is refreshed second; in the other order the
    // refresh would not yet find it as a member, and the test could not select its item.
    w.tab->Services().AddToCurrentDatabase(table->TableObjectId());
    w.tab->onUpdateTableList();
    return table;
}

// rows keyed 1..rows, then the first `repeats` keys again (refused by the key).
QString WriteRows(const QString& folder, int rows, int repeats) {
    // The name is fixed, so a second call with the same folder replaces the first file. The header
    // takes one line, which is why the loads of this file skip the first line. The stream is
    // closed when the function returns, so the file is complete before a load opens it.
    const QString path = folder + QStringLiteral("/rows.csv");
    std::ofstream out(path.toStdString());
    out << "Id,City\n";
    // City runs through 97 values: row 1 gets c1, row 96 gets c96, row 97 gets c0 and row 98 gets
    // c1 again.
    for (int r = 1; r <= rows; ++r) out << r << ",c" << (r % 97) << "\n";
    // With rows 100000 and repeats 10 the file has 100011 lines: the header, keys 1 to 100000,
    // then keys 1 to 10 once more with the city "again".
    for (int r = 1; r <= repeats; ++r) out << r << ",again\n";
    return path;
}

// The Select flag adds to the selection without clearing it, so calls in a row build up a set of
// cells. The column is a position in the pane's model, not a column number of the table.
void SelectCell(DBQueryTreeView* pane, int row, int column) {
    pane->selectionModel()->select(pane->model()->index(row, column), QItemSelectionModel::Select);
}

QString CellText(DBQueryTreeView* pane, int row, int column) {
    return pane->model()->index(row, column).data(Qt::DisplayRole).toString();
}

// Triggers "Delete Table" on the selected tables, every box answered with its first button.
void DeleteSelectedTables(World& w) {
    // The answer is set before the trigger because the boxes open, and must be answered, while
    // trigger() is still running.
    w.world.boxes.AnswerAllWithFirstButton();
    QAction* remove = w.tab->TablesTree()->findChild<QAction*>(QStringLiteral("actionDelete_Table"));
    // A failed QVERIFY returns from this helper only, not from the test that called it, so the
    // callers check the outcome of the delete for themselves.
    QVERIFY(remove);
    remove->trigger();
}

}  // namespace

// The slots don't depend on one another: each builds its own World and pods. What they share is
// process-wide, namely the default locale, the Shift query and the clipboard reader, so a test
// that changes one of these has to have it put back.
class TableListsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests and fixes the locale, so that texts formatted with it do not
    // depend on the settings of the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Qt Test calls this after each test, failed ones included, so the Shift answer installed by
    // parameterQueryAndBenchmarkRuns cannot turn a later double click into a benchmark run.
    void cleanup() { ResultGrid::SetShiftQuery({}); }

    void listShowsTablesOfTheDatabase() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto table = ListedFixture(w);
        QVERIFY(table);
        QTreeWidget* tree = w.tab->TablesTree();
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* item = tree->topLevelItem(0);
        // The asterisk is part of the item's text, so a comparison with the bare table name would
        // fail. The next two cells hold the column count, 6, and the row count, 20.
        QCOMPARE(item->text(0), QStringLiteral("Fixture*"));
        QCOMPARE(item->text(1), QStringLiteral("6"));
        QCOMPARE(item->text(2), QStringLiteral("20"));
        // Refreshing keeps the current table current.
        tree->setCurrentItem(item);
        w.tab->onUpdateTableList();
        // The current table is compared by object id, and the double click below asks the tree for
        // its current item anew instead of reusing the pointer taken before the refresh.
        QCOMPARE(w.tab->Tables().CurrentTableId(), table->TableObjectId());
        // A double click runs a select-all query into the active pane.
        w.tab->Tables().OnTableItemDoubleClicked(tree->currentItem(), 0);
        QVERIFY(w.tab->ActivePane()->ResultSet());
        QCOMPARE(w.tab->ActivePane()->model()->rowCount(), FixtureTables::kFixtureRows);
        QCOMPARE(w.tab->ActivePane()->ResultSet()->Name(), std::string("Fixture"));
    }

    // Every road that runs a query lists its set with the main window's formats, shows it in
    // the active pane and gives the filter bar its columns: a double click on the table,
    // "Perform Select-all Query", "Create Query..." and a double click on a stored query.
    // "Delete" frees the selected set; "Delete All" frees every one: the tab keeps none.
    void everyQueryRunIsListedAndDeletingFreesIt() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto table = ListedFixture(w);
        QVERIFY(table);
        auto* sets = w.tab->findChild<QTreeWidget*>(QStringLiteral("treeWidget_resultSets"));
        auto* columns = w.tab->findChild<QComboBox*>(QStringLiteral("comboBox_filterColumns"));
        // Finds the action by its visible text and triggers the first match. When none matches the
        // test is marked as failed, so a renamed menu entry does not pass unnoticed.
        const auto trigger = [](QWidget* tree, const QString& text) {
            for (QAction* action : tree->actions())
                if (action->text() == text) return action->trigger();
            QFAIL(qPrintable(QStringLiteral("no action ") + text));
        };
        // Compares addresses: the pane and the filter bar must both point at the very set the tab
        // lists last, not at an equal one. It calls back() on the list, so at least one set must
        // exist.
        const auto shownIsLast = [&w] {
            return w.tab->ActivePane()->ResultSet() == w.tab->ResultSets().back().get() &&
                   w.tab->FilterState().resultSet == w.tab->ResultSets().back().get();
        };
        QTreeWidgetItem* item = SelectTable(w.tab, table->TableObjectId());
        // Three double clicks on the same table must give three sets; an earlier set is not reused
        // although the query is the same.
        for (int click = 1; click <= 3; ++click) {
            Q_EMIT w.tab->TablesTree()->itemDoubleClicked(item, 0);
            QCOMPARE(w.tab->ResultSets().size(), size_t(click));
            QCOMPARE(sets->topLevelItemCount(), click);
            QVERIFY(shownIsLast());
        }
        QCOMPARE(ItemTexts(sets).front(), QStringLiteral("Fixture  (6 columns,  20 rows)"));
        // The number kept under UserRole counts runs and is not taken again after a delete. The
        // three clicks use 1 to 3, the select-all query 4, the created query 5 and the stored
        // query 6, which is the number expected further down although only three sets are listed
        // then.
        QCOMPARE(sets->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 1);
        QVERIFY(sets->topLevelItem(0)->toolTip(0).startsWith(QLatin1String("DATETIME format: ")));
        QCOMPARE(w.tab->ResultSets().front()->DateTimeFormat(), w.window->defaultDateTimeFormat.toStdString());
        // The filter bar offers the shown set's 6 columns, with City at index 1 because the combo
        // box counts from 0.
        QCOMPARE(columns->count(), 6);
        QCOMPARE(columns->itemText(1), QStringLiteral("City"));
        // The answer has to be queued ahead of the trigger, as the question is shown and answered
        // before trigger() returns.
        w.world.boxes.Answer(QMessageBox::Yes);
        trigger(sets, QStringLiteral("Delete All"));
        QCOMPARE(w.world.boxes.Seen().back().text, QStringLiteral("Are you sure you want to delete 3 result sets?"));
        QCOMPARE(w.tab->ResultSets().size(), size_t(0));
        QCOMPARE(sets->topLevelItemCount(), 0);
        // The pane holds a plain pointer to a set the tab owned, so it must be emptied when the
        // sets are freed.
        QVERIFY(!w.tab->ActivePane()->ResultSet());

        trigger(w.tab->TablesTree(), QStringLiteral("Perform Select-all Query"));
        QCOMPARE(ItemTexts(sets), QStringList{QStringLiteral("Fixture  (6 columns,  20 rows)")});
        QVERIFY(shownIsLast());
        // The driver is created before the action is triggered, because the dialog runs modally
        // inside trigger() and the code after it is reached only once the dialog has closed.
        TypedModalDriver<CreateDBQueryDlg> create([](CreateDBQueryDlg* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_QueryName"))->setText(QStringLiteral("All rows"));
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        trigger(w.tab->TablesTree(), QStringLiteral("Create Query..."));
        QVERIFY(create.Done());
        QCOMPARE(sets->topLevelItemCount(), 2);
        QCOMPARE(sets->topLevelItem(1)->text(0), QStringLiteral("All rows  (6 columns,  20 rows)"));
        QVERIFY(shownIsLast());
        // Creating the query also stores it with the table that is selected, so it turns up in the
        // query list without a refresh by the test and can be run again from there.
        QCOMPARE(ItemTexts(w.tab->QueriesTree()), QStringList{QStringLiteral("All rows")});
        Q_EMIT w.tab->QueriesTree()->itemDoubleClicked(w.tab->QueriesTree()->topLevelItem(0), 0);
        QCOMPARE(sets->topLevelItemCount(), 3);
        QCOMPARE(sets->topLevelItem(2)->data(0, Qt::UserRole).toInt(), 6);
        QVERIFY(shownIsLast());

        // "Delete" on the shown set frees it and empties the pane.
        sets->setCurrentItem(sets->topLevelItem(2));
        // The action works on the current item. No answer is queued here, unlike for "Delete All",
        // since a single set goes without a question.
        trigger(sets, QStringLiteral("Delete"));
        QCOMPARE(w.tab->ResultSets().size(), size_t(2));
        QCOMPARE(sets->topLevelItemCount(), 2);
        QVERIFY(!w.tab->ActivePane()->ResultSet());
        w.world.boxes.Answer(QMessageBox::Yes);
        trigger(sets, QStringLiteral("Delete All"));
        QCOMPARE(w.tab->ResultSets().size(), size_t(0));
        QCOMPARE(sets->topLevelItemCount(), 0);
    }

    void parameterQueryAndBenchmarkRuns() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto table = ListedFixture(w);
        QVERIFY(table);
        DBQueryTreeView* pane = w.tab->ActivePane();
        {
            // The last argument is a query id: 0 for a query that does not exist yet, while the
            // end of this test passes the id of the stored one.
            DBQuery query(w.pod, table->TableObjectId(), {}, 0);
            query.SetName("ByCity", false);
            // A parameter column makes the run ask for a value first. The typed "x" then shows up
            // in the set's name, which turns "ByCity" into "ByCity (x)".
            query.SetParameterColumn(FixtureTables::kCity);
            TypedModalDriver<CreateValueDlg> enter([](CreateValueDlg* dialog) {
                dialog->LineEdit()->setText(QStringLiteral("x"));
                dialog->accept();
            });
            w.tab->Tables().RunQueryIntoActivePane(table, &query, 1);
            QVERIFY(enter.Done());
            QVERIFY(pane->ResultSet());
            QCOMPARE(pane->ResultSet()->Name(), std::string("ByCity (x)"));
            // Both parameter queries are reverted before they go out of scope, as they are wanted
            // for one run only. "Everything" below is not, because its id is joined to the table
            // and opened again.
            query.RevertChanges();
        }
        // The number of sets and the shown set are noted before the cancelled run, which must
        // leave both as they were: nothing is added to the list and the pane is not emptied.
        const size_t kept = w.tab->ResultSets().size();
        Database::DBResultSet* shown = pane->ResultSet();
        {
            DBQuery query(w.pod, table->TableObjectId(), {}, 0);
            query.SetParameterColumn(FixtureTables::kCity);
            TypedModalDriver<CreateValueDlg> cancel([](CreateValueDlg* dialog) { dialog->reject(); });
            w.tab->Tables().RunQueryIntoActivePane(table, &query, 1);
            QVERIFY(cancel.Done());
            query.RevertChanges();
        }
        QCOMPARE(w.tab->ResultSets().size(), kept);
        QCOMPARE(pane->ResultSet(), shown);

        // A stored query, listed for the selected table, run with Shift: three runs, one result.
        VorletID stored = 0;
        {
            DBQuery query(w.pod, table->TableObjectId(), {}, 0);
            query.SetName("Everything", false);
            stored = query.GetQueryId();
            QVERIFY(table->AddQuery(stored));
        }
        // The table is selected after AddQuery, so that the query list is filled at a time when
        // the table already has the query.
        SelectTable(w.tab, table->TableObjectId());
        QCOMPARE(w.tab->QueriesTree()->topLevelItemCount(), 1);
        QTreeWidgetItem* item = w.tab->QueriesTree()->topLevelItem(0);
        QCOMPARE(item->text(0), QStringLiteral("Everything"));
        // The state of the Shift key comes from a replaceable function, so the test can hold Shift
        // down without a keyboard. cleanup() takes it out again.
        ResultGrid::SetShiftQuery([] { return true; });
        TypedModalDriver<GetNumberDlg> three([](GetNumberDlg* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_value"))->setText(QStringLiteral("3"));
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        w.tab->Queries().OnQueryItemDoubleClicked(item, 0);
        QVERIFY(three.Done());
        // Three runs were asked for, yet the list grows by one: from kept to kept + 1, not kept +
        // 3.
        QCOMPARE(w.tab->ResultSets().size(), kept + 1);
        QCOMPARE(pane->ResultSet()->Name(), std::string("Everything"));
        QCOMPARE(pane->model()->rowCount(), FixtureTables::kFixtureRows);
        QVERIFY(w.tab->Controls()->timeLabel->text().contains(QLatin1String("Time:")));
        // A run count of 0 shows nothing.
        DBQuery again(w.pod, table->TableObjectId(), {}, stored);
        // With a count of 0 the call gives back null instead of an empty set, so callers have to
        // test the result.
        QVERIFY(!w.tab->Tables().RunTableQuery(table, &again, 0));
    }

    void saveChosenColumnsToATable() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto table = ListedFixture(w);
        QVERIFY(table);
        // This set is made by the test and is not in the tab's list, so the test owns it and gives
        // it its pod itself.
        std::unique_ptr<Database::DBResultSet> set = FixtureTables::SelectAll(table);
        set->SetPod(w.pod);
        const std::vector<int> chosen{FixtureTables::kCity, FixtureTables::kAmount};
        // Two columns of every row, then two columns of rows 2 and 4 as selected cells.
        const std::vector<Database::CellPosition> cells{{1, 1}, {4, 1}, {1, 3}, {4, 3}};
        // A null cells pointer means every row, so 20 are expected. The four positions in cells
        // are pairs of column and row, both counted from 0: columns 1 and 4 on rows 1 and 3, the
        // second and fourth row. Four cells on two rows make a table of 2 rows.
        struct Case {
            const char* name;
            const std::vector<Database::CellPosition>* cells;
            uint64_t rows;
        };
        for (const Case& c : {Case{"Columns", nullptr, 20}, Case{"Cells", &cells, 2}}) {
            VorletID target = 0;
            RowInsertContext context;
            // The new table's id comes back through target, which starts at 0 so that an id never
            // written is noticed. Both saves read the same set, which must therefore stay usable
            // after the first.
            QVERIFY(w.tab->Services().SaveResultSetToTable(set.get(), &target, c.name, &context, chosen, c.cells));
            QVERIFY(target != 0);
            auto saved = std::dynamic_pointer_cast<Database::DBTable>(w.pod->GetDBTable(target, false));
            QVERIFY(saved);
            std::vector<ColumnRecord> columns;
            saved->GetColumnRecords(columns);
            QCOMPARE(columns.size(), size_t(2));
            QCOMPARE(saved->RowCount(), c.rows);
            // The test does not add the table to the database itself; saving has to do that.
            QVERIFY(Holds(DatabaseMembers(w.pod, w.tab->CurrentDatabase()), target));
        }
        // The source table and the two saved ones, listed without a refresh by the test.
        QCOMPARE(w.tab->TablesTree()->topLevelItemCount(), 3);
    }

    // A clipboard load reads what is on the clipboard once the program's folders registered.
    void clipboardLoad() {
        // The reader behind ReadClipboardText is put in place by RegisterHigherFolders, which is
        // why this World gets the hook and the others do without it.
        World w({QStringLiteral("Databases")}, kDatabasesPosition, [](ShellHooks&) { RegisterHigherFolders(); });
        QVERIFY(StartOnFilePods(w, 1));
        auto table = KeyedTable(*w.pod, "Pasted");
        QVERIFY(table);
        w.tab->Services().AddToCurrentDatabase(table->TableObjectId());
        w.tab->onUpdateTableList();
        QApplication::clipboard()->setText(QStringLiteral("1,Oslo\n2,Lima\n3,Rome\n"));
        std::string read;
        // Reading the text directly first tells a clipboard that gives nothing from a load that
        // goes wrong later.
        QVERIFY(ReadClipboardText(&read));
        QCOMPARE(read, std::string("1,Oslo\n2,Lima\n3,Rome\n"));
        TableImportOptions options;
        options.fromClipboard = true;
        AnswerImport(w.tab, options);
        // The user drops a file on the table and takes the clipboard in the import dialog;
        // the table is keyed, and the repeated-key question is cancelled.
        const std::string dropped = w.world.folder.filePath(QStringLiteral("dropped.csv")).toStdString();
        // The temporary stream is destroyed at the end of the statement, so the file is written
        // and closed before the drop. Its one row must not arrive in the table: 3 rows are
        // expected, those of the clipboard, not 4.
        std::ofstream(dropped) << "9,Kyiv\n";
        TypedModalDriver<DBAppendConflictsDlg> conflicts([](DBAppendConflictsDlg* dialog) { dialog->reject(); });
        w.tab->Tables().OnDropFilesOntoTableList(SelectTable(w.tab, table->TableObjectId()),
                                                 {QString::fromStdString(dropped)});
        QVERIFY(conflicts.Done());
        QVERIFY(WaitForLoads(w.tab));
        QCOMPARE(table->RowCount(), uint64_t(3));
        // The reader is process-wide and outlives this World, so it is replaced by an empty one
        // for the tests that follow.
        RegisterClipboardTextReader({});
    }

    // A running load keeps its table: delete is refused, and allowed once the load ended.
    void deleteWaitsForTheLoad() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto table = KeyedTable(*w.pod, "Busy");
        QVERIFY(table);
        const VorletID id = table->TableObjectId();
        w.tab->Services().AddToCurrentDatabase(id);
        w.tab->onUpdateTableList();
        TableImportOptions options;
        options.skipFirstLine = true;
        AnswerImport(w.tab, options);
        // The size matters: 100000 rows keep the load going long enough for the delete to be tried
        // while it runs.
        const QString file = WriteRows(w.world.folder.path(), 100000, 0);
        ListReportCloser reports;
        // The table is keyed: the drop asks what a repeated key does, and keeps rejecting.
        TypedModalDriver<DBAppendConflictsDlg> conflicts(
            [](DBAppendConflictsDlg* dialog) { dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click(); });
        w.tab->Tables().OnDropFilesOntoTableList(SelectTable(w.tab, id), {file});
        QVERIFY(conflicts.Done());
        QCOMPARE(w.tab->Services().RunningLoads(), size_t(1));
        // The load counts as one use of the table, and this count is what the delete goes by. It
        // has to be back at 0 before the second attempt.
        QCOMPARE(w.tab->Services().TableUses(id), 1);
        // Lets go of the test's own reference, so that it plays no part in the delete; the load
        // has to keep the table by itself.
        table.reset();
        SelectTable(w.tab, id);
        w.world.boxes.AnswerAllWithFirstButton();
        QAction* remove = w.tab->TablesTree()->findChild<QAction*>(QStringLiteral("actionDelete_Table"));
        QVERIFY(remove);
        remove->trigger();
        QVERIFY(w.pod->HasVorlet(id));
        // The first box is the question whether to delete, the second the refusal that names the
        // table. That is why index 1 is read, and why at least two boxes are needed before it is.
        QVERIFY(w.world.boxes.Seen().size() >= 2);
        QVERIFY(w.world.boxes.Seen()[1].text.contains(QLatin1String("\"Busy\"")));
        QVERIFY(WaitForLoads(w.tab));
        QCOMPARE(w.tab->Services().TableUses(id), 0);
        // Empties the record of boxes so that the count below covers the second delete alone. The
        // answer for all boxes set before the first attempt serves this one too.
        w.world.boxes.Clear();
        SelectTable(w.tab, id);
        remove->trigger();
        QVERIFY(!w.pod->HasVorlet(id));
        QVERIFY(!Holds(DatabaseMembers(w.pod, w.tab->CurrentDatabase()), id));
        QCOMPARE(w.world.boxes.Seen().size(), size_t(1));  // the question only
        QCOMPARE(w.tab->TablesTree()->topLevelItemCount(), 0);
    }

    // A drop on a table asks the import dialog: Cancel loads nothing; OK loads with the
    // choices made in it (here: the header line skipped).
    void dropAsksTheImportDialog() {
        // AnswerImport is not used here, so the real import dialog opens and is driven. The table
        // has no primary key, so no question about repeated keys follows it.
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto table = ListedPlainTable(w, "Plain");
        QVERIFY(table);
        const VorletID id = table->TableObjectId();
        const QString file = WriteRows(w.world.folder.path(), 50, 0);
        ListReportCloser reports;
        {
            // The block ends this driver's life before the next one for the same dialog class is
            // created, so that only one of them is waiting at a time.
            TypedModalDriver<CreateDBTableDlg> cancel([](CreateDBTableDlg* d) { d->reject(); });
            w.tab->Tables().OnDropFilesOntoTableList(SelectTable(w.tab, id), {file});
            QVERIFY(cancel.Done());
        }
        QCOMPARE(w.tab->Services().RunningLoads(), size_t(0));
        QString title;
        TypedModalDriver<CreateDBTableDlg> import([&title](CreateDBTableDlg* d) {
            title = d->windowTitle();
            // The file has 51 lines, the header and 50 rows. With the box checked 50 rows arrive.
            d->findChild<QCheckBox*>(QStringLiteral("checkBox_skipFirstLine"))->setChecked(true);
            d->accept();
        });
        w.tab->Tables().OnDropFilesOntoTableList(SelectTable(w.tab, id), {file});
        QVERIFY(import.Done());
        QCOMPARE(title, QStringLiteral("Append to table:  Plain"));
        QVERIFY(WaitForLoads(w.tab));
        QCOMPARE(int(w.tab->OpenTable(id)->RowCount()), 50);
        QVERIFY(w.world.boxes.Seen().empty());
    }

    void insertTableRowsAddsTheTypedRow() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto table = ListedPlainTable(w, "Plain");
        QVERIFY(table);
        const VorletID id = table->TableObjectId();
        SelectTable(w.tab, id);
        TypedModalDriver<InsertTableRowsDlg> insert([](InsertTableRowsDlg* d) {
            // The input fields are numbered from 0 in column order: field 0 is Id and field 1 is
            // City.
            d->findChild<QLineEdit*>(QStringLiteral("lineEdit_field_0"))->setText(QStringLiteral("7"));
            d->findChild<QLineEdit*>(QStringLiteral("lineEdit_field_1"))->setText(QStringLiteral("Quito"));
            // The add button puts the typed row into the table; accept() afterwards closes the
            // dialog without adding a second one, as the row count of 1 shows.
            d->findChild<QPushButton*>(QStringLiteral("addButton"))->click();
            d->accept();
        });
        QAction* action = w.tab->TablesTree()->findChild<QAction*>(QStringLiteral("actionInsert_Table_Rows"));
        QVERIFY(action);
        action->trigger();
        QVERIFY(insert.Done());
        auto rows = FixtureTables::SelectAll(w.tab->OpenTable(id));
        QVERIFY(rows);
        QCOMPARE(int(rows->RowCount()), 1);
        std::string city;
        // The column is given by its number in the table, where City is 2, while rows count from
        // 0, so this reads the city of the first row.
        rows->GetValueTextAt(&city, 2, 0);
        QCOMPARE(city, std::string("Quito"));
        QVERIFY(w.world.boxes.Seen().empty());
    }

    // The reject table of a load joins the database the load started in, though the tab shows
    // another pod by the time the load ends.
    void rejectTableStaysWithItsLoad() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 2));
        auto table = KeyedTable(*w.pod, "Keyed");
        QVERIFY(table);
        const VorletID id = table->TableObjectId();
        // Taken before the tab changes to the other pod, because CurrentDatabase() follows the pod
        // that is shown.
        const VorletID database = w.tab->CurrentDatabase();
        w.tab->Services().AddToCurrentDatabase(id);
        w.tab->onUpdateTableList();
        TableImportOptions options;
        options.skipFirstLine = true;
        options.rejectTable = QStringLiteral("Refused");
        AnswerImport(w.tab, options);
        // The ten repeated keys at the end are the rows to be refused. They are read last, so the
        // reject table gets its rows after the tab has already turned to the other pod.
        const QString file = WriteRows(w.world.folder.path(), 100000, 10);
        ListReportCloser reports;
        // The table is keyed: the drop asks what a repeated key does, and keeps rejecting.
        TypedModalDriver<DBAppendConflictsDlg> conflicts(
            [](DBAppendConflictsDlg* dialog) { dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click(); });
        w.tab->Tables().OnDropFilesOntoTableList(SelectTable(w.tab, id), {file});
        QVERIFY(conflicts.Done());
        QCOMPARE(w.tab->Services().RunningLoads(), size_t(1));
        // The check just above makes sure the load is still running when the second pod is chosen;
        // otherwise the change would come too late to test anything.
        w.domainTab->PodListWidget()->setCurrentRow(1);
        Pod* other = w.tab->TabPod();
        QVERIFY(other && other != w.pod);
        const VorletID otherDatabase = w.tab->CurrentDatabase();
        QVERIFY(WaitForLoads(w.tab));
        QCOMPARE(table->RowCount(), uint64_t(100000));
        const std::vector<uint64_t> members = DatabaseMembers(w.pod, database);
        QCOMPARE(members.size(), size_t(2));
        // The order of the members is not relied on: of the two, the one that is not the loaded
        // table must be the reject table.
        const VorletID rejects = members[0] == id ? members[1] : members[0];
        auto refused = std::dynamic_pointer_cast<Database::DBTable>(w.pod->GetDBTable(rejects, false));
        QVERIFY(refused);
        // Of the 100010 data rows, 100000 went to the keyed table and the other 10 are here, so
        // none is lost or counted twice.
        QCOMPARE(refused->RowCount(), uint64_t(10));
        QVERIFY(DatabaseMembers(other, otherDatabase).empty());
        QVERIFY(reports.titles.contains(QStringLiteral("Problems importing data from: ") + file));
    }

    // "Create View..." on a pane's cells opens the query editor with one equality per cell,
    // for the table the pane shows (not the one current in the tree); the query joins that
    // table and runs into the pane. No cells: "Nothing selected."; more than 10: asked first.
    void createViewFromSelectedCells() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto table = ListedFixture(w);
        QVERIFY(table);
        auto other = ListedPlainTable(w, "Other");
        QVERIFY(other);
        w.tab->Tables().OnTableItemDoubleClicked(SelectTable(w.tab, table->TableObjectId()), 0);
        DBQueryTreeView* pane = w.tab->ActivePane();
        QCOMPARE(pane->model()->rowCount(), FixtureTables::kFixtureRows);
        // The pane may show its columns in another order than the table has them, so the position
        // of City is looked up by column number. It stays -1 if the pane has no such column, which
        // the check after the loop catches.
        int city = -1;
        for (int p = 0; p < pane->model()->columnCount(); ++p) {
            if (pane->ColumnNumberAt(static_cast<uint16_t>(p)) == int(FixtureTables::kCity)) city = p;
        }
        QVERIFY(city >= 0);
        QAction* createView = pane->Action(QStringLiteral("actionCreate_View"));
        QVERIFY(createView);
        {
            // The handler does nothing; it is the count that matters. It must stay 0, as neither
            // an empty selection nor a refused question may open the editor.
            AnswerEvery<CreateDBQueryDlg> editors([](CreateDBQueryDlg*) {});
            w.world.boxes.Answer(QMessageBox::Ok);
            createView->trigger();
            // Eleven cells are the smallest selection above the limit of 10, so this tests the
            // limit at its edge.
            for (int row = 0; row < 11; ++row) SelectCell(pane, row, city);
            w.world.boxes.Answer(QMessageBox::No);
            createView->trigger();
            // Gives an editor that was opened by mistake time to be counted before the count is
            // checked.
            QTest::qWait(50);
            QCOMPARE(editors.count, 0);
        }
        QCOMPARE(w.world.boxes.Seen().size(), size_t(2));
        QCOMPARE(w.world.boxes.Seen()[0].title, QStringLiteral("Create View"));
        QCOMPARE(w.world.boxes.Seen()[0].text, QStringLiteral("Nothing selected."));
        QCOMPARE(w.world.boxes.Seen()[1].title, QStringLiteral("Create Query"));
        QCOMPARE(w.world.boxes.Seen()[1].text,
                 QStringLiteral("More than 10 items selected. Do you really want to create a query from this many "
                                "cells?"));
        QCOMPARE(w.tab->QueriesTree()->topLevelItemCount(), 0);

        // SelectCell only adds cells, so without this the eleven from above would still be part of
        // the selection.
        pane->selectionModel()->clearSelection();
        // The texts are copied now because the query's result takes the place of these rows in the
        // same pane.
        const QStringList cities{CellText(pane, 0, city), CellText(pane, 1, city)};
        // Two different cities are needed for the sum below: 4 rows for each make 8, while the
        // same city twice would match only 4.
        QVERIFY(!cities[0].isEmpty() && !cities[1].isEmpty() && cities[0] != cities[1]);
        // Each city is on 4 of the 20 rows.
        int matching = 0;
        for (int row = 0; row < FixtureTables::kFixtureRows; ++row)
            matching += cities.contains(CellText(pane, row, city));
        QCOMPARE(matching, 8);
        SelectCell(pane, 0, city);
        SelectCell(pane, 1, city);
        // Makes another table current in the tree, so the editor shows "Fixture" only if it takes
        // the table from the pane.
        SelectTable(w.tab, other->TableObjectId());
        QString from;
        TypedModalDriver<CreateDBQueryDlg> create([&from](CreateDBQueryDlg* dialog) {
            from = dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_tableName"))->text();
            dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_QueryName"))->setText(QStringLiteral("Two cities"));
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        createView->trigger();
        QVERIFY(create.Done());
        QCOMPARE(from, QStringLiteral("Fixture"));
        // The two equalities on one column have to be joined by "or": 8 rows match then, whereas
        // no row can have both cities at once.
        QCOMPARE(pane->model()->rowCount(), matching);
        for (int row = 0; row < matching; ++row) QVERIFY(cities.contains(CellText(pane, row, city)));
        SelectTable(w.tab, table->TableObjectId());
        w.tab->Queries().OnTableItemSelectionChanged();
        QCOMPARE(ItemTexts(w.tab->QueriesTree()), QStringList{QStringLiteral("Two cities")});
        // Both queued answers were used, so neither question was left out.
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    // An export reads its sets' tables until its thread ends, whether the sets are shown or
    // made for it: meanwhile the table is in use and its delete refused; afterwards allowed.
    void exportsKeepTheirTablesInUse() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto table = ListedFixture(w);
        QVERIFY(table);
        const VorletID id = table->TableObjectId();
        // The delete is refused in both rounds, so the second one finds the same table still there
        // and the delete that succeeds comes after the loop.
        for (const bool owned : {true, false}) {
            const QString file =
                w.world.folder.filePath(owned ? QStringLiteral("owned.csv") : QStringLiteral("shown.csv"));
            std::unique_ptr<Database::DBResultSet> shown = FixtureTables::SelectAll(table);
            QVERIFY(shown);
            // Noted before the branches, since shown is null once it has been moved into the owned
            // list.
            const Database::DBResultSet* exported = shown.get();
            if (owned) {
                ExportThread::OwnedResultSetList sets;
                sets.emplace_back(std::move(shown), QStringLiteral("Id"));
                w.tab->Services().StartExportThread(file, std::move(sets), std::make_unique<ExportOptions>());
            } else {
                // This list holds plain pointers. The set still belongs to shown, which lives to
                // the end of the loop body, past the wait for the export to let go of the table.
                ExportThread::ResultSetList sets{{shown.get(), QStringLiteral("Id")}};
                w.tab->Services().StartExportThread(file, std::move(sets), std::make_unique<ExportOptions>());
                QCOMPARE(w.tab->Services().ResultSetUses(exported), 1);
            }
            QCOMPARE(w.tab->Services().TableUses(id), 1);
            w.world.boxes.Clear();
            SelectTable(w.tab, id);
            DeleteSelectedTables(w);
            QVERIFY(w.pod->HasVorlet(id));
            QVERIFY(w.world.boxes.Seen().size() >= 2);
            QVERIFY(w.world.boxes.Seen()[1].text.contains(QLatin1String("\"Fixture\" is in use")));
            // Checks again and again with the event loop running, for up to 60000 ms, and goes on
            // as soon as the count is 0. The file's size is looked at only after that, when the
            // export is done with it.
            QTRY_COMPARE_WITH_TIMEOUT(w.tab->Services().TableUses(id), 0, 60000);
            if (!owned) QCOMPARE(w.tab->Services().ResultSetUses(exported), 0);
            QVERIFY(QFileInfo(file).size() > 0);
        }
        w.world.boxes.Clear();
        SelectTable(w.tab, id);
        DeleteSelectedTables(w);
        QVERIFY(!w.pod->HasVorlet(id));
    }

    // A table whose delete fails (here another view of the pod removed it first, as a second
    // tab may) stays in the database, and the box counts what was deleted.
    void failedDeleteIsCountedAndKept() {
        World w({QStringLiteral("Databases")}, kDatabasesPosition);
        QVERIFY(StartOnFilePods(w, 1));
        auto kept = ListedPlainTable(w, "Kept");
        auto gone = ListedPlainTable(w, "Gone");
        QVERIFY(kept && gone);
        const VorletID keptId = kept->TableObjectId();
        const VorletID goneId = gone->TableObjectId();
        // The test drops its references, so that neither the removal below nor the tab's delete
        // meets a table the test still holds.
        kept.reset();
        gone.reset();
        SelectTable(w.tab, keptId);
        for (int i = 0; i < w.tab->TablesTree()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = w.tab->TablesTree()->topLevelItem(i);
            // setSelected adds the item to the selection, whereas another SelectTable call is for
            // choosing a single table. The item is found by its object id, so the order of the
            // list does not matter.
            if (TabServices::ItemObjectId(item) == goneId) item->setSelected(true);
        }
        QCOMPARE(w.tab->TablesTree()->selectedItems().size(), 2);
        // Removed straight from the pod after both items were selected and without refreshing the
        // list, so the tab still offers a table that is no longer there.
        QVERIFY(w.pod->DeleteVorlet(goneId, true));
        DeleteSelectedTables(w);
        QVERIFY(!w.pod->HasVorlet(keptId));
        const std::vector<uint64_t> members = DatabaseMembers(w.pod, w.tab->CurrentDatabase());
        QVERIFY(!Holds(members, keptId));
        // Only a table that was really deleted leaves the database. The id whose delete failed
        // remains a member, even though the pod no longer has the object.
        QVERIFY(Holds(members, goneId));
        QCOMPARE(w.world.boxes.Seen().size(), size_t(2));
        QCOMPARE(w.world.boxes.Seen()[1].title, QStringLiteral("Delete Tables"));
        // Two were selected and one delete succeeded, so the second box, after the question, reads
        // 1 of 2.
        QCOMPARE(w.world.boxes.Seen()[1].text, QStringLiteral("1 of 2 tables were deleted."));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it; without it the meta-object, and with it the list of test slots, would be missing.
VB_APP_TEST(TableListsTest)
#include "TableListsTest.moc"
