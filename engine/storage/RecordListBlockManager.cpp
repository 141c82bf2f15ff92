/*
 * Spreads member records over hashed chains of blocks and keeps an ID from being stored twice. The
 * ID picks one bucket, and adds, lookups and removals hold that bucket's chain mutex from start to
 * end, so two of them on one ID run one after the other. Growing, filing and counting are left to
 * the base class, partly through callbacks that act on a single block. The whole-list reads ignore
 * the buckets and walk the placed blocks.
 */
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
    // A block detects duplicates only among its own records, so the whole chain is searched before
    // any block is offered the record. With hash1 at 17, ID 1000 searches chain 14 (1000 mod 17).
    for (StructuredBlock* b : chain)
        if (static_cast<RecordListBlock*>(b)->ContainsRecord(record.Id())) return true;
    auto placed = [&](StructuredBlock* b, bool nowFull) {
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
        return placed(current, CountAddedEntry(current, false));
    for (StructuredBlock* b : chain) {
        if (b == current) continue;
        if (static_cast<RecordListBlock*>(b)->AddRecord(record))
            return placed(b, CountAddedEntry(b, false));
    }
    StructuredBlock* block = AppendToHeldChain(slot, [&record](StructuredBlock* b) {
        return static_cast<RecordListBlock*>(b)->AddRecord(record);
    });
    if (!block) return false;
    // AppendToHeldChain has already filed the block and counted the entry, so only fullness is
    // read here; CountAddedEntry would count the record twice.
    bool nowFull;
    {
        std::lock_guard<CheckedMutex> guard(block->blockMutex);
        nowFull = block->IsFull();
    }
    return placed(block, nowFull);
}

bool RecordListBlockManager::ContainsRecord(uint64_t id) {
    const uint32_t slot = BucketOf(id);
    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
    for (StructuredBlock* b : Chain(slot))
        if (static_cast<RecordListBlock*>(b)->ContainsRecord(id)) return true;
    return false;
}

// A block that loses its last record stays in its chain, and typeMask keeps its bits until Clear.
bool RecordListBlockManager::RemoveRecord(uint64_t id) {
    return RemoveFromChain(BucketOf(id), [id](StructuredBlock* b) {
        return static_cast<RecordListBlock*>(b)->RemoveRecord(id);
    });
}

// IDs come out block by block in filing order, ascending only within one block.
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
