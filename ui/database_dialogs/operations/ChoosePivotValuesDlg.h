#pragma once
// Which unique values of a column take part in a pivot: all of them (up to the caller's
// default count), the first or last n in value order, or the n held by the most or fewest
// rows. GUI thread only.

#include <QDialog>
#include <memory>
#include <vector>

class QRadioButton;
class QSpinBox;
class Value;

class ChoosePivotValuesDlg : public QDialog {
    Q_OBJECT
public:
    enum Mode : int { AllValues = 0, FirstValues = 1, LastValues = 2, MostValues = 3, LeastValues = 4, Custom = 5 };

    // values: the column's unique values, each carrying the keys of the rows holding it; the
    // dialog reads them (and keeps pointers) until GetPivotValues. defaultCount above the
    // number of values is lowered to it.
    ChoosePivotValuesDlg(const QString& columnName, const std::vector<std::unique_ptr<Value>>& values,
                         int defaultCount, QWidget* parent = nullptr);

    // After an accepted run, once: *values (the list given to the constructor) becomes the
    // chosen values in the mode's order; the values left out are freed.
    void GetPivotValues(std::vector<std::unique_ptr<Value>>* values);

    int GetMode() const { return mode; }
    int GetCount() const { return count; }

    void done(int result) override;

private Q_SLOTS:
    void on_radioButton_firstValues_toggled(bool on);
    void on_radioButton_lastValues_toggled(bool on);
    void on_radioButton_mostValues_toggled(bool on);
    void on_radioButton_leastValues_toggled(bool on);
    void on_radioButton_custom_toggled(bool on);
    void CustomButtonClicked();

private:
    void BuildForm(const QString& firstText);

    std::vector<Value*> values;
    int mode = AllValues;
    int count = 0;
    int defaultCount = 0;

    QRadioButton* radioButton_allValues = nullptr;
    QRadioButton* radioButton_firstValues = nullptr;
    QRadioButton* radioButton_lastValues = nullptr;
    QRadioButton* radioButton_mostValues = nullptr;
    QRadioButton* radioButton_leastValues = nullptr;
    QRadioButton* radioButton_custom = nullptr;
    QSpinBox* spinBox_firstValues = nullptr;
    QSpinBox* spinBox_lastValues = nullptr;
    QSpinBox* spinBox_mostValues = nullptr;
    QSpinBox* spinBox_leastValues = nullptr;
};
