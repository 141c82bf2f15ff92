#include "app/common/MessageBox.h"

#include <QFile>
#include <QGridLayout>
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

}  // namespace

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const QString& title,
                                           const QString& text, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons, int minWidth) {
    if (Answerer()) return Answerer()(MessageBoxRequest{title, text, icon, buttons});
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
