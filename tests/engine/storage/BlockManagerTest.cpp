/*
 * Tests how block managers hand out, file, check and reclaim blocks, using small key blocks over
 * an owner that lives in memory. A block moves from the empty list into a hash chain when keys are
 * added and back when its last key is removed, and the full, partial and empty counters must
 * follow each move. The tests cover hashed, ordered and simple managers, loading of stored and
 * damaged blocks, repair, statistics and concurrent use. Stored blocks and header bytes are put in
 * place before the manager reads them.
 */
#include <algorithm>
#include <array>
#include <atomic>
#include <set>

#include "KeyBlockKind.h"
#include "engine/storage/VorletHeader.h"
#include "engine/values/WorkQueue.h"

namespace BlockManagerTestFile {
namespace {

using Vorlet::StreamStats;
using Vorlet::StructuredBlock;

namespace {

// A stored block image: signature, count, bucket indexes and keys.
std::array<uint8_t, kBlockSize> BlockImage(uint16_t count, uint8_t column, uint8_t row, uint64_t firstKey) {
    std::array<uint8_t, kBlockSize> image{};
    Vorlet::StructuredBlockHeader h;
    // A block in use carries the signature; a block that has been emptied has signature 0.
    h.signature = kKeyBlockSignature;
    h.count = count;
    h.hash1Index = column;
    h.hash2Index = row;
    h.Store(image.data());
    // Keys start at byte 24 and take 8 bytes each, so (4096 - 24) / 8 = 509 fit. The limit keeps a
    // larger count from writing past the image: key 508 ends exactly at byte 4096.
    for (uint16_t i = 0; i < count && i < 509; ++i) StoreU64(image.data(), 24 + i * 8u, firstKey + i);
    return image;
}

}  // namespace

TEST(BlockManagerTest, HashSizesComeFromTheOwnerOrAnOpenedHeader) {
    // The last argument marks a newly created owner, whose own sizes are used: 5 * 10 = 50 chain
    // slots. An opened one takes its sizes from the header bytes instead.
    MemoryBlockOwner created(KeyBlockFactory(4), 5, 10, true);
    DoubleKeyManager dbl(SpecFor(created));
    EXPECT_EQ(dbl.hash1, 5);
    EXPECT_EQ(dbl.hash2, 10);
    EXPECT_EQ(dbl.ChainSlotCount(), 50u);
    EXPECT_EQ(dbl.growthStep, 50u);

    MemoryBlockOwner opened(KeyBlockFactory(4), 16, 16, false);  // header bytes 34, 35 hold 0, 0
    DoubleKeyManager fromHeader(SpecFor(opened));
    // Sizes of 0 in the header are raised to 1, so a hash manager has at least one chain.
    EXPECT_EQ(fromHeader.hash1, 1);
    EXPECT_EQ(fromHeader.hash2, 1);

    // The header is filled in before the manager is built, because the sizes are taken from it
    // during construction.
    StoreU8(opened.Header(), Vorlet::HeaderOffsets::Hash1, 200);
    StoreU8(opened.Header(), Vorlet::HeaderOffsets::Hash2, 3);
    SingleKeyManager single(SpecFor(opened));
    EXPECT_EQ(single.hash1, 200);
    EXPECT_EQ(single.hash2, 0) << "a single-hash manager never uses hash2";
    EXPECT_EQ(single.ChainSlotCount(), 200u);
    // Here the growth step is not the slot count: 200 slots, but 64 blocks at a time.
    EXPECT_EQ(single.growthStep, 64u);

    OrderedKeyManager ordered(SpecFor(created));
    EXPECT_EQ(ordered.growthStep, 1u);
    EXPECT_EQ(ordered.ChainSlotCount(), 0u);
}

TEST(BlockManagerTest, EmptyListGrowsByOneStepAndStopsWhenRefused) {
    MemoryBlockOwner owner(KeyBlockFactory(4), 5, 10);
    DoubleKeyManager m(SpecFor(owner));
    // The first request finds the list empty and adds 5 * 10 = 50 blocks, one of which is handed
    // out at once. The next two only take from the list, so the owner is asked once.
    for (int expected : {49, 48, 47}) {
        ASSERT_NE(m.TakeEmptyBlock(), nullptr);
        EXPECT_EQ(m.emptyCount.load(), expected);
    }
    EXPECT_EQ(owner.addCalls.load(), 1);
    EXPECT_EQ(m.BlockCount(), 50u);

    MemoryBlockOwner refusing(KeyBlockFactory(4), 2, 2);
    // With no growth allowed, the first refusal is remembered and CanGrow turns false. The later
    // requests, including the one made by Add, fail without calling the owner again.
    refusing.growLimit = 0;
    DoubleKeyManager r(SpecFor(refusing));
    EXPECT_EQ(r.TakeEmptyBlock(), nullptr);
    EXPECT_EQ(r.TakeEmptyBlock(), nullptr);
    EXPECT_FALSE(r.Add(1));
    EXPECT_EQ(refusing.addCalls.load(), 1) << "a refused growth is never asked again";
    EXPECT_FALSE(r.CanGrow());
}

TEST(BlockManagerTest, RemovalsRefileBlocks) {
    // Two keys fill a block, and the single chain puts every key in the same slot.
    MemoryBlockOwner owner(KeyBlockFactory(2), 1, 1);
    DoubleKeyManager m(SpecFor(owner));
    ASSERT_TRUE(m.Add(10));
    ASSERT_TRUE(m.Add(11));
    EXPECT_EQ(m.fullCount.load(), 1);
    EXPECT_EQ(m.partialCount.load(), 0);
    EXPECT_EQ(m.entryCount.load(), 2);
    StructuredBlock* block = m.allBlocks.front();

    // One entry of a full block goes: partial, and the block becomes the slot's current one.
    ASSERT_TRUE(m.Remove(10));
    EXPECT_EQ(m.fullCount.load(), 0);
    EXPECT_EQ(m.partialCount.load(), 1);
    EXPECT_EQ(m.GetCurrentBlock(0), block);

    // Refill, then empty the block: zeroed and back on the empty list, out of chain and list.
    ASSERT_TRUE(m.Add(12));
    ASSERT_EQ(m.fullCount.load(), 1);
    // Taken while the block is full, so the later comparison shows that exactly this one block
    // came back.
    int emptyBefore = m.emptyCount.load();
    ASSERT_TRUE(m.Remove(11));
    ASSERT_TRUE(m.Remove(12));
    EXPECT_EQ(m.fullCount.load(), 0);
    EXPECT_EQ(m.partialCount.load(), 0);
    EXPECT_EQ(m.emptyCount.load(), emptyBefore + 1);
    EXPECT_EQ(m.AllBlocksSize(), 0u);
    std::vector<StructuredBlock*> chain;
    m.CollectChainBlocks(0, chain);
    EXPECT_TRUE(chain.empty());
    EXPECT_EQ(block->Signature(), 0);
    EXPECT_EQ(block->dirty, 1);
    EXPECT_EQ(m.entryCount.load(), 0);
    EXPECT_FALSE(m.Remove(12));

    IntegrityReport report;
    EXPECT_TRUE(m.CheckIntegrity(&report)) << report.text;

    // The last entry of a full block: straight from full to the empty list.
    MemoryBlockOwner single(KeyBlockFactory(1), 1, 1);
    DoubleKeyManager one(SpecFor(single));
    ASSERT_TRUE(one.Add(5));
    ASSERT_EQ(one.fullCount.load(), 1);
    ASSERT_TRUE(one.Remove(5));
    EXPECT_EQ(one.fullCount.load(), 0);
    EXPECT_EQ(one.partialCount.load(), 0);
    EXPECT_EQ(one.AllBlocksSize(), 0u);
    // Nothing is left in the chains, so every block the owner has must be on the empty list again.
    EXPECT_EQ(one.EmptyListSize(), single.ContentBlocks());
}

TEST(BlockManagerTest, RemoveAllEntriesLeavesACleanManager) {
    MemoryBlockOwner owner(KeyBlockFactory(3), 3, 2);
    DoubleKeyManager m(SpecFor(owner));
    for (uint64_t k = 0; k < 100; ++k) ASSERT_TRUE(m.Add(k));
    // Gives slot 0 a known current block, so the check after the removal does not depend on which
    // slot was used last.
    m.SetCurrentBlock(0, m.allBlocks.front());
    EXPECT_TRUE(m.RemoveAllEntries());
    EXPECT_EQ(m.fullCount.load(), 0);
    EXPECT_EQ(m.partialCount.load(), 0);
    EXPECT_EQ(m.AllBlocksSize(), 0u);
    // Clearing all entries returns the blocks to the empty list; the owner keeps every one of
    // them.
    EXPECT_EQ(static_cast<size_t>(m.emptyCount.load()), owner.ContentBlocks());
    for (uint64_t k = 0; k < 100; ++k) EXPECT_FALSE(m.Contains(k));
    EXPECT_NE(m.GetCurrentBlock(0), nullptr) << "current blocks are hints and stay";
    IntegrityReport report;
    EXPECT_TRUE(m.CheckIntegrity(&report)) << report.text;
    EXPECT_EQ(report.count, 0u);
}

TEST(BlockManagerTest, LoadFilesStoredBlocksAndKeepsDamagedCounts) {
    MemoryBlockOwner owner(KeyBlockFactory(8), 4, 2, false);
    StoreU8(owner.Header(), Vorlet::HeaderOffsets::Hash1, 4);
    StoreU8(owner.Header(), Vorlet::HeaderOffsets::Hash2, 2);
    auto filed = BlockImage(3, 2, 1, 100);     // slot 1 * 4 + 2 = 6
    auto full = BlockImage(8, 0, 0, 200);      // full, slot 0
    auto stale = BlockImage(0, 1, 1, 0);       // count 0, entry area zero: empty
    auto damaged = BlockImage(5, 3, 0, 300);   // entries present, count wiped to 0
    // The count is wiped after the image is built, so the keys 300 to 304 are still in place
    // behind a count of 0.
    StoreU16(damaged.data(), Vorlet::StructuredBlockHeader::kCountOffset, 0);
    auto outside = BlockImage(2, 1, 7, 400);   // row 7 of 2 rows
    auto tooMany = BlockImage(8, 1, 0, 500);   // count beyond capacity after the edit
    // This block has two faults, a count of 9000 and an entry size of 5000 bytes, and so appears
    // in two lines of the report.
    StoreU16(tooMany.data(), Vorlet::StructuredBlockHeader::kCountOffset, 9000);
    StoreU16(tooMany.data(), Vorlet::StructuredBlockHeader::kEntrySizeOffset, 5000);
    // The seeding order fixes the block indexes used below: filed is 1, full 2, stale 3, damaged
    // 4, outside 5 and tooMany 6.
    for (auto* image : {&filed, &full, &stale, &damaged, &outside, &tooMany}) owner.SeedBlock(image->data());

    DoubleKeyManager m(SpecFor(owner));
    EXPECT_EQ(m.LoadBlocks(-1), 6u);
    EXPECT_EQ(m.emptyCount.load(), 1);
    EXPECT_EQ(m.DamagedBlocksSize(), 1u);
    EXPECT_EQ(m.AllBlocksSize(), 4u) << "filed, full, outside and over-capacity blocks";
    EXPECT_EQ(m.fullCount.load(), 2) << "a count beyond the capacity counts as full";
    // Only the filed block is partial. The outside block is among all blocks but counts as neither
    // full nor partial, because it is in no chain.
    EXPECT_EQ(m.partialCount.load(), 1);
    std::vector<StructuredBlock*> slot6, slot0, all;
    m.CollectChainBlocks(6, slot6);
    m.CollectChainBlocks(0, slot0);
    ASSERT_EQ(slot6.size(), 1u);
    EXPECT_EQ(slot6[0]->index, 1u);
    ASSERT_EQ(slot0.size(), 1u);
    EXPECT_EQ(slot0[0]->index, 2u);
    // Gathers the blocks of all 8 slots to show that block 5, whose row 7 does not exist, cannot
    // be reached through any of them.
    for (uint16_t slot = 0; slot < m.ChainSlotCount(); ++slot) m.CollectChainBlocks(slot, all);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](StructuredBlock* b) { return b->index == 5; }), 0)
        << "a block outside the chains is never searched";

    uint8_t* damagedBytes = owner.Content(4);
    EXPECT_EQ(LoadU64(damagedBytes, 24), 300u) << "a damaged count must not erase entries";

    IntegrityReport report;
    EXPECT_FALSE(m.CheckIntegrity(&report));
    EXPECT_NE(report.text.find("\n1 Blocks with entry count above capacity found."), std::string::npos) << report.text;
    EXPECT_NE(report.text.find("\n1 Blocks with entry size beyond the block found."), std::string::npos);
    EXPECT_NE(report.text.find("\n1 Blocks with hash indexes outside the chains found."), std::string::npos);
    EXPECT_NE(report.text.find("\n1 Blocks with entry count 0 holding entries found."), std::string::npos);
    EXPECT_EQ(report.fixes, 0u);
    EXPECT_EQ(LoadU64(damagedBytes, 24), 300u) << "no repair unless asked";

    IntegrityReport repair;
    // Repair clears the left-over entries of the damaged block and moves it to the empty list,
    // which grows from one to two. The other faults are only reported, so there is one fix.
    repair.repair = 1;
    EXPECT_FALSE(m.CheckIntegrity(&repair));
    EXPECT_EQ(repair.fixes, 1u);
    EXPECT_EQ(LoadU64(damagedBytes, 24), 0u);
    EXPECT_EQ(m.DamagedBlocksSize(), 0u);
    EXPECT_EQ(m.emptyCount.load(), 2);
}

TEST(BlockManagerTest, CheckReportsWhatItFindsWithTheGivenTexts) {
    MemoryBlockOwner owner(KeyBlockFactory(4), 2, 2);
    DoubleKeyManager m(SpecFor(owner));
    for (uint64_t k = 0; k < 18; ++k) ASSERT_TRUE(m.Add(k));
    IntegrityReport clean;
    ASSERT_TRUE(m.CheckIntegrity(&clean)) << clean.text;

    // Garbage in an empty block: counted bytes, exact text.
    ASSERT_GT(m.emptyCount.load(), 0);
    StructuredBlock* empty = m.emptyList.back();
    empty->data[100] = 1;
    empty->data[200] = 2;
    IntegrityReport bytes;
    EXPECT_FALSE(m.CheckIntegrity(&bytes));
    EXPECT_EQ(bytes.text, "\n2 Non-zero bytes found in empty blocks.");
    bytes.repair = 0;
    IntegrityReport fix;
    fix.repair = 1;
    // A check that repairs still returns false, because it did find a fault; only the next check
    // passes. The two bytes lie in one block and count as one fix.
    EXPECT_FALSE(m.CheckIntegrity(&fix));
    EXPECT_EQ(fix.fixes, 1u);
    IntegrityReport after;
    EXPECT_TRUE(m.CheckIntegrity(&after)) << after.text;

    // A block whose stored indexes no longer name its chain, and counters out of step:
    // both fail the check, and both leave a message.
    StructuredBlock* placed = m.allBlocks.front();
    uint8_t column = placed->Hash1Index();
    // With two columns, flipping the lowest bit names the other valid column. The block is
    // therefore reported as misfiled, not as lying outside the chains.
    StoreU8(placed->data, Vorlet::StructuredBlockHeader::kHash1IndexOffset, column ^ 1);
    IntegrityReport misfiled;
    EXPECT_FALSE(m.CheckIntegrity(&misfiled));
    EXPECT_EQ(misfiled.text, "\n1 Misfiled blocks found in chains.");
    // The index is put back so that the next check sees only the wrong counter.
    StoreU8(placed->data, Vorlet::StructuredBlockHeader::kHash1IndexOffset, column);

    ++m.partialCount;
    IntegrityReport counts;
    EXPECT_FALSE(m.CheckIntegrity(&counts));
    EXPECT_GT(counts.count, 0u);
    EXPECT_NE(counts.text.find("Chain blocks"), std::string::npos);
    --m.partialCount;
}

TEST(BlockManagerTest, OrderedManagerChecksItsPlacedBlocks) {
    MemoryBlockOwner owner(KeyBlockFactory(4), 16, 16);
    OrderedKeyManager m(SpecFor(owner));
    std::vector<StructuredBlock*> taken;
    for (int i = 0; i < 3; ++i) {
        auto* block = static_cast<KeyBlock*>(m.TakeEmptyBlock());
        ASSERT_NE(block, nullptr);
        // The first block gets 4 keys, its full capacity, and the others get one each: keys 0 to
        // 3, then 10, then 20. They are filled before being placed, which gives one full and two
        // partial blocks.
        for (int k = 0; k < (i == 0 ? 4 : 1); ++k) block->Add(static_cast<uint64_t>(i * 10 + k), 0, 0);
        m.PlaceBlock(block);
        taken.push_back(block);
    }
    EXPECT_EQ(m.PlacedBlocks(), taken);
    EXPECT_EQ(m.fullCount.load(), 1);
    EXPECT_EQ(m.partialCount.load(), 2);
    IntegrityReport report;
    EXPECT_TRUE(m.CheckIntegrity(&report)) << report.text;
    StreamStats stats;
    EXPECT_TRUE(m.GetStatistics(&stats));
    EXPECT_EQ(stats.managerKind, Vorlet::kOrderedManager);
    EXPECT_EQ(stats.fullBlocks, 1u);
    EXPECT_EQ(stats.partialBlocks, 2u);
    // An ordered manager has no chains, so none can be empty.
    EXPECT_EQ(stats.emptyChains, 0u);
}

TEST(BlockManagerTest, ChainStatistics) {
    MemoryBlockOwner owner(KeyBlockFactory(2), 4, 3);
    DoubleKeyManager m(SpecFor(owner));
    StreamStats empty;
    EXPECT_TRUE(m.GetStatistics(&empty));
    EXPECT_EQ(empty.managerKind, Vorlet::kDoubleHashManager);
    // 4 * 3 = 12 chains, all empty at this point; the longest and shortest lengths are then both
    // 0.
    EXPECT_EQ(empty.emptyChains, 12u);
    EXPECT_EQ(empty.longestChain, 0u);
    EXPECT_EQ(empty.shortestChain, 0u);

    // Keys 0, 12, 24, ... share slot 0: five keys in blocks of two make a chain of three.
    for (uint64_t k = 0; k < 5; ++k) ASSERT_TRUE(m.Add(k * 12));
    ASSERT_TRUE(m.Add(1));
    StreamStats stats;
    EXPECT_TRUE(m.GetStatistics(&stats));
    EXPECT_EQ(stats.emptyChains, 10u);
    EXPECT_EQ(stats.longestChain, 3u);
    // Empty chains are left out of the shortest length, otherwise it would be 0 here. Slot 0 has
    // three blocks and key 1 has a chain of one, which leaves 10 of 12 empty.
    EXPECT_EQ(stats.shortestChain, 1u);
    EXPECT_EQ(stats.fullBlocks, 2u);
    // The third block of the long chain holds one key, and so does the block of key 1.
    EXPECT_EQ(stats.partialBlocks, 2u);
    EXPECT_EQ(m.maxChainLength.load(), 3u);

    MemoryBlockOwner singleOwner(KeyBlockFactory(2), 4, 3);
    SingleKeyManager single(SpecFor(singleOwner));
    StreamStats singleStats;
    EXPECT_TRUE(single.GetStatistics(&singleStats));
    EXPECT_EQ(singleStats.managerKind, Vorlet::kSingleHashManager);
    // Only the first hash size counts for a single-hash manager: 4 chains, not 12.
    EXPECT_EQ(singleStats.emptyChains, 4u);
}

TEST(BlockManagerTest, SimpleManagerKeepsTheLastBlocksTakenOver) {
    MemoryBlockOwner owner(KeyBlockFactory(1), 1, 1);
    owner.SeedBlock();
    owner.SeedBlock();
    SimpleKeyManager m(SpecFor(owner));
    EXPECT_EQ(m.LoadBlocks(-1), 2u);
    ASSERT_EQ(m.Blocks().size(), 2u);
    EXPECT_EQ(m.Blocks()[0]->index, 1u);
    EXPECT_EQ(m.AddBlocks(3, 0), 3u);
    ASSERT_EQ(m.Blocks().size(), 3u) << "growth replaces the list with the new blocks";
    // The two stored blocks have indexes 1 and 2, so the first added one is 3.
    EXPECT_EQ(m.Blocks()[0]->index, 3u);
    EXPECT_EQ(m.AddBlocks(0, 0), 0u);
    StreamStats stats;
    EXPECT_TRUE(m.GetStatistics(&stats));
    EXPECT_EQ(stats.managerKind, Vorlet::kSimpleManager);
    IntegrityReport report;
    EXPECT_TRUE(m.CheckIntegrity(&report));
}

// Workers add and remove their own keys in a few crowded chains: blocks keep moving
// between the empty list and the chains while other threads insert into them.
TEST(BlockManagerTest, ConcurrentAddAndRemoveKeepTheListsConsistent) {
    // Six chains for all keys make the workers meet in the same chains, and blocks of four fill
    // and empty often.
    MemoryBlockOwner owner(KeyBlockFactory(4), 3, 2);
    DoubleKeyManager m(SpecFor(owner));
    const uint32_t threads = std::max<uint32_t>(WorkerThreadCount(), 2);
    constexpr uint64_t kKeysPerThread = 400;
    std::atomic<int> failures{0};
    RunWorkers(threads, [&](uint32_t worker) {
        // The worker number goes above bit 31, so the key ranges of two workers never overlap;
        // worker 0 starts at 2^32.
        const uint64_t base = (static_cast<uint64_t>(worker) + 1) << 32;
        // The first two rounds remove all their keys. The last keeps those with k divisible by 4,
        // which is 100 of 400 per worker.
        for (int round = 0; round < 3; ++round) {
            for (uint64_t k = 0; k < kKeysPerThread; ++k)
                if (!m.Add(base + k)) ++failures;
            // Leave one key in four behind from the last round.
            for (uint64_t k = 0; k < kKeysPerThread; ++k)
                if ((round < 2 || k % 4 != 0) && !m.Remove(base + k)) ++failures;
        }
    });
    EXPECT_EQ(failures.load(), 0);
    const uint64_t kept = static_cast<uint64_t>(threads) * kKeysPerThread / 4;
    EXPECT_EQ(static_cast<uint64_t>(m.entryCount.load()), kept);
    for (uint32_t w = 0; w < threads; ++w) {
        const uint64_t base = (static_cast<uint64_t>(w) + 1) << 32;
        for (uint64_t k = 0; k < kKeysPerThread; ++k) ASSERT_EQ(m.Contains(base + k), k % 4 == 0) << w << " " << k;
    }
    // Every block is in exactly one place.
    std::set<StructuredBlock*> seen(m.allBlocks.begin(), m.allBlocks.end());
    // A block listed twice would make the set smaller than the list.
    EXPECT_EQ(seen.size(), m.allBlocks.size());
    // The insert fails for a block that is also in a chain or appears twice on the empty list.
    // Together with the total below, this shows that no block was lost or filed in two places.
    for (StructuredBlock* b : m.emptyList) EXPECT_TRUE(seen.insert(b).second);
    EXPECT_EQ(seen.size(), owner.ContentBlocks());
    EXPECT_EQ(static_cast<size_t>(m.emptyCount.load()), m.emptyList.size());
    IntegrityReport report;
    EXPECT_TRUE(m.CheckIntegrity(&report)) << report.text;
}

}  // namespace
}  // namespace BlockManagerTestFile
