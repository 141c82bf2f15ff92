#pragma once
// The dialogs the pane actions open that are not built yet: the fill-nulls-method dialog.
// Each is a replaceable function; an empty one means the dialog does not exist yet and the
// action answers "Not yet implemented." The issue that builds a dialog sets its function;
// tests set their own. GUI thread only.

#include <functional>
#include <vector>

#include "engine/values/FilterCondition.h"

class TagColumn;

// What the fill-nulls method dialog answered.
struct FillNullsChoice {
    TagColumn* baseColumn = nullptr;  // null: one value for every empty cell
    bool hasCondition = false;        // the dialog's filter box was checked
    FilterCondition condition;
};

struct PaneDialogSeams {
    // The fill-nulls method dialog over the other columns, in position order; false on Cancel.
    std::function<bool(const std::vector<TagColumn*>& others, FillNullsChoice* choice)> fillNullsMethod;
};
