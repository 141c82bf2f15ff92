#pragma once
// The front door of ui/tags_values: the tags sub-tab, the domain tab's tags model, the
// attach-tags pane, the tag-value delegate and the add-tag dialog behind the shell's hooks.
// The program's main calls it once at start-up, after the folders below this one.

struct ShellHooks;

void RegisterTagsValues(ShellHooks& hooks);
