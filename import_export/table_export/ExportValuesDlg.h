#pragma once
// "Export Values": what a values view writes when its listed values go to a file or the
// clipboard. The dialog only collects the choice; the view reads it after exec.

#include <QDialog>
#include <QString>
#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class ExportValuesDlg : public QDialog {
    Q_OBJECT
public:
    // numeric: the listed values are of a numeric type (number formatting is offered).
    explicit ExportValuesDlg(bool numeric, QWidget* parent = nullptr);

    // Accepted with splitting checked: the row count must be a positive number, else a
    // warning titled "Export to File" and the dialog stays open.
    void done(int result) override;

    // 0 values only, 1 values and their reference counts, 2 all rows containing the values.
    int GetExportKind() const;
    bool FormatNumbers() const;
    bool IsSplit() const;
    QString MaxRowsText() const;
    // -1 when not split, else the number in the max-rows field (checked by an accepted exec).
    int64_t MaxRowsPerFile() const;

private Q_SLOTS:
    void on_radioButton_rowsWithValues_toggled(bool checked);

private:
    QCheckBox* checkBox_formatNumbers;
    QRadioButton* radioButton_valuesOnly;
    QRadioButton* radioButton_valuesAndCount;
    QRadioButton* radioButton_rowsWithValues;
    QLabel* label_spacer1;
    QCheckBox* checkBox_separateFiles;
    QLabel* label_spacer2;
    QCheckBox* checkBox_combineOthers;
    QGroupBox* groupBox_splitFiles;
    QLabel* label;
    QLineEdit* lineEdit_maxRows;
};
