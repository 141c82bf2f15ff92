/*
 * Stores (key, block) pairs in hash tables split over shards, each with its own mutex, so keys of
 * different shards do not contend. The mixed key picks the shard by its top bits and the first
 * slot by its low ones; a probe then walks forward, wrapping round, until it meets a slot with key
 * 0. Add grows a table before it is full and EraseAt leaves no gap inside a probe run, and every
 * lookup depends on both.
 */
#include "engine/storage/BlockIndex.h"

#include <algorithm>
#include <new>

#include "engine/platform/Cpu.h"
#include "engine/platform/System.h"

namespace Vorlet {

namespace {
// 2 MiB, reached by a table of 131072 pairs of 16 bytes.
constexpr size_t kLargePage = size_t{2} << 20;
}  // namespace

BlockIndex::Table::Table(size_t n) : size_(n) {
    const size_t bytes = n * sizeof(Pair);
    // Large tables are read at random: with small pages nearly every lookup would also miss
    // the address translation cache.
    if (bytes >= kLargePage) {
        pairs_ = static_cast<Pair*>(::operator new(bytes, std::align_val_t(kLargePage)));
        Platform::AdviseLargePages(pairs_, bytes);
    } else {
        pairs_ = static_cast<Pair*>(::operator new(bytes, std::align_val_t(alignof(Pair))));
    }
    std::fill(pairs_, pairs_ + n, Pair{0, nullptr});
}

BlockIndex::Table::~Table() {
    if (!pairs_) return;
    // Aligned delete must be given the alignment used by new, so the size test of the constructor
    // is repeated here.
    const size_t bytes = size_ * sizeof(Pair);
    ::operator delete(pairs_, std::align_val_t(bytes >= kLargePage ? kLargePage : alignof(Pair)));
}

BlockIndex::Table& BlockIndex::Table::operator=(Table&& other) noexcept {
    if (this == &other) return *this;
    // Takes over the old array and frees it on return.
    Table gone(std::move(*this));
    pairs_ = other.pairs_;
    size_ = other.size_;
    other.pairs_ = nullptr;
    other.size_ = 0;
    return *this;
}

BlockIndex::BlockIndex() : shards_(new Shard[kShards]) {}

BlockIndex::~BlockIndex() = default;

// The caller holds the shard's mutex. Both key and block are compared, since one key may have
// pairs for several blocks.
size_t BlockIndex::Find(const Shard& s, uint64_t key, const StructuredBlock* block, uint64_t h) {
    if (s.slots.empty()) return kNone;
    const size_t mask = s.slots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const Pair& p = s.slots[i];
        if (p.key == 0) return kNone;
        if (p.key == key && p.block == block) return i;
    }
}

// Checks neither for a duplicate nor for room: without a free slot the loop would not end.
void BlockIndex::Put(Table& slots, const Pair& p) {
    const size_t mask = slots.size() - 1;
    size_t i = Mix(p.key) & mask;
    while (slots[i].key != 0) i = (i + 1) & mask;
    slots[i] = p;
}

void BlockIndex::Add(uint64_t key, StructuredBlock* block) {
    if (key == 0 || !block) return;
    const uint64_t h = Mix(key);
    Shard& s = ShardOf(h);
    std::lock_guard<std::mutex> guard(s.mutex);
    if (Find(s, key, block, h) != kNone) return;
    // Linear probing stays short below 70% full.
    if ((s.used + 1) * 10 > s.slots.size() * 7) {
        // An empty table starts at 16 slots. Those take 11 pairs; the 12th (120 > 112) doubles
        // them to 32. Doubling keeps the size a power of two, which the masks require.
        Table grown(std::max<size_t>(16, s.slots.size() * 2));
        for (const Pair& p : s.slots)
            if (p.key != 0) Put(grown, p);
        s.slots = std::move(grown);
    }
    Put(s.slots, Pair{key, block});
    ++s.used;
}

void BlockIndex::EraseAt(Shard& s, size_t at) {
    // Backward shift: later pairs of the probe run move up, so lookups need no tombstones.
    const size_t mask = s.slots.size() - 1;
    size_t hole = at;
    for (size_t j = (at + 1) & mask; s.slots[j].key != 0; j = (j + 1) & mask) {
        // With 16 slots, hole 14 and j 1, a pair whose home is 15, 0 or 1 stays; one with home 14
        // moves into the hole, or its probe would stop there.
        const size_t home = Mix(s.slots[j].key) & mask;
        // The pair at j stays when its home lies cyclically in (hole, j].
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (stays) continue;
        s.slots[hole] = s.slots[j];
        hole = j;
    }
    s.slots[hole] = Pair{0, nullptr};
    --s.used;
}

size_t BlockIndex::Blocks(uint64_t key, StructuredBlock** out, size_t max) const {
    if (key == 0) return 0;
    const uint64_t h = Mix(key);
    const Shard& s = ShardOf(h);
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.slots.empty()) return 0;
    const size_t mask = s.slots.size() - 1;
    size_t n = 0;
    for (size_t i = h & mask; s.slots[i].key != 0; i = (i + 1) & mask) {
        if (s.slots[i].key != key) continue;
        // Counting goes on past max, so a caller can tell that out was too small.
        if (n < max) out[n] = s.slots[i].block;
        ++n;
    }
    return n;
}

void BlockIndex::PrefetchKey(uint64_t key) const {
    if (key == 0) return;
    const uint64_t h = Mix(key);
    const Shard& s = ShardOf(h);
    // Locked even for a prefetch, because Add may replace the table while the slot's address is
    // worked out.
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!s.slots.empty()) Platform::Prefetch(&s.slots[h & (s.slots.size() - 1)]);
}

void BlockIndex::Blocks(uint64_t key, std::vector<StructuredBlock*>& out) const {
    if (key == 0) return;
    const uint64_t h = Mix(key);
    const Shard& s = ShardOf(h);
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.slots.empty()) return;
    const size_t mask = s.slots.size() - 1;
    for (size_t i = h & mask; s.slots[i].key != 0; i = (i + 1) & mask)
        if (s.slots[i].key == key) out.push_back(s.slots[i].block);
}

void BlockIndex::Clear() {
    for (size_t i = 0; i < kShards; ++i) {
        std::lock_guard<std::mutex> guard(shards_[i].mutex);
        // Assigning an empty table frees the memory too. The fill state is untouched: after a
        // completed fill Filled() stays true until Unfill.
        shards_[i].slots = Table();
        shards_[i].used = 0;
    }
}

// Shards are locked one after another, so under concurrent changes the sum is not a snapshot.
size_t BlockIndex::PairCount() const {
    size_t n = 0;
    for (size_t i = 0; i < kShards; ++i) {
        std::lock_guard<std::mutex> guard(shards_[i].mutex);
        n += shards_[i].used;
    }
    return n;
}

size_t BlockIndex::MemoryBytes() const {
    size_t n = 0;
    for (size_t i = 0; i < kShards; ++i) {
        std::lock_guard<std::mutex> guard(shards_[i].mutex);
        n += shards_[i].slots.size() * sizeof(Pair);
    }
    return n;
}

}  // namespace Vorlet
