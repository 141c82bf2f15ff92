#pragma once
// The result-set operations of a pane that live above this folder (in the databases tab's
// library): the pane's actions and the viewers its double click opens. The tab gives them to
// every pane attached to it (DatabasesHost::BindPane). GUI thread only.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class DBQueryTreeView;
class Value;
namespace Database {
class DBResultSet;
}

class PaneOperations {
public:
    virtual ~PaneOperations() = default;

    // Runs the pane's action of that object name; false when no operation is built for it.
    virtual bool RunAction(DBQueryTreeView& pane, const QString& actionName) = 0;
    // The rows holding value in the column (value's keys are filled); onlyThisResult: the
    // pane's rows only, else the table's; matchAll as the viewer starts.
    virtual void ShowRowsOfValue(DBQueryTreeView& pane, std::unique_ptr<Value> value, const QString& columnName,
                                 bool onlyThisResult, bool matchAll) = 0;
    // A child result of the pane's set (the rows without a value in the column).
    virtual void ShowChildResult(DBQueryTreeView& pane, std::unique_ptr<Database::DBResultSet> child,
                                 const QString& columnName) = 0;
    // The source rows of one pivot cell.
    virtual void ShowPivotCellRows(DBQueryTreeView& pane, Database::DBResultSet& source,
                                   const std::vector<uint64_t>& keys) = 0;
};
