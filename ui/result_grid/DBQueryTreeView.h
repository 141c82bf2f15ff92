#pragma once
// A result pane: one result set shown as a flat table, with the result-set operations in a
// cells menu and a header menu, a header-click sort, a double-click drill-down and the
// selection counts in a status label. The operations themselves come from the tab the pane
// is attached to (PaneOperations); until one is built its action answers "Not yet
// implemented.". GUI thread only.

#include <QIcon>
#include <QStringList>
#include <QTreeView>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/values/ColumnRecord.h"
#include "ui/result_grid/HighlightRule.h"

class DatabaseQueryModel;
class DatabasesHost;
class Domain;
class FilterCondition;
class PaneOperations;
class Pod;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTreeWidget;
class ValuesFilter;
struct TableInsertStats;
namespace Database {
class DBResultSet;
class DBTable;
}  // namespace Database

class DBQueryTreeView : public QTreeView {
    Q_OBJECT
public:
    static const QString kNotImplemented;
    static constexpr int kActionCount = 41;

    explicit DBQueryTreeView(QWidget* parent = nullptr);
    ~DBQueryTreeView() override;

    // Once per pane: the tab's type names, insert reports, domain and operations; the sort,
    // double-click and menu wiring. tab and statusLabel may be null.
    void AttachToTab(DatabasesHost* tab, QLabel* statusLabel);
    // Shows the set (null empties the pane); the pane does not own it and must be given
    // another one before it is freed.
    void SetResultSet(Database::DBResultSet* set);
    void SetFilterColumnCombo(QComboBox* combo) { filterColumnCombo = combo; }
    void SetResultSetList(QTreeWidget* list) { resultSetList = list; }
    void SetFilterValueEdit(QLineEdit* edit) { filterValueEdit = edit; }
    // The tab's current domain, given at each activation of the tab.
    void SetDomain(Domain* current);
    // The operations the tab gives its panes (borrowed; null: none).
    void SetOperations(PaneOperations* operations) { this->operations = operations; }

    // A child of source by the condition (match-all by the tab's 3D choice); null when either
    // is null, and null when the child's rows could not be read (a warning box said why).
    std::unique_ptr<Database::DBResultSet> CreateResultSetFromFilter(Database::DBResultSet* source,
                                                                     const FilterCondition* condition);
    int ColumnNumberAt(uint16_t position) const;

    // Highlight rules, at most one per column; a new one replaces the column's old one.
    void SetHighlightRule(int32_t columnNumber, int32_t colour, std::shared_ptr<ValuesFilter> filter,
                          bool background);
    void ClearHighlightRules();
    const std::vector<std::unique_ptr<HighlightRule>>& HighlightRules() const { return highlightRules; }

    // The action of that object name (null when there is none).
    QAction* Action(const QString& objectName) const;
    // The header menu for the column at position (built as a right click builds it).
    std::unique_ptr<QMenu> BuildHeaderMenu(int position);

    Database::DBResultSet* ResultSet() const { return resultSet; }
    DatabaseQueryModel* Model() const { return queryModel; }
    const std::shared_ptr<Database::DBTable>& Table() const { return table; }
    const std::vector<ColumnRecord>& ColumnRecords() const { return columnRecords; }
    DatabasesHost* Host() const { return tab; }
    Domain* GetDomain() const { return domain; }
    Pod* GetPod() const { return pod; }
    QLabel* StatusLabel() const { return statusLabel; }
    QComboBox* FilterColumnCombo() const { return filterColumnCombo; }
    QTreeWidget* ResultSetList() const { return resultSetList; }
    QLineEdit* FilterValueEdit() const { return filterValueEdit; }
    uint16_t ContextColumn() const { return contextColumn; }
    const QStringList& DataTypeNames() const { return dataTypeNames; }
    bool AllSelected() const { return allSelected; }
    const std::vector<bool>& SelectedColumns() const { return selectedColumns; }
    // The selection state as the pane's selection actions leave it (all: "Select All";
    // columns: one bit per position after "Select Column(s)").
    void SetSelectionState(bool all, std::vector<bool> columns) {
        allSelected = all;
        selectedColumns = std::move(columns);
    }
    // While set, selection changes made by those actions leave the state alone.
    void SetSelectingProgrammatically(bool on) { selectingProgrammatically = on; }
    void SetPaneColour(const QString& colour) { paneColour = colour; }
    const QString& PaneColour() const { return paneColour; }
    void SetPaneIcon(const QIcon& icon) { paneIcon = icon; }
    const QIcon& PaneIcon() const { return paneIcon; }

    // Runs the named action as its menu entry does.
    void RunAction(const QString& objectName);

public Q_SLOTS:
    void onColumnClicked(int logicalIndex, Qt::SortOrder order);
    void onItemDoubleClicked(const QModelIndex& index);
    void ShowContextMenu(const QPoint& position);
    void onSectionMoved(int logicalIndex, int oldIndex, int newIndex);

Q_SIGNALS:
    void updateResultSetSignal();
    void DBTableInsertSignal(TableInsertStats* stats);

protected:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void CreateActions();
    void BuildCellsMenu();
    void DrillIntoEmptyCell(int number, const QString& columnName);
    void ShowPivotCell(const QModelIndex& index);

    Domain* domain = nullptr;
    DatabasesHost* tab = nullptr;
    PaneOperations* operations = nullptr;
    QLineEdit* filterValueEdit = nullptr;
    QLabel* statusLabel = nullptr;
    DatabaseQueryModel* queryModel = nullptr;
    std::shared_ptr<Database::DBTable> table;
    uint16_t contextColumn = 0;
    std::vector<ColumnRecord> columnRecords;
    Database::DBResultSet* resultSet = nullptr;
    bool allSelected = false;
    bool selectingProgrammatically = false;
    std::vector<bool> selectedColumns;
    QString paneColour;
    QIcon paneIcon;
    QTreeWidget* resultSetList = nullptr;
    QComboBox* filterColumnCombo = nullptr;
    QStringList dataTypeNames;
    std::vector<std::unique_ptr<HighlightRule>> highlightRules;
    Pod* pod = nullptr;
    bool menusBuilt = false;
};
