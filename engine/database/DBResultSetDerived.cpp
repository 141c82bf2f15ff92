// Child sets narrowed from a set: by one condition, by the number of values in a column,
// by chosen values or by row keys. A child shares its parent's table and columns.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/ValueList.h"

namespace Database {

namespace {

constexpr uint16_t kActivityEvent = 128;

}  // namespace

// Turns the condition's literal into the value a column is searched with. The comparison and the
// negation travel inside the value, so the search needs no separate arguments for them; negation
// is on just when the flag equals 1.
Value DBResultSet::ConditionOperand(const FilterCondition& c) {
    Value v;
    c.LiteralValue(v);
    v.SetOp(c.Op());
    v.SetNegate(c.negate == 1);
    if (c.Op() == CompareOp::MatchRegex) v.PrecompilePattern();
    return v;
}

// The number format is held by a unique_ptr, so the child gets its own copy and the two sets can
// change theirs independently. When this set has none, the child's is left as it was.
void DBResultSet::CopyFormatsTo(DBResultSet* child) const {
    if (numberFormat_) child->numberFormat_ = std::make_unique<NumberFormat>(*numberFormat_);
    child->dateTimeFormat_ = dateTimeFormat_;
    child->pod_ = pod_;
}

// Yields a child in every case: with no condition it is unnamed and carries no filter, and a
// condition that matches nothing still gives a child that records it.
std::unique_ptr<DBResultSet> DBResultSet::CreateFromFilter(const FilterCondition* condition, bool matchAll) {
    ActivityScope activity(pod_, "CreateFromFilter", kActivityEvent);
    if (!condition) {
        auto child = std::make_unique<DBResultSet>(this, nullptr, false);
        child->name_.clear();
        CopyFormatsTo(child.get());
        return child;
    }
    // Filling in the column name on a copy leaves the caller's condition untouched. It has to
    // happen before the text is built, and the same copy is later stored in the child.
    FilterCondition copy = *condition;
    GetColumnName(&copy.columnName, copy.columnNumber);
    std::string name;
    copy.ToWhereText(name, false);

    std::vector<uint64_t> rows;
    // Taken before any column is searched, so that the check after the switch covers the reads
    // made in between.
    const ReadMarks marks = TakeReadMarks();
    switch (copy.Op()) {
        case CompareOp::In: ProcessInList(&copy, &rows); break;
        case CompareOp::IsNull: SelectRowsByPresence(copy.columnNumber, &rows, copy.negate != 1); break;
        default: {
            TagColumn* column = FindColumn(copy.columnNumber);
            if (!column) break;
            Value operand = ConditionOperand(copy);
            std::vector<uint64_t> found;
            column->FindKeysByCondition(&found, &operand, matchAll, nullptr);
            // With every row of the table in view there is nothing to intersect, so the matches
            // are used in the order the column gave them.
            const bool whole = table_ && (rowKeys_.empty() || rowKeys_.size() >= table_->RowCount());
            if (whole) {
                rows.swap(found);
                break;
            }
            // Sorting serves the binary search below, and dropping duplicates makes the size
            // comparison count distinct rows. With own rows 9, 2, 5 and matches 2, 5, 7, 9 the
            // result is 9, 2, 5; with matches 2, 9 it is 2, 9.
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
            // The smaller list gives the order: this set's rows when fewer, else the matches.
            if (rowKeys_.size() < found.size()) {
                for (uint64_t k : rowKeys_)
                    if (std::binary_search(found.begin(), found.end(), k)) rows.push_back(k);
            } else {
                const std::vector<uint64_t> mine = SortedRows();
                for (uint64_t k : found)
                    if (std::binary_search(mine.begin(), mine.end(), k)) rows.push_back(k);
            }
            break;
        }
    }
    Platform::Status unread = ReadFailureSince(marks);
    // Rows gathered before a failed read may be incomplete, so they are dropped and the child
    // carries the failure instead.
    if (!unread.IsOk()) rows.clear();
    auto child = std::make_unique<DBResultSet>(this, &rows, false);
    child->readFailure_ = std::move(unread);
    child->hasFilter_ = true;
    child->filter_ = copy;
    child->name_ = name;
    CopyFormatsTo(child.get());
    return child;
}

// Appends to the output in this set's row order and returns its total size, earlier entries
// included. With rows 4, 1, 6 where 6 lacks a value, true adds 6 and false adds 4, 1. An unknown
// column adds nothing.
uint32_t DBResultSet::SelectRowsByPresence(int column, std::vector<uint64_t>* out, bool withoutValue) {
    if (!out) return 0;
    TagColumn* c = FindColumn(column);
    if (!c) return static_cast<uint32_t>(out->size());
    std::vector<uint64_t> without;
    c->GetKeysWithoutValue(rowKeys_, &without);
    std::sort(without.begin(), without.end());
    for (uint64_t k : rowKeys_) {
        if (std::binary_search(without.begin(), without.end(), k) == withoutValue) out->push_back(k);
    }
    return static_cast<uint32_t>(out->size());
}

std::unique_ptr<DBResultSet> DBResultSet::CreateFromLevels(const LevelsFilter* filter) {
    ActivityScope activity(pod_, "CreateFromFilter", kActivityEvent);
    std::vector<uint64_t> rows;
    std::string name = "Levels ";
    // A missing filter or a reversed range still gives a child, with no rows and the bare name.
    if (filter && filter->maximum >= filter->minimum) {
        name += std::to_string(filter->minimum) + " - " + std::to_string(filter->maximum);
        TagColumn* column = FindColumn(filter->column);
        if (column) {
            std::vector<uint64_t> mine = SortedRows();
            // A row without values is never counted, whatever the minimum.
            const uint16_t minimum = std::max<uint16_t>(filter->minimum, 1);
            // A range of 0 to 0 becomes 1 to 0 here and selects nothing, while the name keeps the
            // limits as given.
            if (minimum <= filter->maximum) column->GetKeysByValueCount(&mine, &rows, minimum, filter->maximum);
            std::sort(rows.begin(), rows.end());
        }
    }
    auto child = std::make_unique<DBResultSet>(this, &rows, false);
    if (filter) {
        child->hasLevels_ = true;
        child->levels_ = *filter;
    }
    child->name_ = name;
    CopyFormatsTo(child.get());
    return child;
}

std::unique_ptr<DBResultSet> DBResultSet::CreateFromValues(const std::vector<Value*>& values, bool all,
                                                           bool onlyRowsOfThisSet) {
    std::vector<uint64_t> keys;
    CollectValueKeys(values, keys, all, false);
    // Unlike the filter and levels variants, no match means no child, so callers must check for
    // null.
    if (keys.empty()) return nullptr;
    auto child = std::make_unique<DBResultSet>(this, &keys, onlyRowsOfThisSet);
    CopyFormatsTo(child.get());
    return child;
}

std::unique_ptr<DBResultSet> DBResultSet::CreateFromKeys(const std::vector<uint64_t>& keys, bool onlyRowsOfThisSet) {
    if (keys.empty()) return nullptr;
    auto child = std::make_unique<DBResultSet>(this, &keys, onlyRowsOfThisSet);
    CopyFormatsTo(child.get());
    return child;
}

// Gives this set when it has no table or holds some but not all of the table's rows, otherwise
// null. For a table of 10 rows, 3 keys give this set, while 0 or 10 give null. The pointer is the
// set itself, so ownership does not pass.
DBResultSet* DBResultSet::AsRowSubset() {
    if (!table_) return this;
    return !rowKeys_.empty() && rowKeys_.size() < table_->RowCount() ? this : nullptr;
}

}  // namespace Database
