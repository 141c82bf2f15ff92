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
#include "engine/database/DBResultSet.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/Value.h"
#include "engine/values/ValueReader.h"

namespace {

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
constexpr int kCyan = 10;

}  // namespace

HighlightDlg::HighlightDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HighlightDlg"));
    setWindowTitle(QStringLiteral("Highlight Column"));
    resize(600, 400);
    BuildForm();
}

HighlightDlg::HighlightDlg(TagColumn* column, QWidget* parent) : HighlightDlg(parent) {
    this->column = column;
    setWindowTitle(QStringLiteral("Highlight values in column %1")
                       .arg(column ? QString::fromStdString(column->Name()) : QString()));
    groupBox_columnTypes->hide();
}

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

void HighlightDlg::OnDisableClicked() { disabled = true; }

ValuesFilter* HighlightDlg::GetRule(int index) const {
    if (index < 0 || index >= static_cast<int>(rules.size())) return nullptr;
    return rules[static_cast<size_t>(index)].get();
}

int HighlightDlg::GetColumnTypes() const {
    if (radioButton_numbersOnly->isChecked()) return 2;
    if (radioButton_stringsOnly->isChecked()) return 1;
    return 0;
}

std::unique_ptr<ValuesFilter> HighlightDlg::OneValueRule(const std::string& text, DataType type, CompareOp op) const {
    Value value = Value::FromText(text, type, op);
    value.SetNegate(checkBox_Not->isChecked());
    auto rule = std::make_unique<ValuesFilter>();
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
        std::string reason;
        if (!ReadValueText(item, type, FilterCondition::kDefaultDateFormat, &value, &reason)) continue;
        // A text item matches ignoring case, as "IN" compares texts; other types by equality.
        value.SetOp(type == DataType::STRING ? CompareOp::In : CompareOp::Equals);
        rule->AddValue(value);
    }
    return rule;
}

DataType HighlightDlg::TypeAt(uint16_t position) const {
    TagColumn* found = resultSet->FindColumn(resultSet->GetColumnNumber(position));
    return found ? found->ValueType() : DataType::STRING;
}

void HighlightDlg::MakeRules() {
    const std::string text = lineEdit_WhereValue->text().toStdString();
    if (text.empty()) return;
    const CompareOp op = FilterOperatorByName(comboBox_WhereComparison->currentText().toStdString());
    if (op == CompareOp::In) {
        const std::vector<std::string> items = SplitUniqueList(text);
        if (!resultSet) {
            rules.push_back(ListRule(items, column ? column->ValueType() : DataType::STRING));
            return;
        }
        for (uint16_t position = 0; position < resultSet->ColumnCount(); ++position)
            rules.push_back(ListRule(items, TypeAt(position)));
        return;
    }
    if (!resultSet) {
        rules.push_back(OneValueRule(text, column ? column->ValueType() : DataType::STRING, op));
        return;
    }
    // Every position gets its rule, so rule i stays the rule of column position i.
    for (uint16_t position = 0; position < resultSet->ColumnCount(); ++position)
        rules.push_back(OneValueRule(text, TypeAt(position), op));
}

void HighlightDlg::done(int result) {
    if (result == QDialog::Accepted) {
        colour = colours->checkedId();
        background = radioButton_background->isChecked();
        rules.clear();
        MakeRules();
    }
    QDialog::done(result);
}
