#pragma once
// A mapper's mappings by number, in memory: an open-addressing table of the records
// themselves (24 bytes a slot, at most 70% full), so that finding a number costs one probe
// run instead of a walk over every block of the number's bucket row. Number 0 is never
// mapped and marks a free slot. A number mapped twice is kept as ambiguous: the owner then
// asks the blocks, whose search order decides which mapping answers.
//
// Not thread-safe: the owner guards it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/MappingBlock.h"

class MappingIndex {
public:
    enum class Lookup { Missing, Found, Ambiguous };

    // Filling from the blocks in search order: the first mapping of a number stays.
    void AddFirst(const Vorlet::MappingRecord& mapping);
    // A mapping added after the index was filled: a number seen before becomes ambiguous.
    void AddLater(const Vorlet::MappingRecord& mapping);
    Lookup Find(uint32_t value, Vorlet::MappingRecord* out) const;
    size_t Size() const { return used_; }

private:
    // The slot holding value, or the free slot where it belongs.
    size_t SlotOf(uint32_t value) const;
    void GrowIfNeeded();

    std::vector<Vorlet::MappingRecord> slots_;  // key 0 on a used slot: ambiguous
    size_t used_ = 0;
    unsigned bits_ = 0;
};
