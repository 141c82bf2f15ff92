#pragma once
// The definitions tree of the databases tab: the table definitions of the chosen database
// and the actions on them (edit, rename, delete, export to JSON, clone, and clone, copy or
// move to another pod). GUI thread only.

#include <QString>
#include <functional>
#include <vector>

#include "engine/values/VorletId.h"

class DatabasesTab;
class QTreeWidgetItem;

class DefinitionList {
public:
    explicit DefinitionList(DatabasesTab& tab);

    void RefreshDefinitionList();
    void AddDefinitionItem(VorletID definition);
    QString GetJsonRoot(VorletID object);
    void SetJsonRoot(VorletID object, const QString& root);
    void EditDefinition(VorletID definition);
    void OnTableDefinitionsItemDoubleClicked(QTreeWidgetItem* item, int column);
    std::function<void()> ActionHandler(const QString& name);

    void EditSelected();
    void RenameDefinition();
    void DeleteDefinition();
    void ExportDefinitionToJson();
    void CloneDefinition();
    void CloneDefinitionTo();
    void CopyDefinitionTo();
    void MoveDefinitionTo();

private:
    std::vector<QTreeWidgetItem*> SelectedOrSay(const QString& title);
    void TransferSelected(int mode, const QString& title, const QString& doneText);

    DatabasesTab& tab;
};
