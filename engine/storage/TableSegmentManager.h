#pragma once
// A segment of an object table: a run of up to 4096 consecutive table blocks in which an
// entry's block is its ID modulo the segment's block count. Its block count is fixed once
// the table has made it visible, so an ID is always sought in the block it was filed in.

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "engine/storage/BitmapSegmentManager.h"
#include "engine/storage/TableBlock.h"

namespace Vorlet {

constexpr uint16_t kMaxTableSegmentBlocks = 4096;

class TableSegmentIndex;

class TableSegmentManager : public BlockSegmentManager {
public:
    // capacity is cut to 1..4096 blocks.
    TableSegmentManager(BlockOwner* owner, uint16_t capacity, uint32_t firstBlock, VorletClass vorletClass);
    // Hands each block its lookup head back: blocks may outlive their segment.
    ~TableSegmentManager() override;

    // The ID's top two bits are those of the segment's class.
    bool HoldsClass(uint64_t id) const { return ClassOfVorletId(id) == vorletClass; }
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
    void CollectChanges(std::vector<VorletRecord>& created, std::vector<VorletRecord>& modified,
                        std::vector<VorletRecord>& deleted, uint64_t from, uint64_t to);
    void CollectMarkers(std::set<MarkerRecord>& set, uint16_t eventMask, uint16_t tag, uint64_t fromTime,
                        uint64_t toTime);

    // TableLookupHead::QuickRead on the ID's block; the block goes to *block.
    int QuickRead(uint64_t id, uint8_t* out, uint32_t size, TableBlock** block) const {
        if (blockCount == 0) return 0;
        const TableLookupHead& head = heads_[id % blockCount].head;
        if (!head.block) return 0;
        *block = head.block;
        return head.QuickRead(id, out, size);
    }

    // The block an ID belongs in; null for an empty segment or a block that is missing.
    TableBlock* BlockFor(uint64_t id) const;
    TableBlock* Block(uint32_t i) const { return i < blockCount ? blocks[i] : nullptr; }
    uint32_t Entries() const { return entries.load(std::memory_order_relaxed); }
    bool IsFull() const { return Entries() >= uint32_t{blockCount} * kEntriesPerTableBlock; }
    // Full-sized: only such segments take entries the table did not load into them.
    bool IsComplete() const { return blockCount == capacity; }

    // Appends a block (null for one that could not be read) while the segment is not yet
    // shared; its entries and masks join the segment's and the index's.
    bool AddBlock(TableBlock* block, TableSegmentIndex* index, uint32_t segmentNumber);

    // Read without a lock by other threads, hence atomic.
    std::atomic<uint16_t> typeMask{0};
    std::atomic<uint16_t> subtypeMask{0};
    std::atomic<uint32_t> attributeMask{0};
    VorletClass vorletClass;
    std::atomic<uint32_t> entries{0};
    // When the table last put this segment in front of its recent list (0: never).
    std::atomic<uint64_t> recentStamp{0};
    std::vector<TableBlock*> blocks;  // reserved to capacity; not owned

private:
    void OrMasks(uint16_t type, uint16_t subtype, uint32_t attributes);
    // About how many entries a block holds: lookups guess an ID's slot from it rather
    // than wait for the block's own count.
    uint32_t GuessCount() const {
        return blockCount ? (Entries() + blockCount - 1) / blockCount : 0;
    }
    // The lookup heads of the blocks, in block order (a missing block's stays empty), so
    // that a lookup goes from the segment straight to the head of the ID's block; each on
    // two whole cache lines.
    struct alignas(64) HeadLines {
        TableLookupHead head;
    };
    static_assert(sizeof(HeadLines) == 128, "a head takes two cache lines");
    std::unique_ptr<HeadLines[]> heads_;
    TableSegmentIndex* index_ = nullptr;
    uint32_t number_ = 0;
};

}  // namespace Vorlet
