// Result-set column records and order, multi-valued flags, row removal and the table's
// primary key.

#include <algorithm>
#include <utility>

#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/TagColumn.h"

namespace Database {

namespace {

constexpr uint16_t kActivityEvent = 128;
// From this many keys the rows are matched against a sorted copy instead of one by one.
constexpr size_t kSortedDeleteKeys = 1000;

void SortUnique(std::vector<uint64_t>* keys) {
    std::sort(keys->begin(), keys->end());
    keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
}

}  // namespace

void DBResultSet::GetColumnRecords(std::vector<ColumnRecord>* out) const {
    if (out) *out = ColumnRecords();
}

// A position past the end gives a default record, not an error.
ColumnRecord DBResultSet::GetColumnRecordAt(uint16_t position) const {
    return position < columns_.size() ? columns_[position].record : ColumnRecord();
}

ColumnRecord DBResultSet::GetColumnRecord(int number) const {
    const SetColumn* c = Find(number);
    return c ? c->record : ColumnRecord();
}

// Selects as well as orders: columns not named leave the set, unknown numbers are passed over, and
// a number given twice appears twice. Columns 1, 2, 3 with {3, 1, 9} become 3, 1. The new list is
// built apart because Find searches columns_ until the end.
void DBResultSet::OrderColumns(const std::vector<int>& numbers) {
    std::vector<SetColumn> ordered;
    for (int number : numbers) {
        if (const SetColumn* c = Find(number)) ordered.push_back(*c);
    }
    columns_ = std::move(ordered);
}

void DBResultSet::SetColumnMultiValued(int number, bool multiValued) {
    for (SetColumn& c : columns_) {
        if (static_cast<int>(c.record.number) == number && c.column->IsMultiValued() != multiValued)
            c.column->SetMultiValued(multiValued);
    }
    // Raised but not lowered here: clearing one column's flag says nothing about the others.
    if (multiValued) anyMultiValued_ = true;
}

// The set-wide flag is asked first, so a set without it answers false without loading the column.
bool DBResultSet::ColumnHasMultipleValues(int number) {
    if (!anyMultiValued_ || !table_ || number <= 0) return false;
    TagColumn* c = table_->LoadColumn(static_cast<uint32_t>(number));
    return c && c->IsMultiValued();
}

// Number 0 stands for all the table's columns. The result says only that there is a table: it is
// true even when the number matches no column.
bool DBResultSet::RefreshMultiValueFlags(int number) {
    if (!table_) return false;
    for (uint32_t n : table_->ColumnOrder()) {
        if (number != 0 && static_cast<int>(n) != number) continue;
        TagColumn* c = table_->FindColumn(n);
        if (!c) continue;
        // Answers false for an unflagged column, so a flag is only ever cleared here.
        const bool several = c->AnyKeyHasSeveralValues();
        if (several != c->IsMultiValued()) c->SetMultiValued(several);
    }
    return true;
}

// The list must be ascending for the binary search. Remaining rows keep their order, and dropped
// receives the removed keys in row order: rows {7, 3, 5} against {3, 9} leave {7, 5}, drop 3 and
// return 1.
uint32_t DBResultSet::KeepRowsNotIn(const std::vector<uint64_t>& sorted, std::vector<uint64_t>* dropped) {
    std::vector<uint64_t> kept;
    kept.reserve(rowKeys_.size());
    for (uint64_t key : rowKeys_) {
        if (std::binary_search(sorted.begin(), sorted.end(), key)) {
            dropped->push_back(key);
        } else {
            kept.push_back(key);
        }
    }
    const uint32_t removed = static_cast<uint32_t>(rowKeys_.size() - kept.size());
    rowKeys_ = std::move(kept);
    return removed;
}

// Removes the keys from the set first and then, if asked, from the table. The count is of rows
// taken out of the set, so it can be above zero while failure reports that the table's own delete
// went wrong.
uint32_t DBResultSet::DeleteKeys(const std::vector<uint64_t>& keys, bool fromTable, Platform::Status* failure) {
    if (failure) *failure = Platform::Status();
    if (keys.empty()) return 0;
    ActivityScope activity(pod_, "RS DeleteKeys", kActivityEvent);
    // Checked before the set loses a row: rows the table cannot delete whole stay shown.
    if (fromTable && table_ && table_->LoadColumns({})) {
        if (Platform::Status why = table_->UnreadCellsOf(keys); !why.IsOk()) {
            if (failure) *failure = why;
            return 0;
        }
    }
    std::vector<uint64_t> found;
    uint32_t removed = 0;
    if (keys.size() >= kSortedDeleteKeys) {
        std::vector<uint64_t> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        removed = KeepRowsNotIn(sorted, &found);
    } else {
        for (uint64_t key : keys) {
            auto it = std::find(rowKeys_.begin(), rowKeys_.end(), key);
            if (it == rowKeys_.end()) continue;
            rowKeys_.erase(it);
            found.push_back(key);
            ++removed;
        }
    }
    // Only rows of this set leave the table: a key the set never showed is not the user's
    // to delete from here.
    if (removed != 0 && fromTable && table_) {
        SortUnique(&found);
        Platform::Status why;
        table_->DeleteKeys(found, &why);
        if (failure && !why.IsOk()) *failure = why;
        table_->Flush(false);
    }
    return removed;
}

// Only rows of this set are tested, so the table loses no row the set did not hold. A column that
// is not in the set removes nothing.
uint32_t DBResultSet::RemoveNullRows(int number, bool fromTable) {
    SetColumn* c = Find(number);
    if (!c) return 0;
    std::vector<uint64_t> empty;
    c->column->GetKeysWithoutValue(rowKeys_, &empty);
    if (empty.empty()) return 0;
    // KeepRowsNotIn searches this list by halving, so it has to be in order first.
    SortUnique(&empty);
    std::vector<uint64_t> dropped;
    const uint32_t removed = KeepRowsNotIn(empty, &dropped);
    if (fromTable && table_) {
        table_->DeleteKeys(empty);
        table_->Flush(false);
    }
    return removed;
}

// 0 stands for no primary key and is also the answer without a table.
int DBResultSet::GetPrimaryKeyColumn() const { return table_ ? table_->PrimaryKeyColumn() : 0; }

}  // namespace Database
