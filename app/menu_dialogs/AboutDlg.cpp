/*
 * Builds the about box around a text that is put together once, in the constructor, so the window
 * size shown is the one at opening time. Both buttons end in done(): the website button through
 * accept(), Cancel through reject(). Only the accepted result opens the browser.
 */
#include "app/menu_dialogs/AboutDlg.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be private to this source file.
const char* const kProductWebSite = "https://vorletbrowser.example/";

AboutDlg::AboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(QStringLiteral("About Vorlets"));
    resize(497, 375);
    auto* top = new QVBoxLayout(this);
    label = new QLabel(AboutText(parent), this);
    label->setObjectName(QStringLiteral("label"));
    label->setMinimumHeight(300);
    top->addWidget(label);
    top->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("Go to Website"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setToolTip(QStringLiteral("Opens a web browser at the VorletBrowser web site: %1")
                       .arg(QLatin1String(kProductWebSite)));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString AboutDlg::AboutText(const QWidget* mainWindow) {
    QString text = QStringLiteral("Welcome to the Realm: The World of Vorlets\n\n");
    text += QStringLiteral("VorletBrowser Application\n");
    text += QStringLiteral("BETA Version .9   Revision %1\n").arg(kProgramRevision);
    // Without a main window the size line is left out. width() and height() do not count the
    // window frame.
    if (mainWindow) {
        text += QStringLiteral("Current Window Size = %1 x %2")
                    .arg(mainWindow->width())
                    .arg(mainWindow->height());
    }
    return text;
}

void AboutDlg::done(int result) {
    // The result of openUrl is not looked at: the dialog closes whether or not a browser could be
    // started.
    if (result == QDialog::Accepted) QDesktopServices::openUrl(QUrl(QLatin1String(kProductWebSite)));
    QDialog::done(result);
}
