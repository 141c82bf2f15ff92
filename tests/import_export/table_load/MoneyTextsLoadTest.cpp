// Money texts in a CURRENCY column, loaded from a CSV file and from a JSON document: both
// loads read a field the same way (the strict reader), so the same texts give the same
// cells, and the same texts are refused, each with its line and column. A JSON number is
// read on its decimal digits as the texts are: "1.005" is 1.01 either way.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LoadHarness.h"

namespace MoneyTextsLoadTestFile {
namespace {

struct MoneyCase {
    const char* name;
    const char* text;
    bool reads;
    int64_t hundredths;  // when it reads
    bool jsonNumber;     // also a JSON number as written
};

constexpr bool kNumber = true;

// For the record, what sqlite3 3.40 stores when the same CSV file is imported (".mode csv",
// ".import") into a column declared REAL: the number texts as real, each money text as
// its text ('$1,234.56', '(1,234.56)', ...).
const MoneyCase kCases[] = {
    {"m1", "$1,234.56", true, 123456, false},
    {"m2", "(1,234.56)", true, -123456, false},
    {"m3", "($1,234.56)", true, -123456, false},
    {"m4", "1,234", true, 123400, false},
    {"m5", "$5", true, 500, false},
    {"m6", "-$5", true, -500, false},
    {"m7", "1.005", true, 101, kNumber},
    {"m8", "-1.005", true, -101, kNumber},
    {"m9", "0.125", true, 13, kNumber},
    {"m10", "12x", false, 0, false},
    {"m11", "1,5", false, 0, false},
    {"m12", "$$5", false, 0, false},
    {"m13", "$-5", false, 0, false},
    {"m14", "19.99", true, 1999, kNumber},
};

// The record of a case in each file, on line 2 onwards of both; *column gets the 1-based
// place of the price's field or value in its line.
std::string CsvRecord(const MoneyCase& c, size_t* column) {
    const std::string text = c.text;
    const std::string field = text.find(',') != std::string::npos ? "\"" + text + "\"" : text;
    const std::string head = std::string(c.name) + ",";
    *column = head.size() + 1;
    return head + field;
}

std::string JsonRecord(const MoneyCase& c, bool numbers, size_t* column) {
    const std::string head = std::string("{\"name\": \"") + c.name + "\", \"price\": ";
    *column = head.size() + 1;
    const std::string value = numbers && c.jsonNumber ? std::string(c.text) : "\"" + std::string(c.text) + "\"";
    return head + value + "}";
}

struct Loaded {
    std::map<std::string, Value> cells;  // by name
    std::vector<std::string> refusedPlaces;  // "line,column", sorted
    int32_t rowsAdded = 0;
    uint64_t invalidValues = 0;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

Loaded Load(const std::string& fileName, const std::string& bytes, bool byProducer) {
    Loaded loaded;
    LoadHarness h;
    auto table = h.MakeTable("T", {{"name", DataType::STRING}, {"price", DataType::CURRENCY}});
    EXPECT_TRUE(table);
    if (!table) return loaded;
    TableImportOptions options;
    options.skipFirstLine = fileName.find(".csv") != std::string::npos;
    if (byProducer) LoadHarness::ReadByProducer(&options);
    options.errorFile = QString::fromStdString(h.folder.File("errors.csv"));
    const std::string input = h.WriteFile(fileName, bytes);
    LoadOutcome out = h.RunLoad(table, options, input, false);
    loaded.rowsAdded = out.rowsAdded;
    if (out.stats) loaded.invalidValues = out.stats->invalidValues.load();
    std::vector<uint64_t> keys;
    table->GetRowKeys(keys);
    for (uint64_t key : keys) {
        std::unique_ptr<Value> name = table->GetRowValue(table->GetColumnNumber(0), key);
        std::unique_ptr<Value> price = table->GetRowValue(table->GetColumnNumber(1), key);
        EXPECT_TRUE(name && price);
        if (name && price) loaded.cells.emplace(name->Text(), *price);
    }
    // The error file: "<file>,<line>,<column>,<reason>", the reason naming the type.
    for (const std::string& line : Lines(LoadHarness::ReadFile(options.errorFile.toStdString()))) {
        EXPECT_EQ(line.rfind(input + ",", 0), 0u) << line;
        EXPECT_NE(line.find("is not a valid CURRENCY"), std::string::npos) << line;
        const size_t lineEnd = line.find(',', input.size() + 1);
        const size_t columnEnd = line.find(',', lineEnd + 1);
        loaded.refusedPlaces.push_back(line.substr(input.size() + 1, columnEnd - input.size() - 1));
    }
    std::sort(loaded.refusedPlaces.begin(), loaded.refusedPlaces.end());
    // The load's report names the first refusal's place the same way.
    if (!loaded.refusedPlaces.empty() && !out.errors.isEmpty()) {
        const std::string& first = loaded.refusedPlaces.front();
        const std::string place = ", line " + first.substr(0, first.find(',')) + ", column " +
                                  first.substr(first.find(',') + 1) + ": ";
        EXPECT_TRUE(out.errors[0].startsWith(QString::fromStdString(input + place))) << out.errors[0].toStdString();
    } else {
        EXPECT_EQ(loaded.refusedPlaces.empty(), out.errors.isEmpty());
    }
    return loaded;
}

// Every case read to its cell or refused at its place, in one load.
void ExpectCases(const Loaded& loaded, const std::vector<size_t>& columns) {
    std::vector<std::string> refusedPlaces;
    size_t reading = 0;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const MoneyCase& c = kCases[i];
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        auto cell = loaded.cells.find(c.name);
        if (!c.reads) {
            EXPECT_EQ(cell, loaded.cells.end()) << "stored " << cell->second.ToText(nullptr);
            refusedPlaces.push_back(std::to_string(i + 2) + "," + std::to_string(columns[i]));
            continue;
        }
        ++reading;
        ASSERT_NE(cell, loaded.cells.end());
        EXPECT_EQ(cell->second.Type(), DataType::CURRENCY);
        EXPECT_EQ(static_cast<int64_t>(cell->second.PayloadBits()), c.hundredths) << cell->second.ToText(nullptr);
    }
    std::sort(refusedPlaces.begin(), refusedPlaces.end());
    EXPECT_EQ(loaded.rowsAdded, static_cast<int32_t>(reading));
    EXPECT_EQ(loaded.invalidValues, refusedPlaces.size());
    EXPECT_EQ(loaded.refusedPlaces, refusedPlaces);
}

TEST(MoneyTextsLoad, CsvFieldsReadAsMoneyOrAreRefusedWithTheirPlace) {
    std::string csv = "name,price\n";
    std::vector<size_t> columns;
    for (const MoneyCase& c : kCases) {
        size_t column = 0;
        csv += CsvRecord(c, &column) + "\n";
        columns.push_back(column);
    }
    for (const bool byProducer : {true, false}) {
        SCOPED_TRACE(byProducer ? "read by the producer" : "read by the consumers");
        ExpectCases(Load("money.csv", csv, byProducer), columns);
    }
}

// The same texts as JSON strings, then with the numbers among them as JSON numbers: the
// cells of the CSV load, the same refusals.
TEST(MoneyTextsLoad, JsonValuesGiveTheCellsOfTheCsvLoad) {
    for (const bool numbers : {false, true}) {
        SCOPED_TRACE(numbers ? "numbers as JSON numbers" : "every text a JSON string");
        std::string json = "[\n";
        std::vector<size_t> columns;
        for (size_t i = 0; i < std::size(kCases); ++i) {
            size_t column = 0;
            json += JsonRecord(kCases[i], numbers, &column) + (i + 1 < std::size(kCases) ? ",\n" : "\n");
            columns.push_back(column);
        }
        json += "]\n";
        ExpectCases(Load("money.json", json, false), columns);
    }
}

// An INTEGER takes a leading '+' as the other number types do, from a CSV field and from a
// JSON string.
TEST(MoneyTextsLoad, IntegerTakesALeadingPlus) {
    const struct {
        const char* file;
        const char* bytes;
    } loads[] = {{"plus.csv", "n,count\na,+5\nb,-5\nc,+-5\n"},
                 {"plus.json", "[\n{\"n\": \"a\", \"count\": \"+5\"},\n{\"n\": \"b\", \"count\": -5},\n"
                               "{\"n\": \"c\", \"count\": \"+-5\"}\n]\n"}};
    for (const auto& load : loads) {
        SCOPED_TRACE(load.file);
        LoadHarness h;
        auto table = h.MakeTable("T", {{"n", DataType::STRING}, {"count", DataType::INTEGER}});
        ASSERT_TRUE(table);
        TableImportOptions options;
        options.skipFirstLine = std::string(load.file).find(".csv") != std::string::npos;
        const std::string input = h.WriteFile(load.file, load.bytes);
        LoadOutcome out = h.RunLoad(table, options, input);
        EXPECT_EQ(LoadHarness::SortedRows(*table), (std::vector<std::string>{"a|5", "b|-5"}));
        ASSERT_EQ(out.errors.size(), 1);
        EXPECT_TRUE(out.errors[0].startsWith(QString::fromStdString(input + ", line 4, column ")))
            << out.errors[0].toStdString();
        EXPECT_TRUE(out.errors[0].endsWith(QStringLiteral("\"+-5\" is not a valid INTEGER")))
            << out.errors[0].toStdString();
    }
}

}  // namespace
}  // namespace MoneyTextsLoadTestFile
