#pragma once
// One block of an extent-list object: equal slots, each holding the runs of one pool
// stream as kind-0 run words in stream order, followed by zero words to the end of the
// slot. A slot whose first word is 0 is free. A stream whose runs live here stores the
// slot's locator word (list kind, block index, slot) in place of a single run.

#include <cstdint>
#include <vector>

#include "engine/storage/Extent.h"
#include "engine/storage/VorletBlock.h"

namespace Vorlet {

// Slot geometry of one list kind; all zero for a kind outside 1-3.
struct ExtentListLayout {
    uint32_t slotSize;     // bytes
    uint32_t runsPerSlot;  // 64-bit words per slot
    uint32_t slotsPerBlock;
};
ExtentListLayout ExtentListLayoutOf(uint32_t listKind);

class ExtentListBlock : public VorletBlock {
public:
    // listKind: 1 small, 2 medium, 3 large. A block without data or of another kind has no
    // slots, so every operation on it fails. The free slots are counted here.
    ExtentListBlock(uint32_t index, uint8_t* data, uint32_t listKind);
    // Of an opened list, not read yet: starts out of memory (data reads as zeros until
    // then) and comes in on first use from where storeAt says; its free slots are counted
    // then. A block whose bytes cannot be brought back fails every operation and offers no
    // free slot.
    ExtentListBlock(uint32_t index, uint8_t* data, uint32_t listKind, BlockStreams::BlockStream* from,
                    uint64_t storeAt);

    // Every operation below takes blockMutex; none trusts the block's bytes.

    // Puts runs into the first free slot and sets locator to it; locator is 0 when no slot
    // is free, runs is empty or longer than a slot, or holds a word that is not a run.
    void StoreExtents(uint64_t& locator, const std::vector<Extent>& runs);
    // Replaces runs with the slot's words up to the first zero word. False when locator
    // names no slot of this block, the slot is free, or a word is not a run (corruption);
    // with blockLimit not 0, a run that ends beyond it is such a word.
    bool GetExtents(uint64_t locator, std::vector<Extent>& runs, uint64_t blockLimit = 0);
    // Rewrites the slot with runs and zero-fills the rest of it; false (nothing written)
    // when locator names no slot of this block or runs would not be accepted by
    // StoreExtents.
    bool SetExtents(uint64_t locator, const std::vector<Extent>& runs);
    // Zeroes the slot; false when locator names no slot of this block.
    bool FreeEntry(uint64_t locator);
    // Adds this block, its used slots and the words of every used slot up to the first
    // zero.
    void AddStatistics(uint32_t& blocks, uint32_t& runs, uint32_t& usedSlots);
    uint32_t FreeSlots();
    // Zeroes the block and frees every slot, for blocks that grow the list.
    void Zero();

    const uint32_t listKind;
    const uint32_t slotSize;
    const uint32_t slotsPerBlock;
    const uint32_t runsPerSlot;

private:
    // The slot the locator names, or -1.
    int64_t SlotOf(uint64_t locator) const;
    uint64_t Word(uint32_t slot, uint32_t i) const;
    bool SlotIsFree(uint32_t slot) const { return Word(slot, 0) == 0; }
    bool Storable(const std::vector<Extent>& runs) const;
    void WriteSlot(uint32_t slot, const std::vector<Extent>& runs);
    // Under blockMutex: brings the bytes in and counts the free slots once; false when
    // the bytes could not be brought back.
    bool ReadyLocked();

    uint32_t freeSlots_ = 0;  // guarded by blockMutex
    bool counted_ = false;    // guarded by blockMutex
};

}  // namespace Vorlet
