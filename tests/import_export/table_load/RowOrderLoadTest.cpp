// Several consumers insert the units of one file side by side, in whatever order they end;
// the table must still hold the file's rows in file order: row keys rising with the lines,
// listed (and so exported) in that order, with a reject table, a conflict option and a
// cancel too.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LoadHarness.h"
#include "engine/database/ExportFileWriter.h"
#include "engine/database/ExportOptions.h"
#include "engine/database/ExportRun.h"
#include "engine/database/RowInsertContext.h"

namespace RowOrderLoadTestFile {
namespace {

// Many units of records, over a queue short enough that more consumers start.
constexpr int kRecords = 24000;
// Rows whose id is a multiple of this are in the table before the load.
constexpr int kHeldEvery = 7;

std::string Record(int i) { return std::to_string(i) + ",row " + std::to_string(i) + ",x" + std::to_string(i % 89); }

std::string File(int records) {
    std::string csv = "id,name,extra\n";
    for (int i = 1; i <= records; ++i) csv += Record(i) + "\n";
    return csv;
}

// The rows as the table lists them (not sorted), each as its cells joined by '|'; false in
// *ascending when the listed keys do not rise.
std::vector<std::string> ListedRows(Database::DBTable& table, bool* ascending, std::vector<uint64_t>* listed = nullptr) {
    std::vector<uint64_t> keys;
    table.GetRowKeys(keys);
    if (listed) *listed = keys;
    *ascending = std::is_sorted(keys.begin(), keys.end());
    return LoadHarness::RowsOfKeys(table, keys);
}

std::string Row(int i, const std::string& name) {
    return std::to_string(i) + "|" + name + "|x" + std::to_string(i % 89);
}

struct OrderCase {
    const char* name;
    bool primaryKey;
    bool held;  // rows of every kHeldEvery-th id loaded first, named "held i", without extra
    bool rejectTable;
    int32_t conflict;
};

class RowOrder : public ::testing::TestWithParam<OrderCase> {
    SmallLoadUnits smallUnits_;
};

TEST_P(RowOrder, RowsKeepTheFilesOrder) {
    const OrderCase& c = GetParam();
    LoadHarness h;
    auto table = h.MakeTable("T", {{"id", DataType::INTEGER, c.primaryKey},
                                   {"name", DataType::STRING},
                                   {"extra", DataType::STRING}});
    ASSERT_TRUE(table);
    std::vector<std::string> expected;
    int held = 0;
    if (c.held) {
        std::string first = "id,name\n";
        for (int i = kHeldEvery; i <= kRecords; i += kHeldEvery, ++held) {
            first += std::to_string(i) + ",held " + std::to_string(i) + "\n";
            // Fill blanks gives the held row the file's extra.
            expected.push_back(c.conflict == InsertConflict::FillBlanks
                                   ? Row(i, "held " + std::to_string(i))
                                   : std::to_string(i) + "|held " + std::to_string(i) + "|");
        }
        ASSERT_EQ(h.RunLoad(table, TableImportOptions(), h.WriteFile("held.csv", first)).rowsAdded, held);
    }
    for (int i = 1; i <= kRecords; ++i) {
        if (c.held && i % kHeldEvery == 0) continue;
        expected.push_back(Row(i, "row " + std::to_string(i)));
    }
    const std::string csv = File(kRecords);
    TableImportOptions options;
    options.conflictPolicy = c.conflict;
    if (c.rejectTable) options.rejectTable = "T rejects";
    LoadOutcome out = h.RunLoad(table, options, h.WriteFile("in.csv", csv), false);
    EXPECT_GT(out.consumers, 1);
    const int taken = c.held ? kRecords - held : kRecords;
    EXPECT_EQ(out.rowsAdded, taken);
    EXPECT_EQ(table->RowCount(), static_cast<uint64_t>(held + taken));
    bool ascending = false;
    std::vector<uint64_t> keys;
    const std::vector<std::string> rows = ListedRows(*table, &ascending, &keys);
    EXPECT_TRUE(ascending);
    if (!c.held) {
        // Numbered 1 to n as one consumer numbers them: no key is passed over.
        ASSERT_EQ(keys.size(), static_cast<size_t>(kRecords));
        EXPECT_EQ(keys.front(), 1u);
        EXPECT_EQ(keys.back(), static_cast<uint64_t>(kRecords));
    }
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], expected[i]) << "row " << i;
    if (c.rejectTable) {
        ASSERT_EQ(out.addedToDatabase.size(), 1u);
        auto rejects = std::dynamic_pointer_cast<Database::DBTable>(h.pod->GetDBTable(out.addedToDatabase[0], false));
        ASSERT_TRUE(rejects);
        EXPECT_EQ(rejects->RowCount(), static_cast<uint64_t>(held));
    }
    if (!c.held) {
        // The export gives the file back byte for byte.
        ExportOptions exportOptions;
        exportOptions.FileTypeCode = 2;
        exportOptions.header = "id,name,extra\n";
        exportOptions.footer = "\n";
        const std::string exported = h.folder.File("out.csv");
        Database::ExportProgress progress;
        Platform::Status failure;
        table->SaveToFile(exported, &exportOptions, Database::ExportFileMode::CreateNew, &progress, &failure);
        EXPECT_TRUE(failure.IsOk()) << failure.Message();
        EXPECT_TRUE(LoadHarness::ReadFile(exported) == csv);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RowOrder,
                         ::testing::Values(OrderCase{"NoPrimaryKey", false, false, false, InsertConflict::Reject},
                                           OrderCase{"RejectTable", true, true, true, InsertConflict::Reject},
                                           OrderCase{"FillBlanks", true, true, false, InsertConflict::FillBlanks}),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// A cancel midway: the consumers finish the units they hold, every one taken before those
// dropped, so the rows kept are the file's first rows, in order.
TEST(RowOrderCancel, KeptRowsAreTheFilesFirst) {
    // A second consumer starts before any row is stored, so before the cancel.
    SmallLoadUnits smallUnits;
    LoadHarness h;
    auto table = h.MakeTable("T", {{"id", DataType::INTEGER}, {"name", DataType::STRING}, {"extra", DataType::STRING}});
    ASSERT_TRUE(table);
    const int records = 500000;
    int polls = 0;
    LoadOutcome out = h.RunLoad(table, TableImportOptions(), h.WriteFile("in.csv", File(records)), false,
                                [&](LoadDBTableThread* thread) {
                                    // Once several consumers have inserted.
                                    if (table->RowCount() >= records / 10 && ++polls == 1) thread->RequestStop();
                                });
    EXPECT_GT(out.consumers, 1);
    EXPECT_GE(out.rowsAdded, records / 10);
    EXPECT_LT(out.rowsAdded, records);
    EXPECT_EQ(table->RowCount(), static_cast<uint64_t>(out.rowsAdded));
    bool ascending = false;
    const std::vector<std::string> rows = ListedRows(*table, &ascending);
    EXPECT_TRUE(ascending);
    ASSERT_EQ(rows.size(), static_cast<size_t>(out.rowsAdded));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int id = static_cast<int>(i) + 1;
        ASSERT_EQ(rows[i], Row(id, "row " + std::to_string(id))) << "row " << i;
    }
}

}  // namespace
}  // namespace RowOrderLoadTestFile
