/*
 * Spreads nonzero 64-bit keys over buckets by remainder and stores a key only after its bucket is
 * known not to hold it. An insert takes the bucket's chain mutex, compares the key with a cached
 * ceiling, searches the chain when the key is not above it, and then fills an existing block or
 * appends one. The batch insert groups its keys by bucket first, so one lock and one search serve
 * a whole group. The ceilings belong to the chain mutexes, while walks over the whole set take
 * allBlocksMutex instead.
 */
#include "engine/storage/KeyListBlockManager.h"

#include <algorithm>

namespace Vorlet {

// Each ceiling starts as unknown, so the first insert into a bucket works it out from whatever
// blocks the chain has by then.
KeyListBlockManager::KeyListBlockManager(const BlockManagerSpec& spec)
    : SingleHashBlockManager(spec), ceilings_(std::make_unique<Ceiling[]>(ChainSlotCount())) {}

KeyListBlockManager::~KeyListBlockManager() = default;

bool KeyListBlockManager::AddKey(uint64_t key) {
    bool stored;
    return Insert(key, &stored);
}

bool KeyListBlockManager::Insert(uint64_t key, bool* stored) {
    *stored = false;
    if (key == 0) return false;
    const uint32_t slot = BucketOf(key);
    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
    if (key <= HeldCeiling(slot)) {
        bool unread = false;
        for (StructuredBlock* b : Chain(slot))
            if (static_cast<KeyListBlock*>(b)->ContainsKey(key, &unread)) return true;
        // A block that did not read may hold it: never stored a second time.
        if (unread) return false;
    }
    return StoreAbsentKey(slot, key, stored);
}

// Takes the highest LastKey of the chain: blocks ending at 40 and 95 give 95. LastKey is an atomic
// kept beside the block, so no block that left memory has to be read back for this.
uint64_t KeyListBlockManager::HeldCeiling(uint32_t slot) {
    Ceiling& c = ceilings_[slot];
    if (!c.known) {
        c.key = 0;
        for (StructuredBlock* b : Chain(slot)) c.key = std::max(c.key, static_cast<KeyListBlock*>(b)->LastKey());
        c.known = true;
    }
    return c.key;
}

// The loaded block may hold keys above the cached ceiling. If the old value stayed, an insert
// could skip the search and store such a key again.
void KeyListBlockManager::LoadedIntoChain(uint32_t slot, StructuredBlock*) { ceilings_[slot].known = false; }

bool KeyListBlockManager::StoreAbsentKey(uint32_t slot, uint64_t key, bool* stored) {
    std::vector<StructuredBlock*>& chain = Chain(slot);
    Ceiling& ceiling = ceilings_[slot];
    // Raised first: a store that then fails leaves it high, which costs only a search.
    if (ceiling.known) ceiling.key = std::max(ceiling.key, key);
    auto tryBlock = [&](StructuredBlock* b) {
        auto* block = static_cast<KeyListBlock*>(b);
        // Passed by its flag: a full block may have left memory, and stays out.
        if (block->SeemsFull() || !block->AddKey(key)) return false;
        CountAddedEntry(block, true);
        *stored = true;
        return true;
    };
    // The last block is tried first, then the earlier ones from the front, where a removal may
    // have made room. The chain grows after all of them have refused.
    if (!chain.empty()) {
        if (tryBlock(chain.back())) return true;
        for (size_t i = 0; i + 1 < chain.size(); ++i)
            if (tryBlock(chain[i])) return true;
    }
    if (!AppendToHeldChain(
            slot, [key](StructuredBlock* b) { return static_cast<KeyListBlock*>(b)->AddKey(key); }))
        return false;
    *stored = true;
    return true;
}

// A key named twice in the list counts once, because its second insert finds it already held.
uint32_t KeyListBlockManager::AddKeys(const std::vector<uint64_t>& keys) {
    uint32_t stored = 0;
    for (uint64_t key : keys) {
        if (key == 0) continue;
        bool fresh;
        if (Insert(key, &fresh) && fresh) ++stored;
    }
    return stored;
}

uint32_t KeyListBlockManager::AddNewKeys(const std::vector<uint64_t>& keys, std::vector<uint8_t>* stored) {
    const size_t n = keys.size();
    stored->assign(n, 0);
    // The keys of each bucket in their given order (a counting sort by bucket).
    const uint32_t buckets = ChainSlotCount();
    // Counts go one place to the right, so the running sum turns them into first positions:
    // buckets with 2, 0 and 3 keys give 0, 2, 2, 5, and bucket 2 owns places 2 to 4 of order.
    std::vector<uint32_t> start(size_t{buckets} + 1, 0);
    for (uint64_t key : keys)
        if (key != 0) ++start[BucketOf(key) + 1];
    for (uint32_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    std::vector<uint32_t> order(start[buckets]);
    {
        // A copy of the starts moves forward as places are filled, while start keeps the bounds
        // for the loop below. Indexes are placed rather than keys, so that a result can be marked
        // at the caller's own position.
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (size_t i = 0; i < n; ++i)
            if (keys[i] != 0) order[fill[BucketOf(keys[i])]++] = static_cast<uint32_t>(i);
    }
    uint32_t total = 0;
    std::vector<uint64_t> sorted;
    std::vector<uint8_t> held;
    for (uint32_t b = 0; b < buckets; ++b) {
        if (start[b] == start[b + 1]) continue;
        const uint32_t* first = order.data() + start[b];
        const uint32_t* last = order.data() + start[b + 1];
        sorted.clear();
        for (const uint32_t* i = first; i != last; ++i) sorted.push_back(keys[*i]);
        std::sort(sorted.begin(), sorted.end());
        // This path has to come before the lock below: Insert takes the same chain mutex itself,
        // and a std::mutex must not be locked twice by one thread.
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
            // A key named twice is held by the time its second turn comes: one at a time.
            for (const uint32_t* i = first; i != last; ++i) {
                bool fresh = false;
                if (Insert(keys[*i], &fresh) && fresh) {
                    (*stored)[*i] = 1;
                    ++total;
                }
            }
            continue;
        }
        std::lock_guard<std::mutex> chainGuard(ChainMutex(b));
        held.assign(sorted.size(), 0);
        bool read = true;
        // When even the smallest key lies above the ceiling, none can be held and the marks stay
        // 0. Otherwise MarkHeldKeys stands left of the &&, so a failed block does not stop the
        // remaining ones from being searched.
        if (sorted.front() <= HeldCeiling(b))
            for (StructuredBlock* block : Chain(b))
                read = static_cast<KeyListBlock*>(block)->MarkHeldKeys(sorted.data(), sorted.size(), held.data()) && read;
        // A block that did not read may hold any of them: none is stored a second time.
        if (!read) continue;
        for (const uint32_t* i = first; i != last; ++i) {
            const uint64_t key = keys[*i];
            // The marks follow sorted order while the storing follows the given order: for keys
            // 30, 10, 20 the mark of 30 is at place 2. The keys are distinct here, so the place is
            // unambiguous.
            const size_t at = static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), key) - sorted.begin());
            if (held[at]) continue;
            bool fresh = false;
            if (StoreAbsentKey(b, key, &fresh) && fresh) {
                (*stored)[*i] = 1;
                ++total;
            }
        }
    }
    return total;
}

bool KeyListBlockManager::ContainsKey(uint64_t key) {
    const uint32_t slot = BucketOf(key);
    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
    for (StructuredBlock* b : Chain(slot))
        if (static_cast<KeyListBlock*>(b)->ContainsKey(key)) return true;
    return false;
}

bool KeyListBlockManager::RemoveKey(uint64_t key) {
    return RemoveFromChain(BucketOf(key), [key](StructuredBlock* b) {
        return static_cast<KeyListBlock*>(b)->RemoveKey(key);
    });
}

// Keys come out block by block in the order of allBlocks, so the result is not sorted as a whole.
void KeyListBlockManager::GetAllKeys(std::vector<uint64_t>& out) {
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    for (StructuredBlock* b : allBlocks) static_cast<KeyListBlock*>(b)->AppendKeys(out);
}

// *keysRemoved is added to, so the caller sets its starting value. A failing block does not end
// the walk, and allBlocksMutex is released before the base class's check runs.
bool KeyListBlockManager::CheckIntegrity(IntegrityReport* report, uint32_t* keysRemoved) {
    if (!report) return false;
    bool result = true;
    {
        std::lock_guard<std::mutex> guard(allBlocksMutex);
        for (StructuredBlock* b : allBlocks) {
            uint16_t removed = 0;
            if (!static_cast<KeyListBlock*>(b)->CheckIntegrity(report, &removed)) result = false;
            if (keysRemoved) *keysRemoved += removed;
        }
    }
    if (!ScatteredBlockManager::CheckIntegrity(report)) return false;
    return result;
}

bool KeyListBlockManager::CheckIntegrity(IntegrityReport* report) { return CheckIntegrity(report, nullptr); }

}  // namespace Vorlet
