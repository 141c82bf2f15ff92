// The typing of an imported number: a plain text is read on a short road that must give
// the value the general reading gives, CURRENCY aside (below); any other text reads whole
// as the type (a decimal exponent, a '+', CURRENCY's money forms) or is refused, never cut
// to the digits it holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "import_export/parse/ImportValue.h"

namespace ImportValueTestFile {
namespace {

// What typing a number gave before the short road: Value::SetFromText on an empty value.
struct Typed {
    bool cell = false;
    Value value;
};

Typed GeneralReading(const std::string& text, DataType type) {
    Typed t;
    t.value = Value::FromText(std::string(), type);
    t.cell = t.value.SetFromText(text);
    return t;
}

const char* const kPlainForms[] = {
    "0", "-0", "7", "-7", "007", "12", "200.18", "2402.16", "-1.5", "0.1", "0.125", "1.", ".5", "-.5",
    "1.005", "-1.005", "0.285", "2.675", "0.0049", "-0.005",
    "123456789012345678", "9223372036854775807", "-9223372036854775808", "0.000000000000000000001",
    "179769313486231570814527423731704356798070567525844996"
    "598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049"
    "910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168"
    "738177180919299881250404026184124858368.5",
    // plain, but too large for the type
    "9223372036854775808", "-9223372036854775809", "99999999999999999999", "92233720368547758.08",
    "-92233720368547758.09", "92233720368547758.07",
};

// The one exception: CURRENCY is read on its decimal digits, halves away from zero, where
// the general reading rounds the double nearest them: "1.005" is 101 hundredths here and
// 100 there, and a value at the top of the 64 bits may read here and not there. Worked out
// on the digits as written, for a plain text: an optional '-', digits, at most one point.
Typed CurrencyReading(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string body = text.substr(negative ? 1 : 0);
    const size_t point = body.find('.');
    const std::string fraction = (point == std::string::npos ? "" : body.substr(point + 1)) + "000";
    std::string digits = body.substr(0, point) + fraction.substr(0, 2);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (fraction[2] >= '5') {
        // Add one, in decimal.
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0) {
            digits.insert(digits.begin(), '1');
        } else {
            ++digits[i - 1];
        }
    }
    if (digits.empty()) digits = "0";
    Typed t;
    const std::string limit = negative ? "9223372036854775808" : "9223372036854775807";
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)) return t;
    int64_t hundredths = 0;
    const std::string signedDigits = (negative ? "-" : "") + digits;
    std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), hundredths);
    t.cell = true;
    t.value = Value::FromInt64(hundredths, DataType::CURRENCY);
    return t;
}

bool HasPoint(const std::string& text) { return text.find('.') != std::string::npos; }

const DataType kTypes[] = {DataType::INTEGER,   DataType::DOUBLE,   DataType::CURRENCY, DataType::LATITUDE,
                           DataType::LONGITUDE, DataType::ALTITUDE, DataType::FLOAT};

// One text typed both ways: the same answer, value and reason.
void ExpectAsTheGeneralReading(const std::string& text, DataType type) {
    SCOPED_TRACE(std::string(DataTypeName(type)) + " \"" + text + "\"");
    Typed expected = type == DataType::CURRENCY ? CurrencyReading(text) : GeneralReading(text, type);
    Value got;
    std::string reason;
    const ImportValueResult result = MakeImportValue(text, type, &got, &reason);
    ASSERT_EQ(result == ImportValueResult::Cell, expected.cell);
    if (!expected.cell) {
        // Refused with a reason naming the text and the type ("not a valid", "out of the range").
        EXPECT_EQ(reason.rfind(QuoteForMessage(text) + " is ", 0), 0u) << reason;
        EXPECT_NE(reason.find(DataTypeName(type)), std::string::npos) << reason;
        return;
    }
    EXPECT_EQ(got.Type(), expected.value.Type());
    EXPECT_EQ(got.PayloadBits(), expected.value.PayloadBits());
    EXPECT_EQ(got.IsNull(), expected.value.IsNull());
    EXPECT_EQ(got.Op(), expected.value.Op());
    EXPECT_EQ(got.Hash1(), expected.value.Hash1());
    EXPECT_EQ(got.Hash2(), expected.value.Hash2());
    EXPECT_EQ(got.Size(), expected.value.Size());
    EXPECT_EQ(got.Compare(expected.value), 0);
}

// An INTEGER has no fraction: a plain decimal with a point is refused, never its digits
// before the point.
void ExpectRefused(const std::string& text, DataType type) {
    SCOPED_TRACE(std::string(DataTypeName(type)) + " \"" + text + "\"");
    Value got;
    std::string reason;
    ASSERT_EQ(MakeImportValue(text, type, &got, &reason), ImportValueResult::Error);
    EXPECT_EQ(reason, QuoteForMessage(text) + " is not a valid " + DataTypeName(type));
}

TEST(ImportValue, PlainNumbersReadAsTheGeneralReadingReadsThem) {
    for (DataType type : kTypes) {
        for (const char* form : kPlainForms) {
            if (type == DataType::INTEGER && HasPoint(form)) {
                ExpectRefused(form, type);
            } else {
                ExpectAsTheGeneralReading(form, type);
            }
        }
    }
}

// Every other form: the whole text as the type, or refused. Blanks are the parser's to trim
// (an unquoted field's) or to keep (a quoted field's): a text with blanks is refused.
struct NotPlain {
    const char* text;
    // The value of each type, or kRefused; CURRENCY in hundredths.
    double integer, real, currency, single;
};
constexpr double kRefused = NAN;

const NotPlain kNotPlain[] = {
    // text                  INTEGER   DOUBLE    CURRENCY   FLOAT
    {"",                     kRefused, kRefused, kRefused,  kRefused},
    {"-",                    kRefused, kRefused, kRefused,  kRefused},
    {".",                    kRefused, kRefused, kRefused,  kRefused},
    {"-.",                   kRefused, kRefused, kRefused,  kRefused},
    {"1.2.3",                kRefused, kRefused, kRefused,  kRefused},
    // money: for CURRENCY only
    {"1,234",                kRefused, kRefused, 123400,    kRefused},
    {"1,234.50",             kRefused, kRefused, 123450,    kRefused},
    {"$5",                   kRefused, kRefused, 500,       kRefused},
    {"-$5",                  kRefused, kRefused, -500,      kRefused},
    {"(12)",                 kRefused, kRefused, -1200,     kRefused},
    {"(1.5)",                kRefused, kRefused, -150,      kRefused},
    {"$1,234.56",            kRefused, kRefused, 123456,    kRefused},
    {"(1,234.56)",           kRefused, kRefused, -123456,   kRefused},
    {"($1,234.56)",          kRefused, kRefused, -123456,   kRefused},
    {"($1.005)",             kRefused, kRefused, -101,      kRefused},
    {"1,5",                  kRefused, kRefused, kRefused,  kRefused},
    {"$$5",                  kRefused, kRefused, kRefused,  kRefused},
    {"$-5",                  kRefused, kRefused, kRefused,  kRefused},
    {"$ 5",                  kRefused, kRefused, kRefused,  kRefused},
    {"5 USD",                kRefused, kRefused, kRefused,  kRefused},
    {"12abc",                kRefused, kRefused, kRefused,  kRefused},
    {"12x",                  kRefused, kRefused, kRefused,  kRefused},
    {"x1.5",                 kRefused, kRefused, kRefused,  kRefused},
    {" 1",                   kRefused, kRefused, kRefused,  kRefused},
    {"1 ",                   kRefused, kRefused, kRefused,  kRefused},
    {" -5",                  kRefused, kRefused, kRefused,  kRefused},
    {"1-",                   kRefused, kRefused, kRefused,  kRefused},
    {"--1",                  kRefused, kRefused, kRefused,  kRefused},
    {"+-1",                  kRefused, kRefused, kRefused,  kRefused},
    {"nan",                  kRefused, kRefused, kRefused,  kRefused},
    {"inf",                  kRefused, kRefused, kRefused,  kRefused},
    {"-inf",                 kRefused, kRefused, kRefused,  kRefused},
    {"\xC2\xA0" "5",          kRefused, kRefused, kRefused,  kRefused},
    {"\xEF\xBC\x95",           kRefused, kRefused, kRefused,  kRefused},
    {"0x10",                 kRefused, kRefused, kRefused,  kRefused},
    {"1_000",                kRefused, kRefused, kRefused,  kRefused},
    // a decimal exponent: for the types with a fraction; a leading '+': for every type
    {"1e3",                  kRefused, 1000,     100000,    1000},
    {"1E3",                  kRefused, 1000,     100000,    1000},
    {"1e+3",                 kRefused, 1000,     100000,    1000},
    {"1.5E-2",               kRefused, 0.015,    2,         0.015f},
    {"-2.5e1",               kRefused, -25,      -2500,     -25},
    {"1.e3",                 kRefused, 1000,     100000,    1000},
    {".5e1",                 kRefused, 5,        500,       5},
    {"+1",                   1,        1,        100,       1},
    {"+2.5",                 kRefused, 2.5,      250,       2.5},
    {"+1.005",               kRefused, 1.005,    101,       1.005f},
    {"1e40",                 kRefused, 1e40,     kRefused,  kRefused},
    {"1e",                   kRefused, kRefused, kRefused,  kRefused},
    {"e3",                   kRefused, kRefused, kRefused,  kRefused},
    {"1e3.5",                kRefused, kRefused, kRefused,  kRefused},
    {"1e3e3",                kRefused, kRefused, kRefused,  kRefused},
    {"1e+",                  kRefused, kRefused, kRefused,  kRefused},
    // beyond the type's range, or too small to be told from 0
    {"1e400",                kRefused, kRefused, kRefused,  kRefused},
    {"-1e400",               kRefused, kRefused, kRefused,  kRefused},
    {"1e-400",               kRefused, kRefused, kRefused,  kRefused},
    {"1e17",                 kRefused, 1e17,     kRefused,  1e17f},
};

TEST(ImportValue, OtherFormsReadWholeOrAreRefused) {
    for (const NotPlain& c : kNotPlain) {
        const std::pair<DataType, double> expectations[] = {{DataType::INTEGER, c.integer},
                                                            {DataType::DOUBLE, c.real},
                                                            {DataType::LATITUDE, c.real},
                                                            {DataType::CURRENCY, c.currency},
                                                            {DataType::FLOAT, c.single}};
        for (const auto& [type, expected] : expectations) {
            SCOPED_TRACE(std::string(DataTypeName(type)) + " \"" + c.text + "\"");
            Value got;
            std::string reason;
            const ImportValueResult result = MakeImportValue(c.text, type, &got, &reason);
            if (std::isnan(expected)) {
                ASSERT_EQ(result, ImportValueResult::Error);
                EXPECT_EQ(reason.rfind(QuoteForMessage(c.text) + " is ", 0), 0u) << reason;
                EXPECT_NE(reason.find(DataTypeName(type)), std::string::npos) << reason;
                continue;
            }
            ASSERT_EQ(result, ImportValueResult::Cell);
            ASSERT_EQ(got.Type(), type);
            EXPECT_EQ(got.Op(), CompareOp::EqualsCaseSensitive);
            if (type == DataType::CURRENCY) {
                EXPECT_EQ(static_cast<int64_t>(got.PayloadBits()), static_cast<int64_t>(expected));
            } else if (type == DataType::FLOAT) {
                EXPECT_EQ(got.ToFloat(), static_cast<float>(expected));
            } else {
                EXPECT_EQ(got.ToDouble(), expected);
            }
        }
    }
}

// A number beyond the type's range is said to be so.
TEST(ImportValue, OutOfRangeIsSaid) {
    Value got;
    std::string reason;
    ASSERT_EQ(MakeImportValue("1e400", DataType::DOUBLE, &got, &reason), ImportValueResult::Error);
    EXPECT_EQ(reason, "\"1e400\" is out of the range of DOUBLE");
    ASSERT_EQ(MakeImportValue("9223372036854775808", DataType::INTEGER, &got, &reason), ImportValueResult::Error);
    EXPECT_EQ(reason, "\"9223372036854775808\" is out of the range of INTEGER");
    ASSERT_EQ(MakeImportValue("0.5", DataType::INTEGER, &got, &reason), ImportValueResult::Error);
    EXPECT_EQ(reason, "\"0.5\" is not a valid INTEGER");
}

// Plain decimals of 1 to 20 digits, a point anywhere (or none), either sign: the short
// road's division must give the double nearest the text, as the general reading does; an
// INTEGER with a point is refused.
TEST(ImportValue, RandomPlainDecimalsReadAsTheGeneralReadingReadsThem) {
    std::mt19937_64 rng(36);
    for (int i = 0; i < 20000; ++i) {
        const int count = 1 + static_cast<int>(rng() % 20);
        std::string text = rng() % 3 == 0 ? "-" : "";
        const int pointAt = static_cast<int>(rng() % static_cast<uint64_t>(count + 2)) - 1;  // -1: none
        for (int d = 0; d < count; ++d) {
            if (d == pointAt) text += '.';
            text += static_cast<char>('0' + rng() % 10);
        }
        if (pointAt == count) text += '.';
        for (DataType type : {DataType::INTEGER, DataType::DOUBLE, DataType::CURRENCY}) {
            if (type == DataType::INTEGER && HasPoint(text)) {
                ExpectRefused(text, type);
            } else {
                ExpectAsTheGeneralReading(text, type);
            }
            if (HasFailure()) return;
        }
    }
}

// A row of cells typed one after the other: plain numbers and exponents in one row keep
// their columns and order, and a refused field adds no cell.
TEST(ImportValue, AppendedCellsKeepColumnsAndOrder) {
    ImportRow row;
    std::string reason;
    EXPECT_EQ(AppendImportValue("12", DataType::INTEGER, 3, &row, &reason), ImportValueResult::Cell);
    EXPECT_EQ(AppendImportValue("1.2345e3", DataType::DOUBLE, 5, &row, &reason), ImportValueResult::Cell);
    EXPECT_EQ(AppendImportValue("abc", DataType::INTEGER, 6, &row, &reason), ImportValueResult::Error);
    EXPECT_EQ(reason, "\"abc\" is not a valid INTEGER");
    EXPECT_EQ(AppendImportValue("9.99", DataType::CURRENCY, 7, &row, &reason), ImportValueResult::Cell);
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0].column, 3u);
    EXPECT_EQ(row[0].value.ToInt64(), 12);
    EXPECT_EQ(row[1].column, 5u);
    EXPECT_EQ(row[1].value.ToDouble(), 1234.5);
    EXPECT_EQ(row[2].column, 7u);
    EXPECT_EQ(row[2].value.PayloadBits(), 999u);
}

}  // namespace
}  // namespace ImportValueTestFile
