// A floating column holding NaN beside numbers: every filter answers what the comparison
// of each stored number (and NaN) with the operand answers, a NaN matching only "not
// equal"; and a column whose values block holds a NaN before numbers, as older pods may,
// is reported by its check and repaired with every row still found by its value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "TagColumnSupport.h"
#include "engine/storage/StructuredBlock.h"
#include "engine/storage/ValuesBlockManager.h"

namespace TagColumnNaNTestFile {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Value Number(DataType type, double x) {
    if (type == DataType::FLOAT) return Value::FromFloat(static_cast<float>(x));
    return Value::FromDouble(x, type);
}

// Row k + 1 holds cells[k], added in this order: NaNs first, between and last.
const std::vector<double>& Cells() {
    static const std::vector<double> cells = {kNaN, 2.5, -1, kNaN, 0.0, -0.0, kInf, 2.5, -kInf, 7, kNaN, 1e9, -3.25};
    return cells;
}

void AddRows(TagColumn& column, DataType type) {
    for (size_t k = 0; k < Cells().size(); ++k) {
        Value v = Number(type, Cells()[k]);
        v.MutableKeys() = {k + 1};
        v.SetRefCount(1);
        ASSERT_TRUE(column.AddValue(&v, false, true)) << k;
    }
}

std::vector<uint64_t> Matching(TagColumn& column, DataType type, CompareOp op, double operand, bool negate) {
    Value condition = Number(type, operand);
    condition.SetOp(op);
    condition.SetNegate(negate);
    std::vector<uint64_t> keys;
    column.FindKeysByCondition(&keys, &condition, false, nullptr);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// What users saw: each stored number compared with the operand as numbers compare.
std::vector<uint64_t> Expected(DataType type, CompareOp op, double operand, bool negate) {
    const double p = Number(type, operand).ToDouble();
    std::vector<uint64_t> keys;
    for (size_t k = 0; k < Cells().size(); ++k) {
        const double x = Number(type, Cells()[k]).ToDouble();
        bool match = false;
        switch (op) {
            case CompareOp::Equals:
            case CompareOp::EqualsCaseSensitive: match = x == p; break;
            case CompareOp::NotEquals: match = !(x == p); break;
            case CompareOp::GreaterThan: match = x > p; break;
            case CompareOp::GreaterEqual: match = x >= p; break;
            case CompareOp::LessThan: match = x < p; break;
            case CompareOp::LessEqual: match = x <= p; break;
            default: break;
        }
        if (match != negate) keys.push_back(k + 1);
    }
    return keys;
}

class NaNColumnFilter : public ::testing::TestWithParam<DataType> {};

TEST_P(NaNColumnFilter, EveryOperatorAnswersAsNumbersCompare) {
    const DataType type = GetParam();
    TagColumn column(ColumnIdOf(type, 3), "N", 1);  // one chain: every value meets the others
    AddRows(column, type);
    std::string text;
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;
    const CompareOp ops[] = {CompareOp::Equals,      CompareOp::EqualsCaseSensitive, CompareOp::NotEquals,
                             CompareOp::GreaterThan, CompareOp::GreaterEqual,        CompareOp::LessThan,
                             CompareOp::LessEqual};
    const double operands[] = {2.5, 1.75, 0.0, -0.0, kInf, -kInf, -3.25, kNaN};
    for (CompareOp op : ops) {
        for (double operand : operands) {
            for (bool negate : {false, true}) {
                EXPECT_EQ(Matching(column, type, op, operand, negate), Expected(type, op, operand, negate))
                    << "op " << static_cast<int>(op) << " operand " << operand << (negate ? " negated" : "");
            }
        }
    }
    // "= NaN" finds no row and "!= NaN" every row, NaN rows included.
    EXPECT_TRUE(Matching(column, type, CompareOp::Equals, kNaN, false).empty());
    EXPECT_EQ(Matching(column, type, CompareOp::NotEquals, kNaN, false).size(), Cells().size());
}

INSTANTIATE_TEST_SUITE_P(Types, NaNColumnFilter,
                         ::testing::Values(DataType::DOUBLE, DataType::LATITUDE, DataType::FLOAT),
                         [](const ::testing::TestParamInfo<DataType>& info) { return DataTypeName(info.param); });

// The column's values block rewritten as older code left it: the NaNs first.
TEST(NaNColumnRepair, NaNsBeforeNumbersAreFoundAndSortedWithEveryRowKept) {
    const DataType type = DataType::DOUBLE;
    TagColumn column(ColumnIdOf(type, 4), "N", 1);
    AddRows(column, type);
    std::vector<Vorlet::StructuredBlock*> blocks = column.Values()->Values()->PlacedBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    uint8_t* data = blocks[0]->data;
    const uint16_t count = [&] {
        uint16_t n;
        std::memcpy(&n, data + Vorlet::StructuredBlockHeader::kCountOffset, 2);
        return n;
    }();
    const size_t entrySize = 16;
    uint8_t* entries = data + Vorlet::kEntryAreaOffset;
    std::vector<uint8_t> nans, numbers;
    for (uint16_t i = 0; i < count; ++i) {
        double x;
        std::memcpy(&x, entries + i * entrySize + 8, 8);
        std::vector<uint8_t>& to = std::isnan(x) ? nans : numbers;
        to.insert(to.end(), entries + i * entrySize, entries + (i + 1) * entrySize);
    }
    ASSERT_EQ(nans.size(), 3 * entrySize);
    std::memcpy(entries, nans.data(), nans.size());
    std::memcpy(entries + nans.size(), numbers.data(), numbers.size());

    std::string text;
    EXPECT_FALSE(ColumnChecks(column, &text));
    EXPECT_NE(text.find("out of order"), std::string::npos) << text;
    ColumnChecks(column, &text, true);
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;

    // Every row found through its value; the links still name the entries they named.
    for (size_t k = 0; k < Cells().size(); ++k) {
        if (std::isnan(Cells()[k])) continue;
        const std::vector<uint64_t> rows = Matching(column, type, CompareOp::Equals, Cells()[k], false);
        EXPECT_EQ(rows, Expected(type, CompareOp::Equals, Cells()[k], false)) << Cells()[k];
    }
    EXPECT_EQ(Matching(column, type, CompareOp::NotEquals, kNaN, false).size(), Cells().size());
    EXPECT_EQ(Matching(column, type, CompareOp::GreaterThan, -kInf, false), Expected(type, CompareOp::GreaterThan, -kInf, false));
    // A number added again goes to the rows of its entry: none is stored twice.
    Value again = Number(type, 7);
    again.MutableKeys() = {100};
    again.SetRefCount(1);
    ASSERT_TRUE(column.AddValue(&again, false, true));
    EXPECT_EQ(Matching(column, type, CompareOp::Equals, 7, false), (std::vector<uint64_t>{10, 100}));
    EXPECT_EQ(StoredRefs(column, Number(type, 7)), 2u);
    EXPECT_TRUE(ColumnChecks(column, &text)) << text;
}

}  // namespace
}  // namespace TagColumnNaNTestFile
