// "Transform Column...": the context column's values through the transformation dialog, with
// the type and format questions of a conversion.

#include <QComboBox>
#include <algorithm>
#include <cstring>

#include "app/common/DateTimeFormatDlg.h"
#include "app/common/MessageBox.h"
#include "app/common/WaitCursor.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/Transformation.h"
#include "engine/values/TransformationSpec.h"
#include "engine/values/ValueList.h"
#include "ui/database_browser/set_operations/SetOperations.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_dialogs/operations/ConvertTypeDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/transformations/columns/TransformColumnDlg.h"

std::string ResultColumnName(const TransformationSpec& spec, int index) {
    if (index < 0 || index >= static_cast<int>(TransformationSpec::kSourceColumnCount)) return {};
    const char* name = spec.resultNames[index];
    return std::string(name, strnlen(name, TransformationSpec::kResultNameBytes));
}

namespace {

std::vector<Value*> Borrowed(const std::vector<std::unique_ptr<Value>>& values) {
    std::vector<Value*> out;
    for (const auto& value : values) out.push_back(value.get());
    return out;
}

}  // namespace

void SetOperations::TransformColumn(DBQueryTreeView& pane) {
    Database::DBResultSet* set = pane.ResultSet();
    const std::vector<ColumnRecord>& records = pane.ColumnRecords();
    if (!set || pane.ContextColumn() >= records.size()) return;
    const int number = static_cast<int>(records[pane.ContextColumn()].number);
    const QString name = QString::fromStdString(records[pane.ContextColumn()].Name());

    TransformColumnDlg::SubstitutionTables tables;
    if (Pod* pod = pane.GetPod()) pod->ListSubstitutionTables(tables);

    DataType type = DataType::STRING;
    std::string dateTimeFormat;
    std::vector<std::unique_ptr<Value>> columnValues;
    std::vector<std::unique_ptr<Value>> setValues;
    bool sameList = true;
    if (TagColumn* column = set->FindColumn(number)) {
        type = column->ValueType();
        dateTimeFormat = column->DateTimeFormat();
        WaitCursor wait;
        column->GetValues(&columnValues, false, nullptr, nullptr);
        SortValues(columnValues, true, true);
        const auto& table = set->Table();
        if (table && table->RowCount() != set->RowCount()) {
            std::vector<uint64_t> keys = set->RowKeys();
            std::sort(keys.begin(), keys.end());
            column->GetValues(&setValues, false, &keys, nullptr);
            SortValues(setValues, true, true);
            sameList = false;
        }
    }
    QStringList names;
    for (uint16_t position = 0; position < set->ColumnCount(); ++position)
        names.append(QString::fromStdString(set->GetColumnRecord(set->GetColumnNumber(position)).Name()));
    const std::vector<Value*> columnList = Borrowed(columnValues);
    const std::vector<Value*> setList = sameList ? columnList : Borrowed(setValues);

    TransformColumnDlg dialog(name, names, columnList, setList, false, tables,
                              QString::fromStdString(dateTimeFormat));
    if (dialog.exec() != QDialog::Accepted) return;
    TransformationSpec spec;
    dialog.GetTransformationSpec(spec);
    const bool wholeColumn = dialog.AllColumnValues();

    if (spec.code == static_cast<uint32_t>(Transformation::Convert)) {
        const QString target = spec.intoNewColumn ? QString::fromStdString(ResultColumnName(spec, 0)) : name;
        spec.SetDateFormat(dateTimeFormat.substr(0, 49));
        ConvertTypeDlg convert(QStringLiteral("New type for column: %1").arg(target), type, &pane);
        if (convert.exec() != QDialog::Accepted) return;
        spec.targetType = static_cast<uint8_t>(convert.GetNewType());
        if (type == DataType::STRING && convert.GetNewType() == DataType::DATETIME) {
            DateTimeFormatDlg format(QStringLiteral("DATETIME format for column: %1").arg(name), QString(), false,
                                     false);
            if (format.exec() == QDialog::Accepted)
                spec.SetDateFormat(format.GetFormat().toStdString().substr(0, 49));
        }
    }

    uint32_t changed = 0;
    {
        WaitCursor wait;
        changed = set->TransformColumn(number, &spec, wholeColumn);
    }
    if (changed > 0 || spec.intoNewColumn) {
        pane.SetResultSet(set);  // the columns' records again, with the new type or column
        tab.UpdateResultSetItem(set);
        auto* combo = tab.findChild<QComboBox*>(QStringLiteral("comboBox_filterColumns"));
        if (combo && tab.ActivePane() && tab.ActivePane()->ResultSet() == set)
            tab.FillFilterColumns(set, combo);
    }
    Ui::ShowMessageBox(&pane, QStringLiteral("Transform"), QStringLiteral("%L1 values changed.").arg(changed),
                       QMessageBox::Information);
}
