/*
 * Runs the form that picks an arithmetic operation and an operand for a list of number values. The
 * choice is gathered in operation_: the radio slots set its kind as soon as they are clicked, and
 * ReadOperand sets its operand on OK or Test. TransformValue then applies that stored operation
 * without looking at the widgets, so it gives useful results only after ReadOperand has succeeded.
 * The type of the first value decides how typed numbers are read.
 */
#include "ui/transformations/selected_values/TransformNumbersDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "app/common/TypedValue.h"
#include "engine/values/ValueReader.h"

namespace {

const char kTitle[] = "Transform";
const char kOperandRefused[] = "A non-zero number must be entered in the 'Operand:' box.";

QRadioButton* OperationButton(QVBoxLayout* layout, const char* name, const char* text, const char* tip) {
    auto* button = Named(new QRadioButton(QString::fromLatin1(text)), name, QString::fromLatin1(tip));
    layout->addWidget(button);
    return button;
}

}  // namespace

TransformNumbersDlg::TransformNumbersDlg(const QString& title, const std::vector<Value*>& values, QWidget* parent)
    : QDialog(parent), values_(values) {
    setObjectName(QStringLiteral("TransformNumbersDialog"));
    BuildForm();
    setWindowTitle(title);
    // The first value stands for the whole list. NumberOperation needs an operand of the same type
    // for INTEGER and CURRENCY, so a value of another type further on would come out null.
    if (!values_.empty() && values_.front()) valueType_ = values_.front()->Type();
    // Pairs slots with widgets by object name, so the form has to be built and named before this
    // call.
    QMetaObject::connectSlotsByName(this);
}

TransformNumbersDlg::~TransformNumbersDlg() = default;

void TransformNumbersDlg::BuildForm() {
    setToolTip(QStringLiteral("Perform transformations against number values (INTEGER, DOUBLE, FLOAT)"));
    auto* layout = new QVBoxLayout(this);

    auto* group = Named(new QGroupBox(QStringLiteral("Number Transformations:")), "groupBox",
                        QStringLiteral("Perform the specified transformation against each selected value"));
    auto* groupLayout = new QVBoxLayout(group);
    // setChecked does not emit clicked, so no slot runs for this initial choice; it matches
    // operation_ because NumberOperation's kind starts as Add. Changing the default button means
    // changing that default too.
    OperationButton(groupLayout, "radioButton_add", "Add:", "Add the specified amount to each selected value")
        ->setChecked(true);
    OperationButton(groupLayout, "radioButton_subtract", "Subtract:", "Subtract the specified amount from each selected value");
    OperationButton(groupLayout, "radioButton_multiply", "Multiply:", "Multiply each selected value by the specified amount ");
    OperationButton(groupLayout, "radioButton_divide", "Divide:", "Divide each selected value by the specified amount ");
    auto* operandRow = new QHBoxLayout;
    operandEdit_ = Named(new QLineEdit, "lineEdit_operand");
    AddFormRow(operandRow, "label_operand", QStringLiteral("Operand: "), operandEdit_,
               QStringLiteral("Specify a value to perform the operation against"));
    groupLayout->addLayout(operandRow);
    layout->addWidget(group);

    auto* testRow = new QHBoxLayout;
    testRow->addWidget(Named(new QPushButton(QStringLiteral("Load First")), "pushButton_loadFirst",
                             QStringLiteral("Load the first selected value into the 'Before:' box")));
    testRow->addWidget(Named(new QPushButton(QStringLiteral("Load Next")), "pushButton_loadNext"));
    beforeEdit_ = Named(new QLineEdit, "lineEdit_testBefore");
    AddFormRow(testRow, "label_testBefore", QStringLiteral("Before:"), beforeEdit_,
               QStringLiteral("The value before the transformation"));
    testRow->addWidget(Named(new QPushButton(QStringLiteral("Test")), "pushButton_test",
                             QStringLiteral("Test the specified transformation against the value in the 'Before:' box")));
    afterEdit_ = Named(new QLineEdit, "lineEdit_testAfter");
    AddFormRow(testRow, "label_testAfter", QStringLiteral("After:"), afterEdit_,
               QStringLiteral("The value after the transformation"));
    layout->addLayout(testRow);
    layout->addLayout(MakeOkCancelRow(this, false));
}

// Checks the operand box in two steps and reports failure to the caller, which then stops.
// operation_ is written only after both steps pass, so a refused entry leaves the earlier operand
// in place.
bool TransformNumbersDlg::ReadOperand() {
    const std::string text = operandEdit_->text().toStdString();
    // A number that is not 0, read whole; as the values' type it may still be 0 (0.001 for
    // CURRENCY values), which multiplies to 0 and divides nothing.
    int64_t bits = 0;
    double number = 0;
    // Read as DOUBLE first, whatever the values' type, to catch zero in its various spellings:
    // "0", "0.00" and "-0" all compare equal to 0.0. For INTEGER values "0.5" passes here and is
    // refused by the typed read below.
    if (text.empty() || !ReadNumberText(text.data(), text.size(), DataType::DOUBLE, &bits, &number) || number == 0.0) {
        Ui::ShowMessageBox(this, QString::fromLatin1(kTitle), QString::fromLatin1(kOperandRefused),
                           QMessageBox::Information);
        return false;
    }
    // Read strictly in the values' own type: "0.5" is no INTEGER, never 0.
    Value operand;
    if (!Ui::ReadTypedValue(this, QString::fromLatin1(kTitle), operandEdit_->text(), valueType_, &operand)) return false;
    operation_.operand.Assign(operand);
    return true;
}

// Uses the operand stored by the last successful ReadOperand, so text edited since then has no
// effect, and no message box can appear while a caller works through its values.
Value TransformNumbersDlg::TransformValue(const Value& input) const { return operation_.Apply(input); }

void TransformNumbersDlg::done(int result) {
    // Reads the operand again even after a Test, because the box may have changed since. On
    // failure the base call is skipped and the dialog stays open; Cancel skips the reading.
    if (result == QDialog::Accepted && !ReadOperand()) return;
    QDialog::done(result);
}

// These act at once, without waiting for OK, so Test uses the operation now selected.
void TransformNumbersDlg::on_radioButton_add_clicked() { operation_.kind = NumberOperation::Add; }
void TransformNumbersDlg::on_radioButton_subtract_clicked() { operation_.kind = NumberOperation::Subtract; }
void TransformNumbersDlg::on_radioButton_multiply_clicked() { operation_.kind = NumberOperation::Multiply; }
void TransformNumbersDlg::on_radioButton_divide_clicked() { operation_.kind = NumberOperation::Divide; }

// The index must be below values_.size(); both callers check that first. A null entry clears the
// box.
void TransformNumbersDlg::ShowValueAt(size_t index) {
    const Value* value = values_[index];
    beforeEdit_->setText(value ? QString::fromStdString(value->ToText(nullptr)) : QString());
}

void TransformNumbersDlg::on_pushButton_loadFirst_clicked() {
    // Reset before the empty check, then set to 1 once the first value is shown, so Load Next goes
    // on with the second. In a list of one, 1 >= 1 and Load Next does nothing.
    loadIndex_ = 0;
    if (values_.empty()) return;
    ShowValueAt(0);
    loadIndex_ = 1;
}

void TransformNumbersDlg::on_pushButton_loadNext_clicked() {
    if (loadIndex_ >= values_.size()) return;
    ShowValueAt(loadIndex_);
    ++loadIndex_;
}

// An empty Before box ends the test quietly, before the operand can raise a message. The operand
// is read next because TransformValue takes it from operation_. For INTEGER values, 7 divided by 2
// shows 3, the quotient being truncated toward zero.
void TransformNumbersDlg::on_pushButton_test_clicked() {
    const QString before = beforeEdit_->text();
    if (before.isEmpty()) return;
    if (!ReadOperand()) return;
    // The Before text is typed too: read whole, or refused naming it and the type.
    Value input;
    if (!Ui::ReadTypedValue(this, QString::fromLatin1(kTitle), before, valueType_, &input)) return;
    afterEdit_->setText(QString::fromStdString(TransformValue(input).ToText(nullptr)));
}
