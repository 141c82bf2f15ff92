// Joins of two result sets: the columns brought over and their names, which rows receive
// which values, what stays unmatched, and the joins refused.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "JoinPivotFixture.h"
#include "support/CaseName.h"

namespace DBResultSetJoinTestFile {
namespace {

using Database::DBResultSet;
using namespace joinpivot;

namespace {

using Pair = DBResultSet::JoinPair;

class JoinTest : public JoinPivotTest {};

// Follows each kind of row once: row 1 matches key 10 and gets a name but no price, rows 2 and 3
// both take the values found for 20, row 4 finds no 30, and row 5 has no key to look for.
TEST_F(JoinTest, RowsTakeThePartnerValuesAndTheRestIsListedUnmatched) {
    // Here: rows 1..5 with keys 10, 20, 20, 30 and a null. There: key 20 on rows 2 and 1
    // (the lower row wins), 40 alone, 10 with an empty price.
    auto here = MakeSet("Here",
                        {{Column(1, DataType::INTEGER, "Key"),
                          {{1, {Int(10)}}, {2, {Int(20)}}, {3, {Int(20)}}, {4, {Int(30)}}}},
                         {Column(2, DataType::STRING, "Label"), {{1, {Text("a")}}}}},
                        5, {5, 4, 3, 2, 1});
    // Row 2 comes first in this set's order, yet row 1 supplies the values for key 20. The choice
    // goes by row key, not by position, so the price brought over is 1.5 and never 2.5.
    auto there = MakeSet("There",
                         {{Column(1, DataType::INTEGER, "Key"),
                           {{1, {Int(20)}}, {2, {Int(20)}}, {3, {Int(40)}}, {4, {Int(10)}}}},
                          {Column(2, DataType::DOUBLE, "Price"), {{1, {Real(1.5)}}, {2, {Real(2.5)}}, {3, {Real(4)}}}},
                          {Column(3, DataType::STRING, "Name"),
                           {{1, {Text("one")}}, {2, {Text("two")}}, {3, {Text("four")}}, {4, {Text("ten")}}}}},
                         4, {2, 1, 3, 4});
    std::vector<std::unique_ptr<Value>> unmatchedHere, unmatchedThere;
    // A pair holds column positions counted from 0, the one here first, not column numbers.
    ASSERT_TRUE(here->Join(there.get(), {Pair{0, 0}}, &unmatchedHere, &unmatchedThere));

    // The join column of the other set is left behind, since its values are already here under
    // "Key".
    EXPECT_EQ(ColumnNames(*here), (std::vector<std::string>{"Key", "Label", "Price", "Name"}));
    EXPECT_TRUE(here->Changed());
    // Positions are turned into numbers because an added column cannot keep its old one: Price was
    // number 2 over there, and here 2 is Label.
    const int price = here->GetColumnNumber(2), name = here->GetColumnNumber(3);
    EXPECT_EQ(here->GetColumnType(price), DataType::DOUBLE);
    // Row 1 stays empty although its key matched, because row 4 over there has no price.
    const std::map<uint64_t, std::set<std::string>> prices = {
        {1, {}}, {2, {Canonical(Real(1.5))}}, {3, {Canonical(Real(1.5))}}, {4, {}}, {5, {}}};
    const std::map<uint64_t, std::set<std::string>> names = {
        {1, {"s:ten"}}, {2, {"s:one"}}, {3, {"s:one"}}, {4, {}}, {5, {}}};
    for (uint64_t k = 1; k <= 5; ++k) {
        EXPECT_EQ(CellTexts(*here, price, k), prices.at(k)) << "row " << k;
        EXPECT_EQ(CellTexts(*here, name, k), names.at(k)) << "row " << k;
    }
    // Row 5 is not listed: a row without a join value counts as nothing to match, not as
    // unmatched.
    EXPECT_EQ(ByValue(unmatchedHere), (std::map<std::string, std::vector<uint64_t>>{{"i:30", {4}}}));
    // Row 2 over there lost to row 1 but is not listed either, because its value 20 did find a
    // partner.
    EXPECT_EQ(ByValue(unmatchedThere), (std::map<std::string, std::vector<uint64_t>>{{"i:40", {3}}}));
    // The other set is only read.
    EXPECT_EQ(there->ColumnCount(), 3);
    EXPECT_FALSE(there->Changed());
}

// Values that sort together but are not the same do not match: texts differing in case,
// and reals by their stored bits (0 and -0).
struct NearCase {
    const char* label;
    DataType type;
    // The two near values sit in row 1 of their sets and the shared one in row 2 of both.
    Value hereOnly, thereOnly, shared;
};

class JoinNearValuesTest : public JoinPivotTest, public ::testing::WithParamInterface<NearCase> {};

// Row 2 matches through the shared value and receives 2, which shows that the join itself works;
// row 1 gets nothing and both near values are reported, each in the list of its own side.
TEST_P(JoinNearValuesTest, DoNotMatch) {
    const NearCase& c = GetParam();
    auto here = MakeSet("Here", {{Column(1, c.type, "Code"), {{1, {c.hereOnly}}, {2, {c.shared}}}}}, 2, {1, 2});
    auto there = MakeSet("There",
                         {{Column(1, c.type, "Code"), {{1, {c.thereOnly}}, {2, {c.shared}}}},
                          {Column(2, DataType::INTEGER, "N"), {{1, {Int(1)}}, {2, {Int(2)}}}}},
                         2, {1, 2});
    std::vector<std::unique_ptr<Value>> unmatchedHere, unmatchedThere;
    ASSERT_TRUE(here->Join(there.get(), {Pair{0, 0}}, &unmatchedHere, &unmatchedThere));
    const int n = here->GetColumnNumber(1);
    // An empty set means no value at all, as opposed to one with empty text.
    EXPECT_EQ(CellTexts(*here, n, 1), std::set<std::string>{});
    EXPECT_EQ(CellTexts(*here, n, 2), std::set<std::string>{"i:2"});
    EXPECT_EQ(ByValue(unmatchedHere), (std::map<std::string, std::vector<uint64_t>>{{Canonical(c.hereOnly), {1}}}));
    EXPECT_EQ(ByValue(unmatchedThere), (std::map<std::string, std::vector<uint64_t>>{{Canonical(c.thereOnly), {1}}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinNearValuesTest,
                         ::testing::Values(NearCase{"texts differing in case", DataType::STRING, Text("abc"),
                                                    Text("ABC"), Text("XY")},
                                           NearCase{"zero and minus zero", DataType::DOUBLE, Real(0.0), Real(-0.0),
                                                    Real(1.5)}),
                         [](const ::testing::TestParamInfo<NearCase>& info) { return CaseName(info.param.label); });

// The keys stand in opposite rows, 7 and 8 here against 8 and 7 there, so row 1 receives 70 from
// the other set's row 2. Pairing rows by position would give 80.
TEST_F(JoinTest, EqualJoinValuesLeaveBothListsEmpty) {
    auto here = MakeSet("Here", {{Column(1, DataType::INTEGER, "K"), {{1, {Int(7)}}, {2, {Int(8)}}}}}, 2, {1, 2});
    auto there = MakeSet("There",
                         {{Column(1, DataType::INTEGER, "K"), {{1, {Int(8)}}, {2, {Int(7)}}}},
                          {Column(2, DataType::INTEGER, "V"), {{1, {Int(80)}}, {2, {Int(70)}}}}},
                         2, {1, 2});
    std::vector<std::unique_ptr<Value>> unmatchedHere, unmatchedThere;
    ASSERT_TRUE(here->Join(there.get(), {Pair{0, 0}}, &unmatchedHere, &unmatchedThere));
    EXPECT_TRUE(unmatchedHere.empty());
    EXPECT_TRUE(unmatchedThere.empty());
    EXPECT_EQ(CellTexts(*here, here->GetColumnNumber(1), 1), std::set<std::string>{"i:70"});
    EXPECT_EQ(CellTexts(*here, here->GetColumnNumber(1), 2), std::set<std::string>{"i:80"});
}

// ---- names of the columns brought over

struct NamesCase {
    std::string label;
    std::vector<std::string> here;   // the first is the join column
    std::vector<std::string> there;  // the first is the join column
    // One name for each column of the other set after its join column, in that set's order.
    std::vector<std::string> added;
};

// Fills names up to the length limit; another letter case gives a name that differs in its
// characters but still clashes.
std::string Long(size_t n, char c = 'n') { return std::string(n, c); }

class JoinNamesTest : public JoinPivotTest, public ::testing::WithParamInterface<NamesCase> {};

// Builds sets of one row whose first columns both hold 1, so the rows match. Column i over there
// holds i + 1, so every added column carries a value of its own and a mix-up between names and
// data would show.
TEST_P(JoinNamesTest, NewColumnsTakeNamesNoColumnHasYet) {
    const NamesCase& c = GetParam();
    std::vector<ColumnData> hereColumns, thereColumns;
    for (size_t i = 0; i < c.here.size(); ++i)
        hereColumns.push_back({Column(static_cast<uint32_t>(i + 1), DataType::INTEGER, c.here[i]), {{1, {Int(1)}}}});
    for (size_t i = 0; i < c.there.size(); ++i)
        thereColumns.push_back(
            {Column(static_cast<uint32_t>(i + 1), DataType::INTEGER, c.there[i]), {{1, {Int(static_cast<int64_t>(i + 1))}}}});
    auto here = MakeSet("Here", hereColumns, 1, {1});
    auto there = MakeSet("There", thereColumns, 1, {1});
    ASSERT_TRUE(here->Join(there.get(), {Pair{0, 0}}, nullptr, nullptr));

    std::vector<std::string> expected = c.here;
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(ColumnNames(*here), expected);
    // Every column, old and new, is found under its own number with its own values.
    for (size_t i = 1; i < c.there.size(); ++i) {
        // Added columns follow the ones already here: with two columns here, the other set's
        // column 1 lands at position 2 and must hold 2.
        const int number = here->GetColumnNumber(static_cast<uint16_t>(c.here.size() + i - 1));
        EXPECT_EQ(CellTexts(*here, number, 1), std::set<std::string>{"i:" + std::to_string(i + 1)}) << c.added[i - 1];
    }
}

// In the second case "price" clashes with "Price", and price_2, though free here, is a name the
// other set brings along, so the column becomes price_3 and price_2 keeps its name. Names end at
// 49 characters: a clashing name of 49 is cut to 47 to make room for "_2". If that result is taken
// too, the number goes up and the cut stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, JoinNamesTest,
    ::testing::Values(
        NamesCase{"free names are kept", {"Key", "A"}, {"Key", "B", "C"}, {"B", "C"}},
        NamesCase{"a clash in case takes the next free suffix", {"Key", "Price"}, {"Key", "price", "price_2"},
                  {"price_3", "price_2"}},
        NamesCase{"a clash with the join column here", {"Key"}, {"Id", "KEY"}, {"KEY_2"}},
        NamesCase{"suffixes already shown are passed over", {"Key", "N", "n_2", "N_3"}, {"Key", "n"}, {"n_4"}},
        NamesCase{"a long name is cut before the suffix", {"Key", Long(49)}, {"Key", Long(49, 'N')},
                  {Long(47, 'N') + "_2"}},
        NamesCase{"a cut name that clashes again counts on", {"Key", Long(48), Long(47) + "_2"},
                  {"Key", Long(48)}, {Long(47) + "_3"}}),
    [](const ::testing::TestParamInfo<NamesCase>& info) { return CaseName(info.param.label); });

// ---- refused joins

struct RefusedCase {
    std::string label;
    std::vector<Pair> pairs;
};

class JoinRefusedTest : public JoinPivotTest, public ::testing::WithParamInterface<RefusedCase> {};

// Both sets have two columns, so position 2 is the first one past the end. The last case starts
// with a valid pair and fails on DOUBLE against STRING in the second, so every pair has to be
// checked before the first column is added.
TEST_P(JoinRefusedTest, ChangesNothing) {
    auto here = MakeSet("Here",
                        {{Column(1, DataType::INTEGER, "K"), {{1, {Int(1)}}}},
                         {Column(2, DataType::DOUBLE, "D"), {{1, {Real(1)}}}}},
                        1, {1});
    auto there = MakeSet("There",
                         {{Column(1, DataType::INTEGER, "K"), {{1, {Int(1)}}}},
                          {Column(2, DataType::STRING, "S"), {{1, {Text("x")}}}}},
                         1, {1});
    EXPECT_FALSE(here->Join(there.get(), GetParam().pairs, nullptr, nullptr));
    // Neither "S" nor any part of it may show up, and the set must not be marked as changed.
    EXPECT_EQ(ColumnNames(*here), (std::vector<std::string>{"K", "D"}));
    EXPECT_FALSE(here->Changed());
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinRefusedTest,
                         ::testing::Values(RefusedCase{"no pair", {}},
                                           RefusedCase{"INTEGER with DOUBLE", {Pair{1, 0}}},
                                           RefusedCase{"position here past the end", {Pair{2, 0}}},
                                           RefusedCase{"position there past the end", {Pair{0, 2}}},
                                           RefusedCase{"a bad second pair", {Pair{0, 0}, Pair{1, 1}}}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return CaseName(info.param.label);
                         });

// Both pairs agree in row 1 (1 with 1, 2 with 2), and still V arrives without a value. The call
// succeeds, and the list of unmatched values stays empty, so neither tells the caller that nothing
// was filled.
TEST_F(JoinTest, TwoPairsAddTheColumnsButFillNothing) {
    auto here = MakeSet("Here",
                        {{Column(1, DataType::INTEGER, "K"), {{1, {Int(1)}}}},
                         {Column(2, DataType::INTEGER, "L"), {{1, {Int(2)}}}}},
                        1, {1});
    auto there = MakeSet("There",
                         {{Column(1, DataType::INTEGER, "K"), {{1, {Int(1)}}}},
                          {Column(2, DataType::INTEGER, "L"), {{1, {Int(2)}}}},
                          {Column(3, DataType::INTEGER, "V"), {{1, {Int(3)}}}}},
                         1, {1});
    std::vector<std::unique_ptr<Value>> unmatchedHere;
    ASSERT_TRUE(here->Join(there.get(), {Pair{0, 0}, Pair{1, 1}}, &unmatchedHere, nullptr));
    EXPECT_EQ(ColumnNames(*here), (std::vector<std::string>{"K", "L", "V"}));
    EXPECT_FALSE(here->ColumnHasValues(here->GetColumnNumber(2)));
    EXPECT_TRUE(unmatchedHere.empty());
}

// The set is read and extended by the same call. Its columns have to be taken as they were at the
// start, or the new V_2 would be brought over in turn; row 2 finds itself by key 2 and copies its
// own "b".
TEST_F(JoinTest, ASetJoinedWithItselfGainsItsColumnsOnce) {
    auto set = MakeSet("Self",
                       {{Column(1, DataType::INTEGER, "K"), {{1, {Int(1)}}, {2, {Int(2)}}}},
                        {Column(2, DataType::STRING, "V"), {{1, {Text("a")}}, {2, {Text("b")}}}}},
                       2, {1, 2});
    ASSERT_TRUE(set->Join(set.get(), {Pair{0, 0}}, nullptr, nullptr));
    EXPECT_EQ(ColumnNames(*set), (std::vector<std::string>{"K", "V", "V_2"}));
    EXPECT_EQ(CellTexts(*set, set->GetColumnNumber(2), 2), std::set<std::string>{"s:b"});
}

}  // namespace

}  // namespace
}  // namespace DBResultSetJoinTestFile
