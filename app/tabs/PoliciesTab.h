#pragma once
// The Policies sub-tab: the six policy kinds beside a page for each. Policies are not kept
// yet, so the tab reads nothing from the pod and looks the same for every pod.

#include <array>

#include "app/shell/BrowserTab.h"

class PolicyPage;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QStackedWidget;

class PoliciesTab : public BrowserTab {
    Q_OBJECT
public:
    PoliciesTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* progress,
                DomainTab* parent);

    void OnTabActivated(int) override {}

    QListWidget* Categories() const { return listWidget_PolicyCategories; }
    QStackedWidget* Pages() const { return stackedWidget_PolicyPages; }

public Q_SLOTS:
    void changePolicyPage(QListWidgetItem* current, QListWidgetItem* previous);

private:
    QSplitter* splitter = nullptr;
    QListWidget* listWidget_PolicyCategories = nullptr;
    QStackedWidget* stackedWidget_PolicyPages = nullptr;
};
