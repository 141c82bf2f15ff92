#pragma once
// How a result pane colours the cells that meet a condition: a colour, background or text,
// and the condition (operator, value or "IN" list, "Not"). Opened for one column or for a
// whole result set; OK turns the condition into rules, one ValuesFilter per column, which
// the caller takes over. The value (and each "IN" item) is read strictly as the column's
// type: OK refuses a text that is no value of the column (of any chosen column of a set)
// with a box naming it and the type, and a set's column it is no value of gets no rule.
// GUI thread only.

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

#include "engine/values/Value.h"
#include "engine/values/ValuesFilter.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TagColumn;
namespace Database {
class DBResultSet;
}

class HighlightDlg : public QDialog {
    Q_OBJECT
public:
    // One column (borrowed; must outlive the dialog).
    HighlightDlg(TagColumn* column, QWidget* parent = nullptr);
    // Every column of the set (borrowed; must outlive the dialog), with the column-type choice.
    HighlightDlg(Database::DBResultSet* resultSet, QWidget* parent = nullptr);

    // Results, read after OK. colour is a Qt::GlobalColor code.
    int colour = 10;
    bool background = true;
    bool disabled = false;

    // The rule at index (borrowed), or null past the end.
    ValuesFilter* GetRule(int index) const;
    int RuleCount() const { return static_cast<int>(rules.size()); }
    // Hands the rules over to the caller; rule i belongs to column position i of a set.
    std::vector<std::unique_ptr<ValuesFilter>> TakeRules() { return std::move(rules); }
    // 2 "Numbers only", 1 "Strings only", else 0.
    int GetColumnTypes() const;

    void done(int result) override;

public Q_SLOTS:
    void OnDisableClicked();

private:
    explicit HighlightDlg(QWidget* parent);
    void BuildForm();
    // A rule of one value, with the operator and "Not".
    std::unique_ptr<ValuesFilter> OneValueRule(Value value, CompareOp op) const;
    // A rule holding every item of the list that reads as type, as an "IN" value; null
    // when none does.
    static std::unique_ptr<ValuesFilter> ListRule(const std::vector<std::string>& items, DataType type);
    // The type of the set's column at position; STRING when the set lacks it.
    DataType TypeAt(uint16_t position) const;
    // Whether the column-type choice takes columns of the type.
    bool Admits(DataType type) const;
    // Whether text reads as the type of a column of the set that the choice takes (true
    // when it takes none); else *refusal names the text and the first such type.
    bool ReadsInSomeColumn(const std::string& text, QString* refusal) const;
    // The rules of the condition; false, with *refusal naming the text and the type, when
    // the text is no value of the column (of any chosen column of a set).
    bool MakeRules(QString* refusal);

    TagColumn* column = nullptr;
    Database::DBResultSet* resultSet = nullptr;
    std::vector<std::unique_ptr<ValuesFilter>> rules;

    QCheckBox* checkBox_Not = nullptr;
    QComboBox* comboBox_WhereComparison = nullptr;
    QLineEdit* lineEdit_WhereValue = nullptr;
    QButtonGroup* colours = nullptr;
    QRadioButton* radioButton_background = nullptr;
    QRadioButton* radioButton_text = nullptr;
    QGroupBox* groupBox_columnTypes = nullptr;
    QRadioButton* radioButton_allValues = nullptr;
    QRadioButton* radioButton_stringsOnly = nullptr;
    QRadioButton* radioButton_numbersOnly = nullptr;
    QPushButton* pushButton_disable = nullptr;
};
