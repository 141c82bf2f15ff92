/*
 * Installs itself as the answerer for message boxes and file dialogs for as long as it lives. Each
 * request is recorded first, then a box takes the next scripted answer, and one without a script
 * falls back to a button chosen from those it offers.
 */
#include "BoxScript.h"

#include <QtTest>

BoxScript::BoxScript() {
    Ui::SetMessageBoxAnswerer([this](const Ui::MessageBoxRequest& request) {
        seen.push_back(SeenBox{request.title, request.text, request.icon});
        if (!answers.empty()) {
            const auto answer = answers.front();
            answers.pop_front();
            return answer;
        }
        if (!answerAll) {
            ++unanswered;
            QTest::qFail(qPrintable(QStringLiteral("unexpected message box: ") + request.title),
                         __FILE__, __LINE__);
        }
        // Cancel wins over No. With answerAll both are passed over and the lowest button bit is
        // taken, so a Yes/No box gets Yes.
        if (request.buttons & QMessageBox::Cancel && !answerAll) return QMessageBox::Cancel;
        if (request.buttons & QMessageBox::No && !answerAll) return QMessageBox::No;
        for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
            if (request.buttons & bit) return static_cast<QMessageBox::StandardButton>(bit);
        }
        return QMessageBox::NoButton;
    });
    Ui::SetFileDialogAnswerer([this](const Ui::FileDialogRequest& request) {
        seen.push_back(SeenBox{QStringLiteral("file dialog: ") + request.caption, QString(),
                               QMessageBox::NoIcon});
        // Neither the scripted answers nor answerAll cover file dialogs, so each one fails the
        // test.
        ++unanswered;
        QTest::qFail(qPrintable(QStringLiteral("unexpected file dialog: ") + request.caption),
                     __FILE__, __LINE__);
        return QStringList();
    });
}

// The installed lambdas hold this object's address, so they must go before it does.
BoxScript::~BoxScript() {
    Ui::SetMessageBoxAnswerer({});
    Ui::SetFileDialogAnswerer({});
}

QStringList BoxScript::Titles() const {
    QStringList titles;
    for (const SeenBox& box : seen) titles.append(box.title);
    return titles;
}
