#pragma once
// The sub-tab in which the user keeps object queries in query lists of the current pod and
// runs them: the selected queries go to the pod in one find, the rows found are filtered by
// type, subtype and name and shown in a results list with the chosen columns. Its query
// menu creates, edits, renames, deletes, clones, copies and moves queries and reports
// duplicates by content digest. GUI thread only; pod calls are synchronous.

#include <QString>
#include <memory>
#include <unordered_set>
#include <vector>

#include "app/shell/BrowserTab.h"
#include "engine/storage/ObjectTableEntry.h"
#include "engine/values/VorletId.h"
#include "ui/queries/results/ResultsListModel.h"

class AttachTagsPane;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QueryInfo;
class ResultsListTreeView;
namespace Vorlet {
class Vorlet;
}

class QueryTab : public BrowserTab {
    Q_OBJECT
public:
    // What TransferQueries does with each query.
    enum TransferMode { Move = 0, Copy = 1, Clone = 2 };

    QueryTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* progress,
             DomainTab* parent);
    // The items' QueryInfo records and the open list go with the tab.
    ~QueryTab() override;

    void OnTabActivated(int index) override;

    // The pod's query lists (public, then private) into the combo; the first becomes current.
    void LoadQueryLists(Pod* pod);
    // The six fixed columns and ".vorlet.Name" shown, every other tag definition offered.
    void LoadResultColumns(Pod* pod);
    void ClearQueryItems();
    // An item for the query object, read from the current pod; none (false) when it cannot
    // be read.
    bool AddQueryItem(VorletID queryId, bool select);
    // The query's description, its own tags other than the name, and its search limit.
    static QString QueryToolTip(Pod* pod, const QueryInfo* info);
    // Runs the selected queries into the result rows; answers the rows found.
    uint64_t RunSelectedQueries();
    // Filters (when "Filter" is checked) and hands the rows to the results view.
    void ShowResults();
    // Moves, copies or clones the queries of items to a pod (and list) the user chooses;
    // answers the queries transferred.
    int TransferQueries(const QList<QListWidgetItem*>& items, TransferMode mode,
                        VorletID currentList);

    const std::vector<VorletRecord>& ResultRows() const { return resultRows; }
    const std::vector<VorletRecord>& FilteredRows() const { return filteredRows; }
    const std::vector<ResultColumn>& ShownColumns() const { return shownColumns; }
    VorletID CurrentListId() const { return currentListId; }
    ResultsListTreeView* ResultsView() const { return treeView_ResultsList; }

public Q_SLOTS:
    void on_checkBox_ShowAttachTagsPane_stateChanged();
    void on_pushButton_CreateQueryList_clicked();
    void on_queryListsIndexChanged(int index);
    void on_actionCreate_Query_triggered();
    void on_queryItemDoubleClicked(QListWidgetItem* item);
    void on_actionEdit_Query_triggered();
    void on_actionDelete_Query_triggered();
    void on_actionRename_Query_triggered();
    void on_actionClone_Query_triggered();
    void on_actionClone_Query_To_triggered();
    void on_actionCopy_Query_To_triggered();
    void on_actionMove_Query_To_triggered();
    void on_resultColumnsItemChanged(QTreeWidgetItem* item, int column);
    void on_actionFilter_Duplicates_triggered();
    void on_actionShow_All_Duplicates_triggered();
    void on_actionShow_Extra_Duplicates_triggered();
    void on_actionQueryProperties_triggered();
    void OnFilterResultsChanged(int state);
    void OnTypeIndexChanged(int index);
    void OnSubTypeIndexChanged(int index);
    void on_checkBox_Not_clicked();
    void OnNameOperatorIndexChanged(int index);
    void OnNameFilterValueChanged();
    void OnQueryListSelectionChanged();
    // The results view dropped these objects (deleted): they leave the result rows too, so
    // the next ShowResults does not filter them in again.
    void OnResultRowsRemoved(const std::unordered_set<VorletID>& deleted);

private:
    void BuildForm();
    void BuildQueryMenu();
    QAction* MakeAction(const char* name, const char* text, const char* toolTip);
    // Runs the selected queries into out (cleared first); answers the rows found.
    uint64_t RunQueriesInto(std::vector<VorletRecord>& out);
    // The duplicate reports of the two "Show" actions.
    void ShowDuplicates(const QString& title, bool includeOriginals);
    // "Nothing selected." under title when no query is selected; true when some are.
    bool HasSelection(const QString& title);
    static QueryInfo* InfoOf(const QListWidgetItem* item);
    // Deletes the item, then its QueryInfo.
    void RemoveQueryItem(QListWidgetItem* item);
    void ReplaceOpenList(std::unique_ptr<Vorlet::Vorlet> list);
    // Adds id to (or removes it from) the open list; false without one, when the list is no
    // longer stored, or when refused.
    bool ChangeOpenList(VorletID id, bool add);
    // Lists a query object just made (created or cloned) in the open list and shows it; when
    // it cannot join the list it is deleted (listed nowhere, it could never be found again).
    // A box titled title names the query on any failure.
    bool KeepNewQuery(VorletID id, const QString& title);
    // The query's name in double quotes, or its ID text when it has none.
    static QString QueryLabel(Pod* pod, VorletID id);

    Domain** domainSlot;
    std::vector<VorletRecord> resultRows;
    std::vector<VorletRecord> filteredRows;
    std::vector<ResultColumn> offeredColumns;
    std::vector<ResultColumn> shownColumns;
    VorletID currentListId = 0;
    std::unique_ptr<Vorlet::Vorlet> openList;
    bool columnsLoaded = false;
    bool queryListsLoaded = false;

    QSplitter* splitter_horizontal = nullptr;
    QSplitter* splitter_vertical = nullptr;
    QSplitter* splitter_tags = nullptr;
    QLabel* label_queryList = nullptr;
    QComboBox* comboBox_QueryLists = nullptr;
    QPushButton* pushButton_CreateQueryList = nullptr;
    QListWidget* listWidget_Queries = nullptr;
    QTreeWidget* treeWidget_ResultsColumns = nullptr;
    QCheckBox* checkBox_ShowAttachTagsPane = nullptr;
    ResultsListTreeView* treeView_ResultsList = nullptr;
    AttachTagsPane* groupBox_Tags = nullptr;
    QCheckBox* checkBox_Filter_Results = nullptr;
    QComboBox* comboBox_FilterType = nullptr;
    QComboBox* comboBox_FilterSubType = nullptr;
    QCheckBox* checkBox_Not = nullptr;
    QComboBox* comboBox_FilterOperator_Name = nullptr;
    QLineEdit* lineEdit_FilterValue_Name = nullptr;

    QAction* actionCreate_Query = nullptr;
    QAction* actionDelete_Query = nullptr;
    QAction* actionEdit_Query = nullptr;
    QAction* actionRename_Query = nullptr;
    QAction* actionClone_Query = nullptr;
    QAction* actionClone_Query_To = nullptr;
    QAction* actionMove_Query_To = nullptr;
    QAction* actionCopy_Query_To = nullptr;
    QAction* actionQueryProperties = nullptr;
    QAction* actionShow_All_Duplicates = nullptr;
    QAction* actionShow_Extra_Duplicates = nullptr;
    QAction* actionFilter_Duplicates = nullptr;
};
