// A record that names one column twice and that the table refuses: its reject line keeps
// both values, so importing the reject file again gives the cells the record would have
// given, however the load read and batched its rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "LoadHarness.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/DateTimeText.h"

namespace RejectLineTestFile {
namespace {

const std::vector<ColumnSpec> kColumns = {{"id", DataType::INTEGER, true},
                                          {"name", DataType::STRING},
                                          {"born", DataType::DATETIME},
                                          {"score", DataType::DOUBLE},
                                          {"count", DataType::INTEGER}};
const char* const kHeader = "id,name,born,score,count\n";

// Enough records for several batches of raw input.
constexpr int kRecords = 3000;

std::string Id(int i) { return std::to_string(i); }

std::string Date(int i) {
    auto two = [](int v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); };
    return "2024-" + two(1 + i % 12) + "-" + two(1 + i % 28) + "T" + two(i % 24) + ":" + two(i % 60) + ":00";
}

// Every fifth record names a column again after the others.
std::string Again(int i, const std::string& field) { return i % 5 == 0 ? "," + field : std::string(); }

struct RejectCase {
    const char* name;
    const char* bornFormat;  // the DATETIME column's own format, if any
    std::string (*record)(int i);  // record i (1-based), without its line end
};

void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }

std::shared_ptr<Database::DBTable> MakeTable(LoadHarness& h, const std::string& name, const RejectCase& c) {
    auto table = h.MakeTable(name, kColumns);
    if (!table) return nullptr;
    table->LoadColumns({});
    if (c.bornFormat) {
        TagColumn* born = table->FindColumn(table->GetColumnNumber(2));
        if (!born) return nullptr;
        born->SetDateTimeFormat(c.bornFormat);
    }
    return table;
}

TableImportOptions NamesOptions() {
    TableImportOptions options;
    options.checkColumnNames = true;
    return options;
}

class NamedTwiceRejectLines : public ::testing::TestWithParam<RejectCase> {
protected:
    // The records in a file, and what they give in a table of their own.
    void SetUp() override {
        std::string records = kHeader;
        for (int i = 1; i <= kRecords; ++i) records += GetParam().record(i) + "\n";
        input = h.WriteFile("in.csv", records);
        auto direct = Table("Direct");
        ASSERT_TRUE(direct);
        ASSERT_EQ(h.RunLoad(direct, NamesOptions(), input).rowsAdded, kRecords);
        expected = LoadHarness::SortedRows(*direct);
        ASSERT_EQ(expected.size(), static_cast<size_t>(kRecords));
    }

    std::shared_ptr<Database::DBTable> Table(const std::string& name) { return MakeTable(h, name, GetParam()); }

    LoadHarness h;
    std::string input;
    std::vector<std::string> expected;
};

TEST_P(NamedTwiceRejectLines, ReimportGivesTheRecordsCells) {
    ASSERT_GT(std::count_if(expected.begin(), expected.end(),
                            [](const std::string& row) { return row.find('+') != std::string::npos; }),
              0);
    for (const bool byProducer : {true, false}) {
        for (const bool single : {true, false}) {
            SCOPED_TRACE(std::string(byProducer ? "read by the producer" : "read by the consumers") +
                         (single ? ", one consumer" : ", all consumers"));
            // The same records again into a table that holds their keys: each one refused.
            const std::string tag = std::string(byProducer ? "p" : "c") + (single ? "1" : "n");
            auto taken = Table("Taken" + tag);
            ASSERT_TRUE(taken);
            ASSERT_EQ(h.RunLoad(taken, NamesOptions(), input).rowsAdded, kRecords);
            TableImportOptions options = NamesOptions();
            if (byProducer) options.maxRows = 1 << 30;
            options.rejectFile = QString::fromStdString(h.folder.File("rejects" + tag + ".csv"));
            options.truncateRejectFile = true;
            EXPECT_EQ(h.RunLoad(taken, options, input, single).rowsAdded, 0);
            const std::string rejects = LoadHarness::ReadFile(options.rejectFile.toStdString());
            EXPECT_EQ(std::count(rejects.begin(), rejects.end(), '\n'), kRecords);

            auto again = Table("Again" + tag);
            ASSERT_TRUE(again);
            EXPECT_EQ(h.RunLoad(again, NamesOptions(), options.rejectFile.toStdString(), single).rowsAdded, kRecords);
            EXPECT_EQ(LoadHarness::SortedRows(*again), expected);
        }
    }
}

// Rows dropped for their number of cells go to the reject file too: what the load kept and
// what the reject file gives again are together what the records give.
TEST_P(NamedTwiceRejectLines, DroppedRowsReimportWhole) {
    auto kept = Table("Kept");
    ASSERT_TRUE(kept);
    TableImportOptions options = NamesOptions();
    options.skipNonconforming = true;
    options.rejectFile = QString::fromStdString(h.folder.File("dropped.csv"));
    const int32_t added = h.RunLoad(kept, options, input).rowsAdded;
    auto again = Table("Again");
    ASSERT_TRUE(again);
    EXPECT_EQ(h.RunLoad(again, NamesOptions(), options.rejectFile.toStdString()).rowsAdded, kRecords - added);

    std::vector<std::string> whole = LoadHarness::SortedRows(*kept);
    const std::vector<std::string> dropped = LoadHarness::SortedRows(*again);
    whole.insert(whole.end(), dropped.begin(), dropped.end());
    std::sort(whole.begin(), whole.end());
    EXPECT_EQ(whole, expected);
}

// Records refused while they are read (a field that does not read as its column's type,
// more fields than columns) in a load that reads column names: each reject line holds the
// fields in their columns' places and a field naming its column after them, as read.
TEST(RefusedWhileReading, RejectLinesKeepFieldsInTheirPlaces) {
    struct Refused {
        std::string record;
        std::string line;  // its reject line
    };
    const std::vector<Refused> refused = {
        {"1,n,2024-01-01T00:00:00,1.5,x", "1,n,2024-01-01T00:00:00,1.5,x"},
        {"2,n,2024-01-01T00:00:00,1.5,3,count=y", "2,n,2024-01-01T00:00:00,1.5,3,count=y"},
        {"3,born=2024-02-02T00:00:00,2024-01-01T00:00:00,zz,4", "3,,2024-01-01T00:00:00,zz,4,born=2024-02-02T00:00:00"},
        {"4,n,2024-01-01T00:00:00,1.5,5,6", "4,n,2024-01-01T00:00:00,1.5,5,6"},
        {"5,\"n, \"\"q\"\"\",,1.5,count=z", "5,\"n, \"\"q\"\"\",,1.5,,count=z"},
    };
    std::string records = kHeader;
    std::vector<std::string> expected;
    for (int i = 10; i < 400; ++i) records += Id(i) + ",n," + Date(i) + ",1.5," + Id(i % 7) + "\n";
    for (const Refused& r : refused) {
        records += r.record + "\n";
        expected.push_back(r.line);
    }
    std::sort(expected.begin(), expected.end());
    for (const bool byProducer : {true, false}) {
        for (const bool single : {true, false}) {
            SCOPED_TRACE(std::string(byProducer ? "read by the producer" : "read by the consumers") +
                         (single ? ", one consumer" : ", all consumers"));
            LoadHarness h;
            auto table = h.MakeTable("T", kColumns);
            ASSERT_TRUE(table);
            TableImportOptions options = NamesOptions();
            if (byProducer) options.maxRows = 1 << 30;
            options.rejectFile = QString::fromStdString(h.folder.File("rejects.csv"));
            EXPECT_EQ(h.RunLoad(table, options, h.WriteFile("in.csv", records), single).rowsAdded, 390);
            std::vector<std::string> lines;
            std::stringstream in(LoadHarness::ReadFile(options.rejectFile.toStdString()));
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            std::sort(lines.begin(), lines.end());
            EXPECT_EQ(lines, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamedTwiceRejectLines,
    ::testing::Values(
        RejectCase{"DateTimeWithOwnFormat", kMsSinceEpochFormat,
                   [](int i) {
                       return Id(i) + ",n," + "000" + Id(i * 1000) + ",1.5," + Id(i % 7) + Again(i, "born=" + Id(i + 7));
                   }},
        RejectCase{"DateTimePlain", nullptr,
                   [](int i) { return Id(i) + ",n," + Date(i) + ",1.5," + Id(i % 7) + Again(i, "born=" + Date(i + 1)); }},
        RejectCase{"TextNamedTwice", nullptr,
                   [](int i) {
                       return Id(i) + ",n" + Id(i % 13) + "," + Date(i) + ",1.5," + Id(i % 7) +
                              Again(i, "\"name=m, \"\"" + Id(i % 13) + "\"\"\"");
                   }},
        RejectCase{"IntegerNamedTwice", nullptr,
                   [](int i) {
                       return Id(i) + ",n," + Date(i) + ",1.5," + Id(i % 7) + Again(i, "count=" + Id(100 + i % 7));
                   }},
        RejectCase{"NamedInAnotherColumnsPlace", nullptr,
                   [](int i) {
                       // The score's place names the count: score stays empty, count has two values.
                       return Id(i) + ",n," + Date(i) + "," + (i % 5 == 0 ? "count=" + Id(50 + i % 3) : "2.5") + "," +
                              Id(i % 7);
                   }}),
    [](const ::testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace RejectLineTestFile
