// Selection, display and highlighting actions of a pane.

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "app/common/BigTextDlg.h"
#include "app/common/MessageBox.h"
#include "app/common/WaitCursor.h"
#include "app/shell/Domain.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/TagColumn.h"
#include "engine/platform/Status.h"
#include "engine/values/Value.h"
#include "engine/values/ValuesFilter.h"
#include "engine/values/WorkQueue.h"
#include "ui/database_browser/pane_actions/PaneSelection.h"
#include "ui/database_browser/pane_actions/TabPaneOperations.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_dialogs/viewer/HighlightDlg.h"
#include "ui/database_dialogs/viewer/NumberFormatDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/result_grid/DatabaseQueryModel.h"
#include "ui/result_grid/ShiftQuery.h"
#include "app/common/UnreadRowsBox.h"
#include "ui/tags_values/values/ViewValuesDlg.h"

namespace {

const QString kShowSelectedTitle = QStringLiteral("Show all values in selected cells");

void Inform(QWidget* parent, const QString& title, const QString& text) {
    Ui::ShowMessageBox(parent, title, text, QMessageBox::Information);
}

// Sets and clears the pane's programmatic-selection flag around a selection change.
class ProgrammaticSelection {
public:
    explicit ProgrammaticSelection(DBQueryTreeView& pane) : pane(pane) { pane.SetSelectingProgrammatically(true); }
    // Sets false and not the earlier state, so two of these must not be nested on one pane: the
    // inner one would end the outer one's cover.
    ~ProgrammaticSelection() { pane.SetSelectingProgrammatically(false); }

private:
    DBQueryTreeView& pane;
};

int ContextNumber(const DBQueryTreeView& pane) { return pane.ColumnNumberAt(pane.ContextColumn()); }

// The column's own format wins; a null column, or one without a format, falls back to the set's.
std::string DateFormatOf(const TagColumn* column, const Database::DBResultSet& set) {
    return column && column->HasDateTimeFormat() ? column->DateTimeFormat() : set.DateTimeFormat();
}

}  // namespace

void TabPaneOperations::SelectAll(DBQueryTreeView& pane) {
    std::vector<bool> none;
    // The state is in place before selectAll runs, so code that reacts to the selection change
    // already finds it.
    pane.SetSelectionState(true, none);
    {
        ProgrammaticSelection programmatic(pane);
        pane.selectAll();
    }
    // Set again once the guard has ended: whatever the selection change did to the state, it ends
    // as select-all with no column bits.
    pane.SetSelectionState(true, none);
}

void TabPaneOperations::SelectRows(DBQueryTreeView& pane) {
    QItemSelectionModel* selection = pane.selectionModel();
    if (!selection) return;
    ProgrammaticSelection programmatic(pane);
    // selectedIndexes returns its list by value, so widening the selection inside the loop does
    // not disturb the walk.
    for (const QModelIndex& index : selection->selectedIndexes())
        selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TabPaneOperations::SelectColumns(DBQueryTreeView& pane) {
    QItemSelectionModel* selection = pane.selectionModel();
    Database::DBResultSet* set = pane.ResultSet();
    if (!selection || !set) return;
    std::vector<bool> columns(set->ColumnCount(), false);
    // Drops an earlier select-all before the selection grows; the real bits are known only after
    // the walk.
    pane.SetSelectionState(false, columns);
    {
        ProgrammaticSelection programmatic(pane);
        for (const QModelIndex& index : selection->selectedIndexes()) {
            if (index.column() >= 0 && static_cast<size_t>(index.column()) < columns.size())
                columns[static_cast<size_t>(index.column())] = true;
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Columns);
        }
    }
    // When the walk touched all columns, the state becomes plain select-all without bits. In a set
    // of 3 columns, cells in columns 0 and 2 give the bits true, false, true instead.
    if (std::all_of(columns.begin(), columns.end(), [](bool bit) { return bit; }))
        pane.SetSelectionState(true, {});
    else
        pane.SetSelectionState(false, columns);
}

void TabPaneOperations::ShowColumnFormats(DBQueryTreeView& pane) {
    // Shift opens the viewer without keys, and ShowColumnValues reads it again to skip the
    // question about many unique values.
    ShowColumnValues(pane, true, !ResultGrid::ShiftHeld());
}

void TabPaneOperations::ShowColumnValues(DBQueryTreeView& pane, bool showFormats, bool withKeys) {
    const QString title = QStringLiteral("Show Formats");
    Database::DBResultSet* set = pane.ResultSet();
    if (!set) return;
    const int number = ContextNumber(pane);
    TagColumn* column = set->FindColumn(number);
    if (!column) return;
    if (showFormats) {
        if (set->GetColumnType(number) != DataType::STRING)
            return Inform(&pane, title, QStringLiteral("Only columns of type STRING can show formats"));
        // The limit grows with the worker threads: with 8 of them the question comes above 800,000
        // unique values. The product is formed in 64 bits.
        if (!ResultGrid::ShiftHeld() && set->CountUniqueValues(number) > uint64_t{WorkerThreadCount()} * 100000) {
            const auto answer = Ui::ShowMessageBox(
                &pane, title,
                QStringLiteral("The set of unique values is very large. This may take several minutes. Continue?"),
                QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
            if (answer != QMessageBox::Yes) return;
        }
    }
    Domain* domain = pane.GetDomain();
    bool changed = false;
    {
        // The block destroys the viewer before the set is asked whether it changed, so its
        // destructor has run by then.
        ViewValuesDlg viewer(&domain, column, set, showFormats, withKeys, &tab, &pane);
        viewer.SetNameText(PaneSelection::ColumnName(pane, number));
        viewer.exec();
    }
    changed = set->Changed();
    if (!changed) return;
    // Changes are flushed to the table, where there is one, before the pane is handed the same set
    // again.
    if (pane.Table()) pane.Table()->Flush(false);
    pane.SetResultSet(set);
}

// Works one column at a time. Cells with at most one value are pooled into a single viewer for the
// column, while a cell with several values opens its own during the walk. exec blocks, so the
// viewers come one after another, the pooled one last for its column.
void TabPaneOperations::ShowSelectedValues(DBQueryTreeView& pane) {
    QItemSelectionModel* selection = pane.selectionModel();
    Database::DBResultSet* set = pane.ResultSet();
    if (!selection || !set) return;
    QModelIndexList indexes = selection->selectedIndexes();
    if (indexes.isEmpty()) return;
    std::stable_sort(indexes.begin(), indexes.end(),
                     [](const QModelIndex& a, const QModelIndex& b) { return a.column() < b.column(); });
    Domain* domain = pane.GetDomain();
    for (int first = 0; first < indexes.size();) {
        // [first, end) is one column's run in the sorted list: columns 1, 1, 4 give the runs [0,
        // 2) and [2, 3).
        int end = first;
        while (end < indexes.size() && indexes[end].column() == indexes[first].column()) ++end;
        const int number = set->GetColumnNumber(static_cast<uint16_t>(indexes[first].column()));
        TagColumn* column = set->FindColumn(number);
        std::vector<std::unique_ptr<Value>> group;
        for (int i = first; i < end; ++i) {
            const auto row = static_cast<uint32_t>(indexes[i].row());
            // A row past the end of the set gets key 0, so RowKeys is not read out of range.
            const uint64_t key = row < set->RowCount() ? set->RowKeys()[row] : 0;
            Platform::Status unread;
            if (set->CountValuesAt(number, row) <= 1) {
                // The same group is passed for the whole run, so the pool relies on values being
                // added to it and not replacing what is there.
                set->GetValuesForKey(number, key, &group, &unread);
                // A refused read ends the whole action, including the columns still to come.
                if (Ui::RefuseUnreadRead(&pane, kShowSelectedTitle, unread)) return;
                continue;
            }
            // A cell of several values gets a viewer of its own at once.
            std::vector<std::unique_ptr<Value>> cellValues;
            set->GetValuesForKey(number, key, &cellValues, &unread);
            if (Ui::RefuseUnreadRead(&pane, kShowSelectedTitle, unread)) return;
            for (auto& value : cellValues) {
                // Emptied first, so the value ends up with just the keys that GetKeysOfValue finds
                // for it in this column.
                value->MutableKeys().clear();
                set->GetKeysOfValue(number, value.get(), false, &unread);
                if (Ui::RefuseUnreadRead(&pane, kShowSelectedTitle, unread)) return;
            }
            std::vector<Value*> handed;
            // release gives up ownership: from here on this method no longer frees these values.
            for (auto& value : cellValues) handed.push_back(value.release());
            ViewValuesDlg viewer(&domain, column, set, handed, key, &pane);
            viewer.exec();
        }
        first = end;
        std::vector<Value*> kept;
        for (auto& value : group) {
            // Compares with the values kept so far, so "a", "b", "a" leaves "a", "b". The repeats
            // stay in group and are freed with it.
            const bool repeated = std::any_of(kept.begin(), kept.end(), [&](Value* k) { return value->Compare(*k) == 0; });
            if (repeated) continue;
            kept.push_back(value.release());
        }
        // A run made up of cells with several values leaves nothing to pool, and no empty viewer
        // is opened.
        if (kept.empty()) continue;
        // Key 0 stands where the viewer of a single cell gets its row key, as these values can
        // come from many rows.
        ViewValuesDlg viewer(&domain, column, set, kept, 0, &pane);
        viewer.exec();
    }
}

void TabPaneOperations::ViewAs(DBQueryTreeView& pane) {
    QString text;
    uint64_t cells = 0;
    const QString title = QStringLiteral("View as");
    bool refused = false;
    // On false, text holds the message to show and not the cells; refused means nothing more is to
    // be said here.
    if (!WriteSelectionText(pane, title, &text, &cells, &refused)) {
        if (!refused) Inform(&pane, title, text);
        return;
    }
    BigTextDlg viewer(QStringLiteral("Viewing %1 cells").arg(cells), text, true, false, &pane);
    viewer.exec();
}

void TabPaneOperations::PutValueInFilter(DBQueryTreeView& pane) {
    QItemSelectionModel* selection = pane.selectionModel();
    Database::DBResultSet* set = pane.ResultSet();
    if (!selection || !pane.FilterValueEdit() || !set) return;
    const QModelIndexList indexes = selection->selectedIndexes();
    if (indexes.isEmpty()) return;
    // One value goes into the filter however many cells are selected. It is the first in the
    // selection model's order, which need not be the topmost cell.
    const QModelIndex first = indexes.front();
    const int number = set->GetColumnNumber(static_cast<uint16_t>(first.column()));
    Platform::Status unread;
    std::unique_ptr<Value> value = set->GetValueAt(number, static_cast<uint32_t>(first.row()), &unread);
    if (Ui::RefuseUnreadRead(&pane, QStringLiteral("Put value in filter"), unread)) return;
    // An empty cell leaves the filter text as it was.
    if (!value) return;
    // Dates are written in the column's own format, or else in the set's.
    const std::string format = DateFormatOf(set->FindColumn(number), *set);
    pane.FilterValueEdit()->setText(QString::fromStdString(value->ToDateText(format)));
}

void TabPaneOperations::NumberDisplayFormat(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    if (!set) return;
    const int number = ContextNumber(pane);
    TagColumn* column = set->FindColumn(number);
    if (!column) return;
    if (!IsNumericType(set->GetColumnType(number)))
        return Inform(&pane, QStringLiteral("Non-number type"),
                      QStringLiteral("Only number columns can have a number format."));
    // The dialog edits a copy, and the column is touched only when Edit returns true.
    NumberFormat format;
    if (const NumberFormat* own = column->GetNumberFormat()) {
        format = *own;
    } else {
        // A column without a format of its own starts the dialog with fixed decimals on and 2 of
        // them.
        format.fixedDecimals = 1;
        format.decimals = 2;
    }
    if (NumberFormatDlg::Edit(nullptr, &format)) column->SetNumberFormat(format);
}

void TabPaneOperations::HighlightAll(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    if (!pane.Model() || !set) return;
    HighlightDlg dialog(set);
    if (dialog.exec() != QDialog::Accepted) return;
    // Old rules go before disabled is checked, so disabling just clears them and a new choice
    // replaces them and does not add to them.
    pane.ClearHighlightRules();
    if (dialog.disabled) return;
    const int columnTypes = dialog.GetColumnTypes();
    std::vector<std::unique_ptr<ValuesFilter>> rules = dialog.TakeRules();
    for (uint16_t position = 0; position < set->ColumnCount(); ++position) {
        const int number = set->GetColumnNumber(position);
        const DataType type = set->GetColumnType(number);
        // 0 takes every column, 1 those of type STRING, 2 the numeric ones; another value would
        // match none.
        const bool suits = columnTypes == 0 || (columnTypes == 1 && type == DataType::STRING) ||
                           (columnTypes == 2 && IsNumericType(type));
        if (!suits) continue;
        std::shared_ptr<ValuesFilter> rule;
        // Rules are matched by position and not by column number, and a skipped column still uses
        // up its place. With 2 rules and 3 columns, position 2 gets a null rule.
        if (position < rules.size()) rule = std::move(rules[position]);
        pane.SetHighlightRule(number, dialog.colour, std::move(rule), dialog.background);
    }
}

void TabPaneOperations::HighlightColumn(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    if (!pane.Model() || !set) return;
    const int number = ContextNumber(pane);
    if (!set->FindColumn(number)) return;
    HighlightDlg dialog(set->FindColumn(number));
    if (dialog.exec() != QDialog::Accepted) return;
    if (dialog.disabled) return pane.ClearHighlightRules();
    // The dialog was opened for a single column, so just the first rule counts; an empty list
    // gives a null rule.
    std::vector<std::unique_ptr<ValuesFilter>> rules = dialog.TakeRules();
    pane.SetHighlightRule(number, dialog.colour, rules.empty() ? nullptr : std::move(rules.front()),
                          dialog.background);
}

void TabPaneOperations::HideColumn(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    if (!set) return;
    const auto answer = Ui::ShowMessageBox(
        &pane, QStringLiteral("Remove Column"),
        QStringLiteral("This will only remove the column from this result set. To permanently delete the column, "
                       "perform the action against the table. Continue?"),
        QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    // Position and number are taken while the column still exists: the number removes it from the
    // set, the position later removes its combo entry.
    const uint16_t position = pane.ContextColumn();
    const int number = ContextNumber(pane);
    const uint16_t before = set->ColumnCount();
    set->RemoveColumn(number);
    // An unchanged count means that nothing was removed, so pane, entry and combo stay as they
    // are.
    if (set->ColumnCount() == before) return;
    pane.SetResultSet(set);
    RefreshEntry(set);
    if (QComboBox* combo = pane.FilterColumnCombo()) {
        // Relies on the combo listing the columns in position order; the range check covers a
        // combo with fewer entries.
        if (position < combo->count()) combo->removeItem(position);
    }
}

void TabPaneOperations::SaveColumnToDisk(DBQueryTreeView& pane) {
    Inform(&pane, QStringLiteral("Save Column to Disk"), DBQueryTreeView::kNotImplemented);
}
