#pragma once
// A segment of an object table: a run of up to 4096 consecutive table blocks in which an
// entry's block is its ID modulo the segment's block count. Its block count is fixed once
// the table has made it visible, so an ID is always sought in the block it was filed in.
// A position may hold a block, be missing (the block could not be had: it holds nothing and
// refuses entries) or be made on first use (a block of zeros whose object the owner makes
// when an entry first goes in; until then it reads as empty).

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/storage/BitmapSegmentManager.h"
#include "engine/storage/TableBlock.h"
#include "engine/values/CheckedMutex.h"

namespace Vorlet {

constexpr uint16_t kMaxTableSegmentBlocks = 4096;

class TableSegmentIndex;

// The segment's fields are its own: the table reaches them through the operations below.
class TableSegmentManager : private BlockSegmentManager {
public:
    // capacity is cut to 1..4096 blocks.
    TableSegmentManager(BlockOwner* owner, uint16_t capacity, uint32_t firstBlock, VorletClass vorletClass);
    // Hands each block its lookup head back: blocks may outlive their segment.
    ~TableSegmentManager() override;

    // The ID's top two bits are those of the segment's class.
    bool HoldsClass(uint64_t id) const { return ClassOfVorletId(id) == vorletClass_; }
    VorletClass Class() const { return vorletClass_; }
    // False for another class, a full segment, or when the ID's block refuses the entry.
    // Exceptions::DuplicateEntryException from the block passes through.
    bool AddEntry(TableEntryHolder* holder);
    // False for another class, an empty segment or an ID not here.
    bool RemoveEntry(uint64_t id);
    bool GetRecord(uint64_t id, VorletRecord* out);
    // The block holding the ID (whole entry copied to out when not null), or null.
    TableBlock* FindEntry(uint64_t id, ObjectTableEntry* out);
    // Overwrites the first 32 bytes of the entry with that ID and ORs its bits into the
    // block's and the segment's masks.
    bool UpdateEntry(const ObjectTableEntry& entry);
    // Adds delta to the tag count of the entry with that ID (TableBlock::AddToTagCount).
    int AddToTagCount(uint64_t id, int16_t delta);
    bool ContainsEntry(uint64_t id);
    void CollectChanges(std::vector<VorletRecord>& created, std::vector<VorletRecord>& modified,
                        std::vector<VorletRecord>& deleted, uint64_t from, uint64_t to);
    void CollectMarkers(std::set<MarkerRecord>& set, uint16_t eventMask, uint16_t tag, uint64_t fromTime,
                        uint64_t toTime);

    // TableLookupHead::QuickRead on the ID's block; the block goes to *block.
    int QuickRead(uint64_t id, uint8_t* out, uint32_t size, TableBlock** block) const {
        const TableLookupHead* head = HeadFor(id);
        if (!head) return 0;
        TableBlock* holder = head->block.load(std::memory_order_acquire);
        if (!holder) return 0;
        *block = holder;
        return head->QuickRead(id, out, size);
    }

    // The block an ID belongs in; null for an empty segment, a block that is missing and
    // one not made yet (which holds nothing).
    TableBlock* BlockFor(uint64_t id) const;
    TableBlock* Block(uint32_t i) const {
        return i < blockCount ? blocks_[i].load(std::memory_order_acquire) : nullptr;
    }
    // True for a position without a block that will not be made on use either.
    bool IsMissing(uint32_t i) const { return i < blockCount && !Block(i) && !onUse_[i]; }
    uint32_t BlockCount() const { return blockCount; }
    uint32_t Capacity() const { return capacity; }
    // The stream block of the segment's first block.
    uint32_t FirstBlock() const { return firstBlock; }
    uint32_t Entries() const { return entries_.load(std::memory_order_relaxed); }
    const TableMasks& Masks() const { return masks_; }
    bool IsFull() const { return Entries() >= uint32_t{blockCount} * kEntriesPerTableBlock; }
    // Full-sized: only such segments take entries the table did not load into them.
    bool IsComplete() const { return blockCount == capacity; }

    // Appends a block (null for one that could not be read, or with madeOnUse for one the
    // owner makes on first use: BlockOwner::MakeBlockOnUse) while the segment is not yet
    // shared; its entries and masks join the segment's and the index's.
    bool AddBlock(TableBlock* block, TableSegmentIndex* index, uint32_t segmentNumber, bool madeOnUse = false,
                  std::vector<std::pair<uint64_t, uint32_t>>* deferred = nullptr);
    // Lets go of the blocks (they belong to the owner and may outlive the segment): they
    // no longer update the segment's index or masks.
    void ReleaseBlocks();

    // When the table last put this segment in front of its recent list (0: never); a hint
    // changed without a lock.
    uint64_t RecentStamp() const { return recentStamp_.load(std::memory_order_relaxed); }
    void SetRecentStamp(uint64_t stamp) { recentStamp_.store(stamp, std::memory_order_relaxed); }

private:
    struct alignas(64) HeadLines {
        TableLookupHead head;
    };
    static_assert(sizeof(HeadLines) == 128, "a head takes two cache lines");

    // Heads come in pages of 4 KiB, each made with the first block object among its
    // positions: a segment of blocks not made yet (most of a reopened, little-used table)
    // costs no heads, and a lookup still reads one pointer on its way to the head.
    static constexpr uint32_t kHeadsPerPage = 32;
    static constexpr uint32_t kHeadPages = kMaxTableSegmentBlocks / kHeadsPerPage;

    // The lookup head of the ID's block; null for an empty segment and a position whose
    // page of heads was not made yet.
    const TableLookupHead* HeadFor(uint64_t id) const {
        if (blockCount == 0) return nullptr;
        const uint32_t i = static_cast<uint32_t>(id % blockCount);
        const HeadLines* page = headPages_[i / kHeadsPerPage].load(std::memory_order_acquire);
        return page ? &page[i % kHeadsPerPage].head : nullptr;
    }
    // The head at a position, its page made if need be; before the segment is shared or
    // under makeMutex_.
    TableLookupHead* MadeHead(uint32_t i);
    // The block object at a position made on first use, made now unless another thread did;
    // null when the owner cannot make it.
    TableBlock* MakeOnUse(uint32_t i);
    // Counts one entry less, never below 0.
    void CountRemoval();
    // About how many entries a block holds: lookups guess an ID's slot from it rather
    // than wait for the block's own count.
    uint32_t GuessCount() const {
        return blockCount ? (Entries() + blockCount - 1) / blockCount : 0;
    }

    // Read without a lock by other threads, hence atomic. The blocks OR into the masks
    // themselves, so that every change of an entry, whoever makes it, reaches them.
    TableMasks masks_;
    VorletClass vorletClass_;
    std::atomic<uint32_t> entries_{0};
    std::atomic<uint64_t> recentStamp_{0};
    // capacity slots, not owned; null for a missing block and one not made yet. A slot made
    // on use is published once its block is tied to the segment, so that a reader that
    // sees the block sees its head and index in place.
    std::unique_ptr<std::atomic<TableBlock*>[]> blocks_;
    std::vector<bool> onUse_;  // by position: made on first use; fixed once shared, until ReleaseBlocks
    // The lookup heads of the blocks, in block order (a missing block's stays empty), so
    // that a lookup goes from the segment straight to the head of the ID's block; each on
    // two whole cache lines. Owned: freed with the segment.
    std::atomic<HeadLines*> headPages_[kHeadPages] = {};
    CheckedMutex makeMutex_;  // serialises MakeOnUse
    TableSegmentIndex* index_ = nullptr;
    uint32_t number_ = 0;
};

}  // namespace Vorlet
