/*
 * Drives a TagColumn through adds, replacements, removals, searches, sorting, copies and bulk
 * calls, and compares the answers with counts worked out by hand or with a plain model. A column
 * keeps values with reference counts in one object and links from keys to value locators in
 * another, so most changes are judged from both sides: the links a key reads through and the
 * references stored with its value. Many tests end with the integrity check, which demands that
 * the two totals agree. Some write to the links object directly to bring about a mismatch and then
 * expect it to be reported or repaired.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "TagColumnSupport.h"
#include "engine/objects/SortedKeySet.h"

namespace TagColumnTestFile {
namespace {

using namespace Vorlet;

namespace {

// The framework builds a new fixture for each test, so the column starts empty and single-valued
// every time.
class IntColumn : public ::testing::Test {
protected:
    TagColumn column{ColumnIdOf(DataType::INTEGER, 7), "Numbers", 7};

    // KeyedInt sets the reference count to the number of keys, but at least 1. By default keys
    // already linked to n are skipped and a key gaining a second value turns the column
    // multi-valued; bulk loads that need neither pass false for both.
    bool Add(int64_t n, std::vector<uint64_t> keys, bool skipLinked = true, bool track = true) {
        Value v = KeyedInt(n, std::move(keys));
        return column.AddValue(&v, skipLinked, track);
    }
};

}  // namespace

TEST_F(IntColumn, AddLinksEveryKeyAndCountsReferences) {
    ASSERT_TRUE(Add(5, {1, 2, 3}));
    ASSERT_TRUE(Add(9, {4}));
    EXPECT_EQ(column.Links()->LinkCount(), 4u);
    EXPECT_EQ(column.Values()->ValueCount(), 2u);
    EXPECT_EQ(StoredRefs(column, KeyedInt(5)), 3u);
    std::unique_ptr<Value> v = column.GetValue(2);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->ToInt64(), 5);
    // The count is that of the stored value with its three keys, while the key list names only the
    // key that was asked for.
    EXPECT_EQ(v->RefCount(), 3u);
    EXPECT_EQ(v->Keys(), std::vector<uint64_t>{2});
    EXPECT_FALSE(column.GetValue(99));
    // A value without keys is stored, nothing linked.
    ASSERT_TRUE(Add(11, {}));
    EXPECT_EQ(column.Links()->LinkCount(), 4u);
    EXPECT_EQ(column.Values()->ValueCount(), 3u);
    // KeyedInt gives a value without keys a count of 1, so the references are 3 + 1 + 1 = 5
    // against 4 links.
    EXPECT_TRUE(ColumnChecks(column) == false);  // 11's reference has no link
}

TEST_F(IntColumn, SkipLinkedKeysGivesReferencesBack) {
    ASSERT_TRUE(Add(5, {1}));
    // Key 1 already holds 5, so no link is made and the answer is false; the reference brought
    // along must not stay, or the count would be 2 for one link.
    EXPECT_FALSE(Add(5, {1}));
    EXPECT_EQ(StoredRefs(column, KeyedInt(5)), 1u);
    // Two references come in but only key 2 is new: the count ends at 2, not 3.
    ASSERT_TRUE(Add(5, {1, 2}));
    EXPECT_EQ(StoredRefs(column, KeyedInt(5)), 2u);
    std::string text;
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;
}

TEST_F(IntColumn, TrackMultipleKeepsCountsPerKey) {
    ASSERT_TRUE(Add(5, {1}));
    EXPECT_FALSE(column.IsMultiValued());
    ASSERT_TRUE(Add(6, {1}));
    EXPECT_TRUE(column.IsMultiValued());
    EXPECT_TRUE(column.Links()->MultiValued());
    EXPECT_EQ(column.CountValuesOfKey(1), 2u);
    EXPECT_EQ(IntsOfKey(column, 1), (std::vector<int64_t>{5, 6}));
    // Removing all of the only multi-valued key's links turns the column single-valued.
    ASSERT_TRUE(Add(7, {2}));
    // Without a value all links of the key go. The answer is 1 although two links are removed, so
    // it is no link count.
    EXPECT_EQ(column.RemoveLink(1, nullptr), 1);
    // Key 2 is left with the single value 7, so no key has more than one value any more.
    EXPECT_FALSE(column.IsMultiValued());
    std::string text;
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;
}

// A multi-valued column's count per key follows every change to its links: single adds,
// bulk adds, a link's removal and a key's deletion; a key never linked counts 0.
TEST_F(IntColumn, MultiValuedCountsFollowTheLinks) {
    ASSERT_TRUE(Add(5, {1, 2}));
    ASSERT_TRUE(Add(6, {1, 3}));
    ASSERT_TRUE(column.IsMultiValued());
    std::vector<Value> bulk{KeyedInt(7, {1, 2}), KeyedInt(8, {4})};
    // The pointers reach into bulk, which must not grow while they are in use.
    std::vector<Value*> pointers{&bulk[0], &bulk[1]};
    // Tracking is off here: the column is already multi-valued, and the counts per key must follow
    // the bulk add all the same.
    ASSERT_EQ(column.AddValues(&pointers, true, false), 2u);
    // Key 1 now holds 5, 6 and 7, key 2 holds 5 and 7, key 3 holds 6 and key 4 holds 8.
    const std::vector<std::pair<uint64_t, uint16_t>> added{{1, 3}, {2, 2}, {3, 1}, {4, 1}, {99, 0}};
    for (const auto& [key, count] : added) EXPECT_EQ(column.CountValuesOfKey(key), count) << "key " << key;
    Value six = KeyedInt(6);
    EXPECT_EQ(column.RemoveLink(1, &six), 1);
    EXPECT_EQ(column.DeleteKey(2), 2u);
    // Key 1 lost 6 and keeps 5 and 7, which is also why the column stays multi-valued; key 2 lost
    // both its values.
    const std::vector<std::pair<uint64_t, uint16_t>> left{{1, 2}, {2, 0}, {3, 1}, {4, 1}, {99, 0}};
    for (const auto& [key, count] : left) EXPECT_EQ(column.CountValuesOfKey(key), count) << "key " << key;
    EXPECT_TRUE(column.IsMultiValued());
    std::string text;
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;
}

TEST_F(IntColumn, RemoveLinkOfAnUnlinkedKeyLeavesTheValue) {
    ASSERT_TRUE(Add(5, {1, 2}));
    Value v = KeyedInt(5);
    // The value exists but key 3 has no link to it. Dropping a reference before finding the link
    // would leave 1 reference for 2 links.
    EXPECT_EQ(column.RemoveLink(3, &v), 0);
    EXPECT_EQ(StoredRefs(column, KeyedInt(5)), 2u);
    Value other = KeyedInt(6);
    EXPECT_EQ(column.RemoveLink(1, &other), 0);  // a value not stored at all
    Value again = KeyedInt(5);
    EXPECT_EQ(column.RemoveLink(1, &again), 1);
    EXPECT_EQ(StoredRefs(column, KeyedInt(5)), 1u);
    EXPECT_EQ(column.Links()->LinkCount(), 1u);
    std::string text;
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;
}

TEST_F(IntColumn, DeleteKeyDropsOneReferencePerLink) {
    ASSERT_TRUE(Add(5, {1, 2, 3, 4, 5}));
    // Key 0 carries no links, so deleting it does nothing.
    EXPECT_EQ(column.DeleteKey(0), 0u);
    EXPECT_EQ(column.DeleteKey(3), 1u);
    EXPECT_EQ(StoredRefs(column, KeyedInt(5)), 4u);
    for (uint64_t k : {1, 2, 4}) EXPECT_EQ(column.DeleteKey(k), 1u);
    // Four of the five keys are gone, and the one remaining reference keeps the value stored;
    // deleting key 5 takes the entry away with its last link.
    EXPECT_EQ(column.Values()->ValueCount(), 1u);
    EXPECT_EQ(column.DeleteKey(5), 1u);
    EXPECT_EQ(column.Values()->ValueCount(), 0u);
    EXPECT_EQ(column.DeleteKey(5), 0u);
}

TEST_F(IntColumn, ReplaceMovesLinksAndReferences) {
    ASSERT_TRUE(Add(5, {1, 2}));
    ASSERT_TRUE(Add(8, {3}));
    Value old = KeyedInt(5, {1});
    Value same = KeyedInt(5, {1});
    // Old and new value are equal, so there is nothing to move and the answer is false.
    EXPECT_FALSE(column.ReplaceValue(&old, &same));
    Value eight = KeyedInt(8, {1});
    // Only key 1 moves. Value 5 goes from 2 references to 1 and keeps key 2, while the existing 8
    // goes from 1 to 2 instead of being stored again.
    ASSERT_TRUE(column.ReplaceValue(&old, &eight));
    EXPECT_EQ(StoredRefs(column, KeyedInt(5)), 1u);
    EXPECT_EQ(StoredRefs(column, KeyedInt(8)), 2u);
    EXPECT_EQ(IntsOfKey(column, 1), std::vector<int64_t>{8});
    // A key that does not carry old keeps what it has and nothing is counted for it.
    Value notThere = KeyedInt(5, {3});
    Value nine = KeyedInt(9, {3});
    // Key 3 holds 8, not 5. The new value must leave no trace when no link moves, so 9 ends with
    // no references.
    EXPECT_FALSE(column.ReplaceValue(&notThere, &nine));
    EXPECT_EQ(IntsOfKey(column, 3), std::vector<int64_t>{8});
    EXPECT_EQ(StoredRefs(column, KeyedInt(9)), 0u);
    // An empty replacement removes the links.
    Value old2 = KeyedInt(5, {2});
    Value empty;
    // Key 2 was the last key of 5, so the value's references fall to 0 along with the link.
    ASSERT_TRUE(column.ReplaceValue(&old2, &empty));
    EXPECT_EQ(StoredRefs(column, KeyedInt(5)), 0u);
    EXPECT_TRUE(IntsOfKey(column, 2).empty());
    std::string text;
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;
}

TEST(TagColumnUnique, LimitOneRefusesSecondKeyAndSecondValue) {
    TagColumn column(ColumnIdOf(DataType::INTEGER, 1), "Id", 7);
    // Two separate rules are set: this one refuses a second value for a key, and the reference
    // limit of 1 refuses a second key for a value.
    column.SetMultipleValuesAllowed(false);
    column.Values()->SetReferenceLimit(1);
    Value a = KeyedInt(10, {1});
    ASSERT_TRUE(column.AddValue(&a, false, false));
    Value secondKey = KeyedInt(10, {2});
    EXPECT_FALSE(column.AddValue(&secondKey, false, false));
    Value secondValue = KeyedInt(11, {1});
    // Key 1 already holds 10. The refused 11 must not remain as an entry without links; the value
    // count of 2 below covers only 10 and 12.
    EXPECT_FALSE(column.AddValue(&secondValue, false, false));
    Value unique = KeyedInt(12, {3});
    EXPECT_TRUE(column.AddUniqueValue(&unique));
    Value uniqueAgain = KeyedInt(12, {4});
    EXPECT_FALSE(column.AddUniqueValue(&uniqueAgain));
    EXPECT_EQ(column.Links()->LinkCount(), 2u);
    EXPECT_EQ(column.Values()->ValueCount(), 2u);
    EXPECT_EQ(StoredRefs(column, KeyedInt(10)), 1u);
    std::string text;
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;
}

// storedBytes is the length expected in the column, in bytes rather than characters; a text longer
// than that is expected to be reported as cut.
struct CutCase {
    const char* name;
    std::string text;
    size_t storedBytes;
};

class TextCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(TextCut, LongTextsAreStoredCutOnACharacterBoundary) {
    TagColumn column(ColumnIdOf(DataType::STRING, 3), "Text", 7);
    Value v = KeyedText(GetParam().text, {1});
    bool cut = false;
    // The last argument reports whether this text was cut, while TextsCut counts the cuts of the
    // whole column; both must agree with the case.
    ASSERT_TRUE(column.AddValue(&v, false, false, &cut));
    const bool expectCut = GetParam().storedBytes < GetParam().text.size();
    EXPECT_EQ(cut, expectCut);
    EXPECT_EQ(column.TextsCut(), expectCut ? 1u : 0u);
    std::unique_ptr<Value> stored = column.GetValue(1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Text(), GetParam().text.substr(0, GetParam().storedBytes));
}

// At most 3999 bytes are kept. The euro sign takes 3 bytes, so 3997 + 3 = 4000 is one too many and
// the whole character goes, leaving 3997. The accented letter takes 2 bytes and leaves 3998 in the
// same way.
INSTANTIATE_TEST_SUITE_P(
    TagColumn, TextCut,
    ::testing::Values(CutCase{"fits", std::string(3999, 'a'), 3999}, CutCase{"ascii", std::string(4000, 'a'), 3999},
                      CutCase{"euro", std::string(3997, 'a') + "\xE2\x82\xAC", 3997},
                      CutCase{"accent", std::string(3998, 'b') + "\xC3\xA9", 3998}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST(TagColumnLocators, LinkNamingARowBeyondTheBucketsReadsAsNoValue) {
    TagColumn column(ColumnIdOf(DataType::INTEGER, 4), "Bad", 7);  // 16 x 16 buckets
    Value v = KeyedInt(1, {1});
    ASSERT_TRUE(column.AddValue(&v, false, false));
    // The block index is taken from a valid locator, so only the position 200, beyond the 16
    // buckets, makes this one bad.
    uint64_t bad = MakeLocator(LocatorBlockIndex(v.Locator()), 3, 200, 1);
    // Adding the link directly bypasses the reference count, which gives the 1 reference against 2
    // links reported below.
    ASSERT_TRUE(column.Links()->AddLink(2, &bad));
    EXPECT_FALSE(column.GetValue(2));
    std::vector<std::unique_ptr<Value>> out;
    EXPECT_EQ(column.GetValuesOfKey(2, out), 0u);
    std::string text;
    EXPECT_FALSE(ColumnChecks(column, &text));
    EXPECT_NE(text.find("Total reference counts 1 do not match total links 2"), std::string::npos) << text;
    // Dropping the key's references by locator skips the bad one.
    EXPECT_EQ(column.DeleteKey(2), 1u);
    // The remaining reference belongs to key 1 and must survive the deletion of key 2.
    EXPECT_EQ(StoredRefs(column, KeyedInt(1)), 1u);
}

TEST(TagColumnCheck, ReportsAndRepairsReferenceTotalsAndDuplicateLinks) {
    TagColumn column(ColumnIdOf(DataType::INTEGER, 5), "Checked", 7);
    Value v = KeyedInt(3, {1, 2});
    ASSERT_TRUE(column.AddValue(&v, false, false));
    // AddValue has filled in where the value was stored; the extra link is made to that same
    // entry.
    uint64_t l = v.Locator();
    // A link whose reference was never counted.
    ASSERT_TRUE(column.Links()->AddLink(3, &l));
    std::string text;
    EXPECT_FALSE(ColumnChecks(column, &text));
    EXPECT_NE(text.find("\nErrors found in column: Checked\n{\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Total reference counts 2 do not match total links 3"), std::string::npos) << text;
    // The repairing check already answers true once it has put things right; the plain check after
    // it shows that the repair lasted.
    EXPECT_TRUE(ColumnChecks(column, &text, true)) << text;
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;
    // The repair trusts the links: the count rises from 2 to 3 and no link is dropped.
    EXPECT_EQ(StoredRefs(column, KeyedInt(3)), column.Links()->LinkCount());
    EXPECT_EQ(column.Links()->LinkCount(), 3u);
}

TEST(TagColumnCheck, RepairRemovesDuplicateLinks) {
    TagColumn column(ColumnIdOf(DataType::INTEGER, 5), "Dup", 1);  // one bucket
    Value v = KeyedInt(3, {1});
    ASSERT_TRUE(column.AddValue(&v, false, false));
    // Fill the first block so the same pair can land in a second one.
    for (uint64_t k = 2; k < 300; ++k) {
        // The same value under 298 further keys: one entry, but a long run of links in the single
        // bucket.
        Value w = KeyedInt(3, {k});
        ASSERT_TRUE(column.AddValue(&w, false, false));
    }
    uint64_t l = v.Locator();
    uint32_t before = column.Links()->LinkCount();
    bool duplicated = false;
    // AddLink may refuse a pair it comes across, so it gets up to three tries and the loop ends
    // with the first that is stored. The assertion after it keeps the test from going on without a
    // duplicate.
    for (int i = 0; i < 3 && !duplicated; ++i) duplicated = column.Links()->AddLink(1, &l);
    ASSERT_TRUE(duplicated);
    ASSERT_EQ(column.Links()->LinkCount(), before + 1);
    std::string text;
    EXPECT_FALSE(ColumnChecks(column, &text));
    EXPECT_NE(text.find("1 duplicate links found"), std::string::npos) << text;
    EXPECT_TRUE(ColumnChecks(column, &text, true)) << text;
    // Just the surplus link is gone; the original pair and the other keys keep theirs.
    EXPECT_EQ(column.Links()->LinkCount(), before);
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;
}

TEST_F(IntColumn, FindKeysByConditionAnswersTheKeysItReturns) {
    ASSERT_TRUE(Add(5, {1}));
    ASSERT_TRUE(Add(11, {2}));
    ASSERT_TRUE(Add(20, {3}));
    Value gt = Value::FromInt64(10, DataType::INTEGER, CompareOp::GreaterThan);
    std::vector<uint64_t> out;
    EXPECT_EQ(column.FindKeysByCondition(&out, &gt, false, nullptr), 2u);
    EXPECT_EQ(out, (std::vector<uint64_t>{2, 3}));
    // Row 7 holds 11 and 4: with allValuesMustMatch it is left out, and not counted.
    ASSERT_TRUE(Add(11, {7}));
    ASSERT_TRUE(Add(4, {7}));
    // The second value of key 7 made the column multi-valued, without which no key could fail the
    // test that all its values match.
    ASSERT_TRUE(column.IsMultiValued());
    out.clear();
    EXPECT_EQ(column.FindKeysByCondition(&out, &gt, true, nullptr), 2u);
    EXPECT_EQ(out, (std::vector<uint64_t>{2, 3}));
    out.clear();
    std::vector<uint64_t> rows{3, 7};
    // The search is limited to the rows given: key 2 matches but was not asked for, and key 7
    // counts because one matching value is enough here.
    EXPECT_EQ(column.FindKeysByCondition(&out, &gt, false, &rows), 2u);
    EXPECT_EQ(out, (std::vector<uint64_t>{3, 7}));
}

TEST_F(IntColumn, KeysByValueCountAndWithoutValue) {
    ASSERT_TRUE(Add(1, {1, 2, 3}));
    ASSERT_TRUE(Add(2, {2, 3}));
    ASSERT_TRUE(Add(3, {3}));
    std::vector<uint64_t> only, out;
    // Keys 1, 2 and 3 hold one, two and three values. Both bounds are inclusive, and the empty
    // list of keys sets no restriction.
    EXPECT_EQ(column.GetKeysByValueCount(&only, &out, 2, 3), 2u);
    EXPECT_EQ(out, (std::vector<uint64_t>{2, 3}));
    out.clear();
    // A lower bound above the upper one matches nothing.
    EXPECT_EQ(column.GetKeysByValueCount(&only, &out, 3, 2), 0u);
    std::vector<uint64_t> rows{4, 1, 9}, without;
    // Key 1 has a value and drops out; the others keep the order in which they were given.
    column.GetKeysWithoutValue(rows, &without);
    EXPECT_EQ(without, (std::vector<uint64_t>{4, 9}));
    std::vector<uint64_t> keys{5, 3, 9}, all;
    for (uint64_t r = 1; r <= 100; ++r) all.push_back(r);
    std::vector<uint64_t> hits;
    // The three keys are the shorter list here, and the hits come in their order, not sorted.
    EXPECT_EQ(column.IntersectWithRows(&hits, &keys, &all), 3u);
    EXPECT_EQ(hits, (std::vector<uint64_t>{5, 3, 9}));
    std::vector<uint64_t> few{9, 5};
    hits.clear();
    // Now the rows are the shorter list and set the order: 9 before 5. A caller can't rely on the
    // order of keys.
    EXPECT_EQ(column.IntersectWithRows(&hits, &keys, &few), 2u);
    EXPECT_EQ(hits, (std::vector<uint64_t>{9, 5}));
}

TEST_F(IntColumn, SortedRowsComeBackForTheRowsAsked) {
    std::mt19937_64 rng(7);
    // Every tenth row stays without a value, to show where the sort puts such rows.
    for (uint64_t r = 1; r <= 150; ++r)
        if (r % 10 != 0) {
            ASSERT_TRUE(Add(static_cast<int64_t>(rng() % 1000), {r}));
        }
    auto range = [](uint64_t a, uint64_t b) {
        std::vector<uint64_t> rows;
        for (uint64_t r = a; r <= b; ++r) rows.push_back(r);
        return rows;
    };
    auto sortedCopy = [](std::vector<uint64_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    auto valueOf = [&](uint64_t r) {
        std::unique_ptr<Value> v = column.GetValue(r);
        return v ? v->ToInt64() : -1;
    };
    std::vector<uint64_t> first = range(1, 100);
    // Order 1 is ascending and 2, used further down, is descending.
    column.SortRows(&first, 1);
    EXPECT_EQ(sortedCopy(first), range(1, 100));
    // Rows 10, 20, ... 100 have no value and stand in the last 10 places, so the comparison of
    // neighbours stops before them.
    for (size_t i = 1; i + 10 < first.size(); ++i) EXPECT_LE(valueOf(first[i - 1]), valueOf(first[i]));
    for (size_t i = first.size() - 10; i < first.size(); ++i) EXPECT_EQ(first[i] % 10, 0u);

    std::vector<uint64_t> second = range(50, 150);
    column.SortRows(&second, 2);
    EXPECT_EQ(sortedCopy(second), range(50, 150));
    // From 50 to 150 there are 11 rows without a value, and they come last in descending order
    // too.
    for (size_t i = 1; i + 11 < second.size(); ++i) EXPECT_GE(valueOf(second[i - 1]), valueOf(second[i]));

    // The same rows again: the other order served from the cache, then left as it is.
    std::vector<uint64_t> again = range(50, 150);
    column.SortRows(&again, 1);
    // The 90 rows with values must come back exactly reversed, rows of equal value included; the
    // 11 empty ones take no part in the reversal.
    std::vector<uint64_t> expected(second.begin(), second.end() - 11);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(std::vector<uint64_t>(again.begin(), again.end() - 11), expected);
    std::vector<uint64_t> kept = again;
    column.SortRows(&kept, 1);
    EXPECT_EQ(kept, again);
}

TEST_F(IntColumn, AggregatesOverRowsAndOverAll) {
    ASSERT_TRUE(Add(2, {1, 2}));
    ASSERT_TRUE(Add(5, {3}));
    std::vector<uint64_t> rows{1, 2, 3};
    Value avg = Value::FromInt64(0, DataType::INTEGER);
    // The average runs over links: (2 + 2 + 5) / 3 = 3. The answer is 2 although three rows were
    // given, in line with the two distinct values.
    EXPECT_EQ(column.ComputeAggregate(1, &avg, &rows), 2u);
    EXPECT_EQ(avg.ToInt64(), 3);
    Value maxv = Value::FromInt64(0, DataType::INTEGER);
    EXPECT_EQ(column.ComputeAggregate(3, &maxv, &rows), 2u);
    EXPECT_EQ(maxv.ToInt64(), 5);
    Value sum = Value::FromInt64(0, DataType::INTEGER);
    // Without a row list the whole column is summed. Value 2 counts once for each of its two keys,
    // so the sum is 9 and not 7.
    EXPECT_NE(column.ComputeAggregate(0, &sum, nullptr), 0u);
    EXPECT_EQ(sum.ToInt64(), 9);
    TagColumn text(ColumnIdOf(DataType::STRING, 2), "T", 7);
    Value r = Value::FromInt64(0, DataType::INTEGER);
    // Texts have no average, so the answer is 0.
    EXPECT_EQ(text.ComputeAggregate(1, &r, &rows), 0u);
}

TEST(TagColumnFormats, PatternsCountTheirRows) {
    TagColumn column(ColumnIdOf(DataType::STRING, 8), "Codes", 7);
    for (auto [text, key] : std::vector<std::pair<std::string, uint64_t>>{{"AB-12", 1}, {"CD-34", 2}, {"x1", 3}}) {
        Value v = KeyedText(text, {key});
        ASSERT_TRUE(column.AddValue(&v, false, false));
    }
    std::vector<std::unique_ptr<Value>> out;
    std::vector<uint64_t> none;
    // The empty key list stands for all rows. The answer is 0 although two patterns arrive in out,
    // so callers must go by the list.
    EXPECT_EQ(column.GetFormats(&out, false, &none), 0u);
    ASSERT_EQ(out.size(), 2u);
    std::map<std::string, uint32_t> counts;
    for (const std::unique_ptr<Value>& v : out) counts[v->Text()] = v->RefCount();
    // Capital letters become X, small ones x and digits 9, while the dash stays: AB-12 and CD-34
    // share one pattern and their rows are added up.
    EXPECT_EQ(counts["XX-99"], 2u);
    EXPECT_EQ(counts["x9"], 1u);
}

TEST(TagColumnCopy, CopyRowsRenumbersFromFirstKey) {
    TagColumn source(ColumnIdOf(DataType::INTEGER, 9), "S", 7);
    TagColumn target(ColumnIdOf(DataType::INTEGER, 9), "T", 7);
    Value a = KeyedInt(1, {10}), c = KeyedInt(3, {30});
    ASSERT_TRUE(source.AddValue(&a, false, false));
    ASSERT_TRUE(source.AddValue(&c, false, false));
    // New keys follow the position in the list: 10 becomes 100 and 30 becomes 102. Row 20 has no
    // value but still uses up 101. The answer counts the two links made.
    EXPECT_EQ(source.CopyRowsTo(&target, {10, 20, 30}, 100), 2u);
    EXPECT_EQ(IntsOfKey(target, 100), std::vector<int64_t>{1});
    EXPECT_EQ(IntsOfKey(target, 102), std::vector<int64_t>{3});
    TagColumn copy(ColumnIdOf(DataType::INTEGER, 9), "C", 7);
    // This copy takes no row list and leaves the keys as they are.
    EXPECT_EQ(source.CopyValuesTo(&copy), 2u);
    EXPECT_EQ(IntsOfKey(copy, 30), std::vector<int64_t>{3});
    std::string text;
    EXPECT_TRUE(ColumnChecks(target, &text)) << text;
    EXPECT_TRUE(ColumnChecks(copy, &text)) << text;
}

namespace {

// Row copies against a model: which rows, in which order, under which new keys.
struct CopyCase {
    const char* name;
    uint32_t sourceRows;
    uint32_t distinct;  // values spread over the rows (keys k % distinct)
    uint32_t every;     // copy every n-th row
    bool reversed;
    bool twice;         // one key stands twice in the rows (each gets its own new key)
    uint64_t firstKey;  // 0: keys kept, so a key that stands twice is still one row
    bool markedFirst = false;  // the target is multi-valued before the copy: it counts as it links
};

class TagColumnCopyRows : public ::testing::TestWithParam<CopyCase> {};

TEST_P(TagColumnCopyRows, EachRowGetsItsValuesUnderItsNewKey) {
    const CopyCase& c = GetParam();
    TagColumn source(ColumnIdOf(DataType::INTEGER, 9), "S", 7);
    // Keys 5, 10, 15, ...; every third row has a second value, every seventh none.
    std::map<int64_t, std::vector<uint64_t>> keysOf;
    for (uint64_t k = 5; k <= uint64_t{c.sourceRows} * 5; k += 5) {
        if (k % 7 == 0) continue;
        // The value comes from the row's position, not from the key itself: with 40 distinct
        // values, key 10 is the second row and gets 2.
        keysOf[static_cast<int64_t>(k / 5 % c.distinct)].push_back(k);
        // Second values lie between -4 and -1 and can't coincide with a first value, so the row
        // really has two. Key 15 gets -1 - 3 = -4.
        if (k % 3 == 0) keysOf[-1 - static_cast<int64_t>(k / 5 % 4)].push_back(k);
    }
    for (auto& [n, keys] : keysOf) {
        Value v = KeyedInt(n, keys);
        ASSERT_TRUE(source.AddValue(&v, false, true));
    }
    std::vector<uint64_t> rows;
    // The range ends 10 beyond the last source key, so rows the source has never seen are asked
    // for as well.
    for (uint64_t k = 5; k <= uint64_t{c.sourceRows} * 5 + 10; k += 5u * c.every) rows.push_back(k);
    if (c.reversed) std::reverse(rows.begin(), rows.end());
    // With 400 source rows, all taken, the list has 402 entries, and entry 201, key 1010, is asked
    // for a second time at the end.
    if (c.twice) rows.push_back(rows[rows.size() / 2]);

    TagColumn target(ColumnIdOf(DataType::INTEGER, 9), "T", 7);
    if (c.markedFirst) target.SetMultiValued(true);
    const uint32_t linked = source.CopyRowsTo(&target, rows, c.firstKey);
    ASSERT_TRUE(source.IsMultiValued());
    // As a save to a table flags it after the copy; a target marked before keeps the
    // counts the copy made.
    if (!c.markedFirst) target.SetMultiValued(true);
    uint32_t expectedLinks = 0;
    std::set<uint64_t> seen;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<int64_t> want = IntsOfKey(source, rows[i]);
        const uint64_t key = c.firstKey ? c.firstKey + i : rows[i];
        // When keys are kept, a key standing twice is linked once, so its values count only at its
        // first appearance. New keys are numbered by position and can't repeat.
        if (seen.insert(key).second) expectedLinks += static_cast<uint32_t>(want.size());
        EXPECT_EQ(IntsOfKey(target, key), want) << "row " << i << " key " << key;
        // Checks the stored count per key as well as the values read, since the two are kept
        // separately and a marked target has to count while it links.
        EXPECT_EQ(target.CountValuesOfKey(key), want.size()) << "row " << i << " key " << key;
    }
    EXPECT_EQ(linked, expectedLinks);
    EXPECT_EQ(target.Links()->LinkCount(), expectedLinks);
    std::string text;
    EXPECT_TRUE(ColumnChecks(target, &text)) << text;
}

const CopyCase kCopyCases[] = {
    {"AllRowsNewKeys", 3000, 40, 1, false, false, 100000},
    {"AllRowsReversedKeysKept", 3000, 3000, 1, true, false, 0},
    {"FewRowsOfManyValues", 3000, 3000, 50, false, false, 7},
    {"EveryOtherRowFewValues", 2000, 3, 2, true, false, 1},
    {"KeyTwiceNewKeys", 500, 20, 1, false, true, 9000},
    {"KeyTwiceKeysKept", 400, 20, 1, false, true, 0},
    {"KeyTwiceReversedKeysKept", 500, 500, 1, true, true, 0},
    {"AllRowsNewKeysIntoMarkedTarget", 3000, 40, 1, false, false, 100000, true},
    {"AllRowsKeysKeptIntoMarkedTarget", 3000, 40, 1, true, false, 0, true},
    {"KeyTwiceNewKeysIntoMarkedTarget", 500, 20, 1, false, true, 9000, true},
    {"KeyTwiceKeysKeptIntoMarkedTarget", 400, 20, 1, false, true, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, TagColumnCopyRows, ::testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PathCase {
    const char* name;
    // With 2000 values the crossover lies at 400 keys: an offset of -1 asks for 399 and an offset
    // of 0 for 400, one on each side of it.
    int keyOffset;   // key-set size relative to the crossover (values / 5)
    uint32_t minRefs;
    bool withKeys;
    bool whole = false;  // no keys: every value with all its links
};

class GetValuesPaths : public ::testing::TestWithParam<PathCase> {};

}  // namespace

// Both reading strategies answer the links of the keys asked, counted per value, and the
// reference filter judges that count.
TEST_P(GetValuesPaths, AnswerTheLinksOfTheKeys) {
    const PathCase& c = GetParam();
    TagColumn column(ColumnIdOf(DataType::INTEGER, 21), "Paths", 3);
    column.SetMultiValued(true);
    std::mt19937_64 rng(5);
    const uint32_t distinct = 2000;
    std::vector<Value> values;
    for (uint32_t i = 0; i < distinct; ++i) {
        std::set<uint64_t> keys;
        // Each value gets one to four different keys; the set swallows repeats, so drawing goes on
        // until there are enough.
        const uint32_t n = 1 + rng() % 4;
        while (keys.size() < n) keys.insert(1 + rng() % 3000);
        values.push_back(KeyedInt(i, std::vector<uint64_t>(keys.begin(), keys.end())));
    }
    std::vector<Value*> pointers;
    // The pointers are taken only after the vector is complete, as growing it would move the
    // values.
    for (Value& v : values) pointers.push_back(&v);
    ASSERT_EQ(column.AddValues(&pointers, false, true), distinct);
    ASSERT_EQ(column.Values()->ValueCount(), distinct);

    std::set<uint64_t> chosen;
    const size_t want = distinct / 5 + c.keyOffset;
    while (chosen.size() < want) chosen.insert(1 + rng() % 3500);  // some keys without links
    std::vector<uint64_t> keys(chosen.begin(), chosen.end());
    // An empty key list asks for the whole column, not for nothing.
    if (c.whole) keys.clear();

    std::vector<KeyLocator> links;
    // The expected result is built from the raw links and their locators, so it doesn't depend on
    // either way of reading that is being tested.
    ASSERT_TRUE(column.Links()->GetLinks(links));
    std::map<int64_t, std::vector<uint64_t>> expected;
    for (const KeyLocator& l : links) {
        if (!c.whole && !chosen.count(l.first)) continue;
        std::unique_ptr<Value> v = column.Values()->GetValue(l.second);
        ASSERT_TRUE(v);
        expected[v->ToInt64()].push_back(l.first);
    }
    for (auto it = expected.begin(); it != expected.end();) {
        std::sort(it->second.begin(), it->second.end());
        // The filter looks at the links to the chosen keys, not at the stored count: a value with
        // three keys of which one was chosen counts 1 and falls out at a minimum of 2.
        it = it->second.size() < c.minRefs ? expected.erase(it) : std::next(it);
    }

    ValuesFilter filter;
    filter.minRefs = c.minRefs;
    std::vector<std::unique_ptr<Value>> out;
    const uint32_t n = column.GetValues(&out, c.withKeys, &keys, c.minRefs > 1 ? &filter : nullptr);
    // This has to come before the loop, where expected[...] would add an empty entry for a value
    // that should not be there and so change the size.
    EXPECT_EQ(n, expected.size());
    std::map<int64_t, std::vector<uint64_t>> got;
    for (const std::unique_ptr<Value>& v : out) {
        const std::vector<uint64_t>& k = v->Keys();
        EXPECT_TRUE(std::is_sorted(k.begin(), k.end())) << v->ToInt64();
        EXPECT_EQ(v->RefCount(), expected[v->ToInt64()].size()) << v->ToInt64();
        // Without keys the expected ones are filled in, so the final comparison only tells which
        // values came back; their number of links is checked through RefCount above.
        got[v->ToInt64()] = c.withKeys ? k : expected[v->ToInt64()];
    }
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(TagColumn, GetValuesPaths,
                         ::testing::Values(PathCase{"byKeys", -1, 1, true}, PathCase{"byValues", 0, 1, true},
                                           PathCase{"byKeysFiltered", -1, 2, true},
                                           PathCase{"byValuesFiltered", 0, 2, true},
                                           PathCase{"byKeysNoKeys", -1, 1, false},
                                           PathCase{"byValuesNoKeys", 0, 1, false},
                                           PathCase{"manyKeysFiltered", 1000, 2, true},
                                           PathCase{"whole", 0, 1, true, true},
                                           PathCase{"wholeNoKeys", 0, 1, false, true}),
                         [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// Texts differing only in case, rows of several texts and rows of none: every read of all
// values with their rows agrees with the values each row reads on its own.
class TextRowsRead : public ::testing::TestWithParam<int> {};

TEST_P(TextRowsRead, AgreeWithEachRowsOwnValues) {
    TagColumn column(ColumnIdOf(DataType::STRING, 22), "Texts", 3);
    column.SetMultiValued(true);
    // The spellings must stay separate values although they differ only in case, so that their
    // rows are not merged.
    const std::vector<std::string> texts{"apple", "Apple", "APPLE", "pear", "Pear", "plum"};
    std::vector<Value> values;
    for (size_t t = 0; t < texts.size(); ++t) {
        std::vector<uint64_t> keys;
        // Every seventh row holds no text; rows divisible by both t+2 and 3 hold several.
        for (uint64_t key = 1; key <= 3000; ++key)
            if (key % 7 != 0 && (key % texts.size() == t || (key % 3 == 0 && key % (t + 2) == 0))) keys.push_back(key);
        values.push_back(KeyedText(texts[t], keys));
    }
    std::vector<Value*> pointers;
    for (Value& v : values) pointers.push_back(&v);
    ASSERT_EQ(column.AddValues(&pointers, false, true), texts.size());

    std::vector<uint64_t> keys;
    // Mode 0 leaves the key list empty, which reads everything. Mode 1 takes four keys out of five
    // and mode 2 just seven: 1, 501 and so on up to 3001, the last one beyond the filled rows.
    const int mode = GetParam();  // 0: every row, 1: most rows, 2: a few rows
    for (uint64_t key = 1; key <= 3100 && mode != 0; ++key)
        if (mode == 1 ? key % 5 != 0 : key % 500 == 1) keys.push_back(key);
    std::map<std::string, std::vector<uint64_t>> expected;
    for (uint64_t key = 1; key <= 3100; ++key) {
        // The keys were appended in ascending order, as the binary search requires.
        if (mode != 0 && !std::binary_search(keys.begin(), keys.end(), key)) continue;
        std::vector<std::unique_ptr<Value>> own;
        column.GetValuesOfKey(key, own);
        for (const std::unique_ptr<Value>& v : own) expected[v->Text()].push_back(key);
    }
    std::vector<std::unique_ptr<Value>> out;
    column.GetValues(&out, true, &keys, nullptr);
    std::map<std::string, std::vector<uint64_t>> got;
    for (const std::unique_ptr<Value>& v : out) {
        EXPECT_EQ(v->RefCount(), v->Keys().size()) << v->Text();
        // emplace fails when a text arrives a second time, so a value returned in two parts is
        // noticed even if its keys add up.
        EXPECT_TRUE(got.emplace(v->Text(), v->Keys()).second) << v->Text();
    }
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(TagColumn, TextRowsRead, ::testing::Values(0, 1, 2));

TEST_F(IntColumn, GetValuesOfUnlinkedKeysIsEmpty) {
    ASSERT_TRUE(Add(5, {1}));
    std::vector<std::unique_ptr<Value>> out;
    std::vector<uint64_t> keys{7, 8};
    // Keys were given but none has a link, so the result is empty. The empty list further down
    // means all values instead; a caller whose selection comes out empty must not pass it on.
    EXPECT_EQ(column.GetValues(&out, true, &keys, nullptr), 0u);
    EXPECT_TRUE(out.empty());
    std::vector<uint64_t> none;
    EXPECT_EQ(column.GetValues(&out, true, &none, nullptr), 1u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->Keys(), std::vector<uint64_t>{1});
}

TEST(TagColumnBulk, AddValuesLinksEveryKeyAndGivesBackUnlinkableReferences) {
    for (bool parallel : {false, true}) {
        TagColumn column(ColumnIdOf(DataType::INTEGER, 31), "Bulk", 2);
        std::vector<Value> values;
        for (int64_t i = 0; i < 5000; ++i) values.push_back(KeyedInt(i % 1500, {uint64_t(i) + 1, uint64_t(i) + 20001}));
        values.push_back(KeyedInt(100000, {0, 90000}));  // key 0 is never linked
        values.push_back(KeyedInt(100001, {}));          // stored, not linked, not counted
        values.push_back(KeyedInt(100002, {0}));         // nothing to link
        std::vector<Value*> pointers;
        for (Value& v : values) pointers.push_back(&v);
        // Counted are the values that gained a link: the 5000 of the loop and 100000 through key
        // 90000. The two without a usable key are left out.
        EXPECT_EQ(column.AddValues(&pointers, false, parallel), 5001u) << parallel;
        // 5000 values with two keys each make 10000 links, and key 90000 adds one.
        EXPECT_EQ(column.Links()->LinkCount(), 10001u);
        EXPECT_EQ(StoredRefs(column, KeyedInt(7)), 8u);  // 4 values x 2 keys
        // It came with two references, and the one for key 0 was given back.
        EXPECT_EQ(StoredRefs(column, KeyedInt(100000)), 1u);
        EXPECT_EQ(StoredRefs(column, KeyedInt(100001)), 1u);
        // Its only reference was for key 0 and is given back too, unlike that of the value added
        // without any keys.
        EXPECT_EQ(StoredRefs(column, KeyedInt(100002)), 0u);
        EXPECT_EQ(IntsOfKey(column, 90000), std::vector<int64_t>{100000});
        // This key was given to i = 1501, whose value is 1501 % 1500 = 1.
        EXPECT_EQ(IntsOfKey(column, 20001 + 1501), std::vector<int64_t>{1});
        // The value without keys keeps its reference and has no link: only that is reported.
        std::string text;
        EXPECT_FALSE(ColumnChecks(column, &text));
        EXPECT_NE(text.find("Total reference counts 10002 do not match total links 10001"), std::string::npos) << text;
    }
}

TEST_F(IntColumn, FindKeysByConditionSortsSparseAndDenseKeysAlike) {
    // A few keys up to 2 to the power of 50, not in order: a result spread this widely must come
    // out sorted just like the 200 adjacent keys below.
    const std::vector<uint64_t> sparse{uint64_t{1} << 50, 3, uint64_t{1} << 40, 77};
    for (size_t i = 0; i < sparse.size(); ++i) ASSERT_TRUE(Add(100 + static_cast<int64_t>(i), {sparse[i]}));
    // Value 100 gets a second key, so its keys have to be merged in between those of other values.
    ASSERT_TRUE(Add(100, {uint64_t{1} << 45}));
    for (uint64_t k = 1000; k < 1200; ++k) ASSERT_TRUE(Add(static_cast<int64_t>(k % 7), {k}));
    Value gt = Value::FromInt64(99, DataType::INTEGER, CompareOp::GreaterThan);
    std::vector<uint64_t> out;
    EXPECT_EQ(column.FindKeysByCondition(&out, &gt, false, nullptr), 5u);
    std::vector<uint64_t> want = sparse;
    want.push_back(uint64_t{1} << 45);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(out, want);
    Value lt = Value::FromInt64(3, DataType::INTEGER, CompareOp::LessThan);
    out.clear();
    uint32_t small = 0;
    for (uint64_t k = 1000; k < 1200; ++k) small += k % 7 < 3 ? 1 : 0;
    EXPECT_EQ(column.FindKeysByCondition(&out, &lt, false, nullptr), small);
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
    // Sorted without equal neighbours means that each key appears once.
    EXPECT_EQ(std::adjacent_find(out.begin(), out.end()), out.end());
    for (uint64_t k : out) EXPECT_LT(k % 7, 3u);
}

// Keys dense in their range, some carrying two values, with removals in between: the
// result is each matching key once, ascending, after what the caller's list held.
TEST_F(IntColumn, FindKeysByConditionOverDenseKeysMatchesAModel) {
    std::mt19937 random(19);
    std::map<int64_t, std::vector<uint64_t>> keysOfValue;
    std::map<uint64_t, std::set<int64_t>> valuesOfKey;
    for (uint64_t k = 1; k <= 30000; ++k) {
        const int n = k % 3 == 0 ? 2 : 1;
        for (int i = 0; i < n; ++i) {
            const int64_t v = static_cast<int64_t>(random() % 500);
            // A key may draw the same number twice; it then holds only one value and must not be
            // listed twice under it.
            if (!valuesOfKey[k].insert(v).second) continue;
            keysOfValue[v].push_back(k);
        }
    }
    for (auto& [v, keys] : keysOfValue) ASSERT_TRUE(Add(v, keys));
    std::vector<uint64_t> gone;
    size_t goneLinks = 0;
    for (uint64_t k = 5; k <= 30000; k += 11) {
        gone.push_back(k);
        // The links are counted before the key leaves the model, because DeleteKeys answers links
        // and not keys.
        goneLinks += valuesOfKey[k].size();
        valuesOfKey.erase(k);
    }
    ASSERT_EQ(column.DeleteKeys(&gone), goneLinks);
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all);
        // The list starts with an entry of the caller's. It must stay in front although it is
        // larger than every key found, and the answer doesn't count it.
        std::vector<uint64_t> want{999999};
        for (const auto& [k, values] : valuesOfKey) {
            // The set is ordered, so its largest value tells whether some value matches and its
            // smallest whether all do: {100, 300} matches the first way only.
            const bool some = *values.rbegin() > 249, every = *values.begin() > 249;
            if (all ? every : some) want.push_back(k);
        }
        Value gt = Value::FromInt64(249, DataType::INTEGER, CompareOp::GreaterThan);
        std::vector<uint64_t> out{999999};
        EXPECT_EQ(column.FindKeysByCondition(&out, &gt, all, nullptr), want.size() - 1);
        EXPECT_EQ(out, want);
    }
}

TEST_F(IntColumn, BulkDeletesOfKeysAndValues) {
    // Each of the values 0 to 99 gets 120 keys. No key repeats, so skipping and tracking are
    // turned off.
    for (uint64_t k = 1; k <= 12000; ++k) ASSERT_TRUE(Add(static_cast<int64_t>(k % 100), {k}, false, false));
    std::vector<uint64_t> keys;
    for (uint64_t k = 1; k <= 6000; ++k) keys.push_back(k);
    keys.push_back(999999);  // no links
    // The key without links adds nothing to the answer and doesn't stop the rest.
    EXPECT_EQ(column.DeleteKeys(&keys), 6000u);
    EXPECT_EQ(column.Links()->LinkCount(), 6000u);
    std::vector<std::unique_ptr<Value>> all;
    std::vector<uint64_t> none;
    // Each value lost 60 of its 120 keys, so all 100 are still stored.
    ASSERT_EQ(column.GetValues(&all, true, &none, nullptr), 100u);
    std::vector<Value*> firstHalf;
    // The pointers belong to all, which has to live until the deletion is done.
    for (size_t i = 0; i < 50; ++i) firstHalf.push_back(all[i].get());
    EXPECT_EQ(column.DeleteValues(&firstHalf, true), 50u);
    EXPECT_EQ(column.Values()->ValueCount(), 50u);
    // 50 deleted values took 60 links each with them: 6000 - 3000.
    EXPECT_EQ(column.Links()->LinkCount(), 3000u);
    std::string text;
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;
    EXPECT_TRUE(column.Clear());
    EXPECT_EQ(column.Links()->LinkCount(), 0u);
    EXPECT_EQ(column.Values()->ValueCount(), 0u);
}

TEST_F(IntColumn, ValueListOfAKeyHoldsEachValueOnce) {
    ASSERT_TRUE(Add(5, {1}));
    ASSERT_TRUE(Add(6, {1}));
    std::vector<std::unique_ptr<ValueList>> lists;
    // The answer counts values while lists gains one entry for the column.
    EXPECT_EQ(column.GetValueListOfKey(1, lists), 2u);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->name, "Numbers");
    EXPECT_EQ(lists[0]->values.size(), 2u);
    // A key without values adds no list, and the one from the earlier call is kept: results are
    // appended.
    EXPECT_EQ(column.GetValueListOfKey(2, lists), 0u);
    EXPECT_EQ(lists.size(), 1u);
}

TEST(TagColumnFields, NumberingFormatsAndBuckets) {
    // The column number sits in the low 32 bits, the data type above it, and the 3 higher still
    // stands for whatever else an id carries.
    const uint64_t id = (uint64_t{3} << 40) | ColumnIdOf(DataType::STRING, 5);
    TagColumn column(id, "Five", 4);
    EXPECT_EQ(column.Links()->Hash1(), 100);
    EXPECT_EQ(column.Values()->Hash2(), 50);
    column.SetColumnNumber(12);
    // Renumbering replaces the low 32 bits only, and the links and values objects must take over
    // the new number as well.
    EXPECT_EQ(column.Id(), (id & ~uint64_t{0xFFFFFFFF}) | 12);
    EXPECT_EQ(column.Links()->Entry().TagNumber(), 12u);
    EXPECT_EQ(column.Values()->TagId(), column.Id());
    column.SetNumberFormat(NumberFormat());
    // A default format is not kept for a text column, whereas the LATITUDE column below does keep
    // one.
    EXPECT_EQ(column.GetNumberFormat(), nullptr);
    TagColumn latitude(ColumnIdOf(DataType::LATITUDE, 1), "Lat", 7);
    EXPECT_EQ(latitude.Links()->Hash1(), 16);
    latitude.SetNumberFormat(NumberFormat());
    EXPECT_NE(latitude.GetNumberFormat(), nullptr);
}

TEST(SortedKeySet, DenseAndSparseSetsAnswerAlike) {
    // Close keys with a repeated 4, keys far apart, and no keys at all.
    const std::vector<std::vector<uint64_t>> sets{{3, 4, 4, 9, 10}, {5, uint64_t{1} << 40, (uint64_t{1} << 40) + 1}, {}};
    for (const std::vector<uint64_t>& keys : sets) {
        SortedKeySet set(keys);
        std::set<size_t> slots;
        for (uint64_t k : keys) {
            EXPECT_TRUE(set.Contains(k)) << k;
            ASSERT_LT(set.Slot(k), set.SlotCount());
            slots.insert(set.Slot(k));
        }
        // Different keys need different slots, since a shared one would mix up their data; the
        // repeated 4 uses the same slot both times.
        EXPECT_EQ(slots.size(), std::set<uint64_t>(keys.begin(), keys.end()).size());
        // The absent keys lie below, between and above those of the sets; the empty set must deny
        // them too.
        for (uint64_t k : {uint64_t{0}, uint64_t{6}, uint64_t{11}, uint64_t{1} << 41})
            EXPECT_FALSE(set.Contains(k)) << k;
    }
}

}  // namespace
}  // namespace TagColumnTestFile
