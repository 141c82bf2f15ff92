#pragma once
// Who the program is: name, version and revision, and the size of the main window.
// "Go to Website" opens the product's page in the desktop's web browser.

#include <QDialog>
#include <QString>

class QLabel;

// Shown only by the about box.
constexpr int kProgramRevision = 133;
extern const char* const kProductWebSite;

class AboutDlg : public QDialog {
    Q_OBJECT
public:
    // parent: the main window, whose current size is shown; may be null.
    explicit AboutDlg(QWidget* parent);

    static QString AboutText(const QWidget* mainWindow);

    // Accepted opens the web site before closing.
    void done(int result) override;

private:
    QLabel* label = nullptr;
};
