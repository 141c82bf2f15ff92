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
    EXPECT_EQ(RoundToInt64(2.5), 3);
    EXPECT_EQ(RoundToInt64(-2.5), -3);
    EXPECT_EQ(TruncToInt64(-2.9), -2);
    EXPECT_EQ(WrapDiv(INT64_MIN, -1), INT64_MIN);
    EXPECT_EQ(WrapAdd(INT64_MAX, 1), INT64_MIN);
    EXPECT_EQ(WrapMul(INT64_MIN, -1), INT64_MIN);
    EXPECT_TRUE(std::isinf(NarrowToFloat(1e300)));
}

TEST(SafeNumbersTest, LeadingNumbersTable) {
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

}  // namespace
}  // namespace SafeNumbersTestFile
