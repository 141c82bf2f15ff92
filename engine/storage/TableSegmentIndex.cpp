/*
 * Maps entry IDs to the segments that hold them, in a hash table split into shards by the top bits
 * of the mixed ID and probed linearly within a shard from its low bits. Writers take the shard's
 * mutex and bracket their changes with its version; lookups read without the mutex first and take
 * it only when they get no stable view. Pairs kept for first use wait in a side list, which the
 * other operations file before they look at a shard. Each shard's repeat count lets single lookups
 * stop early, so it has to follow every insert and removal.
 */
#include "engine/storage/TableSegmentIndex.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/platform/Cpu.h"
#include "engine/platform/System.h"
#include "engine/storage/VersionedReads.h"

namespace Vorlet {

namespace {
// A power of two, as mask = count - 1 needs; Grow only doubles it. At the three-quarter limit 16
// slots take 12 pairs, and the 13th (13 * 4 > 16 * 3) brings 32.
constexpr size_t kFirstShardSlots = 16;
// Large arrays start on a page so that nearly all of an outgrown one can be given back.
constexpr size_t kPageAligned = 16 * 1024;
constexpr size_t kPage = 4096;

uint32_t LoadRelaxed(const uint32_t& field) {
    return Platform::LoadRelaxed(&field);
}
void StoreRelaxed(uint32_t& field, uint32_t value) {
    Platform::StoreRelaxed(&field, value);
}

// Depends on the byte count alone, so allocation and release reach the same answer. With 12-byte
// slots, 1024 of them (12288 bytes) get the default alignment and 2048 (24576 bytes) start on a
// page.
size_t AlignmentFor(size_t bytes) {
    return bytes >= kPageAligned ? kPage : alignof(std::max_align_t);
}
}  // namespace

TableSegmentIndex::TableSegmentIndex() = default;

// Takes no locks, so no other thread may still be using the index.
TableSegmentIndex::~TableSegmentIndex() {
    Shard* shards = shards_.load();
    if (!shards) return;
    for (size_t i = 0; i < (size_t{1} << kShardBits); ++i) {
        Shard& s = shards[i];
        if (Slot* slots = s.slots.load()) FreeArray(slots, s.mask.load() + 1);
        for (const auto& [slots, count] : s.retired) FreeArray(slots, count);
    }
}

// The acquire load pairs with the release store, so a thread that sees the pointer sees
// constructed shards. Threads that miss it meet at the mutex, where the second check keeps a later
// one from replacing shards already in use.
TableSegmentIndex::Shard* TableSegmentIndex::MadeShards() {
    if (Shard* shards = shards_.load(std::memory_order_acquire)) return shards;
    std::lock_guard<std::mutex> guard(makeLock_);
    if (!shardStore_) {
        shardStore_.reset(new Shard[size_t{1} << kShardBits]);
        shards_.store(shardStore_.get(), std::memory_order_release);
    }
    return shardStore_.get();
}

TableSegmentIndex::Slot* TableSegmentIndex::NewArray(size_t count) {
    const size_t bytes = count * sizeof(Slot);
    void* raw = ::operator new(bytes, std::align_val_t(AlignmentFor(bytes)));
    std::memset(raw, 0, bytes);
    return static_cast<Slot*>(raw);
}

// count must be the one given to NewArray: aligned delete has to name the alignment new used, and
// that follows from the size.
void TableSegmentIndex::FreeArray(Slot* slots, size_t count) {
    ::operator delete(static_cast<void*>(slots),
                      std::align_val_t(AlignmentFor(count * sizeof(Slot))));
}

// Walks to the end of the probe run even past a match, so an ID can be filed again and the caller
// learns that it was a repeat. The array must have a free slot or the loop does not end, which is
// why callers grow first. shared is false only for an array no reader can reach yet.
bool TableSegmentIndex::Insert(Slot* slots, size_t mask, uint64_t id, uint32_t segment,
                               bool shared) {
    const uint32_t lo = static_cast<uint32_t>(id), hi = static_cast<uint32_t>(id >> 32);
    bool held = false;
    size_t i = Mix(id) & mask;
    for (;; i = (i + 1) & mask) {
        const uint32_t slotLo = LoadRelaxed(slots[i].idLow), slotHi = LoadRelaxed(slots[i].idHigh);
        if (slotLo == 0 && slotHi == 0) break;
        held |= slotLo == lo && slotHi == hi;
    }
    Slot& slot = slots[i];
    if (!shared) {
        slot = Slot{lo, hi, segment};
        return held;
    }
    // Three separate stores, so a lock-free reader can meet half a pair; the caller's open
    // VersionedWrite is what makes that reader discard it.
    StoreRelaxed(slot.segment, segment);
    StoreRelaxed(slot.idHigh, hi);
    StoreRelaxed(slot.idLow, lo);
    return held;
}

// The caller holds the shard's mutex and an open VersionedWrite. Pairs are placed anew because the
// wider mask changes their home: mixed bits ending in 10101 belong in slot 5 of 16 but slot 21 of
// 32. The used and repeat counts stay, since the same pairs move over.
void TableSegmentIndex::Grow(Shard& s) {
    Slot* old = s.slots.load(std::memory_order_relaxed);
    const size_t oldCount = old ? s.mask.load(std::memory_order_relaxed) + 1 : 0;
    const size_t count = old ? oldCount * 2 : kFirstShardSlots;
    Slot* fresh = NewArray(count);
    for (size_t i = 0; i < oldCount; ++i) {
        const Slot& slot = old[i];
        uint64_t id = (uint64_t{slot.idHigh} << 32) | slot.idLow;
        if (id != 0) Insert(fresh, count - 1, id, slot.segment, false);
    }
    // Readers that see the new array see it filled.
    s.slots.store(fresh, std::memory_order_release);
    s.mask.store(count - 1, std::memory_order_release);
    if (old) {
        s.retired.emplace_back(old, oldCount);
        Platform::DiscardPages(old, oldCount * sizeof(Slot));
    }
}

// visit may see a torn view and be run again after restart, so it should only gather results that
// restart discards. The pass under the mutex gives an answer even when writers keep the version
// moving.
template <typename Restart, typename Visit>
void TableSegmentIndex::Probe(const Shard& s, uint64_t id, uint64_t mixed, Restart restart,
                              Visit visit) {
    const uint32_t lo = static_cast<uint32_t>(id), hi = static_cast<uint32_t>(id >> 32);
    auto walk = [&](size_t mask, const Slot* slots) {
        if (!slots) return;
        // Bounded: a torn view may lack the free slot that ends a probe run.
        for (size_t n = 0, i = mixed & mask; n <= mask; ++n, i = (i + 1) & mask) {
            const Slot& slot = slots[i];
            const uint32_t slotLo = LoadRelaxed(slot.idLow), slotHi = LoadRelaxed(slot.idHigh);
            if (slotLo == 0 && slotHi == 0) return;
            if (slotLo == lo && slotHi == hi && !visit(LoadRelaxed(slot.segment))) return;
        }
    };
    if (ReadVersioned(s.version, [&] {
            restart();
            const size_t mask = s.mask.load(std::memory_order_acquire);
            walk(mask, s.slots.load(std::memory_order_acquire));
        }))
        return;
    std::lock_guard<std::mutex> guard(s.lock);
    restart();
    walk(s.mask.load(std::memory_order_relaxed), s.slots.load(std::memory_order_relaxed));
}

void TableSegmentIndex::AddOnFirstUse(std::vector<std::pair<uint64_t, uint32_t>> pairs) {
    if (pairs.empty()) return;
    std::lock_guard<std::mutex> guard(deferLock_);
    if (deferredPairs_.empty()) {
        deferredPairs_ = std::move(pairs);
    } else {
        deferredPairs_.insert(deferredPairs_.end(), pairs.begin(), pairs.end());
    }
    deferred_.store(true, std::memory_order_release);
}

// Several threads can see the flag up at once: the first files the pairs, the others wait at the
// mutex and leave on the second look at the flag.
void TableSegmentIndex::SettleDeferred() const {
    std::lock_guard<std::mutex> guard(deferLock_);
    if (!deferred_.load(std::memory_order_relaxed)) return;
    // Filing changes the shards, which a lookup sees only through their versions: it is
    // still a const call to the callers, whose answers do not change by it.
    const_cast<TableSegmentIndex*>(this)->AddMany(deferredPairs_);
    std::vector<std::pair<uint64_t, uint32_t>>().swap(deferredPairs_);
    // Lowered only after the filing; a lookup that saw it down sooner would not wait and could
    // miss pairs still on their way into the shards.
    deferred_.store(false, std::memory_order_release);
}

void TableSegmentIndex::Add(uint64_t id, uint32_t segment) {
    if (id == 0) return;
    Settle();
    Shard& s = MadeShards()[Mix(id) >> (64 - kShardBits)];
    std::lock_guard<std::mutex> guard(s.lock);
    // Covers growth, insert and repeat count together, since FindOne relies on the count and the
    // slots belonging to one view.
    VersionedWrite change(s.version);
    if (!s.slots.load(std::memory_order_relaxed) ||
        (s.used + 1) * 4 > (s.mask.load(std::memory_order_relaxed) + 1) * 3)
        Grow(s);
    if (Insert(s.slots.load(std::memory_order_relaxed), s.mask.load(std::memory_order_relaxed), id,
               segment, true))
        s.repeats.store(s.repeats.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    ++s.used;
}

void TableSegmentIndex::AddMany(const std::vector<std::pair<uint64_t, uint32_t>>& pairs) {
    if (pairs.empty()) return;
    // SettleDeferred passes the deferred list itself with deferLock_ held and the flag still up;
    // settling again from here would lock that mutex twice.
    if (&pairs != &deferredPairs_) Settle();
    constexpr size_t kShards = size_t{1} << kShardBits;
    // The pairs in shard order (a counting sort), so that each shard is locked, sized and
    // filled once.
    std::vector<uint32_t> starts(kShards + 1, 0);
    for (const auto& pair : pairs) {
        if (pair.first != 0) ++starts[(Mix(pair.first) >> (64 - kShardBits)) + 1];
    }
    // Counts were entered one place up, so the running sum turns them into start positions: 2, 0
    // and 3 pairs in the first three shards give 0, 2, 2, 5.
    for (size_t i = 0; i < kShards; ++i) starts[i + 1] += starts[i];
    std::vector<std::pair<uint64_t, uint32_t>> sorted(starts[kShards]);
    std::vector<uint32_t> at(starts.begin(), starts.end() - 1);
    for (const auto& pair : pairs) {
        if (pair.first != 0) sorted[at[Mix(pair.first) >> (64 - kShardBits)]++] = pair;
    }
    Shard* shards = MadeShards();
    for (size_t i = 0; i < kShards; ++i) {
        const uint32_t first = starts[i], count = starts[i + 1] - first;
        if (count == 0) continue;
        Shard& s = shards[i];
        std::lock_guard<std::mutex> guard(s.lock);
        VersionedWrite change(s.version);
        // One doubling may not be enough: 100 pairs for a shard without an array pass through 16,
        // 32, 64 and 128 slots to 256, as 100 * 4 still exceeds 128 * 3.
        while (!s.slots.load(std::memory_order_relaxed) ||
               (s.used + count) * 4 > (s.mask.load(std::memory_order_relaxed) + 1) * 3)
            Grow(s);
        Slot* slots = s.slots.load(std::memory_order_relaxed);
        const size_t mask = s.mask.load(std::memory_order_relaxed);
        uint32_t repeats = 0;
        for (uint32_t k = first; k < first + count; ++k) {
            if (Insert(slots, mask, sorted[k].first, sorted[k].second, true)) ++repeats;
        }
        if (repeats != 0) {
            s.repeats.store(s.repeats.load(std::memory_order_relaxed) + repeats, std::memory_order_relaxed);
        }
        s.used += count;
    }
}

bool TableSegmentIndex::Remove(uint64_t id, uint32_t segment) {
    if (id == 0) return false;
    Settle();
    const uint32_t lo = static_cast<uint32_t>(id), hi = static_cast<uint32_t>(id >> 32);
    Shard* shard = ShardOf(Mix(id));
    if (!shard) return false;
    Shard& s = *shard;
    std::lock_guard<std::mutex> guard(s.lock);
    Slot* slots = s.slots.load(std::memory_order_relaxed);
    if (!slots) return false;
    const size_t mask = s.mask.load(std::memory_order_relaxed);
    size_t i = Mix(id) & mask;
    for (;; i = (i + 1) & mask) {
        const Slot& slot = slots[i];
        if (slot.idLow == 0 && slot.idHigh == 0) return false;
        if (slot.idLow == lo && slot.idHigh == hi && slot.segment == segment) break;
    }
    // Opened only once the pair is found, so a miss leaves the version alone and costs readers no
    // retry.
    VersionedWrite change(s.version);
    // Backward-shift deletion keeps every probe run unbroken without tombstones.
    size_t hole = i;
    for (size_t j = (hole + 1) & mask;; j = (j + 1) & mask) {
        const Slot next = slots[j];
        uint64_t nextId = (uint64_t{next.idHigh} << 32) | next.idLow;
        if (nextId == 0) break;
        // With hole 3 and j 5, a pair whose home is 4 stays, as its probes start past the hole,
        // while one whose home is 2 moves. Across the end of 16 slots, with hole 14 and j 1, home
        // 15 stays and home 13 moves.
        size_t home = Mix(nextId) & mask;
        // Move next into the hole unless its home lies cyclically in (hole, j].
        bool homeBetween = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!homeBetween) {
            StoreRelaxed(slots[hole].idLow, next.idLow);
            StoreRelaxed(slots[hole].idHigh, next.idHigh);
            StoreRelaxed(slots[hole].segment, next.segment);
            hole = j;
        }
    }
    StoreRelaxed(slots[hole].idLow, 0);
    StoreRelaxed(slots[hole].idHigh, 0);
    StoreRelaxed(slots[hole].segment, 0);
    --s.used;
    // Three pairs of one ID count as two repeats; after one is removed the count falls to one.
    // Removing an ID's only pair leaves the count to the other IDs it stands for.
    const uint32_t repeats = s.repeats.load(std::memory_order_relaxed);
    if (repeats > 0) {
        // One repeat fewer when another pair still holds the ID.
        for (size_t j = Mix(id) & mask;; j = (j + 1) & mask) {
            if (slots[j].idLow == 0 && slots[j].idHigh == 0) break;
            if (slots[j].idLow == lo && slots[j].idHigh == hi) {
                s.repeats.store(repeats - 1, std::memory_order_relaxed);
                break;
            }
        }
    }
    return true;
}

// Known segments are skipped before the room check, so a full buffer ends the walk only at a
// further distinct one. An answer equal to max may therefore leave segments out.
uint32_t TableSegmentIndex::Find(uint64_t id, uint32_t* segments, uint32_t max) const {
    if (id == 0 || max == 0) return 0;
    Settle();
    const uint64_t mixed = Mix(id);
    const Shard* shard = ShardOf(mixed);
    if (!shard) return 0;
    uint32_t n = 0;
    Probe(
        *shard, id, mixed, [&] { n = 0; },
        [&](uint32_t segment) {
            if (std::find(segments, segments + n, segment) != segments + n) return true;
            if (n == max) return false;
            segments[n++] = segment;
            return true;
        });
    if (n > 1) std::sort(segments, segments + n);
    return n;
}

uint32_t TableSegmentIndex::FindOne(uint64_t id, uint32_t* segment) const {
    if (id == 0) return 0;
    Settle();
    const uint64_t mixed = Mix(id);
    const Shard* shard = ShardOf(mixed);
    if (!shard) return 0;
    const Shard& s = *shard;
    uint32_t n = 0;
    Probe(
        s, id, mixed, [&] { n = 0; },
        [&](uint32_t found) {
            if (n == 1 && found == *segment) return true;
            *segment = found;
            // Without repeats in the shard the first match is the only one. Otherwise the walk
            // goes on to a second distinct segment or the end of the run; the same pair stored
            // twice still answers 1.
            return ++n < 2 && s.repeats.load(std::memory_order_relaxed) != 0;
        });
    return n;
}

// Cannot stop at the first slot with the ID, since a later one may name the wanted segment.
bool TableSegmentIndex::Holds(uint64_t id, uint32_t segment) const {
    if (id == 0) return false;
    Settle();
    const uint64_t mixed = Mix(id);
    const Shard* shard = ShardOf(mixed);
    if (!shard) return false;
    bool held = false;
    Probe(
        *shard, id, mixed, [&] { held = false; },
        [&](uint32_t found) {
            held = found == segment;
            return !held;
        });
    return held;
}

// Locks one shard at a time, so with writers at work the sum may match no single moment. Repeated
// pairs count separately.
uint64_t TableSegmentIndex::Size() const {
    Settle();
    uint64_t n = 0;
    const Shard* shards = shards_.load(std::memory_order_acquire);
    if (!shards) return 0;
    for (size_t i = 0; i < (size_t{1} << kShardBits); ++i) {
        std::lock_guard<std::mutex> guard(shards[i].lock);
        n += shards[i].used;
    }
    return n;
}

}  // namespace Vorlet
