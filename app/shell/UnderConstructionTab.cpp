/*
 * Fills a sub-tab with one centred label as its only page, so a kind without tools still opens;
 * the page's Qt parents own and delete it.
 */
#include "app/shell/UnderConstructionTab.h"

#include <QLabel>

UnderConstructionTab::UnderConstructionTab(Domain** currentDomainSlot, VorletBrowser* mainWindow,
                                           ProgressControls* controls, QWidget* parent)
    : BrowserTab(currentDomainSlot, mainWindow, controls, parent) {
    auto* page = new QLabel(QStringLiteral("Under Construction"), this);
    page->setObjectName(QStringLiteral("label_UnderConstruction"));
    page->setAlignment(Qt::AlignCenter);
    addTab(page, QStringLiteral("Under Construction"));
}
