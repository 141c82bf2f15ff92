#pragma once
// The queries tree of the databases tab: the stored queries of the selected tables, run by
// a double click, and the actions on them. Every action works with the table of the tables
// tree's current item. GUI thread only.

#include <QString>
#include <functional>
#include <vector>

class DatabasesTab;
class QTreeWidgetItem;

class QueryList {
public:
    explicit QueryList(DatabasesTab& tab);

    // Lists the queries of every selected table.
    void OnTableItemSelectionChanged();
    void OnQueryItemDoubleClicked(QTreeWidgetItem* item, int column);
    std::function<void()> ActionHandler(const QString& name);

    void EditQuery();
    void DeleteQuery();
    void RenameQuery();
    void CloneQuery();
    void UseAsTemplate();
    void SaveQueryToTable();
    void ExportQueryToFile();
    void CopySqlToClipboard();

private:
    // The selected items; with none, "Nothing selected." under the title and empty.
    std::vector<QTreeWidgetItem*> SelectedOrSay(const QString& title);

    DatabasesTab& tab;
};
