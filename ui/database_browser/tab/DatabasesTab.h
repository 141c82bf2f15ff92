#pragma once
// The "&Databases" sub-tab: one database (a list of table definitions, connectors and tables)
// of the current pod at a time, in five trees, with four result panes, the filter bar and
// the tab's in-memory result sets. This is the frame the tab's units work in; the work of the
// tree actions and the filter bar lives with those units. GUI thread only.

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "app/shell/BrowserTab.h"
#include "engine/values/FilterCondition.h"
#include "import_export/table_load/LoadTableObserver.h"
#include "ui/database_browser/result_sets/ResultSetList.h"
#include "ui/result_grid/DatabasesHost.h"

class ConnectorList;
class DBQueryTreeView;
class DBTableDefTreeWidget;
class DefinitionList;
class QueryList;
class TableList;
class TableFilling;
class TabServices;
class DBTableTreeWidget;
class TabPaneOperations;
class SetOperations;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
namespace Database {
class DBResultSet;
}
namespace Ui {
class UnreadRun;
}

// One result pane's frame: how it looks active and inactive.
struct PaneFrame {
    DBQueryTreeView* view = nullptr;
    bool visible = false;
    bool active = false;
    QString colour;
    QString inactiveName = QStringLiteral("InactivePane");
    QString inactiveStyle = QStringLiteral("#InactivePane { border: 1px solid black; border-top: 3px solid black; }");
    QString activeName = QStringLiteral("ActivePane");
    QString activeStyle;

    void Bind(DBQueryTreeView* pane, const QString& paneColour);
};

class DatabasesTab : public BrowserTab, public DatabasesHost, public LoadTableObserver {
    Q_OBJECT
public:
    static constexpr int kTabId = 105;
    static constexpr int kPanes = 4;

    DatabasesTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* controls,
                 DomainTab* parent);
    ~DatabasesTab() override;

    // After the domain tab opened a pod; acts once.
    void InitializeViews();
    void OnTabActivated(int index) override;
    void SetActivePane(DBQueryTreeView* pane);
    // Refills the combo with the pod's databases (making "Default Database" when it has none).
    void LoadDatabaseCombo(Pod* pod, QComboBox* combo);
    // The result-set list and filter bar (ResultSetList says what each does). A registered
    // set belongs to the tab's pod and follows it when the pod shown changes.
    int RegisterResultSet(std::unique_ptr<Database::DBResultSet> set);
    void AddResultSetItem(Database::DBResultSet* set) { resultSetList->AddResultSetItem(set); }
    void UpdateResultSetItem(Database::DBResultSet* set) { resultSetList->UpdateResultSetItem(set); }
    void FillFilterColumns(Database::DBResultSet* set, QComboBox* combo) { resultSetList->FillFilterColumns(set, combo); }
    void ShowResultSetStatus(Database::DBResultSet* set) { resultSetList->ShowResultSetStatus(set); }
    void ForgetResultSetInPanes(Database::DBResultSet* set) { resultSetList->ForgetResultSetInPanes(set); }
    void ApplyFilter(Database::DBResultSet* set, bool apply) { resultSetList->ApplyFilter(set, apply); }
    void LoadFilterBar(Database::DBResultSet* set) { resultSetList->LoadFilterBar(set); }
    void EnableApplyFilter(bool enable) { resultSetList->EnableApplyFilter(enable); }
    ResultSetList& ResultSetsUnit() const { return *resultSetList; }

    DBQueryTreeView* Pane(int i) const { return panes[static_cast<size_t>(i)]; }
    DBQueryTreeView* ActivePane() const { return activePane; }
    const PaneFrame& Frame(int i) const { return frames[static_cast<size_t>(i)]; }
    uint64_t CurrentDatabase() const { return currentDatabase; }
    bool ViewsInitialized() const { return viewsInitialized; }
    Pod* TabPod() const { return currentPod; }
    const PaneFilterState& FilterState() const { return resultSetList->State(); }
    const std::vector<std::unique_ptr<Database::DBResultSet>>& ResultSets() const { return resultSetList->Sets(); }
    QTreeWidget* TablesTree() const;
    QTreeWidget* DefinitionsTree() const;
    QTreeWidget* QueriesTree() const { return treeWidget_queries; }
    QTreeWidget* ConnectorsTree() const { return treeWidget_connectors; }
    QCheckBox* FilterCheck() const { return checkBox_Filter; }

    // The tab's units: shared services, the tables, queries and definitions trees.
    TabServices& Services() { return *services; }
    TableList& Tables() { return *tables; }
    QueryList& Queries() { return *queries; }
    DefinitionList& Definitions() { return *definitions; }
    ConnectorList& Connectors() { return *connectors; }
    TabPaneOperations& PaneActions() { return *paneOperations; }
    TableFilling& Filling() { return *filling; }
    SetOperations& SetOps() { return *setOperations; }

    // The table as OpenTable opens it; one that did not read is also refused in run's box.
    std::shared_ptr<Database::DBTable> OpenTable(uint64_t tableId, Ui::UnreadRun& run);

    // DatabasesHost
    std::shared_ptr<Database::DBTable> OpenTable(uint64_t tableId) override;
    bool Is3DMatchAll() const override;
    void DBTableInsertSlot(std::unique_ptr<TableInsertStats> stats) override;
    void onUpdateTableList() override;
    void BindPane(DBQueryTreeView& pane) override;
    BrowserTab* HostTab() override { return this; }
    QStringList DataTypeNames() const override { return dataTypeNames; }

    // LoadTableObserver
    void UpdateTableList() override { onUpdateTableList(); }
    void AddToCurrentDatabase(uint64_t tableId) override;
    void TableInsertDone(std::unique_ptr<TableInsertStats> stats) override { DBTableInsertSlot(std::move(stats)); }

public Q_SLOTS:
    void on_actionCurrentIndexChanged(int index);
    void on_actionLayoutChanged(int index);
    void OnAddDatabaseClicked();
    void OnDropFilesOntoTableDefinitionList(QTreeWidgetItem* targetItem, const QStringList& fileList);
    void OnDropFilesOntoTableList(QTreeWidgetItem* targetItem, const QStringList& fileList);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    QWidget* BuildLeftSide();
    QWidget* BuildRightSide();
    void BuildFilterBar(class QHBoxLayout* row);
    QTreeWidget* AddTree(QWidget* parent, QTreeWidget* tree, const char* name, const QStringList& headers,
                         const char* toolTip);
    void BuildTreeMenus();
    void ShowNotImplemented(const QString& title);
    // The unit's handler of a tree action; empty when none is built.
    std::function<void()> ActionHandler(const QString& name);
    void ConnectTrees();
    PaneFrame* FrameOf(DBQueryTreeView* pane);
    void MakePaneActive(PaneFrame& frame);

    std::array<DBQueryTreeView*, kPanes> panes{};
    std::array<PaneFrame, kPanes> frames;
    DBQueryTreeView* activePane = nullptr;
    uint64_t currentDatabase = 0;
    QStringList dataTypeNames;
    bool viewsInitialized = false;
    Pod* currentPod = nullptr;
    std::unique_ptr<TabPaneOperations> paneOperations;
    std::unique_ptr<SetOperations> setOperations;
    std::unique_ptr<TabServices> services;
    std::unique_ptr<TableList> tables;
    std::unique_ptr<QueryList> queries;
    std::unique_ptr<DefinitionList> definitions;
    std::unique_ptr<ConnectorList> connectors;
    std::unique_ptr<TableFilling> filling;
    std::unique_ptr<ResultSetList> resultSetList;

    QComboBox* comboBox_Database = nullptr;
    QPushButton* addDatabaseBtn = nullptr;
    DBTableDefTreeWidget* treeWidget_definitions = nullptr;
    QTreeWidget* treeWidget_connectors = nullptr;
    DBTableTreeWidget* treeWidget_tables = nullptr;
    QTreeWidget* treeWidget_queries = nullptr;
    QTreeWidget* treeWidget_resultSets = nullptr;
    QRadioButton* radioButton_3D_Match_Any = nullptr;
    QRadioButton* radioButton_3D_Match_All = nullptr;
    QCheckBox* checkBox_Filter = nullptr;
    QComboBox* comboBox_filterColumns = nullptr;
    QCheckBox* checkBox_Not = nullptr;
    QComboBox* comboBox_filterOperators = nullptr;
    QPushButton* pushButton_ValuesLookup = nullptr;
    QPushButton* pushButton_DictionariesLookup = nullptr;
    QLineEdit* lineEdit_FilterValue = nullptr;
    QPushButton* pushButton_Calendar = nullptr;
    QPushButton* pushButton_ApplyFilter = nullptr;
    QComboBox* comboBox_Layout = nullptr;
};
