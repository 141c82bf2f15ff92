// Child sets narrowed by a condition, by levels, by values and by keys, checked against a
// brute-force reading of the same cells.
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QueryFixture.h"
#include "support/CaseName.h"

namespace DBResultSetDerivedTestFile {
namespace {

using Database::DBResultSet;
using namespace querytest;

namespace {

// Shared base of the plain and parameterized tests here. Derived sets point at their parent, so
// the fixture owns that parent and outlives the sets a test body holds as locals.
class DerivedTest : public SalesTableTest {
protected:
    // A child of the whole set over the keys, in their order.
    std::unique_ptr<DBResultSet> Over(const std::vector<uint64_t>& keys) {
        // Each call replaces the parent made by the call before, so finish calling methods on one
        // set before asking for the next.
        root = ColumnsSet();
        auto set = std::make_unique<DBResultSet>(root.get(), &keys, false);
        set->SetPod(pod.get());
        return set;
    }
    std::unique_ptr<DBResultSet> root;
};

// Both ends are included: Range(1, 10) gives ten keys. A first above last gives an empty list.
std::vector<uint64_t> Range(uint64_t first, uint64_t last) {
    std::vector<uint64_t> out;
    for (uint64_t k = first; k <= last; ++k) out.push_back(k);
    return out;
}

// Takes the lower key first, like Range: Descending(21, 60) gives the forty keys 60 down to 21. A
// reversed list lets a test tell the set's own order from key order.
std::vector<uint64_t> Descending(uint64_t first, uint64_t last) {
    std::vector<uint64_t> out = Range(first, last);
    std::reverse(out.begin(), out.end());
    return out;
}

// ---- conditions

enum class Rows { Ten, Whole, Empty, FortyDescending };

// One condition run over one choice of rows. A null childName skips the comparison with a literal
// name; the comparison with the condition's own text runs for each case.
struct FilterCase {
    const char* name;
    Rows rows;
    FilterCondition condition;
    bool matchAll;
    const char* childName;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Failures then show the case name instead of raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

// The trailing true in a Leaf call negates the operator, as in NotInList and IsNotNull. matchAll
// matters for kTags, whose cells can hold several values. Column 42 does not exist and must select
// nothing.
const FilterCase kFilters[] = {
    {"EqualsOverTenRows", Rows::Ten, Leaf(kQty, CompareOp::Equals, "5"), false, "(Qty = 5)"},
    {"EqualsOverEveryRowSearchesTheTable", Rows::Whole, Leaf(kQty, CompareOp::Equals, "5"), false, "(Qty = 5)"},
    {"EqualsOverNoRowSearchesTheTable", Rows::Empty, Leaf(kQty, CompareOp::Equals, "5"), false, "(Qty = 5)"},
    {"RangeOverFortyRows", Rows::FortyDescending, Leaf(kPrice, CompareOp::GreaterThan, "20"), false, nullptr},
    {"TextAnyValue", Rows::FortyDescending, Leaf(kTags, CompareOp::EqualsCaseSensitive, "red"), false, nullptr},
    {"TextAllValues", Rows::FortyDescending, Leaf(kTags, CompareOp::EqualsCaseSensitive, "red"), true, nullptr},
    {"InList", Rows::FortyDescending, Leaf(kTags, CompareOp::In, "red,blue"), false, nullptr},
    {"NotInList", Rows::FortyDescending, Leaf(kRegion, CompareOp::In, "North,South", true), false, nullptr},
    {"IsNull", Rows::FortyDescending, Leaf(kPrice, CompareOp::IsNull, ""), false, nullptr},
    {"IsNotNull", Rows::FortyDescending, Leaf(kPrice, CompareOp::IsNull, "", true), false, nullptr},
    {"MatchAnyText", Rows::FortyDescending, Leaf(kRegion, CompareOp::MatchAny, ""), false, nullptr},
    {"MatchAnyMultiValuedAll", Rows::FortyDescending, Leaf(kTags, CompareOp::MatchAny, ""), true, nullptr},
    {"NoSuchColumn", Rows::FortyDescending, FilterCondition::FromColumn(0, 42, nullptr, nullptr, 0, 4, 0), false,
     nullptr},
};

class FilterTest : public DerivedTest, public ::testing::WithParamInterface<FilterCase> {};

// Builds the set, derives the child, then works out the same rows by brute force with Reference
// and compares rows, count and name.
TEST_P(FilterTest, SelectsTheMatchingRowsOfTheSet) {
    const FilterCase& c = GetParam();
    std::unique_ptr<DBResultSet> set;
    switch (c.rows) {
        case Rows::Ten: set = Over(Range(1, 10)); break;
        case Rows::Whole: set = Over(Range(1, kRows)); break;
        case Rows::Empty: set = Over({}); break;
        case Rows::FortyDescending: set = Over(Descending(21, 60)); break;
    }
    std::unique_ptr<DBResultSet> child = set->CreateFromFilter(&c.condition, c.matchAll);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->Parent(), set.get());
    ASSERT_TRUE(child->Filter());
    EXPECT_EQ(child->Filter()->columnNumber, c.condition.columnNumber);

    // Stays empty for column 42, so that case demands a child without rows rather than a missing
    // child.
    std::set<uint64_t> expected;
    if (c.condition.columnNumber != 42) expected = Reference(kRows).Evaluate({c.condition}, c.matchAll);
    // A set with no rows, or with as many as the table, is expected to search the whole table, so
    // the reference result is left as it is.
    const bool wholeTable = set->RowCount() == 0 || set->RowCount() >= kRows;
    if (!wholeTable) {
        // Otherwise the matches are cut down to the set's own keys. Over keys 1 to 10, the table's
        // seven rows with Qty = 5 shrink to key 5 alone.
        const std::set<uint64_t> mine(set->RowKeys().begin(), set->RowKeys().end());
        std::set<uint64_t> within;
        for (uint64_t k : expected)
            if (mine.count(k)) within.insert(k);
        expected.swap(within);
    }
    const std::vector<uint64_t>& got = child->RowKeys();
    // Compared as sets because row order is checked in ConditionRowsFollowTheSmallerList. Turning
    // the keys into a set would hide a repeated row, hence the size check after it.
    EXPECT_EQ(std::set<uint64_t>(got.begin(), got.end()), expected);
    EXPECT_EQ(got.size(), expected.size()) << "each row once";
    if (c.childName) {
        EXPECT_EQ(child->Name(), c.childName);
    }
    // The case is const, so a copy receives the column name looked up through the set; the child's
    // name must equal the text of that completed condition.
    FilterCondition named = c.condition;
    set->GetColumnName(&named.columnName, named.columnNumber);
    std::string text;
    named.ToWhereText(text, false);
    EXPECT_EQ(child->Name(), text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterTest, ::testing::ValuesIn(kFilters),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST_F(DerivedTest, ConditionRowsFollowTheSmallerList) {
    // Qty = 5 holds for seven rows of the table (5, 15, 25, 45, 55, 65, 85). Ten rows
    // against seven matches: the matches' (ascending) order.
    const FilterCondition five = Leaf(kQty, CompareOp::Equals, "5");
    // Runs downwards on purpose: the ascending result cannot have come from this list. Keys 75, 35
    // and 1 do not match and drop out.
    std::unique_ptr<DBResultSet> ten = Over({85, 75, 65, 55, 45, 35, 25, 15, 5, 1});
    std::unique_ptr<DBResultSet> child = ten->CreateFromFilter(&five, false);
    EXPECT_EQ(child->RowKeys(), (std::vector<uint64_t>{5, 15, 25, 45, 55, 65, 85}));
    // Three rows against the seven: this set's order.
    std::unique_ptr<DBResultSet> three = Over({65, 4, 15});
    // Key 4 does not match; 65 stays ahead of 15 because the set lists it first.
    child = three->CreateFromFilter(&five, false);
    EXPECT_EQ(child->RowKeys(), (std::vector<uint64_t>{65, 15}));
}

// "Match any" holds for every text, whatever the value, and for no number (the operator's
// own rule, which the viewer's default condition on a number column shows as no rows).
TEST_F(DerivedTest, MatchAnyTakesEveryTextRowAndNoNumberRow) {
    std::unique_ptr<DBResultSet> set = Over(Range(1, kRows));
    std::vector<uint64_t> withRegion;
    // Keys such as 5, 11 and 17 leave remainder 5 and are expected to have no region text, so even
    // "match any" passes them over.
    for (uint64_t k = 1; k <= kRows; ++k)
        if (k % 6 != 5) withRegion.push_back(k);
    for (const char* literal : {"", "zz"}) {
        const FilterCondition any = Leaf(kRegion, CompareOp::MatchAny, literal);
        std::vector<uint64_t> got = set->CreateFromFilter(&any, false)->RowKeys();
        // Order is not under test here, so the keys are sorted before the comparison.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, withRegion) << "literal '" << literal << "'";
    }
    const FilterCondition number = Leaf(kQty, CompareOp::MatchAny, "");
    EXPECT_EQ(set->CreateFromFilter(&number, false)->RowCount(), 0u);
}

// A null condition still yields a child, unlike an empty list of keys or values, which yields
// null. The child does not take over the parent's name.
TEST_F(DerivedTest, NoConditionGivesAnEmptyUnnamedChild) {
    std::unique_ptr<DBResultSet> set = Over(Range(1, 10));
    set->SetName("Sales");
    std::unique_ptr<DBResultSet> child = set->CreateFromFilter(nullptr, false);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->RowCount(), 0u);
    EXPECT_EQ(child->Name(), "");
    EXPECT_EQ(child->Filter(), nullptr);
}

TEST_F(DerivedTest, ChildrenTakeTheFormatsAndPod) {
    std::unique_ptr<DBResultSet> set = Over(Range(1, 20));
    NumberFormat format;
    format.decimals = 3;
    set->SetNumberFormat(format);
    set->SetDateTimeFormat("dd.MM.yyyy");
    // Read after both formats are set and before any child is made, so it is the state the
    // children have to inherit.
    std::string expected;
    set->GetFormatsText(&expected);
    const FilterCondition c = Leaf(kQty, CompareOp::Equals, "5");
    const Database::DBResultSet::LevelsFilter levels{static_cast<int32_t>(kTags), 1, 2};
    std::vector<std::unique_ptr<DBResultSet>> children;
    children.push_back(set->CreateFromFilter(&c, false));
    children.push_back(set->CreateFromLevels(&levels));
    children.push_back(set->CreateFromKeys({3, 4}, false));
    for (const auto& child : children) {
        ASSERT_TRUE(child);
        std::string text;
        child->GetFormatsText(&text);
        EXPECT_EQ(text, expected);
        EXPECT_EQ(child->GetPod(), pod.get());
        // The chain is root, set, child, whichever of the three ways made the child.
        EXPECT_EQ(child->GetDepth(), 3);
    }
}

TEST_F(DerivedTest, PresenceOfValues) {
    std::unique_ptr<DBResultSet> set = Over(Descending(1, 30));
    // The flag picks the side: true collects rows lacking a value, false those having one. The two
    // counts, 4 and 26, add up to the 30 rows, and both lists keep the set's descending order.
    std::vector<uint64_t> without, with;
    EXPECT_EQ(set->SelectRowsByPresence(kPrice, &without, true), 4u) << "7, 14, 21, 28";
    EXPECT_EQ(without, (std::vector<uint64_t>{28, 21, 14, 7}));
    EXPECT_EQ(set->SelectRowsByPresence(kPrice, &with, false), 26u);
    EXPECT_EQ(with.front(), 30u);

    // A column holding no value at all: every row lacks one.
    const int empty = set->CreateTempColumn(SalesColumnId(kQty), "Nothing");
    // Zero means the column was not created; the checks below would be meaningless without it.
    ASSERT_NE(empty, 0);
    std::vector<uint64_t> none;
    EXPECT_EQ(set->SelectRowsByPresence(empty, &none, true), 30u);
    // This condition and notNull below differ just in the last argument, which negates the test:
    // one must keep all 30 rows in order, the other none.
    const FilterCondition isNull = FilterCondition::FromColumn(0, empty, nullptr, nullptr, 0, 1, 0);
    EXPECT_EQ(set->CreateFromFilter(&isNull, false)->RowKeys(), set->RowKeys());
    const FilterCondition notNull = FilterCondition::FromColumn(0, empty, nullptr, nullptr, 0, 1, 1);
    EXPECT_EQ(set->CreateFromFilter(&notNull, false)->RowCount(), 0u);

    // A column that does not exist differs from one without values: it reports no rows, not all of
    // them as lacking.
    std::vector<uint64_t> unknown;
    EXPECT_EQ(set->SelectRowsByPresence(42, &unknown, true), 0u);
}

// ---- levels

struct LevelsCase {
    const char* name;
    // True builds the set from an empty key list, which is expected to search keys 1 to kRows.
    bool wholeTable;
    // Inclusive bounds on how many values a row's kTags cell holds.
    uint16_t minimum, maximum;
    const char* childName;
};

void PrintTo(const LevelsCase& c, std::ostream* os) { *os << c.name; }

// With the maximum below the minimum no row can qualify, and the name stops after "Levels "
// without the bounds.
const LevelsCase kLevels[] = {
    {"TwoToThree", false, 2, 3, "Levels 2 - 3"},
    {"ZeroToOneKeepsNoEmptyRow", false, 0, 1, "Levels 0 - 1"},
    {"OneToFourOverTheWholeTable", true, 1, 4, "Levels 1 - 4"},
    {"MaximumBelowMinimum", false, 3, 2, "Levels "},
};

class LevelsTest : public DerivedTest, public ::testing::WithParamInterface<LevelsCase> {};

TEST_P(LevelsTest, KeepsRowsByTheirNumberOfValues) {
    const LevelsCase& c = GetParam();
    // The narrowed set is descending while the expected keys ascend, so the child must not simply
    // follow its parent's order.
    std::unique_ptr<DBResultSet> set = c.wholeTable ? Over({}) : Over(Descending(10, 50));
    const Database::DBResultSet::LevelsFilter filter{static_cast<int32_t>(kTags), c.minimum, c.maximum};
    std::unique_ptr<DBResultSet> child = set->CreateFromLevels(&filter);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->Name(), c.childName);
    ASSERT_TRUE(child->Levels());
    EXPECT_EQ(child->Levels()->maximum, c.maximum);
    std::vector<uint64_t> expected;
    const uint64_t first = c.wholeTable ? 1 : 10, last = c.wholeTable ? kRows : 50;
    for (uint64_t k = first; k <= last; ++k) {
        const size_t n = SalesCells(kTags, k).size();
        // The n > 0 test matters when the minimum is 0: a row without tags would pass both bounds,
        // yet must be left out.
        if (n > 0 && n >= c.minimum && n <= c.maximum) expected.push_back(k);
    }
    EXPECT_EQ(child->RowKeys(), expected) << "ascending keys";
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelsTest, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return CaseName(info.param.name); });

// ---- values and keys

Value Carrying(const std::vector<uint64_t>& keys) {
    // The number itself plays no part in these tests; what counts is the list of row keys attached
    // to the value.
    Value v = Value::FromInt64(1, DataType::INTEGER);
    v.MutableKeys() = keys;
    return v;
}

struct PickCase {
    const char* name;
    bool all;
    bool onlyRowsOfThisSet;
    std::vector<uint64_t> expected;  // empty: no child
};

void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

// The values carry {3, 1, 2} and {2, 3, 4}. Together they give 1 to 4, in common 2 and 3; key 1
// falls away in the last case because the set starts at 2.
const PickCase kPicks[] = {
    {"Union", false, false, {1, 2, 3, 4}},
    {"Intersection", true, false, {2, 3}},
    {"UnionWithinTheSet", false, true, {2, 3, 4}},
};

class ValuesPickTest : public DerivedTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(ValuesPickTest, RowsCarriedByTheValues) {
    const PickCase& c = GetParam();
    std::unique_ptr<DBResultSet> set = Over(Range(2, 20));
    set->SetName("Chosen");
    // Listed out of order, so the ascending expectation shows that the keys are not merely
    // appended.
    Value a = Carrying({3, 1, 2});
    Value b = Carrying({2, 3, 4});
    std::unique_ptr<DBResultSet> child = set->CreateFromValues({&a, &b}, c.all, c.onlyRowsOfThisSet);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->RowKeys(), c.expected);
    EXPECT_EQ(child->Name(), "Chosen");
}

INSTANTIATE_TEST_SUITE_P(Cases, ValuesPickTest, ::testing::ValuesIn(kPicks),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST_F(DerivedTest, ValuesWithoutRowsGiveNoChild) {
    std::unique_ptr<DBResultSet> set = Over(Range(2, 20));
    Value a = Carrying({1});
    Value b = Carrying({2});
    // Neither value is faulty alone; it is the empty intersection of {1} and {2} that gives null
    // instead of an empty child.
    EXPECT_EQ(set->CreateFromValues({&a, &b}, true, false), nullptr) << "no common row";
    EXPECT_EQ(set->CreateFromValues({}, false, false), nullptr);
}

TEST_F(DerivedTest, KeysInTheirOrder) {
    std::unique_ptr<DBResultSet> set = Over(Range(1, 10));
    EXPECT_EQ(set->CreateFromKeys({}, false), nullptr);
    // Key 70 lies outside the set of 1 to 10. It is kept while the flag is false and dropped when
    // true; the given order survives both times, with no sorting as for values.
    std::unique_ptr<DBResultSet> child = set->CreateFromKeys({9, 70, 2}, false);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->RowKeys(), (std::vector<uint64_t>{9, 70, 2}));
    child = set->CreateFromKeys({9, 70, 2}, true);
    EXPECT_EQ(child->RowKeys(), (std::vector<uint64_t>{9, 2}));
}

// A set returns itself when it holds some but not all rows of its table, and null at either
// extreme.
TEST_F(DerivedTest, RowSubset) {
    EXPECT_EQ(Over(Range(1, kRows))->AsRowSubset(), nullptr) << "every row";
    EXPECT_EQ(Over({})->AsRowSubset(), nullptr) << "no row";
    std::unique_ptr<DBResultSet> some = Over({3, 4, 5});
    EXPECT_EQ(some->AsRowSubset(), some.get());
    // Built without columns and with a null pointer, it still returns itself, unlike the set over
    // no keys above.
    DBResultSet tableless(std::vector<uint32_t>{}, nullptr);
    EXPECT_EQ(tableless.AsRowSubset(), &tableless);
}

}  // namespace

}  // namespace
}  // namespace DBResultSetDerivedTestFile
