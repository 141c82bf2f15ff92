/*
 * Lets the user edit a private copy of a number format. The constructor copies the given format
 * and loads the controls from it, done() writes the controls back into the copy on OK, and Edit()
 * wraps the modal run and hands the result to the caller's format. A cancelled dialog changes
 * neither the copy nor the caller's format.
 */
#include "ui/database_dialogs/viewer/NumberFormatDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"

NumberFormatDlg::NumberFormatDlg(const NumberFormat& current, QWidget* parent) : QDialog(parent), format(current) {
    setObjectName(QStringLiteral("NumberFormatDlg"));
    setWindowTitle(QStringLiteral("Number display format"));
    auto* layout = new QVBoxLayout(this);
    checkBox_useCommas = Named(new QCheckBox(QStringLiteral("Use comma separators"), this), "checkBox_useCommas",
                               QStringLiteral("Numbers greater than 1,000 will have comma separators"));
    checkBox_useParens =
        Named(new QCheckBox(QStringLiteral("Display negative numbers in parenthesis"), this), "checkBox_useParens",
              QStringLiteral("-234.56 will be displayed as (234.56)"));
    layout->addWidget(checkBox_useCommas);
    layout->addWidget(checkBox_useParens);

    auto* prefixRow = new QHBoxLayout();
    lineEdit_prefix = Named(new QLineEdit(this), "lineEdit_prefix",
                            QStringLiteral("Place a $ or some other symbol in front of the number"));
    prefixRow->addWidget(Named(new QLabel(QStringLiteral("Prefix (e.g. $):"), this), "label_prefix"));
    prefixRow->addWidget(lineEdit_prefix, 1);
    layout->addLayout(prefixRow);

    auto* postfixRow = new QHBoxLayout();
    lineEdit_postfix = Named(new QLineEdit(this), "lineEdit_postfix");
    postfixRow->addWidget(Named(new QLabel(QStringLiteral("Postfix (e.g. %):"), this), "label_postfix",
                                QStringLiteral("Place a % or some other symbol after the number")));
    postfixRow->addWidget(lineEdit_postfix, 1);
    layout->addLayout(postfixRow);

    auto* precisionRow = new QHBoxLayout();
    checkBox_usePrecision =
        Named(new QCheckBox(QStringLiteral("Set Decimal Precision:"), this), "checkBox_usePrecision",
              QStringLiteral("Determine how many digits will be displayed after the decimal point (e.g. 3 => .123)"));
    spinBox_precision = Named(new QSpinBox(this), "spinBox_precision",
                              QStringLiteral("How many digits will be displayed after the decimal point"));
    // Set before the value is loaded below, so a format with more than 10 decimals shows as 10,
    // and OK then stores 10.
    spinBox_precision->setRange(0, 10);
    precisionRow->addWidget(checkBox_usePrecision);
    precisionRow->addWidget(spinBox_precision);
    precisionRow->addStretch(1);
    layout->addLayout(precisionRow);
    layout->addLayout(MakeOkCancelRow(this, true));

    // The flags are integers and any non-zero value counts as set; done() writes them back as
    // exactly 0 or 1.
    checkBox_useCommas->setChecked(format.grouping != 0);
    checkBox_useParens->setChecked(format.negativeInParentheses != 0);
    checkBox_usePrecision->setChecked(format.fixedDecimals != 0);
    spinBox_precision->setValue(format.decimals);
    lineEdit_prefix->setText(QString::fromStdString(format.prefix));
    lineEdit_postfix->setText(QString::fromStdString(format.postfix));
}

// target must not be null: it is read at once to fill the dialog, and written only after OK.
bool NumberFormatDlg::Edit(QWidget* parent, NumberFormat* target) {
    NumberFormatDlg dialog(*target, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    *target = dialog.Format();
    return true;
}

// The copy is filled before QDialog::done, which emits accepted() and finished(), so a slot on
// those signals already sees the new format through Format().
void NumberFormatDlg::done(int result) {
    if (result == QDialog::Accepted) {
        format.grouping = checkBox_useCommas->isChecked() ? 1 : 0;
        format.negativeInParentheses = checkBox_useParens->isChecked() ? 1 : 0;
        format.fixedDecimals = checkBox_usePrecision->isChecked() ? 1 : 0;
        // Stored even when the precision box is unticked: with 4 in the spin box, fixedDecimals
        // becomes 0 and decimals 4, so the number is still there when the format is next edited.
        format.decimals = spinBox_precision->value();
        format.prefix = lineEdit_prefix->text().toStdString();
        format.postfix = lineEdit_postfix->text().toStdString();
    }
    QDialog::done(result);
}
