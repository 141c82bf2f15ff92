// Rows inserted into a table of a reopened pod before its columns are loaded, or whose
// every cell the columns refuse: a row that stores no cell takes no key and is no row, on
// either insert path; a row that stores some cells keeps them and its key. Both hold after
// a flush and another reopen.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/DBTable.h"
#include "engine/database/FilledTable.h"
#include "engine/database/RowBatch.h"
#include "engine/database/RowInsertContext.h"
#include "engine/database/TableInsertStats.h"
#include "support/CaseName.h"

namespace InsertIntoReopenedTableTestFile {
namespace {

using Database::DBTable;
using Database::InsertCellPair;

// The filled table holds keys 1 to 10, so the new rows that are kept are expected at 11 to 15.
constexpr uint64_t kRows = 10;
constexpr int kNewRows = 5;
constexpr int32_t kMissingColumn = 9;  // a column the table does not have

// Batch hands all rows to one InsertRows call; OneByOne calls InsertRow for each row.
enum class Path { Batch, OneByOne };
enum class Cells { Good, WrongType };

struct Case {
    const char* name;
    Path path;
    std::vector<uint32_t> loaded;  // loaded before the insert (all of them: {1, 2, 3})
    Cells cells;
    // What each new row keeps: its Id and Word cells, or nothing (then it is no row).
    bool idKept;
    bool wordKept;
};

// GoogleTest finds this by argument lookup and prints the name of a failing case instead of the
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A column that is not loaded refuses its cell just as a loaded one refuses a wrong type. With
// only column 1 loaded, a row therefore keeps its Id and loses its Word.
const Case kCases[] = {
    {"BatchNoColumnLoaded", Path::Batch, {}, Cells::Good, false, false},
    {"OneByOneNoColumnLoaded", Path::OneByOne, {}, Cells::Good, false, false},
    {"BatchOnlyIdLoaded", Path::Batch, {1}, Cells::Good, true, false},
    {"OneByOneOnlyIdLoaded", Path::OneByOne, {1}, Cells::Good, true, false},
    {"BatchEveryCellOfTheWrongType", Path::Batch, {1, 2, 3}, Cells::WrongType, false, false},
    {"OneByOneEveryCellOfTheWrongType", Path::OneByOne, {1, 2, 3}, Cells::WrongType, false, false},
    {"BatchEveryColumnLoaded", Path::Batch, {1, 2, 3}, Cells::Good, true, true},
};

// New row i (0-based): Id 100 + i, Word "new i", and a cell of a column the table lacks.
// WrongType gives Id and Word each other's types.
struct NewRows {
    explicit NewRows(Cells kind) {
        for (int i = 0; i < kNewRows; ++i) {
            const std::string word = "new " + std::to_string(i);
            if (kind == Cells::Good) {
                values.push_back(std::make_unique<Value>(Value::FromInt64(100 + i, DataType::INTEGER)));
                values.push_back(std::make_unique<Value>(Value::FromText(word, DataType::STRING)));
            } else {
                values.push_back(std::make_unique<Value>(Value::FromText(word, DataType::STRING)));
                values.push_back(std::make_unique<Value>(Value::FromInt64(100 + i, DataType::INTEGER)));
            }
            values.push_back(std::make_unique<Value>(Value::FromText("elsewhere", DataType::STRING)));
            // The three values just pushed are the last of the vector: Id at size - 3, Word at
            // size - 2, and the cell for the missing column at the back.
            rows.push_back({{1, values[values.size() - 3].get()},
                            {2, values[values.size() - 2].get()},
                            {kMissingColumn, values.back().get()}});
        }
    }
    // Owns the values that rows points to. Each sits in its own allocation, so the pointers stay
    // good while the vector grows, but this object has to outlive the inserts that use rows.
    std::vector<std::unique_ptr<Value>> values;
    std::vector<std::vector<InsertCellPair>> rows;
};

std::unique_ptr<TableInsertStats> StatsFor(const DBTable& table) {
    auto stats = std::make_unique<TableInsertStats>();
    for (uint32_t n : table.ColumnOrder())
        stats->AddColumn(static_cast<int32_t>(n), table.GetColumnName(n), table.GetColumnTypeName(n));
    // The table does not list this column itself, so it is registered by hand; the test later
    // looks up its count of refused cells.
    stats->AddColumn(kMissingColumn, "Missing", "STRING");
    return stats;
}

class InsertIntoReopenedTable : public StoredPodTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        StoredPodTest::SetUp();
        id = MakeFilledTable(*pod, "Reopened", kRows);
        ASSERT_NE(id, 0u);
    }

    // The rows of the reopened table, every column loaded, each as "key: id|word".
    std::vector<std::string> RowsAfterReopen() {
        // Reopening first means the rows are read from what the pod stored, not from a table still
        // held in memory.
        Reopen();
        std::shared_ptr<DBTable> table = OpenTable(*pod, id);
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. The null
        // check below does the stopping instead.
        EXPECT_TRUE(table && table->LoadColumns({}));
        if (!table) return {};
        std::vector<uint64_t> keys;
        table->GetRowKeys(keys);
        // Sorted by number, so that the lines of two readings can be compared one by one.
        std::sort(keys.begin(), keys.end());
        std::vector<std::string> out;
        for (uint64_t key : keys) {
            std::string line = std::to_string(key) + ":";
            for (uint32_t c : {1u, 2u}) {
                std::unique_ptr<Value> v = table->GetRowValue(c, key);
                // A cell without a value prints as nothing: row 11 with Id 100 and no Word becomes
                // "11:100|".
                line += (c == 2 ? "|" : "") + (v ? v->ToText(nullptr) : std::string());
            }
            out.push_back(line);
        }
        IntegrityReport report;
        EXPECT_TRUE(table->CheckIntegrity(&report)) << report.Text();
        return out;
    }

    // Outlives each reopening of the pod, and is what the table is opened by again.
    VorletID id = 0;
};

TEST_P(InsertIntoReopenedTable, ARowThatStoresNoCellIsNoRow) {
    const Case& c = GetParam();
    // One stored cell is enough to make a row; it need not keep all of them.
    const bool kept = c.idKept || c.wordKept;
    // The rows before the insert, read back from the pod. The kept new rows are appended to this
    // list further down.
    std::vector<std::string> expected = RowsAfterReopen();
    ASSERT_EQ(expected.size(), kRows);
    // The reading above loaded every column, so the pod is reopened to start again from a table
    // with none loaded.
    Reopen();
    {
        // The table, the context and the values live only in this block, so the test holds none of
        // them when the pod is reopened for the last check.
        std::shared_ptr<DBTable> table = OpenTable(*pod, id);
        ASSERT_TRUE(table);
        ASSERT_EQ(table->LoadedColumnCount(), 0u) << "a reopened table loads its columns when asked";
        // An empty list must not be passed on: LoadColumns({}) loads every column, which would
        // turn the cases with no column loaded into their opposite.
        if (!c.loaded.empty()) {
            ASSERT_TRUE(table->LoadColumns(c.loaded));
        }
        RowInsertContext context;
        context.stats = StatsFor(*table);
        NewRows made(c.cells);

        std::vector<uint64_t> keys;
        uint32_t answered = 0;
        if (c.path == Path::Batch) {
            Database::RowBatch batch;
            for (const auto& row : made.rows) {
                for (const InsertCellPair& cell : row) batch.Add(cell.first, cell.second);
                // Closes the row; the cells added after it belong to the next one.
                batch.EndRow();
            }
            // Fills keys with one entry per row of the batch, in the order of the rows, and 0 for
            // a row that took no key.
            answered = table->InsertRows(batch, &context, &keys);
        } else {
            for (const auto& row : made.rows) {
                // Starts at 0, the value the checks below read as "no key".
                uint64_t key = 0;
                answered += table->InsertRow(&key, row, &context, nullptr) ? 1 : 0;
                keys.push_back(key);
            }
        }
        // The cell for the missing column is refused in each row, so neither path reports a full
        // success, even where the row is stored. A false or a 0 therefore does not mean that
        // nothing was kept.
        EXPECT_EQ(answered, 0u) << "every row has a refused cell";
        ASSERT_EQ(keys.size(), size_t(kNewRows));
        for (int i = 0; i < kNewRows; ++i) {
            EXPECT_EQ(keys[i] != 0, kept) << "row " << i << " key " << keys[i];
            if (kept) {
                // New keys go on after the highest one: row 0 gets 11 and row 4 gets 15, so a
                // refused cell leaves no gap.
                EXPECT_EQ(keys[i], kRows + 1 + i);
            }
        }
        EXPECT_EQ(table->RowCount(), kRows + (kept ? kNewRows : 0));
        // A row stored in part counts as added and not as rejected; its refused cells show up only
        // in the counts per column.
        EXPECT_EQ(context.stats->rowsAdded.load(), kept ? uint32_t(kNewRows) : 0u);
        EXPECT_EQ(context.stats->rowsRejected.load(), kept ? 0u : uint32_t(kNewRows));
        const SaveTargetColumn* missing = context.stats->FindColumn(kMissingColumn);
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->rejectedCount, uint32_t(kNewRows)) << "a cell of a column the table lacks is refused";
        for (uint32_t column : {1u, 2u}) {
            const bool stored = column == 1 ? c.idKept : c.wordKept;
            // With only column 1 loaded, Id has no refused cell and Word has five, one for each
            // new row.
            EXPECT_EQ(context.stats->FindColumn(static_cast<int32_t>(column))->rejectedCount,
                      stored ? 0u : uint32_t(kNewRows))
                << "column " << column;
        }
        table->Flush(false);
    }
    if (kept) {
        for (int i = 0; i < kNewRows; ++i) {
            // Row 0 gives "11:100|" if only its Id was kept and "11:100|new 0" if both were. The
            // new keys are above the old ones, so appending keeps the list in key order.
            expected.push_back(std::to_string(kRows + 1 + i) + ":" + (c.idKept ? std::to_string(100 + i) : "") +
                               "|" + (c.wordKept ? "new " + std::to_string(i) : ""));
        }
    }
    // If no row was kept, this is the unchanged list from the start: the refused rows left no
    // trace in the pod either.
    EXPECT_EQ(RowsAfterReopen(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, InsertIntoReopenedTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return CaseName(info.param.name); });

}  // namespace
}  // namespace InsertIntoReopenedTableTestFile
