#pragma once
// Asks for a whole number in the 32-bit signed range; OK refuses anything else.

#include "app/common/PromptDlg.h"

class GetNumberDlg : public PromptDlg {
    Q_OBJECT
public:
    GetNumberDlg(const QString& title, const QString& prompt, const QString& initialText,
                 QWidget* parent = nullptr);

    // The typed text as a base-10 number; 0 when it is not one. Read after Accepted.
    int GetNumber() const;

protected:
    Refusal Check(const QString& text) const override;
};
