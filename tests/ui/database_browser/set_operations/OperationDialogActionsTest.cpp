// Each databases-tab action that leads to a result-set operation dialog opens it, driven as
// the user drives the tab: a pane's header menu, selected cells, the result-set list.

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "AppTests.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "SubTabWorld.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/values/Transformation.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TablesWorld.h"
#include "ui/database_dialogs/operations/ChooseFillNullsMethodDlg.h"
#include "ui/database_dialogs/operations/ChooseFormulasDlg.h"
#include "ui/database_dialogs/operations/ChooseJoinColumnsDlg.h"
#include "ui/database_dialogs/operations/ChoosePivotTableFormulaDlg.h"
#include "ui/database_dialogs/operations/ChoosePivotValuesDlg.h"
#include "ui/database_dialogs/operations/ConvertTypeDlg.h"
#include "ui/database_dialogs/operations/FormulaDlg.h"
#include "ui/database_dialogs/operations/FormulaListDlg.h"
#include "ui/database_dialogs/operations/ShowJoinMismatchesDlg.h"
#include "ui/database_dialogs/viewer/ChooseDBColumnsDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/transformations/columns/TransformColumnDlg.h"

namespace {

using namespace FixtureTables;
// Pane positions of the fixture's columns.
constexpr int kCityAt = 1;
// These are positions in the pane, counted from 0, not column numbers. The titles checked below
// ("Column: Amount (All)", "New type for column: City") name the column, so a shift of Amount or
// City in the fixture shows up there.
constexpr int kAmountAt = 4;
constexpr int kRatioAt = 5;

// Gives the tests their two ways into an action: a column's header menu and the actions of the
// result-set list. The dialogs open and close inside the call that runs the action, so the drivers
// that answer them must exist before it.
struct ActionsWorld : TablesWorld::FixtureWorld {
    // The header menu of that column, then its action, as the user picks it.
    void RunOnColumn(int position, const char* action) {
        // RunAction takes only a name, so the column reaches the action through the menu built
        // here. Without this step the action would not know the position.
        Pane().BuildHeaderMenu(position);
        Pane().RunAction(QLatin1String(action));
    }
    QTreeWidget* ResultSetTree() { return w.tab->findChild<QTreeWidget*>(QStringLiteral("treeWidget_resultSets")); }
    void TriggerOnSets(const char* name) {
        // Matched by object name, not by the text shown. The first match is triggered and ends the
        // search.
        for (QAction* action : ResultSetTree()->actions())
            if (action->objectName() == QLatin1String(name)) return action->trigger();
        // Reached only when no action has that name. QFAIL leaves this helper, not the calling
        // test, whose Done checks still run afterwards.
        QFAIL(name);
    }
};

// Ticks the first column offered and presses OK.
void ChooseFirstColumn(ChooseDBColumnsDlg* d) {
    auto* list = d->findChild<QListWidget*>(QStringLiteral("listWidget_columns"));
    // A failed QVERIFY returns from this function before accept, so the dialog is never accepted
    // with nothing ticked.
    QVERIFY(list && list->count() > 0);
    list->item(0)->setCheckState(Qt::Checked);
    d->accept();
}

}  // namespace

// Each test builds its own world, so no selection or listed set carries over to the next. The
// pattern is the same throughout: open the table, set up one driver per expected dialog, run the
// action, then ask each driver whether its dialog came and was closed.
class OperationDialogActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pivot Table over City: its values' choice, the column to pivot, then the formula.
    void pivotTableOpensItsValuesAndFormulaDialogs() {
        ActionsWorld a;
        QVERIFY(a.Start());
        QVERIFY(a.OpenTable(a.table));
        // All three drivers are set up before the action, because the whole chain of dialogs runs
        // inside RunOnColumn.
        TypedModalDriver<ChoosePivotValuesDlg> values([](ChoosePivotValuesDlg* d) { d->accept(); });
        TypedModalDriver<ChooseDBColumnsDlg> column(ChooseFirstColumn);
        QString formulaTitle;
        TypedModalDriver<ChoosePivotTableFormulaDlg> formula([&formulaTitle](ChoosePivotTableFormulaDlg* d) {
            formulaTitle = d->windowTitle();
            // The chain is to end at this dialog: no driver is set up for a viewer of the finished
            // pivot.
            d->reject();
        });
        a.RunOnColumn(kCityAt, "actionPivot_Table");
        QVERIFY(values.Done());
        QVERIFY(column.Done());
        QVERIFY(formula.Done());
        QCOMPARE(formulaTitle, QStringLiteral("Choose Formula"));
    }

    // Formulas of a whole column: a number column's own dialog; a text column's table of
    // formulas per value, after the number columns and the formulas are chosen.
    void formulaColumnAllOpensTheFormulaDialogOrTheTable() {
        ActionsWorld a;
        QVERIFY(a.Start());
        QVERIFY(a.OpenTable(a.table));
        QString title;
        TypedModalDriver<FormulaDlg> number([&title](FormulaDlg* d) {
            title = d->windowTitle();
            d->accept();
        });
        a.RunOnColumn(kAmountAt, "actionFormula_Column_All");
        QVERIFY(number.Done());
        // "(All)" tells the whole-column action from the one over selected cells, which ends in
        // "(Selected)".
        QCOMPARE(title, QStringLiteral("Column: Amount (All)"));

        TypedModalDriver<ChooseDBColumnsDlg> columns(ChooseFirstColumn);
        TypedModalDriver<ChooseFormulasDlg> formulas([](ChooseFormulasDlg* d) {
            // Nothing is changed before OK, so the dialog's preset choice of formulas is what the
            // table below is built from.
            d->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
        });
        // Starts at a count no table can have, so a handler that never ran cannot pass for a
        // result.
        int rows = -1;
        QStringList headers;
        TypedModalDriver<FormulaListDlg> table([&](FormulaListDlg* d) {
            title = d->windowTitle();
            auto* widget = d->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
            rows = widget->rowCount();
            // The headers are copied while the dialog is up; the checks run only after it has
            // closed.
            for (int c = 0; c < widget->columnCount(); ++c) headers << widget->horizontalHeaderItem(c)->text();
            d->accept();
        });
        a.RunOnColumn(kCityAt, "actionFormula_Column_All");
        QVERIFY(columns.Done());
        QVERIFY(formulas.Done());
        QVERIFY(table.Done());
        QCOMPARE(title, QStringLiteral("Formulas for column City"));
        QCOMPARE(rows, 4);  // the four cities held (every fifth row has none)
        // One column for the values of City and one for each formula of a ticked column: one
        // column ticked and one formula preset give 1 + 1 = 2.
        QCOMPARE(headers.size(), 2);
        QCOMPARE(headers.front(), QStringLiteral("City"));
        // Only the start is compared, since the column inside the brackets is whichever was
        // offered first.
        QVERIFY(headers.back().startsWith(QLatin1String("SUM (")));
    }

    // Formulas of selected cells: of the header's column, and of every selected number.
    void formulaOfSelectedCellsOpensTheFormulaDialog() {
        ActionsWorld a;
        QVERIFY(a.Start());
        QVERIFY(a.OpenTable(a.table));
        for (int row = 0; row < 3; ++row) a.Select(row, kAmountAt);
        QString title;
        TypedModalDriver<FormulaDlg> column([&title](FormulaDlg* d) {
            title = d->windowTitle();
            d->accept();
        });
        a.RunOnColumn(kAmountAt, "actionFormula_Column_Selected");
        QVERIFY(column.Done());
        QCOMPARE(title, QStringLiteral("Column: Amount (Selected)"));

        // Adds to the selection: the three Amount cells stay selected, so 3 + 1 = 4 cells now
        // count.
        a.Select(0, kRatioAt);
        // The first driver's Done already holds from the earlier dialog, so only a new driver can
        // prove that a second one came.
        TypedModalDriver<FormulaDlg> cells([&title](FormulaDlg* d) {
            title = d->windowTitle();
            d->accept();
        });
        // The menu is again that of Amount, yet the Ratio cell must count too: a title with 3
        // would mean the action kept to the header's column.
        a.RunOnColumn(kAmountAt, "actionFormula_Selected");
        QVERIFY(cells.Done());
        QCOMPARE(title, QStringLiteral("4 Selected values"));
    }

    // Transform with Convert asks the new type.
    void transformConvertOpensTheTypeDialog() {
        ActionsWorld a;
        QVERIFY(a.Start());
        QVERIFY(a.OpenTable(a.table));
        TypedModalDriver<TransformColumnDlg> transform([](TransformColumnDlg* d) {
            TransformationList all;
            // The entry's text is looked up by its Transformation value, so the test does not
            // depend on how Convert is worded.
            ListAllTransformations(all);
            QString convert;
            for (const auto& entry : all)
                if (entry.first == Transformation::Convert) convert = QString::fromStdString(entry.second);
            auto* combo = d->findChild<QComboBox*>(QStringLiteral("comboBox_transformations"));
            QVERIFY(combo);
            const int index = combo->findText(convert);
            // findText gives -1 when the text is not offered; the handler then returns without
            // accepting.
            QVERIFY(index >= 0);
            combo->setCurrentIndex(index);
            d->accept();
        });
        QString title;
        TypedModalDriver<ConvertTypeDlg> type([&title](ConvertTypeDlg* d) {
            title = d->windowTitle();
            d->reject();
        });
        a.RunOnColumn(kCityAt, "actionTransform_ResultSet_Column");
        QVERIFY(transform.Done());
        QVERIFY(type.Done());
        QCOMPARE(title, QStringLiteral("New type for column: City"));
    }

    // Fill Nulls asks its method.
    void fillNullsOpensItsMethodDialog() {
        ActionsWorld a;
        QVERIFY(a.Start());
        QVERIFY(a.OpenTable(a.table));
        TypedModalDriver<ChooseFillNullsMethodDlg> method([](ChooseFillNullsMethodDlg* d) { d->reject(); });
        a.RunOnColumn(kCityAt, "actionFill_Nulls");
        QVERIFY(method.Done());
    }

    // Join with: its columns' choice, then the rows without a partner on either side.
    void joinOpensItsColumnsAndMismatchesDialogs() {
        ActionsWorld a;
        QVERIFY(a.Start());
        // Message boxes raised on the way are answered, not checked; this test is about the two
        // dialogs only.
        a.Boxes().AnswerAllWithFirstButton();
        // Same columns and same row function, but half the rows: Ids 11 to 20 have no partner
        // here, which gives the mismatches dialog something to show.
        auto half = MakeTable(*a.w.pod, "Half", FixtureColumns(), kFixtureRows / 2, FixtureRow);
        QVERIFY(half);
        QVERIFY(a.OpenTable(a.table));
        QVERIFY(a.OpenTable(half));
        // Cleared first, so that the second set in the list is the only one selected when the
        // action runs.
        a.ResultSetTree()->clearSelection();
        a.ResultSetTree()->topLevelItem(1)->setSelected(true);
        // Id against Id, rows 1-20 against 1-10.
        TypedModalDriver<ChooseJoinColumnsDlg> choose([](ChooseJoinColumnsDlg* d) {
            auto* candidates = d->findChild<QListWidget*>();
            QVERIFY(candidates && candidates->count() == 1);
            candidates->setCurrentRow(0);
            // Whether setCurrentRow also selects the row depends on the list's selection mode, so
            // the row is selected explicitly as well.
            candidates->item(0)->setSelected(true);
            d->findChild<QRadioButton*>(QStringLiteral("radioButton_leftJoin"))->setChecked(true);
            d->accept();
        });
        TypedModalDriver<ShowJoinMismatchesDlg> mismatches([](ShowJoinMismatchesDlg* d) { d->accept(); });
        a.TriggerOnSets("actionJoin_with");
        QVERIFY(choose.Done());
        QVERIFY(mismatches.Done());
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below for its
// Q_OBJECT code to be built.
VB_APP_TEST(OperationDialogActionsTest)
#include "OperationDialogActionsTest.moc"
