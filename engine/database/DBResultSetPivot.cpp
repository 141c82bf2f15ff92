// Pivot tables: one row per row value, one column per pivot value, counts or sums in the
// cells, and the source rows behind every cell.
#include <algorithm>
#include <utility>

#include "engine/database/DBResultSet.h"
#include "engine/database/UniqueColumnName.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/AsciiText.h"
#include "engine/values/SafeNumbers.h"
#include "engine/values/WorkQueue.h"

namespace Database {

namespace {

constexpr uint16_t kActivityEvent = 128;
constexpr uint32_t kPivotChunk = 2;
enum PivotFormula { kCount = 0, kSumPivot = 1, kSumOther = 2 };

bool AddsAsDouble(DataType type) { return IsDoubleType(type) || type == DataType::FLOAT; }

// The type of every cell: counts are INTEGER; sums keep INTEGER and CURRENCY exact in
// integers and add the double types and FLOAT as doubles (DOUBLE cells).
DataType CellType(int formula, const std::vector<std::unique_ptr<Value>>& pivotValues, const TagColumn* summed) {
    DataType source = DataType::INTEGER;
    if (formula == kSumPivot && !pivotValues.empty()) source = pivotValues[0]->Type();
    if (formula == kSumOther) source = summed->ValueType();
    if (AddsAsDouble(source)) return DataType::DOUBLE;
    if (formula == kSumPivot && source != DataType::INTEGER) return DataType::CURRENCY;
    return source == DataType::CURRENCY ? DataType::CURRENCY : DataType::INTEGER;
}

ColumnId IdOfType(DataType type) { return ColumnId{static_cast<uint8_t>(type)} << 32; }

// A pivot value's column name: the double types with exactly four decimals, plain
// otherwise.
std::string PivotName(const Value& v) {
    if (!IsDoubleType(v.Type())) return v.ToText(nullptr);
    NumberFormat fixed;
    fixed.fixedDecimals = 1;
    fixed.decimals = 4;
    return v.ToText(&fixed);
}

// Which entries (pivot values, or the summed column's values) each source row holds. Rows
// of a dense key range (a table's keys run 1..n, with few gaps) find theirs by index, so
// one lookup costs the same whatever the count; a key holding several entries, and every
// key of a sparse range, stands in a list sorted by key, searched forward from a cursor.
class EntriesOfKeys {
public:
    // lists[i]: the keys holding entry i, in any order; a key listed twice counts twice.
    explicit EntriesOfKeys(const std::vector<const std::vector<uint64_t>*>& lists) {
        uint64_t low = UINT64_MAX, high = 0;
        size_t total = 0;
        for (const std::vector<uint64_t>* keys : lists) {
            total += keys->size();
            for (uint64_t key : *keys) {
                low = std::min(low, key);
                high = std::max(high, key);
            }
        }
        if (total == 0) return;
        // Four bytes a key of the range against sixteen a listed key: dense while that is
        // no larger than the sorted list would be.
        dense_ = high - low < kDenseSlack + 4 * uint64_t{total};
        if (dense_) {
            first_ = low;
            slots_.assign(high - low + 1, 0);
        }
        for (uint32_t i = 0; i < lists.size(); ++i) {
            for (uint64_t key : *lists[i]) Add(key, i);
        }
        std::sort(several_.begin(), several_.end());
    }

    // Calls f(entry) for each entry of key, in entry order. Keys asked through one cursor
    // (0 at the start) must come ascending; the same key may be asked again.
    template <typename F>
    void ForEach(uint64_t key, size_t* cursor, F&& f) const {
        if (dense_) {
            if (key < first_ || key - first_ >= slots_.size()) return;
            const uint32_t slot = slots_[key - first_];
            if (slot == 0) return;
            if (slot != kSeveral) {
                f(slot - 1);
                return;
            }
        }
        size_t at = SeekFrom(*cursor, key);
        *cursor = at;
        for (; at < several_.size() && several_[at].first == key; ++at) f(several_[at].second);
    }

    // The keys holding some entry, ascending, each once.
    std::vector<uint64_t> Keys() const {
        std::vector<uint64_t> keys;
        if (dense_) {
            for (size_t i = 0; i < slots_.size(); ++i)
                if (slots_[i] != 0) keys.push_back(first_ + i);
            return keys;
        }
        for (const auto& entry : several_)
            if (keys.empty() || keys.back() != entry.first) keys.push_back(entry.first);
        return keys;
    }

private:
    static constexpr uint32_t kSeveral = UINT32_MAX;
    static constexpr uint64_t kDenseSlack = 4096;

    void Add(uint64_t key, uint32_t entry) {
        if (!dense_) {
            several_.push_back({key, entry});
            return;
        }
        uint32_t& slot = slots_[key - first_];
        if (slot == 0) {
            slot = entry + 1;
            return;
        }
        if (slot != kSeveral) several_.push_back({key, slot - 1});
        slot = kSeveral;
        several_.push_back({key, entry});
    }

    // The first position from `from` on whose key is not below key: doubling steps, then
    // halving, so a walk over ascending keys costs the log of each gap, not of the list.
    size_t SeekFrom(size_t from, uint64_t key) const {
        const size_t n = several_.size();
        if (from >= n || several_[from].first >= key) return from;
        size_t below = from, step = 1;
        while (below + step < n && several_[below + step].first < key) {
            below += step;
            step *= 2;
        }
        auto first = several_.begin() + static_cast<std::ptrdiff_t>(below + 1);
        auto last = several_.begin() + static_cast<std::ptrdiff_t>(std::min(n, below + step));
        auto at = std::lower_bound(first, last, key,
                                   [](const std::pair<uint64_t, uint32_t>& e, uint64_t k) { return e.first < k; });
        return static_cast<size_t>(at - several_.begin());
    }

    bool dense_ = false;
    uint64_t first_ = 0;
    std::vector<uint32_t> slots_;  // key - first_: 0 none, entry + 1, or kSeveral
    std::vector<std::pair<uint64_t, uint32_t>> several_;
};

std::vector<const std::vector<uint64_t>*> KeyListsOf(const std::vector<std::unique_ptr<Value>>& values) {
    std::vector<const std::vector<uint64_t>*> lists;
    lists.reserve(values.size());
    for (const std::unique_ptr<Value>& v : values) lists.push_back(&v->Keys());
    return lists;
}

struct Cell {
    uint64_t rows = 0;  // source rows counted, one per (row, pivot value) met
    int64_t integer = 0;
    double real = 0;
    bool overflow = false;

    void Add(int64_t n, double x, bool asDouble) {
        if (asDouble) {
            real += x;
        } else if (!overflow && !AddInt64Checked(integer, n, &integer)) {
            overflow = true;
        }
    }
};

std::unique_ptr<Value> CellValue(const Cell& cell, DataType type, uint64_t row) {
    if (cell.overflow) return nullptr;
    auto v = std::make_unique<Value>(type == DataType::DOUBLE ? Value::FromDouble(cell.real, type)
                                                              : Value::FromInt64(cell.integer, type));
    v->MutableKeys() = {row};
    v->SetRefCount(1);
    return v;
}

// Each value's number, as integer and as double, by its index in the list.
struct Numbers {
    std::vector<int64_t> integer;
    std::vector<double> real;

    explicit Numbers(const std::vector<std::unique_ptr<Value>>& values) {
        integer.reserve(values.size());
        real.reserve(values.size());
        for (const std::unique_ptr<Value>& v : values) {
            integer.push_back(v->ToInt64());
            real.push_back(v->ToDouble());
        }
    }
};

// Computes the cells of one pivot row from its source rows; shared read-only by the workers.
class PivotCells {
public:
    PivotCells(int formula, bool asDouble, size_t cellCount, const std::vector<std::unique_ptr<Value>>& pivotValues,
               TagColumn* summedColumn)
        : formula_(formula),
          asDouble_(asDouble),
          cellCount_(cellCount),
          pivots_(KeyListsOf(pivotValues)),
          pivotNumbers_(pivotValues) {
        if (formula == kSumOther) ReadSummed(summedColumn);
    }

    // The cells over sourceRows (ascending), and each cell's source rows, one cell's after
    // the other, into *keys with each cell's end in *ends.
    std::vector<Cell> Compute(const std::vector<uint64_t>& sourceRows, std::vector<uint64_t>* keys,
                              std::vector<size_t>* ends) const {
        std::vector<Cell> cells(cellCount_);
        AddUp(sourceRows, &cells);
        ends->resize(cells.size());
        std::vector<size_t> next(cells.size());
        size_t at = 0;
        for (size_t j = 0; j < cells.size(); ++j) {
            next[j] = at;
            at += cells[j].rows;
            (*ends)[j] = at;
        }
        keys->resize(at);
        size_t cursor = 0;
        for (uint64_t r : sourceRows) pivots_.ForEach(r, &cursor, [&](uint32_t p) { (*keys)[next[CellOf(p)]++] = r; });
        return cells;
    }

private:
    size_t CellOf(uint32_t pivot) const { return formula_ == kSumPivot ? 0 : pivot; }

    // Only rows under some pivot value are summed: the column is read for those alone.
    void ReadSummed(TagColumn* summedColumn) {
        std::vector<uint64_t> counted = pivots_.Keys();
        std::vector<std::unique_ptr<Value>> values;
        if (!counted.empty()) summedColumn->GetValues(&values, true, &counted, nullptr);
        summed_ = std::make_unique<EntriesOfKeys>(KeyListsOf(values));
        summedNumbers_ = std::make_unique<Numbers>(values);
    }

    void AddUp(const std::vector<uint64_t>& sourceRows, std::vector<Cell>* cells) const {
        size_t pivotCursor = 0, summedCursor = 0;
        for (uint64_t r : sourceRows) {
            pivots_.ForEach(r, &pivotCursor, [&](uint32_t p) {
                Cell& cell = (*cells)[CellOf(p)];
                ++cell.rows;
                if (formula_ == kCount) {
                    cell.Add(1, 1, asDouble_);
                } else if (formula_ == kSumPivot) {
                    cell.Add(pivotNumbers_.integer[p], pivotNumbers_.real[p], asDouble_);
                } else {
                    // Every value a multi-valued summed cell holds.
                    summed_->ForEach(r, &summedCursor, [&](uint32_t s) {
                        cell.Add(summedNumbers_->integer[s], summedNumbers_->real[s], asDouble_);
                    });
                }
            });
        }
    }

    const int formula_;
    const bool asDouble_;
    const size_t cellCount_;
    const EntriesOfKeys pivots_;
    const Numbers pivotNumbers_;
    std::unique_ptr<EntriesOfKeys> summed_;
    std::unique_ptr<Numbers> summedNumbers_;
};

}  // namespace

std::vector<uint64_t> DBResultSet::GetPivotCellKeys(int cell) const {
    std::lock_guard<std::mutex> guard(pivotMutex_);
    if (cell < 0 || pivotCellsPerRow_ <= 0) return {};
    const auto row = static_cast<size_t>(cell / pivotCellsPerRow_);
    const auto position = static_cast<uint32_t>(cell % pivotCellsPerRow_);
    if (row >= pivotRows_.size()) return {};
    const PivotRowKeys& lists = pivotRows_[row];
    if (lists.ends.empty()) return {};
    // "Total" and the label stand before the pivot cells and hold all the row's lists.
    if (position <= pivotLabelPosition_) return lists.keys;
    const size_t j = position - pivotLabelPosition_ - 1;
    if (j >= lists.ends.size()) return {};
    const size_t first = j == 0 ? 0 : lists.ends[j - 1];
    return std::vector<uint64_t>(lists.keys.begin() + static_cast<std::ptrdiff_t>(first),
                                 lists.keys.begin() + static_cast<std::ptrdiff_t>(lists.ends[j]));
}

std::unique_ptr<DBResultSet> DBResultSet::CreateFromPivot(
    const std::shared_ptr<DBResultSet>& source, bool withTotal, const std::string& rowColumnName,
    ColumnId rowColumnId, std::vector<std::unique_ptr<Value>>* rowValues,
    std::vector<std::unique_ptr<Value>>* pivotValues, int formula, const std::string& sumColumnName,
    std::atomic<uint32_t>* rowsDone, const NumberFormat* numberFormat, TagColumn* summedColumn) {
    if (!rowValues || rowValues->empty() || !pivotValues) return nullptr;
    if (formula < kCount || formula > kSumOther || (formula == kSumOther && !summedColumn)) return nullptr;
    for (const auto& list : {rowValues, pivotValues}) {
        if (std::any_of(list->begin(), list->end(), [](const std::unique_ptr<Value>& v) { return !v; })) return nullptr;
    }

    auto pivot = std::make_unique<DBResultSet>(std::vector<uint32_t>{}, nullptr);
    if (source && source->numberFormat_) pivot->numberFormat_ = std::make_unique<NumberFormat>(*source->numberFormat_);
    pivot->pivotSource_ = source;
    ActivityScope activity(source ? source->pod_ : nullptr, "CreateFromPivot", kActivityEvent);

    const DataType cellType = CellType(formula, *pivotValues, summedColumn);
    const bool asDouble = cellType == DataType::DOUBLE;
    std::vector<TagColumn*> cellColumns;
    TagColumn* total = nullptr;
    auto addCellColumn = [&](const std::string& wanted) -> TagColumn* {
        const std::string name =
            UniqueColumnName(wanted, [&](const std::string& candidate) { return pivot->NameTaken(candidate); });
        TagColumn* c = pivot->FindColumn(pivot->CreateTempColumn(IdOfType(cellType), name));
        if (c && numberFormat) c->SetNumberFormat(*numberFormat);
        return c;
    };
    // A pivot missing a column it was asked for would pass for a pivot without rows: give
    // none (what was made goes with it) and leave the lists to the caller.
    if (withTotal && !(total = addCellColumn("Total"))) return nullptr;
    TagColumn* rowColumn = pivot->FindColumn(pivot->CreateTempColumn(rowColumnId, rowColumnName));
    if (!rowColumn) return nullptr;
    if (formula == kSumPivot) {
        cellColumns.push_back(addCellColumn(sumColumnName));
    } else {
        for (const std::unique_ptr<Value>& p : *pivotValues) cellColumns.push_back(addCellColumn(PivotName(*p)));
    }
    if (std::find(cellColumns.begin(), cellColumns.end(), nullptr) != cellColumns.end()) return nullptr;

    const uint32_t labelPosition = withTotal ? 1 : 0;
    const int cellsPerRow = static_cast<int>(labelPosition + 1 + cellColumns.size());
    const uint32_t rows = static_cast<uint32_t>(rowValues->size());
    const PivotCells computer(formula, asDouble, cellColumns.size(), *pivotValues, summedColumn);
    pivot->pivotCellsPerRow_ = cellsPerRow;
    pivot->pivotLabelPosition_ = labelPosition;
    pivot->pivotRows_.resize(rows);
    DBResultSet* made = pivot.get();
    auto pivotRow = [&](uint64_t k) {
        {
            std::lock_guard<std::mutex> guard(made->pivotMutex_);
            made->rowKeys_.push_back(k);
        }
        std::unique_ptr<Value> label = std::move((*rowValues)[k - 1]);
        std::vector<uint64_t> sourceRows = std::move(label->MutableKeys());
        if (sourceRows.empty()) return;
        if (!std::is_sorted(sourceRows.begin(), sourceRows.end())) std::sort(sourceRows.begin(), sourceRows.end());
        label->MutableKeys() = {k};
        label->SetRefCount(1);
        if (!rowColumn->AddValue(label.get(), false, false)) return;

        // Each worker fills its own rows' lists: no lock for them.
        PivotRowKeys& lists = made->pivotRows_[k - 1];
        const std::vector<Cell> cells = computer.Compute(sourceRows, &lists.keys, &lists.ends);
        Cell sum;
        for (size_t j = 0; j < cells.size(); ++j) {
            if (std::unique_ptr<Value> v = CellValue(cells[j], cellType, k)) cellColumns[j]->AddValue(v.get(), false, false);
            sum.overflow = sum.overflow || cells[j].overflow;
            sum.Add(cells[j].integer, cells[j].real, asDouble);
        }
        if (total) {
            if (std::unique_ptr<Value> v = CellValue(sum, cellType, k)) total->AddValue(v.get(), false, false);
        }
    };

    WorkQueue queue(rows, kPivotChunk);
    RunWorkers(ThreadsForItems(rows, kPivotChunk), [&](uint32_t) {
        uint32_t first = 0, n = 0;
        while (queue.TakeRange(&first, &n)) {
            for (uint32_t i = first; i < first + n; ++i) pivotRow(uint64_t{i} + 1);
            if (rowsDone) *rowsDone += n;
        }
    });
    rowValues->clear();
    pivotValues->clear();
    if (source) pivot->pod_ = source->pod_;
    return pivot;
}

}  // namespace Database
