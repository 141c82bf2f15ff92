/*
 * Checks id text, random draws and the work queue through their public functions. Ids go from
 * number to grouped hex text and back, and fresh ids must still carry the class they were made
 * with. The queue tests first take chunks on one thread, where order can be compared exactly. They
 * then let several workers share one queue, where only totals can be compared because the order of
 * chunks is open.
 */
#include <atomic>
#include <set>

#include "engine/values/Random.h"
#include "engine/values/VorletId.h"
#include "engine/values/WorkQueue.h"

namespace VorletIdTestFile {
namespace {

TEST(VorletIdTest, TextForms) {
    EXPECT_EQ(VorletIdToText(0), "0000-0000-0000-0000");
    EXPECT_EQ(VorletIdToText(0xC000000000000001ULL), "C000-0000-0000-0001");
    EXPECT_EQ(VorletIdToText(0x800000000000ABCDULL), "8000-0000-0000-ABCD");
}

// Reading stops at the first character that doesn't fit, and what came before it counts: "12-34"
// gives 0x12 and "0xg" gives 0 from its leading zero. Text with no digit before that point fails,
// as "-" and "xyz" do.
TEST(VorletIdTest, ParseTable) {
    struct Case {
        const char* text;
        bool ok;
        VorletID id;
    } cases[] = {
        {"0000-0000-0000-002A", true, 42},
        {"2A", true, 42},
        {"12-34", true, 0x12},
        {"0000_0000_0000_0010", true, 16},
        {"c000-0000-00ab-cdef", true, 0xC000000000ABCDEFULL},
        {"  0x1f", true, 0x1F},
        {"0xg", true, 0},
        {"ZZZZ-0000-0000-0000", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"xyz", false, 0},
        {"1FFFFFFFFFFFFFFFF", false, 0},  // 17 hex digits: beyond 64 bits
        {"FFFFFFFFFFFFFFFF", true, ~0ULL},
    };
    for (const Case& c : cases) {
        // 12345 is a marker that no row expects as a result, so a failed parse that still wrote to
        // id would show up.
        VorletID id = 12345;
        EXPECT_EQ(VorletIdFromText(c.text, &id), c.ok) << c.text;
        EXPECT_EQ(id, c.ok ? c.id : 12345u) << c.text;
    }
}

TEST(VorletIdTest, RoundTripAndClassBits) {
    for (VorletClass cls = 0; cls < 5; ++cls) {
        for (int i = 0; i < 200; ++i) {
            VorletID id = NewVorletId(cls);
            // Class 4 is outside the range 0 to 3 and must come out as class 0.
            VorletClass expected = cls <= 3 ? cls : 0;
            ASSERT_EQ(ClassOfVorletId(id), expected);
            VorletID back = 0;
            ASSERT_TRUE(VorletIdFromText(VorletIdToText(id), &back));
            ASSERT_EQ(back, id);
            std::string lower = VorletIdToText(id);
            // tolower is undefined for negative values, hence the cast through unsigned char.
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            ASSERT_TRUE(VorletIdFromText(lower, &back));
            ASSERT_EQ(back, id);
        }
    }
    VorletID semi = NewVorletId(VorletClasses::SemiPrivate);
    EXPECT_TRUE(semi & kClassBitSemiPrivate);
    EXPECT_FALSE(semi & kClassBitPrivate);
}

TEST(RandomTest, DrawsDifferFromTheDefaultSeed) {
    // The unseeded MT19937 starts 3499211612; a reseeded generator almost never does.
    std::set<uint32_t> seen;
    for (int i = 0; i < 1000; ++i) seen.insert(NextRandom32());
    // Up to nine repeats among the 1000 draws are tolerated, since random 32-bit values may
    // collide.
    EXPECT_GT(seen.size(), 990u);
    EXPECT_EQ(seen.count(3499211612u) + seen.count(581869302u) + seen.count(3890346734u), 0u);
}

TEST(WorkQueueTest, ChunksInOrder) {
    std::vector<uint64_t> ids = {1, 2, 3, 4, 5};
    WorkQueue queue = WorkQueue::ForIds(&ids, 2);
    std::vector<uint64_t> out;
    ASSERT_TRUE(queue.TakeChunk(out));
    EXPECT_EQ(out, (std::vector<uint64_t>{1, 2}));
    ASSERT_TRUE(queue.TakeChunk(out));
    EXPECT_EQ(out, (std::vector<uint64_t>{3, 4}));
    ASSERT_TRUE(queue.TakeChunk(out));
    EXPECT_EQ(out, (std::vector<uint64_t>{5}));
    EXPECT_FALSE(queue.TakeChunk(out));

    // A chunk size of 0 is raised to 1; with 0, taking chunks would never advance.
    WorkQueue zero = WorkQueue::ForIds(&ids, 0);
    EXPECT_EQ(zero.Chunk(), 1u);
    WorkQueue empty(0, 10);
    EXPECT_FALSE(empty.TakeChunk(out));

    WorkQueue copy = WorkQueue::FromIdCopy(ids);
    // Emptying the source shows that this queue holds its own ids.
    ids.clear();
    ASSERT_TRUE(copy.TakeChunk(out));
    EXPECT_EQ(out, (std::vector<uint64_t>{1}));
}

TEST(WorkQueueTest, ThreadFormula) {
    EXPECT_EQ(ThreadsForItems(0, 1000, 8), 1u);
    EXPECT_EQ(ThreadsForItems(999, 1000, 8), 1u);
    // Reaching a full 1000 items adds a second thread; the third argument caps the result, but
    // never below 1.
    EXPECT_EQ(ThreadsForItems(1000, 1000, 8), 2u);
    EXPECT_EQ(ThreadsForItems(100000, 1000, 8), 8u);
    EXPECT_EQ(ThreadsForItems(100000, 0, 8), 8u);
    EXPECT_EQ(ThreadsForItems(5, 1, 0), 1u);
    EXPECT_GE(WorkerThreadCount(), 1u);
}

TEST(WorkQueueTest, WorkersDrainEveryItemOnce) {
    std::vector<uint64_t> ids(100000);
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = i + 1;
    WorkQueue queue = WorkQueue::ForIds(&ids, 1000);
    std::atomic<uint64_t> sum{0}, count{0};
    RunWorkers(ThreadsForItems(ids.size(), 1000, 4), [&](uint32_t) {
        std::vector<uint64_t> chunk;
        while (queue.TakeChunk(chunk)) {
            for (uint64_t v : chunk) sum += v;
            count += chunk.size();
        }
    });
    EXPECT_EQ(count.load(), ids.size());
    // The ids are 1 to n, so the sum must be n(n+1)/2, here 5000050000. Together with the count it
    // exposes an id taken twice in place of a lost one.
    EXPECT_EQ(sum.load(), ids.size() * (ids.size() + 1) / 2);

    int calls = 0;
    RunWorkers(1, [&](uint32_t i) {
        EXPECT_EQ(i, 0u);
        ++calls;
    });
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace VorletIdTestFile
