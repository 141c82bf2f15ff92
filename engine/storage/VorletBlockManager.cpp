/*
 * Gives block managers their shared defaults: loading and growth pass to the owner, and blocks the
 * owner has made are handed to a derived manager. GrowOwner keeps blockCount and canGrow in step
 * with the owner's answers, while TakeNewBlocks follows a cursor kept in the owner. Without an
 * owner, loading and growth answer 0 and a take answers false.
 */
#include "engine/storage/VorletBlockManager.h"

namespace Vorlet {

VorletBlockManager::VorletBlockManager(const BlockManagerSpec& spec)
    : owner(spec.owner),
      ownerType(spec.owner ? spec.owner->OwnerType() : 0),
      ownerSubtype(spec.owner ? spec.owner->OwnerSubtype() : 0),
      entryCount(spec.entryCount),
      options(spec.options),
      blockCount(spec.blockCount > 0 ? static_cast<uint32_t>(spec.blockCount) : 0),
      canGrow(spec.canGrow) {}

// A pure virtual destructor still needs a body, because every derived destructor calls it.
VorletBlockManager::~VorletBlockManager() = default;
SegmentedBlockManager::~SegmentedBlockManager() = default;

bool VorletBlockManager::CheckIntegrity(IntegrityReport*) { return true; }

uint32_t VorletBlockManager::LoadBlocks(int count) { return owner ? owner->LoadBlocks(count) : 0; }

uint32_t VorletBlockManager::AddBlocks(uint32_t count, uint32_t fill) { return GrowOwner(count, fill); }

bool VorletBlockManager::GetStatistics(StreamStats*) { return false; }

uint32_t VorletBlockManager::GrowOwner(uint32_t count, uint32_t fill, bool toWrite) {
    if (!canGrow.load() || count == 0 || !owner) return 0;
    uint32_t added = toWrite ? owner->AddBlocksToWrite(count, fill) : owner->AddBlocks(count, fill);
    blockCount += added;
    if (added == 0) canGrow = 0;
    return added;
}

bool VorletBlockManager::TakeNewBlocks(std::vector<VorletBlock*>& out) {
    if (!owner) return false;
    std::lock_guard<std::mutex> guard(owner->BlockListMutex());
    std::vector<std::unique_ptr<VorletBlock>>& list = owner->BlockList();
    uint32_t& taken = owner->BlocksTakenOver();
    if (taken >= list.size()) return false;
    out.clear();
    out.reserve(list.size() - taken);
    // The pointers are borrowed; the owner's list keeps the blocks. With 3 of 5 taken, out
    // receives entries 3 and 4 and the cursor becomes 5.
    for (size_t i = taken; i < list.size(); ++i) out.push_back(list[i].get());
    taken = static_cast<uint32_t>(list.size());
    return true;
}

}  // namespace Vorlet
