// Texts that differ only in letter case, through the table's inserts and queries: every row
// reads back the spelling it was given; a primary-key column refuses a value it holds in
// another letter case as a conflict, never linking the row to the held one; a
// query under each text operator finds the rows whose own text the operand meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/DatabaseTestSupport.h"
#include "engine/database/RowBatch.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/IntegrityReport.h"

namespace DBTableLetterCaseTestFile {
namespace {

using Database::DBTable;

namespace {

constexpr uint32_t kCode = 1, kCity = 2, kLabel = 3;

// Rows of texts by column number; "" leaves the cell out.
using TextRow = std::vector<std::pair<int32_t, std::string>>;

class LetterCaseTable : public ::testing::Test {
protected:
    void SetUp() override {
        pod = OpenPod(DescribePod(PodStorageKinds::Memory, dir, 100000));
        ASSERT_TRUE(pod);
    }
    std::shared_ptr<DBTable> Make(const std::vector<ColumnRecord>& columns) {
        auto table = std::dynamic_pointer_cast<DBTable>(
            pod->CreateDBTable("Places" + std::to_string(++made_), columns, Database::TableSizeClasses::Tiny, nullptr));
        if (table) table->LoadColumns({});
        return table;
    }
    // Code (primary key), City, Label.
    std::shared_ptr<DBTable> Keyed() {
        return Make({Column(kCode, DataType::STRING, "Code", ColumnConstraints::PrimaryKey),
                     Column(kCity, DataType::STRING, "City"), Column(kLabel, DataType::STRING, "Label")});
    }
    std::unique_ptr<TableInsertStats> StatsFor(const DBTable& table) {
        auto stats = std::make_unique<TableInsertStats>();
        for (uint32_t n : table.ColumnOrder())
            stats->AddColumn(static_cast<int32_t>(n), table.GetColumnName(n), table.GetColumnTypeName(n));
        return stats;
    }
    // Inserts the rows one at a time or as one batch, under one context.
    void Insert(DBTable& table, const std::vector<TextRow>& rows, bool batch, RowInsertContext* context) {
        std::vector<std::unique_ptr<Value>> owned;
        auto value = [&](const std::string& text) {
            owned.push_back(std::make_unique<Value>(Value::FromText(text, DataType::STRING)));
            return owned.back().get();
        };
        if (batch) {
            Database::RowBatch b;
            for (const TextRow& row : rows) {
                for (const auto& [column, text] : row)
                    if (!text.empty()) b.Add(column, value(text));
                b.EndRow();
            }
            std::vector<uint64_t> keys;
            table.InsertRows(b, context, &keys);
            return;
        }
        for (const TextRow& row : rows) {
            std::vector<Database::InsertCellPair> cells;
            for (const auto& [column, text] : row)
                if (!text.empty()) cells.emplace_back(column, value(text));
            uint64_t key = 0;
            table.InsertRow(&key, cells, context, nullptr);
        }
    }
    // Every row as "Code|City|Label", sorted.
    static std::vector<std::string> Rows(DBTable& table) {
        std::vector<uint64_t> keys;
        table.GetRowKeys(keys);
        std::vector<std::string> out;
        for (uint64_t key : keys) {
            std::string row;
            for (uint32_t c : {kCode, kCity, kLabel}) {
                if (c != kCode) row += '|';
                std::unique_ptr<Value> v = table.GetRowValue(c, key);
                if (v && !v->IsNull()) row += v->Text();
            }
            out.push_back(row);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    TempFolder dir;
    std::unique_ptr<Pod> pod;

private:
    int made_ = 0;
};

// One row at a time and in one batch alike: spellings are kept, key conflicts in another
// letter case are refused and counted, nothing is substituted.
TEST_F(LetterCaseTable, KeysRefuseOtherSpellingsAndOtherCellsKeepTheirs) {
    const std::vector<TextRow> rows = {
        {{kCode, "x-1"}, {kCity, "Lafayette"}, {kLabel, "Holiday"}},
        {{kCode, "X-2"}, {kCity, "LaFayette"}, {kLabel, "holiday"}},
        {{kCode, "x-3"}, {kCity, "LAFAYETTE"}, {kLabel, "Workday"}},
        {{kCode, "X-1"}, {kCity, "Paris"}, {kLabel, "Other"}},      // the key is held
        {{kCode, "x-1"}, {kCity, "paris"}, {kLabel, "Another"}},    // the very key is held
        {{kCode, "x-4"}, {kCity, "lafayette"}, {kLabel, "WORKDAY"}},
    };
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch" : "one row at a time");
        std::shared_ptr<DBTable> table = Keyed();
        ASSERT_TRUE(table);
        RowInsertContext context;
        context.stats = StatsFor(*table);
        Insert(*table, rows, batch, &context);
        EXPECT_EQ(Rows(*table), (std::vector<std::string>{"X-2|LaFayette|holiday", "x-1|Lafayette|Holiday",
                                                          "x-3|LAFAYETTE|Workday", "x-4|lafayette|WORKDAY"}));
        EXPECT_EQ(context.stats->rowsAdded.load(), 4u);
        EXPECT_EQ(context.stats->rowsRejected.load(), 2u);
        EXPECT_EQ(context.stats->FindColumn(kCode)->rejectedCount, 2u);
        EXPECT_EQ(context.stats->FindColumn(kLabel)->rejectedCount, 0u);
        EXPECT_EQ(context.stats->FindColumn(kCity)->rejectedCount, 0u);
        // The refused key rows left nothing behind.
        TagColumn* city = table->FindColumn(kCity);
        EXPECT_EQ(city->Values()->ValueCount(), 4u);
        std::vector<uint64_t> keys;
        Value paris = Value::FromText("paris", DataType::STRING, CompareOp::Equals);
        city->FindKeysByCondition(&keys, &paris, false, nullptr);
        EXPECT_TRUE(keys.empty());
        IntegrityReport report;
        EXPECT_TRUE(table->CheckIntegrity(&report)) << report.text;
    }
}

// A batch large enough to add its keys beside the other columns: keys held in another
// letter case, earlier in the batch or before it, refuse their rows and take back their
// other cells.
TEST_F(LetterCaseTable, KeysBesideTheOtherColumnsRefuseOtherSpellings) {
    std::shared_ptr<DBTable> table = Keyed();
    ASSERT_TRUE(table);
    RowInsertContext context;
    context.stats = StatsFor(*table);
    Insert(*table, {{{kCode, "Key-held"}, {kCity, "Before"}}}, false, &context);
    std::vector<TextRow> rows;
    constexpr int kRows = 5000;
    for (int i = 0; i < kRows; ++i)
        rows.push_back({{kCode, "Key-" + std::to_string(i)}, {kCity, "City " + std::to_string(i % 50)}});
    rows[3001][0].second = "KEY-5";
    rows[3001][1].second = "Refused one";
    rows[4002][0].second = "key-HELD";
    rows[4002][1].second = "Refused two";
    Insert(*table, rows, true, &context);
    EXPECT_EQ(table->RowCount(), static_cast<uint64_t>(kRows - 1));
    EXPECT_EQ(context.stats->FindColumn(kCode)->rejectedCount, 2u);
    TagColumn* city = table->FindColumn(kCity);
    for (const char* refused : {"Refused one", "Refused two"}) {
        std::vector<uint64_t> keys;
        Value v = Value::FromText(refused, DataType::STRING, CompareOp::Equals);
        city->FindKeysByCondition(&keys, &v, false, nullptr);
        EXPECT_TRUE(keys.empty()) << refused;
    }
    TagColumn* code = table->FindColumn(kCode);
    std::vector<uint64_t> keys;
    Value five = Value::FromText("key-5", DataType::STRING, CompareOp::Equals);
    code->FindKeysByCondition(&keys, &five, false, nullptr);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(table->GetRowValue(kCity, keys[0])->Text(), "City 5");
    IntegrityReport report;
    EXPECT_TRUE(table->CheckIntegrity(&report)) << report.text;
}

// A query with each text operator over a column of spellings finds the rows whose own text
// the operand meets, as the comparison of that text alone answers; negated conditions too.
TEST_F(LetterCaseTable, QueriesUnderEveryTextOperatorFindTheRightRows) {
    std::shared_ptr<DBTable> table = Make({Column(kCity, DataType::STRING, "City")});
    ASSERT_TRUE(table);
    const std::vector<std::string> spellings{"Lafayette", "LaFayette", "LAFAYETTE", "lafayette",
                                             "Lafayette Hill", "Paris", "PARIS", "New Lafayette"};
    std::vector<TextRow> rows;
    for (int i = 0; i < 240; ++i) rows.push_back({{kCity, spellings[static_cast<size_t>(i * 5 % 8)]}});
    RowInsertContext context;
    Insert(*table, rows, true, &context);
    std::vector<uint64_t> keys;
    table->GetRowKeys(keys);
    ASSERT_EQ(keys.size(), rows.size());
    std::map<uint64_t, std::string> textOf;
    for (uint64_t key : keys) textOf[key] = table->GetRowValue(kCity, key)->Text();

    auto set = std::make_unique<Database::DBResultSet>(std::vector<uint32_t>{}, table);
    set->SetPod(pod.get());
    const ColumnId id = Column(kCity, DataType::STRING, "City").Id();
    const std::vector<CompareOp> ops{CompareOp::Equals,     CompareOp::EqualsCaseSensitive,
                                     CompareOp::NotEquals,  CompareOp::NotEqualsCaseSensitive,
                                     CompareOp::StartsWith, CompareOp::StartsWithCaseSensitive,
                                     CompareOp::Contains,   CompareOp::ContainsCaseSensitive,
                                     CompareOp::EndsWith,   CompareOp::EndsWithCaseSensitive};
    for (CompareOp op : ops) {
        for (const std::string operand : {"lafayette", "LaFayette", "PARIS", "La", "ETTE", "new"}) {
            for (const bool negate : {false, true}) {
                FilterCondition leaf = FilterCondition::FromColumn(0, static_cast<int32_t>(kCity), &id, nullptr, 0,
                                                                   static_cast<uint8_t>(op), negate ? 1 : 0);
                leaf.SetLiteralFromText(operand, FilterCondition::kDefaultDateFormat);
                const std::vector<FilterCondition> conditions{leaf};
                std::vector<uint64_t> got;
                uint16_t cursor = 0;
                set->EvaluateFilterNode(&got, &conditions, &cursor, false);
                std::sort(got.begin(), got.end());
                std::vector<uint64_t> want;
                for (const auto& [key, text] : textOf) {
                    Value model = Value::FromText(operand, DataType::STRING, op);
                    model.SetNegate(negate);
                    if (model.CompareRaw(text.c_str()) == 0) want.push_back(key);
                }
                EXPECT_EQ(got, want) << "operator " << static_cast<int>(op) << " operand " << operand
                                     << (negate ? " negated" : "");
            }
        }
    }
}

}  // namespace

}  // namespace
}  // namespace DBTableLetterCaseTestFile
