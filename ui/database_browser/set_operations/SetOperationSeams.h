#pragma once
// The operation dialogs the set operations open that are being built elsewhere: pivot,
// formulas, type conversion and join. Each is one replaceable function; while it is empty
// the action answers "Not yet implemented." The issue that builds a dialog sets its
// function (or replaces the call by a direct one); tests set their own. GUI thread only.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "engine/database/DBResultSet.h"

class DBQueryTreeView;
class Value;

struct SetOperationSeams {
    // "Pivot Table..." on the pane's context column, from the value choosers to the viewer.
    std::function<void(DBQueryTreeView& pane)> pivotTable;
    // "Formula for all values...", "Formula for selected values...", "Formula of selected...".
    std::function<void(DBQueryTreeView& pane)> formulaColumnAll;
    std::function<void(DBQueryTreeView& pane)> formulaColumnSelected;
    std::function<void(DBQueryTreeView& pane)> formulaSelected;
    // "Transform Column..." and "Transform Selected..." (they ask for a new type and open the
    // type-specific transform dialogs).
    std::function<void(DBQueryTreeView& pane)> transformColumn;
    std::function<void(DBQueryTreeView& pane)> transformSelected;
    // The join-columns dialog over the right set and the other listed sets: the left set and
    // the column pairs; false on Cancel.
    std::function<bool(Database::DBResultSet& right, const std::vector<Database::DBResultSet*>& others,
                       Database::DBResultSet** left, std::vector<Database::DBResultSet::JoinPair>* pairs)>
        chooseJoinColumns;
    // The join's mismatches: the left set's unmatched values, then the right set's.
    std::function<void(Database::DBResultSet& left, const std::vector<std::unique_ptr<Value>>& leftUnmatched,
                       Database::DBResultSet& right, const std::vector<std::unique_ptr<Value>>& rightUnmatched)>
        showJoinMismatches;
};
