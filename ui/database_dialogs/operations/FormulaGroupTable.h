#pragma once
// The sums, averages, minimums and maximums of number columns per row group (a value of a
// grouping column with the keys of the rows holding it), computed by worker threads into one
// result slot per group. No widget is touched here: the caller fills its table from the
// slots after every worker has been joined.

#include <QString>
#include <cstdint>
#include <vector>

#include "engine/values/NumberAggregate.h"

struct NumberFormat;
class TagColumn;
namespace Platform {
class Status;
}
class Value;

// The formulas a table shows, in column order SUM, AVG, MIN, MAX.
struct FormulaChoice {
    bool sum = true;
    bool avg = false;
    bool min = false;
    bool max = false;
    int Count() const { return int(sum) + int(avg) + int(min) + int(max); }
};

// One group's cells, after the group's text: the ticked formulas of each number column.
struct FormulaGroupRow {
    std::vector<QString> cells;
    int timesComputed = 0;  // 1 once computed; a test's check that no group ran twice
};

class FormulaGroupTable {
public:
    // Groups handed to a worker at once, so workers meet at the lock once per ten groups.
    static constexpr uint32_t kBatch = 10;

    // min(workers, groups / kBatch + 1), at least 1.
    static uint32_t ThreadCount(size_t groups, uint32_t workers);

    // Fills rows (one per group, in group order) on ThreadCount threads (the caller alone
    // when that is 1; a thread that cannot start leaves its share to the others and the
    // caller). Each column's links from the groups' rows are read once, on the caller's
    // thread, before the workers start. Groups and columns are only read. Answers the
    // threads used; 0, rows empty, when a column's links did not read (*failure, may be
    // null, says why): sums of fewer rows would pass for the group's.
    static uint32_t Compute(const std::vector<Value*>& groups, const std::vector<TagColumn*>& columns,
                            const FormulaChoice& formulas, uint32_t workers, std::vector<FormulaGroupRow>* rows,
                            Platform::Status* failure = nullptr);

    // The shown text of a finished aggregate of values of type: "overflow" when an integer
    // sum does not fit; empty for a minimum or maximum of no values; a sum or average of no
    // values is 0.
    static QString ResultText(const NumberAggregate& aggregate, AggregateFormula formula, DataType type,
                              const NumberFormat* format);

    // A value 0 of type, the start of a sum.
    static Value Zero(DataType type);
};
