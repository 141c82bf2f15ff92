#pragma once
// The databases tab's operations on whole result sets and tables: the result-set list's
// delete, display-format, column and export actions; the table list's column, integrity,
// clone, transfer and export actions; and the pane actions that summarise or transform a
// set. The tab asks for an action's handler by object name. GUI thread only.
//
// Exports this unit starts count as uses of what they read (TabServices): while one runs,
// deleting or joining into its result set, and deleting, moving or changing the columns or
// data of its table, are refused with a box naming the export.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/VorletId.h"
#include "ui/result_grid/PaneOperations.h"

class DBQueryTreeView;
class DatabasesTab;
class QTreeWidgetItem;
namespace Database {
class DBResultSet;
class DBTable;
}  // namespace Database
struct TransformationSpec;

// The index-th (0 to 9) result column name of spec; empty past the last.
std::string ResultColumnName(const TransformationSpec& spec, int index);

class SetOperations : public PaneOperations {
public:
    // next: the tab's other pane operations, which get every action this unit has none for.
    SetOperations(DatabasesTab& tab, PaneOperations& next);
    ~SetOperations() override;

    // The handler of a tree action by object name; empty when this unit has none.
    std::function<void()> ActionHandler(const QString& name);

    // PaneOperations
    bool RunAction(DBQueryTreeView& pane, const QString& actionName) override;
    void ShowRowsOfValue(DBQueryTreeView& pane, std::unique_ptr<Value> value, const QString& columnName,
                         bool onlyThisResult, bool matchAll) override;
    void ShowChildResult(DBQueryTreeView& pane, std::unique_ptr<Database::DBResultSet> child,
                         const QString& columnName) override;
    void ShowPivotCellRows(DBQueryTreeView& pane, Database::DBResultSet& source,
                           const std::vector<uint64_t>& keys) override;

    // Result-set list.
    void DeleteResultSets();
    void DeleteAllResultSets();
    void DateTimeDisplayFormat();
    void NumberDisplayFormat();
    void HideResultSetColumns();
    void OrderResultSetColumns();
    void JoinWith();
    void SaveResultSetsToTable();
    void ExportResultSetsToFile();

    // Table list.
    void AddTableColumn();
    void EditTableColumns();
    void RemoveTableColumns();
    void OrderTableColumns();
    void TransformTableData();
    void CheckIntegrity();
    void CloneTables();
    void CloneTablesTo();
    void CopyTablesTo();
    void MoveTablesTo();
    void ExportTablesToFile();

private:
    std::vector<QTreeWidgetItem*> SelectedResultSetItems() const;
    std::vector<QTreeWidgetItem*> SelectedTableItems() const;
    Database::DBResultSet* SetOfItem(const QTreeWidgetItem* item) const;
    // Every pane showing set builds its columns again.
    void RefreshPanesOf(Database::DBResultSet* set);
    // True (after a box titled title naming the export) while an export reads the table.
    bool RefuseTableInExport(VorletID table, const QString& title);
    void Transfer(int mode, const QString& title, const char* activity, const QString& resultText);
    // Checks the items' tables; adds the items that failed to failed.
    void CheckTables(bool repair, const std::vector<QTreeWidgetItem*>& items, std::vector<QTreeWidgetItem*>* failed,
                     QString* passedText, QString* failedText, uint32_t* fixed);
    // Pane actions on the context column or the selected cells.
    void PivotTable(DBQueryTreeView& pane);
    void FormulaColumnAll(DBQueryTreeView& pane);
    void FormulaColumnSelected(DBQueryTreeView& pane);
    void FormulaSelected(DBQueryTreeView& pane);
    void TransformColumn(DBQueryTreeView& pane);
    void TransformSelected(DBQueryTreeView& pane);
    // One column's selected cells (each standing for its one cell) through the dialog of the
    // first value's type; the number of cells replaced.
    uint32_t TransformSelectedByType(DBQueryTreeView& pane, int number,
                                     const std::vector<std::unique_ptr<Value>>& values);

    DatabasesTab& tab;
    PaneOperations& next;
    // The receiver of the table exports' ends: going first, it takes their connections along.
    QObject exportEnds;
};
