#pragma once
// The manager of a values object's blocks: a value's chain is (SecondHash mod hash2,
// ComputeHash mod hash1); each value is stored once per object, a text once per spelling
// (its chain is that of every spelling: the hash bytes ignore case).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/platform/Cpu.h"
#include "engine/storage/BlockIndex.h"
#include "engine/storage/ChainFilter.h"
#include "engine/storage/ScatteredBlockManager.h"
#include "engine/storage/ValueLocator.h"
#include "engine/storage/ValuesBlock.h"
#include "engine/values/Value.h"
#include "engine/values/WorkQueue.h"

namespace Vorlet {

// body(i) for each i of [begin, end) that take(i) picks, in order. A pass over many Values
// lying far apart waits on each in turn, and for a text on its string and then on its bytes:
// each picked Value is asked for from memory kAhead picks before its turn, its string and
// bytes later, when the line holding their address has come. take reads no Value; the
// Values may be null.
template <typename Take, typename Body>
void VisitValuesAhead(const std::vector<Value*>& values, size_t begin, size_t end, bool texts, Take take, Body body) {
    constexpr size_t kAhead = 32, kStringAt = 16, kBytesAt = 8;  // picks before the turn
    size_t ring[kAhead];
    size_t head = 0, tail = 0, scan = begin;
    auto pick = [&] {
        for (; scan < end; ++scan) {
            if (!take(scan)) continue;
            ring[head++ % kAhead] = scan;
            Platform::Prefetch(values[scan++]);
            return;
        }
    };
    while (head - tail < kAhead && scan < end) pick();
    while (tail < head) {
        if (texts) {
            if (const Value* v = tail + kStringAt < head ? values[ring[(tail + kStringAt) % kAhead]] : nullptr)
                Platform::Prefetch(&v->Text());
            if (const Value* v = tail + kBytesAt < head ? values[ring[(tail + kBytesAt) % kAhead]] : nullptr)
                Platform::Prefetch(v->Text().data());
        }
        body(ring[tail++ % kAhead]);
        pick();
    }
}

class ValuesBlockManager : public DoubleHashBlockManager {
public:
    static constexpr uint32_t kAddChunk = 1000;
    static constexpr uint32_t kBlockChunk = 1000;
    static constexpr uint32_t kListChunk = 1000;

    // type: the data type of the values object (bits 32-39 of its tag id).
    ValuesBlockManager(const BlockManagerSpec& spec, DataType type);
    ~ValuesBlockManager() override;

    uint32_t SlotOfValue(Value* v) const;

    // Adds v's reference count to its entry or stores v. isNew in: true skips the search
    // for an equal value; out: true when v was stored new. The search, the take of an
    // empty block and its filing happen under the chain's mutex, so two threads adding the
    // same new value store it once. False (nothing changed) for a count of 0, a value
    // above 4000 bytes, an equal stored value whose count would reach limit, under limit 1
    // a text stored in another letter case, or an object that cannot grow; and when a
    // block that may hold an equal value could not be read back (the stream counts the
    // failure): a value it may hold is never stored beside it. A new value is otherwise
    // stored whatever the limit.
    bool AddValue(Value* v, uint32_t limit, bool* isNew);
    // AddValue for each value on worker threads; answers the values added, adds the new
    // ones to *newCount.
    uint32_t AddValues(const std::vector<Value*>& values, uint32_t limit, bool isNew, int* newCount);
    // AddValue(v, no limit, false) for each value, a chain at a time: the values are put in
    // the store's order (chain, index key), equal ones (texts of the same bytes) folded into
    // one entry carrying their summed references, and each chain's run stored under one
    // hold of its mutex, new values written into blocks in sorted runs. Every added value gets its locator; (*added)[i] is
    // 1 for each value stored or counted. Values the sorted path cannot order or fold
    // (another type than the object's, types without an index key, NaN, which equals no
    // value) take AddValue. Answers the values added; the new entries are added to *newCount.
    // locators (may be null) gets each added value's locator, 0 for the others, so callers
    // need not read the values again. accept (may be empty) is the caller's own test of
    // each value, made on the workers in the same pass as the store's: a value it refuses
    // is skipped like a null.
    uint32_t AddValuesByChain(const std::vector<Value*>& values, uint32_t threads, std::vector<uint8_t>* added,
                              int* newCount, std::vector<uint64_t>* locators = nullptr,
                              const std::function<bool(Value*)>& accept = {});
    bool RemoveValue(Value* v);
    bool RemoveAllValues();
    // Pairs of the stored values the condition matches, from the blocks that can hold them.
    // Adds delta to the references of the value at *locator; answers the count then, 0 when
    // the locator names no value of this object (row or column beyond its buckets included).
    uint32_t AdjustReferencesAt(uint64_t* locator, int32_t delta);
    // Drops each pair's count of references; a value left with none is removed, its pair's
    // count set to 0 and *removed raised. False when any locator names no value here.
    bool DropReferences(std::vector<LocatorCount>& pairs, int64_t* removed);
    uint32_t FindValues(Value* condition, std::vector<LocatorCount>& out);
    bool FindFirstValue(Value* condition, uint64_t* locator);
    uint32_t FindValuesByList(const std::vector<Value*>& list, std::vector<LocatorCount>& out, bool allConditions);
    uint64_t GetReferenceCount(Value* v);
    // kind 0 sum, 1 average, 2 minimum, 3 maximum.
    uint32_t AggregateValues(int kind, Value* acc);
    // VisitNumbers over every block, without making a Value per entry; answers the entries
    // visited. For columns of numbers (ValuesNumberScan.cpp).
    uint64_t VisitNumbers(const ValuesBlock::NumberVisitor& visit);
    // VisitNumberExtremes of every block, in the order VisitNumbers takes them: a minimum or
    // maximum over these entries is the one over every entry, at a read per block where
    // the type's order is total. Answers the entries held.
    uint64_t VisitNumberExtremes(const ValuesBlock::NumberVisitor& visit);
    bool CheckIntegrity(IntegrityReport* report, uint64_t* valueCount);
    bool CheckIntegrity(IntegrityReport* report) override;
    // Worker: takes index ranges of pairs from the queue and appends the Values the
    // locators name (new copies); merges under resultsMutex.
    void GetValuesByLocators(WorkQueue* queue, const std::vector<LocatorCount>& pairs,
                             std::vector<std::unique_ptr<Value>>& out, int* total);
    // A copy of the value a locator names, or null.
    std::unique_ptr<Value> ValueByLocator(uint64_t locator);
    // out[i] = ValueByLocator(locators[i]) for count locators, each chain locked once for
    // the locators it holds.
    void ValuesByLocators(const uint64_t* locators, size_t count, std::unique_ptr<Value>* out);

    // allBlocks copied under its mutex.
    std::vector<StructuredBlock*> PlacedBlocks();
    // PlacedBlocks for a walk that reads each one: those out of memory come back first,
    // a read per run of neighbours rather than one per block.
    std::vector<StructuredBlock*> BlocksForWalk();
    // The same bringing in, before a walk of the chains that reads most blocks.
    void BringInForWalk();
    // PlacedBlocks without the blocks filed in rows (hash2 indexes) that rows marks false;
    // blocks whose stored row lies outside the object's are kept. rows has hash2 entries.
    std::vector<StructuredBlock*> PlacedBlocksInRows(const std::vector<bool>& rows);

    // The entries equal to one of the conditions, each under its own operator ("Equals" or
    // "Equals (case sensitive)", of the object's type), found through their chains: their
    // blocks, each once, in the order of PlacedBlocks, each with the ids of those entries
    // (ascending, each once). The conditions are only read; many of them are looked up on
    // worker threads.
    struct BlockIds {
        ValuesBlock* block;
        std::vector<uint16_t> ids;
    };
    std::vector<BlockIds> FindEqualByBlock(const std::vector<const Value*>& conditions);

    // Files a loaded block; records its values in the value index once that is being filled.
    void PlaceBlock(StructuredBlock* block) override;
    // The value index: pairs held and the bytes they take (BlockIndex.h).
    size_t IndexedPairs() const { return valueIndex_.PairCount(); }
    size_t IndexBytes() const { return valueIndex_.MemoryBytes(); }
    // Whether the value index names every chained block for each value it holds.
    bool ValueIndexCovers();

    std::mutex resultsMutex;
    DataType dataType;

protected:
    void AllEntriesRemoved() override { valueIndex_.Clear(); }
    void LoadedIntoChain(uint32_t slot, StructuredBlock* block) override;

private:
    struct ChainRecord;
    struct ChainOutcome;
    struct ChainScratch;
    // One chain's run of AddValuesByChain, under its mutex; answers the new entries. The
    // values it stored get their marks, locators and counts in *outcome (the caller gives
    // them to the Values after every chain); those it leaves to AddValue go to *fallback.
    // A run's records come in the caller's order and are sorted in place; scratch is the
    // worker's own.
    int AddChainRun(uint32_t slot, ChainRecord* run, size_t count, const std::vector<Value*>& values,
                    ChainOutcome* outcome, std::vector<uint32_t>* fallback, ChainScratch* scratch);
    // Sorts a run's records by order key, index key, then index.
    static void SortRun(ChainRecord* run, size_t count);
    // False when the block could not be read back.
    bool IndexBlock(StructuredBlock* block);
    void Reindex();
    void ForgetValue(uint64_t key, StructuredBlock* block);
    // Whether block is filed in chain slot and takes entries of entrySize or more; under
    // its blockMutex. *unread: the block could not be read back, so whether is not known.
    bool CanHoldInChain(ValuesBlock* block, uint32_t slot, uint16_t entrySize, bool* unread);
    // After a value was stored in block under its index key (0: not computed from it).
    void NoteInserted(uint64_t key, StructuredBlock* block);
    // Whether adds look an equal value up through the value index, filling it now when the
    // chain walks the filters leave have grown costly; otherwise through the chain filters.
    bool LookUpByIndex();
    // The slot's filter, built from the chain's blocks when it has none or is crowded. The
    // caller holds ChainMutex(slot). Null when a block of the chain could not be read back:
    // a filter without its keys would answer no for values the chain holds, so the caller
    // searches as without one.
    const ChainFilter* HeldChainFilter(uint32_t slot);
    // HeldChainFilter once the slot's filter has been built, else null (nothing is read).
    const ChainFilter* BuiltChainFilter(uint32_t slot);
    // A value of filter key was stored in block of the slot's chain (key 0: the block's
    // keys, as IndexBlock takes them); the caller holds ChainMutex(slot).
    void NoteInChainFilter(uint32_t slot, uint64_t key, StructuredBlock* block);
    // Adds v's references to a value equal to it in the slot's chain, searching block by
    // block (a block's summary passes most without their lock): Found when one took them,
    // Unread when a block that may hold it could not be read back before one did.
    // Counts the blocks searched into *searched. The caller holds ChainMutex(slot); may throw
    // MaxRefCountException.
    ValuesBlock::Lookup AddToEqualInChain(uint32_t slot, Value* v, uint32_t limit, uint16_t entrySize,
                                          uint32_t* searched);
    // The same search through the blocks the value index names (named, a scratch list):
    // not made (false) when the index could not be filled whole, since a block it missed
    // may hold the value; the caller then walks the chain.
    bool AddToEqualIndexed(uint32_t slot, uint64_t key, Value* v, uint32_t limit, uint16_t entrySize,
                           std::vector<StructuredBlock*>& named, ValuesBlock::Lookup* found);
    // The blocks the value index names for key (values of the indexed types only); false
    // when the index could not be filled whole (a block did not read).
    bool IndexedBlocks(uint64_t key, std::vector<StructuredBlock*>& out);
    // The value index, filled from every placed block at its first use (a cold open reads
    // every block of every column). Every reader of the index goes through here; it may be
    // called under a chain mutex.
    const BlockIndex& FilledValueIndex();

    // The value a locator of the slot names. The caller holds ChainMutex(slot).
    std::unique_ptr<Value> ValueInHeldChain(uint32_t slot, uint64_t locator);

    std::vector<StructuredBlock*> CandidateBlocks(Value* condition);
    void ScanBlocks(const std::vector<StructuredBlock*>& blocks, Value* condition, std::vector<LocatorCount>& out,
                    uint32_t* total);

    // ValuesBlock::IndexKey -> blocks holding a value of that key, kept by every writer
    // here: a value's chain grows with the object, the index lookup does not. Filled at the
    // first lookup; about 30 bytes of memory per distinct value (23 to 46, BlockIndex.h).
    BlockIndex valueIndex_;
    // Per chain slot, under its chain mutex: stream index -> the place in the chain a walk
    // last saw that block at. Only a hint, checked against the chain before use. Made at
    // the first lookup in a chain longer than kWalkedChain (a large object has tens of
    // thousands of chains, mostly short).
    static constexpr size_t kWalkedChain = 8;
    std::once_flag chainPlacesMade_;
    // Per chain slot, under its chain mutex: the keys the chain holds (ChainFilter.h), built
    // at the chain's first bulk lookup or by the first single add whose walk of the chain
    // found nothing. Until the value index is filled, an add looks a value up only where
    // its chain's filter may hold it: a new value costs no search and no index memory.
    // Published once made; null before.
    std::once_flag chainFiltersMade_;
    std::unique_ptr<ChainFilter[]> chainFilterStore_;
    std::atomic<ChainFilter*> chainFilters_{nullptr};
    // A crowded filter of up to this many keys (a few blocks) is rebuilt from its chain as
    // one segment; a larger one is extended.
    static constexpr uint64_t kRebuiltFilterKeys = 1024;
    // Lookups through the filters and the blocks their walks searched: when lookups average
    // more than kBlocksPerLookup blocks (long chains of repeated values), the value index,
    // about one block per value found, pays for its memory.
    static constexpr uint64_t kLookupsJudged = 4096;
    static constexpr uint64_t kBlocksPerLookup = 2;
    std::atomic<uint64_t> filterLookups_{0};
    std::atomic<uint64_t> walkedBlocks_{0};
    std::unique_ptr<std::unique_ptr<std::unordered_map<uint32_t, uint32_t>>[]> chainPlaces_;
};

}  // namespace Vorlet
