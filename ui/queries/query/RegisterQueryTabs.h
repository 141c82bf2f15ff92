#pragma once
// The front door of the object queries and results: the query, sets and markers sub-tabs and
// the results list behind the shell's hooks.

struct ShellHooks;

// The query, sets and markers sub-tabs, and what the markers tab hears of the domain tab
// (pods opened, the pod's logging switch).
void RegisterQuerySubTabs(ShellHooks& hooks);
// RegisterQuerySubTabs, and the results list the shell shows cached objects in.
void RegisterQueryTabs(ShellHooks& hooks);
