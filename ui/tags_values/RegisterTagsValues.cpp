#include "ui/tags_values/RegisterTagsValues.h"

#include "app/shell/ShellHooks.h"

// Nothing is registered here yet: the sub-tabs of this folder show "Under Construction".
void RegisterTagsValues(ShellHooks&) {}
