// Filter trees evaluated by a result set, checked against a brute-force reading of the
// same cells: single cases that once went wrong, the merges, the IN lists with their
// dictionaries, and random trees.
#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "QueryFixture.h"
#include "engine/database/DBQuery.h"
#include "engine/platform/System.h"
#include "engine/objects/TriggerVorlets.h"
#include "engine/values/WorkQueue.h"
#include "support/CaseName.h"

namespace DBResultSetQueryTestFile {
namespace {

using Database::DBResultSet;
using namespace querytest;

namespace {

// Row keys start at 1, and the last one, rows, is included.
std::set<uint64_t> RowsWhere(uint64_t rows, const std::function<bool(uint64_t)>& keep) {
    std::set<uint64_t> out;
    for (uint64_t k = 1; k <= rows; ++k)
        if (keep(k)) out.insert(k);
    return out;
}

// The comparison is exact, with case, and one matching value among several is enough. A row
// without tags gives false.
bool HasTag(uint64_t k, const std::string& tag) {
    for (const Value& v : SalesCells(kTags, k))
        if (v.Text() == tag) return true;
    return false;
}

// Captures the debug output while it lives.
class DebugCapture {
public:
    // The sink holds a pointer to this object, so the object must stay where it is for as long as
    // the sink is set.
    DebugCapture() {
        previous_ = Platform::SetDebugSink([this](const std::string& text) { texts.push_back(text); });
    }
    // Puts back the sink found at the start, so that no later output reaches a destroyed object.
    // Nested captures have to end in reverse order.
    ~DebugCapture() { Platform::SetDebugSink(previous_); }
    std::vector<std::string> texts;

private:
    Platform::DebugSink previous_;
};

// ---- single trees

struct TreeCase {
    const char* name;
    // The tree in prefix order: a group node comes first, then its whole left subtree, then its
    // whole right one.
    std::vector<FilterCondition> conditions;
    // What the rows must be, beside agreeing with the brute force; null: only agreement.
    std::function<bool(uint64_t)> expected;
};

// Lets GoogleTest name the case in a failure rather than dump the bytes of the struct.
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

// The lambdas restate the table's cells from the row key k. Price is empty for k % 7 == 0 and
// otherwise (k * 37) % 50 + 0.5, so row 3 has 11.5 and lies in the range 10 to 20. Qty is k % 10
// but empty for k % 8 == 3. A negated IN passes over rows with an empty cell, and keeps a row for
// a tag that is not listed.
const TreeCase kTrees[] = {
    {"NullOrGreaterKeepsTheNullRows",
     {Group(kFilterOr), Leaf(kPrice, CompareOp::IsNull, ""), Leaf(kPrice, CompareOp::GreaterThan, "10")},
     [](uint64_t k) { return k % 7 == 0 || (k * 37) % 50 + 0.5 > 10; }},
    {"GreaterOrNullKeepsTheNullRows",
     {Group(kFilterOr), Leaf(kPrice, CompareOp::GreaterThan, "40"), Leaf(kPrice, CompareOp::IsNull, "")},
     [](uint64_t k) { return k % 7 == 0 || (k * 37) % 50 + 0.5 > 40; }},
    {"MatchAnyOrNullIsEveryRow",
     {Group(kFilterOr), Leaf(kRegion, CompareOp::MatchAny, "x"), Leaf(kRegion, CompareOp::IsNull, "")},
     [](uint64_t) { return true; }},
    {"RangeOnOneColumn",
     {Group(kFilterAnd), Leaf(kPrice, CompareOp::GreaterThan, "10"), Leaf(kPrice, CompareOp::LessThan, "20")},
     [](uint64_t k) { return k % 7 != 0 && (k * 37) % 50 + 0.5 > 10 && (k * 37) % 50 + 0.5 < 20; }},
    {"RangeOrOnOneColumnGivesEachRowOnce",
     {Group(kFilterOr), Leaf(kQty, CompareOp::GreaterThan, "2"), Leaf(kQty, CompareOp::LessThan, "8")},
     [](uint64_t k) { return k % 8 != 3; }},
    {"NotNull", {Leaf(kWhen, CompareOp::IsNull, "", true)}, [](uint64_t k) { return k % 5 != 0; }},
    {"DatesBefore1970",
     {Leaf(kWhen, CompareOp::LessThan, "1970-01-01T00:00:00")},
     [](uint64_t k) { return k < 40 && k % 5 != 0; }},
    {"DatesBetweenAcross1970",
     {Group(kFilterAnd), Leaf(kWhen, CompareOp::GreaterEqual, "1960-01-01T00:00:00"),
      Leaf(kWhen, CompareOp::LessThan, "1980-01-01T00:00:00")},
     nullptr},
    {"AndWithANothingSideIsNothing",
     {Group(kFilterAnd), Leaf(kRegion, CompareOp::EqualsCaseSensitive, "Nowhere"),
      Leaf(kQty, CompareOp::GreaterThan, "1")},
     [](uint64_t) { return false; }},
    {"OrWithANothingSideIsTheOtherSide",
     {Group(kFilterOr), Leaf(kRegion, CompareOp::EqualsCaseSensitive, "Nowhere"),
      Leaf(kQty, CompareOp::GreaterThan, "6")},
     [](uint64_t k) { return k % 8 != 3 && k % 10 > 6; }},
    {"OnlyGroupNodesGiveNothing", {Group(kFilterAnd), Group(kFilterOr)}, [](uint64_t) { return false; }},
    {"InOnAMultiValuedColumn",
     {Leaf(kTags, CompareOp::In, "red,blue")},
     [](uint64_t k) { return HasTag(k, "red") || HasTag(k, "blue"); }},
    {"NotInPlainListSkipsEmptyRows",
     {Leaf(kRegion, CompareOp::In, "North,South", true)},
     [](uint64_t k) { return k % 6 != 5 && k % 6 != 0 && k % 6 != 2; }},
    {"InDictionaryAnyCaseAndBlanks",
     {Leaf(kTags, CompareOp::In, "dict:  \tcolors")},
     [](uint64_t k) { return HasTag(k, "red") || HasTag(k, "blue"); }},
    {"InUnknownDictionaryIsNothing", {Leaf(kTags, CompareOp::In, "DICT:Shapes")}, [](uint64_t) { return false; }},
    {"NotInDictionaryThenLiteralDropsEveryListedRow",
     {Leaf(kTags, CompareOp::In, "DICT:Colors,green", true)},
     [](uint64_t k) { return HasTag(k, "pink"); }},
    {"NotInLiteralThenDictionary",
     {Leaf(kTags, CompareOp::In, "pink,DICT:Colors", true)},
     [](uint64_t k) { return HasTag(k, "green"); }},
    {"InNumbers", {Leaf(kQty, CompareOp::In, "1,3,9")}, nullptr},
    {"PatternOnText", {Leaf(kRegion, CompareOp::MatchRegex, "^[NS]o")}, nullptr},
    {"PatternRangeOnOneColumn",
     {Group(kFilterOr), Leaf(kRegion, CompareOp::MatchRegex, "st$"), Leaf(kRegion, CompareOp::StartsWith, "no")},
     nullptr},
    {"NestedTree",
     {Group(kFilterAnd), Group(kFilterOr), Leaf(kTags, CompareOp::In, "green"), Leaf(kPrice, CompareOp::IsNull, ""),
      Leaf(kRegion, CompareOp::NotEquals, "west")},
     nullptr},
};

class TreeTest : public SalesTableTest, public ::testing::WithParamInterface<TreeCase> {};

// Checks each tree twice where it can: against Reference, which reads the same cells by brute
// force, and against the rows spelled out in the case.
TEST_P(TreeTest, SelectsTheRowsTheBruteForceSelects) {
    std::unique_ptr<DBResultSet> set = WholeSet();
    const std::vector<FilterCondition>& conditions = GetParam().conditions;
    std::vector<uint64_t> keys = Evaluate(*set, conditions);
    // The keys must come out in rising order. That is also what lets the next check find a
    // repeated row by looking at neighbours only.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "a row twice";
    // Turned into a set only after the check for repeats, since a set would hide them.
    const std::set<uint64_t> got(keys.begin(), keys.end());
    EXPECT_EQ(got, Reference(kRows).Evaluate(conditions, false));
    // A case given with nullptr has an empty function here, and calling that would throw.
    if (GetParam().expected) {
        EXPECT_EQ(got, RowsWhere(kRows, GetParam().expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeTest, ::testing::ValuesIn(kTrees),
                         [](const auto& info) { return CaseName(info.param.name); });

// The list holds two trees in a row: the AND with its two leaves at 0 to 2, and a single leaf at
// 3. The cursor is how a caller learns where the next subtree begins.
TEST_F(SalesTableTest, CursorEndsBehindTheSubtree) {
    std::unique_ptr<DBResultSet> set = WholeSet();
    const std::vector<FilterCondition> conditions = {Group(kFilterAnd), Leaf(kQty, CompareOp::GreaterThan, "2"),
                                                     Leaf(kQty, CompareOp::LessThan, "8"),
                                                     Leaf(kRegion, CompareOp::EqualsCaseSensitive, "North")};
    uint16_t cursor = 0;
    std::vector<uint64_t> keys;
    set->EvaluateFilterNode(&keys, &conditions, &cursor, false);
    // One past the last leaf of the AND. The leaf on Region was not touched.
    EXPECT_EQ(cursor, 3);
    // Emptied so that the second result is judged by itself.
    keys.clear();
    set->EvaluateFilterNode(&keys, &conditions, &cursor, false);
    EXPECT_EQ(cursor, 4);
    EXPECT_EQ(std::set<uint64_t>(keys.begin(), keys.end()), RowsWhere(kRows, [](uint64_t k) { return k % 6 == 0; }));
}

TEST_F(SalesTableTest, DeepTreesDoNotExhaustTheStack) {
    std::unique_ptr<DBResultSet> set = WholeSet();
    // A right-leaning chain of 20000 OR nodes, each with one leaf on its left.
    std::vector<FilterCondition> conditions;
    // Two nodes each round and one leaf at the end make 40001 conditions. That still fits the
    // 16-bit cursor, which ends at 65535, so a much longer chain would not.
    for (int i = 0; i < 20000; ++i) {
        conditions.push_back(Group(kFilterOr));
        conditions.push_back(Leaf(kQty, CompareOp::EqualsCaseSensitive, std::to_string(i % 3)));
    }
    conditions.push_back(Leaf(kRegion, CompareOp::EqualsCaseSensitive, "West"));
    // Keeps the time reports of the many merges out of the test's output.
    DebugCapture quiet;
    std::vector<uint64_t> keys = Evaluate(*set, conditions);
    // The leaves ask for Qty 0, 1 or 2 over and over, and the last one for West, which is k % 6 ==
    // 4. Rows with an empty Qty come in only through West.
    EXPECT_EQ(std::set<uint64_t>(keys.begin(), keys.end()),
              RowsWhere(kRows, [](uint64_t k) { return (k % 8 != 3 && k % 10 < 3) || k % 6 == 4; }));
}

// ---- merges

struct MergeCase {
    const char* name;
    // Neither list has to be sorted on the way in, as the first case shows.
    std::vector<uint64_t> left, right;
    // kFilterAnd keeps the keys found in both lists. Any other number unites them, which the case
    // with 7 pins down.
    int kind;
    std::vector<uint64_t> expected;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

// The last case uses a key just below the largest 64-bit number. Such a key has to be merged like
// any other and not be taken for a mark that a list has ended.
const MergeCase kMerges[] = {
    {"IntersectUnsorted", {9, 1, 5, 3}, {3, 4, 9, 10}, kFilterAnd, {3, 9}},
    {"IntersectDisjoint", {1, 2}, {3, 4}, kFilterAnd, {}},
    {"UnionEachOnce", {9, 1, 5}, {5, 2, 9, 12}, kFilterOr, {1, 2, 5, 9, 12}},
    {"UnionOneSideRunsOut", {1, 2, 3}, {100}, kFilterOr, {1, 2, 3, 100}},
    {"OtherKindsUnite", {1}, {2}, 7, {1, 2}},
    {"HighestKeysAreKeys", {~uint64_t{0} - 1, 1}, {~uint64_t{0} - 1}, kFilterAnd, {~uint64_t{0} - 1}},
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, MergesAndReportsItsTime) {
    // A copy, because MergeKeyLists takes both lists through pointers that let it change them, and
    // the table of cases is constant.
    MergeCase c = GetParam();
    // An entry that is already there shows whether the merge appends or overwrites.
    std::vector<uint64_t> out = {77};
    DebugCapture capture;
    DBResultSet::MergeKeyLists(&c.left, &c.right, c.kind, &out);
    std::vector<uint64_t> expected = {77};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(out, expected) << "appended behind what out held";
    // Exactly one report for a merge, also where the result is empty as with the disjoint lists.
    ASSERT_EQ(capture.texts.size(), 1u);
    // regex_match must cover the whole text, so anything before or after the number would fail.
    EXPECT_TRUE(std::regex_match(capture.texts[0], std::regex("Time Elapsed: [0-9]+"))) << capture.texts[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeTest, ::testing::ValuesIn(kMerges),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST_F(SalesTableTest, DebugOutputIsOffUnlessASinkIsSet) {
    // Only a merge of two non-empty lists reports; nothing reaches a sink set afterwards.
    std::unique_ptr<DBResultSet> set = WholeSet();
    const std::vector<FilterCondition> conditions = {Group(kFilterOr), Leaf(kQty, CompareOp::EqualsCaseSensitive, "1"),
                                                     Leaf(kRegion, CompareOp::EqualsCaseSensitive, "West")};
    // Runs before a sink is set. Its report must not be kept and handed to the capture that
    // follows.
    Evaluate(*set, conditions);
    DebugCapture capture;
    EXPECT_TRUE(capture.texts.empty());
    Evaluate(*set, conditions);
    // The tree has a single OR over two leaves that both find rows, hence one merge and one
    // report.
    EXPECT_EQ(capture.texts.size(), 1u);
}

// ---- IN lists on many values: the skip index and several workers

class InListTest : public OpenPodTest<PodStorageKinds::File> {
protected:
    // Gives texts such as v12 from numbers, so a test can work out its expectation on plain ints.
    static std::vector<std::unique_ptr<Value>> Texts(const std::vector<int>& numbers) {
        std::vector<std::unique_ptr<Value>> out;
        for (int n : numbers) out.push_back(std::make_unique<Value>(Value::FromText("v" + std::to_string(n), DataType::STRING)));
        return out;
    }
    // Equal texts fall together in the set, so a caller that cares about repeats has to compare
    // the sizes as well.
    static std::set<std::string> TextsOf(const std::vector<Value*>& values) {
        std::set<std::string> out;
        for (const Value* v : values) out.insert(v->Text());
        return out;
    }
    static std::set<std::string> TextsOf(const std::vector<std::unique_ptr<Value>>& values) {
        std::set<std::string> out;
        for (const auto& v : values) out.insert(v->Text());
        return out;
    }
    // Stores the values under a name which an IN list can then refer to as DICT:name. It returns
    // void because the ASSERT macros need that.
    void MakeDictionary(const std::string& name, const std::vector<int>& numbers) {
        Vorlet::VorletSpec spec = SpecOf(VorletClasses::Public, VorletTypes::Tag, TagSubtypes::DictionaryValues);
        // The data type of the dictionary's values goes into the bits from 32 up, above the number
        // in the low half.
        spec.tagId = 78 | (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32);
        spec.name = name;
        std::unique_ptr<Vorlet::Vorlet> made = pod->CreateVorlet(spec);
        auto* values = dynamic_cast<Vorlet::ValuesVorlet*>(made.get());
        ASSERT_TRUE(values);
        for (auto& v : Texts(numbers)) ASSERT_TRUE(values->AddValue(v.get(), false));
        // Written out before the only handle to the dictionary here is destroyed.
        values->Flush(false);
    }
};

TEST_F(InListTest, DictionaryListsAgainstManyValues) {
    // Column values v0..v4999 (every third missing), the dictionary every seventh of
    // v0..v9999: enough for skip entries and three workers.
    std::vector<int> column, listed, plain = {3, 4, 9999};
    // Leaves 3333 of the 5000 numbers. The gaps make sure that some listed values have no
    // counterpart in the column.
    for (int i = 0; i < 5000; ++i)
        if (i % 3 != 0) column.push_back(i);
    // 1429 numbers, from 0 to 9996, so about half of the dictionary lies beyond the column's last
    // value.
    for (int i = 0; i < 10000; i += 7) listed.push_back(i);
    MakeDictionary("Sevens", listed);
    const std::set<int> listedSet(listed.begin(), listed.end());

    for (bool negate : {false, true}) {
        SCOPED_TRACE(negate ? "NOT IN" : "IN");
        // The set has no columns and no parent. The pod is all it is given, for finding the
        // dictionary by name.
        DBResultSet set(std::vector<uint32_t>{}, nullptr);
        set.SetPod(pod.get());
        // Both lists are built anew in each round, as MatchInList may change what it is given.
        std::vector<std::unique_ptr<Value>> values = Texts(column);
        std::vector<std::unique_ptr<Value>> literals = Texts(plain);
        // Placed between v3 and v4, so there are literals before and after the dictionary. The
        // name differs from the stored one in case and follows a blank, and still has to be found.
        literals.insert(literals.begin() + 1,
                        std::make_unique<Value>(Value::FromText("DICT: sevens", DataType::STRING)));
        std::vector<Value*> matches;
        set.MatchInList(&literals, &values, &matches, negate);

        std::set<std::string> expected;
        for (int i : column) {
            // Of the three literals only v4 can match: v3 is missing from the column as a multiple
            // of 3, and v9999 is beyond it. As 4 is no multiple of 7, it is found through the
            // literal alone.
            const bool isListed = listedSet.count(i) || i == 3 || i == 4 || i == 9999;
            // Listed values are expected for IN, the others for NOT IN. So v14, which is in the
            // column and in the dictionary, appears in the first round and not in the second.
            if (isListed != negate) expected.insert("v" + std::to_string(i));
        }
        EXPECT_EQ(TextsOf(matches), expected);
        // The sets above would hide a value that was matched twice, the count does not.
        EXPECT_EQ(matches.size(), expected.size());
    }
}

TEST(RemoveListedValuesTest, RemovesEveryListedValueOnce) {
    std::vector<std::unique_ptr<Value>> values, list;
    std::set<int64_t> expected;
    for (int64_t i = 0; i < 3500; ++i) {
        values.push_back(std::make_unique<Value>(Value::FromInt64(i * 2, DataType::INTEGER)));
        // The value i * 2 is a multiple of 10 exactly when i is a multiple of 5. Those 700 values
        // are on the list, and 2800 remain.
        if (i % 5 != 0) expected.insert(i * 2);
    }
    // Runs downwards, so the list arrives in the opposite order to the values. The odd numbers,
    // the negative ones and 7000 match nothing and must do no harm.
    for (int64_t i = 7000; i >= -10; --i) {
        if (i % 10 == 0 || i % 2 != 0) list.push_back(std::make_unique<Value>(Value::FromInt64(i, DataType::INTEGER)));
    }
    DBResultSet::RemoveListedValues(&values, &list);
    std::set<int64_t> left;
    for (const auto& v : values) left.insert(v->ToInt64());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(values.size(), expected.size());
    // The list is used up by the call, including the entries that matched no value.
    EXPECT_TRUE(list.empty());
}

// ---- random trees

class RandomTrees {
public:
    // All choices come from this one generator in the order they are made. An extra draw anywhere
    // changes each tree after it.
    explicit RandomTrees(uint32_t seed) : rng_(seed) {}

    // Returns the nodes in the prefix order that EvaluateFilterNode reads.
    std::vector<FilterCondition> Tree() {
        std::vector<FilterCondition> out;
        Node(&out, 0);
        return out;
    }
    // One draw from 0 to 99: 0 percent never holds and 100 always does.
    bool Chance(int percent) { return static_cast<int>(rng_() % 100) < percent; }
    // n must not be 0, as it is the divisor.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

private:
    void Node(std::vector<FilterCondition>* out, int depth) {
        // From depth 4 on there are only leaves, so a tree has at most 16 leaves and 15 groups.
        // The root becomes a leaf less often than deeper nodes, 25 against 45 percent, so that
        // most trees have some structure.
        if (depth >= 4 || Chance(depth == 0 ? 25 : 45)) {
            // Counts on the table's six column numbers following one another from kId. The same
            // holds wherever Below(6) is added to kId.
            out->push_back(RandomLeaf(kId + Below(6)));
            return;
        }
        out->push_back(Group(Chance(50) ? kFilterAnd : kFilterOr));
        if (Chance(35)) {
            // Two leaves on one column: the range search.
            const uint32_t column = kId + Below(6);
            out->push_back(RandomLeaf(column));
            out->push_back(RandomLeaf(column));
            return;
        }
        // The first call writes the whole left subtree before the second begins, which gives the
        // prefix order.
        Node(out, depth + 1);
        Node(out, depth + 1);
    }

    // The list must not be empty, or Below would divide by 0.
    std::string Pick(const std::vector<std::string>& from) { return from[Below(static_cast<uint32_t>(from.size()))]; }

    // Yields texts that suit the column, both such as occur in its cells and such as do not, so
    // that conditions hit some rows and miss others.
    std::string Literal(uint32_t column) {
        switch (column) {
            case kRegion:
                return Pick({"North", "South", "East", "West", "Central", "north", "th", "e", "Nowhere", ""});
            case kTags: return Pick({"red", "green", "blue", "pink", "purple", "re", "e"});
            // The cells run from 0.5 to 49.5. A literal without the .5 falls between two cells and
            // never equals one, and those from 50 up lie above them all.
            case kPrice: return std::to_string(Below(52)) + (Chance(50) ? ".5" : "");
            case kWhen: {
                const int64_t k = static_cast<int64_t>(Below(95));
                // Runs from 16000 days before 1970 to 21600 days after it. In half of the cases
                // some seconds are added, so the time is not always midnight.
                Value v = Value::FromInt64((k - 40) * 400 * kDayMs + (Chance(50) ? k * 1000 : 0), DataType::DATETIME);
                return v.ToDateText(FilterCondition::kDefaultDateFormat);
            }
            // Serves Id and Qty with numbers from -3 to 96, which reaches past the row keys 1 to
            // 90 at both ends.
            default: return std::to_string(static_cast<int>(Below(100)) - 3);
        }
    }

    // One roll splits the leaves: 8 percent ask for null, 3 for any match and 14 for an IN list.
    // On text columns 7 more use a pattern, and the rest compare with a literal.
    FilterCondition RandomLeaf(uint32_t column) {
        const bool text = column == kRegion || column == kTags;
        const bool negate = Chance(15);
        const uint32_t roll = Below(100);
        if (roll < 8) return Leaf(column, CompareOp::IsNull, "", negate);
        if (roll < 11) return Leaf(column, CompareOp::MatchAny, "", negate);
        if (roll < 25) {
            std::string list;
            const uint32_t n = 1 + Below(3);
            for (uint32_t i = 0; i < n; ++i) {
                if (i) list += ",";
                // Dictionaries are drawn for text columns only. DICT:Shapes names none that
                // exists, so that entry adds no values to the list.
                list += text && Chance(25) ? Pick({"DICT:Colors", "dict: colors", "DICT:Shapes"}) : Literal(column);
            }
            return Leaf(column, CompareOp::In, list, negate);
        }
        if (text && roll < 32) return Leaf(column, CompareOp::MatchRegex, Pick({"^[NS]", "e$", "r.d", "^(g|p)"}), negate);
        // Text columns get the operators in both kinds of case handling and the searches within a
        // text. Number and date columns get plain comparisons only.
        static const CompareOp textOps[] = {CompareOp::Equals,        CompareOp::EqualsCaseSensitive,
                                            CompareOp::NotEquals,     CompareOp::NotEqualsCaseSensitive,
                                            CompareOp::StartsWith,    CompareOp::StartsWithCaseSensitive,
                                            CompareOp::Contains,      CompareOp::ContainsCaseSensitive,
                                            CompareOp::EndsWith,      CompareOp::EndsWithCaseSensitive,
                                            CompareOp::GreaterThan,   CompareOp::GreaterEqual,
                                            CompareOp::LessThan,      CompareOp::LessEqual};
        static const CompareOp numberOps[] = {CompareOp::EqualsCaseSensitive, CompareOp::NotEquals,
                                              CompareOp::GreaterThan,         CompareOp::GreaterEqual,
                                              CompareOp::LessThan,            CompareOp::LessEqual};
        // The limits 14 and 6 are the lengths of the two arrays and have to change with them.
        const CompareOp op = text ? textOps[Below(14)] : numberOps[Below(6)];
        return Leaf(column, op, Literal(column), negate);
    }

    std::mt19937 rng_;
};

// The trees of one seed against the brute force; then each result sorted by a random
// column in a child set.
void CheckRandomTrees(DBResultSet& set, uint32_t seed, int trees) {
    RandomTrees random(seed);
    const Reference reference(SalesTableTest::kRows);
    DebugCapture quiet;
    for (int t = 0; t < trees; ++t) {
        std::vector<FilterCondition> tree = random.Tree();
        const bool matchAll = random.Chance(20);
        // Spells the tree out for the trace, so a failure shows which conditions led to it.
        std::string text;
        for (const FilterCondition& c : tree) {
            std::string node;
            c.ToWhereText(node, false);
            text += "[" + node + (c.negate ? " negated" : "") + "]";
        }
        SCOPED_TRACE("tree " + std::to_string(t) + (matchAll ? " all values: " : ": ") + text);
        std::vector<uint64_t> keys;
        uint16_t cursor = 0;
        set.EvaluateFilterNode(&keys, &tree, &cursor, matchAll);
        // The whole tree must have been read. A cursor that stopped early would mean a subtree was
        // left out.
        EXPECT_EQ(cursor, tree.size());
        EXPECT_EQ(std::set<uint64_t>(keys.begin(), keys.end()), reference.Evaluate(tree, matchAll));
        ASSERT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "a row twice";

        // The child set holds just the rows the tree selected, so sorting is tried on many
        // different selections, empty ones included.
        DBResultSet child(&set, &keys, false);
        const uint32_t column = kId + random.Below(6);
        // Mode 1 sorts upwards and mode 2 downwards.
        const int mode = 1 + static_cast<int>(random.Below(2));
        child.Sort(static_cast<int>(column), mode);
        std::vector<uint64_t> sorted = child.RowKeys();
        EXPECT_TRUE(SortedBy(sorted, column, mode)) << "column " << column << " mode " << mode;
        // Back in key order the rows must equal the selection, which shows that sorting neither
        // lost nor doubled one. This relies on the evaluation giving its keys in rising order.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, keys);
    }
}

class RandomTreeTest : public SalesTableTest {};

TEST_F(RandomTreeTest, ThreeHundredTreesAgreeWithTheBruteForce) {
    std::unique_ptr<DBResultSet> set = ColumnsSet();
    // The seed is fixed, so the tree number shown in a failure leads to the same tree on the next
    // run.
    CheckRandomTrees(*set, 20261215, 300);
}

}  // namespace

// ---- whole queries

namespace {

struct QueryCase {
    const char* name;
    // The columns to show, in this order. An empty list stands for all columns.
    std::vector<int> selection;
    // 0 means no sorting, and the rows then stay in key order.
    uint32_t sortColumn;
    bool ascending;
    // 0 means no limit.
    uint32_t limit;
    std::vector<int> expectedColumns;
    size_t expectedRows;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

// The number 99 belongs to no column and is dropped without an error. In the last case the sort
// column is not among the shown ones, so the sort has no effect and the limit keeps rows 1 to 5.
const QueryCase kQueries[] = {
    {"EverythingInKeyOrder", {}, 0, true, 0, {kId, kRegion, kPrice, kTags, kWhen, kQty}, 90},
    {"SelectedColumnsUnknownSkipped", {kPrice, 99, kRegion}, 0, true, 0, {kPrice, kRegion}, 90},
    {"LimitAboveTheRowCount", {}, 0, true, 200, {kId, kRegion, kPrice, kTags, kWhen, kQty}, 90},
    {"SortThenLimit", {kWhen, kId}, kWhen, true, 10, {kWhen, kId}, 10},
    {"SortDescendingThenLimit", {}, kPrice, false, 25, {kId, kRegion, kPrice, kTags, kWhen, kQty}, 25},
    {"SortByAColumnNotShownKeepsTheOrder", {kRegion}, kPrice, true, 5, {kRegion}, 5},
};

class QueryTest : public SalesTableTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryTest, NameColumnsOrderAndLimit) {
    const QueryCase& c = GetParam();
    // Built without a pod or a stored id, so the query carries only what the setters below give it
    // and has no filter.
    DBQuery query(nullptr, 0, {}, 0);
    query.SetName("Best sellers", true);
    query.SetSelectedColumns(c.selection);
    query.SetSort(static_cast<int>(c.sortColumn), c.ascending);
    query.SetLimit(c.limit);
    std::unique_ptr<DBResultSet> set = table->CreateResultSet(&query);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->Name(), "Best sellers");
    EXPECT_EQ(set->GetPod(), pod.get());
    // Depends on the missing filter and not on the number of rows: it is true even where the limit
    // leaves 10 of 90.
    EXPECT_TRUE(set->HoldsWholeTable());
    std::vector<int> columns;
    for (uint16_t i = 0; i < set->ColumnCount(); ++i) columns.push_back(set->GetColumnNumber(i));
    EXPECT_EQ(columns, c.expectedColumns);
    EXPECT_EQ(set->ColumnRecords().size(), columns.size());
    ASSERT_EQ(set->RowCount(), c.expectedRows);

    // Against the whole table in key order, sorted by the query's column when the set shows it.
    std::vector<uint64_t> all;
    for (uint64_t k = 1; k <= kRows; ++k) all.push_back(k);
    // The sort counts only if the result shows the column, which is why the shown columns are
    // searched and not the selection.
    const bool sorted = c.sortColumn != 0 && std::count(columns.begin(), columns.end(), c.sortColumn);
    if (!sorted) {
        // Without a sort the limit cuts in key order, so the rows are the first expectedRows keys.
        EXPECT_EQ(set->RowKeys(), std::vector<uint64_t>(all.begin(), all.begin() + c.expectedRows));
        return;
    }
    const int mode = c.ascending ? 1 : 2;
    EXPECT_TRUE(SortedBy(set->RowKeys(), c.sortColumn, mode));
    EXPECT_EQ(set->GetSortMode(static_cast<int>(c.sortColumn)), mode);
    // No row left out sorts strictly before the last one kept.
    DBResultSet whole(set.get(), &all, false);
    // Sorts all 90 rows the same way without a limit, to see what the limit cut off.
    whole.Sort(static_cast<int>(c.sortColumn), mode);
    std::vector<uint64_t> full = whole.RowKeys();
    EXPECT_TRUE(SortedBy(full, c.sortColumn, mode));
    std::unique_ptr<Value> last = set->GetValueAt(static_cast<int>(c.sortColumn), set->RowCount() - 1);
    // The first row behind the cut. With a limit of 10 the last kept row has index 9, and this one
    // has index 10 in the full order.
    std::unique_ptr<Value> next = whole.GetValueAt(static_cast<int>(c.sortColumn), set->RowCount());
    // Either pointer is null when the cell is empty. Rows with equal values may fall on either
    // side of the cut, so only a strictly smaller neighbour is an error.
    if (last && next) {
        EXPECT_FALSE(mode == 1 ? SortOrderLess(*next, *last, true) : SortOrderLess(*last, *next, true));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QueryTest, ::testing::ValuesIn(kQueries),
                         [](const auto& info) { return CaseName(info.param.name); });

}  // namespace

// ---- stored queries: the first filter, its parameter, sort and limit

namespace {

class StoredQueryTest : public SalesTableTest {
protected:
    // A stored query of the table whose first filter holds the tree (ids numbered from 1).
    VorletID StoreQuery(std::vector<FilterCondition> tree, int extraFilters = 0) {
        // Stays 0 until a query exists, and 0 is also what a failure returns, so callers check for
        // it.
        VorletID id = 0;
        {
            // Lives in its own block, so that this query object is gone before its stored filter
            // is opened and changed below.
            DBQuery q(pod.get(), table->TableObjectId(), {}, 0);
            q.SetName("Stored", false);
            const ColumnId region = SalesColumnId(kRegion);
            // Runs up to and including extraFilters, so there is one filter at least.
            for (int i = 0; i <= extraFilters; ++i) q.AddFilter(kRegion, &region);
            id = q.GetQueryId();
        }
        std::vector<VorletRecord> members;
        pod->GetSetRecords(id, members);
        for (const VorletRecord& r : members) {
            // The query's set can hold other members too, so both type and subtype are compared
            // before the handle is opened.
            if (r.type != VorletTypes::Trigger || r.subtype != TriggerSubtypes::DBQueryFilter) continue;
            std::unique_ptr<Vorlet::Vorlet> handle = pod->GetVorlet(r.id, 0, 0);
            auto* filter = dynamic_cast<Vorlet::DBFilterTriggerVorlet*>(handle.get());
            EXPECT_TRUE(filter);
            if (!filter) return 0;
            // The ids follow the position from 1 up. RemoveCondition(1) in a later test relies on
            // that.
            for (size_t i = 0; i < tree.size(); ++i) tree[i].id = static_cast<uint16_t>(i + 1);
            EXPECT_TRUE(filter->SetFilterTree(tree));
            // Written out at once, because the tests load the query again by its id and must find
            // the new tree there.
            filter->FlushBlocks(false, false);
            break;  // the first filter only
        }
        return id;
    }
};

// Takes the random trees through the whole path: stored, loaded by id, evaluated, then sorted and
// limited. The expected rows come from the brute force again.
TEST_F(StoredQueryTest, RandomTreesWithSortAndLimit) {
    RandomTrees random(777);
    const Reference reference(kRows);
    DebugCapture quiet;
    for (int t = 0; t < 40; ++t) {
        const std::vector<FilterCondition> tree = random.Tree();
        const bool matchAll = random.Chance(20);
        const uint32_t sortColumn = random.Chance(25) ? 0 : kId + random.Below(6);
        const bool ascending = random.Chance(50);
        // Below(40) can give 0 as well, which means no limit just like the first branch.
        const uint32_t limit = random.Chance(40) ? 0 : random.Below(40);
        SCOPED_TRACE("tree " + std::to_string(t) + " sort " + std::to_string(sortColumn) +
                     (ascending ? " up" : " down") + " limit " + std::to_string(limit));
        const VorletID id = StoreQuery(tree);
        ASSERT_NE(id, 0u);
        DBQuery query(pod.get(), table->TableObjectId(), {}, id);
        ASSERT_EQ(query.GetFilterCount(), 1);
        query.SetSort(static_cast<int>(sortColumn), ascending);
        query.SetLimit(limit);
        query.SetMatchAllValues(matchAll ? 1 : 0);
        std::unique_ptr<DBResultSet> set = table->CreateResultSet(&query);
        ASSERT_TRUE(set);
        // False whenever a filter took part, even if the tree happens to select all rows.
        EXPECT_FALSE(set->HoldsWholeTable());

        const std::set<uint64_t> expected = reference.Evaluate(tree, matchAll);
        const std::vector<uint64_t>& rows = set->RowKeys();
        // A limit above the number of matches changes nothing: 30 matches give 10 rows under a
        // limit of 10 and 30 under one of 35.
        const size_t wanted = limit == 0 ? expected.size() : std::min<size_t>(limit, expected.size());
        ASSERT_EQ(rows.size(), wanted);
        for (uint64_t k : rows) EXPECT_TRUE(expected.count(k)) << "row " << k;
        if (sortColumn == 0) {
            // The set of expected keys is in rising order, so without a sort its first entries are
            // the ones the limit keeps.
            EXPECT_EQ(rows, std::vector<uint64_t>(expected.begin(), std::next(expected.begin(), wanted)));
            continue;
        }
        const int mode = ascending ? 1 : 2;
        EXPECT_TRUE(SortedBy(rows, sortColumn, mode));
        // If the limit cut nothing off, there is no row behind the last one to compare with, and
        // reading at that index would be out of range.
        if (rows.empty() || wanted == expected.size()) continue;
        // No row the limit cut off sorts strictly before the last row kept.
        std::vector<uint64_t> all(expected.begin(), expected.end());
        DBResultSet whole(set.get(), &all, false);
        whole.Sort(static_cast<int>(sortColumn), mode);
        std::unique_ptr<Value> last = set->GetValueAt(static_cast<int>(sortColumn), set->RowCount() - 1);
        std::unique_ptr<Value> next = whole.GetValueAt(static_cast<int>(sortColumn), set->RowCount());
        if (last && next) {
            EXPECT_FALSE(mode == 1 ? SortOrderLess(*next, *last, true) : SortOrderLess(*last, *next, true));
        } else {
            // Rows with an empty cell come behind those with a value in both directions. Once the
            // last kept row has no value, none behind it may have one.
            EXPECT_FALSE(!last && next) << "a row with a value after one without";
        }
    }
}

TEST_F(StoredQueryTest, ParameterFirstFilterAndAnEmptyFilter) {
    // Region = 'North' AND Qty > 2, with the region taken from the parameter.
    const VorletID id = StoreQuery({Group(kFilterAnd), Leaf(kRegion, CompareOp::EqualsCaseSensitive, "North"),
                                    Leaf(kQty, CompareOp::GreaterThan, "2")},
                                   1);
    ASSERT_NE(id, 0u);
    DBQuery query(pod.get(), table->TableObjectId(), {}, id);
    ASSERT_EQ(query.GetFilterCount(), 2);
    // The parameter has to act on the first filter, although the second is the current one at this
    // point.
    ASSERT_EQ(query.CurrentFilter(), 1) << "the last filter loaded is current";
    query.SetParameterColumn(kRegion);
    // Takes the place of North in the stored condition on Region, while the condition on Qty stays
    // as stored.
    query.SetParameterValue(Value::FromText("South", DataType::STRING));
    std::unique_ptr<DBResultSet> set = table->CreateResultSet(&query);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->Name(), "Stored");
    const std::vector<uint64_t>& rows = set->RowKeys();
    // South is k % 6 == 2. Row 8 has Qty 8 and is in, row 2 has Qty 2 and is out.
    EXPECT_EQ(std::set<uint64_t>(rows.begin(), rows.end()),
              RowsWhere(kRows, [](uint64_t k) { return k % 6 == 2 && k % 8 != 3 && k % 10 > 2; }));

    // A first filter without a condition left selects nothing.
    DBQuery emptied(pod.get(), table->TableObjectId(), {}, StoreQuery({Leaf(kQty, CompareOp::GreaterThan, "2")}));
    // Removes the condition that StoreQuery numbered 1, the only one in this filter. The filter
    // itself remains.
    ASSERT_TRUE(emptied.RemoveCondition(1));
    std::vector<FilterCondition> left;
    ASSERT_TRUE(emptied.GetFilterConditions(0, &left));
    ASSERT_TRUE(left.empty());
    std::unique_ptr<DBResultSet> none = table->CreateResultSet(&emptied);
    ASSERT_TRUE(none);
    // An empty filter is not the same as no filter. A query without one gives all 90 rows, this
    // one gives none.
    EXPECT_EQ(none->RowCount(), 0u);
    EXPECT_FALSE(none->HoldsWholeTable());
}

}  // namespace

}  // namespace
}  // namespace DBResultSetQueryTestFile
