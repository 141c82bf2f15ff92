#pragma once
// The front door of ui/tags_values: what it puts behind the shell's hooks. The program's main
// calls it once at start-up, after the folders below this one.

struct ShellHooks;

void RegisterTagsValues(ShellHooks& hooks);
