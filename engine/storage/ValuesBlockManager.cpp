/*
 * Stores reference-counted values in blocks that are filed into chains by two hashes of the value,
 * and adds, finds, aggregates, checks and removes them. An add hashes the value to a slot, holds
 * that chain's mutex, looks for an equal value through the value index or by a filtered walk, and
 * stores a new entry when none turns up. The index and the chain filters only shorten that search,
 * so each insert must be noted in them before the chain mutex is released. Lookups by value narrow
 * the blocks by the same hashes, while lookups by locator read the chain out of the locator. Chain
 * mutexes guard the chains, allBlocksMutex the list of placed blocks, and resultsMutex the merging
 * of worker results.
 */
#include "engine/storage/ValuesBlockManager.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/storage/MaxRefCountException.h"

namespace Vorlet {

namespace {

// Caches what several threads would otherwise compute lazily on a shared condition.
void PrepareCondition(Value* condition) {
    // The results are dropped because the calls are made for what they cache. This has to run
    // before workers share the condition, or its first use in each thread would write to it at the
    // same time.
    condition->Size();
    condition->SecondHash();
    if (condition->Op() == CompareOp::MatchRegex) condition->PrecompilePattern();
}

}  // namespace

ValuesBlockManager::ValuesBlockManager(const BlockManagerSpec& spec, DataType type)
    : DoubleHashBlockManager(spec), dataType(type) {}

ValuesBlockManager::~ValuesBlockManager() = default;

// The first hash picks the column and the second the row. With hash1 = 16 and hash2 = 8, hashes of
// 35 and 21 give column 3 and row 5. Adding, finding and removing a value all go through here, so
// they meet in the same chain only while these hashes stay the same for equal values.
uint32_t ValuesBlockManager::SlotOfValue(Value* v) const {
    uint8_t column = static_cast<uint8_t>(v->ComputeHash() % hash1);
    uint8_t row = static_cast<uint8_t>(v->SecondHash() % hash2);
    return SlotFor(column, row);
}

// Hands out a copy taken under the lock, so the caller can walk it without holding allBlocksMutex.
// Blocks placed after the copy are not in it.
std::vector<StructuredBlock*> ValuesBlockManager::PlacedBlocks() {
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    return allBlocks;
}

// The blocks are brought in before the list is copied; a copy taken first would lack whatever the
// owner adds.
std::vector<StructuredBlock*> ValuesBlockManager::BlocksForWalk() {
    BringInForWalk();
    return PlacedBlocks();
}

void ValuesBlockManager::BringInForWalk() {
    if (owner) owner->BringInBlocks();
}

// The vector is indexed by a block's second hash, and a row beyond its end counts as wanted. With
// rows = {false, true}, a block of row 0 is dropped while blocks of rows 1 and 2 are kept.
std::vector<StructuredBlock*> ValuesBlockManager::PlacedBlocksInRows(const std::vector<bool>& rows) {
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    std::vector<StructuredBlock*> kept;
    for (StructuredBlock* block : allBlocks) {
        uint8_t row;
        {
            // An unreadable block is kept: its reader reports the failure.
            ResidentLock blockGuard(block);
            // UINT8_MAX stands for an unreadable block and lies beyond the end of any vector of up
            // to 255 rows, which is what keeps the block in the result.
            row = blockGuard ? block->Hash2Index() : UINT8_MAX;
        }
        if (row >= rows.size() || rows[row]) kept.push_back(block);
    }
    return kept;
}

// Works in three steps: gather (block, id) pairs for the conditions, sort them and drop repeats,
// then group them by block. Blocks come out in the order of allBlocks and the ids within a block
// ascend. A block that is not in allBlocks when the last step runs is left out.
std::vector<ValuesBlockManager::BlockIds> ValuesBlockManager::FindEqualByBlock(
    const std::vector<const Value*>& conditions) {
    using Found = std::pair<StructuredBlock*, uint16_t>;
    std::vector<Found> found;
    auto findOne = [this](const Value* listed, std::vector<Found>& into, std::vector<LocatorCount>& scratch) {
        // A copy caches its size and hashes; the caller's value stays unwritten.
        Value condition(*listed);
        PrepareCondition(&condition);
        for (StructuredBlock* block : CandidateBlocks(&condition)) {
            scratch.clear();
            if (static_cast<ValuesBlock*>(block)->FindMatching(&condition, scratch) == 0) continue;
            for (const LocatorCount& pair : scratch) into.push_back({block, LocatorId(pair.locator)});
        }
    };
    const uint32_t n = static_cast<uint32_t>(conditions.size());
    const uint32_t threads = ThreadsForItems(n, kListChunk);
    if (threads <= 1) {
        std::vector<LocatorCount> scratch;
        for (const Value* listed : conditions) findOne(listed, found, scratch);
    } else {
        WorkQueue queue(n, kListChunk);
        RunWorkers(threads, [&](uint32_t) {
            // Each worker gathers into its own vectors and takes resultsMutex once, after the
            // queue is empty. The merge order therefore depends on thread timing, and the sort
            // below removes that dependence.
            std::vector<Found> local;
            std::vector<LocatorCount> scratch;
            uint32_t first, count;
            while (queue.TakeRange(&first, &count))
                for (uint32_t i = first; i < first + count; ++i) findOne(conditions[i], local, scratch);
            std::lock_guard<std::mutex> guard(resultsMutex);
            found.insert(found.end(), local.begin(), local.end());
        });
    }
    // Two conditions may find one entry ("x" and "X" under "Equals").
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // The pairs are sorted by block, so pairs of one block are neighbours and comparing with the
    // last block kept is enough. The result is itself sorted, which the binary_search below
    // requires.
    std::vector<StructuredBlock*> holding;
    for (const Found& f : found)
        if (holding.empty() || holding.back() != f.first) holding.push_back(f.first);
    // Their places in allBlocks from one pass over its pointers: a bit per holding block
    // (by its address) lets most pointers by without a search and without reading the block.
    constexpr uint32_t kMaskBits = 4096;
    // The low six address bits are dropped, the rest is spread by the multiplication, and the
    // shift by 52 leaves the top 12 bits, a number from 0 to 4095. The shift and kMaskBits belong
    // together: changing one alone would index past the mask or leave part of it unused.
    auto bitOf = [](const StructuredBlock* b) {
        return static_cast<uint32_t>(((reinterpret_cast<uintptr_t>(b) >> 6) * 0x9E3779B97F4A7C15ULL) >> 52);
    };
    // One bit per mask position, packed into 64-bit words: position 130 is bit 2 of word 2.
    uint64_t mask[kMaskBits / 64] = {};
    for (const StructuredBlock* b : holding) mask[bitOf(b) / 64] |= uint64_t{1} << (bitOf(b) % 64);
    std::vector<BlockIds> out;
    out.reserve(holding.size());
    {
        std::lock_guard<std::mutex> guard(allBlocksMutex);
        for (StructuredBlock* b : allBlocks) {
            const uint32_t bit = bitOf(b);
            // A clear bit proves the block is not among the holding ones. A set bit may come from
            // another block that shares the position, so the search decides.
            if (!(mask[bit / 64] >> (bit % 64) & 1) || !std::binary_search(holding.begin(), holding.end(), b)) continue;
            out.push_back({static_cast<ValuesBlock*>(b), {}});
        }
    }
    for (BlockIds& entry : out) {
        // The comparison looks at the block alone, so the id 0 in the key matters for nothing and
        // the range covers all pairs of that block.
        auto range = std::equal_range(found.begin(), found.end(), Found{entry.block, 0},
                                      [](const Found& a, const Found& b) { return a.first < b.first; });
        for (auto it = range.first; it != range.second; ++it) entry.ids.push_back(it->second);
    }
    return out;
}

// On entry a true *isNew skips the search for an equal value, so the caller vouches that the value
// is not stored yet; otherwise a second entry would arise. On success it tells whether a new entry
// was made (true) or a reference was added to a stored one (false). On a refusal it keeps the
// value the caller gave it.
bool ValuesBlockManager::AddValue(Value* v, uint32_t limit, bool* isNew) {
    bool localNew = false;
    if (!isNew) isNew = &localNew;
    // Everything that would make a fresh block refuse the value is tested before any
    // block is taken, so a refusal never strands a block outside the empty list.
    // The limit bounds references added to a value already stored; a new value is stored
    // with its own count, so a column under limit 1 can hold each value once.
    if (!v || v->RefCount() == 0 || v->StoredLength() > kMaxStoredValueBytes) return false;
    const uint16_t entrySize = ValuesBlock::EntrySizeFor(v);
    const uint32_t slot = SlotOfValue(v);
    // Zero means the value has no key. Values of another type than the object's get none, so they
    // bypass both the index and the chain filter's test and are looked for by walking the chain.
    const uint64_t indexKey = v->Type() == dataType ? ValuesBlock::IndexKeyOf(v) : 0;
    // Held from the search through the insert. If it were released in between, two threads adding
    // equal values could both find the value absent and store it twice.
    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
    std::vector<StructuredBlock*>& chain = Chain(slot);
    // A block that did not read may hold an equal value: the add then stores nothing.
    using Lookup = ValuesBlock::Lookup;
    Lookup found = Lookup::Absent;
    bool searched = false;
    try {
        // When the index cannot answer, searched stays false and the chain walk below takes over.
        // When it does answer, an Absent result goes straight on to the insert without a walk.
        if (!*isNew && indexKey && LookUpByIndex()) {
            // Only the blocks the index names can hold an equal value.
            std::vector<StructuredBlock*> named;
            searched = AddToEqualIndexed(slot, indexKey, v, limit, entrySize, named, &found);
        }
        if (!searched && !*isNew && !chain.empty()) {
            if (indexKey) filterLookups_.fetch_add(1, std::memory_order_relaxed);
            uint32_t walked = 0;
            // A null filter means that none is ready, not that the value is absent, so the chain
            // is walked. A filter that rules the key out leaves found at Absent and the walk is
            // skipped.
            const ChainFilter* filter = indexKey ? BuiltChainFilter(slot) : nullptr;
            if (!indexKey || !filter || filter->MayHold(indexKey))
                found = AddToEqualInChain(slot, v, limit, entrySize, &walked);
            // The filter spares only the walks of values the chain lacks, and building it
            // reads every value of the chain: the first walk that finds nothing builds it.
            if (found == Lookup::Absent && indexKey && !filter) HeldChainFilter(slot);
            if (indexKey) walkedBlocks_.fetch_add(walked, std::memory_order_relaxed);
        }
    } catch (const Exceptions::MaxRefCountException&) {
        // A reference count at its limit refuses the add outright; falling through to the insert
        // would store a second entry for an equal value.
        return false;
    }
    if (found == Lookup::Unread) return false;
    if (found == Lookup::Found) {
        *isNew = false;
        return true;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto* block = static_cast<ValuesBlock*>(*it);
        // Passed without the lock, and without bringing a block that left memory back.
        if (block->SeemsFull()) continue;
        // Inserting asks for exactly the value's entry size, while the search for an equal value
        // also looks into blocks of larger entries. A value needing 32 bytes goes only into a
        // block of 32, but an equal one may be found in a block of 64.
        if (block->LockedEntrySize() != entrySize) continue;
        if (!block->InsertValue(v)) continue;
        CountAddedEntry(block, true);
        // Both notes must follow a successful insert. A filter that lacks the key would declare
        // the value absent, and the next add of it would store a second entry.
        NoteInChainFilter(slot, indexKey, block);
        NoteInserted(indexKey, block);
        *isNew = true;
        return true;
    }
    // No block of the chain took the value, so a fresh one is requested and filled through the
    // callback. A null result means the value was not stored, and the add is refused.
    StructuredBlock* fresh =
        AppendToHeldChain(slot, [v](StructuredBlock* b) { return static_cast<ValuesBlock*>(b)->InsertValue(v); });
    if (!fresh) return false;
    NoteInChainFilter(slot, indexKey, fresh);
    NoteInserted(indexKey, fresh);
    *isNew = true;
    return true;
}

// False has two meanings that the caller must tell apart by *unread: the block was read and cannot
// serve this chain, or it could not be read and may still hold the value. SlotOf has to succeed
// before the slot it writes is compared.
bool ValuesBlockManager::CanHoldInChain(ValuesBlock* block, uint32_t slot, uint16_t entrySize, bool* unread) {
    // The index may name a block of another chain: one emptied and taken since, or one
    // holding a value of equal key that the chain walks would never meet (-0.0 beside
    // +0.0), whose reference there no removal by value could find again.
    ResidentLock guard(block);
    *unread = !guard;
    uint32_t stored;
    return guard && SlotOf(block, &stored) && stored == slot && block->StoredEntrySize() >= entrySize;
}

// The caller holds the chain's mutex. The walk ends at the first block whose answer is not Absent,
// and *searched grows only for blocks that were really searched. In a chain of five, where the
// summaries rule out three and one has entries that are too small, it grows by 1.
ValuesBlock::Lookup ValuesBlockManager::AddToEqualInChain(uint32_t slot, Value* v, uint32_t limit,
                                                          uint16_t entrySize, uint32_t* searched) {
    // The search is under "Equals", which the blocks' summaries answer for: a block whose
    // summary rules the value out is passed without its lock, so a walk neither keeps full
    // blocks in memory nor reads back those that left.
    const uint64_t key = ValuesBlock::EqualTestKey(dataType, v);
    for (StructuredBlock* b : Chain(slot)) {
        auto* block = static_cast<ValuesBlock*>(b);
        if (!block->MayHoldEqualKey(key)) continue;
        uint16_t size = 0;
        // Stopping here matters: passing over the block and reporting Absent would let the caller
        // store a value this block may already hold.
        if (!block->LockedEntrySize(&size)) return ValuesBlock::Lookup::Unread;
        if (size < entrySize) continue;
        ++*searched;
        const ValuesBlock::Lookup found = block->AddReference(v, limit);
        if (found != ValuesBlock::Lookup::Absent) return found;
    }
    return ValuesBlock::Lookup::Absent;
}

// The return value tells whether the index could answer, and *found tells what it answered. False
// sends the caller to the chain walk; true with Absent means that no named block of this chain
// holds the value.
bool ValuesBlockManager::AddToEqualIndexed(uint32_t slot, uint64_t key, Value* v, uint32_t limit,
                                           uint16_t entrySize, std::vector<StructuredBlock*>& named,
                                           ValuesBlock::Lookup* found) {
    *found = ValuesBlock::Lookup::Absent;
    if (!IndexedBlocks(key, named)) return false;
    for (StructuredBlock* b : named) {
        auto* block = static_cast<ValuesBlock*>(b);
        bool unread = false;
        if (!CanHoldInChain(block, slot, entrySize, &unread)) {
            // Named for the key, so it may hold the value.
            if (!unread) continue;
            *found = ValuesBlock::Lookup::Unread;
            return true;
        }
        *found = block->AddReference(v, limit);
        if (*found != ValuesBlock::Lookup::Absent) return true;
    }
    return true;
}

// Decides whether a search goes through the index. Once a fill has begun the counts are no longer
// consulted. Before that the index is filled only if enough lookups were counted and they walked
// more than kBlocksPerLookup blocks on average: were that 4, then 1000 lookups would need more
// than 4000 walked blocks. The counters only steer this choice, so relaxed order is enough.
bool ValuesBlockManager::LookUpByIndex() {
    if (valueIndex_.FillBegun()) return true;
    const uint64_t lookups = filterLookups_.load(std::memory_order_relaxed);
    if (lookups < kLookupsJudged || walkedBlocks_.load(std::memory_order_relaxed) <= kBlocksPerLookup * lookups)
        return false;
    FilledValueIndex();
    return true;
}

// The caller holds the chain's mutex, which guards this slot's filter and the chain it is built
// from. A built filter with room is returned as it is, a crowded one is extended or rebuilt
// depending on its number of keys, and null is returned when a block could not be read.
const ChainFilter* ValuesBlockManager::HeldChainFilter(uint32_t slot) {
    std::call_once(chainFiltersMade_, [this] {
        chainFilterStore_.reset(new ChainFilter[ChainSlotCount()]);
        // The release store pairs with the acquire loads elsewhere, so a thread that sees the
        // pointer also sees the constructed filters without passing through call_once.
        chainFilters_.store(chainFilterStore_.get(), std::memory_order_release);
    });
    ChainFilter& filter = chainFilterStore_[slot];
    if (filter.Built() && !filter.Crowded()) return &filter;
    if (filter.Built() && filter.Keys() > kRebuiltFilterKeys) {
        // Rebuilding would read every block of a long chain again, bringing back those
        // that left memory.
        filter.Extend();
        return &filter;
    }
    std::vector<uint64_t> keys;
    for (StructuredBlock* b : Chain(slot)) {
        // A filter built from only some of the blocks would deny values held by the others, so a
        // failed read drops it altogether.
        if (!static_cast<ValuesBlock*>(b)->CollectIndexKeys(keys)) {
            filter.Drop();  // built again at the next use
            return nullptr;
        }
    }
    filter.Reset(keys.size());
    for (uint64_t key : keys) filter.Add(key);
    return &filter;
}

// Never starts the first filter of a chain, but may rebuild a crowded one on the way. Null means
// that nothing is known about the chain, and callers must then walk it.
const ChainFilter* ValuesBlockManager::BuiltChainFilter(uint32_t slot) {
    const ChainFilter* filters = chainFilters_.load(std::memory_order_acquire);
    return filters && filters[slot].Built() ? HeldChainFilter(slot) : nullptr;
}

void ValuesBlockManager::NoteInChainFilter(uint32_t slot, uint64_t key, StructuredBlock* block) {
    ChainFilter* filters = chainFilters_.load(std::memory_order_acquire);
    // Without a built filter there is nothing to keep current, since a later build reads the new
    // value from its block.
    if (!filters || !filters[slot].Built()) return;
    if (key) {
        filters[slot].Add(key);
        return;
    }
    // The value came without a key, so all keys of its block are gathered and added. Those already
    // in the filter are merely added again.
    std::vector<uint64_t> keys;
    if (!static_cast<ValuesBlock*>(block)->CollectIndexKeys(keys)) {
        filters[slot].Drop();  // its keys are not known: built again at the next use
        return;
    }
    for (uint64_t k : keys) filters[slot].Add(k);
}

// A filter kept across the arrival of a block would not know that block's keys and could deny
// values it holds.
void ValuesBlockManager::LoadedIntoChain(uint32_t slot, StructuredBlock*) {
    // Rebuilt with the new block at the chain's next lookup.
    if (ChainFilter* filters = chainFilters_.load(std::memory_order_acquire)) filters[slot].Drop();
}

void ValuesBlockManager::NoteInserted(uint64_t key, StructuredBlock* block) {
    // Asked after the value went in: a fill that has not begun will read it from the block.
    if (!valueIndex_.FillBegun()) return;
    if (key) {
        valueIndex_.Add(key, block);
    } else if (ValuesBlock::IndexKey(dataType, "\0\0\0\0\0\0\0") != 0) {
        // A value of another type than the object's: its key is what its bytes read as.
        IndexBlock(block);
    }
}

// False means the index is not filled and says nothing about the key. True with an empty out means
// that no block is named for it.
bool ValuesBlockManager::IndexedBlocks(uint64_t key, std::vector<StructuredBlock*>& out) {
    out.clear();
    const BlockIndex& index = FilledValueIndex();
    if (!index.Filled()) return false;
    // Up to eight names fit on the stack. A count of 3 is copied from there, while a count of 12
    // exceeds the array, so the vector overload asks again for all of them.
    StructuredBlock* some[8];
    const size_t n = index.Blocks(key, some, 8);
    if (n <= 8) {
        out.assign(some, some + n);
    } else {
        index.Blocks(key, out);
    }
    return true;
}

// The index is returned even if the fill did not complete, so a caller that draws conclusions from
// a missing name has to test Filled() first, as IndexedBlocks does.
const BlockIndex& ValuesBlockManager::FilledValueIndex() {
    FillIndex(valueIndex_, [this](StructuredBlock* b) { return IndexBlock(b); });
    return valueIndex_;
}

// Passes the same callback as the fill, so a placed block is indexed by the same rules as one read
// by the fill.
void ValuesBlockManager::PlaceBlock(StructuredBlock* block) {
    PlaceIndexedBlock(block, valueIndex_, [this](StructuredBlock* b) { return IndexBlock(b); });
}

// False means the block's keys are not fully known, so the index cannot claim to cover it; a null
// or misfiled block counts as done. AddValue and Reindex get here holding a chain mutex, so none
// may be taken in this method.
bool ValuesBlockManager::IndexBlock(StructuredBlock* block) {
    if (!block) return true;
    // Gathered first: the index's lock is never taken under a blockMutex.
    std::vector<uint64_t> keys;
    {
        ResidentLock guard(block);
        if (!guard) return false;
        uint32_t slot;
        if (!SlotOf(block, &slot)) return true;  // misfiled: in no chain, so no walk meets it either
    }
    const bool read = static_cast<ValuesBlock*>(block)->CollectIndexKeys(keys);
    for (uint64_t key : keys) valueIndex_.Add(key, block);
    return read;
}

// Adds the keys of each chained block without clearing the index first. Names that no longer apply
// are sorted out by CanHoldInChain and AddReference at lookup. A block that cannot be read unfills
// the index, so lookups do not take its silence for absence.
void ValuesBlockManager::Reindex() {
    for (uint32_t slot = 0; slot < ChainSlotCount(); ++slot) {
        std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
        for (StructuredBlock* b : Chain(slot))
            if (!IndexBlock(b)) valueIndex_.Unfill();
    }
}

// To be called after the value has left the block: the callback asks whether the block still holds
// the key, and a value not yet removed would answer for itself. Another value with an equal key
// may remain there, and its name in the index is still needed. Key 0 is ignored.
void ValuesBlockManager::ForgetValue(uint64_t key, StructuredBlock* block) {
    if (key == 0) return;
    valueIndex_.Forget(key, block, [key](StructuredBlock* b) { return static_cast<ValuesBlock*>(b)->HoldsIndexKey(key); });
}

// Checks one direction only: each key held by a chained block must lead back to that block.
// Surplus names in the index do not fail the check, but a block that cannot be read does. Chains
// are locked one at a time.
bool ValuesBlockManager::ValueIndexCovers() {
    const BlockIndex& index = FilledValueIndex();
    for (uint32_t slot = 0; slot < ChainSlotCount(); ++slot) {
        std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
        for (StructuredBlock* b : Chain(slot)) {
            std::vector<uint64_t> keys;
            if (!static_cast<ValuesBlock*>(b)->CollectIndexKeys(keys)) return false;
            for (uint64_t key : keys) {
                std::vector<StructuredBlock*> named;
                index.Blocks(key, named);
                if (std::find(named.begin(), named.end(), b) == named.end()) return false;
            }
        }
    }
    return true;
}

// Returns how many values were accepted, whether stored anew or counted onto an equal one; refused
// values are skipped. If "a", "a" and "b" are all accepted and none was stored before, with isNew
// false, the result is 3 and *newCount grows by 2. *newCount is added to, so the caller sets its
// start.
uint32_t ValuesBlockManager::AddValues(const std::vector<Value*>& values, uint32_t limit, bool isNew, int* newCount) {
    if (values.empty()) return 0;
    const uint32_t n = static_cast<uint32_t>(values.size());
    WorkQueue queue(n, kAddChunk);
    uint32_t total = 0;
    RunWorkers(ThreadsForItems(n, kAddChunk), [&](uint32_t) {
        uint32_t added = 0;
        int fresh = 0;
        uint32_t first, count;
        while (queue.TakeRange(&first, &count)) {
            for (uint32_t i = first; i < first + count; ++i) {
                // Set anew for each value because AddValue overwrites it; a shared flag would
                // carry one value's outcome into the next search.
                bool flag = isNew;
                if (!AddValue(values[i], limit, &flag)) continue;
                ++added;
                if (flag) ++fresh;
            }
        }
        std::lock_guard<std::mutex> guard(resultsMutex);
        total += added;
        if (newCount) *newCount += fresh;
    });
    return total;
}

// True means references were taken away, not that the entry is gone: the entry goes only when
// ResultCount, read after the removal, is 0. Only then are the block refiled, the entry count
// lowered and the index key forgotten.
bool ValuesBlockManager::RemoveValue(Value* v) {
    if (!v || v->StoredLength() > kMaxStoredValueBytes) return false;
    const uint16_t entrySize = ValuesBlock::EntrySizeFor(v);
    const uint32_t slot = SlotOfValue(v);
    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
    std::vector<StructuredBlock*>& chain = Chain(slot);
    for (StructuredBlock* b : chain) {
        auto* block = static_cast<ValuesBlock*>(b);
        if (block->LockedEntrySize() < entrySize) continue;
        bool wasFull;
        {
            ResidentLock guard(block);
            // The state has to be read before the removal, which may free a place and hide that
            // the block was full. RefileBlock is given this earlier state. If the block cannot be
            // brought in, its full flag answers instead.
            wasFull = guard ? block->IsFull() : block->full != 0;
        }
        if (!block->RemoveReferences(v)) continue;
        if (v->ResultCount() == 0) {
            // Refiling may take the block out of the very chain being walked, so the method
            // returns afterwards instead of continuing the loop.
            RefileBlock(block, chain, static_cast<uint16_t>(slot), wasFull);
            --entryCount;
            if (v->Type() == dataType) ForgetValue(ValuesBlock::IndexKeyOf(v), block);
        }
        return true;
    }
    return false;
}

bool ValuesBlockManager::RemoveAllValues() {
    RemoveAllEntries();
    return true;
}

// Equality fixes both hashes and so leaves one chain. A prefix fixes only the row, which leaves
// one chain per column: 16 chains instead of 128 with hash1 = 16 and hash2 = 8. This relies on a
// prefix sharing its second hash with the values that start with it. Other operators and negated
// conditions can match in any chain, so they get all blocks.
std::vector<StructuredBlock*> ValuesBlockManager::CandidateBlocks(Value* condition) {
    std::vector<StructuredBlock*> blocks;
    const CompareOp op = condition->Op();
    if (!condition->Negate() && (op == CompareOp::Equals || op == CompareOp::EqualsCaseSensitive)) {
        CollectChainBlocks(static_cast<uint16_t>(SlotOfValue(condition)), blocks);
    } else if (!condition->Negate() && (op == CompareOp::StartsWith || op == CompareOp::StartsWithCaseSensitive)) {
        uint8_t row = static_cast<uint8_t>(condition->SecondHash() % hash2);
        for (uint32_t c = 0; c < hash1; ++c)
            CollectChainBlocks(static_cast<uint16_t>(SlotFor(static_cast<uint8_t>(c), row)), blocks);
    } else {
        blocks = BlocksForWalk();
    }
    return blocks;
}

// Appends to out and adds to *total, so the caller sets both to their start. With several workers
// the order of the matches depends on which one merges first.
void ValuesBlockManager::ScanBlocks(const std::vector<StructuredBlock*>& blocks, Value* condition,
                                    std::vector<LocatorCount>& out, uint32_t* total) {
    const uint32_t n = static_cast<uint32_t>(blocks.size());
    const uint32_t threads = ThreadsForItems(n, kBlockChunk);
    if (threads <= 1) {
        // The caller works alone: nothing to merge, so no queue and no merge lock.
        for (StructuredBlock* block : blocks) *total += static_cast<ValuesBlock*>(block)->FindMatching(condition, out);
        return;
    }
    WorkQueue queue(n, kBlockChunk);
    RunWorkers(threads, [&](uint32_t) {
        std::vector<LocatorCount> local;
        uint32_t first, count;
        while (queue.TakeRange(&first, &count)) {
            for (uint32_t i = first; i < first + count; ++i)
                static_cast<ValuesBlock*>(blocks[i])->FindMatching(condition, local);
        }
        std::lock_guard<std::mutex> guard(resultsMutex);
        out.insert(out.end(), local.begin(), local.end());
        *total += static_cast<uint32_t>(local.size());
    });
}

// Writes the cached parts into the condition, so threads may share one only after it has been
// prepared. An equality condition on a short chain is answered directly under the chain's mutex;
// everything else goes through CandidateBlocks and ScanBlocks.
uint32_t ValuesBlockManager::FindValues(Value* condition, std::vector<LocatorCount>& out) {
    if (!condition) return 0;
    PrepareCondition(condition);
    const CompareOp op = condition->Op();
    if (!condition->Negate() && (op == CompareOp::Equals || op == CompareOp::EqualsCaseSensitive)) {
        // One chain, which the caller searches alone unless it is a whole chunk long: walked
        // under its mutex rather than copied out first.
        const uint32_t slot = SlotOfValue(condition);
        if (slot < ChainSlotCount()) {
            std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
            const std::vector<StructuredBlock*>* chain = chains[slot].get();  // made on first add
            if (!chain) return 0;
            // A chain long enough for several threads falls through: the guard ends with its
            // scope, and the blocks are then copied out and divided among workers.
            if (ThreadsForItems(chain->size(), kBlockChunk) <= 1) {
                const bool isText = condition->Type() == DataType::STRING;
                const uint64_t textKey = isText ? ValuesBlock::TextTestKey(condition->Text()) : 0;
                if (isText) {
                    // Runs over the whole chain before the first test, so that the memory loads
                    // can overlap instead of being waited for one by one.
                    for (StructuredBlock* block : *chain) static_cast<ValuesBlock*>(block)->PrefetchTextTest(textKey);
                }
                uint32_t total = 0;
                for (StructuredBlock* block : *chain) {
                    auto* values = static_cast<ValuesBlock*>(block);
                    // FindMatching tests again; the key hashed once passes most blocks here.
                    if (isText && !values->MayHoldEqualTextKey(textKey)) continue;
                    total += values->FindMatching(condition, out);
                }
                return total;
            }
        }
    }
    std::vector<StructuredBlock*> blocks = CandidateBlocks(condition);
    if (blocks.empty()) return 0;
    uint32_t total = 0;
    ScanBlocks(blocks, condition, out, &total);
    return total;
}

// Stops at the first block with a match. That block may add several matches, of which the first is
// reported. A null locator turns the call into a plain test for existence.
bool ValuesBlockManager::FindFirstValue(Value* condition, uint64_t* locator) {
    if (!condition) return false;
    std::vector<LocatorCount> found;
    for (StructuredBlock* block : CandidateBlocks(condition)) {
        if (static_cast<ValuesBlock*>(block)->FindMatching(condition, found) == 0) continue;
        if (locator) *locator = found.front().locator;
        return true;
    }
    return false;
}

// Without allConditions each condition is searched on its own and the matches are joined, so a
// value meeting two conditions appears twice and counts twice: "abc" does so for the prefixes "a"
// and "ab".
uint32_t ValuesBlockManager::FindValuesByList(const std::vector<Value*>& list, std::vector<LocatorCount>& out,
                                              bool allConditions) {
    if (list.empty()) return 0;
    // Done by the calling thread before any worker starts. The workers prepare the conditions
    // again inside FindValues, where the cached parts are already in place.
    for (Value* v : list) PrepareCondition(v);
    if (allConditions) {
        if (owner) owner->BringInBlocks();
        std::lock_guard<std::mutex> guard(allBlocksMutex);
        uint32_t total = 0;
        for (StructuredBlock* block : allBlocks) total += static_cast<ValuesBlock*>(block)->CollectMatchingAll(list, out);
        return total;
    }
    const uint32_t n = static_cast<uint32_t>(list.size());
    WorkQueue queue(n, kListChunk);
    uint32_t total = 0;
    RunWorkers(ThreadsForItems(n, kListChunk), [&](uint32_t) {
        std::vector<LocatorCount> local;
        uint32_t first, count, found = 0;
        while (queue.TakeRange(&first, &count)) {
            for (uint32_t i = first; i < first + count; ++i) found += FindValues(list[i], local);
        }
        std::lock_guard<std::mutex> guard(resultsMutex);
        out.insert(out.end(), local.begin(), local.end());
        total += found;
    });
    return total;
}

// With a value, the first block that knows it gives the whole count, since adds join equal values
// into one entry of the chain. With null, the counts of all placed blocks are summed.
uint64_t ValuesBlockManager::GetReferenceCount(Value* v) {
    if (v) {
        if (v->StoredLength() > kMaxStoredValueBytes) return 0;
        const uint32_t slot = SlotOfValue(v);
        std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
        for (StructuredBlock* block : Chain(slot)) {
            uint64_t n = static_cast<ValuesBlock*>(block)->GetReferenceCount(v);
            if (n) return n;
        }
        return 0;
    }
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    uint64_t sum = 0;
    for (StructuredBlock* block : allBlocks) sum += static_cast<ValuesBlock*>(block)->GetReferenceCount(nullptr);
    return sum;
}

// Kinds 0 and 1 accumulate into acc, which is not reset here, so the caller supplies the start;
// kind 1 then divides by the number of values. Kind 2 keeps the smallest and kind 3 the largest.
// The values 7, 3 and 5 give 15, 5, 3 and 7 for kinds 0 to 3 when acc starts at zero. The returned
// count is capped at the largest 32-bit number.
uint32_t ValuesBlockManager::AggregateValues(int kind, Value* acc) {
    if (!acc || kind < 0 || kind > 3) return 0;
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    uint64_t total = 0;
    if (kind <= 1) {
        for (StructuredBlock* block : allBlocks) total += static_cast<ValuesBlock*>(block)->AccumulateAll(acc);
        if (kind == 1 && total > 1) acc->DivideByInt(static_cast<int64_t>(total));
        return static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu));
    }
    std::vector<std::unique_ptr<Value>> values;
    for (StructuredBlock* block : allBlocks) {
        values.clear();
        static_cast<ValuesBlock*>(block)->CollectValues(values, nullptr);
        for (const std::unique_ptr<Value>& v : values) {
            // The first value is taken without comparison, so what acc held before cannot win. For
            // kind 2 the values 7, 3, 5 leave acc at 7, then 3, and 5 changes nothing.
            if (total == 0 || (kind == 2 ? acc->Greater(*v) : acc->Less(*v))) acc->Assign(*v);
            ++total;
        }
    }
    return static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu));
}

bool ValuesBlockManager::CheckIntegrity(IntegrityReport* report, uint64_t* valueCount) {
    if (!report) return false;
    uint64_t localCount = 0;
    if (!valueCount) valueCount = &localCount;
    uint32_t failed = 0;
    {
        std::lock_guard<std::mutex> guard(allBlocksMutex);
        for (StructuredBlock* block : allBlocks)
            if (!static_cast<ValuesBlock*>(block)->CheckIntegrity(report, hash1, hash2, valueCount)) ++failed;
    }
    if (failed) report->AddMessage(std::to_string(failed) + " values block errors found");
    // Runs after allBlocksMutex is released and even when blocks failed. Its result is kept rather
    // than returned at once, so that a repair still reaches the reindexing below.
    bool generic = ScatteredBlockManager::CheckIntegrity(report);
    // A repair may have moved values or refiled blocks: the index learns the chains again.
    if (report->repair) Reindex();
    return generic && failed == 0;
}

bool ValuesBlockManager::CheckIntegrity(IntegrityReport* report) { return CheckIntegrity(report, nullptr); }

// The caller holds the chain's mutex, which also guards the remembered places of this slot.
// Returns null if no block with the locator's index yields a value.
std::unique_ptr<Value> ValuesBlockManager::ValueInHeldChain(uint32_t slot, uint64_t locator) {
    const std::vector<StructuredBlock*>& chain = Chain(slot);
    const uint32_t streamIndex = LocatorBlockIndex(locator);
    // A value chain may be thousands of blocks long, and the walk reads each block, a
    // cache miss each. The place a walk last saw a block at is tried first; a block that
    // moved since (a chain loses its emptied blocks) sends the lookup to the walk again.
    std::unordered_map<uint32_t, uint32_t>* places = nullptr;
    if (chain.size() > kWalkedChain && slot < ChainSlotCount()) {
        std::call_once(chainPlacesMade_, [this] {
            chainPlaces_ = std::make_unique<std::unique_ptr<std::unordered_map<uint32_t, uint32_t>>[]>(ChainSlotCount());
        });
        std::unique_ptr<std::unordered_map<uint32_t, uint32_t>>& made = chainPlaces_[slot];
        if (!made) made = std::make_unique<std::unordered_map<uint32_t, uint32_t>>();
        places = made.get();
        auto hint = places->find(streamIndex);
        // The remembered place is only a hint: it must still lie within the chain, and the block
        // there must carry the wanted index. If blocks before it were removed, one of these tests
        // fails and the places are learned again.
        if (hint != places->end() && hint->second < chain.size() && chain[hint->second]->index == streamIndex) {
            if (std::unique_ptr<Value> v = static_cast<ValuesBlock*>(chain[hint->second])->GetValueByLocator(locator))
                return v;
            places = nullptr;  // the places hold; the walk below only settles the answer
        } else {
            places->clear();
        }
    }
    std::unique_ptr<Value> found;
    for (size_t at = 0; at < chain.size(); ++at) {
        StructuredBlock* block = chain[at];
        if (places) (*places)[block->index] = static_cast<uint32_t>(at);
        // Once the value is found, a walk that records places still goes on to the end so that the
        // later blocks are noted too. A first lookup in a chain of 5000 blocks thus notes them
        // all, and the next can go straight to its block. Without places the walk returns at once.
        if (found || block->index != streamIndex) continue;
        found = static_cast<ValuesBlock*>(block)->GetValueByLocator(locator);
        if (found && !places) return found;
    }
    return found;
}

std::unique_ptr<Value> ValuesBlockManager::ValueByLocator(uint64_t locator) {
    if (locator == 0) return nullptr;
    const uint8_t column = LocatorHash1Index(locator), row = LocatorHash2Index(locator);
    if (column >= hash1 || row >= hash2) return nullptr;
    const uint32_t slot = SlotFor(column, row);
    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
    return ValueInHeldChain(slot, locator);
}

// Results go to the positions of their locators, so out needs room for count entries; one that
// cannot be resolved leaves null. Each locator is sorted together with its position: for 900 and
// 200 the order becomes (200, 1), (900, 0), and out[1] is filled before out[0].
void ValuesBlockManager::ValuesByLocators(const uint64_t* locators, size_t count, std::unique_ptr<Value>* out) {
    // In locator order the locators of one chain stand together, and the chain is locked
    // once for them.
    std::vector<std::pair<uint64_t, size_t>> order;
    order.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        out[i].reset();
        const uint64_t l = locators[i];
        if (l != 0 && LocatorHash1Index(l) < hash1 && LocatorHash2Index(l) < hash2) order.push_back({l, i});
    }
    std::sort(order.begin(), order.end());
    size_t j = 0;
    while (j < order.size()) {
        const uint64_t first = order[j].first;
        const uint32_t slot = SlotFor(LocatorHash1Index(first), LocatorHash2Index(first));
        // The guard lives for one round of the outer loop, so one chain is released before the
        // next is locked. The first locator of a round always matches its own slot, so each round
        // advances.
        std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
        for (; j < order.size(); ++j) {
            const uint64_t l = order[j].first;
            if (SlotFor(LocatorHash1Index(l), LocatorHash2Index(l)) != slot) break;
            out[order[j].second] = ValueInHeldChain(slot, l);
        }
    }
}

// Meant to be run by several workers sharing one queue. Locators without a value are skipped, so
// out neither lines up with pairs nor has a fixed order. *total is added to rather than set, and
// the bound on i covers a queue that counts more items than pairs holds.
void ValuesBlockManager::GetValuesByLocators(WorkQueue* queue, const std::vector<LocatorCount>& pairs,
                                             std::vector<std::unique_ptr<Value>>& out, int* total) {
    if (!queue) return;
    std::vector<std::unique_ptr<Value>> local;
    uint32_t first, count;
    while (queue->TakeRange(&first, &count)) {
        for (uint32_t i = first; i < first + count && i < pairs.size(); ++i) {
            if (std::unique_ptr<Value> v = ValueByLocator(pairs[i].locator)) local.push_back(std::move(v));
        }
    }
    std::lock_guard<std::mutex> guard(resultsMutex);
    if (total) *total += static_cast<int>(local.size());
    std::move(local.begin(), local.end(), std::back_inserter(out));
}

// Returns the count reported for the entry, or 0 if the locator names no chain or no block accepts
// the change.
uint32_t ValuesBlockManager::AdjustReferencesAt(uint64_t* locator, int32_t delta) {
    const uint8_t column = LocatorHash1Index(*locator), row = LocatorHash2Index(*locator);
    if (column >= hash1 || row >= hash2) return 0;
    const uint32_t slot = SlotFor(column, row);
    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
    for (StructuredBlock* b : Chain(slot)) {
        if (b->index != LocatorBlockIndex(*locator)) continue;
        uint32_t count = 0;
        uint64_t gone = 0;
        if (!static_cast<ValuesBlock*>(b)->AdjustReferences(locator, delta, &count, &gone)) continue;
        // gone stays 0 unless the adjustment reports the key of an entry that left, and
        // ForgetValue ignores 0, so no test is needed here.
        ForgetValue(gone, b);
        return count;
    }
    return 0;
}

// Takes each pair on its own and goes on after a failure, so false means at least one pair was not
// applied while others may have been. A pair whose entry disappears has its count set to 0, and
// *removed grows by one for it.
bool ValuesBlockManager::DropReferences(std::vector<LocatorCount>& pairs, int64_t* removed) {
    bool allFound = true;
    for (LocatorCount& p : pairs) {
        const uint8_t column = LocatorHash1Index(p.locator), row = LocatorHash2Index(p.locator);
        // A locator read from a links block is outside input: a row or column beyond the
        // object's buckets names no chain.
        if (column >= hash1 || row >= hash2 || p.count == 0 || p.count > 0x7FFFFFFF) {
            allFound = false;
            continue;
        }
        const uint32_t slot = SlotFor(column, row);
        std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
        std::vector<StructuredBlock*>& chain = Chain(slot);
        bool found = false;
        for (StructuredBlock* b : chain) {
            if (b->index != LocatorBlockIndex(p.locator)) continue;
            bool wasFull;
            {
                ResidentLock guard(b);
                wasFull = guard ? b->IsFull() : b->full != 0;
            }
            uint32_t left = 0;
            // The adjustment gets a copy because it takes the locator by pointer; the caller's
            // pair keeps its own.
            uint64_t locator = p.locator, gone = 0;
            if (!static_cast<ValuesBlock*>(b)->AdjustReferences(&locator, -static_cast<int32_t>(p.count), &left, &gone))
                continue;
            found = true;
            if (left == 0) {
                // Refiling may remove the block from the chain under the loop, and the break below
                // ends the walk before the changed chain is touched again.
                RefileBlock(b, chain, static_cast<uint16_t>(slot), wasFull);
                ForgetValue(gone, b);
                --entryCount;
                p.count = 0;
                ++*removed;
            }
            break;
        }
        if (!found) allFound = false;
    }
    return allFound;
}

}  // namespace Vorlet
