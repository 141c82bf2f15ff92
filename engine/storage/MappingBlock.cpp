/*
 * Packs fixed-size mapping records one after another into a block's entry area and keeps the
 * smallest and largest key and value in memory. The ranges are rebuilt from the records when a
 * stamped block is opened and widened on each add, so a lookup can rule a block out before
 * scanning it.
 */
#include "engine/storage/MappingBlock.h"

#include <algorithm>

namespace Vorlet {

MappingRecord MappingRecord::Load(const uint8_t* p) {
    MappingRecord m;
    m.key = LoadU64(p, 0);
    m.value = LoadU32(p, 8);
    m.reserved = LoadU32(p, 12);
    m.payload = LoadU64(p, 16);
    return m;
}

void MappingRecord::Store(uint8_t* p) const {
    StoreU64(p, 0, key);
    StoreU32(p, 8, value);
    // Zero is written whatever the record's reserved field holds.
    StoreU32(p, 12, 0);
    StoreU64(p, 16, payload);
}

MappingBlock::MappingBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t hash2)
    : StructuredBlock(index, data, hash1, hash2, kMappingBlockCapacity, kMappingRecordSize) {
    // Without the signature the ranges stay inverted (smallest at maximum, largest 0), which
    // covers no value.
    if (data && Signature() == kMappingBlockSignature) {
        for (uint16_t i = 0, n = EntryCount(); i < n; ++i)
            Widen(MappingRecord::Load(Entries() + static_cast<size_t>(i) * kMappingRecordSize));
    }
}

void MappingBlock::Widen(const MappingRecord& m) {
    smallestKey = std::min(smallestKey, m.key);
    largestKey = std::max(largestKey, m.key);
    smallestValue = std::min(smallestValue, m.value);
    largestValue = std::max(largestValue, m.value);
}

bool MappingBlock::AddMapping(const MappingRecord& mapping) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!data || full || IsFull()) return false;
    uint16_t n = StoredCount();
    // The first record stamps the block with its own column and row, and resets the ranges so that
    // none from earlier contents remain.
    if (n == 0) {
        Stamp(kMappingBlockSignature, static_cast<uint8_t>(mapping.key % hash1),
              static_cast<uint8_t>(mapping.value % hash2));
        smallestKey = UINT64_MAX;
        largestKey = 0;
        smallestValue = UINT32_MAX;
        largestValue = 0;
    }
    mapping.Store(Entries() + static_cast<size_t>(n) * kMappingRecordSize);
    SetCount(static_cast<uint16_t>(n + 1));
    Widen(mapping);
    return true;
}

bool MappingBlock::CoversValue(uint32_t value) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    // True is only a maybe: values 3 and 7 give the range 3 to 7, which also admits 5.
    return smallestValue <= value && value <= largestValue;
}

bool MappingBlock::FindValue(uint32_t value, MappingRecord* out) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    for (uint16_t i = 0, n = EntryCount(); i < n; ++i) {
        MappingRecord m = MappingRecord::Load(Entries() + static_cast<size_t>(i) * kMappingRecordSize);
        if (m.value != value) continue;
        if (out) *out = m;
        return true;
    }
    return false;
}

}  // namespace Vorlet
