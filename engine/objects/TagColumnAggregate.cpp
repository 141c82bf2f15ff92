// Sum, average, minimum and maximum of a tag column, over every stored value or over the
// values of some rows. Reads only: the objects' own locks protect them.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/TagColumn.h"
#include "engine/values/NumberAggregate.h"

uint32_t TagColumn::ComputeAggregate(int formula, Value* result, std::vector<uint64_t>* rows,
                                     Platform::Status* failure) {
    if (!result || formula < 0 || formula > 3) {
        if (failure) *failure = Platform::Status::InvalidArgument("Unknown formula for column " + name_);
        return 0;
    }
    if (!IsAggregateType(ValueType())) {
        if (failure) *failure = Platform::Status::InvalidArgument("Column " + name_ + " is not numeric");
        return 0;
    }
    if (!values_ || !values_->Usable()) {
        if (failure) *failure = Platform::Status::Corruption("The values of column " + name_ + " cannot be read");
        return 0;
    }
    const AggregateFormula kind = static_cast<AggregateFormula>(formula);
    const bool summing = kind == AggregateFormula::Sum || kind == AggregateFormula::Average;
    NumberAggregate aggregate(kind, ValueType());
    aggregate.TakeStart(*result);

    // Each value comes with the number of rows that carry it: its reference count over the
    // whole column, its links from the rows otherwise.
    std::vector<std::unique_ptr<Value>> values;
    const bool whole = !rows || rows->empty();
    if (whole) {
        values_->GetValues(values, nullptr);
    } else {
        std::vector<uint64_t> keys = *rows;
        std::sort(keys.begin(), keys.end());
        GetValues(&values, false, &keys, nullptr);
    }
    for (const std::unique_ptr<Value>& v : values) aggregate.Take(*v, v->RefCount());

    aggregate.Finish(result);
    if (aggregate.Overflowed() && failure)
        *failure = Platform::Status::InvalidArgument("The " + std::string(formula == 0 ? "sum" : "average") +
                                                     " of column " + name_ + " does not fit its type");
    const uint64_t answer = whole && summing ? aggregate.Count() : values.size();
    return static_cast<uint32_t>(std::min<uint64_t>(answer, 0xFFFFFFFFu));
}
