#pragma once
// Shows one help file (HTML as rich text, anything else as plain text) in a large
// read-only browser. A file that cannot be read is shown as a line naming it.

#include <QDialog>
#include <QString>

class QTextBrowser;

class HelpDlg : public QDialog {
    Q_OBJECT
public:
    // path: as given; a bare name resolves against the working folder.
    HelpDlg(const QString& path, QWidget* parent);

private:
    QTextBrowser* textBrowser = nullptr;
};
