#pragma once
// Which segments of an object table hold an ID. Placement lets an ID land in any segment,
// so without this a lookup would search one block in every segment and an absent ID would
// cost a search per segment. Kept in memory only: the table's blocks build it when they are
// dealt into segments and update it, under their own mutex, whenever they gain or lose an
// entry, so it always holds exactly one (ID, segment) pair per stored entry.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Vorlet {

class TableSegmentIndex {
public:
    TableSegmentIndex();
    ~TableSegmentIndex();
    TableSegmentIndex(const TableSegmentIndex&) = delete;
    TableSegmentIndex& operator=(const TableSegmentIndex&) = delete;

    // Thread-safe. Pairs may repeat (a damaged table can hold one ID twice in a segment).
    void Add(uint64_t id, uint32_t segment);
    // Removes one copy of the pair; false when there is none.
    bool Remove(uint64_t id, uint32_t segment);
    // Writes the distinct segments holding id, ascending, up to max of them, and answers
    // how many it wrote.
    uint32_t Find(uint64_t id, uint32_t* segments, uint32_t max) const;
    bool Holds(uint64_t id, uint32_t segment) const;
    uint64_t Size() const;

private:
    struct Slot {
        uint32_t idLow;
        uint32_t idHigh;
        uint32_t segment;
    };
    struct alignas(64) Shard {
        mutable std::mutex lock;
        std::vector<Slot> slots;  // open addressing, linear probing; id 0 = free
        uint64_t used = 0;
        // Where slots lie, readable without the lock so a lookup can start loading its
        // home slot before it holds the lock; possibly stale, so only ever prefetched.
        std::atomic<uintptr_t> hintSlots{0};
        std::atomic<size_t> hintMask{0};
    };
    static constexpr uint32_t kShardBits = 10;

    static uint64_t Mix(uint64_t id);
    Shard& ShardOf(uint64_t mixed) const { return shards_[mixed >> (64 - kShardBits)]; }
    static void Grow(Shard& s);
    static void Insert(Shard& s, uint64_t id, uint32_t segment);
    static void PrefetchHome(const Shard& s, uint64_t mixed);

    std::unique_ptr<Shard[]> shards_;
};

}  // namespace Vorlet
