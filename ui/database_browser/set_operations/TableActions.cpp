// The table list's actions on columns, data, integrity, clones, transfers and export to file.

#include <QTreeWidget>
#include <map>

#include "app/common/BigTextDlg.h"
#include "app/common/MessageBox.h"
#include "app/common/UnreadRowsBox.h"
#include "app/common/WaitCursor.h"
#include "app/shell/VorletBrowser.h"
#include "engine/database/DBTable.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/platform/Status.h"
#include "engine/values/AsciiText.h"
#include "engine/values/Transformation.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/Value.h"
#include "import_export/table_export/ExportThread.h"
#include "import_export/table_export/FormatTypeDlg.h"
#include "ui/database_browser/set_operations/SetOperations.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_dialogs/definitions/CloneNameDlg.h"
#include "ui/database_dialogs/definitions/EditColumnDlg.h"
#include "ui/database_dialogs/operations/ConvertTypeDlg.h"
#include "ui/database_dialogs/viewer/ChooseDBColumnsDlg.h"
#include "ui/database_dialogs/viewer/OrderDBColumnsDlg.h"
#include "ui/database_browser/tables/TableList.h"
#include "ui/transformations/columns/TransformTableDlg.h"

namespace {

const QString kNothingSelected = QStringLiteral("Nothing selected.");

// Returns void, so a handler can write "return Inform(...)" and leave in one statement.
void Inform(QWidget* parent, const QString& title, const QString& text) {
    Ui::ShowMessageBox(parent, title, text, QMessageBox::Information);
}

// text(0) hands back a copy, so taking out the asterisks leaves the item's own text alone.
// "Sales*" gives "Sales"; an asterisk in the middle of a name goes too.
QString PlainName(const QTreeWidgetItem* item) { return item->text(0).remove(QLatin1Char('*')); }

// The table of an item; a child item stands for its parent.
VorletID TableOfItem(const QTreeWidgetItem* item) {
    // Looks one level up and no further: an item with id 0 under an item with id 57 gives 57. A
    // top-level item without an id gives 0, so callers test what OpenTable returns before they use
    // it.
    VorletID id = TabServices::ItemObjectId(item);
    if (!id && item && item->parent()) id = TabServices::ItemObjectId(item->parent());
    return id;
}

// Keyed by column number, not position, so the map runs in number order and a chosen key can go
// straight to calls that take column numbers. The flag is 1 for a column that has values and 0 for
// one that has none.
std::map<int, ColumnChoice> ChoicesOf(const Database::DBTable& table) {
    std::map<int, ColumnChoice> choices;
    std::vector<ColumnRecord> records;
    table.GetColumnRecords(records);
    for (const ColumnRecord& record : records) {
        ColumnChoice& choice = choices[static_cast<int>(record.number)];
        choice.record = record;
        choice.flag = table.ColumnHasValues(record.number) ? 1 : 0;
    }
    return choices;
}

// The editor's column list and the numbers it offers to formulas.
void EditorColumns(const Database::DBTable& table, std::vector<std::pair<ColumnId, QString>>* columns,
                   std::vector<int32_t>* numeric) {
    // Both lists are appended to and not cleared, so callers pass empty ones. Each column goes
    // into columns, but numeric gets just those that pass IsNumericType: the two lists can differ
    // in length, and an index into one means nothing in the other.
    std::vector<ColumnRecord> records;
    table.GetColumnRecords(records);
    for (const ColumnRecord& record : records) {
        columns->emplace_back(record.Id(), QString::fromStdString(record.Name()));
        if (IsNumericType(static_cast<DataType>(record.dataType))) numeric->push_back(static_cast<int32_t>(record.number));
    }
}

// The constraints that EditTableColumns refuses to add while a table has rows. Constraint bits
// outside this mask pass without that test.
constexpr uint8_t kRowConstraints = ColumnConstraints::NotNull | ColumnConstraints::Unique | ColumnConstraints::Check |
                                    ColumnConstraints::ForeignKey;

}  // namespace

// Works table by table: a cancelled dialog or a table that does not open only skips to the next
// one, and the list is refreshed once after the loop.
void SetOperations::AddTableColumn() {
    const QString title = QStringLiteral("Add Column");
    const std::vector<QTreeWidgetItem*> items = SelectedTableItems();
    if (items.empty()) return Inform(&tab, title, kNothingSelected);
    Ui::UnreadRun run(title);
    for (QTreeWidgetItem* item : items) {
        std::shared_ptr<Database::DBTable> table = tab.OpenTable(TableOfItem(item), run);
        if (!table) continue;
        std::vector<std::pair<ColumnId, QString>> columns;
        std::vector<int32_t> numeric;
        EditorColumns(*table, &columns, &numeric);
        // The blank ColumnRecord starts the dialog on a new column. EditTableColumns passes the
        // stored record in the same place, with the two flags after it the other way round.
        EditColumnDlg dialog(tab.TabPod(), columns, numeric, tab.DataTypeNames(), ColumnRecord(), false, true);
        if (dialog.exec() != QDialog::Accepted) continue;
        NewColumnSpec spec = dialog.GetNewColumnSpec();
        // AddColumn answers 0 when no column was added. The box is then shown, and the loop still
        // goes on to the flush and the next table.
        if (table->AddColumn(spec) == 0)
            Inform(&tab, title, QStringLiteral("Could not add column (Hint: Column names must be unique)."));
        table->Flush(false);
    }
    tab.onUpdateTableList();
}

// For each table the user picks columns, and each picked column gets its own edit dialog. The
// endless inner loop shows that dialog again after a refused entry; a cancel or an attempt to
// store the record leaves it.
void SetOperations::EditTableColumns() {
    const QString title = QStringLiteral("Edit Column");
    const std::vector<QTreeWidgetItem*> items = SelectedTableItems();
    if (items.empty()) return Inform(&tab, title, kNothingSelected);
    Ui::UnreadRun run(title);
    for (QTreeWidgetItem* item : items) {
        const VorletID id = TableOfItem(item);
        std::shared_ptr<Database::DBTable> table = tab.OpenTable(id, run);
        if (!table) continue;
        std::vector<std::pair<ColumnId, QString>> columns;
        std::vector<int32_t> numeric;
        EditorColumns(*table, &columns, &numeric);
        std::map<int, ColumnChoice> choices;
        // Walks the positions but stores under the column number, because the record calls and the
        // name check below work with numbers.
        for (uint16_t position = 0; position < table->ColumnCount(); ++position) {
            const uint32_t number = table->GetColumnNumber(position);
            ColumnChoice& choice = choices[static_cast<int>(number)];
            choice.record = table->GetColumnRecord(number);
            choice.flag = table->ColumnHasValues(number) ? 1 : 0;
        }
        // The dialog is given the map's address, so choices has to live at least as long as the
        // dialog.
        ChooseDBColumnsDlg choose(QStringLiteral("Choose one or more columns to edit:"), &choices, true, true);
        if (choose.exec() != QDialog::Accepted) continue;
        for (int number : choose.Chosen()) {
            // Read from the table for each column. It is the dialog's starting content and also
            // the base against which added constraints are found.
            const ColumnRecord old = table->GetColumnRecord(static_cast<uint32_t>(number));
            for (;;) {
                EditColumnDlg dialog(tab.TabPod(), columns, numeric, tab.DataTypeNames(), old, true, false, &tab);
                if (dialog.exec() != QDialog::Accepted) break;
                const ColumnRecord edited = dialog.GetColumnRecord();
                const std::string name = edited.Name();
                // The comparison ignores ASCII case and leaves out the column's own number:
                // renaming "price" to "Price" is accepted, while "price" is refused when another
                // column is called "PRICE".
                bool taken = false;
                for (const auto& choice : choices)
                    taken = taken || (choice.first != number &&
                                      AsciiCompareNoCase(choice.second.record.Name().c_str(), name.c_str()) == 0);
                if (taken) {
                    Inform(&tab, title, QStringLiteral("Column names must be unique."));
                    continue;
                }
                // Keeps the masked bits that are set now and were not before. Going from NotNull
                // to NotNull | Unique leaves Unique, which a table with rows refuses. Dropping a
                // constraint leaves nothing and goes through, as does adding one to an empty
                // table.
                const bool added = (edited.constraints & kRowConstraints & ~old.constraints) != 0;
                if (added && table->RowCount() > 0) {
                    Inform(&tab, title, QStringLiteral("Cannot add column constraints on a table with existing rows."));
                    continue;
                }
                if (table->UpdateColumn(number, edited)) {
                    // The tool tip shows the table's description, so after a successful update the
                    // object is fetched from the pod and its text put on the item. The cast gives
                    // null for a missing object or one of another type, and the old tip then
                    // stays.
                    std::unique_ptr<Vorlet::Vorlet> object = tab.TabPod()->GetVorlet(id, 0, 0);
                    if (auto* tableObject = dynamic_cast<Vorlet::DBTableVorlet*>(object.get())) {
                        std::string description;
                        tableObject->GetDescription(description);
                        item->setToolTip(0, QString::fromStdString(description));
                    }
                }
                break;
            }
        }
    }
    tab.onUpdateTableList();
}

void SetOperations::TransformTableData() {
    const std::vector<QTreeWidgetItem*> items = SelectedTableItems();
    if (items.empty()) return Inform(&tab, QStringLiteral("Transform"), kNothingSelected);
    Ui::UnreadRun run(QStringLiteral("Transform Table"));
    for (QTreeWidgetItem* item : items) {
        const VorletID id = TableOfItem(item);
        TransformTableDlg dialog(tab.TabPod(), id);
        // A failed read inside the dialog's constructor ends this table's turn before the dialog
        // is shown.
        if (run.Refuse(&tab, dialog.ReadFailure())) continue;
        if (dialog.exec() != QDialog::Accepted) continue;
        std::shared_ptr<Database::DBTable> table = tab.OpenTable(id, run);
        if (!table) continue;
        TransformationSpec spec = dialog.Spec();
        // Convert needs one thing the first dialog does not settle: the target type. The second
        // dialog names the first source column and its present type, and the answer must be in
        // spec before TransformColumns reads it. The table is opened ahead of this because both
        // come from it.
        if (spec.code == static_cast<uint32_t>(Transformation::Convert)) {
            const uint32_t source = spec.sourceColumns[0];
            ConvertTypeDlg convert(
                QStringLiteral("New type for column: %1").arg(QString::fromStdString(table->GetColumnRecord(source).Name())),
                table->GetColumnType(source), &tab);
            if (convert.exec() != QDialog::Accepted) return;
            spec.targetType = static_cast<uint8_t>(convert.GetNewType());
        }
        // In place or into new columns, the export would read columns that change under it.
        if (RefuseTableInExport(id, QStringLiteral("Transform Table"))) continue;
        uint32_t changed = 0;
        Platform::Status failure;
        {
            // The inner block ends the wait cursor before the result box opens; otherwise the user
            // would answer the box with a busy pointer.
            WaitCursor wait;
            changed = table->TransformColumns(spec, &failure);
        }
        // A refused transformation changed nothing: the count alone would read as success.
        QString text = QStringLiteral("%L1 values changed.").arg(changed);
        // A failure puts its message on a second line under the count, and the box turns from
        // information into a warning. %L1 groups the count's digits by locale, so 12500 reads
        // 12,500 in an English one.
        if (!failure.IsOk()) text += QLatin1Char('\n') + QString::fromStdString(failure.Message());
        Ui::ShowMessageBox(&tab, QStringLiteral("Transform Table"), text,
                           failure.IsOk() ? QMessageBox::Information : QMessageBox::Warning);
        // When values changed, the table is opened as if double-clicked. The handler gets the item
        // that carries the id, so a selected child item is replaced by its parent, the same step
        // TableOfItem takes.
        if (changed > 0) tab.Tables().OnTableItemDoubleClicked(TabServices::ItemObjectId(item) ? item : item->parent(), 0);
    }
    tab.onUpdateTableList();
}

void SetOperations::RemoveTableColumns() {
    const QString title = QStringLiteral("Remove Column");
    const std::vector<QTreeWidgetItem*> items = SelectedTableItems();
    if (items.empty()) return Inform(&tab, title, kNothingSelected);
    Ui::UnreadRun run(title);
    for (QTreeWidgetItem* item : items) {
        const VorletID id = TableOfItem(item);
        std::shared_ptr<Database::DBTable> table = tab.OpenTable(id, run);
        if (!table) continue;
        const std::map<int, ColumnChoice> choices = ChoicesOf(*table);
        ChooseDBColumnsDlg dialog(QStringLiteral("Choose one or more columns to delete:"), &choices, true, true);
        // Accepting without picking a column counts as a cancel, so the warning below is not shown
        // for nothing.
        if (dialog.exec() != QDialog::Accepted || dialog.Chosen().empty()) continue;
        if (Ui::ShowMessageBox(&tab, QStringLiteral("Remove Table Columns"),
                               QStringLiteral("This will destroy all data in the selected columns. Continue?"),
                               QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            continue;
        // Asked after both boxes, which can stay open for long: the answer has to hold at the
        // moment the columns go, and an export may have ended in the meantime.
        if (RefuseTableInExport(id, title)) continue;
        table->RemoveColumns(dialog.Chosen(), true);
    }
    tab.onUpdateTableList();
}

void SetOperations::OrderTableColumns() {
    const std::vector<QTreeWidgetItem*> items = SelectedTableItems();
    if (items.empty()) return Inform(&tab, QStringLiteral("Order columns"), kNothingSelected);
    Ui::UnreadRun run(QStringLiteral("Order columns"));
    for (QTreeWidgetItem* item : items) {
        std::shared_ptr<Database::DBTable> table = tab.OpenTable(TableOfItem(item), run);
        if (!table) continue;
        std::vector<ColumnRecord> records;
        table->GetColumnRecords(records);
        OrderDBColumnsDlg dialog(records);
        // A cancel ends the run for the remaining tables as well. Tables already reordered keep
        // their new order, and the list is still refreshed.
        if (dialog.exec() != QDialog::Accepted) break;
        const std::vector<ColumnRecord>& ordered = dialog.Columns();
        // Compares the sizes, then the column numbers place by place, so accepting an untouched
        // order writes nothing. Numbers 1, 2, 3 against 1, 3, 2 first differ at the second place,
        // and then the whole ordered list is stored.
        bool changed = ordered.size() != records.size();
        for (size_t i = 0; !changed && i < records.size(); ++i) changed = records[i].number != ordered[i].number;
        if (changed) table->SetColumnRecords(ordered);
    }
    tab.onUpdateTableList();
}

// Adds to its output arguments without clearing them, so CheckIntegrity empties the two texts
// between its runs. A table that does not open appears neither in the texts nor in failed.
void SetOperations::CheckTables(bool repair, const std::vector<QTreeWidgetItem*>& items,
                                std::vector<QTreeWidgetItem*>* failed, QString* passedText, QString* failedText,
                                uint32_t* fixed) {
    ActivityScope activity(tab.TabPod(), "DBTable Check", 128);
    WaitCursor wait;
    Ui::UnreadRun run(QStringLiteral("Check Integrity"));
    for (QTreeWidgetItem* item : items) {
        std::shared_ptr<Database::DBTable> table = tab.OpenTable(TableOfItem(item), run);
        if (!table) continue;
        IntegrityReport report;
        report.repair = repair ? 1 : 0;
        report.limit = 0xFFFF;
        bool passed = table->CheckIntegrity(&report);
        // Read before any recheck: it counts the fixes of the first call and stays the figure
        // shown, even when the second check decides between passed and failed.
        const uint32_t fixes = report.FixCount();
        *fixed += fixes;
        // A repair run answers how the table stood before its repair step: only a check of
        // the repaired table says whether errors remain, and which.
        IntegrityReport recheck;
        recheck.limit = report.limit;
        // Only a repair run that answered "not passed" is checked again. With 4 fixes and a second
        // check that passes, the line says "after fixing 4 errors"; if errors remain, the text
        // shown comes from recheck.
        const bool rechecked = repair && !passed;
        if (rechecked) passed = table->CheckIntegrity(&recheck);
        const IntegrityReport& shown = rechecked ? recheck : report;
        const QString name = QString::fromStdString(table->Name());
        if (passed) {
            const QString after = fixes ? QStringLiteral("after fixing %1 errors").arg(fixes) : QString();
            *passedText += QStringLiteral("Table '%1' Passed %2\n").arg(name, after);
        } else {
            *failedText += QStringLiteral("Table '%1' has %2 errors\n\n%3\n************\n")
                               .arg(name)
                               .arg(shown.MessageCount())
                               .arg(QString::fromStdString(shown.Text()));
            failed->push_back(item);
        }
    }
    tab.ShowTiming(activity.ElapsedMs());
}

// Runs at most two rounds: a plain check of the selected tables, then, if the error box is
// accepted with its fix option set, a repair of just those that failed. There is no third round:
// errors that remain are only displayed.
void SetOperations::CheckIntegrity() {
    const QString title = QStringLiteral("Check Integrity");
    const std::vector<QTreeWidgetItem*> items = SelectedTableItems();
    if (items.empty()) return Inform(&tab, title, kNothingSelected);
    QString passedText;
    QString failedText;
    uint32_t fixed = 0;
    std::vector<QTreeWidgetItem*> failed;
    CheckTables(false, items, &failed, &passedText, &failedText, &fixed);
    if (!passedText.isEmpty()) Inform(&tab, title, passedText);
    if (failedText.isEmpty()) return;
    BigTextDlg errors(QStringLiteral("Errors found"), failedText, false, true);
    if (errors.exec() != QDialog::Accepted || !errors.GetFixErrors()) return;
    passedText.clear();
    failedText.clear();
    std::vector<QTreeWidgetItem*> stillFailed;
    CheckTables(true, failed, &stillFailed, &passedText, &failedText, &fixed);
    if (!passedText.isEmpty()) Inform(&tab, title, passedText);
    if (!failedText.isEmpty()) {
        BigTextDlg left(QStringLiteral("%1 Errors fixed, but errors still found that could not be fixed").arg(fixed),
                        failedText, false, false);
        left.exec();
    }
    tab.onUpdateTableList();
}

void SetOperations::CloneTables() {
    const QString title = QStringLiteral("Clone");
    const std::vector<QTreeWidgetItem*> items = SelectedTableItems();
    if (items.empty()) return Inform(&tab, title, kNothingSelected);
    ActivityScope activity(tab.TabPod(), "Clone DBTable(s)", 128);
    Ui::UnreadRun run(title);
    for (QTreeWidgetItem* item : items) {
        if (!tab.TabPod()) break;
        CloneDBTableDlg dialog(PlainName(item));
        if (dialog.exec() != QDialog::Accepted) continue;
        WaitCursor wait;
        std::shared_ptr<Database::DBTable> table = tab.OpenTable(TableOfItem(item), run);
        if (!table) continue;
        const VorletID clone =
            table->Clone(dialog.GetCloneName().toStdString(), dialog.GetCopyData(), dialog.GetCloneQueries());
        // Goes through the services instead of the tab's own AddToCurrentDatabase, which refreshes
        // the table list on each call; here one refresh after the loop covers all clones.
        if (clone) tab.Services().AddToCurrentDatabase(clone);
    }
    tab.ShowTiming(activity.ElapsedMs());
    tab.onUpdateTableList();
}

// The common path of the three "To" actions. mode is a TabServices::Transfer value carried as an
// int, and resultText needs a %1 for the count that TransferItems returns.
void SetOperations::Transfer(int mode, const QString& title, const char* activityName, const QString& resultText) {
    const std::vector<QTreeWidgetItem*> items = SelectedTableItems();
    if (items.empty()) return Inform(&tab, title, kNothingSelected);
    const auto transfer = static_cast<TabServices::Transfer>(mode);
    // A move deletes the table from this pod: not while an export reads it.
    if (transfer == TabServices::Transfer::Move) {
        // Every table is asked before the first is moved, so one table in use stops the whole
        // action instead of leaving it half done.
        for (QTreeWidgetItem* item : items)
            if (RefuseTableInExport(TableOfItem(item), title)) return;
    }
    std::unique_ptr<ActivityScope> activity;
    // A null name, as MoveTablesTo passes, means no activity scope and therefore no timing at the
    // end.
    if (activityName) activity = std::make_unique<ActivityScope>(tab.TabPod(), activityName, 128);
    const int32_t count = tab.Services().TransferItems(items, transfer, tab.CurrentDatabase());
    tab.onUpdateTableList();
    if (activity) tab.ShowTiming(activity->ElapsedMs());
    Inform(&tab, title, resultText.arg(count));
}

void SetOperations::CloneTablesTo() {
    Transfer(static_cast<int>(TabServices::Transfer::Clone), QStringLiteral("Clone"), "Clone DBTable(s)",
             QStringLiteral("%1 Items cloned."));
}

void SetOperations::CopyTablesTo() {
    Transfer(static_cast<int>(TabServices::Transfer::Copy), QStringLiteral("Copy"), "Copy DBTable(s)",
             QStringLiteral("%1 Items copied."));
}

void SetOperations::MoveTablesTo() {
    Transfer(static_cast<int>(TabServices::Transfer::Move), QStringLiteral("Move"), nullptr,
             QStringLiteral("%1 Items moved."));
}

void SetOperations::ExportTablesToFile() {
    const QString title = QStringLiteral("Export to File");
    const std::vector<QTreeWidgetItem*> items = SelectedTableItems();
    if (items.empty()) return Inform(&tab, title, kNothingSelected);
    FormatTypeDlg format(false, true);
    if (format.exec() != QDialog::Accepted) return;
    Ui::UnreadRun run(title);
    // Opened here just to suggest a file name. If it does not open, the suggestion is "Tables",
    // and the loop below still tries each selected table.
    std::shared_ptr<Database::DBTable> first = tab.OpenTable(TableOfItem(items.front()), run);
    QString fileName;
    bool append = false;
    if (!tab.Services().ChooseExportFile(title, first ? QString::fromStdString(first->Name()) : QStringLiteral("Tables"),
                                         format, &fileName, &append))
        return;
    // True only while the first table of a new file is being prepared: appending starts with
    // false, and the first table that opens sets it to false for the rest.
    bool firstHeader = !append;
    std::unique_ptr<ExportOptions> options = format.MakeExportOptions();
    options->maxRowsPerFile = format.IsSplit() ? format.MaxRowsPerFile() : -1;
    ExportThread::TableList list;
    std::vector<VorletID> used;
    for (QTreeWidgetItem* item : items) {
        const VorletID id = TableOfItem(item);
        std::shared_ptr<Database::DBTable> table = tab.OpenTable(id, run);
        if (!table) continue;
        std::vector<ColumnRecord> records;
        table->GetColumnRecords(records);
        QStringList names;
        // A name may hold comma-separated parts, and the header takes the first: "price,Unit
        // price" gives "price".
        for (const ColumnRecord& record : records)
            names.append(QString::fromStdString(record.Name()).section(QLatin1Char(','), 0, 0));
        list.emplace_back(table, format.GetHeader(firstHeader, QString::fromStdString(table->Name()), names,
                                                  format.GetValueDelimiter()));
        firstHeader = false;
        used.push_back(id);
    }
    // With no table opened, no thread is started and no use is counted, so there is nothing to
    // release.
    if (list.empty()) return;
    // Each table counts as in use until the thread ends; the thread deletes itself.
    for (VorletID id : used) tab.Services().UseTable(id);
    // The list holds shared pointers, which keep the tables alive for the thread after this method
    // has returned.
    auto* thread = new ExportThread(&tab, fileName, std::move(list), std::move(options));
    thread->SetAppend(append);
    // With exportEnds as receiver, the release runs on the GUI thread through its event loop, not
    // on the export's thread. used is captured by value because this method returns long before
    // the end; each id is released as often as it was counted.
    QObject::connect(thread, &QThread::finished, &exportEnds, [this, used] {
        for (VorletID id : used) tab.Services().ReleaseTable(id);
    });
    // Started last: append mode, the use counts and the release connection must all be in place
    // before the thread can write or finish.
    thread->start(QThread::InheritPriority);
}
