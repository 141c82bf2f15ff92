#pragma once
// The figures of the pod properties view: space, object counts per store class and the
// fragmentation of the run lists. Filled by Pod; held in memory only.

#include <cstdint>

struct SpaceStatistics {
    uint64_t capacity = 0;  // blocks
    uint64_t used = 0;      // neither free nor reserved
    uint64_t free = 0;
    uint64_t reserved = 0;
    uint64_t disposable = 0;
};

struct VorletCounts {
    uint64_t total = 0;
    uint64_t publicCount = 0;
    uint64_t privateCount = 0;
    uint64_t semiPrivateCount = 0;
    uint64_t systemCount = 0;
};

struct ExtentListStatistics {
    uint64_t runs = 0;  // in all lists
    uint64_t smallBlocks = 0;
    uint64_t smallSlots = 0;  // in use
    uint64_t mediumBlocks = 0;
    uint64_t mediumSlots = 0;
    uint64_t largeBlocks = 0;
    uint64_t largeSlots = 0;
};
