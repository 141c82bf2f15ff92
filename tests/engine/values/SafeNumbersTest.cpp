/*
 * Checks number conversions and arithmetic whose plain C++ forms are undefined for some inputs,
 * and the readers that take numbers from text. Values out of range saturate, wrap or become
 * infinite, depending on the helper, while the text readers report failure through their result.
 */
#include <cmath>
#include <limits>

#include "engine/values/SafeNumbers.h"

namespace SafeNumbersTestFile {
namespace {

TEST(SafeNumbersTest, ConversionsNeverInvokeUndefinedBehaviour) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(SaturateToInt64(std::nan("")), 0);
    EXPECT_EQ(SaturateToInt64(inf), INT64_MAX);
    EXPECT_EQ(SaturateToInt64(-inf), INT64_MIN);
    // Halves go away from zero; rounding to the nearest even number would give 2 and -2.
    EXPECT_EQ(RoundToInt64(2.5), 3);
    EXPECT_EQ(RoundToInt64(-2.5), -3);
    EXPECT_EQ(TruncToInt64(-2.9), -2);
    // The true quotient is 2^63, one more than int64_t can hold, and many processors trap on this
    // division. The helper wraps back to INT64_MIN.
    EXPECT_EQ(WrapDiv(INT64_MIN, -1), INT64_MIN);
    EXPECT_EQ(WrapAdd(INT64_MAX, 1), INT64_MIN);
    EXPECT_EQ(WrapMul(INT64_MIN, -1), INT64_MIN);
    EXPECT_TRUE(std::isinf(NarrowToFloat(1e300)));
}

TEST(SafeNumbersTest, LeadingNumbersTable) {
    // Reading skips leading spaces, takes one sign and stops at the first character that is no
    // digit, so "12.7" gives 12 without rounding. A number too large for 64 bits is refused, not
    // clamped.
    struct Case {
        const char* text;
        bool ok;
        int64_t integer;
    } cases[] = {
        {"42", true, 42},     {"  -7xyz", true, -7}, {"+5", true, 5},  {"12.7", true, 12},
        {"x1", false, 0},     {"", false, 0},        {"+-1", false, 0}, {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        int64_t n = 0;
        EXPECT_EQ(ReadLeadingInt64(c.text, &n), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(n, c.integer) << c.text;
        }
    }
    double d = 0;
    EXPECT_TRUE(ReadLeadingDouble(" 7.125abc", &d));
    EXPECT_DOUBLE_EQ(d, 7.125);
    EXPECT_TRUE(ReadLeadingDouble("1e3", &d));
    EXPECT_DOUBLE_EQ(d, 1000);
    EXPECT_FALSE(ReadLeadingDouble("abc", &d));
    EXPECT_FALSE(ReadLeadingDouble("1e999", &d));
}

// Hundredths on the decimal digits: the digit after the second decimal rounds, halves away
// from zero; an exponent moves the point; the 64 bits are the limit, rounding included.
TEST(SafeNumbersTest, DecimalToHundredthsTable) {
    // Working on digits avoids binary error: as a double, 1.005 lies slightly below its decimal
    // value and would give 100, not 101. At the upper limit ".065" rounds to the largest value,
    // while ".075" would round one past it and fails. A zero stays zero under a huge exponent, but
    // "1e1000000000" is refused.
    struct Case {
        const char* text;
        bool ok;
        int64_t hundredths;
    } cases[] = {
        {"0", true, 0},
        {"12", true, 1200},
        {"1.005", true, 101},
        {"-1.005", true, -101},
        {"1.00499999999", true, 100},
        {"0.125", true, 13},
        {"-0.125", true, -13},
        {"0.29", true, 29},
        {"+2.5", true, 250},
        {".5", true, 50},
        {"1.", true, 100},
        {"0.004", true, 0},
        {"-0.005", true, -1},
        {"000123.456", true, 12346},
        {"1e3", true, 100000},
        {"1.5E-2", true, 2},
        {"5e-3", true, 1},
        {"4.9e-3", true, 0},
        {"-2.5e-2", true, -3},
        {"12345e-5", true, 12},
        {"1e-1000000000", true, 0},
        {"0e1000000000", true, 0},
        {"92233720368547758.07", true, INT64_MAX},
        {"-92233720368547758.08", true, INT64_MIN},
        {"92233720368547758.08", false, 0},
        {"-92233720368547758.09", false, 0},
        {"92233720368547758.065", true, INT64_MAX},
        {"92233720368547758.075", false, 0},
        {"1e17", false, 0},
        {"1e1000000000", false, 0},
    };
    for (const Case& c : cases) {
        // Starts at 7, a value no row expects, so a call that reports success without writing its
        // output is caught even where 0 is expected.
        int64_t n = 7;
        EXPECT_EQ(DecimalToHundredths(c.text, &n), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(n, c.hundredths) << c.text;
        }
    }
}

}  // namespace
}  // namespace SafeNumbersTestFile
