#pragma once
// The run lists of fragmented pool streams, in equal slots of one size per list kind
// (1 small: 64-byte slots, 2 medium: 512, 3 large: 4096). A stream whose runs live here
// stores the slot's locator word. Callers serialise slot allocation (the space manager's
// mutex); each slot operation takes its block's mutex.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/Vorlet.h"
#include "engine/storage/Extent.h"
#include "engine/storage/ExtentListBlock.h"

namespace Vorlet {

constexpr uint32_t kExtentListInitialBlocks = 501;
constexpr uint32_t kExtentListReserveBlocks = 5000;
constexpr uint32_t kExtentListGrowBlocks = 500;
constexpr size_t kExtentListMaxRuns = 1000000;

class ExtentListVorlet : public UtilityVorlet {
public:
    // New: the request's list kind, 501 blocks with a reserve of 5000 (the request's own sizes
    // are replaced).
    explicit ExtentListVorlet(const VorletSpec& spec);
    // Opened: the kind from the header; a kind outside 1-3 leaves the handle read-only.
    ExtentListVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~ExtentListVorlet() override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;

    // A locator of a new slot holding runs, or 0 (no room, too many runs, read-only).
    uint64_t AllocateEntry(const std::vector<Extent>& runs);
    bool GetExtents(uint64_t locator, std::vector<Extent>& runs, uint64_t blockLimit = 0);
    bool SetExtents(uint64_t locator, const std::vector<Extent>& runs);
    bool FreeEntry(uint64_t locator);
    void AddStatistics(uint32_t& blocks, uint32_t& runs, uint32_t& usedSlots);
    // Header, kind, hash sizes, one run, managed check; findings go to the report.
    bool CheckContents(IntegrityReport* report, uint32_t expectedKind);

    uint32_t ListKind() const { return listKind; }
    uint32_t RunsPerSlot() const { return ExtentListLayoutOf(listKind).runsPerSlot; }

private:
    ExtentListBlock* BlockOf(uint64_t locator);
    // Opened from a store that can bring blocks back: a block object for every block, each
    // read on its first use, so that an open reads none of the list. False (nothing made)
    // where that does not fit; the caller then loads the list whole.
    bool StartBlocksUnread();
    uint64_t Offer(const std::vector<Extent>& runs);

    uint32_t listKind = 0;
    size_t firstFreeHint = 0;  // no block below it has a free slot
};

}  // namespace Vorlet
