/*
 * Builds the two-field form and holds back acceptance until both fields pass. Closing goes through
 * done(), which asks CheckFields() for a refusal text; a non-empty one is shown and the dialog
 * stays open, an empty one lets QDialog finish. CheckFields() also splits the typed extensions
 * into the list that the caller reads afterwards.
 */
#include "import_export/formats/AddFormatDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/MessageBox.h"
#include "engine/storage/FormatRecord.h"

namespace {

constexpr int kMaxLabelLength = sizeof(FormatRecord::description) - 1;
// An exclusive bound: a text of exactly this many UTF-8 bytes is refused, so one byte of the field
// stays free.
constexpr int kExtensionLimit = sizeof(FormatRecord::extension);

// A file name's suffix never holds these, so such an extension could never match a file.
bool IsValidExtension(const QString& extension) {
    for (const QChar c : extension) {
        // Refuses "tar.gz", for instance: the suffix of a file named a.tar.gz is only gz.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('.')) return false;
        // Outer blanks are trimmed before the call, so this catches inner ones such as "a b".
        if (c.isSpace() || c.category() == QChar::Other_Control) return false;
    }
    return true;
}

}  // namespace

AddFormatDlg::AddFormatDlg(const QString& title, const QString& label, const QString& extensionText,
                           QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AddFormatDlg"));
    setWindowTitle(title);
    resize(344, 139);
    auto* layout = new QVBoxLayout(this);
    auto* groupBox = new QGroupBox(QStringLiteral("File Format:"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setMinimumSize(300, 90);
    auto* grid = new QGridLayout(groupBox);
    const QString labelTip = QStringLiteral("Assign a label to a new data format");
    const QString extensionsTip =
        QStringLiteral("List any extensions (without the dot and separated by a comma)");
    auto* labelLabel = new QLabel(QStringLiteral("Label:"), groupBox);
    labelLabel->setObjectName(QStringLiteral("labelLabel"));
    labelLabel->setToolTip(labelTip);
    lineEdit_FormatLabel = new QLineEdit(label, groupBox);
    lineEdit_FormatLabel->setObjectName(QStringLiteral("lineEdit_FormatLabel"));
    lineEdit_FormatLabel->setToolTip(labelTip);
    auto* labelExtensions = new QLabel(QStringLiteral("Extensions:"), groupBox);
    labelExtensions->setObjectName(QStringLiteral("labelExtensions"));
    labelExtensions->setToolTip(extensionsTip);
    lineEdit_Extensions = new QLineEdit(extensionText, groupBox);
    lineEdit_Extensions->setObjectName(QStringLiteral("lineEdit_Extensions"));
    lineEdit_Extensions->setToolTip(extensionsTip);
    grid->addWidget(labelLabel, 0, 0);
    grid->addWidget(lineEdit_FormatLabel, 0, 1);
    grid->addWidget(labelExtensions, 1, 0);
    grid->addWidget(lineEdit_Extensions, 1, 1);
    layout->addWidget(groupBox);
    layout->addLayout(MakeOkCancelRow(this, true));
}

QString AddFormatDlg::GetLabel() const {
    return lineEdit_FormatLabel->text();
}

void AddFormatDlg::done(int result) {
    // QDialog's accept() and reject() both end here; Rejected skips the check, so Cancel works
    // whatever the fields hold.
    if (result == Accepted) {
        const QString refusal = CheckFields();
        if (!refusal.isEmpty()) {
            Ui::ShowMessageBox(this, QStringLiteral("Add Local Format"), refusal,
                               QMessageBox::Information);
            // Returning without QDialog::done() keeps the dialog visible and exec() running.
            return;
        }
    }
    QDialog::done(result);
}

QString AddFormatDlg::CheckFields() {
    const QString label = lineEdit_FormatLabel->text();
    if (label.isEmpty()) return QStringLiteral("Must specify a label for the new Format.");
    if (label.size() > kMaxLabelLength)
        return QStringLiteral("Format Label must be shorter than %1 characters.").arg(kMaxLabelLength);
    const QString text = lineEdit_Extensions->text();
    const QString noExtension =
        QStringLiteral("Must specify at least one file extension (separate with commas).");
    if (text.isEmpty()) return noExtension;
    // A refused attempt may have stored some pieces already: "pdf,a.b" keeps pdf and stops at a.b.
    // Without the clear, correcting it to "pdf,ab" would give pdf, pdf, ab.
    extensions.clear();
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QString extension = piece.trimmed();
        // A trailing comma or ", ," names no extension; "" would be stored as a format.
        if (extension.isEmpty()) continue;
        // The record holds 9 bytes: a longer UTF-8 text would be stored cut and match nothing.
        if (extension.toUtf8().size() >= kExtensionLimit)
            return QStringLiteral("Extension %1 must be shorter than %2 characters.")
                .arg(extension)
                .arg(kExtensionLimit);
        if (!IsValidExtension(extension))
            return QStringLiteral("Extension %1 is not valid.").arg(extension);
        // Duplicates are kept: "txt,txt" gives two entries.
        extensions.append(extension);
    }
    // Text such as " , " is not empty yet names no extension.
    if (extensions.isEmpty()) return noExtension;
    return QString();
}
