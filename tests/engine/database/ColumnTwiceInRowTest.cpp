// A row whose cells name one column again after cells of other columns: the column is one
// column of that row, whether the row is inserted alone or in a batch among other rows.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/DBTable.h"
#include "engine/database/DatabaseTestSupport.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/TagColumn.h"
#include "support/CaseName.h"

namespace ColumnTwiceInRowTestFile {
namespace {

using Database::DBTable;
using Database::InsertCellPair;
using Database::RowBatch;

namespace {

// Columns: 1 Id INTEGER (the primary key where the case says so), 2 Name STRING,
// 3 Born DATETIME, 4 Count INTEGER.
struct Cell {
    int32_t column;
    int64_t number;      // columns 1, 3 and 4
    const char* text;    // column 2
};

Value MakeValue(const Cell& c) {
    if (c.column == 2) return Value::FromText(c.text, DataType::STRING);
    return Value::FromInt64(c.number, c.column == 3 ? DataType::DATETIME : DataType::INTEGER);
}

struct TwiceCase {
    const char* name;
    bool primaryKey;
    std::vector<Cell> cells;  // the row under test (its Id cell is 1000)
    int32_t column;           // the column named twice
    std::vector<std::string> values;  // what the row holds in it, sorted
    bool multi;               // the column is marked multi-valued
    bool ok;                  // the insert's answer
    uint32_t rejected;        // cells of the column recorded as refused
};

class ColumnTwiceInRow : public ::testing::TestWithParam<std::tuple<TwiceCase, bool>> {
protected:
    void SetUp() override {
        pod = OpenPod(DescribePod(PodStorageKinds::Memory, dir, 100000));
        ASSERT_TRUE(pod);
    }
    TempFolder dir;
    std::unique_ptr<Pod> pod;
};

TEST_P(ColumnTwiceInRow, StoresEachValueOnceAndMarksTheColumn) {
    const TwiceCase& c = std::get<0>(GetParam());
    const bool batched = std::get<1>(GetParam());
    const uint8_t key = c.primaryKey ? ColumnConstraints::PrimaryKey : 0;
    auto table = std::dynamic_pointer_cast<DBTable>(pod->CreateDBTable(
        "T",
        {Column(1, DataType::INTEGER, "Id", key), Column(2, DataType::STRING, "Name"),
         Column(3, DataType::DATETIME, "Born"), Column(4, DataType::INTEGER, "Count")},
        Database::TableSizeClasses::Tiny, nullptr));
    ASSERT_TRUE(table);
    table->LoadColumns({});
    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    for (uint32_t n : table->ColumnOrder())
        context.stats->AddColumn(static_cast<int32_t>(n), table->GetColumnName(n), table->GetColumnTypeName(n));

    // Plain rows around the one under test, so a batch takes them in bulk beside it.
    constexpr int kOthers = 2500;
    std::vector<std::vector<Value>> rows;
    for (int i = 1; i <= kOthers; ++i) {
        rows.push_back({Value::FromInt64(i, DataType::INTEGER), Value::FromText("n" + std::to_string(i % 7), DataType::STRING),
                        Value::FromInt64(i * 1000, DataType::DATETIME), Value::FromInt64(i % 5, DataType::INTEGER)});
        if (i == kOthers / 2) {
            std::vector<Value> row{Value::FromInt64(1000000, DataType::INTEGER)};
            for (const Cell& cell : c.cells) row.push_back(MakeValue(cell));
            rows.push_back(std::move(row));
        }
    }
    const size_t testRow = kOthers / 2;
    auto columnOf = [&](size_t r, size_t i) {
        return i == 0 ? 1 : r == testRow ? c.cells[i - 1].column : static_cast<int32_t>(i + 1);
    };
    std::vector<uint64_t> keys(rows.size(), 0);
    bool ok = false;
    if (batched) {
        RowBatch batch;
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t i = 0; i < rows[r].size(); ++i) batch.Add(columnOf(r, i), &rows[r][i]);
            batch.EndRow();
        }
        // The other rows all go in: the answer counts the row under test only when it is true.
        ok = table->InsertRows(batch, &context, &keys) == rows.size();
    } else {
        for (size_t r = 0; r < rows.size(); ++r) {
            std::vector<InsertCellPair> cells;
            for (size_t i = 0; i < rows[r].size(); ++i) cells.emplace_back(columnOf(r, i), &rows[r][i]);
            const bool answer = table->InsertRow(&keys[r], cells, &context, nullptr);
            if (r == testRow) ok = answer;
            else EXPECT_TRUE(answer) << r;
        }
    }
    EXPECT_EQ(ok, c.ok);
    ASSERT_NE(keys[testRow], 0u);
    TagColumn* column = table->FindColumn(static_cast<uint32_t>(c.column));
    ASSERT_TRUE(column);
    std::vector<std::unique_ptr<Value>> values;
    column->GetValuesOfKey(keys[testRow], values);
    std::vector<std::string> texts;
    for (const auto& v : values) texts.push_back(v->ToText(nullptr));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, c.values);
    EXPECT_EQ(column->CountValuesOfKey(keys[testRow]), c.values.size());
    EXPECT_EQ(column->IsMultiValued(), c.multi);
    uint32_t rejected = 0;
    for (const auto& entry : context.stats->columns)
        if (entry->columnNumber == c.column) rejected = entry->rejectedCount;
    EXPECT_EQ(rejected, c.rejected);
    // Every other row keeps its one value in the column.
    for (size_t r : {size_t{0}, testRow - 1, testRow + 1, rows.size() - 1}) {
        std::vector<std::unique_ptr<Value>> others;
        column->GetValuesOfKey(keys[r], others);
        EXPECT_EQ(others.size(), 1u) << r;
    }
    IntegrityReport report;
    EXPECT_TRUE(table->CheckIntegrity(&report)) << report.Text();
}

const TwiceCase kCases[] = {
    {"text after other columns", true, {{2, 0, "a"}, {3, 5000, ""}, {4, 1, ""}, {2, 0, "b"}}, 2, {"a", "b"}, true, true, 0},
    {"date-time after other columns",
     true,
     {{2, 0, "x"}, {3, 10000, ""}, {4, 1, ""}, {3, 7, ""}},
     3,
     {"1970-01-01T00:00:00", "1970-01-01T00:00:10"},
     true,
     true,
     0},
    {"integer after other columns", true, {{4, 1, ""}, {2, 0, "x"}, {4, 2, ""}}, 4, {"1", "2"}, true, true, 0},
    {"equal text after other columns", true, {{2, 0, "a"}, {4, 1, ""}, {2, 0, "a"}}, 2, {"a"}, false, false, 1},
    {"equal date-time after other columns", true, {{3, 7, ""}, {2, 0, "x"}, {3, 7, ""}}, 3, {"1970-01-01T00:00:00"}, false,
     false, 1},
    {"text side by side", true, {{2, 0, "a"}, {2, 0, "b"}, {4, 1, ""}}, 2, {"a", "b"}, true, true, 0},
    {"text after other columns, no primary key", false, {{2, 0, "a"}, {4, 1, ""}, {2, 0, "b"}}, 2, {"a", "b"}, true, true, 0},
    {"equal integer after other columns, no primary key", false, {{4, 3, ""}, {2, 0, "x"}, {4, 3, ""}}, 4, {"3"}, false,
     false, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, ColumnTwiceInRow, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                             return CaseName(std::string(std::get<0>(info.param).name) +
                                             (std::get<1>(info.param) ? " batch" : " row"));
                         });

}  // namespace

}  // namespace
}  // namespace ColumnTwiceInRowTestFile
