#pragma once
// Sum, Average, Minimum and Maximum of number values: a list of values, the selected cells of
// a result-set column, or a whole column. Each formula is computed when its choice is
// clicked; an integer sum that does not fit shows "overflow"; a whole column or a selected
// cell that could not be read leaves the formula's field empty after a box that says why.
// GUI thread only.

#include <QDialog>
#include <cstdint>
#include <vector>

#include "engine/values/Value.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
struct NumberFormat;
namespace Database {
class DBResultSet;
}

class FormulaDlg : public QDialog {
    Q_OBJECT
public:
    // List form: values (at least one, borrowed while the dialog lives) of the first value's
    // type; format may be null. Shows the sum at once.
    FormulaDlg(const QString& title, const std::vector<Value*>& values, const NumberFormat* format,
               QWidget* parent = nullptr);
    // Result-set form: column of resultSet (borrowed while the dialog lives). selectedRows:
    // the set positions of the selected cells' rows, or null for the whole column. Shows the
    // sum at once.
    FormulaDlg(const QString& title, Database::DBResultSet* resultSet, int column, DataType type,
               const std::vector<uint32_t>* selectedRows, const NumberFormat* format, QWidget* parent = nullptr);

    bool KeepUpdated() const;

public Q_SLOTS:
    void on_radioButton_Sum_clicked();
    void on_radioButton_Average_clicked();
    void on_radioButton_Minimum_clicked();
    void on_radioButton_Maximum_clicked();

private:
    void BuildForm(const QString& title);
    // Computes formula and writes it in its field; a type without a starting value leaves
    // the field as it was.
    void Apply(int formula);
    // False, after the box that says why, when the column could not be read.
    bool ComputeWholeColumn(int formula, QString* text);
    // Empty, after the box that says why, when a selected cell could not be read.
    QString ComputeGathered(int formula);
    bool GatherValues(std::vector<std::unique_ptr<Value>>* owned, std::vector<const Value*>* values);

    const NumberFormat* format = nullptr;
    int formula = 0;
    Database::DBResultSet* resultSet = nullptr;
    int column = 0;
    DataType type = DataType::UNKNOWN;
    bool wholeColumn = false;
    std::vector<uint32_t> selectedRows;
    std::vector<Value*> values;

    QRadioButton* radios[4] = {};
    QLineEdit* fields[4] = {};
    QCheckBox* checkBox_ApplyToFormulaBar = nullptr;
};
