#pragma once
// The dialog that chooses one value transformation for one column of a result set: its
// operands, an optional condition picking the values to transform, and whether the results
// go into a new column. It fills a TransformationSpec for its caller, which hands it to
// DBResultSet::TransformColumn; it changes no stored data itself. GUI thread only.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include "engine/values/Transformation.h"
#include "engine/values/TransformationSpec.h"
#include "engine/values/VorletId.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;
class Value;

class TransformColumnDlg : public QDialog {
    Q_OBJECT

public:
    using SubstitutionTables = std::vector<std::pair<VorletID, std::string>>;

    // columnNames, columnValues and resultValues are borrowed and must outlive the dialog:
    // the names the new column must differ from, every unique value of the table column and
    // the unique values within the result set (the peek lists show them). basicOnly offers
    // the 13 transformations without operands, otherwise those and the 20 with operands.
    TransformColumnDlg(const QString& columnName, const QStringList& columnNames,
                       const std::vector<Value*>& columnValues, const std::vector<Value*>& resultValues,
                       bool basicOnly, const SubstitutionTables& substitutionTables,
                       const QString& dateTimeFormat, QWidget* parent = nullptr);
    ~TransformColumnDlg() override;

    // After exec() returned Accepted: the record made afresh from the inputs. The source
    // columns, target type and date format are the caller's to set.
    void GetTransformationSpec(TransformationSpec& out) const;
    // "All unique column values in the table" is checked: the caller transforms the whole
    // table column instead of the result set's values.
    bool AllColumnValues() const;

    // On Accepted, checks the new column's name and that every text fits its field; a
    // refusal shows a box and keeps the dialog open.
    void done(int result) override;

private Q_SLOTS:
    void on_actionTransformIndexChanged(int index);
    void on_pushButton_peekColumnValues_clicked();
    void on_pushButton_peekResultValues_clicked();
    void OnNewColumnStateChanged(int state);
    void OnConditionStateChanged(int state);

private:
    void BuildForm();
    void BuildApplyOptions(QVBoxLayout* layout);
    void BuildOperands(QVBoxLayout* layout);
    void BuildCondition(QVBoxLayout* layout);
    void BuildNewColumn(QVBoxLayout* layout);
    void Peek(const std::vector<Value*>& values);
    bool CheckNewColumnName();
    bool CheckTexts();

    const QStringList& columnNames_;
    const std::vector<Value*>& columnValues_;
    const std::vector<Value*>& resultValues_;
    QString dateTimeFormat_;

    QGroupBox* groupBox_applyOptions = nullptr;
    QRadioButton* radioButton_onlyResultValues = nullptr;
    QLabel* label_resultValueCount = nullptr;
    QRadioButton* radioButton_allColumnValues = nullptr;
    QLabel* label_columnValueCount = nullptr;
    QComboBox* comboBox_transformations = nullptr;
    QLabel* label_Count = nullptr;
    QSpinBox* spinBox_Count = nullptr;
    QLabel* label_Info1 = nullptr;
    QLineEdit* lineEdit1 = nullptr;
    QLabel* label_Info2 = nullptr;
    QLineEdit* lineEdit2 = nullptr;
    QComboBox* comboBox_substitutionTables = nullptr;
    QCheckBox* checkBox_condition = nullptr;
    QCheckBox* checkBox_not = nullptr;
    QComboBox* comboBox_WhereCondition = nullptr;
    QLineEdit* lineEdit_value = nullptr;
    QCheckBox* checkBox_createNewColumn = nullptr;
    QLabel* label_columnName = nullptr;
    QLineEdit* lineEdit_newColumnName = nullptr;
    QCheckBox* checkBox_addColumnToTable = nullptr;
    QGroupBox* groupBox_transferOptions = nullptr;
    QRadioButton* radioButton_Transfer = nullptr;
    QRadioButton* radioButton_Null = nullptr;
    QRadioButton* radioButton_Replace = nullptr;
    QLineEdit* lineEdit_replaceValue = nullptr;
};
