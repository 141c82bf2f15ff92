#pragma once
// The chained block managers. A content block lives in one of three places: on the empty
// list (zeroed), placed (in allBlocks and, in the hashed kinds, in the chain its stored
// bucket indexes name, counted full or partial), or set aside as damaged (a count of 0
// over entries that are not zero) until a repairing check or RemoveAllEntries clears it.
//
// Lock order: a chain mutex before any blockMutex; allBlocksMutex before blockMutex in
// whole-object walks; emptyListMutex and currentBlocksMutex alone or inside a chain mutex.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/storage/BlockIndex.h"
#include "engine/storage/StructuredBlock.h"
#include "engine/storage/VorletBlockManager.h"
#include "engine/values/ColumnRecord.h"

namespace Vorlet {

class ScatteredBlockManager : public VorletBlockManager {
public:
    explicit ScatteredBlockManager(const BlockManagerSpec& spec);
    ~ScatteredBlockManager() override = 0;

    bool CheckIntegrity(IntegrityReport* report) override;
    uint32_t LoadBlocks(int count) override;
    uint32_t AddBlocks(uint32_t count, uint32_t fill) override;
    bool GetStatistics(StreamStats* stats) override;
    // Files a block that holds entries; nothing here, the kinds below file by their rules.
    virtual void PlaceBlock(StructuredBlock* block);
    // A block the owner loaded: an empty one goes to the empty list, one counting no entry
    // over stored entries is kept aside for the check, the others are filed (PlaceBlock).
    void PlaceLoadedBlock(VorletBlock* block);

    // Pops the most recently emptied block, growing the owner by growthStep first when the
    // list is empty; null when the owner cannot grow. The block is in no chain: the caller
    // inserts its first entry (stamping signature and indexes) and then calls PlaceBlock.
    StructuredBlock* TakeEmptyBlock();
    // Zeroes the block (when it has data), marks it dirty and pushes it; ignores null.
    void AddToEmptyList(StructuredBlock* block);
    // The block most recently used in a slot: a hint only, it may have moved since.
    StructuredBlock* GetCurrentBlock(uint16_t slot);
    void SetCurrentBlock(uint16_t slot, StructuredBlock* block);
    // Appends the slot's chain in chain order (nothing without chains).
    void CollectChainBlocks(uint16_t slot, std::vector<StructuredBlock*>& out);
    // After entries were removed from a block of chain (caller holds the chain's mutex):
    // a block that keeps entries becomes the slot's current block; an empty one returns
    // to the empty list and leaves the chain and allBlocks.
    void RefileBlock(StructuredBlock* block, std::vector<StructuredBlock*>& chain, uint16_t slot, bool wasFull);
    // Empties every block onto the empty list; chains become empty and the entry count 0;
    // true.
    bool RemoveAllEntries();
    // Called at the end of RemoveAllEntries, for kinds that keep in-memory indexes.
    virtual void AllEntriesRemoved() {}
    // Called under ChainMutex(slot) when a loaded block was filed into that chain.
    virtual void LoadedIntoChain(uint32_t /*slot*/, StructuredBlock* /*block*/) {}
    void AddChainStatistics(StreamStats* stats, uint32_t chainCount);

    // Chain slots: hash1 (single hash), hash1 x hash2 (double hash), 0 (ordered).
    uint32_t ChainSlotCount() const { return static_cast<uint32_t>(chains.size()); }
    // The slot's mutex; slot must be below ChainSlotCount().
    std::mutex& ChainMutex(uint32_t slot) { return chainMutexes[slot]; }
    // The slot's chain, made on first use; the caller holds ChainMutex(slot).
    std::vector<StructuredBlock*>& Chain(uint32_t slot);
    // Block counts of the three lists, for callers and tests.
    size_t AllBlocksSize();
    size_t EmptyListSize();
    size_t DamagedBlocksSize();
    // The entries of every placed block, each count cut at its block's capacity, into
    // *count. False when a block could not be read back: *count then leaves it out.
    [[nodiscard]] bool CountEntries(uint32_t* count);

    std::atomic<int32_t> fullCount{0};
    std::atomic<int32_t> partialCount{0};
    std::atomic<int32_t> emptyCount{0};
    uint8_t hash1 = 1;
    uint8_t hash2 = 1;
    std::atomic<uint32_t> maxChainLength{0};
    uint32_t growthStep = 1;

protected:
    // The in-memory indexes of the kinds below are filled at their first use (BlockIndex.h);
    // indexBlock(block) records one block's entries.
    // Makes sure index is filled: indexBlock over every placed block, on worker threads
    // taking kIndexChunk blocks at a time. Takes allBlocksMutex, no chain mutex.
    static constexpr uint32_t kIndexChunk = 64;
    // indexBlock answers false for a block it could not read: the index is then left to fill
    // again at its next use.
    void FillIndex(BlockIndex& index, const std::function<bool(StructuredBlock*)>& indexBlock);
    // PlaceBlock for those kinds (filed by its slot): once a fill has begun the block is
    // indexed before it is filed, so a lookup may meet a pair whose block is not yet in its
    // chain, never a chained block the index does not name; before, the fill will read it.
    void PlaceIndexedBlock(StructuredBlock* block, BlockIndex& index,
                           const std::function<bool(StructuredBlock*)>& indexBlock);
    // Files a block into allBlocks and, when its indexes name a slot, into that chain.
    // bucketOk: the stored indexes lie inside the object's hash sizes.
    void FileInChain(StructuredBlock* block, bool bucketOk, uint32_t slot);
    // FileInChain for a caller that already holds ChainMutex(slot), so that a search, the
    // take of an empty block and its filing form one step no other thread can split.
    void FileInHeldChain(StructuredBlock* block, uint32_t slot);
    // The slot a block's stored indexes name, and whether they lie inside the hash sizes.
    virtual bool SlotOf(const StructuredBlock* block, uint32_t* slot) const;
    // Files a block in the chain its own hash indexes name (misfiled when they are invalid).
    void FileBySlot(StructuredBlock* block);
    void CountPlaced(StructuredBlock* block);
    void RaiseMaxChainLength(uint32_t length);
    // Counts an entry just added to a block already in a chain: a block the entry filled
    // moves from the partial to the full count. Fullness is the block's stored count against
    // its capacity, or its full flag (byFullFlag) for the kinds that keep one. Answers
    // whether the block is now full.
    bool CountAddedEntry(StructuredBlock* block, bool byFullFlag);
    // CountAddedEntry for count entries just added to one block, which was not full before them.
    bool CountAddedEntries(StructuredBlock* block, uint32_t count, bool byFullFlag);
    // Takes an empty block, lets add(block) store an entry in it and files it at the end of
    // the slot's chain, counting the entry; the caller holds ChainMutex(slot). A block that
    // refuses goes back to the empty list. Answers the block, or null when there was no
    // empty block or it refused.
    template <typename Add>
    StructuredBlock* AppendToHeldChain(uint32_t slot, Add add) {
        StructuredBlock* block = TakeEmptyBlock();
        if (!block) return nullptr;
        if (!add(block)) {
            AddToEmptyList(block);
            return nullptr;
        }
        FileInHeldChain(block, slot);
        ++entryCount;
        return block;
    }
    // Asks each block of the slot's chain in turn to remove an entry (remove(block) answers
    // whether it did) until one does, keeping the full, partial and entry counts; the chain
    // stays locked throughout.
    template <typename Remove>
    bool RemoveFromChain(uint32_t slot, Remove remove) {
        std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
        for (StructuredBlock* b : Chain(slot)) {
            bool wasFull;
            {
                ResidentLock guard(b);
                wasFull = guard ? b->IsFull() : b->full != 0;
            }
            if (!remove(b)) continue;
            if (wasFull) {
                --fullCount;
                ++partialCount;
            }
            --entryCount;
            return true;
        }
        return false;
    }

    std::vector<StructuredBlock*> currentBlocks;
    std::mutex currentBlocksMutex;
    std::vector<StructuredBlock*> emptyList;
    std::mutex emptyListMutex;
    std::vector<StructuredBlock*> allBlocks;
    std::vector<StructuredBlock*> damagedBlocks;  // guarded by allBlocksMutex
    std::mutex allBlocksMutex;
    std::vector<std::unique_ptr<std::vector<StructuredBlock*>>> chains;
    std::unique_ptr<std::mutex[]> chainMutexes;  // ChainSlotCount() of them
};

class SingleHashBlockManager : public ScatteredBlockManager {
public:
    explicit SingleHashBlockManager(const BlockManagerSpec& spec);
    ~SingleHashBlockManager() override = 0;
    void PlaceBlock(StructuredBlock* block) override;
    bool GetStatistics(StreamStats* stats) override;

protected:
    bool SlotOf(const StructuredBlock* block, uint32_t* slot) const override;
};

class DoubleHashBlockManager : public ScatteredBlockManager {
public:
    explicit DoubleHashBlockManager(const BlockManagerSpec& spec);
    ~DoubleHashBlockManager() override = 0;
    void PlaceBlock(StructuredBlock* block) override;
    bool GetStatistics(StreamStats* stats) override;

    // Chain slot of a bucket: rows are hash2 indexes, columns hash1 indexes.
    uint32_t SlotFor(uint8_t hash1Index, uint8_t hash2Index) const {
        return static_cast<uint32_t>(hash2Index) * hash1 + hash1Index;
    }

protected:
    bool SlotOf(const StructuredBlock* block, uint32_t* slot) const override;
};

// Keeps its blocks in filing order, without chains.
class OrderedBlockManager : public ScatteredBlockManager {
public:
    explicit OrderedBlockManager(const BlockManagerSpec& spec);
    ~OrderedBlockManager() override = 0;
    void PlaceBlock(StructuredBlock* block) override;
    bool GetStatistics(StreamStats* stats) override;
    // allBlocks in filing order, copied under its mutex.
    std::vector<StructuredBlock*> PlacedBlocks();

    // Column records over every placed block, blocks in filing order, records in slot
    // order (defined in OrderedRecords.cpp). Lock order: managerMutex, allBlocksMutex,
    // blockMutex. Blocks of another record size are skipped.
    bool AddColumnRecord(const ColumnRecord& record);
    // Adds each in order; false when any was refused (the others are still added).
    bool AddColumnRecords(const std::vector<ColumnRecord>& records);
    // Removes the first record with that column number; false when none.
    bool RemoveColumnRecord(int32_t columnNumber);
    // Every placed block keeps its place with no records; always true.
    bool ClearRecords();
    // Appends every record; always true.
    bool GetColumnRecords(std::vector<ColumnRecord>& out);
    // ClearRecords, then each record added in order; false when any add failed.
    bool ReplaceColumnRecords(const std::vector<ColumnRecord>& records);
    // The id word of the first record whose name equals name ignoring ASCII case; 0 when
    // none or when that record's column number is 0.
    void FindColumnIdByName(uint64_t& id, const std::string& name);

protected:
    // Appends one record of size bytes to the first placed block with room, else to a new
    // block placed last; false when no block takes it.
    bool AppendRecord(const void* record, size_t size);
    // Calls visit for each record of size bytes until it answers false.
    void VisitRecords(size_t size, const std::function<bool(const uint8_t*)>& visit);
    // Removes the first record of size bytes that match accepts; false when none.
    bool RemoveFirstRecord(size_t size, const std::function<bool(const uint8_t*)>& match);
    // ClearRecords without taking managerMutex (the caller holds it).
    void ClearRecordsHeld();
};

}  // namespace Vorlet
