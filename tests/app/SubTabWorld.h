#pragma once
// A main window on one memory pod whose profile lists only the given sub-tabs, and the
// sub-tab under test found at its position in the domain tab's sub-tab table.

#include <QSettings>
#include <QStringList>
#include <QTabWidget>
#include <functional>
#include <memory>

#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include "ShellFixture.h"

template <typename Tab>
class SubTabWorld {
public:
    // labels: the "End User" list in order. registerHooks, when given, registers the higher
    // folders' hooks before the window builds its sub-tabs.
    SubTabWorld(const QStringList& labels, int position,
                const std::function<void(ShellHooks&)>& registerHooks = {})
        : position(position) {
        {
            QSettings settings(AppPaths::SettingsFile(QStringLiteral("TabLists")), QSettings::IniFormat);
            settings.setValue(QStringLiteral("CurrentProfile"), QStringLiteral("Viewer"));
            settings.beginWriteArray(QStringLiteral("End User"));
            for (int i = 0; i < labels.size(); ++i) {
                settings.setArrayIndex(i);
                settings.setValue(QStringLiteral("label"), labels[i]);
            }
            settings.endArray();
        }
        if (registerHooks) registerHooks(Hooks());
        list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                             world.FilePod(QStringLiteral("Mem"), QString(), 1, QStringLiteral("MEMORY")));
        window = std::make_unique<VorletBrowser>(QStringList{list}, &valid);
    }

    bool Start() {
        if (!window->Start()) return false;
        domainTab = window->CurrentDomainTab();
        tab = domainTab ? qobject_cast<Tab*>(domainTab->SubTab(position)) : nullptr;
        pod = tab ? tab->GetCurrentPod() : nullptr;
        return pod != nullptr;
    }
    // The domain tab tells its sub-tabs which one is current, as on a tab switch.
    void Activate() { domainTab->UpdateTabs(domainTab->FunctionTabs()->currentIndex()); }

    ShellFixture world;
    QString list;
    bool valid = false;
    std::unique_ptr<VorletBrowser> window;
    DomainTab* domainTab = nullptr;
    Tab* tab = nullptr;
    Pod* pod = nullptr;

private:
    int position;
};
