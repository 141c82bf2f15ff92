#pragma once
// Asks for the parameters of a generated test definition: its name, its number of columns
// and whether every column is STRING or each gets a random data type. GUI thread only.

#include <QDialog>
#include <QString>

class QLineEdit;
class QRadioButton;
class QSpinBox;

class CreateTestDBDefinitionDlg : public QDialog {
    Q_OBJECT
public:
    explicit CreateTestDBDefinitionDlg(QWidget* parent = nullptr);

    // OK refuses an empty name and stays open.
    void done(int result) override;

    // Read after Accepted.
    QString GetName() const;
    int GetColumnCount() const;  // 1 to 4096
    bool GetStringsOnly() const;

private:
    QLineEdit* lineEdit_definitionName = nullptr;
    QSpinBox* spinBox_columns = nullptr;
    QRadioButton* radioButton_stringsOnly = nullptr;
    QRadioButton* radioButton_randomTypes = nullptr;
};
