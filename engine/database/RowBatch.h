#pragma once
// Rows handed to Database::DBTable::InsertRows in one call, their cells end to end.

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
};

}  // namespace Database
