// A record that names one column twice (fields "column=value") stores both values in that
// row, as one row at a time does, however the load reads and batches its rows: read by the
// producer or by the consumers, one consumer or all.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LoadHarness.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/DateTimeText.h"

namespace NamedTwiceTestFile {
namespace {

const std::vector<ColumnSpec> kColumns = {{"id", DataType::INTEGER, true},
                                          {"name", DataType::STRING},
                                          {"born", DataType::DATETIME},
                                          {"score", DataType::DOUBLE},
                                          {"count", DataType::INTEGER}};

// Enough records for several batches of raw input.
constexpr int kRecords = 12000;

std::string Date(int i) {
    auto two = [](int v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); };
    return "2024-" + two(1 + i % 12) + "-" + two(1 + i % 28) + "T" + two(i % 24) + ":" + two(i % 60) + ":00";
}

struct TwiceCase {
    const char* name;
    const char* bornFormat;  // the DATETIME column's own format, if any
    // Record i (1-based), without its line end; every fifth record names a column twice.
    std::string (*record)(int i);
    uint16_t twicePosition;  // the column named twice
};

// Each row's values of a column, sorted and joined by '+'; the rows sorted.
std::vector<std::string> ValuesOf(Database::DBTable& table, uint16_t position) {
    std::vector<uint64_t> keys;
    table.GetRowKeys(keys);
    TagColumn* column = table.FindColumn(table.GetColumnNumber(position));
    std::vector<std::string> rows;
    for (uint64_t key : keys) rows.push_back(LoadHarness::CellText(column, key));
    std::sort(rows.begin(), rows.end());
    return rows;
}

struct Loaded {
    std::vector<std::string> values;
    int32_t added = 0;
    uint64_t stored = 0;
    std::string rejects;
};

Loaded Load(const TwiceCase& c, bool byProducer, bool singleWorker) {
    LoadHarness h;
    auto table = h.MakeTable("T", kColumns);
    Loaded r;
    if (!table) return r;
    table->LoadColumns({});
    if (c.bornFormat && !LoadHarness::SetDateTimeFormat(*table, 2, c.bornFormat)) return r;
    std::string csv = "id,name,born,score,count\n";
    for (int i = 1; i <= kRecords; ++i) csv += c.record(i) + "\n";
    TableImportOptions options;
    if (byProducer) LoadHarness::ReadByProducer(&options);
    options.checkColumnNames = true;
    options.rejectFile = QString::fromStdString(h.folder.File("rejects.csv"));
    LoadOutcome out = h.RunLoad(table, options, h.WriteFile("in.csv", csv), singleWorker);
    r.values = ValuesOf(*table, c.twicePosition);
    r.added = out.rowsAdded;
    if (out.stats) r.stored = out.stats->valuesStored.load();
    r.rejects = LoadHarness::ReadFile(options.rejectFile.toStdString());
    return r;
}

class NamedTwice : public ::testing::TestWithParam<TwiceCase> {};

TEST_P(NamedTwice, BothValuesStoredHoweverRowsAreRead) {
    const TwiceCase& c = GetParam();
    // What every row must hold: record i's values of the column, both where it names it twice.
    std::vector<std::string> expected;
    for (const bool byProducer : {true, false}) {
        for (const bool single : {true, false}) {
            SCOPED_TRACE(std::string(byProducer ? "read by the producer" : "read by the consumers") +
                         (single ? ", one consumer" : ", all consumers"));
            const Loaded got = Load(c, byProducer, single);
            EXPECT_EQ(got.added, kRecords);
            EXPECT_EQ(got.rejects, "");
            ASSERT_EQ(got.values.size(), static_cast<size_t>(kRecords));
            const size_t twice = static_cast<size_t>(
                std::count_if(got.values.begin(), got.values.end(),
                              [](const std::string& v) { return v.find('+') != std::string::npos; }));
            EXPECT_EQ(twice, static_cast<size_t>(kRecords / 5)) << "rows holding two values";
            // Five cells a row, six in the rows naming a column twice.
            EXPECT_EQ(got.stored, uint64_t{kRecords} * 5 + kRecords / 5);
            if (expected.empty()) expected = got.values;
            EXPECT_EQ(got.values, expected);
        }
    }
}

std::string Id(int i) { return std::to_string(i); }
std::string Second(int i, const std::string& field) { return i % 5 == 0 ? "," + field : std::string(); }

INSTANTIATE_TEST_SUITE_P(
    Cases, NamedTwice,
    ::testing::Values(
        TwiceCase{"DateTimeWithOwnFormat", kMsSinceEpochFormat,
                  [](int i) {
                      return Id(i) + ",n," + "000" + Id(i * 1000) + ",1.5," + Id(i % 7) + Second(i, "born=" + Id(i + 7));
                  },
                  2},
        TwiceCase{"DateTimePlain", nullptr,
                  [](int i) {
                      return Id(i) + ",n," + Date(i) + ",1.5," + Id(i % 7) + Second(i, "born=" + Date(i + 1));
                  },
                  2},
        TwiceCase{"TextNamedTwice", nullptr,
                  [](int i) {
                      return Id(i) + ",n" + Id(i % 13) + "," + Date(i) + ",1.5," + Id(i % 7) +
                             Second(i, "name=m" + Id(i % 13));
                  },
                  1},
        TwiceCase{"IntegerNamedTwice", nullptr,
                  [](int i) {
                      return Id(i) + ",n," + Date(i) + ",1.5," + Id(i % 7) + Second(i, "count=" + Id(100 + i % 7));
                  },
                  4}),
    [](const ::testing::TestParamInfo<TwiceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace NamedTwiceTestFile
