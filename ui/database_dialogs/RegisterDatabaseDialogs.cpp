#include "ui/database_dialogs/RegisterDatabaseDialogs.h"

#include <memory>

#include "app/shell/ShellHooks.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "ui/database_dialogs/rows/SaveToDBTableDlg.h"

namespace {

// The tables of the IDs that still open as tables; the others are left out of the lists.
SaveToDBTableDlg::TableHandles OpenTables(Pod* pod, const std::vector<VorletID>& ids) {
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
        return SaveToDBTableDlg::Choose(parent, OpenTables(pod, sameColumns), OpenTables(pod, moreColumns),
                                        defaultName, existingTable, newTableName);
    };
}
