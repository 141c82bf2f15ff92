// The CSV row parser over clipboard text and files: quoting, the field rule, line ends,
// delimiters, and each input and value error with its line and column.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>

#include "import_export/parse/RecordScanner.h"
#include "ParserTestUtil.h"
#include "support/TempFolder.h"

namespace CsvParserTestFile {
namespace {

namespace {

// Expected rows are strings of column:text cells joined by "|", with "-" for a record that makes
// no row. Table entries that stop after expected take the comma and three columns, so an entry
// spells out the delimiter or the column count where it differs.
struct CsvCase {
    const char* name;
    std::string input;
    std::vector<std::string> expected;
    char delimiter = ',';
    uint32_t columns = 3;
};

// Reads input as a paste would: with a null device the parser takes its text from the clipboard.
// Prepare is checked with EXPECT_TRUE because ASSERT_TRUE needs a function that returns void, so
// after a failed Prepare the error is printed and Drain still runs.
std::vector<std::string> ParseClipboard(const std::string& input, QChar delimiter,
                                        std::vector<ColumnSlot> map) {
    // Comes before the parser's Prepare call, which is when the clipboard text is read.
    ClipboardHolding clipboard(input);
    CsvDBParser parser(std::move(map), nullptr);
    parser.SetDelimiter(delimiter);
    parser.SetDevice(nullptr);
    QString error;
    EXPECT_TRUE(parser.Prepare(&error)) << error.toStdString();
    return Drain(parser);
}

class CsvCases : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvCases, GiveTheirRows) {
    const CsvCase& c = GetParam();
    EXPECT_EQ(ParseClipboard(c.input, QChar(c.delimiter), StringMap(c.columns)), c.expected);
}

// An empty field, quoted or not, makes no cell but still uses up its column: 1,,3 fills columns 1
// and 3. Four quotes in a row are an opening one, a doubled one that stands for a single quote,
// and a closing one. The literal is split after the byte-order mark because a following "a" would
// be read as one more hex digit. With no columns in the map, a field goes to column 0 and is not
// counted as one too many.
const CsvCase kCsvCases[] = {
    {"QuotedDelimiterIsText", "1,\"x, y\",2\n", {"1:1|2:x, y|3:2"}},
    {"EmptyFieldLeavesNoCell", "1,,3\n", {"1:1|3:3"}},
    {"EmptyQuotedFieldLeavesNoCell", "1,\"\",3\n", {"1:1|3:3"}},
    {"QuotedFieldOverThreeLines", "1,\"a\nb\nc\",2\n3,4,5\n", {"1:1|2:a\nb\nc|3:2", "1:3|2:4|3:5"}},
    {"QuotedCrLfKeptExactly", "\"a\r\nb\",c\r\n", {"1:a\r\nb|2:c"}},
    {"BlankLineGivesNoRowAndReadsOn", "a\n \t \nb\n", {"1:a", "-", "1:b"}},
    {"EmptyLineGivesNoRow", "a\n\nb", {"1:a", "-", "1:b"}},
    {"LastRecordWithoutLineEnd", "a,b", {"1:a|2:b"}},
    {"ByteOrderMarkSkipped", "\xEF\xBB\xBF" "a,b\n", {"1:a|2:b"}},
    {"QuotedBlanksKept", "\"  a  \",b\n", {"1:  a  |2:b"}},
    {"UnquotedFieldsTrimmed", "  a  ,\tb\t\n", {"1:a|2:b"}},
    {"StrayQuoteIsPlain", "5\" disk,2\n", {"1:5\" disk|2:2"}},
    {"QuoteAfterBlanksOpens", "  \"a,b\"  ,c\n", {"1:a,b|2:c"}},
    {"DoubledQuotesAreOne", "\"say \"\"hi\"\"\",x\n", {"1:say \"hi\"|2:x"}},
    {"LoneDoubledQuoteIsEmpty", "a,\"\",\"\"\"\"\n", {"1:a|3:\""}},
    {"TextAfterClosingQuoteAppended", "\"a\"b ,c\n", {"1:ab|2:c"}},
    {"TrailingDelimiterEmptyField", "a,b,\n", {"1:a|2:b"}},
    {"QuoteInsideUnquotedFieldDoesNotJoinLines", "a\"b,c\nd\n", {"1:a\"b|2:c", "1:d"}},
    {"NonAsciiKept", "\xC3\xA9t\xC3\xA9,\xE2\x82\xAC\n", {"1:\xC3\xA9t\xC3\xA9|2:\xE2\x82\xAC"}},
    {"Semicolon", "a;\"b;c\";d\n", {"1:a|2:b;c|3:d"}, ';'},
    {"Tab", "a\t\"b\tc\"\t d \n", {"1:a|2:b\tc|3:d"}, '\t'},
    {"Pipe", "a|\"b|c\"|d\n", {"1:a|2:b|c|3:d"}, '|'},
    {"Caret", "a^\"b^c\"^d\n", {"1:a|2:b^c|3:d"}, '^'},
    {"Backslash", "a\\\"b\\c\"\\d\n", {"1:a|2:b\\c|3:d"}, '\\'},
    {"MoreFieldsThanEmptyMapAreColumnZero", "a,b\n", {"0:a|0:b"}, ',', 0},
};

// The case name becomes part of the test name, so it must be unique in the table and free of
// blanks and dashes.
INSTANTIATE_TEST_SUITE_P(Csv, CsvCases, ::testing::ValuesIn(kCsvCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CsvDelimiter, NonAsciiCharacter) {
    // The delimiter U+00A7 is the two bytes C2 A7 in UTF-8, so both have to match. The second one
    // in the input stands inside quotes and stays in the text. The literals are split before c and
    // d, which are hex digits.
    EXPECT_EQ(ParseClipboard("a\xC2\xA7\"b\xC2\xA7" "c\"\xC2\xA7" "d\n", QChar(0x00A7), StringMap(3)),
              (std::vector<std::string>{"1:a|2:b\xC2\xA7" "c|3:d"}));
}

TEST(CsvDelimiter, QuoteLineEndAndNulAreRefused) {
    // SetDelimiter gives no sign of a bad character; the refusal comes from Prepare, which returns
    // false and fills error.
    for (QChar d : {QChar('"'), QChar('\r'), QChar('\n'), QChar(0)}) {
        ClipboardHolding clipboard("a,b\n");
        CsvDBParser parser(StringMap(2), nullptr);
        parser.SetDelimiter(d);
        parser.SetDevice(nullptr);
        QString error;
        EXPECT_FALSE(parser.Prepare(&error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// LF, CRLF and a lone CR end lines alike, also inside quotes and for line numbers.
TEST(CsvLineEnds, AllThreeGiveTheSameRowsAndLines) {
    const std::string lf = "a,b\n\"x\ny\",z\nbad,\xFF\n\nlast,1";
    // Writes the same text with another line end, the one inside the quotes included, so one
    // source serves all three runs.
    auto with = [&](const std::string& end) {
        std::string s;
        for (char c : lf) {
            if (c == '\n') {
                s += end;
            } else {
                s.push_back(c);
            }
        }
        return s;
    };
    std::vector<std::string> expected = {"1:a|2:b", "1:x\ny|2:z", "! line 4, column 5: invalid UTF-8", "-",
                                         "1:last|2:1"};
    EXPECT_EQ(ParseClipboard(with("\n"), ',', StringMap(2)), expected);
    // The line end inside the quotes is the one that reaches a cell, and it is kept as written.
    // The other entries, with their line number, must stay as they are for LF.
    std::vector<std::string> crlf = expected;
    crlf[1] = "1:x\r\ny|2:z";
    EXPECT_EQ(ParseClipboard(with("\r\n"), ',', StringMap(2)), crlf);
    std::vector<std::string> cr = expected;
    cr[1] = "1:x\ry|2:z";
    EXPECT_EQ(ParseClipboard(with("\r"), ',', StringMap(2)), cr);
}

// Each case brings its own map, since the column types decide which value errors can arise. A
// refused record stands in expected as "! " with its position and reason, in its place among the
// rows.
struct ErrorCase {
    const char* name;
    std::string input;
    std::vector<ColumnSlot> map;
    std::vector<std::string> expected;
};

class CsvErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CsvErrors, ArePositionedAndReadingGoesOn) {
    const ErrorCase& c = GetParam();
    EXPECT_EQ(ParseClipboard(c.input, ',', c.map), c.expected);
}

// One column for each type under test, so the position of a field picks how it is read. This must
// stay above kErrorCases, which copies it during start-up: globals in one file are initialized in
// the order of their definitions.
const std::vector<ColumnSlot> kTyped = {{1, DataType::STRING},
                                        {2, DataType::INTEGER},
                                        {3, DataType::BOOLEAN},
                                        {4, DataType::CURRENCY},
                                        {5, DataType::FORMULA},
                                        {6, DataType::DATETIME}};

const ErrorCase kErrorCases[] = {
    {"InvalidUtf8", "ok\nab\xFF" "c\nnext\n", StringMap(1), {"1:ok", "! line 2, column 3: invalid UTF-8", "1:next"}},
    {"TruncatedUtf8", "ok\nab\xC3\n", StringMap(1), {"1:ok", "! line 2, column 3: invalid UTF-8"}},
    {"Utf8ColumnsCountCharacters", "\xC3\xA9\xC3\xA9\xFF\n", StringMap(1), {"! line 1, column 3: invalid UTF-8"}},
    {"NulByte", std::string("a\nb\0c\nd\n", 8), StringMap(1), {"1:a", "! line 2, column 2: NUL byte", "1:d"}},
    {"QuoteOpenAtEnd", "a\nx,\"abc\ndef", StringMap(2), {"1:a", "! line 2, column 3: quote not closed at end of input"}},
    {"MoreFieldsThanColumns", "a,b,c\nd,e,,\n", StringMap(2),
     {"! line 1, column 5: more fields than the 2 columns", "1:d|2:e"}},
    {"MoreFieldsOnALaterLineOfTheRecord", "\"a\nb\",c,d\n", StringMap(2),
     {"! line 2, column 6: more fields than the 2 columns"}},
    {"IntegerThatDoesNotRead", "s,x\ns,7\n", kTyped, {"! line 1, column 3: \"x\" is not a valid INTEGER", "1:s|2:7"}},
    {"ValueErrorColumnAfterMultiByte", "\xC3\xA9,x\n", kTyped, {"! line 1, column 3: \"x\" is not a valid INTEGER"}},
    {"ValueErrorOnSecondLineOfRecord", "\"a\nbc\",x\n", kTyped, {"! line 2, column 5: \"x\" is not a valid INTEGER"}},
    {"BooleanWords", "a,1,Yes\na,1,FALSE\na,1,0\na,1,no\n", kTyped,
     {"1:a|2:1|3:true", "1:a|2:1|3:false", "1:a|2:1|3:false", "1:a|2:1|3:false"}},
    {"BooleanOtherWordRefused", "a,1,maybe\n", kTyped,
     {"! line 1, column 5: \"maybe\" is not a BOOLEAN (true/false, 1/0, yes/no)"}},
    {"CurrencyInHundredths", "a,1,true,0.29\n", kTyped, {"1:a|2:1|3:true|4:29"}},
    {"CurrencyThatDoesNotRead", "a,1,true,abc\n", kTyped, {"! line 1, column 10: \"abc\" is not a valid CURRENCY"}},
    {"FormulaTakesNoCell", "a,1,true,1,=x+1,2024-01-02T03:04:05\n", kTyped,
     {"1:a|2:1|3:true|4:100|6:2024-01-02T03:04:05"}},
    {"TextOverLimit", "a," + std::string(4001, 'x') + "\nb\n", StringMap(2),
     {"! line 1, column 3: text of 4001 bytes is longer than 4000", "1:b"}},
    {"TextAtLimit", std::string(4000, 'y') + "\n", StringMap(1), {"1:" + std::string(4000, 'y')}},
};

INSTANTIATE_TEST_SUITE_P(Csv, CsvErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CsvNames, FieldsNameTheirColumn) {
    // Age=42 goes to column 4 by name, and x, which has no name, to column 2 by position. Names
    // match by exact case, so age=42 stays whole as text in column 1. The first equals sign
    // splits, so Age=1=2 gives 1=2. Cells keep the order of the fields, hence 9 before 4. The
    // error for Qty=q points to the start of the field, not to q.
    ClipboardHolding clipboard("Age=42,x\nage=42,x\nAge=1=2\nQty=7,Age=3\nQty=q\n");
    std::vector<ColumnSlot> map = {{1, DataType::STRING}, {2, DataType::STRING}, {4, DataType::STRING},
                                   {9, DataType::INTEGER}};
    CsvDBParser parser(map, nullptr);
    parser.SetCheckNames(true);
    parser.SetHeaderNames({{4, "Age"}, {9, "Qty"}});
    parser.SetDevice(nullptr);
    QString error;
    ASSERT_TRUE(parser.Prepare(&error));
    EXPECT_EQ(Drain(parser), (std::vector<std::string>{"4:42|2:x", "1:age=42|2:x", "4:1=2", "9:7|4:3",
                                                      "! line 5, column 1: \"q\" is not a valid INTEGER"}));
}

TEST(CsvFile, ReadsAFileAndRewinds) {
    TempFolder folder;
    std::string path = folder.File("a.csv");
    WriteFileBytes(path, "x,1\ny,2\n");
    CsvDBParser parser(StringMap(2), nullptr);
    parser.SetDevice(OpenForTest(path));
    QString error;
    ASSERT_TRUE(parser.Prepare(&error));
    std::vector<std::string> expected = {"1:x|2:1", "1:y|2:2"};
    EXPECT_EQ(Drain(parser), expected);
    // Rewind alone is enough to read the file again; it takes neither a second Prepare nor a new
    // device.
    parser.Rewind();
    EXPECT_EQ(Drain(parser), expected);
}

TEST(CsvClipboard, PrepareCopiesTheTextAnewAndRewindRereads) {
    std::vector<std::string> first;
    CsvDBParser parser(StringMap(1), nullptr);
    parser.SetDevice(nullptr);
    QString error;
    {
        // The holder goes out of scope before the rows are drained, so they have to come from a
        // copy that Prepare made.
        ClipboardHolding clipboard("a\n");
        ASSERT_TRUE(parser.Prepare(&error));
    }
    EXPECT_EQ(Drain(parser), std::vector<std::string>{"1:a"});
    // Rereads that copy, as the clipboard's holder is gone by now.
    parser.Rewind();
    EXPECT_EQ(Drain(parser), std::vector<std::string>{"1:a"});
    ClipboardHolding clipboard("b\n");
    // A second Prepare on the same parser replaces the copy and starts at its beginning, with no
    // Rewind in between.
    ASSERT_TRUE(parser.Prepare(&error));
    EXPECT_EQ(Drain(parser), std::vector<std::string>{"1:b"});
}

TEST(CsvClipboard, NoClipboardGivesNoRows) {
    CsvDBParser parser(StringMap(1), nullptr);
    parser.SetDevice(nullptr);
    QString error;
    // A missing clipboard is no error: Prepare succeeds and the input is simply empty.
    ASSERT_TRUE(parser.Prepare(&error));
    EXPECT_TRUE(Drain(parser).empty());
}

// A file that answers reads of at most `step` bytes, or fails every read.
class ShortReadFile : public Platform::FileWrapper {
public:
    ShortReadFile(std::unique_ptr<Platform::File> target, size_t step, bool fail)
        : FileWrapper(std::move(target)), step_(step), fail_(fail) {}
    // A shortened read still returns true, with the true count in got. The reader must go on from
    // offset plus got, not offset plus n, and must not take a short count for the end of the file.
    bool ReadAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
        if (fail_) return false;
        return FileWrapper::ReadAt(offset, buffer, std::min(n, step_), got);
    }
    // Supplies the reason that a bare false from ReadAt lacks, with Path() in it;
    // FailedReadEndsWithTheReason looks for that path in the error text.
    Platform::Status LastFailure() const override {
        return fail_ ? Platform::Status::FromOsError(EIO, "Cannot read", Path()) : Platform::Status();
    }

private:
    size_t step_;
    bool fail_;
};

// Records that straddle reads of any size (line ends, CRLF pairs, escaped quotes,
// multi-byte characters and delimiters cut in two) give the rows of one whole read.
TEST(CsvFile, ShortReadsGiveTheSameRows) {
    TempFolder folder;
    std::string path = folder.File("s.csv");
    std::string text = "i\n\xEF\xBB\xBF\r\n1\xC2\xA7\"a \"\"q\"\"\r\nb\"\r\n2\xC2\xA7\xC3\xA9t\xC3\xA9\r"
                       "3\xC2\xA7x\xFF\n4\xC2\xA7\"open";
    WriteFileBytes(path, text);
    std::vector<std::string> whole;
    // The size of 1 << 20 has to come first: it takes the text in one read and fills whole, which
    // the later sizes are compared with. A size of 1 parts every pair of neighbouring bytes.
    for (size_t step : {size_t(1) << 20, size_t(1), size_t(2), size_t(3), size_t(5), size_t(7)}) {
        CsvDBParser parser(StringMap(2), nullptr);
        parser.SetDelimiter(QChar(0x00A7));
        parser.SetDevice(std::make_unique<ShortReadFile>(OpenForTest(path), step, false));
        QString error;
        ASSERT_TRUE(parser.Prepare(&error));
        std::vector<std::string> rows = Drain(parser);
        if (whole.empty()) {
            whole = rows;
            // A byte-order mark is skipped at the start of the input only.
            EXPECT_EQ(whole, (std::vector<std::string>{"1:i", "1:\xEF\xBB\xBF", "1:1|2:a \"q\"\r\nb",
                                                       "1:2|2:\xC3\xA9t\xC3\xA9", "! line 6, column 4: invalid UTF-8",
                                                       "! line 7, column 3: quote not closed at end of input"}));
        } else {
            EXPECT_EQ(rows, whole) << "reads of " << step << " bytes";
        }
    }
}

TEST(CsvFile, FailedReadEndsWithTheReason) {
    TempFolder folder;
    std::string path = folder.File("f.csv");
    WriteFileBytes(path, "a\n");
    CsvDBParser parser(StringMap(1), nullptr);
    parser.SetDevice(std::make_unique<ShortReadFile>(OpenForTest(path), 1, true));
    QString error;
    ASSERT_TRUE(parser.Prepare(&error));
    // The failure shows at the first NextRow, not in Prepare, and comes as a null row with atEnd
    // and the error both set. A loop that stops at atEnd must therefore still look at the error.
    bool atEnd = false;
    ImportError e;
    EXPECT_EQ(parser.NextRow(&atEnd, &e), nullptr);
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(e.kind, ImportError::Kind::Io);
    EXPECT_NE(e.Text().find(path), std::string::npos) << e.Text();
}

// A line far longer than any record may be, produced as it is read.
class LongLineFile : public Platform::File {
public:
    // Stands for a file of lineBytes times fill, followed by tail. Only the tail is stored, so a
    // line of 100 MiB costs next to nothing here and does not blur the memory measured for the
    // parser.
    explicit LongLineFile(uint64_t lineBytes, std::string tail = "\nok,1\n", char fill = 'a')
        : lineBytes_(lineBytes), tail_(std::move(tail)), fill_(fill) {}
    bool ReadAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
        const std::string& tail = tail_;
        // An offset at or past this size gives a count of 0 with a true result, which means end of
        // file and not a failure.
        uint64_t size = lineBytes_ + tail.size();
        *got = offset >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(n, size - offset));
        char* out = static_cast<char*>(buffer);
        // A pass either fills a run of the long line or copies one byte of the tail, so a read
        // across the boundary gets both. With lineBytes 10, a read of 8 bytes at offset 6 gets
        // four fill bytes, then tail[0] to tail[3].
        for (size_t i = 0; i < *got;) {
            uint64_t at = offset + i;
            if (at < lineBytes_) {
                size_t run = static_cast<size_t>(std::min<uint64_t>(*got - i, lineBytes_ - at));
                std::memset(out + i, fill_, run);
                i += run;
            } else {
                out[i] = tail[at - lineBytes_];
                ++i;
            }
        }
        return true;
    }
    bool WriteAt(uint64_t, const void*, size_t) override { return false; }
    bool Size(uint64_t* size) override {
        *size = lineBytes_ + tail_.size();
        return true;
    }
    bool Truncate(uint64_t) override { return false; }
    bool Sync() override { return true; }
    Platform::Status LastFailure() const override { return Platform::Status(); }
    const std::string& Path() const override { return path_; }

private:
    uint64_t lineBytes_;
    std::string tail_;
    char fill_;
    std::string path_ = "long-line";
};

// ru_maxrss is the highest resident size of the process so far, in KiB on Linux. It does not fall
// when memory is freed, so the difference of two calls shows growth past the earlier peak.
long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(CsvLimits, AHundredMegabyteLineIsRefusedAtLineOneInBoundedMemory) {
    // Taken before the parser exists, so its buffers count towards the bound of 80 * 1024 KiB,
    // which is 80 MiB.
    long before = PeakKiB();
    CsvDBParser parser(StringMap(2), nullptr);
    parser.SetDevice(std::make_unique<LongLineFile>(uint64_t(100) << 20));
    QString error;
    ASSERT_TRUE(parser.Prepare(&error));
    EXPECT_EQ(Drain(parser), (std::vector<std::string>{"! line 1, column 1: record longer than 16 MiB", "1:ok|2:1"}));
    // Holding the line would take more than 100 MiB.
    EXPECT_LT(PeakKiB() - before, 80L * 1024);
}

// Past the limit the record's bytes are dropped, yet its quotes still decide where it
// ends: a quoted line end is text, a stray quote is not an opening one.
TEST(CsvLimits, ALongRecordEndsWhereItsQuotesSay) {
    CsvDBParser parser(StringMap(2), nullptr);
    // 17 MiB is past the limit of 16, so the tail is met while bytes are being dropped. The quote
    // in b"c follows text and is plain. The one after the comma and two blanks opens a field, so
    // the line end between x and y is text and the record ends after z. Were the first quote an
    // opening one, the record would end after x.
    parser.SetDevice(std::make_unique<LongLineFile>(uint64_t(17) << 20, "b\"c,  \"x\ny\",z\nnext,1\n"));
    QString error;
    ASSERT_TRUE(parser.Prepare(&error));
    EXPECT_EQ(Drain(parser), (std::vector<std::string>{"! line 1, column 1: record longer than 16 MiB", "1:next|2:1"}));
    // Blanks all the way back to the dropped start: the quote opens the first field.
    CsvDBParser blanks(StringMap(2), nullptr);
    blanks.SetDevice(std::make_unique<LongLineFile>(uint64_t(17) << 20, "\"x\ny\",z\nnext,1\n", ' '));
    ASSERT_TRUE(blanks.Prepare(&error));
    EXPECT_EQ(Drain(blanks), (std::vector<std::string>{"! line 1, column 1: record longer than 16 MiB", "1:next|2:1"}));
}

TEST(CsvLimits, AQuotedRecordMaySpanManyLines) {
    // The text has 52 lines, of which the first 51 are one record, so two rows come out.
    std::string text = "\"";
    for (int i = 0; i < 50; ++i) text += "line\n";
    text += "\",x\nnext\n";
    std::vector<std::string> rows = ParseClipboard(text, ',', StringMap(2));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], "1:next");
}

}  // namespace

namespace {

// A refused record comes with its bytes, for the load's reject file.
TEST(CsvErrorsCarry, TheRefusedRecord) {
    // The record is given as it stood in the input: its quotes and inner line end stay, and the
    // line end that closes it is left off. One record has x for an INTEGER, one a byte that is not
    // UTF-8, and one four fields for two columns.
    ClipboardHolding clipboard("ok,1\r\n\"a\nb\",x\r\nbad\xFF,2\nmore,fields,than,two\n");
    CsvDBParser parser({{1, DataType::STRING}, {2, DataType::INTEGER}}, nullptr);
    parser.SetDevice(nullptr);
    QString error;
    ASSERT_TRUE(parser.Prepare(&error));
    std::vector<std::string> records;
    // atEnd and e are made anew in each pass, so the error of one record is not counted again for
    // the next.
    for (;;) {
        bool atEnd = false;
        ImportError e;
        std::unique_ptr<ImportRow> row = parser.NextRow(&atEnd, &e);
        if (atEnd) break;
        if (e.IsSet()) records.push_back(e.record);
    }
    EXPECT_EQ(records, (std::vector<std::string>{"\"a\nb\",x", "bad\xFF,2", "more,fields,than,two"}));
}

}  // namespace

}  // namespace
}  // namespace CsvParserTestFile
