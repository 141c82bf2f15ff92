#pragma once
// The first step of creating a table from a definition: a regular table (the caller goes on
// to the import options) or a test table of random values, with its name, row count,
// inserting threads, row keys and the frequency of nulls and multi-level cells. GUI thread
// only.

#include <QDialog>
#include <QString>
#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class CreateTestDBTableDlg : public QDialog {
    Q_OBJECT
public:
    explicit CreateTestDBTableDlg(QWidget* parent = nullptr);

    // With the test table chosen, OK checks the name, the row count (1 to 100 million) and
    // the key start and increment (1 to 1 million each), in that order, and stays open on
    // the first that fails.
    void done(int result) override;

    // Read after Accepted. Numbers typed in fields read as 0 unless the whole text is a
    // decimal number.
    bool IsTestTable() const;
    QString TableName() const;
    int64_t RowCount() const;
    int ThreadCount() const;
    int64_t KeyStart() const;
    int64_t KeyIncrement() const;
    int RowsBetweenNulls() const;    // 0 unless "Random Nulls" is checked
    int RowsBetweenLevels() const;   // 0 unless "Random Levels" is checked
    int MaxLevelDepth() const;       // 0 unless "Random Levels" is checked

public Q_SLOTS:
    void on_radioButton_testTable_toggled(bool checked);

private:
    void BuildTestGroup();
    bool Refuse(const QString& title, const QString& text);

    QRadioButton* radioButton_regularTable = nullptr;
    QRadioButton* radioButton_testTable = nullptr;
    QGroupBox* groupBox_test = nullptr;
    QLineEdit* lineEdit_tableName = nullptr;
    QLineEdit* lineEdit_rowCount = nullptr;
    QSpinBox* spinBox_threadCount = nullptr;
    QLineEdit* lineEdit_keyStart = nullptr;
    QLineEdit* lineEdit_keyIncrement = nullptr;
    QCheckBox* checkBox_randomNulls = nullptr;
    QSpinBox* spinBox_nullRows = nullptr;
    QCheckBox* checkBox_randomLevels = nullptr;
    QSpinBox* spinBox_levelRows = nullptr;
    QSpinBox* spinBox_levelDepth = nullptr;
};
