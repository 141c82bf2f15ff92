/*
 * Builds a form of choices, keeps them in its widgets alone and answers the getters from the live
 * widget state. The constructor makes the controls, connects the slot by object name and then
 * applies the starting state; after that the rows-with-values radio button switches its two
 * dependent check boxes on and off. An OK goes through done(), which tests the row limit before
 * the dialog may close, so the getters are meant to be read after an accepted exec.
 */
#include "import_export/table_export/ExportValuesDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "import_export/table_export/ExportDialogParts.h"

ExportValuesDlg::ExportValuesDlg(bool numeric, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ExportValuesDlg"));
    setWindowTitle(QStringLiteral("Export Values"));

    checkBox_formatNumbers = NamedControl<QCheckBox>(
        this, "checkBox_formatNumbers", QStringLiteral("Use default formatting for numbers"),
        QStringLiteral("Format any numbers using the default number format"));
    radioButton_valuesOnly =
        NamedControl<QRadioButton>(this, "radioButton_valuesOnly", QStringLiteral("Values Only"),
                                   QStringLiteral("Export only the values"));
    radioButton_valuesAndCount = NamedControl<QRadioButton>(
        this, "radioButton_valuesAndCount", QStringLiteral("Values and their reference counts"),
        QStringLiteral("Export each value along with a count of how many times it was used"));
    radioButton_rowsWithValues = NamedControl<QRadioButton>(
        this, "radioButton_rowsWithValues", QStringLiteral("All rows containing the values"),
        QStringLiteral("Export all the rows associated with each value"));
    label_spacer1 = NamedControl<QLabel>(this, "label_spacer1", QString(), QString());
    checkBox_separateFiles = NamedControl<QCheckBox>(
        this, "checkBox_separateFiles",
        QStringLiteral("Use a separate file for each set of values."),
        QStringLiteral("Put all rows with a common value in a separate file"));
    label_spacer2 = NamedControl<QLabel>(this, "label_spacer2", QString(), QString());
    checkBox_combineOthers = NamedControl<QCheckBox>(
        this, "checkBox_combineOthers",
        QStringLiteral("Combine all unselected values into an 'other' category."),
        QStringLiteral("Put any rows that do not match in a separate file"));
    groupBox_splitFiles = NamedControl<QGroupBox>(
        this, "groupBox_splitFiles", QStringLiteral("Split into multiple files"),
        QStringLiteral("Split the data into multiple files"));
    // A checkable group box disables its children while unchecked, so the row-limit field, a child
    // of it, takes input only when splitting is on.
    groupBox_splitFiles->setCheckable(true);
    groupBox_splitFiles->setChecked(false);
    label = NamedControl<QLabel>(
        groupBox_splitFiles, "label", QStringLiteral("Max rows per file:"),
        QStringLiteral("When splitting, specify the maxiumum number of rows per file"));
    lineEdit_maxRows = new QLineEdit(QStringLiteral("1000000"), groupBox_splitFiles);
    lineEdit_maxRows->setObjectName(QStringLiteral("lineEdit_maxRows"));
    lineEdit_maxRows->setToolTip(QStringLiteral("Maxiumum number of rows per file"));

    // The group is exclusive by default, so once the constructor has checked one button exactly
    // one stays checked; GetExportKind() relies on this for its last case.
    auto* group = new QButtonGroup(this);
    group->addButton(radioButton_valuesOnly);
    group->addButton(radioButton_valuesAndCount);
    group->addButton(radioButton_rowsWithValues);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(checkBox_formatNumbers);
    layout->addWidget(radioButton_valuesOnly);
    layout->addWidget(radioButton_valuesAndCount);
    layout->addWidget(radioButton_rowsWithValues);
    for (auto [spacer, check] :
         {std::pair<QLabel*, QCheckBox*>{label_spacer1, checkBox_separateFiles},
          std::pair<QLabel*, QCheckBox*>{label_spacer2, checkBox_combineOthers}}) {
        auto* row = new QHBoxLayout;
        // The empty labels serve as 20-pixel indents under the radio button.
        spacer->setFixedWidth(20);
        row->addWidget(spacer);
        row->addWidget(check);
        layout->addLayout(row);
    }
    auto* split = new QHBoxLayout(groupBox_splitFiles);
    split->addWidget(label);
    split->addWidget(lineEdit_maxRows);
    layout->addWidget(groupBox_splitFiles);
    layout->addLayout(MakeOkCancelRow(this, true));
    // Finds the slot's sender by its object name, so the controls must be named before this call;
    // renaming only one side loses the connection without a compile error.
    QMetaObject::connectSlotsByName(this);

    checkBox_formatNumbers->setEnabled(numeric);
    radioButton_valuesOnly->setChecked(true);
    // Checking valuesOnly does not toggle rowsWithValues, which was not checked before, so the
    // slot does not run and its two dependents are disabled here.
    checkBox_separateFiles->setEnabled(false);
    checkBox_combineOthers->setEnabled(false);
}

void ExportValuesDlg::on_radioButton_rowsWithValues_toggled(bool checked) {
    checkBox_separateFiles->setEnabled(checked);
    checkBox_combineOthers->setEnabled(checked);
}

void ExportValuesDlg::done(int result) {
    // Only an OK is tested: Cancel closes the dialog even over a bad number. Returning before
    // QDialog::done keeps the dialog open.
    if (result == Accepted && RefuseMaxRows(this, IsSplit(), lineEdit_maxRows->text())) return;
    QDialog::done(result);
}

int ExportValuesDlg::GetExportKind() const {
    if (radioButton_valuesOnly->isChecked()) return 0;
    if (radioButton_valuesAndCount->isChecked()) return 1;
    // Neither of the first two is checked, so it must be rowsWithValues.
    return 2;
}

bool ExportValuesDlg::FormatNumbers() const {
    // Disabling a check box does not clear it, so the enabled test is what guarantees false for
    // values that are not numeric.
    return checkBox_formatNumbers->isEnabled() && checkBox_formatNumbers->isChecked();
}

bool ExportValuesDlg::IsSplit() const {
    return groupBox_splitFiles->isChecked();
}

QString ExportValuesDlg::MaxRowsText() const {
    return lineEdit_maxRows->text();
}

int64_t ExportValuesDlg::MaxRowsPerFile() const {
    // With the untouched default text this gives -1 while the group box is unchecked and 1000000
    // once it is checked.
    return MaxRowsPerFileOf(IsSplit(), lineEdit_maxRows->text());
}
