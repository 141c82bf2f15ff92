#pragma once
// The 64-bit name of one stored value of a values object, and the (locator, count) pairs
// that value and link reads answer.

#include <cstdint>

namespace Vorlet {

// bits 0-15 entry id, 16-23 the block's hash1 index, 24-31 its hash2 index, 32-63 the
// block's index in the object's stream.
using ValueLocator = uint64_t;

inline ValueLocator MakeLocator(uint32_t blockIndex, uint8_t hash1Index, uint8_t hash2Index, uint16_t id) {
    return (static_cast<uint64_t>(blockIndex) << 32) | (static_cast<uint64_t>(hash2Index) << 24) |
           (static_cast<uint64_t>(hash1Index) << 16) | id;
}
inline uint16_t LocatorId(ValueLocator l) { return static_cast<uint16_t>(l & 0xFFFF); }
inline uint8_t LocatorHash1Index(ValueLocator l) { return static_cast<uint8_t>((l >> 16) & 0xFF); }
inline uint8_t LocatorHash2Index(ValueLocator l) { return static_cast<uint8_t>((l >> 24) & 0xFF); }
inline uint32_t LocatorBlockIndex(ValueLocator l) { return static_cast<uint32_t>(l >> 32); }

struct LocatorCount {
    ValueLocator locator = 0;
    uint32_t count = 0;
};

inline bool operator==(const LocatorCount& a, const LocatorCount& b) {
    return a.locator == b.locator && a.count == b.count;
}

}  // namespace Vorlet
