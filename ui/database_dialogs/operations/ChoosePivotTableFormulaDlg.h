#pragma once
// What each cell of a pivot holds: a count of values, the sum of the pivoted column, or the
// sum of another numeric column. GUI thread only.

#include <QDialog>
#include <map>

#include "engine/values/ColumnRecord.h"

class QComboBox;
class QRadioButton;

class ChoosePivotTableFormulaDlg : public QDialog {
    Q_OBJECT
public:
    // columns: the numeric columns that may be summed instead, by column number. "Sum values
    // in other column:" is disabled while there are none, so formula 2 always names one.
    ChoosePivotTableFormulaDlg(const QString& title, const std::map<int, ColumnChoice>& columns,
                               bool pivotedIsNumeric, QWidget* parent = nullptr);

    void done(int result) override;

    // Read after an accepted run: 0 count, 1 sum, 2 sum of sumColumn.
    int formula = 0;
    int sumColumn = 0;

private Q_SLOTS:
    void OnSumOtherToggled(bool on);

private:
    QRadioButton* radioButton_count = nullptr;
    QRadioButton* radioButton_sum = nullptr;
    QRadioButton* radioButton_sumOther = nullptr;
    QComboBox* comboBox_columnToSum = nullptr;
};
