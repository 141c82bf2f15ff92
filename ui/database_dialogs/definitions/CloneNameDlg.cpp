/*
 * Builds one form for the clone dialogs: the base constructor lays out a titled group with the
 * name row and puts the OK and Cancel row below it, while the derived constructors supply the
 * texts and, for a table, two check boxes. The getters read straight from the widgets, so the
 * dialog must still exist when the caller asks for the answers. The widgets belong to their Qt
 * parents, which is why nothing here deletes them.
 */
#include "ui/database_dialogs/definitions/CloneNameDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"

namespace {
const QString kNameTip = QStringLiteral("Assign this name to the clone");
}

CloneNameDlg::CloneNameDlg(const Form& form, const QString& itemName, QWidget* parent) : QDialog(parent) {
    // The plain char texts of Form are read as Latin-1, so UTF-8 bytes beyond ASCII in a title or
    // label would show as wrong characters.
    setWindowTitle(QLatin1String(form.windowTitle));
    auto* layout = new QVBoxLayout(this);
    groupBox = Named(new QGroupBox(form.groupTitle, this), "groupBox_Cloning");
    groupLayout = new QVBoxLayout(groupBox);
    nameEdit = Named(new QLineEdit(itemName, groupBox), form.editName);
    AddFormRow(groupLayout, form.labelName, QLatin1String(form.labelText), nameEdit, kNameTip);
    layout->addWidget(groupBox);
    layout->addLayout(MakeOkCancelRow(this, false));
}

QString CloneNameDlg::GetCloneName() const { return nameEdit->text(); }

CloneDBQueryDlg::CloneDBQueryDlg(const QString& queryName, QWidget* parent)
    : CloneNameDlg({"Clone Query", QStringLiteral("Cloning query:  %1").arg(queryName),
                    "nameOfClonedDefinitionLabel", "Name of clone:", "cloneNameLineEdit"},
                   queryName, parent) {}

// QDialog's accept() and reject() both end in done(), so OK can be checked here while Cancel
// passes through. Returning without QDialog::done keeps the dialog open. Only a wholly empty text
// is refused; a single blank gets through.
void CloneDBQueryDlg::done(int result) {
    if (result == QDialog::Accepted && NameEdit()->text().isEmpty()) {
        Ui::ShowMessageBox(this, QStringLiteral("Clone Query"), QStringLiteral("Must specify a name."),
                           QMessageBox::Information);
        NameEdit()->setFocus();
        return;
    }
    QDialog::done(result);
}

CloneVorletDlg::CloneVorletDlg(const QString& itemName, QWidget* parent)
    : CloneNameDlg({"Clone Vorlet", QStringLiteral("Cloning:  '%1'").arg(itemName), "nameOfCloneLabel",
                    "Name of new clone:", "nameOfCloneLineEdit"},
                   itemName, parent) {}

CloneDBTableDlg::CloneDBTableDlg(const QString& tableName, QWidget* parent)
    : CloneNameDlg({"Clone Table Instance", QStringLiteral("Cloning table:  %1").arg(tableName), "nameLabel",
                    "Name of clone:", "cloneNameLineEdit"},
                   tableName, parent) {
    // Both boxes start as children of the dialog; adding them to the group's layout moves them
    // under the group box, below the name row.
    checkBoxCopyData = Named(new QCheckBox(QStringLiteral("Copy Table Data"), this), "checkBoxCopyData",
                             QStringLiteral("Copy all the data in the table to the clone"));
    checkBoxCloneQueries = Named(new QCheckBox(QStringLiteral("Clone Queries"), this), "checkBoxCloneQueries",
                                 QStringLiteral("Clone any queries associated with the table too"));
    checkBoxCopyData->setChecked(true);
    checkBoxCloneQueries->setChecked(true);
    GroupLayout()->addWidget(checkBoxCopyData);
    GroupLayout()->addWidget(checkBoxCloneQueries);
}

bool CloneDBTableDlg::GetCopyData() const { return checkBoxCopyData->isChecked(); }
bool CloneDBTableDlg::GetCloneQueries() const { return checkBoxCloneQueries->isChecked(); }
