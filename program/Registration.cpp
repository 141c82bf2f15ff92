#include "program/Registration.h"

#include "app/ShellHooks.h"

void RegisterHigherFolders() {}
