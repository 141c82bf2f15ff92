#pragma once
// Edits one filter condition over a list of columns (or tags described as column records):
// the column, "Not", the operator and the value text, with a dictionary lookup for "IN" and a
// calendar for DATETIME columns. The dialog edits its own copy; the caller takes it after OK.
// OK reads the value text strictly and refuses a text that does not read as the column's
// type or does not fit the condition. GUI thread only.

#include <QDialog>
#include <QString>
#include <vector>

#include "engine/values/ColumnRecord.h"
#include "engine/values/FilterCondition.h"

class Pod;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class EditFilterDlg : public QDialog {
    Q_OBJECT
public:
    // pod (may be null) serves the dictionary lookup; columns is borrowed and must outlive
    // the dialog.
    EditFilterDlg(const FilterCondition& condition, Pod* pod, const std::vector<ColumnRecord>* columns,
                  const QString& dateFormat, QWidget* parent = nullptr);

    // The edited condition: the caller's copy until OK, then the user's choice.
    const FilterCondition& Condition() const { return condition; }

    // Modal: on OK *condition becomes the edited one and the answer is true.
    static bool Edit(QWidget* parent, FilterCondition* condition, Pod* pod, const std::vector<ColumnRecord>& columns,
                     const QString& dateFormat);

    void done(int result) override;

public Q_SLOTS:
    void OnNotStateChanged(int state);
    void on_actionFilterColumnIndexChanged(int index);
    void on_actionFilterOperatorIndexChanged(int index);
    void OnDictionariesLookupBtnClicked();
    void OnCalendarBtnClicked();

private:
    void BuildForm();

    FilterCondition condition;
    Pod* pod = nullptr;
    const std::vector<ColumnRecord>* columns = nullptr;
    QString dateFormat;

    QComboBox* comboBox_filterColumns = nullptr;
    QCheckBox* checkBox_Not = nullptr;
    QComboBox* comboBox_filterOperators = nullptr;
    QPushButton* pushButton_DictionariesLookup = nullptr;
    QLineEdit* lineEdit_FilterValue = nullptr;
    QPushButton* pushButton_Calendar = nullptr;
};
