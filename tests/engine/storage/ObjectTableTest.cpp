/*
 * Tests the object table from the bottom up: the 64-byte entry, a block of 64 entries sorted by
 * ID, a segment of blocks, the table of segments, and the fixed mount table. An ID modulo the
 * number of blocks in a segment gives its block; when that block is full or missing, the entry
 * goes to the same place in a later segment. Type, subtype and attribute masks on blocks and
 * segments let scans skip what cannot match. TestTable drives whole tables over an in-memory
 * owner, which can limit growth or be seeded with stored blocks to imitate a reload.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <set>

#include "ObjectTableFixtures.h"
#include "engine/storage/Exceptions.h"
#include "engine/storage/Extent.h"
#include "engine/storage/MountTable.h"
#include "engine/values/VorletKinds.h"
#include "engine/values/WorkQueue.h"

namespace ObjectTableTestFile {
namespace {

using Vorlet::TableBlock;
using Vorlet::TableEntryHolder;

namespace {

using Image = std::array<uint8_t, kBlockSize>;

// A block image holding entries for the IDs in the order given.
Image ImageOf(const std::vector<uint64_t>& ids, uint16_t type = 0x1000) {
    // The zero fill matters: the first slot with ID 0 ends the block's entries when it is loaded.
    Image image{};
    // Entries go in exactly as given, unsorted and without a bound check, so a caller may pass at
    // most 64 IDs and may also build a block with a gap.
    for (size_t i = 0; i < ids.size(); ++i) EntryOf(ids[i], type).Store(image.data() + i * 64);
    return image;
}

// Reads all 64 slots and drops the zeros at the end only. A zero between two entries stays in the
// result, so a gap makes the comparison fail.
std::vector<uint64_t> IdsIn(TableBlock& b) {
    std::vector<uint64_t> ids;
    for (uint32_t i = 0; i < 64; ++i) ids.push_back(b.IdInSlot(i));
    while (!ids.empty() && ids.back() == 0) ids.pop_back();
    return ids;
}

}  // namespace

// ---- entry layout ---------------------------------------------------------------------

TEST(ObjectTableEntryTest, StoredFieldsSitAtTheirOffsets) {
    ObjectTableEntry e;
    e.id = 0x8123456789ABCDEFULL;
    e.attributes = 0x80000081;
    e.type = 0x10;
    e.subtype = 1;
    e.info = 0x0004'0010'0000'0007ULL;  // list kind 4, member types 0x10, 7 members
    e.tagCount = 200;
    e.flags = 0x80;
    e.slack = 0x0ABC;
    e.blockCount = 24;
    e.lockOwner = 99;
    e.SetCreatedStamp(0x1234'0000'0001ULL);
    e.SetModifiedStamp(0xFFFF'FFFF'FFFFULL);
    e.SetAccessedStamp(5);
    e.reserved = 0x5555;
    e.extent = MakeExtent(100, 24);

    uint8_t b[64];
    e.Store(b);
    EXPECT_EQ(LoadU64(b, 0), e.id);
    EXPECT_EQ(LoadU32(b, 8), 0x80000081u);
    EXPECT_EQ(LoadU16(b, 12), 0x10);
    EXPECT_EQ(LoadU16(b, 14), 1);
    // The 64-bit info value is stored from byte 16 with its low half first: the member count 7 at
    // 16, the member types 0x10 at 20 and the list kind 4 at 22.
    EXPECT_EQ(LoadU32(b, 16), 7u);
    EXPECT_EQ(LoadU16(b, 20), 0x10);
    EXPECT_EQ(LoadU16(b, 22), 4);
    EXPECT_EQ(LoadU8(b, 24), 200);
    EXPECT_EQ(LoadU8(b, 25), 0x80);
    EXPECT_EQ(LoadU16(b, 26), 0x0ABC);
    EXPECT_EQ(LoadU32(b, 28), 24u);
    EXPECT_EQ(LoadU32(b, 32), 99u);
    // A stamp has 48 bits and is split: the low 32 go to bytes 36 to 47 with those of the other
    // stamps, the high 16 to bytes 48 to 53. 0x1234'0000'0001 becomes 1 at byte 36 and 0x1234 at
    // byte 48.
    EXPECT_EQ(LoadU32(b, 36), 1u);
    EXPECT_EQ(LoadU16(b, 48), 0x1234);
    EXPECT_EQ(LoadU32(b, 40), 0xFFFFFFFFu);
    EXPECT_EQ(LoadU16(b, 50), 0xFFFF);
    EXPECT_EQ(LoadU32(b, 44), 5u);
    EXPECT_EQ(LoadU16(b, 52), 0);
    EXPECT_EQ(LoadU16(b, 54), 0x5555);
    EXPECT_EQ(LoadU64(b, 56), MakeExtent(100, 24));

    ObjectTableEntry back = ObjectTableEntry::Load(b);
    EXPECT_EQ(back.CreatedStamp(), 0x1234'0000'0001ULL);
    EXPECT_EQ(back.ModifiedStamp(), 0xFFFF'FFFF'FFFFULL);
    EXPECT_EQ(back.ListKind(), 4);
    EXPECT_EQ(back.MemberTypes(), 0x10);
    EXPECT_EQ(back.MemberCount(), 7u);
    EXPECT_EQ(back.Class(), VorletClasses::Private);
    // Comparing all 64 bytes also covers fields that are not read back by name here, such as the
    // slack, the lock owner and the reserved word.
    EXPECT_EQ(std::memcmp(&back, &e, 64), 0);

    VorletRecord r = VorletRecord::Load(b);
    EXPECT_EQ(r.id, e.id);
    EXPECT_EQ(r.info, e.info);
    EXPECT_EQ(r.blockCount, 24u);
    uint8_t rb[32];
    r.Store(rb);
    // The record is the first 32 bytes of the entry, so storing it must give back exactly that
    // half.
    EXPECT_EQ(std::memcmp(rb, b, 32), 0);
}

TEST(ObjectTableEntryTest, MarkerInfoHoldsTimeAndTag) {
    ObjectTableEntry e = EntryOf(1, 0x400, 0x10);
    // The tag takes the low 16 bits, which leaves 48 for the time.
    e.info = (uint64_t{1700000000123} << 16) | 0x2A;
    EXPECT_EQ(e.MarkerTime(), 1700000000123u);
    EXPECT_EQ(e.MarkerTag(), 0x2A);
}

// One entry to examine and the message expected for it. The extent is compared only when
// checkExtent is set.
struct EntryCheckCase {
    const char* name;
    uint64_t id;
    uint16_t type, subtype;
    uint32_t blockCount;
    uint64_t extent;
    bool checkExtent;
    const char* message;  // "" = passes
};

// GoogleTest finds this function by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const EntryCheckCase& c, std::ostream* os) { *os << c.name; }

class EntryCheckTest : public ::testing::TestWithParam<EntryCheckCase> {};

// The tests run in a fixed order and stop at the first failure. The zeroId row also has a bad type
// and a bad extent, yet must report the ID.
TEST_P(EntryCheckTest, FirstFailureWins) {
    const EntryCheckCase& c = GetParam();
    ObjectTableEntry e = EntryOf(c.id, c.type, c.subtype);
    e.blockCount = c.blockCount;
    e.extent = c.extent;
    // Starts with old text to show that a passing check empties the message rather than leaving it
    // alone.
    std::string message = "stale";
    EXPECT_EQ(e.Check(message, c.checkExtent), std::string(c.message).empty());
    EXPECT_EQ(message, c.message);
}

// A case row keeps just a pointer into this string, so it has to live at namespace scope and stay
// unchanged while the tests run. 24 blocks against an extent of 20 is the mismatch.
const std::string kCorrupt = "Table entry (24 Blocks) has a corrupt extent :  " + ExtentText(MakeExtent(7, 20));

// A type must be exactly one bit, so 3 and 0 fail; subtype 6 fails because it sets two bits. The
// last row passes with the extent check on, because a locator is not compared with the block
// count.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryCheckTest,
    ::testing::Values(
        EntryCheckCase{"good", 5, 0x1000, 4, 24, MakeExtent(7, 24), true, ""},
        EntryCheckCase{"zeroId", 0, 3, 3, 24, MakeExtent(7, 20), true, "Table entry has a zero VorletID."},
        EntryCheckCase{"twoTypeBits", 5, 3, 0, 0, 0, true, "Table entry has an unknown Vorlet type."},
        EntryCheckCase{"noType", 5, 0, 0, 0, 0, true, "Table entry has an unknown Vorlet type."},
        EntryCheckCase{"twoSubtypeBits", 5, 0x8000, 6, 0, 0, true, "Table entry has an unknown Vorlet subtype."},
        EntryCheckCase{"extentShort", 5, 0x10, 0, 24, MakeExtent(7, 20), true, kCorrupt.c_str()},
        EntryCheckCase{"extentUnchecked", 5, 0x10, 0, 24, MakeExtent(7, 20), false, ""},
        EntryCheckCase{"listExtentNotExamined", 5, 0x10, 0, 24, MakeExtentLocator(2, 9, 3), true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ObjectTableEntryTest, CorruptExtentMessageEndsInTheExtentCount) {
    EXPECT_EQ(kCorrupt.substr(0, 48), "Table entry (24 Blocks) has a corrupt extent :  ");
    EXPECT_EQ(kCorrupt.substr(kCorrupt.size() - 12), "  Blocks: 20");
}

// ---- table blocks ---------------------------------------------------------------------

TEST(TableBlockTest, InsertsInOrderAndRefusesDuplicates) {
    // The block works directly on this memory, so the image must outlive it, and reading the image
    // shows what the block has stored.
    Image image{};
    TableBlock block(3, image.data());
    for (uint64_t id : {5, 3, 9}) {
        TableEntryHolder h = HolderOf(EntryOf(id));
        ASSERT_TRUE(block.InsertEntry(&h));
        EXPECT_EQ(h.tableBlock, &block);
        // The slot hint holds right after the insert only: adding 3 moves 5 from slot 0 to slot 1.
        EXPECT_EQ(block.IdInSlot(h.entrySlotHint), id);
    }
    EXPECT_EQ(IdsIn(block), (std::vector<uint64_t>{3, 5, 9}));
    EXPECT_EQ(block.Count(), 3);
    EXPECT_TRUE(block.dirty);

    // A snapshot to show that the refused entry leaves no byte of the block changed.
    Image before = image;
    TableEntryHolder dup = HolderOf(EntryOf(5, 0x10));
    EXPECT_THROW(block.InsertEntry(&dup), Exceptions::DuplicateEntryException);
    EXPECT_EQ(image, before);
    EXPECT_EQ(dup.tableBlock, nullptr);
    // The mutex was released on the way out.
    ObjectTableEntry found;
    EXPECT_TRUE(block.FindEntry(5, &found));
    EXPECT_EQ(found.type, 0x1000);

    // ID 0 marks a free slot, so it cannot be filed. This is refused by the return value, without
    // an exception.
    TableEntryHolder zero = HolderOf(EntryOf(0));
    EXPECT_FALSE(block.InsertEntry(&zero));
}

// Lookups start from a guess by value and gallop; every spread of IDs must still find each
// present ID and no absent one, and inserts must keep the order.
TEST(TableBlockTest, SearchFindsEveryIdWhateverTheSpread) {
    // In the regular spreads the IDs lie at least 4 apart, so the neighbours id + 1 and id - 1
    // probed below are absent.
    std::mt19937_64 rng(5);
    const struct {
        const char* name;
        std::function<uint64_t(uint32_t)> id;
    } spreads[] = {
        {"random private", [&](uint32_t) { return IdOf(VorletClasses::Private, rng() | 2); }},
        {"small", [&](uint32_t i) { return uint64_t{i} * 4 + 2; }},
        {"top of the class", [&](uint32_t i) { return IdOf(VorletClasses::System, ~0ULL - 4 * i - 2); }},
        {"two clusters", [&](uint32_t i) { return (i % 2 ? 0x3FFF'0000'0000'0000ULL : 0x10ULL) + i * 4 + 2; }},
    };
    for (const auto& spread : spreads) {
        // From a single entry up to a completely full block, as the first guess and the steps
        // after it depend on the number of entries.
        for (uint32_t n : {1u, 2u, 7u, 64u}) {
            Image image{};
            TableBlock block(1, image.data());
            std::vector<uint64_t> ids;
            for (uint32_t i = 0; i < n; ++i) ids.push_back(spread.id(i));
            std::vector<uint64_t> shuffled = ids;
            // Inserting in random order makes entries land at the front, in the middle and at the
            // end.
            std::shuffle(shuffled.begin(), shuffled.end(), rng);
            for (uint64_t id : shuffled) {
                TableEntryHolder h = HolderOf(EntryOf(id));
                ASSERT_TRUE(block.InsertEntry(&h)) << spread.name;
            }
            std::sort(ids.begin(), ids.end());
            ASSERT_EQ(IdsIn(block), ids) << spread.name << " n=" << n;
            for (uint64_t id : ids) {
                ASSERT_TRUE(block.ContainsEntry(id)) << spread.name << " n=" << n;
                ASSERT_FALSE(block.ContainsEntry(id + 1)) << spread.name;
                ASSERT_FALSE(block.ContainsEntry(id - 1)) << spread.name;
                TableEntryHolder dup = HolderOf(EntryOf(id));
                // A full block turns entries away for want of room, so the duplicate exception is
                // asked for only while a slot is free.
                if (n < 64) {
                    ASSERT_THROW(block.InsertEntry(&dup), Exceptions::DuplicateEntryException);
                }
            }
            // 1 lies below and the highest value above every ID used here, so both searches run
            // off an end of the block.
            ASSERT_FALSE(block.ContainsEntry(1));
            ASSERT_FALSE(block.ContainsEntry(~0ULL));
        }
    }
}

// The lock-free lookup finds a slot by its tag alone: a tag left behind by any change
// would make it miss an entry the block holds (or read another's).
TEST(TableBlockTest, LookupTagsFollowEveryChange) {
    alignas(64) Image image{};
    // Held by pointer so that the block can be rebuilt over the same image further down.
    auto block = std::make_unique<TableBlock>(1, image.data());
    std::mt19937_64 rng(11);
    std::set<uint64_t> held;
    // 64 IDs share some of the 256 tags, so the lookup must tell slots of one tag apart.
    auto randomId = [&] { return IdOf(VorletClasses::Public, rng() | 1); };
    // Compares the block's lookup head with the set of IDs that should be held. For each of the
    // 256 tags both ways of finding its slots must agree; then every held ID must be read and a
    // sample of absent ones missed.
    auto expectConsistent = [&](const char* after) {
        const Vorlet::TableLookupHead& head = block->Head();
        for (uint32_t tag = 0; tag < 256; ++tag) {
            ASSERT_EQ(head.SlotsTagged(static_cast<uint8_t>(tag)),
                      head.SlotsTaggedByWords(static_cast<uint8_t>(tag)))
                << after << ", tag " << tag;
        }
        for (uint64_t id : held) {
            ObjectTableEntry out;
            ASSERT_EQ(head.QuickRead(id, reinterpret_cast<uint8_t*>(&out), sizeof out), 1) << after;
            EXPECT_EQ(out.id, id) << after;
            // The block count was derived from the ID, so a read that took another slot's bytes
            // shows up here.
            EXPECT_EQ(out.blockCount, static_cast<uint32_t>(id % 1000)) << after;
        }
        for (int i = 0; i < 20; ++i) {
            const uint64_t id = randomId();
            // A random ID may happen to be held, and then a miss would be wrong.
            if (!held.count(id)) {
                ASSERT_EQ(head.QuickRead(id, nullptr, 0), 0) << after;
            }
        }
        ASSERT_EQ(head.QuickRead(0, nullptr, 0), 0) << "free slots hold ID 0: " << after;
    };
    for (int step = 0; step < 400; ++step) {
        const uint64_t id = randomId();
        const char* what = "insert";
        // Removes when the block is full and otherwise about one time in three. That is a gain of
        // one entry in three steps on average, so the block fills up around half way and is then
        // worked at its limit.
        if (held.size() == 64 || (!held.empty() && rng() % 3 == 0)) {
            auto it = held.begin();
            std::advance(it, static_cast<long>(rng() % held.size()));
            ASSERT_TRUE(block->RemoveEntry(*it));
            held.erase(it);
            what = "removal";
        } else if (!held.count(id)) {
            ObjectTableEntry e = EntryOf(id);
            e.blockCount = static_cast<uint32_t>(id % 1000);
            TableEntryHolder h = HolderOf(e);
            ASSERT_TRUE(block->InsertEntry(&h));
            held.insert(id);
            // Rewriting the entry where it lies, as an object handle does, keeps the tag.
            uint8_t hint = h.entrySlotHint;
            ASSERT_TRUE(block->WriteBack(&e, &hint, 0));
        }
        expectConsistent(what);
        if (step % 100 == 99) {
            // A new block over the same bytes has to derive its tags from the stored entries, and
            // they must match those kept up to date by the changes.
            block = std::make_unique<TableBlock>(1, image.data());
            expectConsistent("reload");
        }
    }
}

TEST(TableBlockTest, FullBlockRefusesAndRemovalShiftsDown) {
    Image image{};
    TableBlock block(1, image.data());
    for (uint64_t id = 1; id <= 64; ++id) {
        // The attribute bits 0 to 7 come up in turn and the types alternate, so the masks should
        // end as 0xFF and 0x1010.
        TableEntryHolder h = HolderOf(EntryOf(id * 10, id % 2 ? 0x10 : 0x1000, 0, 1u << (id % 8)));
        ASSERT_TRUE(block.InsertEntry(&h));
    }
    // ID 5 is not in the block, so the refusal is due to the lack of a free slot and nothing else.
    TableEntryHolder extra = HolderOf(EntryOf(5));
    EXPECT_FALSE(block.InsertEntry(&extra));
    const uint32_t attrs = block.Masks().Attributes();
    EXPECT_EQ(attrs, 0xFFu);

    EXPECT_TRUE(block.RemoveEntry(10));
    EXPECT_FALSE(block.RemoveEntry(10));
    EXPECT_EQ(block.Count(), 63);
    // ID 10 was in slot 0. The 63 entries behind it each move down one slot, and slot 63 becomes
    // free.
    EXPECT_EQ(block.IdInSlot(0), 20u);
    EXPECT_EQ(block.IdInSlot(63), 0u);
    // A load counts entries up to the first zero ID, so bytes left in the freed slot would bring
    // the last entry back as a second copy.
    for (size_t o = 63 * 64; o < 64 * 64; ++o) ASSERT_EQ(image[o], 0) << "freed slot is zeroed";
    EXPECT_EQ(block.Masks().Attributes(), attrs) << "removal keeps mask bits";

    TableBlock reloaded(1, image.data());
    EXPECT_EQ(reloaded.Count(), 63);
    // The reloaded block builds its masks from the stored entries, and both types are still
    // present among the 63.
    EXPECT_EQ(reloaded.Masks().Types(), 0x1010);
}

TEST(TableBlockTest, LoadCountsUpToTheFirstZeroId) {
    // The zero in slot 2 ends the block: the count is 2, and the 12 behind it is out of reach.
    Image image = ImageOf({4, 8, 0, 12});
    TableBlock block(1, image.data());
    EXPECT_EQ(block.Count(), 2);
    EXPECT_FALSE(block.FindEntry(12, nullptr));
    // A block without data stays usable as an empty one: it counts nothing, finds nothing and
    // refuses entries.
    TableBlock missing(2, nullptr);
    EXPECT_EQ(missing.Count(), 0);
    TableEntryHolder h = HolderOf(EntryOf(1));
    EXPECT_FALSE(missing.InsertEntry(&h));
    EXPECT_FALSE(missing.FindEntry(1, nullptr));
}

TEST(TableBlockTest, TagCountStaysWithinAByte) {
    Image image{};
    TableBlock block(1, image.data());
    ObjectTableEntry full = EntryOf(7);
    full.tagCount = 255;
    TableEntryHolder h1 = HolderOf(full), h2 = HolderOf(EntryOf(8));
    block.InsertEntry(&h1);
    block.InsertEntry(&h2);
    // The result is 1 for a changed count, 0 when the entry exists but the count would leave 0 to
    // 255, and -1 for an unknown ID. 255 + 1 and 0 - 1 are both refused and leave the count as it
    // was.
    EXPECT_EQ(block.AddToTagCount(7, 1), 0);
    EXPECT_EQ(block.AddToTagCount(8, -1), 0);
    EXPECT_EQ(block.AddToTagCount(8, 3), 1);
    EXPECT_EQ(block.AddToTagCount(9, 1), -1);
    ObjectTableEntry e;
    block.FindEntry(7, &e);
    EXPECT_EQ(e.tagCount, 255);
    block.FindEntry(8, &e);
    EXPECT_EQ(e.tagCount, 3);
}

TEST(TableBlockTest, ScanStopsAtTheLimitAndResumesFromTheSlot) {
    Image image{};
    TableBlock block(1, image.data());
    for (uint64_t id = 1; id <= 20; ++id) {
        TableEntryHolder h = HolderOf(EntryOf(id, id % 2 ? 0x10 : 0x1000));
        block.InsertEntry(&h);
    }
    QueryCursor cursor;
    cursor.limit = 4;
    TypeQuery sets(0x10);
    std::vector<VorletRecord> out;
    EXPECT_EQ(block.FindEntries(&cursor, out, &sets), 4);
    EXPECT_EQ(cursor.more, 1);
    // IDs 1 to 20 lie in slots 0 to 19, so ID 7 is in slot 6 and the scan has to go on at slot 7.
    EXPECT_EQ(cursor.slot, 7) << "after the fourth odd ID (7)";
    // The cursor keeps its slot for the second call; the limit and the flag are set by the caller.
    // The odd IDs 9 to 19 are left, which makes six.
    cursor.limit = 100;
    cursor.more = 0;
    EXPECT_EQ(block.FindEntries(&cursor, out, &sets), 6);
    EXPECT_EQ(cursor.slot, 0);
    ASSERT_EQ(out.size(), 10u);
    // Results are appended to the same vector. The unbroken row of odd IDs shows that nothing was
    // repeated or lost where the first call stopped.
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].id, 2 * i + 1);

    // Rejected by the masks before any entry is matched.
    TypeQuery markers(0x400);
    // A slot other than 0, to show that a block rejected by its masks also puts the cursor back to
    // the start for the block after it.
    cursor.slot = 5;
    EXPECT_EQ(block.FindEntries(&cursor, out, &markers), 0);
    EXPECT_EQ(markers.calls, 0u);
    EXPECT_EQ(cursor.slot, 0);
    // No entry here has an attribute bit, so the attribute mask alone is enough to reject the
    // block.
    TypeQuery attr(0, 0, 0x100);
    EXPECT_EQ(block.FindEntries(&cursor, out, &attr), 0);
    EXPECT_EQ(attr.calls, 0u);

    std::vector<uint64_t> ids;
    QueryCursor all;
    all.limit = 100;
    EXPECT_EQ(block.ListIds(&all, ids), 20);
}

TEST(TableBlockTest, AnySubtypeFilterIsNotRejectedByAnEmptySubtypeMask) {
    Image image{};
    TableBlock block(1, image.data());
    TableEntryHolder h = HolderOf(EntryOf(1, 0x10, 0));
    block.InsertEntry(&h);
    QueryCursor cursor;
    cursor.limit = 10;
    std::vector<VorletRecord> out;
    // 0xFFFF asks for any subtype. The only entry has subtype 0, so the block's subtype mask is 0,
    // and simply testing it against the filter would wrongly skip the block.
    TypeQuery anySubtype(0x10, 0xFFFF);
    EXPECT_EQ(block.FindEntries(&cursor, out, &anySubtype), 1);
    TypeQuery subtype4(0x10, 4);
    EXPECT_EQ(block.FindEntries(&cursor, out, &subtype4), 0);
}

TEST(TableBlockTest, ChangesFallIntoTheirWindow) {
    Image image{};
    TableBlock block(1, image.data());
    struct Row {
        uint64_t id, created, modified;
        uint32_t attributes;
    };
    const Row rows[] = {
        {1, 150, 250, 0},      // created only
        {2, 50, 200, 0x80},    // deleted at the window's end
        {3, 100, 150, 0},      // modified only; created at the open start
        {4, 0x1'0000'0096ULL, 0, 0},  // high stamp word counts
        {5, 201, 201, 0},      // outside
    };
    for (const Row& r : rows) {
        ObjectTableEntry e = EntryOf(r.id, 0x1000, 0, r.attributes);
        e.SetCreatedStamp(r.created);
        e.SetModifiedStamp(r.modified);
        TableEntryHolder h = HolderOf(e);
        block.InsertEntry(&h);
    }
    std::vector<VorletRecord> created, modified, deleted;
    // The window leaves out its start and includes its end: a stamp of 100 is outside and 200
    // inside. Row 2 was modified in the window too, but its deleted attribute 0x80 puts it in the
    // deleted list alone. Row 4 would fit by its low word, 150, and is kept out by its high word.
    block.CollectChanges(created, modified, deleted, 100, 200);
    auto ids = [](const std::vector<VorletRecord>& v) {
        std::vector<uint64_t> out;
        for (const auto& r : v) out.push_back(r.id);
        return out;
    };
    EXPECT_EQ(ids(created), std::vector<uint64_t>{1});
    EXPECT_EQ(ids(modified), std::vector<uint64_t>{3});
    EXPECT_EQ(ids(deleted), std::vector<uint64_t>{2});
}

TEST(TableBlockTest, MarkersByEventTagAndTime) {
    Image image{};
    TableBlock block(1, image.data());
    struct Row {
        uint64_t id;
        uint16_t type, event, tag;
        uint64_t time, created;
    };
    const Row rows[] = {
        {1, 0x400, 0x10, 7, 1000, 11}, {2, 0x400, 0x01, 7, 2000, 12}, {3, 0x400, 0x10, 8, 3000, 13},
        {4, 0x400, 0x10, 7, 9000, 14}, {5, 0x1000, 0x10, 7, 1000, 15}, {6, 0x400, 0x10, 7, 2000, 11},
    };
    for (const Row& r : rows) {
        ObjectTableEntry e = EntryOf(r.id, r.type, r.event);
        // The same layout as in an entry's marker info: the time above the low 16 bits, which hold
        // the tag.
        e.info = (r.time << 16) | r.tag;
        e.SetCreatedStamp(r.created);
        TableEntryHolder h = HolderOf(e);
        block.InsertEntry(&h);
    }
    std::set<MarkerRecord> set;
    // Row 2 fails by event, 3 by tag, 4 by time and 5 by type. Row 6 passes every filter but is
    // dropped, because the set compares records by created stamp and already has one with 11.
    block.CollectMarkers(set, 0x10, 7, 500, 5000);
    ASSERT_EQ(set.size(), 1u) << "ID 6 shares created stamp 11 with ID 1";
    EXPECT_EQ(set.begin()->id, 1u);
    EXPECT_EQ(set.begin()->time, 1000u);
    EXPECT_EQ(set.begin()->markerTag, 7);
    EXPECT_EQ(set.begin()->eventCode, 0x10);
    set.clear();
    // The event codes form a mask, so 0x11 takes both 0x10 and 0x01. A tag of 0 and times of 0 set
    // no restriction, which lets in tag 8 and time 9000.
    block.CollectMarkers(set, 0x11, 0, 0, 0);
    std::vector<uint64_t> got;
    for (const MarkerRecord& m : set) got.push_back(m.id);
    EXPECT_EQ(got, (std::vector<uint64_t>{1, 2, 3, 4})) << "ordered by created stamp";
}

// ---- segments -------------------------------------------------------------------------

TEST(TableSegmentTest, PlacesByIdModuloBlocksAndKeepsCountsAboveZero) {
    // Sized before any block is made: the blocks keep pointers into these images, and a vector
    // that grew would move them.
    std::vector<Image> images(4);
    std::vector<std::unique_ptr<TableBlock>> blocks;
    Vorlet::TableSegmentManager seg(nullptr, 8, 1, VorletClasses::Private);
    // A requested size above 4096 blocks is cut down to 4096.
    EXPECT_EQ(Vorlet::TableSegmentManager(nullptr, 9000, 1, 0).Capacity(), 4096u);
    for (uint32_t i = 0; i < 4; ++i) {
        blocks.push_back(std::make_unique<TableBlock>(i + 1, images[i].data()));
        seg.AddBlock(blocks.back().get(), nullptr, 0);
    }
    // Four of the eight blocks are there, and a segment still takes entries in that state when
    // called directly.
    EXPECT_FALSE(seg.IsComplete());
    // 4003 % 4 = 3. The class bits at the top are a multiple of 4 and do not change the remainder,
    // so the whole ID can be used.
    const uint64_t id = IdOf(VorletClasses::Private, 4 * 1000 + 3);
    EXPECT_TRUE(seg.HoldsClass(id));
    EXPECT_FALSE(seg.HoldsClass(IdOf(VorletClasses::Public, 3)));
    TableEntryHolder h = HolderOf(EntryOf(id, 0x40, 8, 2));
    ASSERT_TRUE(seg.AddEntry(&h));
    EXPECT_EQ(h.tableBlock, blocks[id % 4].get());
    EXPECT_EQ(seg.Entries(), 1u);
    EXPECT_EQ(seg.Masks().Types(), 0x40);
    EXPECT_EQ(seg.Masks().Subtypes(), 8);
    EXPECT_EQ(seg.Masks().Attributes(), 2u);
    TableEntryHolder wrong = HolderOf(EntryOf(IdOf(VorletClasses::Public, 3)));
    EXPECT_FALSE(seg.AddEntry(&wrong));

    VorletRecord r;
    EXPECT_TRUE(seg.GetRecord(id, &r));
    EXPECT_EQ(r.type, 0x40);
    EXPECT_TRUE(seg.RemoveEntry(id));
    // Nothing is removed the second time, so the count must stay at 0; being unsigned, it would
    // otherwise wrap to a huge number.
    EXPECT_FALSE(seg.RemoveEntry(id));
    EXPECT_EQ(seg.Entries(), 0u);
    EXPECT_EQ(seg.Masks().Types(), 0x40) << "masks are not recomputed";
}

// ---- tables ---------------------------------------------------------------------------

TEST(ObjectTableTest, FirstEntryGrowsByFiveFullSegments) {
    TestTable t(1024, VorletClasses::Public);
    EXPECT_EQ(t.table.SegmentCount(), 0u);
    const uint64_t x = 123457;
    // An empty table has no segments at all. The first add makes five at once: 5 * 1024 = 5120
    // blocks.
    ASSERT_TRUE(t.Add(x));
    EXPECT_EQ(t.owner->ContentBlocks(), 5120u);
    EXPECT_EQ(t.table.SegmentCount(), 5u);
    EXPECT_EQ(t.table.BlockCount(), 5120u);
    // This counter covers slots, 5120 * 64, whether used or free. Entries() gives the number of
    // entries filed, which is 1 here.
    EXPECT_EQ(t.table.entryCount.load(), 5120 * 64);
    for (uint32_t s = 0; s < 5; ++s) {
        EXPECT_EQ(t.table.Segment(s)->BlockCount(), 1024u);
        // The table's stream blocks are numbered from 1, so the segments start at 1, 1025, 2049,
        // 3073 and 4097.
        EXPECT_EQ(t.table.Segment(s)->FirstBlock(), 1 + s * 1024);
    }
    // 123457 % 1024 = 577, the position of the block within segment 0.
    EXPECT_EQ(t.Where(x), std::make_pair(0, static_cast<int>(x % 1024)));
    EXPECT_EQ(t.table.Entries(), 1u);
    Vorlet::StreamStats stats;
    ASSERT_TRUE(t.table.GetStatistics(&stats));
    EXPECT_EQ(stats.managerKind, Vorlet::kSegmentedManager);
    EXPECT_EQ(stats.segments, 5u);
    EXPECT_EQ(stats.blocksPerSegment, 1024u);
}

TEST(ObjectTableTest, EntryForAFullBlockGoesToTheNextSegment) {
    TestTable t(4);
    for (uint64_t k = 0; k < 64; ++k) ASSERT_TRUE(t.Add(4 * k + 1));  // all in block 1
    EXPECT_EQ(t.Where(4 * 63 + 1), std::make_pair(0, 1));
    // 257 % 4 = 1, and block 1 is full. The other three blocks of segment 0 are empty, but an
    // entry cannot lie at another position, as lookups would not search there.
    ASSERT_TRUE(t.Add(4 * 64 + 1));
    EXPECT_EQ(t.Where(4 * 64 + 1), std::make_pair(1, 1));
    EXPECT_EQ(t.table.Entries(), 65u);
    EXPECT_EQ(t.table.SegmentCount(), 5u) << "no growth while another segment has room";
}

TEST(ObjectTableTest, FillingEverySegmentGrowsAgainAndKeepsAllFindable) {
    TestTable t(2);
    // 7919 is odd, so even and odd IDs alternate and both blocks of a segment fill evenly. The
    // first 640 IDs use up the five segments, and the 641st forces the next step.
    const uint64_t n = 5 * 2 * 64 + 50;  // one full growth step and some
    for (uint64_t i = 1; i <= n; ++i) ASSERT_TRUE(t.Add(i * 7919));
    EXPECT_EQ(t.table.SegmentCount(), 10u);
    EXPECT_EQ(t.table.Entries(), n);
    EXPECT_GE(t.table.FirstOpenSegment(), 5u);
    for (uint64_t i = 1; i <= n; ++i) ASSERT_TRUE(t.table.ContainsEntry(IdOf(0, i * 7919))) << i;
    IntegrityReport report;
    EXPECT_TRUE(t.table.CheckIntegrity(&report, true));
    EXPECT_EQ(report.count, 0u);
}

TEST(ObjectTableTest, DuplicatesAreRefused) {
    TestTable t(4);
    ASSERT_TRUE(t.Add(9));
    EXPECT_FALSE(t.Add(9)) << "same block: the block's duplicate exception becomes false";
    EXPECT_EQ(t.table.Entries(), 1u);
    // Fill the ID's block so that a second copy would land in the next segment.
    for (uint64_t k = 0; k < 63; ++k) ASSERT_TRUE(t.Add(4 * k + 1 + 400));
    EXPECT_FALSE(t.Add(EntryOf(IdOf(0, 9)), true)) << "rejectDuplicates looks in every segment";
    EXPECT_TRUE(t.Add(EntryOf(IdOf(0, 9)), false)) << "without it only the block guards";
    EXPECT_EQ(t.Where(IdOf(0, 9)).first, 0);
    IntegrityReport report;
    EXPECT_FALSE(t.table.CheckIntegrity(&report, true));
    EXPECT_EQ(report.count, 1u) << "duplicates across segments name their ID";
    EXPECT_NE(report.text.find(VorletIdToText(IdOf(0, 9)) + " is filed 2 times."),
              std::string::npos)
        << report.text;
    // Both copies can be removed, one after the other.
    EXPECT_TRUE(t.Remove(IdOf(0, 9)));
    EXPECT_TRUE(t.table.ContainsEntry(IdOf(0, 9)));
    EXPECT_TRUE(t.Remove(IdOf(0, 9)));
    EXPECT_FALSE(t.table.ContainsEntry(IdOf(0, 9)));
}

TEST(ObjectTableTest, RefusesBadIdsAndEntries) {
    TestTable t(4, VorletClasses::SemiPrivate);
    EXPECT_FALSE(t.Add(EntryOf(0)));
    EXPECT_FALSE(t.Add(EntryOf(~0ULL)));
    EXPECT_FALSE(t.Add(EntryOf(IdOf(VorletClasses::Public, 5))));
    EXPECT_FALSE(t.Add(EntryOf(IdOf(VorletClasses::SemiPrivate, 5), 3)));
    // Three blocks against an extent of two: the entry fails only when the extent test is asked
    // for.
    ObjectTableEntry badExtent = EntryOf(IdOf(VorletClasses::SemiPrivate, 6));
    badExtent.blockCount = 3;
    badExtent.extent = MakeExtent(10, 2);
    TableEntryHolder h = HolderOf(badExtent);
    EXPECT_FALSE(t.table.AddEntry(&h, true, false));
    EXPECT_TRUE(t.table.AddEntry(&h, false, false)) << "FOLDER pods skip the extent test";
    EXPECT_EQ(t.table.Entries(), 1u);

    const uint64_t other = IdOf(VorletClasses::Public, 6);
    ObjectTableEntry e;
    VorletRecord r;
    EXPECT_EQ(t.table.FindEntry(other, &e), nullptr);
    EXPECT_FALSE(t.table.GetRecord(other, &r));
    EXPECT_FALSE(t.table.ContainsEntry(other));
    EXPECT_FALSE(t.table.UpdateEntry(EntryOf(other)));
    EXPECT_FALSE(t.table.AddToTagCount(other, 1));
    EXPECT_FALSE(t.Remove(other));
    // Scanning for a class that the table does not hold gives nothing and sets the cursor back to
    // the start, instead of leaving a position that means nothing here.
    QueryCursor c = t.Cursor();
    c.vorletClass = VorletClasses::Public;
    c.block = 3;
    c.slot = 4;
    std::vector<VorletRecord> out;
    EXPECT_EQ(t.table.FindEntries(&c, out, nullptr), 0u);
    EXPECT_EQ(c.block, 0);
    EXPECT_EQ(c.slot, 0);
    ObjectTableEntry filter;
    EXPECT_EQ(t.table.FindNextEntry(&c, &filter), nullptr);
}

TEST(ObjectTableTest, RecentListKeepsTheTenNewestSegments) {
    TestTable t(1);  // one block per segment: the n-th entry of a table goes to segment n / 64
    for (uint64_t i = 0; i < 64 * 12; ++i) ASSERT_TRUE(t.Add(i + 1));
    ASSERT_GE(t.table.SegmentCount(), 12u);
    ObjectTableEntry e;
    // ID 193 is the 193rd entry, so it lies in segment 192 / 64 = 3.
    ASSERT_NE(t.table.FindEntry(IdOf(0, 3 * 64 + 1), &e), nullptr);
    EXPECT_EQ(t.table.RecentSegments(), std::vector<uint32_t>{3});
    // The hits go through segments 0 to 10. Segment 3 is listed already and keeps its place as the
    // oldest, so it is the one dropped when segment 10 becomes the eleventh.
    for (uint32_t s = 0; s < 11; ++s) ASSERT_TRUE(t.table.GetRecord(IdOf(0, s * 64 + 5), nullptr));
    EXPECT_EQ(t.table.RecentSegments(), (std::vector<uint32_t>{10, 9, 8, 7, 6, 5, 4, 2, 1, 0}))
        << "a hit in a listed segment (3) does not reorder";
    ASSERT_TRUE(t.table.GetRecord(IdOf(0, 11 * 64 + 5), nullptr));
    // A hit in segment 11 goes to the front and pushes out segment 0, now the oldest of the ten.
    EXPECT_EQ(t.table.RecentSegments(), (std::vector<uint32_t>{11, 10, 9, 8, 7, 6, 5, 4, 2, 1}));
}

TEST(ObjectTableTest, AnIdInSeveralSegmentsIsSoughtInTheNewestRecentSegmentFirst) {
    TestTable t(1);
    for (uint64_t i = 1; i <= 64; ++i) ASSERT_TRUE(t.Add(i));  // segment 0 is full
    const uint64_t twice = IdOf(0, 5);
    ASSERT_TRUE(t.Add(EntryOf(twice, 0x2000)));  // refused by the full block: segment 1
    ASSERT_TRUE(t.Add(100));                     // segment 1 too
    ObjectTableEntry e;
    ASSERT_NE(t.table.FindEntry(twice, &e), nullptr);
    EXPECT_EQ(e.type, 0x1000) << "no segment is recent: ascending order";
    EXPECT_EQ(t.table.RecentSegments(), std::vector<uint32_t>{0});
    // ID 100 is filed in segment 1 only, so finding it puts that segment in front of segment 0 for
    // the next lookup.
    ASSERT_NE(t.table.FindEntry(IdOf(0, 100), &e), nullptr);
    ASSERT_NE(t.table.FindEntry(twice, &e), nullptr);
    EXPECT_EQ(e.type, 0x2000) << "the newest recent segment first";
    EXPECT_EQ(t.table.RecentSegments(), (std::vector<uint32_t>{1, 0}));
}

TEST(ObjectTableTest, UpdateChangesTheRecordPartOnly) {
    TestTable t(4);
    ObjectTableEntry e = EntryOf(IdOf(0, 77), 0x1000, 2);
    e.blockCount = 3;
    e.extent = MakeExtent(40, 3);
    e.SetCreatedStamp(10);
    e.SetModifiedStamp(11);
    e.lockOwner = 4;
    ASSERT_TRUE(t.Add(e));

    ObjectTableEntry changed = e;
    changed.type = 0x10;
    changed.subtype = 0x20;
    changed.attributes = 0x4000;
    changed.blockCount = 9;
    changed.extent = MakeExtent(99, 9);
    changed.SetCreatedStamp(500);
    changed.lockOwner = 0;
    // The update takes over the first 32 bytes of the entry, which end with the block count. The
    // lock owner, the stamps and the extent lie behind them and keep their stored values.
    ASSERT_TRUE(t.table.UpdateEntry(changed));
    ObjectTableEntry now;
    TableBlock* b = t.table.FindEntry(e.id, &now);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(now.type, 0x10);
    EXPECT_EQ(now.blockCount, 9u);
    EXPECT_EQ(now.extent, MakeExtent(40, 3));
    EXPECT_EQ(now.CreatedStamp(), 10u);
    EXPECT_EQ(now.ModifiedStamp(), 11u);
    EXPECT_EQ(now.lockOwner, 4u);
    EXPECT_TRUE(b->Masks().Types() & 0x10);
    // The new bits must reach the masks of both the block and the segment, or scans that skip by
    // mask would pass the entry by.
    EXPECT_TRUE(t.table.Segment(0)->Masks().Attributes() & 0x4000);
    EXPECT_FALSE(t.table.UpdateEntry(EntryOf(IdOf(0, 78))));

    EXPECT_TRUE(t.table.AddToTagCount(e.id, 2));
    // The table's answer tells only whether the ID was found. 2 - 5 is below 0, so the count stays
    // at 2.
    EXPECT_TRUE(t.table.AddToTagCount(e.id, -5)) << "found, change ignored";
    t.table.FindEntry(e.id, &now);
    EXPECT_EQ(now.tagCount, 2);
}

TEST(ObjectTableTest, ScansHonourLimitsAndSkipSegmentsByMask) {
    TestTable t(2);
    // IDs 1..128 fill segment 0 (two blocks, even and odd IDs) exactly.
    for (uint64_t i = 1; i <= 128; ++i) ASSERT_TRUE(t.Add(EntryOf(IdOf(0, i), 0x1000)));
    QueryCursor c = t.Cursor(10);
    std::vector<VorletRecord> out;
    EXPECT_EQ(t.table.FindEntries(&c, out, nullptr), 10u);
    EXPECT_EQ(c.more, 1);
    EXPECT_EQ(out.size(), 10u);

    // Segment 0 is full, so these 200 entries go to later segments and its type mask never gets
    // the bit 0x400.
    for (uint64_t i = 129; i <= 328; ++i) ASSERT_TRUE(t.Add(EntryOf(IdOf(0, i), 0x400, 1)));
    ASSERT_EQ(t.table.Segment(0)->Entries(), 128u);
    ASSERT_FALSE(t.table.Segment(0)->Masks().Types() & 0x400);
    TypeQuery markers(0x400);
    out.clear();
    // A fresh cursor, because the limited scan above left the old one in the middle of the table.
    c = t.Cursor();
    EXPECT_EQ(t.table.FindEntries(&c, out, &markers), 200u);
    EXPECT_EQ(c.more, 0);
    EXPECT_EQ(c.block, 0);
    EXPECT_EQ(c.slot, 0);
    EXPECT_EQ(markers.calls, 200u) << "segment 0 was skipped whole";
    std::set<uint64_t> distinct;
    for (const VorletRecord& r : out) distinct.insert(r.id);
    EXPECT_EQ(distinct.size(), 200u);

    // A limit met in a later segment stops there.
    out.clear();
    c = t.Cursor(150);
    EXPECT_EQ(t.table.FindEntries(&c, out, nullptr), 150u);
    EXPECT_EQ(c.more, 1);

    std::vector<uint64_t> ids;
    c = t.Cursor();
    EXPECT_EQ(t.table.ListIds(&c, ids), 328u);
}

TEST(ObjectTableTest, FindNextEntryWalksEveryMatchingEntryOnce) {
    TestTable t(2);
    // Multiples of 3 get type 0x10, which makes 100 of 300, and odd IDs get subtype 4, which makes
    // 50 of those 100.
    for (uint64_t i = 1; i <= 300; ++i) ASSERT_TRUE(t.Add(EntryOf(IdOf(0, i), i % 3 ? 0x1000 : 0x10, i % 2 ? 4 : 0)));
    auto walk = [&](uint16_t type, uint16_t subtype) {
        QueryCursor c = t.Cursor();
        std::set<uint64_t> seen;
        ObjectTableEntry filter;
        for (;;) {
            // The filter goes both ways: the call overwrites it with the entry found. Unless it is
            // set again each time, the next search would ask for the values of the last hit.
            filter = ObjectTableEntry{};
            filter.type = type;
            filter.subtype = subtype;
            TableBlock* b = t.table.FindNextEntry(&c, &filter);
            if (!b) break;
            EXPECT_TRUE(b->FindEntry(filter.id, nullptr));
            // Inserting reports false for an ID seen before, so an entry returned twice fails
            // here.
            EXPECT_TRUE(seen.insert(filter.id).second);
        }
        return seen.size();
    };
    EXPECT_EQ(walk(0, 0), 300u);
    EXPECT_EQ(walk(0x10, 0), 100u);
    EXPECT_EQ(walk(0x10, 4), 50u);
    EXPECT_EQ(walk(0x400, 0), 0u);
}

TEST(ObjectTableTest, GetRecordsUsesWorkersAndSkipsAbsentIds) {
    // Makes sure that 1200 IDs are enough to be spread over several threads, three in this case,
    // so that the call below does take the parallel path.
    EXPECT_EQ(ThreadsForItems(1200, Vorlet::kGetRecordsChunk, 8), 3u);
    TestTable t(16);
    std::vector<uint64_t> ids;
    for (uint64_t i = 1; i <= 1200; ++i) {
        ASSERT_TRUE(t.Add(i * 1000003));
        // Every third ID asked for is one above a stored one. Stored IDs lie 1000003 apart, so it
        // is absent, and 800 of the 1200 remain.
        ids.push_back(IdOf(0, i % 3 ? i * 1000003 : i * 1000003 + 1));  // every third absent
    }
    std::vector<VorletRecord> out;
    EXPECT_EQ(t.table.GetRecords(ids, out), 800u);
    ASSERT_EQ(out.size(), 800u);
    std::set<uint64_t> got;
    // Collected into a set, so the order in which the workers deliver records does not matter.
    for (const VorletRecord& r : out) got.insert(r.id);
    for (uint64_t i = 1; i <= 1200; ++i) EXPECT_EQ(got.count(IdOf(0, i * 1000003)), i % 3 ? 1u : 0u);
    std::vector<VorletRecord> none;
    EXPECT_EQ(t.table.GetRecords({}, none), 0u);
}

TEST(ObjectTableTest, ReloadedTableFindsEveryEntry) {
    TestTable t(8, VorletClasses::Private);
    std::vector<uint64_t> ids;
    for (uint64_t i = 1; i <= 3000; ++i) {
        ids.push_back(IdOf(VorletClasses::Private, i * 2654435761ULL));
        ASSERT_TRUE(t.Add(EntryOf(ids.back(), i % 5 ? 0x1000 : 0x400)));
    }
    // Takes out indexes 0, 3, 6 and so on, 1000 of the 3000, so blocks with shifted entries are
    // reloaded too.
    for (size_t i = 0; i < ids.size(); i += 3) ASSERT_TRUE(t.Remove(ids[i]));

    auto owner = std::make_shared<MemoryBlockOwner>(TableBlockFactory(), 16, 16, false);
    // The copies must keep the stream's order, counted from 1, because a block's position decides
    // its segment and its place there, and with it which IDs are looked for in it.
    for (size_t b = 1; b <= t.owner->ContentBlocks(); ++b) owner->SeedBlock(t.owner->Content(static_cast<uint32_t>(b)));
    TestTable back(8, VorletClasses::Private, owner);
    EXPECT_EQ(back.table.LoadBlocks(-1), t.owner->ContentBlocks());
    EXPECT_EQ(back.table.SegmentCount(), t.table.SegmentCount());
    EXPECT_EQ(back.table.Entries(), 2000u);
    EXPECT_EQ(back.table.entryCount.load(), static_cast<int32_t>(t.owner->ContentBlocks() * 64));
    // Checks absence as well: a removed ID must not come back from bytes left in its old block.
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(back.table.ContainsEntry(ids[i]), i % 3 != 0) << i;
    for (uint32_t s = 0; s < back.table.SegmentCount(); ++s) {
        EXPECT_EQ(back.table.Segment(s)->Entries(), t.table.Segment(s)->Entries());
        // Masks are rebuilt from the loaded entries. Segments with entries must show type 0x400,
        // and the empty ones must show none.
        EXPECT_EQ(back.table.Segment(s)->Masks().Types() & 0x400,
                  t.table.Segment(s)->Entries() ? 0x400 : 0);
    }
    IntegrityReport report;
    EXPECT_TRUE(back.table.CheckIntegrity(&report, true)) << report.text;
    EXPECT_EQ(back.table.LoadBlocks(-1), 0u) << "nothing new to load";
}

TEST(ObjectTableTest, BlocksKeepTheirLookupTagsBeyondTheirTable) {
    auto owner = std::make_shared<MemoryBlockOwner>(TableBlockFactory());
    // The block pointers outlive the table made below, because the outer shared_ptr keeps their
    // owner alive after the inner scope ends.
    std::vector<std::pair<TableBlock*, uint64_t>> filed;
    {
        TestTable t(4, VorletClasses::Public, owner);
        for (uint64_t i = 1; i <= 600; ++i) {
            const uint64_t id = IdOf(VorletClasses::Public, i * 0x9E3779B97F4A7C1ULL);
            ASSERT_TRUE(t.Add(EntryOf(id)));
            filed.emplace_back(t.table.FindEntry(id, nullptr), id);
        }
        for (const auto& [block, id] : filed) ASSERT_EQ(block->Head().QuickRead(id, nullptr, 0), 1);
    }
    // The blocks belong to the owner, which may hand them to a new table.
    for (const auto& [block, id] : filed) ASSERT_EQ(block->Head().QuickRead(id, nullptr, 0), 1);
    TableBlock* block = filed.front().first;
    // The entry is taken out through the block alone, with no table present, and the lookup must
    // follow this change as well.
    ASSERT_TRUE(block->RemoveEntry(filed.front().second));
    EXPECT_EQ(block->Head().QuickRead(filed.front().second, nullptr, 0), 0);
}

TEST(ObjectTableTest, ShortGrowthNeverMovesEntries) {
    TestTable t(4);
    // A growth step for this table is 5 segments of 4 blocks, so the owner can serve one step of
    // 20 and then gives 2 more.
    t.owner->growLimit = 20 + 2;  // one step, then two blocks of the next
    for (uint64_t i = 1; i <= 20 * 64; ++i) ASSERT_TRUE(t.Add(i));
    // The two new blocks stay out of use. In a two-block segment ID 1282 would go to block 0, but
    // once the segment has four blocks it would be looked for in block 2.
    EXPECT_FALSE(t.Add(20 * 64 + 1)) << "a short step refuses the entry";
    EXPECT_EQ(t.table.SegmentCount(), 5u) << "the short segment stays closed";
    EXPECT_EQ(t.table.Position(), 2);

    t.owner->growLimit = 1000;
    ASSERT_TRUE(t.Add(20 * 64 + 1));
    EXPECT_EQ(t.table.SegmentCount(), 10u);
    // Segment 5 starts at stream block 1 + 5 * 4 = 21, the first of the two blocks left over from
    // the short step.
    EXPECT_EQ(t.table.Segment(5)->FirstBlock(), 21u)
        << "the short segment was completed, not skipped";
    for (uint32_t s = 0; s < 10; ++s) EXPECT_EQ(t.table.Segment(s)->BlockCount(), 4u);
    for (uint64_t i = 1; i <= 20 * 64 + 1; ++i) ASSERT_TRUE(t.table.ContainsEntry(i)) << i;

    // Growth stops for good when the owner adds nothing.
    for (uint64_t i = 20 * 64 + 2; i <= 40 * 64; ++i) ASSERT_TRUE(t.Add(i));
    t.owner->growLimit = 0;
    EXPECT_FALSE(t.Add(40 * 64 + 1));
    EXPECT_FALSE(t.table.CanGrow());
    EXPECT_EQ(t.table.AddBlocks(20, 0), 0u);
}

TEST(ObjectTableTest, LoadedShortSegmentWithEntriesIsNeverExtended) {
    // Six blocks at segment size 4: segment 1 is short and holds an entry in block 1 of 2.
    auto owner = std::make_shared<MemoryBlockOwner>(TableBlockFactory(), 16, 16, false);
    for (int b = 0; b < 6; ++b) {
        // The sixth block is the second one of segment 1, and 9 % 2 = 1 matches its position while
        // that segment has two blocks.
        Image image = b == 5 ? ImageOf({9}) : Image{};
        owner->SeedBlock(image.data());
    }
    TestTable t(4, VorletClasses::Public, owner);
    t.table.LoadBlocks(-1);
    ASSERT_EQ(t.table.SegmentCount(), 2u);
    EXPECT_EQ(t.table.Segment(1)->BlockCount(), 2u);
    EXPECT_TRUE(t.table.ContainsEntry(9));
    // Blocks are refused because entries are already placed by a modulus of 2. With four blocks an
    // ID such as 11 would move from position 1 to position 3 and no longer be found.
    EXPECT_EQ(t.table.AddBlocks(20, 0), 0u);
    // Unlike an owner that has nothing to give, a closed short segment does not mark the table as
    // unable to grow.
    EXPECT_TRUE(t.table.CanGrow());
    EXPECT_TRUE(t.Add(11)) << "segment 0 still has room";
    EXPECT_TRUE(t.table.ContainsEntry(9));
}

TEST(ObjectTableTest, LoadedShortEmptySegmentWaitsForItsBlocks) {
    auto owner = std::make_shared<MemoryBlockOwner>(TableBlockFactory(), 16, 16, false);
    for (int b = 0; b < 6; ++b) owner->SeedBlock();
    TestTable t(4, VorletClasses::Public, owner);
    t.table.LoadBlocks(-1);
    // The two blocks left over hold no entries, so they are not yet a segment and are counted by
    // the position instead.
    EXPECT_EQ(t.table.SegmentCount(), 1u);
    EXPECT_EQ(t.table.Position(), 2);
    // With nothing filed in the short segment, its modulus can still change, so two more blocks
    // complete it to four.
    EXPECT_EQ(t.table.AddBlocks(2, 0), 2u);
    EXPECT_EQ(t.table.SegmentCount(), 2u);
    EXPECT_EQ(t.table.Segment(1)->BlockCount(), 4u);
}

TEST(ObjectTableTest, BlocksTheOwnerCannotMakeStayMissingInTheirPlace) {
    // Stream block 3 could not be read (no block object) and block 6 is of another kind;
    // the others keep their positions, so their entries are found where they were filed.
    auto owner = std::make_shared<MemoryBlockOwner>(
        [](MemoryBlockOwner&, uint32_t index, uint8_t* data, bool) -> std::unique_ptr<Vorlet::VorletBlock> {
            if (index == 3) return nullptr;
            // A plain block object has no table entries, so the table must treat its place as
            // missing although the owner did make a block.
            if (index == 6) return std::make_unique<Vorlet::VorletBlock>(index, data);
            return std::make_unique<TableBlock>(index, data);
        },
        16, 16, false);
    // Eight blocks make two segments, so each of the IDs 4000 to 4003 is filed once in either
    // segment.
    for (uint64_t b = 0; b < 8; ++b) {
        Image image = ImageOf({4 * 1000 + (b % 4)});  // ID 4000 + r belongs in block r of its segment
        owner->SeedBlock(image.data());
    }
    TestTable t(4, VorletClasses::Public, owner);
    EXPECT_EQ(t.table.LoadBlocks(-1), 7u) << "the owner made seven block objects";
    ASSERT_EQ(t.table.SegmentCount(), 2u);
    EXPECT_EQ(t.table.BlockCount(), 8u);
    // Stream blocks count from 1: block 3 is position 2 of segment 0, and block 6 is position 1 of
    // segment 1.
    EXPECT_EQ(t.table.Segment(0)->Block(2), nullptr);
    EXPECT_EQ(t.table.Segment(1)->Block(1), nullptr);
    EXPECT_EQ(t.table.Entries(), 6u);
    for (uint64_t r : {0, 1, 3}) EXPECT_TRUE(t.table.ContainsEntry(4000 + r)) << r;
    EXPECT_EQ(t.Where(4003), std::make_pair(0, 3));
    EXPECT_TRUE(t.Add(4 * 7 + 2)) << "an ID of a missing block goes to the next segment";
    EXPECT_EQ(t.Where(4 * 7 + 2), std::make_pair(1, 2));
    IntegrityReport report;
    EXPECT_FALSE(t.table.CheckIntegrity(&report, true)) << "missing blocks fail the check";
    // 4001 and 4002 each lost one copy with a missing block, so only 4000 and 4003 are still filed
    // twice.
    EXPECT_EQ(report.count, 4u) << "two IDs filed twice, two missing blocks: " << report.text;
    EXPECT_NE(report.text.find("Block 2 of table segment 0 cannot be read."), std::string::npos)
        << report.text;
    EXPECT_NE(report.text.find("Block 1 of table segment 1 cannot be read."), std::string::npos)
        << report.text;
}

TEST(ObjectTableTest, WriteBacksThatChangeBitsAreFoundByScansThatSkipByMask) {
    // Small segments, so that the entries and the rewritten ones spread over many.
    TestTable t(2);
    std::mt19937_64 rng(18);
    std::vector<uint64_t> ids;
    while (ids.size() < 10'000) {
        // Setting the lowest bit keeps the ID from being 0 and sends it to block 1 of a two-block
        // segment. A segment so takes 64 of these entries, and 10,000 of them need 157 segments.
        const uint64_t id = IdOf(0, rng() | 1);
        if (t.Add(EntryOf(id, 0x1000, 1, 0))) ids.push_back(id);
    }
    ASSERT_GT(t.table.SegmentCount(), 50u);
    std::set<uint64_t> marked, rest;
    std::set<int> segments;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i % 20 != 3) {
            rest.insert(ids[i]);
            continue;
        }
        // What a handle does when it writes back its changed entry copy.
        ObjectTableEntry e;
        TableBlock* block = t.table.FindEntry(ids[i], &e);
        ASSERT_NE(block, nullptr);
        e.subtype = 4;
        e.attributes |= 0x80;
        // The hint is a first guess at the slot. 0 is wrong for most of these entries, and the
        // write-back must still find the right one.
        uint8_t hint = 0;
        ASSERT_TRUE(block->WriteBack(&e, &hint, 0));
        marked.insert(ids[i]);
        segments.insert(t.Where(ids[i]).first);
    }
    ASSERT_GT(segments.size(), 20u) << "the rewritten entries lie in many segments";
    // Uses the default cursor limit of ten million, far above the number of entries, so a missing
    // ID means a skipped block or segment and not a scan cut short.
    auto found = [&](const VorletQuery& query) {
        QueryCursor cursor = t.Cursor();
        std::vector<VorletRecord> out;
        t.table.FindEntries(&cursor, out, &query);
        std::set<uint64_t> got;
        for (const VorletRecord& r : out) got.insert(r.id);
        return got;
    };
    // These entries got subtype 4 and attribute 0x80 by write-back only. Unless that also raised
    // the block and segment masks, the scans would pass over them.
    EXPECT_EQ(found(TypeQuery(0x1000, 4)), marked);
    EXPECT_EQ(found(TypeQuery(0, 0, 0x80)), marked);
    // The masks still carry subtype 1 where entries were rewritten, so the entries themselves must
    // be compared to keep the marked ones out.
    EXPECT_EQ(found(TypeQuery(0x1000, 1)), rest);
}

// ---- mount table ----------------------------------------------------------------------

TEST(MountTableTest, TablesAndSystemObjectsAreOfClassSystemInIdOrder) {
    const uint64_t ids[] = {MountTable::kSmallExtentListId, MountTable::kMediumExtentListId,
                            MountTable::kLargeExtentListId, MountTable::kFreeBitmapId,
                            MountTable::kReservedBitmapId, MountTable::kDisposableBitmapId,
                            MountTable::kPrivateTableId, MountTable::kPublicTableId,
                            MountTable::kSemiPrivateTableId, MountTable::kSystemTableId};
    EXPECT_EQ(ids[0], 0xC000000000000001ULL);
    EXPECT_EQ(ids[3], 0xC000000000000011ULL);
    EXPECT_EQ(ids[9], 0xC000000000000024ULL);
    Image image{};
    TableBlock mount(0, image.data());
    // Inserted from the highest ID down, so the ascending order read from the image comes from the
    // block's own sorting.
    for (int i = 9; i >= 0; --i) {
        TableEntryHolder h = HolderOf(EntryOf(ids[i], VorletTypes::Utility, 1));
        ASSERT_TRUE(mount.InsertEntry(&h));
    }
    for (int i = 0; i < 10; ++i) EXPECT_EQ(LoadU64(image.data(), i * 64u), ids[i]);
    IntegrityReport report;
    uint64_t counter = 0;
    EXPECT_TRUE(mount.CheckIntegrity(&report, VorletClasses::System, &counter, true, true)) << report.text;
    EXPECT_EQ(counter, 10u);

    const struct {
        VorletClass c;
        uint64_t id;
        uint32_t reserve;
    } tables[] = {{VorletClasses::Private, 0xC000000000000021ULL, 409600},
                  {VorletClasses::Public, 0xC000000000000022ULL, 409600},
                  {VorletClasses::SemiPrivate, 0xC000000000000023ULL, 5120},
                  {VorletClasses::System, 0xC000000000000024ULL, 5120}};
    for (const auto& row : tables) {
        const MountTable::ObjectTableLayout* t = MountTable::TableForClass(row.c);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->id, row.id);
        EXPECT_EQ(t->growthReserve, row.reserve);
        EXPECT_EQ(t->segmentSize, 1024);
    }
    // The two class bits of an ID allow four classes, each with a row above; any other number has
    // no table.
    EXPECT_EQ(MountTable::TableForClass(4), nullptr);
}

TEST(ObjectTableTest, KeptCursorResumesAcrossSegments) {
    TestTable t(1);  // one block per segment, so 300 entries lie in five segments
    for (uint64_t i = 1; i <= 300; ++i) ASSERT_TRUE(t.Add(i));
    ASSERT_GT(t.table.SegmentCount(), 4u);
    for (bool idsOnly : {false, true}) {
        QueryCursor c = t.Cursor(0);
        std::set<uint64_t> seen;
        size_t returned = 0;
        // Each call raises the limit and goes on until a call runs to the end of the table.
        for (uint32_t limit = 70; limit == 70 || c.more; limit += 70) {
            // Ends the test with a failure if the scan keeps reporting more, instead of looping
            // for ever.
            ASSERT_LE(limit, 700u);
            c.limit = limit;
            c.more = 0;  // as the pod's scan driver does before every call
            // New result vectors for each call, so their size tells what this call alone returned.
            std::vector<VorletRecord> records;
            std::vector<uint64_t> ids;
            if (idsOnly) {
                t.table.ListIds(&c, ids);
            } else {
                t.table.FindEntries(&c, records, nullptr);
                for (const VorletRecord& r : records) ids.push_back(r.id);
            }
            returned += ids.size();
            seen.insert(ids.begin(), ids.end());
        }
        // Both numbers are needed: the sum shows that no entry came twice, and the set that none
        // was left out where one call stopped and the next went on.
        EXPECT_EQ(returned, 300u) << "ids only: " << idsOnly;
        EXPECT_EQ(seen.size(), 300u) << "ids only: " << idsOnly;
        // Reaching the end of the table puts the cursor back to the first segment, ready for a new
        // scan.
        EXPECT_EQ(c.segment, 0u);
    }
}

}  // namespace
}  // namespace ObjectTableTestFile
