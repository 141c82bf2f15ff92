/*
 * Asks for the name, column count and typing rule of a generated definition. The count comes from
 * a spin box that keeps itself in range and the rule from two exclusive radio buttons, so the name
 * is the one answer that done() has to check. After OK the caller reads the values from the
 * widgets through the getters.
 */
#include "ui/database_dialogs/definitions/CreateTestDBDefinitionDlg.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"

CreateTestDBDefinitionDlg::CreateTestDBDefinitionDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Database Columns"));
    auto* layout = new QVBoxLayout(this);
    lineEdit_definitionName = Named(new QLineEdit(this), "lineEdit_definitionName");
    AddFormRow(layout, "label_name", QStringLiteral("Definition Name:"), lineEdit_definitionName,
               QStringLiteral("Specify a name for the table definition"));

    auto* group = Named(new QGroupBox(QStringLiteral("Columns"), this), "groupBox_columns",
                        QStringLiteral("Define the number of columns and how to assign them a data type"));
    auto* groupLayout = new QVBoxLayout(group);
    spinBox_columns = Named(new QSpinBox(group), "spinBox_columns");
    // The range has to be set before the value: a new QSpinBox stops at 99, so a larger starting
    // value set first would be cut down to 99.
    spinBox_columns->setRange(1, 4096);
    spinBox_columns->setValue(1);
    AddFormRow(groupLayout, "label_count", QStringLiteral("Count:"), spinBox_columns,
               QStringLiteral("Specify the number of columns to generate"));
    // Both radio buttons are children of the group box, which makes them exclusive.
    // GetStringsOnly() therefore needs to read just this one: false means random types.
    radioButton_stringsOnly = Named(new QRadioButton(QStringLiteral("Strings Only"), group), "radioButton_stringsOnly",
                                    QStringLiteral("Assign every column the STRING data type"));
    radioButton_randomTypes =
        Named(new QRadioButton(QStringLiteral("Random Data Types"), group), "radioButton_randomTypes",
              QStringLiteral("Pick a random defined data type for each column"));
    radioButton_stringsOnly->setChecked(true);
    groupLayout->addWidget(radioButton_stringsOnly);
    groupLayout->addWidget(radioButton_randomTypes);
    layout->addWidget(group);
    layout->addLayout(MakeOkCancelRow(this, false));
}

// Cancel arrives with another result and closes even with an empty name. On OK, leaving before
// QDialog::done keeps the dialog and its entries for another try.
void CreateTestDBDefinitionDlg::done(int result) {
    if (result == QDialog::Accepted && lineEdit_definitionName->text().isEmpty()) {
        Ui::ShowMessageBox(this, QStringLiteral("Missing name"),
                           QStringLiteral("Please specify a name for the definition."), QMessageBox::Information);
        return;
    }
    QDialog::done(result);
}

QString CreateTestDBDefinitionDlg::GetName() const { return lineEdit_definitionName->text(); }
int CreateTestDBDefinitionDlg::GetColumnCount() const { return spinBox_columns->value(); }
bool CreateTestDBDefinitionDlg::GetStringsOnly() const { return radioButton_stringsOnly->isChecked(); }
