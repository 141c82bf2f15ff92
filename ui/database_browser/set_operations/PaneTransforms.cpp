// "Transform Column...": the context column's values through the transformation dialog, with
// the type and format questions of a conversion. "Transform Selected...": the selected cells,
// one column at a time, through the dialog of their type, else the general transformation.

#include <QComboBox>
#include <QItemSelectionModel>
#include <algorithm>
#include <cstring>

#include "app/common/DateTimeFormatDlg.h"
#include "app/common/MessageBox.h"
#include "app/common/UnreadRowsBox.h"
#include "app/common/WaitCursor.h"
#include "app/shell/ShellHooks.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/platform/Status.h"
#include "engine/values/Transformation.h"
#include "engine/values/TransformationSpec.h"
#include "engine/values/ValueList.h"
#include "ui/database_browser/set_operations/SetOperations.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_dialogs/operations/ConvertTypeDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/tags_values/values/TransformValuesDlg.h"
#include "ui/transformations/columns/TransformColumnDlg.h"

// Changes the values of a pane's set through transformation dialogs, either for a column or for
// the selected cells. The column path fills the dialog with the column's values, turns the answers
// into a TransformationSpec, lets the set apply it, and then refreshes the pane, the list item and
// the filter bar. The selection path groups cells by column and offers each group the dialog for
// its type; if that changes nothing in total, one general transformation is offered for all cells.
// Cell edits go through ReplaceValue, with a value reduced to one row's key. Values that could not
// be read stop either path with a box.
std::string ResultColumnName(const TransformationSpec& spec, int index) {
    if (index < 0 || index >= static_cast<int>(TransformationSpec::kSourceColumnCount)) return {};
    const char* name = spec.resultNames[index];
    return std::string(name, strnlen(name, TransformationSpec::kResultNameBytes));
}

namespace {

std::vector<Value*> Borrowed(const std::vector<std::unique_ptr<Value>>& values) {
    // The pointers follow the owners' order and hold only as long as the source vector does.
    std::vector<Value*> out;
    for (const auto& value : values) out.push_back(value.get());
    return out;
}

const QString kTransformTitle = QStringLiteral("Transform");

// The selected cells in view-column order; rows keep the selection's order inside a column.
QModelIndexList SortedByColumn(QModelIndexList indexes) {
    // TransformSelected needs the cells of a column next to each other. Stable sorting turns (row
    // 5, column 2), (row 1, column 0), (row 3, column 2) into (1, 0), (5, 2), (3, 2), so row 5
    // stays ahead of row 3.
    std::stable_sort(indexes.begin(), indexes.end(),
                     [](const QModelIndex& a, const QModelIndex& b) { return a.column() < b.column(); });
    return indexes;
}

// The cell's first value standing for that one cell: one reference, the row's key alone.
// Null for an empty cell, and for one that did not read (*unread says why).
std::unique_ptr<Value> CellValue(const Database::DBResultSet& set, int number, uint32_t row,
                                 Platform::Status* unread) {
    *unread = Platform::Status();
    // A row past the end of the keys counts as an empty cell: the result is null and the status
    // stays OK.
    if (row >= set.RowKeys().size()) return nullptr;
    std::unique_ptr<Value> value = set.GetValueAt(number, row, unread);
    if (!value) return nullptr;
    // Whatever count and keys the value came with are overwritten, so a later ReplaceValue is
    // handed a value that names this row alone.
    value->SetRefCount(1);
    value->MutableKeys().assign(1, set.RowKeys()[row]);
    return value;
}

}  // namespace

// Gathers the value lists, runs the dialog, asks the extra questions a conversion needs, applies
// the spec and reports the count. Nothing in the set is changed before the last dialog has been
// answered.
void SetOperations::TransformColumn(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    const std::vector<ColumnRecord>& records = pane.ColumnRecords();
    if (!set || pane.ContextColumn() >= records.size()) return;
    const int number = static_cast<int>(records[pane.ContextColumn()].number);
    const QString name = QString::fromStdString(records[pane.ContextColumn()].Name());

    TransformColumnDlg::SubstitutionTables tables;
    // Without a pod the table list stays empty, and the dialog opens all the same.
    if (Pod* pod = pane.GetPod()) pod->ListSubstitutionTables(tables);

    // These defaults stand when the set has no column of this number; the dialog then gets empty
    // value lists.
    DataType type = DataType::STRING;
    std::string dateTimeFormat;
    std::vector<std::unique_ptr<Value>> columnValues;
    std::vector<std::unique_ptr<Value>> setValues;
    bool sameList = true;
    Ui::ColumnReads reads;
    if (TagColumn* column = set->FindColumn(number)) {
        type = column->ValueType();
        dateTimeFormat = column->DateTimeFormat();
        WaitCursor wait;
        // The GetValues calls below take no status, so the watch must come first to catch a
        // failure in either of them.
        reads.Watch(column);
        column->GetValues(&columnValues, false, nullptr, nullptr);
        SortValues(columnValues, true, true);
        const auto& table = set->Table();
        // Differing row counts mean the set does not match its table row for row, so the dialog
        // needs two lists. A table of 1000 rows with a set of 40 reads the column twice, the
        // second time for the set's 40 keys; with equal counts one list serves both.
        if (table && table->RowCount() != set->RowCount()) {
            // Sorts a copy, because the set's own key order is its row order and must not change.
            std::vector<uint64_t> keys = set->RowKeys();
            std::sort(keys.begin(), keys.end());
            column->GetValues(&setValues, false, &keys, nullptr);
            SortValues(setValues, true, true);
            sameList = false;
        }
    }
    // The dialog's value lists would miss what did not read.
    if (Ui::RefuseUnreadRead(&pane, kTransformTitle, reads.Failure())) return;
    QStringList names;
    for (uint16_t position = 0; position < set->ColumnCount(); ++position)
        names.append(QString::fromStdString(set->GetColumnRecord(set->GetColumnNumber(position)).Name()));
    const std::vector<Value*> columnList = Borrowed(columnValues);
    // When one list serves both, the dialog gets the same borrowed pointers twice. The owning
    // vectors live to the end of the method, past the dialog.
    const std::vector<Value*> setList = sameList ? columnList : Borrowed(setValues);

    TransformColumnDlg dialog(name, names, columnList, setList, false, tables,
                              QString::fromStdString(dateTimeFormat));
    if (dialog.exec() != QDialog::Accepted) return;
    TransformationSpec spec;
    dialog.GetTransformationSpec(spec);
    const bool wholeColumn = dialog.AllColumnValues();

    // Only a conversion needs a target type and perhaps a date format; other transformations go
    // straight to the set with the spec as the dialog filled it.
    if (spec.code == static_cast<uint32_t>(Transformation::Convert)) {
        const QString target = spec.intoNewColumn ? QString::fromStdString(ResultColumnName(spec, 0)) : name;
        // The column's own format, cut to 49 characters, is the starting value, which the STRING
        // to DATETIME question below may replace.
        spec.SetDateFormat(dateTimeFormat.substr(0, 49));
        ConvertTypeDlg convert(QStringLiteral("New type for column: %1").arg(target), type, &pane);
        if (convert.exec() != QDialog::Accepted) return;
        spec.targetType = static_cast<uint8_t>(convert.GetNewType());
        if (type == DataType::STRING && convert.GetNewType() == DataType::DATETIME) {
            // Cancelling this dialog does not cancel the conversion, unlike the type dialog before
            // it: the format set above stays in the spec.
            DateTimeFormatDlg format(QStringLiteral("DATETIME format for column: %1").arg(name), QString(), false,
                                     false);
            if (format.exec() == QDialog::Accepted)
                spec.SetDateFormat(format.GetFormat().toStdString().substr(0, 49));
        }
    }

    uint32_t changed = 0;
    Platform::Status failure;
    {
        WaitCursor wait;
        changed = set->TransformColumn(number, &spec, wholeColumn, &failure);
    }
    // A new column calls for a refresh even when the count is 0, because the pane's column records
    // and the filter's column list have to include it.
    if (changed > 0 || spec.intoNewColumn) {
        pane.SetResultSet(set);  // the columns' records again, with the new type or column
        tab.UpdateResultSetItem(set);
        auto* combo = tab.findChild<QComboBox*>(QStringLiteral("comboBox_filterColumns"));
        // The filter bar belongs to the active pane, so its column list is refilled only when that
        // pane shows the changed set.
        if (combo && tab.ActivePane() && tab.ActivePane()->ResultSet() == set)
            tab.FillFilterColumns(set, combo);
    }
    // A refused transformation changed nothing: the count alone would read as success.
    QString text = QStringLiteral("%L1 values changed.").arg(changed);
    // A failure adds its message on a second line and turns the box into a warning; the count is
    // still shown.
    if (!failure.IsOk()) text += QLatin1Char('\n') + QString::fromStdString(failure.Message());
    Ui::ShowMessageBox(&pane, kTransformTitle, text, failure.IsOk() ? QMessageBox::Information : QMessageBox::Warning);
}

// Offers the dialog for the type of one column's group and writes the results back. The values
// must all come from column number, each reduced to its own row as CellValue does.
uint32_t SetOperations::TransformSelectedByType(DBQueryTreeView& pane, int number,
                                                const std::vector<std::unique_ptr<Value>>& values) {
    Database::DBResultSet* set = pane.ResultSet();
    // A return of 0 covers several cases here: nothing to do, no hook, a cancelled dialog or no
    // value replaced. The caller only adds up the counts, so a total of 0 leads it to the general
    // dialog.
    if (values.empty() || !set || !Hooks().transformValues) return 0;
    std::string columnName;
    set->GetColumnName(&columnName, number);
    const QString name = QString::fromStdString(columnName);
    using Kind = ShellHooks::TransformKind;
    Kind kind = Kind::Numbers;
    QString title = QStringLiteral("Transform selected number values in column: %1").arg(name);
    // The first value decides the dialog for the whole group; anything other than STRING or
    // DATETIME is treated as numbers.
    if (values.front()->Type() == DataType::STRING) {
        kind = Kind::Strings;
        title = QStringLiteral("Transform selected STRING values in column: %1").arg(name);
    } else if (values.front()->Type() == DataType::DATETIME) {
        kind = Kind::DateTimes;
        title = QStringLiteral("Transform selected DATETIME values in column: %1").arg(name);
    }
    std::function<Value(const Value&)> transform;
    if (!Hooks().transformValues(&pane, kind, title, Borrowed(values), &transform)) return 0;
    if (kind == Kind::Strings || !transform) {
        Ui::ShowMessageBox(&pane, kTransformTitle,
                           QStringLiteral("New STRING transformations not yet functional. Use old method."),
                           QMessageBox::Information);
        return 0;
    }
    uint32_t replaced = 0;
    for (const auto& value : values) {
        // The original is left untouched, since ReplaceValue needs both the old value and the new
        // one.
        Value replacement = transform(*value);
        // A value the operation cannot take stays as it is: an empty replacement would
        // delete the cell.
        if (replacement.IsNull() || replacement.Type() == DataType::UNKNOWN) continue;
        // Adds what the set reports as replaced, which need not equal the number of values in the
        // group.
        replaced += static_cast<uint32_t>(set->ReplaceValue(number, value.get(), &replacement));
    }
    return replaced;
}

// Runs in two stages: first a typed dialog for each column's group, then, only if those changed
// nothing, one general transformation over the same cells.
void SetOperations::TransformSelected(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    if (!pane.selectionModel() || !set) return;
    const QModelIndexList indexes = SortedByColumn(pane.selectionModel()->selectedIndexes());
    if (indexes.isEmpty()) return;

    uint32_t total = 0;
    Platform::Status unread;
    {
        std::vector<std::unique_ptr<Value>> group;
        int groupColumn = -1;
        for (const QModelIndex& index : indexes) {
            const int number = set->GetColumnNumber(static_cast<uint16_t>(index.column()));
            // A change of column number closes the current group, which is why the cells were
            // sorted. For cells in columns A, A, B the group of two is handled on reaching B, and
            // B's group after the loop.
            if (number != groupColumn && !group.empty()) {
                total += TransformSelectedByType(pane, groupColumn, group);
                group.clear();
            }
            groupColumn = number;
            std::unique_ptr<Value> value = CellValue(*set, number, static_cast<uint32_t>(index.row()), &unread);
            if (Ui::RefuseUnreadRead(&pane, kTransformTitle, unread)) return;
            // Empty cells are left out of the group, so a column with only empty cells opens no
            // dialog.
            if (value) group.push_back(std::move(value));
        }
        if (!group.empty()) total += TransformSelectedByType(pane, groupColumn, group);
    }

    // Any change made by a typed dialog skips this stage, so cells are not transformed a second
    // time.
    if (total == 0) {
        std::vector<std::pair<VorletID, std::string>> tables;
        if (Pod* pod = pane.GetPod()) pod->ListSubstitutionTables(tables);
        TransformValuesDlg dialog(false, tables);
        if (dialog.exec() == QDialog::Accepted) {
            TransformationSpec spec;
            dialog.GetTransformation(spec);
            // A conversion applies to a column as a whole, so it is turned down here and the total
            // stays 0.
            if (spec.code == static_cast<uint32_t>(Transformation::Convert)) {
                Ui::ShowMessageBox(&pane, kTransformTitle,
                                   QStringLiteral("Cannot convert just selected values.\n"
                                                  "All values in the column must be converted."),
                                   QMessageBox::Information);
            } else {
                // pairs owns the substitution values and pairList only points into them, so pairs
                // must stay alive and unchanged through the loop below. Without a pod the list is
                // empty.
                std::vector<Pod::SubstitutionPair> pairs;
                std::vector<std::pair<Value*, Value*>> pairList;
                if (spec.code == static_cast<uint32_t>(Transformation::ReplaceList) && pane.GetPod()) {
                    pane.GetPod()->GetSubstitutionPairs(spec.substitutionTable, pairs);
                    for (auto& pair : pairs) pairList.emplace_back(pair.first.get(), pair.second.get());
                }
                WaitCursor wait;
                for (const QModelIndex& index : indexes) {
                    const int number = set->GetColumnNumber(static_cast<uint16_t>(index.column()));
                    std::unique_ptr<Value> cell = CellValue(*set, number, static_cast<uint32_t>(index.row()), &unread);
                    // CellValue resets the status on each call, so the loop has to stop here or
                    // the next cell would wipe the failure. The check after the loop then reports
                    // it instead of the count.
                    if (!unread.IsOk()) break;
                    if (!cell) continue;
                    // The transformation runs on a copy, so that the cell still holds the old
                    // value ReplaceValue has to be given.
                    Value copy = Value::FromValue(*cell);
                    // ReplaceList takes its replacements from the pairs read above; every other
                    // code is carried out by TransformValue from the spec alone.
                    const bool changed = spec.code == static_cast<uint32_t>(Transformation::ReplaceList)
                                             ? copy.ReplaceFromList(pairList)
                                             : TransformValue(copy, spec);
                    if (changed) total += static_cast<uint32_t>(set->ReplaceValue(number, cell.get(), &copy));
                }
            }
        }
    }
    if (Ui::RefuseUnreadRead(&pane, kTransformTitle, unread)) return;
    Ui::ShowMessageBox(&pane, kTransformTitle, QStringLiteral("%L1 values changed.").arg(total),
                       QMessageBox::Information);
}
