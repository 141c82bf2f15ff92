/*
 * These tests pin down how runs of pool blocks are packed into 64-bit words, merged and split by a
 * manager, moved to and from a device, and handed out by an allocator. Load gives a manager
 * pointers to a stored word and a dirty flag, so locals of a test change as Append and Save run. A
 * single run goes into the word at once, while a longer list waits for Save and the allocator's
 * save callback. The recording mapper behind the device shows which pool blocks each transfer
 * touched.
 */
#include <memory>

#include "engine/storage/BlockAllocator.h"
#include "engine/storage/BlockDevice.h"
#include "engine/storage/BlockStream.h"
#include "engine/storage/Extent.h"
#include "engine/storage/ExtentManager.h"
#include "RecordingMapper.h"
#include "support/CaseName.h"

namespace ExtentTestFile {
namespace {

using BlockStreams::ExtentManager;
using BlockStreams::PoolBlockStream;

namespace {

// A pool of `blocks` blocks behind a recording mapper.
struct Pool {
    // The raw pointer is taken before the move, because the device owns the mapper afterwards. It
    // stays usable for as long as the device keeps that mapper.
    explicit Pool(uint64_t blocks) : device(blocks) {
        auto owned = std::make_unique<RecordingMapper>(device.blockCount);
        mapper = owned.get();
        device.SetMapper(std::move(owned));
    }
    BlockDevice device;
    RecordingMapper* mapper;
};

using PoolRun = std::pair<uint64_t, uint32_t>;

std::vector<PoolRun> Runs(const ExtentManager& m) {
    std::vector<PoolRun> out;
    for (Extent e : m.extents) out.push_back({ExtentFirst(e), ExtentCount(e)});
    return out;
}

}  // namespace

TEST(ExtentTest, WordLayoutAndText) {
    Extent word = MakeExtent(1000, 24);
    // The factor 4 leaves the two low bits free for the kind, which is 0 for a plain run, and the
    // count starts at bit 40.
    EXPECT_EQ(word, 1000ULL * 4 + (24ULL << 40));
    EXPECT_EQ(ExtentText(word), "(Unfragmented)  Start: 1000  Blocks: 24");
    // With both fields at their largest value, a bit spilling from one into the other would change
    // what is read back.
    EXPECT_EQ(ExtentFirst(MakeExtent(kExtentFirstMask, kExtentMaxCount)), kExtentFirstMask);
    EXPECT_EQ(ExtentCount(MakeExtent(kExtentFirstMask, kExtentMaxCount)), kExtentMaxCount);
    // A locator has the same layout with a non-zero kind in the low bits: 1 for the small list,
    // plus 7 * 4 = 28, plus the count at bit 40.
    Extent locator = MakeExtentLocator(ExtentKinds::SmallList, 7, 5);
    EXPECT_EQ(locator, 1 + 7 * 4 + (5ULL << 40));
    EXPECT_EQ(ExtentText(locator), "(Small List)  Start: 7  Blocks: 5");
    EXPECT_EQ(ExtentText(MakeExtentLocator(2, 1, 2)), "(Medium List)  Start: 1  Blocks: 2");
    EXPECT_EQ(ExtentText(MakeExtentLocator(3, 0, 0)), "(Large List)  Start: 0  Blocks: 0");
}

TEST(ExtentManagerTest, AppendMergesAdjacentRunsAndTracksTheStoredWord) {
    Pool pool(100000);
    uint64_t word = 0;
    uint8_t dirty = 0;
    ExtentManager m(1, 0, 0, &pool.device, nullptr);
    m.Load(&word, &dirty);
    EXPECT_TRUE(m.Append(MakeExtent(100, 10)));
    EXPECT_EQ(word, MakeExtent(100, 10));
    EXPECT_EQ(dirty, 1);
    // Cleared by hand so that the next check proves this Append raised the flag again.
    dirty = 0;
    // Block 110 directly follows 100 to 109, so the run grows to 15 blocks. One run still fits the
    // word, which is rewritten straight away.
    EXPECT_TRUE(m.Append(MakeExtent(110, 5)));
    EXPECT_EQ(Runs(m), (std::vector<PoolRun>{{100, 15}}));
    EXPECT_EQ(word, MakeExtent(100, 15));
    EXPECT_EQ(dirty, 1);
    dirty = 0;
    // Block 200 does not touch the run ending at 114, so a second run begins. One word can't hold
    // two runs, hence it keeps the first and the flag stays clear.
    EXPECT_TRUE(m.Append(MakeExtent(200, 1)));
    EXPECT_EQ(Runs(m), (std::vector<PoolRun>{{100, 15}, {200, 1}}));
    EXPECT_EQ(word, MakeExtent(100, 15));  // the list waits for Save
    EXPECT_EQ(dirty, 0);
    EXPECT_EQ(m.totalBlocks, 16u);
    EXPECT_TRUE(m.changed);

    EXPECT_FALSE(m.Append(0));
    EXPECT_FALSE(m.Append(MakeExtent(99990, 20)));  // ends beyond the device
    EXPECT_FALSE(m.Append(MakeExtent(100000, 1)));
    EXPECT_TRUE(m.Append(MakeExtent(99990, 10)));    // ends exactly at the device's end
    // 16 + 10: the three refused runs added nothing to the total.
    EXPECT_EQ(m.totalBlocks, 26u);
}

TEST(ExtentManagerTest, MergeNeverOverflowsTheCountField) {
    // 2^26 blocks are well above the largest count of a run, so the count field is the limit met
    // here and not the device's end.
    Pool pool(1ULL << 26);
    ExtentManager m(1, 0, 0, &pool.device, nullptr);
    ASSERT_TRUE(m.Append(MakeExtent(0, kExtentMaxCount - 1)));
    ASSERT_TRUE(m.Append(MakeExtent(kExtentMaxCount - 1, 1)));  // fits exactly: merged
    ASSERT_TRUE(m.Append(MakeExtent(kExtentMaxCount, 2)));      // would pass 24 bits: kept apart
    EXPECT_EQ(Runs(m), (std::vector<PoolRun>{{0, kExtentMaxCount}, {kExtentMaxCount, 2}}));
    uint64_t pool_block;
    uint32_t left;
    // The second run starts at stream block kExtentMaxCount, so this is its second and last block.
    // The number left includes the located block itself.
    ASSERT_TRUE(m.Locate(kExtentMaxCount + 1, &pool_block, &left));
    EXPECT_EQ(pool_block, kExtentMaxCount + 1);
    EXPECT_EQ(left, 1u);
}

TEST(ExtentManagerTest, ReadsAndWritesRunPiecesThroughTheMapper) {
    Pool pool(1000);
    ExtentManager m(1, 0, 0, &pool.device, nullptr);
    // Stream blocks 0 to 9 now lie at pool blocks 100 to 109, and 10 to 39 at 500 to 529.
    m.Append(MakeExtent(100, 10));
    m.Append(MakeExtent(500, 30));
    std::vector<unsigned char> data(20 * kBlockSize);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i / kBlockSize);
    // Starting at stream block 5, the transfer is cut at the run boundary: 5 blocks at 105, then
    // the other 15 at 500.
    EXPECT_EQ(m.WriteRuns(5, 20, data.data()), 20u);
    using Call = RecordingMapper::Call;
    EXPECT_EQ(pool.mapper->Writes(), (std::vector<Call>{{true, 105, 5}, {true, 500, 15}}));
    // Pool block 500 is stream block 10, the sixth block of the buffer, which was filled with 5.
    EXPECT_EQ(pool.mapper->blocks.at(500)[0], 5);
    std::vector<unsigned char> back(20 * kBlockSize);
    EXPECT_EQ(m.ReadRuns(5, 20, back.data()), 20u);
    EXPECT_EQ(back, data);
    pool.mapper->calls.clear();
    EXPECT_EQ(m.ReadRuns(9, 1, back.data()), 1u);  // a one-block piece uses the single form
    // A count of 0 in the record marks the single-block form; stream block 9 is pool block 109.
    EXPECT_EQ(pool.mapper->calls, (std::vector<Call>{{false, 109, 0}}));
    EXPECT_EQ(m.ReadRuns(35, 10, back.data()), 5u);  // no run beyond stream block 39
    EXPECT_EQ(m.ReadRuns(0, 0, back.data()), 0u);
}

TEST(ExtentManagerTest, AShortPieceEndsTheTransfer) {
    Pool pool(1000);
    ExtentManager m(1, 0, 0, &pool.device, nullptr);
    m.Append(MakeExtent(100, 10));
    m.Append(MakeExtent(500, 10));
    // Refusing block 105 cuts the first run after five blocks. The second run must then not be
    // tried, since the returned count tells the caller how many leading blocks were moved.
    pool.mapper->refused.insert(105);
    std::vector<unsigned char> data(20 * kBlockSize, 1);
    EXPECT_EQ(m.WriteRuns(0, 20, data.data()), 5u);
    EXPECT_EQ(pool.mapper->blocks.count(500), 0u);  // nothing written out of place
    EXPECT_EQ(m.FillRuns(0xABCDABCD, 0, 20), 5u);   // only blocks really written count
    pool.mapper->refused.clear();
    EXPECT_EQ(m.FillRuns(0x01020304, 0, 20), 20u);
    // The fill value is laid down low byte first, so 0x04 leads and 0x01 comes fourth.
    EXPECT_EQ(pool.mapper->blocks.at(509)[0], 0x04);
    EXPECT_EQ(pool.mapper->blocks.at(509)[3], 0x01);
}

TEST(ExtentManagerTest, WithoutADeviceReadsZeros) {
    // Without a device, reads and writes report the full count even though there are no runs. The
    // buffer starts as nines to prove that the read really clears it. Filling goes by the runs and
    // so reports 0.
    ExtentManager m(1, 0, 0, nullptr, nullptr);
    std::vector<unsigned char> data(2 * kBlockSize, 9);
    EXPECT_EQ(m.ReadRuns(0, 2, data.data()), 2u);
    EXPECT_EQ(data, std::vector<unsigned char>(2 * kBlockSize, 0));
    EXPECT_EQ(m.WriteRuns(0, 2, data.data()), 2u);
    EXPECT_EQ(m.FillRuns(1, 0, 2), 0u);  // no runs
}

namespace {

// The allocator hands its context pointer to each callback, which counts here. `allocated` adds up
// blocks, while the other two count calls.
struct CallbackLog {
    int allocated = 0, loaded = 0, saved = 0;
};

// Append's result is passed on, so a run the manager refuses makes the allocation fail too.
bool AllocateAt5000(uint32_t blocks, ExtentManager* m, void* context) {
    static_cast<CallbackLog*>(context)->allocated += static_cast<int>(blocks);
    return m->Append(MakeExtent(5000, blocks));
}

// Only the run list is replaced; the manager works out the total of 3 + 4 = 7 blocks itself after
// the callback.
bool LoadTwoRuns(ExtentManager* m, void* context) {
    ++static_cast<CallbackLog*>(context)->loaded;
    m->extents = {MakeExtent(10, 3), MakeExtent(20, 4)};
    return true;
}

// Writes through the pointers the manager got from Load, so Load must have run first. Clearing
// `changed` is left to the manager.
bool SaveToSlot(ExtentManager* m, void* context) {
    ++static_cast<CallbackLog*>(context)->saved;
    *m->extentWord = MakeExtentLocator(ExtentKinds::SmallList, 2, 3);
    *m->dirtyFlag = 1;
    return true;
}

}  // namespace

TEST(ExtentManagerTest, LoadAndSaveGoThroughTheAllocator) {
    Pool pool(100000);
    BlockAllocator allocator;
    allocator.total = pool.device.blockCount;
    CallbackLog log;
    allocator.context = &log;

    // A zero word asks for the stream's size at once.
    uint64_t word = 0;
    uint8_t dirty = 0;
    // No allocate callback is installed yet, so the allocator picks the run itself, from its
    // default start at block 10.
    ExtentManager fresh(1, 50, 0, &pool.device, &allocator);
    EXPECT_TRUE(fresh.Load(&word, &dirty));
    EXPECT_EQ(Runs(fresh), (std::vector<PoolRun>{{10, 50}}));
    EXPECT_EQ(word, MakeExtent(10, 50));

    // A list word without callbacks stays unread; with them it is loaded and saved.
    uint64_t listWord = MakeExtentLocator(ExtentKinds::SmallList, 1, 1);
    ExtentManager listed(2, 0, 0, &pool.device, &allocator);
    listed.Load(&listWord, &dirty);
    EXPECT_TRUE(listed.extents.empty());
    allocator.InstallLoadExtents(LoadTwoRuns);
    allocator.InstallSaveExtents(SaveToSlot);
    listed.Load(&listWord, &dirty);
    EXPECT_EQ(listed.totalBlocks, 7u);
    listed.Save();
    EXPECT_EQ(log.saved, 0);  // unchanged since loading
    // From here the callback replaces the allocator's own choice, and the new run at 5000 marks
    // the list as changed.
    allocator.InstallAllocate(AllocateAt5000);
    EXPECT_TRUE(allocator.Allocate(6, &listed));
    EXPECT_EQ(log.allocated, 6);
    // Both managers share this flag and the first Load raised it, so it is cleared to show what
    // Save does.
    dirty = 0;
    listed.Save();
    EXPECT_EQ(log.saved, 1);
    EXPECT_EQ(listWord, MakeExtentLocator(ExtentKinds::SmallList, 2, 3));
    EXPECT_EQ(dirty, 1);
    EXPECT_FALSE(listed.changed);
    // With a read-only allocator, Save must not reach the callback even though the list has
    // changed.
    allocator.readOnly = true;
    listed.Append(MakeExtent(6000, 1));
    listed.Save();
    EXPECT_EQ(log.saved, 1);
}

TEST(ExtentManagerTest, RefusedListSaveStaysChangedUntilFiled) {
    Pool pool(100000);
    BlockAllocator allocator;
    allocator.total = pool.device.blockCount;
    CallbackLog log;
    allocator.context = &log;
    allocator.InstallSaveExtents([](ExtentManager*, void* context) {
        ++static_cast<CallbackLog*>(context)->saved;
        return false;  // no slot to be had
    });
    uint64_t word = 0;
    uint8_t dirty = 0;
    auto owned = std::make_unique<ExtentManager>(3, 0, 0, &pool.device, &allocator);
    // The stream takes ownership below; this pointer is kept to look inside and is valid while the
    // stream lives.
    ExtentManager* extents = owned.get();
    ASSERT_TRUE(extents->Load(&word, &dirty));
    ASSERT_TRUE(extents->Append(MakeExtent(100, 5)));
    ASSERT_TRUE(extents->Append(MakeExtent(200, 5)));
    PoolBlockStream stream(3, 10, 0, false, std::move(owned), &pool.device, &allocator);

    // The callback refuses, so `changed` has to survive; otherwise the next Flush would skip the
    // save and the second run would be lost.
    stream.Flush();
    EXPECT_TRUE(stream.RunsUnsaved());
    EXPECT_TRUE(extents->changed);
    EXPECT_EQ(word, MakeExtent(100, 5));  // the stored word still names the first run only

    allocator.InstallSaveExtents(SaveToSlot);
    stream.Flush();
    EXPECT_FALSE(stream.RunsUnsaved());
    EXPECT_FALSE(extents->changed);
    EXPECT_EQ(word, MakeExtentLocator(ExtentKinds::SmallList, 2, 3));
    // One refused attempt and one that succeeded.
    EXPECT_EQ(log.saved, 2);
}

// `next`, `gap` and `largest` configure the allocator and `total` is its limit. A refused case
// expects no runs and an unmoved `next`.
struct SequentialCase {
    const char* name;
    uint64_t next;
    uint32_t gap, largest;
    uint64_t total;
    uint32_t blocks;
    bool ok;
    std::vector<PoolRun> runs;
    uint64_t nextAfter;
};

class SequentialAllocatorTest : public ::testing::TestWithParam<SequentialCase> {};

TEST_P(SequentialAllocatorTest, HandsOutRuns) {
    const SequentialCase& c = GetParam();
    BlockAllocator allocator(c.next, c.gap, c.largest);
    allocator.total = c.total;
    // With no device behind the manager, the allocator's own limit alone decides the outcome.
    ExtentManager m(1, 0, 0, nullptr, nullptr);
    EXPECT_EQ(allocator.Allocate(c.blocks, &m), c.ok) << c.name;
    EXPECT_EQ(Runs(m), c.runs) << c.name;
    EXPECT_EQ(allocator.next, c.nextAfter) << c.name;
}

// The gap follows each run, the last included: in "split runs" 10 + 100 + 7 = 117, 117 + 107 = 224
// and 224 + 50 + 7 = 281. The limit is strict: with 1000 - 10 = 990 blocks remaining, 990 are
// refused and 989 granted.
INSTANTIATE_TEST_SUITE_P(
    Cases, SequentialAllocatorTest,
    ::testing::Values(
        SequentialCase{"default", 10, 0, 0xFFFFFF, 1000000, 50, true, {{10, 50}}, 60},
        SequentialCase{"domain tab", 1000, 10000, 0xFFFFFF, 1000000, 50, true, {{1000, 50}}, 11050},
        SequentialCase{"split runs", 10, 7, 100, 1000000, 250, true,
                       {{10, 100}, {117, 100}, {224, 50}}, 281},
        SequentialCase{"nothing", 10, 0, 0xFFFFFF, 1000, 0, true, {}, 10},
        SequentialCase{"exactly total - next", 10, 0, 0xFFFFFF, 1000, 990, false, {}, 10},
        SequentialCase{"just fits", 10, 0, 0xFFFFFF, 1000, 989, true, {{10, 989}}, 999},
        // The gaps between runs count: 3 runs of 100 need 300 + 2 * 400 blocks.
        SequentialCase{"gaps beyond total", 0, 400, 100, 1000, 300, false, {}, 0},
        SequentialCase{"next beyond total", 2000, 0, 0xFFFFFF, 1000, 1, false, {}, 2000}),
    [](const ::testing::TestParamInfo<SequentialCase>& info) { return CaseName(info.param.name); });

TEST(BlockAllocatorTest, RefusedAppendIsAFailure) {
    Pool pool(1000);
    BlockAllocator allocator(990, 0);
    allocator.total = 100000;  // larger than the device: the manager refuses the run
    ExtentManager m(1, 0, 0, &pool.device, nullptr);
    // 990 + 50 passes the allocator's total but ends beyond the device's 1000 blocks, so Append
    // refuses it.
    EXPECT_FALSE(allocator.Allocate(50, &m));
    EXPECT_TRUE(m.extents.empty());
    EXPECT_FALSE(allocator.Allocate(1, nullptr));
    // A request for nothing succeeds even without a manager, while one block needs one.
    EXPECT_TRUE(allocator.Allocate(0, nullptr));
}

TEST(BlockAllocatorTest, SetsTheManagersLargestRun) {
    BlockAllocator allocator(10, 0, 0x7FFFFFFF);
    allocator.total = 100;
    // The manager starts with a largest run of 5. Allocate replaces it with the allocator's limit,
    // cut down to what the 24-bit count can hold.
    ExtentManager m(1, 0, 0, nullptr, nullptr, 5);
    EXPECT_TRUE(allocator.Allocate(1, &m));
    EXPECT_EQ(m.largestRun, 0xFFFFFFu);
}

}  // namespace
}  // namespace ExtentTestFile
