/*
 * Checks bitmap storage at two levels: single blocks built over a byte buffer, and a manager that
 * spreads its bits over blocks and segments. Manager tests use a small fixture joining a memory
 * block owner to a manager, which gets its bit count from SetBitCount or LoadSegments before its
 * bits are changed. Fixed cases compare with numbers worked out by hand, mainly at block, segment
 * and bit count edges. The randomized test applies the same operations to a manager and to a
 * byte-per-bit model and compares results, counts, hints and searches after each one.
 */
#include <array>
#include <bitset>
#include <memory>
#include <random>

#include "engine/storage/BitmapBlockManager.h"
#include "engine/storage/VorletHeader.h"
#include "engine/values/StoredBytes.h"
#include "support/MemoryBlockOwner.h"
#include "support/CaseName.h"

namespace BitmapTestFile {
namespace {

using namespace Vorlet;

namespace {

MemoryBlockOwner::Factory BitmapFactory(uint8_t initialValue) {
    return [initialValue](MemoryBlockOwner&, uint32_t index, uint8_t* data, bool) -> std::unique_ptr<VorletBlock> {
        if (!data) return nullptr;
        // The last argument is the inverse of the initial value: true makes bits that come into
        // use start at 0, false makes them start at 1.
        return std::make_unique<BitmapBlock>(index, data, kBitsPerBlock, initialValue == 0);
    };
}

struct Bitmap {
    Bitmap(uint16_t segmentSize, uint8_t initialValue)
        : owner(BitmapFactory(initialValue), 16, 16),
          manager(BlockManagerSpec{&owner, 0, 1, 1, 0}, segmentSize, initialValue) {}
    // Must stay declared before the manager. Members are constructed in this order and destroyed
    // in reverse, and the manager's spec holds a pointer to this owner.
    MemoryBlockOwner owner;
    BitmapBlockManager manager;
};

// The plain bit vector the managers are compared with.
struct Model {
    std::vector<uint8_t> bits;  // 0 or 1; faster than vector<bool> in sanitizer builds
    uint64_t Count() const { return static_cast<uint64_t>(std::count(bits.begin(), bits.end(), 1)); }
    // Searches upward with from included; a start at or past the end finds nothing.
    uint64_t NextIs(bool value, uint64_t from) const {
        for (uint64_t b = from; b < bits.size(); ++b)
            if ((bits[b] != 0) == value) return b;
        return kBitmapNotFound;
    }
    uint64_t PrevIs(bool value, uint64_t below) const {
        // The upper bound is exclusive and is cut to the vector's size. Testing before the
        // decrement lets the loop visit bit 0 and then stop, although b is unsigned: with below =
        // 1 the body runs once, for b = 0.
        for (uint64_t b = std::min<uint64_t>(below, bits.size()); b-- > 0;)
            if ((bits[b] != 0) == value) return b;
        return kBitmapNotFound;
    }
    // The manager marks a missing bit as kBitmapNoBit in its hint fields but as kBitmapNotFound in
    // search results, so model searches are translated before they are compared with hints.
    uint64_t Hint(uint64_t found) const { return found == kBitmapNotFound ? kBitmapNoBit : found; }
    // Finds the first n set bits in a row at or after start. Bits before start never count, even
    // when the run began earlier. With bits 5, 6 and 7 set and n = 3, length reaches 3 at b = 7
    // and the result is 7 + 1 - 3 = 5. Callers pass n of at least 1.
    uint64_t Run(uint64_t n, uint64_t start) const {
        uint64_t length = 0;
        for (uint64_t b = start; b < bits.size(); ++b) {
            length = bits[b] ? length + 1 : 0;
            if (length == n) return b + 1 - n;
        }
        return kBitmapNotFound;
    }
    uint64_t Assign(uint64_t start, uint64_t n, bool value) {
        uint64_t changed = 0;
        for (uint64_t b = start; b < bits.size() && b < start + n; ++b) {
            // Counts only the bits whose value really changes, which is what the manager's range
            // calls return. Comparing a byte with a bool works because the bytes hold only 0 or 1.
            changed += bits[b] != value;
            bits[b] = value ? 1 : 0;
        }
        return changed;
    }
};

}  // namespace

TEST(BitmapTest, BitCountTablesMatchAPopulationCount) {
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(SetBitCountTable[v], std::bitset<8>(v).count()) << v;
        EXPECT_EQ(ClearBitCountTable[v], 8 - std::bitset<8>(v).count()) << v;
    }
    // A fixed seed gives the same words on each run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 1000; ++i) {
        uint64_t w = rng();
        EXPECT_EQ(CountSetBits(w), std::bitset<64>(w).count());
        EXPECT_EQ(CountClearBits(w), 64u - std::bitset<64>(w).count());
    }
    // Random words practically never hit the two extremes, so all-clear and all-set words are
    // checked by hand.
    EXPECT_EQ(CountSetBits(0), 0u);
    EXPECT_EQ(CountSetBits(~0ULL), 64u);
    EXPECT_EQ(CountClearBits(0), 64u);
    EXPECT_EQ(CountClearBits(~0ULL), 0u);
}

TEST(BitmapTest, BlockSwitchesToAllSetOnItsLastClearBit) {
    std::array<uint8_t, kBlockSize> buffer;
    buffer.fill(0xFF);
    // 0xDF is 1101 1111 in binary, and bits are numbered from the lowest of each byte, so bit 5 is
    // the only clear one and the set count is 32768 - 1.
    buffer[0] = 0xDF;  // bit 5 clear
    BitmapBlock block(1, buffer.data(), kBitsPerBlock, true);
    EXPECT_EQ(block.setCount, 32767);
    EXPECT_EQ(block.lowestClear, 5);
    EXPECT_EQ(block.highestClear, 5);
    EXPECT_TRUE(block.IsBitClear(5));
    EXPECT_FALSE(block.ClearBit(5)) << "already clear";
    // SetBit and ClearBit return whether the bit changed. Filling the last clear bit must also
    // move the hints to their full state: the set hints span 0 to 32767 and both clear hints
    // become kBlockNoBit.
    EXPECT_TRUE(block.SetBit(5));
    EXPECT_EQ(block.setCount, 32768);
    EXPECT_EQ(block.highestSet, 32767);
    EXPECT_EQ(block.lowestSet, 0);
    EXPECT_EQ(block.lowestClear, kBlockNoBit);
    EXPECT_EQ(block.highestClear, kBlockNoBit);
    EXPECT_EQ(block.FindNextClear(0), kBlockNotFound);
    EXPECT_EQ(block.FirstSet(), 0);
    EXPECT_FALSE(block.SetBit(5));
    // 40000 still fits in 16 bits but lies above the last bit, 32767, so the call must change
    // nothing and return false.
    EXPECT_FALSE(block.SetBit(40000 % 65536)) << "outside the bits in use";
}

TEST(BitmapTest, GrowingBitsInUseAddsTheInitialValue) {
    std::array<uint8_t, kBlockSize> buffer{};
    BitmapBlock ones(1, buffer.data(), 100, false);
    ones.SetRange(0, 100);
    ASSERT_EQ(ones.setCount, 100);
    EXPECT_EQ(ones.partial, 1);
    // Reset so that the check below proves that growing alone marks the block dirty, not the
    // earlier SetRange.
    ones.dirty = 0;
    EXPECT_TRUE(ones.SetBitsInUse(300));
    EXPECT_EQ(ones.setCount, 300) << "new bits take the initial value 1";
    EXPECT_EQ(ones.dirty, 1);
    // 300 bits need 300 / 64 rounded up, that is 5 words.
    EXPECT_EQ(ones.wordCount, 5);
    // False means nothing was changed: first because the count is the same, then because 32769 is
    // one more than a block holds.
    EXPECT_FALSE(ones.SetBitsInUse(300));
    EXPECT_FALSE(ones.SetBitsInUse(32769));
    // Shrinking drops the bits above the new end from the count, so 50 of the 300 remain. Growing
    // to 32768 then adds 32718 ones, which makes the block all set and no longer partial.
    EXPECT_TRUE(ones.SetBitsInUse(50));
    EXPECT_EQ(ones.setCount, 50);
    EXPECT_TRUE(ones.SetBitsInUse(32768));
    EXPECT_EQ(ones.partial, 0);
    EXPECT_TRUE(ones.AllSet());

    std::array<uint8_t, kBlockSize> dirtyTail;
    dirtyTail.fill(0xFF);
    // The buffer is all ones but only the first 10 bits are in use. When bits 10 to 199 come into
    // use they must take the initial value 0 rather than the leftover ones.
    BitmapBlock zeros(2, dirtyTail.data(), 10, true);
    EXPECT_EQ(zeros.setCount, 10);
    EXPECT_TRUE(zeros.SetBitsInUse(200));
    EXPECT_EQ(zeros.setCount, 10) << "bits beyond the old count are cleared, not kept";
}

TEST(BitmapTest, FortyThousandBitsTakeTwoBlocks) {
    Bitmap b(128, 0);
    ASSERT_TRUE(b.manager.SetBitCount(40000));
    EXPECT_EQ(b.manager.BlocksHeld(), 2u);
    EXPECT_EQ(b.manager.SegmentCount(), 1u);
    BitmapBlock* second = b.manager.Segment(0)->blocks[1];
    // 40000 - 32768 = 7232 bits fall into the second block, so only that block is partial.
    EXPECT_EQ(second->bitsInUse, 7232);
    EXPECT_EQ(second->partial, 1);
    EXPECT_EQ(b.manager.Segment(0)->blocks[0]->partial, 0);
    // A segment covers 128 * 32768 bits, however few of them are in use.
    EXPECT_EQ(b.manager.bitsPerSegment, 4194304u);
    // The bit count is written through to the owner's header block, which has to be marked dirty
    // with it.
    EXPECT_EQ(LoadU64(b.owner.Header(), HeaderOffsets::BitCount), 40000u);
    EXPECT_EQ(b.owner.HeaderBlock()->dirty, 1);

    StreamStats stats;
    EXPECT_TRUE(b.manager.GetStatistics(&stats));
    EXPECT_EQ(stats.managerKind, kSegmentedManager);
    EXPECT_EQ(stats.segments, 1u);
    EXPECT_EQ(stats.blocksPerSegment, 128u);
}

TEST(BitmapTest, SegmentSizesAreClampedBelowTheNoneValue) {
    struct Case {
        uint16_t requested, expected;
    };
    for (Case c : {Case{128, 128}, Case{512, 512}, Case{513, 512}, Case{4096, 512}, Case{0, 1}}) {
        Bitmap b(c.requested, 1);
        EXPECT_EQ(b.manager.segmentSize, c.expected) << c.requested;
        // Bit numbers inside a segment run up to bitsPerSegment - 1, so this bound keeps every
        // real bit number different from kSegmentNoBit.
        EXPECT_LE(b.manager.bitsPerSegment, kSegmentNoBit);
    }
    // With the largest segment, the last bit of a segment is still a bit, not "none".
    Bitmap big(4096, 1);
    // 600 blocks fill one segment of 512 and leave 88 for a second.
    ASSERT_TRUE(big.manager.SetBitCount(600ull * kBitsPerBlock));
    EXPECT_EQ(big.manager.SegmentCount(), 2u);
    // This is bit 16777215, the highest number a bit can have inside a segment. As the map starts
    // all set, clearing it makes it the only clear bit.
    uint64_t lastOfFirst = 512ull * kBitsPerBlock - 1;
    EXPECT_EQ(big.manager.ClearRange(lastOfFirst, 1), 1u);
    EXPECT_EQ(big.manager.lowestClear, lastOfFirst);
    EXPECT_EQ(big.manager.FindNextClear(0, 0), lastOfFirst);
    IntegrityReport report;
    EXPECT_TRUE(big.manager.CheckBits(&report, 600ull * kBitsPerBlock)) << report.text;
}

TEST(BitmapTest, RangesAreCutAtTheBitCount) {
    Bitmap b(1, 1);
    ASSERT_TRUE(b.manager.SetBitCount(40000));
    EXPECT_EQ(b.manager.SetCount(), 40000u);
    EXPECT_EQ(b.manager.ClearRange(0, 1000000), 40000u);
    EXPECT_EQ(b.manager.SetCount(), 0u);
    EXPECT_EQ(b.manager.ClearRange(0, 10), 0u);
    // Only bits 39990 to 39999 lie below the bit count, so 10 of the 100 are set.
    EXPECT_EQ(b.manager.SetRange(39990, 100), 10u);
    EXPECT_EQ(b.manager.SetRange(40000, 5), 0u);
    // Both calls return 0 for different reasons: bit 39999 is already set, and bit 50000 is past
    // the end.
    EXPECT_EQ(b.manager.SetBit(39999), 0u);
    EXPECT_EQ(b.manager.SetBit(50000), 0u);
    EXPECT_EQ(b.manager.FindSetRun(11, 0), kBitmapNotFound) << "more than the set count: none";
    EXPECT_EQ(b.manager.FindSetRun(10, 0), 39990u);
    EXPECT_EQ(b.manager.FindSetRun(0, 0), kBitmapNotFound);
}

TEST(BitmapTest, RunsAcrossSegmentBoundariesAreFound) {
    Bitmap b(1, 0);  // one block per segment
    ASSERT_TRUE(b.manager.SetBitCount(4 * kBitsPerBlock));
    ASSERT_EQ(b.manager.SegmentCount(), 4u);
    b.manager.SetRange(32760, 20);  // 8 bits at the end of segment 0, 12 in segment 1
    b.manager.SetRange(10, 5);
    EXPECT_EQ(b.manager.FindSetRun(20, 0), 32760u);
    EXPECT_EQ(b.manager.FindSetRun(5, 0), 10u);
    EXPECT_EQ(b.manager.FindSetRun(6, 0), 32760u);
    EXPECT_EQ(b.manager.FindSetRun(21, 0), kBitmapNotFound);
    // Starting at 11 leaves only 4 bits of the run at 10 to 14, so the search has to go on to the
    // run at 32760.
    EXPECT_EQ(b.manager.FindSetRun(5, 11), 32760u);

    // A run over a whole set segment into the leading bits of the next.
    const uint64_t length = 3 * kBitsPerBlock + 100 - 60000;
    // The length is 98304 + 100 - 60000 = 38404: 5536 bits at the end of segment 1, all 32768 of
    // segment 2 and the first 100 of segment 3.
    b.manager.SetRange(60000, length);
    EXPECT_EQ(b.manager.FindSetRun(length, 40000), 60000u);
    EXPECT_EQ(b.manager.FindSetRun(length + 1, 40000), kBitmapNotFound);
    EXPECT_EQ(b.manager.FindSetRun(length - 50, 60050), 60050u) << "a start inside the run";
    IntegrityReport report;
    report.deep = 1;
    EXPECT_TRUE(b.manager.CheckBits(&report, 4 * kBitsPerBlock)) << report.text;
}

TEST(BitmapTest, GrowthFillsWithTheInitialValueAndRecordsTheCount) {
    Bitmap b(2, 1);
    ASSERT_TRUE(b.manager.SetBitCount(1000));
    b.manager.ClearRange(0, 1000);
    ASSERT_TRUE(b.manager.SetBitCount(70000));
    // The 1000 old bits stay clear and only the 69000 added ones are set.
    EXPECT_EQ(b.manager.SetCount(), 69000u) << "the new bits start set";
    EXPECT_EQ(b.manager.SegmentCount(), 2u);
    EXPECT_EQ(LoadU64(b.owner.Header(), HeaderOffsets::BitCount), 70000u);
    // 69000 bits still need three blocks, as 70000 did, so this shrink is accepted. 10 bits would
    // need only one, and the refused call must leave the count alone.
    ASSERT_TRUE(b.manager.SetBitCount(69000));
    EXPECT_EQ(b.manager.BitCount(), 69000u);
    EXPECT_FALSE(b.manager.SetBitCount(10)) << "blocks are never removed";
    EXPECT_EQ(b.manager.BitCount(), 69000u);
    EXPECT_FALSE(b.manager.SetBitCount(kBitmapNoBit + 1));

    // Caps the owner at the blocks it already has; 200000 bits would need seven.
    b.owner.growLimit = b.owner.ContentBlocks();
    EXPECT_FALSE(b.manager.SetBitCount(200000)) << "the owner cannot grow";
    IntegrityReport report;
    EXPECT_TRUE(b.manager.CheckBits(&report, b.manager.BitCount())) << report.text;
}

TEST(BitmapTest, LoadSegmentsRebuildsCountsFromStoredBlocks) {
    Bitmap stored(1, 0);
    std::array<uint8_t, kBlockSize> first{}, second{};
    first.fill(0xFF);
    second[0] = 0x0F;
    second[1000] = 0xFF;  // beyond the bits in use of a 40000-bit map: no meaning
    // Blocks are seeded before LoadSegments, which takes its counts and hints from their bytes.
    stored.owner.SeedBlock(first.data());
    stored.owner.SeedBlock(second.data());
    EXPECT_EQ(stored.manager.LoadSegments(40000), 2u);
    EXPECT_EQ(stored.manager.BitCount(), 40000u);
    // All of block one plus the four low bits of 0x0F. Byte 1000 of the second block holds its
    // bits 8000 to 8007, above the 7232 in use, so they must not be counted.
    EXPECT_EQ(stored.manager.SetCount(), 32768u + 4);
    EXPECT_EQ(stored.manager.lowestClear, 32768u + 4);
    EXPECT_EQ(stored.manager.highestSet, 32768u + 3);
    EXPECT_EQ(stored.manager.BlocksHeld(), 2u);
    IntegrityReport report;
    report.deep = 1;
    EXPECT_TRUE(stored.manager.CheckBits(&report, 40000)) << report.text;
}

TEST(BitmapTest, ChecksFailOnlyWithAMessage) {
    Bitmap b(1, 0);
    ASSERT_TRUE(b.manager.SetBitCount(3 * kBitsPerBlock));
    b.manager.SetRange(100, 50000);
    IntegrityReport clean;
    clean.deep = 1;
    ASSERT_TRUE(b.manager.CheckBits(&clean, 3 * kBitsPerBlock)) << clean.text;

    IntegrityReport wrongCount;
    EXPECT_FALSE(b.manager.CheckBits(&wrongCount, 3 * kBitsPerBlock + 1));
    EXPECT_GT(wrongCount.count, 0u);

    BitmapBlock* block = b.manager.Segment(0)->blocks[0];
    block->lowestSet = 99;  // names a clear bit
    IntegrityReport badHint;
    EXPECT_FALSE(b.manager.CheckBits(&badHint, 3 * kBitsPerBlock));
    EXPECT_NE(badHint.text.find("Bitmap block 1: a set hint names a clear bit."), std::string::npos) << badHint.text;
    // Each damage is undone before the next, so that a later check can fail only because of its
    // own damage.
    block->lowestSet = 100;

    b.manager.Segment(1)->setCount += 1;
    IntegrityReport badCount;
    EXPECT_FALSE(b.manager.CheckBits(&badCount, 3 * kBitsPerBlock));
    EXPECT_GT(badCount.count, 0u);
    b.manager.Segment(1)->setCount -= 1;

    // A flipped word that the counts do not know about shows only in a deep check.
    StoreU64(block->data, 4000, ~LoadU64(block->data, 4000));
    IntegrityReport shallow, deep;
    deep.deep = 1;
    // Bits 32000 to 32063 of this block were all set and are now clear, while the block's stored
    // set count still includes them.
    EXPECT_FALSE(b.manager.CheckBits(&deep, 3 * kBitsPerBlock));
    EXPECT_GT(deep.count, 0u);
    EXPECT_EQ(shallow.count, 0u);

    IntegrityReport limited;
    limited.limit = 1;
    limited.deep = 1;
    // The wrong bit count and the flipped word are both present here, so a count of 1 shows that
    // checking ended at the first message.
    EXPECT_FALSE(b.manager.CheckBits(&limited, 5));
    EXPECT_EQ(limited.count, 1u) << "the check stops at the limit";
}

// Random operations against a plain bit vector; every result, count and hint must agree.
class BitmapModelTest : public ::testing::TestWithParam<std::tuple<uint16_t, uint8_t>> {};

TEST_P(BitmapModelTest, AgreesWithAPlainBitVector) {
    const uint16_t segmentSize = std::get<0>(GetParam());
    const uint8_t initial = std::get<1>(GetParam());
    Bitmap b(segmentSize, initial);
    // Five full blocks and a partial one: six segments of one block, three of two, or a single
    // segment of 128.
    const uint64_t bits = 5 * kBitsPerBlock + 1234;
    ASSERT_TRUE(b.manager.SetBitCount(bits));
    Model model;
    model.bits.assign(bits, initial != 0 ? 1 : 0);
    BitmapBlockManager& m = b.manager;
    // The seed depends only on the parameters, so each case has its own repeatable sequence;
    // segment size 2 with initial value 1 gives 63.
    std::mt19937_64 rng(segmentSize * 31 + initial);
    auto pick = [&](uint64_t n) { return rng() % n; };

    for (int op = 0; op < 400; ++op) {
        // Starts may lie up to 9 past the last bit, to cover calls that must change nothing.
        uint64_t start = pick(bits + 10);
        uint64_t kind = pick(20);
        // Half of the operations are short ranges of up to 70 bits, which can cross a 64-bit word.
        // Kinds 10 to 16 reach 40000 bits and can cross blocks, and the rest touch one bit or the
        // whole map.
        uint64_t n = kind < 10 ? 1 + pick(70) : kind < 17 ? 1 + pick(40000) : 1;
        bool value = pick(2) == 0;
        uint64_t changed, expected;
        if (kind == 19) {
            changed = value ? m.SetAll() : m.ClearAll();
            expected = model.Assign(0, bits, value);
        } else if (kind == 18 && value) {
            changed = m.SetBit(start);
            expected = start < bits ? model.Assign(start, 1, true) : 0;
        } else {
            changed = value ? m.SetRange(start, n) : m.ClearRange(start, n);
            expected = start < bits ? model.Assign(start, n, value) : 0;
        }
        ASSERT_EQ(changed, expected) << "op " << op;
        ASSERT_EQ(m.SetCount(), model.Count()) << "op " << op;
        // The manager's hints must be exact after each operation, not merely bounds: they name the
        // first and last set and clear bits of the whole map.
        ASSERT_EQ(m.lowestSet, model.Hint(model.NextIs(true, 0))) << "op " << op;
        ASSERT_EQ(m.highestSet, model.Hint(model.PrevIs(true, bits))) << "op " << op;
        ASSERT_EQ(m.lowestClear, model.Hint(model.NextIs(false, 0))) << "op " << op;
        ASSERT_EQ(m.highestClear, model.Hint(model.PrevIs(false, bits))) << "op " << op;
        for (int q = 0; q < 4; ++q) {
            uint64_t at = pick(bits + 5);
            ASSERT_EQ(m.IsBitSet(at), at < bits && model.bits[at] != 0) << at;
            ASSERT_EQ(m.FindNextSet(at, 0), model.NextIs(true, at)) << at;
            ASSERT_EQ(m.FindNextClear(at, 0), model.NextIs(false, at)) << at;
            // Backward searches leave out the start position itself, while the forward ones above
            // include it.
            ASSERT_EQ(m.FindPrevSet(at), model.PrevIs(true, at)) << at;
            ASSERT_EQ(m.FindPrevClear(at), model.PrevIs(false, at)) << at;
            // The first two queries look for runs of up to 64 bits, the third up to 3000 and the
            // last up to 70000, which is longer than two blocks.
            uint64_t runLength = 1 + pick(q < 2 ? 64 : q == 2 ? 3000 : 70000);
            ASSERT_EQ(m.FindSetRun(runLength, at), model.Run(runLength, at)) << runLength << " from " << at;
        }
        if (op % 100 == 0) {
            IntegrityReport report;
            report.deep = 1;
            ASSERT_TRUE(m.CheckBits(&report, bits)) << "op " << op << report.text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SegmentsAndInitialValues, BitmapModelTest,
                         ::testing::Combine(::testing::Values<uint16_t>(1, 2, 128), ::testing::Values<uint8_t>(0, 1)),
                         [](const ::testing::TestParamInfo<std::tuple<uint16_t, uint8_t>>& info) {
                             // to_string promotes the 8-bit value to int, so the name shows a
                             // digit rather than a raw character.
                             return CaseName("segments " + std::to_string(std::get<0>(info.param)) + " initial " +
                                             std::to_string(std::get<1>(info.param)));
                         });

}  // namespace
}  // namespace BitmapTestFile
