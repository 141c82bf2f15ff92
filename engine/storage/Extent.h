#pragma once
// The 64-bit run word: kind in bits 0-1; for kind 0 the first pool block in bits 2-39 and
// the block count in bits 40-63; for list kinds the block index in bits 2-39 and the slot
// index in bits 40-63. A zero word means no blocks.

#include <cstdint>
#include <string>

using Extent = uint64_t;

namespace ExtentKinds {
constexpr uint32_t Unfragmented = 0;
constexpr uint32_t SmallList = 1;
constexpr uint32_t MediumList = 2;
constexpr uint32_t LargeList = 3;
}  // namespace ExtentKinds

constexpr uint64_t kExtentFirstMask = 0x3FFFFFFFFFULL;  // 38 bits
constexpr uint32_t kExtentMaxCount = 0xFFFFFF;           // 24 bits

inline uint32_t ExtentKind(Extent word) { return static_cast<uint32_t>(word & 3); }
inline uint64_t ExtentFirst(Extent word) { return (word >> 2) & kExtentFirstMask; }
inline uint32_t ExtentCount(Extent word) { return static_cast<uint32_t>(word >> 40); }

// A run word; first and count are cut to their field widths.
inline Extent MakeExtent(uint64_t first, uint32_t count) {
    return ((first & kExtentFirstMask) << 2) | (uint64_t{count & kExtentMaxCount} << 40);
}
// A list locator word of the given kind (1-3).
inline Extent MakeExtentLocator(uint32_t kind, uint64_t blockIndex, uint32_t slot) {
    return (kind & 3) | ((blockIndex & kExtentFirstMask) << 2) |
           (uint64_t{slot & kExtentMaxCount} << 40);
}

// True for a word that can stand as a stored run: kind 0 with at least one block, and,
// when blockLimit is not 0, ending at or before blockLimit.
inline bool IsStoredRun(Extent word, uint64_t blockLimit = 0) {
    if (ExtentKind(word) != ExtentKinds::Unfragmented || ExtentCount(word) == 0) return false;
    return blockLimit == 0 || ExtentFirst(word) + ExtentCount(word) <= blockLimit;
}

// "Unfragmented", "Small List", "Medium List", "Large List".
const char* ExtentKindText(uint32_t kind);
// "(" kind ")  Start: " bits 2-39 "  Blocks: " bits 40-63.
std::string ExtentText(const uint64_t& word);
