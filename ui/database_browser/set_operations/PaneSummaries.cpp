// The pane actions that summarise a set without changing it: the pivot table and the three
// formula actions.

#include <QItemSelectionModel>
#include <algorithm>
#include <atomic>
#include <map>

#include "app/common/MessageBox.h"
#include "app/common/WaitCursor.h"
#include "engine/database/DBResultSet.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/TagColumn.h"
#include "engine/platform/Status.h"
#include "engine/values/ValueList.h"
#include "ui/database_browser/set_operations/SetOperations.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_dialogs/operations/ChoosePivotTableFormulaDlg.h"
#include "ui/database_dialogs/operations/ChoosePivotValuesDlg.h"
#include "ui/database_dialogs/operations/FormulaDlg.h"
#include "ui/database_dialogs/operations/FormulaListDlg.h"
#include "ui/database_dialogs/viewer/ChooseDBColumnsDlg.h"
#include "ui/database_dialogs/viewer/DBViewDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "app/common/UnreadRowsBox.h"

namespace {

// Reads the values behind a pane's set and hands them to dialogs: a pivot of one column against
// another, and formulas over a whole column, over the selected rows of one column, or over the
// number cells of a free selection. The column actions first resolve the pane's context column to
// a column number and stop when there is none. Reads made here report through a Status or a
// ColumnReads watch, and a failed one ends the action before its dialog shows. The values stay in
// local vectors while dialogs work on them or on borrowed pointers, so those vectors must outlive
// the dialogs.
constexpr int kPivotValueCap = 2500;

void Inform(QWidget* parent, const QString& title, const QString& text) {
    Ui::ShowMessageBox(parent, title, text, QMessageBox::Information);
}

// The pane's context column number; -1 when the set has no such column.
int ContextColumnNumber(const DBQueryTreeView& pane) {
    const Database::DBResultSet* set = pane.ResultSet();
    const std::vector<ColumnRecord>& records = pane.ColumnRecords();
    if (!set || pane.ContextColumn() >= records.size()) return -1;
    const int number = static_cast<int>(records[pane.ContextColumn()].number);
    // The number comes from the pane's records, so it is looked up in the set as well. Callers
    // rely on this: after a result of 0 or more they dereference FindColumn(number) without a null
    // test.
    return set->FindColumn(number) ? number : -1;
}

// The set's columns other than skipped, in position order; numbersOnly keeps the number types.
std::map<int, ColumnChoice> ColumnChoices(const Database::DBResultSet& set, int skipped, bool numbersOnly) {
    std::map<int, ColumnChoice> choices;
    for (uint16_t position = 0; position < set.ColumnCount(); ++position) {
        const int number = set.GetColumnNumber(position);
        // A number already met at an earlier position is skipped, so a column is offered once.
        if (number == skipped || choices.count(number)) continue;
        const ColumnRecord record = set.GetColumnRecord(number);
        if (numbersOnly && !IsNumericType(static_cast<DataType>(record.dataType))) continue;
        ColumnChoice& choice = choices[number];
        choice.record = record;
        // The flag tells the choosing dialog whether the column holds values; a column without
        // them is still offered.
        choice.flag = set.ColumnHasValues(number) ? 1 : 0;
    }
    return choices;
}

QString LimitText(size_t kept, size_t found) {
    // Keeping 10 of 40 values gives " (Limit: 10)". Keeping all 40, or none, gives an empty
    // string, so the title gains no suffix.
    return kept > 0 && kept < found ? QStringLiteral(" (Limit: %1)").arg(kept) : QString();
}

void SortKeysOf(std::vector<std::unique_ptr<Value>>& values) {
    // Sorts each value's row keys ascending in place; the order of the values themselves does not
    // change.
    for (auto& value : values) std::sort(value->MutableKeys().begin(), value->MutableKeys().end());
}

std::vector<Value*> Borrowed(const std::vector<std::unique_ptr<Value>>& values) {
    // The raw pointers keep the order of the owners and are valid only while the source vector
    // holds its values.
    std::vector<Value*> out;
    for (const auto& value : values) out.push_back(value.get());
    return out;
}

}  // namespace

// Asks in turn for the row values, the column to pivot, the formula and the pivot values, then
// builds a temporary set and shows it. Cancelling any of these dialogs ends the action with
// nothing built.
void SetOperations::PivotTable(DBQueryTreeView& pane) {
    const QString title = QStringLiteral("Pivot Table");
    Database::DBResultSet* set = pane.ResultSet();
    const int rowColumn = ContextColumnNumber(pane);
    // A pane without a set gives -1 too, which is why set needs no null test of its own below.
    if (rowColumn < 0) return;
    const ColumnRecord rowRecord = set->GetColumnRecord(rowColumn);
    const QString rowName = QString::fromStdString(rowRecord.Name());
    std::vector<std::unique_ptr<Value>> rowValues;
    Platform::Status unread;
    {
        WaitCursor wait;
        set->GetColumnValues(rowColumn, &rowValues, true, &unread);
    }
    if (Ui::RefuseUnreadRead(&pane, title, unread)) return;
    if (rowValues.empty()) return Inform(&pane, title, QStringLiteral("No Values Found."));
    // The row column is left out of both maps, so it can be neither pivoted against itself nor
    // picked as the column to sum.
    const std::map<int, ColumnChoice> candidates = ColumnChoices(*set, rowColumn, false);
    const std::map<int, ColumnChoice> sums = ColumnChoices(*set, rowColumn, true);

    // Counted before the dialog, because GetPivotValues rewrites the vector; the limit text needs
    // the count from before and after. A single value leaves nothing to choose and skips the
    // dialog.
    const size_t rowsFound = rowValues.size();
    if (rowsFound > 1) {
        ChoosePivotValuesDlg choose(rowName, rowValues, static_cast<int>(rowsFound), &pane);
        if (choose.exec() != QDialog::Accepted) return;
        choose.GetPivotValues(&rowValues);
    }
    const QString rowLimit = LimitText(rowValues.size(), rowsFound);

    ChooseDBColumnsDlg chooseColumn(QStringLiteral("Choose a column to pivot:"), &candidates, false, true, &pane);
    if (chooseColumn.exec() != QDialog::Accepted || chooseColumn.Chosen().empty()) return;
    const int pivotColumn = chooseColumn.Chosen().front();
    TagColumn* pivotTag = set->FindColumn(pivotColumn);
    if (!pivotTag) return;
    const QString pivotName = QString::fromStdString(set->GetColumnRecord(pivotColumn).Name());
    std::vector<std::unique_ptr<Value>> pivotValues;
    {
        WaitCursor wait;
        set->GetColumnValues(pivotColumn, &pivotValues, true, &unread);
    }
    if (Ui::RefuseUnreadRead(&pane, title, unread)) return;
    if (pivotValues.empty()) return Inform(&pane, title, QStringLiteral("No Values Found in selected column."));

    ChoosePivotTableFormulaDlg chooseFormula(QStringLiteral("Choose Formula"), sums,
                                             IsNumericType(pivotTag->ValueType()), &pane);
    if (chooseFormula.exec() != QDialog::Accepted) return;
    const int formula = chooseFormula.formula;
    // Formula 1 sums the pivot column itself and formula 2 another number column the user picked.
    // For any other formula sumTag stays null, and the later uses test for that.
    TagColumn* sumTag = nullptr;
    if (formula == 1) sumTag = pivotTag;
    if (formula == 2) {
        sumTag = set->FindColumn(chooseFormula.sumColumn);
        if (!sumTag) return;  // no other number column: nothing to sum
    }

    const size_t pivotsFound = pivotValues.size();
    // Formula 1 skips this choice, so all pivot values take part and the title carries no limit
    // for them.
    if (formula != 1 && pivotsFound > 1) {
        // With 4000 values found the dialog's maximum is 2500; with 300 found it is 300.
        const int maximum = static_cast<int>(std::min<size_t>(pivotsFound, kPivotValueCap));
        ChoosePivotValuesDlg choose(pivotName, pivotValues, maximum, &pane);
        if (choose.exec() != QDialog::Accepted) return;
        choose.GetPivotValues(&pivotValues);
    }
    const QString pivotLimit = pivotValues.size() == pivotsFound ? QString() : LimitText(pivotValues.size(), pivotsFound);

    std::unique_ptr<Database::DBResultSet> pivot;
    Ui::ColumnReads reads;
    {
        WaitCursor wait;
        // The watch has to start before the pivot is built, since the sum column is read during
        // that call and a failure is asked for only afterwards. Formula 2 alone hands the builder
        // the column itself.
        if (formula == 2) reads.Watch(sumTag);
        ActivityScope activity(pane.GetPod(), "Create ResultSet", 128);
        // Both value lists go to the builder with their keys in ascending order, so this has to
        // come before CreateFromPivot.
        SortKeysOf(rowValues);
        SortKeysOf(pivotValues);
        // The pivot remembers its source weakly; the list keeps owning the set.
        const std::shared_ptr<Database::DBResultSet> source(set, [](Database::DBResultSet*) {});
        std::atomic<uint32_t> rowsDone{0};
        const std::string sumName = sumTag ? sumTag->Name() : std::string();
        pivot = Database::DBResultSet::CreateFromPivot(source, true, rowRecord.Name(), rowRecord.Id(), &rowValues,
                                                       &pivotValues, formula, sumName, &rowsDone,
                                                       sumTag ? sumTag->GetNumberFormat() : nullptr,
                                                       formula == 2 ? sumTag : nullptr);
        // Taken while the activity scope is still open, so the time covers the key sorting and the
        // build but no dialog.
        tab.ShowTiming(activity.ElapsedMs());
    }
    // A sum over the rows that did read would pass for the cell's.
    if (Ui::RefuseUnreadRead(&pane, title, reads.Failure())) return;
    if (!pivot) return Inform(&pane, title, QStringLiteral("An error occurred building the table."));
    // With 10 of 40 row values kept and all pivot values used, the title reads "Pivot Table for
    // column 'A' (Limit: 10) across column 'B'", followed by the sum text if there is one.
    QString pivotTitle = QStringLiteral("Pivot Table for column '%1'%2 across column '%3'%4")
                             .arg(rowName, rowLimit, pivotName, pivotLimit);
    if (formula == 1) pivotTitle += QStringLiteral(" (Sum)");
    if (formula == 2)
        pivotTitle += QStringLiteral(" (Sum of column '%1')").arg(QString::fromStdString(sumTag->Name()));
    Domain* domain = pane.GetDomain();
    // The viewer gets the address of the local domain pointer and a raw pointer to the pivot. Both
    // are declared earlier, so they outlive the viewer, and the pivot is freed when the method
    // returns.
    DBViewDlg viewer(&domain, pane.Host(), pivot.get(), pivotTitle, &pane);
    viewer.exec();
}

// A number column goes straight to the formula dialog. Any other column serves as the grouping:
// its values become the groups, and the formulas run over the number columns the user picks.
void SetOperations::FormulaColumnAll(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    const int number = ContextColumnNumber(pane);
    if (number < 0) return;
    TagColumn* column = set->FindColumn(number);
    const QString name = QString::fromStdString(set->GetColumnRecord(number).Name());
    if (IsNumericType(column->ValueType())) {
        // The null row list stands for the whole column; FormulaColumnSelected passes its rows in
        // the same place.
        FormulaDlg dialog(QStringLiteral("Column: %1 (All)").arg(name), set, number, column->ValueType(), nullptr,
                          column->GetNumberFormat());
        dialog.exec();
        return;
    }
    const std::map<int, ColumnChoice> numbers = ColumnChoices(*set, number, true);
    if (numbers.empty())
        return Inform(&pane, QStringLiteral("Non-number type"), QStringLiteral("No columns with numbers found."));
    ChooseDBColumnsDlg choose(QStringLiteral("Choose one or more number columns for formulas:"), &numbers, true, true,
                              &pane);
    if (choose.exec() != QDialog::Accepted) return;
    std::vector<TagColumn*> chosen;
    for (int picked : choose.Chosen())
        if (TagColumn* tag = set->FindColumn(picked)) chosen.push_back(tag);
    if (chosen.empty()) return;
    std::vector<std::unique_ptr<Value>> groups;
    Platform::Status unread;
    {
        WaitCursor wait;
        set->GetColumnValues(number, &groups, true, &unread);
        SortValues(groups, true, true);
    }
    const QString title = QStringLiteral("Formulas for column %1").arg(name);
    // Checked after the block above has closed, so the wait cursor is gone before a box can
    // appear.
    if (Ui::RefuseUnreadRead(&pane, title, unread)) return;
    FormulaListDlg dialog(title, name, Borrowed(groups), chosen, &pane);
    // The dialog can already have a read failure once it is constructed, so it is asked before
    // exec and never shown with incomplete figures.
    if (Ui::RefuseUnreadRead(&pane, title, dialog.ReadFailure())) return;
    dialog.exec();
}

void SetOperations::FormulaColumnSelected(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    if (!pane.selectionModel() || !set) return;
    const int number = ContextColumnNumber(pane);
    if (number < 0) return;
    TagColumn* column = set->FindColumn(number);
    if (!IsNumericType(column->ValueType()))
        return Inform(&pane, QStringLiteral("Non-number type"), QStringLiteral("Only number types can use formulas"));
    std::vector<uint32_t> rows;
    // The selection may span several columns, but only cells in the context column count.
    // Selecting rows 3 and 7 across four columns gives eight indexes and just the two rows 3 and
    // 7.
    for (const QModelIndex& index : pane.selectionModel()->selectedIndexes())
        if (index.column() == pane.ContextColumn()) rows.push_back(static_cast<uint32_t>(index.row()));
    if (rows.empty()) return;
    const QString name = QString::fromStdString(set->GetColumnRecord(number).Name());
    FormulaDlg dialog(QStringLiteral("Column: %1 (Selected)").arg(name), set, number, column->ValueType(), &rows,
                      column->GetNumberFormat());
    dialog.exec();
}

// Works without a context column: number values are gathered from whatever cells are selected,
// across columns, and passed to the dialog as a plain list.
void SetOperations::FormulaSelected(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    if (!pane.selectionModel() || !set) return;
    const QModelIndexList indexes = pane.selectionModel()->selectedIndexes();
    if (indexes.isEmpty()) return;
    std::vector<std::unique_ptr<Value>> kept;
    Platform::Status unread;
    {
        WaitCursor wait;
        for (const QModelIndex& index : indexes) {
            const int number = set->GetColumnNumber(static_cast<uint16_t>(index.column()));
            std::vector<std::unique_ptr<Value>> cell;
            set->GetValuesAt(number, static_cast<uint32_t>(index.row()), &cell, &unread);
            // Stops at the first cell that fails, which keeps its status for the check after the
            // loop; the values gathered so far are then discarded.
            if (!unread.IsOk()) break;
            // A cell can hold several values, and each is tested on its own. Text and other
            // non-number values are dropped without a message, unless nothing is left.
            for (auto& value : cell)
                if (value && value->IsNumeric()) kept.push_back(std::move(value));
        }
    }
    if (Ui::RefuseUnreadRead(&pane, QStringLiteral("Formula of selected values"), unread)) return;
    if (kept.empty()) return Inform(&pane, QStringLiteral("No values"), QStringLiteral("Number values must be selected."));
    // The count is of values, not cells: three cells with two numbers each read "6 Selected
    // values".
    FormulaDlg dialog(QStringLiteral("%1 Selected values").arg(kept.size()), Borrowed(kept), nullptr);
    dialog.exec();
}
