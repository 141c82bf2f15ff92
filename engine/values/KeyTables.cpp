/*
 * Builds the key-to-row lookup, choosing an array or a hash table by how widely the keys spread; a
 * repeated key ends it with false and a partly filled table.
 */
#include "engine/values/KeyTables.h"

#include <algorithm>

bool RowsOfKeys::Build(const std::vector<uint64_t>& keys) {
    rows_ = static_cast<uint32_t>(keys.size());
    dense_.clear();
    slots_.clear();
    if (keys.empty()) return true;
    const auto [low, high] = std::minmax_element(keys.begin(), keys.end());
    base_ = *low;
    // With 3 keys the array is taken while high - low is below 1030.
    if (*high - *low < uint64_t{rows_} * 2 + 1024) {
        dense_.assign(static_cast<size_t>(*high - *low + 1), kNone);
        for (uint32_t r = 0; r < rows_; ++r) {
            uint32_t& slot = dense_[keys[r] - base_];
            if (slot != kNone) return false;
            slot = r;
        }
        return true;
    }
    // At least half the slots stay empty, which ends every probe.
    size_t size = 64;
    while (size < keys.size() * 2) size *= 2;
    slots_.assign(size, Slot{});
    for (uint32_t r = 0; r < rows_; ++r) {
        for (size_t at = Hash(keys[r]) & (size - 1);; at = (at + 1) & (size - 1)) {
            if (slots_[at].row == kNone) {
                slots_[at] = Slot{keys[r], r};
                break;
            }
            if (slots_[at].key == keys[r]) return false;
        }
    }
    return true;
}

