/*
 * Lets the user pick one of three exclusive radio buttons for a pivot's cells, with a column box
 * that belongs to the third. The constructor sets which choices are possible, OnSumOtherToggled
 * keeps the box in step with its button, and done turns the checked button into the public formula
 * and sumColumn before the dialog closes.
 */
#include "ui/database_dialogs/operations/ChoosePivotTableFormulaDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"

ChoosePivotTableFormulaDlg::ChoosePivotTableFormulaDlg(const QString& title, const std::map<int, ColumnChoice>& columns,
                                                       bool pivotedIsNumeric, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ChoosePivotTableFormulaDlg"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    radioButton_count = Named(new QRadioButton(QStringLiteral("Count values"), this), "radioButton_count",
                              QStringLiteral("Count the number of values in the pivoted column"));
    radioButton_sum = Named(new QRadioButton(QStringLiteral("Sum values"), this), "radioButton_sum",
                            QStringLiteral("Sum up the values in the pivoted column"));
    const QString otherTip = QStringLiteral("Sum up the values in another column instead of the pivoted one");
    radioButton_sumOther =
        Named(new QRadioButton(QStringLiteral("Sum values in other column:"), this), "radioButton_sumOther", otherTip);
    comboBox_columnToSum = Named(new QComboBox(this), "comboBox_columnToSum", otherTip);
    layout->addWidget(radioButton_count);
    layout->addWidget(radioButton_sum);
    auto* otherRow = new QHBoxLayout();
    otherRow->addWidget(radioButton_sumOther);
    otherRow->addWidget(comboBox_columnToSum, 1);
    layout->addLayout(otherRow);
    layout->addLayout(MakeOkCancelRow(this, true));

    comboBox_columnToSum->setEnabled(false);
    // The map key travels as item data, because the index in the box differs from it: for keys 2
    // and 5 the second entry has index 1 and data 5.
    for (const auto& entry : columns)
        comboBox_columnToSum->addItem(QString::fromStdString(entry.second.record.Name()), entry.first);
    radioButton_sumOther->setEnabled(comboBox_columnToSum->count() > 0);
    // Summing the pivoted column needs numbers, so for a non-numeric column this choice is
    // disabled and count is preset; a numeric one starts on sum.
    radioButton_sum->setEnabled(pivotedIsNumeric);
    (pivotedIsNumeric ? radioButton_sum : radioButton_count)->setChecked(true);
    connect(radioButton_sumOther, &QRadioButton::toggled, this, &ChoosePivotTableFormulaDlg::OnSumOtherToggled);
}

void ChoosePivotTableFormulaDlg::OnSumOtherToggled(bool on) { comboBox_columnToSum->setEnabled(on); }

void ChoosePivotTableFormulaDlg::done(int result) {
    // On another result formula and sumColumn keep their values. sumColumn is written for formula
    // 2 alone, so it has no meaning with 0 or 1.
    if (result == QDialog::Accepted) {
        if (radioButton_count->isChecked()) {
            formula = 0;
        } else if (radioButton_sum->isChecked()) {
            formula = 1;
        } else if (radioButton_sumOther->isChecked()) {
            formula = 2;
            sumColumn = comboBox_columnToSum->currentData().toInt();
        }
    }
    QDialog::done(result);
}
