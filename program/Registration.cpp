#include "program/Registration.h"

#include "app/ConfigImport.h"
#include "app/ShellDialogs.h"
#include "app/ShellHooks.h"
#include "engine/database/DBTable.h"

void RegisterHigherFolders() {
    RegisterShellDialogs(Hooks());
    Hooks().importConfig = ImportConfigFolder;
    // Pods make and open their tables through the table database.
    Database::DBTable::Register();
}
