#pragma once
// An in-memory index from a 64-bit key to the blocks that may hold it, kept beside the
// chains of a links or values manager so that a lookup reads the few blocks named here
// instead of every block of a key's column or a value's chain. Nothing of it is stored:
// the managers fill it from their loaded blocks at its first lookup (Filling, below).
//
// Contract, once filled: the index holds a pair (key, block) for every chained block that
// holds the key; it may hold more (a pair whose block lost the key), which costs a lookup
// one wasted block test, never a wrong answer. Writers add the pair after the block took
// the key; removers forget it through Forget, whose test of the block runs under the
// index's lock, so a concurrent add to the same block is never lost.
//
// Cost: a pair is 16 bytes in an open-addressing table filled to at most 70%: 23 to 46
// bytes (about 30 on average) per pair, that is per link of a links object and per
// distinct value of a values object.
//
// Filling: an owner may leave the index empty until its first lookup. EnsureFilled runs the
// owner's fill once, whichever thread comes first; the others wait for it. Until a fill has
// begun, placing a loaded block needs no pairs (the fill will read it); from then on the
// placer indexes it (FillBegun). Writers add their pairs whether or not the index is filled:
// a fill that reads a block after them only adds the same pair again.
//
// Lock order: a chain mutex, then the fill mutex, then the index's shard lock, then a
// blockMutex. A fill takes no chain mutex, so a user may ensure the fill holding one. Key 0
// is never stored (the caller maps its keys so none is 0).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Vorlet {

class StructuredBlock;

class BlockIndex {
public:
    BlockIndex();
    ~BlockIndex();
    BlockIndex(const BlockIndex&) = delete;
    BlockIndex& operator=(const BlockIndex&) = delete;

    // Records that block may hold key; a pair already held is not added twice. Ignores key 0.
    void Add(uint64_t key, StructuredBlock* block);
    // Forgets the pair unless stillHolds(block) answers true. stillHolds runs under the
    // shard's lock and may take the block's mutex.
    template <typename Holds>
    void Forget(uint64_t key, StructuredBlock* block, Holds stillHolds) {
        if (key == 0 || !block) return;
        const uint64_t h = Mix(key);
        Shard& s = ShardOf(h);
        std::lock_guard<std::mutex> guard(s.mutex);
        const size_t at = Find(s, key, block, h);
        if (at == kNone || stillHolds(block)) return;
        EraseAt(s, at);
    }
    // Copies the blocks recorded for key into out (up to max); answers how many there are,
    // which may exceed max.
    size_t Blocks(uint64_t key, StructuredBlock** out, size_t max) const;
    // Asks for the start of key's probe from memory, so that the Blocks calls of many keys
    // that follow wait for their misses together rather than one after another.
    void PrefetchKey(uint64_t key) const;
    // All the blocks recorded for key, appended.
    void Blocks(uint64_t key, std::vector<StructuredBlock*>& out) const;
    void Clear();

    // Runs fill() unless a fill already completed; concurrent callers wait until the one
    // running finishes. A fill that throws, or answers false (a block it could not read),
    // leaves the index unfilled, for the next caller; so does an Unfill meanwhile. The
    // caller holds no shard lock or blockMutex; fill must not call EnsureFilled nor take a
    // chain mutex.
    template <typename Fill>
    void EnsureFilled(Fill fill) {
        if (state_.load(std::memory_order_acquire) == kFilled) return;
        std::lock_guard<std::mutex> guard(fillMutex_);
        if (state_.load(std::memory_order_relaxed) == kFilled) return;
        refill_.store(false);
        state_.store(kFilling);
        const bool whole = fill();
        state_.store(whole && !refill_.load() ? kFilled : kUnfilled, std::memory_order_release);
    }
    // A block placed after the fill began could not be indexed (it did not come back from
    // the store): the index is filled again at its next use, rather than miss it for good.
    void Unfill() {
        refill_.store(true);
        int filled = kFilled;
        state_.compare_exchange_strong(filled, kUnfilled);
    }
    // Whether a fill has begun (or is done): blocks placed from then on are the placer's to index.
    bool FillBegun() const { return state_.load() != kUnfilled; }
    // Whether a fill completed with every block read: only then does a key the index does
    // not name lie in no block.
    bool Filled() const { return state_.load(std::memory_order_acquire) == kFilled; }
    // Pairs held, and the bytes their tables take.
    size_t PairCount() const;
    size_t MemoryBytes() const;

    static constexpr size_t kNone = ~size_t{0};

private:
    struct Pair {
        uint64_t key;
        StructuredBlock* block;
    };
    // A power-of-two array of pairs; large ones start on a large-page boundary, so that the
    // whole table can be mapped with large pages.
    class Table {
    public:
        Table() = default;
        explicit Table(size_t n);
        ~Table();
        Table(Table&& other) noexcept : pairs_(other.pairs_), size_(other.size_) {
            other.pairs_ = nullptr;
            other.size_ = 0;
        }
        Table& operator=(Table&& other) noexcept;
        size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        Pair& operator[](size_t i) { return pairs_[i]; }
        const Pair& operator[](size_t i) const { return pairs_[i]; }
        Pair* begin() { return pairs_; }
        Pair* end() { return pairs_ + size_; }

    private:
        Pair* pairs_ = nullptr;
        size_t size_ = 0;
    };
    struct Shard {
        mutable std::mutex mutex;
        Table slots;  // a power of two long, or empty
        size_t used = 0;
    };
    static constexpr int kShardBits = 6;
    static constexpr size_t kShards = size_t{1} << kShardBits;

    static uint64_t Mix(uint64_t key) {
        key ^= key >> 31;
        key *= 0x7FB5D329728EA185ULL;
        key ^= key >> 27;
        key *= 0x81DADEF4BC2DD44DULL;
        return key ^ (key >> 33);
    }
    // Shards by the top bits, places by the low ones.
    Shard& ShardOf(uint64_t h) const { return shards_[h >> (64 - kShardBits)]; }
    static size_t Find(const Shard& s, uint64_t key, const StructuredBlock* block, uint64_t h);
    static void Put(Table& slots, const Pair& p);
    static void EraseAt(Shard& s, size_t at);

    std::unique_ptr<Shard[]> shards_;
    enum : int { kUnfilled, kFilling, kFilled };
    std::atomic<int> state_{kUnfilled};
    std::atomic<bool> refill_{false};
    std::mutex fillMutex_;
};

}  // namespace Vorlet
