#include "ui/database_browser/pane_actions/TabPaneOperations.h"

#include "app/common/MessageBox.h"
#include "engine/database/DBResultSet.h"
#include "engine/values/Value.h"
#include "ui/result_grid/DBQueryTreeView.h"

namespace {
// The result-set viewer is not built yet: its drill-downs say so.
void ViewerNotBuilt(DBQueryTreeView& pane, const QString& title) {
    Ui::ShowMessageBox(&pane, title, DBQueryTreeView::kNotImplemented, QMessageBox::Information);
}
}  // namespace

bool TabPaneOperations::RunAction(DBQueryTreeView&, const QString&) { return false; }

void TabPaneOperations::ShowRowsOfValue(DBQueryTreeView& pane, std::unique_ptr<Value>, const QString& columnName,
                                        bool, bool) {
    ViewerNotBuilt(pane, columnName);
}

void TabPaneOperations::ShowChildResult(DBQueryTreeView& pane, std::unique_ptr<Database::DBResultSet>,
                                        const QString& columnName) {
    ViewerNotBuilt(pane, columnName);
}

void TabPaneOperations::ShowPivotCellRows(DBQueryTreeView& pane, Database::DBResultSet&, const std::vector<uint64_t>&) {
    ViewerNotBuilt(pane, QStringLiteral("Pivot Table"));
}
