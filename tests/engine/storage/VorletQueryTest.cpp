/*
 * Checks how a search query over object table entries collects type filters, decides on a single
 * entry, and scans a whole table block. Small builders make entries with chosen fields, and tables
 * of cases feed them to Matches, first for type filters, then for attributes, tags, sizes, stamps
 * and candidates. The later tests take Matches as the reference: random data compares it with the
 * block-level mask test, then with the scan that reads the stored bytes. The random generators
 * have fixed seeds, so a failing round comes up again with the same data.
 */
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "ObjectTableFixtures.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/ObjectTableQuery.h"
#include "support/CaseName.h"

namespace VorletQueryTestFile {
namespace {

namespace {

// The format goes into the low 16 bits of info, where the third field of a file filter is compared
// with it. Format 0 is an unformatted file to the 0xFFFE and 0xFFFF cases.
ObjectTableEntry File(uint16_t subtype, uint16_t format) {
    ObjectTableEntry e = EntryOf(1, VorletTypes::File, subtype);
    e.info = format;
    return e;
}

// The list kind sits in the top 16 bits of info, so kind 3 is stored as 3 << 48. It is widened to
// 64 bits before the shift, since shifting a promoted 16-bit value by 48 would be undefined. The
// cases use subtype 1 for lists and subtype 4 for another set.
ObjectTableEntry Set(uint16_t subtype, uint16_t listKind = 0) {
    ObjectTableEntry e = EntryOf(1, VorletTypes::Set, subtype);
    e.info = uint64_t{listKind} << 48;
    return e;
}

// Order counts: the same entries in another order are unequal, so the expected lists below also
// fix where a merged or new entry lands. The fourth field of TypeInfo is not compared.
bool SameEntries(const std::vector<TypeInfo>& a, const std::vector<TypeInfo>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type || a[i].subtype != b[i].subtype || a[i].third != b[i].third) return false;
    }
    return true;
}

}  // namespace

// ---- type lists -----------------------------------------------------------------------

struct MergeCase {
    const char* what;
    std::vector<TypeInfo> added;
    std::vector<TypeInfo> expected;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.what; }

class TypeFilterMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(TypeFilterMergeTest, MergesIntoTheList) {
    VorletQuery q;
    // The second argument picks the include list over the exclude list. The third stays false
    // here, so included entries are not yet checked against excluded ones; the resolve test below
    // passes true with its last filter.
    for (const TypeInfo& t : GetParam().added) q.AddTypeFilter(t, true, false);
    EXPECT_TRUE(SameEntries(q.includeTypes, GetParam().expected)) << GetParam().what;
    EXPECT_TRUE(q.excludeTypes.empty());
}

// Merging needs subtype 0 on both sides and equal third fields. In the last case 0x8 with third 5
// joins 0x1000 with third 5 to give 0x1008, while the entry with third 7 stays apart. Only the
// duplicate whose third field is 0 is dropped; the one with third 5 stays twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeFilterMergeTest,
    ::testing::Values(
        MergeCase{"subtype 0 ORs the type bits", {{0x8, 0, 0, 0}, {0x1000, 0, 0, 0}}, {{0x1008, 0, 0, 0}}},
        MergeCase{"a subtype entry is not merged", {{0x8, 0, 0, 0}, {0x10, 4, 0, 0}}, {{0x8, 0, 0, 0}, {0x10, 4, 0, 0}}},
        MergeCase{"subtype 0 merges into subtype-0 entries only", {{0x10, 4, 0, 0}, {0x8, 0, 0, 0}},
                  {{0x10, 4, 0, 0}, {0x8, 0, 0, 0}}},
        MergeCase{"a duplicate with a subtype is dropped", {{0x10, 4, 0, 0}, {0x10, 4, 0, 0}}, {{0x10, 4, 0, 0}}},
        MergeCase{"entries with a third field are kept", {{0x1000, 2, 5, 0}, {0x1000, 2, 5, 0}},
                  {{0x1000, 2, 5, 0}, {0x1000, 2, 5, 0}}},
        // Two formats of any file subtype must both be found: the third fields keep them apart.
        MergeCase{"subtype 0 with different formats", {{0x1000, 0, 5, 0}, {0x1000, 0, 7, 0}, {0x8, 0, 5, 0}},
                  {{0x1008, 0, 5, 0}, {0x1000, 0, 7, 0}}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return CaseName(info.param.what); });

TEST(VorletQueryTest, ResolveDropsIncludedEntriesThatAreExcluded) {
    VorletQuery q;
    // Subtype 0 takes every set, so the two includes overlap on lists. They remain two entries
    // until the last call, whose third argument is true, removes the included one that equals the
    // exclusion.
    q.AddTypeFilter({0x10, 0, 0, 0}, true, false);
    q.AddTypeFilter({0x10, 1, 0, 0}, true, false);
    q.AddTypeFilter({0x10, 1, 0, 0}, false, true);
    EXPECT_TRUE(SameEntries(q.includeTypes, {{0x10, 0, 0, 0}}));
    EXPECT_TRUE(SameEntries(q.excludeTypes, {{0x10, 1, 0, 0}}));
    // The overlapping include entry must not bring the excluded lists back.
    EXPECT_FALSE(q.Matches(Set(1, 3)));
    // Subtype 4 is still reached through the broad include entry, which shows that only lists were
    // taken out.
    EXPECT_TRUE(q.Matches(Set(4)));

    // Files included and excluded: nothing, not everything.
    VorletQuery files;
    // Here the only include entry equals the excluded one. It has to stay in the list, because a
    // query with no include filter accepts every type; with it kept, files fail on the exclusion
    // and sets fail on the include filter.
    files.AddTypeFilter({0x1000, 0, 0, 0}, true, false);
    files.AddTypeFilter({0x1000, 0, 0, 0}, false, true);
    EXPECT_EQ(files.includeTypes.size(), 1u);
    EXPECT_FALSE(files.Matches(File(2, 0)));
    EXPECT_FALSE(files.Matches(Set(4)));
}

// ---- the predicate --------------------------------------------------------------------

struct MatchCase {
    const char* what;
    // Changes a default query, so each case names only the criteria it is about and the rest stay
    // at values that let everything through.
    std::function<void(VorletQuery&)> setUp;
    ObjectTableEntry entry;
    bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.what; }

class VorletQueryMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(VorletQueryMatchTest, Decides) {
    VorletQuery q;
    GetParam().setUp(q);
    EXPECT_EQ(q.Matches(GetParam().entry), GetParam().matches) << GetParam().what;
}

namespace {
// Captures the filter by value, because the returned function runs later, inside the test body,
// when the argument is long gone.
std::function<void(VorletQuery&)> Include(TypeInfo t) {
    return [t](VorletQuery& q) { q.AddTypeFilter(t, true, false); };
}
// Adds to the exclude list without the resolve step, so the case tests the predicate on the
// exclusion alone.
std::function<void(VorletQuery&)> Exclude(TypeInfo t) {
    return [t](VorletQuery& q) { q.AddTypeFilter(t, false, false); };
}
ObjectTableEntry WithAttributes(uint32_t a) { return EntryOf(1, 0x8, 0, a); }
ObjectTableEntry WithTags(uint8_t n) {
    ObjectTableEntry e = EntryOf(1, 0x8);
    e.tagCount = n;
    return e;
}
// The size works out as blocks times 4096 minus the low 12 bits of slack: 3 blocks with slack 100
// give 12288 - 100 = 12188, the number the size cases sit on. Slack 0xF064 gives the same size,
// since 0xF064 & 0xFFF is 100.
ObjectTableEntry WithBlocks(uint32_t blocks, uint16_t slack) {
    ObjectTableEntry e = EntryOf(1, 0x8);
    e.blockCount = blocks;
    e.slack = slack;
    return e;
}
// Takes all three stamps at once, so a case can give the stamp under test a telling value and
// leave the others at small ones that its query does not look at.
ObjectTableEntry Stamped(uint64_t created, uint64_t modified, uint64_t accessed) {
    ObjectTableEntry e = EntryOf(1, 0x8);
    e.SetCreatedStamp(created);
    e.SetModifiedStamp(modified);
    e.SetAccessedStamp(accessed);
    return e;
}
constexpr uint64_t kHigh = uint64_t{1} << 32;  // a stamp whose low 32 bits alone look small
}  // namespace

// The third field means a format for files and a list kind for sets of subtype 1; other entries
// ignore it. For files 0xFFFE asks for no format and 0xFFFF for any format, while 0 sets no
// condition. A nonzero subtype must share a bit with the entry's, so an entry of subtype 0 fails a
// filter for subtype 4, and 0xFFFF takes any subtype.
INSTANTIATE_TEST_SUITE_P(
    Types, VorletQueryMatchTest,
    ::testing::Values(
        MatchCase{"empty query", [](VorletQuery&) {}, File(2, 9), true},
        MatchCase{"other type", Include({0x8, 0, 0, 0}), File(2, 9), false},
        MatchCase{"any file", Include({0x1000, 0, 0, 0}), File(2, 9), true},
        MatchCase{"0xFFFE: unformatted file", Include({0x1000, 0, 0xFFFE, 0}), File(2, 0), true},
        MatchCase{"0xFFFE: formatted file", Include({0x1000, 0, 0xFFFE, 0}), File(2, 9), false},
        MatchCase{"0xFFFF: formatted file", Include({0x1000, 0, 0xFFFF, 0}), File(2, 9), true},
        MatchCase{"0xFFFF: unformatted file", Include({0x1000, 0, 0xFFFF, 0}), File(2, 0), false},
        MatchCase{"that format", Include({0x1000, 2, 9, 0}), File(2, 9), true},
        MatchCase{"another format", Include({0x1000, 2, 8, 0}), File(2, 9), false},
        MatchCase{"subtype shares no bit", Include({0x1000, 4, 0, 0}), File(2, 9), false},
        MatchCase{"subtype 0xFFFF", Include({0x1000, 0xFFFF, 0, 0}), File(2, 9), true},
        MatchCase{"a subtype filter and an entry of subtype 0", Include({0x10, 4, 0, 0}), Set(0), false},
        MatchCase{"list of that kind", Include({0x10, 1, 3, 0}), Set(1, 3), true},
        MatchCase{"list of another kind", Include({0x10, 1, 4, 0}), Set(1, 3), false},
        MatchCase{"any list", Include({0x10, 1, 0, 0}), Set(1, 3), true},
        MatchCase{"third ignored for other sets", Include({0x10, 0, 4, 0}), Set(4), true},
        MatchCase{"merged filter keeps each type", Include({0x1008, 0, 0xFFFE, 0}), WithTags(0), true},
        MatchCase{"exclude files of a format", Exclude({0x1000, 0, 9, 0}), File(2, 9), false},
        MatchCase{"exclude files of another format", Exclude({0x1000, 0, 8, 0}), File(2, 9), true},
        MatchCase{"exclude unformatted", Exclude({0x1000, 0, 0xFFFE, 0}), File(2, 0), false},
        MatchCase{"exclude formatted", Exclude({0x1000, 0, 0xFFFF, 0}), File(2, 0), true},
        MatchCase{"exclude all sets: list", Exclude({0x10, 0, 0, 0}), Set(1, 3), false},
        MatchCase{"exclude all sets: other set", Exclude({0x10, 0, 0, 0}), Set(4), false},
        MatchCase{"exclude lists of a kind: other kind", Exclude({0x10, 0, 5, 0}), Set(1, 3), true},
        MatchCase{"exclude with a third: other sets go", Exclude({0x10, 0, 5, 0}), Set(4), false}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return CaseName(info.param.what); });

// Mask 6 holds bits 2 and 4. Mode 1 wants both: attributes 7 pass because 7 & 6 is 6, attributes 4
// do not. Mode 0 is content with one. Limits are inclusive at both ends, and stamps are compared
// in all 64 bits, so kHigh + 5 lies beyond 0xFFFFFFFF although its low half is 5. The candidate
// cases turn on the entry's id, which is 1 in these builders.
INSTANTIATE_TEST_SUITE_P(
    Fields, VorletQueryMatchTest,
    ::testing::Values(
        MatchCase{"include ALL: all present", [](VorletQuery& q) { q.includeAttributes = 6, q.includeMode = 1; },
                  WithAttributes(7), true},
        MatchCase{"include ALL: one missing", [](VorletQuery& q) { q.includeAttributes = 6, q.includeMode = 1; },
                  WithAttributes(4), false},
        MatchCase{"include ANY: one present", [](VorletQuery& q) { q.includeAttributes = 6; }, WithAttributes(4), true},
        MatchCase{"include ANY: none", [](VorletQuery& q) { q.includeAttributes = 6; }, WithAttributes(1), false},
        MatchCase{"exclude ALL: only one", [](VorletQuery& q) { q.excludeAttributes = 6, q.excludeMode = 1; },
                  WithAttributes(4), true},
        MatchCase{"exclude ALL: both", [](VorletQuery& q) { q.excludeAttributes = 6, q.excludeMode = 1; },
                  WithAttributes(6), false},
        MatchCase{"exclude ANY: one", [](VorletQuery& q) { q.excludeAttributes = 6; }, WithAttributes(2), false},
        MatchCase{"min tags met", [](VorletQuery& q) { q.minTagCount = 3; }, WithTags(3), true},
        MatchCase{"min tags short", [](VorletQuery& q) { q.minTagCount = 3; }, WithTags(2), false},
        MatchCase{"max tags exceeded", [](VorletQuery& q) { q.maxTagCount = 3; }, WithTags(4), false},
        MatchCase{"max 255 is none", [](VorletQuery& q) { q.maxTagCount = 255; }, WithTags(255), true},
        MatchCase{"min size is inclusive", [](VorletQuery& q) { q.minSize = 12188; }, WithBlocks(3, 100), true},
        MatchCase{"size below min", [](VorletQuery& q) { q.minSize = 12189; }, WithBlocks(3, 100), false},
        MatchCase{"size above max", [](VorletQuery& q) { q.maxSize = 12187; }, WithBlocks(3, 100), false},
        MatchCase{"slack beyond 12 bits ignored", [](VorletQuery& q) { q.maxSize = 12188; },
                  WithBlocks(3, 0xF064), true},
        MatchCase{"no blocks but slack: size 0", [](VorletQuery& q) { q.maxSize = 10; }, WithBlocks(0, 100), true},
        MatchCase{"created from inclusive", [](VorletQuery& q) { q.createdFrom = kHigh + 5; },
                  Stamped(kHigh + 5, 0, 0), true},
        MatchCase{"created before from", [](VorletQuery& q) { q.createdFrom = kHigh + 5; },
                  Stamped(kHigh + 4, 0, 0), false},
        MatchCase{"created: high bits count", [](VorletQuery& q) { q.createdTo = 0xFFFFFFFF; },
                  Stamped(kHigh + 5, 0, 0), false},
        MatchCase{"modified to inclusive", [](VorletQuery& q) { q.modifiedTo = 70; }, Stamped(1, 70, 1), true},
        MatchCase{"modified after to", [](VorletQuery& q) { q.modifiedTo = 70; }, Stamped(1, 71, 1), false},
        MatchCase{"accessed window", [](VorletQuery& q) { q.accessedFrom = 10, q.accessedTo = 20; },
                  Stamped(1, 1, 21), false},
        MatchCase{"candidates hold it", [](VorletQuery& q) { q.candidates = {0, 1, 9}; }, WithTags(0), true},
        MatchCase{"candidates lack it", [](VorletQuery& q) { q.candidates = {0, 2, 9}; }, WithTags(0), false}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return CaseName(info.param.what); });

// The quick rejects may let any block through, but must never drop one holding a match:
// random blocks and queries, compared with the predicate over each block's entries.
TEST(VorletQueryTest, MasksNeverRejectABlockHoldingAMatch) {
    std::mt19937 rng(11);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    uint64_t mayMatch = 0, skipped = 0;
    for (int round = 0; round < 20000; ++round) {
        VorletQuery q;
        for (uint32_t i = pick(3); i > 0; --i) {
            // 0 and 0xFFFF both accept any subtype, and the others ask for a shared bit, so both
            // kinds of filter reach the mask test.
            const uint16_t subtypes[] = {0, 1, 2, 4, 0xFFFF};
            // One type bit, or two in about half the filters, as a merged filter would have. The
            // resolve argument is false; this test fills the include list only.
            q.AddTypeFilter({static_cast<uint16_t>(1u << pick(16) | (pick(2) ? 1u << pick(16) : 0)),
                             subtypes[pick(5)], static_cast<uint16_t>(pick(3)), 0},
                            true, false);
        }
        // Half the queries ask for no attribute; the rest ask for one or two of the low four bits,
        // the same range the entries draw from.
        q.includeAttributes = pick(2) ? (1u << pick(4)) | (1u << pick(4)) : 0;
        q.includeMode = static_cast<uint8_t>(pick(2));
        uint16_t types = 0, subtypes = 0;
        uint32_t attributes = 0;
        bool any = false;
        for (uint32_t i = 1 + pick(4); i > 0; --i) {
            // Each entry gets a single type bit and either no subtype or one of 1, 2 and 4, so the
            // masks of a block of up to four entries stay sparse enough to be rejected at times.
            ObjectTableEntry e = EntryOf(1, static_cast<uint16_t>(1u << pick(16)),
                                         static_cast<uint16_t>(pick(2) ? 0 : 1u << pick(3)), pick(16));
            e.info = uint64_t{pick(3)} | (uint64_t{pick(3)} << 48);
            // The masks are the OR of a field over all entries, which loses track of the entry a
            // bit came from. With a type 0x10 entry without attributes and a type 0x8 entry with
            // attribute 4, a query for type 0x10 with attribute 4 finds both bits in the masks,
            // yet no entry matches.
            types |= e.type;
            subtypes |= e.subtype;
            attributes |= e.attributes;
            any = any || q.Matches(e);
        }
        const bool may = MasksMayMatch(q, types, subtypes, attributes);
        // Checked in one direction only: a match must let the block through, but a block let
        // through without a match costs just a wasted scan.
        if (any) {
            ASSERT_TRUE(may) << "round " << round;
        }
        mayMatch += may;
        skipped += !may;
    }
    // Without this floor, a mask test that always answers true would pass every round.
    EXPECT_GT(skipped, 1000u) << "the rejects should still skip blocks";
    // The opposite floor: a good share of rounds must let the block through, or the check on
    // blocks with matches would mean little.
    EXPECT_GT(mayMatch, 1000u);
}

// ---- scans on the stored bytes ----------------------------------------------------------

namespace {

// Sends every entry through VorletQuery::Matches, as the scan does for any subclass.
class OneByOneQuery : public VorletQuery {
public:
    // Copies the criteria of q into an object of another dynamic type, so the same search takes
    // the other route through the scan.
    explicit OneByOneQuery(const VorletQuery& q) : VorletQuery(q) {}
    // Adds no condition of its own. A difference between the two scans therefore comes from how
    // the entries are read, not from what is asked.
    bool Matches(const ObjectTableEntry& e) const override { return VorletQuery::Matches(e); }
};

struct Random {
    std::mt19937_64 rng;
    uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(rng() % n); }
    // Draws 0 to 99, so 0 percent never holds and 100 always does.
    bool Chance(uint32_t percent) { return Pick(100) < percent; }
    // Mostly one bit, sometimes none or several, as a damaged entry or a merged filter has.
    uint16_t Bits(uint32_t highest) {
        // The bound is inclusive: Bits(15) can reach 0x8000 and Bits(3) can reach 0x8. The second
        // bit may fall on the first, in which case the value still has a single bit.
        if (Chance(5)) return 0;
        uint16_t v = static_cast<uint16_t>(1u << Pick(highest + 1));
        if (Chance(10)) v |= static_cast<uint16_t>(1u << Pick(highest + 1));
        return v;
    }
};

// Fills the leading slots of a zeroed block and returns the ids in slot order, so ids.size() is
// also the number of entries stored.
std::array<uint8_t, kBlockSize> RandomBlock(Random& r, std::vector<uint64_t>& ids) {
    std::array<uint8_t, kBlockSize> image{};
    ids.clear();
    // The + 1 lets a block be completely full as well as empty.
    const uint32_t n = r.Pick(Vorlet::kEntriesPerTableBlock + 1);
    uint64_t id = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Each step is at least 1, so ids start above 0, rise from slot to slot and never repeat.
        id += 1 + r.Pick(1000);
        ObjectTableEntry e;
        e.id = id;
        ids.push_back(id);
        const uint16_t kinds[] = {VorletTypes::File, VorletTypes::Set, VorletTypes::Tag, VorletTypes::Marker};
        // Most entries get a real type; the rest get arbitrary bits, possibly none, to cover
        // damaged entries.
        e.type = r.Chance(85) ? kinds[r.Pick(4)] : r.Bits(15);
        e.subtype = r.Chance(20) ? 0 : r.Bits(3);
        // Fills the format bits and the list kind bits, plus bits 20 and 21 that belong to
        // neither. A reader that takes too wide a piece of info would then disagree with Matches.
        e.info = r.Pick(4) | (uint64_t{r.Pick(4)} << 48) | (uint64_t{r.Pick(3)} << 20);
        e.attributes = r.Pick(16);
        // 255 is drawn on purpose, as it is the tag count that a maximum of 255 must still let
        // through.
        e.tagCount = r.Chance(5) ? 255 : static_cast<uint8_t>(r.Pick(6));
        e.blockCount = r.Pick(5);
        // All 16 bits are random, so the upper four, which must not affect the size, are usually
        // set.
        e.slack = static_cast<uint16_t>(r.rng());
        // The low part stays below 40 so that bounds and stamps often meet exactly. Bit 32 is set
        // half the time, which makes a compare of the low halves alone give wrong answers.
        e.SetCreatedStamp(r.Pick(40) | (uint64_t{r.Pick(2)} << 32));
        e.SetModifiedStamp(r.Pick(40) | (uint64_t{r.Pick(2)} << 32));
        e.SetAccessedStamp(r.Pick(40));
        e.Store(image.data() + i * kObjectTableEntrySize);
    }
    return image;
}

// Writes the criteria straight into the fields, without AddTypeFilter, so lists that are unmerged,
// repeated or contradictory are tested too.
VorletQuery RandomQuery(Random& r, const std::vector<uint64_t>& ids) {
    VorletQuery q;
    // The repeated zeros make an open subtype more likely; 3 is a filter with two subtype bits.
    // The thirds below are weighted the same way.
    const uint16_t subtypes[] = {0, 0, 1, 2, 4, 3, kAnySubtype};
    const uint16_t thirds[] = {0, 0, 0, QueryTypes::FilesWithoutFormat, QueryTypes::FilesWithFormat, 1, 2, 3};
    auto filter = [&]() {
        // Masking with a random number leaves files, sets, both or neither in the filter, before
        // further random bits are added.
        uint16_t type = r.Chance(70) ? static_cast<uint16_t>(VorletTypes::File | VorletTypes::Set) & r.rng() : 0;
        type |= r.Bits(15);
        return TypeInfo{type, subtypes[r.Pick(7)], thirds[r.Pick(8)], 0};
    };
    for (uint32_t i = r.Pick(4); i > 0; --i) q.includeTypes.push_back(filter());
    for (uint32_t i = r.Pick(3); i > 0; --i) q.excludeTypes.push_back(filter());
    // Draws 2 as well, a mode beyond the 0 and 1 of the cases above; both scans must treat it
    // alike.
    q.includeMode = static_cast<uint8_t>(r.Pick(3));
    q.excludeMode = static_cast<uint8_t>(r.Pick(3));
    if (r.Chance(30)) q.includeAttributes = r.Pick(16);
    if (r.Chance(30)) q.excludeAttributes = r.Pick(16);
    // Minimum and maximum are drawn independently, so a minimum above the maximum can occur and
    // must give the same empty result on both routes.
    if (r.Chance(20)) q.minTagCount = static_cast<uint8_t>(r.Pick(5));
    if (r.Chance(20)) q.maxTagCount = static_cast<uint8_t>(r.Pick(5));
    // Entries have at most 4 blocks, so a bound below 5 blocks falls under, among and above the
    // sizes that occur.
    if (r.Chance(20)) q.minSize = r.Pick(5 * kBlockSize);
    if (r.Chance(20)) q.maxSize = r.Pick(5 * kBlockSize);
    uint64_t* bounds[] = {&q.createdFrom, &q.createdTo, &q.modifiedFrom, &q.modifiedTo, &q.accessedFrom, &q.accessedTo};
    for (uint64_t* b : bounds) {
        if (r.Chance(15)) *b = r.Pick(40) | (uint64_t{r.Pick(2)} << 32);
    }
    if (r.Chance(15)) {
        // Walking the ids in slot order keeps the candidate list ascending.
        for (uint64_t id : ids) {
            if (r.Chance(50)) q.candidates.push_back(id);
        }
        // Lies above every id RandomBlock hands out, so the list stays ascending. It also keeps
        // the list from being empty, which would mean no restriction at all instead of no match.
        q.candidates.push_back(~0ULL);
    }
    return q;
}

}  // namespace

// A plain search record is tested on the stored bytes; any other goes entry by entry through
// Matches. Both must find the same records and leave the cursor alike, whatever the entries
// (damaged ones included), the criteria, the limit and the slot a scan resumes from.
TEST(VorletQueryTest, StoredBytesScanAgreesWithMatches) {
    Random r{std::mt19937_64(41)};
    uint64_t found = 0, stopped = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint64_t> ids;
        std::array<uint8_t, kBlockSize> image = RandomBlock(r, ids);
        Vorlet::TableBlock block(1, image.data());
        const VorletQuery plain = RandomQuery(r, ids);
        const VorletQuery everything;
        const OneByOneQuery oneByOne(plain), allOneByOne(everything);

        QueryCursor start;
        const uint32_t limits[] = {0, 1, 3, 20, 0xFFFFFFFF};
        // Covers no room at all, small limits that stop the scan inside a block, and one that is
        // never reached.
        start.limit = limits[r.Pick(5)];
        // A cursor may arrive with results already counted, even more than its limit: 3 counted
        // against a limit of 1 is possible here.
        start.results = r.Chance(20) ? r.Pick(4) : 0;
        // Can point beyond the last entry in use, where both scans must end in the same state.
        start.slot = static_cast<uint8_t>(r.Chance(30) ? r.Pick(70) : 0);
        // Scanning without a query is paired with a default query sent entry by entry, since both
        // should accept every entry.
        const std::pair<const VorletQuery*, const VorletQuery*> pairs[] = {{nullptr, &allOneByOne}, {&plain, &oneByOne}};
        for (const auto& [direct, reference] : pairs) {
            SCOPED_TRACE("round " + std::to_string(round) + (direct ? "" : ", no query"));
            // Both scans begin from the same cursor, each on its own copy, because FindEntries
            // changes it.
            QueryCursor a = start, b = start;
            std::vector<VorletRecord> outA, outB;
            const uint8_t addedA = block.FindEntries(&a, outA, direct);
            const uint8_t addedB = block.FindEntries(&b, outB, reference);
            ASSERT_EQ(addedA, addedB);
            ASSERT_EQ(outA.size(), outB.size());
            // Compares whole records byte for byte. The empty case is taken first, as the data
            // pointer of an empty vector may be null and must not go to memcmp.
            ASSERT_TRUE(outA.empty() || std::memcmp(outA.data(), outB.data(), outA.size() * sizeof(VorletRecord)) == 0);
            ASSERT_EQ(a.slot, b.slot);
            ASSERT_EQ(a.results, b.results);
            ASSERT_EQ(a.more, b.more);
            found += outA.size();
            stopped += a.more;
        }
        // Every entry alone, without the block's masks in the way.
        std::vector<uint8_t> slots(ids.size());
        // Fills slots with the numbers of the selected entries and returns how many there are; the
        // buffer has room for all of them.
        const uint32_t n = plain.SelectEntries(image.data(), 0, static_cast<uint32_t>(ids.size()), slots.data());
        uint32_t k = 0;
        for (uint32_t i = 0; i < ids.size(); ++i) {
            // Walks the selected slots in step with the entries, which works only while they
            // ascend. With slots 1 and 3, k stays 0 at entry 0, becomes 1 after entry 1 and 2
            // after entry 3.
            const bool selected = k < n && slots[k] == i;
            ASSERT_EQ(selected, plain.Matches(ObjectTableEntry::Load(image.data() + i * kObjectTableEntrySize)))
                << "round " << round << ", slot " << i;
            k += selected;
        }
        // A slot that is repeated, out of order or past the last entry would never be met in the
        // walk and would leave k short of n.
        ASSERT_EQ(k, n);
    }
    // These floors make sure the random data really produced matches and scans cut off by the
    // limit, and not just pairs of empty results.
    EXPECT_GT(found, 10'000u);
    EXPECT_GT(stopped, 500u);
}

}  // namespace
}  // namespace VorletQueryTestFile
