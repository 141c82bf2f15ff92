/*
 * Connects the tab's set and table actions to the methods that carry them out. List actions are
 * looked up by name and returned as callables, while pane actions run directly on the pane they
 * came from. Pane requests not handled here go on to the next PaneOperations, so this object works
 * as one link in a chain. The helpers at the end translate selected tree items into sets, refresh
 * panes after a change and refuse changes to tables an export is using.
 */
#include "ui/database_browser/set_operations/SetOperations.h"

#include <QTreeWidget>
#include <map>
#include <utility>

#include "app/common/MessageBox.h"
#include "engine/database/DBResultSet.h"
#include "engine/values/Value.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/result_grid/DBQueryTreeView.h"

// In the initialisers the name outside the parentheses is the member and the one inside is the
// parameter. The tab is not copied, so it must outlive this object.
SetOperations::SetOperations(DatabasesTab& tab, PaneOperations& next) : tab(tab), next(next) {}

SetOperations::~SetOperations() = default;

// Returns a callable for a list action, or an empty function for an unknown name; test the result
// before calling it, since calling an empty std::function throws.
std::function<void()> SetOperations::ActionHandler(const QString& name) {
    // Built once, on the first call. A new list action needs a row here, and its name must match
    // exactly, including case.
    static const std::pair<const char*, void (SetOperations::*)()> kHandlers[] = {
        {"actionDelete_ResultSet", &SetOperations::DeleteResultSets},
        {"actionDelete_All_ResultSets", &SetOperations::DeleteAllResultSets},
        {"actionDateTime_Display_Format", &SetOperations::DateTimeDisplayFormat},
        {"actionNumber_Display_Format", &SetOperations::NumberDisplayFormat},
        {"actionHide_ResultSet_Columns", &SetOperations::HideResultSetColumns},
        {"actionOrder_ResultSet_Columns", &SetOperations::OrderResultSetColumns},
        {"actionJoin_with", &SetOperations::JoinWith},
        {"actionExport_ResultSet_To_File", &SetOperations::ExportResultSetsToFile},
        {"actionSave_ResultSet_To_Table", &SetOperations::SaveResultSetsToTable},
        {"actionAdd_Table_Column", &SetOperations::AddTableColumn},
        {"actionEdit_Table_Column", &SetOperations::EditTableColumns},
        {"actionTransform_Table_Data", &SetOperations::TransformTableData},
        {"actionRemove_Table_Columns", &SetOperations::RemoveTableColumns},
        {"actionOrder_Table_Columns", &SetOperations::OrderTableColumns},
        {"actionCheck_Integrity", &SetOperations::CheckIntegrity},
        {"actionClone_Table", &SetOperations::CloneTables},
        {"actionClone_Table_To", &SetOperations::CloneTablesTo},
        {"actionCopy_Table_To", &SetOperations::CopyTablesTo},
        {"actionMove_Table_To", &SetOperations::MoveTablesTo},
        {"actionExport_Table_To_File", &SetOperations::ExportTablesToFile},
    };
    for (const auto& entry : kHandlers) {
        // The member pointer is copied into the lambda but the object is held as a bare this, so
        // the callable must not be run after this object is destroyed.
        if (name == QLatin1String(entry.first)) return [this, handler = entry.second] { (this->*handler)(); };
    }
    return {};
}

// Returns true once an action of this map has run, otherwise whatever the next link answers.
// "actionPivot_Table" runs PivotTable(), while "actionJoin_with" is not a pane action here and is
// passed on.
bool SetOperations::RunAction(DBQueryTreeView& pane, const QString& actionName) {
    static const std::map<QString, void (SetOperations::*)(DBQueryTreeView&)> kPaneActions = {
        {QStringLiteral("actionPivot_Table"), &SetOperations::PivotTable},
        {QStringLiteral("actionFormula_Column_All"), &SetOperations::FormulaColumnAll},
        {QStringLiteral("actionFormula_Column_Selected"), &SetOperations::FormulaColumnSelected},
        {QStringLiteral("actionFormula_Selected"), &SetOperations::FormulaSelected},
        {QStringLiteral("actionTransform_ResultSet_Column"), &SetOperations::TransformColumn},
        {QStringLiteral("actionTransform_ResultSet_Selected"), &SetOperations::TransformSelected},
    };
    const auto found = kPaneActions.find(actionName);
    if (found == kPaneActions.end()) return next.RunAction(pane, actionName);
    (this->*(found->second))(pane);
    return true;
}

// This and the two methods below add nothing of their own. They pass the request along the chain,
// and std::move hands over ownership where a unique_ptr is involved.
void SetOperations::ShowRowsOfValue(DBQueryTreeView& pane, std::unique_ptr<Value> value, const QString& columnName,
                                    bool onlyThisResult, bool matchAll) {
    next.ShowRowsOfValue(pane, std::move(value), columnName, onlyThisResult, matchAll);
}

void SetOperations::ShowChildResult(DBQueryTreeView& pane, std::unique_ptr<Database::DBResultSet> child,
                                    const QString& columnName) {
    next.ShowChildResult(pane, std::move(child), columnName);
}

void SetOperations::ShowPivotCellRows(DBQueryTreeView& pane, Database::DBResultSet& source,
                                      const std::vector<uint64_t>& keys) {
    next.ShowPivotCellRows(pane, source, keys);
}

// Gives an empty vector both when nothing is selected and when the tab has no such tree, so
// callers need a single check.
std::vector<QTreeWidgetItem*> SetOperations::SelectedResultSetItems() const {
    auto* tree = tab.findChild<QTreeWidget*>(QStringLiteral("treeWidget_resultSets"));
    if (!tree) return {};
    // A const list gives const iterators, which avoids a needless detach of Qt's shared data.
    const QList<QTreeWidgetItem*> items = tree->selectedItems();
    return std::vector<QTreeWidgetItem*>(items.begin(), items.end());
}

std::vector<QTreeWidgetItem*> SetOperations::SelectedTableItems() const {
    const QList<QTreeWidgetItem*> items = tab.TablesTree()->selectedItems();
    return std::vector<QTreeWidgetItem*>(items.begin(), items.end());
}

// Null for a null item or a serial without a set. Callers must test the result, as an item can
// outlast a lookup that succeeds.
Database::DBResultSet* SetOperations::SetOfItem(const QTreeWidgetItem* item) const {
    return item ? tab.ResultSetsUnit().SetOfSerial(item->data(0, Qt::UserRole).toInt()) : nullptr;
}

// Hands the set once more to the panes that already show it, so that they take up its changed
// columns. Panes showing another set, or none, are left alone.
void SetOperations::RefreshPanesOf(Database::DBResultSet* set) {
    for (int i = 0; i < DatabasesTab::kPanes; ++i) {
        DBQueryTreeView* pane = tab.Pane(i);
        if (pane && pane->ResultSet() == set) pane->SetResultSet(set);
    }
}

// True means refused: the user has been told and the caller must stop before changing the table.
// False, without any message, means no export is using it.
bool SetOperations::RefuseTableInExport(VorletID table, const QString& title) {
    if (tab.Services().TableUses(table) <= 0) return false;
    Ui::ShowMessageBox(&tab, title,
                       QStringLiteral("The table \"%1\" is being written by an export to file and cannot be changed "
                                      "until that export ends.")
                           .arg(tab.Services().GetObjectName(table)),
                       QMessageBox::Information);
    return true;
}
