#pragma once
// Answers the program's message boxes and file dialogs from a script, so no test waits on a
// modal loop. A box nobody scripted is answered "Cancel" (or its first button) and counted
// as unanswered, which the fixture fails.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

#include "app/common/FileDialog.h"
#include "app/common/MessageBox.h"

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
};

class BoxScript {
public:
    BoxScript();
    ~BoxScript();
    BoxScript(const BoxScript&) = delete;
    BoxScript& operator=(const BoxScript&) = delete;

    // Every box is answered with its first button (OK) and recorded.
    void AnswerAllWithFirstButton() { answerAll = true; }
    // The next box is answered with this button.
    void Answer(QMessageBox::StandardButton button) { answers.push_back(button); }

    const std::vector<SeenBox>& Seen() const { return seen; }
    QStringList Titles() const;
    int Unanswered() const { return unanswered; }
    void Clear() {
        seen.clear();
        unanswered = 0;
    }

private:
    std::deque<QMessageBox::StandardButton> answers;
    std::vector<SeenBox> seen;
    bool answerAll = false;
    int unanswered = 0;
};
