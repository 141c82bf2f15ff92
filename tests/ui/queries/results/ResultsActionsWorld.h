#pragma once
// A main window over two pods of one domain ("Home" first and current, "Away"), and a
// results view over rows of Home as a sub-tab would show them.

#include <QAction>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/Domain.h"
#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/VorletKinds.h"
#include "ShellFixture.h"
#include "ui/queries/results/ResultsListTreeView.h"

class ResultsActionsWorld {
public:
    // kind: "MEMORY" or "FILE".
    explicit ResultsActionsWorld(const QString& kind = QStringLiteral("MEMORY")) {
        const bool file = kind == QLatin1String("FILE");
        const QString list = world.PodList(
            QStringLiteral("list.json"), QStringLiteral("Local"),
            world.FilePod(QStringLiteral("Home"), file ? world.Data(QStringLiteral("h.pod")) : QString(), 1, kind) +
                QLatin1Char(',') +
                world.FilePod(QStringLiteral("Away"), file ? world.Data(QStringLiteral("a.pod")) : QString(), 1,
                              kind));
        window = std::make_unique<VorletBrowser>(QStringList{list}, &valid);
        if (!window->Start()) return;
        tab = window->CurrentDomainTab();
        if (!tab || tab->PodListWidget()->count() != 2) return;
        homeDomain = tab->PodListWidget()->item(0)->data(Qt::UserRole).value<Domain*>();
        Domain* awayDomain = tab->PodListWidget()->item(1)->data(Qt::UserRole).value<Domain*>();
        home = homeDomain ? homeDomain->GetPod() : nullptr;
        away = awayDomain ? awayDomain->GetPod() : nullptr;
        view = std::make_unique<ResultsListTreeView>();
        view->resize(700, 400);
    }
    bool Ready() const { return home && away && view; }

    // A stored object of Home; its record as the object table holds it.
    VorletRecord Make(uint16_t type, uint16_t subtype, VorletClass store = VorletClasses::Private,
                      const std::string& name = std::string()) {
        Vorlet::VorletSpec spec;
        spec.vorletClass = store;
        spec.type = type;
        spec.subtype = subtype;
        spec.name = name;
        std::unique_ptr<Vorlet::Vorlet> made = home->CreateVorlet(spec);
        VorletRecord record;
        if (made) home->GetVorletRecord(made->Id(), record);
        return record;
    }

    // A File object of Home in that category, without content.
    VorletRecord MakeFile(uint16_t category) {
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::File;
        spec.subtype = category;
        auto file = std::make_unique<Vorlet::FileVorlet>(spec);
        VorletRecord record;
        if (home->AddVorlet(file.get(), true, true, true)) home->GetVorletRecord(file->Id(), record);
        return record;
    }

    void Show() { view->SetResults(tab, homeDomain, &rows, nullptr); }

    // Selects the given rows as the user would (ends "Select All").
    void Select(const std::vector<int>& which) {
        QItemSelection selection;
        for (int row : which) selection.select(view->Model()->index(row, 0), view->Model()->index(row, 0));
        view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    void SelectAll() { view->on_actionSelect_All_triggered(); }

    // The context-menu action of that object name, as the user picks it.
    void Trigger(const char* action) {
        QAction* found = view->findChild<QAction*>(QString::fromLatin1(action));
        QVERIFY2(found, action);
        if (found) found->trigger();
    }

    ShellFixture world;
    bool valid = false;
    std::unique_ptr<VorletBrowser> window;
    DomainTab* tab = nullptr;
    Domain* homeDomain = nullptr;
    Pod* home = nullptr;
    Pod* away = nullptr;
    std::unique_ptr<ResultsListTreeView> view;
    std::vector<VorletRecord> rows;
};
