#pragma once
// Conditions chosen from cells of a result grid become a query's filter: each an "Equals"
// condition, all joined under OR nodes in one balanced shape.

#include <vector>

#include "engine/values/FilterCondition.h"

class DBQuery;

// The conditions in order joined by OR nodes (kind 4) into one list in prefix order, every OR
// with exactly two children: n conditions split into (n - p) on the left and p on the right,
// p the largest power of two below n, so 3 gives OR(c0, OR(c1, c2)) and 8 a full tree of
// depth 3. Node ids are 1, 2, ... in prefix order. One condition is returned alone; none
// gives an empty list.
std::vector<FilterCondition> JoinPresetConditions(const std::vector<FilterCondition>& conditions);

// Makes nodes (prefix order, as JoinPresetConditions gives) the query's new current filter;
// the query assigns the node ids. False, with the query keeping what was placed so far, when
// the query refuses a step; nodes empty: nothing happens and false.
bool StoreFilterNodes(DBQuery* query, const std::vector<FilterCondition>& nodes);
