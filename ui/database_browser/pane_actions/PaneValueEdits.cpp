// Value edits of a pane: fill nulls, remove null rows, stack values, update selected
// items, save selected to table.

#include <QItemSelectionModel>
#include <algorithm>

#include "app/common/CreateValueDlg.h"
#include "app/common/GetStringDlg.h"
#include "app/common/MessageBox.h"
#include "app/common/WaitCursor.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/platform/Status.h"
#include "engine/values/Value.h"
#include "engine/values/ValuesFilter.h"
#include "ui/database_browser/pane_actions/PaneSelection.h"
#include "ui/database_browser/pane_actions/SplitDelimitedValues.h"
#include "ui/database_browser/pane_actions/TabPaneOperations.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TabServices.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/result_grid/DatabaseQueryModel.h"
#include "app/common/UnreadRowsBox.h"
#include "ui/tags_values/values/UpdateValuesDlg.h"

namespace {

void Inform(QWidget* parent, const QString& title, const QString& text) {
    Ui::ShowMessageBox(parent, title, text, QMessageBox::Information);
}

int ContextNumber(const DBQueryTreeView& pane) { return pane.ColumnNumberAt(pane.ContextColumn()); }

// A null column is allowed, since UpdateSelectedItems passes on whatever FindColumn returned; the
// set's format then applies.
std::string DateFormatOf(const TagColumn* column, const Database::DBResultSet& set) {
    return column && column->HasDateTimeFormat() ? column->DateTimeFormat() : set.DateTimeFormat();
}

// The keys of base that are in sortedTargets.
std::vector<uint64_t> TargetKeys(const Value& base, const std::vector<uint64_t>& sortedTargets) {
    // sortedTargets must be ascending for the binary search; the base value's keys may come in any
    // order and keep it. Keys 5, 2, 9 against targets 2, 5, 7 give 5, 2.
    std::vector<uint64_t> keys;
    for (uint64_t key : base.Keys())
        if (std::binary_search(sortedTargets.begin(), sortedTargets.end(), key)) keys.push_back(key);
    return keys;
}

// Gives the value the keys and adds it to the column; true when the column took it.
bool AddWithKeys(TagColumn* column, const Value& entered, const std::vector<uint64_t>& keys) {
    // Works on a copy, so the entered value can be added again with other keys for the next base
    // value. The reference count is set to the number of keys to keep the two in step.
    Value value = Value::FromValue(entered);
    value.MutableKeys() = keys;
    value.SetRefCount(static_cast<uint32_t>(keys.size()));
    return column->AddValue(&value, false, false);
}

}  // namespace

// Has two ways to fill. Without a base column one value is asked for and the set puts it in the
// empty cells; with one, FillNullsFromBase chooses values by what the same rows hold in the base
// column. The method dialog comes first, and cancelling it changes nothing.
void TabPaneOperations::FillNulls(DBQueryTreeView& pane) {
    const QString title = QStringLiteral("Fill Nulls");
    Database::DBResultSet* set = pane.ResultSet();
    if (!set) return;
    const int number = ContextNumber(pane);
    TagColumn* column = set->FindColumn(number);
    if (!column) return;
    if (!dialogs.fillNullsMethod) return Inform(&pane, title, DBQueryTreeView::kNotImplemented);
    std::vector<TagColumn*> others;
    for (uint16_t position = 0; position < set->ColumnCount(); ++position) {
        const int other = set->GetColumnNumber(position);
        // The column to be filled is not offered as its own base.
        if (other == number) continue;
        if (TagColumn* each = set->FindColumn(other)) others.push_back(each);
    }
    FillNullsChoice choice;
    if (!dialogs.fillNullsMethod(others, &choice)) return;
    const QString valueTitle =
        QStringLiteral("Create Value for Column: %1").arg(QString::fromStdString(column->Name()));
    uint32_t assigned = 0;
    if (!choice.baseColumn) {
        CreateValueDlg dialog(nullptr, set->GetColumnType(number), valueTitle,
                              QString::fromStdString(column->Name()), nullptr);
        dialog.SetDateTimeFormat(DateFormatOf(column, *set));
        if (dialog.exec() != QDialog::Accepted) return;
        Value value = Value::FromValue(dialog.GetValue());
        WaitCursor wait;
        assigned = set->FillNulls(number, &value);
    } else if (!FillNullsFromBase(pane, column, choice, valueTitle, &assigned)) {
        // False comes only from a refused read, before anything was added. Cancelling a value
        // dialog in there still returns true, so the values added until then are reported.
        return;
    }
    // With a base column this counts added values and not cells: one value given to 40 rows counts
    // as 1.
    Inform(&pane, title, QStringLiteral("%L1 values assigned.").arg(assigned));
    pane.SetResultSet(set);
}

// Links the two columns by row key: targets are the rows that have a base value but none in
// column, and each base value serves those of its own rows found there. Without a condition the
// user is asked once per such base value. With one, a single answer goes to the base values that
// match the filter.
bool TabPaneOperations::FillNullsFromBase(DBQueryTreeView& pane, TagColumn* column, const FillNullsChoice& choice,
                                          const QString& title, uint32_t* assignedOut) {
    *assignedOut = 0;
    Database::DBResultSet* set = pane.ResultSet();
    std::vector<std::unique_ptr<Value>> baseValues;
    std::vector<uint64_t> withBase;
    std::vector<uint64_t> targets;
    Ui::ColumnReads reads;
    {
        WaitCursor wait;
        // Both columns are watched before the first read, so that a failure in any of the reads
        // below shows up in reads.Failure().
        reads.Watch(choice.baseColumn);
        reads.Watch(column);
        choice.baseColumn->GetValues(&baseValues, true, nullptr, nullptr);
        choice.baseColumn->GetKeysWithValues(&withBase, nullptr, nullptr);
        std::sort(withBase.begin(), withBase.end());
        column->GetKeysWithoutValue(withBase, &targets);
        // TargetKeys does a binary search in this list, so it must be ascending.
        std::sort(targets.begin(), targets.end());
    }
    // Rows whose values did not read would be filled as if empty, or left out unseen.
    if (Ui::RefuseUnreadRead(&pane, QStringLiteral("Fill Nulls"), reads.Failure())) return false;
    // The type comes from the pane's context column and not from column, so a caller must pass the
    // context column, as FillNulls does.
    const DataType type = set->GetColumnType(set->GetColumnNumber(pane.ContextColumn()));
    const std::string dateFormat = DateFormatOf(column, *set);
    std::unique_ptr<Value> kept;
    std::unique_ptr<ValuesFilter> filter;
    QString defaultText;
    uint32_t assigned = 0;
    for (std::unique_ptr<Value>& base : baseValues) {
        const std::vector<uint64_t> keys = TargetKeys(*base, targets);
        // A base value whose rows are already filled is passed over without a dialog.
        if (keys.empty()) continue;
        if (choice.hasCondition) {
            // Asked at the first base value that has rows to fill, even if that one then fails the
            // filter; with no rows to fill, no dialog opens. The answer and the filter are made
            // together here and reused for the rest.
            if (!kept) {
                CreateValueDlg dialog(nullptr, type, title, QString::fromStdString(column->Name()), nullptr);
                dialog.SetDateTimeFormat(dateFormat);
                if (dialog.exec() != QDialog::Accepted) break;
                kept = std::make_unique<Value>(Value::FromValue(dialog.GetValue()));
                Value literal;
                choice.condition.LiteralValue(literal);
                // The filter takes a single value, so the condition's operator and negation travel
                // on the literal.
                literal.SetOp(static_cast<CompareOp>(choice.condition.op));
                literal.SetNegate(choice.condition.negate != 0);
                filter = std::make_unique<ValuesFilter>();
                filter->AddValue(literal);
            }
            if (!filter->Matches(base.get(), base->RefCount())) continue;
            // Only values the column took are counted: a refused add changes no cell.
            if (AddWithKeys(column, *kept, keys)) ++assigned;
            continue;
        }
        CreateValueDlg dialog(nullptr, type, title, QString::fromStdString(column->Name()), nullptr);
        dialog.SetDateTimeFormat(dateFormat);
        dialog.SetLabelText(
            QStringLiteral("Assign value for all rows with '%1'").arg(QString::fromStdString(base->ToText(nullptr))));
        dialog.SetValueText(defaultText);
        // Cancel stops the walk without undoing it: values already added stay in the column and
        // are counted.
        if (dialog.exec() != QDialog::Accepted) break;
        if (AddWithKeys(column, dialog.GetValue(), keys)) ++assigned;
        // The last answer is offered for the next base value: after "unknown" for "A", the dialog
        // for "B" opens with "unknown".
        defaultText = QString::fromStdString(dialog.GetValue().ToText(nullptr));
    }
    *assignedOut = assigned;
    return true;
}

void TabPaneOperations::RemoveNullRows(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    if (!set) return;
    const int number = ContextNumber(pane);
    if (!set->FindColumn(number)) return;
    uint32_t removed = 0;
    {
        WaitCursor wait;
        removed = set->RemoveNullRows(number, false);
    }
    // With no row removed the set is as before, so neither the pane nor its entry needs a refresh.
    if (removed == 0) return;
    pane.SetResultSet(set);
    RefreshEntry(set);
}

// Replaces a value that splits at the delimiter with its parts, each of which takes over all the
// row keys of the original. "a,b" on rows 3 and 7 becomes "a" on 3 and 7 and "b" on 3 and 7, which
// is why the column is marked as multi-valued afterwards.
void TabPaneOperations::StackValues(DBQueryTreeView& pane) {
    const QString title = QStringLiteral("Stack Values");
    const QString none = QStringLiteral("No values were found that could be split by the delimiter.");
    Database::DBResultSet* set = pane.ResultSet();
    const int number = ContextNumber(pane);
    TagColumn* column = set ? set->FindColumn(number) : nullptr;
    if (!column) return Inform(&pane, title, none);
    GetStringDlg ask(QStringLiteral("Specify Delimiter Between Values"), QStringLiteral("Delimiter:"),
                     QStringLiteral(","), nullptr);
    if (ask.exec() != QDialog::Accepted) return Inform(&pane, title, none);
    const QString delimiter = ask.GetString();
    uint32_t split = 0;
    uint32_t made = 0;
    {
        WaitCursor wait;
        std::vector<std::unique_ptr<Value>> values;
        Ui::ColumnReads reads;
        reads.Watch(column);
        column->GetValues(&values, true, nullptr, nullptr);
        // Values that did not read, or their rows, would be left unsplit unseen.
        if (Ui::RefuseUnreadRead(&pane, title, reads.Failure())) return;
        for (std::unique_ptr<Value>& value : values) {
            QStringList parts;
            SplitDelimitedValues(QString::fromStdString(value->ToText(nullptr)), delimiter, parts);
            // Fewer than two parts means there was nothing to split, and the value stays as it is.
            if (parts.size() < 2) continue;
            ++split;
            std::vector<std::unique_ptr<Value>> pieces;
            for (const QString& part : parts) {
                auto piece = std::make_unique<Value>(Value::FromText(part.toStdString(), DataType::STRING));
                piece->MutableKeys() = value->Keys();
                piece->SetRefCount(static_cast<uint32_t>(value->Keys().size()));
                pieces.push_back(std::move(piece));
                ++made;
            }
            // The original goes before its parts come in. Its keys were copied to the parts above,
            // so the deletion cannot lose them.
            column->DeleteValue(value.get());
            std::vector<Value*> borrowed;
            // pieces keeps ownership and frees the parts at the end of this round, so the raw
            // pointers are good for the AddValues call only.
            for (auto& piece : pieces) borrowed.push_back(piece.get());
            column->AddValues(&borrowed, false, true);
        }
    }
    // No part made means no value was deleted or added, so the column is not marked and the model
    // is not reset.
    if (made == 0) return Inform(&pane, title, none);
    set->SetColumnMultiValued(number, true);
    if (pane.Model()) pane.Model()->onResetModel(set->ColumnRecords(), set);
    // Counts originals and parts apart: "a,b" and "c,d,e" are reported as 2 values split into 5.
    Inform(&pane, title, QStringLiteral("%L1 values were split into %L2 values and stacked.").arg(split).arg(made));
}

// Goes through the cells in column order and asks for a value per cell until the user chooses one
// for all the rest. A filled cell is replaced or deleted, an empty one is added to. Cancel or a
// refused read stops the walk, but cells already changed stay changed.
void TabPaneOperations::UpdateSelectedItems(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    if (!pane.selectionModel() || !set) return;
    QModelIndexList indexes = pane.selectionModel()->selectedIndexes();
    if (indexes.isEmpty()) return;
    std::stable_sort(indexes.begin(), indexes.end(),
                     [](const QModelIndex& a, const QModelIndex& b) { return a.column() < b.column(); });
    bool useForAll = false;
    Value newValue;
    uint32_t failures = 0;
    int previous = 0;
    TagColumn* column = nullptr;
    QString dateFormat;
    for (const QModelIndex& index : indexes) {
        const int number = set->GetColumnNumber(static_cast<uint16_t>(index.column()));
        // Sorting put the cells of a column side by side, so the column and its date format are
        // looked up once per column and not per cell.
        if (number != previous) {
            previous = number;
            column = set->FindColumn(number);
            dateFormat = QString::fromStdString(DateFormatOf(column, *set));
        }
        const auto row = static_cast<uint32_t>(index.row());
        // A row past the end of the set gets key 0, so RowKeys is not read out of range.
        const uint64_t key = row < set->RowCount() ? set->RowKeys()[row] : 0;
        // newValue lives across rounds to serve as the answer for all, so it must not carry keys
        // from one cell to the next.
        newValue.MutableKeys().clear();
        Platform::Status unreadCell;
        std::unique_ptr<Value> old = set->GetValueAt(number, row, &unreadCell);
        // A cell that did not read is no empty cell to add to.
        if (Ui::RefuseUnreadRead(&pane, QStringLiteral("Update Selected Values"), unreadCell)) break;
        if (old) {
            // Starts false for every cell. Once one answer serves for all, no dialog sets it
            // again, so later cells change just their own row.
            bool updateAll = false;
            if (!useForAll) {
                UpdateValuesDlg dialog(column, old.get(), old->RefCount(), false, dateFormat, &pane);
                if (dialog.exec() != QDialog::Accepted) break;
                newValue = dialog.GetNewValue();
                useForAll = dialog.UseForAllUpdates();
                updateAll = dialog.UpdateAll();
            }
            // An empty answer deletes a filled cell. That goes through the table, so a pane
            // without one counts a failure.
            if (newValue.IsNullOrEmpty()) {
                if (!pane.Table() || !pane.Table()->DeleteCell(key, number)) ++failures;
                continue;
            }
            // The keys of old tell ReplaceValue which rows to change, so they are rebuilt from
            // nothing. For a value on rows 4, 8 and 9 picked at row 8, they become 4, 8, 9 with
            // updateAll and otherwise just 8.
            old->MutableKeys().clear();
            if (updateAll) {
                // Rows of the value that were not read would keep the old value unseen.
                Platform::Status unread;
                set->GetKeysOfValue(number, old.get(), false, &unread);
                if (Ui::RefuseUnreadRead(&pane, QStringLiteral("Update Selected Values"), unread)) break;
            } else {
                old->AddKey(key);
            }
            if (!set->ReplaceValue(number, old.get(), &newValue)) ++failures;
            continue;
        }
        if (!useForAll) {
            UpdateValuesDlg dialog(column, nullptr, 0, false, dateFormat, &pane);
            if (dialog.exec() != QDialog::Accepted) break;
            newValue = dialog.GetNewValue();
            useForAll = dialog.UseForAllUpdates();
        }
        // An empty answer for an empty cell changes nothing and is no failure.
        if (newValue.IsNullOrEmpty()) continue;
        Value added = Value::FromValue(newValue);
        // The key goes on a copy, which ties the value to this row alone and leaves newValue
        // without keys for the next cell.
        added.MutableKeys() = {key};
        if (!set->AddValue(number, &added, false)) ++failures;
    }
    // Failures are gathered into one message after the walk, also when it was stopped early.
    if (failures > 0)
        Ui::ShowMessageBox(&pane, QStringLiteral("Update Selected Values"),
                           QStringLiteral("Unable to update %L1 values").arg(failures), QMessageBox::Warning);
    // Repaints even after a stop, as earlier cells may have changed.
    pane.viewport()->update();
}

void TabPaneOperations::SaveSelectedToTable(DBQueryTreeView& pane) {
    const QString title = QStringLiteral("Save to Table");
    Database::DBResultSet* set = pane.ResultSet();
    if (!pane.selectionModel() || !set) return;
    const std::vector<bool>& bits = pane.SelectedColumns();
    // Without column bits the count is that of the whole set, even for picked cells; bits of true,
    // false, true give 2.
    const auto count = static_cast<uint16_t>(bits.empty() ? set->ColumnCount() : std::count(bits.begin(), bits.end(), true));
    const VorletID own = set->Table() ? set->Table()->TableObjectId() : 0;
    VorletID target = 0;
    QString name;
    if (!tab.Services().ChooseTargetTable(count, own, QString(), &target, &name)) return;
    std::unique_ptr<std::vector<Database::CellPosition>> cells;
    // cells stays null for whole columns or select-all, so "Nothing selected" can come up only for
    // picked cells.
    if (!PaneSelection::WholeColumns(pane)) {
        cells = PaneSelection::SelectedCells(pane);
        if (!cells) return Inform(&pane, title, QStringLiteral("Nothing selected."));
    }
    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    context.stats->source = "Selected cells";
    // A target id of 0 has no conflict policy to ask about, and the context keeps its defaults.
    if (target != 0) tab.Services().AskConflictPolicy(target, &context.conflict, &context.counterColumn);
    // Filled only after "Select Column(s)". Select-all hands over no columns and null cells,
    // picked cells hand over no columns but the cell list, so the save can tell the three apart.
    std::vector<int> columns;
    for (size_t position = 0; position < bits.size(); ++position)
        if (bits[position]) columns.push_back(set->GetColumnNumber(static_cast<uint16_t>(position)));
    const bool saved =
        tab.Services().SaveResultSetToTable(set, &target, name.toStdString(), &context, columns, cells.get());
    // Taken back from the context the save worked with; should they be gone by then, the count is
    // given as 0.
    std::unique_ptr<TableInsertStats> stats = std::move(context.stats);
    const uint64_t written = stats ? stats->valuesStored.load() : 0;
    // A refused save is no success, even when some values were written before it stopped.
    if (saved)
        Inform(&pane, title, QStringLiteral("Successfully wrote %L1 values.").arg(written));
    else
        Ui::ShowMessageBox(&pane, title, QStringLiteral("The save to the table failed after %L1 values.").arg(written),
                           QMessageBox::Warning);
    // Emitted after a failed save too. release passes ownership along with the signal, so the
    // receiver must free the stats and be ready for null.
    Q_EMIT pane.DBTableInsertSignal(stats.release());
}
