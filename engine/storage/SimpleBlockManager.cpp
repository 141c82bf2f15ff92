/*
 * Passes loads and growth to the owner and, when either gains blocks, replaces the kept list with
 * the new batch, which readers get as a copy.
 */
#include "engine/storage/SimpleBlockManager.h"

namespace Vorlet {

void SimpleBlockManager::TakeOver() {
    std::vector<VorletBlock*> fresh;
    if (!TakeNewBlocks(fresh)) return;
    std::lock_guard<CheckedMutex> guard(managerMutex);
    // The previous list lands in fresh, which outlives guard, so its storage is freed after
    // managerMutex is released.
    blockList.swap(fresh);
}

uint32_t SimpleBlockManager::LoadBlocks(int count) {
    uint32_t loaded = owner ? owner->LoadBlocks(count) : 0;
    if (loaded != 0) TakeOver();
    return loaded;
}

uint32_t SimpleBlockManager::AddBlocks(uint32_t count, uint32_t fill) {
    uint32_t added = GrowOwner(count, fill);
    if (added != 0) TakeOver();
    return added;
}

bool SimpleBlockManager::GetStatistics(StreamStats* stats) {
    if (!stats) return false;
    stats->managerKind = kSimpleManager;
    return true;
}

std::vector<VorletBlock*> SimpleBlockManager::Blocks() {
    std::lock_guard<CheckedMutex> guard(managerMutex);
    return blockList;
}

}  // namespace Vorlet
