#pragma once
// The rules every column list of a table or table definition obeys, checked in one place
// so that a table is refused before any of its objects exists (the pod checks before it
// makes the table object, the table again before it makes its schema).

#include <cstddef>
#include <string>
#include <vector>

#include "engine/platform/Status.h"
#include "engine/values/ColumnRecord.h"

// A table takes a new column only while fewer than this many are loaded.
constexpr size_t kMaxTableColumns = 4096;
constexpr size_t kMaxColumnNameBytes = sizeof(ColumnRecord::name) - 1;

// Equal length and equal bytes after ASCII lower-casing: the table's name rule.
bool SameColumnName(const std::string& a, const std::string& b);

// Ok, or InvalidArgument naming the offending columns, when: the list holds more than
// kMaxTableColumns records; a name is empty or fills its field without a terminator; a
// number is 0; two records share a number; two names are equal ignoring ASCII case; or
// more than one record is a primary-key column.
Platform::Status CheckColumnRecords(const std::vector<ColumnRecord>& columns);
