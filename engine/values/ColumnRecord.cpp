/*
 * Sets a column record's id and name, and cuts text at its first comma.
 */
#include "engine/values/ColumnRecord.h"

ColumnRecord::ColumnRecord(ColumnId id, const std::string& columnName) {
    SetId(id);
    SetName(columnName);
}

bool ColumnRecord::SetName(const std::string& columnName) {
    if (columnName.empty()) return false;
    StoreFixedText(name, sizeof(name), columnName);
    return true;
}

// Without a comma, find gives npos and substr keeps everything.
std::string TruncateAtComma(const std::string& text) { return text.substr(0, text.find(',')); }
