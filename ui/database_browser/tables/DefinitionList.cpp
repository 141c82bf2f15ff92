/*
 * Fills the definitions tree from the members of the tab's current database and runs the menu
 * actions on the selected rows. ActionHandler turns an action name into a call of the matching
 * method, which gets its items from SelectedOrSay and the object IDs from the items. Edit, rename,
 * delete and the transfers end by rebuilding the tree, which frees its items, so item pointers
 * must not be used after that. The pod is asked from the tab at the time of each action, and an
 * action without a pod changes nothing.
 */
#include "ui/database_browser/tables/DefinitionList.h"

#include <QTreeWidget>
#include <memory>

#include "app/common/FileDialog.h"
#include "app/common/GetStringDlg.h"
#include "app/common/MessageBox.h"
#include "app/common/UnreadTagsBox.h"
#include "app/config/ConfigTables.h"
#include "engine/platform/Status.h"
#include "engine/database/TableDefinition.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/ValueList.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_dialogs/definitions/CloneNameDlg.h"
#include "ui/database_dialogs/definitions/EditDBDefinitionDlg.h"

namespace {

constexpr uint16_t kSchemaType = 64;
constexpr uint16_t kDefinitionSubtype = 8;

void Inform(DatabasesTab& tab, const QString& title, const QString& text) {
    Ui::ShowMessageBox(&tab, title, text, QMessageBox::Information);
}

}  // namespace

DefinitionList::DefinitionList(DatabasesTab& tab) : tab(tab) {}

// An empty selection is reported under the given title and comes back as an empty vector, so
// callers just return. The tree owns the items; the pointers hold until it is next cleared.
std::vector<QTreeWidgetItem*> DefinitionList::SelectedOrSay(const QString& title) {
    const QList<QTreeWidgetItem*> selected = tab.DefinitionsTree()->selectedItems();
    if (selected.isEmpty()) Inform(tab, title, BrowserTab::kNothingSelected);
    return std::vector<QTreeWidgetItem*>(selected.begin(), selected.end());
}

void DefinitionList::RefreshDefinitionList() {
    // Clearing comes before the pod test, so a tab without a pod shows an empty tree and not the
    // rows of the previous one.
    tab.DefinitionsTree()->clear();
    Pod* pod = tab.TabPod();
    if (!pod) return;
    std::vector<VorletRecord> members;
    pod->GetSetRecords(tab.CurrentDatabase(), members);
    for (const VorletRecord& member : members) {
        // The set may hold members of other kinds; type and subtype must both match for a row.
        if (member.type == kSchemaType && member.subtype == kDefinitionSubtype) AddDefinitionItem(member.id);
    }
}

void DefinitionList::AddDefinitionItem(VorletID definition) {
    Pod* pod = tab.TabPod();
    if (!pod || definition == 0) return;
    Database::TableDefinition loaded(definition, pod);
    // An ID of 0 after loading is taken as a failed load, and no row is made for it.
    if (loaded.GetId() == 0) return;
    std::vector<ColumnRecord> columns;
    loaded.GetColumns(&columns);
    std::string description;
    loaded.GetDescription(&description, 50);
    auto* item = new QTreeWidgetItem(tab.DefinitionsTree());
    // The asterisk marks a definition with a primary key: "Orders" is shown as "Orders*". It is
    // part of the row's text but not of the name, so RenameDefinition has to strip it before
    // offering the old name.
    item->setText(0, QString::fromStdString(loaded.Name()) +
                         (loaded.PrimaryKeyColumn() != 0 ? QStringLiteral("*") : QString()));
    item->setText(1, QString::number(columns.size()));
    item->setText(2, GetJsonRoot(definition));
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(definition));
    item->setIcon(0, QIcon(QStringLiteral(":/VorletBrowser/Resources/target.png")));
    item->setToolTip(0, QString::fromStdString(description));
}

QString DefinitionList::GetJsonRoot(VorletID object) {
    Pod* pod = tab.TabPod();
    if (!pod) return QString();
    std::vector<std::unique_ptr<ValueList>> tags;
    pod->GetVorletTags(object, tags);
    QString root;
    for (const auto& list : tags) {
        // Tags are matched by the low 32 bits of their ID, whatever the upper half holds: for tag
        // number 7, both 0x7 and 0x500000007 match.
        if ((list->id & 0xFFFFFFFFu) != Vorlet::kJsonRootTagNumber) continue;
        for (const auto& value : list->values) {
            // A later value overwrites an earlier one, so the last non-null value of the matching
            // tags is returned, or an empty string without one.
            if (value) root = QString::fromStdString(value->ToText(nullptr));
        }
    }
    return root;
}

void DefinitionList::SetJsonRoot(VorletID object, const QString& root) {
    Pod* pod = tab.TabPod();
    if (!pod) return;
    std::unique_ptr<Vorlet::Vorlet> opened = pod->GetVorlet(object, 0, 0);
    if (!opened) return;
    // The list needs the full key of the tag, which the pod supplies for the bare tag number.
    const uint64_t key = pod->GetTagDefinition(Vorlet::kJsonRootTagNumber);
    ValueList list(&key);
    list.values.push_back(std::make_unique<Value>(Value::FromText(root.toStdString(), DataType::STRING)));
    opened->AddTag(&list, false);
}

// With ID 0 the dialog starts without a definition and hands over the one it created; otherwise it
// works on the loaded object. The tree is not rebuilt here, so callers refresh it afterwards.
void DefinitionList::EditDefinition(VorletID definition) {
    Pod* pod = tab.TabPod();
    if (!pod) return;
    std::unique_ptr<Database::TableDefinition> loaded;
    if (definition != 0) {
        loaded = std::make_unique<Database::TableDefinition>(definition, pod);
        if (loaded->GetId() == 0) return;
    }
    EditDBDefinitionDlg dialog(pod, tab.DataTypeNames(), loaded.get(), false, &tab);
    if (dialog.exec() != QDialog::Accepted) return;
    std::unique_ptr<Database::TableDefinition> created = dialog.TakeCreatedDefinition();
    // Borrowed from whichever of the two owners is set. Both live to the end of the method.
    Database::TableDefinition* edited = loaded ? loaded.get() : created.get();
    if (!edited) return;
    if (!edited->Save(pod)) {
        Ui::ShowMessageBox(&tab, QStringLiteral("Edit"), QString::fromStdString(edited->LastFailure().Message()),
                           QMessageBox::Warning);
        return;
    }
    // Reached only after a successful save, so a definition that failed to save is not listed in
    // the database. An existing one is not added again.
    if (definition == 0) tab.Services().AddToCurrentDatabase(edited->GetId());
}

void DefinitionList::OnTableDefinitionsItemDoubleClicked(QTreeWidgetItem* item, int) {
    EditDefinition(TabServices::ItemObjectId(item));
    // Runs after Cancel as well, and frees the clicked item; its ID was read before.
    RefreshDefinitionList();
}

std::function<void()> DefinitionList::ActionHandler(const QString& name) {
    static const std::pair<const char*, void (DefinitionList::*)()> kHandlers[] = {
        {"actionEdit_Definition", &DefinitionList::EditSelected},
        {"actionRename_Definition", &DefinitionList::RenameDefinition},
        {"actionDelete_Definition", &DefinitionList::DeleteDefinition},
        {"actionExport_Definition_To_Json", &DefinitionList::ExportDefinitionToJson},
        {"actionClone_Definition", &DefinitionList::CloneDefinition},
        {"actionClone_Definition_To", &DefinitionList::CloneDefinitionTo},
        {"actionCopy_Definition_To", &DefinitionList::CopyDefinitionTo},
        {"actionMove_Definition_To", &DefinitionList::MoveDefinitionTo},
    };
    for (const auto& entry : kHandlers) {
        // The returned function keeps a pointer to this list and must not be called after the list
        // is gone. An unknown name gives an empty function, which has to be tested before a call.
        if (name == QLatin1String(entry.first)) return [this, handler = entry.second] { (this->*handler)(); };
    }
    return {};
}

void DefinitionList::EditSelected() {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(QStringLiteral("Edit"));
    if (items.empty()) return;
    // The IDs are copied out first because each dialog runs its own event loop, in which the tree
    // may be rebuilt and the items freed.
    std::vector<VorletID> ids;
    for (QTreeWidgetItem* item : items) ids.push_back(TabServices::ItemObjectId(item));
    for (VorletID id : ids) EditDefinition(id);
    RefreshDefinitionList();
}

void DefinitionList::RenameDefinition() {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(QStringLiteral("Rename"));
    Pod* pod = tab.TabPod();
    if (items.empty() || !pod) return;
    std::vector<std::pair<VorletID, QString>> targets;
    for (QTreeWidgetItem* item : items)
        targets.emplace_back(TabServices::ItemObjectId(item), item->text(0).remove(QLatin1Char('*')));
    for (const auto& target : targets) {
        GetStringDlg dialog(QStringLiteral("Rename definition: ") + target.second, QStringLiteral("New Name:"),
                            target.second, &tab);
        // Cancel skips this one definition; the dialogs for the remaining ones still come up.
        if (dialog.exec() != QDialog::Accepted) continue;
        // A new status for each target keeps the failure of one rename from being reported again
        // for the next.
        Platform::Status why;
        pod->SetVorletName(target.first, dialog.GetString().toStdString(), false, &why);
        Ui::RefuseUnreadTags(&tab, QStringLiteral("Rename"), why);
    }
    RefreshDefinitionList();
}

void DefinitionList::DeleteDefinition() {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(QStringLiteral("Delete"));
    if (items.empty()) return;
    if (Ui::ShowMessageBox(&tab, QStringLiteral("Delete"), QStringLiteral("Delete all selected items?"),
                           QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    Pod* pod = tab.TabPod();
    if (!pod) return;
    std::vector<VorletID> ids;
    for (QTreeWidgetItem* item : items) ids.push_back(TabServices::ItemObjectId(item));
    for (VorletID id : ids) {
        // A definition that stays in the pod stays in the database too.
        if (pod->DeleteVorlet(id, false)) tab.Services().RemoveFromCurrentDatabase(id);
    }
    RefreshDefinitionList();
}

void DefinitionList::ExportDefinitionToJson() {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(QStringLiteral("Export"));
    Pod* pod = tab.TabPod();
    if (items.empty() || !pod) return;
    // Cancel gives an empty list or an empty first entry; both end the export before anything is
    // written.
    const QStringList chosen = Ui::ChooseFile(&tab, Ui::FileDialogKind::SaveFile, QStringLiteral("Export to File"),
                                              QStringLiteral("TableDef.json"), QStringLiteral("Json files (*.json)"));
    if (chosen.isEmpty() || chosen.front().isEmpty()) return;
    const QString file = chosen.front();
    std::vector<VorletID> ids;
    for (QTreeWidgetItem* item : items) ids.push_back(TabServices::ItemObjectId(item));
    // The message shows the count returned by the export, not the number of selected rows.
    const int count = SaveTableDefinitionsJson(file, ids, pod);
    Inform(tab, QStringLiteral("Export Table Definition(s)"), QStringLiteral("Exported %1 Definitions.").arg(count));
}

void DefinitionList::CloneDefinition() {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(QStringLiteral("Clone"));
    Pod* pod = tab.TabPod();
    if (items.empty() || !pod) return;
    std::vector<VorletID> ids;
    for (QTreeWidgetItem* item : items) ids.push_back(TabServices::ItemObjectId(item));
    for (VorletID id : ids) {
        Database::TableDefinition definition(id, pod);
        if (definition.GetId() == 0) continue;
        QString name;
        {
            // The dialog lives in its own block, so it is gone before the copy is made and only
            // the name is kept.
            CloneVorletDlg dialog(QString::fromStdString(definition.Name()), &tab);
            if (dialog.exec() != QDialog::Accepted) continue;
            name = dialog.GetCloneName();
        }
        const VorletID copy = definition.CloneVorlet();
        if (copy == 0) continue;
        Platform::Status why;
        pod->SetVorletName(copy, name.toStdString(), false, &why);
        Ui::RefuseUnreadTags(&tab, QStringLiteral("Clone"), why);
        // The row takes its name from the pod, so the new name must be set before this call.
        // Adding one row instead of rebuilding the tree leaves the other rows and the selection in
        // place.
        AddDefinitionItem(copy);
        tab.Services().AddToCurrentDatabase(copy);
    }
}

// The mode is cast straight to TabServices::Transfer, so the numbers passed by the three callers
// below (0 move, 1 copy, 2 clone) must stay in step with that enum. The text needs a %1 for the
// count: 3 transferred items give "3 Items moved."
void DefinitionList::TransferSelected(int mode, const QString& title, const QString& doneText) {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(title);
    if (items.empty()) return;
    const int32_t count =
        tab.Services().TransferItems(items, static_cast<TabServices::Transfer>(mode), tab.CurrentDatabase());
    // A move can take rows away, so the tree is read again; the pointers in items are invalid from
    // here on.
    RefreshDefinitionList();
    Inform(tab, title, doneText.arg(count));
}

void DefinitionList::CloneDefinitionTo() {
    TransferSelected(2, QStringLiteral("Clone"), QStringLiteral("%1 Items cloned."));
}
void DefinitionList::CopyDefinitionTo() {
    TransferSelected(1, QStringLiteral("Copy"), QStringLiteral("%1 Items copied."));
}
void DefinitionList::MoveDefinitionTo() {
    TransferSelected(0, QStringLiteral("Move"), QStringLiteral("%1 Items moved."));
}
