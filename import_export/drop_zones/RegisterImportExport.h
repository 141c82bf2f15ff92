#pragma once
// The front door of import_export: the formats and create sub-tabs and the file-type chooser
// behind the shell's hooks.

struct ShellHooks;

void RegisterImportExport(ShellHooks& hooks);
