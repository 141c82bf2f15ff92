// The typing of an imported number reads plain texts on a short road: every form must
// give the value (or the refusal and its reason) that the general reading gives.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "import_export/parse/ImportValue.h"

namespace {

// What typing a number gave before the short road: Value::SetFromText on an empty value.
struct Typed {
    bool cell = false;
    Value value;
    std::string reason;
};

Typed GeneralReading(const std::string& text, DataType type) {
    Typed t;
    t.value = Value::FromText(std::string(), type);
    t.cell = t.value.SetFromText(text);
    if (!t.cell) t.reason = QuoteForMessage(text) + " is not a valid " + DataTypeName(type);
    return t;
}

const char* const kForms[] = {
    // plain
    "0", "-0", "7", "-7", "007", "12", "200.18", "2402.16", "-1.5", "0.1", "0.125", "1.", ".5", "-.5",
    "123456789012345678", "9223372036854775807", "-9223372036854775808", "0.000000000000000000001",
    "1797693134862315708145274237317043567980885747e262", "179769313486231570814527423731704356798070567525844996"
    "598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049"
    "910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168"
    "738177180919299881250404026184124858368.5",
    // plain, but too large for the type
    "9223372036854775808", "-9223372036854775809", "99999999999999999999", "92233720368547758.08",
    "-92233720368547758.09", "92233720368547758.07",
    // not plain: read by the general road, which ignores some characters
    "", "-", ".", "-.", "1.2.3", "1,234", "1,234.50", "(12)", "(1.5)", "12abc", "x1.5", "1e5", "+1", " 1", "1 ",
    "1-", "--1", "nan", "inf", "-inf", "\xC2\xA0" "5", "\xEF\xBC\x95", "0x10", "1_000",
};

const DataType kTypes[] = {DataType::INTEGER,   DataType::DOUBLE,   DataType::CURRENCY, DataType::LATITUDE,
                           DataType::LONGITUDE, DataType::ALTITUDE, DataType::FLOAT};

// One text typed both ways: the same answer, value and reason.
void ExpectAsTheGeneralReading(const std::string& text, DataType type) {
    SCOPED_TRACE(std::string(DataTypeName(type)) + " \"" + text + "\"");
    Typed expected = GeneralReading(text, type);
    Value got;
    std::string reason;
    const ImportValueResult result = MakeImportValue(text, type, &got, &reason);
    ASSERT_EQ(result == ImportValueResult::Cell, expected.cell);
    if (!expected.cell) {
        EXPECT_EQ(reason, expected.reason);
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

TEST(ImportValue, NumbersReadAsTheGeneralReadingReadsThem) {
    for (DataType type : kTypes) {
        for (const char* form : kForms) ExpectAsTheGeneralReading(form, type);
    }
}

// Plain decimals of 1 to 20 digits, a point anywhere (or none), either sign: the short
// road's division must give the double nearest the text, as the general reading does.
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
            ExpectAsTheGeneralReading(text, type);
            if (HasFailure()) return;
        }
    }
}

// A row of cells typed one after the other: plain and other numbers in one row keep their
// columns and order, and a refused field adds no cell.
TEST(ImportValue, AppendedCellsKeepColumnsAndOrder) {
    ImportRow row;
    std::string reason;
    EXPECT_EQ(AppendImportValue("12", DataType::INTEGER, 3, &row, &reason), ImportValueResult::Cell);
    EXPECT_EQ(AppendImportValue("1,234.5", DataType::DOUBLE, 5, &row, &reason), ImportValueResult::Cell);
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
