#pragma once
// What the folders above the shell give it (sub-tabs, dialogs, models); each registers
// itself here as it lands. Called once before the main window is built.
void RegisterHigherFolders();
