#pragma once
// The list behind "Find..." of the table transformation dialog, titled "Find Replacements":
// it holds no entries and gives nothing back.

#include <QDialog>

class CreateTransformationFindDlg : public QDialog {
    Q_OBJECT

public:
    explicit CreateTransformationFindDlg(QWidget* parent = nullptr);
};
