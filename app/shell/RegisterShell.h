#pragma once
// The shell's front door: what app/ puts behind the shell's hooks. The program's main calls
// RegisterShell; tests that answer some hooks themselves take only the parts they need.

struct ShellHooks;

// The create-pod and create-domain dialogs.
void RegisterShellDialogs(ShellHooks& hooks);
// The status, sync, logs, policies and placeholder sub-tabs.
void RegisterShellSubTabs(ShellHooks& hooks);
// Both of the above, and the configuration import of new pods.
void RegisterShell(ShellHooks& hooks);
