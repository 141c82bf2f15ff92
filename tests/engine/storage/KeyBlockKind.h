/*
 * Keys are hashed to a column and row, which pick a chain of blocks. Adding tries the blocks of
 * that chain and then an empty block, and removing refiles the block that lost a key. Where both
 * locks are held, the chain mutex is taken before the block mutex. The manager's entry, full and
 * partial counters are adjusted along with the blocks.
 */
#pragma once
// A small structured block kind (8-byte keys) and chained managers over it, so the block
// framework can be exercised the way the real kinds use it.

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/storage/ScatteredBlockManager.h"
#include "engine/storage/SimpleBlockManager.h"
#include "engine/storage/StructuredBlock.h"
#include "support/MemoryBlockOwner.h"

constexpr uint16_t kKeyBlockSignature = 0x7EDB;

// Keys are packed without holes in entries 0 to count - 1, in no particular order. The methods
// take no lock themselves.
class KeyBlock : public Vorlet::StructuredBlock {
public:
    KeyBlock(uint32_t index, uint8_t* data, uint8_t h1, uint8_t h2, uint16_t capacity)
        : StructuredBlock(index, data, h1, h2, capacity, 8) {}

    // The caller holds blockMutex.
    bool Add(uint64_t key, uint8_t column, uint8_t row) {
        if (!data || IsFull()) return false;
        uint16_t n = EntryCount();
        // Only the first key stamps the block, so later keys must belong to the same column and
        // row; the block doesn't check this.
        if (n == 0) Stamp(kKeyBlockSignature, column, row);
        StoreU64(Entries(), n * 8u, key);
        SetCount(static_cast<uint16_t>(n + 1));
        return true;
    }
    // Fills the hole with the last key and zeroes the last entry: removing A from A, B, C leaves
    // C, B. If the key is itself the last, it is copied onto itself and then cleared. Only the
    // first match goes.
    bool Remove(uint64_t key) {
        uint16_t n = EntryCount();
        for (uint16_t i = 0; i < n; ++i) {
            if (LoadU64(Entries(), i * 8u) != key) continue;
            StoreU64(Entries(), i * 8u, LoadU64(Entries(), (n - 1) * 8u));
            StoreU64(Entries(), (n - 1) * 8u, 0);
            SetCount(static_cast<uint16_t>(n - 1));
            return true;
        }
        return false;
    }
    bool Contains(uint64_t key) const {
        for (uint16_t i = 0, n = EntryCount(); i < n; ++i)
            if (LoadU64(Entries(), i * 8u) == key) return true;
        return false;
    }
};

// The hash sizes are read from the owner when a block is made, not when the factory is. Without
// data there is no block.
inline MemoryBlockOwner::Factory KeyBlockFactory(uint16_t capacity) {
    return [capacity](MemoryBlockOwner& owner, uint32_t index, uint8_t* data, bool) -> std::unique_ptr<Vorlet::VorletBlock> {
        if (!data) return nullptr;
        return std::make_unique<KeyBlock>(index, data, owner.Hash1(), owner.Hash2(), capacity);
    };
}

// The insert and removal patterns of the hashed kinds, over a bucket of the key.
template <typename Base>
class KeyManager : public Base {
public:
    explicit KeyManager(const Vorlet::BlockManagerSpec& spec) : Base(spec) {}

    uint8_t Column(uint64_t key) const { return static_cast<uint8_t>(key % this->hash1); }
    // Dividing by hash1 first drops the part the column already used. With hash1 = 7 and hash2 =
    // 5, key 23 gives column 2 and row 3, hence slot 3 * 7 + 2 = 23. A hash2 of 0 means a single
    // level, with row 0.
    uint8_t Row(uint64_t key) const {
        return this->hash2 ? static_cast<uint8_t>((key / this->hash1) % this->hash2) : 0;
    }
    uint32_t SlotOfKey(uint64_t key) const {
        return this->hash2 ? static_cast<uint32_t>(Row(key)) * this->hash1 + Column(key) : Column(key);
    }

    // Duplicates are not looked for, so adding a key twice stores it twice.
    bool Add(uint64_t key) {
        uint32_t slot = SlotOfKey(key);
        {
            std::lock_guard<std::mutex> chainGuard(this->ChainMutex(slot));
            for (Vorlet::StructuredBlock* b : this->Chain(slot)) {
                auto* block = static_cast<KeyBlock*>(b);
                std::lock_guard<std::mutex> guard(block->blockMutex);
                if (block->IsFull() || !block->Add(key, Column(key), Row(key))) continue;
                ++this->entryCount;
                // Checked under the same block lock as the insertion, so the block moves from the
                // partial to the full counter exactly when its last entry is taken.
                if (block->IsFull()) {
                    ++this->fullCount;
                    --this->partialCount;
                }
                return true;
            }
        }
        // The chain lock is already released here, so two threads adding to one full chain may
        // each bring a new block.
        auto* block = static_cast<KeyBlock*>(this->TakeEmptyBlock());
        if (!block) return false;
        {
            std::lock_guard<std::mutex> guard(block->blockMutex);
            if (!block->Add(key, Column(key), Row(key))) return false;
        }
        // PlaceBlock gets the block but no slot, so the key and its stamp have to be in place
        // first.
        this->PlaceBlock(block);
        ++this->entryCount;
        return true;
    }

    bool Remove(uint64_t key) {
        uint32_t slot = SlotOfKey(key);
        std::lock_guard<std::mutex> chainGuard(this->ChainMutex(slot));
        std::vector<Vorlet::StructuredBlock*>& chain = this->Chain(slot);
        for (size_t i = 0; i < chain.size(); ++i) {
            auto* block = static_cast<KeyBlock*>(chain[i]);
            bool wasFull, removed;
            {
                std::lock_guard<std::mutex> guard(block->blockMutex);
                // Read before the removal, since afterwards the block is no longer full and
                // RefileBlock couldn't tell that it had been.
                wasFull = block->IsFull();
                removed = block->Remove(key);
            }
            if (!removed) continue;
            // The block lock is released by now, but the chain lock is still held because the
            // chain itself is handed over. The loop ends here and doesn't use the chain again.
            this->RefileBlock(block, chain, static_cast<uint16_t>(slot), wasFull);
            --this->entryCount;
            return true;
        }
        return false;
    }

    // Searches a copy of the chain's pointers and locks one block at a time, so the answer may be
    // outdated once it is returned.
    bool Contains(uint64_t key) {
        std::vector<Vorlet::StructuredBlock*> chain;
        this->CollectChainBlocks(static_cast<uint16_t>(SlotOfKey(key)), chain);
        for (Vorlet::StructuredBlock* b : chain) {
            std::lock_guard<std::mutex> guard(b->blockMutex);
            if (static_cast<KeyBlock*>(b)->Contains(key)) return true;
        }
        return false;
    }

    // Exposed for tests that corrupt or inspect the lists.
    using Base::allBlocks;
    using Base::emptyList;
};

// The inherited constructors let KeyManager pass its spec on as Base(spec).
struct SingleHashBase : Vorlet::SingleHashBlockManager {
    using SingleHashBlockManager::SingleHashBlockManager;
};
struct DoubleHashBase : Vorlet::DoubleHashBlockManager {
    using DoubleHashBlockManager::DoubleHashBlockManager;
};
// This manager and the simple one are used without KeyManager, so they get no operations by key
// from it.
struct OrderedKeyManager : Vorlet::OrderedBlockManager {
    using OrderedBlockManager::OrderedBlockManager;
};
struct SimpleKeyManager : Vorlet::SimpleBlockManager {
    using SimpleBlockManager::SimpleBlockManager;
};
using SingleKeyManager = KeyManager<SingleHashBase>;
using DoubleKeyManager = KeyManager<DoubleHashBase>;

// The spec stores the owner's address, so the owner must outlive its use. The other fields keep
// their defaults.
inline Vorlet::BlockManagerSpec SpecFor(MemoryBlockOwner& owner) {
    Vorlet::BlockManagerSpec spec;
    spec.owner = &owner;
    return spec;
}
