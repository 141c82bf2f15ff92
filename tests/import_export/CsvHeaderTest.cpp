// Column-name matching, the header test on a CSV file's first record, and the batch
// interface that hands records to consumer threads.

#include <gtest/gtest.h>

#include "ParserTestUtil.h"
#include "support/TempFolder.h"

namespace CsvHeaderTestFile {
namespace {

// column may hold several accepted names separated by commas; field is the text found in the file.
struct NameCase {
    const char* column;
    const char* field;
    bool match;
};

class ColumnNameMatch : public ::testing::TestWithParam<NameCase> {};

// Letter case is ignored but spaces count: "Zip, Postcode" doesn't match "Postcode" because the
// piece after the comma starts with a space. The whole list matches too, and an empty field
// matches nothing.
TEST_P(ColumnNameMatch, FollowsTheRule) {
    EXPECT_EQ(MatchColumnName(GetParam().column, GetParam().field), GetParam().match);
}

INSTANTIATE_TEST_SUITE_P(Names, ColumnNameMatch,
                         ::testing::Values(NameCase{"Price", "price", true}, NameCase{"Price", "Price ", false},
                                           NameCase{"Price", "Pric", false},
                                           NameCase{"Zip,Postcode", "postcode", true},
                                           NameCase{"Zip,Postcode", "ZIP", true},
                                           NameCase{"Zip,Postcode", "zip,postcode", true},
                                           NameCase{"Zip, Postcode", "Postcode", false},
                                           NameCase{"Name", "", false}, NameCase{"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", true}));

std::vector<ColumnName> TenNames() {
    std::vector<ColumnName> names;
    for (uint32_t c = 1; c <= 10; ++c) names.push_back(ColumnName{c, "c" + std::to_string(c)});
    return names;
}

// Odd columns are INTEGER and even ones STRING, so a slot's type tells whether it moved along with
// its column.
std::vector<ColumnSlot> TenSlots() {
    std::vector<ColumnSlot> slots;
    for (uint32_t c = 1; c <= 10; ++c) slots.push_back(ColumnSlot{c, c % 2 ? DataType::INTEGER : DataType::STRING});
    return slots;
}

// Three matches are less than half of the ten table columns yet enough for these four fields, so a
// short header isn't measured against the full table.
TEST(CsvHeader, ThreeMatchingNamesOfTenColumnsAreAHeader) {
    auto names = TenNames();
    auto slots = TenSlots();
    ASSERT_TRUE(MatchCsvHeader({"C7", "x", "c2", "c3"}, names, slots));
    // On success both vectors are rewritten to one entry per field, in file order. The unmatched
    // "x" keeps its place with column 0, an empty name and type STRING, so that later fields don't
    // shift.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0].column, 7u);
    EXPECT_EQ(names[1].column, 0u);
    EXPECT_EQ(names[1].name, "");
    EXPECT_EQ(names[2].column, 2u);
    ASSERT_EQ(slots.size(), 4u);
    EXPECT_EQ(slots[0].column, 7u);
    EXPECT_EQ(slots[0].type, DataType::INTEGER);
    EXPECT_EQ(slots[1].column, 0u);
    EXPECT_EQ(slots[1].type, DataType::STRING);
    EXPECT_EQ(slots[2].column, 2u);
    EXPECT_EQ(slots[2].type, DataType::STRING);
}

TEST(CsvHeader, ADataLineWithOneColumnNameIsNot) {
    auto names = TenNames();
    auto slots = TenSlots();
    EXPECT_FALSE(MatchCsvHeader({"1", "c4", "x", "y", "z", "5", "6", "7", "8", "9"}, names, slots));
    // A refusal must leave both vectors at their ten entries, because the line is then data and
    // still needs the table's own column order.
    EXPECT_EQ(names.size(), 10u);
    EXPECT_EQ(slots.size(), 10u);
}

TEST(CsvHeader, AOneFieldLineWithoutAMatchIsNot) {
    // Half of one cell is none; a header needs at least one match.
    for (std::vector<std::string> fields : {std::vector<std::string>{"abc"}, std::vector<std::string>{"", ""}}) {
        // Built anew for each case, since MatchCsvHeader changes its arguments in place.
        auto names = TenNames();
        auto slots = TenSlots();
        EXPECT_FALSE(MatchCsvHeader(fields, names, slots));
    }
}

// One match among two fields is half, which is enough; "whatever" then gets column 0.
TEST(CsvHeader, TwoColumnTableNeedsOneName) {
    std::vector<ColumnName> names = {{1, "id"}, {2, "name"}};
    std::vector<ColumnSlot> slots = {{1, DataType::INTEGER}, {2, DataType::STRING}};
    ASSERT_TRUE(MatchCsvHeader({"Name", "whatever"}, names, slots));
    EXPECT_EQ(slots[0].column, 2u);
    EXPECT_EQ(slots[1].column, 0u);
}

// A header in another order feeds each field to the column it names; an empty header
// field keeps its place.
TEST(CsvHeader, ReorderedHeaderWithAnEmptyFieldLoadsByName) {
    TempFolder folder;
    std::string path = folder.File("h.csv");
    // The blank first line must be passed over, and the spaces around the names must be gone when
    // the fields are compared below.
    WriteFileBytes(path, "\n name ,, id ,qty\nBo,skip,7,3\n");
    std::vector<ColumnName> names = {{1, "id"}, {2, "name"}, {3, "qty"}};
    std::vector<ColumnSlot> slots = {{1, DataType::INTEGER}, {2, DataType::STRING}, {3, DataType::INTEGER}};
    CsvDBParser parser(slots, nullptr);
    parser.SetDevice(OpenForTest(path));
    QString error;
    ASSERT_TRUE(parser.Prepare(&error));
    std::vector<std::string> fields;
    bool atEnd = false;
    ImportError e;
    // This call consumes the header record, so Drain further down starts at the "Bo" line.
    ASSERT_TRUE(parser.NextFields(&fields, &atEnd, &e));
    EXPECT_EQ(fields, (std::vector<std::string>{"name", "", "id", "qty"}));
    ASSERT_TRUE(MatchCsvHeader(fields, names, slots));
    parser.SetHeaderNames(names);
    // The new map has to be set before any data is read. With the old one "Bo" would go to column
    // 1, an INTEGER; now it goes to 2, "skip" to 0, "7" to 1 and "3" to 3.
    parser.SetColumnMap(slots);
    EXPECT_EQ(Drain(parser), (std::vector<std::string>{"2:Bo|0:skip|1:7|3:3"}));
}

// Consumers that split the batches' records give exactly what NextRow gives, in order,
// also when batches are small and records span lines.
TEST(CsvBatches, ConsumersSplittingBatchesGiveTheRowsOfNextRow) {
    // The text starts with a UTF-8 byte order mark, which must not become part of the first
    // number.
    std::string text = "\xEF\xBB\xBF";
    for (int i = 0; i < 400; ++i) {
        text += std::to_string(i) + ",";
        // A quoted field with a line break, a comma and doubled quotes, so one record spans two
        // lines. The conditions overlap: record 77 gets this field and also ",x,extra", which
        // makes four fields for a map of three columns.
        if (i % 7 == 0) text += "\"multi\r\nline, \"\"quoted\"\"\"";
        // The byte 0xFF can't occur in valid UTF-8.
        if (i % 13 == 0) text += "bad\xFF";
        if (i % 11 == 0) text += ",x,extra";
        text += i % 5 == 0 ? "\r\n" : "\n";
        // Adds a line of spaces only after every fiftieth record, to exercise blank records.
        if (i % 50 == 0) text += "  \n";
    }
    std::vector<ColumnSlot> map = {{1, DataType::INTEGER}, {2, DataType::STRING}, {3, DataType::STRING}};
    TempFolder folder;
    std::string path = folder.File("b.csv");
    WriteFileBytes(path, text);

    CsvDBParser rowsParser(map, nullptr);
    rowsParser.SetDevice(OpenForTest(path));
    QString error;
    ASSERT_TRUE(rowsParser.Prepare(&error));
    std::vector<std::string> expected = Drain(rowsParser);
    // Drain reports a blank line as "-", while the consumer loop below skips such records, so they
    // are dropped before comparing.
    expected.erase(std::remove(expected.begin(), expected.end(), "-"), expected.end());
    // Guards against two nearly empty lists comparing equal; the text holds 400 numbered records.
    ASSERT_GT(expected.size(), 390u);

    // A target of 1 byte is smaller than any record, 100 bytes cuts the text into many batches,
    // and 1 MiB is more than the whole text.
    for (size_t target : {size_t(1), size_t(100), size_t(1) << 20}) {
        CsvDBParser parser(map, nullptr);
        parser.SetDevice(OpenForTest(path));
        ASSERT_TRUE(parser.Prepare(&error));
        std::vector<std::string> got;
        RecordBatch batch;
        ImportError ioError;
        ImportRow row;
        while (parser.NextBatch(&batch, target, &ioError)) {
            // The spans are read through batch, which the next NextBatch call fills again, so its
            // records are finished within this pass.
            for (const RecordSpan& span : batch.records) {
                ImportError e;
                // An error found while batching is looked up first, so a refused record is
                // reported and never reaches the splitter.
                if (const ImportError* refused = batch.ErrorOf(span)) {
                    got.push_back("! " + refused->Text());
                } else if (IsBlankRecord(batch.Data(span), span.length)) {
                    continue;
                } else if (SplitCsvRecord(batch.Data(span), span.length, span.line, parser.FieldRules(), &row, &e)) {
                    got.push_back(RowText(row));
                } else {
                    got.push_back("! " + e.Text());
                }
            }
        }
        // The loop ends whenever NextBatch returns false, so a read failure has to be told apart
        // from the end of the file here.
        EXPECT_FALSE(ioError.IsSet());
        EXPECT_EQ(got, expected) << "batches of " << target << " bytes";
    }
}

}  // namespace
}  // namespace CsvHeaderTestFile
