/*
 * Copies the clipboard text, cuts it to a bounded length and shows it in a box.
 */
#include "ui/database_dialogs/definitions/ShowClipboardContents.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/common/MessageBox.h"

void ShowClipboardContents(QWidget* parent) {
    constexpr int kShownCharacters = 1000;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    QString text = clipboard->text();
    // 1000 characters are shown whole; 1001 become 1000 plus three dots.
    if (text.size() > kShownCharacters) text = text.left(kShownCharacters) + QStringLiteral("...");
    Ui::ShowMessageBox(parent, QStringLiteral("Clipboard contents"), text,
                       QMessageBox::Information);
}
