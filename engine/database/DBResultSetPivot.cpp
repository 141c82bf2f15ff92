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

// One (source row, entry) pair of a list sorted by row: pivot value index, or summed value.
struct KeyedEntry {
    uint64_t key = 0;
    uint32_t index = 0;
    int64_t integer = 0;
    double real = 0;
    bool operator<(const KeyedEntry& o) const { return key < o.key || (key == o.key && index < o.index); }
};

// The entries of key, searched from *from on (keys arrive ascending); *from moves on.
std::pair<const KeyedEntry*, const KeyedEntry*> EntriesOf(const std::vector<KeyedEntry>& list, size_t* from,
                                                          uint64_t key) {
    auto byKey = [](const KeyedEntry& e, uint64_t k) { return e.key < k; };
    auto first = std::lower_bound(list.begin() + static_cast<std::ptrdiff_t>(*from), list.end(), key, byKey);
    auto last = first;
    while (last != list.end() && last->key == key) ++last;
    *from = static_cast<size_t>(last - list.begin());
    return {list.data() + (first - list.begin()), list.data() + (last - list.begin())};
}

struct Cell {
    std::vector<uint64_t> keys;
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

}  // namespace

const std::vector<uint64_t>& DBResultSet::GetPivotCellKeys(int cell) const {
    static const std::vector<uint64_t> kNone;
    std::lock_guard<std::mutex> guard(pivotMutex_);
    auto it = pivotCells_.find(cell);
    return it == pivotCells_.end() ? kNone : it->second;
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

    // Which pivot values each source row holds: a row of several values meets each of them.
    std::vector<KeyedEntry> pivotOfKey;
    for (uint32_t p = 0; p < pivotValues->size(); ++p) {
        const Value& v = *(*pivotValues)[p];
        for (uint64_t key : v.Keys()) pivotOfKey.push_back({key, p, v.ToInt64(), v.ToDouble()});
    }
    std::sort(pivotOfKey.begin(), pivotOfKey.end());
    // What the summed column holds for each source row (every value of a multi-valued one).
    std::vector<KeyedEntry> summedOfKey;
    if (formula == kSumOther && !pivotOfKey.empty()) {
        // Only rows under some pivot value are summed: read the column for those alone.
        std::vector<uint64_t> counted;
        counted.reserve(pivotOfKey.size());
        for (const KeyedEntry& e : pivotOfKey) counted.push_back(e.key);
        counted.erase(std::unique(counted.begin(), counted.end()), counted.end());
        std::vector<std::unique_ptr<Value>> values;
        summedColumn->GetValues(&values, true, &counted, nullptr);
        for (uint32_t i = 0; i < values.size(); ++i) {
            const int64_t n = values[i]->ToInt64();
            const double x = values[i]->ToDouble();
            for (uint64_t key : values[i]->Keys()) summedOfKey.push_back({key, i, n, x});
        }
        std::sort(summedOfKey.begin(), summedOfKey.end());
    }

    const uint32_t labelPosition = withTotal ? 1 : 0;
    const int cellsPerRow = static_cast<int>(labelPosition + 1 + cellColumns.size());
    const uint32_t rows = static_cast<uint32_t>(rowValues->size());
    DBResultSet* made = pivot.get();
    auto pivotRow = [&](uint64_t k) {
        {
            std::lock_guard<std::mutex> guard(made->pivotMutex_);
            made->rowKeys_.push_back(k);
        }
        std::unique_ptr<Value> label = std::move((*rowValues)[k - 1]);
        std::vector<uint64_t> sourceRows = label->Keys();
        if (sourceRows.empty()) return;
        if (!std::is_sorted(sourceRows.begin(), sourceRows.end())) std::sort(sourceRows.begin(), sourceRows.end());
        label->MutableKeys() = {k};
        label->SetRefCount(1);
        if (!rowColumn->AddValue(label.get(), false, false)) return;

        std::vector<Cell> cells(cellColumns.size());
        size_t pivotFrom = 0, summedFrom = 0;
        for (uint64_t r : sourceRows) {
            const auto held = EntriesOf(pivotOfKey, &pivotFrom, r);
            if (held.first == held.second) continue;
            std::pair<const KeyedEntry*, const KeyedEntry*> summed{nullptr, nullptr};
            if (formula == kSumOther) summed = EntriesOf(summedOfKey, &summedFrom, r);
            for (const KeyedEntry* e = held.first; e != held.second; ++e) {
                Cell& cell = cells[formula == kSumPivot ? 0 : e->index];
                cell.keys.push_back(r);
                if (formula == kCount) {
                    cell.Add(1, 1, asDouble);
                } else if (formula == kSumPivot) {
                    cell.Add(e->integer, e->real, asDouble);
                } else {
                    for (const KeyedEntry* s = summed.first; s != summed.second; ++s) cell.Add(s->integer, s->real, asDouble);
                }
            }
        }
        const int firstCell = static_cast<int>(k - 1) * cellsPerRow;
        Cell sum;
        std::vector<uint64_t> rowList;
        std::map<int, std::vector<uint64_t>> lists;
        for (size_t j = 0; j < cells.size(); ++j) {
            if (std::unique_ptr<Value> v = CellValue(cells[j], cellType, k)) cellColumns[j]->AddValue(v.get(), false, false);
            sum.overflow = sum.overflow || cells[j].overflow;
            sum.Add(cells[j].integer, cells[j].real, asDouble);
            rowList.insert(rowList.end(), cells[j].keys.begin(), cells[j].keys.end());
            lists[firstCell + static_cast<int>(labelPosition + 1 + j)] = std::move(cells[j].keys);
        }
        if (total) {
            if (std::unique_ptr<Value> v = CellValue(sum, cellType, k)) total->AddValue(v.get(), false, false);
            lists[firstCell] = rowList;
        }
        lists[firstCell + static_cast<int>(labelPosition)] = std::move(rowList);
        std::lock_guard<std::mutex> guard(made->pivotMutex_);
        for (auto& [cell, keys] : lists) made->pivotCells_[cell] = std::move(keys);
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
