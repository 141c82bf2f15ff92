// The result-set list's actions: delete, display formats, hiding and ordering columns, join,
// save to table and export to file.

#include <QTreeWidget>
#include <map>

#include "app/common/DateTimeFormatDlg.h"
#include "app/common/MessageBox.h"
#include "app/common/WaitCursor.h"
#include "app/shell/VorletBrowser.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/RowInsertContext.h"
#include "engine/database/TableInsertStats.h"
#include "engine/objects/ActivityScope.h"
#include "engine/values/Value.h"
#include "import_export/table_export/FormatTypeDlg.h"
#include "ui/database_browser/set_operations/SetOperations.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/database_dialogs/operations/ChooseJoinColumnsDlg.h"
#include "ui/database_dialogs/operations/ShowJoinMismatchesDlg.h"
#include "ui/database_dialogs/viewer/ChooseDBColumnsDlg.h"
#include "ui/database_dialogs/viewer/NumberFormatDlg.h"
#include "ui/database_dialogs/viewer/OrderDBColumnsDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"

namespace {

// Runs the actions offered on the tab's listed result sets. Except for deleting all sets, an
// action starts from the selected tree items and turns each into a set through the serial stored
// in the item's Qt::UserRole data. Dialogs collect the choices before a set is touched, so a
// cancelled dialog leaves its set as it was. After a change the item's tooltip, the list entry or
// the panes showing the set are brought up to date. Sets handed to a file export stay in use until
// its thread ends, which is why deleting and joining can be refused.
const QString kNothingSelected = QStringLiteral("Nothing selected.");

// Returns void, which lets the actions report and leave in one statement, "return Inform(...)".
void Inform(QWidget* parent, const QString& title, const QString& text) {
    Ui::ShowMessageBox(parent, title, text, QMessageBox::Information);
}

// The records differ in column order.
bool OrderChanged(const std::vector<ColumnRecord>& before, const std::vector<ColumnRecord>& after) {
    // The size check also keeps the loop below from indexing past the end of a shorter "after".
    if (before.size() != after.size()) return true;
    // Compares column numbers only, so other differences in a record don't count. Numbers 1, 2, 3
    // against 1, 3, 2 differ at index 1 and count as a new order.
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i].number != after[i].number) return true;
    return false;
}

// Reads the formats back from the set, so call it after the setter; called earlier it would show
// the old format.
void RewriteTooltip(QTreeWidgetItem* item, const Database::DBResultSet& set) {
    std::string text;
    set.GetFormatsText(&text);
    item->setToolTip(0, QString::fromStdString(text));
}

}  // namespace

// Works on any number of selected sets, without asking first.
void SetOperations::DeleteResultSets() {
    const std::vector<QTreeWidgetItem*> items = SelectedResultSetItems();
    if (items.empty()) return Inform(&tab, QStringLiteral("Delete ResultSet"), kNothingSelected);
    // The serials first: deleting a set deletes its item.
    std::vector<int> serials;
    // Serials are plain numbers and stay usable when items go, whereas a stored item pointer would
    // dangle once its set is deleted.
    for (QTreeWidgetItem* item : items) serials.push_back(item->data(0, Qt::UserRole).toInt());
    for (int serial : serials) {
        if (Database::DBResultSet* set = tab.ResultSetsUnit().SetOfSerial(serial))
            tab.ResultSetsUnit().DeleteResultSet(set);  // refused, with a box, while an export reads it
    }
}

// Takes every top-level item of the list, whatever is selected.
void SetOperations::DeleteAllResultSets() {
    auto* tree = tab.findChild<QTreeWidget*>(QStringLiteral("treeWidget_resultSets"));
    if (!tree) return;
    const int count = tree->topLevelItemCount();
    // Only two or more sets bring up the question. A single set is deleted at once, and with an
    // empty list the loops below do nothing.
    if (count > 1 &&
        Ui::ShowMessageBox(&tab, QStringLiteral("Delete All ResultSets"),
                           QStringLiteral("Are you sure you want to delete %1 result sets?").arg(count),
                           QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Collected in full before the first deletion, because removing items shifts the indexes that
    // topLevelItem() takes.
    std::vector<int> serials;
    for (int i = 0; i < count; ++i) serials.push_back(tree->topLevelItem(i)->data(0, Qt::UserRole).toInt());
    // A set an export still reads stays listed (its item too); the others go.
    for (int serial : serials) {
        if (Database::DBResultSet* set = tab.ResultSetsUnit().SetOfSerial(serial))
            tab.ResultSetsUnit().DeleteResultSet(set);
    }
}

// Sets the format on exactly one set, starting the dialog from the set's current one.
void SetOperations::DateTimeDisplayFormat() {
    const QString title = QStringLiteral("DateTime Display Format");
    const std::vector<QTreeWidgetItem*> items = SelectedResultSetItems();
    // No selection, several selected items and an item whose serial finds no set all give null
    // here, and so end in the same message.
    Database::DBResultSet* set = items.size() == 1 ? SetOfItem(items.front()) : nullptr;
    if (!set) return Inform(&tab, title, kNothingSelected);
    DateTimeFormatDlg dialog(QStringLiteral("Set default DATETIME format for ResultSet %1:")
                                 .arg(QString::fromStdString(set->Name())),
                             QString::fromStdString(set->DateTimeFormat()), true, false);
    if (dialog.exec() != QDialog::Accepted) return;
    set->SetDateTimeFormat(dialog.GetFormat().toStdString());
    RewriteTooltip(items.front(), *set);
}

// Same course as DateTimeDisplayFormat(), but the format offered first has to be picked from
// several sources.
void SetOperations::NumberDisplayFormat() {
    const QString title = QStringLiteral("Number Display Format");
    const std::vector<QTreeWidgetItem*> items = SelectedResultSetItems();
    Database::DBResultSet* set = items.size() == 1 ? SetOfItem(items.front()) : nullptr;
    if (!set) return Inform(&tab, title, kNothingSelected);
    // The first source that exists wins: the set's own format, then the main window's default,
    // then the values filled in here. A set without its own format in a tab without a main window
    // thus starts with decimals at 2.
    NumberFormat format;
    format.fixedDecimals = 1;
    format.decimals = 2;
    if (set->GetNumberFormat())
        format = *set->GetNumberFormat();
    else if (tab.MainWindow())
        format = tab.MainWindow()->defaultNumberFormat;
    NumberFormatDlg dialog(format);
    if (dialog.exec() != QDialog::Accepted) return;
    set->SetNumberFormat(dialog.Format());
    RewriteTooltip(items.front(), *set);
}

// Hides columns by removing them from the set itself, not just from the view.
void SetOperations::HideResultSetColumns() {
    const QString title = QStringLiteral("Hide Columns");
    const std::vector<QTreeWidgetItem*> items = SelectedResultSetItems();
    if (items.empty()) return Inform(&tab, title, kNothingSelected);
    if (items.size() > 1) return Inform(&tab, title, QStringLiteral("Only one set can be selected."));
    Database::DBResultSet* set = SetOfItem(items.front());
    if (!set) return;
    // Keyed by column number, not position. The dialog returns the chosen keys and RemoveColumn()
    // takes the same numbers, so no position has to be recalculated as columns go.
    std::map<int, ColumnChoice> choices;
    for (uint16_t position = 0; position < set->ColumnCount(); ++position) {
        const int number = set->GetColumnNumber(position);
        choices[number].record = set->GetColumnRecord(number);
    }
    ChooseDBColumnsDlg dialog(QStringLiteral("Choose one or more columns to hide:"), &choices, false, true);
    // Accepting with nothing chosen counts as a cancel, so the list and the panes are not
    // refreshed for nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.Chosen().empty()) return;
    // Panes let go of the old columns before they go.
    for (int number : dialog.Chosen()) set->RemoveColumn(number);
    tab.UpdateResultSetItem(set);
    RefreshPanesOf(set);
}

// Shows one dialog per selected set, in turn. Cancelling one skips that set only; the dialogs for
// the remaining sets still come up.
void SetOperations::OrderResultSetColumns() {
    const std::vector<QTreeWidgetItem*> items = SelectedResultSetItems();
    if (items.empty()) return Inform(&tab, QStringLiteral("Order Columns"), kNothingSelected);
    for (QTreeWidgetItem* item : items) {
        Database::DBResultSet* set = SetOfItem(item);
        if (!set) continue;
        std::vector<ColumnRecord> records;
        set->GetColumnRecords(&records);
        OrderDBColumnsDlg dialog(records);
        if (dialog.exec() != QDialog::Accepted) continue;
        // An accepted but unchanged order is skipped, which spares the set and its panes needless
        // work.
        if (!OrderChanged(records, dialog.Columns())) continue;
        std::vector<int> numbers;
        // The dialog hands back whole records, while OrderColumns() takes the column numbers in
        // their new order.
        for (const ColumnRecord& record : dialog.Columns()) numbers.push_back(static_cast<int>(record.number));
        set->OrderColumns(numbers);
        RefreshPanesOf(set);
    }
}

// Joins the selected set, as the right side, into a left set picked in the dialog. The left set
// takes the result; the right one is only the source of the added columns.
void SetOperations::JoinWith() {
    const QString title = QStringLiteral("Join");
    const std::vector<QTreeWidgetItem*> items = SelectedResultSetItems();
    if (items.empty()) return Inform(&tab, title, kNothingSelected);
    if (items.size() > 1) return Inform(&tab, title, QStringLiteral("Only one set can be selected for a join"));
    Database::DBResultSet* right = SetOfItem(items.front());
    if (!right) return;
    std::vector<Database::DBResultSet*> others;
    // The right set is left out by pointer, so a set can't be joined with itself.
    for (const auto& set : tab.ResultSets())
        if (set.get() != right) others.push_back(set.get());
    if (others.empty())
        return Inform(&tab, title, QStringLiteral("More than one result set must be present in order to JOIN."));
    std::vector<JoinCandidate> candidates;
    // Each candidate carries its serial beside the pointer.
    for (Database::DBResultSet* other : others) candidates.push_back({tab.ResultSetsUnit().SerialOf(other), other});
    Database::DBResultSet* left = nullptr;
    std::vector<Database::DBResultSet::JoinPair> pairs;
    {
        ChooseJoinColumnsDlg choose(&tab, right, candidates);
        if (choose.exec() != QDialog::Accepted || !choose.leftResultSet) return;
        left = choose.leftResultSet;
        // Entries with the same index belong together: left positions 0 and 3 with right positions
        // 2 and 1 become the pairs (0, 2) and (3, 1). They are copied because the dialog is
        // destroyed at the end of this block.
        for (int i = 0; i < choose.joinColumnCount; ++i)
            pairs.push_back({choose.leftColumnPositions[i], choose.rightColumnPositions[i]});
    }
    // The join widens the left set in place, and a failed one removes it: neither while an
    // export reads it.
    if (tab.Services().ResultSetUses(left) > 0) {
        return Inform(&tab, title,
                      QStringLiteral("The result set \"%1\" is being written by an export to file and cannot be "
                                     "joined until that export ends.")
                          .arg(QString::fromStdString(left->Name())));
    }
    // Declared outside the timed block since the mismatch dialog at the end still reads them. They
    // own their values.
    std::vector<std::unique_ptr<Value>> leftUnmatched;
    std::vector<std::unique_ptr<Value>> rightUnmatched;
    bool joined = false;
    {
        // This block ends before any message box opens, so neither the wait cursor nor the
        // activity lasts while the user reads. The elapsed time must be read inside it, while the
        // activity exists.
        ActivityScope activity(tab.TabPod(), "Join ResultSets", 128);
        WaitCursor wait;
        // The panes let go of the left set's old columns first.
        for (int i = 0; i < DatabasesTab::kPanes; ++i)
            if (tab.Pane(i)->ResultSet() == left) tab.Pane(i)->SetResultSet(nullptr);
        joined = left->Join(right, pairs, &leftUnmatched, &rightUnmatched);
        tab.ShowTiming(activity.ElapsedMs());
    }
    if (!joined) {
        // Uses the unit's normal deletion. The panes that showed this set were already emptied
        // before the join.
        tab.ResultSetsUnit().DeleteResultSet(left);
        return Inform(&tab, title, QStringLiteral("Join Failed!"));
    }
    tab.UpdateResultSetItem(left);
    const int serial = tab.ResultSetsUnit().SerialOf(left);
    auto* tree = tab.findChild<QTreeWidget*>(QStringLiteral("treeWidget_resultSets"));
    {
        // Clearing and setting the selection would emit the tree's selection signals halfway
        // through the change. As they are blocked, nothing reacts to the new selection, and the
        // set has to be shown by the explicit call below.
        const QSignalBlocker block(tree);
        tree->clearSelection();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->data(0, Qt::UserRole).toInt() == serial)
                tree->topLevelItem(i)->setSelected(true);
    }
    // The filter bar and "Match All" work on the record's shown set: it must be the joined one.
    tab.ResultSetsUnit().ShowListedSet(left);
    if (leftUnmatched.empty() && rightUnmatched.empty())
        return Inform(&tab, title, QStringLiteral("Successfully joined tables."));
    ShowJoinMismatchesDlg mismatches(&tab, left, leftUnmatched, right, rightUnmatched);
    mismatches.exec();
}

// Saves all selected sets into one target table, which is asked for once, at the first item that
// yields a set.
void SetOperations::SaveResultSetsToTable() {
    const QString title = QStringLiteral("Save to Table");
    const std::vector<QTreeWidgetItem*> items = SelectedResultSetItems();
    if (items.empty()) return Inform(&tab, title, kNothingSelected);
    // Passed by address to the chooser and to each save, so whatever id a save leaves here is the
    // one the next set is saved with.
    VorletID target = 0;
    bool chosen = false;
    QString name;
    uint64_t total = 0;
    for (QTreeWidgetItem* item : items) {
        Database::DBResultSet* set = SetOfItem(item);
        if (!set) continue;
        RowInsertContext context;
        // Each set gets its own statistics, named after it, because ownership goes to the tab at
        // the end of the pass.
        context.stats = std::make_unique<TableInsertStats>();
        context.stats->source = set->Name();
        if (!chosen) {
            // The id of the table the set came from, or 0 if it has none.
            const VorletID own = set->Table() ? set->Table()->TableObjectId() : 0;
            if (!tab.Services().ChooseTargetTable(set->ColumnCount(), own, QString::fromStdString(set->Name()),
                                                  &target, &name))
                return;
            chosen = true;
            if (target != 0) tab.Services().AskConflictPolicy(target, &context.conflict, &context.counterColumn);
        }
        tab.Services().SaveResultSetToTable(set, &target, name.toStdString(), &context, {}, nullptr);
        std::unique_ptr<TableInsertStats> stats = std::move(context.stats);
        // Must be read before the next line moves the statistics away.
        total += stats->valuesStored.load();
        tab.DBTableInsertSlot(std::move(stats));
    }
    // %L1 formats the total by locale: 1234567 reads 1,234,567 in US English.
    Inform(&tab, title, QStringLiteral("Successfully wrote %L1 values.").arg(total));
}

// Writes the selected sets to one export, in selection-list order, on a separate thread. Headers
// are built here beforehand, so the thread receives finished text.
void SetOperations::ExportResultSetsToFile() {
    const QString title = QStringLiteral("Export to File");
    const std::vector<QTreeWidgetItem*> items = SelectedResultSetItems();
    if (items.empty()) return Inform(&tab, title, kNothingSelected);
    FormatTypeDlg format(false, true);
    if (format.exec() != QDialog::Accepted) return;
    Database::DBResultSet* first = SetOfItem(items.front());
    QString fileName;
    bool append = false;
    if (!tab.Services().ChooseExportFile(title, first ? QString::fromStdString(first->Name()) : QStringLiteral("ResultSets"),
                                         format, &fileName, &append))
        return;
    // True for the first set of a new file only. Three sets give true, false, false; when
    // appending, all three get false.
    bool firstHeader = !append;
    std::unique_ptr<ExportOptions> options = format.MakeExportOptions();
    // -1 stands for no row limit when the export isn't split.
    options->maxRowsPerFile = format.IsSplit() ? format.MaxRowsPerFile() : -1;
    ExportThread::ResultSetList list;
    {
        WaitCursor wait;
        for (QTreeWidgetItem* item : items) {
            Database::DBResultSet* set = SetOfItem(item);
            if (!set) continue;
            QStringList names;
            for (uint16_t position = 0; position < set->ColumnCount(); ++position) {
                const QString name = QString::fromStdString(set->GetColumnRecord(set->GetColumnNumber(position)).Name());
                // Keeps the part before the first comma, so "Price,USD" becomes "Price".
                names.append(name.section(QLatin1Char(','), 0, 0));
            }
            const QString header =
                format.GetHeader(firstHeader, QString::fromStdString(set->Name()), names, format.GetValueDelimiter());
            list.emplace_back(set, header);
            firstHeader = false;
        }
    }
    // Reached with an empty list if no selected item led to a set; no thread is started then.
    if (list.empty()) return;
    // Each set counts as in use until the thread ends.
    tab.Services().StartExportThread(fileName, std::move(list), std::move(options), append);
}
