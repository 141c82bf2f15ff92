/*
 * Adds a test for empty text to the shared prompt dialog and returns the line edit's content
 * unchanged.
 */
#include "app/common/GetStringDlg.h"

#include <QLabel>
#include <QLineEdit>

GetStringDlg::GetStringDlg(const QString& title, const QString& prompt,
                           const QString& initialText, QWidget* parent)
    : PromptDlg(title, prompt, initialText, parent) {
    setObjectName(QStringLiteral("GetStringDlg"));
    label->setToolTip(QStringLiteral("Specify a STRING value"));
    LineEdit()->setToolTip(QStringLiteral("The STRING specified"));
}

QString GetStringDlg::GetString() const {
    return LineEdit()->text();
}

PromptDlg::Refusal GetStringDlg::Check(const QString& text) const {
    // Tests the text without trimming it, so a single blank counts as a value.
    if (text.isEmpty())
        return {QStringLiteral("Empty"), QStringLiteral("No value specified.")};
    // A refusal without texts stands for a text that passes.
    return {};
}
