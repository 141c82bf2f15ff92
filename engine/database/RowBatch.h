#pragma once
// Rows handed to Database::DBTable::InsertRows in one call, their cells end to end.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/values/Value.h"

namespace Database {

// One cell of a row to insert: column number and value (the caller's).
using InsertCellPair = std::pair<int32_t, Value*>;

// Row i holds cells [Begin(i), End(i)); the caller keeps the values.
class RowBatch {
public:
    void Add(int32_t column, Value* value) { cells_.emplace_back(column, value); }
    // Closes the row of the cells added since the last EndRow (none: an empty row).
    void EndRow() { ends_.push_back(cells_.size()); }
    void Clear() {
        cells_.clear();
        ends_.clear();
        sharedColumns_.clear();
        firstKey_ = 0;
        keyStep_ = 1;
    }
    // Keys the caller reserved for the rows (DBTable::ReserveRowKeys, at least RowCount()):
    // row i takes first + i, so that rows inserted by several threads keep the order their
    // keys were reserved in. 0: the insert takes new keys itself. Cleared by Clear.
    void SetFirstKey(uint64_t first) { firstKey_ = first; }
    uint64_t FirstKey() const { return firstKey_; }
    // With a first key, row i takes first + i * step instead (step at least 1): keys the
    // caller chose, none of which a row of the table has. Cleared (to 1) by Clear.
    void SetKeyStep(uint64_t step) { keyStep_ = step == 0 ? 1 : step; }
    uint64_t KeyStep() const { return keyStep_; }
    // The columns where one value may stand in several cells (equal texts made once).
    // Such a value is a STRING short enough never to be cut, in a column that is not the
    // primary key's and has no reference limit; the insert leaves it as one add of each
    // cell would. Cleared by Clear.
    void SetSharedColumns(std::vector<int32_t> columns) { sharedColumns_ = std::move(columns); }
    bool SharedValues() const { return !sharedColumns_.empty(); }
    bool SharesValuesOf(int32_t column) const {
        return std::find(sharedColumns_.begin(), sharedColumns_.end(), column) != sharedColumns_.end();
    }
    void Reserve(size_t rows, size_t cells) {
        ends_.reserve(rows);
        cells_.reserve(cells);
    }
    size_t RowCount() const { return ends_.size(); }
    size_t Begin(size_t row) const { return row == 0 ? 0 : ends_[row - 1]; }
    size_t End(size_t row) const { return ends_[row]; }
    const InsertCellPair& Cell(size_t i) const { return cells_[i]; }
    const std::vector<InsertCellPair>& Cells() const { return cells_; }

private:
    std::vector<InsertCellPair> cells_;
    std::vector<size_t> ends_;
    std::vector<int32_t> sharedColumns_;
    uint64_t firstKey_ = 0;
    uint64_t keyStep_ = 1;
};

}  // namespace Database
