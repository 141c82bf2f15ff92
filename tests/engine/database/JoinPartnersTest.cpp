// The values a join brings over, read through the partner rows' links, must be the values
// the read of every value with its rows gives: same values, same order, same rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/JoinPartners.h"
#include "support/CaseName.h"

namespace JoinPartnersTestFile {
namespace {

using Database::PartnerRead;
using Database::PartnerRows;
using Database::PartnerValues;

namespace {

// One cell of the column there. A row with several values appears in several of these.
struct Cell {
    uint64_t row;
    Value value;
};

struct PartnerCase {
    const char* label;
    DataType type;
    std::vector<Cell> cells;  // the column there
    // Handed to the column as it is; the cells have to fit it, so a case that lists a row twice
    // sets it to true.
    bool multiValued;
    // Each match: its partner row there and the rows here.
    std::vector<std::pair<uint64_t, std::vector<uint64_t>>> matches;
};

std::string Print(const Value& v) {
    // Prints the reference count and the locator besides the payload and the rows, so the two
    // reads must agree on these as well.
    std::string s = std::to_string(static_cast<int>(v.Type())) + (v.IsNull() ? "n" : "") + ":" +
                    (v.Type() == DataType::STRING ? v.Text() : std::to_string(v.PayloadBits())) + " op" +
                    std::to_string(static_cast<int>(v.Op())) + " refs" + std::to_string(v.RefCount()) + " at" +
                    std::to_string(v.Locator()) + " rows";
    for (uint64_t k : v.Keys()) s += " " + std::to_string(k);
    return s;
}

std::vector<std::string> Read(const PartnerCase& c, PartnerRead read) {
    // The type goes into the upper 32 bits of the first argument. It is widened to 64 bits before
    // the shift, since shifting a 32-bit number by 32 is undefined.
    TagColumn column((uint64_t{static_cast<uint8_t>(c.type)} << 32) | 4, "There", 3);
    for (const Cell& cell : c.cells) {
        // A copy, because the case is const and the row key and reference count are set on the
        // value before it is added.
        Value v = cell.value;
        v.MutableKeys() = {cell.row};
        v.SetRefCount(1);
        EXPECT_TRUE(column.AddValue(&v, false, true)) << cell.row;
    }
    column.SetMultiValued(c.multiValued);
    std::vector<PartnerRows> matches;
    std::vector<uint64_t> partners;
    // Bound by reference, so that &rows points into the case itself. A copy would end with each
    // pass and leave the pointers in matches dangling.
    for (const auto& [partner, rows] : c.matches) {
        matches.push_back({partner, &rows});
        partners.push_back(partner);
    }
    std::sort(partners.begin(), partners.end());
    // std::unique drops only neighbours, hence the sort before it. Matches with partners 4, 9, 4,
    // 4 give the partner list 4, 9, while matches keeps all four in their own order.
    partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
    std::vector<std::string> out;
    for (const std::unique_ptr<Value>& v : PartnerValues(&column, partners, matches, read)) out.push_back(Print(*v));
    return out;
}

std::vector<Cell> Ints(uint64_t rows, int64_t distinct) {
    std::vector<Cell> out;
    // Multiplying by 7919 scatters the values over the rows. With distinct = 1000000 the 3000 rows
    // get different values; with 7 they share the values 0 to 6.
    for (uint64_t r = 1; r <= rows; ++r)
        out.push_back({r, Value::FromInt64(static_cast<int64_t>(r * 7919) % distinct, DataType::INTEGER)});
    return out;
}

// Partners every step-th row from first, each giving its value to two rows here.
std::vector<std::pair<uint64_t, std::vector<uint64_t>>> Every(uint64_t first, uint64_t last, uint64_t step) {
    std::vector<std::pair<uint64_t, std::vector<uint64_t>>> out;
    for (uint64_t r = first; r <= last; r += step) out.push_back({r, {r + 100000, r + 200000}});
    // Reversed, so that the matches do not arrive in the ascending order in which the partner rows
    // are listed.
    std::reverse(out.begin(), out.end());
    return out;
}

// The cases vary how many partners there are, whether values repeat, and what a partner row holds.
// In "rows without a value" the column ends at row 50 and the partners run from 40 to 90, so only
// 11 of the 51 matches bring a value.
std::vector<PartnerCase> Cases() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Value null = Value::FromInt64(0, DataType::INTEGER);
    null.SetNull(true);
    return {
        {"no partners", DataType::INTEGER, Ints(10, 100), false, {}},
        {"every row distinct", DataType::INTEGER, Ints(3000, 1000000), false, Every(1, 3000, 1)},
        {"few partners of many rows", DataType::INTEGER, Ints(3000, 1000000), false, Every(5, 3000, 97)},
        {"repeated values", DataType::INTEGER, Ints(2000, 7), false, Every(1, 2000, 3)},
        {"rows without a value", DataType::INTEGER, Ints(50, 1000), false, Every(40, 90, 1)},
        {"one partner for several matches", DataType::INTEGER, Ints(20, 1000), false,
         {{4, {1}}, {9, {2, 3}}, {4, {5}}, {4, {6, 7}}}},
        {"texts differing only in case", DataType::STRING,
         {{1, Value::FromText("abc", DataType::STRING)},
          {2, Value::FromText("ABC", DataType::STRING)},
          {3, Value::FromText("Abc", DataType::STRING)},
          {4, Value::FromText("xy", DataType::STRING)}},
         false, {{3, {10}}, {1, {11}}, {2, {12}}, {4, {13}}}},
        {"reals with NaN and zeros", DataType::DOUBLE,
         {{1, Value::FromDouble(0.0, DataType::DOUBLE)},
          {2, Value::FromDouble(-0.0, DataType::DOUBLE)},
          {3, Value::FromDouble(nan, DataType::DOUBLE)},
          {4, Value::FromDouble(nan, DataType::DOUBLE)},
          {5, Value::FromDouble(2.5, DataType::DOUBLE)}},
         false, {{4, {20}}, {3, {21}}, {2, {22}}, {1, {23}}, {5, {24}}}},
        {"null cells", DataType::INTEGER, {{1, null}, {2, Value::FromInt64(5, DataType::INTEGER)}, {3, null}}, false,
         {{3, {30}}, {1, {31}}, {2, {32}}}},
        {"multi-valued rows", DataType::INTEGER,
         {{1, Value::FromInt64(8, DataType::INTEGER)},
          {1, Value::FromInt64(3, DataType::INTEGER)},
          {2, Value::FromInt64(8, DataType::INTEGER)}},
         true, {{1, {40}}, {2, {41}}}},
    };
}

class JoinPartnerReads : public ::testing::TestWithParam<PartnerCase> {};

}  // namespace

TEST_P(JoinPartnerReads, LinksOfThePartnersGiveWhatEveryValueGives) {
    // Reading every value with its rows is the reference for the read through the links. Each call
    // builds its own column.
    const std::vector<std::string> all = Read(GetParam(), PartnerRead::ValuesWithRows);
    EXPECT_EQ(Read(GetParam(), PartnerRead::PartnerLinks), all);
    // Every match whose partner row holds a value got one.
    size_t held = 0;
    for (const auto& [partner, rows] : GetParam().matches) {
        // A null cell counts as a value here, so "null cells" expects three results.
        const bool hasValue = std::any_of(GetParam().cells.begin(), GetParam().cells.end(),
                                          [&](const Cell& c) { return c.row == partner; });
        if (hasValue) ++held;
    }
    // One result per match, not per partner or per distinct value: four matches on partners 4 and
    // 9 give four values, and a partner row holding both 8 and 3 still gives one.
    EXPECT_EQ(all.size(), held);
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinPartnerReads, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PartnerCase>& info) { return CaseName(info.param.label); });

}  // namespace
}  // namespace JoinPartnersTestFile
