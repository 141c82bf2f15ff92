// The rows of one value and a column's values with their rows, read while the pod file
// refuses the read that brings a released block back: each call says why (the medium's
// reason) instead of answering with fewer rows, answers in full once the file reads again,
// and a value that no row of the set holds is an answer without a failure.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/DatabaseTestSupport.h"
#include "engine/objects/PodTestSupport.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"

namespace ValueRowsReadFailureTestFile {
namespace {

using Database::DBResultSet;
using Database::DBTable;

constexpr uint32_t kRows = 3000;
enum : uint32_t { kId = 1, kName = 2 };

// Keys 1..kRows in insertion order; the row of key k holds Id k - 1 and Name
// "name " + (k - 1) % 9.
std::shared_ptr<DBTable> MakeTable(Pod& pod) {
    auto table = std::dynamic_pointer_cast<DBTable>(pod.CreateDBTable(
        "T", {Column(kId, DataType::INTEGER, "Id"), Column(kName, DataType::STRING, "Name")},
        Database::TableSizeClasses::Large, nullptr));
    if (!table) return nullptr;
    std::vector<Value> cells;
    cells.reserve(2 * kRows);
    Database::RowBatch batch;
    for (uint32_t i = 0; i < kRows; ++i) {
        cells.push_back(Value::FromInt64(i, DataType::INTEGER));
        cells.push_back(Value::FromText("name " + std::to_string(i % 9), DataType::STRING));
    }
    for (uint32_t i = 0; i < kRows; ++i) {
        batch.Add(kId, &cells[2 * i]);
        batch.Add(kName, &cells[2 * i + 1]);
        batch.EndRow();
    }
    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    std::vector<uint64_t> keys;
    table->InsertRows(batch, &context, &keys);
    return table->RowCount() == kRows ? table : nullptr;
}

std::unique_ptr<DBResultSet> Filtered(DBResultSet& set, uint32_t column, DataType type, CompareOp op,
                                      const std::string& literal) {
    const ColumnId id = (uint64_t{static_cast<uint8_t>(type)} << 32) | column;
    FilterCondition c = FilterCondition::FromColumn(0, static_cast<int32_t>(column), &id, nullptr, 0,
                                                    static_cast<uint8_t>(op), 0);
    c.SetLiteralFromText(literal, FilterCondition::kDefaultDateFormat);
    return set.CreateFromFilter(&c, false);
}

// The sets a read works on, made while every block is in memory: the table's columns
// without rows (a search of the whole table), the rows with Id < 2000, the rows of
// "name 4", and the value "name 3" as the grid hands it out (its place in the column).
struct Sets {
    std::unique_ptr<DBResultSet> table;
    std::unique_ptr<DBResultSet> some;
    std::unique_ptr<DBResultSet> fours;
    std::unique_ptr<Value> nameThree;
};

// What a read answered: rows counted over the values handed back, and why it failed.
struct Answer {
    uint64_t rows = 0;
    bool found = false;
    Platform::Status failure;
};

Answer KeysOf(DBResultSet& set, Value& value, bool onlyThisSet) {
    Answer answer;
    answer.found = set.GetKeysOfValue(kName, &value, onlyThisSet, &answer.failure);
    answer.rows = value.Keys().size();
    return answer;
}

// Every value of the column with the set's rows holding it.
Answer ValuesOf(DBResultSet& set, uint32_t column) {
    Answer answer;
    std::vector<std::unique_ptr<Value>> values;
    set.GetColumnValues(static_cast<int>(column), &values, true, &answer.failure);
    answer.found = !values.empty();
    for (const std::unique_ptr<Value>& v : values) answer.rows += v->Keys().size();
    return answer;
}

struct ReadCase {
    const char* name;
    std::function<Answer(Sets&)> read;
};

const ReadCase kReads[] = {
    // The drill-down into a cell: every row of the table holding the value...
    {"KeysOfValueInTheTable", [](Sets& s) { return KeysOf(*s.some, *s.nameThree, false); }},
    // ... or only the set's.
    {"KeysOfValueInTheSet", [](Sets& s) { return KeysOf(*s.some, *s.nameThree, true); }},
    // The pivot's and the group formulas' values, each with the set's rows.
    {"ValuesWithTheSetsRows", [](Sets& s) { return ValuesOf(*s.some, kName); }},
};

class ValueRowsWorld : public ::testing::Test {
protected:
    void SetUp() override {
        pod = OpenPod(DescribePod(PodStorageKinds::File, dir), &env);
        ASSERT_TRUE(pod);
        table = MakeTable(*pod);
        ASSERT_TRUE(table);
        sets.table = std::make_unique<DBResultSet>(std::vector<uint32_t>{}, table);
        ASSERT_TRUE(sets.table->AddTableColumn(kId) && sets.table->AddTableColumn(kName));
        sets.some = Filtered(*sets.table, kId, DataType::INTEGER, CompareOp::LessThan, "2000");
        sets.fours = Filtered(*sets.table, kName, DataType::STRING, CompareOp::Equals, "name 4");
        std::unique_ptr<DBResultSet> threes =
            Filtered(*sets.table, kName, DataType::STRING, CompareOp::Equals, "name 3");
        ASSERT_EQ(sets.some->RowCount(), 2000u);
        ASSERT_EQ(sets.fours->RowCount(), kRows / 9);
        ASSERT_EQ(threes->RowCount(), kRows / 9);
        sets.nameThree = threes->GetValueAt(kName, 0);
        ASSERT_TRUE(sets.nameThree);
    }
    // Written out, then released: blocks used since the last pass stay for one more.
    uint32_t ReleaseBlocks() {
        uint32_t released = 0, more = 0;
        table->FlushAndRelease(false, &released);
        table->FlushAndRelease(false, &more);
        return released + more;
    }

    TempFolder dir;
    FaultEnv env;  // outlives the pod
    std::unique_ptr<Pod> pod;
    std::shared_ptr<DBTable> table;
    Sets sets;
};

class ValueRowsReadFailure : public ValueRowsWorld, public ::testing::WithParamInterface<ReadCase> {};

}  // namespace

TEST_P(ValueRowsReadFailure, SaysWhyRatherThanAnswerFewerRows) {
    const ReadCase& c = GetParam();
    const Answer whole = c.read(sets);
    ASSERT_TRUE(whole.failure.IsOk()) << whole.failure.Message();
    ASSERT_TRUE(whole.found);
    ASSERT_GT(whole.rows, 1u);
    ASSERT_GT(ReleaseBlocks(), 0u) << "no block left memory: the case misses its point";

    for (const bool everyLaterRead : {false, true}) {
        SCOPED_TRACE(everyLaterRead ? "every read failing" : "one read failing");
        const long readsBefore = env.reads.load();
        env.failLaterReads = everyLaterRead;
        env.failReadAt = readsBefore + 1;
        const Answer failed = c.read(sets);
        EXPECT_GT(env.reads.load(), readsBefore) << "nothing was read back: the case misses its point";
        env.failReadAt = 0;
        env.failLaterReads = false;
        EXPECT_EQ(failed.failure.Kind(), Platform::ErrorKind::IOError)
            << "answered " << failed.rows << " of " << whole.rows << " rows without a failure";
        EXPECT_NE(failed.failure.Message().find("Cannot read"), std::string::npos) << failed.failure.Message();
        EXPECT_FALSE(failed.found);
        EXPECT_EQ(failed.rows, 0u);

        const Answer again = c.read(sets);
        EXPECT_TRUE(again.failure.IsOk()) << again.failure.Message();
        EXPECT_TRUE(again.found);
        EXPECT_EQ(again.rows, whole.rows);
        ReleaseBlocks();
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, ValueRowsReadFailure, ::testing::ValuesIn(kReads),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// No row of the set holding the value, or a set without rows, is an answer: no rows and no
// failure, with the blocks read back from the file as with them in memory.
TEST_F(ValueRowsWorld, NoRowHoldingTheValueIsNoFailure) {
    std::unique_ptr<DBResultSet> none = Filtered(*sets.table, kId, DataType::INTEGER, CompareOp::LessThan, "0");
    ASSERT_TRUE(none->ReadFailure().IsOk());
    ASSERT_EQ(none->RowCount(), 0u);
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "blocks read back" : "blocks in memory");
        if (released) {
            ASSERT_GT(ReleaseBlocks(), 0u);
        }
        const Answer elsewhere = KeysOf(*sets.fours, *sets.nameThree, true);
        EXPECT_TRUE(elsewhere.failure.IsOk()) << elsewhere.failure.Message();
        EXPECT_EQ(elsewhere.rows, 0u);
        const Answer noRows = KeysOf(*none, *sets.nameThree, true);
        EXPECT_TRUE(noRows.failure.IsOk()) << noRows.failure.Message();
        EXPECT_FALSE(noRows.found);
        EXPECT_EQ(noRows.rows, 0u);
        const Answer noValues = ValuesOf(*none, kName);
        EXPECT_TRUE(noValues.failure.IsOk()) << noValues.failure.Message();
        EXPECT_FALSE(noValues.found);
    }
}

// A join whose join values do not read fails and leaves the left set as it was; once the
// file reads again the same join fills the new column for every row of "name 4".
TEST_F(ValueRowsWorld, AJoinOverValuesThatDidNotReadFails) {
    const std::vector<DBResultSet::JoinPair> byName{{1, 1}};
    ASSERT_GT(ReleaseBlocks(), 0u);
    env.failLaterReads = true;
    env.failReadAt = env.reads.load() + 1;
    std::vector<std::unique_ptr<Value>> unmatchedHere, unmatchedThere;
    EXPECT_FALSE(sets.fours->Join(sets.some.get(), byName, &unmatchedHere, &unmatchedThere));
    env.failReadAt = 0;
    env.failLaterReads = false;
    EXPECT_EQ(sets.fours->ColumnCount(), 2u);

    unmatchedHere.clear();
    unmatchedThere.clear();
    ASSERT_TRUE(sets.fours->Join(sets.some.get(), byName, &unmatchedHere, &unmatchedThere));
    ASSERT_EQ(sets.fours->ColumnCount(), 3u);
    EXPECT_TRUE(unmatchedHere.empty());
}

}  // namespace ValueRowsReadFailureTestFile
