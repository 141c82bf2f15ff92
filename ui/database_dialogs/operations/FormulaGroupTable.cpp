#include "ui/database_dialogs/operations/FormulaGroupTable.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/common/ValueText.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/Value.h"

namespace {

constexpr AggregateFormula kOrder[] = {AggregateFormula::Sum, AggregateFormula::Average, AggregateFormula::Minimum,
                                       AggregateFormula::Maximum};

bool Ticked(const FormulaChoice& formulas, AggregateFormula formula) {
    switch (formula) {
        case AggregateFormula::Sum: return formulas.sum;
        case AggregateFormula::Average: return formulas.avg;
        case AggregateFormula::Minimum: return formulas.min;
        case AggregateFormula::Maximum: return formulas.max;
    }
    return false;
}

// The shared work record: groups are handed out in batches under the lock.
struct WorkRecord {
    std::mutex lock;
    size_t next = 0;
    size_t count = 0;
    bool Take(size_t* first, size_t* n) {
        std::lock_guard<std::mutex> guard(lock);
        if (next == count) return false;
        *first = next;
        *n = std::min<size_t>(FormulaGroupTable::kBatch, count - next);
        next += *n;
        return true;
    }
};

void ComputeGroup(const Value& group, const std::vector<TagColumn*>& columns, const FormulaChoice& formulas,
                  FormulaGroupRow* row) {
    std::vector<uint64_t> keys = group.Keys();
    std::sort(keys.begin(), keys.end());
    row->cells.clear();
    row->cells.reserve(static_cast<size_t>(formulas.Count()) * columns.size());
    for (TagColumn* column : columns) {
        const DataType type = column->ValueType();
        std::vector<std::unique_ptr<Value>> values;
        if (!keys.empty()) column->GetValues(&values, true, &keys, nullptr);
        for (AggregateFormula formula : kOrder) {
            if (!Ticked(formulas, formula)) continue;
            NumberAggregate aggregate(formula, type);
            for (const auto& v : values) aggregate.Take(*v, v->Keys().size());
            row->cells.push_back(FormulaGroupTable::ResultText(aggregate, formula, type, column->GetNumberFormat()));
        }
    }
    ++row->timesComputed;
}

void Work(WorkRecord* work, const std::vector<Value*>* groups, const std::vector<TagColumn*>* columns,
          const FormulaChoice* formulas, std::vector<FormulaGroupRow>* rows) {
    size_t first = 0;
    size_t n = 0;
    while (work->Take(&first, &n)) {
        for (size_t i = first; i < first + n; ++i) ComputeGroup(*(*groups)[i], *columns, *formulas, &(*rows)[i]);
    }
}

}  // namespace

uint32_t FormulaGroupTable::ThreadCount(size_t groups, uint32_t workers) {
    const size_t byGroups = groups / kBatch + 1;
    return static_cast<uint32_t>(std::max<size_t>(1, std::min<size_t>(workers, byGroups)));
}

Value FormulaGroupTable::Zero(DataType type) {
    if (type == DataType::INTEGER || type == DataType::CURRENCY || type == DataType::DATETIME)
        return Value::FromInt64(0, type);
    if (type == DataType::FLOAT) return Value::FromFloat(0);
    return Value::FromDouble(0, type);
}

QString FormulaGroupTable::ResultText(const NumberAggregate& aggregate, AggregateFormula formula, DataType type,
                                      const NumberFormat* format) {
    const bool summing = formula == AggregateFormula::Sum || formula == AggregateFormula::Average;
    if (aggregate.Count() == 0 && !summing) return QString();
    if (summing && aggregate.Overflowed()) return QStringLiteral("overflow");
    Value out = Zero(summing && type == DataType::FLOAT ? DataType::DOUBLE : type);
    aggregate.Finish(&out);
    return ValueToQString(&out, format);
}

uint32_t FormulaGroupTable::Compute(const std::vector<Value*>& groups, const std::vector<TagColumn*>& columns,
                                    const FormulaChoice& formulas, uint32_t workers,
                                    std::vector<FormulaGroupRow>* rows) {
    rows->assign(groups.size(), FormulaGroupRow());
    WorkRecord work;
    work.count = groups.size();
    const uint32_t wanted = ThreadCount(groups.size(), workers);
    if (wanted <= 1) {
        Work(&work, &groups, &columns, &formulas, rows);
        return 1;
    }
    std::vector<std::thread> threads;
    threads.reserve(wanted);
    for (uint32_t i = 0; i < wanted; ++i) {
        try {
            threads.emplace_back(Work, &work, &groups, &columns, &formulas, rows);
        } catch (const std::system_error&) {
            break;  // what is left is done below
        }
    }
    Work(&work, &groups, &columns, &formulas, rows);
    for (std::thread& t : threads) t.join();
    return threads.empty() ? 1 : static_cast<uint32_t>(threads.size());
}
