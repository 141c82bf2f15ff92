#pragma once
// The databases tab as the result panes and the database dialogs see it. The tab (in
// ui/database_browser) implements it; the panes and dialogs below that folder reach the tab
// only through it. GUI thread only.

#include <QStringList>
#include <cstdint>
#include <memory>

#include "engine/database/TableInsertStats.h"

class BrowserTab;
class DBQueryTreeView;
namespace Database {
class DBTable;
}

class DatabasesHost {
public:
    virtual ~DatabasesHost() = default;

    // The table with that ID in the tab's current pod (0: the current item of the tab's table
    // list); empty when there is none.
    virtual std::shared_ptr<Database::DBTable> OpenTable(uint64_t tableId) = 0;
    // The tab's "3D Matching" choice is "Match All".
    virtual bool Is3DMatchAll() const = 0;
    // Shows the report of an insert run; the tab owns the figures from here on.
    virtual void DBTableInsertSlot(std::unique_ptr<TableInsertStats> stats) = 0;
    // Refreshes the tab's list of tables.
    virtual void onUpdateTableList() = 0;
    // Gives a pane attached to the tab (a tab pane or a dialog's embedded one) the tab's
    // result-set operations.
    virtual void BindPane(DBQueryTreeView& pane) = 0;

    // The tab itself: its current domain, timings and the parent of its boxes.
    virtual BrowserTab* HostTab() = 0;
    // The data-type names, in code order, that the panes hand to their column editor.
    virtual QStringList DataTypeNames() const = 0;
};
