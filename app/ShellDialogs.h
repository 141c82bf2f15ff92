#pragma once
// Puts the shell's own create-pod and create-domain dialogs behind their hooks. The program
// calls it at start-up; tests that answer those hooks themselves leave it out.

struct ShellHooks;

void RegisterShellDialogs(ShellHooks& hooks);
