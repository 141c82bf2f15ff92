/*
 * Connects the shell's hooks to the database dialogs, so that shell code can open them through
 * ShellHooks without naming their classes. RegisterDatabaseDialogs must run before a hook is used.
 * Two hooks are lambdas that adapt what the shell has, IDs or a tab, to what a dialog takes; the
 * others point straight at a dialog's static function.
 */
#include "ui/database_dialogs/RegisterDatabaseDialogs.h"

#include <memory>

#include "app/shell/BrowserTab.h"
#include "app/shell/ShellHooks.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "ui/database_dialogs/operations/DeleteValueDlg.h"
#include "ui/database_dialogs/rows/SaveToDBTableDlg.h"
#include "ui/database_dialogs/viewer/DBViewDlg.h"
#include "ui/database_dialogs/viewer/EditFilterDlg.h"
#include "ui/database_dialogs/viewer/NumberFormatDlg.h"
#include "ui/result_grid/DatabasesHost.h"

namespace {

// The tables of the IDs that still open as tables; the others are left out of the lists.
SaveToDBTableDlg::TableHandles OpenTables(Pod* pod, const std::vector<VorletID>& ids) {
    // The list keeps the order of ids, and an ID given twice gives two handles. A null pod gives
    // an empty list, so the dialog still opens.
    SaveToDBTableDlg::TableHandles tables;
    if (!pod) return tables;
    for (VorletID id : ids) {
        auto table = Vorlet::DowncastHandle<Vorlet::DBTableVorlet>(pod->GetVorlet(id));
        if (table) tables.push_back(std::move(table));
    }
    return tables;
}

}  // namespace

void RegisterDatabaseDialogs(ShellHooks& hooks) {
    hooks.saveToDBTable = [](QWidget* parent, Pod* pod, const std::vector<VorletID>& sameColumns,
                             const std::vector<VorletID>& moreColumns, const QString& defaultName,
                             VorletID* existingTable, QString* newTableName) {
        // Both lists are temporaries that live until Choose returns, so their table handles stay
        // open while the dialog runs.
        return SaveToDBTableDlg::Choose(parent, OpenTables(pod, sameColumns), OpenTables(pod, moreColumns),
                                        defaultName, existingTable, newTableName);
    };
    hooks.editFilter = &EditFilterDlg::Edit;
    hooks.numberFormatDialog = &NumberFormatDlg::Edit;
    hooks.deleteValue = &DeleteValueDlg::Delete;
    hooks.showValueRows = [](Domain** domainSlot, BrowserTab* tab, Database::DBResultSet* resultSet,
                             const std::vector<Value*>& values, bool onlyThisResult, const QString& title,
                             bool matchAll) {
        // The databases tab is a DatabasesHost; another tab gives the viewer no host.
        DBViewDlg viewer(domainSlot, dynamic_cast<DatabasesHost*>(tab), resultSet, values, onlyThisResult, title,
                         matchAll);
        // exec() returns only once the viewer is closed, so the slot, result set and values passed
        // in must last that long.
        viewer.exec();
    };
}
