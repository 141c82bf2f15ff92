// Left outer join of two result sets on one pair of columns.
#include <algorithm>
#include <utility>

#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/UniqueColumnName.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/AsciiText.h"
#include "engine/values/ValueList.h"

namespace Database {

namespace {

constexpr uint16_t kActivityEvent = 128;

// Join equality: the same type, texts case-sensitively, anything else by its payload.
bool JoinEqual(const Value& a, const Value& b) {
    if (a.Type() != b.Type()) return false;
    if (a.Type() == DataType::STRING) return a.Text() == b.Text();
    return a.PayloadBits() == b.PayloadBits();
}

// The position in sorted (ascending, texts case-sensitive) of a value equal to v that is
// not matched yet, or sorted.size().
size_t FindPartner(const std::vector<std::unique_ptr<Value>>& sorted, const std::vector<bool>& matched,
                   const Value& v) {
    auto less = [](const std::unique_ptr<Value>& a, const Value& b) { return SortOrderLess(*a, b, true); };
    size_t i = static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), v, less) - sorted.begin());
    // Values the order holds equal (0.0 and -0.0) but whose payloads differ are passed over.
    for (; i < sorted.size() && !SortOrderLess(v, *sorted[i], true); ++i) {
        if (!matched[i] && JoinEqual(*sorted[i], v)) return i;
    }
    return sorted.size();
}

}  // namespace

bool DBResultSet::Join(const DBResultSet* other, const std::vector<JoinPair>& pairs,
                       std::vector<std::unique_ptr<Value>>* unmatchedHere,
                       std::vector<std::unique_ptr<Value>>* unmatchedOther) {
    if (!other || pairs.empty()) return false;
    for (const JoinPair& p : pairs) {
        if (p.here >= columns_.size() || p.there >= other->columns_.size()) return false;
        if (columns_[p.here].record.dataType != other->columns_[p.there].record.dataType) return false;
    }
    // A copy, so that joining a set with itself does not see its own new columns.
    const std::vector<SetColumn> theirs = other->columns_;
    std::vector<size_t> incoming;
    for (size_t i = 0; i < theirs.size(); ++i) {
        const bool joined = std::any_of(pairs.begin(), pairs.end(), [i](const JoinPair& p) { return p.there == i; });
        if (!joined) incoming.push_back(i);
    }

    // A new name must also stay clear of the names the later incoming columns bring along.
    auto incomingHas = [&](const std::string& name, size_t self) {
        for (size_t i : incoming) {
            if (i != self && AsciiEqualNoCase(theirs[i].record.Name(), name)) return true;
        }
        return false;
    };
    const int lastTempBefore = lastTempColumn_;
    const uint16_t sizeClass = table_ ? static_cast<uint16_t>(table_->SizeClass()) : 0;
    std::vector<SetColumn> added;
    for (size_t i : incoming) {
        ColumnRecord record = theirs[i].record;
        const std::string own = record.Name();
        const std::string name = UniqueColumnName(own, [&](const std::string& candidate) {
            if (NameTaken(candidate)) return true;
            for (const SetColumn& a : added)
                if (AsciiEqualNoCase(a.record.Name(), candidate)) return true;
            return candidate != own && incomingHas(candidate, i);
        });
        const uint32_t number = static_cast<uint32_t>(NextTempNumber());
        record.SetId((record.Id() & ~ColumnId{0xFFFFFFFF}) | number);
        record.SetName(name);
        auto column = std::make_shared<TagColumn>(record.Id(), name, sizeClass);
        if (!column->Links() || !column->Values()) {
            lastTempColumn_ = lastTempBefore;
            return false;
        }
        added.push_back({record, std::move(column), 0});
    }
    const size_t firstNew = columns_.size();
    for (SetColumn& c : added) columns_.push_back(std::move(c));

    ActivityScope activity(pod_, "Join", kActivityEvent);
    if (pairs.size() == 1) {
        const SetColumn& mineColumn = columns_[pairs[0].here];
        const SetColumn& theirColumn = theirs[pairs[0].there];
        std::vector<std::unique_ptr<Value>> theirValues, mine;
        theirColumn.column->GetValues(&theirValues, false, nullptr, nullptr);
        other->FilterValuesToRows(static_cast<int>(theirColumn.record.number), &theirValues);
        mineColumn.column->GetValues(&mine, false, nullptr, nullptr);
        FilterValuesToRows(static_cast<int>(mineColumn.record.number), &mine);
        SortValues(mine, true, true);

        // Per new column, the values taken from the partner rows, each carrying the rows here.
        std::vector<std::vector<std::unique_ptr<Value>>> fills(incoming.size());
        std::vector<bool> matched(mine.size(), false);
        for (std::unique_ptr<Value>& theirs_value : theirValues) {
            const size_t at = FindPartner(mine, matched, *theirs_value);
            if (at == mine.size()) {
                if (unmatchedOther) unmatchedOther->push_back(std::move(theirs_value));
                continue;
            }
            matched[at] = true;
            const std::vector<uint64_t>& theirRows = theirs_value->Keys();
            if (theirRows.empty()) continue;
            const uint64_t partner = *std::min_element(theirRows.begin(), theirRows.end());
            const std::vector<uint64_t>& rowsHere = mine[at]->Keys();
            for (size_t k = 0; k < incoming.size(); ++k) {
                std::unique_ptr<Value> v = theirs[incoming[k]].column->GetValue(partner);
                if (!v) continue;
                v->MutableKeys() = rowsHere;
                v->SetRefCount(static_cast<uint32_t>(rowsHere.size()));
                fills[k].push_back(std::move(v));
            }
        }
        for (size_t k = 0; k < incoming.size(); ++k) {
            TagColumn* target = columns_[firstNew + k].column.get();
            // Two join values of one row may bring the same value: its link is made once.
            for (std::unique_ptr<Value>& v : fills[k]) target->AddValue(v.get(), true, false);
        }
        for (size_t i = 0; i < mine.size(); ++i) {
            if (!matched[i] && unmatchedHere) unmatchedHere->push_back(std::move(mine[i]));
        }
    }
    for (size_t k = firstNew; k < columns_.size(); ++k) columns_[k].column->RefreshMultiValued();
    MarkChanged();
    return true;
}

}  // namespace Database
