#include "program/Registration.h"

#include "app/shell/RegisterShell.h"
#include "app/shell/ShellHooks.h"
#include "engine/database/DBTable.h"
#include "import_export/drop_zones/RegisterImportExport.h"
#include "ui/database_browser/tab/RegisterDatabaseBrowser.h"
#include "ui/database_dialogs/RegisterDatabaseDialogs.h"
#include "ui/queries/query/RegisterQueryTabs.h"
#include "ui/result_grid/RegisterResultGrid.h"
#include "ui/tags_values/RegisterTagsValues.h"
#include "ui/transformations/RegisterTransformations.h"

void RegisterHigherFolders() {
    // Lowest folder first, as the folders stand on each other.
    ShellHooks& hooks = Hooks();
    RegisterShell(hooks);
    RegisterImportExport(hooks);
    RegisterQueryTabs(hooks);
    RegisterTagsValues(hooks);
    RegisterResultGrid(hooks);
    RegisterTransformations(hooks);
    RegisterDatabaseDialogs(hooks);
    RegisterDatabaseBrowser(hooks);
    // Pods make and open their tables through the table database.
    Database::DBTable::Register();
}
