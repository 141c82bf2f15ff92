/*
 * Checks a column list in one pass and answers with the first broken rule it meets. Each record is
 * tested by itself, then against the numbers and names of the records before it; the two maps hold
 * list indexes, so a message can name the earlier column too. Primary keys are only collected in
 * the loop and judged after it, so any other fault is reported ahead of a surplus key.
 */
#include "engine/values/ColumnRules.h"

#include <cstring>
#include <unordered_map>

#include "engine/values/AsciiText.h"

namespace {
std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::string LowerCopy(std::string text) {
    AsciiLowerInPlace(text);
    return text;
}
}  // namespace

bool SameColumnName(const std::string& a, const std::string& b) {
    // The size test comes first, so names of different lengths are not copied and folded.
    return a.size() == b.size() && LowerCopy(a) == LowerCopy(b);
}

Platform::Status CheckColumnRecords(const std::vector<ColumnRecord>& columns) {
    if (columns.size() > kMaxTableColumns) {
        return Platform::Status::InvalidArgument(std::to_string(columns.size()) + " columns: a table holds at most " +
                                                 std::to_string(kMaxTableColumns) + ".");
    }
    std::unordered_map<uint32_t, size_t> byNumber;
    std::unordered_map<std::string, size_t> byName;
    std::vector<std::string> keys;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnRecord& column = columns[i];
        // A field without a zero byte has no terminator. The message gives the column's number,
        // since the name has not been read yet.
        if (std::memchr(column.name, 0, sizeof(column.name)) == nullptr) {
            return Platform::Status::InvalidArgument("The name of column " + std::to_string(column.number) +
                                                     " is longer than " + std::to_string(kMaxColumnNameBytes) +
                                                     " bytes.");
        }
        const std::string name = column.Name();
        if (name.empty()) {
            // The position is counted from 1 in the message, while i starts at 0.
            return Platform::Status::InvalidArgument("Column " + std::to_string(i + 1) + " has no name.");
        }
        if (column.number == 0) {
            return Platform::Status::InvalidArgument("Column " + Quoted(name) + " has no column number.");
        }
        // When the number is already present, emplace changes nothing and its iterator leads to
        // the earlier column's index.
        auto number = byNumber.emplace(column.number, i);
        if (!number.second) {
            return Platform::Status::InvalidArgument("Columns " + Quoted(columns[number.first->second].Name()) +
                                                     " and " + Quoted(name) + " have the same number " +
                                                     std::to_string(column.number) + ".");
        }
        // The key is lower-cased, so "Price" and "PRICE" collide, yet the message shows both names
        // as stored.
        auto named = byName.emplace(LowerCopy(name), i);
        if (!named.second) {
            return Platform::Status::InvalidArgument("Column names must be unique: " +
                                                     Quoted(columns[named.first->second].Name()) + " and " +
                                                     Quoted(name) + ".");
        }
        if (column.IsPrimaryKey()) keys.push_back(name);
    }
    if (keys.size() > 1) {
        std::string list;
        for (const std::string& key : keys) list += (list.empty() ? "" : ", ") + Quoted(key);
        return Platform::Status::InvalidArgument("A table has at most one primary-key column: " + list + ".");
    }
    return Platform::Status();
}
