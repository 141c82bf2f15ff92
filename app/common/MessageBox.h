#pragma once
// Every message box of the program goes through ShowMessageBox, so that tests (and the
// scripted mode of the program) can answer it without a modal loop.

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace Ui {

struct MessageBoxRequest {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

// Answers one box; returns the button "pressed".
using MessageBoxAnswerer = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;

// Shows a modal box (parent may be null) and returns the button pressed. minWidth > 0
// widens the box with a spacer row. With an answerer installed nothing is shown.
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const QString& title,
                                           const QString& text, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           int minWidth = 0);

// A request to end the program (as at logout): the open modal boxes and dialogs end as
// their Escape key ends them, from the top down, and every later box is answered with its
// Escape button at once, without being shown, so that nothing holds the program open.
// GUI thread only.
void EndModalBoxes();

// Installs (or, with an empty function, removes) the answerer. GUI thread only.
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

// The scripted mode: every box is appended to logPath as "title<TAB>text" (line breaks in
// the text written as "\n") and answered with its first button. Used when the program runs
// without a user (VORLET_MESSAGE_LOG).
void AnswerMessageBoxesIntoLog(const QString& logPath);

}  // namespace Ui
