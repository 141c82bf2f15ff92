/*
 * Fills the hook table with dialog openers, sub-tab factories and the import function. Nothing is
 * opened or built at registration; that happens when the shell calls a hook. Each assignment
 * replaces what the hook held before, so a later registration wins.
 */
#include "app/shell/RegisterShell.h"

#include "app/config/ConfigImport.h"
#include "app/pods/CreateDomainDlg.h"
#include "app/pods/CreatePodDlg.h"
#include "app/shell/PlaceholderTabs.h"
#include "app/shell/ShellHooks.h"
#include "app/tabs/LogsTab.h"
#include "app/tabs/PoliciesTab.h"
#include "app/tabs/StatusTab.h"
#include "app/tabs/SyncTab.h"

void RegisterShellDialogs(ShellHooks& hooks) {
    // The dialog lives on the stack and ends with the call, so its answer is copied out first. On
    // cancel the function returns before writing, and *domainName keeps its old value.
    hooks.createDomainDialog = [](QWidget* parent, QString* domainName) {
        CreateDomainDlg dialog(parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        *domainName = dialog.DomainName();
        return true;
    };
    // The request is filled in only after OK; a cancelled dialog leaves all its fields as the
    // caller set them.
    hooks.createPodDialog = [](QWidget* parent, NewPodRequest* request) {
        CreatePodDlg dialog(parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        request->name = dialog.Name();
        request->path = dialog.Path();
        request->type = static_cast<int32_t>(dialog.Kind());
        request->sizeInGB = dialog.SizeInGB();
        request->loadConfig = dialog.AutoPopulate();
        return true;
    };
}

// The keys are tab IDs, not positions in the tab bar, and each must match the ID under which the
// shell looks up that kind.
void RegisterShellSubTabs(ShellHooks& hooks) {
    hooks.subTabs[103] = SubTabOf<StatusTab>();
    hooks.subTabs[104] = SubTabOf<SyncTab>();
    hooks.subTabs[108] = SubTabOf<PoliciesTab>();
    hooks.subTabs[110] = SubTabOf<LogsTab>();
    hooks.subTabs[112] = SubTabOf<ActivatorsTab>();
    hooks.subTabs[113] = SubTabOf<ConfigurationsTab>();
    hooks.subTabs[114] = SubTabOf<LinksTab>();
    hooks.subTabs[115] = SubTabOf<ReferencesTab>();
    hooks.subTabs[116] = SubTabOf<LocksTab>();
    hooks.subTabs[117] = SubTabOf<CatalogsTab>();
}

void RegisterShell(ShellHooks& hooks) {
    RegisterShellDialogs(hooks);
    RegisterShellSubTabs(hooks);
    hooks.importConfig = ImportConfigFolder;
}
