#pragma once
// A main window on one file pod (in the fixture's folder) whose profile shows only the tags
// sub-tab, with this folder's hooks registered as the program registers them. File pods,
// because a values object of a memory pod shows no values once its last handle goes.

#include <QSettings>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"
#include "ShellFixture.h"
#include "ui/tags_values/RegisterTagsValues.h"
#include "ui/tags_values/tags/TagsTab.h"

constexpr int kTagsPosition = 18;  // in the domain tab's sub-tab table

class TagsWorld {
public:
    TagsWorld() {
        {
            QSettings settings(AppPaths::SettingsFile(QStringLiteral("TabLists")), QSettings::IniFormat);
            settings.setValue(QStringLiteral("CurrentProfile"), QStringLiteral("Viewer"));
            settings.beginWriteArray(QStringLiteral("End User"));
            settings.setArrayIndex(0);
            settings.setValue(QStringLiteral("label"), QStringLiteral("Tags"));
            settings.endArray();
        }
        RegisterTagsValues(Hooks());
        Database::DBTable::Register();
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                           world.FilePod(QStringLiteral("Disk"), world.Data(QStringLiteral("tags.pod"))));
        window = std::make_unique<VorletBrowser>(QStringList{list}, &valid);
    }

    bool Start() {
        if (!window->Start()) return false;
        domainTab = window->CurrentDomainTab();
        tab = domainTab ? qobject_cast<TagsTab*>(domainTab->SubTab(kTagsPosition)) : nullptr;
        pod = tab ? tab->GetCurrentPod() : nullptr;
        return pod != nullptr;
    }
    void Activate() { domainTab->UpdateTabs(domainTab->FunctionTabs()->currentIndex()); }

    template <typename T>
    T* Child(const char* name) const {
        return tab->findChild<T*>(QLatin1String(name));
    }

    // A new private link object carrying one value of each given tag.
    VorletID Object(const std::vector<std::pair<uint64_t, Value>>& tags) {
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::Link;
        spec.subtype = LinkSubtypes::Link;
        std::unique_ptr<Vorlet::Vorlet> made = pod->CreateVorlet(spec);
        if (!made) return 0;
        VorletRecord record;
        pod->GetVorletRecord(made->Id(), record);
        for (const auto& tag : tags) {
            ValueList list(&tag.first);
            list.values.push_back(std::make_unique<Value>(tag.second));
            if (pod->AttachTags({record}, {&list}) != 1) return 0;
        }
        return made->Id();
    }

    ShellFixture world;
    bool valid = false;
    std::unique_ptr<VorletBrowser> window;
    DomainTab* domainTab = nullptr;
    TagsTab* tab = nullptr;
    Pod* pod = nullptr;
};
