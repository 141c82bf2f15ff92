#pragma once
// Which segments of an object table hold an ID. Placement lets an ID land in any segment,
// so without this a lookup would search one block in every segment and an absent ID would
// cost a search per segment. Kept in memory only: the table's blocks build it when they are
// dealt into segments and update it, under their own mutex, whenever they gain or lose an
// entry, so it always holds exactly one (ID, segment) pair per stored entry.
//
// Lookups take no lock: a lock's atomic instruction waits for every earlier memory access,
// so consecutive lookups could not overlap their cache misses. Each shard carries a version
// that writers make odd while they change it; a reader retries when the version moved.
// Slot arrays a shard has outgrown stay allocated (their whole pages given back) until the
// index goes, since a reader may still be probing one. The shards themselves come with the
// first pair: a table that never holds an entry (most of a new pod's) costs none. A load's
// pairs may be kept aside and filed on the index's first use: most opened pods are listed
// and closed without a lookup in their larger tables.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/platform/Cpu.h"

namespace Vorlet {

class TableSegmentIndex {
public:
    TableSegmentIndex();
    ~TableSegmentIndex();
    TableSegmentIndex(const TableSegmentIndex&) = delete;
    TableSegmentIndex& operator=(const TableSegmentIndex&) = delete;

    // Thread-safe. Pairs may repeat (a damaged table can hold one ID twice in a segment).
    void Add(uint64_t id, uint32_t segment);
    // Add for each (ID, segment) pair, shard by shard: a table's load files thousands at once.
    void AddMany(const std::vector<std::pair<uint64_t, uint32_t>>& pairs);
    // AddMany on first use of the index (any call below, Add included), not now.
    void AddOnFirstUse(std::vector<std::pair<uint64_t, uint32_t>> pairs);
    // Removes one copy of the pair; false when there is none.
    bool Remove(uint64_t id, uint32_t segment);
    // Writes the distinct segments holding id, ascending, up to max of them, and answers
    // how many it wrote.
    uint32_t Find(uint64_t id, uint32_t* segments, uint32_t max) const;
    // The usual case of Find, unsorted: 0 when no segment holds id, 1 with *segment set,
    // 2 when several do.
    uint32_t FindOne(uint64_t id, uint32_t* segment) const;
    // One try of FindOne without retries or locks, short enough that lookups in a row
    // overlap their cache misses: 0 or 1 as FindOne, -1 when several segments hold id or
    // a writer interfered (ask FindOne or Find).
    int QuickFind(uint64_t id, uint32_t* segment) const {
        if (deferred_.load(std::memory_order_acquire)) return -1;
        const uint64_t mixed = Mix(id);
        const Shard* shards = shards_.load(std::memory_order_acquire);
        if (!shards) return 0;
        const Shard& s = shards[mixed >> (64 - kShardBits)];
        const uint32_t before = s.version.load(std::memory_order_acquire);
        const size_t mask = s.mask.load(std::memory_order_acquire);
        const Slot* slots = s.slots.load(std::memory_order_acquire);
        if ((before & 1) != 0) return -1;
        if (!slots || id == 0) return 0;
        const uint32_t lo = static_cast<uint32_t>(id), hi = static_cast<uint32_t>(id >> 32);
        int found = 0;
        for (size_t n = 0, i = mixed & mask; n <= mask; ++n, i = (i + 1) & mask) {
            const uint32_t slotLo = Platform::LoadRelaxed(&slots[i].idLow);
            const uint32_t slotHi = Platform::LoadRelaxed(&slots[i].idHigh);
            if (slotLo == 0 && slotHi == 0) break;
            if (slotLo == lo && slotHi == hi) {
                *segment = Platform::LoadRelaxed(&slots[i].segment);
                found = s.repeats.load(std::memory_order_relaxed) == 0 ? 1 : -1;
                break;
            }
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        return s.version.load(std::memory_order_relaxed) == before ? found : -1;
    }
    bool Holds(uint64_t id, uint32_t segment) const;
    uint64_t Size() const;

private:
    // Read by lock-free readers while a writer may change it: every field access is atomic.
    struct Slot {
        uint32_t idLow;
        uint32_t idHigh;
        uint32_t segment;
    };
    struct alignas(64) Shard {
        mutable std::mutex lock;  // writers only
        std::atomic<uint32_t> version{0};
        // mask + 1 slots (a power of two), open addressing with linear probing, id 0 = free.
        // Beside the version so a lookup's first miss is the slot itself. A reader loads the
        // mask before the array, a writer stores the array first: the mask never outruns it.
        std::atomic<size_t> mask{0};
        std::atomic<Slot*> slots{nullptr};
        uint64_t used = 0;
        // Pairs beyond the first for their ID. While none, a lookup stops at the first match
        // instead of walking to the end of the probe run.
        std::atomic<uint32_t> repeats{0};
        std::vector<std::pair<Slot*, size_t>> retired;  // outgrown arrays and their sizes
    };
    static constexpr uint32_t kShardBits = 10;

    static uint64_t Mix(uint64_t id) {
        // The splitmix64 finaliser: tests and callers use sequential IDs as well as random ones.
        id ^= id >> 30;
        id *= 0xBF58476D1CE4E5B9ULL;
        id ^= id >> 27;
        id *= 0x94D049BB133111EBULL;
        id ^= id >> 31;
        return id;
    }
    // The ID's shard; null before the first pair.
    Shard* ShardOf(uint64_t mixed) const {
        Shard* shards = shards_.load(std::memory_order_acquire);
        return shards ? &shards[mixed >> (64 - kShardBits)] : nullptr;
    }
    // The shards, made by the first writer.
    Shard* MadeShards();
    static Slot* NewArray(size_t count);
    static void FreeArray(Slot* array, size_t count);
    static void Grow(Shard& s);
    // Answers whether the array already held id (in any segment).
    static bool Insert(Slot* slots, size_t mask, uint64_t id, uint32_t segment, bool shared);
    // Calls visit(segment) for each slot holding id until it answers false, on a stable
    // view of the shard; restart() comes before every try, so only the last one counts.
    template <typename Restart, typename Visit>
    static void Probe(const Shard& s, uint64_t id, uint64_t mixed, Restart restart, Visit visit);

    // Files the pairs kept for first use, once; every entry point calls it first.
    void Settle() const {
        if (deferred_.load(std::memory_order_acquire)) SettleDeferred();
    }
    void SettleDeferred() const;

    std::unique_ptr<Shard[]> shardStore_;
    std::atomic<Shard*> shards_{nullptr};  // shardStore_ once made
    std::mutex makeLock_;                   // serialises MadeShards
    mutable std::atomic<bool> deferred_{false};
    mutable std::mutex deferLock_;
    mutable std::vector<std::pair<uint64_t, uint32_t>> deferredPairs_;  // deferLock_
};

}  // namespace Vorlet
