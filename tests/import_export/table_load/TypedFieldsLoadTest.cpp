// Typed fields of a CSV load, one table of cases per type: each field either stores the
// value its whole text says or is a refused record, named with its line and column in the
// load's report and error file, written to the reject file and counted; never a number the
// text did not say. Beside each case, for the record, what sqlite3 3.40 stores when the
// same file is imported (".mode csv", ".import") into a column declared with that type.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LoadHarness.h"

namespace TypedFieldsLoadTestFile {
namespace {

// One record of a load file and what must become of it. The name is the record's first cell and
// leads back from a stored row to its case, so it must be unique within a type.
struct FieldCase {
    const char* name;
    const char* field;  // as written in the file: quotes are the CSV's
    bool reads;
    // Left as a default Value in a refused case, where nothing compares against it.
    Value stored;         // when it reads
    // Counts from the start of the line, name included; an opening quote counts as the field's
    // first character, so i10's quoted field is at 5 after "i10,".
    uint64_t column = 0;  // of the refusal, 1-based
    const char* sqlite = "";
};

// Reads and Refused keep the fields consistent: a case that reads has column 0, a refused one has
// no stored value.
FieldCase Reads(const char* name, const char* field, Value stored, const char* sqlite) {
    return {name, field, true, std::move(stored), 0, sqlite};
}
FieldCase Refused(const char* name, const char* field, uint64_t column, const char* sqlite) {
    return {name, field, false, Value(), column, sqlite};
}

// The cases of one type share a file and a two-column table, so good and refused records are mixed
// within one load. The format is null except for DATETIME, and it also decides which words the
// refusal's reason must hold.
struct TypeCases {
    const char* name;
    DataType type;
    const char* format;  // a DATETIME column's own format
    std::vector<FieldCase> cases;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TypeCases; without it a failure would print the struct's raw bytes.
void PrintTo(const TypeCases& c, std::ostream* os) { *os << c.name; }

Value Int(int64_t n) { return Value::FromInt64(n, DataType::INTEGER); }
Value Real(double x) { return Value::FromDouble(x, DataType::DOUBLE); }
Value Cents(int64_t n) { return Value::FromInt64(n, DataType::CURRENCY); }
Value Bool(bool b) { return Value::FromBool(b); }
// Milliseconds since 1970 in UTC: 1577934240000 is 2 January 2020 03:04, which shows that
// "02/01/2020" is read day first.
Value Ms(int64_t ms) { return Value::FromInt64(ms, DataType::DATETIME); }

// Columns count from the line's start: "i5," is 3 characters, so i5's field is at column 4.
// An unquoted field's blanks are trimmed (its place is its first other character); a
// quoted field keeps them, so a quoted " -5" is no number.
std::vector<TypeCases> Cases() {
    // The limits are probed from just outside: i9 is one more than the largest int64, d4 is above
    // the largest double, and d7 is too small for any double but zero, yet must be refused rather
    // than stored as 0.
    return {
        {"Integer", DataType::INTEGER, nullptr,
         {
             // name field                     stored / refused at  sqlite3 stores
             Reads("i1", "42", Int(42), "integer 42"),
             Reads("i2", "-7", Int(-7), "integer -7"),
             Reads("i3", " -5", Int(-5), "integer -5"),
             Reads("i4", "007", Int(7), "integer 7"),
             Refused("i5", "12x", 4, "text '12x'"),
             Refused("i6", "0.5", 4, "real 0.5"),
             Refused("i7", "12.", 4, "integer 12"),
             Refused("i8", "1e3", 4, "integer 1000"),
             Refused("i9", "9223372036854775808", 4, "real 9.2233720368547758078e+18"),
             Refused("i10", "\" -5\"", 5, "integer -5"),
             Reads("i11", "+5", Int(5), "integer 5"),
             Refused("i12", "\"1,234\"", 5, "text '1,234'"),
         }},
        {"Double", DataType::DOUBLE, nullptr,
         {
             Reads("d1", "1e3", Real(1000), "real 1000.0"),
             Reads("d2", "1.5E-2", Real(0.015), "real 0.015"),
             Reads("d3", " -5", Real(-5), "real -5.0"),
             Refused("d4", "1e400", 4, "real Inf"),
             Reads("d5", "+2.5", Real(2.5), "real 2.5"),
             Reads("d6", "-.5", Real(-0.5), "real -0.5"),
             Refused("d7", "1e-400", 4, "real 0.0"),
             Refused("d8", "\" -5\"", 4, "real -5.0"),
             Refused("d9", "12x", 4, "text '12x'"),
             Refused("d10", "nan", 5, "text 'nan'"),
             Refused("d11", "inf", 5, "text 'inf'"),
             Refused("d12", "0x10", 5, "text '0x10'"),
             Refused("d13", "\"1,5\"", 5, "text '1,5'"),
         }},
        {"Currency", DataType::CURRENCY, nullptr,
         {
             Reads("c1", "19.99", Cents(1999), "real 19.99"),
             Reads("c2", "1e3", Cents(100000), "integer 1000"),
             Reads("c3", "+2.5", Cents(250), "real 2.5"),
             Reads("c4", "1.5E-2", Cents(2), "real 0.015"),
             Reads("c5", "$5", Cents(500), "text '$5'"),
             Refused("c6", "1e400", 4, "real Inf"),
             Reads("c7", "(12)", Cents(-1200), "text '(12)'"),
             Refused("c8", "1e17", 4, "integer 100000000000000000"),
         }},
        {"Boolean", DataType::BOOLEAN, nullptr,
         {
             Reads("b1", "true", Bool(true), "text 'true'"),
             Reads("b2", "FALSE", Bool(false), "text 'FALSE'"),
             Reads("b3", "yes", Bool(true), "text 'yes'"),
             Reads("b4", "0", Bool(false), "integer 0"),
             Refused("b5", "maybe", 4, "text 'maybe'"),
             Refused("b6", "2", 4, "integer 2"),
             Refused("b7", "\" true\"", 4, "text ' true'"),
         }},
        {"DateTimeInItsFormat", DataType::DATETIME, "dd/MM/yyyy hh:mm",
         {
             Reads("t1", "02/01/2020 03:04", Ms(1577934240000), "text '02/01/2020 03:04'"),
             Reads("t2", " 02/01/2020 03:04", Ms(1577934240000), "text ' 02/01/2020 03:04'"),
             Refused("t3", "2020-01-02T03:04:05", 4, "text '2020-01-02T03:04:05'"),
             Refused("t4", "31/02/2020 00:00", 4, "text '31/02/2020 00:00'"),
             Refused("t5", "\" 02/01/2020 03:04\"", 5, "text ' 02/01/2020 03:04'"),
         }},
    };
}

// A line end closing the text adds no empty last line, and an empty text gives no lines, so the
// result compares directly with a list of expected lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class TypedFieldsLoad : public ::testing::TestWithParam<TypeCases> {};

// Builds one file from the type's cases, works out the expected refusals once, then loads the file
// in four ways (read by producer or consumers, with one consumer or all) and holds each load to
// the same expectations.
TEST_P(TypedFieldsLoad, EachFieldStoresItsWholeTextOrIsRefusedWithItsPlace) {
    const TypeCases& c = GetParam();
    std::string csv = "name,value\n";
    // The field goes in as written, quotes included, because the reject file must give back the
    // same record text.
    for (const FieldCase& f : c.cases) csv += std::string(f.name) + "," + f.field + "\n";
    size_t reading = 0;
    std::vector<std::string> refusedPlaces, rejectLines;
    for (size_t i = 0; i < c.cases.size(); ++i) {
        const FieldCase& f = c.cases[i];
        if (f.reads) {
            ++reading;
            continue;
        }
        refusedPlaces.push_back(std::to_string(i + 2) + "," + std::to_string(f.column));
        rejectLines.push_back(std::string(f.name) + "," + f.field);
    }
    // Sorted as text on both sides ("10,5" comes before "6,4"), since only the set of refusals
    // matters here and not the order in which consumers write them.
    std::sort(refusedPlaces.begin(), refusedPlaces.end());
    std::sort(rejectLines.begin(), rejectLines.end());

    for (const bool byProducer : {true, false}) {
        for (const bool single : {true, false}) {
            SCOPED_TRACE(std::string(byProducer ? "read by the producer" : "read by the consumers") +
                         (single ? ", one consumer" : ", all consumers"));
            // A new harness for each round, so that no table, error file or reject file carries
            // over from the round before.
            LoadHarness h;
            auto table = h.MakeTable("T", {{"name", DataType::STRING}, {"value", c.type}});
            ASSERT_TRUE(table);
            // Set before the load, as the fields are read by this format.
            if (c.format) {
                ASSERT_TRUE(LoadHarness::SetDateTimeFormat(*table, 1, c.format));
            }
            TableImportOptions options;
            options.skipFirstLine = true;
            if (byProducer) LoadHarness::ReadByProducer(&options);
            options.errorFile = QString::fromStdString(h.folder.File("errors.csv"));
            options.rejectFile = QString::fromStdString(h.folder.File("rejects.csv"));
            const std::string input = h.WriteFile("typed.csv", csv);
            LoadOutcome out = h.RunLoad(table, options, input, single);

            // Every row that was stored holds the value its text says.
            EXPECT_EQ(out.rowsAdded, static_cast<int32_t>(reading));
            std::vector<uint64_t> keys;
            table->GetRowKeys(keys);
            ASSERT_EQ(keys.size(), reading);
            std::vector<std::string> seen;
            for (uint64_t key : keys) {
                std::unique_ptr<Value> name = table->GetRowValue(table->GetColumnNumber(0), key);
                std::unique_ptr<Value> value = table->GetRowValue(table->GetColumnNumber(1), key);
                ASSERT_TRUE(name && value);
                // The row is matched by its name cell and not by its position, so a value stored
                // under another record's name is caught.
                auto found = std::find_if(c.cases.begin(), c.cases.end(),
                                          [&](const FieldCase& f) { return name->Text() == f.name; });
                ASSERT_NE(found, c.cases.end()) << name->Text();
                SCOPED_TRACE(std::string(found->name) + " " + found->field);
                EXPECT_TRUE(found->reads) << "stored " << value->ToText(nullptr);
                EXPECT_EQ(value->Type(), c.type);
                // Bits are compared instead of text, so a double must match exactly and no
                // formatting can hide a difference. The type is checked separately because equal
                // bits can stand for different types.
                EXPECT_EQ(value->PayloadBits(), found->stored.PayloadBits()) << value->ToText(nullptr);
                seen.push_back(found->name);
            }
            // Together with the key count this proves that each reading case was stored exactly
            // once; a row stored twice could otherwise hide a lost one.
            EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), reading);

            // Every refusal: counted, named with its line and column, its record rejected.
            ASSERT_TRUE(out.stats);
            // Every refused record has just one bad field, so rows and values count the same.
            EXPECT_EQ(out.stats->invalidRows.load(), refusedPlaces.size());
            EXPECT_EQ(out.stats->invalidValues.load(), refusedPlaces.size());
            std::vector<std::string> places;
            for (const std::string& line : Lines(LoadHarness::ReadFile(options.errorFile.toStdString()))) {
                // Each line of the error file starts with the input's path, then line, column and
                // reason. The path is skipped by its length and not by searching for a comma, as
                // it might hold one itself.
                ASSERT_EQ(line.rfind(input + ",", 0), 0u) << line;
                const size_t lineEnd = line.find(',', input.size() + 1);
                const size_t columnEnd = line.find(',', lineEnd + 1);
                // Keeps the line and column with the comma between them, such as "6,4", the form
                // used in refusedPlaces.
                places.push_back(line.substr(input.size() + 1, columnEnd - input.size() - 1));
                // The reason names the type, or a DATETIME column's format.
                EXPECT_NE(line.find(c.format ? c.format : DataTypeName(c.type)), std::string::npos) << line;
            }
            std::sort(places.begin(), places.end());
            EXPECT_EQ(places, refusedPlaces);
            std::vector<std::string> rejects = Lines(LoadHarness::ReadFile(options.rejectFile.toStdString()));
            std::sort(rejects.begin(), rejects.end());
            EXPECT_EQ(rejects, rejectLines);
            ASSERT_FALSE(out.errors.isEmpty());
            // Needs at least one refused case in every type. The report's first entry must be the
            // refusal nearest the top of the file, even with several consumers.
            const FieldCase& first = *std::find_if(c.cases.begin(), c.cases.end(), [](const FieldCase& f) { return !f.reads; });
            const size_t firstLine = static_cast<size_t>(&first - c.cases.data()) + 2;
            EXPECT_TRUE(out.errors[0].startsWith(QString::fromStdString(input + ", line " + std::to_string(firstLine) +
                                                                        ", column " + std::to_string(first.column) + ": ")))
                << out.errors[0].toStdString();
        }
    }
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores only.
INSTANTIATE_TEST_SUITE_P(Types, TypedFieldsLoad, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TypeCases>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace TypedFieldsLoadTestFile
