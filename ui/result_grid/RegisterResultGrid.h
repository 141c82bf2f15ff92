#pragma once
// The front door of ui/result_grid: what it puts behind the shell's hooks. The program's main
// calls it once at start-up, after the folders below this one.

struct ShellHooks;

void RegisterResultGrid(ShellHooks& hooks);
