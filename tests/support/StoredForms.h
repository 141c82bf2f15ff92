#pragma once
// The stored bytes of filter conditions, one text each: what a reopen must give back.

#include <string>
#include <vector>

#include "engine/values/FilterCondition.h"

inline std::vector<std::string> StoredForms(const std::vector<FilterCondition>& conditions) {
    std::vector<std::string> out;
    for (const FilterCondition& c : conditions) {
        unsigned char bytes[FilterCondition::kStoredSize] = {};
        c.Store(bytes);
        out.emplace_back(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    return out;
}
