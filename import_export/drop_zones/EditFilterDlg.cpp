/*
 * Lets the user edit one filter condition as column, NOT and value. The constructor fills the
 * controls from its copy of the starting condition, and done writes them back only on acceptance,
 * so after Cancel Condition still returns what was passed in. The combo box rows follow the order
 * of columns, which lets done use the row as an index.
 */
#include "import_export/drop_zones/EditFilterDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "engine/values/Value.h"

EditFilterDlg::EditFilterDlg(const FilterCondition& start, Pod* /*pod*/, std::vector<ColumnRecord> choices,
                             const QString& format, QWidget* parent)
    : QDialog(parent), condition(start), columns(std::move(choices)), dateFormat(format) {
    setObjectName(QStringLiteral("EditFilterDlg"));
    setWindowTitle(QStringLiteral("Edit Filter"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    comboBox_Column = new QComboBox(this);
    comboBox_Column->setObjectName(QStringLiteral("comboBox_Column"));
    for (const ColumnRecord& column : columns) {
        comboBox_Column->addItem(QString::fromStdString(column.Name()));
        // When no column has the condition's ID the first row stays selected; when several have
        // it, the last one wins.
        if (column.Id() == condition.columnId) comboBox_Column->setCurrentIndex(comboBox_Column->count() - 1);
    }
    checkBox_Not = new QCheckBox(QStringLiteral("NOT"), this);
    checkBox_Not->setObjectName(QStringLiteral("checkBox_Not"));
    checkBox_Not->setChecked(condition.negate != 0);
    lineEdit_Value = new QLineEdit(QString::fromStdString(condition.LiteralText()), this);
    lineEdit_Value->setObjectName(QStringLiteral("lineEdit_Value"));
    form->addRow(QStringLiteral("Column:"), comboBox_Column);
    form->addRow(QString(), checkBox_Not);
    form->addRow(QStringLiteral("Value:"), lineEdit_Value);
    layout->addLayout(form);
    layout->addLayout(MakeOkCancelRow(this, true));
}

void EditFilterDlg::done(int result) {
    const int index = comboBox_Column->currentIndex();
    // An empty column list leaves the index at -1, and the condition then stays as it was even
    // after OK.
    if (result == QDialog::Accepted && index >= 0 && index < static_cast<int>(columns.size())) {
        const ColumnRecord& column = columns[static_cast<size_t>(index)];
        condition.columnId = column.Id();
        condition.columnNumber = static_cast<int32_t>(column.number);
        condition.columnName = column.Name();
        // Whatever comparison the starting condition held is replaced by equality with a literal.
        condition.otherColumn = -1;
        condition.op = static_cast<uint8_t>(CompareOp::EqualsCaseSensitive);
        condition.negate = checkBox_Not->isChecked() ? 1 : 0;
        condition.SetLiteralFromText(lineEdit_Value->text().toStdString(), dateFormat.toStdString());
    }
    // Called last, so slots run by the dialog's finished or accepted signal already see the new
    // condition.
    QDialog::done(result);
}
