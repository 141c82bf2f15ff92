/*
 * Adds whole-number checking to the shared prompt dialog: Check judges the text, and GetNumber
 * parses it again when asked.
 */
#include "app/common/GetNumberDlg.h"

#include <QLabel>
#include <QLineEdit>

GetNumberDlg::GetNumberDlg(const QString& title, const QString& prompt,
                           const QString& initialText, QWidget* parent)
    : PromptDlg(title, prompt, initialText, parent) {
    setObjectName(QStringLiteral("GetNumberDlg"));
    label->setToolTip(QStringLiteral("Specify a number"));
    LineEdit()->setToolTip(QStringLiteral("Number specified"));
}

int GetNumberDlg::GetNumber() const {
    bool ok = false;
    // Must parse exactly as Check does; otherwise an accepted text could come back as 0.
    const int number = LineEdit()->text().toInt(&ok, 10);
    return ok ? number : 0;
}

PromptDlg::Refusal GetNumberDlg::Check(const QString& text) const {
    if (text.isEmpty())
        return {QStringLiteral("Empty"), QStringLiteral("No value specified.")};
    bool ok = false;
    // Only the success flag matters here. It is false for "12x", "1.5" and 2147483648, which is
    // one above the 32-bit maximum.
    text.toInt(&ok, 10);
    if (!ok) return {QStringLiteral("Not a number"), QStringLiteral("The value must be a number.")};
    return {};
}
