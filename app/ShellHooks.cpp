/*
 * Holds the one ShellHooks object of the program, built on the first call.
 */
#include "app/ShellHooks.h"

ShellHooks& Hooks() {
    static ShellHooks hooks;
    return hooks;
}
