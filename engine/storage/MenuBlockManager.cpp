/*
 * Spreads menu items over chains of blocks by ID and gathers the type words added into typeMask.
 * An add holds its chain's mutex throughout, so looking for room and appending a block are one
 * step; a listing takes allBlocksMutex, then each block's mutex in turn.
 */
#include "engine/storage/MenuBlockManager.h"

namespace Vorlet {

MenuBlockManager::MenuBlockManager(const BlockManagerSpec& spec) : SingleHashBlockManager(spec) {}

MenuBlockManager::~MenuBlockManager() = default;

bool MenuBlockManager::AddMenuItem(const MenuItem& item) {
    // With hash1 at 7, ID 23 goes to bucket 2.
    const uint32_t slot = static_cast<uint32_t>(item.Id() % hash1);
    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
    for (StructuredBlock* b : Chain(slot)) {
        if (!static_cast<MenuBlock*>(b)->AddMenuItem(item)) continue;
        CountAddedEntry(b, false);
        typeMask |= item.TypeWord();
        return true;
    }
    const bool added =
        AppendToHeldChain(slot, [&item, slot](StructuredBlock* b) {
            // AddMenuItem has released blockMutex by the time it returns, so the guard below does
            // not lock it twice.
            if (!static_cast<MenuBlock*>(b)->AddMenuItem(item)) return false;
            // The item stamps no bucket; the block is given its bucket so later items find it.
            std::lock_guard<CheckedMutex> guard(b->blockMutex);
            StoreU8(b->data, StructuredBlockHeader::kHash1IndexOffset, static_cast<uint8_t>(slot));
            return true;
        }) != nullptr;
    if (!added) return false;
    typeMask |= item.TypeWord();
    return true;
}

void MenuBlockManager::GetAllItems(std::vector<MenuItem>& out) {
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    for (StructuredBlock* b : allBlocks) {
        std::lock_guard<CheckedMutex> blockGuard(b->blockMutex);
        static_cast<MenuBlock*>(b)->AppendItems(out);
    }
}

}  // namespace Vorlet
