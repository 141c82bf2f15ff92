#pragma once
// The databases tab on pods of chosen kinds, with the first pod shown, and small helpers
// over its lists.

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "BoxScript.h"
#include "FixtureTables.h"
#include "SubTabWorld.h"
#include "engine/database/DBQuery.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/result_grid/DBQueryTreeView.h"

namespace TablesWorld {

constexpr int kDatabasesPosition = 7;
using World = SubTabWorld<DatabasesTab>;

// kinds: one pod kind ("FILE", "FOLDER", "MEMORY") per pod, named Pod0, Pod1, ...
inline bool StartOnPods(World& w, const QStringList& kinds) {
    w.window.reset();
    QStringList entries;
    for (int p = 0; p < kinds.size(); ++p) {
        const QString name = QStringLiteral("Pod%1").arg(p);
        const QString path = w.world.folder.filePath(name + (kinds[p] == QLatin1String("FILE") ? ".pod" : ""));
        entries.append(w.world.FilePod(name, path, 1, kinds[p]));
    }
    w.list = w.world.PodList(QStringLiteral("pods.json"), QStringLiteral("Local"), entries.join(QLatin1Char(',')));
    w.window = std::make_unique<VorletBrowser>(QStringList{w.list}, &w.valid);
    if (!w.Start()) return false;
    w.Activate();
    return w.tab->TabPod() == w.pod;
}

inline bool StartOnFilePods(World& w, int pods) {
    QStringList kinds;
    for (int p = 0; p < pods; ++p) kinds.append(QStringLiteral("FILE"));
    return StartOnPods(w, kinds);
}

// The tab on the test world's own pod with the fixture table made (not listed), its first
// pane and the boxes it shows. Result sets reach the tab as the user makes them: a double
// click on a table, or on a stored query of it.
struct FixtureWorld {
    World w{{QStringLiteral("Databases")}, kDatabasesPosition};
    std::shared_ptr<Database::DBTable> table;

    bool Start() {
        if (!w.Start()) return false;
        w.Activate();
        table = FixtureTables::MakeFixture(*w.pod);
        return table != nullptr;
    }
    DatabasesTab& Tab() { return *w.tab; }
    DBQueryTreeView& Pane() { return *w.tab->Pane(0); }
    BoxScript& Boxes() { return w.world.boxes; }
    // The table's item in the tables tree, made current and selected (the user's click).
    // A table made by the world joins the current database first, as a fixture.
    QTreeWidgetItem* ClickTable(const std::shared_ptr<Database::DBTable>& shown);
    // The user's double click on the table: its select-all set is listed and shown in the
    // active pane. The new set; null when none was listed.
    Database::DBResultSet* OpenTable(const std::shared_ptr<Database::DBTable>& shown);
    // A stored query of the table named name, shaped by shape (a fixture), run by the user's
    // double click in the queries tree. The new set; null when none was listed.
    Database::DBResultSet* RunStoredQuery(const std::shared_ptr<Database::DBTable>& source, const std::string& name,
                                          const std::function<void(DBQuery&)>& shape);
    void Select(int row, int column) {
        Pane().selectionModel()->select(Pane().model()->index(row, column), QItemSelectionModel::Select);
    }

private:
    // The set the last run listed, when the list grew by one since before.
    Database::DBResultSet* NewSet(size_t before) const {
        const auto& sets = w.tab->ResultSets();
        return sets.size() == before + 1 ? sets.back().get() : nullptr;
    }
};

// The fixture table, joined to the tab's current database and list.
inline std::shared_ptr<Database::DBTable> ListedFixture(World& w) {
    auto table = FixtureTables::MakeFixture(*w.pod);
    if (!table) return nullptr;
    table->Flush(false);  // the list reads the stored row count
    w.tab->Services().AddToCurrentDatabase(table->TableObjectId());
    w.tab->onUpdateTableList();
    return table;
}

// The item of that object in the tree, made current and selected; null when not listed.
inline QTreeWidgetItem* SelectItem(QTreeWidget* tree, VorletID id) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (TabServices::ItemObjectId(item) == id) {
            tree->setCurrentItem(item);
            item->setSelected(true);
            return item;
        }
    }
    return nullptr;
}

inline QTreeWidgetItem* SelectTable(DatabasesTab* tab, VorletID id) { return SelectItem(tab->TablesTree(), id); }

inline std::vector<uint64_t> DatabaseMembers(Pod* pod, VorletID database) {
    std::vector<VorletRecord> records;
    pod->GetSetRecords(database, records);
    std::vector<uint64_t> ids;
    for (const VorletRecord& record : records) ids.push_back(record.id);
    return ids;
}

inline bool Holds(const std::vector<uint64_t>& ids, uint64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

inline QStringList ItemTexts(QTreeWidget* tree) {
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) texts.append(tree->topLevelItem(i)->text(0));
    return texts;
}

// Plays the user's part in every T that shows while it lives, and counts them.
template <typename T>
class AnswerEvery {
public:
    explicit AnswerEvery(std::function<void(T*)> step) : step(std::move(step)) {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!dialog || busy) return;
            busy = true;
            ++count;
            this->step(dialog);
            if (dialog->isVisible()) dialog->reject();
            busy = false;
        });
        timer.start(10);
    }
    int count = 0;

private:
    std::function<void(T*)> step;
    QTimer timer;
    bool busy = false;
};

inline QTreeWidgetItem* FixtureWorld::ClickTable(const std::shared_ptr<Database::DBTable>& shown) {
    if (!shown) return nullptr;
    const VorletID id = shown->TableObjectId();
    if (!Holds(DatabaseMembers(w.pod, w.tab->CurrentDatabase()), id)) {
        shown->Flush(false);  // the list reads the stored row count
        w.tab->Services().AddToCurrentDatabase(id);
        w.tab->onUpdateTableList();
    }
    w.tab->TablesTree()->clearSelection();
    return SelectTable(w.tab, id);
}

inline Database::DBResultSet* FixtureWorld::OpenTable(const std::shared_ptr<Database::DBTable>& shown) {
    QTreeWidgetItem* item = ClickTable(shown);
    if (!item) return nullptr;
    const size_t before = w.tab->ResultSets().size();
    Q_EMIT w.tab->TablesTree()->itemDoubleClicked(item, 0);
    return NewSet(before);
}

inline Database::DBResultSet* FixtureWorld::RunStoredQuery(const std::shared_ptr<Database::DBTable>& source,
                                                           const std::string& name,
                                                           const std::function<void(DBQuery&)>& shape) {
    if (!source) return nullptr;
    {
        DBQuery query(w.pod, source->TableObjectId(), {}, 0);
        query.SetName(name, false);
        if (shape) shape(query);
        if (!source->AddQuery(query.GetQueryId())) return nullptr;
    }
    if (!ClickTable(source)) return nullptr;
    QTreeWidget* queries = w.tab->QueriesTree();
    for (int i = queries->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = queries->topLevelItem(i);
        if (item->text(0) != QString::fromStdString(name)) continue;
        const size_t before = w.tab->ResultSets().size();
        Q_EMIT queries->itemDoubleClicked(item, 0);
        return NewSet(before);
    }
    return nullptr;
}


}  // namespace TablesWorld
