/*
 * Pins down the stored layout of a structured block and the limits applied to sizes that come from
 * a medium. The header takes the first 24 bytes and the remaining 4072 of the 4096 hold entries.
 * StructuredBlock is a view over a caller's buffer, so the tests write raw bytes, look through the
 * view and check the buffer again.
 */
#include <array>
#include <cstring>

#include "engine/storage/StructuredBlock.h"

namespace StructuredBlockTestFile {
namespace {

using Vorlet::StructuredBlock;
using Vorlet::StructuredBlockHeader;

TEST(StructuredBlockTest, HeaderFieldsSitAtTheirStoredOffsets) {
    std::array<uint8_t, kBlockSize> block{};
    StructuredBlockHeader h;
    h.signature = 0x89DB;
    h.count = 0x0102;
    h.entrySize = 0x0304;
    h.hash1Index = 7;
    h.hash2Index = 9;
    h.kindByte = 0x11;
    h.nextId = 0x0506;
    h.totalReferences = 0x0708090A;
    h.kindWord = 0x1112131415161718ULL;
    h.Store(block.data());

    // Numbers are stored with the low byte first, so 0x89DB becomes DB 89. Byte 6 belongs to no
    // field set here and stays 0.
    const uint8_t expected[24] = {0xDB, 0x89, 0x02, 0x01, 0x04, 0x03, 0x00, 7,    9,    0x11, 0x06, 0x05,
                                  0x0A, 0x09, 0x08, 0x07, 0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11};
    EXPECT_EQ(std::memcmp(block.data(), expected, sizeof(expected)), 0);
    EXPECT_EQ(block[24], 0) << "the header never writes into the entry area";

    StructuredBlockHeader back = StructuredBlockHeader::Load(block.data());
    EXPECT_EQ(back.signature, h.signature);
    EXPECT_EQ(back.count, h.count);
    EXPECT_EQ(back.entrySize, h.entrySize);
    EXPECT_EQ(back.hash1Index, 7);
    EXPECT_EQ(back.hash2Index, 9);
    EXPECT_EQ(back.kindByte, 0x11);
    EXPECT_EQ(back.nextId, 0x0506);
    EXPECT_EQ(back.totalReferences, 0x0708090Au);
    EXPECT_EQ(back.kindWord, h.kindWord);
}

TEST(StructuredBlockTest, StoredCountIsCutAtTheCapacityForLoops) {
    std::array<uint8_t, kBlockSize> block{};
    // Far above what a block can hold, as a damaged block might claim. StoredCount returns it
    // unchanged, while EntryCount stops at the capacity so that loops stay inside the buffer.
    StoreU16(block.data(), StructuredBlockHeader::kCountOffset, 60000);
    StructuredBlock b(3, block.data(), 0, 0, 254, 16);
    EXPECT_EQ(b.hash1, 1) << "hash size 0 reads as 1";
    EXPECT_EQ(b.hash2, 1);
    EXPECT_EQ(b.StoredCount(), 60000);
    EXPECT_EQ(b.EntryCount(), 254);
    EXPECT_TRUE(b.IsFull());
    EXPECT_EQ(b.full, 1);
    EXPECT_EQ(b.structured, 1);

    // A capacity that cannot fit the entry area is cut to what fits.
    StructuredBlock wide(4, block.data(), 1, 1, 1000, 16);
    // 4072 / 16 is 254.5, so 254 whole entries fit instead of the 1000 asked for.
    EXPECT_EQ(wide.capacity, 4072 / 16);

    // A view without a buffer counts no entries, so loops over it end at once.
    StructuredBlock none(5, nullptr, 1, 1, 10);
    EXPECT_FALSE(none.HasHeader());
    EXPECT_EQ(none.EntryCount(), 0);
    EXPECT_EQ(none.Entries(), nullptr);
}

TEST(StructuredBlockTest, EntrySizesFromAMediumAreRangeChecked) {
    EXPECT_FALSE(Vorlet::IsUsableEntrySize(0));
    EXPECT_TRUE(Vorlet::IsUsableEntrySize(1));
    // One entry may fill the whole entry area, but not a byte more.
    EXPECT_TRUE(Vorlet::IsUsableEntrySize(4072));
    EXPECT_FALSE(Vorlet::IsUsableEntrySize(4073));
    EXPECT_FALSE(Vorlet::IsUsableEntrySize(0xFFFF));
}

TEST(StructuredBlockTest, StampZeroAndEntryAreaTest) {
    std::array<uint8_t, kBlockSize> block{};
    StructuredBlock b(1, block.data(), 4, 4, 10);
    EXPECT_TRUE(b.EntryAreaIsZero());
    b.Stamp(0x78DB, 3, 2);
    EXPECT_EQ(b.Signature(), 0x78DB);
    EXPECT_EQ(b.Hash1Index(), 3);
    EXPECT_EQ(b.Hash2Index(), 2);
    EXPECT_TRUE(b.EntryAreaIsZero()) << "header bytes are not entries";
    // The last byte of the block, to show that the test reaches the very end of the entry area.
    block[4095] = 1;
    EXPECT_FALSE(b.EntryAreaIsZero());
    // Cleared first, so that the 1 below can come from Zero alone.
    b.dirty = 0;
    b.Zero();
    EXPECT_EQ(b.dirty, 1);
    EXPECT_EQ(b.Signature(), 0);
    EXPECT_TRUE(b.EntryAreaIsZero());
}

}  // namespace
}  // namespace StructuredBlockTestFile
