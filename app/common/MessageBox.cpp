#include "app/common/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QSpacerItem>
#include <QTextStream>

namespace Ui {

namespace {

MessageBoxAnswerer& Answerer() {
    static MessageBoxAnswerer answerer;
    return answerer;
}

QMessageBox::StandardButton FirstButton(QMessageBox::StandardButtons buttons) {
    for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (buttons & bit) return static_cast<QMessageBox::StandardButton>(bit);
    }
    return QMessageBox::NoButton;
}

// Set by EndModalBoxes: the program is ending.
bool& Ending() {
    static bool ending = false;
    return ending;
}

// The button Escape presses in a box with these buttons, as the box detects it: Cancel,
// else the only button, else the only rejecting one (Close, Abort), else the only "no".
QMessageBox::StandardButton EscapeButton(QMessageBox::StandardButtons buttons) {
    if (buttons & QMessageBox::Cancel) return QMessageBox::Cancel;
    auto only = [buttons](std::initializer_list<QMessageBox::StandardButton> candidates) {
        QMessageBox::StandardButton found = QMessageBox::NoButton;
        for (QMessageBox::StandardButton candidate : candidates) {
            if (!(buttons & candidate)) continue;
            if (found != QMessageBox::NoButton) return QMessageBox::NoButton;
            found = candidate;
        }
        return found;
    };
    QMessageBox::StandardButton single = FirstButton(buttons);
    if (single != QMessageBox::NoButton && buttons == QMessageBox::StandardButtons(single)) return single;
    single = only({QMessageBox::Close, QMessageBox::Abort});
    if (single != QMessageBox::NoButton) return single;
    return only({QMessageBox::No, QMessageBox::NoToAll});
}

}  // namespace

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const QString& title,
                                           const QString& text, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons, int minWidth) {
    if (Answerer()) return Answerer()(MessageBoxRequest{title, text, icon, buttons});
    if (Ending()) return EscapeButton(buttons);
    QMessageBox box(icon, title, text, buttons, parent);
    if (minWidth > 0) {
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
            grid->addItem(
                new QSpacerItem(minWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void EndModalBoxes() {
    Ending() = true;
    // Each pass ends the top one; its exec() returns once control is back in its loop.
    for (int pass = 0; pass < 32; ++pass) {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal) return;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(modal, &escape);
        if (!modal || !modal->isVisible()) continue;
        // A box without an Escape button, or a widget that ignores the key.
        if (auto* dialog = qobject_cast<QDialog*>(modal.data())) dialog->reject();
        else modal->close();
        if (modal && modal->isVisible()) return;  // it refuses to end: leave it be
    }
}

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    Answerer() = std::move(answerer);
}

void AnswerMessageBoxesIntoLog(const QString& logPath) {
    SetMessageBoxAnswerer([logPath](const MessageBoxRequest& request) {
        QFile log(logPath);
        if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QString text = request.text;
            text.replace('\n', QLatin1String("\\n"));
            QTextStream out(&log);
            out << request.title << '\t' << text << '\n';
        }
        return FirstButton(request.buttons);
    });
}

}  // namespace Ui
