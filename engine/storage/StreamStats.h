#pragma once
// Statistics of one stored object's stream, filled by the object and its block manager
// and shown under "Stream Stats". The caller zeroes it first.

#include <cstdint>

namespace Vorlet {

// Manager kinds as stored in StreamStats::managerKind.
enum BlockManagerKind : uint8_t {
    kSegmentedManager = 1,
    kSingleHashManager = 2,
    kDoubleHashManager = 3,
    kOrderedManager = 4,
    kSimpleManager = 5,
};

struct StreamStats {
    uint8_t managed = 0;
    uint8_t managerKind = 0;
    uint32_t sizeInBlocks = 0;
    uint32_t totalEntries = 0;
    uint32_t blocksLoaded = 0;
    uint32_t emptyBlocks = 0;
    uint32_t partialBlocks = 0;
    uint32_t fullBlocks = 0;
    uint32_t segments = 0;
    uint32_t blocksPerSegment = 0;
    uint8_t hash1 = 0;
    uint8_t hash2 = 0;
    uint32_t emptyChains = 0;
    uint32_t longestChain = 0;
    uint32_t shortestChain = 0;
};

}  // namespace Vorlet
