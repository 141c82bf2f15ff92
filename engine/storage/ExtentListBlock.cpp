/*
 * Keeps the run lists of fragmented streams in the equal slots of one block and hands out locator
 * words that name the slots. Public operations take blockMutex and then call ReadyLocked, which
 * brings the bytes in and counts the free slots once; after that each change to a slot keeps
 * freeSlots_ in step. A locator is matched against this block before its slot is touched, and runs
 * are checked both before they are written and when GetExtents reads them back.
 */
#include "engine/storage/ExtentListBlock.h"

#include <cstring>
#include <mutex>

#include "engine/storage/BlockSize.h"
#include "engine/values/StoredBytes.h"

namespace Vorlet {

namespace {
// Indexed by list kind; row 0 serves any other kind and gives no slots. A small list has 64 slots
// of 64 bytes, each holding 8 run words.
constexpr ExtentListLayout kLayouts[] = {
    {0, 0, 0},
    {64, 8, 64},     // Small List
    {512, 64, 8},    // Medium List
    {4096, 512, 1},  // Large List
};
// Slots are addressed as slot * slotSize with no gap or tail, so they must fill the block exactly.
static_assert(kLayouts[1].slotSize * kLayouts[1].slotsPerBlock == kBlockSize, "small list block");
static_assert(kLayouts[2].slotSize * kLayouts[2].slotsPerBlock == kBlockSize, "medium list block");
static_assert(kLayouts[3].slotSize * kLayouts[3].slotsPerBlock == kBlockSize, "large list block");
static_assert(kLayouts[1].runsPerSlot * sizeof(Extent) == kLayouts[1].slotSize, "small list slot");
static_assert(kLayouts[2].runsPerSlot * sizeof(Extent) == kLayouts[2].slotSize, "medium list slot");
static_assert(kLayouts[3].runsPerSlot * sizeof(Extent) == kLayouts[3].slotSize, "large list slot");
}  // namespace

ExtentListLayout ExtentListLayoutOf(uint32_t listKind) {
    return listKind >= ExtentKinds::SmallList && listKind <= ExtentKinds::LargeList
               ? kLayouts[listKind]
               : kLayouts[0];
}

ExtentListBlock::ExtentListBlock(uint32_t index, uint8_t* data, uint32_t kind)
    : VorletBlock(index, data),
      listKind(kind),
      slotSize(data ? ExtentListLayoutOf(kind).slotSize : 0),
      slotsPerBlock(data ? ExtentListLayoutOf(kind).slotsPerBlock : 0),
      runsPerSlot(data ? ExtentListLayoutOf(kind).runsPerSlot : 0) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    // If the bytes cannot be brought in, counted_ stays false and the next operation tries again.
    ReadyLocked();
}

ExtentListBlock::ExtentListBlock(uint32_t index, uint8_t* data, uint32_t kind, BlockStreams::BlockStream* from,
                                 uint64_t storeAt)
    : VorletBlock(index, data),
      listKind(kind),
      slotSize(data ? ExtentListLayoutOf(kind).slotSize : 0),
      slotsPerBlock(data ? ExtentListLayoutOf(kind).slotsPerBlock : 0),
      runsPerSlot(data ? ExtentListLayoutOf(kind).runsPerSlot : 0) {
    if (data) StartOutOfMemory(from, storeAt);
    else counted_ = true;
}

bool ExtentListBlock::ReadyLocked() {
    if (!ResidentLocked()) return false;
    if (!counted_) {
        freeSlots_ = 0;
        for (uint32_t s = 0; s < slotsPerBlock; ++s) {
            if (SlotIsFree(s)) ++freeSlots_;
        }
        counted_ = true;
    }
    return true;
}

// The kind and block index must both match, so a locator of another list block gives -1. In a
// small list, slot 63 is the last one accepted and 64 gives -1.
int64_t ExtentListBlock::SlotOf(uint64_t locator) const {
    if (ExtentKind(locator) != listKind || ExtentFirst(locator) != index) return -1;
    uint32_t slot = ExtentCount(locator);
    return slot < slotsPerBlock ? int64_t{slot} : int64_t{-1};
}

uint64_t ExtentListBlock::Word(uint32_t slot, uint32_t i) const {
    return LoadU64(data, size_t{slot} * slotSize + size_t{i} * sizeof(Extent));
}

bool ExtentListBlock::Storable(const std::vector<Extent>& runs) const {
    if (runs.empty() || runs.size() > runsPerSlot) return false;
    // A zero word would end the list early on reading; a locator or an empty run would
    // make the whole slot read as corrupt.
    for (Extent run : runs) {
        // No block limit is passed, so a run past the end of the pool is stored; only a GetExtents
        // call with a limit refuses it.
        if (!IsStoredRun(run)) return false;
    }
    return true;
}

// The caller has checked that runs fits, otherwise slotSize - used would wrap. Three runs in a
// small slot write 24 bytes and clear the other 40, and an empty list clears the whole slot, which
// frees it. freeSlots_ is left to the caller.
void ExtentListBlock::WriteSlot(uint32_t slot, const std::vector<Extent>& runs) {
    size_t base = size_t{slot} * slotSize;
    for (size_t i = 0; i < runs.size(); ++i) StoreU64(data, base + i * sizeof(Extent), runs[i]);
    size_t used = runs.size() * sizeof(Extent);
    std::memset(data + base + used, 0, slotSize - used);
    dirty = 1;
}

void ExtentListBlock::StoreExtents(uint64_t& locator, const std::vector<Extent>& runs) {
    // Cleared first, so every early return leaves the locator naming no slot.
    locator = 0;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!ReadyLocked() || freeSlots_ == 0 || !Storable(runs)) return;
    for (uint32_t s = 0; s < slotsPerBlock; ++s) {
        if (!SlotIsFree(s)) continue;
        WriteSlot(s, runs);
        --freeSlots_;
        locator = MakeExtentLocator(listKind, index, s);
        return;
    }
}

bool ExtentListBlock::GetExtents(uint64_t locator, std::vector<Extent>& runs, uint64_t blockLimit) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    int64_t slot = SlotOf(locator);
    if (slot < 0 || !ReadyLocked()) return false;
    // Collected aside, so the caller's runs stay as they were when a later word turns out bad.
    std::vector<Extent> read;
    for (uint32_t i = 0; i < runsPerSlot; ++i) {
        uint64_t word = Word(static_cast<uint32_t>(slot), i);
        if (word == 0) break;
        if (!IsStoredRun(word, blockLimit)) return false;
        read.push_back(word);
    }
    if (read.empty()) return false;
    runs = std::move(read);
    return true;
}

bool ExtentListBlock::SetExtents(uint64_t locator, const std::vector<Extent>& runs) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    int64_t slot = SlotOf(locator);
    if (slot < 0 || !Storable(runs) || !ReadyLocked()) return false;
    // Writing into a free slot takes it. The test must come before WriteSlot, which makes the
    // first word non-zero.
    if (SlotIsFree(static_cast<uint32_t>(slot))) --freeSlots_;
    WriteSlot(static_cast<uint32_t>(slot), runs);
    return true;
}

bool ExtentListBlock::FreeEntry(uint64_t locator) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    int64_t slot = SlotOf(locator);
    if (slot < 0 || !ReadyLocked()) return false;
    // Freeing a free slot twice must not count it twice.
    if (!SlotIsFree(static_cast<uint32_t>(slot))) ++freeSlots_;
    WriteSlot(static_cast<uint32_t>(slot), {});
    return true;
}

void ExtentListBlock::AddStatistics(uint32_t& blocks, uint32_t& runs, uint32_t& usedSlots) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    // The block counts even when its bytes cannot be brought in; its slots and runs are then left
    // out.
    ++blocks;
    if (!ReadyLocked()) return;
    usedSlots += slotsPerBlock - freeSlots_;
    for (uint32_t s = 0; s < slotsPerBlock; ++s) {
        for (uint32_t i = 0; i < runsPerSlot && Word(s, i) != 0; ++i) ++runs;
    }
}

void ExtentListBlock::Zero() {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!data || !ReadyLocked()) return;
    std::memset(data, 0, kBlockSize);
    freeSlots_ = slotsPerBlock;
    dirty = 1;
}

uint32_t ExtentListBlock::FreeSlots() {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    // An unreadable block reports no room, in line with StoreExtents, which would refuse it.
    return ReadyLocked() ? freeSlots_ : 0;
}

}  // namespace Vorlet
