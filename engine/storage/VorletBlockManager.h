#pragma once
// The block-manager family's base: decides where a stored object's content blocks go.
// The owner creates the manager (after its header exists) and deletes it.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/storage/BlockOwner.h"
#include "engine/storage/StreamStats.h"
#include "engine/storage/VorletBlock.h"
#include "engine/values/CheckedMutex.h"
#include "engine/values/IntegrityReport.h"

namespace Vorlet {

// The construction request, built by the owner.
struct BlockManagerSpec {
    BlockOwner* owner = nullptr;
    int32_t blockCount = 0;  // content blocks the owner already has
    uint32_t options = 1;
    uint8_t canGrow = 1;
    int32_t entryCount = 0;  // entries the object already holds
};

class VorletBlockManager {
public:
    explicit VorletBlockManager(const BlockManagerSpec& spec);
    virtual ~VorletBlockManager() = 0;
    VorletBlockManager(const VorletBlockManager&) = delete;
    VorletBlockManager& operator=(const VorletBlockManager&) = delete;

    // True when the manager's structures are consistent; findings go to the report.
    virtual bool CheckIntegrity(IntegrityReport* report);
    // Lets the owner load its blocks (count -1 = all); answers the owner's count.
    virtual uint32_t LoadBlocks(int count);
    // Asks the owner for count more blocks filled with fill; answers the number added.
    // A refusal stops all further growth.
    virtual uint32_t AddBlocks(uint32_t count, uint32_t fill);
    // Adds the manager's figures; false when the manager has none.
    virtual bool GetStatistics(StreamStats* stats);

    BlockOwner* Owner() const { return owner; }
    uint32_t BlockCount() const { return blockCount.load(); }
    bool CanGrow() const { return canGrow.load() != 0; }

    BlockOwner* owner;
    uint16_t ownerType;
    uint16_t ownerSubtype;
    std::atomic<int32_t> entryCount;
    uint32_t options;
    std::atomic<uint32_t> blockCount;
    std::atomic<uint8_t> canGrow;
    CheckedMutex managerMutex;

protected:
    // Replaces out with the block objects the owner made since the last take; false when
    // there are none.
    bool TakeNewBlocks(std::vector<VorletBlock*>& out);
    // The owner's growth with the bookkeeping every manager shares; toWrite for blocks the
    // manager fills one by one soon (BlockOwner::AddBlocksToWrite).
    uint32_t GrowOwner(uint32_t count, uint32_t fill, bool toWrite = false);
};

// Base of the managers that group their blocks into segments (bitmaps, object tables).
class SegmentedBlockManager : public VorletBlockManager {
public:
    using VorletBlockManager::VorletBlockManager;
    ~SegmentedBlockManager() override = 0;
};

}  // namespace Vorlet
