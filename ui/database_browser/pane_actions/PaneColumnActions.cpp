// Value and column actions of a pane: temporary columns, added values, levels, DATETIME
// formats, emptied and renamed columns.

#include <QComboBox>
#include <QItemSelectionModel>
#include <algorithm>

#include "app/common/CreateValueDlg.h"
#include "app/common/DateTimeFormatDlg.h"
#include "app/common/MessageBox.h"
#include "app/common/UnreadRowsBox.h"
#include "app/common/WaitCursor.h"
#include "engine/database/DBResultSet.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/TagColumn.h"
#include "engine/platform/Status.h"
#include "engine/values/Value.h"
#include "ui/database_browser/pane_actions/PaneSelection.h"
#include "ui/database_browser/pane_actions/TabPaneOperations.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_dialogs/definitions/EditColumnDlg.h"
#include "ui/database_dialogs/viewer/LevelsFilterDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/result_grid/DatabaseQueryModel.h"

namespace {

// Runs the value and column commands of a result pane. Commands that touch data start from the
// pane's result set and do nothing without one; most then work on the column under the context
// menu, addressed by its column number and not by its place in the grid. Input comes from modal
// dialogs, and the set or its TagColumn is changed in place afterwards. The pane is then rebound
// or its model reset, since the grid has to pick up the new state. Reads that can fail report
// through a Platform::Status, which is checked before their values are used.
constexpr uint16_t kEngineEvent = 128;

void Inform(QWidget* parent, const QString& title, const QString& text) {
    Ui::ShowMessageBox(parent, title, text, QMessageBox::Information);
}

// Turns the grid position of the context column into the set's column number. FindColumn,
// GetColumnType and the levels filter take the number, so a raw grid position must not be passed
// to them.
int ContextNumber(const DBQueryTreeView& pane) { return pane.ColumnNumberAt(pane.ContextColumn()); }

// Every column as (id, name), and the numbers of the numeric ones, for the column editor.
void ColumnLists(const Database::DBResultSet& set, std::vector<std::pair<ColumnId, QString>>* columns,
                 std::vector<int32_t>* numeric) {
    // Both lists are appended to, so callers hand in empty vectors. With a numeric column 3 and a
    // text column 4, columns gets two entries and numeric gets just 3.
    for (const ColumnRecord& record : set.ColumnRecords()) {
        columns->emplace_back(record.Id(), QString::fromStdString(record.Name()));
        if (IsNumericType(static_cast<DataType>(record.dataType))) numeric->push_back(static_cast<int32_t>(record.number));
    }
}

// The column's own format wins; a null column or one without a format falls back to the format of
// the whole set.
std::string DateFormatOf(const TagColumn* column, const Database::DBResultSet& set) {
    return column && column->HasDateTimeFormat() ? column->DateTimeFormat() : set.DateTimeFormat();
}

}  // namespace

void TabPaneOperations::AddColumn(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    if (!set) return;
    std::vector<std::pair<ColumnId, QString>> columns;
    std::vector<int32_t> numeric;
    ColumnLists(*set, &columns, &numeric);
    // An empty record with the flags false, true opens the editor for a new column; EditColumn
    // passes a filled record and the flags reversed.
    EditColumnDlg dialog(pane.GetPod(), columns, numeric, pane.DataTypeNames(), ColumnRecord(), false, true, nullptr);
    if (dialog.exec() != QDialog::Accepted) return;
    NewColumnSpec spec = dialog.GetNewColumnSpec();
    // AddColumn answers 0 when no column was made. The pane is rebound in either case.
    if (set->AddColumn(spec) == 0)
        Inform(&pane, QStringLiteral("Add Column"),
               QStringLiteral("Could not add column (Hint: Column names must be unique)."));
    pane.SetResultSet(set);
    // A pane may have no filter combo, so the column list there is refilled just when one exists.
    if (pane.FilterColumnCombo()) tab.FillFilterColumns(set, pane.FilterColumnCombo());
    RefreshEntry(set);
}

void TabPaneOperations::AddValueToAllRows(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    if (!set) return;
    const int number = ContextNumber(pane);
    const QString name = PaneSelection::ColumnName(pane, number);
    CreateValueDlg dialog(nullptr, set->GetColumnType(number), QStringLiteral("Create Value for Column: %1").arg(name),
                          name, nullptr);
    if (dialog.exec() != QDialog::Accepted) return;
    Value value = Value::FromValue(dialog.GetValue());
    // The keys are emptied and, unlike in AddValue, no row key is put back, so the value names no
    // particular row.
    value.MutableKeys().clear();
    // Opened after the dialog has closed, so the time shown leaves out what the user spent typing.
    ActivityScope activity(pane.GetPod(), "AddValueToAllRows", kEngineEvent);
    WaitCursor wait;
    set->AddValue(number, &value, true);
    ShowTiming(activity.ElapsedMs());
}

void TabPaneOperations::AddValue(DBQueryTreeView& pane) {
    const QString title = QStringLiteral("Add Value");
    Database::DBResultSet* set = pane.ResultSet();
    if (!pane.selectionModel() || !set) return;
    QModelIndexList indexes = pane.selectionModel()->selectedIndexes();
    if (indexes.isEmpty()) return;
    // Brings the cells of a column together so that its dialog opens once, and keeps their
    // selection order within the column. Cells (row 2, column 1), (row 0, column 3), (row 5,
    // column 1) become rows 2 and 5 of column 1, then row 0 of column 3: two dialogs, not three.
    std::stable_sort(indexes.begin(), indexes.end(),
                     [](const QModelIndex& a, const QModelIndex& b) { return a.column() < b.column(); });
    uint32_t added = 0;
    // No grid column is -1, so the first cell opens a dialog.
    int previous = -1;
    std::unique_ptr<Value> entered;
    for (const QModelIndex& index : indexes) {
        const int number = set->GetColumnNumber(static_cast<uint16_t>(index.column()));
        if (index.column() != previous) {
            previous = index.column();
            // Dropped before the lookup: if the new column has no TagColumn, its cells are skipped
            // below instead of receiving the previous column's value.
            entered.reset();
            TagColumn* column = set->FindColumn(number);
            if (column) {
                std::vector<std::unique_ptr<Value>> choices;
                Platform::Status unread;
                set->GetColumnValues(number, &choices, false, &unread);
                if (Ui::RefuseUnreadRead(&pane, title, unread)) return;
                // The dialog gets plain pointers into choices, which is declared first and
                // therefore outlives it.
                std::vector<Value*> borrowed;
                for (auto& choice : choices) borrowed.push_back(choice.get());
                const QString name = PaneSelection::ColumnName(pane, number);
                CreateValueDlg dialog(&borrowed, set->GetColumnType(number),
                                      QStringLiteral("Enter value for items in column '%1'").arg(name), name, nullptr);
                dialog.SetDateTimeFormat(DateFormatOf(column, *set));
                if (dialog.exec() != QDialog::Accepted) {
                    // Cancelling before anything was added ends silently. Cancelling at a later
                    // column keeps the values already added and goes on to report their count.
                    if (added == 0) return;
                    break;
                }
                entered = std::make_unique<Value>(Value::FromValue(dialog.GetValue()));
            }
        }
        if (!entered) continue;
        const auto row = static_cast<uint32_t>(index.row());
        // Has to be read before AddValue puts the new value into the same cell; afterwards the
        // earlier state could not be told.
        std::string shown;
        Platform::Status unread;
        // Whether the cell held a value decides the column's several-values state.
        if (std::unique_ptr<Value> held = set->GetValueAt(number, row, &unread)) set->GetValueText(&shown, number, *held);
        if (Ui::RefuseUnreadRead(&pane, title, unread)) return;
        // One Value object serves all cells of the column, so the previous row's key must go
        // first. For rows with keys 10 and 12, the second call would otherwise carry both keys.
        entered->MutableKeys().clear();
        if (row < set->RowCount()) entered->AddKey(set->RowKeys()[row]);
        if (!set->AddValue(number, entered.get(), true)) continue;
        if (!shown.empty()) {
            // The cell showed text before and has now gained a value, so the column is marked as
            // holding several and the model is reset with the changed records.
            set->SetColumnMultiValued(number, true);
            if (pane.Model()) pane.Model()->onResetModel(set->ColumnRecords(), set);
        }
        ++added;
    }
    Inform(&pane, title, QStringLiteral("Successfully added %L1 values.").arg(added));
}

void TabPaneOperations::ApplyLevelsFilter(DBQueryTreeView& pane) {
    const QString title = QStringLiteral("Apply Levels Filter");
    Database::DBResultSet* set = pane.ResultSet();
    if (!set) return;
    const int number = ContextNumber(pane);
    // Asked before the dialog opens, since a column without several values in a cell offers no
    // levels to choose between.
    if (!set->ColumnHasMultipleValues(number))
        return Inform(&pane, title, QStringLiteral("This column does not have multiple levels"));
    Database::DBResultSet::LevelsFilter filter;
    filter.column = number;
    {
        LevelsFilterDlg dialog;
        if (dialog.exec() != QDialog::Accepted) return;
        filter.minimum = static_cast<uint16_t>(dialog.GetMinLevels());
        filter.maximum = static_cast<uint16_t>(dialog.GetMaxLevels());
    }
    std::unique_ptr<Database::DBResultSet> child;
    {
        ActivityScope activity(pane.GetPod(), "Create ResultSet", kEngineEvent);
        child = set->CreateFromLevels(&filter);
        ShowTiming(activity.ElapsedMs());
    }
    if (!child) return Inform(&pane, title, QStringLiteral("Error creating result set"));
    ViewResult(pane, *child,
               QStringLiteral("Column %1: Levels %2 - %3")
                   .arg(PaneSelection::ColumnName(pane, number))
                   .arg(filter.minimum)
                   .arg(filter.maximum));
}

void TabPaneOperations::CheckIntegrity(DBQueryTreeView& pane) {
    Inform(&pane, QStringLiteral("Check Integrity"), DBQueryTreeView::kNotImplemented);
}

void TabPaneOperations::DateTimeDisplayFormat(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    if (!set) return;
    const int number = ContextNumber(pane);
    TagColumn* column = set->FindColumn(number);
    if (!column) return;
    // The type is tested before the dialog, so a format cannot be entered for a column that has no
    // dates to show.
    if (set->GetColumnType(number) != DataType::DATETIME)
        return Inform(&pane, QStringLiteral("Non-DATETIME type"),
                      QStringLiteral("Only DATETIME type columns can have this format."));
    DateTimeFormatDlg dialog(QStringLiteral("Set DATETIME format for the column(s):"),
                             QString::fromStdString(column->DateTimeFormat()), false, true, nullptr);
    if (dialog.exec() == QDialog::Accepted) {
        const std::string format = dialog.GetFormat().toStdString();
        if (dialog.GetApplyToAll()) {
            // Applying to all goes by the record's type, so other columns keep their settings; a
            // DATETIME column without a TagColumn is passed over.
            for (const ColumnRecord& record : set->ColumnRecords()) {
                if (static_cast<DataType>(record.dataType) != DataType::DATETIME) continue;
                if (TagColumn* each = set->FindColumn(static_cast<int>(record.number))) each->SetDateTimeFormat(format);
            }
        } else {
            column->SetDateTimeFormat(format);
        }
    }
    // Stands outside the accepted branch, so the model is reset after a cancel too.
    if (pane.Model()) pane.Model()->onResetModel(pane.ColumnRecords(), set);
}

void TabPaneOperations::DeleteColumnValues(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    if (!set) return;
    TagColumn* column = set->FindColumn(ContextNumber(pane));
    if (!column) return;
    const auto answer = Ui::ShowMessageBox(&pane, QStringLiteral("Delete Column Values"),
                                           QStringLiteral("This will destroy all the values in the column. Continue?"),
                                           QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
    // Closing the box without a choice counts as No.
    if (answer != QMessageBox::Yes) return;
    // Declared outside the block so that the wait cursor is gone before the pane is rebound.
    bool cleared = false;
    {
        WaitCursor wait;
        cleared = column->Clear();
    }
    if (cleared) pane.SetResultSet(set);
}

void TabPaneOperations::EditColumn(DBQueryTreeView& pane) {
    const QString title = QStringLiteral("Edit Column");
    Database::DBResultSet* set = pane.ResultSet();
    if (!set) return;
    const int number = ContextNumber(pane);
    TagColumn* column = set->FindColumn(number);
    if (!column) return;
    std::vector<std::pair<ColumnId, QString>> columns;
    std::vector<int32_t> numeric;
    ColumnLists(*set, &columns, &numeric);
    const ColumnRecord current = set->GetColumnRecord(number);
    // The editor receives just the id and the name as the pane shows it, cut to 49 characters: a
    // name of 60 loses its last 11.
    const ColumnRecord record(current.Id(), PaneSelection::ColumnName(pane, number).left(49).toStdString());
    EditColumnDlg dialog(pane.GetPod(), columns, numeric, pane.DataTypeNames(), record, true, false, nullptr);
    if (dialog.exec() != QDialog::Accepted) return;
    const QString newName = QString::fromStdString(dialog.GetColumnRecord().Name());
    bool taken = false;
    for (const ColumnRecord& other : set->ColumnRecords()) {
        // The column's own record is left out, or keeping the present name would count as a clash.
        // Other names are compared without regard to case, so "Price" clashes with "price".
        if (static_cast<int>(other.number) == number) continue;
        if (QString::fromStdString(other.Name()).compare(newName, Qt::CaseInsensitive) == 0) taken = true;
    }
    if (taken)
        Inform(&pane, title, QStringLiteral("Column names must be unique."));
    else
        column->SetName(newName.toStdString());
    Inform(&pane, title, DBQueryTreeView::kNotImplemented);
}
