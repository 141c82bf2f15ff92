/*
 * Fills three hooks with lambdas that each build a dialog on the stack and run it modally. The two
 * create hooks copy the entries out only on acceptance; otherwise they return false and leave the
 * caller's output as it was.
 */
#include "app/ShellDialogs.h"

#include "app/CreateDomainDlg.h"
#include "app/CreatePodDlg.h"
#include "app/DomainTab.h"
#include "app/ResultsListDlg.h"
#include "app/ShellHooks.h"

void RegisterShellDialogs(ShellHooks& hooks) {
    hooks.createDomainDialog = [](QWidget* parent, QString* domainName) {
        CreateDomainDlg dialog(parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        *domainName = dialog.DomainName();
        return true;
    };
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
    hooks.showResultsList = [](QWidget* owner, Domain* domain, const std::vector<VorletRecord>& records,
                               const QString& title) {
        // The dialog takes pointers to the rows and to a domain slot, so both are locals that live
        // until exec() returns, and the caller's records stay untouched.
        std::vector<VorletRecord> rows = records;
        Domain* slot = domain;
        ResultsListDlg dialog(qobject_cast<DomainTab*>(owner), &slot, &rows, title, owner);
        dialog.exec();
    };
}
