/*
 * Lists the saved queries of the selected tables and runs the menu actions on them. A query is a
 * member of its table's record list, so the tree is filled by reading those lists, while the
 * actions work against the one table that TableList opens or names as current. To run a query, a
 * DBQuery is built from table and query ID and given to TableList; the result goes to the active
 * pane, into another table or to an export. Edit, delete, rename and clone end in
 * OnTableItemSelectionChanged, which rebuilds the tree and frees the items selected before.
 */
#include "ui/database_browser/tables/QueryList.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QTreeWidget>
#include <memory>

#include "app/common/GetNumberDlg.h"
#include "app/common/WaitCursor.h"
#include "app/shell/VorletBrowser.h"
#include "app/common/GetStringDlg.h"
#include "app/common/MessageBox.h"
#include "engine/platform/Status.h"
#include "engine/database/DBQuery.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/platform/Status.h"
#include "import_export/table_export/FormatTypeDlg.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_browser/tables/TableList.h"
#include "ui/database_dialogs/definitions/CloneNameDlg.h"
#include "ui/database_dialogs/query_builder/CreateDBQueryDlg.h"
#include "ui/result_grid/ShiftQuery.h"
#include "app/common/UnreadRowsBox.h"
#include "app/common/UnreadTagsBox.h"

namespace {

constexpr uint16_t kSetType = 16;
constexpr uint16_t kDBQuerySubtype = 64;

void Inform(DatabasesTab& tab, const QString& title, const QString& text) {
    Ui::ShowMessageBox(&tab, title, text, QMessageBox::Information);
}

}  // namespace

QueryList::QueryList(DatabasesTab& tab) : tab(tab) {}

// Reports an empty selection under the given title and returns an empty vector. The pointers
// belong to the tree and are invalid once it is cleared.
std::vector<QTreeWidgetItem*> QueryList::SelectedOrSay(const QString& title) {
    const QList<QTreeWidgetItem*> selected = tab.QueriesTree()->selectedItems();
    if (selected.isEmpty()) Inform(tab, title, BrowserTab::kNothingSelected);
    return std::vector<QTreeWidgetItem*>(selected.begin(), selected.end());
}

void QueryList::OnTableItemSelectionChanged() {
    QTreeWidget* queries = tab.QueriesTree();
    // Done before any test, so that without a pod or a selected table no queries of an earlier
    // selection remain.
    queries->clear();
    Pod* pod = tab.TabPod();
    if (!pod) return;
    for (QTreeWidgetItem* tableItem : tab.TablesTree()->selectedItems()) {
        const VorletID tableId = TabServices::ItemObjectId(tableItem);
        std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(tableId, 0, 0);
        // A table that failed to load and an object that keeps no record list both give null here
        // and add no rows.
        auto* records = dynamic_cast<Vorlet::RecordListVorlet*>(object.get());
        if (!records) continue;
        std::vector<VorletRecord> members;
        records->GetRecords(members, kSetType, kDBQuerySubtype);
        for (const VorletRecord& member : members) {
            auto* item = new QTreeWidgetItem(queries);
            item->setText(0, QString::fromStdString(pod->GetVorletName(member.id)));
            item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(member.id));
            item->setIcon(0, QIcon(QStringLiteral(":/VorletBrowser/Resources/icon_purple.bmp")));
            // Built only to get the SQL text for the tooltip; the query is not run.
            DBQuery query(pod, tableId, {}, member.id);
            query.SetCurrentFilter(0);
            std::string sql;
            query.GetSqlText(&sql, 0);
            item->setToolTip(0, QString::fromStdString(sql));
        }
    }
}

void QueryList::OnQueryItemDoubleClicked(QTreeWidgetItem* item, int) {
    // Comes before the null test, so the filter is switched off even when there is no item to run.
    tab.FilterCheck()->setChecked(false);
    if (!item) return;
    Ui::UnreadRun run(item->text(0));
    std::shared_ptr<Database::DBTable> table = tab.Tables().OpenTable(0, run);
    if (!table) return;
    DBQuery query(tab.TabPod(), table->TableObjectId(), {}, TabServices::ItemObjectId(item));
    query.SetSourceTableName(table->Name());
    query.SetCurrentFilter(0);
    int runs = 1;
    // With Shift held the user can have the query run several times as a benchmark. Cancel does
    // not stop the query; it runs once.
    if (ResultGrid::ShiftHeld()) {
        GetNumberDlg dialog(QStringLiteral("Benchmark"), QStringLiteral("Queries:"), QStringLiteral("1"), &tab);
        if (dialog.exec() == QDialog::Accepted) runs = dialog.GetNumber();
    }
    tab.Tables().RunQueryIntoActivePane(table, &query, runs);
}

std::function<void()> QueryList::ActionHandler(const QString& name) {
    static const std::pair<const char*, void (QueryList::*)()> kHandlers[] = {
        {"actionEdit_Query", &QueryList::EditQuery},
        {"actionDelete_Query", &QueryList::DeleteQuery},
        {"actionRename_Query", &QueryList::RenameQuery},
        {"actionClone_Query", &QueryList::CloneQuery},
        {"actionUse_As_Template", &QueryList::UseAsTemplate},
        {"actionSave_Query_to_Table", &QueryList::SaveQueryToTable},
        {"actionExport_Query_To_File", &QueryList::ExportQueryToFile},
        {"actionCopy_SQL_To_Clipboard", &QueryList::CopySqlToClipboard},
    };
    for (const auto& entry : kHandlers) {
        // The function holds a plain pointer to this list, so it must not be called after the list
        // is destroyed. A name that is not in the table gives an empty function.
        if (name == QLatin1String(entry.first)) return [this, handler = entry.second] { (this->*handler)(); };
    }
    return {};
}

void QueryList::EditQuery() {
    const QString title = QStringLiteral("Edit Query");
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(title);
    if (items.empty()) return;
    Ui::UnreadRun run(title);
    Platform::Status why;
    std::shared_ptr<Database::DBTable> table = tab.Tables().OpenTable(0, &why);
    // Refuse sees the status first. Only if it declines does a null table lead to the plainer
    // message that the table was not found.
    if (run.Refuse(&tab, why)) return;
    if (!table) return Inform(tab, title, QStringLiteral("Could not locate the database table for this query."));
    // The IDs are taken before the first dialog, because its event loop may let the tree be
    // rebuilt and the items freed.
    std::vector<VorletID> ids;
    for (QTreeWidgetItem* item : items) ids.push_back(TabServices::ItemObjectId(item));
    std::vector<ColumnRecord> columns;
    table->GetColumnRecords(columns);
    for (VorletID id : ids) {
        DBQuery query(tab.TabPod(), table->TableObjectId(), {}, id);
        QString name;
        std::vector<int> selected;
        {
            // The dialog holds a pointer to query, so it is closed and destroyed before the query
            // is changed and run.
            CreateDBQueryDlg dialog(title, columns, nullptr, &query, &tab);
            if (dialog.exec() != QDialog::Accepted) continue;
            name = dialog.GetQueryName();
            selected = dialog.GetSelectedColumns();
        }
        // Name and columns are set before the run, so the pane shows the result of the edited
        // query.
        query.SetName(name.toStdString(), false);
        query.SetSelectedColumns(selected);
        tab.Tables().RunQueryIntoActivePane(table, &query, 1);
    }
    OnTableItemSelectionChanged();
}

void QueryList::DeleteQuery() {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(QStringLiteral("Delete Query"));
    if (items.empty()) return;
    if (Ui::ShowMessageBox(&tab, QStringLiteral("Delete Query"), QStringLiteral("Delete all selected items?"),
                           QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    Pod* pod = tab.TabPod();
    const VorletID table = tab.Tables().CurrentTableId();
    if (pod && table != 0) {
        for (QTreeWidgetItem* item : items) {
            const VorletID id = TabServices::ItemObjectId(item);
            // The order matters: the query leaves the table's list first and is deleted only if
            // that worked, so the table does not go on listing a query that is gone. One that
            // could not be removed from the list is kept.
            if (pod->RemoveSetMember(table, id)) pod->DeleteVorlet(id, true);
        }
    }
    OnTableItemSelectionChanged();
}

void QueryList::RenameQuery() {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(QStringLiteral("Rename Query"));
    if (items.empty()) return;
    std::vector<std::pair<VorletID, QString>> targets;
    for (QTreeWidgetItem* item : items) targets.emplace_back(TabServices::ItemObjectId(item), item->text(0));
    for (const auto& target : targets) {
        GetStringDlg dialog(QStringLiteral("Rename Query: ") + target.second, QStringLiteral("New Name:"),
                            target.second, &tab);
        if (dialog.exec() != QDialog::Accepted) continue;
        Platform::Status why;
        // The pod is asked for again after each dialog, since it may have changed while the dialog
        // was open. Without one nothing is renamed, and why keeps its initial state.
        if (Pod* pod = tab.TabPod()) pod->SetVorletName(target.first, dialog.GetString().toStdString(), false, &why);
        Ui::RefuseUnreadTags(&tab, QStringLiteral("Rename Query"), why);
    }
    OnTableItemSelectionChanged();
}

void QueryList::CloneQuery() {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(QStringLiteral("Clone Query"));
    if (items.empty()) return;
    Pod* pod = tab.TabPod();
    const VorletID tableId = tab.Tables().CurrentTableId();
    if (!pod) return;
    std::vector<std::pair<VorletID, QString>> sources;
    for (QTreeWidgetItem* item : items) sources.emplace_back(TabServices::ItemObjectId(item), item->text(0));
    // Cancel or a failure skips one query and goes on with the next.
    for (const auto& source : sources) {
        QString name;
        {
            CloneDBQueryDlg dialog(source.second, &tab);
            if (dialog.exec() != QDialog::Accepted) continue;
            name = dialog.GetCloneName();
        }
        std::unique_ptr<Vorlet::Vorlet> tableObject = pod->GetVorlet(tableId, 0, 0);
        auto* records = dynamic_cast<Vorlet::RecordListVorlet*>(tableObject.get());
        // Tested before cloning, so that no clone is made when there is no record list to put it
        // in.
        if (!records) continue;
        const VorletID clone = pod->CloneVorletById(source.first, true, true, nullptr);
        if (clone == 0) continue;
        Platform::Status why;
        pod->SetVorletName(clone, name.toStdString(), false, &why);
        Ui::RefuseUnreadTags(&tab, QStringLiteral("Clone Query"), why);
        VorletRecord record;
        // The tree is filled from the table's record list, so the clone shows up there only
        // through this record.
        if (pod->GetVorletRecord(clone, record)) records->AddRecord(record, true);
        DBQuery original(pod, tableId, {}, source.first);
        DBQuery copy(pod, tableId, {}, clone);
        copy.SetSourceTableName(original.SourceTableName());
    }
    OnTableItemSelectionChanged();
}

void QueryList::UseAsTemplate() {
    const QString title = QStringLiteral("Use as Template");
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(title);
    if (items.empty()) return;
    Pod* pod = tab.TabPod();
    if (!pod) return;
    int count = 0;
    for (QTreeWidgetItem* item : items) {
        Value name = Value::FromText(item->text(0).toStdString(), DataType::STRING);
        // The template mark is a tag on the query itself, with the query's name as its value. Only
        // successful writes count: if one of three fails, the message says 2.
        if (pod->SetTagValue(TabServices::ItemObjectId(item), Vorlet::kQueryTemplateTagNumber, &name)) ++count;
    }
    Inform(tab, title, QStringLiteral("%1 queries added to template list.").arg(count));
}

void QueryList::CopySqlToClipboard() {
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(QStringLiteral("Copy SQL To Clipboard"));
    if (items.empty()) return;
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard) return;
    const VorletID tableId = tab.Tables().CurrentTableId();
    QString text;
    for (QTreeWidgetItem* item : items) {
        DBQuery query(tab.TabPod(), tableId, {}, TabServices::ItemObjectId(item));
        std::string sql;
        query.GetSqlText(&sql, 0);
        // Each statement is followed by an empty line, the last one too: two queries give
        // "A\n\nB\n\n".
        text += QString::fromStdString(sql) + QStringLiteral("\n\n");
    }
    // Set once after the loop, as each call replaces the clipboard's content.
    clipboard->setText(text);
}

void QueryList::SaveQueryToTable() {
    const QString title = QStringLiteral("Save Query to Table");
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(title);
    if (items.empty()) return;
    Ui::UnreadRun run(title);
    std::shared_ptr<Database::DBTable> table = tab.Tables().OpenTable(0, run);
    if (!table) return;
    // The target is chosen once, at the first query that gives a result, and then used for all
    // that follow. Cancelling that choice ends the action before anything is stored.
    VorletID target = 0;
    bool chosen = false;
    QString targetName;
    uint64_t total = 0;
    RowInsertContext context;
    std::vector<VorletID> ids;
    for (QTreeWidgetItem* item : items) ids.push_back(TabServices::ItemObjectId(item));
    for (VorletID id : ids) {
        DBQuery query(tab.TabPod(), table->TableObjectId(), {}, id);
        query.SetSourceTableName(table->Name());
        query.SetCurrentFilter(0);
        std::unique_ptr<Database::DBResultSet> result = tab.Tables().RunTableQuery(table, &query, 1);
        if (!result) continue;
        // Rows that could not be read would be saved as none and reported as written.
        if (Ui::RefuseUnreadRows(&tab, title, result.get())) return;
        // Every result gets its own statistics, because the report at the end of the round takes
        // them over. The conflict choices stay in context and apply to the later results too.
        context.stats = std::make_unique<TableInsertStats>();
        context.stats->source = query.Name();
        if (!chosen) {
            // An empty selection stands for all columns: for a table of 12 columns it gives 12,
            // while a selection of 3 gives 3.
            const size_t n = query.Selection().empty() ? table->ColumnCount() : query.Selection().size();
            if (!tab.Services().ChooseTargetTable(static_cast<uint16_t>(n), table->TableObjectId(),
                                                  QString::fromStdString(query.Name()), &target, &targetName)) {
                context.stats.reset();
                return;
            }
            chosen = true;
            // With a target of 0 no existing table was picked, so there are no stored rows to
            // conflict with and no policy is asked.
            if (target != 0) tab.Services().AskConflictPolicy(target, &context.conflict, &context.counterColumn);
        }
        tab.Services().SaveResultSetToTable(result.get(), &target, targetName.toStdString(), &context, {}, nullptr);
        std::unique_ptr<TableInsertStats> stats = std::move(context.stats);
        // Must be read before the next line gives the statistics away.
        total += stats->valuesStored.load();
        tab.Services().ShowInsertReport(std::move(stats));
    }
    Inform(tab, title, QStringLiteral("Successfully wrote %L1 values.").arg(total));
}

void QueryList::ExportQueryToFile() {
    const QString title = QStringLiteral("Export Query to File");
    const std::vector<QTreeWidgetItem*> items = SelectedOrSay(title);
    if (items.empty()) return;
    Ui::UnreadRun run(title);
    std::shared_ptr<Database::DBTable> table = tab.Tables().OpenTable(0, run);
    if (!table) return;
    FormatTypeDlg format(false, true, &tab);
    if (format.exec() != QDialog::Accepted) return;
    QString file;
    bool append = false;
    // The first selected query suggests the file name; the results of all selected queries go into
    // this one file.
    if (!tab.Services().ChooseExportFile(title, items.front()->text(0), format, &file, &append)) return;
    std::unique_ptr<ExportOptions> options = format.MakeExportOptions();
    // All results are collected here before the export starts, so an early return leaves nothing
    // half exported.
    ExportThread::OwnedResultSetList sets;
    {
        WaitCursor wait;
        std::vector<VorletID> ids;
        for (QTreeWidgetItem* item : items) ids.push_back(TabServices::ItemObjectId(item));
        for (VorletID id : ids) {
            DBQuery query(tab.TabPod(), table->TableObjectId(), {}, id);
            query.SetSourceTableName(table->Name());
            query.SetCurrentFilter(0);
            std::unique_ptr<Database::DBResultSet> result = tab.Tables().RunTableQuery(table, &query, 1);
            if (!result) continue;
            // Nothing is written when one query's rows could not be read.
            if (Ui::RefuseUnreadRows(&tab, title, result.get())) return;
            QStringList columns;
            // Column names are cut at the first comma, so "Total,sum" gives "Total".
            for (const ColumnRecord& column : result->ColumnRecords())
                columns.append(QString::fromStdString(column.Name()).section(QLatin1Char(','), 0, 0));
            // The first argument is true only for the first result of a new file: two results give
            // true, then false, and when appending both give false. It has to be worked out before
            // the result joins sets, and the name read before the result is moved.
            const QString header = format.GetHeader(sets.empty() && !append, QString::fromStdString(result->Name()), columns,
                                                    format.GetValueDelimiter());
            sets.emplace_back(std::move(result), header);
        }
    }
    if (sets.empty()) return;
    // Results and options are moved along, so they can outlive this method while the export runs.
    tab.Services().StartExportThread(file, std::move(sets), std::move(options), append);
}
