/*
 * Builds the highlight form and, on OK, turns the single typed condition into filter rules for the
 * cells to colour. Both public constructors delegate to the private one, which builds the
 * controls, and then record either a column or a result set; which of the two is set steers the
 * rest. OK arrives in done(), where MakeRules reads the text in the column's type, or in the types
 * of the set's columns, and fills rules. A refused text keeps the dialog open; otherwise the
 * colour settings are copied into the public fields and the caller takes the rules.
 */
#include "ui/database_dialogs/viewer/HighlightDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/TypedValue.h"
#include "engine/database/DBResultSet.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/Value.h"

namespace {

// The code doubles as the button's id in the QButtonGroup, so checkedId() yields the colour
// directly: choosing Yellow gives 12. Codes must therefore stay distinct, while the table's order
// only decides the order on screen.
struct ColourChoice {
    const char* objectName;
    const char* text;
    int code;  // Qt::GlobalColor
};
constexpr ColourChoice kColours[] = {
    {"radioButton_Red", "Red", 7},         {"radioButton_Green", "Green", 8},
    {"radioButton_Blue", "Blue", 9},       {"radioButton_Yellow", "Yellow", 12},
    {"radioButton_Cyan", "Cyan", 10},      {"radioButton_Magenta", "Magenta", 11},
    {"radioButton_Gray", "Gray", 5},
};
// Must be one of the codes in the table above; otherwise no button starts checked and checkedId()
// could answer -1.
constexpr int kCyan = 10;

}  // namespace

HighlightDlg::HighlightDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HighlightDlg"));
    setWindowTitle(QStringLiteral("Highlight Column"));
    resize(600, 400);
    BuildForm();
}

// The delegated constructor has already built the form, so the group box exists by the time it is
// hidden. A null column is tolerated: the title then lacks a name, and MakeRules reads the text as
// STRING.
HighlightDlg::HighlightDlg(TagColumn* column, QWidget* parent) : HighlightDlg(parent) {
    this->column = column;
    setWindowTitle(QStringLiteral("Highlight values in column %1")
                       .arg(column ? QString::fromStdString(column->Name()) : QString()));
    groupBox_columnTypes->hide();
}

// A null set leaves both pointers null, and MakeRules then takes its one-column path with the type
// STRING.
HighlightDlg::HighlightDlg(Database::DBResultSet* resultSet, QWidget* parent) : HighlightDlg(parent) {
    this->resultSet = resultSet;
    setWindowTitle(QStringLiteral("Highlight values in result set %1")
                       .arg(resultSet ? QString::fromStdString(resultSet->Name()) : QString()));
    radioButton_allValues->setChecked(true);
}

void HighlightDlg::BuildForm() {
    auto* layout = new QVBoxLayout(this);
    auto* conditionRow = new QHBoxLayout();
    auto* label = Named(new QLabel(QStringLiteral("Condition:"), this), "label",
                        QStringLiteral("Specify a condition to match against when highlighting"));
    checkBox_Not = Named(new QCheckBox(QStringLiteral("Not"), this), "checkBox_Not");
    comboBox_WhereComparison = Named(new QComboBox(this), "comboBox_WhereComparison");
    std::vector<std::pair<CompareOp, std::string>> operators;
    ListFilterOperators(operators);
    // Only the names go into the box. MakeRules maps the chosen name back with
    // FilterOperatorByName, so the entries must stay exactly as ListFilterOperators gave them.
    for (const auto& entry : operators) comboBox_WhereComparison->addItem(QString::fromStdString(entry.second));
    lineEdit_WhereValue = Named(new QLineEdit(this), "lineEdit_WhereValue");
    conditionRow->addWidget(label);
    conditionRow->addWidget(checkBox_Not);
    conditionRow->addWidget(comboBox_WhereComparison);
    conditionRow->addWidget(lineEdit_WhereValue, 1);
    layout->addLayout(conditionRow);

    auto* groups = new QHBoxLayout();
    auto* groupBox_colors = Named(new QGroupBox(QStringLiteral("Highlight color"), this), "groupBox_colors",
                                  QStringLiteral("Specify what color to highlight the matching text"));
    auto* colourLayout = new QVBoxLayout(groupBox_colors);
    colours = new QButtonGroup(this);
    for (const ColourChoice& choice : kColours) {
        auto* button = Named(new QRadioButton(QLatin1String(choice.text), groupBox_colors), choice.objectName);
        colours->addButton(button, choice.code);
        colourLayout->addWidget(button);
        if (choice.code == kCyan) button->setChecked(true);
    }
    groups->addWidget(groupBox_colors);

    // Radio buttons exclude each other among siblings of one parent, so a group box of its own
    // keeps this choice independent of the column types.
    auto* groupBox_type = Named(new QGroupBox(QStringLiteral("Highlight Type"), this), "groupBox_type",
                                QStringLiteral("Specify how to highlight the text"));
    auto* typeLayout = new QVBoxLayout(groupBox_type);
    radioButton_background = Named(new QRadioButton(QStringLiteral("Background"), groupBox_type), "radioButton_background");
    radioButton_text = Named(new QRadioButton(QStringLiteral("Text"), groupBox_type), "radioButton_text");
    radioButton_background->setChecked(true);
    typeLayout->addWidget(radioButton_background);
    typeLayout->addWidget(radioButton_text);
    groups->addWidget(groupBox_type);

    groupBox_columnTypes = Named(new QGroupBox(QStringLiteral("Column Types"), this), "groupBox_columnTypes",
                                 QStringLiteral("Only apply the highlighting to columns of a certain data type"));
    auto* columnTypesLayout = new QVBoxLayout(groupBox_columnTypes);
    radioButton_allValues = Named(new QRadioButton(QStringLiteral("All"), groupBox_columnTypes), "radioButton_allValues");
    radioButton_stringsOnly =
        Named(new QRadioButton(QStringLiteral("Strings only"), groupBox_columnTypes), "radioButton_stringsOnly");
    radioButton_numbersOnly =
        Named(new QRadioButton(QStringLiteral("Numbers only"), groupBox_columnTypes), "radioButton_numbersOnly");
    columnTypesLayout->addWidget(radioButton_allValues);
    columnTypesLayout->addWidget(radioButton_stringsOnly);
    columnTypesLayout->addWidget(radioButton_numbersOnly);
    groups->addWidget(groupBox_columnTypes);
    layout->addLayout(groups);

    auto* buttons = MakeOkCancelRow(this, true);
    pushButton_disable = Named(new QPushButton(QStringLiteral("Disable"), this), "pushButton_disable");
    buttons->insertWidget(0, pushButton_disable);
    layout->addLayout(buttons);
    connect(pushButton_disable, &QPushButton::clicked, this, &HighlightDlg::OnDisableClicked);
}

// The slot itself only sets the flag and does not close the dialog; done() consults it on OK.
void HighlightDlg::OnDisableClicked() { disabled = true; }

// Null has two meanings: the index is outside the list, or the column at that position has no rule
// because the condition could not be read in its type.
ValuesFilter* HighlightDlg::GetRule(int index) const {
    if (index < 0 || index >= static_cast<int>(rules.size())) return nullptr;
    return rules[static_cast<size_t>(index)].get();
}

// With no button checked, as in the one-column form, the answer is 0, the same as for "All".
int HighlightDlg::GetColumnTypes() const {
    if (radioButton_numbersOnly->isChecked()) return 2;
    if (radioButton_stringsOnly->isChecked()) return 1;
    return 0;
}

std::unique_ptr<ValuesFilter> HighlightDlg::OneValueRule(Value value, CompareOp op) const {
    value.SetOp(op);
    value.SetNegate(checkBox_Not->isChecked());
    auto rule = std::make_unique<ValuesFilter>();
    // The pattern step below works on the value the rule holds, so it has to come after this call.
    rule->AddValue(value);
    // A pattern is compiled once here, not in a paint event; one that does not compile or is
    // refused matches nothing.
    if (op == CompareOp::MatchRegex) rule->Values().front()->PrecompilePattern();
    return rule;
}

std::unique_ptr<ValuesFilter> HighlightDlg::ListRule(const std::vector<std::string>& items, DataType type) {
    auto rule = std::make_unique<ValuesFilter>();
    for (const std::string& item : items) {
        // Items are values of the column's type, so "5,7" finds 5 and 7 in a number column;
        // an item that is no such value could match no cell and is left out.
        Value value;
        QString refusal;
        // The refusal text is dropped. Over a set, "5,abc" leaves a number column with the item 5
        // alone; for a single column MakeRules has already tried every item, so nothing is
        // skipped.
        if (!Ui::ReadTypedValue(QString::fromStdString(item), type, &value, &refusal)) continue;
        // A text item matches ignoring case, as "IN" compares texts; other types by equality.
        value.SetOp(type == DataType::STRING ? CompareOp::In : CompareOp::Equals);
        rule->AddValue(value);
    }
    // An empty list would match every cell: a column no item reads in colours none.
    if (rule->Values().empty()) return nullptr;
    return rule;
}

// Needs a non-null resultSet, which holds because only the set branch of MakeRules and
// ReadsInSomeColumn come here. The position is first turned into a column number, the key
// FindColumn takes.
DataType HighlightDlg::TypeAt(uint16_t position) const {
    TagColumn* found = resultSet->FindColumn(resultSet->GetColumnNumber(position));
    return found ? found->ValueType() : DataType::STRING;
}

// Used only to decide on refusals. MakeRules builds a set's rules without asking it, so a column
// outside the choice can still have a rule; GetColumnTypes() tells the caller what was chosen.
bool HighlightDlg::Admits(DataType type) const {
    switch (GetColumnTypes()) {
        case 1: return type == DataType::STRING;
        case 2: return IsNumericType(type);
        default: return true;
    }
}

// One column that reads the text is enough, and the search stops there. Under "Numbers only" the
// STRING columns are passed over, so a text that only they could hold is refused.
bool HighlightDlg::ReadsInSomeColumn(const std::string& text, QString* refusal) const {
    bool admitted = false;
    QString first;
    Value value;
    for (uint16_t position = 0; position < resultSet->ColumnCount(); ++position) {
        const DataType type = TypeAt(position);
        if (!Admits(type)) continue;
        admitted = true;
        QString why;
        if (Ui::ReadTypedValue(QString::fromStdString(text), type, &value, &why)) return true;
        // Later columns do not overwrite the message, so the box names the type of the first
        // chosen column.
        if (first.isEmpty()) first = why;
    }
    if (!admitted) return true;  // nothing to colour, nothing to refuse
    *refusal = first;
    return false;
}

// Each refusal returns before the first push_back, so false means this call added no rules. An
// empty text is accepted and gives an empty list, not a list of nulls. Otherwise a single column
// gives one entry and a set gives one entry per column position.
bool HighlightDlg::MakeRules(QString* refusal) {
    const std::string text = lineEdit_WhereValue->text().toStdString();
    if (text.empty()) return true;
    const CompareOp op = FilterOperatorByName(comboBox_WhereComparison->currentText().toStdString());
    if (!resultSet) {
        const DataType type = column ? column->ValueType() : DataType::STRING;
        if (op == CompareOp::In) {
            const std::vector<std::string> items = SplitUniqueList(text);
            Value value;
            // A trial pass whose values are thrown away: one unreadable item refuses the whole
            // list here, where ListRule would silently skip it.
            for (const std::string& item : items) {
                if (!Ui::ReadTypedValue(QString::fromStdString(item), type, &value, refusal)) return false;
            }
            rules.push_back(ListRule(items, type));
            return true;
        }
        Value value;
        if (!Ui::ReadTypedValue(QString::fromStdString(text), type, &value, refusal)) return false;
        rules.push_back(OneValueRule(std::move(value), op));
        return true;
    }
    // Over a whole set the text is read in each column's type: a column it is no value of
    // gets no rule and colours nothing. A text (or an "IN" item) that no chosen column
    // reads is refused.
    if (op == CompareOp::In) {
        const std::vector<std::string> items = SplitUniqueList(text);
        // Items are tested one at a time, so different columns may account for different items:
        // "5,abc" passes when a number column reads 5 and a text column reads abc.
        for (const std::string& item : items) {
            if (!ReadsInSomeColumn(item, refusal)) return false;
        }
        for (uint16_t position = 0; position < resultSet->ColumnCount(); ++position)
            rules.push_back(ListRule(items, TypeAt(position)));
        return true;
    }
    if (!ReadsInSomeColumn(text, refusal)) return false;
    // Every position gets its rule, so rule i stays the rule of column position i.
    for (uint16_t position = 0; position < resultSet->ColumnCount(); ++position) {
        Value value;
        QString why;
        // Whether to refuse was settled above, so a failure here only leaves this column
        // uncoloured and its message is dropped.
        if (Ui::ReadTypedValue(QString::fromStdString(text), TypeAt(position), &value, &why)) {
            rules.push_back(OneValueRule(std::move(value), op));
        } else {
            rules.push_back(nullptr);
        }
    }
    return true;
}

void HighlightDlg::done(int result) {
    if (result == QDialog::Accepted) {
        // Without this, a dialog accepted a second time would append to the earlier rules, and
        // rule i would no longer belong to column position i.
        rules.clear();
        // MakeRules is the left operand below, so it runs even when disabled is set; the flag only
        // suppresses the refusal. A disabled dialog can therefore close with rules in the list,
        // and the caller has to look at disabled itself.
        QString refusal;
        // A disabled highlight needs no condition: what the box holds then is not read.
        if (!MakeRules(&refusal) && !disabled) {
            rules.clear();
            Ui::ShowTypedValueRefusal(this, QStringLiteral("Highlight"), refusal);
            // Leaving without QDialog::done keeps the dialog open, with the text still there to
            // correct.
            return;
        }
        colour = colours->checkedId();
        background = radioButton_background->isChecked();
    }
    QDialog::done(result);
}
