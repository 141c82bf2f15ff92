// The databases tab's operations on whole result sets and tables: deleting sets that panes
// and a filtered child show, refusals while an export reads a set or table, column order,
// the join through its dialog, and the operation whose dialog is not built yet.

#include <QAction>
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
#include "ui/database_dialogs/operations/ChooseJoinColumnsDlg.h"
#include "ui/database_dialogs/viewer/OrderDBColumnsDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"

namespace {

using namespace FixtureTables;
constexpr int kDatabasesPosition = 7;

struct OpsWorld {
    SubTabWorld<DatabasesTab> w{{QStringLiteral("Databases")}, kDatabasesPosition};
    std::shared_ptr<Database::DBTable> table;

    bool Start() {
        if (!w.Start()) return false;
        w.Activate();
        table = MakeFixture(*w.pod);
        return table != nullptr;
    }
    DatabasesTab& Tab() { return *w.tab; }
    BoxScript& Boxes() { return w.world.boxes; }
    Database::DBResultSet* AddSet() {
        std::unique_ptr<Database::DBResultSet> set = SelectAll(table);
        Database::DBResultSet* raw = set.get();
        Tab().RegisterResultSet(std::move(set));
        Tab().AddResultSetItem(raw);
        return raw;
    }
    QTreeWidget* ResultSetTree() { return w.tab->findChild<QTreeWidget*>(QStringLiteral("treeWidget_resultSets")); }
    void SelectSetItem(int row) {
        ResultSetTree()->clearSelection();
        ResultSetTree()->topLevelItem(row)->setSelected(true);
    }
    // The tree action of that object name, as the user triggers it.
    void Trigger(QWidget* tree, const char* name) {
        for (QAction* action : tree->actions())
            if (action->objectName() == QLatin1String(name)) return action->trigger();
        QFAIL(name);
    }
    // Narrows the active pane's set by one condition of the filter bar.
    void Filter(const QString& column, const QString& op, const QString& text) {
        w.tab->findChild<QComboBox*>(QStringLiteral("comboBox_filterColumns"))->setCurrentText(column);
        w.tab->findChild<QComboBox*>(QStringLiteral("comboBox_filterOperators"))->setCurrentText(op);
        w.tab->findChild<QLineEdit*>(QStringLiteral("lineEdit_FilterValue"))->setText(text);
        w.tab->findChild<QCheckBox*>(QStringLiteral("checkBox_Filter"))->setChecked(true);
    }
};

}  // namespace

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
        o.Filter(QStringLiteral("Amount"), QStringLiteral("Greater than"), QStringLiteral("12.50"));
        QVERIFY(o.Tab().FilterState().filteredSet);
        QCOMPARE(o.Tab().FilterState().filteredSource, third);

        o.SelectSetItem(2);
        o.Trigger(o.ResultSetTree(), "actionDelete_ResultSet");
        QCOMPARE(o.Tab().ResultSets().size(), size_t(2));
        QVERIFY(!o.Tab().FilterState().filteredSet);
        QCOMPARE(o.Tab().Pane(0)->ResultSet(), static_cast<Database::DBResultSet*>(nullptr));
        QCOMPARE(o.Tab().Pane(1)->ResultSet(), first);

        // Two sets: Delete All asks first; No keeps them, Yes deletes them.
        o.Boxes().Answer(QMessageBox::No);
        o.Trigger(o.ResultSetTree(), "actionDelete_All_ResultSets");
        QCOMPARE(o.Tab().ResultSets().size(), size_t(2));
        QCOMPARE(o.Boxes().Seen().back().text, QStringLiteral("Are you sure you want to delete 2 result sets?"));
        o.Boxes().Answer(QMessageBox::Yes);
        o.Trigger(o.ResultSetTree(), "actionDelete_All_ResultSets");
        QVERIFY(o.Tab().ResultSets().empty());
        QCOMPARE(o.ResultSetTree()->topLevelItemCount(), 0);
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
        o.Trigger(o.ResultSetTree(), "actionDelete_ResultSet");
        QCOMPARE(o.Tab().ResultSets().size(), size_t(1));
        o.Trigger(o.ResultSetTree(), "actionDelete_All_ResultSets");
        QCOMPARE(o.Tab().ResultSets().size(), size_t(1));
        QCOMPARE(o.ResultSetTree()->topLevelItemCount(), 1);
        o.Tab().Services().ReleaseResultSet(set);
        o.Trigger(o.ResultSetTree(), "actionDelete_ResultSet");
        QVERIFY(o.Tab().ResultSets().empty());

        // Moving a table under export is refused before any target is asked for.
        const VorletID tableId = o.table->TableObjectId();
        o.Tab().AddToCurrentDatabase(tableId);
        QTreeWidget* tables = o.Tab().TablesTree();
        QVERIFY(tables->topLevelItemCount() > 0);
        tables->topLevelItem(0)->setSelected(true);
        o.Tab().Services().UseTable(tableId);
        o.Boxes().Clear();
        o.Trigger(tables, "actionMove_Table_To");
        QCOMPARE(o.Boxes().Seen().size(), size_t(1));
        QVERIFY(o.Boxes().Seen().front().text.contains(QStringLiteral("export")));
        o.Tab().Services().ReleaseTable(tableId);
    }

    void orderColumnsChangesTheSetAndItsPane() {
        OpsWorld o;
        QVERIFY(o.Start());
        Database::DBResultSet* set = o.AddSet();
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
        QCOMPARE(o.Tab().Pane(0)->ResultSet(), set);
    }

    void transformSelectedAnswersNotYetImplemented() {
        OpsWorld o;
        QVERIFY(o.Start());
        o.Boxes().AnswerAllWithFirstButton();
        o.AddSet();
        o.Tab().Pane(0)->RunAction(QStringLiteral("actionTransform_ResultSet_Selected"));
        QCOMPARE(o.Boxes().Seen().size(), size_t(1));
        QCOMPARE(o.Boxes().Seen().front().title, QStringLiteral("Transform"));
        QCOMPARE(o.Boxes().Seen().front().text, QStringLiteral("Not yet implemented."));
    }

    void joinWidensTheLeftSetThroughTheJoinDialog() {
        OpsWorld o;
        QVERIFY(o.Start());
        o.Boxes().AnswerAllWithFirstButton();
        Database::DBResultSet* left = o.AddSet();
        o.SelectSetItem(0);
        o.Trigger(o.ResultSetTree(), "actionJoin_with");
        QCOMPARE(o.Boxes().Seen().back().text,
                 QStringLiteral("More than one result set must be present in order to JOIN."));
        Database::DBResultSet* right = o.AddSet();
        const uint16_t leftColumns = left->ColumnCount();
        const uint16_t rightColumns = right->ColumnCount();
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
        QCOMPARE(left->ColumnCount(), uint16_t(leftColumns + rightColumns - 1));
        QCOMPARE(left->RowCount(), uint32_t(kFixtureRows));
        QCOMPARE(o.Tab().Pane(0)->ResultSet(), left);
    }
};

VB_APP_TEST(SetOperationsTest)
#include "SetOperationsTest.moc"
