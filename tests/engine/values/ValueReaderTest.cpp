// The strict reading of a typed value: per type, the texts that read and the value each
// gives, and the texts that are refused with a reason naming the text and the type.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/values/ValueReader.h"

namespace ValueReaderTestFile {
namespace {

const char kFormat[] = "yyyy-MM-ddThh:mm:ss";

struct Case {
    DataType type;
    std::string text;
    bool reads;
    Value expected;  // when it reads
};

Case Reads(DataType type, std::string text, Value expected) { return {type, std::move(text), true, std::move(expected)}; }
Case Refused(DataType type, std::string text) { return {type, std::move(text), false, Value()}; }
Value Int(int64_t n, DataType type = DataType::INTEGER) { return Value::FromInt64(n, type); }
Value Real(double x, DataType type = DataType::DOUBLE) { return Value::FromDouble(x, type); }
Value Text(const std::string& s) { return Value::FromText(s, DataType::STRING); }

std::vector<Case> Cases() {
    const DataType S = DataType::STRING, B = DataType::BOOLEAN, I = DataType::INTEGER, C = DataType::CURRENCY,
                   D = DataType::DOUBLE, F = DataType::FLOAT, T = DataType::DATETIME, V = DataType::VORLETID;
    return {
        // STRING: any text up to the limit, byte for byte.
        Reads(S, "", Text("")), Reads(S, "abc", Text("abc")), Reads(S, " padded ", Text(" padded ")),
        Reads(S, "Z\xC3\xBCrich", Text("Z\xC3\xBCrich")), Reads(S, std::string(4000, 'x'), Text(std::string(4000, 'x'))),
        Refused(S, std::string(4001, 'x')),
        // BOOLEAN: the words of the row parsers; "false" is false.
        Reads(B, "true", Value::FromBool(true)), Reads(B, "TRUE", Value::FromBool(true)),
        Reads(B, "Yes", Value::FromBool(true)), Reads(B, "1", Value::FromBool(true)),
        Reads(B, "false", Value::FromBool(false)), Reads(B, "No", Value::FromBool(false)),
        Reads(B, "0", Value::FromBool(false)), Reads(B, "FALSE", Value::FromBool(false)),
        Refused(B, ""), Refused(B, "abc"), Refused(B, "2"), Refused(B, "t"), Refused(B, " true"), Refused(B, "false "),
        // INTEGER: an optional sign and digits only, within 64 bits.
        Reads(I, "42", Int(42)), Reads(I, "-7", Int(-7)), Reads(I, "0", Int(0)), Reads(I, "-0", Int(0)),
        Reads(I, "007", Int(7)), Reads(I, "9223372036854775807", Int(INT64_MAX)),
        Reads(I, "-9223372036854775808", Int(INT64_MIN)), Reads(I, "+5", Int(5)),
        Reads(I, "+9223372036854775807", Int(INT64_MAX)),
        Refused(I, ""), Refused(I, "12x"), Refused(I, "abc"), Refused(I, "12.7"), Refused(I, "12."), Refused(I, "1,234"),
        Refused(I, " 5"), Refused(I, "5 "), Refused(I, "1e3"), Refused(I, "(12)"), Refused(I, "-"), Refused(I, "+"),
        Refused(I, "+-5"), Refused(I, "-+5"), Refused(I, "++5"), Refused(I, "+ 5"), Refused(I, "$5"),
        Refused(I, "0x10"), Refused(I, "9223372036854775808"), Refused(I, "+9223372036854775808"), Refused(I, "--1"),
        Refused(I, "1-"),
        // CURRENCY: a decimal number in hundredths, rounded on its decimal digits.
        Reads(C, "19.99", Int(1999, C)), Reads(C, "-19.99", Int(-1999, C)), Reads(C, "12", Int(1200, C)),
        Reads(C, ".5", Int(50, C)), Reads(C, "2.125", Int(213, C)), Reads(C, "1e5", Int(10000000, C)),
        Reads(C, "+1.5", Int(150, C)), Reads(C, "1.5E-2", Int(2, C)), Reads(C, "0.125", Int(13, C)),
        Reads(C, "-0.125", Int(-13, C)), Reads(C, "0.0049", Int(0, C)), Reads(C, "1.005e0", Int(101, C)),
        Reads(C, "1.005", Int(101, C)), Reads(C, "-1.005", Int(-101, C)), Reads(C, "0.285", Int(29, C)),
        Reads(C, "92233720368547758.07", Int(INT64_MAX, C)), Reads(C, "-92233720368547758.08", Int(INT64_MIN, C)),
        // ... or money: one currency sign, groups of three, parentheses for a negative.
        Reads(C, "$45", Int(4500, C)), Reads(C, "1,234.50", Int(123450, C)), Reads(C, "(1.5)", Int(-150, C)),
        Reads(C, "$1,234.56", Int(123456, C)), Reads(C, "(1,234.56)", Int(-123456, C)),
        Reads(C, "($1,234.56)", Int(-123456, C)), Reads(C, "1,234", Int(123400, C)), Reads(C, "$5", Int(500, C)),
        Reads(C, "-$5", Int(-500, C)), Reads(C, "+$5", Int(500, C)), Reads(C, "-1,234", Int(-123400, C)),
        Reads(C, "12,345,678.9", Int(1234567890, C)), Reads(C, "$.5", Int(50, C)), Reads(C, "1,234.", Int(123400, C)),
        Reads(C, "(12)", Int(-1200, C)), Reads(C, "($0.005)", Int(-1, C)), Reads(C, "$1,000.005", Int(100001, C)),
        Reads(C, "$1.015", Int(102, C)), Reads(C, "(1.015)", Int(-102, C)),
        Reads(C, "\xE2\x82\xAC" "5", Int(500, C)), Reads(C, "-\xC2\xA3" "1,000", Int(-100000, C)),
        Reads(C, "(\xC2\xA5" "7)", Int(-700, C)),
        Refused(C, ""), Refused(C, "abc"), Refused(C, "12x"), Refused(C, "$5x"), Refused(C, "5$"), Refused(C, "$ 5"),
        Refused(C, "$5 "), Refused(C, " $5"), Refused(C, "1 234"), Refused(C, "$$5"), Refused(C, "$-5"),
        Refused(C, "-$-5"), Refused(C, "--$5"), Refused(C, "(-5)"), Refused(C, "(+5)"), Refused(C, "-(5)"),
        Refused(C, "((5))"), Refused(C, "(5"), Refused(C, "5)"), Refused(C, "()"), Refused(C, "($)"), Refused(C, "$"),
        Refused(C, "-$"), Refused(C, "US$5"), Refused(C, "$1e3"), Refused(C, "(1e3)"), Refused(C, "1,234e3"),
        Refused(C, "1,5"), Refused(C, "1,2345"), Refused(C, "1234,567"), Refused(C, "0,123"), Refused(C, ",123"),
        Refused(C, "1,,234"), Refused(C, "1,234,5"), Refused(C, "1,234,"), Refused(C, "1.234,5"),
        Refused(C, "$1,234.5,6"), Refused(C, "1,234.5.6"), Refused(C, "\xE2\x82\xAC\xE2\x82\xAC" "5"),
        Refused(C, "5\xE2\x82\xAC"), Refused(C, "\xE2\x82" "5"),
        Refused(C, "92233720368547758.08"), Refused(C, "$92,233,720,368,547,758.08"), Refused(C, "1e17"),
        Refused(C, "1e400"), Refused(C, "1e-400"), Refused(C, " 1"),
        // The double family.
        Reads(D, "2.5", Real(2.5)), Reads(D, "-0.125", Real(-0.125)), Reads(D, "1.", Real(1)), Reads(D, ".5", Real(0.5)),
        Reads(D, "1234567890.123456789", Real(1234567890.123456789)),
        Reads(DataType::LATITUDE, "40.5", Real(40.5, DataType::LATITUDE)),
        Reads(DataType::LONGITUDE, "-73.25", Real(-73.25, DataType::LONGITUDE)),
        Reads(DataType::ALTITUDE, "100", Real(100, DataType::ALTITUDE)),
        Reads(D, "1e3", Real(1000)), Reads(D, "1.5E-2", Real(0.015)), Reads(D, "+2.5", Real(2.5)),
        Reads(D, "-1e-3", Real(-0.001)), Reads(D, "1e-310", Real(1e-310)),
        Reads(DataType::LATITUDE, "4.05e1", Real(40.5, DataType::LATITUDE)),
        Refused(D, ""), Refused(D, "1.2.3"), Refused(D, "nan"), Refused(D, "inf"), Refused(D, " 1"),
        Refused(D, "abc"), Refused(D, "1,5"), Refused(D, "."), Refused(DataType::LATITUDE, "40.5N"),
        Refused(D, "1e400"), Refused(D, "-1e400"), Refused(D, "1e-400"), Refused(D, "1e"), Refused(D, "e3"),
        Refused(D, "1e3x"), Refused(D, "++1"), Refused(D, "0x1p3"),
        // FLOAT: a decimal number within single precision.
        Reads(F, "1.5", Value::FromFloat(1.5f)), Reads(F, "-3", Value::FromFloat(-3.0f)),
        Reads(F, "1e3", Value::FromFloat(1000.0f)),
        Refused(F, "FLOAT!"), Refused(F, ""), Refused(F, "1" + std::string(40, '0')), Refused(F, "1e39"),
        Refused(F, "1e-50"),
        // DATETIME: a local date and time in the format (TZ=UTC in tests).
        Reads(T, "2020-01-02T03:04:05", Int(1577934245000, T)), Reads(T, "1970-01-01T00:00:00", Int(0, T)),
        Refused(T, ""), Refused(T, "yesterday"), Refused(T, "2020-13-01T00:00:00"), Refused(T, "2020-01-02"),
        Refused(T, "2020-01-02 03:04:05"), Refused(T, "2020-01-02T03:04:05x"), Refused(T, "1577934245000"),
        // VORLETID: the ID's text form or up to 16 hexadecimal digits.
        Reads(V, "0123-4567-89AB-CDEF", Int(0x0123456789ABCDEF, V)), Reads(V, "ff", Int(255, V)),
        Reads(V, "0123456789abcdef", Int(0x0123456789ABCDEF, V)),
        Refused(V, ""), Refused(V, "xyz"), Refused(V, "0x10"), Refused(V, "0123-4567-89AB-CDEG"),
        Refused(V, "12345678901234567"), Refused(V, " ff"), Refused(V, "-1"),
        // Types no text reads as.
        Refused(DataType::UNKNOWN, "1"), Refused(DataType::CHAR, "a"), Refused(DataType::FORMULA, "=1+1"),
        Refused(static_cast<DataType>(42), "1"),
    };
}

std::string Name(const Case& c) { return DataTypeName(c.type) + " \"" + c.text.substr(0, 40) + "\""; }

TEST(ValueReader, EachTypeReadsItsWholeTextOrRefusesItNamingTextAndType) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(Name(c));
        Value out = Value::FromText("untouched", DataType::STRING);
        std::string reason;
        ASSERT_EQ(ReadValueText(c.text, c.type, kFormat, &out, &reason), c.reads) << reason;
        if (!c.reads) {
            EXPECT_EQ(out.Type(), DataType::STRING);
            EXPECT_EQ(out.Text(), "untouched");
            EXPECT_NE(reason.find(QuoteForMessage(c.text)), std::string::npos) << reason;
            EXPECT_NE(reason.find(DataTypeName(c.type)), std::string::npos) << reason;
            continue;
        }
        EXPECT_TRUE(reason.empty());
        EXPECT_EQ(out.Type(), c.type);
        EXPECT_FALSE(out.IsNull());
        EXPECT_EQ(out.Op(), CompareOp::EqualsCaseSensitive);
        EXPECT_EQ(out.PayloadBits(), c.expected.PayloadBits());
        EXPECT_EQ(out.Text(), c.expected.Text());
        Value expected = Value::FromValue(c.expected);
        EXPECT_EQ(out.Size(), expected.Size());
    }
}

// CURRENCY texts whose half the general reading misses: it rounds the double nearest the
// decimal (1.00499... for "1.005"), this reader the decimal digits; and the top of the 64
// bits, past which that double rounds. The one exception to reading as the general reading.
struct CurrencyException {
    const char* text;
    int64_t read;
    bool generalReads;
    int64_t general;  // hundredths
};
const CurrencyException kCurrencyExceptions[] = {
    {"1.005", 101, true, 100},      {"-1.005", -101, true, -100},
    {"0.285", 29, true, 28},        {"$1.015", 102, true, 101},
    {"(1.015)", -102, true, -101},  {"92233720368547758.07", INT64_MAX, false, 0},
};

bool IsCurrencyException(const Case& c) {
    for (const CurrencyException& e : kCurrencyExceptions) {
        if (c.type == DataType::CURRENCY && c.text == e.text) return true;
    }
    return false;
}

// A plain text reads as the general reading of stored texts reads it (BOOLEAN aside: its
// general reading makes any text true, the fault this reader exists for), and so does a
// money text. An exponent or a '+' is this reader's alone: the general reading keeps their
// digits ("1e3" as 13).
TEST(ValueReader, EveryPlainValueReadIsTheOneTheGeneralReadingGives) {
    for (const Case& c : Cases()) {
        if (!c.reads || c.type == DataType::BOOLEAN || IsCurrencyException(c)) continue;
        if (c.type != DataType::STRING && c.text.find_first_of("eE+") != std::string::npos) continue;
        SCOPED_TRACE(Name(c));
        Value out;
        std::string reason;
        ASSERT_TRUE(ReadValueText(c.text, c.type, kFormat, &out, &reason));
        Value general = Value::FromText(std::string(), c.type);
        ASSERT_TRUE(general.SetFromText(c.text));
        EXPECT_EQ(out.PayloadBits(), general.PayloadBits());
        EXPECT_EQ(out.Text(), general.Text());
    }
}

TEST(ValueReader, CurrencyRoundsOnTheDecimalDigitsWhereTheGeneralReadingMissesTheHalf) {
    for (const CurrencyException& e : kCurrencyExceptions) {
        SCOPED_TRACE(e.text);
        Value out;
        std::string reason;
        ASSERT_TRUE(ReadValueText(e.text, DataType::CURRENCY, kFormat, &out, &reason)) << reason;
        EXPECT_EQ(out.ToInt64(), e.read);
        Value general = Value::FromText(std::string(), DataType::CURRENCY);
        ASSERT_EQ(general.SetFromText(e.text), e.generalReads);
        if (e.generalReads) {
            EXPECT_EQ(general.ToInt64(), e.general);
        }
    }
}

TEST(ValueReader, ReasonsSayWhatTheTypeTakes) {
    Value out;
    std::string reason;
    ASSERT_FALSE(ReadValueText("maybe", DataType::BOOLEAN, kFormat, &out, &reason));
    EXPECT_EQ(reason, "\"maybe\" is not a BOOLEAN (true/false, 1/0, yes/no)");
    ASSERT_FALSE(ReadValueText("12x", DataType::INTEGER, kFormat, &out, &reason));
    EXPECT_EQ(reason, "\"12x\" is not a valid INTEGER");
    ASSERT_FALSE(ReadValueText("1e400", DataType::DOUBLE, kFormat, &out, &reason));
    EXPECT_EQ(reason, "\"1e400\" is out of the range of DOUBLE");
    ASSERT_FALSE(ReadValueText("$$5", DataType::CURRENCY, kFormat, &out, &reason));
    EXPECT_EQ(reason, "\"$$5\" is not a valid CURRENCY");
    ASSERT_FALSE(ReadValueText("$92,233,720,368,547,758.08", DataType::CURRENCY, kFormat, &out, &reason));
    EXPECT_EQ(reason, "\"$92,233,720,368,547,758.08\" is out of the range of CURRENCY");
    ASSERT_FALSE(ReadValueText("soon", DataType::DATETIME, kFormat, &out, &reason));
    EXPECT_EQ(reason, "\"soon\" is not a valid DATETIME (yyyy-MM-ddThh:mm:ss)");
    ASSERT_FALSE(ReadValueText(std::string(4001, 'x'), DataType::STRING, kFormat, &out, &reason));
    EXPECT_EQ(reason, "\"" + std::string(40, 'x') + "...\" is not a valid STRING: 4001 bytes, more than 4000");
}

// CHAR, FORMULA, UNKNOWN and codes above 13 carry no payload: the general reading turns any
// text into the same empty value, of stored size 0, which no values object takes. No text
// reads as them (a dictionary of such a type refuses every line) and the reason says why.
TEST(ValueReader, TypesWithoutDataReadNoText) {
    const DataType types[] = {DataType::CHAR, DataType::FORMULA, DataType::UNKNOWN, static_cast<DataType>(42)};
    const std::string texts[] = {"", "a", "ab", "=1+1", "=SUM(A1:A3)", "0", " ", "true"};
    for (DataType type : types) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(DataTypeName(type) + " \"" + text + "\"");
            Value general = Value::FromText(std::string(), type);
            general.SetFromText(text);
            EXPECT_EQ(general.Size(), 0u) << "nothing a values object would store";
            EXPECT_EQ(general.ToText(nullptr), "");

            Value out = Value::FromText("untouched", DataType::STRING);
            std::string reason;
            ASSERT_FALSE(ReadValueText(text, type, kFormat, &out, &reason));
            EXPECT_EQ(out.Text(), "untouched");
            EXPECT_EQ(reason, QuoteForMessage(text) + " is not a valid " + DataTypeName(type) + ": this type holds no data");
        }
    }
}

// Another date format reads its own form only.
TEST(ValueReader, DateTimesReadInTheGivenFormat) {
    Value out;
    std::string reason;
    ASSERT_TRUE(ReadValueText("02/01/2020 03:04", DataType::DATETIME, "dd/MM/yyyy hh:mm", &out, &reason));
    EXPECT_EQ(out.ToInt64(), 1577934240000);
    EXPECT_FALSE(ReadValueText("2020-01-02T03:04:05", DataType::DATETIME, "dd/MM/yyyy hh:mm", &out, &reason));
}

TEST(ValueReader, BooleanWords) {
    struct Row {
        const char* text;
        bool reads;
        bool value;
    } rows[] = {{"true", true, true},  {"tRuE", true, true},   {"yes", true, true}, {"1", true, true},
                {"false", true, false}, {"no", true, false},   {"0", true, false},  {"", false, false},
                {"y", false, false},   {"falsey", false, false}, {"01", false, false}};
    for (const Row& r : rows) {
        bool value = !r.value;
        EXPECT_EQ(ReadBooleanWord(r.text, &value), r.reads) << r.text;
        if (r.reads) {
            EXPECT_EQ(value, r.value) << r.text;
        }
    }
}

}  // namespace
}  // namespace ValueReaderTestFile
