#pragma once
// "Insert Table Rows": adds rows to an existing table by hand. One input row per column
// (name and type, a keep-value check box, a field and, for DATETIME, a date picker); the
// fields can be filled from the clipboard, blanks replaced, and each of these undone; "Add"
// stores the fields as one row, each read strictly as its column's type; "Auto Add" loads
// the whole clipboard into the table through the table load and waits for it.
//
// GUI thread only; Auto Add blocks it while the load runs. The dialog shares the table and
// flushes it when it goes.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/values/Value.h"
#include "engine/values/VorletId.h"

class DatabasesHost;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace Database {
class DBTable;
}

class InsertTableRowsDlg : public QDialog {
    Q_OBJECT
public:
    // Opens the table through the host (none, or no such table: a dialog without rows in
    // which Add, Undo Add and Auto Add do nothing). With a primary key, asks the duplicate-key
    // policy for Auto Add first.
    InsertTableRowsDlg(DatabasesHost* host, const QString& tableName, VorletID tableId,
                       QWidget* parent = nullptr);
    // The same on a table the caller opened.
    InsertTableRowsDlg(std::shared_ptr<Database::DBTable> table, const QString& tableName,
                       QWidget* parent = nullptr);
    ~InsertTableRowsDlg() override;

    // The policy Auto Add hands the load (from the duplicate-key dialog at opening).
    int ConflictPolicy() const { return conflictPolicy; }
    int CounterColumn() const { return counterColumn; }

public Q_SLOTS:
    void on_autoAddButton_clicked();
    void on_peekButton_clicked();
    void on_pasteButton_clicked();
    void on_undoPasteButton_clicked();
    void on_replaceBlanksButton_clicked();
    void on_undoReplaceButton_clicked();
    void on_clearButton_clicked();
    void on_addButton_clicked();
    void on_undoAddButton_clicked();
    void onFieldTextChanged();
    void onCalendarClicked();
    void SaveFocus(QWidget* old, QWidget* now);
    void on_actionCheck_all_triggered();
    void on_actionUncheck_all_triggered();

private:
    struct ColumnRow {
        uint32_t number = 0;
        DataType type = DataType::UNKNOWN;
        QString name;
        QCheckBox* keep = nullptr;
        QLineEdit* field = nullptr;
        QPushButton* calendar = nullptr;
    };

    void BuildForm();
    void Connect();
    void OpenTable(std::shared_ptr<Database::DBTable> table, const QString& tableName);
    void AddColumnRow(int position);
    void AskConflictPolicy();
    // Reads every non-empty field as its column's type into values; false (after a box
    // naming the column) at the first field that does not read.
    bool ReadFields(std::vector<Value>* values, std::vector<int32_t>* numbers);
    QString RowCountText() const;

    std::shared_ptr<Database::DBTable> table;
    std::vector<ColumnRow> rows;
    std::vector<QPointer<QLineEdit>> pasteUndo;
    std::vector<QPointer<QLineEdit>> replaceUndo;
    QPointer<QLineEdit> lastFocused;
    std::vector<uint64_t> addedKeys;
    int conflictPolicy = 0;
    int counterColumn = 0;

    QComboBox* comboBox_format = nullptr;
    QGroupBox* groupBox = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLineEdit* lineEdit_separator = nullptr;
    QLineEdit* lineEdit_replaceValue = nullptr;
    QLabel* label_Status = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* undoAddButton = nullptr;
    QPushButton* autoAddButton = nullptr;
    QPushButton* peekButton = nullptr;
    QPushButton* pasteButton = nullptr;
    QPushButton* undoPasteButton = nullptr;
    QPushButton* replaceBlanksButton = nullptr;
    QPushButton* undoReplaceButton = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* closeButton = nullptr;
};
