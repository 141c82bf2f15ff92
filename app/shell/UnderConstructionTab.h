#pragma once
// The page of a sub-tab kind whose tools have not been registered.

#include "app/shell/BrowserTab.h"

class UnderConstructionTab : public BrowserTab {
    Q_OBJECT
public:
    UnderConstructionTab(Domain** currentDomainSlot, VorletBrowser* mainWindow,
                         ProgressControls* controls, QWidget* parent);
    void OnTabActivated(int) override {}
};
