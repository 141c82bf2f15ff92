/*
 * Asks whether nulls are filled with one value or from another column, the latter optionally
 * limited by a filter condition. The widgets' slots keep one FilterCondition in step with the
 * chosen column, the operator and the Not box, while the operand text is parsed only when a column
 * is taken or on OK. The result is the pair of chosenColumn and GetFilter(), and accepting the
 * single-value choice clears both. The filter controls follow the radio buttons and the filter
 * check box through SetFilterControlsEnabled.
 */
#include "ui/database_dialogs/operations/ChooseFillNullsMethodDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstring>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "engine/objects/TagColumn.h"
#include "ui/database_dialogs/viewer/FilterBarInput.h"

namespace {
const QString kTitle = QStringLiteral("Fill Nulls with:");
// Compared with the combo box's index, so ListFilterOperators has to list the operators in the
// numeric order of CompareOp.
constexpr int kInOperator = static_cast<int>(CompareOp::In);
}  // namespace

// The column pointers are copied, not the columns, so these must outlive the dialog's use of them.
// The signals are connected last, so filling the combo boxes runs no slot while the form is half
// set up.
ChooseFillNullsMethodDlg::ChooseFillNullsMethodDlg(const std::vector<TagColumn*>& columns, QWidget* parent)
    : QDialog(parent), columns(columns) {
    filter.nodeKind = kFilterCondition;
    filter.otherColumn = -1;
    BuildForm();
    for (TagColumn* column : columns) comboBox_columns->addItem(QString::fromStdString(column->Name()));
    std::vector<std::pair<CompareOp, std::string>> operators;
    ListFilterOperators(operators);
    for (const auto& entry : operators) comboBox_filterOperators->addItem(QString::fromStdString(entry.second));
    // setChecked does not emit clicked, so the enabled states that go with this choice are set by
    // hand below.
    radioButton_SingleValue->setChecked(true);
    // Without columns this choice stays disabled, so the dialog can only end with a single value.
    radioButton_column->setEnabled(!columns.empty());
    comboBox_columns->setEnabled(false);
    checkBox_filter->setEnabled(false);
    SetFilterControlsEnabled(false);
    // The combo box already stands on its first entry and will report no change for it, so that
    // column is taken here. The operand is still empty, so nothing is parsed.
    if (!columns.empty()) TakeColumn(columns.front());

    connect(radioButton_SingleValue, &QRadioButton::clicked, this,
            &ChooseFillNullsMethodDlg::on_radioButton_SingleValue_clicked);
    connect(radioButton_column, &QRadioButton::clicked, this, &ChooseFillNullsMethodDlg::on_radioButton_column_clicked);
    connect(checkBox_filter, &QCheckBox::stateChanged, this, &ChooseFillNullsMethodDlg::OnFilterStateChanged);
    connect(checkBox_Not, &QCheckBox::stateChanged, this, &ChooseFillNullsMethodDlg::OnNotStateChanged);
    connect(comboBox_columns, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ChooseFillNullsMethodDlg::on_actionColumnsIndexChanged);
    connect(comboBox_filterOperators, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ChooseFillNullsMethodDlg::on_actionFilterOperatorIndexChanged);
    connect(lineEdit_FilterValue, &QLineEdit::textChanged, this, &ChooseFillNullsMethodDlg::on_actionFilterTextChanged);
    connect(InFilterBtn, &QPushButton::clicked, this, &ChooseFillNullsMethodDlg::OnInFilterBtnClicked);
}

// Creates every widget before the constructor fills or connects them; the other methods use these
// pointers, mostly without a null check.
void ChooseFillNullsMethodDlg::BuildForm() {
    setObjectName(QStringLiteral("ChooseFillNullsMethodDlg"));
    setWindowTitle(kTitle);
    auto* layout = new QVBoxLayout(this);
    radioButton_SingleValue =
        Named(new QRadioButton(QStringLiteral("a single value"), this), "radioButton_SingleValue",
              QStringLiteral("Replace all Null values with a single, static value"));
    radioButton_column = Named(new QRadioButton(QStringLiteral("values based on values in column:"), this),
                               "radioButton_column", QStringLiteral("Replace Null values with the value in another column"));
    comboBox_columns =
        Named(new QComboBox(this), "comboBox_columns", QStringLiteral("Select the other column for the value"));
    checkBox_filter =
        Named(new QCheckBox(QStringLiteral("With Filter"), this), "checkBox_filter",
              QStringLiteral("Only replace the value if the value in the other column matches the filter"));
    label_filter = Named(new QLabel(QStringLiteral("       Filter:"), this), "label_filter",
                         QStringLiteral("Specify the filter"));
    checkBox_Not = Named(new QCheckBox(QStringLiteral("Not"), this), "checkBox_Not",
                         QStringLiteral("Negate the condition to the right."));
    comboBox_filterOperators = Named(new QComboBox(this), "comboBox_filterOperators",
                                     QStringLiteral("Specify the condition the column must meet."));
    InFilterBtn = Named(new QPushButton(QStringLiteral("..."), this), "InFilterBtn",
                        QStringLiteral("For the 'IN' condition, browse for possible choices."));
    lineEdit_FilterValue =
        Named(new QLineEdit(this), "lineEdit_FilterValue",
              QStringLiteral("Value(s) to match against the condition.\nFor the 'IN' condition, separate values by a comma."));
    layout->addWidget(radioButton_SingleValue);
    auto* columnRow = new QHBoxLayout();
    columnRow->addWidget(radioButton_column);
    columnRow->addWidget(comboBox_columns, 1);
    layout->addLayout(columnRow);
    layout->addWidget(checkBox_filter);
    auto* filterRow = new QHBoxLayout();
    for (QWidget* w : std::initializer_list<QWidget*>{label_filter, checkBox_Not, comboBox_filterOperators, InFilterBtn})
        filterRow->addWidget(w);
    filterRow->addWidget(lineEdit_FilterValue, 1);
    layout->addLayout(filterRow);
    layout->addLayout(MakeOkCancelRow(this, true));
}

// Switches the filter row as a whole, except that the browse button also needs the IN operator to
// be current.
void ChooseFillNullsMethodDlg::SetFilterControlsEnabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{label_filter, checkBox_Not, comboBox_filterOperators,
                                                      lineEdit_FilterValue})
        w->setEnabled(on);
    InFilterBtn->setEnabled(on && comboBox_filterOperators->currentIndex() == kInOperator);
}

void ChooseFillNullsMethodDlg::on_radioButton_SingleValue_clicked() {
    comboBox_columns->setEnabled(false);
    checkBox_filter->setEnabled(false);
    SetFilterControlsEnabled(false);
}

void ChooseFillNullsMethodDlg::on_radioButton_column_clicked() {
    comboBox_columns->setEnabled(true);
    checkBox_filter->setEnabled(true);
    // The check box keeps its state while the single-value choice is active, so coming back
    // restores the filter row as it was left.
    SetFilterControlsEnabled(checkBox_filter->isChecked());
}

void ChooseFillNullsMethodDlg::OnFilterStateChanged(int state) { SetFilterControlsEnabled(state == Qt::Checked); }

void ChooseFillNullsMethodDlg::OnNotStateChanged(int state) { filter.negate = state == Qt::Checked ? 1 : 0; }

void ChooseFillNullsMethodDlg::on_actionColumnsIndexChanged(int index) {
    // The index is -1 when the combo box has no current entry; the column taken before then stays.
    if (index < 0 || index >= static_cast<int>(columns.size())) return;
    TakeColumn(columns[static_cast<size_t>(index)]);
}

// Makes the column the chosen one and points the condition at it by number, id and name, which
// must change together. Runs even while the filter is unchecked, so the condition is ready if it
// is switched on later.
void ChooseFillNullsMethodDlg::TakeColumn(TagColumn* column) {
    chosenColumn = column;
    filter.columnNumber = static_cast<int32_t>(column->Number());
    filter.columnId = column->Id();
    filter.columnName = column->Name();
    // The literal's bytes mean nothing in another type: read the typed text again, and
    // leave the literal empty when it does not read as the new type.
    const QString text = lineEdit_FilterValue ? lineEdit_FilterValue->text() : QString();
    if (text.isEmpty()) return;
    if (!FilterBar::ReadOperand(this, kTitle, text, &filter)) {
        // Clears the whole buffer and the count together, so no bytes of the former column's type
        // remain as an operand. The typed text stays in the line edit for the user to correct.
        std::memset(filter.literal, 0, sizeof filter.literal);
        filter.valueCount = 0;
    }
}

void ChooseFillNullsMethodDlg::on_actionFilterOperatorIndexChanged(int index) {
    // The index itself is stored as the operator. No selection (-1) becomes 0, since the cast
    // alone would turn it into 255.
    filter.op = static_cast<uint8_t>(index < 0 ? 0 : index);
    // The line edit is enabled exactly when the filter row is, so its state stands in for "the
    // filter is on".
    InFilterBtn->setEnabled(lineEdit_FilterValue->isEnabled() && index == kInOperator);
}

void ChooseFillNullsMethodDlg::on_actionFilterTextChanged(const QString&) {
    // Read strictly when it is used (another column chosen, or OK), not at each keystroke,
    // where a half-typed value would raise a box.
}

void ChooseFillNullsMethodDlg::OnInFilterBtnClicked() {}

// Null means no filter applies. The pointer refers to the dialog's own member, so it is valid only
// while the dialog lives.
const FilterCondition* ChooseFillNullsMethodDlg::GetFilter() const {
    return checkBox_filter->isChecked() && chosenColumn ? &filter : nullptr;
}

// OK, Cancel and closing the dialog come through here, but only accepting runs the checks; a
// cancel passes straight on and leaves chosenColumn as it was.
void ChooseFillNullsMethodDlg::done(int result) {
    if (result == QDialog::Accepted) {
        if (radioButton_SingleValue->isChecked()) {
            // Clearing the column also makes GetFilter() return null, even if the filter box is
            // still checked from an earlier visit to the column choice.
            chosenColumn = nullptr;
        } else if (checkBox_filter->isChecked() &&
                   !FilterBar::ReadOperand(this, kTitle, lineEdit_FilterValue->text(), &filter)) {
            return;  // the box named the text; the dialog stays open
        }
    }
    QDialog::done(result);
}
