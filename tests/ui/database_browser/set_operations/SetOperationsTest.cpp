// The databases tab's operations on whole result sets and tables: deleting sets that panes
// and a filtered child show, refusals while an export reads a set or table, column order,
// joins through their dialog, transforms of a column and of selected cells, and saving sets
// into a table.

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "AppTests.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "SubTabWorld.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "ui/database_browser/result_sets/ResultSetList.h"
#include "ui/database_browser/set_operations/SetOperations.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_browser/tables/TablesWorld.h"
#include "app/common/FileDialog.h"
#include "app/shell/ShellHooks.h"
#include "import_export/table_export/FormatTypeDlg.h"
#include "ui/database_dialogs/operations/ChooseJoinColumnsDlg.h"
#include "ui/database_dialogs/operations/ConvertTypeDlg.h"
#include "ui/database_dialogs/operations/ShowJoinMismatchesDlg.h"
#include "ui/database_dialogs/rows/SaveToDBTableDlg.h"
#include "ui/tags_values/values/TransformValuesDlg.h"
#include "ui/tags_values/values/ValuesTreeView.h"
#include "ui/transformations/columns/TransformColumnDlg.h"
#include "ui/database_dialogs/viewer/OrderDBColumnsDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"

namespace {

using namespace FixtureTables;

// Picks the transformation of that code in a dialog's list.
bool ChooseTransformation(QDialog* dialog, Transformation code) {
    // The list is searched by each entry's stored Transformation, not by its label or position, so
    // reordered or reworded entries do not break the callers. They wrap the result in QVERIFY, so
    // a missing combo box or entry shows up as a failed check.
    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("comboBox_transformations"));
    if (!combo) return false;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).value<Transformation>() == code) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    // The combo box keeps its earlier selection when the code is not in the list, so a caller must
    // not accept the dialog on false.
    return false;
}

// Id and a STRING Code per row, from codes.
std::shared_ptr<Database::DBTable> CodesTable(Pod& pod, const char* name, const std::vector<const char*>& codes) {
    // MakeTable hands the filler row numbers that start at 1, hence codes[row - 1]: {"12", "x",
    // "7"} becomes the rows (1, "12"), (2, "x"), (3, "7"). The filler refers to codes rather than
    // copying it, so it has to run before MakeTable returns.
    return MakeTable(pod, name, {Column(1, DataType::INTEGER, "Id"), Column(2, DataType::STRING, "Code")},
                     codes.size(), [&](uint64_t row, std::vector<std::pair<int32_t, Value>>* cells) {
                         cells->emplace_back(1, Value::FromInt64(static_cast<int64_t>(row), DataType::INTEGER));
                         cells->emplace_back(2, Value::FromText(codes[row - 1], DataType::STRING));
                     });
}

// Ids first..last, one row each.
std::shared_ptr<Database::DBTable> IdsTable(Pod& pod, const char* name, int first, int last) {
    // Both ends count, so 15 to 24 gives 24 - 15 + 1 = 10 rows; row 1 gets Id 15 + 1 - 1 = 15 and
    // Note "n15". The caller must keep last at or above first, because the count is cast to an
    // unsigned type.
    return MakeTable(pod, name, {Column(1, DataType::INTEGER, "Id"), Column(2, DataType::STRING, "Note")},
                     static_cast<uint64_t>(last - first + 1),
                     [first](uint64_t row, std::vector<std::pair<int32_t, Value>>* cells) {
                         const int64_t id = first + static_cast<int64_t>(row) - 1;
                         cells->emplace_back(1, Value::FromInt64(id, DataType::INTEGER));
                         cells->emplace_back(2, Value::FromText("n" + std::to_string(id), DataType::STRING));
                     });
}

// Helpers that work the tab as a user would, finding widgets and actions by object name. Renaming
// one of those objects in the UI therefore breaks these tests at run time, not at compile time.
// Start() has to succeed before any helper is used.
struct OpsWorld : TablesWorld::FixtureWorld {
    // A select-all set of table, listed and shown in the first pane.
    Database::DBResultSet* ShowTable(const std::shared_ptr<Database::DBTable>& shown) {
        Database::DBResultSet* raw = OpenTable(shown);
        return raw;
    }
    // The text a cell shows once the event loop turned (the next paint).
    QString Cell(int row, int column) {
        // Row and column count from 0 while the fixture Ids count from 1, so Cell(1, 0) of a fresh
        // table reads "2". It reads the first pane, whichever pane is active.
        QCoreApplication::processEvents();
        return Tab().Pane(0)->model()->index(row, column).data().toString();
    }
    // Each call opens the same fixture table again, so a test can hold several separate sets over
    // one table.
    Database::DBResultSet* AddSet() { return OpenTable(table); }
    QTreeWidget* ResultSetTree() { return w.tab->findChild<QTreeWidget*>(QStringLiteral("treeWidget_resultSets")); }
    void SelectSetItem(int row) {
        // Clearing first leaves exactly one set selected, which matters because the tree's actions
        // work on the selection and it can hold several sets. The row must exist: topLevelItem
        // returns null beyond the end.
        ResultSetTree()->clearSelection();
        ResultSetTree()->topLevelItem(row)->setSelected(true);
    }
    // The tree action of that object name, as the user triggers it.
    void Trigger(QWidget* tree, const char* name) {
        // trigger() runs the connected slots before it returns, so a modal dialog or box opens and
        // closes inside this call. Dialog drivers and box answers must be in place beforehand.
        for (QAction* action : tree->actions())
            if (action->objectName() == QLatin1String(name)) return action->trigger();
        // QFAIL records the failure but returns only from this helper; the calling test continues
        // with its next line.
        QFAIL(name);
    }
    // Narrows the active pane's set by one condition of the filter bar.
    void Filter(const QString& column, const QString& op, const QString& text) {
        // The check box comes last because ticking it switches the filter on; by then column,
        // operator and value form one complete condition.
        w.tab->findChild<QComboBox*>(QStringLiteral("comboBox_filterColumns"))->setCurrentText(column);
        w.tab->findChild<QComboBox*>(QStringLiteral("comboBox_filterOperators"))->setCurrentText(op);
        w.tab->findChild<QLineEdit*>(QStringLiteral("lineEdit_FilterValue"))->setText(text);
        w.tab->findChild<QCheckBox*>(QStringLiteral("checkBox_Filter"))->setChecked(true);
    }
};

}  // namespace

// Each test builds and starts its own OpsWorld, so sets, panes and recorded boxes do not carry
// over. Hooks() and the file dialog answerer are reached outside that world, so a test that
// installs one with its own data takes it out again. A QVERIFY inside a dialog handler leaves only
// the handler, which is why the tests also check Done() on the driver.
class SetOperationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deleteThenDeleteAllEmptyEveryPane() {
        OpsWorld o;
        QVERIFY(o.Start());
        Database::DBResultSet* first = o.AddSet();
        o.AddSet();
        Database::DBResultSet* third = o.AddSet();
        // The first set in a second pane, the third in the active one with a filtered child.
        o.Tab().Pane(1)->SetResultSet(first);
        // The third set was opened last and so is the one the active pane shows; the filter makes
        // a child set from it, with the third set as its source.
        o.Filter(QStringLiteral("Amount"), QStringLiteral("Greater than"), QStringLiteral("12.50"));
        QVERIFY(o.Tab().FilterState().filteredSet);
        QCOMPARE(o.Tab().FilterState().filteredSource, third);

        // Sets are listed in the order they were opened, so row 2 is the third one.
        o.SelectSetItem(2);
        o.Trigger(o.ResultSetTree(), "actionDelete_ResultSet");
        QCOMPARE(o.Tab().ResultSets().size(), size_t(2));
        // Deleting a source must take its filtered child along, and the pane that showed them goes
        // empty. The second pane shows another set and must keep it.
        QVERIFY(!o.Tab().FilterState().filteredSet);
        QCOMPARE(o.Tab().Pane(0)->ResultSet(), static_cast<Database::DBResultSet*>(nullptr));
        QCOMPARE(o.Tab().Pane(1)->ResultSet(), first);

        // Two sets: Delete All asks first; No keeps them, Yes deletes them.
        o.Boxes().Answer(QMessageBox::No);
        // The answer is set before the trigger because the question opens inside it. After No,
        // both the first and the second set must still be there.
        o.Trigger(o.ResultSetTree(), "actionDelete_All_ResultSets");
        QCOMPARE(o.Tab().ResultSets().size(), size_t(2));
        QCOMPARE(o.Boxes().Seen().back().text, QStringLiteral("Are you sure you want to delete 2 result sets?"));
        o.Boxes().Answer(QMessageBox::Yes);
        o.Trigger(o.ResultSetTree(), "actionDelete_All_ResultSets");
        QVERIFY(o.Tab().ResultSets().empty());
        QCOMPARE(o.ResultSetTree()->topLevelItemCount(), 0);
        // Every pane is checked, including those this test never filled, so that none is left
        // pointing at a deleted set.
        for (int i = 0; i < DatabasesTab::kPanes; ++i)
            QCOMPARE(o.Tab().Pane(i)->ResultSet(), static_cast<Database::DBResultSet*>(nullptr));
        QCOMPARE(o.Boxes().Unanswered(), 0);
    }

    void aSetOrTableAnExportReadsIsNotFreed() {
        OpsWorld o;
        QVERIFY(o.Start());
        o.Boxes().AnswerAllWithFirstButton();
        Database::DBResultSet* set = o.AddSet();
        // An export's use, as the tab's export threads record it while they run.
        o.Tab().Services().UseResultSet(set);
        o.SelectSetItem(0);
        // Both ways of deleting have to respect the recorded use, so each is tried in turn. Boxes
        // are answered with their first button, so a confirmation alone must not get the set
        // deleted.
        o.Trigger(o.ResultSetTree(), "actionDelete_ResultSet");
        QCOMPARE(o.Tab().ResultSets().size(), size_t(1));
        o.Trigger(o.ResultSetTree(), "actionDelete_All_ResultSets");
        QCOMPARE(o.Tab().ResultSets().size(), size_t(1));
        QCOMPARE(o.ResultSetTree()->topLevelItemCount(), 1);
        o.Tab().Services().ReleaseResultSet(set);
        // The item is not selected again: the refusals left both the tree and its selection as
        // they were, and releasing the use is all that was needed.
        o.Trigger(o.ResultSetTree(), "actionDelete_ResultSet");
        QVERIFY(o.Tab().ResultSets().empty());

        // Moving a table under export is refused before any target is asked for.
        const VorletID tableId = o.table->TableObjectId();
        // The move action works on an item of the tables tree, so the table must first be listed
        // in the current database.
        o.Tab().AddToCurrentDatabase(tableId);
        QTreeWidget* tables = o.Tab().TablesTree();
        QVERIFY(tables->topLevelItemCount() > 0);
        tables->topLevelItem(0)->setSelected(true);
        o.Tab().Services().UseTable(tableId);
        // The refused deletions above may have left boxes in the record; clearing them makes the
        // count of one below stand for the move alone.
        o.Boxes().Clear();
        o.Trigger(tables, "actionMove_Table_To");
        QCOMPARE(o.Boxes().Seen().size(), size_t(1));
        QVERIFY(o.Boxes().Seen().front().text.contains(QStringLiteral("export")));
        // Gives back the use taken above, so the table is no longer marked as being read when the
        // world is torn down.
        o.Tab().Services().ReleaseTable(tableId);
    }

    void orderColumnsChangesTheSetAndItsPane() {
        OpsWorld o;
        QVERIFY(o.Start());
        Database::DBResultSet* set = o.AddSet();
        // The numbers are read by position before the change. Moving the first column down one
        // place turns the order a, b into b, a, and the checks below compare against these saved
        // values.
        const int firstBefore = set->GetColumnNumber(0);
        const int secondBefore = set->GetColumnNumber(1);
        o.SelectSetItem(0);
        TypedModalDriver<OrderDBColumnsDlg> down([](OrderDBColumnsDlg* dialog) {
            auto* list = dialog->findChild<QTreeWidget*>();
            list->topLevelItem(0)->setSelected(true);
            dialog->on_moveDownButton_clicked();
            dialog->accept();
        });
        o.Trigger(o.ResultSetTree(), "actionOrder_ResultSet_Columns");
        QVERIFY(down.Done());
        QCOMPARE(set->GetColumnNumber(0), secondBefore);
        QCOMPARE(set->GetColumnNumber(1), firstBefore);
        // The order changes within the same set object: the pane still holds the pointer it had,
        // not a reordered copy.
        QCOMPARE(o.Tab().Pane(0)->ResultSet(), set);
    }

    // Convert STRING to INTEGER over the table's column holding "12", "x" and "7". In place,
    // "x" has no home in an INTEGER column, so nothing changes, nothing is lost and the box
    // says why; into a
    // new column the two numbers are converted and the pane shows the set rebuilt with it.
    void transformColumnConvertsStringsToIntegers_data() {
        // An empty newColumn stands for the in-place case and also steers the dialog handler. The
        // icon travels as an int, so the data table needs no metatype for the enum.
        QTest::addColumn<QString>("newColumn");
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("icon");
        QTest::newRow("in place") << QString()
                                  << "0 values changed.\nCode: 1 values do not fit the transformed column; "
                                     "the column is unchanged"
                                  << 2 << int(QMessageBox::Warning);
        // Of "12", "x" and "7" two convert, giving "2 values changed."; the set grows from 2
        // columns to 3. The value that does not fit is no warning here, because the source column
        // still holds it.
        QTest::newRow("into a new column") << "Number" << "2 values changed." << 3 << int(QMessageBox::Information);
    }
    void transformColumnConvertsStringsToIntegers() {
        QFETCH(QString, newColumn);
        QFETCH(QString, report);
        QFETCH(int, columns);
        QFETCH(int, icon);
        OpsWorld o;
        QVERIFY(o.Start());
        auto codes = CodesTable(*o.w.pod, "Codes", {"12", "x", "7"});
        QVERIFY(codes);
        Database::DBResultSet* set = o.ShowTable(codes);
        o.Boxes().AnswerAllWithFirstButton();
        QStringList offered;
        // Two dialogs open one after the other within a single RunAction: the choice of
        // transformation, then the target type. Both drivers must exist before the action runs.
        TypedModalDriver<TransformColumnDlg> transform([newColumn](TransformColumnDlg* dialog) {
            QVERIFY(ChooseTransformation(dialog, Transformation::Convert));
            dialog->findChild<QCheckBox*>(QStringLiteral("checkBox_createNewColumn"))->setChecked(!newColumn.isEmpty());
            dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_newColumnName"))->setText(newColumn);
            dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_allColumnValues"))->setChecked(true);
            dialog->accept();
        });
        TypedModalDriver<ConvertTypeDlg> type([&offered](ConvertTypeDlg* dialog) {
            offered << dialog->windowTitle();
            dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_Integer"))->setChecked(true);
            dialog->accept();
        });
        // RunAction takes no column, so the header menu is built first for index 1, the Code
        // column, which the action then works on.
        o.Tab().Pane(0)->BuildHeaderMenu(1);
        o.Tab().Pane(0)->RunAction(QStringLiteral("actionTransform_ResultSet_Column"));
        QVERIFY(transform.Done());
        QVERIFY(type.Done());
        // The type dialog names the column that will receive the result: Code when working in
        // place, Number when a new column is made.
        QCOMPARE(offered, QStringList{QStringLiteral("New type for column: %1")
                                          .arg(newColumn.isEmpty() ? QStringLiteral("Code") : newColumn)});
        QCOMPARE(o.Boxes().Seen().back().title, QStringLiteral("Transform"));
        QCOMPARE(o.Boxes().Seen().back().text, report);
        QCOMPARE(int(o.Boxes().Seen().back().icon), icon);
        QCOMPARE(int(set->ColumnCount()), columns);
        QCOMPARE(int(o.Tab().Pane(0)->ColumnRecords().size()), columns);
        // GetColumnRecord takes a column number, not a position: 2 is Code, even in the in-place
        // case with just two columns. Code stays STRING in both cases.
        QCOMPARE(set->GetColumnRecord(2).dataType, static_cast<uint8_t>(DataType::STRING));
        QCOMPARE(o.Cell(1, 1), QStringLiteral("x"));
        if (newColumn.isEmpty()) return;
        // Here the index is a position, so [2] is the third column, the one just added. The
        // in-place case has no such column and returned above.
        const ColumnRecord made = o.Tab().Pane(0)->ColumnRecords()[2];
        QCOMPARE(QString::fromStdString(made.Name()), newColumn);
        QCOMPARE(made.dataType, static_cast<uint8_t>(DataType::INTEGER));
        QCOMPARE(o.Cell(0, 2), QStringLiteral("12"));
        // The value that could not be converted leaves an empty cell in its own row, so "7" still
        // lines up with the third row.
        QCOMPARE(o.Cell(1, 2), QString());
        QCOMPARE(o.Cell(2, 2), QStringLiteral("7"));
    }

    // Selected cells only: the general transformation changes them and leaves every other
    // cell of the column as it was; Convert is refused for a selection.
    void transformSelectedChangesOnlyTheSelectedCells_data() {
        // The boxes column lists every expected message in order, and codes holds the whole Code
        // column afterwards, including the cells that must not change.
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("uppercase") << int(Transformation::Uppercase) << QStringList{"2 values changed."}
                                   << QStringList{"AB", "cd", "EF", "gh"};
        // A refused Convert gives two boxes: the reason first, then the usual summary with a count
        // of zero.
        QTest::newRow("convert") << int(Transformation::Convert)
                                 << QStringList{"Cannot convert just selected values.\nAll values in the column "
                                                "must be converted.",
                                                "0 values changed."}
                                 << QStringList{"ab", "cd", "ef", "gh"};
    }
    void transformSelectedChangesOnlyTheSelectedCells() {
        QFETCH(int, code);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, codes);
        OpsWorld o;
        QVERIFY(o.Start());
        // The typed dialogs are not registered here: the general one follows at once.
        Hooks().transformValues = nullptr;
        auto table = CodesTable(*o.w.pod, "Codes", {"ab", "cd", "ef", "gh"});
        QVERIFY(table);
        o.ShowTable(table);
        DBQueryTreeView* pane = o.Tab().Pane(0);
        // Rows 0 and 2 leave an unselected row between them, so a change spread over the whole
        // range would show. The Select flag adds to the selection instead of replacing it.
        for (int row : {0, 2})
            pane->selectionModel()->select(pane->model()->index(row, 1), QItemSelectionModel::Select);
        o.Boxes().AnswerAllWithFirstButton();
        TypedModalDriver<TransformValuesDlg> general([code](TransformValuesDlg* dialog) {
            QVERIFY(ChooseTransformation(dialog, static_cast<Transformation>(code)));
            dialog->accept();
        });
        pane->RunAction(QStringLiteral("actionTransform_ResultSet_Selected"));
        QVERIFY(general.Done());
        QStringList seen;
        // All boxes are gathered, not just the last one, so an unexpected extra message also fails
        // the comparison.
        for (const auto& box : o.Boxes().Seen()) {
            QCOMPARE(box.title, QStringLiteral("Transform"));
            seen << box.text;
        }
        QCOMPARE(seen, boxes);
        for (int row = 0; row < 4; ++row) QCOMPARE(o.Cell(row, 1), codes[row]);
        // The neighbouring Id column is checked too: its second row must still read 2.
        QCOMPARE(o.Cell(1, 0), QStringLiteral("2"));
    }

    // The typed dialog's transform goes to each selected cell alone, even where several
    // rows hold the same value.
    void transformSelectedThroughTheNumbersDialog() {
        OpsWorld o;
        QVERIFY(o.Start());
        auto table = CodesTable(*o.w.pod, "Codes", {"a", "b", "c"});
        QVERIFY(table);
        Database::DBResultSet* set = o.ShowTable(table);
        QStringList titles;
        Hooks().transformValues = [&titles](QWidget*, ShellHooks::TransformKind kind, const QString& title,
                                            const std::vector<Value*>& values,
                                            std::function<Value(const Value&)>* transform) {
            titles << title << QString::number(values.size());
            if (kind != ShellHooks::TransformKind::Numbers) return false;
            *transform = [](const Value& v) { return Value::FromInt64(v.ToInt64() * 10, DataType::INTEGER); };
            return true;
        };
        DBQueryTreeView* pane = o.Tab().Pane(0);
        for (int row : {0, 2})
            pane->selectionModel()->select(pane->model()->index(row, 0), QItemSelectionModel::Select);
        o.Boxes().AnswerAllWithFirstButton();
        pane->RunAction(QStringLiteral("actionTransform_ResultSet_Selected"));
        // The hook refers to the local titles list, so it must be gone before the test returns. No
        // check stands between installing and clearing it, so a failed comparison cannot skip this
        // line.
        Hooks().transformValues = nullptr;
        // The count "2" shows that only the selected values reach the dialog, not all three in the
        // column.
        QCOMPARE(titles, (QStringList{QStringLiteral("Transform selected number values in column: Id"), "2"}));
        QCOMPARE(o.Boxes().Seen().back().text, QStringLiteral("2 values changed."));
        QCOMPARE(o.Cell(0, 0), QStringLiteral("10"));
        QCOMPARE(o.Cell(1, 0), QStringLiteral("2"));
        QCOMPARE(o.Cell(2, 0), QStringLiteral("30"));
        QCOMPARE(set->RowCount(), uint32_t(3));
    }

    // Two sets into a new table: asked once, one table made from the first, the second
    // appended to it; Cancel writes nothing and says nothing.
    void saveTwoSetsIntoOneNewTable() {
        OpsWorld o;
        QVERIFY(o.Start());
        auto small = IdsTable(*o.w.pod, "Small", 1, 3);
        QVERIFY(small);
        Database::DBResultSet* first = o.ShowTable(small);
        Database::DBResultSet* second = o.ShowTable(small);
        QVERIFY(first && second);
        // Items are selected directly because SelectSetItem would clear the first one before
        // selecting the second.
        for (int i = 0; i < 2; ++i) o.ResultSetTree()->topLevelItem(i)->setSelected(true);
        o.Boxes().AnswerAllWithFirstButton();
        {
            // The inner block ends this driver's life before another one for the same dialog type
            // is created, so the cancelling handler cannot answer the second dialog.
            TypedModalDriver<SaveToDBTableDlg> cancel([](SaveToDBTableDlg* dialog) { dialog->reject(); });
            o.Trigger(o.ResultSetTree(), "actionSave_ResultSet_To_Table");
            QVERIFY(cancel.Done());
            QVERIFY(o.Boxes().Seen().empty());
        }
        int asked = 0;
        TypedModalDriver<SaveToDBTableDlg> save([&asked](SaveToDBTableDlg* dialog) {
            ++asked;
            // The name field comes filled with the source table's name; the handler replaces it so
            // that the new table can be found by a name of its own.
            QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("tableNameLineEdit"))->text(),
                     QStringLiteral("Small"));
            dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_newTable"))->setChecked(true);
            dialog->findChild<QLineEdit*>(QStringLiteral("tableNameLineEdit"))->setText(QStringLiteral("Both"));
            dialog->accept();
        });
        o.Trigger(o.ResultSetTree(), "actionSave_ResultSet_To_Table");
        QVERIFY(save.Done());
        QCOMPARE(asked, 1);
        QCOMPARE(o.Boxes().Seen().back().title, QStringLiteral("Save to Table"));
        // Two sets of 3 rows and 2 columns make 2 x 3 x 2 = 12 values.
        QCOMPARE(o.Boxes().Seen().back().text, QStringLiteral("Successfully wrote 12 values."));
        VorletID made = 0;
        std::vector<VorletRecord> cached;
        o.w.pod->GetCachedTables(cached);
        // The save action returns no id, so the new table is looked up by name among the cached
        // tables. Records that are not a DBTable give a null cast and are skipped; made stays 0 if
        // nothing matches.
        for (const VorletRecord& record : cached) {
            auto candidate = std::dynamic_pointer_cast<Database::DBTable>(o.w.pod->GetDBTable(record.id, true));
            if (candidate && candidate->Name() == "Both") made = record.id;
        }
        QVERIFY(made != 0);
        auto both = std::dynamic_pointer_cast<Database::DBTable>(o.w.pod->GetDBTable(made, true));
        // 3 + 3 rows: the second set is appended although its Ids repeat those of the first.
        QCOMPARE(both->RowCount(), uint64_t(6));
    }

    void joinWidensTheLeftSetThroughTheJoinDialog() {
        OpsWorld o;
        QVERIFY(o.Start());
        o.Boxes().AnswerAllWithFirstButton();
        Database::DBResultSet* left = o.AddSet();
        // With a single set there is nothing to join to, so the action must end in a message
        // before any join dialog opens.
        o.SelectSetItem(0);
        o.Trigger(o.ResultSetTree(), "actionJoin_with");
        QCOMPARE(o.Boxes().Seen().back().text,
                 QStringLiteral("More than one result set must be present in order to JOIN."));
        Database::DBResultSet* right = o.AddSet();
        const uint16_t leftColumns = left->ColumnCount();
        const uint16_t rightColumns = right->ColumnCount();
        // The selected set supplies the right side; the other listed set is the one that is
        // widened.
        o.SelectSetItem(1);
        // Id against Id: every row finds its partner.
        TypedModalDriver<ChooseJoinColumnsDlg> choose([](ChooseJoinColumnsDlg* dialog) {
            auto* candidates = dialog->findChild<QListWidget*>();
            QVERIFY(candidates && candidates->count() == 1);
            candidates->setCurrentRow(0);
            candidates->item(0)->setSelected(true);
            dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_leftJoin"))->setChecked(true);
            dialog->accept();
        });
        o.Trigger(o.ResultSetTree(), "actionJoin_with");
        QVERIFY(choose.Done());
        QCOMPARE(o.Boxes().Seen().back().text, QStringLiteral("Successfully joined tables."));
        // The join column is not repeated, so the left set gains all of the right set's columns
        // but one.
        QCOMPARE(left->ColumnCount(), uint16_t(leftColumns + rightColumns - 1));
        QCOMPARE(left->RowCount(), uint32_t(kFixtureRows));
        // Opening the right set had put it in the first pane; after the join the pane must show
        // the widened left set.
        QCOMPARE(o.Tab().Pane(0)->ResultSet(), left);
    }

    // Left 1..20 against right 15..24: the rows of the left set stay, the partners' columns
    // join, and the mismatch lists hold 1..14 and 21..24.
    void joinWithMismatchesListsTheUnmatchedValues() {
        OpsWorld o;
        QVERIFY(o.Start());
        o.Boxes().AnswerAllWithFirstButton();
        Database::DBResultSet* left = o.AddSet();
        auto others = IdsTable(*o.w.pod, "Others", 15, 24);
        QVERIFY(others);
        QVERIFY(o.OpenTable(others));
        o.SelectSetItem(1);
        TypedModalDriver<ChooseJoinColumnsDlg> choose([](ChooseJoinColumnsDlg* dialog) {
            auto* candidates = dialog->findChild<QListWidget*>();
            candidates->setCurrentRow(0);
            candidates->item(0)->setSelected(true);
            dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_leftJoin"))->setChecked(true);
            dialog->accept();
        });
        // Starting at -1 keeps a dialog that never opened apart from one that opened with empty
        // lists.
        int leftMismatches = -1;
        int rightMismatches = -1;
        TypedModalDriver<ShowJoinMismatchesDlg> mismatches([&](ShowJoinMismatchesDlg* dialog) {
            leftMismatches = dialog->findChild<ValuesTreeView*>(QStringLiteral("treeView_leftMismatches"))
                                 ->Values().size();
            rightMismatches = dialog->findChild<ValuesTreeView*>(QStringLiteral("treeView_rightMismatches"))
                                  ->Values().size();
            dialog->accept();
        });
        o.Trigger(o.ResultSetTree(), "actionJoin_with");
        QVERIFY(choose.Done());
        QVERIFY(mismatches.Done());
        // Ids 15 to 20 occur on both sides. That leaves 1 to 14 on the left, 14 values, and 21 to
        // 24 on the right, 4 values.
        QCOMPARE(leftMismatches, 14);
        QCOMPARE(rightMismatches, 4);
        // A left join keeps the unmatched left rows and adds none for 21 to 24, so the row count
        // stays put.
        QCOMPARE(left->RowCount(), uint32_t(kFixtureRows));
        // The right table has Id and Note; Id is the join column, so only Note is added.
        QCOMPARE(left->ColumnCount(), uint16_t(FixtureColumns().size() + 1));
        QCOMPARE(o.Tab().Pane(0)->ResultSet(), left);
        QCOMPARE(o.Tab().ResultSets().size(), size_t(2));
    }

    // A real export of 300,000 rows: while it runs the set cannot be deleted; once it
    // ended, it can.
    void aSetUnderExportIsNotDeleted() {
        OpsWorld o;
        QVERIFY(o.Start());
        // The export has to be still running when the deletion is tried. With far fewer rows it
        // could end first, and the refusal would never be tested.
        constexpr uint64_t kRows = 300000;
        auto big = MakeTable(*o.w.pod, "Big", {Column(1, DataType::INTEGER, "Id")}, kRows,
                             [](uint64_t row, std::vector<std::pair<int32_t, Value>>* cells) {
                                 cells->emplace_back(1, Value::FromInt64(static_cast<int64_t>(row), DataType::INTEGER));
                             });
        QVERIFY(big);
        Database::DBResultSet* set = o.ShowTable(big);
        o.SelectSetItem(0);
        const QString file = o.w.world.folder.filePath(QStringLiteral("big.csv"));
        Ui::SetFileDialogAnswerer([file](const Ui::FileDialogRequest&) { return QStringList{file}; });
        TypedModalDriver<FormatTypeDlg> format([](FormatTypeDlg* dialog) { dialog->accept(); });
        o.Boxes().AnswerAllWithFirstButton();
        o.Trigger(o.ResultSetTree(), "actionExport_ResultSet_To_File");
        QVERIFY(format.Done());
        // The action returns while the export goes on in the background, and the use it recorded
        // is what blocks the deletion that follows.
        QVERIFY(o.Tab().Services().ResultSetUses(set) > 0);
        o.Trigger(o.ResultSetTree(), "actionDelete_ResultSet");
        QCOMPARE(o.Tab().ResultSets().size(), size_t(1));
        QVERIFY(!o.Boxes().Seen().empty());
        // The macro keeps the event loop turning while it waits, up to two minutes, and goes on as
        // soon as the last use is released.
        QTRY_VERIFY_WITH_TIMEOUT(o.Tab().Services().ResultSetUses(set) == 0, 120000);
        Ui::SetFileDialogAnswerer(nullptr);
        o.SelectSetItem(0);
        o.Trigger(o.ResultSetTree(), "actionDelete_ResultSet");
        QVERIFY(o.Tab().ResultSets().empty());
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        int lines = 0;
        while (!written.atEnd()) {
            written.readLine();
            ++lines;
        }
        // One line per row plus one heading line: 300,001. Counting only after the uses dropped to
        // zero means the export has finished with the file.
        QCOMPARE(lines, int(kRows) + 1);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its moc output is included below, where the full
// class declaration is already visible.
VB_APP_TEST(SetOperationsTest)
#include "SetOperationsTest.moc"
