/*
 * Checks TransformValue, which applies the transformation that a TransformationSpec describes to a
 * Value in place and returns whether it applied. Text codes run from one table through a
 * parameterized test: SpecFor builds the spec, TransformValue runs it, then return value, text,
 * stored length and hashes are compared. Convert, the 4000-byte text limit and one spec shared
 * between threads have tests of their own. The rest covers the spec's bounded fields, the lists of
 * transformations and their order, and the Value methods that split a text or replace it from a
 * list of pairs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/values/Transformation.h"
#include "engine/values/TransformationSpec.h"
#include "engine/values/WorkQueue.h"
#include "support/CaseName.h"

namespace TransformationTestFile {
namespace {

using T = Transformation;

// One row: the code, the text it works on, parameters 0 and 1 of the spec as a and b, and the
// result. The flag changed is the expected return value, not a claim that the text differs:
// LeftTrim on "abc" returns true and leaves "abc".
struct TextCase {
    T code;
    const char* input;
    const char* a;
    const char* b;
    uint16_t position;
    bool changed;
    const char* output;  // null: the input, unchanged
};

// GoogleTest finds this operator by argument-dependent lookup and prints a failing row with it;
// without it the report would show the raw bytes of the struct, mostly pointers.
std::ostream& operator<<(std::ostream& os, const TextCase& c) {
    return os << "code " << static_cast<uint32_t>(c.code) << " on '" << c.input << "' A '" << c.a << "' B '" << c.b
              << "' position " << c.position;
}

// Results of SetParameter are dropped here, so a parameter above 19 bytes is cut without a word.
// Rows must stay within that, or they test a shorter parameter than they show.
TransformationSpec SpecFor(T code, const char* a = "", const char* b = "", uint16_t position = 0) {
    TransformationSpec spec;
    spec.code = static_cast<uint32_t>(code);
    spec.SetParameter(0, a);
    spec.SetParameter(1, b);
    spec.position = position;
    return spec;
}

// One table for every code that works on texts: the help texts' own samples first, then
// edge cases and refusals.
const TextCase kTextCases[] = {
    {T::Uppercase, "John F. Smith", "", "", 0, true, "JOHN F. SMITH"},
    {T::Uppercase, "ABC 1", "", "", 0, false, nullptr},
    {T::Uppercase, "", "", "", 0, false, nullptr},
    {T::Uppercase, "caf\xc3\xa9", "", "", 0, true, "CAF\xc3\xa9"},  // ASCII letters only

    {T::Lowercase, "John F. Smith", "", "", 0, true, "john f. smith"},
    {T::Lowercase, "abc", "", "", 0, false, nullptr},

    {T::LeftTrim, " John F. Smith", "", "", 0, true, "John F. Smith"},
    {T::LeftTrim, "\t\r\n x ", "", "", 0, true, "x "},
    {T::LeftTrim, "abc", "", "", 0, true, "abc"},
    {T::LeftTrim, "   ", "", "", 0, false, nullptr},
    {T::LeftTrim, "", "", "", 0, false, nullptr},
    {T::LeftTrim, "\vx", "", "", 0, true, "\vx"},  // the trims' white space has no vertical tab

    {T::RightTrim, "John F. Smith ", "", "", 0, true, "John F. Smith"},
    {T::RightTrim, " x \r\n", "", "", 0, true, " x"},
    {T::RightTrim, " \t ", "", "", 0, false, nullptr},

    {T::Trim, "  John F. Smith  ", "", "", 0, true, "John F. Smith"},
    {T::Trim, "abc", "", "", 0, true, "abc"},
    {T::Trim, "\n\n", "", "", 0, false, nullptr},

    {T::Right, "John F. Smith", "", "", 3, true, "John F. Sm"},
    {T::Right, "abc", "", "", 3, true, ""},
    {T::Right, "abc", "", "", 65535, true, ""},
    {T::Right, "abc", "", "", 0, true, "abc"},
    {T::Right, "", "", "", 1, false, nullptr},

    {T::Left, "John F. Smith", "", "", 2, true, "hn F. Smith"},
    {T::Left, "abc", "", "", 9, true, ""},
    {T::Left, "", "", "", 1, false, nullptr},

    {T::Replace, "$45", "$", "!", 0, true, "!45"},
    {T::Replace, "aXbXc", "X", "YY", 0, true, "aYYbYYc"},
    {T::Replace, "aaa", "a", "aa", 0, true, "aaaaaa"},  // the search goes on after the inserted text
    {T::Replace, "abab", "ab", "", 0, true, ""},
    {T::Replace, "abc", "x", "y", 0, false, nullptr},
    {T::Replace, "", "a", "b", 0, false, nullptr},
    {T::Replace, "abc", "", "y", 0, false, nullptr},  // an empty search text ends at once

    {T::ReplaceList, "UT", "UT", "Utah", 0, false, nullptr},  // applied by the column layer

    {T::Capitalize, "john f. smith", "", "", 0, true, "John f. smith"},
    {T::Capitalize, "JOHN F. SMITH", "", "", 0, true, "John f. smith"},
    {T::Capitalize, "John f. smith", "", "", 0, false, nullptr},
    {T::Capitalize, " abc", "", "", 0, false, nullptr},  // the first byte is the space

    {T::CapitalizeAll, "john f. smith", "", "", 0, true, "John F. Smith"},
    {T::CapitalizeAll, "  mIXED\tcase\vrUN", "", "", 0, true, "  Mixed\tCase\vRun"},
    {T::CapitalizeAll, "John F. Smith", "", "", 0, false, nullptr},
    {T::CapitalizeAll, "o'neil-smith", "", "", 0, true, "O'neil-smith"},

    {T::Prefix, "123.45", "$", "", 0, true, "$123.45"},
    {T::Prefix, "", "$", "", 0, true, "$"},
    {T::Prefix, "abc", "", "", 0, true, "abc"},

    {T::Postfix, "John", "-", "", 0, true, "John-"},
    {T::Postfix, "", "", "", 0, true, ""},

    {T::Wrap, "John Smith", "@", "#", 0, true, "@John Smith#"},
    {T::Wrap, "x", "", "", 0, true, "x"},

    {T::Strip, "123#456#78", "#", "", 0, true, "12345678"},
    {T::Strip, "aabb", "ab", "", 0, true, "ab"},  // the search goes on at the same position
    {T::Strip, "ab", "abc", "", 0, false, nullptr},  // shorter than A
    {T::Strip, "abc", "x", "", 0, false, nullptr},
    {T::Strip, "abc", "", "", 0, false, nullptr},
    {T::Strip, "", "a", "", 0, false, nullptr},
    {T::Strip, "###", "#", "", 0, true, ""},

    {T::NoPunctuation, "(ab1~23#456xyz?)78", "", "", 0, true, "ab123456xyz78"},
    {T::NoPunctuation, "a b\tc", "", "", 0, false, nullptr},
    {T::NoPunctuation, "caf\xc3\xa9!", "", "", 0, true, "caf"},

    {T::Insert, "123456", "*", "3", 0, true, "123*456"},
    {T::Insert, "abc", "*", "0", 0, true, "*abc"},
    {T::Insert, "abc", "*", "3", 0, true, "abc*"},
    {T::Insert, "abc", "*", "4", 0, false, nullptr},   // beyond the text
    {T::Insert, "abc", "*", "-1", 0, false, nullptr},  // before the text
    {T::Insert, "abc", "*", "x", 0, false, nullptr},   // no number
    {T::Insert, "", "*", "0", 0, false, nullptr},

    {T::Remove, "John F. Smith", "4", "", 3, true, "John Smith"},
    {T::Remove, "John F. Smith", "4", "", 0, false, nullptr},
    {T::Remove, "abcdef", "2", "", 100, true, "ab"},
    {T::Remove, "abc", "3", "", 1, false, nullptr},
    {T::Remove, "abc", "-1", "", 1, false, nullptr},
    {T::Remove, "abc", "one", "", 1, false, nullptr},
    {T::Remove, "", "0", "", 1, false, nullptr},

    {T::Truncate, "John F. Smith", "", "", 9, true, "John F. S"},
    {T::Truncate, "abc", "", "", 3, false, nullptr},
    {T::Truncate, "abc", "", "", 0, true, ""},
    {T::Truncate, "", "", "", 0, false, nullptr},

    {T::NoWhiteSpace, "I am alive!", "", "", 0, true, "Iamalive!"},
    {T::NoWhiteSpace, " \t\n\v\f\r", "", "", 0, true, ""},
    {T::NoWhiteSpace, "abc", "", "", 0, false, nullptr},

    {T::SingleWhiteSpace, "I  am    alive!", "", "", 0, true, "I am alive!"},
    {T::SingleWhiteSpace, "a\t \nb", "", "", 0, true, "a\tb"},
    {T::SingleWhiteSpace, "a b c", "", "", 0, false, nullptr},

    {T::CutBefore, "123.456", ".", "", 0, true, ".456"},
    {T::CutBefore, "1.2.3", ".", "", 0, true, ".2.3"},
    {T::CutBefore, "123", ".", "", 0, false, nullptr},
    {T::CutBefore, "123", "", "", 0, true, "123"},
    {T::CutBefore, "", ".", "", 0, false, nullptr},

    {T::CutUntil, "123.456", ".", "", 0, true, "456"},
    {T::CutUntil, "1.2.3", ".", "", 0, true, "2.3"},
    {T::CutUntil, "ab", "abc", "", 0, false, nullptr},
    {T::CutUntil, "123", "", "", 0, true, "123"},

    {T::CutAt, "123.456", ".", "", 0, true, "123"},
    {T::CutAt, "1.2.3", ".", "", 0, true, "1.2"},
    {T::CutAt, "123", ".", "", 0, false, nullptr},
    {T::CutAt, "123", "", "", 0, true, "123"},
    {T::CutAt, "", "", "", 0, false, nullptr},

    {T::CutAfter, "123.456", ".", "", 0, true, "123."},
    {T::CutAfter, "1.2.3", ".", "", 0, true, "1.2."},
    {T::CutAfter, "123", ".", "", 0, false, nullptr},
    {T::CutAfter, "123", "", "", 0, true, "123"},

    {T::ReplaceConstant, "anything", "", "Hello", 0, false, nullptr},  // applied by the column layer

    {T::CutTail, "Hello World", "", "", 3, true, "Hello Wo"},
    {T::CutTail, "ab", "", "", 3, true, ""},
    {T::CutTail, "", "", "", 3, false, nullptr},

    {T::CutTailIf, "Hello World#", "#", "", 0, true, "Hello World"},
    {T::CutTailIf, "a#b", "#", "", 0, false, nullptr},
    {T::CutTailIf, "#", "##", "", 0, false, nullptr},
    {T::CutTailIf, "abc", "", "", 0, true, "abc"},

    {T::PadBegin, "1234", "0", "8", 0, true, "00001234"},
    {T::PadBegin, "1234", "xy", "6", 0, true, "xx1234"},  // the first byte of A
    {T::PadBegin, "1234", "0", "4", 0, false, nullptr},
    {T::PadBegin, "1234", "0", "-8", 0, false, nullptr},
    {T::PadBegin, "1234", "0", "eight", 0, false, nullptr},
    {T::PadBegin, "1234", "", "8", 0, false, nullptr},  // nothing to pad with
    {T::PadBegin, "", "0", "8", 0, false, nullptr},

    {T::PadEnd, "1234", "0", "8", 0, true, "12340000"},
    {T::PadEnd, "12345", "0", "3", 0, false, nullptr},

    {T::TrimPunctuation, "<@John F. Smith>", "", "", 0, true, "John F. Smith"},
    {T::TrimPunctuation, " (x) ", "", "", 0, true, " x"},  // white space before the first letter stays
    {T::TrimPunctuation, "a.b", "", "", 0, false, nullptr},
    {T::TrimPunctuation, "#-#", "", "", 0, true, ""},
    {T::TrimPunctuation, "", "", "", 0, false, nullptr},

    {T::TrimSingle, "[John F. Smith]", "", "", 0, true, "John F. Smith"},
    {T::TrimSingle, "abc", "", "", 0, true, "b"},
    {T::TrimSingle, "ab", "", "", 0, true, ""},
    {T::TrimSingle, "a", "", "", 0, true, ""},
    {T::TrimSingle, "", "", "", 0, false, nullptr},

    // Codes that do nothing to a single value, and codes beyond the table.
    {T::Combine, "a", "b", "", 0, false, nullptr},
    {T::SplitAtSeparator, "a b", " ", "", 0, false, nullptr},
    {T::SplitAtPosition, "abc", "", "", 1, false, nullptr},
    {static_cast<T>(36), "abc", "", "", 0, false, nullptr},
    {static_cast<T>(0xFFFFFFFF), "abc", "", "", 0, false, nullptr},
};

class TransformTextTest : public ::testing::TestWithParam<TextCase> {};

// Runs once per table row. The type must still be STRING afterwards, whether or not the code
// applied.
TEST_P(TransformTextTest, GivesTheTableResult) {
    const TextCase& c = GetParam();
    Value v = Value::FromText(c.input, DataType::STRING);
    // Taken before the call, so that a refused transformation can be shown to leave the hash as it
    // was.
    const uint8_t hashBefore = v.Hash1();
    TransformationSpec spec = SpecFor(c.code, c.a, c.b, c.position);
    EXPECT_EQ(TransformValue(v, spec), c.changed);
    EXPECT_EQ(v.Type(), DataType::STRING);
    // Refused rows carry a null output, so they are compared with their own input: a false return
    // must also mean an untouched text.
    EXPECT_EQ(v.Text(), c.output ? c.output : c.input);
    // The stored length counts the terminating NUL, except that an empty text stores nothing:
    // "abc" gives 4, while Right on "abc" with position 3 gives "" and 0, not 1.
    EXPECT_EQ(v.StoredLength(), v.Text().empty() ? 0u : v.Text().size() + 1);
    // Both hashes must read 0 after a true return, even where the text came out the same, as with
    // Trim on "abc". A hash kept from the old text would no longer belong to the new one.
    if (c.changed) {
        EXPECT_EQ(v.Hash1(), 0);
        EXPECT_EQ(v.Hash2(), 0);
    } else {
        EXPECT_EQ(v.Hash1(), hashBefore);
    }
}

// Test names must be unique within a suite. Code and input alone are not enough, since Right has
// three rows on "abc" that differ only in position, so the row index goes into the name as well.
INSTANTIATE_TEST_SUITE_P(AllCodes, TransformTextTest, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                             return CaseName(info.index, "code " + std::to_string(static_cast<uint32_t>(info.param.code)) +
                                                             " " + info.param.input);
                         });

// Guards the table against gaps: a code from 0 to 35 without a row fails here under its number.
// The rows for 36 and 0xFFFFFFFF also land in the set but are not asked for. A new code needs both
// a row and a higher upper bound in the loop.
TEST(TransformationTableTest, EveryCodeHasCases) {
    std::set<uint32_t> covered;
    for (const TextCase& c : kTextCases) covered.insert(static_cast<uint32_t>(c.code));
    covered.insert(static_cast<uint32_t>(T::Convert));  // its own table below
    for (uint32_t code = 0; code <= 35; ++code) EXPECT_TRUE(covered.count(code)) << code;
}

// ---- Convert, the one code that works on every type

struct ConvertCase {
    // When the conversion is refused, resultType is the type the value came with, not the target:
    // "yes" to BOOLEAN stays a STRING with the text "yes".
    DataType from;
    const char* input;
    DataType target;
    bool changed;
    DataType resultType;
    const char* resultText;
};

// Converting INTEGER to INTEGER counts as no change, so the caller gets false although the value
// already has the wanted type. False therefore does not by itself mean that the target type was
// missed.
const ConvertCase kConvertCases[] = {
    {DataType::STRING, "42", DataType::INTEGER, true, DataType::INTEGER, "42"},
    {DataType::INTEGER, "23", DataType::STRING, true, DataType::STRING, "23"},
    {DataType::INTEGER, "23", DataType::INTEGER, false, DataType::INTEGER, "23"},
    {DataType::STRING, "yes", DataType::BOOLEAN, false, DataType::STRING, "yes"},  // no rule for texts to flags
};

TEST(TransformConvertTest, ConvertsEveryTypeThroughConvertTo) {
    for (const ConvertCase& c : kConvertCases) {
        Value v = Value::FromText(c.input, c.from);
        TransformationSpec spec = SpecFor(T::Convert);
        // The spec keeps the target type as a single byte, hence the cast from the enum.
        spec.targetType = static_cast<uint8_t>(c.target);
        EXPECT_EQ(TransformValue(v, spec), c.changed) << c.input;
        EXPECT_EQ(v.Type(), c.resultType) << c.input;
        // The branch follows the type the value should end with, so a refused conversion of a text
        // is still compared as text. The other branch reads the payload as a 64-bit integer, which
        // fits INTEGER results; a row that ends as DOUBLE would need a branch of its own.
        if (c.resultType == DataType::STRING) {
            EXPECT_EQ(v.Text(), c.resultText);
        } else {
            EXPECT_EQ(static_cast<int64_t>(v.PayloadBits()), std::stoll(c.resultText));
        }
        if (c.changed) {
            EXPECT_EQ(v.Hash1(), 0);
            EXPECT_EQ(v.Hash2(), 0);
        }
    }
}

// The day 24 cannot be a month, so the text reads only with the day first, as the spec's format
// says. The payload is milliseconds since 1970: 2020-12-24 is day 18620, and 18620 * 86400000 =
// 1608768000000.
TEST(TransformConvertTest, UsesTheSpecsDateFormat) {
    Value v = Value::FromText("24/12/2020", DataType::STRING);
    TransformationSpec spec = SpecFor(T::Convert);
    spec.targetType = static_cast<uint8_t>(DataType::DATETIME);
    // An assertion that stops the test, because the conversion below means nothing if the format
    // was not accepted.
    ASSERT_TRUE(spec.SetDateFormat("dd/MM/yyyy"));
    ASSERT_TRUE(TransformValue(v, spec));
    ASSERT_EQ(v.Type(), DataType::DATETIME);
    EXPECT_EQ(static_cast<int64_t>(v.PayloadBits()), 1608768000000);  // 2020-12-24 UTC
}

// Goes one past the last code, to 36, so an unknown code is shown to leave numbers alone too. The
// operands "1" and "9" and position 1 are filled in so that a code cannot refuse merely because
// its parameters are empty.
TEST(TransformationTest, OnlyConvertTouchesOtherTypes) {
    for (uint32_t code = 0; code <= 36; ++code) {
        if (code == static_cast<uint32_t>(T::Convert)) continue;
        Value v = Value::FromInt64(7, DataType::INTEGER);
        TransformationSpec spec = SpecFor(static_cast<T>(code), "1", "9", 1);
        EXPECT_FALSE(TransformValue(v, spec)) << code;
        EXPECT_EQ(v.Type(), DataType::INTEGER);
        EXPECT_EQ(v.PayloadBits(), 7u);
    }
}

// The column transformations run one shared spec over many values from several threads.
TEST(TransformationTest, OneSpecServesManyThreads) {
    // The values are built in full before the workers start. The vector must not grow while they
    // run, since a reallocation would move the elements under them.
    constexpr uint32_t kValues = 20000;
    std::vector<Value> values;
    for (uint32_t i = 0; i < kValues; ++i) values.push_back(Value::FromText("a-b-" + std::to_string(i), DataType::STRING));
    // Declared const because the workers read it at the same time without a lock; TransformValue
    // may therefore keep no scratch data in the spec.
    const TransformationSpec spec = SpecFor(T::Replace, "-", "+");
    WorkQueue queue(kValues, 256);
    std::atomic<uint32_t> changed{0};
    // Asks for at least 4 workers even if ThreadsForItems finds fewer enough, so the sharing is
    // put to the test on small machines as well.
    RunWorkers(std::max<uint32_t>(4, ThreadsForItems(kValues, 256)), [&](uint32_t) {
        uint32_t first = 0, n = 0;
        // Each worker takes ranges until the queue has no more. It has to use the n it is given,
        // because 20000 is not a multiple of 256 and a full range at the end would run past the
        // vector.
        while (queue.TakeRange(&first, &n)) {
            // Elements are written without a lock, which relies on the queue giving an index to
            // one worker only. The counter is shared by all of them and so has to be atomic.
            for (uint32_t i = first; i < first + n; ++i) changed += TransformValue(values[i], spec) ? 1 : 0;
        }
    });
    // A value that no worker reached would lower the count. The loop after it then checks the
    // texts, where both '-' must have been replaced: "a-b-17" becomes "a+b+17".
    EXPECT_EQ(changed.load(), kValues);
    for (uint32_t i = 0; i < kValues; ++i) ASSERT_EQ(values[i].Text(), "a+b+" + std::to_string(i));
}

// ---- the text limit

TEST(TransformationTest, GrownTextsAreCutAtTheLimitWithoutSplittingACharacter) {
    const std::string eAcute = "\xc3\xa9";
    // The operands are std::string here because some are built at run time. They are passed on
    // with c_str(), so they must not contain a NUL byte. The last field is the expected size in
    // bytes, not in characters.
    struct Case {
        T code;
        std::string input;
        std::string a, b;
        size_t length;
    };
    // Worked sizes: Postfix would reach 3999 + 2 = 4001, and a cut at 4000 would leave half of the
    // two-byte "é", so the result is 3999. Prefix gives 19 + 3990 = 4009, cut to 4000. Replacing
    // 2001 letters by "é" gives 4002 bytes, and 4000 holds exactly 2000 whole characters.
    const Case cases[] = {
        {T::Postfix, std::string(3999, 'a'), eAcute, "", 3999},
        {T::Prefix, std::string(3990, 'a'), std::string(19, 'p'), "", 4000},
        {T::Wrap, std::string(3999, 'a'), "", eAcute, 3999},
        {T::Replace, std::string(3000, 'a'), "a", "bb", 4000},
        {T::Replace, std::string(2001, 'a'), "a", eAcute, 4000},
        {T::Insert, std::string(3999, 'a'), eAcute, "3999", 3999},  // the "é" would end at 4001: dropped whole
        {T::PadBegin, "1", "0", "99999", 4000},                   // padding stops at the limit
        {T::PadEnd, "1", "0", "4000", 4000},
    };
    for (const Case& c : cases) {
        Value v = Value::FromText(c.input, DataType::STRING);
        TransformationSpec spec = SpecFor(c.code, c.a.c_str(), c.b.c_str());
        // True is expected even where the added character is dropped whole and the text ends as it
        // began, as in the Postfix row: the code was applied, and only its outcome was cut.
        EXPECT_TRUE(TransformValue(v, spec)) << static_cast<uint32_t>(c.code);
        EXPECT_EQ(v.Text().size(), c.length) << static_cast<uint32_t>(c.code);
        EXPECT_LE(v.Text().size(), Value::kMaxTextBytes);
    }
    // The requested 5000 is held down to the limit of 4000, which this text has already reached,
    // so no byte is added and the call returns false. Compare the rows above, where a short text
    // is padded up to the limit and gives true.
    Value full = Value::FromText(std::string(4000, '1'), DataType::STRING);
    EXPECT_FALSE(TransformValue(full, SpecFor(T::PadBegin, "0", "5000")));  // already as long as padding may go
}

// ---- the parameter record

TEST(TransformationSpecTest, StartsZeroedWithItsDefaults) {
    TransformationSpec spec;
    EXPECT_EQ(spec.code, 0u);
    EXPECT_EQ(spec.count, 1);
    EXPECT_EQ(spec.splitCount, 1);
    EXPECT_EQ(spec.intoNewColumn, 1);
    EXPECT_EQ(spec.position, 0);
    EXPECT_EQ(spec.substitutionTable, 0u);
    EXPECT_EQ(spec.otherRows, 0u);
    EXPECT_EQ(spec.targetType, 0);
    for (size_t i = 0; i < TransformationSpec::kParameterCount; ++i) EXPECT_EQ(spec.Parameter(i), "");
    EXPECT_EQ(spec.DateFormat(), "");
    // Looks far into the arrays, at byte 99 of name 9 and at the last byte of the date format,
    // since an empty string proves only that the first byte is zero.
    EXPECT_EQ(spec.resultNames[9][99], 0);
    EXPECT_EQ(spec.dateFormat[sizeof(spec.dateFormat) - 1], 0);

    TransformationSpec copy;
    // A bytewise copy is valid only for a trivially copyable type. A std::string or an owning
    // pointer added to the spec would break callers that pass it on this way.
    std::memcpy(&copy, &spec, sizeof(spec));  // handed on whole
    EXPECT_EQ(std::memcmp(&copy, &spec, sizeof(spec)), 0);
}

// Writing and reading keep separate limits. SetParameter stores up to 19 bytes, which leaves room
// for the NUL in a 20-byte field, and returns false if it had to cut. Parameter stops at the NUL
// or at the end of the field, whichever comes first.
TEST(TransformationSpecTest, ParametersAreBoundedBothWays) {
    TransformationSpec spec;
    // Index 9 is the last valid one and 19 bytes the longest text that fits, so this is the
    // largest call that returns true.
    EXPECT_TRUE(spec.SetParameter(9, std::string(19, 'x')));
    EXPECT_EQ(spec.Parameter(9), std::string(19, 'x'));
    EXPECT_FALSE(spec.SetParameter(0, std::string(25, 'y')));  // cut to 19 bytes
    EXPECT_EQ(spec.Parameter(0), std::string(19, 'y'));
    // 18 + 2 = 20 bytes is one too many. Cutting at 19 would keep the first byte of "é" alone, so
    // the whole character goes and 18 bytes remain.
    EXPECT_FALSE(spec.SetParameter(1, std::string(18, 'z') + "\xc3\xa9"));  // not in the middle of a character
    EXPECT_EQ(spec.Parameter(1), std::string(18, 'z'));
    // An index past the end is refused on writing and reads as an empty text, so neither call
    // touches memory outside the array.
    EXPECT_FALSE(spec.SetParameter(10, "x"));
    EXPECT_EQ(spec.Parameter(10), "");

    // A field that a dialog filled to its last byte, without a NUL, is read up to its end.
    std::memset(spec.parameters[0], 'q', TransformationSpec::kParameterBytes);
    EXPECT_EQ(spec.Parameter(0), std::string(20, 'q'));
    Value v = Value::FromText("x", DataType::STRING);
    spec.code = static_cast<uint32_t>(T::Prefix);
    // The transformation has to read the parameter with the same bound as Parameter does: all 20
    // bytes go before the "x", which makes 21.
    EXPECT_TRUE(TransformValue(v, spec));
    EXPECT_EQ(v.Text(), std::string(20, 'q') + "x");

    std::memset(spec.dateFormat, 'd', sizeof(spec.dateFormat));
    // The date format follows the same rule as the parameters: with no NUL in the field, the read
    // ends at its size.
    EXPECT_EQ(spec.DateFormat().size(), sizeof(spec.dateFormat));
}

// ---- the lists the user picks from

TEST(TransformationListTest, ListsHoldTheirRowsInOrder) {
    // The three lists are nested: the 13 basic rows open the list with operands, and its 33 rows
    // open the full list of 36. A row added to one of them shifts the positions in the longer
    // ones.
    TransformationList basic, withOperands, all;
    ListBasicTransformations(basic);
    ListTransformationsWithOperands(withOperands);
    all.emplace_back(T::Trim, "left over");  // the lists replace what the caller held
    ListAllTransformations(all);

    const uint32_t basicOrder[] = {3, 4, 5, 6, 7, 12, 13, 18, 23, 24, 21, 34, 35};
    const uint32_t operandOrder[] = {8, 9, 22, 10, 11, 14, 15, 16, 17, 19, 20, 25, 26, 27, 28, 30, 31, 29, 32, 33};
    const uint32_t multiOrder[] = {0, 1, 2};
    // Grows step by step with the lists: 13 codes, then 13 + 20 = 33, then 33 + 3 = 36. The sizes
    // are asserted on the way because the loop below indexes all three lists and would read past a
    // short one.
    std::vector<uint32_t> expected(std::begin(basicOrder), std::end(basicOrder));
    ASSERT_EQ(basic.size(), 13u);
    expected.insert(expected.end(), std::begin(operandOrder), std::end(operandOrder));
    ASSERT_EQ(withOperands.size(), 33u);
    expected.insert(expected.end(), std::begin(multiOrder), std::end(multiOrder));
    ASSERT_EQ(all.size(), 36u);

    // Holds 36 distinct codes at the end only if the expected order names none twice. Together
    // with the comparison in the loop, this shows that the full list has no repeats either.
    std::set<uint32_t> seen;
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(static_cast<uint32_t>(all[i].first), expected[i]) << i;
        if (i < 33) {
            EXPECT_EQ(withOperands[i], all[i]);
        }
        if (i < 13) {
            EXPECT_EQ(basic[i], all[i]);
        }
        EXPECT_NE(all[i].second.find(": "), std::string::npos) << all[i].second;
        seen.insert(expected[i]);
    }
    EXPECT_EQ(seen.size(), 36u);

    // Positions here are rows, not codes. Row 17 is entry 17 - 13 = 4 of operandOrder, which is
    // code 11, and row 33 is the first of multiOrder, code 0. The texts are compared to the last
    // character, so a change of wording has to be made here too.
    EXPECT_EQ(all[0].second, "Uppercase: 'John F. Smith' ==> 'JOHN F. SMITH'");
    EXPECT_EQ(all[8].second, "NoWhiteSpace: 'I am alive!' ==> 'Iamalive'");
    EXPECT_EQ(all[17].second, "ReplaceList: 'UT' == 'Utah', 'ID' ==> 'Idaho', etc.");
    EXPECT_EQ(all[21].second, "Strip: (#) '123#456#78' ==> '12345678'.");
    EXPECT_EQ(all[30].second, "Replace: (Hello) '<anything>' ==> 'Hello'");
    EXPECT_EQ(all[33].second, "Combine: 'John' + 'F.' + 'Smith' ==> 'John F. Smith'");
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(all[34].second.rfind("Split( ): ", 0), 0u);
    EXPECT_EQ(all[35].second.rfind("Split(3): ", 0), 0u);
}

// In Qt an id of 0 stands for an unknown type, so any other value means that the registration
// worked.
TEST(TransformationListTest, TheMetaTypeIsRegistrable) {
    EXPECT_NE(qRegisterMetaType<Transformation>("Transformation"), 0);
}

// ---- splitting and list replacement

std::vector<std::string> TextsOf(std::vector<std::unique_ptr<Value>>& parts) {
    std::vector<std::string> texts;
    for (const std::unique_ptr<Value>& p : parts) texts.push_back(p->Text());
    // Empties the caller's vector and frees the parts, whose texts have been copied out by now.
    // Checks on the parts themselves have to come before this call.
    parts.clear();
    return texts;
}

TEST(ValueSplitTest, SplitsAtASeparator) {
    struct Case {
        const char* input;
        const char* separator;
        // The largest number of parts, not the number of cuts: with 3, "a,b, c ,d" is cut twice
        // and the rest, " c ,d", stays in one piece and is trimmed to "c ,d". Both 0 and 1 give
        // the whole text as one part.
        uint16_t parts;
        // False is kept for a value with nothing to split, such as "". A text of spaces returns
        // true with no parts, because its trimmed rest is empty; callers must not take true to
        // mean that there is a first part.
        bool ok;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"a,b, c ,d", ",", 3, true, {"a", "b", "c ,d"}},
        {"a,b, c ,d", ",", 1, true, {"a,b, c ,d"}},
        {"  a,b  ", ",", 1, true, {"a,b"}},
        {" a , b ", ",", 2, true, {" a ", "b"}},  // parts before the last are not trimmed
        {"a,b,", ",", 5, true, {"a", "b"}},       // an empty rest makes no part
        {",a", ",", 2, true, {"", "a"}},
        {"801 555-0199", " ", 2, true, {"801", "555-0199"}},
        {"a--b--c", "--", 10, true, {"a", "b", "c"}},
        {"abc", "", 3, true, {"abc"}},  // an empty separator occurs nowhere
        {"abc", ",", 0, true, {"abc"}},
        {"   ", ",", 2, true, {}},
        {"", ",", 2, false, {}},
    };
    for (const Case& c : cases) {
        // An operator and a locator other than the plain ones are set, so the loop below can tell
        // that the parts inherit them from the source value.
        Value v = Value::FromText(c.input, DataType::STRING, CompareOp::Contains);
        v.SetLocator(99);
        std::vector<std::unique_ptr<Value>> out;
        EXPECT_EQ(v.SplitAtSeparator(c.separator, out, c.parts), c.ok) << c.input;
        for (const std::unique_ptr<Value>& p : out) {  // copies of the value with their own texts
            EXPECT_EQ(p->Op(), CompareOp::Contains);
            EXPECT_EQ(p->Locator(), 99u);
            EXPECT_EQ(p->StoredLength(), p->Text().empty() ? 0u : p->Text().size() + 1);
        }
        EXPECT_EQ(TextsOf(out), c.out) << c.input;
        EXPECT_EQ(v.Text(), c.input);
    }
    std::vector<std::unique_ptr<Value>> out;
    // A value that is not a text is refused, and the output vector stays empty.
    EXPECT_FALSE(Value::FromInt64(5, DataType::INTEGER).SplitAtSeparator(",", out, 2));
    EXPECT_TRUE(out.empty());
}

TEST(ValueSplitTest, SplitsAtAPosition) {
    struct Case {
        const char* input;
        uint16_t position;
        bool ok;
        std::vector<std::string> out;
    };
    // A second part is made only if something lies beyond the position: "abc" at 3 gives one part,
    // not "abc" and "". The first part may be empty, as "abc" at 0 shows.
    const Case cases[] = {
        {"abcdef", 3, true, {"abc", "def"}},
        {"ab", 3, true, {"ab"}},
        {"abc", 3, true, {"abc"}},
        {"abc", 0, true, {"", "abc"}},
        {"8015550199", 3, true, {"801", "5550199"}},
        {"", 3, false, {}},
    };
    for (const Case& c : cases) {
        Value v = Value::FromText(c.input, DataType::STRING);
        std::vector<std::unique_ptr<Value>> out;
        EXPECT_EQ(v.SplitAtPosition(c.position, out), c.ok) << c.input;
        EXPECT_EQ(TextsOf(out), c.out) << c.input;
    }
    std::vector<std::unique_ptr<Value>> out;
    EXPECT_FALSE(Value::FromDouble(1.5, DataType::DOUBLE).SplitAtPosition(1, out));
    EXPECT_TRUE(out.empty());
}

TEST(ValueReplaceFromListTest, TheFirstMatchingPairGivesItsText) {
    // The pairs below hold plain pointers, so the unique_ptrs made here own the values and have to
    // live as long as the pairs are in use.
    auto make = [](const char* t, DataType type, CompareOp op) {
        return std::make_unique<Value>(Value::FromText(t, type, op));
    };
    auto ut = make("UT", DataType::STRING, CompareOp::Equals);
    auto utah = make("Utah", DataType::STRING, CompareOp::Equals);
    auto id = make("ID", DataType::STRING, CompareOp::Equals);
    auto idaho = make("Idaho", DataType::STRING, CompareOp::Equals);
    auto startsU = make("U", DataType::STRING, CompareOp::StartsWith);
    auto unknown = make("Unknown", DataType::STRING, CompareOp::Equals);
    // The order decides. A pair with a null operand is passed over, and "Uxx", which equals
    // neither "UT" nor "ID", gets as far as the StartsWith pair and becomes "Unknown".
    const std::vector<std::pair<Value*, Value*>> pairs = {
        {nullptr, utah.get()}, {ut.get(), utah.get()}, {id.get(), idaho.get()}, {startsU.get(), unknown.get()}};

    struct Case {
        const char* input;
        bool ok;
        const char* output;
    };
    // Equals ignores case, so "ut" finds "UT", and the result is the replacement as written, not
    // adapted to the input's case. Without a match the call returns false and the text stays.
    const Case cases[] = {{"ut", true, "Utah"}, {"Id", true, "Idaho"}, {"Uxx", true, "Unknown"}, {"NV", false, "NV"}};
    for (const Case& c : cases) {
        Value v = Value::FromText(c.input, DataType::STRING);
        EXPECT_EQ(v.ReplaceFromList(pairs), c.ok) << c.input;
        EXPECT_EQ(v.Text(), c.output);
    }

    // Values of another type never match; a replacement that does not read in the value's
    // own type is refused and leaves it.
    Value number = Value::FromInt64(1, DataType::INTEGER);
    EXPECT_FALSE(number.ReplaceFromList(pairs));
    // This operand is an INTEGER like the value, so the pair matches and the outcome depends on
    // the replacement alone: "one" does not read as an integer and the value keeps 1, while "10"
    // does and gives the payload 10.
    auto one = make("1", DataType::INTEGER, CompareOp::Equals);
    auto word = make("one", DataType::STRING, CompareOp::Equals);
    auto ten = make("10", DataType::STRING, CompareOp::Equals);
    EXPECT_FALSE(number.ReplaceFromList({{one.get(), word.get()}}));
    EXPECT_EQ(number.PayloadBits(), 1u);
    EXPECT_TRUE(number.ReplaceFromList({{one.get(), ten.get()}}));
    EXPECT_EQ(number.PayloadBits(), 10u);
    EXPECT_FALSE(number.ReplaceFromList({}));
}

// A pattern that fails to compile must neither match nor stop the search, so the pairs behind it
// still get their turn.
TEST(ValueReplaceFromListTest, PatternOperandsThatDoNotCompileMatchNothing) {
    Value broken = Value::FromText("(unclosed", DataType::STRING, CompareOp::MatchRegex);
    Value tooLong = Value::FromText(std::string(300, 'a'), DataType::STRING, CompareOp::MatchRegex);
    Value digits = Value::FromText("^[0-9]+$", DataType::STRING, CompareOp::MatchRegex);
    ASSERT_FALSE(broken.PrecompilePattern());
    ASSERT_TRUE(digits.PrecompilePattern());
    Value bad = Value::FromText("bad", DataType::STRING);
    Value number = Value::FromText("number", DataType::STRING);
    const std::vector<std::pair<Value*, Value*>> pairs = {{&broken, &bad}, {&tooLong, &bad}, {&digits, &number}};

    // The value has the very text of the broken pattern, which shows that a failed pattern is not
    // compared as a plain text instead.
    Value v = Value::FromText("(unclosed", DataType::STRING);
    EXPECT_FALSE(v.ReplaceFromList(pairs));
    EXPECT_EQ(v.Text(), "(unclosed");
    // Passes the first two pairs without a match and is taken by the digits pattern in the third.
    Value n = Value::FromText("12345", DataType::STRING);
    EXPECT_TRUE(n.ReplaceFromList(pairs));
    EXPECT_EQ(n.Text(), "number");
}

}  // namespace
}  // namespace TransformationTestFile
