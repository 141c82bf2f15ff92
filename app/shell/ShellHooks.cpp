#include "app/shell/ShellHooks.h"

ShellHooks& Hooks() {
    static ShellHooks hooks;
    return hooks;
}
