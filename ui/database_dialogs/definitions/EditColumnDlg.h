#pragma once
// Defines one column: name, data type, formula (FORMULA columns), default value, constraint
// bits and dictionary; and, when the caller allows it, where a new column's values come
// from (another column, optionally only for the rows meeting one WHERE condition). It only
// collects: the pod is read to name and check the dictionary. GUI thread only.
//
// After an accepted run the caller reads GetColumnRecord() (an edited or new column's
// record; its number is never changed here) or GetNewColumnSpec() (the request to add a
// column: the full name, the type and constraint bits, the source column and condition).

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/values/ColumnRecord.h"
#include "engine/values/VorletId.h"

class Pod;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class EditColumnDlg : public QDialog {
    Q_OBJECT
public:
    // columns: (identifier bits, name) of every column of the table, definition or result
    // set, in order; the WHERE value is read in the type its column's bits carry.
    // numericColumns: the numbers offered to formulas. dataTypeNames: the type list, in the
    // caller's order. The pod is borrowed and may be null (no dictionary can then be found).
    EditColumnDlg(Pod* pod, const std::vector<std::pair<ColumnId, QString>>& columns,
                  const std::vector<int32_t>& numericColumns, const QStringList& dataTypeNames,
                  const ColumnRecord& record, bool editing, bool copyingAllowed, QWidget* parent = nullptr);

    // OK checks the fields and stays open, both results unchanged, on the first refusal.
    void done(int result) override;

    const ColumnRecord& GetColumnRecord() const { return columnRecord; }
    const NewColumnSpec& GetNewColumnSpec() const { return newColumnSpec; }

public Q_SLOTS:
    void OnCopyDataClicked(bool checked);
    void OnDictionaryChecked(bool on);
    void OnWhereChanged(int state);
    void on_actionTypeChanged();
    void on_pushButton_addColumn_clicked();
    void on_pushButton_findDictionary_clicked();

private:
    void BuildForm();
    QGroupBox* BuildAttributes();
    QGroupBox* BuildCopyData();
    QGroupBox* BuildConstraints();
    void FillFromRecord(bool editing);
    void FillColumnLists(const std::vector<std::pair<ColumnId, QString>>& columns,
                         const std::vector<int32_t>& numericColumns);
    void SetConstraintBoxes(uint8_t bits);
    void ShowDictionaryName();
    void SetWhereControlsEnabled(bool on);
    DataType ChosenType() const;
    // False at the first check that fails, after showing its box.
    bool CheckFields();
    bool CheckDictionary();
    bool ReadWhereCondition(FilterCondition* out);
    uint8_t ConstraintBits() const;
    void StoreResults(const FilterCondition& condition);

    Pod* pod = nullptr;
    ColumnRecord columnRecord;
    NewColumnSpec newColumnSpec{ColumnRecord(), std::string()};
    VorletID dictionaryId = 0;

    QLineEdit* columnNameLineEdit = nullptr;
    QComboBox* comboBox_dataTypes = nullptr;
    QLabel* label_formula = nullptr;
    QLineEdit* lineEdit_formula = nullptr;
    QComboBox* comboBox_formulaColumn = nullptr;
    QPushButton* pushButton_addColumn = nullptr;
    QGroupBox* groupBox_copyData = nullptr;
    QComboBox* comboBox_sourceColumn = nullptr;
    QCheckBox* checkBox_Where = nullptr;
    QComboBox* comboBox_WhereColumn = nullptr;
    QCheckBox* checkBox_Not = nullptr;
    QComboBox* comboBox_CompareOp = nullptr;
    QLineEdit* lineEdit_WhereValue = nullptr;
    QCheckBox* checkBox_primaryKey = nullptr;
    QCheckBox* checkBox_notNull = nullptr;
    QCheckBox* checkBox_unique = nullptr;
    QCheckBox* checkBox_check = nullptr;
    QCheckBox* checkBox_foreignKey = nullptr;
    QCheckBox* checkBox_dictionary = nullptr;
    QLineEdit* lineEdit_dictionaryName = nullptr;
    QPushButton* pushButton_findDictionary = nullptr;
    QLineEdit* lineEdit_defaultValue = nullptr;
};
