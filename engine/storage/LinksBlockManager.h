#pragma once
// The manager of a links object's blocks. A link's chain is (row, column) with column =
// key mod hash1 and row = LinkRow(locator): the links of one key lie in one column of
// chains, the links to one value in one row.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/storage/BlockIndex.h"
#include "engine/storage/ChainKeyRanges.h"
#include "engine/storage/LinksBlock.h"
#include "engine/storage/ScatteredBlockManager.h"
#include "engine/values/Value.h"
#include "engine/values/WorkQueue.h"

namespace Vorlet {

using KeyLocator = std::pair<uint64_t, uint64_t>;

class LinksBlockManager : public DoubleHashBlockManager {
public:
    // Whether key links to any value (to one of sortedLocators when given, sorted by locator).
    bool HasLink(uint64_t key, const std::vector<LocatorCount>* sortedLocators);
    // Given values up to which HasLink walks their chains rather than fill the key index.
    static constexpr size_t kChainWalkLocators = 4;
    static constexpr uint32_t kKeyLookupChunk = 10000;
    static constexpr uint32_t kKeyWalkChunk = 500;
    static constexpr uint32_t kBlockChunk = 1000;
    static constexpr uint32_t kValueChunk = 500;
    // Blocks that may hold a value below which its row is read by one thread.
    static constexpr uint32_t kParallelBlocks = 1024;
    // Blocks to read for a value's key groups from which the row is shared out among workers.
    static constexpr uint32_t kParallelGroupBlocks = 1024;
    // Values whose key groups are read one by one for CountGroupsLinkedToAny; more take one
    // read of every block (each value's row walk would cost more than it saves).
    static constexpr size_t kGroupValuesOneByOne = 16;

    explicit LinksBlockManager(const BlockManagerSpec& spec);
    ~LinksBlockManager() override;

    uint8_t ColumnOf(uint64_t key) const { return static_cast<uint8_t>(key % hash1); }
    uint32_t SlotOfLink(uint64_t key, uint64_t locator) const { return SlotFor(ColumnOf(key), LinkRow(locator, hash2)); }

    bool AddLink(uint64_t key, uint64_t* locator);
    // AddLink of each (key, locator) pair, with the same stored result; added[i] answers pair
    // i. The links of one chain go in under one hold of its mutex, in the order given, and
    // their key-index pairs are left to the fill while it has not begun.
    uint32_t AddLinks(const std::vector<KeyLocator>& pairs, std::vector<uint8_t>& added);
    bool RemoveLink(uint64_t key, uint64_t* locator);
    uint32_t RemoveKey(uint64_t key, std::vector<LocatorCount>& out);
    bool FindValue(uint64_t key, uint64_t* locator);
    uint32_t CountLinks(uint64_t key);
    // For count keys: locators[i] the locator FindValue(keys[i]) finds (0: none) and, when
    // counts is not null, counts[i] = CountLinks(keys[i]). A block named by the key index
    // is tested against its chain once for all the keys it holds (a window of rows mostly
    // lies in one or two blocks); a key the index names several blocks for takes FindValue.
    void FindFirstLinks(const uint64_t* keys, size_t count, uint64_t* locators, uint32_t* counts);
    uint32_t GetLinks(std::vector<LocatorCount>& out, uint32_t limit, uint64_t* key);
    uint32_t GetKeysForValue(std::vector<uint64_t>& out, const LocatorCount& value);
    uint64_t FindKeyForValue(uint64_t* locator);
    bool CheckIntegrity(IntegrityReport* report, uint64_t* linkCount);
    bool CheckIntegrity(IntegrityReport* report) override;

    // Parallel operations over many keys, values or blocks; results are merged under
    // managerMutex, their order across workers is not defined. FindValuesForKeys runs up
    // to `workers` threads.
    uint32_t FindValuesForKeys(const std::vector<uint64_t>& keys, std::vector<KeyLocator>& out, bool allLinks,
                               uint32_t workers = WorkerThreadCount());
    uint32_t GetLinksForKeys(const std::vector<uint64_t>& keys, std::vector<LocatorCount>& out, bool allLinks);
    // values (sorted in place by locator) limits the keys to links to those values, and
    // the sum of their counts limits how many are gathered; null gathers every key.
    uint32_t GetKeysForValues(std::vector<uint64_t>& out, std::vector<LocatorCount>* values);
    uint32_t GetKeysForEachValue(std::vector<Value*>& values, uint32_t limit);
    // The worker of GetKeysForEachValue: queue items index into values.
    void FillKeysOfValues(WorkQueue* queue, std::vector<Value*>& values, uint32_t* total, uint32_t limit);
    // The keys linked to the locator, in the order of a walk of its row's chains; the limit
    // is asked between chunks of kBlockChunk blocks. parallel lets a large read use workers.
    uint32_t GetKeysForValueParallel(uint64_t locator, std::vector<uint64_t>& out, uint32_t limit, bool parallel);
    // The groups (key >> shift) of the keys linked to the locator, ascending and each once,
    // in place of out's contents. within (sorted, distinct; may be null) limits them to its
    // groups. One link settles a group: a block of the row is read only when its locator
    // summary admits the locator and its key range meets a group not settled yet, so a
    // group whose keys lie together costs about one block, however many links it has.
    uint32_t KeyGroupsOfValue(uint64_t locator, unsigned shift, const std::vector<uint64_t>* within,
                              std::vector<uint64_t>& out);
    // How many groups hold a key linked to each of the values (to any of them). The values'
    // counts only order the work: the fewest links first, each later value asked only
    // about the groups still in common.
    uint32_t CountGroupsLinkedToAll(std::vector<LocatorCount> values, unsigned shift);
    uint32_t CountGroupsLinkedToAny(const std::vector<LocatorCount>& values, unsigned shift);

    std::vector<StructuredBlock*> PlacedBlocks();
    // PlacedBlocks for a walk that reads each one: those out of memory come back first,
    // a read per run of neighbours rather than one per block.
    std::vector<StructuredBlock*> BlocksForWalk();
    // The same bringing in, before a walk of the chains that reads most blocks.
    void BringInForWalk();

    // Files a loaded block; records its keys in the key index once that is being filled.
    void PlaceBlock(StructuredBlock* block) override;
    // The key index: (key, block) pairs held and the bytes they take (BlockIndex.h).
    size_t IndexedPairs() const { return keyIndex_.PairCount(); }
    size_t IndexBytes() const { return keyIndex_.MemoryBytes(); }
    // Whether the key index names every block of the chains that holds a key: the walk of
    // every chain against it, for checks and tests.
    bool KeyIndexCovers();
    // Whether each chain's key ranges, where made, are in order and name every block of the
    // chain and no other, each with a range holding all its keys: for checks and tests.
    bool KeyRangesCover();

protected:
    void AllEntriesRemoved() override;
    // A block filed by a load: the chain's key ranges are made again at its next walk.
    void LoadedIntoChain(uint32_t slot, StructuredBlock* block) override;

private:
    // The pair of a link just added, once a fill of the index has begun.
    void IndexAddedLink(uint64_t key, StructuredBlock* block);
    // Records every key of the block (a block in no chain is left out, as the walks leave
    // it); false when the block could not be read back.
    bool IndexBlock(StructuredBlock* block);
    // The key index, filled from every placed block at its first use: a cold open reads
    // all the blocks of every column, and most columns are never asked by key. Every
    // reader of the index goes through here.
    const BlockIndex& FilledKeyIndex();
    // Whether a block that was in the slot's chain is there still; the caller holds the
    // slot's chain mutex.
    bool StillInChain(StructuredBlock* block, uint32_t slot);
    // Records every key of every chained block, after a repair.
    void Reindex();
    // After links of key left block: forgets the pair once the block holds none of them.
    void ForgetKey(uint64_t key, StructuredBlock* block);
    // HasLink by a walk of the chains that links of key to sortedLocators lie in, testing
    // only the blocks whose key range holds the key; *tested counts them.
    bool HasLinkInChains(uint64_t key, const std::vector<LocatorCount>& sortedLocators, uint64_t* tested);
    // The slot's key ranges, made from the chain when missing or when the chain's length
    // shows a change they did not follow; the caller holds the slot's chain mutex.
    const ChainKeyRanges& HeldKeyRanges(uint32_t slot);
    // The block took key (or left the chain): the slot's key ranges follow once made; the
    // caller holds the slot's chain mutex.
    void NoteKeyRange(uint32_t slot, StructuredBlock* block, uint64_t key);
    void ForgetKeyRange(uint32_t slot, StructuredBlock* block);
    // The slot's key ranges are made again at their next use; the caller holds its chain mutex.
    void DropKeyRanges(uint32_t slot);
    // The chained blocks the key index names for key, as (slot, block) in the order the
    // chain walks meet them: by row, then by place in the chain.
    std::vector<std::pair<uint32_t, StructuredBlock*>> ChainedBlocksOfKey(uint64_t key);
    // Removes links of key from one indexed block under its chain's mutex (remove answers
    // how many), refiling it as the chain walks do. 0 when the block is in no chain.
    template <typename Remove>
    uint32_t RemoveFromIndexedBlock(uint64_t key, StructuredBlock* block, Remove remove);
    // The same for a caller that holds the mutex of the slot's chain: 0 when the block is
    // not in that chain.
    template <typename Remove>
    uint32_t RemoveFromHeldChain(uint64_t key, StructuredBlock* block, uint32_t slot, Remove remove);

    // The current block of the slot, asked without the chain mutex: a hint only.
    LinksBlock* Current(uint32_t slot);
    void SetCurrent(uint32_t slot, StructuredBlock* block);
    // FindValue with the current blocks of the key's column, one per row, in rowHints when
    // given. Workers of one scan take different key ranges; shared current blocks would be
    // overwritten by each other at every lookup, so each worker keeps its own.
    bool FindValueHinted(uint64_t key, uint64_t* locator, StructuredBlock** rowHints);
    // The walk of one chain for FindValue: the first block holding the key gives the
    // locator and becomes the slot's current block (in *hint when given). Without the key,
    // *hint becomes the block that keys a little above it will look for: the one whose
    // range holds the key, else the lowest one above it. advanceOnly stops at the first
    // block after *hint that is not wholly below the key.
    bool FindInChain(uint32_t slot, uint64_t key, uint64_t hash, uint64_t* locator, StructuredBlock** hint,
                     bool advanceOnly = false);

    // Lookups by value: the blocks of the locator's row, in chain walk order, and for each
    // whether its locator summary admits the locator.
    void RowBlocksFor(uint64_t locator, std::vector<StructuredBlock*>& blocks, std::vector<uint8_t>& mayHold);

    // Current blocks are read for every key lookup on every worker; atomic slots keep
    // those reads free of a shared lock.
    std::unique_ptr<std::atomic<StructuredBlock*>[]> current_;
    // key -> blocks of the chains holding it, kept by every writer here: a key's links may
    // lie in any of hash2 chains, whose walk grows with the object; the index does not.
    // Filled at the first lookup; about 30 bytes of memory per link (23 to 46, BlockIndex.h).
    BlockIndex keyIndex_;
    // Blocks HasLink's chain walks have tested so far, which stand in for the key index
    // until it is filled.
    std::atomic<uint64_t> walkedBlocks_{0};
    // Per chain slot, under its chain mutex: its blocks' key ranges (ChainKeyRanges.h), made
    // at the chain's first walk by HasLink and kept by every add and removal here.
    std::once_flag keyRangesMade_;
    std::unique_ptr<ChainKeyRanges[]> keyRangeStore_;
    std::atomic<ChainKeyRanges*> keyRanges_{nullptr};
    // Per chain slot, the block that took its last link; written under the slot's chain
    // mutex (released), read without it only to prefetch (acquired).
    std::unique_ptr<std::atomic<StructuredBlock*>[]> appendHints_;
    // Per row, the locator summaries of its blocks in walk order, made at the row's first
    // lookup by value and refreshed block by block when a block's version or place moved:
    // a row of an index holds a sixteenth of its links, and a rare word is in few blocks.
    // While no watched block was written (writes_ as it was) and the row's blocks are the
    // same, the summaries hold without a look at any block.
    struct RowFilters {
        std::mutex mutex;
        // Guarded by mutex, by place in the walk.
        std::vector<StructuredBlock*> blocks;
        std::vector<uint32_t> versions;
        // Summary word w of block i at words[w * blocks.size() + i]: a lookup reads one
        // word per block, side by side with the next block's.
        std::vector<uint64_t> words;
        uint64_t writesSeen = 0;
        bool current = false;  // every summary was current when writes_ read writesSeen
    };
    std::unique_ptr<RowFilters[]> rowFilters_;
    // Raised by each write of a block some row lookup watches (LinksBlock::WatchWrites).
    std::atomic<uint64_t> writes_{0};
};

}  // namespace Vorlet
