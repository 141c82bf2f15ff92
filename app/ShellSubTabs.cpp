/*
 * Turns a numeric tab ID into a newly allocated sub-tab. Each case picks one instance of the same
 * template, which passes its four arguments on to the tab's constructor.
 */
#include "app/ShellSubTabs.h"

#include "app/LogsTab.h"
#include "app/MarkersTab.h"
#include "app/PlaceholderTabs.h"
#include "app/PoliciesTab.h"
#include "app/QueryTab.h"
#include "app/SetsTab.h"
#include "app/StatusTab.h"
#include "app/SyncTab.h"

namespace {

// A type used here must derive from BrowserTab and have a constructor taking these four arguments
// in this order; one that does not fails to compile at its case below.
template <typename Tab>
BrowserTab* Make(Domain** slot, VorletBrowser* window, ProgressControls* controls,
                 DomainTab* parent) {
    return new Tab(slot, window, controls, parent);
}

}  // namespace

BrowserTab* MakeShellSubTab(int tabID, Domain** slot, VorletBrowser* window,
                            ProgressControls* controls, DomainTab* parent) {
    switch (tabID) {
        case 102: return Make<QueryTab>(slot, window, controls, parent);
        case 103: return Make<StatusTab>(slot, window, controls, parent);
        case 104: return Make<SyncTab>(slot, window, controls, parent);
        case 107: return Make<MarkersTab>(slot, window, controls, parent);
        case 108: return Make<PoliciesTab>(slot, window, controls, parent);
        case 109: return Make<SetsTab>(slot, window, controls, parent);
        case 110: return Make<LogsTab>(slot, window, controls, parent);
        case 112: return Make<ActivatorsTab>(slot, window, controls, parent);
        case 113: return Make<ConfigurationsTab>(slot, window, controls, parent);
        case 114: return Make<LinksTab>(slot, window, controls, parent);
        case 115: return Make<ReferencesTab>(slot, window, controls, parent);
        case 116: return Make<LocksTab>(slot, window, controls, parent);
        case 117: return Make<CatalogsTab>(slot, window, controls, parent);
        // The IDs have gaps, so 105 or 111, for example, ends here; callers must test for null
        // before using the result.
        default: return nullptr;
    }
}
