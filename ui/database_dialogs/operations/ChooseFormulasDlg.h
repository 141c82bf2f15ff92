#pragma once
// Which of SUM, AVG, MIN and MAX a formula table shows. GUI thread only.

#include <QDialog>

#include "ui/database_dialogs/operations/FormulaGroupTable.h"

class QCheckBox;

class ChooseFormulasDlg : public QDialog {
    Q_OBJECT
public:
    explicit ChooseFormulasDlg(QWidget* parent = nullptr);

    // The ticked boxes (nothing ticked is a valid answer).
    FormulaChoice GetFormulas() const;

private:
    QCheckBox* checkBox_sum = nullptr;
    QCheckBox* checkBox_avg = nullptr;
    QCheckBox* checkBox_min = nullptr;
    QCheckBox* checkBox_max = nullptr;
};
