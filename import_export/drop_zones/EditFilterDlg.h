#pragma once
// Stand-in for the filter-condition editor of the database dialogs, with its constructor
// and result: a column or tag from the given list, NOT, and a value typed as text, compared
// for equality. The real dialog replaces this file.

#include <QDialog>
#include <QString>
#include <vector>

#include "engine/values/ColumnRecord.h"
#include "engine/values/FilterCondition.h"

class Pod;
class QCheckBox;
class QComboBox;
class QLineEdit;

class EditFilterDlg : public QDialog {
    Q_OBJECT
public:
    // Edits a copy of condition; pod is borrowed (may be null).
    EditFilterDlg(const FilterCondition& condition, Pod* pod, std::vector<ColumnRecord> columns,
                  const QString& dateFormat, QWidget* parent = nullptr);

    // After OK: the user's choice.
    const FilterCondition& Condition() const { return condition; }

    void done(int result) override;

private:
    FilterCondition condition;
    std::vector<ColumnRecord> columns;
    QString dateFormat;
    QComboBox* comboBox_Column = nullptr;
    QCheckBox* checkBox_Not = nullptr;
    QLineEdit* lineEdit_Value = nullptr;
};
