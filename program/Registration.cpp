#include "program/Registration.h"

#include "app/ShellDialogs.h"
#include "app/ShellHooks.h"

void RegisterHigherFolders() {
    RegisterShellDialogs(Hooks());
}
