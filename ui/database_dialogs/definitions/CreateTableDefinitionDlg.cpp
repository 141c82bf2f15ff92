/*
 * Offers four sources for a new table definition as radio buttons, with a format list and a Peek
 * button that belong to the clipboard choice. The toggled signal of the clipboard button switches
 * that format row on and off, and the constructor calls the same slot once to set the starting
 * state. The format list is filled from ImportFormatList, with the type code stored behind each
 * entry, so the getter returns the code and not the position in the list. There is no done()
 * override, since one source is always chosen and nothing needs checking.
 */
#include "ui/database_dialogs/definitions/CreateTableDefinitionDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "import_export/parse/ImportFileUtils.h"
#include "ui/database_dialogs/definitions/ShowClipboardContents.h"

namespace {
const QString kFormatTip = QStringLiteral("Format of the data in the clipboard.");
}

CreateTableDefinitionDlg::CreateTableDefinitionDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Create Table Definition"));
    auto* layout = new QVBoxLayout(this);
    auto* group =
        Named(new QGroupBox(QStringLiteral("Do you want to create a table definition:"), this),
              "groupBox_Cloning");
    auto* groupLayout = new QVBoxLayout(group);

    // The four radio buttons share the group box as parent, and Qt makes such siblings exclusive.
    // Giving one another parent would let two sources be chosen at once.
    fromFile =
        Named(new QRadioButton(QStringLiteral("From a  file"), group), "radioButton_CreateFromFile",
              QStringLiteral("Get the data for the definition from a file."));
    fromClipboard =
        Named(new QRadioButton(QStringLiteral("From clipboard"), group),
              "radioButton_CreateFromClipboard",
              QStringLiteral("Get the data for the definition from the system clipboard."));
    formatBox = Named(new QComboBox(group), "comboBox_ClipboardFormat", kFormatTip);
    peekButton =
        Named(new QPushButton(QStringLiteral("Peek..."), group), "pushButton_PeekClipboard",
              QStringLiteral("Peek at the clipboard contents."));
    fromScratch =
        Named(new QRadioButton(QStringLiteral("Create new definition from scratch"), group),
              "radioButton_CreateFromScratch", QStringLiteral("Define each column manually."));
    testDefinition =
        Named(new QRadioButton(QStringLiteral("Create a test definition with random column types"),
                               group),
              "radioButton_CreateTestDefinition",
              QStringLiteral("Automatically generate some column definitions."));

    groupLayout->addWidget(fromFile);
    groupLayout->addWidget(fromClipboard);
    auto* formatRow = new QHBoxLayout();
    // The label is kept because it is enabled and disabled together with the list. The blanks in
    // its text indent the row under the clipboard button.
    formatLabel = AddFormRow(formatRow, "label_ClipboardFormat",
                             QStringLiteral("              Format:"), formatBox, kFormatTip);
    formatRow->addWidget(peekButton);
    groupLayout->addLayout(formatRow);
    groupLayout->addWidget(fromScratch);
    groupLayout->addWidget(testDefinition);
    layout->addWidget(group);
    layout->addLayout(MakeOkCancelRow(this, true));

    fromFile->setChecked(true);
    // The clipboard button starts unchecked, so no toggled signal comes at the start; without this
    // call the format row would open enabled although "From a file" is chosen.
    on_radioButton_CreateFromClipboard_toggled(false);
    connect(fromClipboard, &QRadioButton::toggled, this,
            &CreateTableDefinitionDlg::on_radioButton_CreateFromClipboard_toggled);
    connect(peekButton, &QPushButton::clicked, this,
            &CreateTableDefinitionDlg::on_pushButton_PeekClipboard_clicked);

    std::vector<std::pair<QString, FileTypeCode>> formats;
    ImportFormatList(formats);
    // The first entry added to the empty list becomes the current one, so a format is selected
    // before the user touches the list.
    for (const auto& format : formats)
        formatBox->addItem(format.first, static_cast<int>(format.second));
}

void CreateTableDefinitionDlg::on_radioButton_CreateFromClipboard_toggled(bool checked) {
    formatLabel->setEnabled(checked);
    formatBox->setEnabled(checked);
    peekButton->setEnabled(checked);
}

void CreateTableDefinitionDlg::on_pushButton_PeekClipboard_clicked() {
    ShowClipboardContents(this);
}

bool CreateTableDefinitionDlg::GetFromFile() const {
    return fromFile->isChecked();
}
bool CreateTableDefinitionDlg::GetFromClipboard() const {
    return fromClipboard->isChecked();
}
bool CreateTableDefinitionDlg::GetFromScratch() const {
    return fromScratch->isChecked();
}
bool CreateTableDefinitionDlg::GetTestDefinition() const {
    return testDefinition->isChecked();
}
// Disabling the list does not clear its selection, so ask GetFromClipboard() first. If the list
// had no entries, the invalid QVariant would read as 0.
int CreateTableDefinitionDlg::GetClipboardFormat() const {
    return formatBox->currentData().toInt();
}
