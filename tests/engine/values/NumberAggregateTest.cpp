// The exact integer sums behind column formulas: 128-bit products, sums and quotients, and
// the aggregate's merge, start value and result.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/values/NumberAggregate.h"

namespace NumberAggregateTestFile {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// A value and how often it occurs; it adds value times count to the sum.
struct Term {
    int64_t value;
    uint64_t count;
};

// One sum with its expected 64-bit result and quotient. The two flags decide whether sum and
// quotient are compared at all, so rows that do not fit carry 0 there as filler.
struct WideCase {
    const char* name;
    std::vector<Term> terms;
    bool fits;
    int64_t sum;       // when it fits
    uint64_t divisor;  // 0: no division checked
    bool quotientFits;
    int64_t quotient;
};

// Only the final total has to fit, not the steps on the way: "OutAndBackIn" climbs to four times
// kMax, comes back and ends at 11. A total that does not fit can still have a quotient that does:
// kMax + 1 is 2^63, and divided by 2 it gives 2^62.
const WideCase kWide[] = {
    {"Small", {{2, 2}, {5, 1}}, true, 9, 3, true, 3},
    {"NegativeTruncatesTowardZero", {{-7, 1}}, true, -7, 2, true, -3},
    {"MaxPlusOneOverflows", {{kMax, 1}, {1, 1}}, false, 0, 2, true, int64_t{1} << 62},
    {"MinFits", {{kMin, 1}}, true, kMin, 1, true, kMin},
    {"MinMinusOneOverflows", {{kMin, 1}, {-1, 1}}, false, 0, 0, false, 0},
    {"ThreeTimesTwo62", {{int64_t{1} << 62, 3}}, false, 0, 3, true, int64_t{1} << 62},
    {"OutAndBackIn", {{kMax, 4}, {-kMax, 4}, {11, 1}}, true, 11, 0, false, 0},
    {"MinTimesLargeCount", {{kMin, uint64_t{1} << 40}}, false, 0, uint64_t{1} << 40, true, kMin},
    {"QuotientTooLarge", {{kMax, 8}}, false, 0, 2, false, 0},
};

class WideIntTest : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideIntTest, SumsAndDividesExactly) {
    const WideCase& c = GetParam();
    WideInt sum;
    // The product is formed in the wide type, because a single term can already leave 64 bits:
    // 2^62 times 3 does.
    for (const Term& t : c.terms) sum += WideInt::Product(t.value, t.count);
    EXPECT_EQ(sum.FitsInt64(), c.fits);
    if (c.fits) {
        EXPECT_EQ(sum.Low(), c.sum);
    }
    if (c.divisor != 0) {
        int64_t q = 0;
        // The result tells whether the quotient fits in 64 bits. Eight times kMax divided by 2 is
        // four times kMax, so that row expects false.
        EXPECT_EQ(sum.DivideTo(c.divisor, &q), c.quotientFits);
        if (c.quotientFits) {
            EXPECT_EQ(q, c.quotient);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WideIntTest, ::testing::ValuesIn(kWide),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumberAggregate, MergedPartsGiveTheWholeResult) {
    // Terms with an even index go left, the others right. For a sum, left holds 4*2 + 30*3 = 98
    // and right -9 + 7 = -2, so the merge must give the 96 of the undivided run.
    for (int formula = 0; formula <= 3; ++formula) {
        SCOPED_TRACE(formula);
        const auto kind = static_cast<AggregateFormula>(formula);
        NumberAggregate whole(kind, DataType::INTEGER), left(kind, DataType::INTEGER), right(kind, DataType::INTEGER);
        const std::vector<Term> terms = {{4, 2}, {-9, 1}, {30, 3}, {7, 1}};
        for (size_t i = 0; i < terms.size(); ++i) {
            whole.TakeInt(terms[i].value, terms[i].count);
            (i % 2 ? right : left).TakeInt(terms[i].value, terms[i].count);
        }
        left.Merge(right);
        EXPECT_EQ(left.Count(), whole.Count());
        Value a, b;
        whole.Finish(&a);
        left.Finish(&b);
        // Comparing the raw payload bits works for each formula without knowing which type its
        // result has.
        EXPECT_EQ(a.PayloadBits(), b.PayloadBits());
    }
}

TEST(NumberAggregate, StartValueJoinsTheSumOfItsKind) {
    NumberAggregate sum(AggregateFormula::Sum, DataType::INTEGER);
    // The start value counts once and the term twice: 10 + 5*2 = 20.
    sum.TakeStart(Value::FromInt64(10, DataType::INTEGER));
    sum.TakeInt(5, 2);
    Value out;
    sum.Finish(&out);
    EXPECT_EQ(static_cast<int64_t>(out.PayloadBits()), 20);

    NumberAggregate doubles(AggregateFormula::Sum, DataType::DOUBLE);
    doubles.TakeStart(Value::FromInt64(10, DataType::INTEGER));  // another kind: not added
    doubles.TakeDouble(0.5, 3);
    Value d;
    doubles.Finish(&d);
    EXPECT_EQ(d.ToDouble(), 1.5);
}

// Finish writes only when something was taken. The output keeps both its value 3 and its INTEGER
// type, although the aggregate works on DOUBLE.
TEST(NumberAggregate, NothingTakenLeavesTheOutputAlone) {
    NumberAggregate none(AggregateFormula::Maximum, DataType::DOUBLE);
    Value out = Value::FromInt64(3, DataType::INTEGER);
    none.Finish(&out);
    EXPECT_EQ(out.Type(), DataType::INTEGER);
    EXPECT_EQ(out.ToInt64(), 3);
}

}  // namespace
}  // namespace NumberAggregateTestFile
