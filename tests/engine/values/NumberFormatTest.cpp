/*
 * Covers the text form of numbers and instants: fixed and grouped digits, values shown through a
 * NumberFormat, and date-time text in both directions. Grouping takes its separators from a number
 * locale shared by the whole test program, which a global test environment sets to ',' and '.'
 * before the tests run. The date-time tests end by comparing the reader for the default form with
 * Qt's own reader on thousands of texts.
 */
#include <limits>
#include <random>

#include <QDateTime>
#include <QLocale>

#include "engine/values/DateTimeText.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/Value.h"

namespace NumberFormatTestFile {
namespace {

// The three flags go by position: grouping, parentheses for negatives, fixed decimals. With the
// third one off the decimals count has no effect on a DOUBLE: 1234.5678 is shown in full although
// decimals is 0.
NumberFormat Format(bool grouping, bool parentheses, bool fixed, int decimals, const char* prefix = "",
                    const char* postfix = "") {
    NumberFormat f;
    f.grouping = grouping;
    f.negativeInParentheses = parentheses;
    f.fixedDecimals = fixed;
    f.decimals = decimals;
    f.prefix = prefix;
    f.postfix = postfix;
    return f;
}

TEST(NumberFormatTest, FixedAndGroupedText) {
    // A count of -1 means six decimals, as 0.5 shows. Rounding comes before grouping, so 999.999
    // with two decimals becomes 1000.00 and only then gains its comma. A negative number that
    // rounds to zero keeps its sign.
    struct Row {
        double x;
        int decimals;
        const char* fixed;
        const char* grouped;
    } rows[] = {
        {1234567.891, 2, "1234567.89", "1,234,567.89"},
        {-1234.5, 0, "-1234", "-1,234"},  // round half to even in the binary value: 1234.5 is exact
        {0.5, -1, "0.500000", "0.500000"},
        {999.999, 2, "1000.00", "1,000.00"},
        {-0.001, 2, "-0.00", "-0.00"},
        {123, 3, "123.000", "123.000"},
        {std::numeric_limits<double>::infinity(), 2, "inf", "inf"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(DoubleToFixedText(r.x, r.decimals), r.fixed) << r.x;
        EXPECT_EQ(FormatGroupedFixed(r.x, r.decimals), r.grouped) << r.x;
    }
    EXPECT_EQ(FormatCount(1234567), "1,234,567");
    EXPECT_EQ(FormatCount(UINT64_MAX), "18,446,744,073,709,551,615");
    EXPECT_EQ(FormatCount(999), "999");
    // The magnitude of the smallest int is one more than the largest int, so the sign cannot be
    // removed by negating within that type.
    EXPECT_EQ(FormatGroupedNumber(std::numeric_limits<int>::min()), "-2,147,483,648");
    EXPECT_EQ(FormatGroupedNumber(0), "0");
    // An absurd decimals count is bounded, not allocated.
    EXPECT_LT(DoubleToFixedText(1.0, std::numeric_limits<int>::max()).size(), 1200u);
}

TEST(NumberFormatTest, TheLocaleIsInjectable) {
    // The locale is global, so it has to be put back or later tests in the same program would see
    // the wrong separators. The checks in between are EXPECT, not ASSERT, so a failing one does
    // not skip the restore.
    NumberLocale saved = CurrentNumberLocale();
    SetNumberLocale(NumberLocale{".", ","});
    EXPECT_EQ(FormatGroupedFixed(1234567.5, 1), "1.234.567,5");
    // An empty group separator turns grouping off.
    SetNumberLocale(NumberLocale{"", "."});
    EXPECT_EQ(FormatCount(1234567), "1234567");
    SetNumberLocale(saved);
    EXPECT_EQ(FormatCount(1234567), "1,234,567");
}

TEST(NumberFormatTest, SampleText) {
    // The sample number is negative so that the sign style shows. Parentheses enclose the prefix,
    // as in "($12,345.00)", while a minus sign goes in front of it, as in "-#1234%".
    EXPECT_EQ(Format(true, true, true, 2, "$").SampleText(), "($12,345.00)");
    EXPECT_EQ(Format(false, false, true, 2).SampleText(), "-123400");
    EXPECT_EQ(Format(false, false, false, 2, "#", "%").SampleText(), "-#1234%");
    EXPECT_EQ(Format(true, false, false, 0).SampleText(), "-12,345.");
}

struct FormattedCase {
    Value v;
    NumberFormat f;
    const char* shown;
};

TEST(NumberFormatTest, ValuesWithAFormat) {
    // The magnitude 9223372036854775808 does not fit in int64_t, so dropping the sign for
    // parentheses cannot be done by negating the value.
    const int64_t min = std::numeric_limits<int64_t>::min();
    // CURRENCY holds hundredths: -123456789 is 1,234,567.89 below zero. Zero decimals round while
    // -1 cuts off, so 150 shows as "2" or "1", and the double 1234.5678 as "1235" or "1234".
    // Asking for five decimals still gives "1.00", since hundredths carry no more digits.
    FormattedCase rows[] = {
        {Value::FromInt64(-5, DataType::INTEGER), Format(false, true, false, 0, "#"), "(#5)"},
        {Value::FromInt64(-1234567, DataType::INTEGER), Format(true, false, true, 3, "", " pcs"), "-1,234,567 pcs"},
        {Value::FromInt64(min, DataType::INTEGER), Format(true, true, false, 0), "(9,223,372,036,854,775,808)"},
        {Value::FromInt64(min, DataType::INTEGER), Format(false, false, false, 0), "-9223372036854775808"},
        {Value::FromInt64(-123456789, DataType::CURRENCY), Format(true, true, true, 2, "$"), "($1,234,567.89)"},
        {Value::FromInt64(100, DataType::CURRENCY), Format(false, false, true, 5), "1.00"},
        {Value::FromInt64(150, DataType::CURRENCY), Format(false, false, true, 0), "2"},
        {Value::FromInt64(150, DataType::CURRENCY), Format(false, false, true, -1), "1"},
        {Value::FromInt64(150, DataType::CURRENCY), Format(false, false, true, 1), "1.5"},
        {Value::FromInt64(123456, DataType::CURRENCY), Format(true, false, true, 0), "1,234.56"},
        {Value::FromDouble(1234.5678, DataType::DOUBLE), Format(false, false, true, 0), "1235"},
        {Value::FromDouble(1234.5678, DataType::DOUBLE), Format(false, false, true, -1), "1234"},
        {Value::FromDouble(1234.5678, DataType::DOUBLE), Format(false, false, false, 0), "1234.5678"},
        {Value::FromDouble(-1234.5678, DataType::DOUBLE), Format(true, true, true, 1, "", "m"), "(1,234.6m)"},
        {Value::FromDouble(40.5, DataType::LATITUDE), Format(true, false, false, 0), "40.500000"},
        {Value::FromDouble(2.5, DataType::DOUBLE), Format(false, false, true, 7), "2.5000000"},
        {Value::FromInt64(0, DataType::DATETIME), Format(true, true, true, 2, "$"), "1970-01-01T00:00:00"},
        {Value::FromFloat(1.0f), Format(true, false, false, 0), "FLOAT!"},
        {Value::FromText("x", DataType::STRING), Format(true, true, true, 2, "$"), "x"},
    };
    // Dates and strings pass through unchanged even with a prefix, grouping and decimals set; the
    // format is for numbers.
    for (FormattedCase& r : rows) EXPECT_EQ(r.v.ToText(&r.f), r.shown) << r.shown;
}

TEST(DateTimeTextTest, BothDirections) {
    // The milliseconds match the texts at UTC offset zero: 1577934245123 is 2020-01-02 at
    // 03:04:05.123. Counts before 1970 are negative, so -86400000 is the day before the epoch.
    struct Row {
        int64_t ms;
        const char* format;
        const char* text;
    } rows[] = {
        {1500, "MS_SINCE_EPOCH", "1500"},
        {-1500, "MS_SINCE_EPOCH", "-1500"},
        {0, "yyyy-MM-ddThh:mm:ss", "1970-01-01T00:00:00"},
        {1577934245123, "yyyy-MM-ddThh:mm:ss.zzz", "2020-01-02T03:04:05.123"},
        {1577923200000, "dddd d MMMM yyyy", "Thursday 2 January 2020"},
        {-86400000, "yyyy-MM-dd", "1969-12-31"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(DateTimeToText(r.ms, r.format), r.text) << r.text;
        // The millisecond form can only be printed. Reading it back gives 0, as the table of bad
        // texts below shows.
        if (std::string(r.format) != "MS_SINCE_EPOCH") {
            EXPECT_EQ(TextToDateTime(r.text, r.format), r.ms) << r.text;
        }
    }
    // Digits after the third behind the last '.' are dropped before reading.
    EXPECT_EQ(TextToDateTime("2020-01-02T03:04:05.123456", "yyyy-MM-ddThh:mm:ss.zzz"), 1577934245123);
    // Unreadable text gives 0, which is also the value of 1970-01-01T00:00:00, so a caller cannot
    // tell the two apart from the result alone.
    struct Bad {
        const char* text;
        const char* format;
    } bad[] = {{"2020-13-45T00:00:00", "yyyy-MM-ddThh:mm:ss"},
               {"yesterday", "yyyy-MM-ddThh:mm:ss"},
               {"", "yyyy-MM-ddThh:mm:ss"},
               {"1500", "MS_SINCE_EPOCH"},
               {"2020-01-02", ""}};
    for (const Bad& b : bad) EXPECT_EQ(TextToDateTime(b.text, b.format), 0) << b.text;
    // Instants far outside the calendar print without crashing.
    DateTimeToText(std::numeric_limits<int64_t>::max(), "yyyy-MM-dd");
    DateTimeToText(std::numeric_limits<int64_t>::min(), "yyyy-MM-dd");
    // One day after the epoch. An empty format falls back to the default form, a null value gives
    // empty text, and a value that is no date ignores the format.
    Value d = Value::FromInt64(86400000, DataType::DATETIME);
    EXPECT_EQ(d.ToDateText("dd.MM.yyyy"), "02.01.1970");
    EXPECT_EQ(d.ToDateText(""), "1970-01-02T00:00:00");
    d.SetNull(true);
    EXPECT_EQ(d.ToDateText("dd.MM.yyyy"), "");
    EXPECT_EQ(Value::FromInt64(5, DataType::INTEGER).ToDateText("yyyy"), "5");
}

// The default form has a quick reader; it must agree with the general one on every text.
TEST(DateTimeTextTest, DefaultFormAgreesWithTheGeneralReader) {
    // A fixed locale keeps the reference reader independent of the machine's language settings.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    std::mt19937 rng(5);
    // Picked for the edges: leap days, hour 24, second 60, fields of the wrong width, a wrong
    // separator, a sign in place of a digit.
    std::vector<std::string> texts = {"2020-02-29T12:00:00", "2021-02-29T12:00:00", "0000-01-01T00:00:00",
                                      "9999-12-31T23:59:59", "2020-01-01T24:00:00", "2020-01-01T23:60:00",
                                      "2020-01-01T23:59:60", "2020-00-10T00:00:00", "2020-1-010T00:00:00",
                                      "2020-01-01 00:00:00", "2020-01-01T00:00:0x", "+020-01-01T00:00:00",
                                      "2021-03-28T02:30:00", "2021-10-31T02:30:00", "2021-03-14T02:30:00"};  // DST gaps and repeats
    char buffer[32];
    for (int i = 0; i < 3000; ++i) {
        // Each range runs a little past the valid one: months 0 to 13, days 0 to 32, hours 0 to
        // 25, minutes and seconds 0 to 61. The readers must therefore also agree on what to
        // reject.
        std::snprintf(buffer, sizeof(buffer), "%04u-%02u-%02uT%02u:%02u:%02u", unsigned(rng() % 10000),
                      unsigned(rng() % 14), unsigned(rng() % 33), unsigned(rng() % 26), unsigned(rng() % 62),
                      unsigned(rng() % 62));
        texts.push_back(buffer);
    }
    for (const std::string& t : texts) {
        QDateTime general = english.toDateTime(QString::fromStdString(t), "yyyy-MM-ddThh:mm:ss");
        // An invalid text is expected as 0, the value TextToDateTime returns on failure.
        int64_t expected = general.isValid() ? general.toMSecsSinceEpoch() : 0;
        ASSERT_EQ(TextToDateTime(t, "yyyy-MM-ddThh:mm:ss"), expected) << t;
    }
}

}  // namespace
}  // namespace NumberFormatTestFile
