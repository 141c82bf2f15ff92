/*
 * Exercises fixed-size blocks that store lists of block runs in equal slots, first alone over a
 * raw byte array and then beneath the extent managers that streams use. The early tests write or
 * damage bytes directly and check what a block stores, returns or refuses. The later ones plug an
 * in-memory list store into a block allocator through its load and save callbacks, so a manager's
 * runs go out as a locator word and come back through it. A slot counts as free when its first
 * word is zero, and most refusal checks rest on that.
 */
#include <array>
#include <memory>
#include <thread>

#include "engine/storage/BlockAllocator.h"
#include "engine/storage/BlockDevice.h"
#include "engine/storage/BlockStream.h"
#include "engine/storage/ExtentListBlock.h"
#include "engine/storage/ExtentManager.h"
#include "engine/storage/StreamDescriptor.h"
#include "engine/storage/StreamManager.h"
#include "engine/values/StoredBytes.h"
#include "support/MemoryBlockOwner.h"
#include "support/CaseName.h"

namespace ExtentListBlockTestFile {
namespace {

using BlockStreams::ExtentManager;
using Vorlet::ExtentListBlock;

namespace {

using Block = std::array<uint8_t, kBlockSize>;

// n runs of n..1 blocks, spaced so that no two touch.
std::vector<Extent> SpacedRuns(size_t n, uint64_t base = 1000) {
    std::vector<Extent> runs;
    // With n = 3 and the default base this gives 3 blocks at 1000, 2 at 2000 and 1 at 3000. The
    // falling lengths make each run distinct, so a swapped or lost entry shows up in a comparison.
    for (size_t i = 0; i < n; ++i)
        runs.push_back(MakeExtent(base + i * 1000, static_cast<uint32_t>(n - i)));
    return runs;
}

// Reads the raw words of one slot without going through GetExtents, which stops at the first zero.
// The padding behind a short list is therefore visible to the caller.
std::vector<Extent> Slot(const Block& data, const ExtentListBlock& b, uint32_t slot) {
    std::vector<Extent> words;
    for (uint32_t i = 0; i < b.runsPerSlot; ++i)
        words.push_back(LoadU64(data.data(), slot * b.slotSize + i * 8));
    return words;
}

}  // namespace

// The parameter is the list kind, 1 to 3, and doubles as the index into the table of expected slot
// counts.
class ExtentListKindTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ExtentListKindTest, FillsEverySlotInOrderThenRefuses) {
    const uint32_t kind = GetParam();
    // Entry 0 only fills the place of kind 0, which has no slots. More slots mean shorter ones:
    // kind 1 has 64 slots of 8 runs, kind 2 has 8 of 64 and kind 3 has one of 512.
    const uint32_t expectedSlots[] = {0, 64, 8, 1};
    Block data{};
    ExtentListBlock b(12, data.data(), kind);
    ASSERT_EQ(b.slotsPerBlock, expectedSlots[kind]);
    EXPECT_EQ(b.slotSize * b.slotsPerBlock, kBlockSize);
    EXPECT_EQ(b.runsPerSlot * 8, b.slotSize);
    EXPECT_EQ(b.FreeSlots(), b.slotsPerBlock);
    EXPECT_EQ(b.structured, 0);

    // A list one longer than a slot never fits, and leaves the block untouched.
    uint64_t locator = 99;
    // The locator starts at 99 so that the zero seen afterwards must have been written by the
    // refusal.
    b.StoreExtents(locator, SpacedRuns(b.runsPerSlot + 1));
    EXPECT_EQ(locator, 0u);
    EXPECT_EQ(b.dirty, 0);
    EXPECT_EQ(data, Block{});

    for (uint32_t s = 0; s < b.slotsPerBlock; ++s) {
        // Alternate a full slot with a short one, so both the exact fit and the zero
        // padding are seen in every kind.
        std::vector<Extent> runs = SpacedRuns(s % 2 ? 2 : b.runsPerSlot, 1000 + s * 1000000ULL);
        // The base moves by a million per slot while a full list of 512 runs spans about half of
        // that, so no two slots hold equal runs and a read from the wrong slot cannot pass.
        b.StoreExtents(locator, runs);
        // A locator keeps the kind in its low two bits, the block index above them and the slot
        // from bit 40 up. Kind 2 in slot 3 of this block is 2 + 48 + (3 << 40).
        ASSERT_EQ(locator, kind + 12 * 4 + (uint64_t{s} << 40)) << "slot " << s;
        std::vector<Extent> expected = runs;
        expected.resize(b.runsPerSlot, 0);
        EXPECT_EQ(Slot(data, b, s), expected);
        std::vector<Extent> back;
        ASSERT_TRUE(b.GetExtents(locator, back));
        EXPECT_EQ(back, runs);
    }
    EXPECT_EQ(b.dirty, 1);
    EXPECT_EQ(b.FreeSlots(), 0u);
    // Taken after the last slot is filled, so the comparison below shows that a refused store
    // writes no bytes.
    Block full = data;
    b.StoreExtents(locator, SpacedRuns(2));
    EXPECT_EQ(locator, 0u);
    EXPECT_EQ(data, full);

    uint32_t blocks = 0, runs = 0, used = 0;
    b.AddStatistics(blocks, runs, used);
    EXPECT_EQ(blocks, 1u);
    EXPECT_EQ(used, b.slotsPerBlock);
    // Even slots hold a full list and odd slots two runs. Kind 1 gives 32 * 8 + 32 * 2 = 320, kind
    // 2 gives 4 * 64 + 4 * 2 = 264, and kind 3 has only its one full slot, 512.
    EXPECT_EQ(runs, (b.slotsPerBlock + 1) / 2 * b.runsPerSlot + b.slotsPerBlock / 2 * 2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExtentListKindTest, ::testing::Values(1u, 2u, 3u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return CaseName("kind " + std::to_string(info.param));
                         });

TEST(ExtentListBlockTest, SmallListTakesTheFirstFreeSlot) {
    Block data{};
    // Slots 0-4 and 6 in use as found on the medium; a stale word behind a zero first
    // word does not make a slot used.
    for (uint32_t s : {0u, 1u, 2u, 3u, 4u, 6u}) StoreU64(data.data(), s * 64, MakeExtent(s + 1, 1));
    StoreU64(data.data(), 7 * 64 + 8, MakeExtent(77, 1));
    ExtentListBlock b(7, data.data(), ExtentKinds::SmallList);
    EXPECT_EQ(b.FreeSlots(), 58u);

    uint64_t locator = 0;
    std::vector<Extent> three = {MakeExtent(10, 3), MakeExtent(20, 4), MakeExtent(40, 1)};
    // Slot 5 is the gap before used slot 6, so it goes first. The second store has to step over
    // slot 6 and lands in slot 7, whose first word is zero.
    b.StoreExtents(locator, three);
    EXPECT_EQ(locator, 1 + 7 * 4 + (5ULL << 40));
    EXPECT_EQ(b.FreeSlots(), 57u);
    b.StoreExtents(locator, three);
    EXPECT_EQ(locator, 1 + 7 * 4 + (7ULL << 40));
    EXPECT_EQ(LoadU64(data.data(), 7 * 64 + 8 * 3), 0u) << "stale words are overwritten";

    b.StoreExtents(locator, SpacedRuns(9));  // nine runs need a medium slot
    EXPECT_EQ(locator, 0u);
    EXPECT_EQ(b.FreeSlots(), 56u);
}

TEST(ExtentListBlockTest, FreeAndRewriteKeepTheFreeCountInStep) {
    Block data{};
    ExtentListBlock b(3, data.data(), ExtentKinds::MediumList);
    uint64_t a = 0, c = 0;
    b.StoreExtents(a, SpacedRuns(10));
    b.StoreExtents(c, SpacedRuns(20));
    ASSERT_NE(a, 0u);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(b.FreeSlots(), 6u);

    // Cleared by hand so that the next check shows FreeEntry setting the flag, not the two stores
    // before it.
    b.dirty = 0;
    // The result says that the locator names a slot of this block, not that the slot was in use,
    // which is why the repeated call below also succeeds. Only the first call may raise the free
    // count.
    EXPECT_TRUE(b.FreeEntry(a));
    EXPECT_EQ(b.dirty, 1);
    EXPECT_EQ(b.FreeSlots(), 7u);
    EXPECT_TRUE(b.FreeEntry(a));  // freeing twice counts once
    EXPECT_EQ(b.FreeSlots(), 7u);
    std::vector<Extent> runs;
    EXPECT_FALSE(b.GetExtents(a, runs)) << "a free slot holds no runs";

    // A shorter rewrite leaves no trace of the longer list.
    ASSERT_TRUE(b.SetExtents(c, SpacedRuns(3, 5000)));
    ASSERT_TRUE(b.GetExtents(c, runs));
    EXPECT_EQ(runs, SpacedRuns(3, 5000));
    EXPECT_FALSE(b.SetExtents(c, SpacedRuns(65)));
    // An empty list is refused because a slot with a zero first word would read as free.
    EXPECT_FALSE(b.SetExtents(c, {}));
    ASSERT_TRUE(b.GetExtents(c, runs));
    EXPECT_EQ(runs, SpacedRuns(3, 5000)) << "a refused rewrite changes nothing";

    // Rewriting a free slot takes it; the freed first slot is reused first.
    ASSERT_TRUE(b.SetExtents(MakeExtentLocator(ExtentKinds::MediumList, 3, 7), SpacedRuns(2)));
    EXPECT_EQ(b.FreeSlots(), 6u);
    uint64_t again = 0;
    b.StoreExtents(again, SpacedRuns(2));
    EXPECT_EQ(again, a);
    EXPECT_EQ(b.FreeSlots(), 5u);

    // Three slots are in use by now: slot 0 with two runs, slot 1 with the three from the rewrite
    // and slot 7 with two.
    uint32_t blocks = 0, count = 0, used = 0;
    b.AddStatistics(blocks, count, used);
    EXPECT_EQ(used, 3u);
    EXPECT_EQ(count, 2u + 3u + 2u);
}

TEST(ExtentListBlockTest, LocatorsOfOtherBlocksKindsOrSlotsAreRefused) {
    Block data{};
    ExtentListBlock b(9, data.data(), ExtentKinds::MediumList);
    uint64_t mine = 0;
    b.StoreExtents(mine, SpacedRuns(4));
    ASSERT_EQ(mine, MakeExtentLocator(ExtentKinds::MediumList, 9, 0));
    // Each entry differs from the block's own locator in the kind, the block index or the slot.
    // The index 9 + 2^32 would pass as block 9 if it were cut to 32 bits before the comparison.
    const uint64_t others[] = {
        MakeExtentLocator(ExtentKinds::SmallList, 9, 0),
        MakeExtentLocator(ExtentKinds::LargeList, 9, 0),
        MakeExtent(9, 0),  // a kind 0 run word
        MakeExtentLocator(ExtentKinds::MediumList, 10, 0),
        MakeExtentLocator(ExtentKinds::MediumList, 9 + (1ULL << 32), 0),  // index beyond 32 bits
        MakeExtentLocator(ExtentKinds::MediumList, 9, 8),                 // one past the last slot
        MakeExtentLocator(ExtentKinds::MediumList, 9, kExtentMaxCount),
    };
    Block before = data;
    for (uint64_t locator : others) {
        // The output starts with a run of its own, so a refused read that cleared or filled the
        // vector would be noticed.
        std::vector<Extent> runs = {MakeExtent(1, 1)};
        EXPECT_FALSE(b.GetExtents(locator, runs)) << ExtentText(locator);
        EXPECT_EQ(runs, std::vector<Extent>{MakeExtent(1, 1)}) << "output untouched";
        EXPECT_FALSE(b.SetExtents(locator, SpacedRuns(2))) << ExtentText(locator);
        EXPECT_FALSE(b.FreeEntry(locator)) << ExtentText(locator);
    }
    EXPECT_EQ(data, before);
    EXPECT_EQ(b.FreeSlots(), 7u);
}

// One damaged slot: the words to place in it and the pool size to check runs against. A blockLimit
// of 0 leaves the pool check out, so those cases must fail on the words alone.
struct BadSlotCase {
    const char* name;
    std::vector<Extent> words;
    uint64_t blockLimit;
};

class ExtentListBadSlotTest : public ::testing::TestWithParam<BadSlotCase> {};

TEST_P(ExtentListBadSlotTest, DamagedWordsAreReportedNotLoaded) {
    const BadSlotCase& c = GetParam();
    Block data{};
    // The words go into slot 1, at byte 64, so the read also depends on the slot offset. Eight
    // words fill a small slot exactly.
    for (size_t i = 0; i < c.words.size(); ++i) StoreU64(data.data(), 64 + i * 8, c.words[i]);
    ExtentListBlock b(2, data.data(), ExtentKinds::SmallList);
    std::vector<Extent> runs = {MakeExtent(5, 5)};
    EXPECT_FALSE(b.GetExtents(MakeExtentLocator(ExtentKinds::SmallList, 2, 1), runs, c.blockLimit))
        << c.name;
    EXPECT_EQ(runs, std::vector<Extent>{MakeExtent(5, 5)}) << c.name;
}

// The pool limit is exclusive for a run's end: 995 + 6 = 1001 is past a pool of 1000 blocks, while
// the later test accepts 995 + 5 = 1000. Several cases put a good run before the bad one, so a
// reader that handed out runs as it went would fail the untouched-output check.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtentListBadSlotTest,
    ::testing::Values(
        BadSlotCase{"free slot", {0, MakeExtent(10, 1)}, 0},
        BadSlotCase{"list locator as a run", {MakeExtent(10, 1), MakeExtentLocator(2, 4, 1)}, 0},
        BadSlotCase{"kind bits on a run", {MakeExtent(10, 1) | 3}, 0},
        BadSlotCase{"run of no blocks", {MakeExtent(10, 1), MakeExtent(20, 0)}, 0},
        BadSlotCase{"run ends beyond the pool", {MakeExtent(10, 1), MakeExtent(995, 6)}, 1000},
        BadSlotCase{"run starts beyond the pool", {MakeExtent(kExtentFirstMask, 1)}, 1000},
        BadSlotCase{"all bits set", std::vector<Extent>(8, ~0ULL), 0}),
    [](const ::testing::TestParamInfo<BadSlotCase>& info) {
        std::string name = info.param.name;
        // Test names may hold only letters, digits and underscores, so the spaces of the readable
        // case names are replaced.
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST(ExtentListBlockTest, ReadsStopAtTheFirstZeroWordAndAcceptRunsUpToTheLimit) {
    Block data{};
    // The last word has a kind bit set and would be rejected as a run. The read succeeds because
    // nothing behind the zero is examined.
    const std::vector<Extent> words = {MakeExtent(10, 2), MakeExtent(995, 5), 0,
                                       MakeExtent(1, 1) | 1};
    for (size_t i = 0; i < words.size(); ++i) StoreU64(data.data(), i * 8, words[i]);
    ExtentListBlock b(2, data.data(), ExtentKinds::SmallList);
    std::vector<Extent> runs;
    ASSERT_TRUE(b.GetExtents(MakeExtentLocator(ExtentKinds::SmallList, 2, 0), runs, 1000));
    EXPECT_EQ(runs, (std::vector<Extent>{MakeExtent(10, 2), MakeExtent(995, 5)}));
}

TEST(ExtentListBlockTest, RunsThatWouldNotReadBackAreNotStored) {
    Block data{};
    ExtentListBlock b(1, data.data(), ExtentKinds::SmallList);
    // These lists fit a slot by length, so each refusal comes from the content. A run of no blocks
    // is a nonzero word when its first block is not 0, so testing words for zero would not catch
    // it.
    const std::vector<std::vector<Extent>> refused = {
        {},
        {MakeExtent(10, 1), 0, MakeExtent(30, 1)},  // the zero would cut the list short
        {MakeExtent(10, 1), MakeExtentLocator(1, 1, 0)},
        {MakeExtent(10, 0)},
    };
    for (const auto& runs : refused) {
        uint64_t locator = 1;
        b.StoreExtents(locator, runs);
        EXPECT_EQ(locator, 0u);
    }
    EXPECT_EQ(data, Block{});
    EXPECT_EQ(b.FreeSlots(), 64u);
    EXPECT_EQ(b.dirty, 0);
}

TEST(ExtentListBlockTest, BlocksWithoutDataOrWithAnUnknownKindHaveNoSlots) {
    Block data{};
    ExtentListBlock none(1, nullptr, ExtentKinds::SmallList);
    ExtentListBlock kind0(1, data.data(), 0);
    ExtentListBlock kind7(1, data.data(), 7);  // a damaged kind byte in the list's header
    // Pointers are used so that the loop works on the three objects themselves and not on copies.
    for (ExtentListBlock* b : {&none, &kind0, &kind7}) {
        EXPECT_EQ(b->slotsPerBlock, 0u);
        EXPECT_EQ(b->FreeSlots(), 0u);
        uint64_t locator = 1;
        b->StoreExtents(locator, SpacedRuns(2));
        EXPECT_EQ(locator, 0u);
        std::vector<Extent> runs;
        // A locator has two bits for the kind, so kind 7 is masked to 3. Block index and slot are
        // the plainest valid ones, which leaves the missing slots as the reason to refuse.
        EXPECT_FALSE(b->GetExtents(MakeExtentLocator(b->listKind & 3, 1, 0), runs));
        EXPECT_FALSE(b->FreeEntry(MakeExtentLocator(b->listKind & 3, 1, 0)));
        uint32_t blocks = 0, count = 0, used = 0;
        b->AddStatistics(blocks, count, used);
        EXPECT_EQ(count + used, 0u);
        // Zero must cope with a null data pointer and must not invent free slots for a block that
        // has none.
        b->Zero();
        EXPECT_EQ(b->FreeSlots(), 0u);
    }
}

TEST(ExtentListBlockTest, ZeroFreesABlockThatGrewWithAFillPattern) {
    Block data;
    // With each byte 0xFF, the first word of each slot is nonzero, so the whole block counts as
    // used until Zero clears it and brings the free count back to 64.
    data.fill(0xFF);
    ExtentListBlock b(6, data.data(), ExtentKinds::SmallList);
    EXPECT_EQ(b.FreeSlots(), 0u);
    uint64_t locator = 0;
    b.StoreExtents(locator, SpacedRuns(2));
    EXPECT_EQ(locator, 0u);
    b.Zero();
    EXPECT_EQ(data, Block{});
    EXPECT_EQ(b.dirty, 1);
    EXPECT_EQ(b.FreeSlots(), 64u);
    b.StoreExtents(locator, SpacedRuns(2));
    EXPECT_EQ(locator, MakeExtentLocator(ExtentKinds::SmallList, 6, 0));
}

TEST(ExtentListBlockTest, ConcurrentStoresTakeDistinctSlots) {
    Block data{};
    ExtentListBlock b(4, data.data(), ExtentKinds::SmallList);
    constexpr int kThreads = 8;
    // One result list per thread, sized before the threads start. Each thread appends only to its
    // own list, so the test needs no lock and any clash must come from the block.
    std::vector<std::vector<uint64_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes t while the threads run.
        threads.emplace_back([&b, &got, t] {
            for (int i = 0; i < 10; ++i) {  // 80 attempts for 64 slots
                uint64_t locator = 0;
                // The base encodes who stored the list: thread 3 in round 7 starts at 37001000.
                // Dividing by 1000000 gives 37 and by 10 gives 3, which is how the check below
                // recognises the owner.
                b.StoreExtents(locator,
                               SpacedRuns(1 + (i + t) % 8, 1000000ULL * (t * 10 + i) + 1000));
                if (locator) got[t].push_back(locator);
            }
        });
    }
    for (auto& th : threads) th.join();
    std::vector<bool> seen(64, false);
    size_t total = 0;
    for (int t = 0; t < kThreads; ++t) {
        for (uint64_t locator : got[t]) {
            // In a locator the count field holds the slot number, so ExtentCount returns the slot
            // here and not a length.
            uint32_t slot = ExtentCount(locator);
            ASSERT_LT(slot, 64u);
            EXPECT_FALSE(seen[slot]) << "slot " << slot << " handed out twice";
            seen[slot] = true;
            std::vector<Extent> runs;
            ASSERT_TRUE(b.GetExtents(locator, runs));
            EXPECT_EQ(ExtentFirst(runs[0]) / 1000000 / 10, static_cast<uint64_t>(t))
                << "runs of another thread";
            ++total;
        }
    }
    // With 80 attempts for 64 slots, the total is reached only if the block fills completely and
    // the other 16 attempts are refused.
    EXPECT_EQ(total, 64u);
    EXPECT_EQ(b.FreeSlots(), 0u);
}

// ---- extent managers saving and loading their runs through list blocks ----

namespace {

// Three extent lists over in-memory objects, with the allocator callbacks a pod's space
// manager installs: a list goes to the smallest kind whose slot holds it.
class ListStore {
public:
    // With reopenFrom set, the new store gets copies of the old one's stored bytes and builds its
    // blocks from those. Seeding has to come before LoadBlocks, which would otherwise find nothing
    // to load.
    explicit ListStore(ListStore* reopenFrom = nullptr) {
        for (uint32_t kind = 1; kind <= 3; ++kind) {
            owners_[kind] = std::make_unique<MemoryBlockOwner>(
                [kind](MemoryBlockOwner&, uint32_t index, uint8_t* data,
                       bool) -> std::unique_ptr<Vorlet::VorletBlock> {
                    return std::make_unique<ExtentListBlock>(index, data, kind);
                });
            if (reopenFrom) {
                MemoryBlockOwner& old = *reopenFrom->owners_[kind];
                for (uint32_t i = 1; i <= old.ContentBlocks(); ++i)
                    owners_[kind]->SeedBlock(old.Content(i));
                owners_[kind]->LoadBlocks(-1);
            }
        }
    }

    // The callbacks are static and cast the context back to a ListStore, so it has to be this
    // object, and the store must outlive the loads and saves made through the allocator.
    void Install(BlockAllocator& allocator) {
        allocator.context = this;
        allocator.InstallLoadExtents(&ListStore::LoadCallback);
        allocator.InstallSaveExtents(&ListStore::SaveCallback);
    }

    // Finds the block a locator names. Block indexes count from 1, so index 1 is list entry 0 and
    // index 0 is invalid. Returns null for a kind 0 word, which is a run and not a locator, and
    // for an index past the end of the list.
    ExtentListBlock* BlockFor(uint64_t locator) {
        uint32_t kind = ExtentKind(locator);
        if (kind == 0) return nullptr;
        auto& list = owners_[kind]->BlockList();
        uint64_t index = ExtentFirst(locator);
        if (index == 0 || index > list.size()) return nullptr;
        return static_cast<ExtentListBlock*>(list[index - 1].get());
    }

    size_t Blocks(uint32_t kind) { return owners_[kind]->BlockList().size(); }
    uint64_t poolBlocks = 0;
    int saves = 0;

private:
    // Offers the runs to each block in turn and takes the first that returns a locator. If none
    // does, blocks are added and the search runs once more. A second failure gives 0, so runs that
    // no slot can accept do not grow the list forever.
    uint64_t Allocate(uint32_t kind, const std::vector<Extent>& runs) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            for (const std::unique_ptr<Vorlet::VorletBlock>& block : owners_[kind]->BlockList()) {
                uint64_t locator = 0;
                static_cast<ExtentListBlock*>(block.get())->StoreExtents(locator, runs);
                if (locator) return locator;
            }
            owners_[kind]->AddBlocks(2, 0);
        }
        return 0;
    }

    static bool LoadCallback(ExtentManager* m, void* context) {
        auto* self = static_cast<ListStore*>(context);
        ExtentListBlock* block = self->BlockFor(*m->extentWord);
        if (!block || !block->GetExtents(*m->extentWord, m->extents, self->poolBlocks))
            return false;
        // The runs in memory now equal the stored ones, so there is nothing to save.
        m->changed = false;
        return true;
    }

    static bool SaveCallback(ExtentManager* m, void* context) {
        auto* self = static_cast<ListStore*>(context);
        ++self->saves;
        size_t n = m->extents.size();
        // The limits are the slot capacities: 8 runs still go to kind 1, 9 to 64 go to kind 2, and
        // 65 or more to kind 3.
        uint32_t kind = n <= 8 ? 1 : (n <= 64 ? 2 : 3);
        uint64_t old = *m->extentWord;
        // While the kind stays the same the slot is rewritten in place. The locator does not
        // change, so neither the word nor its dirty flag is touched.
        if (ExtentKind(old) == kind && self->BlockFor(old)->SetExtents(old, m->extents))
            return true;
        // Only a list locator owns a slot. A kind 0 word has nothing to give back.
        if (ExtentKind(old) != 0) self->BlockFor(old)->FreeEntry(old);
        uint64_t locator = self->Allocate(kind, m->extents);
        if (!locator) return false;
        *m->extentWord = locator;
        *m->dirtyFlag = 1;
        return true;
    }

    // Indexed by kind; entry 0 stays null, which is why BlockFor turns kind 0 away before
    // indexing.
    std::unique_ptr<MemoryBlockOwner> owners_[4];
};

// What a stream leaves behind after a save: the word and flag its descriptor would hold, along
// with the runs and block total that a later load must reproduce.
struct SavedStream {
    uint64_t word = 0;
    uint8_t dirty = 0;
    std::vector<Extent> runs;
    uint32_t total = 0;
};

}  // namespace

class ExtentListRoundTripTest : public ::testing::Test {
protected:
    // The device has to be large enough for the longest accepted list in these tests, whose last
    // run ends at 2^32 - 1. The store checks runs against the same block count.
    ExtentListRoundTripTest() : device(1ULL << 34) { store.poolBlocks = device.blockCount; }

    // A stream appended run by run, then saved the way a stream's flush saves it.
    SavedStream Save(const std::vector<Extent>& appended) {
        SavedStream s;
        ExtentManager m(1, 0, 0, &device, &allocator);
        // Load comes first because it gives the manager the word and the flag that Save later
        // writes through.
        m.Load(&s.word, &s.dirty);
        for (Extent run : appended) EXPECT_TRUE(m.Append(run));
        m.Save();
        s.runs = m.extents;
        s.total = m.totalBlocks;
        return s;
    }

    BlockDevice device;
    BlockAllocator allocator;
    ListStore store;
};

TEST_F(ExtentListRoundTripTest, ManyStreamsAcrossSeveralBlocksReloadExactly) {
    store.Install(allocator);
    // Run counts that hit every slot size and its edges; merging runs are mixed in.
    const size_t counts[] = {2, 3, 8, 9, 17, 64, 65, 200, 511, 512};
    std::vector<SavedStream> saved;
    uint64_t next = 100;
    // A fixed seed makes each run of the test build the same lists.
    uint32_t seed = 7;
    for (int round = 0; round < 30; ++round) {
        for (size_t n : counts) {
            std::vector<Extent> appended;
            size_t runs = 0;
            while (runs < n) {
                seed = seed * 1103515245u + 12345u;
                uint32_t blocks = 1 + (seed >> 16) % 300;
                // About one append in four starts right where the last one ended and must merge,
                // so it is not counted as a run. The first append of a stream has nothing to
                // touch.
                bool touches = !appended.empty() && (seed >> 8) % 4 == 0;
                if (!touches) {
                    next += 1 + (seed >> 20) % 50;  // a gap: a new run
                    ++runs;
                }
                appended.push_back(MakeExtent(next, blocks));
                next += blocks;
            }
            saved.push_back(Save(appended));
            ASSERT_EQ(saved.back().runs.size(), n) << "touching runs merge into the last one";
            ASSERT_NE(ExtentKind(saved.back().word), 0u);
        }
    }
    // Each round saves three small lists (2, 3 and 8 runs), three medium ones (9, 17 and 64) and
    // four large ones (65 to 512). Over 30 rounds that is 90, 90 and 120 lists.
    EXPECT_EQ(store.Blocks(1), 2u);    // 90 small lists in 64-slot blocks
    EXPECT_EQ(store.Blocks(2), 12u);   // 90 medium lists in 8-slot blocks
    EXPECT_EQ(store.Blocks(3), 120u);  // one large list per block

    // Reopened from the stored bytes: every stream finds its runs again.
    ListStore reopened(&store);
    reopened.poolBlocks = device.blockCount;
    BlockAllocator again;
    reopened.Install(again);
    for (size_t i = 0; i < saved.size(); ++i) {
        SavedStream& s = saved[i];
        // The manager works on copies of the word and flag, so the checks below can show that
        // loading changes neither.
        uint64_t word = s.word;
        uint8_t dirty = 0;
        ExtentManager m(1, 0, 0, &device, &again);
        ASSERT_TRUE(m.Load(&word, &dirty)) << i;
        EXPECT_EQ(m.extents, s.runs) << i;
        EXPECT_EQ(m.totalBlocks, s.total) << i;
        EXPECT_EQ(word, s.word);
        EXPECT_EQ(dirty, 0);
        // The last stream block maps to the last block of the last run.
        uint64_t pool = 0;
        uint32_t left = 0;
        // The second result counts the blocks left in the run from the located one on, itself
        // included, so it is 1 at the very end.
        ASSERT_TRUE(m.Locate(s.total - 1, &pool, &left));
        EXPECT_EQ(pool, ExtentFirst(s.runs.back()) + ExtentCount(s.runs.back()) - 1);
        EXPECT_EQ(left, 1u);
    }
    // AddStatistics adds to the values passed in, so the totals build up over the blocks of the
    // small kind.
    uint32_t blocks = 0, runs = 0, used = 0;
    for (uint32_t b = 1; b <= reopened.Blocks(1); ++b) {
        reopened.BlockFor(MakeExtentLocator(1, b, 0))->AddStatistics(blocks, runs, used);
    }
    EXPECT_EQ(used, 30u * 3);
    EXPECT_EQ(runs, 30u * (2 + 3 + 8));
}

TEST_F(ExtentListRoundTripTest, GrowingListsMoveToLargerSlotsAndFreeTheOldOnes) {
    store.Install(allocator);
    uint64_t word = 0;
    uint8_t dirty = 0;
    ExtentManager m(1, 0, 0, &device, &allocator);
    m.Load(&word, &dirty);
    // The eight runs fill a small slot exactly. The last one covers 1070 to 1074, so the next
    // append at 1075 extends it to ten blocks.
    for (uint64_t i = 0; i < 8; ++i) m.Append(MakeExtent(1000 + i * 10, 5));
    m.Save();
    uint64_t small = word;
    ASSERT_EQ(ExtentKind(small), 1u);
    m.Append(MakeExtent(1075, 5));  // touches the eighth run: still eight runs
    m.Save();
    EXPECT_EQ(word, small) << "rewritten in place";
    m.Append(MakeExtent(5000, 1));
    m.Save();
    ASSERT_EQ(ExtentKind(word), 2u);
    std::vector<Extent> runs;
    EXPECT_FALSE(store.BlockFor(small)->GetExtents(small, runs)) << "the small slot was freed";
    EXPECT_EQ(store.BlockFor(small)->FreeSlots(), 64u);
    ASSERT_TRUE(store.BlockFor(word)->GetExtents(word, runs));
    EXPECT_EQ(runs.size(), 9u);
    EXPECT_EQ(ExtentCount(runs[7]), 10u);
}

TEST_F(ExtentListRoundTripTest, ARunThatWouldOverflowItsCountIsStoredApart) {
    store.Install(allocator);
    // The second run starts where the first ends, but merged they would have kExtentMaxCount + 5
    // blocks, more than the count field can hold. The first run starts at block 0 and is still a
    // nonzero word because of its count.
    SavedStream s = Save({MakeExtent(0, kExtentMaxCount - 5), MakeExtent(kExtentMaxCount - 5, 10)});
    ASSERT_EQ(s.runs.size(), 2u);
    ASSERT_EQ(ExtentKind(s.word), 1u);
    uint64_t word = s.word;
    ExtentManager m(1, 0, 0, &device, &allocator);
    ASSERT_TRUE(m.Load(&word, &s.dirty));
    EXPECT_EQ(m.extents, (std::vector<Extent>{MakeExtent(0, kExtentMaxCount - 5),
                                              MakeExtent(kExtentMaxCount - 5, 10)}));
    EXPECT_EQ(m.totalBlocks, kExtentMaxCount + 5);
}

TEST_F(ExtentListRoundTripTest, ADamagedSlotFailsTheOpenAndKeepsTheLocator) {
    store.Install(allocator);
    SavedStream s = Save(SpacedRuns(5));
    ExtentListBlock* block = store.BlockFor(s.word);
    ASSERT_NE(block, nullptr);
    uint32_t slot = ExtentCount(s.word);
    // Changes the third word of the slot, a run of 3 blocks at 3000, so that its low bits read as
    // kind 2. The two good runs before it must not be loaded either.
    StoreU64(block->data, slot * 64 + 2 * 8, SpacedRuns(5)[2] | 2);  // a flipped kind bit

    uint64_t word = s.word;
    uint8_t dirty = 0;
    ExtentManager m(1, 0, 0, &device, &allocator);
    EXPECT_FALSE(m.Load(&word, &dirty));
    EXPECT_TRUE(m.extents.empty());
    EXPECT_EQ(m.totalBlocks, 0u);
    EXPECT_TRUE(m.Append(MakeExtent(900, 3)));  // a caller that goes on regardless
    EXPECT_EQ(word, s.word) << "the locator is never overwritten";
    EXPECT_EQ(dirty, 0);

    // Through the pool manager: no stream, and no fresh blocks behind the locator.
    BlockAllocator pools(1000, 0);
    pools.total = device.blockCount;
    store.Install(pools);
    BlockStreams::PoolStreamManager manager(&device, &pools);
    StreamDescriptor d;
    d.id = 5;
    // Matches the list, 5 + 4 + 3 + 2 + 1 blocks, so the damaged slot is the only thing that can
    // stop the open.
    d.blockCount = 15;
    d.extentWord = &word;
    d.dirtyFlag = &dirty;
    EXPECT_EQ(manager.CreateStream(&d), nullptr);
    EXPECT_EQ(word, s.word);
    EXPECT_EQ(pools.next, 1000u) << "nothing allocated";

    // A stream with a zero word of its own opens normally, which lets the test reach AttachExtents
    // with the damaged locator.
    StreamDescriptor empty;
    empty.id = 6;
    empty.blockCount = 15;
    uint64_t none = 0;
    empty.extentWord = &none;
    std::unique_ptr<BlockStreams::BlockStream> stream(manager.CreateStream(&empty));
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->AttachExtents(&word, &dirty));
    EXPECT_EQ(word, s.word);
    EXPECT_EQ(dirty, 0);

    // Runs beyond the pool are as damaged as bad words, also when the callback that
    // read them did not know the pool's size.
    store.poolBlocks = 0;
    // This run ends one block past the device, and the store no longer checks it, so the manager's
    // own check has to refuse it. Moved down by one block it ends exactly at the limit and loads,
    // giving 5 + 2 blocks.
    block->SetExtents(s.word, {MakeExtent(10, 5), MakeExtent(device.blockCount - 1, 2)});
    EXPECT_FALSE(m.Load(&word, &dirty));
    block->SetExtents(s.word, {MakeExtent(10, 5), MakeExtent(device.blockCount - 2, 2)});
    EXPECT_TRUE(m.Load(&word, &dirty));
    EXPECT_EQ(m.totalBlocks, 7u);
}

TEST_F(ExtentListRoundTripTest, AListOfMoreBlocksThanAStreamCanNumberIsDamaged) {
    store.Install(allocator);
    // 65 runs are the fewest that get a large slot. Its room for 512 runs lets the longer lists
    // below be written in place under the same locator.
    SavedStream s = Save(SpacedRuns(65));
    ASSERT_EQ(ExtentKind(s.word), 3u);
    // Builds runs of the greatest length with a one-block gap between them. The 1ULL keeps the
    // product in 64 bits, since run 256 starts at 2^32.
    auto hugeRuns = [](size_t n) {
        std::vector<Extent> runs;
        for (uint64_t i = 0; i < n; ++i)
            runs.push_back(MakeExtent(i * (kExtentMaxCount + 1ULL), kExtentMaxCount));
        return runs;
    };
    uint64_t word = s.word;
    uint8_t dirty = 0;
    ExtentManager m(1, 0, 0, &device, &allocator);
    ASSERT_TRUE(store.BlockFor(s.word)->SetExtents(s.word, hugeRuns(256)));  // 2^32 - 256 blocks
    ASSERT_TRUE(m.Load(&word, &dirty));
    EXPECT_EQ(m.totalBlocks, 256u * kExtentMaxCount);
    // One more run brings the sum to 2^32 + 16776959, which a 32-bit total would wrap to 16776959,
    // so the load must fail and leave the total at zero.
    ASSERT_TRUE(store.BlockFor(s.word)->SetExtents(s.word, hugeRuns(257)));
    EXPECT_FALSE(m.Load(&word, &dirty));
    EXPECT_EQ(m.totalBlocks, 0u);
}

}  // namespace
}  // namespace ExtentListBlockTestFile
