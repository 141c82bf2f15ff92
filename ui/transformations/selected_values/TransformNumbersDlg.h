#pragma once
// The dialog that chooses one arithmetic operation and its operand for the selected number
// values, tries it on them one at a time, and after OK transforms each value the caller
// passes to TransformValue. It changes no stored data itself. GUI thread only.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "engine/values/Value.h"
#include "ui/transformations/selected_values/NumberOperation.h"

class QLineEdit;
class QRadioButton;

class TransformNumbersDlg : public QDialog {
    Q_OBJECT

public:
    // values: the selected values, borrowed (the caller keeps the list and the values alive
    // until the dialog is destroyed); their type is the first one's.
    TransformNumbersDlg(const QString& title, const std::vector<Value*>& values, QWidget* parent = nullptr);
    ~TransformNumbersDlg() override;

    // After exec() returned Accepted: the input transformed by the operation and the operand
    // the accepting OK read (NumberOperation::Apply; a null value when it does not fit).
    Value TransformValue(const Value& input) const;
    // The same step as a copy, usable after the dialog is gone.
    const NumberOperation& Operation() const { return operation_; }

    void done(int result) override;

private Q_SLOTS:
    void on_radioButton_add_clicked();
    void on_radioButton_subtract_clicked();
    void on_radioButton_multiply_clicked();
    void on_radioButton_divide_clicked();
    void on_pushButton_loadFirst_clicked();
    void on_pushButton_loadNext_clicked();
    void on_pushButton_test_clicked();

private:
    void BuildForm();
    // The operand text read whole as a number that is not zero and as a value of the values'
    // type (which may be 0: 0.001 for CURRENCY); false, with a box, leaving the operand as
    // it was, otherwise.
    bool ReadOperand();
    void ShowValueAt(size_t index);

    const std::vector<Value*>& values_;
    uint32_t loadIndex_ = 0;
    DataType valueType_ = DataType::UNKNOWN;
    NumberOperation operation_;
    QLineEdit* operandEdit_ = nullptr;
    QLineEdit* beforeEdit_ = nullptr;
    QLineEdit* afterEdit_ = nullptr;
};
