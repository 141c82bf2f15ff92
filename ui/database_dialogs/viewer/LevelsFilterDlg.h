#pragma once
// The smallest and largest number of values one row may hold in a column to stay in a levels
// filter. The dialog refuses to close, even on Cancel, while the minimum exceeds the maximum.
// GUI thread only.

#include <QDialog>

class QSpinBox;

class LevelsFilterDlg : public QDialog {
    Q_OBJECT
public:
    explicit LevelsFilterDlg(QWidget* parent = nullptr);

    int GetMinLevels() const;
    int GetMaxLevels() const;

    void done(int result) override;

private:
    QSpinBox* spinBox_minLevels = nullptr;
    QSpinBox* spinBox_maxLevels = nullptr;
};
