/*
 * Fills in the shell's hook table; the lambdas stored here do their work later, when a hook is
 * invoked, and reach the markers tabs through the domain tab passed to them.
 */
#include "ui/queries/query/RegisterQueryTabs.h"

#include "app/shell/DomainTab.h"
#include "app/shell/ShellHooks.h"
#include "ui/queries/markers/MarkersTab.h"
#include "ui/queries/query/QueryTab.h"
#include "ui/queries/results/ResultsListDlg.h"
#include "ui/queries/sets/SetsTab.h"

namespace {

template <typename Call>
void ForMarkersTabs(DomainTab& domainTab, Call call) {
    for (BrowserTab* tab : domainTab.SubTabs()) {
        // The cast gives null for a sub-tab of another class, which is skipped.
        if (auto* markers = qobject_cast<MarkersTab*>(tab)) call(*markers);
    }
}

}  // namespace

// Call once per hooks object: a second call would append both handlers again, so one pod opening
// would run LoadMarkerTypes twice.
void RegisterQuerySubTabs(ShellHooks& hooks) {
    hooks.subTabs[102] = SubTabOf<QueryTab>();
    hooks.subTabs[107] = SubTabOf<MarkersTab>();
    hooks.subTabs[109] = SubTabOf<SetsTab>();
    hooks.podOpened.push_back([](DomainTab& domainTab, Pod& pod) {
        ForMarkersTabs(domainTab, [&pod](MarkersTab& markers) { markers.LoadMarkerTypes(&pod); });
    });
    // The Create Time Marker button follows the current pod's logging switch.
    hooks.monitorPerformanceShown.push_back([](DomainTab& domainTab, bool on) {
        ForMarkersTabs(domainTab, [on](MarkersTab& markers) { markers.EnableCreateButton(on); });
    });
}

void RegisterQueryTabs(ShellHooks& hooks) {
    RegisterQuerySubTabs(hooks);
    hooks.showResultsList = [](QWidget* owner, Domain* domain, const std::vector<VorletRecord>& records,
                               const QString& title) {
        // The dialog takes pointers to a mutable row vector and a domain slot, so it gets local
        // copies; exec() blocks, which keeps them alive while it is open.
        std::vector<VorletRecord> rows = records;
        Domain* slot = domain;
        ResultsListDlg dialog(qobject_cast<DomainTab*>(owner), &slot, &rows, title, owner);
        dialog.exec();
    };
}
