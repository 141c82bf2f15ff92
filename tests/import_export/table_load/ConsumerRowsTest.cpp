// Rows that the consumers read from raw records, unit after unit with their rows reused,
// against the same file read record by record by the producer (a row limit makes it do
// so): the same table, counts, report, error lines and reject lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "LoadHarness.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/DateTimeText.h"

namespace ConsumerRowsTestFile {
namespace {

const std::vector<ColumnSpec> kColumns = {{"id", DataType::INTEGER, true},
                                          {"name", DataType::STRING},
                                          {"born", DataType::DATETIME},
                                          {"score", DataType::DOUBLE},
                                          {"tag", DataType::STRING}};

// Enough records for many units of raw input (small units, see below), so rows of one unit
// are reused by the next ones, longer and shorter ones alike.
constexpr int kRecords = 6000;

std::string Date(int i) {
    const int month = 1 + i % 12, day = 1 + i % 28, hour = i % 24;
    auto two = [](int v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); };
    return "2024-" + two(month) + "-" + two(day) + "T" + two(hour) + ":" + two(i % 60) + ":" + two(i * 7 % 60);
}

struct RawCase {
    const char* name;
    // Record i (1-based) with its line end; empty for none.
    std::function<std::string(int)> record;
    bool checkNames = false;
    const char* bornFormat = nullptr;  // the DATETIME column's own format, if any
};

// The lines of text with the input's path (which differs between loads) as "<input>".
std::vector<std::string> SortedLines(const std::string& text, const std::string& input) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        for (size_t at = line.find(input); at != std::string::npos; at = line.find(input)) {
            line.replace(at, input.size(), "<input>");
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

struct Result {
    std::vector<std::string> rows;
    std::vector<std::string> errorLines;
    std::vector<std::string> rejectLines;
    std::vector<std::string> reports;
    QString done;
    int32_t added = 0;
    uint32_t invalidRows = 0, invalidValues = 0, rejected = 0;
};

Result Load(const RawCase& c, const std::string& csv, bool byProducer, bool singleWorker) {
    LoadHarness h;
    auto table = h.MakeTable("T", kColumns);
    Result r;
    if (!table) return r;
    if (c.bornFormat && !LoadHarness::SetDateTimeFormat(*table, 2, c.bornFormat)) return r;
    TableImportOptions options;
    if (byProducer) LoadHarness::ReadByProducer(&options);
    options.checkColumnNames = c.checkNames;
    options.errorFile = QString::fromStdString(h.folder.File("errors.csv"));
    options.rejectFile = QString::fromStdString(h.folder.File("rejects.csv"));
    const std::string input = h.WriteFile("in.csv", csv);
    LoadOutcome out = h.RunLoad(table, options, input, singleWorker);
    r.rows = LoadHarness::SortedRows(*table);
    r.errorLines = SortedLines(LoadHarness::ReadFile(options.errorFile.toStdString()), input);
    r.rejectLines = SortedLines(LoadHarness::ReadFile(options.rejectFile.toStdString()), input);
    r.reports = SortedLines(out.errors.join("\n").toStdString(), input);
    r.done = out.done;
    r.added = out.rowsAdded;
    if (out.stats) {
        r.invalidRows = out.stats->invalidRows.load();
        r.invalidValues = out.stats->invalidValues.load();
        r.rejected = out.stats->rowsRejected;
    }
    return r;
}

class ConsumerRows : public ::testing::TestWithParam<RawCase> {
    SmallLoadUnits smallUnits_;
};

TEST_P(ConsumerRows, ReadAsTheProducerReadsThem) {
    const RawCase& c = GetParam();
    std::string csv = "id,name,born,score,tag\n";
    for (int i = 1; i <= kRecords; ++i) csv += c.record(i);
    const Result producer = Load(c, csv, true, true);
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single ? "one consumer" : "all consumers");
        const Result consumers = Load(c, csv, false, single);
        EXPECT_EQ(consumers.rows.size(), producer.rows.size());
        for (size_t i = 0; i < consumers.rows.size() && i < producer.rows.size(); ++i) {
            ASSERT_EQ(consumers.rows[i], producer.rows[i]) << "row " << i;
        }
        EXPECT_EQ(consumers.errorLines, producer.errorLines);
        EXPECT_EQ(consumers.rejectLines, producer.rejectLines);
        EXPECT_EQ(consumers.reports, producer.reports);
        EXPECT_EQ(consumers.done, producer.done);
        EXPECT_EQ(consumers.added, producer.added);
        EXPECT_EQ(consumers.invalidRows, producer.invalidRows);
        EXPECT_EQ(consumers.invalidValues, producer.invalidValues);
        EXPECT_EQ(consumers.rejected, producer.rejected);
    }
}

std::string Id(int i) { return std::to_string(i); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsumerRows,
    ::testing::Values(
        RawCase{"Plain",
                [](int i) {
                    return Id(i) + ",name " + Id(i % 977) + "," + Date(i) + "," + Id(i % 100) + ".5,tag " +
                           Id(i % 13) + "\n";
                }},
        // Empty fields leave no cell: rows of 1 to 5 cells follow one another.
        RawCase{"NullsBlankLinesAndShortRows",
                [](int i) {
                    std::string r = Id(i) + ",";
                    if (i % 2) r += "n" + Id(i % 31);
                    r += ",";
                    if (i % 3) r += Date(i);
                    r += ",";
                    if (i % 5) r += Id(i % 7) + ".25";
                    r += ",";
                    if (i % 7 == 0) r += "a note that is longer than the short-text room of a string";
                    r += "\n";
                    if (i % 100 == 0) r += "\n  \t \n";
                    if (i % 250 == 0) r += Id(i) + "\n";
                    return r;
                }},
        RawCase{"TextsDifferingOnlyInCase",
                [](int i) {
                    static const char* const kNames[] = {"Smith", "smith", "SMITH", "sMiTh"};
                    return Id(i) + "," + kNames[i % 4] + "," + Date(i % 5) + ",1.5," + (i % 2 ? "A" : "a") + "\n";
                }},
        RawCase{"RepeatedValues",
                [](int i) { return Id(i) + ",same,2024-06-01T12:00:00,2.5,same tag for every row\n"; }},
        // Fields naming their column: two cells of one column in a row.
        RawCase{"MultiValuedByName",
                [](int i) {
                    return Id(i) + ",n" + Id(i % 11) + "," + Date(i) + ",3.5,tag=x" + Id(i % 5) + ",tag=y" +
                           Id(i % 3) + "\n";
                },
                true},
        // Refused records between good ones, in every unit: a number that is not one, a
        // date-time that is not one (placed by its record), a repeated key, too many
        // fields, a quoted field over two lines, an invalid byte, a text over the limit.
        RawCase{"Failures",
                [](int i) {
                    const std::string good = "," + Date(i) + ",1.5,t\n";
                    if (i % 97 == 0) return Id(i) + ",bad score," + Date(i) + ",x1.5,t\n";
                    if (i % 89 == 0) return Id(i) + ",  \"bad, date\"  ,2024-13-45T99:00:00,1.5,t\n";
                    if (i % 101 == 0) return Id(i - 1) + ",repeated key" + good;
                    if (i % 103 == 0) return Id(i) + ",five,,,,six\n";
                    if (i % 107 == 0) return Id(i) + ",\"two\nlines\"" + good;
                    if (i % 109 == 0) return Id(i) + ",bad\xFF" "byte" + good;
                    if (i == 5000) return Id(i) + "," + std::string(4001, 'x') + good;
                    if (i % 113 == 0) return std::string("not an id,name") + good;
                    return Id(i) + ",name" + good;
                }},
        // Date-times whose text a date-time does not give back ("000017000" is 17 s): rows
        // the table refuses and rows refused for their second date-time keep their texts.
        RawCase{"DateTimeTextsKeptInRejectLines",
                [](int i) {
                    const std::string ms = "000" + Id(i * 1000);
                    if (i % 61 == 0) return Id(i) + ",n," + ms + ",1.5,born=12x\n";
                    if (i % 50 == 0) return Id(i - 1) + ",repeated key," + ms + ",1.5,t\n";
                    return Id(i) + ",n" + Id(i % 9) + "," + ms + ",2.5,t\n";
                },
                true, kMsSinceEpochFormat},
        RawCase{"OnlyBlankLines", [](int i) { return std::string(i % 3 ? "\n" : " \t\n"); }},
        RawCase{"Empty", [](int) { return std::string(); }}),
    [](const ::testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ConsumerRowsTestFile
