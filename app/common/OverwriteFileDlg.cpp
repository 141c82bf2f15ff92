/*
 * Lets the user choose between appending to a file and replacing it, and deletes the file when
 * asked. Only the overwrite button is kept as a member, since the two radio buttons exclude each
 * other and its state alone gives the choice. Closing the dialog deletes nothing: the caller reads
 * GetOverwrite and then calls RemoveFileWithRetry itself.
 */
#include "app/common/OverwriteFileDlg.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/MessageBox.h"

OverwriteFileDlg::OverwriteFileDlg(const QString& path, QWidget* parent)
    : QDialog(parent), fileName(path) {
    setObjectName(QStringLiteral("OverwriteFileDlg"));
    setWindowTitle(QStringLiteral("File Exists"));
    resize(367, 108);

    auto* label = new QLabel(fileName + QStringLiteral("   already exists."), this);
    label->setObjectName(QStringLiteral("fileNameLabel"));
    // Without this QLabel guesses the format, and a path that looks like markup would be shown as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    auto* append = new QRadioButton(QStringLiteral("Append to end of file"), this);
    append->setObjectName(QStringLiteral("radioButton_Append_File"));
    append->setToolTip(QStringLiteral("Add the data to the end of the existing data in the file"));
    append->setChecked(true);
    overwrite = new QRadioButton(QStringLiteral("Overwrite existing data"), this);
    overwrite->setObjectName(QStringLiteral("radioButton_Overwrite_File"));
    overwrite->setToolTip(QStringLiteral(
        "Delete all data in the file and write out the selected data in its place"));

    QHBoxLayout* buttons = MakeOkCancelRow(this, true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(append);
    layout->addWidget(overwrite);
    layout->addLayout(buttons);

}

bool OverwriteFileDlg::GetOverwrite() const {
    return overwrite->isChecked();
}

bool OverwriteFileDlg::RemoveFileWithRetry() {
    for (;;) {
        if (QFile::remove(fileName)) return true;
        // Gone some other way meanwhile: there is nothing left to be in use.
        const QFileInfo info(fileName);
        // exists() follows links, so it is false for a link whose target is gone; isSymLink()
        // keeps such a link, which is still in the folder, from counting as removed.
        if (!info.exists() && !info.isSymLink()) return true;
        const auto answer = Ui::ShowMessageBox(
            this, fileName, QStringLiteral("Selected file is currently in use (retry?)"),
            QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) return false;
    }
}
