#include "engine/storage/TableSegmentIndex.h"

#include <algorithm>

namespace Vorlet {

namespace {
constexpr size_t kFirstShardSlots = 16;
}  // namespace

TableSegmentIndex::TableSegmentIndex() : shards_(new Shard[size_t{1} << kShardBits]) {}
TableSegmentIndex::~TableSegmentIndex() = default;

uint64_t TableSegmentIndex::Mix(uint64_t id) {
    // The splitmix64 finaliser: tests and callers use sequential IDs as well as random ones.
    id ^= id >> 30;
    id *= 0xBF58476D1CE4E5B9ULL;
    id ^= id >> 27;
    id *= 0x94D049BB133111EBULL;
    id ^= id >> 31;
    return id;
}

void TableSegmentIndex::Insert(Shard& s, uint64_t id, uint32_t segment) {
    const size_t mask = s.slots.size() - 1;
    size_t i = Mix(id) & mask;
    while (s.slots[i].idLow != 0 || s.slots[i].idHigh != 0) i = (i + 1) & mask;
    s.slots[i] = Slot{static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32), segment};
    ++s.used;
}

void TableSegmentIndex::Grow(Shard& s) {
    std::vector<Slot> old;
    old.swap(s.slots);
    s.slots.assign(old.empty() ? kFirstShardSlots : old.size() * 2, Slot{0, 0, 0});
    s.used = 0;
    s.hintSlots.store(reinterpret_cast<uintptr_t>(s.slots.data()), std::memory_order_relaxed);
    s.hintMask.store(s.slots.size() - 1, std::memory_order_relaxed);
    for (const Slot& slot : old) {
        uint64_t id = (uint64_t{slot.idHigh} << 32) | slot.idLow;
        if (id != 0) Insert(s, id, slot.segment);
    }
}

void TableSegmentIndex::PrefetchHome(const Shard& s, uint64_t mixed) {
    const uintptr_t base = s.hintSlots.load(std::memory_order_relaxed);
    if (base == 0) return;
    // Integer arithmetic: a stale base or mask may point past the array, which a prefetch
    // tolerates but a pointer must not.
    const uintptr_t at = base + (mixed & s.hintMask.load(std::memory_order_relaxed)) * sizeof(Slot);
    __builtin_prefetch(reinterpret_cast<const void*>(at));
}

void TableSegmentIndex::Add(uint64_t id, uint32_t segment) {
    if (id == 0) return;
    Shard& s = ShardOf(Mix(id));
    std::lock_guard<std::mutex> guard(s.lock);
    if ((s.used + 1) * 4 > s.slots.size() * 3) Grow(s);
    Insert(s, id, segment);
}

bool TableSegmentIndex::Remove(uint64_t id, uint32_t segment) {
    if (id == 0) return false;
    const uint32_t lo = static_cast<uint32_t>(id), hi = static_cast<uint32_t>(id >> 32);
    Shard& s = ShardOf(Mix(id));
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.slots.empty()) return false;
    const size_t mask = s.slots.size() - 1;
    size_t i = Mix(id) & mask;
    for (;; i = (i + 1) & mask) {
        const Slot& slot = s.slots[i];
        if (slot.idLow == 0 && slot.idHigh == 0) return false;
        if (slot.idLow == lo && slot.idHigh == hi && slot.segment == segment) break;
    }
    // Backward-shift deletion keeps every probe run unbroken without tombstones.
    size_t hole = i;
    for (size_t j = (hole + 1) & mask;; j = (j + 1) & mask) {
        const Slot& next = s.slots[j];
        uint64_t nextId = (uint64_t{next.idHigh} << 32) | next.idLow;
        if (nextId == 0) break;
        size_t home = Mix(nextId) & mask;
        // Move next into the hole unless its home lies cyclically in (hole, j].
        bool homeBetween = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!homeBetween) {
            s.slots[hole] = next;
            hole = j;
        }
    }
    s.slots[hole] = Slot{0, 0, 0};
    --s.used;
    return true;
}

uint32_t TableSegmentIndex::Find(uint64_t id, uint32_t* segments, uint32_t max) const {
    if (id == 0 || max == 0) return 0;
    const uint32_t lo = static_cast<uint32_t>(id), hi = static_cast<uint32_t>(id >> 32);
    const uint64_t mixed = Mix(id);
    Shard& s = ShardOf(mixed);
    PrefetchHome(s, mixed);
    uint32_t n = 0;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.slots.empty()) return 0;
        const size_t mask = s.slots.size() - 1;
        for (size_t i = mixed & mask;; i = (i + 1) & mask) {
            const Slot& slot = s.slots[i];
            if (slot.idLow == 0 && slot.idHigh == 0) break;
            if (slot.idLow != lo || slot.idHigh != hi) continue;
            if (std::find(segments, segments + n, slot.segment) != segments + n) continue;
            if (n == max) break;
            segments[n++] = slot.segment;
        }
    }
    std::sort(segments, segments + n);
    return n;
}

bool TableSegmentIndex::Holds(uint64_t id, uint32_t segment) const {
    if (id == 0) return false;
    const uint32_t lo = static_cast<uint32_t>(id), hi = static_cast<uint32_t>(id >> 32);
    const uint64_t mixed = Mix(id);
    Shard& s = ShardOf(mixed);
    PrefetchHome(s, mixed);
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.slots.empty()) return false;
    const size_t mask = s.slots.size() - 1;
    for (size_t i = mixed & mask;; i = (i + 1) & mask) {
        const Slot& slot = s.slots[i];
        if (slot.idLow == 0 && slot.idHigh == 0) return false;
        if (slot.idLow == lo && slot.idHigh == hi && slot.segment == segment) return true;
    }
}

uint64_t TableSegmentIndex::Size() const {
    uint64_t n = 0;
    for (size_t i = 0; i < (size_t{1} << kShardBits); ++i) {
        std::lock_guard<std::mutex> guard(shards_[i].lock);
        n += shards_[i].used;
    }
    return n;
}

}  // namespace Vorlet
