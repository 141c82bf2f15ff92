/*
 * Lets the user change one filter condition on a private copy. The constructor copies the starting
 * condition, fills the combo boxes, connects the slots and then selects the condition's column and
 * operator. From there the slots write each choice straight into the copy, except the value text,
 * which is read only in done() when the user presses OK. A text that cannot be read keeps the
 * dialog open, so an accepted dialog always holds a condition whose operand passed ReadOperand.
 */
#include "ui/database_dialogs/viewer/EditFilterDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "ui/database_dialogs/viewer/FilterBarInput.h"

namespace {

// Compared with the operator combo box's index, which is also stored as the operator, so the list
// must follow the numbering of CompareOp from 0.
constexpr int kInOperator = static_cast<int>(CompareOp::In);
const QString kTitle = QStringLiteral("Edit filter");

QPushButton* IconButton(QWidget* parent, const char* name, const char* icon, const QString& tip) {
    auto* button = Named(new QPushButton(parent), name, tip);
    button->setIcon(QIcon(QStringLiteral(":/VorletBrowser/Resources/") + QLatin1String(icon)));
    return button;
}

}  // namespace

EditFilterDlg::EditFilterDlg(const FilterCondition& start, Pod* pod, const std::vector<ColumnRecord>* columns,
                             const QString& format, QWidget* parent)
    : QDialog(parent), condition(start), pod(pod), columns(columns), dateFormat(format) {
    setObjectName(QStringLiteral("EditFilterDlg"));
    setWindowTitle(kTitle);
    // The caller's format replaces the one in the starting condition, so dates typed here and
    // dates picked from the calendar follow the same format.
    condition.dateFormat = dateFormat.toStdString();
    BuildForm();

    // The later of two records with the condition's column id wins; none: the first.
    int columnIndex = columns && !columns->empty() ? 0 : -1;
    if (columns) {
        for (size_t i = 0; i < columns->size(); ++i) {
            comboBox_filterColumns->addItem(QString::fromStdString((*columns)[i].Name()));
            if ((*columns)[i].Id() == condition.columnId) columnIndex = static_cast<int>(i);
        }
    }
    std::vector<std::pair<CompareOp, std::string>> operators;
    ListFilterOperators(operators);
    // An operator that is not in the list falls back to the first entry, and the slot call further
    // down then writes that entry into the condition.
    int operatorIndex = 0;
    for (size_t i = 0; i < operators.size(); ++i) {
        comboBox_filterOperators->addItem(QString::fromStdString(operators[i].second));
        if (static_cast<int>(operators[i].first) == condition.op) operatorIndex = static_cast<int>(i);
    }

    // Connected only after the filling. The first item added to an empty combo box becomes
    // current, and the slot would then overwrite the condition's column and operator while the
    // loops above still compare against them.
    connect(checkBox_Not, &QCheckBox::stateChanged, this, &EditFilterDlg::OnNotStateChanged);
    connect(comboBox_filterColumns, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &EditFilterDlg::on_actionFilterColumnIndexChanged);
    connect(comboBox_filterOperators, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &EditFilterDlg::on_actionFilterOperatorIndexChanged);
    connect(pushButton_DictionariesLookup, &QPushButton::clicked, this, &EditFilterDlg::OnDictionariesLookupBtnClicked);
    connect(pushButton_Calendar, &QPushButton::clicked, this, &EditFilterDlg::OnCalendarBtnClicked);

    // Applied as if chosen, whether or not the combo boxes' first insertions already chose them.
    comboBox_filterColumns->setCurrentIndex(columnIndex);
    // setCurrentIndex emits nothing when the index is already current, as 0 is after the filling,
    // so the slot is called directly. For another index it runs twice and writes the same values
    // again. With no columns the index is -1 and the slot leaves the condition's column alone.
    on_actionFilterColumnIndexChanged(columnIndex);
    comboBox_filterOperators->setCurrentIndex(operatorIndex);
    on_actionFilterOperatorIndexChanged(operatorIndex);
    const bool negated = condition.negate != 0;
    checkBox_Not->setChecked(negated);
    lineEdit_FilterValue->setText(QString::fromStdString(condition.LiteralText()));
}

void EditFilterDlg::BuildForm() {
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    comboBox_filterColumns = Named(new QComboBox(this), "comboBox_filterColumns",
                                   QStringLiteral("Select column or tag to filter on"));
    comboBox_filterColumns->setMinimumWidth(150);
    checkBox_Not = Named(new QCheckBox(QStringLiteral("Not"), this), "checkBox_Not",
                         QStringLiteral("Negate the condition to the right"));
    comboBox_filterOperators = Named(new QComboBox(this), "comboBox_filterOperators",
                                     QStringLiteral("Specify the operator that will be used to match values"));
    comboBox_filterOperators->setMinimumWidth(150);
    pushButton_DictionariesLookup = IconButton(this, "pushButton_DictionariesLookup", "query.png",
                                               QStringLiteral("For the 'IN' operator, browse for dictionaries"));
    pushButton_DictionariesLookup->setFixedSize(30, 30);
    lineEdit_FilterValue = Named(new QLineEdit(this), "lineEdit_FilterValue",
                                 QStringLiteral("Value(s) to match against.\nFor the 'IN' operator, separate values "
                                                "by a comma."));
    lineEdit_FilterValue->setMinimumWidth(200);
    pushButton_Calendar = IconButton(this, "pushButton_Calendar", "calendar.png",
                                     QStringLiteral("For DateTime values, use a calendar to pick a date and time"));
    row->addWidget(comboBox_filterColumns);
    row->addWidget(checkBox_Not);
    row->addWidget(comboBox_filterOperators);
    row->addWidget(pushButton_DictionariesLookup);
    row->addWidget(lineEdit_FilterValue, 1);
    row->addWidget(pushButton_Calendar);
    layout->addLayout(row);
    layout->addLayout(MakeOkCancelRow(this, true));
    // Both buttons wait for the constructor's slot calls, which enable them if the starting
    // operator is In or the starting column holds DATETIME values.
    pushButton_DictionariesLookup->setEnabled(false);
    pushButton_Calendar->setEnabled(false);
}

// The target is read at the start and written only after OK, so Cancel leaves it untouched. It
// must not be null. Borrowing the column list is enough, since the dialog ends before this call
// returns.
bool EditFilterDlg::Edit(QWidget* parent, FilterCondition* target, Pod* pod, const std::vector<ColumnRecord>& columns,
                         const QString& dateFormat) {
    EditFilterDlg dialog(*target, pod, &columns, dateFormat, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    *target = dialog.Condition();
    return true;
}

// OK and Cancel both end here. Returning without calling the base class keeps the dialog open
// after a refused text, with the user's input still in the field; Cancel skips the reading, so a
// bad text never blocks it.
void EditFilterDlg::done(int result) {
    if (result == QDialog::Accepted &&
        !FilterBar::ReadOperand(this, kTitle, lineEdit_FilterValue->text(), &condition))
        return;
    QDialog::done(result);
}

void EditFilterDlg::OnNotStateChanged(int state) { condition.negate = state == Qt::Checked ? 1 : 0; }

// Rejects -1, which stands for no selection, and any index beyond the list, before the record is
// taken by reference.
void EditFilterDlg::on_actionFilterColumnIndexChanged(int index) {
    if (!columns || index < 0 || index >= static_cast<int>(columns->size())) return;
    const ColumnRecord& column = (*columns)[static_cast<size_t>(index)];
    condition.columnId = column.Id();
    condition.columnName = column.Name();
    pushButton_Calendar->setEnabled(static_cast<DataType>(column.dataType) == DataType::DATETIME);
}

void EditFilterDlg::on_actionFilterOperatorIndexChanged(int index) {
    if (index < 0) return;
    condition.op = static_cast<uint8_t>(index);
    pushButton_DictionariesLookup->setEnabled(index == kInOperator);
}

// Chosen dictionaries are added behind the present text, so they can be mixed with typed values.
// Without a pod the button does nothing.
void EditFilterDlg::OnDictionariesLookupBtnClicked() {
    if (!pod) return;
    FilterBar::AppendItems(lineEdit_FilterValue, FilterBar::ChooseDictionaryItems(pod, this));
}

// Replaces the whole text with the picked moment; cancelling the calendar leaves the text as it
// was.
void EditFilterDlg::OnCalendarBtnClicked() {
    QString text;
    if (FilterBar::PickDateTimeText(dateFormat.toStdString(), this, &text)) lineEdit_FilterValue->setText(text);
}
