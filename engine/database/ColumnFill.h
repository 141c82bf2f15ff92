#pragma once
// Filling a new column from another one, shared by tables and result sets.

#include <string>

#include "engine/values/FilterCondition.h"

class TagColumn;

namespace Database {

// Adds source's values to target, each converted to target's type (dateFormat for a
// source without its own DATETIME format); with tested, only the rows whose value there
// meets the condition (none meeting it: nothing). Values target refuses are skipped.
void FillColumnFrom(TagColumn* target, TagColumn* source, TagColumn* tested, const FilterCondition& condition,
                    const std::string& dateFormat);

}  // namespace Database
