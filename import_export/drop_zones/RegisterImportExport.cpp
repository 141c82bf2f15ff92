/*
 * Passes the shell's hooks to the formats tab, then to the create tab.
 */
#include "import_export/drop_zones/RegisterImportExport.h"

#include "import_export/drop_zones/CreateTab.h"
#include "import_export/formats/FormatsTab.h"

void RegisterImportExport(ShellHooks& hooks) {
    RegisterFormatsTab(hooks);
    RegisterCreateTab(hooks);
}
