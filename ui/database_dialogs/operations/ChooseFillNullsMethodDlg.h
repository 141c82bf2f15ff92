#pragma once
// How the empty cells of a result-set column are filled: with one single value, or by the
// value each row holds in another column, optionally only where that value meets a filter.
// The typed filter value is read strictly in the chosen column's type when another column
// is chosen and on OK (a value that does not read whole is refused with a box and OK keeps
// the dialog open). GUI thread only.

#include <QDialog>
#include <vector>

#include "engine/values/FilterCondition.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TagColumn;

class ChooseFillNullsMethodDlg : public QDialog {
    Q_OBJECT
public:
    // columns: the set's other columns in its column order (borrowed). With none, "values
    // based on values in column:" is disabled.
    explicit ChooseFillNullsMethodDlg(const std::vector<TagColumn*>& columns, QWidget* parent = nullptr);

    void done(int result) override;

    // After an accepted run: the column whose values fill the nulls, null for a single value.
    TagColumn* GetChosenColumn() const { return chosenColumn; }
    // The condition on the chosen column when "With Filter" is checked, else null; owned by
    // the dialog.
    const FilterCondition* GetFilter() const;

private Q_SLOTS:
    void on_radioButton_SingleValue_clicked();
    void on_radioButton_column_clicked();
    void OnFilterStateChanged(int state);
    void OnNotStateChanged(int state);
    void on_actionColumnsIndexChanged(int index);
    void on_actionFilterOperatorIndexChanged(int index);
    void on_actionFilterTextChanged(const QString& text);
    void OnInFilterBtnClicked();

private:
    void BuildForm();
    void SetFilterControlsEnabled(bool on);
    // The filter's column becomes column; the typed value is read again in its type.
    void TakeColumn(TagColumn* column);

    std::vector<TagColumn*> columns;
    TagColumn* chosenColumn = nullptr;
    FilterCondition filter;

    QRadioButton* radioButton_SingleValue = nullptr;
    QRadioButton* radioButton_column = nullptr;
    QComboBox* comboBox_columns = nullptr;
    QCheckBox* checkBox_filter = nullptr;
    QLabel* label_filter = nullptr;
    QCheckBox* checkBox_Not = nullptr;
    QComboBox* comboBox_filterOperators = nullptr;
    QPushButton* InFilterBtn = nullptr;
    QLineEdit* lineEdit_FilterValue = nullptr;
};
