/*
 * Runs the actions of a result pane by name, opens modal viewers over the pane, and keeps account
 * of the exports still writing in threads of their own. RunAction finds the handler in one static
 * table and calls it on this object with the pane. Each running export has an entry naming its
 * thread and its set; the entry goes either when the thread reports its end or when StopExports
 * ends it, and on both paths the set is released to the tab's services. The tab is held by
 * reference and must outlive this object.
 */
#include "ui/database_browser/pane_actions/TabPaneOperations.h"

#include <algorithm>

#include "app/common/MessageBox.h"
#include "engine/database/DBResultSet.h"
#include "engine/values/Value.h"
#include "import_export/table_export/ExportThread.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_dialogs/operations/ChooseFillNullsMethodDlg.h"
#include "ui/database_dialogs/viewer/DBViewDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"

// Installs the real dialog as the default behind the fillNullsMethod seam, which Dialogs() lets a
// caller replace. A cancelled dialog returns false and leaves choice untouched.
TabPaneOperations::TabPaneOperations(DatabasesTab& tab) : tab(tab) {
    dialogs.fillNullsMethod = [](const std::vector<TagColumn*>& others, FillNullsChoice* choice) {
        ChooseFillNullsMethodDlg dialog(others);
        if (dialog.exec() != QDialog::Accepted) return false;
        choice->baseColumn = dialog.GetChosenColumn();
        const FilterCondition* filter = dialog.GetFilter();
        choice->hasCondition = filter != nullptr;
        // The filter is reached through the dialog, which is destroyed when the lambda returns, so
        // its contents are assigned to choice instead of keeping the pointer. Without a filter,
        // condition is left as it was and hasCondition tells the reader to ignore it.
        if (filter) choice->condition = *filter;
        return true;
    };
}

TabPaneOperations::~TabPaneOperations() { StopExports(); }

const std::map<QString, TabPaneOperations::Action>& TabPaneOperations::Actions() {
    // Built on the first call and shared by all instances, since it holds member pointers and no
    // object. ShowColumnValues has two overloads, so its entry needs the cast to pick the one that
    // takes just the pane.
    static const std::map<QString, Action> actions = {
        {QStringLiteral("actionCopy_to_Clipboard"), &TabPaneOperations::CopyToClipboard},
        {QStringLiteral("actionCopy_SQL_To_Clipboard"), &TabPaneOperations::CopySqlToClipboard},
        {QStringLiteral("actionExport_to_File"), &TabPaneOperations::ExportToFile},
        {QStringLiteral("actionChart_Selected"), &TabPaneOperations::ChartSelected},
        {QStringLiteral("actionDisplay_Selected_Items_Filtered"), &TabPaneOperations::DisplayFiltered},
        {QStringLiteral("actionDisplay_Selected_Items_All"), &TabPaneOperations::DisplayAll},
        {QStringLiteral("actionDelete_Selected_Rows"), &TabPaneOperations::DeleteSelectedRows},
        {QStringLiteral("actionDelete_Selected_Items"), &TabPaneOperations::DeleteSelectedItems},
        {QStringLiteral("actionAdd_Column"), &TabPaneOperations::AddColumn},
        {QStringLiteral("actionAdd_Value_to_All_Rows"), &TabPaneOperations::AddValueToAllRows},
        {QStringLiteral("actionAdd_Value"), &TabPaneOperations::AddValue},
        {QStringLiteral("actionApply_Levels_Filter"), &TabPaneOperations::ApplyLevelsFilter},
        {QStringLiteral("actionCheck_Integrity"), &TabPaneOperations::CheckIntegrity},
        {QStringLiteral("actionDateTime_Display_Format"), &TabPaneOperations::DateTimeDisplayFormat},
        {QStringLiteral("actionDelete_Column_Values"), &TabPaneOperations::DeleteColumnValues},
        {QStringLiteral("actionEdit_Column"), &TabPaneOperations::EditColumn},
        {QStringLiteral("actionSelect_All"), &TabPaneOperations::SelectAll},
        {QStringLiteral("actionSelect_Rows"), &TabPaneOperations::SelectRows},
        {QStringLiteral("actionSelect_Columns"), &TabPaneOperations::SelectColumns},
        {QStringLiteral("actionShow_Column_Values"),
         static_cast<Action>(&TabPaneOperations::ShowColumnValues)},
        {QStringLiteral("actionShow_Column_Formats"), &TabPaneOperations::ShowColumnFormats},
        {QStringLiteral("actionShow_Selected_Values"), &TabPaneOperations::ShowSelectedValues},
        {QStringLiteral("actionView_as"), &TabPaneOperations::ViewAs},
        {QStringLiteral("actionPut_Value_in_Filter"), &TabPaneOperations::PutValueInFilter},
        {QStringLiteral("actionNumber_Display_Format"), &TabPaneOperations::NumberDisplayFormat},
        {QStringLiteral("actionHighlight_All"), &TabPaneOperations::HighlightAll},
        {QStringLiteral("actionHighlight_Column"), &TabPaneOperations::HighlightColumn},
        {QStringLiteral("actionRemove_Column"), &TabPaneOperations::HideColumn},
        {QStringLiteral("actionSave_Column_to_Disk"), &TabPaneOperations::SaveColumnToDisk},
        {QStringLiteral("actionFill_Nulls"), &TabPaneOperations::FillNulls},
        {QStringLiteral("actionRemove_Null_Rows"), &TabPaneOperations::RemoveNullRows},
        {QStringLiteral("actionStack_Values"), &TabPaneOperations::StackValues},
        {QStringLiteral("actionUpdate_Selected_Items"), &TabPaneOperations::UpdateSelectedItems},
        {QStringLiteral("actionSave_Selected_to_Table"), &TabPaneOperations::SaveSelectedToTable},
        {QStringLiteral("actionCreate_View"), &TabPaneOperations::CreateView},
    };
    return actions;
}

// False means the name is not in the table and nothing ran. True says only that a handler was
// called, not that it succeeded or that the user went through with it.
bool TabPaneOperations::RunAction(DBQueryTreeView& pane, const QString& actionName) {
    const auto& actions = Actions();
    const auto found = actions.find(actionName);
    if (found == actions.end()) return false;
    (this->*(found->second))(pane);
    return true;
}

// Takes over the value and lends the viewer a plain pointer to it. That holds because
// ViewValueRows returns only after the modal viewer has closed, and the value is freed after that.
void TabPaneOperations::ShowRowsOfValue(DBQueryTreeView& pane, std::unique_ptr<Value> value,
                                        const QString& columnName, bool onlyThisResult, bool matchAll) {
    if (!pane.ResultSet()) return;
    ViewValueRows(pane, *pane.ResultSet(), {value.get()}, columnName, onlyThisResult, matchAll);
}

// The child belongs to this call and is freed on return, so nothing may go on showing it once the
// viewer closes. A null child opens no viewer.
void TabPaneOperations::ShowChildResult(DBQueryTreeView& pane, std::unique_ptr<Database::DBResultSet> child,
                                        const QString& columnName) {
    // The rows without a value in the column: the viewer lists the child itself.
    if (child) ViewValueRows(pane, *child, {}, columnName, true, false);
}

void TabPaneOperations::ShowPivotCellRows(DBQueryTreeView& pane, Database::DBResultSet& source,
                                          const std::vector<uint64_t>& keys) {
    // The viewer is given the address of this local pointer, so it must not outlive the call; a
    // viewer on the stack, run with exec, keeps to that. The same holds in ViewValueRows and
    // ViewResult.
    Domain* domain = pane.GetDomain();
    DBViewDlg viewer(&domain, pane.Host(), &source, keys, &pane);
    viewer.exec();
}

void TabPaneOperations::ViewValueRows(DBQueryTreeView& pane, Database::DBResultSet& set,
                                      const std::vector<Value*>& values, const QString& columnName,
                                      bool onlyThisResult, bool matchAll) {
    Domain* domain = pane.GetDomain();
    DBViewDlg viewer(&domain, pane.Host(), &set, values, onlyThisResult, columnName, matchAll, &pane);
    viewer.exec();
}

void TabPaneOperations::ViewResult(DBQueryTreeView& pane, Database::DBResultSet& set, const QString& title) {
    Domain* domain = pane.GetDomain();
    DBViewDlg viewer(&domain, pane.Host(), &set, title, &pane);
    viewer.exec();
}

void TabPaneOperations::CreateView(DBQueryTreeView& pane) { tab.Services().CreateViewFromSelection(pane); }

void TabPaneOperations::RefreshEntry(Database::DBResultSet* set) { tab.UpdateResultSetItem(set); }

void TabPaneOperations::ShowTiming(quint64 ms) { tab.ShowTiming(ms); }

// The thread is compared by address and not dereferenced, because the object may already be gone.
// An id that is no longer listed, as after StopExports, does nothing, so its set is not released
// twice.
void TabPaneOperations::ExportEnded(const void* thread) {
    for (auto it = exports.begin(); it != exports.end(); ++it) {
        if (it->id == thread) {
            // The release reads the set from the entry, so it comes before the erase. The erase
            // invalidates the iterator, hence the return straight after it.
            tab.Services().ReleaseResultSet(it->set);
            exports.erase(it);
            return;
        }
    }
}

// The QPointer turns null when its thread object is destroyed, so an entry that is still waiting
// for ExportEnded does not count as running.
size_t TabPaneOperations::RunningExports() {
    return static_cast<size_t>(std::count_if(exports.begin(), exports.end(),
                                             [](const RunningExport& e) { return e.thread && e.thread->isRunning(); }));
}

void TabPaneOperations::StopExports() {
    std::vector<RunningExport> ending;
    // The list is emptied before any thread is stopped. An ExportEnded that arrives meanwhile
    // finds no entry, so it can neither release a set a second time nor change the vector this
    // loop walks.
    ending.swap(exports);
    for (RunningExport& running : ending) {
        // The destructor stops the writer and waits for it.
        delete running.thread.data();
        // The release follows the delete, so the writer is finished before its set stops counting
        // as used. If the thread object is already gone, the delete does nothing and the set is
        // still released.
        tab.Services().ReleaseResultSet(running.set);
    }
}
