#pragma once
// Edits a number display format: digit grouping, negatives in parentheses, a fixed number of
// decimals, a prefix and a postfix. The caller copies the format after OK. GUI thread only.

#include <QDialog>

#include "engine/values/NumberFormat.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

class NumberFormatDlg : public QDialog {
    Q_OBJECT
public:
    NumberFormatDlg(const NumberFormat& current, QWidget* parent = nullptr);

    // The format of the controls at OK; the one given until then.
    const NumberFormat& Format() const { return format; }

    // Modal: on OK *format becomes the chosen one and the answer is true.
    static bool Edit(QWidget* parent, NumberFormat* format);

public Q_SLOTS:
    void done(int result) override;

private:
    NumberFormat format;
    QCheckBox* checkBox_useCommas = nullptr;
    QCheckBox* checkBox_useParens = nullptr;
    QCheckBox* checkBox_usePrecision = nullptr;
    QSpinBox* spinBox_precision = nullptr;
    QLineEdit* lineEdit_prefix = nullptr;
    QLineEdit* lineEdit_postfix = nullptr;
};
