#include "program/Registration.h"

#include "app/ConfigImport.h"
#include "app/ShellDialogs.h"
#include "app/ShellHooks.h"
#include "engine/database/DBTable.h"
#include "import_export/drop_zones/CreateTab.h"
#include "import_export/formats/FormatsTab.h"

void RegisterHigherFolders() {
    RegisterShellDialogs(Hooks());
    Hooks().importConfig = ImportConfigFolder;
    RegisterFormatsTab(Hooks());
    RegisterCreateTab(Hooks());
    // Pods make and open their tables through the table database.
    Database::DBTable::Register();
}
