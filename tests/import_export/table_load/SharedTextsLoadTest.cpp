// Consumers that read raw records make one value per distinct text of a column and batch,
// and point every equal cell at it. The table they leave must be the one a load of a value
// per cell leaves (the producer reading every record): same rows, counts, cut texts and
// refusals, and a pod that passes its own check; however many consumers run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoadHarness.h"
#include "engine/database/RowInsertContext.h"
#include "engine/values/IntegrityReport.h"

namespace SharedTextsLoadTestFile {
namespace {

// Several batches of raw input, and more rows than one worker's share of a batch insert.
constexpr int kRecords = 20000;

struct SharedCase {
    const char* name;
    std::vector<ColumnSpec> columns;
    const char* header;
    std::string (*record)(int i);  // record i (1-based), without its line end
    int32_t conflict;
};

struct Loaded {
    std::vector<std::string> rows;
    int32_t added = 0;
    uint64_t stored = 0;
    uint32_t rejected = 0;
    uint32_t cut = 0;
    bool podSound = false;
};

Loaded Load(const SharedCase& c, bool byProducer, bool singleWorker) {
    LoadHarness h;
    auto table = h.MakeTable("T", c.columns);
    Loaded r;
    if (!table) return r;
    std::string csv = std::string(c.header) + "\n";
    for (int i = 1; i <= kRecords; ++i) csv += c.record(i) + "\n";
    TableImportOptions options;
    if (byProducer) LoadHarness::ReadByProducer(&options);
    options.conflictPolicy = c.conflict;
    LoadOutcome out = h.RunLoad(table, options, h.WriteFile("in.csv", csv), singleWorker);
    r.rows = LoadHarness::SortedRows(*table);
    r.added = out.rowsAdded;
    if (out.stats) {
        r.stored = out.stats->valuesStored.load();
        r.rejected = out.stats->rowsRejected.load();
        r.cut = out.stats->textsCut.load();
    }
    table.reset();
    IntegrityReport report;
    r.podSound = h.pod->CheckIntegrity(&report);
    return r;
}

class SharedTexts : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedTexts, TableAsWithAValuePerCell) {
    const SharedCase& c = GetParam();
    const Loaded expected = Load(c, true, true);
    ASSERT_TRUE(expected.podSound);
    ASSERT_GT(expected.added, 0);
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single ? "one consumer" : "all consumers");
        const Loaded got = Load(c, false, single);
        EXPECT_TRUE(got.podSound);
        EXPECT_EQ(got.added, expected.added);
        EXPECT_EQ(got.stored, expected.stored);
        EXPECT_EQ(got.rejected, expected.rejected);
        EXPECT_EQ(got.cut, expected.cut);
        EXPECT_EQ(got.rows, expected.rows);
    }
}

std::string N(int i) { return std::to_string(i); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedTexts,
    ::testing::Values(
        // Few texts, a mostly distinct one (shared no more after the first batch), a number.
        SharedCase{"FewAndManyTexts",
                   {{"status", DataType::STRING}, {"site", DataType::STRING}, {"code", DataType::STRING},
                    {"count", DataType::INTEGER}},
                   "status,site,code,count",
                   [](int i) { return "s" + N(i % 3) + ",\"site " + N(i % 97) + ", annex\",c" + N(i) + "," + N(i % 5); },
                   InsertConflict::Reject},
        // A header naming a column twice: every row holds two cells of it and is added alone.
        SharedCase{"ColumnNamedTwice",
                   {{"name", DataType::STRING}, {"city", DataType::STRING}},
                   "name,city,name",
                   [](int i) { return "n" + N(i % 7) + ",c" + N(i % 11) + ",m" + N(i % 5); },
                   InsertConflict::Reject},
        // Repeated key values are refused; the other columns' shared values stay whole.
        SharedCase{"PrimaryKeyRefusesRepeats",
                   {{"id", DataType::STRING, true}, {"kind", DataType::STRING}},
                   "id,kind",
                   [](int i) { return "k" + N(i % 15000) + ",t" + N(i % 4); },
                   InsertConflict::Reject},
        // A key with a conflict option sends every row alone: nothing is shared.
        SharedCase{"PrimaryKeyFillsBlanks",
                   {{"id", DataType::STRING, true}, {"kind", DataType::STRING}},
                   "id,kind",
                   [](int i) { return "k" + N(i % 15000) + ",t" + N(i % 4); },
                   InsertConflict::FillBlanks},
        // Texts of 4,000 bytes are cut when stored (never shared); of 3,999, kept whole.
        SharedCase{"LongTexts",
                   {{"long", DataType::STRING}, {"longest", DataType::STRING}},
                   "long,longest",
                   [](int i) {
                       if (i % 50 != 0) return "a" + N(i % 3) + ",b" + N(i % 3);
                       return std::string(3998, 'a') + char('a' + i % 3) + "," + std::string(3999, 'b') +
                              char('a' + i % 3);
                   },
                   InsertConflict::Reject}),
    [](const ::testing::TestParamInfo<SharedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace SharedTextsLoadTestFile
