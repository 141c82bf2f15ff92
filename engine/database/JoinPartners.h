#pragma once
// The values a join brings over: for each matched value here, the value a column there
// holds for the partner row.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/TagColumn.h"

namespace Database {

// A join value here that found its partner: the row there that lends its values, and the
// rows here that receive them (borrowed).
struct PartnerRows {
    uint64_t partner;
    const std::vector<uint64_t>* rowsHere;
};

// How a column that is not multi-valued is read.
enum class PartnerRead {
    // Every value with its links from the partner rows, then each partner row's value
    // found among them.
    ValuesWithRows,
    // The partner rows' links, then each distinct value they name by its locator: no
    // Value for the values no partner row holds, no key list per value.
    PartnerLinks,
};

// For each match, in order, a copy of the value source holds for its partner row (of a
// multi-valued column, the first of the row's values), carrying the rows here as its keys
// and their count as its references; a match whose partner row holds no value gives
// nothing. partners: every match's partner, sorted and distinct.
std::vector<std::unique_ptr<Value>> PartnerValues(TagColumn* source, const std::vector<uint64_t>& partners,
                                                  const std::vector<PartnerRows>& matches, PartnerRead read);

}  // namespace Database
