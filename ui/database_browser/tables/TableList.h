#pragma once
// The tables tree of the databases tab: the tables of the chosen database, opening them,
// running table queries into the active pane, appending dropped files, and the actions on
// whole tables. GUI thread only.

#include <QStringList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/values/Value.h"
#include "engine/values/VorletId.h"

class DatabasesTab;
class DBQuery;
class QTreeWidgetItem;
namespace Database {
class DBResultSet;
class DBTable;
}  // namespace Database
namespace Platform {
class Status;
}
namespace Ui {
class UnreadRun;
}

class TableList {
public:
    explicit TableList(DatabasesTab& tab);

    void onAddTableToList(VorletID table, bool select = false);
    // Rebuilds the tree, keeping the current table current, then lists its queries.
    void onUpdateTableList();
    // The table of that ID in the tab's pod (0: the current item's), left in the pod's table
    // cache; empty when there is none or it does not open, *why (may be null) then naming
    // the read that failed, if one did.
    std::shared_ptr<Database::DBTable> OpenTable(VorletID table, Platform::Status* why = nullptr);
    // As above; a table that did not read is also refused in run's box.
    std::shared_ptr<Database::DBTable> OpenTable(VorletID table, Ui::UnreadRun& run);
    VorletID CurrentTableId() const;
    // A new result set, or null: no table, a cancelled parameter prompt, runs below 1.
    std::unique_ptr<Database::DBResultSet> RunTableQuery(const std::shared_ptr<Database::DBTable>& table,
                                                         DBQuery* query, int runs);
    // Runs the query and lists its result set with the tab, shown in the active pane.
    void RunQueryIntoActivePane(const std::shared_ptr<Database::DBTable>& table, DBQuery* query, int runs);
    void CreateTableQuery(const std::shared_ptr<Database::DBTable>& table,
                          const std::vector<std::pair<int32_t, Value>>* presets);

    void OnTableItemDoubleClicked(QTreeWidgetItem* item, int column);
    void OnDropFilesOntoTableList(QTreeWidgetItem* target, const QStringList& files);

    // The handler of a tree action by object name; empty when this list has none.
    std::function<void()> ActionHandler(const QString& name);

    void CreateQuery();
    void AddQueryFromTemplate();
    void PerformSelectAllQuery();
    void InsertTableRows();
    void RenameTable();
    void DeleteTables();
    void AddTableToDatabase();
    void ShowProperties();

private:
    std::vector<QTreeWidgetItem*> SelectedItems() const;
    // The item's rows, as a double click shows them.
    void QueryTable(QTreeWidgetItem* item, Ui::UnreadRun& run);
    // The name shown, without the primary-key mark.
    static QString PlainName(const QTreeWidgetItem* item);

    DatabasesTab& tab;
};
