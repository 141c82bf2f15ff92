/*
 * Pins down how the engine's data types and Value objects parse, print, convert, hash and store
 * their content. Most tests run a table of rows through one call and compare the printed text, the
 * cached size and the hashes, so a changed rule shows up as a failing row. Text goes in through
 * FromText or SetFromText, block bytes through FromRaw and numbers through FromInt64, FromDouble
 * or FromFloat, and ToText serves as the common way to look at the result. The last tests cover
 * the helpers that clean number texts and split comma lists.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/values/NumberFormat.h"
#include "engine/values/Value.h"
#include "support/CaseName.h"

namespace ValueTestFile {
namespace {

TEST(DataTypeTest, NamesSizesAndSets) {
    struct Row {
        int code;
        const char* name;
        // The 1000 given for STRING is no limit on a text, as values further down hold 4000 bytes.
        uint16_t size;
        // FLOAT is numeric but not in this set, while the three coordinate types are in both.
        bool isDouble;
        bool isNumeric;
    } rows[] = {
        {0, "UNKNOWN", 1000, false, false},  {1, "CHAR", 1, false, false},
        {2, "STRING", 1000, false, false},   {3, "INTEGER", 8, false, true},
        {4, "BOOLEAN", 1, false, false},     {5, "DATETIME", 8, false, false},
        {6, "CURRENCY", 8, false, true},     {7, "FORMULA", 1000, false, false},
        {8, "VORLETID", 8, false, false},    {9, "DOUBLE", 8, true, true},
        {10, "FLOAT", 8, false, true},       {11, "LATITUDE", 8, true, true},
        {12, "LONGITUDE", 8, true, true},    {13, "ALTITUDE", 8, true, true},
        {14, "UNKNOWN", 1000, false, false}, {99, "UNKNOWN", 1000, false, false},
    };
    for (const Row& r : rows) {
        // The codes run past both ends of 1 to 13 on purpose: 0, 14 and 99 must come back as
        // UNKNOWN and not index outside a table.
        DataType t = static_cast<DataType>(r.code);
        EXPECT_EQ(DataTypeName(t), r.name) << r.code;
        EXPECT_EQ(DataTypeSize(t), r.size) << r.code;
        EXPECT_EQ(IsDoubleType(t), r.isDouble) << r.code;
        EXPECT_EQ(IsNumericType(t), r.isNumeric) << r.code;
        // Codes 0, 14 and 99 share the name UNKNOWN, so a name can lead back to its code for 1 to
        // 13 only.
        if (r.code >= 1 && r.code <= 13) {
            EXPECT_EQ(DataTypeFromName(r.name), t);
        }
    }
    // Name lookup ignores case but does not trim: "integer" is found, "string " with its trailing
    // blank is not. A text that names no type gives UNKNOWN.
    struct Lookup {
        const char* text;
        DataType type;
    } lookups[] = {{"integer", DataType::INTEGER}, {"VorletId", DataType::VORLETID}, {"UNKNOWN", DataType::UNKNOWN},
                   {"TEXT", DataType::UNKNOWN},    {"", DataType::UNKNOWN},         {"string ", DataType::UNKNOWN}};
    for (const Lookup& l : lookups) EXPECT_EQ(DataTypeFromName(l.text), l.type) << l.text;

    // The entry already in the vector shows that the call appends and does not clear. The order
    // expected below is a list order of its own, not the code order: STRING comes first and CHAR
    // ninth, and UNKNOWN is left out.
    std::vector<std::string> names = {"keep"};
    ListDataTypeNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"keep", "STRING", "INTEGER", "DOUBLE", "BOOLEAN", "DATETIME", "CURRENCY",
                                               "FORMULA", "VORLETID", "CHAR", "FLOAT", "LATITUDE", "LONGITUDE",
                                               "ALTITUDE"}));
}

TEST(DataTypeTest, OperatorTableInCodeOrder) {
    EXPECT_EQ(std::size(kFilterOperators), 18u);
    for (size_t i = 0; i < std::size(kFilterOperators); ++i) {
        // Entry i carries operator code i, so the table can be indexed by operator. An entry put
        // in the middle would shift the ones after it and break this.
        EXPECT_EQ(static_cast<size_t>(kFilterOperators[i].op), i);
    }
    EXPECT_STREQ(kFilterOperators[0].name, "Match any");
    EXPECT_STREQ(kFilterOperators[5].name, "Not Equals (case sensitive)");
    EXPECT_STREQ(kFilterOperators[16].name, "IN");
    EXPECT_STREQ(kFilterOperators[17].name, "Match Regular Expression");
}

// Text forms, stored sizes and both hash bytes are a stored format.
struct TextCase {
    DataType type;
    const char* text;
    // When false, the fields after it are not checked, because the test returns right after the
    // parse.
    bool ok;
    const char* shown;  // ToText(nullptr)
    // For a STRING this counts the closing NUL, so "ab" has size 3.
    uint16_t size;
    // A text adds up its upper-cased bytes and keeps the low byte: "ab" gives 65 + 66 = 131, and
    // "hello" gives 372 - 256 = 116. The number rows fit the payload taken as a signed integer
    // modulo 100, again cut to a byte: 1234 gives 34, and -1234 gives -34, which is 222.
    uint8_t hash;    // ComputeHash()
    // The upper-cased first character of a text, or the low byte of a number's payload: 1234 is
    // 0x4D2, so 0xD2 = 210.
    uint8_t second;  // SecondHash()
};

class ValueTextFormTest : public ::testing::TestWithParam<TextCase> {};

// Takes one text through parsing, printing, sizing and hashing, then rebuilds the value from its
// raw bytes and expects the same answers again.
TEST_P(ValueTextFormTest, ParsesPrintsSizesAndHashes) {
    const TextCase& c = GetParam();
    // Sets the type first, so that the parse under test is the SetFromText call, whose result can
    // be checked.
    Value v = Value::FromText("", c.type);
    EXPECT_EQ(v.SetFromText(c.text), c.ok);
    if (!c.ok) return;
    EXPECT_FALSE(v.IsNull());
    EXPECT_EQ(v.ToText(nullptr), c.shown);
    EXPECT_EQ(v.Size(), c.size);
    EXPECT_EQ(v.ComputeHash(), c.hash);
    // ComputeHash has just run, yet Hash1 still reads 0 for the other types: ComputeHash returns
    // its result without storing it.
    EXPECT_EQ(v.Hash1(), c.type == DataType::STRING ? c.hash : 0) << "only texts hash while parsing";
    EXPECT_EQ(v.SecondHash(), c.second);
    // SecondHash, unlike ComputeHash, leaves its result in the value, where Hash2 reads it.
    EXPECT_EQ(v.Hash2(), c.second);
    // What a values block keeps reads back to the same value.
    Value back = Value::FromRaw(v.RawData(), c.type);
    EXPECT_EQ(back.ToText(nullptr), c.shown);
    EXPECT_EQ(back.Size(), c.size);
    EXPECT_EQ(back.ComputeHash(), c.hash);
    EXPECT_EQ(back.SecondHash(), c.second);
}

// Number texts are reduced to digits, sign and point before they are read, so "(1,234)" is -1234
// and "1e3" is 13. INTEGER drops the fraction, 12.7 giving 12, while CURRENCY counts hundredths
// and rounds halves away from zero: 0.125 is 12.5 hundredths, stored as 13 and shown as 0.13. A
// text with no digits or a number too large for the type fails, but an unreadable date succeeds
// and becomes the start of 1970.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, ValueTextFormTest,
    ::testing::Values(
        TextCase{DataType::STRING, "ab", true, "ab", 3, 131, 'A'},
        TextCase{DataType::STRING, "hello", true, "hello", 6, 116, 'H'},
        TextCase{DataType::STRING, "", true, "", 0, 0, 0},
        TextCase{DataType::INTEGER, "1234", true, "1234", 8, 34, 210},
        TextCase{DataType::INTEGER, "-7", true, "-7", 8, 249, 249},
        TextCase{DataType::INTEGER, "12.7", true, "12", 8, 12, 12},
        TextCase{DataType::INTEGER, "(1,234)", true, "-1234", 8, 222, 46},
        TextCase{DataType::INTEGER, " -5", true, "5", 8, 5, 5},
        TextCase{DataType::INTEGER, "-9223372036854775808", true, "-9223372036854775808", 8, 248, 0},
        TextCase{DataType::INTEGER, "abc", false, "", 0, 0, 0},
        TextCase{DataType::INTEGER, "-", false, "", 0, 0, 0},
        TextCase{DataType::INTEGER, "99999999999999999999", false, "", 0, 0, 0},
        TextCase{DataType::BOOLEAN, "false", true, "true", 1, 1, 1},
        TextCase{DataType::BOOLEAN, "", true, "false", 1, 1, 0},
        TextCase{DataType::DATETIME, "2020-01-02T03:04:05", true, "2020-01-02T03:04:05", 8, 0, 136},
        TextCase{DataType::DATETIME, "not a date", true, "1970-01-01T00:00:00", 8, 0, 0},
        TextCase{DataType::CURRENCY, "(1,234.56)", true, "-1234.56", 8, 200, 192},
        TextCase{DataType::CURRENCY, "$ 45", true, "45.00", 8, 0, 148},
        TextCase{DataType::CURRENCY, "0.125", true, "0.13", 8, 13, 13},
        TextCase{DataType::CURRENCY, "-0.125", true, "-0.13", 8, 243, 243},
        TextCase{DataType::CURRENCY, "99999999999999999999", false, "", 0, 0, 0},
        TextCase{DataType::VORLETID, "C000-0000-00AB-CDEF", true, "C000-0000-00AB-CDEF", 8, 227, 239},
        TextCase{DataType::VORLETID, "ZZZZ-0000-0000-0000", false, "", 0, 0, 0},
        TextCase{DataType::DOUBLE, "2.5", true, "2.5000", 8, 28, 0},
        TextCase{DataType::DOUBLE, "1e3", true, "13.0000", 8, 56, 0},
        TextCase{DataType::DOUBLE, "..", false, "", 0, 0, 0},
        TextCase{DataType::LATITUDE, "40.5", true, "40.500000", 8, 76, 0},
        TextCase{DataType::LONGITUDE, "-0.5", true, "-0.500000", 8, 160, 0},
        TextCase{DataType::FLOAT, "1.5", true, "FLOAT!", 8, 20, 0},
        TextCase{DataType::FLOAT, "999999999999999999999999999999999999999999999", false, "", 0, 0, 0},
        TextCase{DataType::UNKNOWN, "x", true, "", 0, 0, 0},
        TextCase{DataType::CHAR, "x", true, "", 0, 0, 0},
        TextCase{DataType::FORMULA, "x", true, "", 0, 0, 0},
        TextCase{static_cast<DataType>(40), "x", true, "", 0, 0, 0}),
    [](const ::testing::TestParamInfo<TextCase>& info) {
        // GoogleTest needs parameter names that are unique and free of blanks and punctuation,
        // which these texts are full of, so the index is passed along with the type and text.
        return CaseName(info.index, DataTypeName(info.param.type) + " " + info.param.text);
    });

TEST(ValueTest, FailedParseKeepsContentAndClearsHashes) {
    Value v = Value::FromText("42", DataType::INTEGER);
    // Both cached hashes are made nonzero first, 42 from the payload and 9 by hand, so that the
    // clearing can be seen.
    v.SecondHash();
    v.SetHash1(9);
    EXPECT_FALSE(v.SetFromText("abc"));
    EXPECT_EQ(v.ToInt64(), 42);
    EXPECT_EQ(v.Size(), 8);
    EXPECT_EQ(v.Hash1(), 0);
    EXPECT_EQ(v.Hash2(), 0);
    // An empty text zeroes the payload but leaves the size.
    EXPECT_TRUE(v.SetFromText(""));
    EXPECT_EQ(v.ToInt64(), 0);
    EXPECT_EQ(v.Size(), 8);
    // The null flag belongs to the caller.
    v.SetNull(true);
    EXPECT_TRUE(v.SetFromText("5"));
    // A successful parse does not lift the null flag. Until the caller resets it, the value prints
    // as NULL although 5 was read.
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(v.ToText(nullptr), "NULL");
}

TEST(ValueTest, TextIsCutAt4000BytesOnACharacterBoundary) {
    Value v = Value::FromText(std::string(5000, 'a'), DataType::STRING);
    // The cut counts bytes of text without the closing NUL, which is why the size is 4001.
    EXPECT_EQ(v.Text().size(), 4000u);
    EXPECT_EQ(v.Size(), 4001);
    // The hash covers the kept bytes only, upper-cased: 4000 * 65 = 260000, whose low byte is 160.
    EXPECT_EQ(v.Hash1(), static_cast<uint8_t>((4000 * 'A') & 0xFF));

    // A 3-byte character straddling byte 4000 is left out whole.
    std::string text(3998, 'a');
    // The three bytes would fill positions 3999 to 4001, one past the limit, so the text ends at
    // 3998. The blank before "tail" also ends the hex escape, which would otherwise take in
    // following hex digits.
    text += "\xE2\x82\xAC tail";
    Value cut = Value::FromText(text, DataType::STRING);
    EXPECT_EQ(cut.Text(), std::string(3998, 'a'));
    EXPECT_EQ(cut.Size(), 3999);

    // Raw reads stop at the same place and never need more than 4001 bytes.
    std::vector<char> block(4001, 'b');  // no NUL inside
    // FromRaw gets no length, so the caller must supply a NUL or 4001 readable bytes. Reading
    // further would run off this vector.
    Value raw = Value::FromRaw(block.data(), DataType::STRING);
    EXPECT_EQ(raw.Text(), std::string(4000, 'b'));
}

TEST(ValueTest, GrownTextSaturatesTheCachedSize) {
    Value v = Value::FromText(std::string(4000, 'x'), DataType::STRING);
    Value piece = Value::FromText(std::string(4000, 'y'), DataType::STRING);
    // Add does not apply the 4000-byte cut of parsing: 4000 + 20 * 4000 = 84000 bytes.
    for (int i = 0; i < 20; ++i) v.Add(piece);
    EXPECT_EQ(v.Text().size(), 84000u);
    // The cached size has 16 bits and stops at 65535. Wrapping would give 84001 - 65536 = 18465, a
    // believable but wrong size, so code that needs the real length has to ask StoredLength.
    EXPECT_EQ(v.Size(), 0xFFFF);
    EXPECT_EQ(v.StoredLength(), 84001u);
}

TEST(ValueTest, Constructors) {
    Value empty;
    EXPECT_EQ(empty.Type(), DataType::UNKNOWN);
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(empty.Op(), CompareOp::EqualsCaseSensitive);
    EXPECT_EQ(empty.RefCount(), 1u);
    EXPECT_EQ(empty.ResultCount(), 0u);
    EXPECT_EQ(empty.Size(), 0);

    Value i = Value::FromInt64(-3, DataType::CURRENCY, CompareOp::GreaterThan);
    EXPECT_EQ(i.Op(), CompareOp::GreaterThan);
    EXPECT_FALSE(i.IsNull());
    // FromInt64 takes the number as the raw payload, so for CURRENCY this is -3 hundredths, not -3
    // units.
    EXPECT_EQ(i.ToInt64(), -3);
    EXPECT_EQ(i.Size(), 8);
    EXPECT_EQ(i.Hash1(), 0);

    Value d = Value::FromDouble(2.25, DataType::ALTITUDE, CompareOp::Equals);
    EXPECT_EQ(d.ToDouble(), 2.25);

    Value f = Value::FromFloat(1.5f);
    // A FLOAT lives in the low 32 bits of the payload. The upper half must be zero, or equal
    // numbers would differ in payload and hash.
    EXPECT_EQ(f.PayloadBits() >> 32, 0u);
    EXPECT_EQ(f.ToDouble(), 1.5);
    // Whatever way a FLOAT is set, equal numbers have equal payloads and hashes.
    Value fromInt = Value::FromInt64(-1, DataType::FLOAT);
    EXPECT_EQ(fromInt.PayloadBits() >> 32, 0u);
    Value fromDouble = Value::FromDouble(1.5, DataType::FLOAT);
    EXPECT_EQ(fromDouble.PayloadBits(), f.PayloadBits());
    Value parsed = Value::FromText("1.5", DataType::FLOAT);
    EXPECT_EQ(parsed.PayloadBits(), f.PayloadBits());
    EXPECT_EQ(parsed.ComputeHash(), f.ComputeHash());

    Value b = Value::FromBool(true);
    EXPECT_EQ(b.ToText(nullptr), "true");
    EXPECT_EQ(b.Size(), 1);

    // A STRING has no raw payload: it becomes an empty text, never bits read as a text.
    Value s = Value::FromInt64(0x1234, DataType::STRING);
    EXPECT_EQ(s.Text(), "");
    EXPECT_EQ(s.Size(), 0);
}

TEST(ValueTest, FromRawReadsWhatBlocksStore) {
    unsigned char bytes[8];
    int64_t n = -123456;
    std::memcpy(bytes, &n, 8);
    Value c = Value::FromRaw(bytes, DataType::CURRENCY, CompareOp::Equals);
    EXPECT_EQ(c.ToText(nullptr), "-1234.56");
    EXPECT_EQ(c.Size(), 8);
    EXPECT_EQ(c.Op(), CompareOp::Equals);

    float f = 2.0f;
    // The buffer has just four bytes, so FromRaw must not read eight for a FLOAT, even though
    // DataTypeSize reports 8.
    unsigned char fb[4];
    std::memcpy(fb, &f, 4);
    Value fl = Value::FromRaw(fb, DataType::FLOAT);
    EXPECT_EQ(fl.ToFloat(), 2.0f);
    EXPECT_EQ(fl.PayloadBits() >> 32, 0u);

    unsigned char one = 1;
    EXPECT_EQ(Value::FromRaw(&one, DataType::BOOLEAN).ToText(nullptr), "true");
    Value s = Value::FromRaw("abc", DataType::STRING);
    EXPECT_EQ(s.Text(), "abc");
    // 65 + 66 + 67 = 198. A text read from raw bytes has its first hash set at once, as a parsed
    // one does.
    EXPECT_EQ(s.Hash1(), ('A' + 'B' + 'C') & 0xFF);
    EXPECT_EQ(Value::FromRaw(bytes, DataType::FORMULA).Size(), 0);
    // A null pointer is accepted and gives empty content.
    EXPECT_EQ(Value::FromRaw(nullptr, DataType::STRING).Text(), "");
    EXPECT_EQ(Value::FromRaw(nullptr, DataType::INTEGER).ToInt64(), 0);
}

// FromValue carries over text, operator, negation, locator, keys and reference count, but starts
// with a result count and mark of 0. Assign replaces only the content.
TEST(ValueTest, CopyAssignAndKeys) {
    Value src = Value::FromText("abc", DataType::STRING, CompareOp::Contains);
    src.SetNegate(true);
    src.SetLocator(77);
    src.AddKey(5);
    // The same key is added twice because keys form a plain list: duplicates stay and are copied
    // too.
    src.AddKey(5);
    src.SetRefCount(4);
    src.SetResultCount(9);
    src.SetMark(1);
    Value copy = Value::FromValue(src);
    EXPECT_EQ(copy.Text(), "abc");
    EXPECT_EQ(copy.Op(), CompareOp::Contains);
    EXPECT_TRUE(copy.Negate());
    EXPECT_EQ(copy.Locator(), 77u);
    EXPECT_EQ(copy.Keys(), (std::vector<uint64_t>{5, 5}));
    EXPECT_EQ(copy.RefCount(), 4u);
    EXPECT_EQ(copy.ResultCount(), 0u);
    EXPECT_EQ(copy.Mark(), 0);
    EXPECT_NE(copy.Text().c_str(), src.Text().c_str()) << "deep copy";

    // Assign takes the content and keeps the target's operator, flags, locator, keys, counts.
    Value target = Value::FromInt64(1, DataType::INTEGER, CompareOp::LessThan);
    target.AddKey(8);
    target.SetRefCount(3);
    Value id = Value::FromText("0000-0000-0000-002A", DataType::VORLETID);
    target.Assign(id);
    EXPECT_EQ(target.Type(), DataType::VORLETID);
    EXPECT_EQ(target.ToText(nullptr), "0000-0000-0000-002A");
    EXPECT_EQ(target.Op(), CompareOp::LessThan);
    EXPECT_EQ(target.Keys(), (std::vector<uint64_t>{8}));
    EXPECT_EQ(target.RefCount(), 3u);
    target.Assign(src);
    EXPECT_EQ(target.Text(), "abc");
    // The target holds "abc" at this point, so going back to a VORLETID shows whether the old text
    // is dropped.
    target.Assign(id);
    EXPECT_EQ(target.Text(), "") << "no text stays with a non-STRING value";
    // Assigning a value to itself must not wipe its type.
    target.Assign(target);
    EXPECT_EQ(target.Type(), DataType::VORLETID);
}

// SetFromInt64 reads the number in the unit of the value's type, unlike FromInt64, which stores it
// as payload. For CURRENCY it means whole units, so 3 becomes 3.00; for DATETIME it means
// milliseconds, so 1000 is one second past 1970. Types without a payload, such as FORMULA, refuse
// it.
TEST(ValueTest, SetFromInt64) {
    struct Row {
        DataType type;
        int64_t n;
        bool ok;
        const char* shown;
        uint16_t size;
    } rows[] = {
        {DataType::STRING, -42, true, "-42", 4},
        {DataType::INTEGER, 7, true, "7", 8},
        {DataType::BOOLEAN, 5, true, "true", 1},
        {DataType::CURRENCY, 3, true, "3.00", 8},
        {DataType::DOUBLE, 3, true, "3.0000", 8},
        {DataType::FLOAT, 3, true, "FLOAT!", 8},
        {DataType::DATETIME, 1000, true, "1970-01-01T00:00:01", 8},
        {DataType::VORLETID, 42, true, "0000-0000-0000-002A", 8},
        {DataType::UNKNOWN, 1, false, "", 0},
        {DataType::FORMULA, 1, false, "", 0},
    };
    for (const Row& r : rows) {
        Value v = Value::FromText("", r.type);
        EXPECT_EQ(v.SetFromInt64(r.n), r.ok) << DataTypeName(r.type);
        EXPECT_EQ(v.ToText(nullptr), r.shown) << DataTypeName(r.type);
        EXPECT_EQ(v.Size(), r.size) << DataTypeName(r.type);
    }
    Value s = Value::FromText("", DataType::STRING);
    // The smallest int64 has no positive counterpart, so printing it by flipping the sign would
    // overflow.
    s.SetFromInt64(std::numeric_limits<int64_t>::min());
    EXPECT_EQ(s.Text(), "-9223372036854775808");
    Value c = Value::FromText("", DataType::CURRENCY);
    EXPECT_TRUE(c.SetFromInt64(std::numeric_limits<int64_t>::max()));  // wraps, no UB
}

TEST(ValueTest, NumericReadsNeverFail) {
    struct Row {
        Value v;
        // For CURRENCY this is the raw count of hundredths, 199, while the double beside it is
        // 1.99. Do not mix the two readings.
        int64_t i;
        // A DATETIME payload counts as unsigned here, so -1 reads as 2^64 - 1.
        double d;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Row rows[] = {
        {Value::FromText("abc", DataType::STRING), 0, 0.0},
        {Value::FromText("(1,234.5)", DataType::STRING), -1234, -1234.5},
        {Value::FromText(std::string(30, '9'), DataType::STRING), 0, 1e30 - 1},
        {Value::FromInt64(199, DataType::CURRENCY), 199, 1.99},
        {Value::FromDouble(2.5, DataType::DOUBLE), 3, 2.5},
        {Value::FromDouble(-2.5, DataType::DOUBLE), -3, -2.5},
        {Value::FromDouble(1e300, DataType::DOUBLE), std::numeric_limits<int64_t>::max(), 1e300},
        {Value::FromDouble(-1e300, DataType::DOUBLE), std::numeric_limits<int64_t>::min(), -1e300},
        {Value::FromFloat(-1.5f), -2, -1.5},
        {Value::FromInt64(-1, DataType::DATETIME), -1, 18446744073709551615.0},
        {Value::FromBool(true), 0, 0.0},
        {Value::FromText("0000-0000-0000-002A", DataType::VORLETID), 0, 0.0},
    };
    for (Row& r : rows) {
        EXPECT_EQ(r.v.ToInt64(), r.i) << r.v.ToText(nullptr);
        // The tolerant comparison allows for rounding in results such as 199 / 100.
        EXPECT_DOUBLE_EQ(r.v.ToDouble(), r.d) << r.v.ToText(nullptr);
    }
    // NaN is tested outside the table because it equals nothing, itself included, so the double
    // column could not hold it.
    EXPECT_EQ(Value::FromDouble(nan, DataType::DOUBLE).ToInt64(), 0);
    EXPECT_EQ(Value::FromDouble(1e300, DataType::DOUBLE).ToFloat(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(Value::FromInt64(150, DataType::CURRENCY).ToFloat(), 1.5f);
}

// ConvertTo changes the type and content in place. It is more lenient than SetFromText, as "abc"
// becomes INTEGER 0 here, and it turns CURRENCY into whole units, 199 into 1, where ToInt64 gives
// 199. Numbers with a fraction become texts with six decimals: 123456 hundredths turn into
// "1234.560000", 11 characters and a NUL, so size 12.
TEST(ValueTest, ConvertTo) {
    struct Row {
        Value v;
        DataType target;
        // Matters for dates: it tells how a DATETIME is written to a STRING and how it is read
        // back.
        const char* format;
        // On false the value must stay as it was, so the row then lists the old text and size.
        // STRING to STRING counts as a failure too.
        bool ok;
        const char* shown;
        uint16_t size;
    } rows[] = {
        {Value::FromInt64(42, DataType::INTEGER), DataType::STRING, "", true, "42", 3},
        {Value::FromInt64(199, DataType::CURRENCY), DataType::INTEGER, "", true, "1", 8},
        {Value::FromInt64(-199, DataType::CURRENCY), DataType::INTEGER, "", true, "-1", 8},
        {Value::FromDouble(2.5, DataType::DOUBLE), DataType::INTEGER, "", true, "3", 8},
        {Value::FromDouble(-2.5, DataType::DOUBLE), DataType::INTEGER, "", true, "-3", 8},
        {Value::FromDouble(1e300, DataType::DOUBLE), DataType::INTEGER, "", true, "9223372036854775807", 8},
        {Value::FromInt64(123456, DataType::CURRENCY), DataType::STRING, "", true, "1234.560000", 12},
        {Value::FromDouble(0.125, DataType::DOUBLE), DataType::STRING, "", true, "0.125000", 9},
        {Value::FromDouble(0.125, DataType::DOUBLE), DataType::CURRENCY, "", true, "0.13", 8},
        {Value::FromFloat(0.5f), DataType::STRING, "", true, "0.500000", 9},
        {Value::FromInt64(7, DataType::INTEGER), DataType::CURRENCY, "", true, "7.00", 8},
        {Value::FromInt64(7, DataType::INTEGER), DataType::LATITUDE, "", true, "7.000000", 8},
        {Value::FromInt64(86400000, DataType::DATETIME), DataType::STRING, "yyyy-MM-dd", true, "1970-01-02", 11},
        {Value::FromInt64(86400000, DataType::DATETIME), DataType::INTEGER, "", true, "86400000", 8},
        {Value::FromText("1970-01-02", DataType::STRING), DataType::DATETIME, "yyyy-MM-dd", true,
         "1970-01-02T00:00:00", 8},
        {Value::FromText("(12.125)", DataType::STRING), DataType::CURRENCY, "", true, "-12.13", 8},
        {Value::FromText("12.5", DataType::STRING), DataType::DOUBLE, "", true, "12.5000", 8},
        {Value::FromText("abc", DataType::STRING), DataType::INTEGER, "", true, "0", 8},
        {Value::FromText("abc", DataType::STRING), DataType::BOOLEAN, "", false, "abc", 4},
        {Value::FromText("abc", DataType::STRING), DataType::VORLETID, "", false, "abc", 4},
        {Value::FromText("abc", DataType::STRING), DataType::STRING, "", false, "abc", 4},
        {Value::FromBool(true), DataType::INTEGER, "", false, "true", 1},
        {Value::FromText("0000-0000-0000-002A", DataType::VORLETID), DataType::INTEGER, "", false,
         "0000-0000-0000-002A", 8},
        {Value::FromInt64(5, DataType::INTEGER), DataType::VORLETID, "", true, "0000-0000-0000-0005", 8},
        {Value::FromInt64(5, DataType::INTEGER), DataType::FORMULA, "", true, "", 0},
        {Value::FromInt64(5, DataType::INTEGER), static_cast<DataType>(50), "", true, "", 0},
    };
    for (Row& r : rows) {
        // Taken before the conversion, since the failure messages need the old text and the value
        // is changed in place.
        std::string before = r.v.ToText(nullptr);
        // A nonzero hash planted here shows that a successful conversion clears it, as it would
        // describe the old content.
        r.v.SetHash1(1);
        EXPECT_EQ(r.v.ConvertTo(r.target, r.format), r.ok) << before << " -> " << DataTypeName(r.target);
        EXPECT_EQ(r.v.ToText(nullptr), r.shown) << before << " -> " << DataTypeName(r.target);
        EXPECT_EQ(r.v.Size(), r.size) << before << " -> " << DataTypeName(r.target);
        if (r.ok) {
            EXPECT_EQ(r.v.Type(), r.target);
            EXPECT_EQ(r.v.Hash1(), 0);
        }
        if (r.v.Type() != DataType::STRING) {
            EXPECT_EQ(r.v.Text(), "");
        }
    }
    // As a double, 2.0 has its set bit in the upper half of the payload, so bits left over from
    // the old type would show.
    Value f = Value::FromDouble(2.0, DataType::DOUBLE);
    ASSERT_TRUE(f.ConvertTo(DataType::FLOAT, ""));
    EXPECT_EQ(f.PayloadBits() >> 32, 0u);
    EXPECT_EQ(f.ToFloat(), 2.0f);
}

TEST(ValueTest, PatternsCharsAndEmptiness) {
    Value v = Value::FromText("John F. Smith 42", DataType::STRING);
    EXPECT_TRUE(v.ContainsChar("."));
    EXPECT_FALSE(v.ContainsChar("!"));
    // Upper-case letters turn into X, lower-case into x and digits into 9, while blanks and the
    // point stay. The length does not change: 16 characters and a NUL make 17.
    EXPECT_TRUE(v.ToPattern());
    EXPECT_EQ(v.Text(), "Xxxx X. Xxxxx 99");
    EXPECT_EQ(v.Size(), 17);
    // Parsing had set this hash. It is reset and not recomputed for the pattern.
    EXPECT_EQ(v.Hash1(), 0);
    Value n = Value::FromInt64(1, DataType::INTEGER);
    EXPECT_FALSE(n.ToPattern());
    EXPECT_FALSE(n.ContainsChar("1"));
    EXPECT_FALSE(n.IsNullOrEmpty());
    EXPECT_TRUE(Value::FromText("", DataType::STRING).IsNullOrEmpty());
    EXPECT_TRUE(Value().IsNullOrEmpty());
}

// The text is rewritten in place. Only a pair of parentheses means minus, so "(5" and "5)" both
// give 5. A minus counts only as the very first character: " -5" loses it and "--1" keeps one.
// After the first point further ones are dropped, so "-1.2.3" becomes "-1.23".
TEST(ValueTest, StripToNumber) {
    struct Row {
        const char* in;
        const char* out;
        // The return value: whether the cleaned text has a decimal point.
        bool point;
    } rows[] = {
        {"(1,234.50)", "-1234.50", true}, {"$ 45", "45", false},   {" -5", "5", false},
        {"-1.2.3", "-1.23", true},        {"(5", "5", false},      {"5)", "5", false},
        {"1e3", "13", false},             {"", "", false},         {"--1", "-1", false},
    };
    for (const Row& r : rows) {
        std::string text = r.in;
        EXPECT_EQ(StripToNumber(text), r.point) << r.in;
        EXPECT_EQ(text, r.out) << r.in;
    }
}

// SplitAtCommas keeps empty pieces and blanks, so n commas give n + 1 pieces. SplitUniqueList
// drops empty pieces and repeats and keeps the order of first appearance, but it does not trim:
// "b" and " b" count as two.
TEST(ValueTest, CommaLists) {
    EXPECT_EQ(SplitAtCommas("a,,b,"), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(SplitAtCommas(""), (std::vector<std::string>{""}));
    EXPECT_EQ(SplitAtCommas(","), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(SplitAtCommas(" a , b"), (std::vector<std::string>{" a ", " b"}));
    EXPECT_EQ(SplitUniqueList("a,b,,a, b"), (std::vector<std::string>{"a", "b", " b"}));
    EXPECT_TRUE(SplitUniqueList(",,").empty());
}

}  // namespace
}  // namespace ValueTestFile
