/*
 * Tests a query definition in three forms: its fixed 4096-byte stored block, its text, and the
 * search record it builds for one class. The key-list helpers follow, which narrow such a record,
 * or results already found, to listed keys and size the output before a table scan. Full() gives
 * the starting definition for the store, text and class-query tests, which override fields where
 * they need simpler ones. The text test also changes the number locale, which outlives the
 * definition, and puts it back afterwards.
 */
#include <cstring>

#include "engine/objects/CandidateKeys.h"
#include "engine/objects/QueryDefinition.h"
#include "engine/storage/ObjectTableFixtures.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/StoredBytes.h"

namespace QueryDefinitionTestFile {
namespace {

namespace {

using Block = std::vector<uint8_t>;

// A definition with every field set to a value of its own.
QueryDefinition Full() {
    QueryDefinition d;
    // Class 0 is a class like the others, so the stored count has to end this list, not a zero
    // byte: it is stored as 3, then 1, 0, 3.
    d.classes = {1, 0, 3};
    d.includeAttributes = 0x11223344;
    d.excludeAttributes = 0x55667788;
    d.includeTypes = {{0x1000, 2, 0xFFFE, 0}, {0x10, 1, 3, 0}};
    d.excludeTypes = {{0x8, 0, 0, 0}};
    d.minTagCount = 2;
    d.maxTagCount = 9;
    d.minSize = 0x0102030405060708;
    d.maxSize = 0x1112131415161718;
    d.includeAny = 1;
    d.excludeAny = 0;
    d.createdFrom = 101;
    d.createdTo = 102;
    d.modifiedFrom = 103;
    d.modifiedTo = 104;
    d.accessedFrom = 105;
    d.accessedTo = 106;
    d.queryObject = 77;
    // Slot 1 stays empty between two used slots, so storing must keep positions: slot 2 lands at
    // 1696 + 2 * 4 = 1704, with its minimum at 1710 and its maximum at 1713.
    d.mandatoryTags[0] = 0x60002;
    d.mandatoryTags[2] = 0x70003;
    d.mandatoryMin[0] = 1;
    d.mandatoryMax[0] = 4;
    d.mandatoryMin[2] = 2;
    d.mandatoryMax[2] = 5;
    d.searchLimit = 0xA0B0C0D0;
    return d;
}

}  // namespace

// ---- stored form ----------------------------------------------------------------------

TEST(QueryDefinitionTest, StoresEveryFieldAtItsOffset) {
    // Filled with a nonzero byte, so that a gap Store() leaves unwritten fails the zero check
    // below.
    Block b(4096, 0xEE);
    ASSERT_TRUE(Full().Store(b.data()));
    struct Field {
        size_t offset, width;
        uint64_t value;
    };
    // Type entries take 8 bytes each. The include list starts at 8 and its 100 entries end at 808,
    // where the exclude count sits; the exclude list runs from 816 to 1616. The query object 77 is
    // deliberately not listed: it is not stored, so no byte may hold it.
    const Field fields[] = {
        {0, 1, 3},           {1, 1, 1},           {2, 1, 0},          {3, 1, 3},          {5, 1, 2},
        {8, 2, 0x1000},      {10, 2, 2},          {12, 2, 0xFFFE},    {16, 2, 0x10},      {18, 2, 1},
        {20, 2, 3},          {808, 1, 1},         {816, 2, 0x8},      {1616, 4, 0x11223344},
        {1620, 4, 0x55667788}, {1624, 1, 1},      {1625, 1, 0},       {1626, 1, 2},       {1627, 1, 9},
        {1632, 8, 0x0102030405060708},            {1640, 8, 0x1112131415161718},
        {1648, 8, 101},      {1656, 8, 102},      {1664, 8, 103},     {1672, 8, 104},     {1680, 8, 105},
        {1688, 8, 106},      {1696, 4, 0x60002},  {1700, 4, 0},       {1704, 4, 0x70003}, {1708, 1, 1},
        {1710, 1, 2},        {1711, 1, 4},        {1713, 1, 5},       {1716, 4, 0xA0B0C0D0},
    };
    std::vector<bool> listed(4096, false);
    for (const Field& f : fields) {
        // Starts at zero because the copy fills only the field's own width; the comparison relies
        // on a little-endian machine, where those are the low bytes.
        uint64_t v = 0;
        std::memcpy(&v, b.data() + f.offset, f.width);
        EXPECT_EQ(v, f.value) << "offset " << f.offset;
        for (size_t i = 0; i < f.width; ++i) listed[f.offset + i] = true;
    }
    for (size_t i = 0; i < 4096; ++i) {
        if (!listed[i]) {
            ASSERT_EQ(b[i], 0) << "byte " << i << " is not a field and must be zero";
        }
    }
}

TEST(QueryDefinitionTest, ReadsBackWhatItStoredExceptTheQueryObject) {
    Block b(4096);
    const QueryDefinition d = Full();
    ASSERT_TRUE(d.Store(b.data()));
    QueryDefinition back = QueryDefinition::Load(b.data());
    EXPECT_EQ(back.queryObject, 0u);
    back.queryObject = d.queryObject;
    // Storing the copy again and comparing whole blocks covers the fields that are not compared
    // one by one. The query object put back above has no effect on the bytes.
    Block again(4096);
    ASSERT_TRUE(back.Store(again.data()));
    EXPECT_EQ(again, b);
    EXPECT_EQ(back.classes, d.classes);
    EXPECT_EQ(back.includeTypes.size(), 2u);
    EXPECT_EQ(back.searchLimit, d.searchLimit);

    // A block never written reads as zeros, maxima included, as stored.
    const QueryDefinition zero = QueryDefinition::Load(Block(4096).data());
    EXPECT_TRUE(zero.classes.empty());
    EXPECT_EQ(zero.maxTagCount, 0);
    EXPECT_EQ(zero.maxSize, 0u);
}

TEST(QueryDefinitionTest, ListsBeyondTheStoredFormAreRefusedOnWriteAndCutOnRead) {
    // A refused Store() must leave the caller's block as it was, so it has to check the list sizes
    // before it writes its first byte.
    const Block untouched(4096, 0xAB);
    struct Case {
        const char* what;
        std::function<void(QueryDefinition&)> grow;
    };
    const Case cases[] = {
        {"five classes", [](QueryDefinition& d) { d.classes.assign(5, 0); }},
        {"101 include entries", [](QueryDefinition& d) { d.includeTypes.assign(101, TypeInfo{0x8, 0, 0, 0}); }},
        {"101 exclude entries", [](QueryDefinition& d) { d.excludeTypes.assign(101, TypeInfo{0x8, 0, 0, 0}); }},
    };
    for (const Case& c : cases) {
        QueryDefinition d;
        c.grow(d);
        Block b = untouched;
        EXPECT_FALSE(d.Store(b.data())) << c.what;
        EXPECT_EQ(b, untouched) << c.what;
    }
    // Lists of exactly the largest size must still be accepted: 4 classes and 100 entries in each
    // type list.
    QueryDefinition most;
    most.classes.assign(4, 2);
    most.includeTypes.assign(100, TypeInfo{0x8, 0, 0, 0});
    most.excludeTypes.assign(100, TypeInfo{0x10, 0, 0, 0});
    Block b(4096);
    ASSERT_TRUE(most.Store(b.data()));

    // Damaged counts: the reader stays inside its fields (ASan would see it otherwise).
    b[0] = 255;
    // Each count now exceeds its list. Without the cut, a fifth class would be read from byte 5,
    // the include count, and a 101st include entry from 808, the exclude count.
    b[5] = 200;
    b[808] = 101;
    const QueryDefinition read = QueryDefinition::Load(b.data());
    EXPECT_EQ(read.classes.size(), 4u);
    EXPECT_EQ(read.includeTypes.size(), 100u);
    EXPECT_EQ(read.excludeTypes.size(), 100u);
    // The last entry kept is the hundredth, at 816 + 99 * 8 = 1608, just before the include
    // attributes.
    EXPECT_EQ(read.excludeTypes.back().type, 0x10);
    EXPECT_EQ(read.minSize, 0u);
}

// ---- text form ------------------------------------------------------------------------

TEST(QueryDefinitionTest, DescribesEachCriterionThatIsSet) {
    NameTables tables;
    // Knows only one of the two tags, so the line for 0x70003 must still appear, with an empty
    // name before its limits.
    auto tagName = [](uint32_t n) { return n == 0x60002 ? std::string("Artist") : std::string(); };
    // Describe() replaces the text it is given; a definition without criteria leaves it empty.
    std::string text = "stale";
    QueryDefinition().Describe(text, tables, nullptr, tagName);
    EXPECT_EQ(text, "");

    // The sizes are printed with the locale's digit grouping, so it is fixed here. The checks up
    // to the restoring call are EXPECTs, because a failing ASSERT would return early and leave the
    // changed locale to later tests.
    const NumberLocale machine = CurrentNumberLocale();
    SetNumberLocale(NumberLocale{",", "."});
    QueryDefinition d = Full();
    d.includeTypes = {{0x8, 0, 0, 0}};
    d.excludeTypes = {{0x10, 0, 0, 0}};
    d.includeAttributes = 1;
    d.excludeAttributes = 3;
    d.minSize = 1234567;
    d.maxSize = 2000;
    std::string attrIn, attrOut, typesIn, typesOut;
    // The names come from the same helpers Describe() is expected to agree with, so this test pins
    // down labels, order and separators rather than the names themselves.
    DescribeAttributes(attrIn, tables, 1);
    DescribeAttributes(attrOut, tables, 3);
    DescribeTypes(typesIn, nullptr, tables, d.includeTypes);
    DescribeTypes(typesOut, nullptr, tables, d.excludeTypes);
    d.Describe(text, tables, nullptr, tagName);
    // Sizes are grouped, 1234567 as 1,234,567, while times stay plain. The minimum size is above
    // the maximum here and both are still printed as set. The empty mandatory slot 1 gives no
    // line.
    const std::string expected = "Classes: [" + tables.ClassName(1) + ", " + tables.ClassName(0) + ", " +
                                 tables.ClassName(3) + "]\nInclude: [" + typesIn + "]\nExclude: [" + typesOut +
                                 "]\nInclude ANY Attrs: [" + attrIn + "]\nExclude ALL Attrs: [" + attrOut +
                                 "]\nMinTags: 2\nMaxTags: 9\nMinSize: 1,234,567\nMaxSize: 2,000"
                                 "\nCreated: From: 101 To: 102\nModified: From: 103 To: 104"
                                 "\nAccessed: From: 105 To: 106\nArtist  Min: 1  Max: 4\n  Min: 2  Max: 5";
    EXPECT_EQ(text, expected);
    // If the helpers returned nothing, the comparison above could pass without any names in it.
    EXPECT_NE(typesIn, "");
    EXPECT_NE(attrOut, "");
    SetNumberLocale(machine);

    struct Range {
        uint64_t from, to;
        const char* text;
    };
    // Zero means an open end: with only the upper bound set the text says Before, with only the
    // lower one After, instead of From and To.
    const Range ranges[] = {{0, 42, "\nCreated: Before: 42\nModified: Before: 42\nAccessed: Before: 42"},
                            {42, 0, "\nCreated: After: 42\nModified: After: 42\nAccessed: After: 42"}};
    for (const Range& r : ranges) {
        QueryDefinition s;
        s.createdFrom = s.modifiedFrom = s.accessedFrom = r.from;
        s.createdTo = s.modifiedTo = s.accessedTo = r.to;
        // No tag name function is needed, since this definition has no mandatory tags.
        s.Describe(text, tables, nullptr, nullptr);
        EXPECT_EQ(text, r.text);
    }
}

// ---- the search record of one class ---------------------------------------------------

TEST(QueryDefinitionTest, BuildsTheClassQuery) {
    QueryDefinition d = Full();
    // The two entries without a subtype merge into one mask, 0x8 | 0x1000 = 0x1008. The entry for
    // type 0x10, subtype 4 is also excluded, so it drops out of the include list and stays only in
    // the exclude list.
    d.includeTypes = {{0x8, 0, 0, 0}, {0x1000, 0, 0, 0}, {0x10, 4, 0, 0}};
    d.excludeTypes = {{0x10, 4, 0, 0}};
    VorletQuery q;
    q.candidates = {5};  // a reused record starts over
    d.BuildClassQuery(q);
    ASSERT_EQ(q.includeTypes.size(), 1u);
    EXPECT_EQ(q.includeTypes[0].type, 0x1008);
    EXPECT_EQ(q.excludeTypes.size(), 1u);
    EXPECT_TRUE(q.candidates.empty());
    EXPECT_EQ(q.includeMode, 0) << "include-ANY 1 is mode ANY";
    EXPECT_EQ(q.excludeMode, 1) << "exclude-ANY 0 is mode ALL";
    EXPECT_EQ(q.includeAttributes, d.includeAttributes);
    EXPECT_EQ(q.excludeAttributes, d.excludeAttributes);
    EXPECT_EQ(q.minTagCount, 2);
    EXPECT_EQ(q.maxTagCount, 9);
    EXPECT_EQ(q.minSize, d.minSize);
    EXPECT_EQ(q.maxSize, d.maxSize);
    // Full() numbers the six bounds 101 to 106 in this order, so a swapped pair shows at its
    // index.
    const uint64_t got[6] = {q.createdFrom, q.createdTo, q.modifiedFrom, q.modifiedTo, q.accessedFrom, q.accessedTo};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], 101u + i);

    // A limit set in the definition wins over the default passed in; a limit of 0 takes that
    // default.
    EXPECT_EQ(d.SearchLimitOr(500), 0xA0B0C0D0u);
    d.searchLimit = 0;
    // Class 2 is not among the definition's classes: the cursor takes its class from the argument.
    const QueryCursor c = d.StartCursor(2, 500);
    EXPECT_EQ(c.limit, 500u);
    EXPECT_EQ(c.vorletClass, 2);
    EXPECT_EQ(c.results, 0u);
}

// ---- key lists ------------------------------------------------------------------------

TEST(CandidateKeysTest, NarrowsToTheKeysOfEveryList) {
    CandidateKeys keys;
    VorletQuery q;
    EXPECT_TRUE(keys.ApplyTo(q));
    EXPECT_TRUE(q.candidates.empty()) << "no list: no restriction";

    // Keys are kept sorted and without duplicates, whatever order a list arrives in.
    keys.Narrow({9, 3, 7, 3, 1});
    EXPECT_EQ(keys.Keys(), (std::vector<uint64_t>{1, 3, 7, 9}));
    // Each further list intersects: {1, 3, 7, 9} with {7, 2, 1} leaves {1, 7}. Candidates already
    // in the query are intersected in the same way, so {7, 8} becomes {7}.
    keys.Narrow({7, 2, 1});
    EXPECT_EQ(keys.Keys(), (std::vector<uint64_t>{1, 7}));
    q.candidates = {7, 8};
    EXPECT_TRUE(keys.ApplyTo(q));
    EXPECT_EQ(q.candidates, (std::vector<uint64_t>{7}));

    // An empty candidate list means no restriction, so a failed match cannot be reported by
    // emptying it. The false result tells the caller to skip the scan, and the candidates stay as
    // they were.
    q.candidates = {8};
    EXPECT_FALSE(keys.ApplyTo(q)) << "nothing in common";
    EXPECT_EQ(q.candidates, (std::vector<uint64_t>{8}));

    // An empty list restricts to nothing, which differs from having no list at all; the next list
    // must not start the narrowing afresh.
    keys.Narrow({});  // an unknown tag
    keys.Narrow({1, 7});
    EXPECT_TRUE(keys.IsEmpty()) << "an emptied restriction stays empty";
    EXPECT_FALSE(keys.ApplyTo(q));
}

TEST(CandidateKeysTest, ValueFiltersRaiseButNeverLowerTheMinimumTagCount) {
    struct Case {
        uint8_t own;
        size_t filters;
        uint8_t expected;
    };
    // The result is the larger of the two numbers, capped at 255. Without the cap, 256 filters
    // would wrap to 0 in a byte and the last case would stay at 200.
    const Case cases[] = {{3, 1, 3}, {0, 2, 2}, {5, 0, 5}, {0, 300, 255}, {200, 256, 255}};
    for (const Case& c : cases) {
        VorletQuery q;
        q.minTagCount = c.own;
        RequireTagsForValueFilters(q, c.filters);
        EXPECT_EQ(q.minTagCount, c.expected) << int{c.own} << " with " << c.filters << " filters";
    }
}

TEST(CandidateKeysTest, KeepsRecordsAndKeysThatAreListed) {
    std::vector<VorletRecord> records(5);
    // The ids descend from 10 to 6. Of the listed ones 9, 8 and 6 are held and keep that order; 2
    // matches no record and is ignored.
    for (size_t i = 0; i < records.size(); ++i) records[i].id = 10 - i;
    EXPECT_EQ(KeepRecordsWithIds(records, {2, 6, 8, 9}), 3u);
    EXPECT_EQ(records[0].id, 9u);
    EXPECT_EQ(records[2].id, 6u);
    // Here an empty list keeps nothing, while KeepKeysAmong below treats its own empty list as not
    // yet filled.
    EXPECT_EQ(KeepRecordsWithIds(records, {}), 0u);

    std::vector<uint64_t> ids;
    EXPECT_EQ(KeepKeysAmong(ids, {5, 3, 9}), 3u) << "an empty list takes the keys";
    EXPECT_EQ(KeepKeysAmong(ids, {9, 1, 5}), 2u);
    EXPECT_EQ(ids, (std::vector<uint64_t>{9, 5})) << "in the new list's order";
    // The returned 0 matters: the list is now empty, so another call would take its keys as if
    // they were the first.
    EXPECT_EQ(KeepKeysAmong(ids, {4}), 0u);
    EXPECT_TRUE(ids.empty());
}

TEST(CandidateKeysTest, ReservesForWhatAScanWillFindNotForItsLimit) {
    TestTable t(64);
    // More entries than the cap, so that the tests below can tell a capped reservation from one
    // that follows the hits.
    const uint64_t n = kScanReserveCap + 1000;
    for (uint64_t i = 1; i <= n; ++i) {
        // Every 10,000th entry is of type 0x10, the other multiples of 4 are 0x1000, and the rest,
        // about three quarters, are 0x8.
        const uint16_t type = i % 10'000 == 0 ? 0x10 : i % 4 == 0 ? 0x1000 : 0x8;
        ASSERT_TRUE(t.Add(EntryOf(i, type)));
    }
    // Few hits: no more than the cap, whatever the limit.
    VorletQuery sets;
    sets.AddTypeFilter({0x10, 0, 0, 0}, true, false);
    // Records already in the output must survive the reservation; only capacity may change.
    std::vector<VorletRecord> out(3);
    EXPECT_EQ(ReserveScanOutput(out, t.Cursor(), t.table, &sets), kScanReserveCap);
    EXPECT_LT(out.capacity(), 2 * kScanReserveCap);
    EXPECT_EQ(out.size(), 3u);

    // Many hits: what the scan will append, estimated from a sample, with room to spare.
    VorletQuery tags;
    tags.AddTypeFilter({0x8, 0, 0, 0}, true, false);
    QueryCursor cursor = t.Cursor();
    std::vector<VorletRecord> many;
    const size_t reserved = ReserveScanOutput(many, cursor, t.table, &tags);
    // Taken before the scan: an unchanged capacity afterwards shows that appending never had to
    // reallocate.
    const size_t capacity = many.capacity();
    const uint64_t found = t.table.FindEntries(&cursor, many, &tags);
    EXPECT_GE(reserved, found);
    EXPECT_LE(reserved, found + found / 2);
    EXPECT_EQ(many.capacity(), capacity) << "no growth during the scan";

    // Without criteria each entry is a hit, so the count is exact and may pass the cap; a smaller
    // cursor limit bounds it, and so does a short candidate list.
    VorletQuery all;
    std::vector<VorletRecord> every;
    EXPECT_EQ(ReserveScanOutput(every, t.Cursor(), t.table, &all), n);
    EXPECT_EQ(ReserveScanOutput(every, t.Cursor(), t.table, nullptr), n);
    EXPECT_EQ(ReserveScanOutput(every, t.Cursor(100), t.table, &all), 100u);

    VorletQuery few;
    few.candidates = {1, 2, 3};
    std::vector<VorletRecord> three;
    EXPECT_EQ(ReserveScanOutput(three, t.Cursor(), t.table, &few), 3u);
    TestTable other(4, VorletClasses::Private);
    EXPECT_EQ(ReserveScanOutput(three, other.Cursor(), other.table, &all), 0u) << "an empty table";
}

}  // namespace
}  // namespace QueryDefinitionTestFile
