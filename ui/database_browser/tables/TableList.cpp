/*
 * Turns the table members of the tab's database into tree items that carry the tables' IDs, and
 * runs the user's actions on those tables. A query goes from RunQueryIntoActivePane to
 * RunTableQuery, which asks for a parameter value if one is needed and builds the result set; the
 * set is then checked for unread rows and handed to the tab, which lists it. Inserting, renaming,
 * deleting and adding tables end in onUpdateTableList, which clears the tree and so destroys its
 * items. Item pointers must not be used past that call, while IDs and copied names may be. The
 * list itself keeps no state but the reference to its tab.
 */
#include "ui/database_browser/tables/TableList.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QTreeWidget>
#include <algorithm>

#include "app/common/BigTextDlg.h"
#include "app/common/ChooseVorletDlg.h"
#include "app/common/CreateValueDlg.h"
#include "app/common/GetStringDlg.h"
#include "app/common/MessageBox.h"
#include "app/common/WaitCursor.h"
#include "engine/database/DBQuery.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/platform/Status.h"
#include "engine/values/ValueList.h"
#include "import_export/table_load/TableImportOptions.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/DropExpansion.h"
#include "ui/database_browser/tables/QueryList.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_dialogs/query_builder/AttachQueryFromTemplateDlg.h"
#include "ui/database_dialogs/query_builder/CreateDBQueryDlg.h"
#include "ui/database_dialogs/rows/InsertTableRowsDlg.h"
#include "ui/result_grid/ShiftQuery.h"
#include "app/common/UnreadRowsBox.h"
#include "app/common/UnreadTagsBox.h"

namespace {

// This type and subtype together mark a set record as a table. The same pair filters the members
// of the database, the objects that receive templates and the choice in AddTableToDatabase, so the
// three must stay in step.
constexpr uint16_t kSetType = 16;
constexpr uint16_t kDBTableSubtype = 4;

// The last value of the JSON root tag among the object's tags; empty without one.
QString JsonRootOf(Vorlet::Vorlet& object) {
    // The tag number is passed as a filter, yet each list's ID is checked again below. Only the
    // low 32 bits of the ID are compared, so whatever the upper half holds does not prevent a
    // match.
    std::vector<std::unique_ptr<ValueList>> tags;
    const uint32_t number = Vorlet::kJsonRootTagNumber;
    object.GetTags(tags, &number);
    QString root;
    for (const auto& list : tags) {
        if ((list->id & 0xFFFFFFFFu) != Vorlet::kJsonRootTagNumber) continue;
        for (const auto& value : list->values) {
            // Each non-null value overwrites the one before it, across all matching lists: values
            // "a" and then "b" give "b".
            if (value) root = QString::fromStdString(value->ToText(nullptr));
        }
    }
    return root;
}

// Returns nothing, so that an action can report and leave in one statement, as in "return
// Inform(...)".
void Inform(DatabasesTab& tab, const QString& title, const QString& text) {
    Ui::ShowMessageBox(&tab, title, text, QMessageBox::Information);
}

}  // namespace

// Only a reference is kept, so the tab must outlive this list.
TableList::TableList(DatabasesTab& tab) : tab(tab) {}

// The vector is a copy, but the items still belong to the tree: the pointers die when
// onUpdateTableList clears it.
std::vector<QTreeWidgetItem*> TableList::SelectedItems() const {
    const QList<QTreeWidgetItem*> selected = tab.TablesTree()->selectedItems();
    return std::vector<QTreeWidgetItem*>(selected.begin(), selected.end());
}

QString TableList::PlainName(const QTreeWidgetItem* item) {
    // The star is the mark onAddTableToList appends for a primary key; a null item gives an empty
    // name.
    return item ? item->text(0).remove(QLatin1Char('*')) : QString();
}

void TableList::onAddTableToList(VorletID table, bool select) {
    Pod* pod = tab.TabPod();
    if (!pod || table == 0) return;
    std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(table, 0, 0);
    // The object is read without naming a type, so this cast decides whether it is a table; an ID
    // of anything else, or one that does not open, adds no item.
    auto* tableObject = dynamic_cast<Vorlet::DBTableVorlet*>(object.get());
    if (!tableObject) return;
    std::string name;
    tableObject->GetTableName(name);
    std::string description;
    tableObject->GetDescription(description);
    // Constructing the item with the tree as parent inserts it there and gives the tree ownership,
    // so nothing here deletes it.
    auto* item = new QTreeWidgetItem(tab.TablesTree());
    item->setText(0, QString::fromStdString(name) + (tableObject->KeyColumn() != 0 ? QStringLiteral("*") : QString()));
    item->setText(1, QString::number(tableObject->Columns().size()));
    // %L1 groups digits by locale: 12345 rows show as 12,345 in an English one.
    item->setText(2, QStringLiteral("%L1").arg(tableObject->GetRowCount()));
    item->setText(3, JsonRootOf(*tableObject));
    item->setIcon(0, QIcon(QStringLiteral(":/VorletBrowser/Resources/target.png")));
    item->setToolTip(0, QString::fromStdString(description));
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(table));
    item->setSelected(select);
    // Being selected and being current are separate states in Qt. CurrentTableId reads the current
    // item, so selecting alone would not make this table the default of OpenTable.
    if (select) tab.TablesTree()->setCurrentItem(item);
}

void TableList::onUpdateTableList() {
    QTreeWidget* tree = tab.TablesTree();
    // Taken before the tree is cleared, since clearing destroys the current item and its ID with
    // it.
    const VorletID current = CurrentTableId();
    {
        // Without the blocker, clearing and refilling would send selection signals for half-built
        // states. The block ends before the query list is updated.
        const QSignalBlocker quiet(tree);
        tree->clear();
        if (Pod* pod = tab.TabPod()) {
            std::vector<VorletRecord> members;
            pod->GetSetRecords(tab.CurrentDatabase(), members);
            for (const VorletRecord& member : members) {
                // A database is a set that may hold other kinds of members; those are skipped. If
                // the former current table is no longer a member, no item is made current here.
                if (member.type == kSetType && member.subtype == kDBTableSubtype)
                    onAddTableToList(member.id, member.id == current);
            }
        }
    }
    // The tree's signals were blocked during the rebuild, so the query list has to be told
    // directly. This also runs without a pod, when the tree is left empty.
    tab.Queries().OnTableItemSelectionChanged();
}

std::shared_ptr<Database::DBTable> TableList::OpenTable(VorletID table, Platform::Status* why) {
    Pod* pod = tab.TabPod();
    if (!pod) return nullptr;
    // An ID of 0 stands for the current item's table; if there is no such table either, the result
    // is empty and *why stays untouched.
    if (table == 0) table = CurrentTableId();
    if (table == 0) return nullptr;
    // The cast shares ownership with the pod's pointer, so the table stays alive as long as a
    // caller holds it; an object of another class gives an empty pointer.
    return std::dynamic_pointer_cast<Database::DBTable>(pod->GetDBTable(table, true, why));
}

std::shared_ptr<Database::DBTable> TableList::OpenTable(VorletID table, Ui::UnreadRun& run) {
    Platform::Status why;
    std::shared_ptr<Database::DBTable> opened = OpenTable(table, &why);
    // A table whose parts did not read is not one that is not there.
    if (!opened) run.Refuse(&tab, why);
    return opened;
}

VorletID TableList::CurrentTableId() const { return TabServices::ItemObjectId(tab.TablesTree()->currentItem()); }

std::unique_ptr<Database::DBResultSet> TableList::RunTableQuery(const std::shared_ptr<Database::DBTable>& table,
                                                                DBQuery* query, int runs) {
    if (!table || !query) return nullptr;
    // A parameter column of 0 means the query takes no value and runs without a prompt.
    if (const uint32_t column = query->ParameterColumn()) {
        // The query's own column records; a new query may list none, the table does.
        uint64_t idBits = table->GetColumnIdBits(column);
        // The table's ID bits are the starting value and the query's own record, where it has one,
        // replaces them. The column name below is settled the same way.
        query->GetColumnIdBits(static_cast<int>(column), &idBits);
        std::string columnName = table->GetColumnName(column);
        query->GetColumnName(static_cast<int>(column), &columnName);
        const QString name = QString::fromStdString(columnName);
        // Bits 32 to 39 of the ID bits hold the data type the prompt asks for: 0x500000003 shifted
        // right by 32 and masked with 0xFF gives type 5.
        CreateValueDlg prompt(nullptr, static_cast<DataType>((idBits >> 32) & 0xFF),
                              QStringLiteral("Enter Value for Column: %1").arg(name), name, &tab);
        if (prompt.exec() != QDialog::Accepted) return nullptr;
        query->SetParameterValue(prompt.GetValue());
        // The value becomes part of the query's name, so runs with different values can be told
        // apart: "Orders" run with 42 is named "Orders (42)".
        query->SetName(query->Name() + " (" + prompt.GetValue().ToText(nullptr) + ")", true);
    }
    if (runs < 1) return nullptr;
    // The wait cursor and the timing start after the prompt, so the time the user spends typing is
    // not counted.
    WaitCursor wait;
    ActivityScope activity(tab.TabPod(), "DBQuery");
    std::unique_ptr<Database::DBResultSet> result;
    // Each run replaces the set of the one before, so only the last is returned while the time
    // shown covers them all. With 3 runs, two sets are built and freed again; an old set is freed
    // only after its successor exists.
    for (int run = 0; run < runs; ++run) result = table->CreateResultSet(query);
    tab.ShowTiming(activity.ElapsedMs());
    return result;
}

void TableList::RunQueryIntoActivePane(const std::shared_ptr<Database::DBTable>& table, DBQuery* query, int runs) {
    if (!query) return;
    // The match-all switch of the tab must be on the query before it runs, since the result set is
    // built from the query as it is then. The query is used here ahead of RunTableQuery's own null
    // check, hence the test above.
    query->SetMatchAllValues(tab.Is3DMatchAll() ? 1 : 0);
    std::unique_ptr<Database::DBResultSet> result = RunTableQuery(table, query, runs);
    if (!result) return;
    // Rows that could not be read are not "no rows": the set is neither listed nor shown.
    if (Ui::RefuseUnreadRows(&tab, QString::fromStdString(query->Name()), result.get())) return;
    // The plain pointer is taken before ownership moves to the tab; it is used only when the tab
    // accepted the set.
    Database::DBResultSet* shown = result.get();
    // Listed, so the filter bar and the list's actions reach it and "Delete All" frees it.
    if (tab.RegisterResultSet(std::move(result))) tab.AddResultSetItem(shown);
}

void TableList::OnTableItemDoubleClicked(QTreeWidgetItem* item, int) {
    Ui::UnreadRun run(QStringLiteral("Query Table"));
    QueryTable(item, run);
}

void TableList::QueryTable(QTreeWidgetItem* item, Ui::UnreadRun& run) {
    // The filter is switched off before the table is opened, so it is off even when opening fails.
    tab.FilterCheck()->setChecked(false);
    const VorletID id = TabServices::ItemObjectId(item);
    std::shared_ptr<Database::DBTable> table = OpenTable(id, run);
    if (!table) return;
    std::vector<ColumnRecord> columns;
    table->GetColumnRecords(columns);
    // Transient: without a pod it stores nothing and joins none of the table's queries.
    DBQuery query(nullptr, 0, columns, 0);
    query.SetName(table->Name(), true);
    query.SetSourceTableName(table->Name());
    query.SetCurrentFilter(0);
    RunQueryIntoActivePane(table, &query, 1);
}

void TableList::OnDropFilesOntoTableList(QTreeWidgetItem* target, const QStringList& files) {
    if (!target) return;
    // Shift is read at the start, because the dialogs that follow give the user time to release
    // the key.
    const bool shift = ResultGrid::ShiftHeld();
    const VorletID id = TabServices::ItemObjectId(target);
    Ui::UnreadRun run(QStringLiteral("Append to table:  ") + PlainName(target));
    std::shared_ptr<Database::DBTable> table = OpenTable(id, run);
    if (!table) return;
    const QString name = QString::fromStdString(table->Name());
    const QString title = QStringLiteral("Append to table:  ") + name;
    std::vector<ColumnRecord> columns;
    table->GetColumnRecords(columns);
    QStringList expanded;
    DropExpansion(tab.Services().Dialogs().folderScan).CollectDroppedFiles(files, &expanded);
    if (expanded.size() > 1) {
        // Smaller files come first, so files of 9, 2 and 5 MB are ordered 2, 5, 9. The sort is
        // stable: files of equal size keep the order in which they were collected.
        std::stable_sort(expanded.begin(), expanded.end(), [](const QString& a, const QString& b) {
            return QFileInfo(a).size() < QFileInfo(b).size();
        });
    }
    // The table's tag text is offered to the import options as the JSON root.
    std::string root;
    table->GetTagText(&root);
    std::shared_ptr<TableImportOptions> options = tab.Services().GetTableImportOptions(
        title, name, columns, expanded, QString::fromStdString(root), 0);
    if (!options) return;
    // Conflicts are decided by the primary key, so a table without one skips the question.
    if (table->PrimaryKeyColumn() != 0) {
        std::vector<std::pair<int32_t, std::string>> numeric;
        table->GetNumericColumns(&numeric);
        int32_t policy = 0;
        int32_t counter = 0;
        if (tab.Services().RunConflictDialog(numeric, &policy, &counter)) {
            options->conflictPolicy = policy;
            options->counterColumn = counter;
        }
    }
    // With Shift held at the drop, the same loads are started but marked to validate only. This
    // has to be set before StartLoads, which takes the options as const.
    if (shift) options->validateOnly = true;
    tab.Services().StartLoads(table, options);
}

std::function<void()> TableList::ActionHandler(const QString& name) {
    static const std::pair<const char*, void (TableList::*)()> kHandlers[] = {
        {"actionCreate_Table_Query", &TableList::CreateQuery},
        {"actionAdd_Query_From_Template", &TableList::AddQueryFromTemplate},
        {"actionPerform_Select_all_Query", &TableList::PerformSelectAllQuery},
        {"actionInsert_Table_Rows", &TableList::InsertTableRows},
        {"actionRename_Table", &TableList::RenameTable},
        {"actionDelete_Table", &TableList::DeleteTables},
        {"actionAdd_Table_to_Database", &TableList::AddTableToDatabase},
        {"actionProperties", &TableList::ShowProperties},
    };
    for (const auto& entry : kHandlers) {
        // The returned function captures this list by pointer and must not outlive it.
        // "actionProperties", for example, yields a call of ShowProperties.
        if (name == QLatin1String(entry.first)) return [this, handler = entry.second] { (this->*handler)(); };
    }
    return {};
}

void TableList::CreateQuery() {
    Ui::UnreadRun run(QStringLiteral("Create Table Query"));
    // The ID 0 opens the current table, not the selected ones. If it does not open, the empty
    // pointer makes CreateTableQuery return at once.
    CreateTableQuery(OpenTable(0, run), nullptr);
}

void TableList::CreateTableQuery(const std::shared_ptr<Database::DBTable>& table,
                                 const std::vector<std::pair<int32_t, Value>>* presets) {
    if (!table) return;
    bool added = false;
    {
        // Unlike the transient query of a double click, this one is made with the pod and the
        // table's ID. Every way out before Flush therefore calls RevertChanges. The block ends the
        // query's life before the query list is refreshed.
        DBQuery query(tab.TabPod(), table->TableObjectId(), {}, 0);
        query.SetSourceTableName(table->Name());
        std::vector<ColumnRecord> columns;
        table->GetColumnRecords(columns);
        // The dialog reads the preset values; they stay the caller's.
        CreateDBQueryDlg::PresetConditions presetPointers;
        if (presets) {
            for (const auto& preset : *presets)
                presetPointers.emplace_back(preset.first, const_cast<Value*>(&preset.second));
        }
        QString name;
        std::vector<int> selected;
        {
            // The dialog works directly on the query and lives only in this inner block; the name
            // and the selected columns are copied out before it is destroyed.
            CreateDBQueryDlg dialog(QStringLiteral("Create Table Query"), columns, presets ? &presetPointers : nullptr,
                                    &query, &tab);
            if (dialog.exec() != QDialog::Accepted) {
                query.RevertChanges();
                return;
            }
            name = dialog.GetQueryName();
            selected = dialog.GetSelectedColumns();
        }
        query.SetName(name.toStdString(), false);
        query.SetSelectedColumns(selected);
        added = table->AddQuery(query.GetQueryId());
        if (!added) {
            query.RevertChanges();
            Inform(tab, QStringLiteral("Add Query"), QStringLiteral("Failed."));
            return;
        }
        // Flushed only once the table has accepted the query, so a failed AddQuery can still be
        // reverted. It runs inside this block because the query is a local object.
        query.Flush();
        RunQueryIntoActivePane(table, &query, 1);
    }
    tab.Queries().OnTableItemSelectionChanged();
}

void TableList::AddQueryFromTemplate() {
    const QString title = QStringLiteral("Add Query from Template");
    const std::vector<QTreeWidgetItem*> items = SelectedItems();
    if (items.empty()) return Inform(tab, title, BrowserTab::kNothingSelected);
    Pod* pod = tab.TabPod();
    if (!pod) return;
    std::vector<VorletID> templates;
    Platform::Status unread;
    pod->GetKeysWithTagValue(Vorlet::kQueryTemplateTagNumber, templates, nullptr, &unread);
    // Templates whose tag did not read are not "none found".
    if (!unread.IsOk()) {
        Ui::ShowMessageBox(&tab, title,
                           QStringLiteral("The tag values could not be read from the pod:\n") +
                               QString::fromStdString(unread.Message()),
                           QMessageBox::Warning);
        return;
    }
    if (templates.empty()) return Inform(tab, title, QStringLiteral("No Query Templates Found."));
    std::vector<VorletID> chosen;
    {
        AttachQueryFromTemplateDlg dialog(pod, templates, &tab);
        if (dialog.exec() != QDialog::Accepted) return;
        chosen = dialog.GetSelectedTemplates();
    }
    if (chosen.empty()) return;
    // Every selected table gets its own clone of every chosen template: 2 tables and 3 templates
    // make up to 6 queries. A table or a clone that does not open as expected is skipped and the
    // rest go on.
    for (QTreeWidgetItem* item : items) {
        const VorletID tableId = TabServices::ItemObjectId(item);
        std::unique_ptr<Vorlet::Vorlet> tableObject = pod->GetVorlet(tableId, kSetType, kDBTableSubtype);
        auto* records = dynamic_cast<Vorlet::RecordListVorlet*>(tableObject.get());
        if (!records) continue;
        const std::string tableName = tableObject->GetName();
        for (VorletID templateId : chosen) {
            // The template's name is the value of its template tag, or empty when there is none;
            // the clone is given this name below.
            std::unique_ptr<Value> nameValue = pod->GetTagValue(templateId, Vorlet::kQueryTemplateTagNumber);
            const std::string templateName = nameValue ? nameValue->ToText(nullptr) : std::string();
            const VorletID clone = pod->CloneVorletById(templateId, true, true, nullptr);
            if (clone == 0) continue;
            std::unique_ptr<Vorlet::Vorlet> cloned = pod->GetVorlet(clone, 0, 0);
            auto* query = dynamic_cast<Vorlet::DBQueryVorlet*>(cloned.get());
            if (!query) continue;
            query->SetName(templateName, false);
            // The clone is pointed at the table it is being attached to, by ID and name, before
            // its record joins that table's list.
            query->SetTable(tableId, tableName);
            VorletRecord record;
            if (pod->GetVorletRecord(clone, record)) records->AddRecord(record, true);
        }
    }
    tab.Queries().OnTableItemSelectionChanged();
}

void TableList::PerformSelectAllQuery() {
    const std::vector<QTreeWidgetItem*> items = SelectedItems();
    if (items.empty()) return Inform(tab, QStringLiteral("Query Table"), BrowserTab::kNothingSelected);
    // The tables share one run for their unread reports, and a table that does not open does not
    // stop the others.
    Ui::UnreadRun run(QStringLiteral("Query Table"));
    for (QTreeWidgetItem* item : items) QueryTable(item, run);
}

void TableList::InsertTableRows() {
    const std::vector<QTreeWidgetItem*> items = SelectedItems();
    if (items.empty()) return Inform(tab, QStringLiteral("Insert"), BrowserTab::kNothingSelected);
    Ui::UnreadRun run(QStringLiteral("Insert"));
    for (QTreeWidgetItem* item : items) {
        Platform::Status why;
        std::shared_ptr<Database::DBTable> table = OpenTable(TabServices::ItemObjectId(item), &why);
        // A table that did not read gets the box, not an empty form.
        if (run.Refuse(&tab, why)) continue;
        InsertTableRowsDlg dialog(std::move(table), item->text(0), &tab);
        dialog.exec();
    }
    // Row counts may have changed, so the tree is rebuilt. This waits until the loop is done,
    // because the rebuild destroys the items the loop walks over.
    onUpdateTableList();
}

void TableList::RenameTable() {
    const std::vector<QTreeWidgetItem*> items = SelectedItems();
    if (items.empty()) return Inform(tab, QStringLiteral("Rename"), BrowserTab::kNothingSelected);
    Ui::UnreadRun run(QStringLiteral("Rename"));
    std::vector<std::pair<VorletID, QString>> targets;
    // IDs and names are copied before the first dialog opens, so the loop below does not depend on
    // tree items.
    for (QTreeWidgetItem* item : items) targets.emplace_back(TabServices::ItemObjectId(item), PlainName(item));
    for (const auto& target : targets) {
        GetStringDlg dialog(QStringLiteral("Rename table: ") + target.second, QStringLiteral("New Name:"),
                            target.second, &tab);
        // Cancel skips this table only; the next one is still asked about.
        if (dialog.exec() != QDialog::Accepted) continue;
        Platform::Status why;
        if (std::shared_ptr<Database::DBTable> table = OpenTable(target.first, run))
            table->Rename(dialog.GetString().toStdString(), &why);
        // Two failures are reported separately: a table that did not open goes to the run's box,
        // while this reports what Rename itself could not read. When the table did not open, why
        // is still in its initial state.
        Ui::RefuseUnreadTags(&tab, QStringLiteral("Rename"), why);
    }
    onUpdateTableList();
}

void TableList::DeleteTables() {
    const QString title = QStringLiteral("Delete");
    const std::vector<QTreeWidgetItem*> items = SelectedItems();
    if (items.empty()) return Inform(tab, title, BrowserTab::kNothingSelected);
    const auto answer = Ui::ShowMessageBox(
        &tab, QStringLiteral("Delete Tables"),
        QStringLiteral("Are you sure you want to delete the %1 selected table(s)?").arg(items.size()),
        QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
    Pod* pod = tab.TabPod();
    if (answer == QMessageBox::No || !pod) return;
    std::vector<std::pair<VorletID, QString>> targets;
    // Copied before anything is deleted, because onUpdateTableList destroys the items and the
    // names are still needed for the messages after it.
    for (QTreeWidgetItem* item : items) targets.emplace_back(TabServices::ItemObjectId(item), PlainName(item));
    int deleted = 0;
    QStringList inUse;
    {
        ActivityScope activity(pod, "Delete DBTable(s)");
        WaitCursor wait;
        for (const auto& target : targets) {
            // A running load or export reads the table's columns: they must outlive it.
            if (tab.Services().TableUses(target.first) > 0) {
                inUse.append(target.second);
                continue;
            }
            // Membership is removed only after the deletion succeeded, so a table that could not
            // be deleted stays in the database and in the tree.
            if (!pod->DeleteVorlet(target.first, true)) continue;
            pod->RemoveSetMember(tab.CurrentDatabase(), target.first);
            ++deleted;
        }
        // The rebuild lies inside the timed scope, so the time shown includes it.
        onUpdateTableList();
        tab.ShowTiming(activity.ElapsedMs());
    }
    // The messages wait until the block above has ended, so that no box opens under the wait
    // cursor.
    for (const QString& name : inUse) {
        Ui::ShowMessageBox(&tab, QStringLiteral("Delete Tables"),
                           QStringLiteral("The table \"%1\" is in use by a running task and cannot be deleted "
                                          "until that ends.")
                               .arg(name),
                           QMessageBox::Information);
    }
    // Tables in use and failed deletions both count as not deleted: of 5 selected, 1 in use and 1
    // failed gives "3 of 5 tables were deleted."
    if (deleted != static_cast<int>(targets.size())) {
        Ui::ShowMessageBox(&tab, QStringLiteral("Delete Tables"),
                           QStringLiteral("%L1 of %L2 tables were deleted.").arg(deleted).arg(targets.size()),
                           QMessageBox::Information);
    }
}

void TableList::AddTableToDatabase() {
    Pod* pod = tab.TabPod();
    if (!pod) return;
    std::vector<VorletRecord> members;
    pod->GetSetRecords(tab.CurrentDatabase(), members);
    std::vector<VorletID> excluded;
    // All members are excluded whatever their kind, so a table already in the database is not
    // offered again; the type and subtype passed to the dialog narrow the choice to tables.
    for (const VorletRecord& member : members) excluded.push_back(member.id);
    ChooseVorletDlg dialog(pod, kSetType, kDBTableSubtype, QStringLiteral("Choose table:"), excluded, &tab);
    if (dialog.exec() != QDialog::Accepted) return;
    for (VorletID id : dialog.GetSelectedIDs()) tab.Services().AddToCurrentDatabase(id);
    // One rebuild after the loop serves all the added tables.
    onUpdateTableList();
}

void TableList::ShowProperties() {
    const QString title = QStringLiteral("Properties");
    const std::vector<QTreeWidgetItem*> items = SelectedItems();
    if (items.empty()) return Inform(tab, title, BrowserTab::kNothingSelected);
    Pod* pod = tab.TabPod();
    if (!pod) return;
    QString text;
    Ui::UnreadRun run(title);
    {
        ActivityScope activity(pod, "DBTable Properties");
        WaitCursor wait;
        for (QTreeWidgetItem* item : items) {
            Platform::Status why;
            // Goes to the pod directly, with false where OpenTable passes true, and has no
            // fallback to the current item. A table that does not open is reported and left out of
            // the text.
            auto table = std::dynamic_pointer_cast<Database::DBTable>(
                pod->GetDBTable(TabServices::ItemObjectId(item), false, &why));
            if (!table) {
                run.Refuse(&tab, why);
                continue;
            }
            std::string properties;
            table->GetPropertiesText(&properties);
            text += QString::fromStdString(properties) + QStringLiteral("\n\n");
        }
        tab.ShowTiming(activity.ElapsedMs());
    }
    // After the box, an empty page would read as tables without properties.
    if (text.isEmpty() && run.Shown()) return;
    BigTextDlg dialog(title, text, std::vector<Value*>{}, &tab);
    dialog.exec();
}
