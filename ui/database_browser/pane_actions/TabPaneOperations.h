#pragma once
// The result-set operations the databases tab gives every pane attached to it: copy,
// export, chart and delete; values and columns; selection, display and highlighting; value
// edits. Each runs on the GUI thread to its end, except the whole-column export, which
// runs in an ExportThread this object owns: the set it writes counts as used by the tab
// until the thread ends, and the threads are stopped and waited for (StopExports) before
// the tab frees any set. Actions whose dialog is not built answer "Not yet implemented."

#include <QPointer>
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "ui/database_browser/pane_actions/PaneDialogSeams.h"
#include "ui/result_grid/PaneOperations.h"

class DatabasesTab;
class ExportThread;
class QWidget;

class TabPaneOperations : public PaneOperations {
public:
    explicit TabPaneOperations(DatabasesTab& tab);
    ~TabPaneOperations() override;

    bool RunAction(DBQueryTreeView& pane, const QString& actionName) override;
    void ShowRowsOfValue(DBQueryTreeView& pane, std::unique_ptr<Value> value, const QString& columnName,
                         bool onlyThisResult, bool matchAll) override;
    void ShowChildResult(DBQueryTreeView& pane, std::unique_ptr<Database::DBResultSet> child,
                         const QString& columnName) override;
    void ShowPivotCellRows(DBQueryTreeView& pane, Database::DBResultSet& source,
                           const std::vector<uint64_t>& keys) override;

    PaneDialogSeams& Dialogs() { return dialogs; }
    // Stops every running export and waits for it; its sets are released.
    void StopExports();
    // Exports started and not yet ended.
    size_t RunningExports();

    // Shared routines of the actions.
    // The selection as text in a format the user picks; false with "Nothing selected." or
    // (cancelled) an empty text, or with *refused set when the cells did not read (after
    // the box titled title).
    bool WriteSelectionText(DBQueryTreeView& pane, const QString& title, QString* text, uint64_t* cells,
                            bool* refused);
    void DisplaySelectedItems(DBQueryTreeView& pane, bool onlyThisResult);
    void DeleteAllTableRows(DBQueryTreeView& pane);
    void DeleteRowsByKeys(DBQueryTreeView& pane, const std::vector<uint64_t>& keys);

private:
    using Action = void (TabPaneOperations::*)(DBQueryTreeView&);
    static const std::map<QString, Action>& Actions();

    // Copy, export, chart, display and delete.
    void CopyToClipboard(DBQueryTreeView& pane);
    void CopySqlToClipboard(DBQueryTreeView& pane);
    void ExportToFile(DBQueryTreeView& pane);
    void ChartSelected(DBQueryTreeView& pane);
    void DisplayFiltered(DBQueryTreeView& pane) { DisplaySelectedItems(pane, true); }
    void DisplayAll(DBQueryTreeView& pane) { DisplaySelectedItems(pane, false); }
    void DeleteSelectedRows(DBQueryTreeView& pane);
    void DeleteSelectedItems(DBQueryTreeView& pane);
    void DeleteEverythingSelected(DBQueryTreeView& pane);
    void StartColumnExport(DBQueryTreeView& pane, const QString& fileName, const QString& header,
                           std::unique_ptr<struct ExportOptions> options, std::vector<int> columns);
    void RebuildAfterDelete(DBQueryTreeView& pane, bool refreshEntry);

    // Values and columns.
    void AddColumn(DBQueryTreeView& pane);
    void AddValueToAllRows(DBQueryTreeView& pane);
    void AddValue(DBQueryTreeView& pane);
    void ApplyLevelsFilter(DBQueryTreeView& pane);
    void CheckIntegrity(DBQueryTreeView& pane);
    void DateTimeDisplayFormat(DBQueryTreeView& pane);
    void DeleteColumnValues(DBQueryTreeView& pane);
    void EditColumn(DBQueryTreeView& pane);

    // Selection, display and highlighting.
    void SelectAll(DBQueryTreeView& pane);
    void SelectRows(DBQueryTreeView& pane);
    void SelectColumns(DBQueryTreeView& pane);
    void ShowColumnValues(DBQueryTreeView& pane) { ShowColumnValues(pane, false, false); }
    void ShowColumnFormats(DBQueryTreeView& pane);
    void ShowColumnValues(DBQueryTreeView& pane, bool showFormats, bool withKeys);
    void ShowSelectedValues(DBQueryTreeView& pane);
    void ViewAs(DBQueryTreeView& pane);
    void PutValueInFilter(DBQueryTreeView& pane);
    void NumberDisplayFormat(DBQueryTreeView& pane);
    void HighlightAll(DBQueryTreeView& pane);
    void HighlightColumn(DBQueryTreeView& pane);
    void HideColumn(DBQueryTreeView& pane);
    void SaveColumnToDisk(DBQueryTreeView& pane);

    // Value edits.
    void FillNulls(DBQueryTreeView& pane);
    // False, with nothing written, when a column it reads did not read (after the box).
    bool FillNullsFromBase(DBQueryTreeView& pane, TagColumn* column, const FillNullsChoice& choice,
                           const QString& title, uint32_t* assigned);
    void RemoveNullRows(DBQueryTreeView& pane);
    void StackValues(DBQueryTreeView& pane);
    void UpdateSelectedItems(DBQueryTreeView& pane);
    void SaveSelectedToTable(DBQueryTreeView& pane);
    // A table query from the selected cells (the tab's tables unit builds it).
    void CreateView(DBQueryTreeView& pane);

    // The result-set viewer over the pane, run modally: the rows of set holding the values
    // (none: set itself), or a set made for it under a title.
    void ViewValueRows(DBQueryTreeView& pane, Database::DBResultSet& set, const std::vector<Value*>& values,
                       const QString& columnName, bool onlyThisResult, bool matchAll);
    void ViewResult(DBQueryTreeView& pane, Database::DBResultSet& set, const QString& title);

    // The set's list entry and the status, when the set is listed.
    void RefreshEntry(Database::DBResultSet* set);
    void ShowTiming(quint64 ms);

    struct RunningExport {
        QPointer<ExportThread> thread;
        const void* id = nullptr;  // the thread, also once it is gone
        const Database::DBResultSet* set = nullptr;
    };
    void ExportEnded(const void* thread);

    DatabasesTab& tab;
    PaneDialogSeams dialogs;
    std::vector<RunningExport> exports;
};
