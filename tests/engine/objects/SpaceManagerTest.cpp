/*
 * Checks the space manager's bookkeeping: which blocks it hands out, what it keeps in reserve
 * behind a stream, and where it files the run lists of fragmented streams. Most tests run it over
 * bitmaps and lists kept in memory, asking for runs and then comparing the bit counts, slot counts
 * and integrity report with what the calls should have left. The later ones install the manager in
 * a pod, so that real file objects grow through it and are reopened from their stored entries. One
 * balance underlies them: free bits, reserved bits and blocks in use add up to the capacity, and a
 * run given back must restore it.
 */
#include "engine/objects/SpaceManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/objects/BitmapVorlet.h"
#include "engine/objects/ExtentListVorlet.h"
#include "engine/objects/TestPod.h"
#include "engine/storage/BlockStream.h"
#include "engine/storage/ExtentManager.h"
#include "engine/values/WorkQueue.h"

namespace SpaceManagerTestFile {
namespace {

using namespace Vorlet;

namespace {

// Builds a bitmap that lives in memory only, with each bit starting as initial: 1 suits a free
// map, where a set bit means a free block, and 0 suits the reserved and disposable maps, which
// start empty.
std::unique_ptr<BitmapVorlet> NewBitmap(uint64_t bits, uint32_t initial) {
    VorletSpec spec;
    spec.vorletClass = VorletClasses::System;
    spec.type = 0x0002;
    spec.subtype = UtilitySubtypes::Bitmap;
    spec.bitCount = bits;
    spec.initialBit = initial;
    return std::make_unique<BitmapVorlet>(spec);
}

// The kind picks the slot size: 1 is the small list, 2 the medium and 3 the large one, the order
// in which Space hands them to the manager.
std::unique_ptr<ExtentListVorlet> NewList(uint32_t kind) {
    VorletSpec spec;
    spec.vorletClass = VorletClasses::System;
    spec.type = 0x0002;
    spec.subtype = UtilitySubtypes::ExtentList;
    spec.extentListKind = kind;
    return std::make_unique<ExtentListVorlet>(spec);
}

// AddStatistics adds to its three counters instead of setting them, so they must start at zero;
// only the used slots matter here.
uint32_t UsedSlots(ExtentListVorlet& list) {
    uint32_t blocks = 0, runs = 0, used = 0;
    list.AddStatistics(blocks, runs, used);
    return used;
}

// A pod's space layer over memory bitmaps; blocks 0-9 are never free.
struct Space {
    // Without lists the three list pointers stay null and the manager gets only the bitmaps. The
    // first ten bits are cleared before the manager is made, so block 10 is the first it can hand
    // out.
    explicit Space(uint64_t capacity, bool withLists = true)
        : freeMap(NewBitmap(capacity, 1)), reserved(NewBitmap(capacity, 0)), disposable(NewBitmap(capacity, 0)) {
        freeMap->Bits()->ClearRange(0, 10);
        if (withLists) {
            small = NewList(1);
            medium = NewList(2);
            large = NewList(3);
        }
        manager = std::make_unique<SpaceManager>(capacity, freeMap.get(), reserved.get(), disposable.get(),
                                                 small.get(), medium.get(), large.get());
    }
    // The manager holds plain pointers to the maps and lists. It is declared last, so it is
    // destroyed first, while the objects it points to still exist; keep that order.
    std::unique_ptr<BitmapVorlet> freeMap, reserved, disposable;
    std::unique_ptr<ExtentListVorlet> small, medium, large;
    std::unique_ptr<SpaceManager> manager;
};

TEST(BitmapVorletTest, NewBitmapLayout) {
    auto b = NewBitmap(100000, 1);
    // A block holds 32768 bits, so 100000 bits need four blocks, rounded up from 3.05, and the
    // header block makes five.
    EXPECT_EQ(b->GetSizeInBlocks(), (100000u + 32767) / 32768 + 1);
    EXPECT_EQ(b->BitCount(), 100000u);
    EXPECT_EQ(b->SetCount(), 100000u);
    EXPECT_EQ(b->Header()->U64(HeaderOffsets::BitCount), 100000u);
    EXPECT_EQ(b->Header()->U16(HeaderOffsets::SegmentSize), 128);
    EXPECT_EQ(b->Header()->U8(HeaderOffsets::InitialBit), 1);
    // The info word of the entry carries the bit count in its low bits and has its top bit set.
    EXPECT_EQ(b->Entry().info, (1ULL << 63) | 100000u);
    IntegrityReport report;
    // The caller passes the size it expects in the report, and the check compares the bitmap with
    // it, so a count that is off by one must fail even though the bitmap itself is unchanged.
    report.expectedCount = 100000;
    EXPECT_TRUE(b->CheckIntegrity(&report)) << report.text;
    report.expectedCount = 99999;
    EXPECT_FALSE(b->CheckIntegrity(&report));
}

TEST(ExtentListVorletTest, LayoutPerKind) {
    struct Case {
        uint32_t kind, slotSize, slotsPerBlock, runsPerSlot;
    };
    // Slot size times slots per block is 4096 for each kind, and a run takes 8 bytes: a small slot
    // of 64 bytes has room for 8 runs, a medium one of 512 bytes for 64, a large one of 4096 bytes
    // for 512.
    for (Case c : {Case{1, 64, 64, 8}, Case{2, 512, 8, 64}, Case{3, 4096, 1, 512}}) {
        auto list = NewList(c.kind);
        EXPECT_EQ(list->GetSizeInBlocks(), kExtentListInitialBlocks);
        EXPECT_EQ(list->Stream()->GrowthReserve(), kExtentListReserveBlocks);
        EXPECT_EQ(list->Header()->U8(HeaderOffsets::ExtentListKind), c.kind);
        // The block list leaves out the header block, so its entry 0 is the block that a locator
        // calls 1.
        ASSERT_EQ(list->BlockList().size(), 500u);
        auto* block = static_cast<ExtentListBlock*>(list->BlockList()[0].get());
        EXPECT_EQ(block->slotSize, c.slotSize);
        EXPECT_EQ(block->slotsPerBlock, c.slotsPerBlock);
        EXPECT_EQ(block->runsPerSlot, c.runsPerSlot);
        // The first entry goes to the first slot of the first block after the header. The kind
        // sits in the bits below the block index, so for the medium list the locator is 1 * 4 + 2
        // = 6.
        uint64_t locator = list->AllocateEntry({MakeExtent(100, 5), MakeExtent(200, 7)});
        EXPECT_EQ(ExtentKind(locator), c.kind);
        EXPECT_EQ(ExtentFirst(locator), 1u);  // list block index in bits 2-39
        EXPECT_EQ(ExtentCount(locator), 0u);  // slot in bits 40-63
        std::vector<Extent> runs;
        ASSERT_TRUE(list->GetExtents(locator, runs));
        EXPECT_EQ(runs.size(), 2u);
        ASSERT_TRUE(list->FreeEntry(locator));
        EXPECT_FALSE(list->GetExtents(locator, runs));  // a free slot
        // A block index far past the end of the list must be refused, not read.
        EXPECT_FALSE(list->GetExtents(MakeExtentLocator(c.kind, 9999, 0), runs));
    }
}

TEST(ExtentListVorletTest, FullListGrowsBy500Blocks) {
    auto list = NewList(3);  // one slot per block
    // With one slot per block, 500 entries fill blocks 1 to 500. The next entry finds no free
    // slot, makes the list grow, and lands in the first new block, 501. A locator of 0 means that
    // no slot was given.
    for (int i = 0; i < 500; ++i) ASSERT_NE(list->AllocateEntry({MakeExtent(10 + i, 1)}), 0u);
    uint64_t locator = list->AllocateEntry({MakeExtent(9000, 1)});
    ASSERT_NE(locator, 0u);
    EXPECT_EQ(list->GetSizeInBlocks(), kExtentListInitialBlocks + kExtentListGrowBlocks);
    EXPECT_EQ(ExtentFirst(locator), 501u);
    EXPECT_EQ(UsedSlots(*list), 501u);
    // A large slot has room for 512 runs, but one place goes to the end marker, so 511 is the most
    // it takes.
    std::vector<Extent> tooMany(512, MakeExtent(10, 1));
    EXPECT_EQ(list->AllocateEntry(tooMany), 0u);  // no end marker would fit
}

TEST(SpaceManagerTest, GrowthUsesTheReserveBehindTheStream) {
    Space s(100000);
    std::vector<Extent> out;
    // A last run of 0 means the stream has no blocks yet. Blocks 10 to 29 go to the stream and 30
    // to 39 are set aside behind it, so 30 bits leave the free map but only 20 blocks are handed
    // out.
    ASSERT_TRUE(s.manager->Allocate(20, out, 0, 10));
    ASSERT_EQ(out.size(), 1u);
    uint64_t first = ExtentFirst(out[0]);
    EXPECT_EQ(first, 10u);
    EXPECT_EQ(s.reserved->SetCount(), 10u);
    EXPECT_EQ(s.freeMap->SetCount(), 100000u - 10 - 30);
    // Copied first because Allocate refills out. Given the run 10 to 29, the manager continues at
    // block 30, inside the reserve. The free count stays at 99960, since the growth comes wholly
    // from blocks that had already left the free map.
    Extent last = out[0];
    ASSERT_TRUE(s.manager->Allocate(10, out, last, 0));
    EXPECT_EQ(out[0], MakeExtent(30, 10));
    EXPECT_EQ(s.reserved->SetCount(), 0u);
    EXPECT_EQ(s.freeMap->SetCount(), 100000u - 40);
}

TEST(SpaceManagerTest, LastBlocksAreHandedOutWithoutReserve) {
    Space s(1000);
    std::vector<Extent> out;
    // Of the 990 free blocks, 980 go here and 10 remain. The next request needs all 10 and asks
    // for a reserve of 50 as well: the reserve is given up so that the request still succeeds.
    // After that even one block is refused, and out comes back empty.
    ASSERT_TRUE(s.manager->Allocate(980, out, 0, 0));
    ASSERT_TRUE(s.manager->Allocate(10, out, 0, 50));
    EXPECT_EQ(s.reserved->SetCount(), 0u);
    EXPECT_EQ(s.freeMap->SetCount(), 0u);
    EXPECT_FALSE(s.manager->Allocate(1, out, 0, 0));
    EXPECT_TRUE(out.empty());
}

TEST(SpaceManagerTest, FallsBackToDisposableThenReserved) {
    Space s(1000);
    std::vector<Extent> out;
    // Free space only in pieces of 5.
    for (uint64_t b = 10; b < 1000; b += 10) s.freeMap->Bits()->ClearRange(b, 5);
    // No free piece is longer than 5, so a request for 20 must be met from the disposable map, and
    // the one for 25, too long for the disposable run as well, from the reserved map. The request
    // for 40 fails although hundreds of blocks are free in pieces of 5: the manager does not put
    // it together from several runs.
    s.disposable->Bits()->SetRange(600, 20);
    ASSERT_TRUE(s.manager->Allocate(20, out, 0, 0));
    EXPECT_EQ(out[0], MakeExtent(600, 20));
    s.reserved->Bits()->SetRange(700, 30);
    ASSERT_TRUE(s.manager->Allocate(25, out, 0, 0));
    EXPECT_EQ(ExtentFirst(out[0]), 700u);
    EXPECT_FALSE(s.manager->Allocate(40, out, 0, 0));
}

TEST(SpaceManagerTest, SavedRunListsMoveBetweenListsAndFreeTheirSlots) {
    Space s(100000);
    BlockStreams::ExtentManager em(77, 0, 0, nullptr, nullptr);
    uint64_t word = 0;
    uint8_t dirty = 0;
    em.extentWord = &word;
    em.dirtyFlag = &dirty;
    std::vector<Extent> runs;
    // Each round takes 3 blocks and then a single one that is never given back, so the runs start
    // at 10, 14, 18 and so on up to 38 and cannot merge into one.
    for (int i = 0; i < 8; ++i) {
        std::vector<Extent> out;
        ASSERT_TRUE(s.manager->Allocate(3, out, 0, 0));
        runs.push_back(out[0]);
        std::vector<Extent> gap;
        ASSERT_TRUE(s.manager->Allocate(1, gap, 0, 0));  // keeps the runs apart
    }
    em.extents = runs;
    // Saving files the runs in a slot, writes the locator through extentWord and sets the flag
    // behind dirtyFlag, which tells the owner that its word has changed. Eight runs still go to
    // the small list; the ninth, added below, needs the medium one.
    ASSERT_TRUE(SpaceManager::SaveExtentsCallback(&em, s.manager.get()));
    EXPECT_EQ(ExtentKind(word), ExtentKinds::SmallList);
    EXPECT_EQ(dirty, 1);
    EXPECT_EQ(UsedSlots(*s.small), 1u);
    std::vector<Extent> out;
    ASSERT_TRUE(s.manager->Allocate(2, out, 0, 0));
    em.extents.push_back(out[0]);
    ASSERT_TRUE(SpaceManager::SaveExtentsCallback(&em, s.manager.get()));
    EXPECT_EQ(ExtentKind(word), ExtentKinds::MediumList);
    // Moving to a larger list must release the old slot, or each move would leave a used slot that
    // no word names.
    EXPECT_EQ(UsedSlots(*s.small), 0u);
    EXPECT_EQ(UsedSlots(*s.medium), 1u);

    // A second extent manager that shares nothing but the word must get the same runs in the same
    // order.
    BlockStreams::ExtentManager loaded(77, 0, 0, nullptr, nullptr);
    loaded.extentWord = &word;
    ASSERT_TRUE(SpaceManager::LoadExtentsCallback(&loaded, s.manager.get()));
    EXPECT_EQ(loaded.extents, em.extents);

    // Freeing through the word returns the 8 runs of 3 blocks and the one of 2, 26 in all. The
    // single blocks between them belong to nobody's list and stay taken.
    uint64_t before = s.freeMap->SetCount();
    ASSERT_TRUE(s.manager->FreeExtents(&word));
    EXPECT_EQ(s.freeMap->SetCount(), before + 8 * 3 + 2);
    EXPECT_EQ(UsedSlots(*s.medium), 0u);  // the slot goes back too
    EXPECT_FALSE(SpaceManager::LoadExtentsCallback(&loaded, s.manager.get()));
}

TEST(SpaceManagerTest, DamagedWordsFreeNothing) {
    Space s(1000);
    uint64_t before = s.freeMap->SetCount();
    // The first word is a run from 990 to 1009 that crosses the end at 1000, the second names a
    // small slot that was never allocated, the third a place past the end of the medium list. Each
    // must be refused before a bit is set.
    for (uint64_t word : {MakeExtent(990, 20), MakeExtentLocator(1, 3, 5), MakeExtentLocator(2, 9999, 0)}) {
        EXPECT_FALSE(s.manager->FreeExtents(&word));
    }
    EXPECT_EQ(s.freeMap->SetCount(), before);
    // A zero word stands for a stream without blocks, so freeing it succeeds and has nothing to
    // do.
    uint64_t zero = 0;
    EXPECT_TRUE(s.manager->FreeExtents(&zero));
}

TEST(SpaceManagerTest, IntegrityCheckNamesTheDamagedObject) {
    Space s(5000);
    IntegrityReport ok;
    EXPECT_TRUE(s.manager->CheckIntegrity(&ok)) << ok.text;
    EXPECT_EQ(ok.expectedCount, 0u);  // restored
    // The medium list now claims to be of the small kind. The report must give both the detail and
    // the name of the object it was found in.
    s.medium->Header()->SetU8(HeaderOffsets::ExtentListKind, 1);
    IntegrityReport bad;
    EXPECT_FALSE(s.manager->CheckIntegrity(&bad));
    EXPECT_NE(bad.text.find("Header extent type does not match."), std::string::npos);
    EXPECT_NE(bad.text.find("Medium Extent List has errors."), std::string::npos);
    // The free map has 5000 bits and this manager expects 4000, so the map is reported even though
    // it is sound in itself. With no free map at all, below, the check reports that instead of
    // reading through the null pointer.
    SpaceManager wrongCapacity(4000, s.freeMap.get());
    IntegrityReport sized;
    EXPECT_FALSE(wrongCapacity.CheckIntegrity(&sized));
    EXPECT_NE(sized.text.find("Free Bitmap has errors."), std::string::npos);
    SpaceManager none(4000, nullptr);
    IntegrityReport missing;
    EXPECT_FALSE(none.CheckIntegrity(&missing));
    EXPECT_NE(missing.text.find("Free Bitmap is NULL."), std::string::npos);
}

// 100k random allocations and frees, some growing earlier streams into their reserve.
TEST(SpaceManagerTest, AccountingHoldsOverARandomMix) {
    constexpr uint64_t kCapacity = 400000;
    Space s(kCapacity);
    std::mt19937_64 rng(7);
    // A second record of the blocks in use, kept apart from the manager's maps, so that a block
    // handed out twice shows at once. Blocks 0 to 9 count as owned from the start, which is why
    // used begins at 10.
    std::vector<uint8_t> owner(kCapacity, 0);
    for (int b = 0; b < 10; ++b) owner[b] = 1;
    struct Stream {
        std::vector<Extent> runs;
    };
    std::vector<Stream> live;
    uint64_t used = 10;
    // A failed ASSERT inside this lambda leaves only the lambda, so the main loop has to look at
    // HasFatalFailure after each step to stop.
    auto take = [&](const std::vector<Extent>& out) {
        for (Extent run : out) {
            for (uint64_t b = ExtentFirst(run); b < ExtentFirst(run) + ExtentCount(run); ++b) {
                ASSERT_EQ(owner[b], 0) << "block " << b << " handed out twice";
                owner[b] = 1;
            }
            used += ExtentCount(run);
        }
    };
    for (int i = 0; i < 100000; ++i) {
        uint32_t n = 1 + static_cast<uint32_t>(rng() % 64);
        int action = static_cast<int>(rng() % 3);
        std::vector<Extent> out;
        // Action 0 grows a live stream behind its last run, 1 deletes a stream, and 2 starts a new
        // one, as do the others while nothing is live. When Allocate fails, the step changes
        // nothing.
        if (action == 0 && !live.empty()) {
            Stream& st = live[rng() % live.size()];
            if (s.manager->Allocate(n, out, st.runs.back(), 16)) {
                take(out);
                st.runs.push_back(out[0]);
            }
        } else if (action == 1 && !live.empty()) {
            size_t k = rng() % live.size();
            for (Extent run : live[k].runs) {
                // The run is read again after it is freed, to clear its owners and lower used, so
                // this relies on FreeExtents leaving the word of a single run as it was.
                ASSERT_TRUE(s.manager->FreeExtents(&run));
                for (uint64_t b = ExtentFirst(run); b < ExtentFirst(run) + ExtentCount(run); ++b) owner[b] = 0;
                used -= ExtentCount(run);
            }
            live[k] = std::move(live.back());
            live.pop_back();
        } else if (s.manager->Allocate(n, out, 0, 16)) {
            take(out);
            live.push_back({out});
        }
        if (HasFatalFailure()) return;
        // Checked after each step, so a block that is lost or counted twice is pinned to the call
        // that did it, not found at the end.
        ASSERT_EQ(s.freeMap->SetCount() + s.reserved->SetCount() + used, kCapacity) << "step " << i;
    }
    // The sums could agree while single bits are wrong, so each block is compared too: its free
    // bit is set exactly when nobody owns it and it is not reserved.
    for (uint64_t b = 0; b < kCapacity; ++b) {
        ASSERT_EQ(s.freeMap->Bits()->IsBitSet(b), owner[b] == 0 && !s.reserved->Bits()->IsBitSet(b)) << b;
    }
    IntegrityReport report;
    EXPECT_TRUE(s.manager->CheckIntegrity(&report)) << report.text;
}

}  // namespace

namespace {

// Two file objects, 0x61 and 0x62, filed in the pod's table.
std::pair<ObjectTableEntry, ObjectTableEntry> FileTwo(TestPod& pod) {
    ObjectTableEntry a, b;
    a.id = 0x61;
    b.id = 0x62;
    a.type = b.type = 0x1000;
    pod.File(a);
    pod.File(b);
    return {a, b};
}

// Two files grown in turns through the pod's allocator get interleaved runs; the run
// list goes to a list slot and the reopened file finds its content through it.
TEST(SpaceManagerTest, FragmentedStreamsReopenThroughTheirListSlot) {
    TestPod pod(nullptr, 4096);
    Space s(pod.CapacityBlocks());
    // From here on the files' growth is served by the manager, so their blocks come out of its
    // free map and their run lists go to its slots.
    s.manager->Install(&pod.allocator);
    auto [a, b] = FileTwo(pod);
    std::vector<uint8_t> block(kBlockSize);
    {
        FileVorlet fa(a, &pod, pod.table.get()), fb(b, &pod, pod.table.get());
        ASSERT_TRUE(fa.Open(Vorlet::Vorlet::kReadWrite, 0));
        ASSERT_TRUE(fb.Open(Vorlet::Vorlet::kReadWrite, 0));
        for (uint32_t i = 0; i < 12; ++i) {
            // The values run from 1 to 12, so a block read back as zeros matches none of them.
            std::fill(block.begin(), block.end(), static_cast<uint8_t>(i + 1));
            ASSERT_TRUE(fa.WriteBlock(i, block.data()));
            ASSERT_TRUE(fb.WriteBlock(i, block.data()));
        }
        fa.Close();
        fb.Close();
    }
    // Read only after the files are closed, when the table holds the word of the saved run list.
    ObjectTableEntry stored = pod.Stored(0x61);
    ASSERT_NE(ExtentKind(stored.extent), ExtentKinds::Unfragmented) << ExtentText(stored.extent);
    FileVorlet again(stored, &pod, pod.table.get());
    ASSERT_FALSE(again.IsDamaged());
    ASSERT_TRUE(again.Open(Vorlet::Vorlet::kRead, 0));
    for (uint32_t i = 0; i < 12; ++i) {
        ASSERT_TRUE(again.ReadBlocks(i, 1, block.data()));
        EXPECT_EQ(block[100], i + 1) << i;
    }
    uint64_t before = s.freeMap->SetCount();
    uint64_t word = stored.extent;
    ASSERT_TRUE(s.manager->FreeExtents(&word));
    // Only the 12 blocks of the first file come back; those of the second, lying between them,
    // must stay taken.
    EXPECT_EQ(s.freeMap->SetCount(), before + 12);
    IntegrityReport report;
    EXPECT_TRUE(s.manager->CheckIntegrity(&report)) << report.text;
}

// A stored run list grows only by extending its own run, so its runs never have to be
// filed in a list (possibly itself): with the blocks behind it taken it refuses to grow
// and the lists it holds stay as they were; once they are free it grows into them.
TEST(SpaceManagerTest, StoredListsGrowOnlyBehindTheirRun) {
    constexpr uint64_t kCapacity = 8192;
    TestPod pod(nullptr, kCapacity);
    VorletSpec spec;
    spec.type = 0x0002;
    spec.subtype = UtilitySubtypes::ExtentList;
    spec.extentListKind = ExtentKinds::SmallList;
    {
        ExtentListVorlet memory(spec);
        ASSERT_TRUE(StoreInPod(pod, memory, 0x81, UtilitySubtypes::ExtentList, 2));  // one block of 64 slots
    }
    ObjectTableEntry n;
    n.id = 0x90;
    n.type = 0x1000;
    pod.File(n);
    FileVorlet neighbour(n, &pod, pod.table.get());
    ASSERT_TRUE(neighbour.Open(Vorlet::Vorlet::kWrite, 0));
    // The list wants to grow by 500 blocks, and these 600 cover that whole stretch, so it cannot
    // extend its run.
    ASSERT_EQ(neighbour.SetSizeInBlocks(600), 600u);  // right behind the list
    ExtentListVorlet small(pod.Stored(0x81), &pod, pod.table.get());
    ASSERT_FALSE(small.IsReadOnly());
    auto freeMap = NewBitmap(kCapacity, 1);
    // Cleared after both objects have their blocks, so the manager starts with the list and its
    // neighbour counted as taken.
    freeMap->Bits()->ClearRange(0, pod.allocator.next);
    SpaceManager manager(kCapacity, freeMap.get(), nullptr, nullptr, &small);
    manager.Install(&pod.allocator);

    struct Listed {
        uint64_t word = 0;
        BlockStreams::ExtentManager runs{0, 0, 0, nullptr, nullptr};
    };
    std::vector<std::unique_ptr<Listed>> streams;
    // Saves one new stream of two single-block runs, which is enough to need a slot even if the
    // blocks touch. The stream is put in the vector before anything can fail, so a refused one
    // stays there with a word of 0, and the unique_ptr keeps its address fixed while the vector
    // grows.
    auto save = [&] {
        streams.push_back(std::make_unique<Listed>());
        Listed& l = *streams.back();
        l.runs.extentWord = &l.word;
        for (int r = 0; r < 2; ++r) {
            std::vector<Extent> out;
            if (!manager.Allocate(1, out, 0, 0)) return false;
            l.runs.extents.push_back(out[0]);
        }
        return SpaceManager::SaveExtentsCallback(&l.runs, &manager);
    };
    // The one block has 64 slots, so 64 streams fill it and the next save has to grow the list,
    // which the neighbour prevents.
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(save()) << i;
    EXPECT_FALSE(save());
    EXPECT_EQ(small.GetSizeInBlocks(), 2u);
    small.FlushBlocks(false, true);  // nothing of the list's own to file
    IntegrityReport report;
    EXPECT_TRUE(small.CheckContents(&report, ExtentKinds::SmallList)) << report.text;

    uint64_t behind = neighbour.Entry().extent;
    neighbour.Close();
    // The blocks behind the list are free again. The next save takes its two blocks before it asks
    // for a slot, so the list can grow only if those two do not land right behind it.
    ASSERT_TRUE(manager.FreeExtents(&behind));
    EXPECT_TRUE(save());
    EXPECT_EQ(small.GetSizeInBlocks(), 2u + kExtentListGrowBlocks);
    small.FlushBlocks(false, true);
    Extent word = pod.Stored(0x81).extent;
    EXPECT_EQ(ExtentKind(word), ExtentKinds::Unfragmented);
    EXPECT_EQ(ExtentCount(word), 2u + kExtentListGrowBlocks);
    IntegrityReport grown;
    EXPECT_TRUE(manager.CheckIntegrity(&grown)) << grown.text;
    for (auto& l : streams) {
        std::vector<Extent> runs;
        if (l->word == 0) continue;  // the refused one
        ASSERT_TRUE(small.GetExtents(l->word, runs));
        EXPECT_EQ(runs, l->runs.extents);
    }
}

}  // namespace

namespace {

// Streams on several threads grow and release at once: no block goes to two of them and
// the maps account for every block afterwards.
TEST(SpaceManagerTest, ConcurrentAllocationsNeverShareABlock) {
    constexpr uint64_t kCapacity = 200000;
    constexpr uint32_t kThreads = 4;
    Space s(kCapacity);
    std::vector<std::vector<Extent>> held(kThreads);
    // Each worker touches only its own vector in held, which has its full size before the threads
    // start, so the manager is the only thing they share and its own locking is what is put to the
    // test.
    RunWorkers(kThreads, [&](uint32_t worker) {
        std::mt19937 rng(worker + 1);
        std::vector<Extent>& mine = held[worker];
        for (int i = 0; i < 5000; ++i) {
            if (!mine.empty() && rng() % 3 == 0) {
                size_t k = rng() % mine.size();
                if (!s.manager->FreeExtents(&mine[k])) return;
                mine[k] = mine.back();
                mine.pop_back();
                continue;
            }
            std::vector<Extent> out;
            // Passing a run already held lets the manager grow into the reserve behind it, so
            // threads also compete for reserved blocks, not only for free ones.
            Extent last = mine.empty() ? 0 : mine.back();
            if (s.manager->Allocate(1 + rng() % 32, out, last, 8)) mine.insert(mine.end(), out.begin(), out.end());
        }
    });
    std::vector<uint8_t> owner(kCapacity, 0);
    // Counted only after the workers are done: the ten blocks that were never free plus the runs
    // still held.
    uint64_t used = 10;
    for (const auto& runs : held) {
        for (Extent run : runs) {
            for (uint64_t b = ExtentFirst(run); b < ExtentFirst(run) + ExtentCount(run); ++b) {
                ASSERT_EQ(owner[b], 0) << "block " << b << " handed out twice";
                owner[b] = 1;
            }
            used += ExtentCount(run);
        }
    }
    EXPECT_EQ(s.freeMap->SetCount() + s.reserved->SetCount() + used, kCapacity);
    IntegrityReport report;
    EXPECT_TRUE(s.manager->CheckIntegrity(&report)) << report.text;
}

}  // namespace

namespace {

// A list slot holds at most 511 runs. Two files grown block by block in turns get a run per
// block; one of more runs than that moves into one long run when its list is saved, so no
// stale word (its first run alone) is left for the reopened file, which reads every block
// back, and the runs it left are free again.
struct ManyRunsCase {
    const char* name;
    uint32_t blocks;
    uint32_t flushAt;  // blocks written when the files first save their lists; 0: only at close
};

class ManyRunsTest : public ::testing::TestWithParam<ManyRunsCase> {};

TEST_P(ManyRunsTest, ReopenedFileReadsEveryBlock) {
    const ManyRunsCase& c = GetParam();
    TestPod pod(nullptr, 8192);
    Space s(pod.CapacityBlocks());
    s.manager->Install(&pod.allocator);
    auto [a, b] = FileTwo(pod);
    const uint64_t freeBefore = s.freeMap->SetCount();
    std::vector<uint8_t> block(kBlockSize);
    {
        FileVorlet fa(a, &pod, pod.table.get()), fb(b, &pod, pod.table.get());
        ASSERT_TRUE(fa.Open(Vorlet::Vorlet::kReadWrite, 0));
        ASSERT_TRUE(fb.Open(Vorlet::Vorlet::kReadWrite, 0));
        for (uint32_t i = 0; i < c.blocks; ++i) {
            // An early save gives the files a stored list halfway, so the later growth starts from
            // a filed or moved list and not only from runs in memory.
            if (i == c.flushAt && i != 0) {
                fa.Flush(false);
                fb.Flush(false);
            }
            // The two files differ by one at the same index, and 7 is odd, so the values of a file
            // repeat only after 256 blocks. A block taken from the other file or from a nearby
            // index therefore shows.
            std::fill(block.begin(), block.end(), static_cast<uint8_t>(i * 7 + 1));
            ASSERT_TRUE(fa.WriteBlock(i, block.data()));
            std::fill(block.begin(), block.end(), static_cast<uint8_t>(i * 7 + 2));
            ASSERT_TRUE(fb.WriteBlock(i, block.data()));
        }
        fa.Close();
        fb.Close();
    }
    for (const auto& [id, tag] : {std::pair<uint64_t, uint8_t>{0x61, 1}, {0x62, 2}}) {
        SCOPED_TRACE(id);
        ObjectTableEntry stored = pod.Stored(id);
        std::vector<Extent> runs;
        // A file that was moved may be stored as a single run and one within the limit has a list
        // slot; both forms are accepted here. What counts is that the runs cover the blocks
        // written, since a stale word would list just its first run.
        if (ExtentKind(stored.extent) == ExtentKinds::Unfragmented) {
            runs.push_back(stored.extent);
        } else {
            ASSERT_TRUE(s.manager->ListOfKind(ExtentKind(stored.extent))->GetExtents(stored.extent, runs, 8192))
                << ExtentText(stored.extent);
        }
        uint64_t listed = 0;
        for (Extent run : runs) listed += ExtentCount(run);
        EXPECT_GE(listed, c.blocks);
        FileVorlet again(stored, &pod, pod.table.get());
        ASSERT_FALSE(again.IsDamaged()) << ExtentText(stored.extent);
        ASSERT_TRUE(again.Open(Vorlet::Vorlet::kRead, 0));
        // Counted instead of asserted, so one failure tells how many blocks are wrong.
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < c.blocks; ++i) {
            if (!again.ReadBlocks(i, 1, block.data()) || block[100] != static_cast<uint8_t>(i * 7 + tag)) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
        again.Close();
        uint64_t word = stored.extent;
        ASSERT_TRUE(s.manager->FreeExtents(&word));
    }
    // Holds only once both files have been freed through their stored words. If a move had kept
    // its old runs or its large slot, this count or the next would be off.
    EXPECT_EQ(s.freeMap->SetCount(), freeBefore) << "every run, moved or not, is free again";
    EXPECT_EQ(UsedSlots(*s.large), 0u);
    IntegrityReport report;
    EXPECT_TRUE(s.manager->CheckIntegrity(&report)) << report.text;
}

// 511 runs just fit a large slot and 512 do not. With 900 blocks the first save at 400 still gets
// a slot, and the list outgrows it later. With 1400 the save at 700 is already over the limit, so
// the files must move first and then go on growing.
const ManyRunsCase kManyRuns[] = {
    {"JustListable", 511, 0},
    {"OneRunTooMany", 512, 0},
    {"SavedInALargeSlotFirst", 900, 400},
    {"MovedThenGrownAgain", 1400, 700},
};

// The case name becomes part of the test's name, so it has to be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Streams, ManyRunsTest, ::testing::ValuesIn(kManyRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace
}  // namespace SpaceManagerTestFile
