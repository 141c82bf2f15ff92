#pragma once
// Asks for a text; OK refuses only the empty text (blanks pass unchanged).

#include "app/common/PromptDlg.h"

class GetStringDlg : public PromptDlg {
    Q_OBJECT
public:
    GetStringDlg(const QString& title, const QString& prompt, const QString& initialText,
                 QWidget* parent = nullptr);

    // The text as typed. Read after Accepted.
    QString GetString() const;

protected:
    Refusal Check(const QString& text) const override;
};
