#include "ui/database_browser/tab/RegisterDatabaseBrowser.h"

#include "app/shell/DomainTab.h"
#include "app/shell/ShellHooks.h"
#include "ui/database_browser/tab/DatabasesTab.h"

namespace {

// The databases tab of the domain tab, when its profile shows one.
DatabasesTab* DatabasesTabOf(DomainTab& domainTab) {
    for (size_t position = 0; position < kSubTabTable.size(); ++position) {
        if (kSubTabTable[position].tabID == DatabasesTab::kTabId)
            return qobject_cast<DatabasesTab*>(domainTab.SubTab(static_cast<int>(position)));
    }
    return nullptr;
}

}  // namespace

void RegisterDatabaseBrowser(ShellHooks& hooks) {
    hooks.subTabs[DatabasesTab::kTabId] = SubTabOf<DatabasesTab>();
    hooks.podOpened.push_back([](DomainTab& domainTab, Pod&) {
        if (DatabasesTab* tab = DatabasesTabOf(domainTab)) tab->InitializeViews();
    });
}
