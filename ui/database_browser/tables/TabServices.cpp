/*
 * Does the work behind the database tab's actions: moving, copying and cloning objects between
 * pods, saving result sets to tables, importing files and exporting results. Questions are put in
 * modal dialogs first; loads and exports then run on threads of their own. A load stays in the
 * loads list until its finished signal has been handled, while an export thread deletes itself.
 * Both count the tables they work with in tableUses, and exports of borrowed sets are counted in
 * resultSetUses as well, so each use must be matched by one release. An id of 0 means no object
 * throughout.
 */
#include "ui/database_browser/tables/TabServices.h"

#include <QItemSelectionModel>
#include <QTreeWidgetItem>
#include <algorithm>
#include <set>

#include <QFileInfo>

#include "app/common/BigTextDlg.h"
#include "app/common/FileDialog.h"
#include "app/common/OverwriteFileDlg.h"
#include "app/common/UnreadRowsBox.h"
#include "app/common/MessageBox.h"
#include "app/common/UnreadRowsBox.h"
#include "app/common/WaitCursor.h"
#include "app/pods/ChoosePodDlg.h"
#include "app/shell/VorletBrowser.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/TableDefinition.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SchemaVorlets.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/ValueList.h"
#include "import_export/table_export/FormatTypeDlg.h"
#include "import_export/table_load/ImportRowFiles.h"
#include "import_export/table_load/LoadDBTableThread.h"
#include "import_export/table_load/TableImportOptions.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/InsertReport.h"
#include "ui/database_browser/tables/TableList.h"
#include "ui/database_dialogs/rows/CreateDBTableDlg.h"
#include "ui/database_dialogs/rows/DBAppendConflictsDlg.h"
#include "ui/database_dialogs/rows/SaveToDBTableDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"

namespace {
// Together with the subtype below, this picks out the table objects: database members are filtered
// by the pair before being loaded, and the result of a load is still checked with dynamic_cast.
constexpr uint16_t kSetType = 16;
constexpr uint16_t kDBTableSubtype = 4;
}  // namespace

// One running load: what it tells the tab goes to the pod and database it started in.
class TabServices::LoadRecord : public LoadTableObserver {
public:
    LoadRecord(TabServices& services, Pod* pod, VorletID database, VorletID table)
        : services(services), pod(pod), database(database), table(table) {}

    void UpdateTableList() override { services.tab.onUpdateTableList(); }
    // Runs with the record's own pod and database, so a load that ends after the user has switched
    // databases still files its table where it began. The list is refreshed even when there was
    // nothing to add.
    void AddToCurrentDatabase(uint64_t tableId) override {
        if (pod && database != 0 && tableId != 0) pod->AddSetMember(database, tableId);
        services.tab.onUpdateTableList();
    }
    void TableInsertDone(std::unique_ptr<TableInsertStats> stats) override {
        services.ShowInsertReport(std::move(stats));
    }

    // Used by the callbacks above, so the services must outlive the thread; the destructor of
    // TabServices waits for that.
    TabServices& services;
    Pod* pod;
    VorletID database;
    // Kept here so that LoadEnded can release exactly the table StartLoads marked, without asking
    // the thread or the tab.
    VorletID table;
    // Last, so it is stopped and joined before the record goes.
    std::unique_ptr<LoadDBTableThread> thread;
};

// Installs the real import dialog as a replaceable handler, which GetTableImportOptions calls. The
// column records passed to the handler are left unused by this default.
TabServices::TabServices(DatabasesTab& tab) : tab(tab) {
    dialogs.createTable = [this](const QString& title, const QString& tableName, const std::vector<ColumnRecord>&,
                                 const QStringList& files, VorletID definition, TableImportOptions* options) {
        return RunImportDialog(title, tableName, files, definition, options);
    };
}

// Asks every load to stop before waiting for the first, so they wind down side by side. Requesting
// and waiting in one loop would leave later loads working at full length while an earlier one is
// joined.
TabServices::~TabServices() {
    for (auto& load : loads) load->thread->RequestStop();
    for (auto& load : loads) load->thread->wait();
}

// False covers a missing pod and id 0 as well as a refusal by the pod, so callers can't tell these
// apart from the result.
bool TabServices::AddToCurrentDatabase(VorletID object) {
    Pod* pod = tab.TabPod();
    if (!pod || object == 0) return false;
    return pod->AddSetMember(tab.CurrentDatabase(), object);
}

bool TabServices::RemoveFromCurrentDatabase(VorletID object) {
    Pod* pod = tab.TabPod();
    if (!pod || object == 0) return false;
    return pod->RemoveSetMember(tab.CurrentDatabase(), object);
}

// The id is kept as a number under Qt::UserRole in column 0. A null item or data that does not
// convert gives 0, which callers skip as no object.
VorletID TabServices::ItemObjectId(const QTreeWidgetItem* item) {
    if (!item) return 0;
    bool ok = false;
    const qulonglong id = item->data(0, Qt::UserRole).toULongLong(&ok);
    return ok ? id : 0;
}

bool TabServices::IsTopLevelItem(const QTreeWidgetItem* item) { return item && !item->parent(); }

// An empty string can mean no pod, an object that could not be loaded, or an object whose name is
// empty.
QString TabServices::GetObjectName(VorletID id) {
    Pod* pod = tab.TabPod();
    if (!pod) return QString();
    std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(id, 0, 0);
    return object ? QString::fromStdString(object->GetName()) : QString();
}

// Leaves the list as it was when there is no pod or the object does not load, so the caller sees
// no difference between that and an object without tags.
void TabServices::GetObjectTags(std::vector<std::unique_ptr<ValueList>>* out, VorletID id) {
    Pod* pod = tab.TabPod();
    if (!pod || !out) return;
    if (std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(id, 0, 0)) object->GetTags(*out, nullptr);
}

uint16_t TabServices::GetDefinitionSizeClass(VorletID definition) {
    Pod* pod = tab.TabPod();
    if (!pod) return 0;
    std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(definition, 0, 0);
    // dynamic_cast of a null pointer gives null, so an object that did not load and one of another
    // kind both end in size class 0.
    auto* schema = dynamic_cast<Vorlet::SchemaVorlet*>(object.get());
    return schema ? schema->GetSizeClass() : 0;
}

// Sorts the current database's tables by whether they can take n columns. With n = 3, a table of 3
// columns goes to same, one of 5 to wider, and one of 2 to neither. Both output lists must be
// given; the ids are appended to what they hold.
void TabServices::FindTablesByColumnCount(uint16_t n, std::vector<VorletID>* same, std::vector<VorletID>* wider,
                                          VorletID excluded) {
    Pod* pod = tab.TabPod();
    if (!pod) return;
    std::vector<VorletRecord> members;
    pod->GetSetRecords(tab.CurrentDatabase(), members);
    for (const VorletRecord& member : members) {
        // The record's type is tested before the object is loaded, so members that are not tables
        // cost no read. The excluded id lets a caller keep one table, such as the source, out of
        // the choice.
        if (member.type != kSetType || member.subtype != kDBTableSubtype || member.id == excluded) continue;
        std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(member.id, kSetType, kDBTableSubtype);
        auto* table = dynamic_cast<Vorlet::DBTableVorlet*>(object.get());
        if (!table) continue;
        const size_t columns = table->Columns().size();
        if (columns == n) same->push_back(member.id);
        else if (columns > n) wider->push_back(member.id);
    }
}

bool TabServices::AskConflictPolicy(VorletID table, int32_t* policy, int32_t* counterColumn) {
    Pod* pod = tab.TabPod();
    if (!pod) return false;
    std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(table, kSetType, kDBTableSubtype);
    auto* tableObject = dynamic_cast<Vorlet::DBTableVorlet*>(object.get());
    // The conflict question is about rows with the same key, so a table whose key column is 0 is
    // passed over without showing the dialog.
    if (!tableObject || tableObject->KeyColumn() == 0) return false;
    std::vector<std::pair<int32_t, std::string>> numeric;
    tableObject->GetNumericColumns(numeric);
    // The numeric columns have been copied out, so the table object is let go before the modal
    // dialog opens rather than held while the user decides.
    object.reset();
    return !RunConflictDialog(numeric, policy, counterColumn);
}

bool TabServices::RunConflictDialog(const std::vector<std::pair<int32_t, std::string>>& numeric, int32_t* policy,
                                    int32_t* counterColumn) {
    std::vector<std::pair<int32_t, QString>> columns;
    for (const auto& column : numeric) columns.emplace_back(column.first, QString::fromStdString(column.second));
    DBAppendConflictsDlg dialog(columns, &tab);
    // On cancel the outputs keep their earlier values; they are written only after the dialog is
    // accepted.
    if (dialog.exec() != QDialog::Accepted) return false;
    *policy = dialog.conflictPolicy;
    *counterColumn = dialog.counterColumn;
    return true;
}

bool TabServices::ChooseTargetTable(uint16_t n, VorletID excluded, const QString& defaultName, VorletID* table,
                                    QString* name) {
    Pod* pod = tab.TabPod();
    if (!pod) return false;
    std::vector<VorletID> sameIds;
    std::vector<VorletID> widerIds;
    FindTablesByColumnCount(n, &sameIds, &widerIds, excluded);
    // The search returned ids alone, so the tables are loaded again here as objects the dialog can
    // own. One that no longer loads is dropped from the choice.
    const auto open = [pod](const std::vector<VorletID>& ids) {
        SaveToDBTableDlg::TableHandles handles;
        for (VorletID id : ids) {
            std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(id, kSetType, kDBTableSubtype);
            // Ownership is released to the handles only after the cast has succeeded; otherwise
            // the unique_ptr still holds the object and frees it.
            if (dynamic_cast<Vorlet::DBTableVorlet*>(object.get()))
                handles.emplace_back(static_cast<Vorlet::DBTableVorlet*>(object.release()));
        }
        return handles;
    };
    return SaveToDBTableDlg::Choose(&tab, open(sameIds), open(widerIds), defaultName, table, name);
}

// Returns the id the object has in the chosen pod, or 0 if it did not get there. The counted flag
// is separate: it is set when something was written to that pod, so a move or copy within one pod
// returns the id with counted false. The tab's pod must exist, which TransferItems checks
// beforehand.
VorletID TabServices::TransferOne(VorletID id, Transfer mode, Pod* chosenPod, bool* counted, Platform::Status* why) {
    Pod* pod = tab.TabPod();
    *counted = false;
    // The mark is taken before the read so that the failure asked for below is one that happened
    // after this point, not one left from an earlier read of the same id.
    const uint64_t mark = pod->ObjectReadMark(id);
    std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(id, 0, 0);
    if (!object) {
        *why = pod->ObjectReadFailureSince(id, mark);
        return 0;
    }
    switch (mode) {
        case Transfer::Move:
            // Within one pod there is nothing to move; the caller changes just the database
            // memberships.
            if (chosenPod == pod) return id;
            // The move copies the members and deletes them here; the object itself is
            // ours to delete, and only once the copy is stored.
            if (chosenPod->MoveVorlet(object.get(), true, why) == 0 || !chosenPod->HasVorlet(id)) return 0;
            // Lets go of the loaded object before the pod deletes the stored one.
            object.reset();
            pod->DeleteVorlet(id, false);
            *counted = true;
            return id;
        case Transfer::Copy:
            if (chosenPod == pod) return id;
            if (chosenPod->CopyVorlet(object.get(), true, why) == 0) return 0;
            *counted = true;
            return id;
        // Unlike move and copy, a clone is made even when the chosen pod is the tab's own, and the
        // caller must file the new id, not the old one.
        case Transfer::Clone: {
            const VorletID clone = chosenPod->CloneVorlet(object.get(), true, true, nullptr, why);
            *counted = clone != 0;
            return clone;
        }
    }
    return 0;
}

// Asks once for the target pod and database, then handles the items one by one, so a failure on
// one does not stop the rest. The result is the number of objects written to the chosen pod or
// newly placed in the chosen database, each counted once.
int32_t TabServices::TransferItems(const std::vector<QTreeWidgetItem*>& items, Transfer mode,
                                   VorletID sourceDatabase) {
    Pod* pod = tab.TabPod();
    if (items.empty() || !tab.CurrentDomain() || !pod) return 0;
    ChoosePodDlg dialog(tab.MainWindow(), 0, mode == Transfer::Copy ? pod : nullptr, true, &tab);
    if (dialog.exec() != QDialog::Accepted || !dialog.ChosenPod()) return 0;
    Pod* chosenPod = dialog.ChosenPod();
    const VorletID chosenDatabase = dialog.ChosenList();
    // Set after the dialog has closed, so the wait cursor covers the transfer and not the user's
    // choosing.
    WaitCursor wait;
    int32_t count = 0;
    std::set<VorletID> handled;
    Platform::Status unread;  // the first object that did not read; the others go on
    for (QTreeWidgetItem* item : items) {
        // A child item stands for the table above it. If table 5 and two of its child rows are
        // selected, all three give id 5, and the set lets just the first through; a second clone
        // would otherwise be made for every extra row.
        const VorletID id = ItemObjectId(item && item->parent() ? item->parent() : item);
        if (id == 0 || !handled.insert(id).second) continue;
        bool counted = false;
        Platform::Status why;
        // 0: nothing reached the chosen pod, so neither database changes.
        const VorletID placed = TransferOne(id, mode, chosenPod, &counted, &why);
        if (unread.IsOk()) unread = why;
        if (counted) ++count;
        if (placed == 0 || chosenDatabase == 0 || chosenDatabase == sourceDatabase) continue;
        if (!chosenPod->AddSetMember(chosenDatabase, placed)) continue;
        // Counts an object that was only filed. Copying table 5 to another database of the same
        // pod writes nothing, so it is counted here; copying it to another pod was already counted
        // above and must not count twice.
        if (!counted) ++count;
        // Comes after the add has succeeded. Taken out first, an object whose add then failed
        // would be left in neither database.
        if (mode == Transfer::Move) pod->RemoveSetMember(sourceDatabase, id);
    }
    // Indexed by the numeric value of the mode, so the titles must stay in the order of the
    // Transfer values.
    static const char* const kTitles[] = {"Move", "Copy", "Clone"};
    Ui::RefuseUnreadRead(&tab, QString::fromLatin1(kTitles[static_cast<int>(mode)]), unread);
    return count;
}

// The table argument is both input and output: 0 asks for a new table, whose id is then written
// back. It must not be null.
bool TabServices::SaveResultSetToTable(Database::DBResultSet* resultSet, VorletID* table, const std::string& name,
                                       RowInsertContext* context, const std::vector<int>& columns,
                                       const std::vector<Database::CellPosition>* cells) {
    Pod* pod = tab.TabPod();
    if (!resultSet || !pod) return false;
    // Noted before the save, because SaveToTable may replace the 0 with the new table's id.
    const bool newTable = *table == 0;
    uint32_t count = 0;
    bool saved = false;
    Platform::Status unread;
    {
        // The activity and the wait cursor end with this block, before the list is refreshed and
        // any message is shown. The elapsed time therefore has to be read inside it.
        ActivityScope activity(pod, "Save To Table");
        WaitCursor wait;
        saved = resultSet->SaveToTable(table, name, context, columns, &count, cells, &unread);
        tab.ShowTiming(activity.ElapsedMs());
    }
    // Depends on the id and not on saved: a table that was created before the save failed is still
    // listed in the database, where the user can find it.
    if (newTable && *table != 0) AddToCurrentDatabase(*table);
    tab.onUpdateTableList();
    Ui::RefuseUnreadRead(&tab, QStringLiteral("Save to Table"), unread);
    return saved;
}

// Turns the selected cells into conditions for a new query on the table shown in the pane, each
// asking for equality with the cell's displayed text, case included.
void TabServices::CreateViewFromSelection(DBQueryTreeView& pane) {
    if (!tab.TabPod()) return;
    const QItemSelectionModel* selection = pane.selectionModel();
    const QModelIndexList cells = selection ? selection->selectedIndexes() : QModelIndexList();
    if (cells.isEmpty()) {
        Ui::ShowMessageBox(&tab, QStringLiteral("Create View"), BrowserTab::kNothingSelected,
                           QMessageBox::Information);
        return;
    }
    // Ten cells go through without a question; the eleventh brings it up.
    if (cells.size() > 10 &&
        Ui::ShowMessageBox(&tab, QStringLiteral("Create Query"),
                           QStringLiteral("More than 10 items selected. Do you really want to create a query from "
                                          "this many cells?"),
                           QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The column numbers are those of the pane's table: a query of the table current in the
    // tree would put them on columns they do not name.
    Database::DBResultSet* shown = pane.ResultSet();
    // Result sets without a table give 0, and the method then ends without creating a query.
    const VorletID tableId = shown && shown->Table() ? shown->Table()->TableObjectId() : 0;
    Ui::UnreadRun run(QStringLiteral("Create View"));
    std::shared_ptr<Database::DBTable> table = tableId != 0 ? tab.Tables().OpenTable(tableId, run) : nullptr;
    if (!table) return;
    std::vector<std::pair<int32_t, Value>> presets;
    presets.reserve(static_cast<size_t>(cells.size()));
    for (const QModelIndex& cell : cells) {
        const std::string text = cell.data(Qt::DisplayRole).toString().toStdString();
        // The view's column index is translated to the table's column number by the pane. Two
        // cells of the same column give two separate presets.
        presets.emplace_back(pane.ColumnNumberAt(static_cast<uint16_t>(cell.column())),
                             Value::FromText(text, DataType::STRING, CompareOp::EqualsCaseSensitive));
    }
    tab.Tables().CreateTableQuery(table, &presets);
}

// Returns null when no handler is set, the user cancels, or the row files are refused; the last
// case alone shows a message here. On success the options are complete and can be shared by
// several loads.
std::shared_ptr<TableImportOptions> TabServices::GetTableImportOptions(const QString& title, const QString& tableName,
                                                                       const std::vector<ColumnRecord>& columns,
                                                                       const QStringList& files,
                                                                       const QString& jsonRoot, VorletID definition,
                                                                       const QString& columnDelimiter) {
    if (!dialogs.createTable) return nullptr;
    auto options = std::make_shared<TableImportOptions>();
    options->jsonRoot = jsonRoot;
    // An empty delimiter means the caller has no preference, so the default of TableImportOptions
    // stays.
    if (!columnDelimiter.isEmpty()) options->columnDelimiter = columnDelimiter;
    if (!dialogs.createTable(title, tableName, columns, files, definition, options.get())) return nullptr;
    QString refusal;
    if (!PrepareRowFiles(*options, &refusal)) {
        Ui::ShowMessageBox(&tab, title, refusal, QMessageBox::Warning);
        return nullptr;
    }
    return options;
}

// Shows the import dialog, copies its fields to the options and, where keys can clash, asks for
// the conflict policy too. Cancelling either dialog returns false and so drops the whole import,
// though the options may already have been filled by then.
bool TabServices::RunImportDialog(const QString& title, const QString& tableName, const QStringList& files,
                                  VorletID definition, TableImportOptions* options) {
    CreateDBTableDlg dialog(title, tableName, files, definition, tab.TabPod(), tab.DataTypeNames());
    // An empty field reads as the default; any other delimiter given is shown to start with.
    if (options->columnDelimiter != TableImportOptions().columnDelimiter)
        dialog.SetColumnDelimiter(options->columnDelimiter);
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    if (dialog.exec() != QDialog::Accepted) return false;
    options->files = dialog.GetFiles();
    options->tableNames.clear();
    // There is at least one name even without files, as with the clipboard. Three files give names
    // 0 to 2, no files give name 0.
    const int names = std::max(1, static_cast<int>(options->files.size()));
    for (int i = 0; i < names; ++i) options->tableNames.append(dialog.GetTableName(i));
    options->importData = dialog.GetImportData();
    options->fromClipboard = dialog.GetFromClipboard();
    options->clipboardFormat = dialog.GetClipboardFormat();
    options->combineFiles = dialog.GetCombineFiles();
    options->skipFirstLine = dialog.GetSkipFirstLine();
    options->limitRows = dialog.GetLimitRows();
    options->firstRow = dialog.GetFirstRow();
    options->lastRow = dialog.GetLastRow();
    options->maxRows = dialog.GetMaxRows();
    options->skipNonconforming = dialog.GetSkipNonconformingRows();
    options->addColumns = dialog.GetAddColumns();
    options->columnDelimiter = dialog.GetColumnDelimiter();
    options->checkColumnNames = dialog.GetCheckColumnNames();
    options->nameDelimiter = dialog.GetNameDelimiter();
    options->errorFile = dialog.GetErrorFile();
    options->truncateErrorFile = dialog.GetTruncateErrorFile();
    options->rejectFile = dialog.GetRejectFile();
    options->rejectTable = dialog.GetRejectTable();
    options->truncateRejectFile = dialog.GetTruncateRejectFile();
    // Without a definition there are no known key columns to ask about, and without data no rows
    // that could conflict.
    if (definition == 0 || !options->importData) return true;
    // The dialog may have edited the definition: read it as it is now.
    Database::TableDefinition tableDefinition(definition, tab.TabPod());
    if (tableDefinition.PrimaryKeyColumn() == 0) return true;
    std::vector<std::pair<int32_t, std::string>> numeric;
    tableDefinition.GetNumericColumns(&numeric);
    return RunConflictDialog(numeric, &options->conflictPolicy, &options->counterColumn);
}

// Starts one thread per file, all sharing the same table and the same constant options. Nothing
// happens if the table, the options or the pod is missing.
void TabServices::StartLoads(const std::shared_ptr<Database::DBTable>& table,
                             std::shared_ptr<const TableImportOptions> options) {
    Pod* pod = tab.TabPod();
    if (!table || !options || !pod) return;
    QStringList sources = options->files;
    // A clipboard load, or one without files, still needs one pass of the loop; the empty path
    // stands in for the file.
    if (options->fromClipboard || sources.isEmpty()) sources = QStringList{QString()};
    bool first = true;
    for (const QString& file : sources) {
        auto record = std::make_unique<LoadRecord>(*this, pod, tab.CurrentDatabase(), table->TableObjectId());
        record->thread = std::make_unique<LoadDBTableThread>(&tab, table, options, file, false, first, record.get());
        // Only the first load is told that it is the first, however many files follow.
        first = false;
        // The raw pointer stays valid when the unique_ptr is moved into the list, since moving it
        // does not move the record. LoadEnded uses it to find the entry.
        LoadRecord* started = record.get();
        // Queued behind the load's last report to the tab, so the record outlives them.
        QObject::connect(record->thread.get(), &QThread::finished, &tab, [this, started] { LoadEnded(started); },
                         Qt::QueuedConnection);
        // Marked before the thread starts, so there is no moment when the load runs on a table
        // that counts as unused. LoadEnded gives the mark back.
        UseTable(record->table);
        loads.push_back(std::move(record));
        started->thread->start(QThread::InheritPriority);
    }
}

// The pointer is only compared until it has been found in the list, so a record that is no longer
// there is ignored without being touched.
void TabServices::LoadEnded(LoadRecord* record) {
    auto found = std::find_if(loads.begin(), loads.end(), [record](const auto& load) { return load.get() == record; });
    if (found == loads.end()) return;
    std::unique_ptr<LoadRecord> ended = std::move(*found);
    loads.erase(found);
    // Qt emits finished just before the thread ends, so it may still be running for an instant;
    // the wait makes sure it has stopped before the record and its QThread are destroyed.
    ended->thread->wait();
    ReleaseTable(ended->table);
}

// Settles the file and whether to append. True means the export can go ahead, with append false
// for a new or removed file and true for one to be extended; cancelling either dialog gives false.
bool TabServices::ChooseExportFile(const QString& title, const QString& name, FormatTypeDlg& format, QString* file,
                                   bool* append) {
    QString proposal = name + format.GetFileExtension();
    if (tab.MainWindow()) proposal = tab.MainWindow()->defaultExportFolder + QLatin1Char('/') + proposal;
    const QStringList chosen =
        Ui::ChooseFile(&tab, Ui::FileDialogKind::SaveFile, title, proposal, format.GetFileFilter(), true);
    if (chosen.isEmpty() || chosen.front().isEmpty()) return false;
    *file = chosen.front();
    *append = false;
    if (!QFileInfo::exists(*file)) return true;
    OverwriteFileDlg overwrite(*file, &tab);
    if (overwrite.exec() != QDialog::Accepted) return false;
    if (!overwrite.GetOverwrite()) {
        *append = true;
        return true;
    }
    // To overwrite, the old file is removed now, and the export goes ahead only if this reports
    // success.
    return overwrite.RemoveFileWithRetry();
}

void TabServices::StartExportThread(const QString& file, ExportThread::OwnedResultSetList resultSets,
                                    std::unique_ptr<ExportOptions> options, bool append) {
    // The sets go with the thread, but the columns they read stay their tables'.
    std::vector<VorletID> used;
    // The table ids are collected before the list is moved into the thread, after which it can't
    // be read here. A table behind two of the sets is marked twice and later released twice.
    for (const auto& entry : resultSets) {
        const VorletID table = entry.first && entry.first->Table() ? entry.first->Table()->TableObjectId() : 0;
        if (table == 0) continue;
        UseTable(table);
        used.push_back(table);
    }
    // The thread deletes itself once finished.
    auto* thread = new ExportThread(&tab, file, std::move(resultSets), std::move(options));
    thread->SetAppend(append);
    // With exportEnds as context, the release runs in that object's thread and not in the
    // export's, so the counts need no lock. The connection also goes when exportEnds is destroyed,
    // after which the captured this is no longer used.
    QObject::connect(thread, &QThread::finished, &exportEnds, [this, used] {
        for (VorletID table : used) ReleaseTable(table);
    });
    thread->start(QThread::InheritPriority);
}

// For sets the thread merely borrows: each is counted as in use, along with its table, until the
// thread has finished.
void TabServices::StartExportThread(const QString& file, ExportThread::ResultSetList resultSets,
                                    std::unique_ptr<ExportOptions> options, bool append) {
    std::vector<const Database::DBResultSet*> used;
    for (const auto& entry : resultSets) {
        UseResultSet(entry.first);
        used.push_back(entry.first);
    }
    auto* thread = new ExportThread(&tab, file, std::move(resultSets), std::move(options));
    thread->SetAppend(append);
    QObject::connect(thread, &QThread::finished, &exportEnds, [this, used] {
        for (const Database::DBResultSet* set : used) ReleaseResultSet(set);
    });
    thread->start(QThread::InheritPriority);
}

// Shows what a load reported, in a modal window. Without a main window to ask, reporting level 3
// is used; an empty text means there is nothing to show at that level.
void TabServices::ShowInsertReport(std::unique_ptr<TableInsertStats> stats) {
    if (!stats) return;
    const uint8_t level = tab.MainWindow() ? tab.MainWindow()->GetReportingLevel() : 3;
    const QString text = InsertReportText(*stats, level);
    if (text.isEmpty()) return;
    BigTextDlg dialog(InsertReportTitle(*stats), text, false, false, &tab);
    dialog.exec();
}

// The entry is erased when its count reaches zero, so the map holds just the tables in use.
// Releasing a table that has no entry does nothing.
void TabServices::ReleaseTable(VorletID table) {
    auto found = tableUses.find(table);
    if (found != tableUses.end() && --found->second <= 0) tableUses.erase(found);
}

int TabServices::TableUses(VorletID table) const {
    auto found = tableUses.find(table);
    return found == tableUses.end() ? 0 : found->second;
}

void TabServices::UseResultSet(const Database::DBResultSet* set) {
    SetUse& use = resultSetUses[set];
    // The table id is noted on the first use and kept, so that later releases go to the same
    // table. A null set is counted too, but with table 0.
    if (use.count++ == 0 && set && set->Table()) use.table = set->Table()->TableObjectId();
    // The table is marked on every use, not just the first. Two exports of one set on table 7 give
    // the set a count of 2 and add 2 to table 7; two releases take both back.
    if (use.table != 0) UseTable(use.table);
}

// Works from the stored table id and uses the pointer just as a key, never reading the set itself.
void TabServices::ReleaseResultSet(const Database::DBResultSet* set) {
    auto found = resultSetUses.find(set);
    if (found == resultSetUses.end()) return;
    // Must come before the count is lowered, because the erase that may follow invalidates the
    // entry holding the table id.
    if (found->second.table != 0) ReleaseTable(found->second.table);
    if (--found->second.count <= 0) resultSetUses.erase(found);
}

int TabServices::ResultSetUses(const Database::DBResultSet* set) const {
    auto found = resultSetUses.find(set);
    return found == resultSetUses.end() ? 0 : found->second.count;
}
