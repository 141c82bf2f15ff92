/*
 * Lays table blocks over hand-made byte images, runs the integrity check and the statistics on
 * them and compares the outcome with literal expectations. Entries pass through ImageOf into
 * 64-byte slots, a TableBlock is built over the image, and findings return as the text of an
 * IntegrityReport, which Messages splits up. The whole-table tests seed such images into an
 * in-memory owner and load a table from it. The statistics tests add the entries of one block to a
 * zeroed TableStatistics and read its counters. An image has to outlive the block that was built
 * on its bytes.
 */
#include <array>
#include <cstring>

#include "ObjectTableFixtures.h"
#include "engine/storage/Extent.h"
#include "engine/storage/MountTable.h"
#include "engine/storage/TableStatistics.h"

namespace TableCheckTestFile {
namespace {

using Vorlet::TableBlock;

namespace {

using Image = std::array<uint8_t, kBlockSize>;

// Entry i goes to byte i * 64, so the third one starts at byte 128. Slots after the last entry
// keep their zero bytes, and a zero slot is what ends the filled part in the stray cases below.
// The entries have to fit into kBlockSize bytes.
Image ImageOf(const std::vector<ObjectTableEntry>& entries) {
    Image image{};
    for (size_t i = 0; i < entries.size(); ++i) entries[i].Store(image.data() + i * 64);
    return image;
}

std::vector<ObjectTableEntry> EntriesOf(const std::vector<uint64_t>& ids) {
    std::vector<ObjectTableEntry> out;
    for (uint64_t id : ids) out.push_back(EntryOf(id));
    return out;
}

// The report's messages in order.
std::vector<std::string> Messages(const IntegrityReport& r) {
    std::vector<std::string> out;
    // A message runs from one newline to the next, so "\nA\nB" gives A and B, and text ahead of
    // the first newline is dropped. The search position moves just past the newline found, not
    // past the message, so the newline that ends one message is found again as the start of the
    // next.
    size_t at = 0;
    while ((at = r.text.find('\n', at)) != std::string::npos) {
        size_t end = r.text.find('\n', at + 1);
        out.push_back(r.text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
        at = at + 1;
    }
    return out;
}

const uint64_t P = kClassBitPrivate;

}  // namespace

// One block and the exact findings expected for it, in order. As the messages of the cases show,
// vorletClass 0 is a public table, 1 private, 2 semi-private and 3 system.
struct BlockCheckCase {
    const char* name;
    std::vector<ObjectTableEntry> entries;
    std::vector<uint64_t> strays;  // written after a zero slot
    uint8_t vorletClass;
    bool poolStorage;
    bool mountTable;
    std::vector<std::string> messages;  // empty = passes
};

void PrintTo(const BlockCheckCase& c, std::ostream* os) { *os << c.name; }

class BlockCheckTest : public ::testing::TestWithParam<BlockCheckCase> {};

TEST_P(BlockCheckTest, ReportsEachFinding) {
    const BlockCheckCase& c = GetParam();
    Image image = ImageOf(c.entries);
    // With two entries the strays begin at slot 3, byte 192. Slot 2 stays zero, so they lie behind
    // the point where the table appears to end.
    for (size_t i = 0; i < c.strays.size(); ++i) StoreU64(image.data(), (c.entries.size() + 1 + i) * 64, c.strays[i]);
    TableBlock block(1, image.data());
    IntegrityReport report;
    // Starting at 5 instead of 0 proves that the check adds the block's count to the counter and
    // does not overwrite it. The same sum is expected when the check reports findings.
    uint64_t counter = 5;
    const uint64_t expectedCount = 5 + block.Count();
    EXPECT_EQ(block.CheckIntegrity(&report, c.vorletClass, c.mountTable ? nullptr : &counter, c.poolStorage,
                                   c.mountTable),
              c.messages.empty());
    EXPECT_EQ(Messages(report), c.messages);
    if (!c.mountTable) {
        EXPECT_EQ(counter, expectedCount);
    }
}

namespace {

// Takes the last n of the ten IDs: Mount(4) gives those ending in 21 to 24, and Mount(9) leaves
// out just the first. The IDs ascend, so any such tail is still sorted. n may not exceed 10.
std::vector<ObjectTableEntry> Mount(int n) {
    std::vector<ObjectTableEntry> out;
    const uint64_t ids[] = {0xC000000000000001ULL, 0xC000000000000002ULL, 0xC000000000000003ULL,
                            0xC000000000000011ULL, 0xC000000000000012ULL, 0xC000000000000013ULL,
                            0xC000000000000021ULL, 0xC000000000000022ULL, 0xC000000000000023ULL,
                            0xC000000000000024ULL};
    for (int i = 10 - n; i < 10; ++i) out.push_back(EntryOf(ids[i], 2, 2));
    return out;
}

// Works on its own copy of the list, so the caller's entries stay as they were. The slot must
// exist in the list, and kBadExtent has to be built from the same numbers, 24, 7 and 20, for the
// messages to match.
std::vector<ObjectTableEntry> WithBadExtent(std::vector<ObjectTableEntry> v, size_t slot) {
    v[slot].blockCount = 24;
    v[slot].extent = MakeExtent(7, 20);
    return v;
}

const std::string kBadExtent = "Table entry (24 Blocks) has a corrupt extent :  " + ExtentText(MakeExtent(7, 20));

}  // namespace

// An equal neighbour counts as unsorted, as {5, 5, 6} shows, while P | 1 after 5 is in order and
// draws the class finding alone. Entry numbers in messages count from 0. A corrupt extent is a
// finding just when pool storage is on, so the same entries pass without it. A mount block needs
// 10 entries with pool storage and 4 without. A bad mount entry is reported twice, first by the
// check of entries in general and then by that of the mount table.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockCheckTest,
    ::testing::Values(
        BlockCheckCase{"sorted", EntriesOf({1, 2, 3}), {}, 0, true, false, {}},
        BlockCheckCase{"unsortedOnce", EntriesOf({5, 9, 7}), {}, 0, true, false, {"Entries not sorted properly."}},
        BlockCheckCase{"duplicate", EntriesOf({5, 5, 6}), {}, 0, true, false, {"Entries not sorted properly."}},
        BlockCheckCase{"unsignedOrder", EntriesOf({5, P | 1}), {}, 0, true, false,
                       {"Wrong Vorlet class found in a public table."}},
        BlockCheckCase{"privateInPublic", EntriesOf({P | 4}), {}, 0, true, false,
                       {"Wrong Vorlet class found in a public table."}},
        BlockCheckCase{"publicInPrivate", EntriesOf({4}), {}, 1, true, false,
                       {"Wrong Vorlet class found in a private table."}},
        BlockCheckCase{"publicInSemiPrivate", EntriesOf({4}), {}, 2, true, false,
                       {"Wrong Vorlet class found in a semi-private table."}},
        BlockCheckCase{"publicInSystem", EntriesOf({4}), {}, 3, true, false,
                       {"Wrong Vorlet class found in a system table."}},
        BlockCheckCase{"strandedAfterZero", EntriesOf({1, 2}), {77, 78}, 0, true, false,
                       {"Vorlet with an ID of zero found.", "Vorlet with an ID of zero found."}},
        BlockCheckCase{"badEntry", {EntryOf(1), EntryOf(2, 3)}, {}, 0, true, false,
                       {"Entry 1 failed check: Table entry has an unknown Vorlet type."}},
        BlockCheckCase{"extentOnlyWithPool", WithBadExtent(EntriesOf({1, 2}), 1), {}, 0, false, false, {}},
        BlockCheckCase{"extentWithPool", WithBadExtent(EntriesOf({1, 2}), 1), {}, 0, true, false,
                       {"Entry 1 failed check: " + kBadExtent}},
        BlockCheckCase{"mountFilePod", Mount(10), {}, 3, true, true, {}},
        BlockCheckCase{"mountFilePodShort", Mount(9), {}, 3, true, true,
                       {"Mount table block has wrong number of Vorlets."}},
        BlockCheckCase{"mountFolderPod", Mount(4), {}, 3, false, true, {}},
        BlockCheckCase{"mountFolderPodFull", Mount(10), {}, 3, false, true,
                       {"Mount table block has wrong number of Vorlets."}},
        BlockCheckCase{"mountBadEntry", WithBadExtent(Mount(10), 3), {}, 3, true, true,
                       {"Entry 3 failed check: " + kBadExtent, "Mount table entry 3 failed check: " + kBadExtent}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableCheckTest, ReportLimitStopsTheBlockCheck) {
    // Four neighbouring pairs are out of order here, yet the count must stop at the limit of 2,
    // and the check must still return false.
    Image image = ImageOf(EntriesOf({9, 8, 7, 6, 5}));
    TableBlock block(1, image.data());
    IntegrityReport report;
    report.limit = 2;
    EXPECT_FALSE(block.CheckIntegrity(&report, 0, nullptr, true, false));
    EXPECT_EQ(report.count, 2u);
}

namespace {

// A loaded table of segment size 2 over the given block images.
struct LoadedTable {
    // The images have to be seeded before LoadBlocks runs, since the table is built from what the
    // owner holds at that moment. Two consecutive images make up one segment.
    explicit LoadedTable(const std::vector<Image>& images)
        : owner(std::make_shared<MemoryBlockOwner>(TableBlockFactory(), 16, 16, false)) {
        for (const Image& image : images) owner->SeedBlock(image.data());
        table = std::make_unique<TestTable>(2, VorletClasses::Public, owner);
        table->table.LoadBlocks(-1);
    }
    // Declared ahead of the table, so the table is destroyed before this reference to its owner is
    // given up.
    std::shared_ptr<MemoryBlockOwner> owner;
    std::unique_ptr<TestTable> table;
};

}  // namespace

TEST(TableCheckTest, TableCheckReportsDamagedLoadedBlocks) {
    {
        // The fall from 8 to 4 is the one break in order; the all-zero second block adds no
        // finding.
        LoadedTable t({ImageOf(EntriesOf({2, 8, 4})), Image{}});
        IntegrityReport report;
        EXPECT_FALSE(t.table->table.CheckIntegrity(&report, true));
        EXPECT_EQ(Messages(report), std::vector<std::string>{"Entries not sorted properly."});
    }
    {
        // Segment 1 counts as empty (its block starts with a zero slot) but holds an ID.
        Image stray{};
        StoreU64(stray.data(), 5 * 64, 41);
        // With two blocks to a segment, images 2 and 3 form segment 1, and the stray ID sits in
        // slot 5 of the latter. A check that skipped segments with no entries would miss it, so
        // the two asserts first make sure that the segment does count as empty.
        LoadedTable t({ImageOf(EntriesOf({2})), Image{}, Image{}, stray});
        ASSERT_EQ(t.table->table.SegmentCount(), 2u);
        ASSERT_EQ(t.table->table.Segment(1)->Entries(), 0u);
        IntegrityReport report;
        EXPECT_FALSE(t.table->table.CheckIntegrity(&report, true));
        EXPECT_EQ(Messages(report), std::vector<std::string>{"Vorlet with an ID of zero found."});
    }
    {
        // The repeated 3 is found from two sides: as an ID filed twice in the table, and as an
        // equal neighbour within its block. The table's finding is expected first.
        LoadedTable t({ImageOf(EntriesOf({2, 4})), ImageOf(EntriesOf({3, 3}))});
        IntegrityReport report;
        EXPECT_FALSE(t.table->table.CheckIntegrity(&report, true));
        EXPECT_EQ(Messages(report),
                  (std::vector<std::string>{"Vorlet " + VorletIdToText(3) + " is filed 2 times.",
                                            "Entries not sorted properly."}));
    }
    {
        // The blocks overlap, 2 to 4 and 3 to 5, and that is fine: order is required inside a
        // block, not from one block to the next. The check also has to work with no report to
        // write to.
        LoadedTable t({ImageOf(EntriesOf({2, 4})), ImageOf(EntriesOf({3, 5}))});
        IntegrityReport report;
        EXPECT_TRUE(t.table->table.CheckIntegrity(&report, true));
        EXPECT_TRUE(t.table->table.CheckIntegrity(nullptr, true));
        EXPECT_EQ(report.count, 0u);
        EXPECT_TRUE(t.table->table.CheckIntegrity(&report)) << "the base-class check always passes";
    }
}

// ---- statistics -----------------------------------------------------------------------

namespace {

TableStatistics StatisticsOf(const std::vector<ObjectTableEntry>& entries) {
    Image image = ImageOf(entries);
    TableBlock block(1, image.data());
    // AddStatistics adds to what it is given, so the counters must start at zero.
    TableStatistics s{};
    block.AddStatistics(&s);
    return s;
}

ObjectTableEntry Typed(uint16_t type, uint16_t subtype, uint16_t listKind = 0) {
    ObjectTableEntry e = EntryOf(1, type, subtype);
    // The list kind occupies the top 16 bits of info: kind 4 is stored as 0x0004000000000000.
    e.info = uint64_t{listKind} << 48;
    return e;
}

}  // namespace

TEST(TableStatisticsTest, TriggerOfSubtype32CountsTwice) {
    TableStatistics s = StatisticsOf({Typed(4, 32)});
    TableStatistics expected{};
    expected.entries = 1;
    expected.publicEntries = 1;
    expected.otherObjects = 1;
    expected.triggers = 1;
    expected.triggers32 = 1;
    // Comparing all the bytes also catches a counter that should have stayed zero, which checks of
    // single fields would let through.
    EXPECT_EQ(std::memcmp(&s, &expected, sizeof s), 0);
}

TEST(TableStatisticsTest, FileKindRowsByClassAndSubtype) {
    // Three file objects that differ in class and subtype. Row 10 must show the 3 tags and 10
    // blocks of f alone, while the private total is 11, from the 10 blocks of f and the one of g.
    // The third entry, h, is counted as a system entry and adds no blocks.
    ObjectTableEntry f = EntryOf(P | 2, 0x1000, 0x4000);
    f.tagCount = 3;
    f.blockCount = 10;
    f.extent = MakeExtentLocator(2, 5, 1);
    ObjectTableEntry g = EntryOf(P | 3, 0x1000, 0x800);  // no row of its own
    g.blockCount = 1;
    ObjectTableEntry h = EntryOf(kClassBits | 4, 0x1000, 256);
    TableStatistics s = StatisticsOf({f, g, h});
    EXPECT_EQ(s.fileObjects, 3u);
    EXPECT_EQ(s.otherObjects, 0u);
    EXPECT_EQ(s.fileKinds[10].count, 1u);
    EXPECT_EQ(s.fileKinds[10].tags, 3u);
    EXPECT_EQ(s.fileKinds[10].blocks, 10u);
    EXPECT_EQ(s.fileKinds[0].count, 1u);
    EXPECT_EQ(s.fileKinds[9].count, 1u);
    EXPECT_EQ(s.privateEntries, 2u);
    EXPECT_EQ(s.systemEntries, 1u);
    EXPECT_EQ(s.privateBlocks, 11u);
    EXPECT_EQ(s.blocks, 11u);
    EXPECT_EQ(s.tagged, 1u);
    EXPECT_EQ(s.tagTotal, 3u);
    EXPECT_EQ(s.mediumList, 1u);
    EXPECT_EQ(s.unfragmented, 1u) << "g: one block, extent word 0";
}

TEST(TableStatisticsTest, KindsOfSetsSchemasAndUtilities) {
    struct Case {
        ObjectTableEntry e;
        // A pointer to member lets each row of the table name the counter it expects, which the
        // loop then reads with s.*c.counter.
        uint32_t TableStatistics::*counter;
    };
    // Type 0x10 is told apart by subtype, and subtype 1 further by list kind: 1 is a database
    // list, 4 a folder list, and 9 falls to the other lists, as does subtype 0.
    const Case cases[] = {
        {Typed(0x10, 4), &TableStatistics::tables},         {Typed(0x40, 8), &TableStatistics::tables},
        {Typed(0x10, 16), &TableStatistics::collections},   {Typed(0x10, 32), &TableStatistics::menus},
        {Typed(0x10, 64), &TableStatistics::tableQueries},  {Typed(0x10, 1, 1), &TableStatistics::databaseLists},
        {Typed(0x10, 1, 4), &TableStatistics::folderLists}, {Typed(0x10, 1, 9), &TableStatistics::otherLists},
        {Typed(0x10, 0, 0), &TableStatistics::otherLists},  {Typed(2, 1), &TableStatistics::bitmaps},
        {Typed(2, 2), &TableStatistics::utilityTables},     {Typed(2, 4), &TableStatistics::extentLists},
        {Typed(2, 8), &TableStatistics::syncObjects},       {Typed(2, 16), &TableStatistics::testObjects},
        {Typed(4, 64), &TableStatistics::triggers64},       {Typed(0x8000, 0), &TableStatistics::activators},
        {Typed(8, 0), &TableStatistics::tagObjects},        {Typed(1, 0), &TableStatistics::workflows},
    };
    for (const Case& c : cases) {
        TableStatistics s = StatisticsOf({c.e});
        EXPECT_EQ(s.*c.counter, 1u) << "type " << c.e.type << " subtype " << c.e.subtype;
        EXPECT_EQ(s.notCounted, 0u);
    }
}

TEST(TableStatisticsTest, AttributeCountersFollowTheirBits) {
    // The first entry sets all 32 bits, so each counter with a bit of its own reads 1 and those
    // marked with a negative bit stay 0. The second sets bit 17 alone, which has to count nowhere:
    // a counter tied to it would read 2.
    TableStatistics s = StatisticsOf({EntryOf(1, 0x1000, 0, 0xFFFFFFFFu), EntryOf(2, 0x1000, 0, 1u << 17)});
    for (size_t i = 0; i < 23; ++i) {
        EXPECT_EQ(s.attributes[i], kStatisticsAttributeBits[i] < 0 ? 0u : 1u) << i;
    }
}

}  // namespace
}  // namespace TableCheckTestFile
