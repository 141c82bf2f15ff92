/*
 * Collects a definition name, a delimiter and a template flag for CSV data, and lets the user look
 * at that data first. The source given to the constructor decides what is possible: when it is
 * empty the template box and Peek are disabled, otherwise Peek shows either the clipboard or the
 * start of the file. OK passes through done(), which holds back an empty name; the getters then
 * read the widgets directly.
 */
#include "ui/database_dialogs/definitions/CreateDBDefinitionDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/BigTextDlg.h"
#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "import_export/parse/ImportFileUtils.h"
#include "ui/database_dialogs/definitions/ShowClipboardContents.h"

CreateDBDefinitionDlg::CreateDBDefinitionDlg(const QString& source, const QString& name,
                                             const QPoint& position, QWidget* parent)
    : QDialog(parent), source(source), fromClipboard(source == QLatin1String("CLIPBOARD")) {
    setWindowTitle(QStringLiteral("Create Database Table Definition"));
    auto* layout = new QVBoxLayout(this);

    nameEdit = Named(new QLineEdit(this), "lineEdit_name");
    auto* nameRow = new QHBoxLayout();
    AddFormRow(nameRow, "label_name", QStringLiteral("Definition name:"), nameEdit, QString());
    layout->addLayout(nameRow);

    templateBox = Named(
        new QCheckBox(QStringLiteral("Use CSV first line as definition template"), this),
        "checkBox_template",
        QStringLiteral("Check this option if the first line in the CSV file is not a header."));
    layout->addWidget(templateBox);

    delimiterEdit = Named(new QLineEdit(QStringLiteral(","), this), "lineEdit_delimiter");
    peekButton = Named(new QPushButton(QStringLiteral("Peek..."), this), "pushButton_peek",
                       QStringLiteral("Peek at the first few lines of the file."));
    auto* delimiterRow = new QHBoxLayout();
    AddFormRow(delimiterRow, "label_delimiter", QStringLiteral("CSV Delimiter:"), delimiterEdit,
               QStringLiteral("For CSV data, specify a delimiter between fields"));
    delimiterRow->addWidget(peekButton);
    layout->addLayout(delimiterRow);
    layout->addLayout(MakeOkCancelRow(this, true));

    if (!name.isEmpty()) nameEdit->setText(name);
    // With no source there is no first line to use, so the box stays disabled and unchecked and
    // GetUseFirstLineAsTemplate() returns false. "CLIPBOARD" is not empty, so it enables both
    // widgets just as a path does.
    templateBox->setEnabled(!source.isEmpty());
    peekButton->setEnabled(!source.isEmpty());
    // This connect is what makes the button work. The slot's name also fits Qt's connect-by-name
    // pattern, so adding a connectSlotsByName call could make one click run it twice.
    connect(peekButton, &QPushButton::clicked, this,
            &CreateDBDefinitionDlg::on_pushButton_peek_clicked);
    move(position);
}

void CreateDBDefinitionDlg::on_pushButton_peek_clicked() {
    if (fromClipboard) {
        ShowClipboardContents(this);
        return;
    }
    // The file is read on each click, so the viewer shows its content at that moment. exec()
    // blocks until the viewer closes, which lets it live on the stack.
    BigTextDlg viewer(QStringLiteral("First 5 lines of file %1").arg(source),
                      PeekFileLines(source, 5), false, false, this);
    viewer.exec();
}

// Only the name is checked. An emptied delimiter field is accepted, so the caller has to handle an
// empty delimiter.
void CreateDBDefinitionDlg::done(int result) {
    if (result == QDialog::Accepted && nameEdit->text().isEmpty()) {
        Ui::ShowMessageBox(this, QStringLiteral("Create Definition"),
                           QStringLiteral("Must specify a name."), QMessageBox::Information);
        return;
    }
    QDialog::done(result);
}

QString CreateDBDefinitionDlg::GetName() const {
    return nameEdit->text();
}
QString CreateDBDefinitionDlg::GetDelimiter() const {
    return delimiterEdit->text();
}
bool CreateDBDefinitionDlg::GetUseFirstLineAsTemplate() const {
    return templateBox->isChecked();
}
