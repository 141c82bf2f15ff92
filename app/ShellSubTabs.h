#pragma once
// The sub-tabs this folder builds itself (queries, markers, logs, policies and the placeholder
// kinds), by tab ID; a registered factory of the same ID takes precedence.

class BrowserTab;
class Domain;
class DomainTab;
class VorletBrowser;
struct ProgressControls;

// A new sub-tab of that ID, or null when this folder has none.
BrowserTab* MakeShellSubTab(int tabID, Domain** currentDomainSlot, VorletBrowser* mainWindow,
                            ProgressControls* controls, DomainTab* parent);
