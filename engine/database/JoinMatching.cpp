#include "engine/database/JoinMatching.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "engine/values/ValueList.h"

namespace Database {

namespace {

// Join equality: the same type, texts case-sensitively, anything else by its payload.
bool JoinEqual(const Value& a, const Value& b) {
    if (a.Type() != b.Type()) return false;
    if (a.Type() == DataType::STRING) return a.Text() == b.Text();
    return a.PayloadBits() == b.PayloadBits();
}

// What join equality looks at, folded into one word: equal values have equal prints.
uint64_t JoinPrint(const Value& v) {
    const uint64_t payload =
        v.Type() == DataType::STRING ? std::hash<std::string>()(v.Text()) : v.PayloadBits() * 0x9E3779B97F4A7C15ull;
    return payload ^ static_cast<uint64_t>(v.Type());
}

// The values here by print, to find a partner without comparing values in sort order.
class PartnerFinder {
public:
    explicit PartnerFinder(const std::vector<std::unique_ptr<Value>>& values) : values_(values) {
        prints_.reserve(values.size());
        for (uint32_t i = 0; i < values.size(); ++i) prints_.emplace_back(JoinPrint(*values[i]), i);
        std::sort(prints_.begin(), prints_.end());
    }

    // Whether two values here are equal under join equality.
    bool AnyTwoEqual() const {
        for (size_t i = 0; i < prints_.size(); ++i) {
            for (size_t j = i + 1; j < prints_.size() && prints_[j].first == prints_[i].first; ++j)
                if (JoinEqual(*values_[prints_[i].second], *values_[prints_[j].second])) return true;
        }
        return false;
    }

    // The first position in the list of a value equal to v that is not matched yet, or the
    // list's size. In a sorted list equal values stand together, so this is the one a
    // search of that order finds.
    size_t Find(const std::vector<bool>& matched, const Value& v) const {
        const uint64_t print = JoinPrint(v);
        auto it = std::lower_bound(prints_.begin(), prints_.end(), std::make_pair(print, uint32_t{0}));
        for (; it != prints_.end() && it->first == print; ++it) {
            if (!matched[it->second] && JoinEqual(*values_[it->second], v)) return it->second;
        }
        return values_.size();
    }

private:
    const std::vector<std::unique_ptr<Value>>& values_;
    std::vector<std::pair<uint64_t, uint32_t>> prints_;
};

// Whether ascending order is strict among distinct values of the list's type: no two
// values that differ sort as equals (signed zeros, NaN and booleans do).
bool StrictOrder(const std::vector<std::unique_ptr<Value>>& values) {
    if (values.empty()) return true;
    const DataType type = values[0]->Type();
    const bool floating = type == DataType::FLOAT || IsDoubleType(type);
    if (!floating && type != DataType::STRING && type != DataType::INTEGER && type != DataType::CURRENCY &&
        type != DataType::DATETIME)
        return false;
    for (const std::unique_ptr<Value>& v : values) {
        if (v->Type() != type) return false;
        if (floating) {
            const double x = v->ToDouble();
            if (std::isnan(x) || x == 0) return false;
        }
    }
    return true;
}

}  // namespace

std::vector<JoinMatch> MatchJoinValues(std::vector<std::unique_ptr<Value>>* here,
                                       std::vector<std::unique_ptr<Value>>* there,
                                       std::vector<std::unique_ptr<Value>>* unmatchedHere,
                                       std::vector<std::unique_ptr<Value>>* unmatchedThere, JoinValueOrder order) {
    std::vector<JoinMatch> matches;
    bool sortAll = order == JoinValueOrder::SortAll || !StrictOrder(*here);
    if (sortAll) SortValues(*here, true, true);
    std::unique_ptr<PartnerFinder> finder = std::make_unique<PartnerFinder>(*here);
    if (!sortAll && finder->AnyTwoEqual()) {
        // Which of two equal values takes the partner depends on the order of them all.
        sortAll = true;
        SortValues(*here, true, true);
        finder = std::make_unique<PartnerFinder>(*here);
    }

    std::vector<bool> matched(here->size(), false);
    for (std::unique_ptr<Value>& theirValue : *there) {
        const size_t at = finder->Find(matched, *theirValue);
        if (at == here->size()) {
            if (unmatchedThere) unmatchedThere->push_back(std::move(theirValue));
            continue;
        }
        matched[at] = true;
        const std::vector<uint64_t>& theirRows = theirValue->Keys();
        matches.push_back({*std::min_element(theirRows.begin(), theirRows.end()), static_cast<uint32_t>(at)});
    }
    if (!unmatchedHere) return matches;
    const size_t first = unmatchedHere->size();
    for (size_t i = 0; i < here->size(); ++i) {
        if (!matched[i]) unmatchedHere->push_back(std::move((*here)[i]));
    }
    if (!sortAll) {
        // A strict order of distinct values: the unmatched ones sorted alone stand as they
        // stood among all. SortValues also marks texts case-sensitive, as for all.
        std::vector<std::unique_ptr<Value>> left(std::make_move_iterator(unmatchedHere->begin() + first),
                                                 std::make_move_iterator(unmatchedHere->end()));
        SortValues(left, true, true);
        std::move(left.begin(), left.end(), unmatchedHere->begin() + first);
    }
    return matches;
}

}  // namespace Database
