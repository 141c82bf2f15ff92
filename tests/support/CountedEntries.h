#pragma once
// A chained manager's entry count for tests, -1 when a block could not be read back.

#include <cstdint>
#include <memory>

#include "engine/storage/ScatteredBlockManager.h"

inline int CountedEntries(Vorlet::ScatteredBlockManager& manager) {
    uint32_t count = 0;
    return manager.CountEntries(&count) ? static_cast<int>(count) : -1;
}
inline int CountedEntries(Vorlet::ScatteredBlockManager* manager) { return CountedEntries(*manager); }
template <typename Manager>
int CountedEntries(const std::unique_ptr<Manager>& manager) {
    return CountedEntries(*manager);
}
