// The JSON row parser: documents and JSON Lines, key order, root paths, added columns,
// typing by column and every refusal with its line and column.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <thread>

#include "ParserTestUtil.h"
#include "support/TempFolder.h"

namespace JsonParserTestFile {
namespace {

namespace {

// The tests give JSON text to JsonDBParser and compare what comes out with lists of short strings:
// "number:value" cells joined by "|" for a row, "-" for a record without one, and "! " with the
// message for a refusal. A column id holds the column number in its low 32 bits and the DataType
// above them. Most tests go through RunJson; others drive files, batches shared with consumer
// parsers, RecordLocator or column discovery directly. The calls have an order: device and root
// path first, then Prepare, then discovery if wanted, then the rows.
uint64_t Id(uint32_t number, DataType type) { return number | (static_cast<uint64_t>(type) << 32); }

std::vector<JsonColumn> Columns(std::initializer_list<std::pair<const char*, uint64_t>> list) {
    std::vector<JsonColumn> out;
    for (const auto& [name, id] : list) out.push_back(JsonColumn{QString::fromUtf8(name), id});
    return out;
}

// The result of Prepare is kept apart from the outcomes because the two can differ: in JSON Lines
// a refused first line makes Prepare false while later lines still give rows.
struct JsonRun {
    std::vector<std::string> outcomes;
    QString prepareError;
    bool prepared = false;
};

JsonRun RunJson(const std::string& text, FileTypeCode mode, std::vector<JsonColumn>* map,
                const char* root = "", bool addColumns = false, std::vector<NewColumnSpec>* pending = nullptr) {
    // With a null device the parser reads the held clipboard text. The holding is declared before
    // the parser, so it is destroyed after it and the text stays in place for the whole run.
    ClipboardHolding clipboard(text);
    JsonDBParser parser(map, true, addColumns, mode, pending);
    parser.SetDevice(nullptr);
    parser.SetRootPath(QString::fromUtf8(root));
    JsonRun run;
    run.prepared = parser.Prepare(&run.prepareError);
    // Rows are drained even when Prepare has failed, so that a test can check what still comes
    // after a refused start.
    run.outcomes = Drain(parser);
    return run;
}

// The numbers here are the ones the expected strings show, so "5:29" is 29 hundredths in "price".
// Both "address.city" and "city" are mapped because paths are taken from the root path: with root
// "address" the same value lands in column 10 and not in 8. Tests work on a copy, as the parser
// takes a pointer it can add columns through.
const std::vector<JsonColumn> kPeople = Columns({{"a", Id(1, DataType::STRING)},
                                                 {"b", Id(2, DataType::STRING)},
                                                 {"n", Id(3, DataType::INTEGER)},
                                                 {"ok", Id(4, DataType::BOOLEAN)},
                                                 {"price", Id(5, DataType::CURRENCY)},
                                                 {"x", Id(6, DataType::DOUBLE)},
                                                 {"when", Id(7, DataType::DATETIME)},
                                                 {"address.city", Id(8, DataType::STRING)},
                                                 {"f", Id(9, DataType::FORMULA)},
                                                 {"city", Id(10, DataType::STRING)}});

// An empty root takes the rows from the top of the document; a named root takes them from the
// value under that key.
struct JsonCase {
    const char* name;
    std::string input;
    FileTypeCode mode;
    std::vector<std::string> expected;
    const char* root = "";
};

class JsonCases : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonCases, GiveTheirRows) {
    const JsonCase& c = GetParam();
    std::vector<JsonColumn> map = kPeople;
    JsonRun run = RunJson(c.input, c.mode, &map, c.root);
    EXPECT_TRUE(run.prepared) << run.prepareError.toStdString();
    EXPECT_EQ(run.outcomes, c.expected);
}

// CURRENCY is rounded on the decimal digits with halves away from zero: 1.005 gives 101
// hundredths, and -2.5e-2 is -2.5 hundredths and gives -3. A number bound for a text column keeps
// its spelling, such as 12.50. A FORMULA column takes no cell, so the 1e400 given to "f" is not
// refused either.
const JsonCase kJsonCases[] = {
    {"ArrayOfThreeObjects", R"([{"a":"1"},{"a":"2"},{"a":"3"}])", kFileTypeJson, {"1:1", "1:2", "1:3"}},
    {"SingleObject", R"({"a":"x","n":5})", kFileTypeJson, {"1:x|3:5"}},
    {"KeysInAscendingOrder", R"({"b":"B","a":"A"})", kFileTypeJson, {"1:A|2:B"}},
    {"RepeatedKeyLastWins", R"({"a":"first","a":"second"})", kFileTypeJson, {"1:second"}},
    {"NestedPath", R"({"address":{"city":"Oslo","zip":"1"}})", kFileTypeJson, {"8:Oslo"}},
    {"RootPathNamesTheRest", R"({"address":{"city":"Oslo"},"a":"ignored"})", kFileTypeJson, {"10:Oslo"}, "address"},
    {"RootPathArrayGivesARowPerObject", R"({"items":[{"a":"1"},{"a":"2"}],"b":"out"})", kFileTypeJson,
     {"1:1", "1:2"}, "items"},
    {"RecordWithoutRootGivesNoRow", R"([{"a":"1"}])", kFileTypeJson, {}, "items"},
    {"LinesArrayThenObject", "[{\"a\":\"1\"},{\"a\":\"2\"}]\n{\"a\":\"3\"}\n", kFileTypeJsonLines, {"1:1", "1:2", "1:3"}},
    {"LinesBlankLinesSkipped", "{\"a\":\"1\"}\n\n  \n{\"a\":\"2\"}", kFileTypeJsonLines, {"1:1", "1:2"}},
    {"LinesCrLfAndCr", "{\"a\":\"1\"}\r\n{\"a\":\"2\"}\r{\"a\":\"3\"}", kFileTypeJsonLines, {"1:1", "1:2", "1:3"}},
    {"ByteOrderMarkSkipped", "\xEF\xBB\xBF{\"a\":\"x\"}", kFileTypeJson, {"1:x"}},
    {"ByteOrderMarkSkippedInLines", "\xEF\xBB\xBF{\"a\":\"x\"}\n{\"a\":\"y\"}", kFileTypeJsonLines, {"1:x", "1:y"}},
    {"NullGivesNoCell", R"({"a":null,"b":"B"})", kFileTypeJson, {"2:B"}},
    {"NonObjectElementGivesNoRow", R"([1,{"a":"x"}])", kFileTypeJson, {"-", "1:x"}},
    {"StringsTrimmedEmptyGivesNoCell", R"({"a":"  x  ","b":"   "})", kFileTypeJson, {"1:x"}},
    {"NumbersAndBoolsKeepJsonText", R"({"a":12.50,"b":true,"when":1e3})", kFileTypeJson, {"1:12.50|2:true|7:1e3"}},
    {"Integer64Bit", R"({"n":1099511627776})", kFileTypeJson, {"3:1099511627776"}},
    {"HugeNumberKeepsItsText", R"({"a":123456789012345678901234567890,"f":1e400})", kFileTypeJson,
     {"1:123456789012345678901234567890"}},
    {"IntegerWholeDouble", R"({"n":2.0})", kFileTypeJson, {"3:2"}},
    {"IntegerFromString", R"({"n":"42"})", kFileTypeJson, {"3:42"}},
    {"CurrencyHalfAwayFromZero", R"([{"price":0.29},{"price":1.005},{"price":-2.5e-2},{"price":12}])", kFileTypeJson,
     {"5:29", "5:101", "5:-3", "5:1200"}},
    {"BooleanValues", R"([{"ok":true},{"ok":false},{"ok":"yes"}])", kFileTypeJson, {"4:true", "4:false", "4:true"}},
    {"FormulaTakesNoCell", R"({"f":"=1+1","a":"x"})", kFileTypeJson, {"1:x"}},
    {"UnknownKeyIgnored", R"({"zzz":"1","a":"x"})", kFileTypeJson, {"1:x"}},
};

// The case name becomes part of the test name, so it must be unique in its table and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(Json, JsonCases, ::testing::ValuesIn(kJsonCases),
                         [](const auto& info) { return std::string(info.param.name); });

// For a bad value the place is where the value starts, which for a string is its opening quote: in
// {"ok":"maybe"} that is column 7. Invalid UTF-8 is placed at the offending byte, and a line that
// ends early at column 1. A refusal costs one record or line; the ones around it still come. The
// text limit is tested with 4001 bytes, one more than allowed.
const JsonCase kJsonErrorCases[] = {
    {"FractionForInteger", "{\"a\":\"x\",\n \"n\":3.5}", kFileTypeJson,
     {"! line 2, column 6: \"3.5\" is not a valid INTEGER"}},
    {"IntegerOutOfRange", R"({"n":9223372036854775808})", kFileTypeJson,
     {"! line 1, column 6: \"9223372036854775808\" is not a valid INTEGER"}},
    {"DoubleOutOfRange", R"({"x":1e400})", kFileTypeJson, {"! line 1, column 6: \"1e400\" is not a valid DOUBLE"}},
    {"MalformedNumberRefusesTheLine", "{\"a\":\"1\"}\n{\"n\":01}\n{\"n\":-}\n{\"a\":\"4\"}", kFileTypeJsonLines,
     {"1:1", "! line 2, column 6: Problem while parsing a number", "! line 3, column 6: Problem while parsing a number",
      "1:4"}},
    {"StringForBoolean", R"({"ok":"maybe"})", kFileTypeJson, {"! line 1, column 7: \"maybe\" is not a valid BOOLEAN"}},
    {"BoolForInteger", R"({"n":true})", kFileTypeJson, {"! line 1, column 6: \"true\" is not a valid INTEGER"}},
    {"ErrorRowRefusedOthersKept", R"([{"n":1},{"n":"x"},{"n":3}])", kFileTypeJson,
     {"3:1", "! line 1, column 15: \"x\" is not a valid INTEGER", "3:3"}},
    {"BadLineTwoOfThree", "{\"a\":\"1\"}\n{\"a\":\n{\"a\":\"3\"}\n", kFileTypeJsonLines,
     {"1:1", "! line 2, column 1: JSON document ended early in the middle of an object or array.", "1:3"}},
    {"InvalidUtf8OnALine", "{\"a\":\"1\"}\n{\"a\":\"\xFF\"}\n{\"a\":\"3\"}", kFileTypeJsonLines,
     {"1:1", "! line 2, column 7: invalid UTF-8", "1:3"}},
    {"TrailingContentOnALine", "{\"a\":\"1\"}\n{\"a\":\"2\"} x\n{\"a\":\"3\"}", kFileTypeJsonLines,
     {"1:1", "! line 2, column 1: JSON document ended early in the middle of an object or array.", "1:3"}},
    {"TextOverLimit", "{\"a\":\"" + std::string(4001, 'x') + "\"}", kFileTypeJson,
     {"! line 1, column 6: text of 4001 bytes is longer than 4000"}},
};

class JsonErrors : public ::testing::TestWithParam<JsonCase> {};

// Only the outcomes are compared here, so rows before and after a refusal must appear in their
// places in the list.
TEST_P(JsonErrors, ArePositionedAndReadingGoesOn) {
    const JsonCase& c = GetParam();
    std::vector<JsonColumn> map = kPeople;
    JsonRun run = RunJson(c.input, c.mode, &map, c.root);
    EXPECT_EQ(run.outcomes, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Json, JsonErrors, ::testing::ValuesIn(kJsonErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonPrepare, RefusedDocumentsSayWhereAndWhy) {
    struct Case {
        std::string input;
        FileTypeCode mode;
        const char* text;
    } cases[] = {
        {"", kFileTypeJson, "File is empty"},
        {"  \n ", kFileTypeJson, "File is empty"},
        {"\n\n", kFileTypeJsonLines, "File is empty"},
        {"{\"a\":\n  \"\xFF\"}", kFileTypeJson, "Error: invalid UTF-8 at offset 9 (line 2, column 4)"},
        {"{\"a\":1,}", kFileTypeJson, nullptr},
        {"[1,2] [3]", kFileTypeJson, "Error: Unexpected trailing content in the JSON input. at offset 6 (line 1, column 7)"},
    };
    for (const Case& c : cases) {
        std::vector<JsonColumn> map = kPeople;
        JsonRun run = RunJson(c.input, c.mode, &map);
        EXPECT_FALSE(run.prepared) << c.input;
        if (c.text) {
            EXPECT_EQ(run.prepareError.toStdString(), c.text);
        } else {
            // A null text leaves the wording of the reason open and checks only the frame around
            // it.
            EXPECT_TRUE(run.prepareError.startsWith("Error: ")) << run.prepareError.toStdString();
            EXPECT_TRUE(run.prepareError.contains(" at offset ")) << run.prepareError.toStdString();
        }
        // A refused document gives no outcome at all. Line mode is left out because it can go on
        // after a bad line.
        if (c.mode == kFileTypeJson) {
            EXPECT_TRUE(run.outcomes.empty());
        }
    }
}

TEST(JsonPrepare, BadFirstLineOfJsonLinesGoesOnWithTheNext) {
    std::vector<JsonColumn> map = kPeople;
    JsonRun run = RunJson("{bad\n{\"a\":\"2\"}\n", kFileTypeJsonLines, &map);
    EXPECT_FALSE(run.prepared);
    EXPECT_TRUE(run.prepareError.contains("(line 1, column")) << run.prepareError.toStdString();
    EXPECT_EQ(run.outcomes, std::vector<std::string>{"1:2"});
}

TEST(JsonColumns, AddedFromValuesTypedByValue) {
    // The one column the table has carries number 3, so the first added column gets 4.
    std::vector<JsonColumn> map = Columns({{"a", Id(3, DataType::STRING)}});
    std::vector<NewColumnSpec> pending;
    // The null "z" has no value to take a type from and makes no column. The second record finds
    // "s" already added and uses column 6 again.
    JsonRun run = RunJson(R"([{"s":"x","i":7,"d":3.5,"t":true,"z":null,"a":"A"},{"s":"y"}])", kFileTypeJson, &map, "",
                          true, &pending);
    ASSERT_TRUE(run.prepared);
    // Keys in order: a d i s t z; new columns numbered from 4 in the order met.
    EXPECT_EQ(run.outcomes, (std::vector<std::string>{"3:A|4:3.5|5:7|6:x|7:true", "6:y"}));
    ASSERT_EQ(map.size(), 5u);
    ASSERT_EQ(pending.size(), 4u);
    const std::pair<const char*, uint64_t> expected[] = {{"d", Id(4, DataType::DOUBLE)},
                                                         {"i", Id(5, DataType::INTEGER)},
                                                         {"s", Id(6, DataType::STRING)},
                                                         {"t", Id(7, DataType::BOOLEAN)}};
    // map[0] is the column the table had, so the added ones start at map[1], while pending holds
    // only the added ones and starts at 0. The date format is set on each of them, whatever its
    // type.
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(map[k + 1].keyPath.toStdString(), expected[k].first);
        EXPECT_EQ(map[k + 1].columnId, expected[k].second);
        EXPECT_EQ(pending[k].name, expected[k].first);
        EXPECT_EQ(pending[k].record.Id(), expected[k].second);
        EXPECT_EQ(pending[k].sourceColumn, 0);
        EXPECT_EQ(pending[k].condition.dateFormat, "yyyy-MM-ddThh:mm:ss");
    }
}

// Only paths that hold an object or an array are listed. "b.c" holds a number and is left out,
// "A.d" carries no array index, and "b" appears once though two records have it.
TEST(JsonColumns, KeyPathsAreObjectsAndArraysOnceSortedWithoutCase) {
    std::vector<JsonColumn> map;
    ClipboardHolding clipboard(R"([{"b":{"c":1},"A":[{"d":{}}]},{"b":{"c":2}}])");
    JsonDBParser parser(&map, false, false, kFileTypeJson, nullptr);
    parser.SetDevice(nullptr);
    QString error;
    ASSERT_TRUE(parser.Prepare(&error));
    // The paths are asked for after the rows have been read to the end; with values and added
    // columns both off, the map must still be empty then.
    Drain(parser);
    EXPECT_EQ(parser.GetKeyPaths(), (QStringList{"A", "A.d", "b"}));
    EXPECT_TRUE(map.empty());
}

TEST(JsonFile, DocumentAndLinesFromFilesWithRewind) {
    TempFolder folder;
    std::string doc = folder.File("d.json");
    std::string lines = folder.File("l.jsonl");
    WriteFileBytes(doc, R"([{"a":"1"},{"a":"2"}])");
    WriteFileBytes(lines, "{\"a\":\"1\"}\n{\"a\":\"2\"}\n");
    for (const auto& [path, mode] : {std::pair<std::string, FileTypeCode>{doc, kFileTypeJson}, {lines, kFileTypeJsonLines}}) {
        std::vector<JsonColumn> map = kPeople;
        JsonDBParser parser(&map, true, false, mode, nullptr);
        parser.SetDevice(OpenForTest(path));
        QString error;
        ASSERT_TRUE(parser.Prepare(&error)) << error.toStdString();
        EXPECT_EQ(Drain(parser), (std::vector<std::string>{"1:1", "1:2"}));
        // Rewind is followed by a second Prepare before rows are read again, and the second pass
        // must give the same rows as the first.
        parser.Rewind();
        ASSERT_TRUE(parser.Prepare(&error)) << error.toStdString();
        EXPECT_EQ(Drain(parser), (std::vector<std::string>{"1:1", "1:2"}));
    }
}

// One text is read twice, by NextRow alone and then by batches given to a second parser, and both
// lists must match in content and order.
TEST(JsonBatches, LinesSplitByConsumersGiveTheRowsOfNextRow) {
    std::string text;
    for (int i = 0; i < 500; ++i) {
        // The value is bad where i % 97 is 5, which is 6 of the 500 lines (5, 102, 199 and so on
        // to 490). A blank line follows each fiftieth record, so line numbers run ahead of i.
        text += "{\"a\":\"r" + std::to_string(i) + "\",\"n\":" + (i % 97 == 5 ? std::string("\"bad\"") : std::to_string(i)) + "}\n";
        if (i % 50 == 0) text += "\n";
    }
    std::vector<JsonColumn> map = kPeople;
    std::vector<std::string> expected = RunJson(text, kFileTypeJsonLines, &map).outcomes;
    // The batch side below builds its list from rows and refusals only, so entries for records
    // without a row would have no partner there.
    expected.erase(std::remove(expected.begin(), expected.end(), "-"), expected.end());

    ClipboardHolding clipboard(text);
    JsonDBParser reader(&map, true, false, kFileTypeJsonLines, nullptr);
    reader.SetDevice(nullptr);
    QString error;
    ASSERT_TRUE(reader.Prepare(&error));
    // The first line was parsed by Prepare; NextRow hands it out before the batches.
    std::vector<std::string> got = Drain(reader, 1);
    // The consumer gets neither a device nor a Prepare: it only parses the lines the reader has
    // cut out for it.
    JsonDBParser consumer(&map, true, false, kFileTypeJsonLines, nullptr);
    RecordBatch batch;
    ImportError ioError;
    while (reader.NextBatch(&batch, 700, &ioError)) {
        for (const RecordSpan& span : batch.records) {
            std::vector<std::unique_ptr<ImportRow>> rows;
            std::vector<ImportError> refused;
            // The line number travels with the span, so the consumer's messages carry the
            // numbering of the whole text. Rows are listed before refusals; that keeps the order
            // here because a line holds one object and gives one or the other.
            consumer.RowsFromLine(batch.Data(span), span.length, span.line, &rows, &refused);
            for (const auto& row : rows) got.push_back(RowText(*row));
            for (const ImportError& e : refused) got.push_back("! " + e.Text());
        }
    }
    // The loop above stops at the first false from NextBatch; an unset error shows that this was
    // the end of the text and not a failed read.
    EXPECT_FALSE(ioError.IsSet());
    EXPECT_EQ(got, expected);
}

}  // namespace

namespace {

TEST(JsonPrepare, ARefusedFirstLineUsesTheSameForm) {
    std::vector<JsonColumn> map = kPeople;
    JsonRun run = RunJson("{\"a\":\"\xC3\xA9\xFF\"}\n{\"a\":\"2\"}\n", kFileTypeJsonLines, &map);
    EXPECT_FALSE(run.prepared);
    EXPECT_EQ(run.prepareError.toStdString(), "Error: invalid UTF-8 at offset 8 (line 1, column 8)");
    EXPECT_EQ(run.outcomes, std::vector<std::string>{"1:2"});
}

}  // namespace

namespace {

// A wrapper around a file that was opened normally: the path is real, but each read fails, which
// reaches the error road without a broken disk.
class FailingFile : public Platform::FileWrapper {
public:
    using FileWrapper::FileWrapper;
    // The count and the buffer are left untouched, so a caller must go by the returned false and
    // not by the number of bytes.
    bool ReadAt(uint64_t, void*, size_t, size_t*) override { return false; }
    Platform::Status LastFailure() const override {
        return Platform::Status::FromOsError(EIO, "Cannot read", Path());
    }
};

TEST(JsonFile, AFailedReadIsReportedWithTheFile) {
    TempFolder folder;
    std::string path = folder.File("io.json");
    WriteFileBytes(path, "{\"a\":\"1\"}");
    for (FileTypeCode mode : {kFileTypeJson, kFileTypeJsonLines}) {
        std::vector<JsonColumn> map = kPeople;
        JsonDBParser parser(&map, true, false, mode, nullptr);
        parser.SetDevice(std::make_unique<FailingFile>(OpenForTest(path)));
        QString error;
        // In both modes the failure must come out of Prepare itself, with the path in its text,
        // and draining afterwards must give neither a row nor a second report.
        EXPECT_FALSE(parser.Prepare(&error));
        EXPECT_TRUE(error.contains(QString::fromStdString(path))) << error.toStdString();
        EXPECT_TRUE(Drain(parser).empty());
    }
}

// Consumer threads, each with a parser of its own over one shared column map, give the
// rows of one reader.
TEST(JsonBatches, ConsumerThreadsShareTheColumnMap) {
    // Record i sits on line i + 1 and its three values are worked out from i, so each row can be
    // checked later without a stored list.
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        text += "{\"b\":\"" + std::to_string(i) + "\",\"n\":" + std::to_string(i * 7) + ",\"price\":" +
                std::to_string(i) + ".25}\n";
    }
    std::vector<JsonColumn> map = kPeople;
    ClipboardHolding clipboard(text);
    JsonDBParser reader(&map, true, false, kFileTypeJsonLines, nullptr);
    reader.SetDevice(nullptr);
    QString error;
    ASSERT_TRUE(reader.Prepare(&error));
    Drain(reader, 1);
    std::vector<RecordBatch> batches;
    RecordBatch batch;
    ImportError ioError;
    while (reader.NextBatch(&batch, 4096, &ioError)) batches.push_back(std::move(batch));
    // A flat list of index pairs in text order lets the threads divide the records evenly,
    // whatever number of them a batch holds.
    std::vector<std::pair<size_t, size_t>> records;  // (batch, record)
    for (size_t k = 0; k < batches.size(); ++k) {
        for (size_t j = 0; j < batches[k].records.size(); ++j) records.emplace_back(k, j);
    }
    ASSERT_EQ(records.size(), 2999u);

    // Chunks of 64 records go to whichever thread asks first.
    std::vector<std::vector<std::string>> perChunk((records.size() + 63) / 64);
    // fetch_add gives each chunk number to exactly one thread, so each element of perChunk has a
    // single writer and needs no lock. There are 47 chunks for 2999 records, the last with 55.
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Each thread has its own parser because a parser keeps state between calls. The map
            // is shared, with added columns off, so that it is not grown while other threads look
            // columns up in it.
            JsonDBParser consumer(&map, true, false, kFileTypeJsonLines, nullptr);
            for (size_t c; (c = next.fetch_add(1)) < perChunk.size();) {
                for (size_t r = c * 64; r < std::min(records.size(), c * 64 + 64); ++r) {
                    const RecordBatch& b = batches[records[r].first];
                    const RecordSpan& span = b.records[records[r].second];
                    std::vector<std::unique_ptr<ImportRow>> rows;
                    std::vector<ImportError> refused;
                    consumer.RowsFromLine(b.Data(span), span.length, span.line, &rows, &refused);
                    for (const ImportError& e : refused) perChunk[c].push_back("! " + e.Text());
                    for (const auto& row : rows) perChunk[c].push_back(RowText(*row));
                }
            }
        });
    }
    // The threads hold references to locals of this test, so they must be joined before the
    // results are read and before those locals go away.
    for (std::thread& t : threads) t.join();
    size_t line = 2;
    for (const auto& rows : perChunk) {
        for (const std::string& row : rows) {
            size_t i = line - 1;
            EXPECT_EQ(row, "2:" + std::to_string(i) + "|3:" + std::to_string(i * 7) + "|5:" + std::to_string(i * 100 + 25));
            ++line;
        }
    }
    // Starting at 2, 2999 rows bring the counter to 3001; a lost row would leave it lower.
    EXPECT_EQ(line, 3001u);
}

}  // namespace

namespace {

// The at-end flag comes with the last row of a document, not one call later.
TEST(JsonDocument, AtEndComesWithTheLastRow) {
    struct Case {
        const char* text;
        size_t rows;
        const char* root = "";
    } cases[] = {{R"([{"a":"1"},{"a":"2"},{"a":"3"}])", 3},
                 {R"({"a":"1"})", 1},
                 {R"({"items":[{"a":"1"},{"a":"2"}]})", 2, "items"}};
    for (const Case& c : cases) {
        std::vector<JsonColumn> map = kPeople;
        ClipboardHolding clipboard(c.text);
        JsonDBParser parser(&map, true, false, kFileTypeJson, nullptr);
        parser.SetDevice(nullptr);
        parser.SetRootPath(c.root);
        QString error;
        ASSERT_TRUE(parser.Prepare(&error));
        for (size_t k = 1; k <= c.rows; ++k) {
            bool atEnd = false;
            ImportError e;
            std::unique_ptr<ImportRow> row = parser.NextRow(&atEnd, &e);
            // The row is required on the last turn too: the flag must arrive together with a row,
            // so a caller has to use the row before it stops on the flag.
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(atEnd, k == c.rows) << c.text << " row " << k;
        }
    }
}

}  // namespace

namespace {

TEST(JsonErrorsCarry, TheRefusedLine) {
    std::vector<JsonColumn> map = kPeople;
    // One good line is followed by three refused for different reasons: a value of the wrong type,
    // broken JSON and a byte that is not UTF-8.
    ClipboardHolding clipboard("{\"a\":\"1\"}\n{\"n\":\"x\"}\r\n{bad\n{\"a\":\"\xFF\"}\n");
    JsonDBParser parser(&map, true, false, kFileTypeJsonLines, nullptr);
    parser.SetDevice(nullptr);
    QString error;
    ASSERT_TRUE(parser.Prepare(&error));
    std::vector<std::string> records;
    for (;;) {
        bool atEnd = false;
        ImportError e;
        std::unique_ptr<ImportRow> row = parser.NextRow(&atEnd, &e);
        // The end is tested before the error, so the refusal of the last line must come with the
        // flag still false, or the third expected record would be lost.
        if (atEnd) break;
        if (e.IsSet()) records.push_back(e.record);
    }
    // The record is the raw line without its line end, CRLF included, and bytes that are not valid
    // UTF-8 are kept as they were.
    EXPECT_EQ(records, (std::vector<std::string>{"{\"n\":\"x\"}", "{bad", "{\"a\":\"\xFF\"}"}));
}

}  // namespace

namespace {

// A line whose root array gives several rows refuses only the row with a bad value, as
// NextRow does.
TEST(JsonBatches, ALineRefusesOnlyItsBadRows) {
    std::vector<JsonColumn> map = kPeople;
    JsonDBParser consumer(&map, true, false, kFileTypeJsonLines, nullptr);
    consumer.SetRootPath("items");
    std::string line = R"({"items":[{"n":1},{"n":"x"},{"n":3}]})";
    // RowsFromLine is given a line with kPadding bytes behind it in the same buffer; the length
    // passed below leaves them out.
    line.append(RecordScanner::kPadding, ' ');
    std::vector<std::unique_ptr<ImportRow>> rows;
    std::vector<ImportError> refused;
    // The call answers true although one of the rows is refused, since the line itself parsed.
    // Column 24 is the opening quote of "x", counted from the start of the line and not of the
    // inner object.
    ASSERT_TRUE(consumer.RowsFromLine(line.data(), line.size() - RecordScanner::kPadding, 7, &rows, &refused));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(RowText(*rows[0]), "3:1");
    EXPECT_EQ(RowText(*rows[1]), "3:3");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].Text(), "line 7, column 24: \"x\" is not a valid INTEGER");
    EXPECT_EQ(refused[0].record, R"({"items":[{"n":1},{"n":"x"},{"n":3}]})");

    // Both lists are emptied so that the counts below belong to the second call alone.
    rows.clear();
    refused.clear();
    std::string bad = "{oops}" + std::string(RecordScanner::kPadding, ' ');
    // A line that does not parse gives false, no row and one refusal, which carries the line
    // number passed in. The 6 is the length of "{oops}" without its padding.
    EXPECT_FALSE(consumer.RowsFromLine(bad.data(), 6, 8, &rows, &refused));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].line, 8u);
    EXPECT_TRUE(rows.empty());
}

}  // namespace

namespace {

// Refusals of one document keep their own line and column when many come one after
// another: multi-line records, CRLF, UTF-8 before the fault, several rows in one record.
TEST(JsonDocumentRefusals, EachHasItsOwnPlace) {
    const struct {
        const char* name;
        std::string text;
        const char* root;
        std::vector<std::string> expected;
    } cases[] = {
        {"RecordPerLine",
         "[\n"
         "  {\"a\": \"Zo\xC3\xAB\", \"n\": 2.5},\n"
         "  {\"a\": \"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\", \"n\": 7},\r\n"
         "  {\"n\": \"x\", \"a\": \"\xC3\xA9\"},\n"
         "  {\"a\": \"\xC3\xBC\", \"n\": -0.5}\n"
         "]",
         "",
         {"! line 2, column 21: \"2.5\" is not a valid INTEGER", "1:\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E|3:7",
          "! line 4, column 9: \"x\" is not a valid INTEGER", "! line 5, column 19: \"-0.5\" is not a valid INTEGER"}},
        {"RowsOfOneRecord",
         "{\"items\": [\n"
         " {\"n\": 1.5},\n"
         " {\"n\": 2},\n"
         " {\"a\": \"\xC3\x9F\", \"n\": \"q\"},\n"
         " {\"n\": 4.25}\n"
         "], \"zz\": 1}",
         "items",
         {"! line 2, column 8: \"1.5\" is not a valid INTEGER", "3:2", "! line 4, column 18: \"q\" is not a valid INTEGER",
          "! line 5, column 8: \"4.25\" is not a valid INTEGER"}},
        // Keys are walked in sorted order, not in the order of the text.
        {"KeysOutOfTextOrder",
         "[{\"n\": 1},\n{\"x\": \"\xC3\xA9t\xC3\xA9\",\n \"n\": \"bad\"},\n{\"x\": 1.5, \"n\": 0.5}]",
         "",
         {"3:1", "! line 3, column 7: \"bad\" is not a valid INTEGER", "! line 4, column 17: \"0.5\" is not a valid INTEGER"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<JsonColumn> map = kPeople;
        JsonRun run = RunJson(c.text, kFileTypeJson, &map, c.root);
        ASSERT_TRUE(run.prepared) << run.prepareError.toStdString();
        EXPECT_EQ(run.outcomes, c.expected);
    }
}

// Many refusals through a long document: every place agrees with one counted from the
// document's start.
TEST(JsonDocumentRefusals, ManyInALongDocumentKeepTheirPlaces) {
    std::string text = "[\n";
    std::vector<std::string> expected;
    uint64_t line = 2;
    for (int i = 0; i < 3000; ++i) {
        // Two records of every three get a fraction and are refused, which makes 2000 refusals
        // with good rows between them.
        const bool refused = i % 3 != 0;
        std::string record = "  {\"a\": \"M\xC3\xBCller \xE2\x82\xAC" + std::to_string(i) + "\", \"n\": ";
        const std::string value = std::to_string(i) + (refused ? ".5" : "");
        // Columns count characters: the two 2- and 3-byte characters are one each.
        const uint64_t column = record.size() - 3 + 1;
        record += value + (i + 1 < 3000 ? "}," : "}");
        // Some lines end in CRLF, which must count as one line end, or the places after it would
        // drift.
        text += record + (i % 7 == 0 ? "\r\n" : "\n");
        expected.push_back(refused ? "! line " + std::to_string(line) + ", column " + std::to_string(column) + ": \"" +
                                         value + "\" is not a valid INTEGER"
                                   : "1:M\xC3\xBCller \xE2\x82\xAC" + std::to_string(i) + "|3:" + value);
        ++line;
    }
    text += "]";
    std::vector<JsonColumn> map = kPeople;
    JsonRun run = RunJson(text, kFileTypeJson, &map);
    ASSERT_TRUE(run.prepared) << run.prepareError.toStdString();
    EXPECT_EQ(run.outcomes, expected);
}

}  // namespace

namespace {

// The place of every byte, counted from the start by the rule itself: LF, CRLF and a lone
// CR end a line; a byte that continues a UTF-8 sequence is no character of its own.
std::pair<uint64_t, uint64_t> PlaceFromStart(const std::string& text, size_t offset) {
    uint64_t line = 1, column = 1;
    for (size_t i = 0; i < offset; ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '\r' && i + 1 < offset && text[i + 1] == '\n') continue;
        if (b == '\n' || b == '\r') {
            ++line;
            column = 1;
        } else if ((b & 0xC0) != 0x80) {
            ++column;
        }
    }
    return {line, column};
}

// Places asked in ascending order, backwards, and around a checkpoint all agree with a
// count from the start, also between the CR and the LF of a line end.
TEST(RecordLocator, AgreesWithACountFromTheStart) {
    // The text puts characters of two, three and four bytes next to LF, CRLF, lone CR, an empty
    // line and a CR directly before a CRLF.
    const std::string text = "a\xC3\xA9\r\nb\rc\n\r\n\xE2\x82\xAC\xF0\x9F\x98\x80x\r\r\nend";
    auto check = [&](RecordLocator& places, size_t offset) {
        uint64_t line = 0, column = 0;
        places.Locate(offset, &line, &column);
        EXPECT_EQ(std::make_pair(line, column), PlaceFromStart(text, offset)) << "offset " << offset;
    };
    RecordLocator forward(text.data(), 1);
    // The offset just past the last byte is asked for as well.
    for (size_t k = 0; k <= text.size(); ++k) check(forward, k);
    RecordLocator backward(text.data(), 1);
    // The decrement stands inside the test, so the unsigned counter goes from the text's size down
    // to 0 and stops without wrapping into the body.
    for (size_t k = text.size() + 1; k-- > 0;) check(backward, k);
    for (size_t mark = 0; mark <= text.size(); ++mark) {
        RecordLocator around(text.data(), 1);
        around.SetCheckpoint(mark);
        // The order matters: at the checkpoint, beyond it, before it, back to it, then to the
        // start, so that both counting on and starting over are used with each possible
        // checkpoint.
        for (size_t k : {mark, text.size(), mark / 2, mark, size_t{0}, text.size() / 2}) check(around, k);
    }
    // A record that starts on a later line counts on from it.
    RecordLocator later(text.data(), 40);
    uint64_t line = 0, column = 0;
    later.Locate(text.size(), &line, &column);
    EXPECT_EQ(line, PlaceFromStart(text, text.size()).first + 39);
}

}  // namespace

namespace {

// Twenty records whose "m" is 12 first and 11.5 later, as one document or as lines.
std::string TwentyRecords(FileTypeCode mode) {
    std::string text = mode == kFileTypeJson ? "[" : "";
    for (int i = 0; i < 20; ++i) {
        // Record 13 holds the only fraction, far enough in that a type taken from the first
        // records would be INTEGER.
        const std::string m = i == 0 ? "12" : i == 13 ? "11.5" : std::to_string(i);
        const std::string record = "{\"a\":\"r" + std::to_string(i) + "\",\"m\":" + m + "}";
        text += mode == kFileTypeJson ? (i ? "," : "") + record : record + "\n";
    }
    return mode == kFileTypeJson ? text + "]" : text;
}

// A load with add-columns discovers before its first row: a number column is INTEGER only
// when every number discovery saw is an integer without fraction or exponent, and then
// every row comes, in both modes.
TEST(JsonDiscovery, ANumberColumnIsIntegerOnlyWhenEveryValueIs) {
    for (FileTypeCode mode : {kFileTypeJson, kFileTypeJsonLines}) {
        SCOPED_TRACE(mode == kFileTypeJson ? "document" : "lines");
        std::vector<JsonColumn> map = Columns({{"a", Id(1, DataType::STRING)}});
        std::vector<NewColumnSpec> pending;
        ClipboardHolding clipboard(TwentyRecords(mode));
        JsonDBParser parser(&map, true, true, mode, &pending);
        parser.SetDevice(nullptr);
        QString error;
        ASSERT_TRUE(parser.Prepare(&error)) << error.toStdString();
        // Discovery runs after Prepare and before the first row. The largest size_t stands for no
        // limit, and the rows must still start at the first record afterwards.
        parser.DiscoverColumns(std::numeric_limits<size_t>::max());
        ASSERT_EQ(map.size(), 2u);
        EXPECT_EQ(map[1].columnId, Id(2, DataType::DOUBLE));
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending[0].record.Id(), Id(2, DataType::DOUBLE));
        std::vector<std::string> expected;
        for (int i = 0; i < 20; ++i) {
            // Whole values in the DOUBLE column are expected without a fraction, so the first row
            // reads "1:r0|2:12".
            expected.push_back("1:r" + std::to_string(i) + "|2:" + (i == 0 ? "12" : i == 13 ? "11.5" : std::to_string(i)));
        }
        EXPECT_EQ(Drain(parser), expected);
    }
}

// The type discovery gives a new number column by the values it saw, whether the caller
// discovers (values on) or reads rows with values off (a definition made from a sample).
TEST(JsonDiscovery, TypeFollowsEveryValueSeen) {
    // The spelling decides, not only the value: "0.0" and "2E0" are whole but give DOUBLE. Both
    // ends of the signed 64-bit range stay INTEGER and one above the upper end does not. Numbers
    // inside arrays count, a null does not, and a fraction settles the type whether it comes first
    // or last.
    const struct {
        std::vector<const char*> values;  // the "m" values of successive records, as JSON
        DataType type;
    } cases[] = {
        {{"12", "11.5"}, DataType::DOUBLE},
        {{"0.0"}, DataType::DOUBLE},
        {{"1", "2", "-3", "0"}, DataType::INTEGER},
        {{"1", "1e3"}, DataType::DOUBLE},
        {{"1", "2E0"}, DataType::DOUBLE},
        {{"9223372036854775807", "-9223372036854775808"}, DataType::INTEGER},
        {{"1", "9223372036854775808"}, DataType::DOUBLE},
        {{"[1,2]", "[3,4.5]"}, DataType::DOUBLE},
        {{"null", "4"}, DataType::INTEGER},
        {{"1.5", "2"}, DataType::DOUBLE},
    };
    for (const auto& c : cases) {
        std::string text = "[";
        for (size_t k = 0; k < c.values.size(); ++k) {
            text += (k ? "," : "") + std::string("{\"m\":") + c.values[k] + "}";
        }
        text += "]";
        SCOPED_TRACE(text);
        for (bool valuesOn : {true, false}) {
            std::vector<JsonColumn> map;
            ClipboardHolding clipboard(text);
            JsonDBParser parser(&map, valuesOn, true, kFileTypeJson, nullptr);
            parser.SetDevice(nullptr);
            QString error;
            ASSERT_TRUE(parser.Prepare(&error)) << error.toStdString();
            if (valuesOn) {
                parser.DiscoverColumns(std::numeric_limits<size_t>::max());
            } else {
                // With values off no discovery call is made; the type must be right once the rows
                // have been read to the end.
                Drain(parser);
            }
            ASSERT_EQ(map.size(), 1u);
            EXPECT_EQ(map[0].columnId, Id(1, c.type)) << (valuesOn ? "discovered" : "read without values");
        }
    }
}

// Only the columns discovery makes are typed by it: a column the table has keeps its
// type and refuses a fraction; a discovery limited to the first records types by those.
TEST(JsonDiscovery, KeepsTheTablesColumnsAndItsLimit) {
    std::vector<JsonColumn> map = Columns({{"n", Id(1, DataType::INTEGER)}});
    std::vector<NewColumnSpec> pending;
    ClipboardHolding clipboard(R"([{"n":1,"m":1},{"n":2,"m":2},{"n":2.5,"m":3.5}])");
    JsonDBParser parser(&map, true, true, kFileTypeJson, &pending);
    parser.SetDevice(nullptr);
    QString error;
    ASSERT_TRUE(parser.Prepare(&error));
    // With a limit of 2 discovery sees 1 and 2 for "m" and never the 3.5 of the third record, so
    // the new column becomes INTEGER.
    parser.DiscoverColumns(2);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].columnId, Id(1, DataType::INTEGER));
    EXPECT_EQ(map[1].columnId, Id(2, DataType::INTEGER));
    // Rows start over at the first record; the values made keep the column's type.
    // (Keys in order: m before n; the row's first fault is reported.)
    EXPECT_EQ(Drain(parser), (std::vector<std::string>{"2:1|1:1", "2:2|1:2",
                                                       "! line 1, column 43: \"3.5\" is not a valid INTEGER"}));
    // Reading rows does not change the type again: the fraction refuses its row, and the column
    // stays as discovery left it.
    EXPECT_EQ(map[1].columnId, Id(2, DataType::INTEGER));
}

// A stop that answers true ends the walk within a few thousand records (a cancelled load).
TEST(JsonDiscovery, StopsWhenAsked) {
    std::string text = "[";
    // The only fraction is in record 9000, so the type of the column shows whether the walk got
    // that far.
    for (int i = 0; i < 10000; ++i) text += std::string(i ? "," : "") + "{\"m\":" + (i == 9000 ? "0.5" : "1") + "}";
    text += "]";
    std::vector<JsonColumn> map;
    ClipboardHolding clipboard(text);
    JsonDBParser parser(&map, true, true, kFileTypeJson, nullptr);
    parser.SetDevice(nullptr);
    QString error;
    ASSERT_TRUE(parser.Prepare(&error));
    int asked = 0;
    // The callback answers true at its first call, and the count of 1 shows that it is not asked
    // again after that.
    parser.DiscoverColumns(std::numeric_limits<size_t>::max(), [&] { return ++asked > 0; });
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0].columnId, Id(1, DataType::INTEGER));
    // The stopped walk takes nothing from the rows: all 10000 records have an outcome, record 9000
    // as a refusal because its 0.5 does not fit INTEGER. The limit of 20000 is above that count,
    // so it cuts nothing off.
    EXPECT_EQ(Drain(parser, 20000).size(), 10000u);
}

// Discovering JSON Lines keeps the key paths of every line it read.
TEST(JsonDiscovery, LinesKeepTheirKeyPaths) {
    std::vector<JsonColumn> map;
    ClipboardHolding clipboard("{\"a\":{\"b\":1}}\n{\"c\":[{\"d\":2}]}\n");
    JsonDBParser parser(&map, true, true, kFileTypeJsonLines, nullptr);
    parser.SetDevice(nullptr);
    QString error;
    ASSERT_TRUE(parser.Prepare(&error));
    parser.DiscoverColumns(100);
    // "a" comes from the first line and "c" from the second, so the paths of one line must not
    // replace those of another.
    EXPECT_EQ(parser.GetKeyPaths(), (QStringList{"a", "c"}));
    // The map was empty, so numbering starts at 1: the value under "a" goes to column 1, and the
    // one inside the array "c" to column 2.
    EXPECT_EQ(Drain(parser), (std::vector<std::string>{"1:1", "2:2"}));
}

}  // namespace

}  // namespace
}  // namespace JsonParserTestFile
