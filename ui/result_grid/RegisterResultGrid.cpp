#include "ui/result_grid/RegisterResultGrid.h"

#include "app/shell/ShellHooks.h"

// Nothing is registered here yet: the sub-tabs of this folder show "Under Construction".
void RegisterResultGrid(ShellHooks&) {}
