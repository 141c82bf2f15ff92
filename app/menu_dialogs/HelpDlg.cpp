/*
 * Reads the whole help file once, in the constructor, and shows it in a text browser.
 */
#include "app/menu_dialogs/HelpDlg.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"

HelpDlg::HelpDlg(const QString& path, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HelpDlg"));
    setWindowTitle(QStringLiteral("General Help"));
    resize(1121, 635);
    auto* top = new QVBoxLayout(this);
    textBrowser = new QTextBrowser(this);
    textBrowser->setObjectName(QStringLiteral("textBrowser"));
    textBrowser->setToolTip(QStringLiteral("Contents of the help file"));
    top->addWidget(textBrowser);
    top->addLayout(MakeOkCancelRow(this, false));

    QString text;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // The bytes are taken as UTF-8 whatever an HTML header in the file may declare.
        text = QString::fromUtf8(file.readAll());
    } else {
        // The message takes the same way as file contents, so the dialog opens even when the file
        // cannot be read.
        text = QStringLiteral("Unable to open: %1").arg(path);
    }
    // The text itself decides, not the file name's suffix.
    if (Qt::mightBeRichText(text))
        textBrowser->setHtml(text);
    else
        textBrowser->setPlainText(text);
}
