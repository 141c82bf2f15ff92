#pragma once
// A mapping block: up to 169 mappings of 24 bytes, in the order added, with the range of
// their keys and values kept in memory for lookups.

#include <cstdint>

#include "engine/storage/StructuredBlock.h"

namespace Vorlet {

constexpr size_t kMappingRecordSize = 24;
constexpr uint16_t kMappingBlockCapacity = 169;
static_assert(kMappingBlockCapacity * kMappingRecordSize <= kEntryAreaSize, "169 mappings per block");

// u64 key at 0 (the mapped object's ID), u32 value at 8 (never 0), u32 at 12 (0), u64
// payload at 16.
struct MappingRecord {
    uint64_t key = 0;
    uint32_t value = 0;
    uint32_t reserved = 0;
    uint64_t payload = 0;

    static MappingRecord Load(const uint8_t* p);
    void Store(uint8_t* p) const;
};

class MappingBlock : public StructuredBlock {
public:
    MappingBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t hash2);

    // Takes blockMutex; widens the ranges after every add.
    bool AddMapping(const MappingRecord& mapping);
    // The first mapping with the value, under blockMutex; false when none.
    bool FindValue(uint32_t value, MappingRecord* out);
    bool CoversValue(uint32_t value);
    // visit(mapping) for each stored mapping in slot order, under blockMutex.
    template <typename Visit>
    void VisitMappings(Visit visit) {
        std::lock_guard<CheckedMutex> guard(blockMutex);
        for (uint16_t i = 0, n = EntryCount(); i < n; ++i)
            visit(MappingRecord::Load(Entries() + static_cast<size_t>(i) * kMappingRecordSize));
    }

    uint64_t smallestKey = UINT64_MAX;
    uint64_t largestKey = 0;
    uint32_t smallestValue = UINT32_MAX;
    uint32_t largestValue = 0;

private:
    void Widen(const MappingRecord& m);
};

}  // namespace Vorlet
