/*
 * Checks block-organised record storage against an in-memory medium, so expected values can be
 * stated down to single bytes. A test builds a MemoryBlockOwner with a factory for one block kind,
 * puts a manager on top through SpecOf, then adds, removes or replaces records and reads them
 * back. Results are looked at from several sides: the manager's answers, the stored counts per
 * block, the raw block bytes and the integrity report. Damaged or previously stored contents are
 * made by seeding an owner with a hand-built image, after which LoadBlocks must run before the
 * manager sees them. The spec points at its owner, so the owner is declared first and outlives the
 * manager.
 */
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/DBFilterBlockManager.h"
#include "engine/storage/DBFilterTriggerBlock.h"
#include "engine/storage/FormatSchemaBlock.h"
#include "engine/storage/FormatSchemaBlockManager.h"
#include "engine/storage/TagSchemaBlock.h"
#include "engine/storage/TagSchemaBlockManager.h"
#include "engine/storage/TestBlock.h"
#include "engine/storage/TransformBlock.h"
#include "engine/values/WorkQueue.h"
#include "support/MemoryBlockOwner.h"
#include "support/CountedEntries.h"

namespace OrderedRecordsTestFile {
namespace {

using Vorlet::OrderedRecordBlock;
using Vorlet::StructuredBlock;

namespace {

template <typename Block>
MemoryBlockOwner::Factory BlocksOf() {
    // The factory yields no block when it is handed no memory; otherwise the block is built
    // directly over the given bytes with the owner's two hashes.
    return [](MemoryBlockOwner& owner, uint32_t index, uint8_t* data, bool) -> std::unique_ptr<Vorlet::VorletBlock> {
        return data ? std::make_unique<Block>(index, data, owner.Hash1(), owner.Hash2()) : nullptr;
    };
}

// The spec holds a plain pointer and takes no ownership, so owner has to stay alive for as long as
// the spec's pointer is used. The other settings keep their defaults.
Vorlet::BlockManagerSpec SpecOf(MemoryBlockOwner& owner) {
    Vorlet::BlockManagerSpec spec;
    spec.owner = &owner;
    return spec;
}

// The managers with their walks opened up for reading back what the blocks hold.
template <typename Base>
struct Exposed : Base {
    using Base::Base;
    using Base::AppendRecord;
    using Base::VisitRecords;
};
using TagManager = Exposed<Vorlet::TagSchemaBlockManager>;
using FormatManager = Exposed<Vorlet::FormatSchemaBlockManager>;
using FilterManager = Exposed<Vorlet::DBFilterBlockManager>;

// The id packs the number into the low 32 bits and the data type from bit 32 up: number 5 with
// type 2 gives 0x200000005. The number also becomes the 16-bit position, so numbers above 65535
// would be cut there. Number, name and formula differ from record to record, so a mixed-up record
// shows in a byte comparison.
ColumnRecord Column(uint32_t number, const std::string& name, uint8_t dataType = 0) {
    ColumnRecord r(static_cast<ColumnId>(number) | static_cast<ColumnId>(dataType) << 32, name);
    r.position = static_cast<uint16_t>(number);
    StoreFixedText(r.formula, sizeof(r.formula), "formula of " + name);
    return r;
}

// Keeps the order of the records, so a comparison also checks where they were placed.
std::vector<uint32_t> NumbersOf(const std::vector<ColumnRecord>& records) {
    std::vector<uint32_t> out;
    for (const ColumnRecord& r : records) out.push_back(r.number);
    return out;
}

// Reports the counts as the block headers store them, in list order. A damaged count therefore
// appears unclamped, such as 300 in a block of 16 slots.
std::vector<uint16_t> Counts(Vorlet::OrderedBlockManager& m) {
    std::vector<uint16_t> out;
    for (StructuredBlock* b : m.PlacedBlocks()) out.push_back(b->StoredCount());
    return out;
}

// The results of both setters are dropped, so a text that is too long is cut without notice: an
// extension may have 9 bytes and a description 49.
FormatRecord Format(uint16_t id, uint16_t kind, const std::string& extension, const std::string& description = "") {
    FormatRecord r;
    r.formatId = id;
    r.fileKind = kind;
    r.SetExtension(extension);
    r.SetDescription(description);
    return r;
}

std::vector<FormatRecord> FormatsOf(FormatManager& m) {
    std::vector<FormatRecord> out;
    // The walk hands out raw bytes, which are copied into a real FormatRecord instead of being
    // read through a cast pointer. Returning true each time lets the walk go on to the next
    // record.
    m.VisitRecords(sizeof(FormatRecord), [&out](const uint8_t* stored) {
        out.emplace_back();
        std::memcpy(&out.back(), stored, sizeof(FormatRecord));
        return true;
    });
    return out;
}

FilterCondition Condition(uint16_t id, int32_t column, const std::string& literal) {
    // The column must not be negative: sign extension would set the upper 32 bits, where the data
    // type goes.
    uint64_t columnId = static_cast<uint64_t>(column) | static_cast<uint64_t>(DataType::STRING) << 32;
    FilterCondition c = FilterCondition::FromColumn(id, column, &columnId, literal.data(),
                                                    static_cast<int>(literal.size()), 0, id % 2);
    // Name and date format are given unusual values on purpose. They are not part of the stored
    // 126 bytes, so the round trip test can tell that they come back as defaults.
    c.columnName = "Col" + std::to_string(column);
    c.dateFormat = "dd.MM.yyyy";
    return c;
}

// A stored block image with a header of the given signature and count.
std::array<uint8_t, kBlockSize> Image(uint16_t signature, uint16_t count) {
    // Everything outside signature and count stays zero, so a count above zero without further
    // bytes stands for that many all-zero records.
    std::array<uint8_t, kBlockSize> image{};
    StoreU16(image.data(), Vorlet::StructuredBlockHeader::kSignatureOffset, signature);
    StoreU16(image.data(), Vorlet::StructuredBlockHeader::kCountOffset, count);
    return image;
}

// Copies every content block of from into a new owner opened from them, as a reopened
// object would see its medium.
std::unique_ptr<MemoryBlockOwner> Reopened(MemoryBlockOwner& from, MemoryBlockOwner::Factory factory) {
    auto owner = std::make_unique<MemoryBlockOwner>(std::move(factory), 16, 16, false);
    // Content blocks are numbered from 1 and the last number is included. Seeding in ascending
    // order keeps their numbering in the new owner.
    for (uint32_t i = 1; i <= from.ContentBlocks(); ++i) owner->SeedBlock(from.Content(i));
    return owner;
}

}  // namespace

// ---- block kinds ----

struct BlockKindCase {
    const char* name;
    MemoryBlockOwner::Factory factory;
    // Compared only for kinds that take records, because the test returns earlier for the others.
    uint16_t signature;
    uint16_t slots;
    // Zero marks a kind that takes no records at all, even though it may still have a capacity.
    uint16_t recordSize;
};

class OrderedBlockKindTest : public ::testing::TestWithParam<BlockKindCase> {};

// Fills one fresh block to its last slot and checks the header, the flags and the raw bytes. Kinds
// without records leave after the first refused append.
TEST_P(OrderedBlockKindTest, SlotsSignatureAndRecordPlacement) {
    const BlockKindCase& c = GetParam();
    MemoryBlockOwner owner(c.factory);
    ASSERT_EQ(owner.AddBlocks(1, 0), 1u);
    auto* block = dynamic_cast<OrderedRecordBlock*>(owner.BlockList()[0].get());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->capacity, c.slots);
    EXPECT_EQ(block->RecordSize(), c.recordSize);
    EXPECT_LE(Vorlet::kEntryAreaOffset + static_cast<size_t>(c.slots) * c.recordSize, kBlockSize);
    EXPECT_EQ(block->Signature(), 0) << "no signature before the first record";

    // A kind without records still gets 8 real bytes, so the refusal cannot be put down to an
    // empty record. The filler is not zero, which makes bytes written past the last slot visible
    // in the check at the end.
    std::vector<uint8_t> record(c.recordSize ? c.recordSize : 8, 0xA5);
    std::lock_guard<CheckedMutex> guard(block->blockMutex);
    if (c.recordSize == 0) {
        EXPECT_FALSE(block->Append(record.data(), record.size())) << "kinds without records take none";
        EXPECT_EQ(block->StoredCount(), 0);
        return;
    }
    // The buffer holds just recordSize bytes, so the size must be turned down before anything is
    // copied; otherwise a byte past the buffer would be read.
    EXPECT_FALSE(block->Append(record.data(), c.recordSize + 1u)) << "a record of another size";
    for (uint16_t i = 0; i < c.slots; ++i) {
        // The first byte carries the slot number, which lets the check below tell the last record
        // from its neighbours.
        record[0] = static_cast<uint8_t>(i);
        ASSERT_TRUE(block->Append(record.data(), record.size())) << i;
    }
    EXPECT_EQ(block->Signature(), c.signature);
    EXPECT_EQ(block->StoredCount(), c.slots);
    EXPECT_TRUE(block->IsFull());
    EXPECT_EQ(block->full, 1);
    EXPECT_TRUE(block->dirty);
    EXPECT_FALSE(block->Append(record.data(), record.size())) << "a full block refuses";
    // For 16 slots of 248 bytes this is 24 + 15 * 248 = 3744, and the byte there must be 15. The
    // bytes from 3992 on must still be zero.
    const size_t last = Vorlet::kEntryAreaOffset + static_cast<size_t>(c.slots - 1) * c.recordSize;
    EXPECT_EQ(block->data[last], static_cast<uint8_t>(c.slots - 1)) << "slot n at 24 + n * size";
    for (size_t i = last + c.recordSize; i < kBlockSize; ++i) ASSERT_EQ(block->data[i], 0) << "past the last slot";
}

// GoogleTest builds the test names from the name field, so names must be unique within the suite
// and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OrderedBlockKindTest,
    ::testing::Values(
        BlockKindCase{"TagSchema", BlocksOf<Vorlet::TagSchemaBlock>(), 0x56DB, 16, 248},
        BlockKindCase{"FormatSchema", BlocksOf<Vorlet::FormatSchemaBlock>(), 0x34DB, 63, 64},
        BlockKindCase{"DBFilterTrigger", BlocksOf<Vorlet::DBFilterTriggerBlock>(), 0x35DB, 21, 126},
        BlockKindCase{"Test", BlocksOf<Vorlet::TestBlock>(), 0, 1018, 0},
        BlockKindCase{"Transform", BlocksOf<Vorlet::TransformBlock>(), 0x91DB, 21, 0}),
    [](const ::testing::TestParamInfo<BlockKindCase>& info) { return std::string(info.param.name); });

// Both block kinds are laid over the same image and read their full flag from the header that is
// already there. The flag needs the kind's own signature together with a count of 21; either one
// alone leaves it 0.
TEST(OrderedBlockLayoutTest, FullFlagOfFilterAndTransformBlocksNeedsTheirSignature) {
    struct Case {
        uint16_t signature, count;
        uint8_t filterFull, transformFull;
    } cases[] = {
        {0x35DB, 21, 1, 0}, {0x91DB, 21, 0, 1}, {0x35DB, 20, 0, 0}, {0x56DB, 21, 0, 0}, {0x91DB, 3, 0, 0},
    };
    for (const Case& c : cases) {
        // A new image per case matters because the append at the end writes into it. For the same
        // reason the flags are compared before the append.
        auto image = Image(c.signature, c.count);
        Vorlet::DBFilterTriggerBlock filter(1, image.data(), 1, 1);
        Vorlet::TransformBlock transform(1, image.data(), 1, 1);
        EXPECT_EQ(filter.full, c.filterFull) << std::hex << c.signature << " " << std::dec << c.count;
        EXPECT_EQ(transform.full, c.transformFull) << std::hex << c.signature << " " << std::dec << c.count;
        // Whatever the flag says, slot 21 does not exist.
        std::array<uint8_t, 126> record{};
        std::lock_guard<CheckedMutex> guard(filter.blockMutex);
        // Room is decided by the count and not by the flag or the signature. With 0x56DB and 21
        // the flag is 0 and the append is still refused; with 0x91DB and 3 it succeeds.
        EXPECT_EQ(filter.Append(record.data(), record.size()), c.count < 21);
    }
}

// Fixes the stored layout of the 64 bytes: id at 0, kind at 2, extension in the 10 bytes from 4,
// description in the 50 bytes from 14. Moving a field would make blocks that are already stored
// unreadable.
TEST(OrderedBlockLayoutTest, FormatRecordLayout) {
    FormatRecord r = Format(0x1234, 0x0008, "jpeg", "JPEG image");
    unsigned char bytes[64];
    std::memcpy(bytes, &r, sizeof(bytes));
    EXPECT_EQ(LoadU16(bytes, 0), 0x1234);
    EXPECT_EQ(LoadU16(bytes, 2), 0x0008);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 4), "jpeg");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 14), "JPEG image");

    // A text that is too long is cut and stored, not rejected; false only tells that something was
    // lost. Ten characters leave the first nine.
    EXPECT_FALSE(r.SetExtension("0123456789")) << "9 bytes and the NUL";
    EXPECT_EQ(r.Extension(), "012345678");
    EXPECT_TRUE(r.SetDescription(std::string(49, 'd')));
    EXPECT_FALSE(r.SetDescription(std::string(50, 'd')));
    std::memset(r.extension, 'x', sizeof(r.extension));  // as a damaged record may hold it
    // Without a NUL the read has to end with the field, so exactly ten characters come back and
    // none of the description.
    EXPECT_EQ(r.Extension(), std::string(10, 'x'));
}

// ---- column records ----

TEST(OrderedRecordsTest, SeventeenColumnsSpanTwoBlocksAndAGapIsRefilledInListOrder) {
    // Follows one manager through filling, removing and refilling. A block has 16 slots, so 17
    // columns give the counts 16 and 1.
    MemoryBlockOwner owner(BlocksOf<Vorlet::TagSchemaBlock>());
    TagManager m(SpecOf(owner));
    std::vector<ColumnRecord> columns;
    for (uint32_t n = 1; n <= 17; ++n) columns.push_back(Column(n, "Column " + std::to_string(n), 3));
    EXPECT_TRUE(m.AddColumnRecords(columns));
    EXPECT_TRUE(m.AddColumnRecords({})) << "nothing to add";
    EXPECT_EQ(Counts(m), (std::vector<uint16_t>{16, 1}));
    EXPECT_EQ(CountedEntries(m), 17);
    EXPECT_EQ(m.entryCount.load(), 17);

    std::vector<ColumnRecord> read;
    EXPECT_TRUE(m.GetColumnRecords(read));
    ASSERT_EQ(read.size(), 17u);
    for (size_t i = 0; i < read.size(); ++i) {
        // Compares whole records, so formula, position and data type are covered along with number
        // and name.
        EXPECT_EQ(std::memcmp(&read[i], &columns[i], sizeof(ColumnRecord)), 0) << "record " << i;
    }

    Vorlet::StreamStats stats;
    EXPECT_TRUE(m.GetStatistics(&stats));
    EXPECT_EQ(stats.managerKind, Vorlet::kOrderedManager);
    EXPECT_EQ(stats.fullBlocks, 1u);
    EXPECT_EQ(stats.partialBlocks, 1u);

    // Column 3 lies in the first block, whose later records move down one slot. Nothing is pulled
    // over from the second block, hence 15 and 1 rather than 16 and 0.
    EXPECT_TRUE(m.RemoveColumnRecord(3));
    EXPECT_FALSE(m.RemoveColumnRecord(3)) << "already gone";
    EXPECT_FALSE(m.RemoveColumnRecord(99));
    EXPECT_EQ(Counts(m), (std::vector<uint16_t>{15, 1}));
    EXPECT_EQ(m.entryCount.load(), 16);
    StructuredBlock* first = m.PlacedBlocks()[0];
    // Slot 15 covers the bytes 3744 to 3991. It must be wiped, or a copy of the record that moved
    // down would stay behind.
    for (size_t i = 24 + 15 * 248u; i < 24 + 16 * 248u; ++i) ASSERT_EQ(first->data[i], 0) << "vacated slot";

    EXPECT_TRUE(m.AddColumnRecord(Column(18, "Column 18")));
    EXPECT_EQ(Counts(m), (std::vector<uint16_t>{16, 1})) << "the first block with room takes it";
    read.clear();
    m.GetColumnRecords(read);
    // Column 18 takes the freed slot at the end of the first block and so comes before 17. Reading
    // order follows the blocks, not the order in which records were added.
    EXPECT_EQ(NumbersOf(read), (std::vector<uint32_t>{1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 17}));

    // Reset so that the figures below come from this call alone.
    stats = {};
    m.GetStatistics(&stats);
    EXPECT_EQ(stats.fullBlocks, 1u);
    EXPECT_EQ(stats.partialBlocks, 1u);
    IntegrityReport report;
    EXPECT_TRUE(m.CheckIntegrity(&report)) << report.text;
}

// Names match regardless of case for ASCII letters only; other bytes must be equal. A lookup
// without a match sets the id to 0.
TEST(OrderedRecordsTest, FindColumnIdByNameIgnoresAsciiCaseOnly) {
    MemoryBlockOwner owner(BlocksOf<Vorlet::TagSchemaBlock>());
    TagManager m(SpecOf(owner));
    ColumnRecord withConstraints = Column(7, "Price", 4);
    withConstraints.constraints = 0x21;
    // "Name" and "name" are equal to the lookup, and column 5 is stored before column 9, so 5 has
    // to win. The 60-letter name is there to be cut when stored.
    ASSERT_TRUE(m.AddColumnRecords({Column(0, "Zero"), Column(5, "Name", 2), withConstraints,
                                    Column(9, "name", 1), Column(11, "Straße"), Column(12, std::string(60, 'L'))}));
    // Column() sets the position to the column number: bits 48-63 of the id.
    auto idOf = [](uint64_t number, uint64_t type, uint64_t constraints) {
        // Column 7 with type 4 and constraints 0x21 gives 0x0007210400000007. The position in the
        // top bits equals the number only because Column() sets it so.
        return number | type << 32 | constraints << 40 | number << 48;
    };
    struct Case {
        const char* name;
        uint64_t id;
    } cases[] = {
        {"NAME", idOf(5, 2, 0)},  // the first of two matches
        {"price", idOf(7, 4, 0x21)},
        {"Zero", 0},  // the record's column number is 0
        {"Nam", 0},
        {"", 0},
        {"STRASSE", 0},
        {"STRAßE", idOf(11, 0, 0)},
        {"straße", idOf(11, 0, 0)},
        {"strASSe", 0},
    };
    for (const Case& c : cases) {
        // Starts from a value that no case expects, so a lookup that leaves the id untouched
        // fails. An id of 0 does not tell a missing name from the stored column "Zero", whose
        // whole id is 0.
        uint64_t id = 123;
        m.FindColumnIdByName(id, c.name);
        EXPECT_EQ(id, c.id) << c.name;
    }
    uint64_t id = 0;
    // The query has exactly the length that is left of the 60 stored letters, and in the other
    // case.
    m.FindColumnIdByName(id, std::string(49, 'l'));
    EXPECT_EQ(ColumnNumberOf(id), 12u) << "a stored name is cut to 49 bytes";
    EXPECT_EQ(ColumnDataTypeOf(id), 0);
}

// Forty columns take three blocks with 16, 16 and 8 records. Clearing empties them in place, and
// replacing fills the same blocks again from the front.
TEST(OrderedRecordsTest, ClearAndReplaceReuseThePlacedBlocks) {
    MemoryBlockOwner owner(BlocksOf<Vorlet::TagSchemaBlock>());
    TagManager m(SpecOf(owner));
    std::vector<ColumnRecord> many;
    for (uint32_t n = 1; n <= 40; ++n) many.push_back(Column(n, "c" + std::to_string(n)));
    ASSERT_TRUE(m.AddColumnRecords(many));
    ASSERT_EQ(owner.ContentBlocks(), 3u);

    EXPECT_TRUE(m.ClearRecords());
    EXPECT_EQ(Counts(m), (std::vector<uint16_t>{0, 0, 0})) << "blocks keep their places";
    EXPECT_EQ(CountedEntries(m), 0);
    EXPECT_EQ(m.entryCount.load(), 0);
    for (StructuredBlock* b : m.PlacedBlocks()) {
        EXPECT_TRUE(b->EntryAreaIsZero());
        // The emptied blocks must be marked for writing, or the old records would still be on the
        // medium.
        EXPECT_TRUE(b->dirty);
    }
    std::vector<ColumnRecord> read;
    m.GetColumnRecords(read);
    EXPECT_TRUE(read.empty());

    std::vector<ColumnRecord> fewer(many.begin(), many.begin() + 20);
    EXPECT_TRUE(m.ReplaceColumnRecords(fewer));
    // Twenty records fill the first block and put 4 into the second; the third stays placed with
    // none.
    EXPECT_EQ(Counts(m), (std::vector<uint16_t>{16, 4, 0}));
    EXPECT_EQ(owner.ContentBlocks(), 3u) << "no block taken while placed ones have room";
    m.GetColumnRecords(read);
    EXPECT_EQ(NumbersOf(read), NumbersOf(fewer));

    Vorlet::StreamStats stats;
    m.GetStatistics(&stats);
    EXPECT_EQ(stats.fullBlocks, 1u);
    // The empty third block counts as partial next to the one with 4 records.
    EXPECT_EQ(stats.partialBlocks, 2u);
    IntegrityReport report;
    EXPECT_TRUE(m.CheckIntegrity(&report)) << report.text;
}

// With a single block allowed, 16 of the 18 columns fit. The call returns false, yet what was
// stored before the refusal stays, so false does not mean that nothing changed.
TEST(OrderedRecordsTest, RefusedAddsAreReportedAndTheRestStored) {
    MemoryBlockOwner owner(BlocksOf<Vorlet::TagSchemaBlock>());
    owner.growLimit = 1;
    TagManager m(SpecOf(owner));
    std::vector<ColumnRecord> columns;
    for (uint32_t n = 1; n <= 18; ++n) columns.push_back(Column(n, "c"));
    EXPECT_FALSE(m.AddColumnRecords(columns));
    EXPECT_EQ(CountedEntries(m), 16);
    EXPECT_EQ(m.entryCount.load(), 16);
    // Replacing removes the 16 old records first and then meets the same limit, so the count is 16
    // again. A list that fits succeeds straight after the failure.
    EXPECT_FALSE(m.ReplaceColumnRecords(columns));
    EXPECT_EQ(CountedEntries(m), 16);
    EXPECT_TRUE(m.ReplaceColumnRecords({Column(1, "one")}));
    EXPECT_EQ(CountedEntries(m), 1);

    MemoryBlockOwner none(BlocksOf<Vorlet::TagSchemaBlock>());
    none.growLimit = 0;
    TagManager cannotGrow(SpecOf(none));
    // Without any block the add fails and the entry counter must not move.
    EXPECT_FALSE(cannotGrow.AddColumnRecord(Column(1, "c")));
    EXPECT_EQ(cannotGrow.entryCount.load(), 0);
}

// A 248-byte column record does not fit the 64-byte slots of a format block. The refusal must
// leave the manager's lists in order, with the block taken for the attempt on the empty list and
// not among those in use.
TEST(OrderedRecordsTest, RecordsOfAnotherKindAreRefusedWithoutLosingTheBlock) {
    MemoryBlockOwner owner(BlocksOf<Vorlet::FormatSchemaBlock>());
    FormatManager m(SpecOf(owner));
    EXPECT_FALSE(m.AddColumnRecord(Column(1, "c")));
    EXPECT_EQ(m.AllBlocksSize(), 0u);
    EXPECT_EQ(m.EmptyListSize(), 1u) << "the block taken for it goes back";
    ASSERT_TRUE(m.AddFormat(Format(1, 8, "png")));
    EXPECT_FALSE(m.AddColumnRecord(Column(1, "c")));
    // The stored format has id 1 as well, so false shows that a format is not mistaken for the
    // column with that number.
    EXPECT_FALSE(m.RemoveColumnRecord(1));
    std::vector<ColumnRecord> read;
    m.GetColumnRecords(read);
    EXPECT_TRUE(read.empty());
    // The png record holds one block, and an empty one is ready for reuse.
    EXPECT_EQ(m.AllBlocksSize(), 1u);
    EXPECT_EQ(m.EmptyListSize(), 1u);

    MemoryBlockOwner tests(BlocksOf<Vorlet::TestBlock>());
    TagManager onTestBlocks(SpecOf(tests));
    EXPECT_FALSE(onTestBlocks.AddColumnRecord(Column(1, "c")));
}

// Columns 17 to 20 are the four records of the second block. Removing them leaves an empty block
// behind, which a reopened manager has to put on its empty list instead of reporting it as
// damaged.
TEST(OrderedRecordsTest, StoredColumnRecordsReadBackAfterReopening) {
    MemoryBlockOwner owner(BlocksOf<Vorlet::TagSchemaBlock>());
    std::vector<ColumnRecord> columns;
    {
        TagManager m(SpecOf(owner));
        for (uint32_t n = 1; n <= 20; ++n) columns.push_back(Column(n, "Column " + std::to_string(n), 5));
        ASSERT_TRUE(m.AddColumnRecords(columns));
        // The second block loses its only record: emptied, not damaged, when reopened.
        for (uint32_t n = 17; n <= 20; ++n) ASSERT_TRUE(m.RemoveColumnRecord(static_cast<int32_t>(n)));
        // An empty list succeeds and must not put anything back into the emptied block.
        ASSERT_TRUE(m.AddColumnRecords({}));
    }
    // Brings the expected list down to what the first block still holds.
    columns.resize(16);

    auto reopened = Reopened(owner, BlocksOf<Vorlet::TagSchemaBlock>());
    TagManager m(SpecOf(*reopened));
    // Both blocks count as loaded, although only the one with records ends up in use.
    EXPECT_EQ(m.LoadBlocks(-1), 2u);
    EXPECT_EQ(m.AllBlocksSize(), 1u);
    EXPECT_EQ(m.EmptyListSize(), 1u);
    EXPECT_EQ(m.DamagedBlocksSize(), 0u);
    std::vector<ColumnRecord> read;
    m.GetColumnRecords(read);
    ASSERT_EQ(read.size(), 16u);
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(std::memcmp(&read[i], &columns[i], sizeof(ColumnRecord)), 0);
    IntegrityReport report;
    EXPECT_TRUE(m.CheckIntegrity(&report)) << report.text;
}

// ---- damaged counts ----

struct DamagedCountCase {
    const char* name;
    MemoryBlockOwner::Factory factory;
    uint16_t signature;
    uint16_t slots;
    uint16_t recordSize;
    // Chosen above slots, so the header promises records that the block cannot hold.
    uint16_t count;
};

class OrderedDamagedCountTest : public ::testing::TestWithParam<DamagedCountCase> {};

// Seeds one block whose count exceeds its slots. Walks must stop at the capacity, so even 0xFFFF
// yields 16 column records, while the integrity check has to see the count as stored.
TEST_P(OrderedDamagedCountTest, ReadsStopAtTheSlotsAndTheCheckReportsIt) {
    const DamagedCountCase& c = GetParam();
    MemoryBlockOwner owner(c.factory, 16, 16, false);
    auto image = Image(c.signature, c.count);
    std::memset(image.data() + 24, 0x41, kBlockSize - 24);  // every byte a record byte, no NUL
    owner.SeedBlock(image.data());
    TagManager m(SpecOf(owner));  // the manager kind does not matter: the walks are shared
    ASSERT_EQ(m.LoadBlocks(-1), 1u);
    EXPECT_EQ(CountedEntries(m), c.slots);

    size_t seen = 0;
    m.VisitRecords(c.recordSize, [&seen](const uint8_t*) {
        ++seen;
        return true;
    });
    EXPECT_EQ(seen, c.slots);
    // The stored names have no terminator, so the comparison has to stay within the name field.
    // Starting at 1 shows that the miss really writes 0.
    uint64_t id = 1;
    m.FindColumnIdByName(id, "whatever");
    EXPECT_EQ(id, 0u);

    IntegrityReport report;
    EXPECT_FALSE(m.CheckIntegrity(&report));
    EXPECT_NE(report.text.find("\n1 Blocks with entry count above capacity found."), std::string::npos) << report.text;
    // The count sits at offset 2 of the block. Loading and walking must not correct it, or the
    // check would have nothing left to report.
    EXPECT_EQ(LoadU16(owner.Content(1), 2), c.count) << "the damaged count is kept for the check";
}

// The counts include the smallest excess, 17 for 16 slots and 64 for 63, and the largest 16-bit
// value.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OrderedDamagedCountTest,
    ::testing::Values(
        DamagedCountCase{"TagSchema", BlocksOf<Vorlet::TagSchemaBlock>(), 0x56DB, 16, 248, 17},
        DamagedCountCase{"TagSchemaHuge", BlocksOf<Vorlet::TagSchemaBlock>(), 0x56DB, 16, 248, 0xFFFF},
        DamagedCountCase{"FormatSchema", BlocksOf<Vorlet::FormatSchemaBlock>(), 0x34DB, 63, 64, 64},
        DamagedCountCase{"DBFilterTrigger", BlocksOf<Vorlet::DBFilterTriggerBlock>(), 0x35DB, 21, 126, 500}),
    [](const ::testing::TestParamInfo<DamagedCountCase>& info) { return std::string(info.param.name); });

// Only slot 0 holds a real column; the header claims 300 records for 16 slots.
TEST(OrderedRecordsTest, ABlockWithADamagedCountIsNeitherFilledNorShrunk) {
    MemoryBlockOwner owner(BlocksOf<Vorlet::TagSchemaBlock>(), 16, 16, false);
    auto image = Image(0x56DB, 300);
    ColumnRecord stored = Column(4, "four");
    std::memcpy(image.data() + 24, &stored, sizeof(stored));
    owner.SeedBlock(image.data());
    TagManager m(SpecOf(owner));
    m.LoadBlocks(-1);

    // The column is there and readable, but shrinking a block whose count cannot be right is
    // refused, and the header keeps its 300.
    EXPECT_FALSE(m.RemoveColumnRecord(4));
    EXPECT_EQ(LoadU16(owner.Content(1), 2), 300);
    EXPECT_TRUE(m.AddColumnRecord(Column(5, "five")));
    EXPECT_EQ(Counts(m), (std::vector<uint16_t>{300, 1})) << "the next record goes into a new block";
    std::vector<ColumnRecord> read;
    m.GetColumnRecords(read);
    // The damaged block contributes its 16 slots, of which 15 are all zero, and the new block
    // contributes one. Column 5 is therefore at index 16.
    ASSERT_EQ(read.size(), 17u);
    EXPECT_EQ(read[0].number, 4u);
    EXPECT_EQ(read[16].number, 5u);
}

// ---- format records ----

TEST(OrderedRecordsTest, FormatsAreUniqueByExtensionIgnoringCase) {
    // The extension alone is the key: "jpg" and "jpeg" share id 1 and are both accepted.
    MemoryBlockOwner owner(BlocksOf<Vorlet::FormatSchemaBlock>());
    FormatManager m(SpecOf(owner));
    ASSERT_TRUE(m.AddFormat(Format(1, 8, "jpg", "JPEG")));
    ASSERT_TRUE(m.AddFormat(Format(1, 8, "jpeg", "JPEG")));
    struct Case {
        const char* extension;
        bool added;
    } cases[] = {
        {"JPG", false}, {"Jpeg", false}, {"jpg", false}, {"jp", true}, {"jpgx", true}, {"", true}, {"", false},
    };
    // The order of the cases matters, because accepted ones stay stored. The empty extension is a
    // key like others, taken once and refused the second time. "jp" and "jpgx" show that a common
    // beginning is not a match.
    for (const Case& c : cases) EXPECT_EQ(m.AddFormat(Format(2, 8, c.extension)), c.added) << c.extension;
    std::vector<std::string> extensions;
    for (const FormatRecord& r : FormatsOf(m)) extensions.push_back(r.Extension());
    EXPECT_EQ(extensions, (std::vector<std::string>{"jpg", "jpeg", "jp", "jpgx", ""}));
    EXPECT_EQ(m.entryCount.load(), 5);

    // 63 fill a block; the 64th opens a second, and a duplicate in either is found.
    for (int i = 0; i < 59; ++i) ASSERT_TRUE(m.AddFormat(Format(3, 8, "e" + std::to_string(i))));
    // The 5 formats from above and 59 new ones make 64. The last one, "e58", is alone in the
    // second block, so refusing "E58" proves that the search goes beyond the first.
    EXPECT_EQ(Counts(m), (std::vector<uint16_t>{63, 1}));
    EXPECT_FALSE(m.AddFormat(Format(4, 8, "E58")));
    EXPECT_TRUE(m.AddFormat(Format(4, 8, "PNG")));
    EXPECT_EQ(Counts(m), (std::vector<uint16_t>{63, 2}));
}

// Removal goes by id and takes the first match, unlike adding, which goes by extension. The four
// formats start in slots 0 to 3 of one block, and the wiped slot moves down as they go.
TEST(OrderedRecordsTest, RemoveFormatClosesTheGapAndZeroesTheVacatedSlot) {
    MemoryBlockOwner owner(BlocksOf<Vorlet::FormatSchemaBlock>());
    FormatManager m(SpecOf(owner));
    ASSERT_TRUE(m.AddFormat(Format(1, 8, "jpg", "JPEG")));
    ASSERT_TRUE(m.AddFormat(Format(2, 8, "png", "PNG")));
    ASSERT_TRUE(m.AddFormat(Format(1, 8, "jpeg", "JPEG")));
    ASSERT_TRUE(m.AddFormat(Format(3, 8, "gif", "GIF")));
    StructuredBlock* block = m.PlacedBlocks()[0];
    auto slotIsZero = [block](int slot) {
        for (int i = 0; i < 64; ++i)
            if (block->data[24 + slot * 64 + i] != 0) return false;
        return true;
    };

    const uint16_t one = 1, two = 2, three = 3, nine = 9;
    EXPECT_FALSE(m.RemoveFormat(nullptr));
    EXPECT_FALSE(m.RemoveFormat(&nine));
    // Takes "jpg" from slot 0. The other three move down one slot, which leaves slot 3 to be
    // zeroed, the bytes 216 to 279.
    EXPECT_TRUE(m.RemoveFormat(&one)) << "the first record with the id";
    std::vector<std::string> left;
    for (const FormatRecord& r : FormatsOf(m)) left.push_back(r.Extension());
    EXPECT_EQ(left, (std::vector<std::string>{"png", "jpeg", "gif"}));
    EXPECT_TRUE(slotIsZero(3));
    // Id 3 is now in slot 2, the last one in use, so nothing has to move and only that slot is
    // zeroed.
    EXPECT_TRUE(m.RemoveFormat(&three)) << "the last record";
    EXPECT_TRUE(slotIsZero(2));
    EXPECT_TRUE(m.RemoveFormat(&one));
    EXPECT_TRUE(m.RemoveFormat(&two));
    EXPECT_FALSE(m.RemoveFormat(&two));
    EXPECT_EQ(block->StoredCount(), 0);
    EXPECT_TRUE(block->EntryAreaIsZero());
    EXPECT_EQ(block->Signature(), 0x34DB) << "an emptied block keeps its signature";
    EXPECT_EQ(m.entryCount.load(), 0);
    EXPECT_EQ(CountedEntries(m), 0);

    // The extension was stored before as "jpg". It is accepted again because no record with it is
    // left.
    ASSERT_TRUE(m.AddFormat(Format(4, 8, "JPG")));
    EXPECT_EQ(block->StoredCount(), 1) << "the emptied block is used again";
}

TEST(OrderedRecordsTest, AFormatRecordWithoutNulIsComparedWithinItsField) {
    MemoryBlockOwner owner(BlocksOf<Vorlet::FormatSchemaBlock>(), 16, 16, false);
    auto image = Image(0x34DB, 1);
    // Extension and description together fill the 60 bytes from offset 4 to the end of the record,
    // so no NUL follows the extension anywhere in it.
    std::memset(image.data() + 24 + 4, 'z', 60);  // extension and description without a NUL
    owner.SeedBlock(image.data());
    FormatManager m(SpecOf(owner));
    m.LoadBlocks(-1);
    FormatRecord tenZ;
    std::memset(tenZ.extension, 'Z', sizeof(tenZ.extension));
    EXPECT_FALSE(m.AddFormat(tenZ)) << "the stored extension reads as ten z, the field and no more";
    // A shorter run of the same letter is another extension, so a match on the beginning alone
    // must not refuse it.
    EXPECT_TRUE(m.AddFormat(Format(1, 8, "ZZZZZZZZZ")));
    EXPECT_EQ(CountedEntries(m), 2);
}

// ---- filter records ----

TEST(OrderedRecordsTest, FilterConditionsRoundTripThroughTwoBlocks) {
    // Twenty-two conditions are one more than a block holds. Every third one is a node and the
    // rest are column conditions, so both forms pass through the stored bytes.
    MemoryBlockOwner owner(BlocksOf<Vorlet::DBFilterTriggerBlock>());
    FilterManager m(SpecOf(owner));
    std::vector<FilterCondition> conditions;
    for (uint16_t i = 0; i < 22; ++i) {
        // The literals grow by 4 bytes with i, from 9 at i = 1 to 85 at i = 20, which tests the
        // text field at many lengths.
        conditions.push_back(i % 3 == 0 ? FilterCondition::FromNode(i, i % 2 ? kFilterOr : kFilterAnd, 1)
                                        : Condition(i, i + 1, "text " + std::string(i * 4u, 'x')));
    }
    EXPECT_TRUE(m.ReplaceFilterRecords(conditions));
    EXPECT_EQ(Counts(m), (std::vector<uint16_t>{21, 1}));
    EXPECT_EQ(m.PlacedBlocks()[0]->full, 1);
    EXPECT_EQ(m.entryCount.load(), 22);

    std::vector<FilterCondition> read;
    EXPECT_TRUE(m.GetFilterRecords(read));
    ASSERT_EQ(read.size(), 22u);
    for (size_t i = 0; i < read.size(); ++i) {
        // Conditions are compared by their stored images, since the objects themselves differ:
        // column name and date format are not stored and come back as "" and the default format.
        unsigned char want[126], got[126];
        conditions[i].Store(want);
        read[i].Store(got);
        EXPECT_EQ(std::memcmp(want, got, sizeof(want)), 0) << "condition " << i;
        EXPECT_EQ(read[i].columnName, "");
        EXPECT_EQ(read[i].dateFormat, "yyyy-MM-ddThh:mm:ss");
    }

    // Fewer conditions reuse the placed blocks in order; none empties them all.
    EXPECT_TRUE(m.ReplaceFilterRecords(std::vector<FilterCondition>(conditions.begin() + 5, conditions.begin() + 8)));
    // The three conditions with ids 5 to 7 go into the first block, and the second stays placed
    // but empty.
    EXPECT_EQ(Counts(m), (std::vector<uint16_t>{3, 0}));
    read.clear();
    m.GetFilterRecords(read);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].id, 5);
    EXPECT_EQ(read[2].id, 7);

    EXPECT_TRUE(m.ReplaceFilterRecords({}));
    EXPECT_EQ(Counts(m), (std::vector<uint16_t>{0, 0}));
    EXPECT_EQ(m.entryCount.load(), 0);
    read.clear();
    m.GetFilterRecords(read);
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(owner.ContentBlocks(), 2u);
    IntegrityReport report;
    EXPECT_TRUE(m.CheckIntegrity(&report)) << report.text;
}

// The full block comes from the medium and not from appends, so its full flag has to be worked out
// from signature and count on loading. The next condition must then open a second block.
TEST(OrderedRecordsTest, AStoredFullFilterBlockSendsTheNextConditionElsewhere) {
    MemoryBlockOwner owner(BlocksOf<Vorlet::DBFilterTriggerBlock>(), 16, 16, false);
    auto image = Image(0x35DB, 21);
    // Writes the records where a block would put them, slot i at 24 + i * 126.
    for (uint16_t i = 0; i < 21; ++i) Condition(i, 1, "stored").Store(image.data() + 24 + i * 126u);
    owner.SeedBlock(image.data());
    FilterManager m(SpecOf(owner));
    ASSERT_EQ(m.LoadBlocks(-1), 1u);
    EXPECT_EQ(m.PlacedBlocks()[0]->full, 1);

    // Reading back goes through the stored records; appends go past the full block.
    std::vector<FilterCondition> read;
    m.GetFilterRecords(read);
    ASSERT_EQ(read.size(), 21u);
    EXPECT_EQ(read[20].LiteralText(), "stored");
    EXPECT_EQ(CountedEntries(m), 21);

    unsigned char next[126];
    Condition(21, 2, "next").Store(next);
    EXPECT_TRUE(m.AppendRecord(next, sizeof(next)));
    EXPECT_EQ(Counts(m), (std::vector<uint16_t>{21, 1}));
    // The new block gets its signature with its first record.
    EXPECT_EQ(LoadU16(owner.Content(2), 0), 0x35DB);
    Vorlet::StreamStats stats;
    m.GetStatistics(&stats);
    EXPECT_EQ(stats.fullBlocks, 1u);
    EXPECT_EQ(stats.partialBlocks, 1u);

    // An unreadable literal text in a stored record stays within its field.
    std::memset(owner.Content(1) + 24 + 20 * 126u + 30, 'q', 96);
    // The bytes just overwritten are 30 to 125 of slot 20, the end of the record. A read without a
    // bound would run past it into the rest of the block.
    read.clear();
    m.GetFilterRecords(read);
    EXPECT_LE(read[20].LiteralText().size(), FilterCondition::kMaxLiteralText + 1);
}

// Four workers add and remove at the same time on one manager. Losses show up as a wrong count, a
// failed call or a failed integrity check.
TEST(OrderedRecordsTest, ConcurrentAddsLoseNothingAndKeepTheCountersTrue) {
    MemoryBlockOwner owner(BlocksOf<Vorlet::TagSchemaBlock>());
    TagManager m(SpecOf(owner));
    const uint32_t threads = 4;
    // Keep this divisible by 3: a worker removes at i = 0, 3, 6 and so on, which is 20 of 60, and
    // the formula for kept counts on an exact third.
    constexpr uint32_t kPerThread = 60;
    std::atomic<int> failures{0};
    RunWorkers(threads, [&](uint32_t worker) {
        for (uint32_t i = 0; i < kPerThread; ++i) {
            // Steps of 1000 give the workers separate number ranges, so a worker removes only
            // columns that it added itself and a failed removal is a real error.
            uint32_t number = worker * 1000 + i + 1;
            if (!m.AddColumnRecord(Column(number, "c" + std::to_string(number)))) ++failures;
            if (i % 3 == 0 && !m.RemoveColumnRecord(static_cast<int32_t>(number))) ++failures;
        }
    });
    EXPECT_EQ(failures.load(), 0);
    // Each worker keeps 40 of its 60 columns, 160 in all.
    const int kept = static_cast<int>(threads * (kPerThread - kPerThread / 3));
    EXPECT_EQ(CountedEntries(m), kept);
    EXPECT_EQ(m.entryCount.load(), kept);
    std::vector<ColumnRecord> read;
    m.GetColumnRecords(read);
    EXPECT_EQ(read.size(), static_cast<size_t>(kept));
    IntegrityReport report;
    EXPECT_TRUE(m.CheckIntegrity(&report)) << report.text;

    // Two adds of one extension at once: exactly one is stored.
    MemoryBlockOwner formats(BlocksOf<Vorlet::FormatSchemaBlock>());
    FormatManager f(SpecOf(formats));
    std::atomic<int> added{0};
    RunWorkers(threads, [&](uint32_t worker) {
        for (int i = 0; i < 20; ++i)
            if (f.AddFormat(Format(static_cast<uint16_t>(worker), 8, "ext" + std::to_string(i)))) ++added;
    });
    // The workers make 80 attempts on 20 extensions. More than 20 successes would mean that
    // looking for a duplicate and storing the record are not one step to other threads.
    EXPECT_EQ(added.load(), 20);
    EXPECT_EQ(CountedEntries(f), 20);
}

}  // namespace
}  // namespace OrderedRecordsTestFile
