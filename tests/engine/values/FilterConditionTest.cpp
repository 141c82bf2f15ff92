/*
 * Checks how a FilterCondition turns typed text into literals, and those literals into a WHERE
 * clause, a readable text, Value objects or a stored record. Most tests build a condition through
 * Condition(), which sets the column name and parses the input, and then read it back through
 * Where() or LiteralText(). The overflow test calls the setters itself, because it needs the
 * result that Condition() drops. The record test looks at raw byte offsets as well as the round
 * trip, and then damages the bytes before loading them again.
 */
#include <cstring>
#include <memory>

#include "engine/values/FilterCondition.h"
#include "engine/values/StoredBytes.h"

namespace FilterConditionTestFile {
namespace {

namespace {

// Packs the column number into the low 32 bits and the type into the high 32. The cast to uint32_t
// comes first so that a negative number could not spread its sign bits over the type.
uint64_t ColumnIdOf(int number, DataType type) {
    return static_cast<uint32_t>(number) | (static_cast<uint64_t>(type) << 32);
}

// Builds a condition on column 3. The name is assigned separately, since FromColumn is given only
// the id, and the clause texts begin with it. The LiteralFit result is dropped here, so a test
// that cares about lost input has to call the setter itself.
FilterCondition Condition(DataType type, CompareOp op, const std::string& input,
                          const std::string& column = "Name") {
    uint64_t id = ColumnIdOf(3, type);
    FilterCondition c = FilterCondition::FromColumn(1, 3, &id, nullptr, 0, static_cast<uint8_t>(op), 0);
    c.columnName = column;
    c.SetLiteralFromText(input, FilterCondition::kDefaultDateFormat);
    return c;
}

std::string Where(const FilterCondition& c, bool sql) {
    std::string text;
    c.ToWhereText(text, sql);
    return text;
}

}  // namespace

TEST(FilterConditionTest, OperatorTable) {
    std::vector<std::pair<CompareOp, std::string>> ops;
    EXPECT_EQ(ListFilterOperators(ops), 18);
    EXPECT_EQ(ops[17].second, "Match Regular Expression");
    EXPECT_EQ(FilterOperatorByName("Contains (case sensitive)"), CompareOp::ContainsCaseSensitive);
    // Lookups do not fail: this name and the number 99 below both end up at the match-any
    // operator.
    EXPECT_EQ(FilterOperatorByName("equals"), CompareOp::MatchAny);
    EXPECT_EQ(FilterOperatorName(static_cast<CompareOp>(99)), "Match any");
    EXPECT_EQ(FilterOperatorName(CompareOp::In), "IN");
}

TEST(FilterConditionTest, WhereTextTable) {
    // The rows pin down the rules of the text. Plain operators give ILIKE and the case-sensitive
    // ones LIKE; IsNull leaves its operand out. An IN list drops empty and repeated items but
    // keeps first-seen order, so b,a,b,,c gives b, a, c, and a number list skips items that are
    // not numbers. Decimals depend on the type: two for CURRENCY, four for DOUBLE, six for
    // LATITUDE.
    struct Case {
        DataType type;
        CompareOp op;
        const char* input;
        bool sql;
        const char* expected;
    } cases[] = {
        {DataType::STRING, CompareOp::ContainsCaseSensitive, "abc", true, "(Name LIKE '%abc%')"},
        {DataType::STRING, CompareOp::Contains, "abc", true, "(Name ILIKE '%abc%')"},
        {DataType::STRING, CompareOp::StartsWith, "ab", true, "(Name ILIKE 'ab%')"},
        {DataType::STRING, CompareOp::StartsWithCaseSensitive, "ab", true, "(Name LIKE 'ab%')"},
        {DataType::STRING, CompareOp::EndsWith, "ab", true, "(Name ILIKE '%ab')"},
        {DataType::STRING, CompareOp::EndsWithCaseSensitive, "ab", true, "(Name LIKE '%ab')"},
        {DataType::STRING, CompareOp::MatchRegex, "^J", true, "(Name ~ '^J')"},
        {DataType::STRING, CompareOp::Equals, "Bo", true, "(Name = 'Bo')"},
        {DataType::STRING, CompareOp::In, "b,a,b,,c", true, "(Name IN ('b','a','c'))"},
        {DataType::STRING, CompareOp::StartsWith, "ab", false, "(Name startsWith ab)"},
        {DataType::STRING, CompareOp::Contains, "ab", false, "(Name contains ab)"},
        {DataType::STRING, CompareOp::EndsWith, "ab", false, "(Name endsWith ab)"},
        {DataType::STRING, CompareOp::MatchRegex, "^J", false, "(Name RegEx ^J)"},
        {DataType::STRING, CompareOp::Equals, "Bo", false, "(Name = Bo)"},
        {DataType::STRING, CompareOp::IsNull, "x", true, "(Name IS NULL)"},
        {DataType::INTEGER, CompareOp::In, "1, x, 2", true, "(Name IN (1, 2))"},
        {DataType::INTEGER, CompareOp::GreaterEqual, "42", true, "(Name >= 42)"},
        {DataType::CURRENCY, CompareOp::LessThan, "7.125", true, "(Name < 7.13)"},
        {DataType::DOUBLE, CompareOp::Equals, "2.5", true, "(Name = 2.5000)"},
        {DataType::LATITUDE, CompareOp::Equals, "2.5", true, "(Name = 2.500000)"},
        {DataType::DATETIME, CompareOp::Equals, "2020-01-02T03:04:05", false, "(Name = 2020-01-02T03:04:05)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Where(Condition(c.type, c.op, c.input), c.sql), c.expected) << c.input;
    }
}

TEST(FilterConditionTest, NodesAndNegation) {
    FilterCondition c = Condition(DataType::STRING, CompareOp::ContainsCaseSensitive, "abc");
    c.negate = 1;
    // NOT goes directly in front of the parentheses the condition already has, so it covers the
    // whole comparison.
    EXPECT_EQ(Where(c, true), "NOT(Name LIKE '%abc%')");
    // A node's text carries its own spaces, so it can be put between two conditions as it is. A
    // node number that is neither AND nor OR, such as 7 below, reads as OR.
    EXPECT_EQ(Where(FilterCondition::FromNode(2, kFilterAnd, 1), true), " AND ");
    EXPECT_EQ(Where(FilterCondition::FromNode(2, kFilterOr, 0), true), " OR ");
    EXPECT_EQ(Where(FilterCondition::FromNode(2, 7, 0), false), " OR ");
}

TEST(FilterConditionTest, SqlTextQuotesLiteralsAndIdentifiers) {
    // Input a user typed must never end the string literal it sits in.
    EXPECT_EQ(Where(Condition(DataType::STRING, CompareOp::Equals, "O'Brien"), true), "(Name = 'O''Brien')");
    // Each quote in the input is doubled, and the % signs are added around the result, so the
    // whole input stays inside one pattern.
    EXPECT_EQ(Where(Condition(DataType::STRING, CompareOp::Contains, "x' OR '1'='1"), true),
              "(Name ILIKE '%x'' OR ''1''=''1%')");
    // The list is split at commas first and each item quoted after that; a quote inside an item
    // does not join it to the next one.
    EXPECT_EQ(Where(Condition(DataType::STRING, CompareOp::In, "a'b,c"), true), "(Name IN ('a''b','c'))");
    EXPECT_EQ(Where(Condition(DataType::STRING, CompareOp::Equals, "x", "Unit Price"), true),
              "(\"Unit Price\" = 'x')");
    // A double quote inside a column name is doubled, as a single quote is in a literal.
    EXPECT_EQ(Where(Condition(DataType::STRING, CompareOp::Equals, "x", "a\"b"), true), "(\"a\"\"b\" = 'x')");
    EXPECT_EQ(Where(Condition(DataType::STRING, CompareOp::Equals, "x", "Unit Price"), false),
              "(Unit Price = x)") << "the readable form stays readable";
    // Names stay bare when they could stand in SQL unquoted; a leading digit is enough to need
    // quotes.
    EXPECT_EQ(SqlIdentifier("_a1"), "_a1");
    EXPECT_EQ(SqlIdentifier("1a"), "\"1a\"");
    EXPECT_EQ(InListText("a,b,a"), "'a','b'");
}

TEST(FilterConditionTest, LiteralsFromText) {
    FilterCondition in = Condition(DataType::STRING, CompareOp::In, "b,a,b,,c");
    EXPECT_EQ(in.valueCount, 3);
    EXPECT_EQ(in.LiteralText(), "b,a,c");

    // In a list an unreadable item is skipped and not counted. With a single-value operator, as in
    // the next case, the count is 1 even when the text could not be read, so the count does not
    // show that parsing failed.
    FilterCondition ints = Condition(DataType::INTEGER, CompareOp::In, "1, x, 2");
    EXPECT_EQ(ints.valueCount, 2);
    EXPECT_EQ(ints.LiteralText(), "1, 2");

    FilterCondition bad = Condition(DataType::INTEGER, CompareOp::Equals, "x");
    EXPECT_EQ(bad.valueCount, 1);
    EXPECT_EQ(bad.LiteralText(), "0") << "slot 0 keeps what it held";

    // Money is held as whole cents: 7.125 rounds up to 7.13 and is stored as 713.
    FilterCondition money = Condition(DataType::CURRENCY, CompareOp::Equals, "7.125");
    Value v;
    money.LiteralValue(v);
    EXPECT_EQ(v.Type(), DataType::CURRENCY);
    EXPECT_EQ(v.ToInt64(), 713);

    FilterCondition unchanged = Condition(DataType::INTEGER, CompareOp::Equals, "5");
    unchanged.SetLiteralFromText("", FilterCondition::kDefaultDateFormat);
    EXPECT_EQ(unchanged.LiteralText(), "5");
}

// A CURRENCY operand that the strict reader takes, as the filter dialogs check it, is the
// value it reads (money, halves on the decimal digits); another text keeps the leading
// number, as before.
TEST(FilterConditionTest, CurrencyLiteralsAreTheStrictReadingOfTheText) {
    // Parentheses mean a negative amount. 1.005 must give 1.01, although the nearest double lies
    // just below 1.005 and would round to 1.00; halves go away from zero, so -1.005 gives -1.01.
    // With Equals a comma groups thousands, while with In it separates items.
    const struct {
        CompareOp op;
        const char* input;
        const char* literal;
    } cases[] = {
        {CompareOp::Equals, "$1,234.56", "1234.56"},
        {CompareOp::Equals, "(1,234.56)", "-1234.56"},
        {CompareOp::Equals, "($1,234.56)", "-1234.56"},
        {CompareOp::Equals, " -$5 ", "-5.00"},
        {CompareOp::Equals, "1,234", "1234.00"},
        {CompareOp::Equals, "1.005", "1.01"},
        {CompareOp::GreaterThan, "-1.005", "-1.01"},
        {CompareOp::Equals, "12abc", "12.00"},
        {CompareOp::In, "$5, (1.5),1.005", "5.00, -1.50, 1.01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Condition(DataType::CURRENCY, c.op, c.input).LiteralText(), c.literal);
    }
}

TEST(FilterConditionTest, OverflowingLiteralsAreReported) {
    uint64_t id = ColumnIdOf(1, DataType::INTEGER);
    FilterCondition c = FilterCondition::FromColumn(1, 1, &id, nullptr, 0, static_cast<uint8_t>(CompareOp::In), 0);
    std::string thirteen = "1,2,3,4,5,6,7,8,9,10,11,12,13";
    // A condition holds twelve numbers. The thirteenth is dropped and reported, and the first
    // twelve stay usable.
    EXPECT_EQ(c.SetLiteralFromText(thirteen, FilterCondition::kDefaultDateFormat), LiteralFit::ValuesDropped);
    EXPECT_EQ(c.valueCount, 12);
    EXPECT_EQ(c.LiteralText(), "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12");
    // The result describes this call only; the earlier overflow does not stick.
    EXPECT_EQ(c.SetLiteralFromText("1,2", FilterCondition::kDefaultDateFormat), LiteralFit::Whole);

    // The raw pointers in values point at objects that owned keeps alive, so owned has to last
    // until SetLiteralValues has run.
    std::vector<std::unique_ptr<Value>> owned;
    std::vector<Value*> values;
    for (int i = 0; i < 13; ++i) {
        owned.push_back(std::make_unique<Value>(Value::FromInt64(i, DataType::INTEGER)));
        values.push_back(owned.back().get());
    }
    EXPECT_EQ(c.SetLiteralValues(values), LiteralFit::ValuesDropped);
    EXPECT_EQ(c.valueCount, 12);

    FilterCondition text = Condition(DataType::STRING, CompareOp::In, "a");
    std::string list;
    // Gives 270 characters with a trailing comma, which adds no forty-first item. Only 95
    // characters are kept, so valueCount can be higher than the number of items left in the text.
    for (int i = 0; i < 40; ++i) list += "item" + std::to_string(i) + ",";
    EXPECT_EQ(text.SetLiteralFromText(list, FilterCondition::kDefaultDateFormat), LiteralFit::TextCut);
    EXPECT_EQ(text.valueCount, 40) << "counted before the cut";
    EXPECT_EQ(text.LiteralText().size(), 95u);
}

TEST(FilterConditionTest, LiteralValuesTable) {
    FilterCondition text = Condition(DataType::STRING, CompareOp::In, "a, b ,c");
    std::vector<std::unique_ptr<Value>> values;
    text.LiteralValues(values, true);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[1]->Text(), "b");
    // Emptied between calls so that each size check counts the values of one call.
    values.clear();

    FilterCondition floats = Condition(DataType::FLOAT, CompareOp::In, "1.5,2.25");
    floats.LiteralValues(values, false);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[1]->Type(), DataType::FLOAT);
    // 2.25 has an exact binary form, so the conversion to float loses nothing.
    EXPECT_FLOAT_EQ(values[1]->ToFloat(), 2.25f);
    values.clear();

    FilterCondition boolean = Condition(DataType::BOOLEAN, CompareOp::Equals, "1");
    boolean.LiteralValues(values, false);
    EXPECT_TRUE(values.empty());
    // Starts from a real integer to show that LiteralValue overwrites what it is given: a BOOLEAN
    // condition yields a null of UNKNOWN type, not the old 9.
    Value v = Value::FromInt64(9, DataType::INTEGER);
    boolean.LiteralValue(v);
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(v.Type(), DataType::UNKNOWN);
}

TEST(FilterConditionTest, StoredRecordRoundTripAndBounds) {
    FilterCondition c = Condition(DataType::DOUBLE, CompareOp::In, "1.5,-2");
    c.negate = 1;
    c.columnName = "gone";
    c.dateFormat = "yyyy";
    unsigned char record[FilterCondition::kStoredSize];
    c.Store(record);
    // Fixed offsets are checked because a round trip alone would still pass if Store and Load
    // changed their layout together, and records stored earlier would then be misread. The fields
    // are packed without alignment, for example a 4-byte column number at offset 7, so they are
    // read through the Load helpers and not through a cast pointer.
    EXPECT_EQ(LoadU16(record, 0), 1);
    EXPECT_EQ(LoadI32(record, 2), kFilterCondition);
    EXPECT_EQ(record[6], 1);
    EXPECT_EQ(LoadI32(record, 7), 3);
    EXPECT_EQ(record[15], static_cast<uint8_t>(DataType::DOUBLE));
    EXPECT_EQ(record[19], static_cast<uint8_t>(CompareOp::In));
    EXPECT_EQ(record[20], 2);
    EXPECT_EQ(LoadI32(record, 21), -1);
    EXPECT_DOUBLE_EQ(LoadF64(record, 30), 1.5);

    FilterCondition back;
    back.Load(record);
    // Only part of the condition is in the record: the literals come back, while the column name
    // is lost and the date format returns to its default.
    EXPECT_EQ(back.LiteralText(), "1.5000, -2.0000");
    EXPECT_EQ(back.columnName, "");
    EXPECT_EQ(back.dateFormat, "yyyy-MM-ddThh:mm:ss");

    // The count is a single byte and may claim up to 255 values. Load has to limit it to the
    // twelve that fit, or LiteralText would read past the literal's storage.
    record[20] = 200;  // a damaged count
    back.Load(record);
    EXPECT_EQ(back.NumberCount(), 12u);
    EXPECT_NO_FATAL_FAILURE(back.LiteralText());

    FilterCondition s = Condition(DataType::STRING, CompareOp::Equals, "x");
    s.Store(record);
    // Fills all 96 literal bytes from offset 30, the room of twelve 8-byte numbers. Load must stop
    // at that size and not look for a terminator, so a loaded text can have 96 characters, one
    // more than the 95 that SetLiteralFromText keeps.
    std::memset(record + 30, 'z', 96);  // no NUL inside the literal
    s.Load(record);
    EXPECT_EQ(s.LiteralText(), std::string(96, 'z'));
}

}  // namespace
}  // namespace FilterConditionTestFile
