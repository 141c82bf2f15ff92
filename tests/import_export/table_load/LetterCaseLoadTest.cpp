// Texts that differ only in letter case load as they were written: a CSV of such texts,
// loaded however its rows are read and batched, reads back cell for cell and exports
// byte for byte as its source.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "LoadHarness.h"
#include "engine/database/ExportFileWriter.h"
#include "engine/database/ExportOptions.h"

namespace LetterCaseLoadTestFile {
namespace {

struct LetterCaseLoadCase {
    const char* name;
    std::string (*csv)();  // header line "city,state", then the records
    bool byProducer;
    bool singleWorker;
};

std::string ThreeRows() { return "city,state\nLafayette,LA\nLaFayette,La\nLAFAYETTE,la\n"; }

// Enough records for several batches, spellings of a few texts among distinct ones.
std::string ManyRows() {
    const char* const cities[] = {"Lafayette", "LaFayette", "LAFAYETTE", "lafayette", "Paris", "PARIS", "paris"};
    std::string csv = "city,state\n";
    for (int i = 0; i < 12000; ++i) {
        const std::string city = i % 3 == 0 ? std::string(cities[i % 7]) : (i % 2 ? "Town " : "TOWN ") + std::to_string(i % 997);
        csv += city + "," + (i % 4 == 0 ? "LA" : i % 4 == 1 ? "La" : i % 4 == 2 ? "la" : "lA") + "\n";
    }
    return csv;
}

// Equal, or where the first line differs (a whole file printed says little).
::testing::AssertionResult SameLines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        if (got[i] != want[i]) return ::testing::AssertionFailure() << "line " << i << ": " << got[i] << " / " << want[i];
    if (got.size() != want.size()) return ::testing::AssertionFailure() << got.size() << " lines / " << want.size();
    return ::testing::AssertionSuccess();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

class LetterCaseLoad : public ::testing::TestWithParam<LetterCaseLoadCase> {};

TEST_P(LetterCaseLoad, EveryCellReadsAndExportsAsItsSource) {
    const LetterCaseLoadCase& c = GetParam();
    const std::string source = c.csv();
    const std::vector<std::string> records = Lines(source);
    LoadHarness h;
    auto table = h.MakeTable("Cities", {{"city", DataType::STRING}, {"state", DataType::STRING}});
    ASSERT_TRUE(table);
    table->LoadColumns({});
    TableImportOptions options;
    if (c.byProducer) LoadHarness::ReadByProducer(&options);
    options.checkColumnNames = true;
    options.rejectFile = QString::fromStdString(h.folder.File("rejects.csv"));
    LoadOutcome out = h.RunLoad(table, options, h.WriteFile("cities.csv", source), c.singleWorker);
    EXPECT_EQ(out.rowsAdded, static_cast<int32_t>(records.size() - 1));
    EXPECT_EQ(LoadHarness::ReadFile(options.rejectFile.toStdString()), "");

    // Cell for cell: the rows in row-key order, each "city|state".
    std::vector<std::string> want;
    for (size_t i = 1; i < records.size(); ++i) {
        std::string row = records[i];
        std::replace(row.begin(), row.end(), ',', '|');
        want.push_back(row);
    }
    std::vector<std::string> rows = LoadHarness::Rows(*table);
    if (!c.singleWorker) {
        // Consumers take row keys as they insert: the rows, not their order, are the file's.
        std::sort(rows.begin(), rows.end());
        std::sort(want.begin(), want.end());
    }
    EXPECT_TRUE(SameLines(rows, want));

    ExportOptions csv;
    csv.FileTypeCode = 2;
    csv.header = "city,state\n";
    csv.footer = "\n";
    const std::string path = h.folder.File("export.csv");
    Platform::Status failure;
    table->SaveToFile(path, &csv, Database::ExportFileMode::CreateNew, nullptr, &failure);
    ASSERT_TRUE(failure.IsOk()) << failure.Message();
    const std::string exported = LoadHarness::ReadFile(path);
    if (c.singleWorker) {
        EXPECT_TRUE(exported == source) << SameLines(Lines(exported), records).message();
    } else {
        std::vector<std::string> a = Lines(exported), b = records;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_TRUE(SameLines(a, b));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LetterCaseLoad,
    ::testing::Values(LetterCaseLoadCase{"ThreeRowsByConsumers", ThreeRows, false, true},
                      LetterCaseLoadCase{"ThreeRowsByProducer", ThreeRows, true, true},
                      LetterCaseLoadCase{"ManyRowsOneConsumer", ManyRows, false, true},
                      LetterCaseLoadCase{"ManyRowsAllConsumers", ManyRows, false, false},
                      LetterCaseLoadCase{"ManyRowsByProducerAllConsumers", ManyRows, true, false}),
    [](const ::testing::TestParamInfo<LetterCaseLoadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace LetterCaseLoadTestFile
