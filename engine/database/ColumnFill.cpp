/*
 * Copies one column's values into another, first narrowing them to the keys that a condition on a
 * third column selects, then converting each value whose type differs before adding it.
 */
#include "engine/database/ColumnFill.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/objects/TagColumn.h"
#include "engine/values/Value.h"

namespace Database {

void FillColumnFrom(TagColumn* target, TagColumn* source, TagColumn* tested, const FilterCondition& condition,
                    const std::string& dateFormat) {
    if (!target || !source) return;
    std::vector<uint64_t> keys;
    if (tested) {
        Value literal;
        condition.LiteralValue(literal);
        Value operand;
        // The literal goes through text into the tested column's type, so the search compares
        // values of one type. The pattern is compiled last because it needs the text and the
        // operator in place.
        operand.Assign(Value::FromText("", tested->ValueType()));
        operand.SetFromText(literal.ToText(nullptr));
        operand.SetOp(condition.Op());
        operand.SetNegate(condition.negate == 1);
        if (operand.Op() == CompareOp::MatchRegex) operand.PrecompilePattern();
        tested->FindKeysByCondition(&keys, &operand, false, nullptr);
        if (keys.empty()) return;
        std::sort(keys.begin(), keys.end());
    }
    std::vector<std::unique_ptr<Value>> values;
    source->GetValues(&values, true, tested ? &keys : nullptr, nullptr);
    const std::string& format = source->HasDateTimeFormat() ? source->DateTimeFormat() : dateFormat;
    const DataType targetType = target->ValueType();
    for (std::unique_ptr<Value>& v : values) {
        // A value already of target's type skips conversion; one that cannot be converted is
        // dropped and the loop goes on.
        if (v->Type() != targetType && !v->ConvertTo(targetType, format)) continue;
        target->AddValue(v.get(), false, false);
    }
}

}  // namespace Database
