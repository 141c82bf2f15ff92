#include "engine/storage/KeyListBlockManager.h"

namespace Vorlet {

KeyListBlockManager::KeyListBlockManager(const BlockManagerSpec& spec) : SingleHashBlockManager(spec) {}

KeyListBlockManager::~KeyListBlockManager() = default;

bool KeyListBlockManager::AddKey(uint64_t key) {
    bool stored;
    return Insert(key, &stored);
}

bool KeyListBlockManager::Insert(uint64_t key, bool* stored) {
    *stored = false;
    if (key == 0) return false;
    const uint32_t slot = BucketOf(key);
    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
    std::vector<StructuredBlock*>& chain = Chain(slot);
    for (StructuredBlock* b : chain)
        if (static_cast<KeyListBlock*>(b)->ContainsKey(key)) return true;
    auto tryBlock = [&](StructuredBlock* b) {
        auto* block = static_cast<KeyListBlock*>(b);
        {
            std::lock_guard<CheckedMutex> guard(block->blockMutex);
            if (block->IsFull()) return false;
        }
        if (!block->AddKey(key)) return false;
        CountAddedEntry(block, false);
        *stored = true;
        return true;
    };
    if (!chain.empty()) {
        if (tryBlock(chain.back())) return true;
        for (size_t i = 0; i + 1 < chain.size(); ++i)
            if (tryBlock(chain[i])) return true;
    }
    if (!AppendToHeldChain(
            slot, [key](StructuredBlock* b) { return static_cast<KeyListBlock*>(b)->AddKey(key); }))
        return false;
    *stored = true;
    return true;
}

uint32_t KeyListBlockManager::AddKeys(const std::vector<uint64_t>& keys) {
    uint32_t stored = 0;
    for (uint64_t key : keys) {
        if (key == 0) continue;
        bool fresh;
        if (Insert(key, &fresh) && fresh) ++stored;
    }
    return stored;
}

bool KeyListBlockManager::ContainsKey(uint64_t key) {
    const uint32_t slot = BucketOf(key);
    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
    for (StructuredBlock* b : Chain(slot))
        if (static_cast<KeyListBlock*>(b)->ContainsKey(key)) return true;
    return false;
}

bool KeyListBlockManager::RemoveKey(uint64_t key) {
    return RemoveFromChain(BucketOf(key), [key](StructuredBlock* b) {
        return static_cast<KeyListBlock*>(b)->RemoveKey(key);
    });
}

void KeyListBlockManager::GetAllKeys(std::vector<uint64_t>& out) {
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    for (StructuredBlock* b : allBlocks) static_cast<KeyListBlock*>(b)->AppendKeys(out);
}

bool KeyListBlockManager::CheckIntegrity(IntegrityReport* report, uint32_t* keysRemoved) {
    if (!report) return false;
    bool result = true;
    {
        std::lock_guard<std::mutex> guard(allBlocksMutex);
        for (StructuredBlock* b : allBlocks) {
            uint16_t removed = 0;
            if (!static_cast<KeyListBlock*>(b)->CheckIntegrity(report, &removed)) result = false;
            if (keysRemoved) *keysRemoved += removed;
        }
    }
    if (!ScatteredBlockManager::CheckIntegrity(report)) return false;
    return result;
}

bool KeyListBlockManager::CheckIntegrity(IntegrityReport* report) { return CheckIntegrity(report, nullptr); }

}  // namespace Vorlet
