#pragma once
// The fill-nulls-method question as a replaceable function: the pane actions set it to the
// dialog; tests set their own. An empty one makes the action answer "Not yet implemented."
// GUI thread only.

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
