/*
 * Checks how a Value used as an operand matches another value, raw text or a bare payload, how two
 * values order, and how arithmetic changes a value in place. Matching runs from tables: the
 * operand carries the operator, the candidate is only data, and 0 means a match while other
 * results mean none. Negation is state kept on the operand, so the plain results are checked
 * before it is set. The regex tests pin which patterns and how much of a subject are searched, and
 * that a changed text is not matched by an earlier pattern. The arithmetic rows check type and
 * shown text after one step, and the checks after them cover hashes, null flag and size.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "engine/values/Value.h"
#include "support/CaseName.h"

namespace ValueMatchTestFile {
namespace {

// Reduces a result of any size to -1, 0 or 1, since text matching is held only to its sign: for
// -32 this is 0 - 1 = -1.
int Sign(int x) { return (x > 0) - (x < 0); }

Value Text(const char* text, CompareOp op) { return Value::FromText(text, DataType::STRING, op); }

// One operand, its operator and the text it is asked about. A result of 0 is a match; for the
// equality operators 1 or -1 also tells whether the operand sorts after or before the candidate.
struct TextMatch {
    CompareOp op;
    const char* operand;
    const char* candidate;
    int result;  // compared by sign
};

class TextOperatorTest : public ::testing::TestWithParam<TextMatch> {};

TEST_P(TextOperatorTest, ResultAndSign) {
    const TextMatch& m = GetParam();
    Value operand = Text(m.operand, m.op);
    EXPECT_EQ(Sign(operand.MatchText(m.candidate)), m.result);
    // Through Compare and CompareRaw the same, and negation turns match and non-match round.
    Value candidate = Text(m.candidate, CompareOp::EqualsCaseSensitive);
    // The candidate has an operator of its own, EqualsCaseSensitive, which must play no part: the
    // row's result still follows the operand's operator.
    EXPECT_EQ(Sign(operand.Compare(candidate)), m.result);
    EXPECT_EQ(Sign(operand.CompareRaw(m.candidate)), m.result);
    // Set last because it stays on the operand. From here the results are exact, not signs: a
    // former -1 or 1 becomes 0, and a former 0 becomes 1.
    operand.SetNegate(true);
    EXPECT_EQ(operand.Compare(candidate), m.result == 0 ? 1 : 0);
    EXPECT_EQ(operand.CompareRaw(m.candidate), m.result == 0 ? 1 : 0);
}

// Builds operators from bare numbers, so the tables can also hold codes such as -1 and 1000, which
// are expected to match nothing even for equal texts.
constexpr CompareOp Op(int code) { return static_cast<CompareOp>(code); }

// Codes 12 to 15 read as operand, relation, candidate: "a" under 12 matches "b" because "a" is
// less. Codes 10 and 11 give the sign the other way round from code 2: "son" against the tail
// "som" is -1, although "son" sorts later. "\xC3" after "a" needs bytes compared as unsigned.
// "aab" in "aaab" starts at index 1, so a search that fails at index 0 must retry from the next
// byte, not from where it stopped.
INSTANTIATE_TEST_SUITE_P(
    AllOperators, TextOperatorTest,
    ::testing::Values(
        TextMatch{Op(0), "x", "y", 0}, TextMatch{Op(1), "", "a", 1}, TextMatch{Op(1), "x", "", 0},
        TextMatch{Op(2), "abc", "ABC", 0}, TextMatch{Op(2), "abc", "abd", -1}, TextMatch{Op(2), "b", "A", 1},
        TextMatch{Op(2), "_", "a", -1},  // letters fold to lower case, so "_" sorts first
        TextMatch{Op(3), "abc", "ABC", 1}, TextMatch{Op(3), "ABC", "abc", -1}, TextMatch{Op(3), "abc", "abc", 0},
        TextMatch{Op(3), "\xC3", "a", 1}, TextMatch{Op(3), "ab", "abc", -1},
        TextMatch{Op(4), "abc", "ABC", 1}, TextMatch{Op(4), "abc", "x", 0},
        TextMatch{Op(5), "abc", "abc", 1}, TextMatch{Op(5), "abc", "ABC", 0},
        TextMatch{Op(6), "", "anything", 0}, TextMatch{Op(6), "jo", "JOHN", 0}, TextMatch{Op(6), "jx", "john", 1},
        TextMatch{Op(6), "johnny", "john", 1},
        TextMatch{Op(7), "Jo", "John", 0}, TextMatch{Op(7), "jo", "John", 1},
        TextMatch{Op(8), "", "x", 0}, TextMatch{Op(8), "OHN", "john", 0}, TextMatch{Op(8), "z", "john", 1},
        TextMatch{Op(8), "nn", "jon", 1}, TextMatch{Op(8), "aab", "aaab", 0},
        TextMatch{Op(9), "ohn", "John", 0}, TextMatch{Op(9), "OHN", "John", 1}, TextMatch{Op(9), "", "x", 0},
        TextMatch{Op(10), "son", "Johnson", 0}, TextMatch{Op(10), "son", "JOHNSON", 0},
        TextMatch{Op(10), "Johnson", "son", 1}, TextMatch{Op(10), "son", "Johnsom", -1},
        TextMatch{Op(11), "son", "Johnson", 0}, TextMatch{Op(11), "son", "JOHNSON", -1},
        TextMatch{Op(12), "a", "b", 0}, TextMatch{Op(12), "a", "ab", 0}, TextMatch{Op(12), "a", "a", 1},
        TextMatch{Op(13), "a", "a", 0}, TextMatch{Op(13), "b", "a", 1},
        TextMatch{Op(14), "b", "a", 0}, TextMatch{Op(14), "a", "a", 1}, TextMatch{Op(14), "a", "B", 0},
        TextMatch{Op(15), "a", "a", 0}, TextMatch{Op(15), "a", "b", 1},
        TextMatch{Op(16), "abc", "ABC", 0}, TextMatch{Op(16), "abc", "abd", -1},
        TextMatch{Op(17), "^J.*n$", "John", 0}, TextMatch{Op(17), "^J.*n$", "Joan Smith", 1},
        TextMatch{Op(17), "o+h", "Jooohn", 0}, TextMatch{Op(17), "\\bSmith\\b", "Joan Smith", 0},
        TextMatch{Op(17), "[", "[", 1}, TextMatch{Op(17), "", "x", 0},
        TextMatch{Op(18), "a", "a", 1}, TextMatch{Op(-1), "a", "a", 1}, TextMatch{Op(1000), "a", "a", 1}),
    [](const ::testing::TestParamInfo<TextMatch>& info) {
        // GoogleTest wants unique names without punctuation, while operands such as "^J.*n$" are
        // full of it, so CaseName gets the row index along with the raw label.
        return CaseName(info.index, "op " + std::to_string(static_cast<int>(info.param.op)) + " " + info.param.operand +
                                        " " + info.param.candidate);
    });

// Unlike the text rows, these results are compared exactly, because -2 has its own meaning: the
// types differ and no comparison took place.
struct NumberMatch {
    Value operand;
    Value candidate;
    int result;
};

TEST(NumberOperatorTest, ResultAndSign) {
    // Equality and relations treat NaN differently. Under Equals, 1.0 against NaN is -1, so 1.0
    // sorts first, yet 1.0 under code 12 (less) gives 1, no match. In these rows the relations
    // never match when a NaN is on either side, while code 4 (not equal) always does.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto I = [](int64_t n, CompareOp op) { return Value::FromInt64(n, DataType::INTEGER, op); };
    auto D = [](double x, CompareOp op) { return Value::FromDouble(x, DataType::DOUBLE, op); };
    auto T = [](int64_t n, CompareOp op) { return Value::FromInt64(n, DataType::DATETIME, op); };
    const CompareOp eq = CompareOp::Equals;
    // Operators meant for text, such as codes 0, 1, 8 and 16, give 1 here even for 5 against 5.
    // BOOLEAN and VORLETID operands also give 1 against an equal payload.
    NumberMatch rows[] = {
        {I(5, eq), I(3, eq), 1},
        {I(5, eq), I(7, eq), -1},
        {I(5, eq), I(5, eq), 0},
        {I(5, Op(3)), I(5, eq), 0},
        {I(5, Op(0)), I(5, eq), 1},
        {I(5, Op(1)), I(5, eq), 1},
        {I(5, Op(4)), I(5, eq), 1},
        {I(5, Op(4)), I(3, eq), 0},
        {I(5, Op(5)), I(3, eq), 1},
        {I(5, Op(8)), I(5, eq), 1},
        {I(5, Op(16)), I(5, eq), 1},
        {I(5, Op(12)), I(6, eq), 0},
        {I(5, Op(12)), I(5, eq), 1},
        {I(5, Op(13)), I(5, eq), 0},
        {I(5, Op(14)), I(4, eq), 0},
        {I(5, Op(15)), I(6, eq), 1},
        {I(-1, Op(12)), I(-2, eq), 1},
        {Value::FromInt64(150, DataType::CURRENCY, Op(14)), Value::FromInt64(149, DataType::CURRENCY), 0},
        {T(0, Op(12)), T(-1, eq), 1},  // signed: an instant before 1970 is before every later one
        {T(5, Op(14)), T(-1, eq), 0},
        {T(-5, Op(12)), T(-1, eq), 0},
        {D(1.0, eq), D(nan, eq), -1},
        {D(1.0, Op(4)), D(nan, eq), 0},
        {D(1.0, Op(12)), D(nan, eq), 1},
        {D(1.0, Op(15)), D(nan, eq), 1},
        // A NaN has one place in the order blocks keep, after every number, and equals
        // nothing: as operand it sorts after numbers and before a NaN entry.
        {D(nan, eq), D(1.0, eq), 1},
        {D(nan, eq), D(std::numeric_limits<double>::infinity(), eq), 1},
        {D(std::numeric_limits<double>::infinity(), eq), D(nan, eq), -1},
        {D(nan, eq), D(nan, eq), -1},
        {D(nan, Op(3)), D(-nan, eq), -1},
        {D(nan, Op(4)), D(nan, eq), 0},
        {D(nan, Op(4)), D(1.0, eq), 0},
        {D(nan, Op(12)), D(1.0, eq), 1},
        {D(nan, Op(13)), D(nan, eq), 1},
        {D(1.0, Op(14)), D(nan, eq), 1},
        {D(-0.0, eq), D(0.0, eq), 0},
        {Value::FromFloat(std::nanf("")), Value::FromFloat(1.5f), 1},
        {Value::FromFloat(1.5f), Value::FromFloat(std::nanf("")), -1},
        {Value::FromFloat(std::nanf("")), Value::FromFloat(std::nanf("")), -1},
        {D(1.0, Op(13)), D(1.0, eq), 0},
        {Value::FromDouble(1.5, DataType::LATITUDE, eq), Value::FromDouble(1.5, DataType::LATITUDE), 0},
        {Value::FromFloat(1.5f), Value::FromFloat(1.5f), 0},
        {Value::FromFloat(1.5f), Value::FromFloat(2.5f), -1},
        {Value::FromBool(true), Value::FromBool(true), 1},
        {Value::FromInt64(9, DataType::VORLETID, eq), Value::FromInt64(9, DataType::VORLETID), 1},
        {I(5, eq), D(5.0, eq), -2},  // different types never match, whatever the numbers
        {D(5.0, eq), Value::FromDouble(5.0, DataType::LATITUDE), -2},
        {I(5, eq), Text("5", eq), -2},
    };
    for (NumberMatch& r : rows) {
        std::string label = r.operand.ToText(nullptr) + " ? " + r.candidate.ToText(nullptr);
        EXPECT_EQ(r.operand.Compare(r.candidate), r.result) << label;
        // MatchNumber receives a pointer to the payload and no type, so it cannot report a type
        // mismatch; those rows are left to Compare.
        if (r.result != -2) {
            EXPECT_EQ(r.operand.MatchNumber(r.candidate.RawData()), r.result) << label;
            r.operand.SetNegate(true);
            EXPECT_EQ(r.operand.Compare(r.candidate), r.result == 0 ? 1 : 0) << label;
        } else {
            // If -2 were turned round like other non-matches, a negated INTEGER operand would
            // match every DOUBLE or STRING it met.
            r.operand.SetNegate(true);
            EXPECT_EQ(r.operand.Compare(r.candidate), -2) << "never inverted: " << label;
        }
    }
    // Code 4 gives 1 for two separate values of 5 in the table above, but an object compared with
    // itself gives 0: here identity outweighs the operator.
    Value self = I(5, Op(4));
    EXPECT_EQ(self.Compare(self), 0);
    // A null payload is a non-match, even under the not-equal operator that self carries.
    EXPECT_EQ(self.MatchNumber(nullptr), 1);
    Value text = Text("a", eq);
    EXPECT_EQ(text.CompareRaw(nullptr), 1) << "a missing text reads as empty";
}

// Less and Greater use the operator of the value they are called on to decide whether case counts.
// Both are false when no order exists, so a false Less does not imply greater or equal.
TEST(ValueOrderTest, LessAndGreater) {
    Value apple = Text("apple", CompareOp::EqualsCaseSensitive);
    Value banana = Text("Banana", CompareOp::EqualsCaseSensitive);
    // Byte order puts "Banana" first, as 'B' is 66 and 'a' is 97.
    EXPECT_FALSE(apple.Less(banana));
    EXPECT_TRUE(apple.Greater(banana));
    // Only apple changes; banana stays case sensitive. Folding now puts 'a' before 'b', which
    // shows that the left side's operator decides.
    apple.SetOp(CompareOp::Equals);
    EXPECT_TRUE(apple.Less(banana));
    EXPECT_FALSE(apple.Greater(banana));
    EXPECT_FALSE(apple.Less(apple));

    // When one text is a prefix of the other the shorter comes first, so comparing just the common
    // length would not do.
    Value ab = Text("ab", CompareOp::EqualsCaseSensitive);
    Value abc = Text("abc", CompareOp::EqualsCaseSensitive);
    EXPECT_TRUE(ab.Less(abc));
    EXPECT_TRUE(abc.Greater(ab));

    Value five = Value::FromInt64(5, DataType::DATETIME);
    Value negative = Value::FromInt64(-1, DataType::DATETIME);
    EXPECT_TRUE(negative.Less(five)) << "dates before 1970 first";
    EXPECT_FALSE(five.Less(negative));
    EXPECT_TRUE(five.Greater(negative));
    Value i = Value::FromInt64(-1, DataType::INTEGER);
    Value j = Value::FromInt64(5, DataType::INTEGER);
    EXPECT_TRUE(i.Less(j));
    EXPECT_FALSE(i.Less(five)) << "types differ";
    EXPECT_FALSE(i.Greater(five));
    // Less leaves NaN and numbers unordered, whereas Compare under Equals places NaN after them.
    Value nan = Value::FromDouble(std::nan(""), DataType::DOUBLE);
    Value one = Value::FromDouble(1.0, DataType::DOUBLE);
    EXPECT_FALSE(nan.Less(one));
    EXPECT_FALSE(one.Less(nan));
    EXPECT_FALSE(Value::FromBool(false).Less(Value::FromBool(true)));
}

// Hostile patterns finish, never throw, and never match by accident.
TEST(ValueRegexTest, HostilePatternsAreBounded) {
    // At 4000 bytes the subject is long enough to make a backtracking matcher explode on nested
    // repeats, yet below the 4096 bytes searched, so even the "c" appended in one row is still
    // seen.
    const std::string as(4000, 'a');
    // A result of 1 covers both a refused pattern and one that ran and found nothing. Pattern
    // length alone is no bound: "(((a{20}){20}){20})" is short but expands to 20 * 20 * 20 = 8000
    // letters. The rows with 0 make sure that the limits still let ordinary groups, repeats and
    // small lookaheads work.
    struct Row {
        std::string pattern;
        std::string subject;
        int result;
    } rows[] = {
        {"[", "[", 1},
        {"(", "(", 1},
        {"a)(b", "a)(b", 1},
        {"*", "*", 1},
        {"a{2,1}", "aa", 1},
        {"(a)\\1", "aa", 1},  // back-references need the exponential matcher: refused
        {std::string(300, 'a'), std::string(300, 'a'), 1},  // longer than patterns may be
        {"(a?){5000}b", as, 1},                              // too many states once expanded
        {"a{99999}", as, 1},
        {"(((a{20}){20}){20})", as, 1},
        {"(a*)*b", as, 1},
        {"((a+)+)+b", as, 1},
        {"(a|aa)*c", as, 1},
        {"(.*){20}b", as, 1},
        {"(a|b)*c", as + "c", 0},
        {"(x+x+)+y", std::string(64, 'x'), 1},
        {"(?=(a?){200}b)", as, 1},  // lookaheads must stay small
        {"(?!(a*)*b)c", as, 1},
        {"(?=a*b)a", "aaab", 0},
        {"(a*)*a", as, 0},
        {"a{3}", "xaaay", 0},
    };
    for (const Row& r : rows) {
        Value operand = Text(r.pattern.c_str(), CompareOp::MatchRegex);
        EXPECT_EQ(operand.MatchText(r.subject.c_str()), r.result) << r.pattern.substr(0, 40);
        // An operand can keep its pattern between calls, so the second call must give the same
        // answer as the first, also after a refusal.
        EXPECT_EQ(operand.MatchText(r.subject.c_str()), r.result) << "again: " << r.pattern.substr(0, 40);
    }
    // Only the first 4096 bytes of a subject are searched, and the cut is not its end.
    std::string longText(5000, 'x');
    // Index 4095 is the 4096th byte, the last one searched. It is put back to 'x' before the next
    // check, or the old 'b' would still be found.
    longText[4095] = 'b';
    Value findB = Text("b", CompareOp::MatchRegex);
    EXPECT_EQ(findB.MatchText(longText.c_str()), 0);
    longText[4095] = 'x';
    longText[4097] = 'b';
    EXPECT_EQ(findB.MatchText(longText.c_str()), 1);
    // Patterns with a lookahead search the first 256 bytes only.
    Value ahead = Text("(?=b)b", CompareOp::MatchRegex);
    std::string mid(300, 'x');
    // Index 200 lies within the first 256 bytes; 280 lies outside them, though far inside the 4096
    // that other patterns get.
    mid[200] = 'b';
    EXPECT_EQ(ahead.MatchText(mid.c_str()), 0);
    mid[200] = 'x';
    mid[280] = 'b';
    EXPECT_EQ(ahead.MatchText(mid.c_str()), 1);
    // Byte 4096 of the long subject is an 'x', so "$" would match there if the cut counted as the
    // end. The short "xx" shows that "$" does work at a real end.
    Value endsX = Text("x$", CompareOp::MatchRegex);
    EXPECT_EQ(endsX.MatchText(std::string(5000, 'x').c_str()), 1);
    EXPECT_EQ(endsX.MatchText("xx"), 0);
}

// The pattern is compiled before the text changes, so a stale one would show: "^a" would still
// match "abc" after the text became "^b".
TEST(ValueRegexTest, PatternFollowsTheText) {
    Value operand = Text("^a", CompareOp::MatchRegex);
    EXPECT_TRUE(operand.PrecompilePattern());
    EXPECT_EQ(operand.MatchText("abc"), 0);
    operand.SetFromText("^b");
    EXPECT_EQ(operand.MatchText("abc"), 1) << "a new text drops the old pattern";
    Value copy = Value::FromValue(operand);
    EXPECT_EQ(copy.MatchText("bcd"), 0);
    Value bad = Text("(", CompareOp::MatchRegex);
    // A malformed pattern is reported by the return value. So is an operand with another operator,
    // even though "x" would be a valid pattern.
    EXPECT_FALSE(bad.PrecompilePattern());
    EXPECT_FALSE(Text("x", CompareOp::Equals).PrecompilePattern());
}

// The step changes start in place; shown and type describe it afterwards. The type may differ from
// the initial one, as an unknown value takes the type of what is added to it.
struct Arithmetic {
    const char* label;
    Value start;
    std::function<void(Value&)> step;
    const char* shown;
    DataType type;
};

TEST(ValueArithmeticTest, InPlace) {
    // Integer steps wrap at these limits: max + 1 gives min and max * 2 gives -2. Steps by a
    // double clamp instead, so 2 * 1e300 gives max, and a NaN product gives 0.
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    auto I = [](int64_t n) { return Value::FromInt64(n, DataType::INTEGER); };
    // CURRENCY counts hundredths, so C(150) shows as 1.50. A double added to it counts as
    // hundredths too, and the sum is rounded: 150 + 2.5 becomes 153, shown as 1.53.
    auto C = [](int64_t n) { return Value::FromInt64(n, DataType::CURRENCY); };
    auto D = [](double x) { return Value::FromDouble(x, DataType::DOUBLE); };
    auto S = [](const char* t) { return Value::FromText(t, DataType::STRING); };
    // Several steps capture the helpers above by reference, so the rows must run inside this test
    // body. Multiplying by a double truncates toward zero: 3 * -2.5 = -7.5 gives -7. Division by
    // zero and division of a DATETIME leave the value as it was, and Subtract on a text appends,
    // giving "ab-5".
    Arithmetic rows[] = {
        {"currency + double", C(150), [&](Value& v) { v.Add(D(2.5)); }, "1.53", DataType::CURRENCY},
        {"currency + currency", C(150), [&](Value& v) { v.Add(C(25)); }, "1.75", DataType::CURRENCY},
        {"int / 2", I(7), [](Value& v) { v.DivideByInt(2); }, "3", DataType::INTEGER},
        {"int / -2", I(-7), [](Value& v) { v.DivideByInt(2); }, "-3", DataType::INTEGER},
        {"int / 0", I(7), [](Value& v) { v.DivideByInt(0); }, "7", DataType::INTEGER},
        {"unknown / 0", Value(), [](Value& v) { v.DivideByInt(0); }, "NULL", DataType::INTEGER},
        {"min / -1", I(min), [](Value& v) { v.DivideByInt(-1); }, "-9223372036854775808", DataType::INTEGER},
        {"max + 1", I(max), [&](Value& v) { v.Add(I(1)); }, "-9223372036854775808", DataType::INTEGER},
        {"max * 2", I(max), [](Value& v) { v.MultiplyByInt(2); }, "-2", DataType::INTEGER},
        {"min - 1", I(min), [&](Value& v) { v.Subtract(I(1)); }, "9223372036854775807", DataType::INTEGER},
        {"min - min", I(min), [&](Value& v) { v.Subtract(I(min)); }, "0", DataType::INTEGER},
        // The product is truncated, not the factor.
        {"int * 2.5", I(10), [](Value& v) { v.MultiplyByDouble(2.5); }, "25", DataType::INTEGER},
        {"int * -2.5", I(3), [](Value& v) { v.MultiplyByDouble(-2.5); }, "-7", DataType::INTEGER},
        {"int * 0.5", I(1), [](Value& v) { v.MultiplyByDouble(0.5); }, "0", DataType::INTEGER},
        {"currency * 0.5", C(150), [](Value& v) { v.MultiplyByDouble(0.5); }, "0.75", DataType::CURRENCY},
        {"int * nan", I(10), [](Value& v) { v.MultiplyByDouble(std::nan("")); }, "0", DataType::INTEGER},
        {"int * 1e300", I(2), [](Value& v) { v.MultiplyByDouble(1e300); }, "9223372036854775807", DataType::INTEGER},
        {"int / 0.5", I(7), [](Value& v) { v.DivideByDouble(0.5); }, "14", DataType::INTEGER},
        {"int / 1e-300", I(7), [](Value& v) { v.DivideByDouble(1e-300); }, "9223372036854775807", DataType::INTEGER},
        {"int / 0.0", I(7), [](Value& v) { v.DivideByDouble(0.0); }, "7", DataType::INTEGER},
        {"double * 3", D(1.5), [](Value& v) { v.MultiplyByInt(3); }, "4.5000", DataType::DOUBLE},
        {"double / 4", D(1.0), [](Value& v) { v.DivideByInt(4); }, "0.2500", DataType::DOUBLE},
        {"double - double", D(1.0), [&](Value& v) { v.Subtract(D(0.25)); }, "0.7500", DataType::DOUBLE},
        {"datetime + int", Value::FromInt64(1000, DataType::DATETIME), [&](Value& v) { v.Add(I(1000)); },
         "1970-01-01T00:00:02", DataType::DATETIME},
        {"datetime / 2", Value::FromInt64(1000, DataType::DATETIME), [](Value& v) { v.DivideByInt(2); },
         "1970-01-01T00:00:01", DataType::DATETIME},
        {"text + text", S("ab"), [&](Value& v) { v.Add(S("cd")); }, "abcd", DataType::STRING},
        {"text - int", S("ab"), [&](Value& v) { v.Subtract(I(5)); }, "ab-5", DataType::STRING},
        {"text + null", S("ab"), [](Value& v) { v.Add(Value()); }, "abNULL", DataType::STRING},
        {"unknown + text", Value(), [&](Value& v) { v.Add(S("x")); }, "x", DataType::STRING},
        {"unknown + int", Value(), [&](Value& v) { v.Add(I(4)); }, "4", DataType::INTEGER},
        {"unknown * 3", Value(), [](Value& v) { v.MultiplyByInt(3); }, "0", DataType::INTEGER},
        {"bool + int", Value::FromBool(true), [&](Value& v) { v.Add(I(4)); }, "true", DataType::BOOLEAN},
        {"accumulate null", I(4), [](Value& v) { v.Accumulate(nullptr); }, "4", DataType::INTEGER},
    };
    for (Arithmetic& r : rows) {
        r.step(r.start);
        EXPECT_EQ(r.start.Type(), r.type) << r.label;
        EXPECT_EQ(r.start.ToText(nullptr), r.shown) << r.label;
    }

    Value f = Value::FromFloat(1.5f);
    f.Add(Value::FromFloat(1.0f));
    EXPECT_EQ(f.ToFloat(), 2.5f);
    // A float fills only the low 32 bits. The upper half must stay zero, or equal floats could
    // differ in PayloadBits.
    EXPECT_EQ(f.PayloadBits() >> 32, 0u);
    // 1e300 does not fit a float, so the division has to be done in double; 2.5e-300 then becomes
    // 0 as a float.
    f.DivideByDouble(1e300);  // no undefined narrowing of the divisor
    EXPECT_EQ(f.ToFloat(), 0.0f);

    // Sums refresh hash1, clear hash2 and the null flag; a refused division touches nothing.
    Value v = I(1234);
    // Null flag and second hash are set up first, so that the Add below has both to clear.
    v.SetNull(true);
    v.SecondHash();
    v.Add(I(1));
    // The first hash has to belong to the new payload 1235, not to 1234.
    EXPECT_EQ(v.Hash1(), 35);
    EXPECT_EQ(v.Hash2(), 0);
    EXPECT_FALSE(v.IsNull());
    v.SetNull(true);
    // The surviving null flag shows that a refused division returns before any of the refreshing
    // that Add does.
    v.DivideByInt(0);
    EXPECT_TRUE(v.IsNull());
    Value t = Value::FromText("2000-01-01T00:00:00", DataType::DATETIME);
    // The divisor 3 is valid, so the flag can only survive because of the type.
    t.SetNull(true);
    t.DivideByInt(3);
    EXPECT_TRUE(t.IsNull()) << "DATETIME is never divided";

    Value empty = S("");
    empty.Add(S(""));
    // An empty text has size 0, while the four characters of "abcd" below give 5, so the extra
    // byte is counted only when there is text.
    EXPECT_EQ(empty.Size(), 0);
    Value text = S("ab");
    Value operand = S("cd");
    text.Add(operand);
    EXPECT_EQ(text.Size(), 5);
    // Add must read its operand without changing it.
    EXPECT_EQ(operand.Text(), "cd");
}

}  // namespace
}  // namespace ValueMatchTestFile
