// Export row formats: an awkward table byte for byte in every format, re-read by strict
// parsers, and the edge cases of each format.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/database/ExportFileWriter.h"
#include "engine/database/ExportRows.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace ExportRowsTestFile {
namespace {

using namespace Database;

namespace {

// Owns the values of some rows of cells.
struct Rows {
    // Cells point to these values. Each value has its own allocation, so the pointers hold while
    // this vector grows and when the whole Rows is moved. The unique_ptrs also make Rows movable
    // but not copyable.
    std::vector<std::unique_ptr<Value>> values;
    std::vector<std::vector<RowCell>> rows;

    // Has to be called before the first Cell or Null, since both add to the last row and there is
    // none in an empty Rows.
    Rows& Row() {
        rows.emplace_back();
        return *this;
    }
    // The value is stored first, so the cell can take its lasting address. Calling this twice with
    // the same column gives that column two values in the row.
    Rows& Cell(int32_t column, Value value) {
        values.push_back(std::make_unique<Value>(std::move(value)));
        rows.back().push_back(RowCell{column, values.back().get()});
        return *this;
    }
    // A cell without a value is not the same input as no cell at all, so the tables below use both
    // forms.
    Rows& Null(int32_t column) {
        rows.back().push_back(RowCell{column, nullptr});
        return *this;
    }
};

Value Text(const std::string& s) { return Value::FromText(s, DataType::STRING); }
Value Int(int64_t n) { return Value::FromInt64(n, DataType::INTEGER); }
Value Dbl(double x) { return Value::FromDouble(x, DataType::DOUBLE); }

// Two columns whose names are equal before their commas; a multi-valued column; quotes,
// separators, a line end, a tab, markup characters, non-ASCII, an empty text, missing
// values, 0.1 + 0.2 and NaN.
std::vector<ExportColumn> AwkwardColumns() {
    // Cut at their commas, columns 1 and 4 would both be called Name. The second becomes Name_2,
    // which is the key the JSON and XML rows below expect.
    return MakeExportColumns({{1, "Name,Text"}, {2, "Num"}, {3, "Tags"}, {4, "Name,Other"}});
}

Rows AwkwardRows() {
    Rows r;
    // Column 3 gets two cells in a row, which makes it multi-valued: x|y in comma-separated CSV,
    // an array in JSON, two elements in XML.
    r.Row().Cell(1, Text("a,b \"q\"")).Cell(2, Dbl(0.1 + 0.2)).Cell(3, Text("x")).Cell(3, Text("y")).Cell(4, Int(7));
    r.Row().Cell(1, Text("line1\nline2\ttab <&> \xC3\xA9")).Cell(2, Dbl(std::nan(""))).Null(3).Null(4);
    // Column 2 has no cell here, whereas the row above gives columns 3 and 4 cells without a
    // value. Text formats must keep an empty field in both cases.
    r.Row().Cell(1, Text("")).Cell(3, Text("z")).Cell(4, Int(-3));
    return r;
}

struct FormatCase {
    const char* name;
    int32_t type;
    std::string separator;
    std::vector<std::string> rows;
};

// CSV encloses a field that holds the separator, a quote or a line end, and doubles its quotes;
// the plain text types write it raw. Several values are joined by a bar when the separator is a
// comma, otherwise by a comma. JSON and XML leave out missing and empty values. HTML fills a gap
// with an empty td but stops after the last cell that has a value.
const FormatCase kAwkward[] = {
    {"Csv", 2, ",",
     {"\"a,b \"\"q\"\"\",0.30000000000000004,x|y,7", "\"line1\nline2\ttab <&> \xC3\xA9\",nan,,", ",,z,-3"}},
    {"CsvSemicolon", 2, ";",
     {"\"a,b \"\"q\"\"\";0.30000000000000004;x,y;7", "\"line1\nline2\ttab <&> \xC3\xA9\";nan;;", ";;z;-3"}},
    {"Text", 1, ";",
     {"a,b \"q\";0.30000000000000004;x,y;7", "line1\nline2\ttab <&> \xC3\xA9;nan;;", ";;z;-3"}},
    {"CustomText", 8, " | ",
     {"a,b \"q\" | 0.30000000000000004 | x,y | 7", "line1\nline2\ttab <&> \xC3\xA9 | nan |  | ", " |  | z | -3"}},
    {"JsonArray", 3, ",",
     {"  { \"Name\" : \"a,b \\\"q\\\"\", \"Num\" : 0.30000000000000004, \"Tags\" : [ \"x\", \"y\" ], \"Name_2\" : 7 }",
      "  { \"Name\" : \"line1\\nline2\\ttab <&> \xC3\xA9\", \"Num\" : \"nan\" }",
      "  { \"Tags\" : \"z\", \"Name_2\" : -3 }"}},
    {"JsonLines", 4, ",",
     {"{ \"Name\" : \"a,b \\\"q\\\"\", \"Num\" : 0.30000000000000004, \"Tags\" : [ \"x\", \"y\" ], \"Name_2\" : 7 }",
      "{ \"Name\" : \"line1\\nline2\\ttab <&> \xC3\xA9\", \"Num\" : \"nan\" }", "{ \"Tags\" : \"z\", \"Name_2\" : -3 }"}},
    {"Xml", 5, ",",
     {" <row><Name>a,b &quot;q&quot;</Name><Num>0.30000000000000004</Num><Tags>x</Tags><Tags>y</Tags>"
      "<Name_2>7</Name_2></row>",
      " <row><Name>line1\nline2\ttab &lt;&amp;&gt; \xC3\xA9</Name><Num>nan</Num></row>",
      " <row><Tags>z</Tags><Name_2>-3</Name_2></row>"}},
    {"Html", 9, ",",
     {"  <tr><td>a,b &quot;q&quot;</td><td>0.30000000000000004</td><td>x, y</td><td>7</td></tr>",
      "  <tr><td>line1\nline2\ttab &lt;&amp;&gt; \xC3\xA9</td><td>nan</td></tr>",
      "  <tr><td></td><td></td><td>z</td><td>-3</td></tr>"}},
    {"XlsWritesNothing", 6, ",", {"", "", ""}},
};

class AwkwardTableTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AwkwardTableTest, EveryRowByteForByte) {
    const FormatCase& c = GetParam();
    ExportOptions options;
    options.FileTypeCode = c.type;
    options.valueDelimiter = c.separator;
    Rows rows = AwkwardRows();
    std::vector<ExportColumn> columns = AwkwardColumns();
    // Both lists are read with the same index below, so a different length has to end the test
    // first.
    ASSERT_EQ(rows.rows.size(), c.rows.size());
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        // The text already in the string must survive, which shows that formatting appends and
        // does not clear. For type 6 it is all that remains.
        std::string out = "kept:";
        FormatExportRow(c.type, &out, columns, rows.rows[i], &options);
        EXPECT_EQ(out, "kept:" + c.rows[i]) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, AwkwardTableTest, ::testing::ValuesIn(kAwkward),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes the awkward table to a file and has Python's csv or json module read it back: the
// script exits 0 only when it reads exactly the expected cells.
struct ReReadCase {
    // The script gets the exported file's path as its first argument. The word WANT in it is
    // replaced by the expected rows before it runs.
    const char* name;
    int32_t type;
    std::string header, rowSeparator, footer;
    std::string script;
};

// A Python list of rows in the order Name, Num, Tags, Name_2. None stands for a member absent from
// the JSON object, so the empty Name of the third row reads as None too. The doubled backslashes
// leave the escapes for Python to resolve.
const char kExpectedRows[] =
    "[['a,b \"q\"', 0.30000000000000004, ['x', 'y'], 7],"
    " ['line1\\nline2\\ttab <&> \\u00e9', 'nan', None, None],"
    " [None, None, 'z', -3]]";

// Strict reading makes Python's csv module raise an error on malformed quoting, and newline=''
// keeps it from changing the line end inside a quoted field. For JSON, parse_constant is called on
// a bare NaN or Infinity and raises. On a mismatch print returns None, so "or 1" makes the exit
// code 1 after the rows are shown. CSV cells come back as text, hence '7' and not 7.
const ReReadCase kReRead[] = {
    {"Csv", 2, "Name,Num,Tags,Name_2\n", "\n", "\n",
     "import csv, sys\n"
     "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), strict=True))\n"
     "want = [['Name', 'Num', 'Tags', 'Name_2'],\n"
     "        ['a,b \"q\"', '0.30000000000000004', 'x|y', '7'],\n"
     "        ['line1\\nline2\\ttab <&> \\u00e9', 'nan', '', ''],\n"
     "        ['', '', 'z', '-3']]\n"
     "sys.exit(0 if rows == want else print(rows) or 1)\n"},
    {"JsonArray", 3, "[\n", ",\n", "\n]\n",
     "import json, sys\n"
     "def strict(name): raise ValueError(name)\n"
     "data = json.load(open(sys.argv[1], encoding='utf-8'), parse_constant=strict)\n"
     "rows = [[d.get('Name'), d.get('Num'), d.get('Tags'), d.get('Name_2')] for d in data]\n"
     "sys.exit(0 if rows == WANT else print(rows) or 1)\n"},
    {"JsonLines", 4, "", "\n", "\n",
     "import json, sys\n"
     "def strict(name): raise ValueError(name)\n"
     "lines = open(sys.argv[1], encoding='utf-8').read().split('\\n')\n"
     "assert lines[-1] == ''\n"
     "data = [json.loads(l, parse_constant=strict) for l in lines[:-1]]\n"
     "rows = [[d.get('Name'), d.get('Num'), d.get('Tags'), d.get('Name_2')] for d in data]\n"
     "sys.exit(0 if rows == WANT else print(rows) or 1)\n"},
};

class ReReadTest : public ::testing::TestWithParam<ReReadCase> {};

// Here the rows go through the file writer as well, so header, separators and footer must add up
// to a document that a foreign parser accepts, not just to correct single rows.
TEST_P(ReReadTest, StrictParserReadsTheSameCells) {
    const ReReadCase& c = GetParam();
    TempFolder folder;
    ExportOptions options;
    options.FileTypeCode = c.type;
    std::string path = folder.File("out.txt");
    {
        // A limit of 0 rows per file means no splitting: the script opens just this one path.
        ExportFileWriter writer(path, c.header, c.footer, c.rowSeparator, 0, &options, false,
                                ExportFileMode::CreateNew);
        Rows rows = AwkwardRows();
        for (const auto& row : rows.rows) {
            // Formatting appends, so each row needs a fresh string, or it would carry the rows
            // before it.
            std::string text;
            FormatExportRow(c.type, &text, AwkwardColumns(), row, &options);
            ASSERT_TRUE(writer.WriteRow(text));
        }
        // Closing writes the footer, without which the JSON array has no end and the last line no
        // line end. It has to happen before Python opens the file.
        ASSERT_TRUE(writer.Close());
    }
    std::string script = c.script;
    // The search is case-sensitive. The CSV script spells its own table "want" in small letters
    // and is therefore left as it is.
    size_t want = script.find("WANT");
    if (want != std::string::npos) script.replace(want, 4, kExpectedRows);
    std::string scriptPath = folder.File("check.py");
    std::ofstream(scriptPath) << script;
    // The time limit keeps a hanging interpreter from holding up the whole run.
    const ChildOutcome python = RunCommand({"python3", scriptPath, path}, std::chrono::seconds(60));
    EXPECT_TRUE(EndedWell(python)) << python.answer << "\n" << script;
}

INSTANTIATE_TEST_SUITE_P(Formats, ReReadTest, ::testing::ValuesIn(kReRead),
                         [](const auto& info) { return std::string(info.param.name); });

// Single rows against the text each format must give.
struct RowCase {
    const char* name;
    int32_t type;
    std::vector<ExportColumn> columns;
    // A function and not the rows themselves: test parameters have to be copied, which Rows does
    // not allow. Each test builds its own rows when it runs.
    std::function<Rows()> cells;
    std::string want;
    // Cases that name no separator use a comma, so only the plain text case has to give one.
    std::string separator = ",";
};

// The chained calls return a reference to a temporary, so each lambda moves the rows out before
// that temporary dies. Without the move the return would need a copy, which does not compile.
std::vector<RowCase> RowCases() {
    // Shared by cases where the headers do not matter. Number 9 is not in the list, so a cell with
    // that number belongs to no column and is passed over.
    std::vector<ExportColumn> abc = {{1, "A"}, {2, "B"}, {3, "C"}};
    // JSON headers open objects at their dots, and an object stays open while the next header
    // shares its path. After a.b.c comes a.d: b is closed, a stays, and d joins it; e then closes
    // a. Values of one column form an array as long as no other listed column with content comes
    // between them; a column met again after that is written as a second member with the same key.
    return {
        {"CsvJoinsValuesAndKeepsEmptyFields", 2, abc,
         [] { return std::move(Rows().Row().Cell(1, Text("a")).Cell(1, Text("b")).Null(2).Cell(3, Text("x,y"))); },
         "a|b,,\"x,y\""},
        {"CsvWithoutTrailingCellsStillHasEveryField", 2, abc, [] { return std::move(Rows().Row().Cell(1, Int(1))); },
         "1,,"},
        {"CsvQuotesCarriageReturn", 2, abc, [] { return std::move(Rows().Row().Cell(2, Text("r\rs"))); },
         ",\"r\rs\","},
        {"CsvQuoteWithoutSeparatorIsEnclosed", 2, abc, [] { return std::move(Rows().Row().Cell(1, Text("5\" pipe"))); },
         "\"5\"\" pipe\",,"},
        {"TextMissingMiddleValueKeepsItsField", 1, abc,
         [] { return std::move(Rows().Row().Cell(1, Text("a")).Cell(3, Text("c"))); }, "a;;c", ";"},
        {"JsonNestsDottedHeaders", 4, {{1, "a.b"}, {2, "a.c"}, {3, "d"}},
         [] { return std::move(Rows().Row().Cell(1, Int(1)).Cell(2, Text("x")).Cell(3, Int(2))); },
         "{ \"a\" : { \"b\" : 1, \"c\" : \"x\" }, \"d\" : 2 }"},
        {"JsonClosesNestedObjectBeforeSibling", 4, {{1, "a.b.c"}, {2, "a.d"}, {3, "e"}},
         [] { return std::move(Rows().Row().Cell(1, Int(1)).Cell(2, Int(2)).Cell(3, Int(3))); },
         "{ \"a\" : { \"b\" : { \"c\" : 1 }, \"d\" : 2 }, \"e\" : 3 }"},
        {"JsonSkipsNullAndEmptyText", 4, abc,
         [] { return std::move(Rows().Row().Null(1).Cell(2, Text("")).Cell(3, Int(5))); }, "{ \"C\" : 5 }"},
        {"JsonEmptyArrayRow", 3, abc, [] { return std::move(Rows().Row()); }, "  {  }"},
        {"JsonEscapesControlCharactersInKeysAndValues", 4, {{1, "k\"\x01"}},
         [] { return std::move(Rows().Row().Cell(1, Text("\\\"\x1f\b\f\r"))); },
         "{ \"k\\\"\\u0001\" : \"\\\\\\\"\\u001f\\b\\f\\r\" }"},
        {"JsonNumbersBareOnlyWhenFinite", 4, abc,
         [] {
             // JSON has no infinity, so it becomes the text "inf". The float prints as 0.1 and not
             // with the digits it gains when widened to double. Currency counts hundredths: -5 is
             // -0.05.
             return std::move(Rows()
                                  .Row()
                                  .Cell(1, Dbl(std::numeric_limits<double>::infinity()))
                                  .Cell(2, Value::FromFloat(0.1f))
                                  .Cell(3, Value::FromInt64(-5, DataType::CURRENCY)));
         },
         "{ \"A\" : \"inf\", \"B\" : 0.1, \"C\" : -0.05 }"},
        {"JsonSeveralValuesOfAColumnAreAnArray", 4, abc,
         [] {
             // Column 2 has two cells, one without a value and one with an empty text. Neither
             // counts as content, so B is left out altogether and does not become an empty array.
             return std::move(
                 Rows().Row().Cell(1, Text("a")).Cell(1, Text("b")).Null(2).Cell(2, Text("")).Cell(3, Text("x")));
         },
         "{ \"A\" : [ \"a\", \"b\" ], \"C\" : \"x\" }"},
        {"JsonOneValueWithContentIsNoArray", 4, abc,
         [] { return std::move(Rows().Row().Cell(1, Text("")).Cell(1, Text("a"))); }, "{ \"A\" : \"a\" }"},
        {"JsonCellOfAnUnlistedColumnKeepsTheArrayGoing", 4, abc,
         [] { return std::move(Rows().Row().Cell(1, Text("a")).Cell(9, Text("z")).Cell(1, Text("b"))); },
         "{ \"A\" : [ \"a\", \"b\" ] }"},
        {"JsonColumnMetAgainIsANewMember", 4, abc,
         [] { return std::move(Rows().Row().Cell(1, Text("a")).Cell(2, Text("b")).Cell(1, Text("c"))); },
         "{ \"A\" : \"a\", \"B\" : \"b\", \"A\" : \"c\" }"},
        {"JsonArrayInsideANestedObject", 4, {{1, "g.x"}, {2, "g.y"}, {3, "z"}},
         [] { return std::move(Rows().Row().Cell(1, Int(1)).Cell(1, Int(2)).Cell(2, Int(3)).Cell(3, Int(4))); },
         "{ \"g\" : { \"x\" : [ 1, 2 ], \"y\" : 3 }, \"z\" : 4 }"},
        {"JsonEmptyAndDotHeaders", 4, {{1, ""}, {2, "."}, {3, ".a"}},
         [] { return std::move(Rows().Row().Cell(1, Int(1)).Cell(2, Int(2)).Cell(3, Int(3))); },
         "{ \"\" : 1, \"\" : 2, \"\" : { \"a\" : 3 } }"},
        {"JsonTrailingAndDoubleDots", 4, {{1, "a."}, {2, "a..b"}},
         [] { return std::move(Rows().Row().Cell(1, Int(1)).Cell(2, Int(2))); },
         "{ \"a\" : 1, \"a\" : { \"\" : { \"b\" : 2 } } }"},
        {"JsonShorterPathClosesOpenObjects", 4, {{1, "a.b.c"}, {2, "a.b"}, {3, "a"}},
         [] { return std::move(Rows().Row().Cell(1, Int(1)).Cell(2, Int(2)).Cell(3, Int(3))); },
         "{ \"a\" : { \"b\" : { \"c\" : 1 }, \"b\" : 2 }, \"a\" : 3 }"},
        {"JsonNestedMemberLastClosesItsObjects", 4, {{1, "a.b"}, {2, "c"}},
         [] { return std::move(Rows().Row().Cell(1, Int(1)).Null(2)); }, "{ \"a\" : { \"b\" : 1 } }"},
        {"JsonBooleanIsText", 4, abc, [] { return std::move(Rows().Row().Cell(1, Value::FromBool(true))); },
         "{ \"A\" : \"true\" }"},
        {"XmlElementNamesAreMadeValid", 5, {{1, "1st col"}, {2, "a<b>"}, {3, ""}},
         [] { return std::move(Rows().Row().Cell(1, Int(1)).Cell(2, Int(2)).Cell(3, Int(3))); },
         " <row><_1st_col>1</_1st_col><a_b_>2</a_b_><_>3</_></row>"},
        {"XmlSkipsColumnsNotListed", 5, abc, [] { return std::move(Rows().Row().Cell(9, Int(1))); }, " <row></row>"},
        {"HtmlGapBetweenCells", 9, abc,
         [] { return std::move(Rows().Row().Cell(1, Int(1)).Cell(3, Int(3))); },
         "  <tr><td>1</td><td></td><td>3</td></tr>"},
        {"HtmlNoCellsAfterTheLast", 9, abc, [] { return std::move(Rows().Row().Cell(1, Int(1))); },
         "  <tr><td>1</td></tr>"},
    };
}

class RowFormatTest : public ::testing::TestWithParam<RowCase> {};

// Covers one rule per case on a single row, so a failure names the broken rule directly.
TEST_P(RowFormatTest, GivesTheExpectedText) {
    const RowCase& c = GetParam();
    ExportOptions options;
    options.FileTypeCode = c.type;
    options.valueDelimiter = c.separator;
    // The cells point into this object, so it has to live until the row is formatted.
    Rows rows = c.cells();
    std::string out;
    // If a case builds no row, at(0) throws, where plain indexing would be undefined.
    FormatExportRow(c.type, &out, c.columns, rows.rows.at(0), &options);
    EXPECT_EQ(out, c.want);
}

INSTANTIATE_TEST_SUITE_P(Rows, RowFormatTest, ::testing::ValuesIn(RowCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExportValueText, NumbersReadBackEqual) {
    struct Case {
        Value value;
        std::string want;
    };
    // Doubles use the shortest text that still reads back as the same number: 0.1 + 0.2 needs all
    // 17 digits, -2.5 only two. Currency is divided by 100 and loses its trailing zeros: 1230
    // gives 12.3 and -100 gives -1. The smallest 64-bit integer is included because its positive
    // counterpart does not fit the type.
    Case cases[] = {
        {Dbl(0.1 + 0.2), "0.30000000000000004"},
        {Dbl(1e300), "1e+300"},
        {Dbl(-2.5), "-2.5"},
        {Dbl(5e-324), "5e-324"},
        {Value::FromDouble(12.345678901, DataType::LATITUDE), "12.345678901"},
        {Value::FromFloat(3.4028235e38f), "3.4028235e+38"},
        {Value::FromInt64(123456, DataType::CURRENCY), "1234.56"},
        {Value::FromInt64(1230, DataType::CURRENCY), "12.3"},
        {Value::FromInt64(-100, DataType::CURRENCY), "-1"},
        {Int(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {Value(), ""},
    };
    for (const Case& c : cases) {
        std::string text = ExportValueText(c.value);
        EXPECT_EQ(text, c.want);
        if (IsDoubleType(c.value.Type())) {
            // Exact comparison is intended: a text one digit short would give a neighbouring
            // double.
            EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value.ToDouble()) << text;
        }
    }
}

// The second Price cannot become Price_2, because the third column carries that name itself, so it
// takes Price_3. The fourth finds _2 and _3 in use and takes Price_4. Names that come later in the
// list therefore count as well.
TEST(MakeExportColumns, HeadersCutAtTheCommaAndMadeUnique) {
    std::vector<ExportColumn> columns =
        MakeExportColumns({{1, "Price,EUR"}, {2, "Price,USD"}, {3, "Price_2"}, {4, "Price"}, {5, "Plain"}});
    std::vector<std::string> headers;
    for (const ExportColumn& c : columns) headers.push_back(c.header);
    EXPECT_EQ(headers, (std::vector<std::string>{"Price", "Price_3", "Price_2", "Price_4", "Plain"}));
    // Only the header is changed. The number must stay, since it is what ties cells to their
    // column.
    EXPECT_EQ(columns[3].number, 4);
}

TEST(SplitByRegex, PiecesBetweenMatches) {
    struct Case {
        std::string text, pattern;
        std::vector<std::string> want;
    };
    // An empty piece is kept at the start and in the middle but dropped at the end: ".a" gives two
    // pieces, "a." only one. A match of several characters is one cut, so 22 leaves no empty piece
    // between b and c.
    const Case cases[] = {
        {"a.b.c", "\\.", {"a", "b", "c"}},
        {".a", "\\.", {"", "a"}},
        {"a.", "\\.", {"a"}},
        {"a..b", "\\.", {"a", "", "b"}},
        {"plain", "\\.", {"plain"}},
        {"a1b22c", "[0-9]+", {"a", "b", "c"}},
        {"x(y", "(", {"x(y"}},  // does not compile: the whole text
        {"abc", "z*", {"abc"}},  // matches the empty text: the whole text
    };
    for (const Case& c : cases) EXPECT_EQ(SplitByRegex(c.text, c.pattern), c.want) << c.text << " / " << c.pattern;
}

// JSON rows nest headers at their dots as splitting at the pattern "\\." would, each key a
// JSON string.
TEST(JsonKeyPath, KeysBetweenDotsAsSplittingWouldGive) {
    // Dots at the start, at the end, doubled and alone are mixed with keys that need escaping,
    // non-ASCII keys and keys that differ only in case.
    const std::string headers[] = {"a.b.c", ".a", "a.", "a..b", "plain", "", ".", "..", "...x", "x...",
                                   "k\"\x01.v\\", "caf\xC3\xA9.\xC3\xA9t\xC3\xA9", "a.B.b", "A.a"};
    for (const std::string& header : headers) {
        std::vector<std::string> want = SplitByRegex(header, "\\.");
        // A header without any piece still needs a key to write its value under, so it counts as
        // one empty key.
        if (want.empty()) want.push_back(std::string());
        for (std::string& key : want) {
            std::string quoted;
            // JSON rows skip empty texts, so an empty key cannot be quoted this way. A dash is
            // passed in its place to satisfy the assertion, and the next line puts in the two
            // quotes by hand.
            ASSERT_TRUE(AppendJsonValue(&quoted, Value::FromText(key.empty() ? "-" : key, DataType::STRING)));
            key = key.empty() ? "\"\"" : quoted;
        }
        // The expected keys are already quoted and escaped: a.b.c must give "a", "b" and "c", each
        // with its quotes.
        EXPECT_EQ(JsonKeyPath(header), want) << header;
    }
}

}  // namespace

}  // namespace
}  // namespace ExportRowsTestFile
