/*
 * Fills the connectors tree of a database tab and carries out the commands on it. A top-level item
 * stands for a RemoteDBQuery set in the current database, which leads to one connector; its
 * children are the DBQuery views among its members. Menu names reach the commands through
 * ActionHandler. Rebuilding the tree deletes its items, so commands that refresh between targets
 * copy the object ids out first. LoadConnectionParams supplies the login for a connection, and its
 * callers wipe the password afterwards. RunView fetches a view's remote rows into a new or chosen
 * table.
 */
#include "ui/database_browser/connectors/ConnectorList.h"

#include <QApplication>
#include <QClipboard>
#include <QTreeWidget>
#include <memory>
#include <optional>

#include "app/common/CreateValueDlg.h"
#include "app/common/FileDialog.h"
#include "app/common/GetStringDlg.h"
#include "app/common/MessageBox.h"
#include "app/common/UnreadRowsBox.h"
#include "app/config/ConfigTables.h"
#include "engine/database/DBQuery.h"
#include "engine/database/DBTable.h"
#include "engine/objects/ConnectorVorlet.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/platform/Status.h"
#include "engine/values/VorletKinds.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_dialogs/connectors/CloneConnectorDlg.h"
#include "ui/database_dialogs/connectors/ConnectionParams.h"
#include "ui/database_dialogs/connectors/ConnectorPasswordKey.h"
#include "ui/database_dialogs/connectors/ConnectorRecord.h"
#include "ui/database_dialogs/connectors/DBConnectorDlg.h"
#include "ui/database_dialogs/connectors/DBPasswordDlg.h"
#include "ui/database_dialogs/connectors/RemoteDbConnection.h"
#include "ui/database_dialogs/connectors/RemoteStatement.h"
#include "ui/database_dialogs/connectors/RemoteTableSelectorDlg.h"
#include "ui/database_dialogs/definitions/CloneNameDlg.h"
#include "ui/database_dialogs/query_builder/CreateDBQueryDlg.h"

namespace {

const QString kEntryIcon = QStringLiteral(":/VorletBrowser/Resources/icon_yellow.bmp");
const QString kViewIcon = QStringLiteral(":/VorletBrowser/Resources/icon_purple.bmp");

// Entries and views are both of type Set, so the subtype has to be compared as well to tell them
// apart.
bool IsEntry(uint16_t type, uint16_t subtype) {
    return type == VorletTypes::Set && subtype == SetSubtypes::RemoteDBQuery;
}
bool IsView(uint16_t type, uint16_t subtype) { return type == VorletTypes::Set && subtype == SetSubtypes::DBQuery; }

void Inform(DatabasesTab& tab, const QString& title, const QString& text) {
    Ui::ShowMessageBox(&tab, title, text, QMessageBox::Information);
}

// Returns null when the pod gives no object or one of another class. Ownership moves in two steps:
// the cast is checked while the first pointer still owns the object, so a failed cast frees it,
// and release comes only after success, so it is never owned twice.
std::unique_ptr<Vorlet::RemoteDBQueryVorlet> OpenEntry(Pod* pod, VorletID id) {
    std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(id, VorletTypes::Set, SetSubtypes::RemoteDBQuery);
    auto* entry = dynamic_cast<Vorlet::RemoteDBQueryVorlet*>(object.get());
    if (!entry) return nullptr;
    object.release();
    return std::unique_ptr<Vorlet::RemoteDBQueryVorlet>(entry);
}

// Hands ownership over in the same way as OpenEntry. Callers take null to mean that there are no
// settings to read.
std::unique_ptr<Vorlet::ConnectorVorlet> OpenConnector(Pod* pod, VorletID id) {
    std::unique_ptr<Vorlet::Vorlet> object =
        pod->GetVorlet(id, VorletTypes::Connector, ConnectorSubtypes::DatabaseConnector);
    auto* connector = dynamic_cast<Vorlet::ConnectorVorlet*>(object.get());
    if (!connector) return nullptr;
    object.release();
    return std::unique_ptr<Vorlet::ConnectorVorlet>(connector);
}

// The view members of an entry, in member order.
std::vector<VorletID> ViewsOf(Pod* pod, VorletID entry) {
    std::vector<VorletRecord> members;
    pod->GetSetRecords(entry, members);
    // The ids are collected into a list of their own, so a caller may remove members from the
    // entry while walking the result, as CloneConnector does.
    std::vector<VorletID> views;
    for (const VorletRecord& member : members) {
        if (IsView(member.type, member.subtype)) views.push_back(member.id);
    }
    return views;
}

// The view's columns as a new table takes them: the selection in SELECT order, else all.
std::vector<ColumnRecord> TargetColumns(const DBQuery& query) {
    const std::vector<ColumnRecord>& all = query.Columns();
    if (query.Selection().empty()) return all;
    std::vector<ColumnRecord> chosen;
    // With columns 1, 2, 3 and the selection {3, 1} the result is column 3, then column 1. A
    // number without a matching column is left out, so the result can be shorter than the
    // selection.
    for (int number : query.Selection()) {
        for (const ColumnRecord& column : all) {
            if (static_cast<int>(column.number) == number) {
                chosen.push_back(column);
                break;
            }
        }
    }
    return chosen;
}

}  // namespace

ConnectorList::ConnectorList(DatabasesTab& tab) : tab(tab) {}

ConnectorList::~ConnectorList() = default;

// Shows a box when nothing is selected and then returns an empty list, so callers need no message
// of their own. The pointers belong to the tree and are dead after the next RefreshConnectorList.
std::vector<QTreeWidgetItem*> ConnectorList::SelectedOrSay(const QString& title) {
    const QList<QTreeWidgetItem*> selected = tab.ConnectorsTree()->selectedItems();
    if (selected.isEmpty()) Inform(tab, title, BrowserTab::kNothingSelected);
    return std::vector<QTreeWidgetItem*>(selected.begin(), selected.end());
}

void ConnectorList::RefreshConnectorList() {
    // Clearing comes before the pod check, so a tab without a pod ends up with an empty tree
    // instead of stale items. It deletes the items, and any pointer to one kept by a caller
    // dangles from here on.
    tab.ConnectorsTree()->clear();
    Pod* pod = tab.TabPod();
    if (!pod) return;
    std::vector<VorletRecord> members;
    pod->GetSetRecords(tab.CurrentDatabase(), members);
    for (const VorletRecord& member : members) {
        if (IsEntry(member.type, member.subtype)) AddConnectorItem(member.id);
    }
}

// An entry that cannot be opened gets no item. One whose connector or settings cannot be read is
// still listed, with an empty tool tip, so the user can still select it.
void ConnectorList::AddConnectorItem(VorletID entryId) {
    Pod* pod = tab.TabPod();
    if (!pod) return;
    std::unique_ptr<Vorlet::RemoteDBQueryVorlet> entry = OpenEntry(pod, entryId);
    if (!entry) return;
    QString toolTip;
    if (std::unique_ptr<Vorlet::ConnectorVorlet> connector = OpenConnector(pod, entry->GetConnector())) {
        ConnectorRecordBytes record{};
        // No key: the tool tip needs no password, so none is read.
        if (connector->GetSettings(record.data())) {
            const ConnectorFields fields = FieldsOfRecord(record);
            // All three at once, so a "%2" inside a name stays text.
            toolTip = QStringLiteral("Connecting to database %1 on %2 as %3")
                          .arg(fields.databaseName, fields.hostName, fields.userName);
        }
    }
    auto* item = new QTreeWidgetItem(tab.ConnectorsTree());
    item->setText(0, QString::fromStdString(entry->GetName()));
    item->setIcon(0, QIcon(kEntryIcon));
    item->setToolTip(0, toolTip);
    // Keeps the object id with the item, because the text is just a name and two entries may share
    // one.
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(entryId));
    AddViewItems(entry.get(), item);
    // Has to follow AddViewItems, since the number of children decides whether the item is opened.
    item->setExpanded(item->childCount() > 0);
}

void ConnectorList::AddViewItems(Vorlet::RemoteDBQueryVorlet* entry, QTreeWidgetItem* parent) {
    Pod* pod = tab.TabPod();
    // The entry supplies the id whose members are listed, and the parent item takes ownership of
    // the new items, so neither may be null.
    if (!pod || !entry || !parent) return;
    for (VorletID view : ViewsOf(pod, entry->Id())) {
        auto* item = new QTreeWidgetItem(parent);
        item->setText(0, QString::fromStdString(pod->GetVorletName(view)));
        item->setIcon(0, QIcon(kViewIcon));
        item->setToolTip(0, ViewSqlText(view));
        item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(view));
        item->setExpanded(false);
    }
}

// Builds the text anew from the stored view at each call, for the tool tip and for the clipboard
// alike. Without a pod the result is empty.
QString ConnectorList::ViewSqlText(VorletID view) {
    Pod* pod = tab.TabPod();
    if (!pod) return QString();
    DBQuery query(pod, 0, {}, view);
    query.SetCurrentFilter(0);
    std::string text;
    query.GetSqlText(&text, 0);
    return QString::fromStdString(text);
}

// False means that no settings could be read, and *out is then left as it was. True does not
// promise a password: it can still be empty after a cancelled prompt. The caller owns the password
// in *out and has to wipe it.
bool ConnectorList::LoadConnectionParams(QWidget* parent, Pod* pod, VorletID connectorId, ConnectionParams* out) {
    if (!pod || !out) return false;
    std::unique_ptr<Vorlet::ConnectorVorlet> connector = OpenConnector(pod, connectorId);
    if (!connector) return false;
    ConnectorRecordBytes record{};
    // The key is what lets the stored password be read here; AddConnectorItem passes none because
    // it has no use for it.
    if (!connector->GetSettings(record.data(), ExistingConnectorPasswordKey())) return false;
    ConnectorFields fields = FieldsOfRecord(record);
    // The fields have been taken out of the record by now, so its copy of the password can go
    // before anything else happens, including the prompt below.
    WipeRecordPassword(&record);
    *out = ParamsOfFields(fields);
    // Comes after the parameters were made from these fields; wiped any earlier, they would carry
    // no password.
    WipeText(&fields.password);
    // Asks when there is a user name but no saved password. Settings without a user name bring up
    // no prompt.
    if (!out->userName.isEmpty() && out->password.isEmpty()) {
        DBPasswordDlg dialog(out->userName, parent);
        if (dialog.exec() == QDialog::Accepted) out->password = dialog.GetPassword();
    }
    return true;
}

// Gives 0 when there is no pod or the id does not open as an entry; callers treat 0 as "no
// connector" and pass over the entry.
VorletID ConnectorList::ConnectorOfEntry(VorletID entryId) {
    Pod* pod = tab.TabPod();
    if (!pod) return 0;
    std::unique_ptr<Vorlet::RemoteDBQueryVorlet> entry = OpenEntry(pod, entryId);
    return entry ? entry->GetConnector() : 0;
}

void ConnectorList::OnConnectorsItemDoubleClicked(QTreeWidgetItem* item, int) {
    if (!item) return;
    // Editing goes by the tree's selection and not by the clicked item, so with several items
    // selected each of them is edited in turn. A view is run directly from the clicked item.
    if (TabServices::IsTopLevelItem(item)) EditConnector();
    else RunView(item);
}

// Returns an empty function for a name it does not know, so the caller must test the result before
// calling it. The returned function holds a pointer to this list and must not be called after the
// list is gone.
std::function<void()> ConnectorList::ActionHandler(const QString& name) {
    static const std::pair<const char*, void (ConnectorList::*)()> kHandlers[] = {
        {"actionCreate_Connector", &ConnectorList::CreateConnector},
        {"actionEdit_Connector", &ConnectorList::EditConnector},
        {"actionRename_Connector", &ConnectorList::RenameConnector},
        {"actionDelete_Connector", &ConnectorList::DeleteConnector},
        {"actionClone_Connector", &ConnectorList::CloneConnector},
        {"actionClone_Connector_To", &ConnectorList::CloneConnectorTo},
        {"actionCopy_Connector_To", &ConnectorList::CopyConnectorTo},
        {"actionMove_Connector_To", &ConnectorList::MoveConnectorTo},
        {"actionExport_Connector_To_Json", &ConnectorList::ExportConnectorToJson},
        {"actionTest_Connection", &ConnectorList::TestConnection},
        {"actionCreate_Connector_View", &ConnectorList::CreateConnectorView},
        {"actionSave_Connector_View_to_Table", &ConnectorList::SaveConnectorViewToTable},
        {"actionCopy_Connector_SQL_To_Clipboard", &ConnectorList::CopyConnectorSqlToClipboard},
    };
    for (const auto& entry : kHandlers) {
        if (name == QLatin1String(entry.first)) return [this, handler = entry.second] { (this->*handler)(); };
    }
    return {};
}

void ConnectorList::CreateConnector() {
    Pod* pod = tab.TabPod();
    if (!pod) return;
    // The 0 stands where EditConnector passes a connector's id: there is no connector yet to load.
    DBConnectorDlg dialog(pod, tab.CurrentDatabase(), 0, &tab);
    if (dialog.exec() == QDialog::Accepted) RefreshConnectorList();
}

void ConnectorList::EditView(VorletID view) {
    Pod* pod = tab.TabPod();
    if (!pod) return;
    DBQuery query(pod, 0, {}, view);
    // A query id of 0 means that the view did not load, so there is nothing to edit.
    if (query.GetQueryId() == 0) return;
    // A copy, taken before the dialog opens, so the same columns can be handed back to the query
    // after its name and selection have been changed.
    const std::vector<ColumnRecord> columns = query.Columns();
    CreateDBQueryDlg dialog(QStringLiteral("Edit Remote Database View"), columns, nullptr, &query, &tab);
    if (dialog.exec() != QDialog::Accepted) return;
    query.SetName(dialog.GetQueryName().toStdString(), false);
    query.SetSelectedColumns(dialog.GetSelectedColumns());
    query.SetRemoteColumns(columns);
}

void ConnectorList::EditConnector() {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(QStringLiteral("Edit"));
    std::vector<std::pair<VorletID, bool>> targets;
    // Ids and kinds are noted first because the loop below refreshes the tree after each target,
    // which deletes these items.
    for (QTreeWidgetItem* item : items) targets.emplace_back(TabServices::ItemObjectId(item), TabServices::IsTopLevelItem(item));
    for (const auto& [id, isEntry] : targets) {
        // Asked for again on each pass, since a dialog has run in between; without a pod the
        // remaining targets are dropped.
        Pod* pod = tab.TabPod();
        if (!pod) return;
        if (isEntry) {
            const VorletID connector = ConnectorOfEntry(id);
            if (connector != 0) {
                DBConnectorDlg dialog(pod, tab.CurrentDatabase(), connector, &tab);
                dialog.exec();
            }
        } else {
            EditView(id);
        }
        RefreshConnectorList();
    }
}

void ConnectorList::RenameConnector() {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(QStringLiteral("Rename"));
    if (items.empty()) return;
    struct Target {
        VorletID id;
        QString kind;
        QString name;
    };
    // Holds copies of id, kind and name, so the dialogs below work without touching the tree items
    // again.
    std::vector<Target> targets;
    for (QTreeWidgetItem* item : items) {
        targets.push_back({TabServices::ItemObjectId(item),
                           TabServices::IsTopLevelItem(item) ? QStringLiteral("connector") : QStringLiteral("view"),
                           item->text(0)});
    }
    for (const Target& target : targets) {
        GetStringDlg dialog(QStringLiteral("Rename %1: %2").arg(target.kind, target.name), QStringLiteral("New Name:"),
                            target.name, &tab);
        // Cancelling skips this one item; the prompts for the others still follow.
        if (dialog.exec() != QDialog::Accepted) continue;
        // The entry's own name; the connection name inside its record stays.
        if (Pod* pod = tab.TabPod()) pod->SetVorletName(target.id, dialog.GetString().toStdString(), false);
    }
    RefreshConnectorList();
}

void ConnectorList::DeleteConnector() {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(QStringLiteral("Delete"));
    if (items.empty()) return;
    struct Target {
        VorletID id;
        VorletID entry;  // 0 for an entry item
    };
    // The targets are noted before the question is asked, so the answer applies to exactly what
    // was selected at that moment. The entry's id is kept with each view because the view has to
    // be taken out of that set later.
    std::vector<Target> targets;
    for (QTreeWidgetItem* item : items)
        targets.push_back({TabServices::ItemObjectId(item), TabServices::ItemObjectId(item->parent())});
    if (Ui::ShowMessageBox(&tab, QStringLiteral("Delete"), QStringLiteral("Delete all selected items?"),
                           QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    Pod* pod = tab.TabPod();
    if (pod) {
        // Entries and their own views can be selected together, so a target may already be gone
        // when its turn comes. HasVorlet passes over it.
        for (const Target& target : targets) {
            // What stays in the pod stays listed.
            if (!pod->HasVorlet(target.id) || !pod->DeleteVorlet(target.id, true)) continue;
            // Reached after a successful delete. An entry is then taken off the current database's
            // list and a view off its entry's members, so no list keeps an id without an object.
            if (target.entry == 0) {
                tab.Services().RemoveFromCurrentDatabase(target.id);
            } else if (std::unique_ptr<Vorlet::RemoteDBQueryVorlet> entry = OpenEntry(pod, target.entry)) {
                entry->RemoveMember(target.id);
            }
        }
    }
    RefreshConnectorList();
}

void ConnectorList::CloneConnector() {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(QStringLiteral("Clone"));
    if (items.empty()) return;
    struct Target {
        VorletID id;
        VorletID entry;
        QString name;
    };
    std::vector<Target> targets;
    for (QTreeWidgetItem* item : items)
        targets.push_back({TabServices::ItemObjectId(item), TabServices::ItemObjectId(item->parent()), item->text(0)});
    for (const Target& target : targets) {
        Pod* pod = tab.TabPod();
        if (!pod) break;
        // No parent id means a connector entry, cloned with its connector and, if wanted, its
        // views. Otherwise it is a view, whose clone goes into the same entry.
        if (target.entry == 0) {
            QString name;
            bool withViews = false;
            {
                // The inner block ends the dialog before cloning starts, so the name and the
                // choice are copied out of it first.
                CloneConnectorDlg dialog(target.name, &tab);
                if (dialog.exec() != QDialog::Accepted) continue;
                name = dialog.GetCloneName();
                withViews = dialog.GetCloneViews();
            }
            std::unique_ptr<Vorlet::RemoteDBQueryVorlet> entry = OpenEntry(pod, target.id);
            if (!entry) continue;
            // The connector's copy drops a saved password on its own (ConnectorVorlet).
            const VorletID clone = pod->CloneVorlet(entry.get(), true, true, nullptr);
            if (clone == 0) continue;
            // The entry is cloned whole and the views are taken out again afterwards.
            if (!withViews) {
                // The dialog's "Also clone views" left unchecked: the clone keeps its connector only.
                std::unique_ptr<Vorlet::RemoteDBQueryVorlet> made = OpenEntry(pod, clone);
                // The ids must be read from the clone, not from target.id, or the views of the
                // original entry would be deleted. Each one leaves the member list before its
                // object goes, so the clone never lists a deleted view.
                for (VorletID view : ViewsOf(pod, clone)) {
                    if (made) made->RemoveMember(view);
                    pod->DeleteVorlet(view, true);
                }
            }
            pod->SetVorletName(clone, name.toStdString(), false);
            // Cloning alone does not show the entry: RefreshConnectorList lists members of the
            // current database, so the clone has to become one.
            tab.Services().AddToCurrentDatabase(clone);
        } else {
            QString name;
            {
                CloneDBQueryDlg dialog(target.name, &tab);
                if (dialog.exec() != QDialog::Accepted) continue;
                name = dialog.GetCloneName();
            }
            // Opened before the view is cloned, so a missing entry stops the work before there is
            // a clone with no set to belong to.
            std::unique_ptr<Vorlet::RemoteDBQueryVorlet> entry = OpenEntry(pod, target.entry);
            if (!entry) continue;
            const VorletID clone = pod->CloneVorletById(target.id, true, true, nullptr);
            if (clone == 0) continue;
            pod->SetVorletName(clone, name.toStdString(), false);
            VorletRecord record{};
            // The clone joins the entry only if the pod has a record for it, which keeps an
            // unreadable member out of the set.
            if (pod->GetVorletRecord(clone, record)) entry->AddMember(clone);
        }
    }
    RefreshConnectorList();
}

// Shared by clone, copy and move; mode is a TabServices::Transfer passed as an int and cast back
// here. doneText must contain %1, which takes the count, so 3 gives "3 Items cloned."
void ConnectorList::TransferSelected(int mode, const QString& title, const QString& doneText) {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(title);
    if (items.empty()) return;
    const int32_t count =
        tab.Services().TransferItems(items, static_cast<TabServices::Transfer>(mode), tab.CurrentDatabase());
    // Follows the transfer because that still works on the tree's own items, and precedes the box
    // so the user sees the new list behind it.
    RefreshConnectorList();
    Inform(tab, title, doneText.arg(count));
}

void ConnectorList::CloneConnectorTo() {
    TransferSelected(static_cast<int>(TabServices::Transfer::Clone), QStringLiteral("Clone"),
                     QStringLiteral("%1 Items cloned."));
}
void ConnectorList::CopyConnectorTo() {
    TransferSelected(static_cast<int>(TabServices::Transfer::Copy), QStringLiteral("Copy"),
                     QStringLiteral("%1 Items copied."));
}
void ConnectorList::MoveConnectorTo() {
    TransferSelected(static_cast<int>(TabServices::Transfer::Move), QStringLiteral("Move"),
                     QStringLiteral("%1 Items moved."));
}

void ConnectorList::ExportConnectorToJson() {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(QStringLiteral("Export"));
    if (items.empty()) return;
    std::vector<VorletID> entries;
    for (QTreeWidgetItem* item : items) {
        // A view item stands for no connector.
        if (TabServices::IsTopLevelItem(item)) entries.push_back(TabServices::ItemObjectId(item));
    }
    const QStringList chosen = Ui::ChooseFile(&tab, Ui::FileDialogKind::SaveFile, QStringLiteral("Export to File"),
                                              QStringLiteral("DBConnectors.json"), QStringLiteral("Json files (*.json)"));
    Pod* pod = tab.TabPod();
    // An empty list and an empty first name both count as no choice. The pod is tested here
    // because the file dialog ran after the selection was read.
    if (chosen.isEmpty() || chosen.front().isEmpty() || !pod) return;
    std::vector<VorletID> connectors;
    for (VorletID entry : entries) {
        // Entries without a connector drop out here, so fewer connectors may be exported than
        // items were selected.
        if (const VorletID connector = ConnectorOfEntry(entry)) connectors.push_back(connector);
    }
    // The default export policy: no password in the file.
    const int count = SaveConnectorsJson(chosen.front(), connectors, pod);
    Inform(tab, QStringLiteral("Export Connector(s)"), QStringLiteral("Exported %1 Connectors.").arg(count));
}

void ConnectorList::TestConnection() {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(QStringLiteral("Test"));
    std::vector<VorletID> entries;
    // A view stands for its entry here. Nothing removes duplicates, so an entry selected together
    // with two of its views is tested three times.
    for (QTreeWidgetItem* item : items) entries.push_back(TabServices::ItemObjectId(item->parent() ? item->parent() : item));
    for (VorletID entry : entries) {
        Pod* pod = tab.TabPod();
        if (!pod) return;
        const VorletID connector = ConnectorOfEntry(entry);
        if (connector == 0) continue;
        ConnectionParams params;
        // Settings that cannot be read skip this entry, and the loop goes on with the next.
        if (!LoadConnectionParams(&tab, pod, connector, &params)) continue;
        {
            // The connection holds a pointer to params, so the inner block ends it before the
            // password is wiped.
            RemoteDbConnection connection(pod, &params);
            connection.TestConnection();
        }
        WipeText(&params.password);
    }
}

void ConnectorList::CreateConnectorView() {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(QStringLiteral("Create View"));
    std::vector<VorletID> entries;
    // Climbs to the top-level item, so a new view can be started from an existing one and still
    // goes into the entry that holds the connector. The ids are noted because each pass below
    // rebuilds the tree.
    for (QTreeWidgetItem* item : items) {
        while (item->parent()) item = item->parent();
        entries.push_back(TabServices::ItemObjectId(item));
    }
    for (VorletID entryId : entries) {
        Pod* pod = tab.TabPod();
        if (!pod) return;
        std::unique_ptr<Vorlet::RemoteDBQueryVorlet> entry = OpenEntry(pod, entryId);
        if (!entry) continue;
        ConnectionParams params;
        if (!LoadConnectionParams(&tab, pod, entry->GetConnector(), &params)) continue;
        {
            // The dialog works on the open entry and on params, so it has to be gone before the
            // password is wiped and the entry let go.
            RemoteTableSelectorDlg dialog(pod, entry.get(), &params, &tab);
            dialog.exec();
        }
        WipeText(&params.password);
        // Let go before the refresh, which opens the same entry again to list its views, including
        // any just made.
        entry.reset();
        RefreshConnectorList();
    }
}

void ConnectorList::SaveConnectorViewToTable() {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(QStringLiteral("Create Table"));
    for (QTreeWidgetItem* item : items) {
        if (TabServices::IsTopLevelItem(item)) {
            // A connector among the selected items is reported by name, and the views after it are
            // still run.
            Inform(tab, QStringLiteral("Create Table"), QStringLiteral("Selected Item (%1) is not a view.").arg(item->text(0)));
            continue;
        }
        // The result is not used, so a view that fails or is cancelled does not hold back the next
        // one.
        RunView(item);
    }
}

void ConnectorList::CopyConnectorSqlToClipboard() {
    QString text;
    for (QTreeWidgetItem* item : tab.ConnectorsTree()->selectedItems()) {
        if (TabServices::IsTopLevelItem(item)) continue;
        // Each statement is followed by a blank line, the last one too: two views A and B give
        // "A\n\nB\n\n".
        text += ViewSqlText(TabServices::ItemObjectId(item)) + QStringLiteral("\n\n");
    }
    QClipboard* clipboard = QApplication::clipboard();
    // Selecting connectors alone also leaves the text empty, so it gets the same message as no
    // selection, and the clipboard keeps what it had.
    if (text.isEmpty() || !clipboard) {
        Inform(tab, QStringLiteral("Copy SQL to Clipboard"), BrowserTab::kNothingSelected);
        return;
    }
    clipboard->setText(text);
}

// Checks the view, asks for a parameter value if it needs one, settles the target table and then
// starts the fetch. False means that it stopped on the way, by a cancel or a failure; true means
// that the fetch was started, not that the rows have arrived.
bool ConnectorList::RunView(QTreeWidgetItem* viewItem) {
    Pod* pod = tab.TabPod();
    if (!pod || !viewItem || !viewItem->parent()) return false;
    const QString title = QStringLiteral("Create Table");
    const VorletID viewId = TabServices::ItemObjectId(viewItem);
    // The view itself knows no login; its parent entry leads to the connector, so both have to be
    // opened.
    std::unique_ptr<Vorlet::RemoteDBQueryVorlet> entry = OpenEntry(pod, TabServices::ItemObjectId(viewItem->parent()));
    if (!entry) return false;

    DBQuery query(pod, 0, {}, viewId);
    if (query.GetQueryId() == 0) return false;
    query.SetCurrentFilter(0);
    // Without its outside table's name the statement would select from nothing.
    if (query.SourceTableName().empty()) {
        Ui::ShowMessageBox(&tab, title,
                           QStringLiteral("The view %1 names no outside table; create it again from the connector.")
                               .arg(viewItem->text(0)),
                           QMessageBox::Warning);
        return false;
    }

    // The asked value is bound in place of "<ASK>"; a cancelled prompt leaves "<ASK>" bound.
    std::optional<Value> asked;
    // Column number 0 means that the view has no parameter, and then no prompt appears.
    if (const uint32_t parameter = query.ParameterColumn()) {
        std::string columnName;
        uint64_t idBits = 0;
        query.GetColumnName(static_cast<int>(parameter), &columnName);
        query.GetColumnIdBits(static_cast<int>(parameter), &idBits);
        const QString column = QString::fromStdString(columnName);
        // The data type sits in bits 32 to 39 of the column's id bits, so 0x0000000500000002 gives
        // 5. It tells the dialog which kind of value to accept.
        CreateValueDlg dialog(nullptr, static_cast<DataType>((idBits >> 32) & 0xFF),
                              QStringLiteral("Enter Value for Column: %1").arg(column), column, nullptr);
        if (dialog.exec() == QDialog::Accepted) asked = dialog.GetValue();
    }
    // The pointer is null when no value was given, which is how a real answer is told apart from a
    // cancelled prompt.
    const RemoteStatement statement = StatementOfQuery(query, 0, asked ? &*asked : nullptr);

    // Used twice: its size goes to the table choice, and the list itself defines a new table. Both
    // must come from the same list, so that the offered tables and the created one fit the fetched
    // rows.
    const std::vector<ColumnRecord> columns = TargetColumns(query);
    VorletID tableId = 0;
    QString newName;
    if (!tab.Services().ChooseTargetTable(static_cast<uint16_t>(columns.size()), 0, viewItem->text(0), &tableId,
                                          &newName))
        return false;

    int32_t policy = 0;
    int32_t counterColumn = 0;
    std::shared_ptr<Database::DBTable> table;
    // Noted now, because tableId is set to the new table's id further down and could no longer
    // tell the two cases apart. A table id of 0 after the choice means that a new one is wanted.
    const bool isNew = tableId == 0;
    if (!isNew) {
        Platform::Status why;
        // The result is null both when the table could not be read and when the object is of
        // another class; why carries the reason for the box.
        table = std::dynamic_pointer_cast<Database::DBTable>(pod->GetDBTable(tableId, true, &why));
        if (!table) {
            // A chosen table that did not read is not one that is missing: the box says why.
            Ui::RefuseUnreadRead(&tab, title, why);
            return false;
        }
        // True ends the run here, before anything has been fetched. For a new table the question
        // is not asked, and policy and counter column stay 0.
        if (tab.Services().AskConflictPolicy(tableId, &policy, &counterColumn)) return false;
    } else {
        table = std::dynamic_pointer_cast<Database::DBTable>(
            pod->CreateDBTable(newName.toStdString(), columns, 0, nullptr));
        if (!table) {
            Ui::ShowMessageBox(&tab, QStringLiteral("Create Table Error:"),
                               QStringLiteral("Unable to create the database table."), QMessageBox::Information);
            return false;
        }
        table->Flush(false);
        // From here on new and chosen tables are treated alike, through tableId and table.
        tableId = table->TableObjectId();
    }

    ConnectionParams params;
    LoadConnectionParams(&tab, pod, entry->GetConnector(), &params);
    // The connector id has been read, so the entry is not kept open during the fetch.
    entry.reset();
    RemoteDbConnection connection(pod, &params, &tab);
    connection.Open();
    // In use from here, so no delete pulls the table from under the fetch.
    tab.Services().UseTable(tableId);
    const bool ran = connection.RunRemoteQuery(table, statement, policy, counterColumn);
    // Placed before the result is looked at, so that success and failure both pass through it.
    WipeText(&params.password);
    // Undoes the steps in order: the use is given back and our pointer dropped before the delete,
    // because a table in use is not to be deleted. A table that existed before is kept.
    if (!ran) {
        connection.Close();
        tab.Services().ReleaseTable(tableId);
        if (isNew) {
            table.reset();
            pod->DeleteVorlet(tableId, true);
        }
        return false;
    }
    // The worker deletes itself once the fetch ended; its going ends the use.
    if (DBConnectorThread* worker = connection.Worker()) {
        // The lambda runs after this method has returned, so it captures the services pointer and
        // the id by value. With fetchEnds as the context object, Qt drops the connection when that
        // object is destroyed.
        TabServices* services = &tab.Services();
        QObject::connect(worker, &QObject::destroyed, &fetchEnds, [services, tableId] { services->ReleaseTable(tableId); });
    } else {
        // Without a worker there is nothing whose end could be waited for, so the use ends at
        // once.
        tab.Services().ReleaseTable(tableId);
    }
    std::vector<VorletRecord> members;
    pod->GetSetRecords(tab.CurrentDatabase(), members);
    // A chosen table may already belong to this database, and then it is not added a second time.
    // A new table, or one from elsewhere, is.
    bool listed = false;
    for (const VorletRecord& member : members) listed = listed || member.id == tableId;
    if (!listed && !tab.Services().AddToCurrentDatabase(tableId)) {
        Ui::ShowMessageBox(&tab, QStringLiteral("Add Table"),
                           QStringLiteral("Error occurred trying to add the new table to the database."),
                           QMessageBox::Warning);
    }
    // Done even if adding failed, since the fetch is already under way; that failure has had its
    // own box and does not change the result.
    tab.onUpdateTableList();
    return true;
}
