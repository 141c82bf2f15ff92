#pragma once
// The matching step of a result-set join: each join value there finds the value here that
// equals it (same type; texts case-sensitively, anything else by its stored payload).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/values/Value.h"

namespace Database {

// A value here (its index in the list here) and its partner row there: the lowest row
// there holding the equal value.
struct JoinMatch {
    uint64_t partner;
    uint32_t here;
};

// How the values here are ordered for the matching.
enum class JoinValueOrder {
    // Every value here sorted ascending (texts case-sensitively) before the matching; of
    // several equal values the first unmatched in that order takes a partner.
    SortAll,
    // Only the values left unmatched are sorted, where that answers as SortAll does: the
    // values here are of one type whose order is strict (texts, integers, amounts, dates,
    // reals without NaN or zero) and no two are equal. Otherwise as SortAll.
    SortUnmatched,
};

// here and there: values of one join column each, with their rows (none empty), non-null.
// Answers the matches in the order of there. Each value there without a partner is moved,
// in that order, to *unmatchedThere (when given). The values here stay in *here (SortAll
// leaves it sorted; JoinMatch::here indexes it as it is left) except the unmatched ones,
// which are moved, in ascending order, to *unmatchedHere when given.
std::vector<JoinMatch> MatchJoinValues(std::vector<std::unique_ptr<Value>>* here,
                                       std::vector<std::unique_ptr<Value>>* there,
                                       std::vector<std::unique_ptr<Value>>* unmatchedHere,
                                       std::vector<std::unique_ptr<Value>>* unmatchedThere, JoinValueOrder order);

}  // namespace Database
