#pragma once
// The result-set operations the databases tab gives every pane attached to it. Each
// operation is added here as it is built; until then the pane says it is not built yet.

#include "ui/result_grid/PaneOperations.h"

class TabPaneOperations : public PaneOperations {
public:
    bool RunAction(DBQueryTreeView& pane, const QString& actionName) override;
    void ShowRowsOfValue(DBQueryTreeView& pane, std::unique_ptr<Value> value, const QString& columnName,
                         bool onlyThisResult, bool matchAll) override;
    void ShowChildResult(DBQueryTreeView& pane, std::unique_ptr<Database::DBResultSet> child,
                         const QString& columnName) override;
    void ShowPivotCellRows(DBQueryTreeView& pane, Database::DBResultSet& source,
                           const std::vector<uint64_t>& keys) override;
};
