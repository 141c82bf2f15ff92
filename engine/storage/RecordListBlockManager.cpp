#include "engine/storage/RecordListBlockManager.h"

#include <algorithm>

namespace Vorlet {

RecordListBlockManager::RecordListBlockManager(const BlockManagerSpec& spec) : SingleHashBlockManager(spec) {}

RecordListBlockManager::~RecordListBlockManager() = default;

bool RecordListBlockManager::AddRecord(const MemberRecord& record, bool* stored) {
    bool fresh = false;
    if (!stored) stored = &fresh;
    *stored = false;
    const uint32_t slot = BucketOf(record.Id());
    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
    std::vector<StructuredBlock*>& chain = Chain(slot);
    for (StructuredBlock* b : chain)
        if (static_cast<RecordListBlock*>(b)->ContainsRecord(record.Id())) return true;
    auto place = [&](StructuredBlock* b, bool placed) {
        bool nowFull;
        {
            std::lock_guard<CheckedMutex> guard(b->blockMutex);
            nowFull = b->IsFull();
        }
        if (placed && nowFull) {
            ++fullCount;
            --partialCount;
        }
        ++entryCount;
        typeMask |= record.TypeWord();
        SetCurrentBlock(static_cast<uint16_t>(slot), nowFull ? nullptr : b);
        *stored = true;
        return true;
    };
    // The current block first; it is only a hint, so it must still be a block of this
    // chain (it may have been emptied and reused elsewhere since).
    StructuredBlock* current = GetCurrentBlock(static_cast<uint16_t>(slot));
    if (current && std::find(chain.begin(), chain.end(), current) != chain.end() &&
        static_cast<RecordListBlock*>(current)->AddRecord(record))
        return place(current, true);
    for (StructuredBlock* b : chain) {
        if (b == current) continue;
        if (static_cast<RecordListBlock*>(b)->AddRecord(record)) return place(b, true);
    }
    auto* block = static_cast<RecordListBlock*>(TakeEmptyBlock());
    if (!block) return false;
    if (!block->AddRecord(record)) {
        AddToEmptyList(block);
        return false;
    }
    FileInHeldChain(block, slot);
    return place(block, false);
}

bool RecordListBlockManager::ContainsRecord(uint64_t id) {
    const uint32_t slot = BucketOf(id);
    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
    for (StructuredBlock* b : Chain(slot))
        if (static_cast<RecordListBlock*>(b)->ContainsRecord(id)) return true;
    return false;
}

bool RecordListBlockManager::RemoveRecord(uint64_t id) {
    return RemoveFromChain(BucketOf(id), [id](StructuredBlock* b) {
        return static_cast<RecordListBlock*>(b)->RemoveRecord(id);
    });
}

void RecordListBlockManager::GetMembers(std::vector<uint64_t>& out) {
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    for (StructuredBlock* b : allBlocks) static_cast<RecordListBlock*>(b)->AppendIds(out);
}

void RecordListBlockManager::GetAllRecords(std::vector<MemberRecord>& out) {
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    for (StructuredBlock* b : allBlocks) static_cast<RecordListBlock*>(b)->AppendRecords(out);
}

void RecordListBlockManager::Clear() {
    RemoveAllEntries();
    typeMask = 0;
}

}  // namespace Vorlet
