// Minimum and maximum over a whole column read each values block's least and greatest
// entries; they must answer exactly what a visit of every stored entry answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "TagColumnSupport.h"
#include "engine/platform/Status.h"
#include "engine/storage/ValuesBlockManager.h"
#include "engine/values/NumberAggregate.h"
#include "support/CaseData.h"

namespace TagColumnAggregateTestFile {
namespace {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Cell {
    double number;  // the value (integers as whole numbers)
    std::vector<uint64_t> keys;
};

struct ExtremeCase {
    const char* name;
    DataType type;
    uint16_t sizeClass;  // 1: one chain, so every value meets the others in a block
    CaseData<std::vector<Cell>> cells;
    std::vector<uint64_t> deletedKeys;
};

Value NumberOf(DataType type, double x) {
    if (type == DataType::FLOAT) return Value::FromFloat(static_cast<float>(x));
    if (type == DataType::INTEGER || type == DataType::CURRENCY) return Value::FromInt64(static_cast<int64_t>(x), type);
    return Value::FromDouble(x, type);
}

// The answer of a visit of every stored entry, as the whole-column scan gave it.
uint32_t ScanAnswer(TagColumn& column, int formula, Value* out) {
    if (column.Values()->ValueCount() == 0) return 0;
    NumberAggregate aggregate(static_cast<AggregateFormula>(formula), column.ValueType());
    uint64_t visited = 0;
    column.Values()->Values()->VisitNumbers([&](uint64_t, uint32_t references, const uint8_t* payload) {
        aggregate.TakeStored(payload, references);
        ++visited;
    });
    aggregate.Finish(out);
    return static_cast<uint32_t>(visited);
}

// Same value: type, null flag and every payload bit (so -0.0 is not +0.0).
void ExpectSame(const Value& a, const Value& b, const std::string& what) {
    EXPECT_EQ(a.Type(), b.Type()) << what;
    EXPECT_EQ(a.IsNull(), b.IsNull()) << what;
    EXPECT_EQ(a.PayloadBits(), b.PayloadBits()) << what << ": " << a.ToDouble() << " vs " << b.ToDouble();
}

std::vector<Cell> RandomCells(uint32_t count, uint32_t seed, bool withNaN, int64_t spread) {
    std::mt19937_64 random(seed);
    std::vector<Cell> cells;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t n = static_cast<int64_t>(random() % static_cast<uint64_t>(2 * spread + 1)) - spread;
        double x = static_cast<double>(n);
        if (withNaN && random() % 50 == 0) x = kNaN;
        // Repeated values, and some cells of several values.
        cells.push_back({x, {1 + i % (count / 2 + 1)}});
    }
    return cells;
}

// Each case's cells are made when its test runs.
using Cells = std::vector<Cell>;
std::vector<ExtremeCase> Cases() {
    return {
        {"EmptyColumn", DataType::INTEGER, 7, {}, {}},
        {"OneValue", DataType::CURRENCY, 7, [] { return Cells{{-250, {1, 2}}}; }, {}},
        {"IntegersAtTheirLimits", DataType::INTEGER, 1,
         [] {
             const double low = static_cast<double>(std::numeric_limits<int64_t>::min());
             return Cells{{0, {1}}, {low, {2}}, {9.2e18, {3}}, {-1, {4}}, {1, {5}}, {low, {6}}};
         },
         {}},
        {"RepeatedIntegersInOneChain", DataType::INTEGER, 1, [] { return RandomCells(3000, 1, false, 400); }, {}},
        {"ManyIntegersOverManyChains", DataType::INTEGER, 7, [] { return RandomCells(20000, 2, false, 1000000); }, {}},
        {"CurrencyAmounts", DataType::CURRENCY, 5, [] { return RandomCells(5000, 3, false, 5000000); }, {}},
        {"SignedZerosAndInfinities", DataType::DOUBLE, 1,
         [] { return Cells{{-0.0, {1}}, {0.0, {2}}, {kInf, {3}}, {-kInf, {4}}, {2.5, {5}}}; },
         {}},
        {"PositiveZeroFirst", DataType::DOUBLE, 7, [] { return Cells{{0.0, {1}}, {-0.0, {2}}, {1e-300, {3}}}; }, {}},
        // A NaN stored among numbers leaves the next ones out of order: here the greatest,
        // 2, is stored before the NaN and 1 ends the block.
        {"NaNBreaksTheBlockOrder", DataType::DOUBLE, 1,
         [] { return Cells{{1, {1}}, {kNaN, {2}}, {0, {3}}, {0.5, {4}}, {2, {5}}}; }, {}},
        {"NaNFirstAndLast", DataType::LATITUDE, 1,
         [] { return Cells{{kNaN, {1}}, {-3, {2}}, {7, {3}}, {kNaN, {4}}, {-8, {5}}}; }, {}},
        {"OnlyNaN", DataType::DOUBLE, 1, [] { return Cells{{kNaN, {1}}, {kNaN, {2}}}; }, {}},
        {"FloatsWithNaN", DataType::FLOAT, 1,
         [] { return Cells{{3.5, {1}}, {kNaN, {2}}, {-1.25, {3}}, {9, {4}}, {kNaN, {5}}, {-7, {6}}}; },
         {}},
        {"ManyDoublesWithNaN", DataType::DOUBLE, 1, [] { return RandomCells(4000, 4, true, 100000); }, {}},
        {"ManyFloatsWithNaNOverChains", DataType::FLOAT, 7, [] { return RandomCells(4000, 5, true, 100000); }, {}},
        {"ExtremesDeleted", DataType::INTEGER, 1,
         [] { return Cells{{5, {1}}, {-40, {2}}, {90, {3}}, {7, {4}}, {-40, {5}}}; }, {2, 3, 5}},
        {"EveryRowDeleted", DataType::DOUBLE, 7, [] { return Cells{{1.5, {1}}, {-2.5, {2}}}; }, {1, 2}},
        {"MultiValuedCells", DataType::DOUBLE, 1,
         [] { return Cells{{4, {1}}, {-6, {1}}, {11, {1}}, {0.25, {2}}, {-6, {2, 3}}}; }, {}},
    };
}

class WholeColumnExtremes : public ::testing::TestWithParam<ExtremeCase> {};

}  // namespace

TEST_P(WholeColumnExtremes, AnswerAsTheScanOfEveryEntry) {
    const ExtremeCase& c = GetParam();
    const std::vector<Cell> cells = c.cells();
    TagColumn column(ColumnIdOf(c.type, 3), "N", c.sizeClass);
    for (const Cell& cell : cells) {
        Value v = NumberOf(c.type, cell.number);
        v.MutableKeys() = cell.keys;
        v.SetRefCount(static_cast<uint32_t>(cell.keys.size()));
        ASSERT_TRUE(column.AddValue(&v, false, true)) << cell.number;
    }
    if (!c.deletedKeys.empty()) {
        std::vector<uint64_t> keys = c.deletedKeys;
        column.DeleteKeys(&keys);
    }
    for (int formula : {2, 3}) {
        // Both start from a marker, so a result left alone shows.
        Value fast = NumberOf(c.type, 77), scanned = NumberOf(c.type, 77);
        const uint32_t answer = column.ComputeAggregate(formula, &fast, nullptr);
        EXPECT_EQ(answer, ScanAnswer(column, formula, &scanned)) << formula;
        ExpectSame(fast, scanned, formula == 2 ? "minimum" : "maximum");

        // And the numbers themselves, where no delete left entries to judge: over the
        // cells, NaN passed by.
        if (!c.deletedKeys.empty()) continue;
        double model = 0;
        bool any = false;
        for (const Cell& cell : cells) {
            const double x = NumberOf(c.type, cell.number).ToDouble();
            if (std::isnan(x)) continue;
            if (!any || (formula == 2 ? x < model : x > model)) model = x;
            any = true;
        }
        if (any) {
            EXPECT_EQ(fast.ToDouble(), model) << formula;
        } else {
            ExpectSame(fast, NumberOf(c.type, 77), "untouched");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TagColumn, WholeColumnExtremes, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ExtremeCase>& info) { return info.param.name; });

TEST(WholeColumnExtremes, RefusesWhatTheScanRefuses) {
    // Not numeric, or no such formula: nothing taken, the result left alone.
    TagColumn text(ColumnIdOf(DataType::STRING, 4), "T", 7);
    Value t = KeyedText("apple", {1}), u = KeyedText("Apple", {2});
    ASSERT_TRUE(text.AddValue(&t, false, true));
    ASSERT_TRUE(text.AddValue(&u, false, true));
    Value out = Value::FromInt64(5, DataType::INTEGER);
    Platform::Status failure;
    EXPECT_EQ(text.ComputeAggregate(2, &out, nullptr, &failure), 0u);
    EXPECT_FALSE(failure.IsOk());
    EXPECT_EQ(out.ToInt64(), 5);
    TagColumn numbers(ColumnIdOf(DataType::INTEGER, 5), "N", 7);
    Value n = KeyedInt(3, {1});
    ASSERT_TRUE(numbers.AddValue(&n, false, true));
    Platform::Status unknown;
    EXPECT_EQ(numbers.ComputeAggregate(4, &out, nullptr, &unknown), 0u);
    EXPECT_FALSE(unknown.IsOk());
    EXPECT_EQ(out.ToInt64(), 5);
}

}  // namespace
}  // namespace TagColumnAggregateTestFile
