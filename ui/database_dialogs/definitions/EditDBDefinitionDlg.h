#pragma once
// Shapes a table definition: its name, its ordered columns (each defined in EditColumnDlg),
// its size class ("Table Type"), a partitioning column and a row limit. The dialog works on
// a copy of the columns and changes the definition only when OK's checks all pass; the
// caller saves the definition afterwards (TableDefinition::Save). GUI thread only.
//
// Review mode (a definition just made from a CSV line) runs the column editor on each
// column in turn inside the constructor; a cancelled editor ends the review and the
// remaining columns are listed as they are.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/database/TableDefinition.h"
#include "engine/values/ColumnRecord.h"

class Pod;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class EditDBDefinitionDlg : public QDialog {
    Q_OBJECT
public:
    // definition: the caller's, edited in place on OK; null creates one on OK. The pod is
    // borrowed (dictionary names, the column editor); dataTypeNames in the caller's order.
    EditDBDefinitionDlg(Pod* pod, const QStringList& dataTypeNames, Database::TableDefinition* definition,
                        bool review, QWidget* parent = nullptr);
    ~EditDBDefinitionDlg() override;

    void done(int result) override;

    // The definition passed in, or the one OK created (still owned by the dialog).
    Database::TableDefinition* Definition() const { return definition; }
    // Hands over the definition OK created; null when one was passed in or none was made.
    std::unique_ptr<Database::TableDefinition> TakeCreatedDefinition() { return std::move(created); }
    // The choices OK keeps beside the definition, which does not store them.
    bool PartitioningEnabled() const { return partitioning; }
    uint16_t PartitionColumn() const { return partitionColumn; }
    int32_t RowLimit() const { return rowLimit; }

    // The "Constraints" cell text of constraint bits ("Primary Key, Foreign Key, Check").
    static QString ConstraintText(uint8_t bits);

public Q_SLOTS:
    void OnItemDoubleClicked(QTreeWidgetItem* item, int column);
    void OnColumnSelectionChanged();
    void OnPartitioningStateChanged(int state);
    void on_insertAfterButton_clicked();
    void on_insertBeforeButton_clicked();
    void on_changeTypeButton_clicked();
    void on_editButton_clicked();
    void on_pushButton_prefixName_clicked();
    void on_deleteButton_clicked();
    void on_moveUpButton_clicked();
    void on_moveDownButton_clicked();

private:
    void BuildForm();
    QWidget* BuildButtons();
    QGroupBox* BuildTableType();
    void Connect();
    void LoadDefinition(bool review);
    void CheckSizeClass(Database::TableSizeClass sizeClass);
    Database::TableSizeClass CheckedSizeClass() const;

    // The column editor on a record; false when cancelled.
    bool RunColumnEditor(ColumnRecord* record, bool editing);
    bool ReviewColumn(size_t at);
    void EditRow(QTreeWidgetItem* item);
    void InsertColumn(bool before);
    void SetColumnItem(QTreeWidgetItem* item, const ColumnRecord& column);
    // The working column with that number; null when there is none.
    ColumnRecord* WorkingColumn(uint32_t number);
    bool NameTakenByOther(const ColumnRecord& column) const;
    std::vector<int> SelectedRows() const;
    void SelectRows(const std::vector<int>& rows);
    void MoveRows(int step);

    // OK's checks, in order; each shows its box.
    bool CheckColumns();
    // The working columns numbered 1..n in list order.
    std::vector<ColumnRecord> NumberedColumns() const;
    bool WriteDefinition(const std::vector<ColumnRecord>& columns);
    bool PutBackColumns(const std::vector<ColumnRecord>& old, const std::string& oldName);

    Pod* pod = nullptr;
    QStringList dataTypeNames;
    Database::TableDefinition* definition = nullptr;
    std::unique_ptr<Database::TableDefinition> created;
    std::vector<ColumnRecord> workingColumns;
    uint32_t nextColumnNumber = 0;
    bool partitioning = false;
    uint16_t partitionColumn = 0;
    int32_t rowLimit = -1;

    QLineEdit* lineEdit_DefinitionName = nullptr;
    QTreeWidget* treeWidget_Columns = nullptr;
    QPushButton* insertBeforeButton = nullptr;
    QPushButton* insertAfterButton = nullptr;
    QPushButton* changeTypeButton = nullptr;
    QPushButton* editButton = nullptr;
    QPushButton* pushButton_prefixName = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* moveUpButton = nullptr;
    QPushButton* moveDownButton = nullptr;
    QCheckBox* checkBox_Partition = nullptr;
    QComboBox* comboBox_PartitionColumn = nullptr;
    std::vector<QRadioButton*> tableTypeRadios;  // in size-class order 0..5
    QLineEdit* maxRowsLineEdit = nullptr;
};
