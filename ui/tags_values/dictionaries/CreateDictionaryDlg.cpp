/*
 * Builds a form for a dictionary's name, data type and import source and turns it into three
 * answers. The constructor sets up the window and BuildForm fills it, taking the type list from
 * ListDataTypeNames. On acceptance done() copies name and type out of the widgets, while
 * GetImportMode reads the buttons at the moment it is called.
 */
#include "ui/tags_values/dictionaries/CreateDictionaryDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"

CreateDictionaryDlg::CreateDictionaryDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CreateDictionaryDlg"));
    setWindowTitle(QStringLiteral("Create Dictionary"));
    resize(465, 273);
    BuildForm();
}

void CreateDictionaryDlg::BuildForm() {
    auto* layout = new QVBoxLayout(this);

    auto* nameBox = Named(new QGroupBox(QStringLiteral("Create a new dictionary"), this), "groupBox_name");
    auto* nameRows = new QVBoxLayout(nameBox);
    nameLineEdit = Named(new QLineEdit(nameBox), "nameLineEdit");
    AddFormRow(nameRows, "nameLabel", QStringLiteral("Name:"), nameLineEdit, QString());
    typeComboBox = Named(new QComboBox(nameBox), "typeComboBox");
    std::vector<std::string> typeNames;
    ListDataTypeNames(typeNames);
    for (const std::string& typeName : typeNames) typeComboBox->addItem(QString::fromStdString(typeName));
    typeComboBox->setCurrentIndex(0);
    AddFormRow(nameRows, "typeLabel", QStringLiteral("Type:"), typeComboBox, QString());
    layout->addWidget(nameBox);

    // Unchecking a checkable group box disables the buttons inside but keeps their state, which is
    // why GetImportMode asks the box first.
    groupBox_import = Named(new QGroupBox(QStringLiteral("Import Data"), this), "groupBox_import");
    groupBox_import->setCheckable(true);
    groupBox_import->setChecked(true);
    auto* importRows = new QVBoxLayout(groupBox_import);
    // Radio buttons with the same parent exclude one another. One is checked from the start, so
    // GetImportMode needs to test only this one.
    radioButton_file = Named(new QRadioButton(QStringLiteral("From File"), groupBox_import), "radioButton_file");
    radioButton_file->setChecked(true);
    radioButton_clipboard =
        Named(new QRadioButton(QStringLiteral("From Clipboard"), groupBox_import), "radioButton_clipboard");
    importRows->addWidget(radioButton_file);
    importRows->addWidget(radioButton_clipboard);
    layout->addWidget(groupBox_import);

    layout->addLayout(MakeOkCancelRow(this, true));
}

CreateDictionaryDlg::ImportMode CreateDictionaryDlg::GetImportMode() const {
    if (!groupBox_import->isChecked()) return ImportMode::None;
    return radioButton_file->isChecked() ? ImportMode::File : ImportMode::Clipboard;
}

// Takes the answers before the base class closes the dialog; a rejected dialog leaves both fields
// as they were.
void CreateDictionaryDlg::done(int result) {
    if (result == QDialog::Accepted) {
        name = nameLineEdit->text();
        dataType = DataTypeFromName(typeComboBox->currentText().toStdString());
    }
    QDialog::done(result);
}
