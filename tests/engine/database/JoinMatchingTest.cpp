// The join's matching sorts only the values left unmatched where that answers as sorting
// them all does: both orders must give the same matches, in the same order, and the same
// unmatched lists, in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/database/JoinMatching.h"
#include "support/CaseName.h"

namespace JoinMatchingTestFile {
namespace {

using Database::JoinMatch;
using Database::JoinValueOrder;
using Database::MatchJoinValues;

namespace {

// A value and the rows it stands on. The rows are put into the value itself only by Made.
struct Cell {
    Value value;
    std::vector<uint64_t> rows;
};

Cell Int(int64_t n, std::vector<uint64_t> rows) { return {Value::FromInt64(n, DataType::INTEGER), std::move(rows)}; }
Cell Text(const std::string& s, std::vector<uint64_t> rows) {
    return {Value::FromText(s, DataType::STRING), std::move(rows)};
}
Cell Real(double x, std::vector<uint64_t> rows) { return {Value::FromDouble(x, DataType::DOUBLE), std::move(rows)}; }
Cell Null(DataType type, std::vector<uint64_t> rows) {
    // The payload is 0, as in Int(0), so only the null flag tells the two apart. The "nulls" case
    // puts both on one side to check that.
    Value v = Value::FromInt64(0, type);
    v.SetNull(true);
    return {v, std::move(rows)};
}

struct MatchCase {
    const char* label;
    std::vector<Cell> here, there;
};

// Builds new values on each call. The matching takes its lists by pointer and may empty them, so
// each order has to start from its own copies.
std::vector<std::unique_ptr<Value>> Made(const std::vector<Cell>& cells) {
    std::vector<std::unique_ptr<Value>> out;
    for (const Cell& c : cells) {
        auto v = std::make_unique<Value>(c.value);
        v->MutableKeys() = c.rows;
        // The reference count is set to the number of rows, so that the two agree in each value
        // handed to the matching.
        v->SetRefCount(static_cast<uint32_t>(c.rows.size()));
        out.push_back(std::move(v));
    }
    return out;
}

// Everything an answer hands on, in order: type, null flag, payload or text, op and rows.
std::string Print(const Value& v) {
    // The payload is printed as bits because a comparison of doubles would hide differences: 0.0
    // equals -0.0 and NaN equals nothing, yet as bits each can be told from the others.
    std::string s = std::to_string(static_cast<int>(v.Type())) + (v.IsNull() ? "n" : "") + ":" +
                    (v.Type() == DataType::STRING ? v.Text() : std::to_string(v.PayloadBits())) + " op" +
                    std::to_string(static_cast<int>(v.Op())) + " rows";
    for (uint64_t k : v.Keys()) s += " " + std::to_string(k);
    return s;
}

// Kept as lists of text, so that comparing two answers also compares the order of their entries.
struct Answer {
    std::vector<std::string> matches, unmatchedHere, unmatchedThere;
};

Answer Matched(const MatchCase& c, JoinValueOrder order) {
    std::vector<std::unique_ptr<Value>> here = Made(c.here), there = Made(c.there), unmatchedHere, unmatchedThere;
    const std::vector<JoinMatch> found = MatchJoinValues(&here, &there, &unmatchedHere, &unmatchedThere, order);
    Answer a;
    for (const JoinMatch& m : found) {
        // EXPECT does not stop the function, so the next line skips an index out of range or an
        // emptied slot instead of reading through it.
        EXPECT_LT(m.here, here.size());
        if (m.here >= here.size() || !here[m.here]) continue;
        // Matched values are read from here after the call, at the index given by the match; the
        // unmatched ones come from the two output lists.
        a.matches.push_back(std::to_string(m.partner) + " <- " + Print(*here[m.here]));
    }
    for (const auto& v : unmatchedHere) a.unmatchedHere.push_back(Print(*v));
    for (const auto& v : unmatchedThere) a.unmatchedThere.push_back(Print(*v));
    return a;
}

std::vector<Cell> ShuffledInts(uint32_t count, int64_t first, uint32_t seed) {
    std::vector<int64_t> numbers(count);
    // Steps of 3 keep the numbers distinct and let two lists overlap in part: 400 from -300 end at
    // 897 and 400 from 0 end at 1197, so they share the 300 numbers from 0 to 897 and each side
    // has 100 left over.
    for (uint32_t i = 0; i < count; ++i) numbers[i] = first + static_cast<int64_t>(i) * 3;
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(seed));
    std::vector<Cell> out;
    // Two rows per value, i + 1 and i + 5000, with no row shared between values for the counts
    // used here.
    for (uint32_t i = 0; i < count; ++i) out.push_back(Int(numbers[i], {i + 1, i + 5000}));
    return out;
}

// Enough values that the sort of them all moves equal ones around: which of several equal
// values takes a partner, and where zeros of both signs and NaN stand, follow that sort.
MatchCase ManyEqual(const char* label, bool reals) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Cell> here, there;
    std::mt19937 random(7);
    for (uint64_t i = 1; i <= 120; ++i) {
        // For reals, about a quarter each are 0.0, -0.0, NaN and the distinct number i. For texts,
        // about half are "x", a quarter "y", and the rest "k" with their own number.
        const uint32_t pick = random() % 4;
        if (reals) {
            here.push_back(Real(pick == 0 ? 0.0 : pick == 1 ? -0.0 : pick == 2 ? nan : static_cast<double>(i), {i}));
        } else {
            here.push_back(Text(pick < 2 ? "x" : pick == 2 ? "y" : "k" + std::to_string(i), {i}));
        }
    }
    // Rows there are 1001 to 1030. The texts are only "x" and "y", so the "k" texts have no
    // partner; of the reals every third is NaN, and the others can meet an equal number here.
    for (uint64_t i = 1; i <= 30; ++i)
        there.push_back(reals ? Real(i % 3 == 0 ? nan : static_cast<double>(i), {1000 + i})
                              : Text(i % 2 ? "x" : "y", {1000 + i}));
    return {label, std::move(here), std::move(there)};
}

// No two the same, yet sorting as equals: both zeros and NaN of distinct payloads.
MatchCase DistinctButTied() {
    std::vector<Cell> here, there;
    std::vector<double> numbers;
    // The text passed to std::nan selects the payload, so these NaN differ in their bits although
    // none of them orders before another.
    for (int i = 1; i <= 40; ++i) numbers.push_back(std::nan(std::to_string(i).c_str()));
    for (int i = 1; i <= 60; ++i) numbers.push_back(i * 1.5);
    numbers.push_back(0.0);
    numbers.push_back(-0.0);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(11));
    for (uint64_t i = 0; i < numbers.size(); ++i) here.push_back(Real(numbers[i], {i + 1}));
    // Partners exist for i = 1, 5, ..., 57 only, 15 of the 60 reals. Both zeros and all 40 NaN
    // have none, so the tied values are the ones left to be sorted as unmatched.
    for (int i = 1; i <= 60; i += 4) there.push_back(Real(i * 1.5, {static_cast<uint64_t>(500 + i)}));
    return {"distinct NaN and both zeros", std::move(here), std::move(there)};
}

// These cases are only compared between the two orders. What the right partners and lists are is
// pinned by PartnersAndListsOfAKnownCase, so a new rule of the matching needs a check there too.
std::vector<MatchCase> Cases() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {
        {"empty both", {}, {}},
        ManyEqual("many equal texts", false),
        ManyEqual("many zeros and NaN", true),
        DistinctButTied(),
        {"empty here", {}, {Int(1, {1}), Int(2, {2})}},
        {"empty there", {Int(3, {1}), Int(-3, {2})}, {}},
        {"distinct integers shuffled", ShuffledInts(400, -300, 1), ShuffledInts(400, 0, 2)},
        {"texts differing only in case",
         {Text("abc", {1}), Text("XY", {2}), Text("Abc", {3}), Text("b", {4})},
         {Text("ABC", {7}), Text("Abc", {5}), Text("XY", {9, 6}), Text("xy", {8})}},
        {"repeated values here", {Text("x", {4}), Text("y", {1}), Text("x", {2}), Text("x", {3})},
         {Text("x", {10}), Text("x", {11}), Text("z", {12})}},
        {"repeated values there", {Int(5, {1}), Int(6, {2})}, {Int(5, {3}), Int(5, {1}), Int(6, {9, 8})}},
        {"rows of several values", {Int(1, {1, 2}), Int(2, {2, 3}), Int(3, {1})}, {Int(2, {5}), Int(3, {6, 4})}},
        {"zero and minus zero", {Real(0.0, {1}), Real(-0.0, {2}), Real(2.5, {3})},
         {Real(-0.0, {4}), Real(7, {5}), Real(2.5, {6})}},
        {"NaN on both sides", {Real(nan, {1}), Real(1.5, {2}), Real(nan, {3})}, {Real(nan, {4}), Real(1.5, {5})}},
        {"reals without zero", {Real(-1.5, {1}), Real(1e300, {2}), Real(0.25, {3}), Real(-1e-300, {4})},
         {Real(0.25, {8}), Real(-1.5, {7})}},
        {"nulls", {Null(DataType::INTEGER, {1}), Int(0, {2}), Int(9, {3})}, {Null(DataType::INTEGER, {4}), Int(9, {5})}},
        {"booleans", {{Value::FromBool(true), {1}}, {Value::FromBool(false), {2}}}, {{Value::FromBool(false), {3}}}},
        {"dates", {{Value::FromInt64(-86400000, DataType::DATETIME), {1}}, {Value::FromInt64(5, DataType::DATETIME), {2}}},
         {{Value::FromInt64(5, DataType::DATETIME), {3}}}},
        {"types differ", {Int(4, {1}), Int(5, {2})}, {{Value::FromInt64(4, DataType::CURRENCY), {3}}, Int(5, {4})}},
    };
}

class JoinMatchingOrders : public ::testing::TestWithParam<MatchCase> {};

}  // namespace

TEST_P(JoinMatchingOrders, SortingTheUnmatchedAnswersAsSortingAll) {
    // Sorting everything is the reference. Each call makes its own values, so the first cannot
    // disturb the second.
    const Answer all = Matched(GetParam(), JoinValueOrder::SortAll);
    const Answer unmatched = Matched(GetParam(), JoinValueOrder::SortUnmatched);
    EXPECT_EQ(unmatched.matches, all.matches);
    EXPECT_EQ(unmatched.unmatchedHere, all.unmatchedHere);
    EXPECT_EQ(unmatched.unmatchedThere, all.unmatchedThere);
}

// Test names may hold only letters, digits and underscores, while the labels contain spaces;
// CaseName stands between the two.
INSTANTIATE_TEST_SUITE_P(Cases, JoinMatchingOrders, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MatchCase>& info) { return CaseName(info.param.label); });

TEST(JoinMatching, PartnersAndListsOfAKnownCase) {
    // Here 10, 20, 30; there 20 on rows 7 and 3, 40, 10: the lowest row there is the partner.
    MatchCase c{"known",
                {Int(30, {4}), Int(10, {1}), Int(20, {2, 3})},
                {Int(20, {7, 3}), Int(40, {5}), Int(10, {6})}};
    // The expected answer is the same for both orders, so it is checked in full for each.
    for (JoinValueOrder order : {JoinValueOrder::SortAll, JoinValueOrder::SortUnmatched}) {
        std::vector<std::unique_ptr<Value>> here = Made(c.here), there = Made(c.there), unmatchedHere, unmatchedThere;
        const std::vector<JoinMatch> found = MatchJoinValues(&here, &there, &unmatchedHere, &unmatchedThere, order);
        ASSERT_EQ(found.size(), 2u);
        // The value 20 stands there on rows 7 and 3, listed in that order; the partner is 3, the
        // lowest, not the first listed. Its match also comes before that of 10, although 10 stands
        // earlier here.
        EXPECT_EQ(found[0].partner, 3u);
        EXPECT_EQ(here[found[0].here]->ToInt64(), 20);
        EXPECT_EQ(found[1].partner, 6u);
        EXPECT_EQ(here[found[1].here]->ToInt64(), 10);
        ASSERT_EQ(unmatchedHere.size(), 1u);
        EXPECT_EQ(unmatchedHere[0]->ToInt64(), 30);
        ASSERT_EQ(unmatchedThere.size(), 1u);
        EXPECT_EQ(unmatchedThere[0]->ToInt64(), 40);
    }
}

TEST(JoinMatching, UnmatchedHereComeOutAscending) {
    std::vector<Cell> hereCells = ShuffledInts(300, 1, 3);
    std::vector<Cell> thereCells = {Int(4, {1}), Int(10, {2})};
    std::vector<std::unique_ptr<Value>> here = Made(hereCells), there = Made(thereCells), unmatchedHere;
    // Null for the last list: a caller that does not need the unmatched values there can leave it
    // out.
    MatchJoinValues(&here, &there, &unmatchedHere, nullptr, JoinValueOrder::SortUnmatched);
    // The 300 values are 1, 4, 7, ..., 898. Both 4 and 10 are among them and find partners, which
    // leaves 298.
    ASSERT_EQ(unmatchedHere.size(), 298u);
    for (size_t i = 1; i < unmatchedHere.size(); ++i)
        EXPECT_LT(unmatchedHere[i - 1]->ToInt64(), unmatchedHere[i]->ToInt64()) << i;
}

}  // namespace
}  // namespace JoinMatchingTestFile
