// A table flushed after a batch insert into a FILE pod reopens with every row and value and
// a clean check; a pod whose medium asks the file system for holes and starts big
// write-outs early ends with what a pod on a wrapped medium (which reads every probe and
// starts nothing early) ends with; a write failing midway is reported and the next flush
// makes the table whole.
#include <algorithm>
#include <map>
#include <memory>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/database/DBTable.h"
#include "engine/database/DatabaseTestSupport.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/TagColumn.h"
#include "support/CaseData.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"

namespace DBTableFlushTestFile {
namespace {

using Database::DBTable;
using Database::RowBatch;

namespace {

// A cell: column number and text ("" a null value). Column 1 INTEGER, the others STRING.
using Cell = std::pair<int32_t, std::string>;
using Row = std::vector<Cell>;

std::vector<ColumnRecord> Columns() {
    return {Column(1, DataType::INTEGER, "Id"), Column(2, DataType::STRING, "Name"),
            Column(3, DataType::STRING, "Note")};
}

// Row key -> column -> sorted texts, and each column's value and link counts.
using Contents = std::map<std::string, std::vector<std::string>>;

Contents Read(DBTable& table) {
    Contents out;
    std::vector<uint64_t> keys;
    table.GetRowKeys(keys);
    std::sort(keys.begin(), keys.end());
    for (uint64_t key : keys) {
        for (uint32_t column : table.ColumnOrder()) {
            std::vector<std::unique_ptr<Value>> values;
            if (TagColumn* c = table.FindColumn(column)) c->GetValuesOfKey(key, values);
            std::vector<std::string> texts;
            for (const auto& v : values) texts.push_back(v->ToText(nullptr));
            std::sort(texts.begin(), texts.end());
            out["row " + std::to_string(key) + " column " + std::to_string(column)] = texts;
        }
    }
    for (uint32_t column : table.ColumnOrder()) {
        TagColumn* c = table.FindColumn(column);
        if (!c) continue;
        out["column " + std::to_string(column)] = {std::to_string(c->Values()->ValueCount()),
                                                   std::to_string(c->Links()->LinkCount())};
    }
    out["rows"] = {std::to_string(keys.size())};
    return out;
}

struct FlushCase {
    const char* name;
    CaseData<std::vector<Row>> rows;
    long failWrite = 0;  // the flush's nth write fails (0: none)
};

// Many rows, with nulls, repeats and a second value in one column now and then.
std::vector<Row> Mixed(uint32_t n) {
    std::vector<Row> rows;
    for (uint32_t i = 0; i < n; ++i) {
        Row row{{1, std::to_string(i % 50)}, {2, "name " + std::to_string(i % 9)}};
        row.emplace_back(3, i % 7 == 0 ? "" : "note " + std::to_string(i % 13));
        if (i % 101 == 0) row.emplace_back(3, "second " + std::to_string(i));
        rows.push_back(row);
    }
    return rows;
}

// Distinct long texts: each text column's values object writes several MiB in one flush.
std::vector<Row> Wide(uint32_t n) {
    std::vector<Row> rows;
    for (uint32_t i = 0; i < n; ++i) {
        const std::string tail(90, static_cast<char>('a' + i % 26));
        rows.push_back({{1, std::to_string(i)}, {2, "wide " + std::to_string(i) + tail}, {3, tail + std::to_string(i)}});
    }
    return rows;
}

std::vector<Row> CaseOnly() {
    std::vector<Row> rows;
    for (const char* t : {"Alpha", "ALPHA", "alpha", "Alpha", "beta", "BETA"})
        rows.push_back({{1, "1"}, {2, t}, {3, std::string(t) + " note"}});
    return rows;
}

class DBTableFlushTest : public ::testing::TestWithParam<FlushCase> {};

// The rows in one InsertRows call.
void InsertBatch(DBTable& table, const std::vector<Row>& rows) {
    std::vector<std::unique_ptr<Value>> values;
    RowBatch batch;
    for (const Row& row : rows) {
        for (const Cell& cell : row) {
            if (cell.second.empty()) values.push_back(std::make_unique<Value>());
            else if (cell.first == 1) values.push_back(std::make_unique<Value>(Value::FromInt64(std::stoll(cell.second), DataType::INTEGER)));
            else values.push_back(std::make_unique<Value>(Value::FromText(cell.second, DataType::STRING)));
            batch.Add(cell.first, values.back().get());
        }
        batch.EndRow();
    }
    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    std::vector<uint64_t> keys;
    table.InsertRows(batch, &context, &keys);
}

// Inserts the rows in one batch into a new table of a new FILE pod through env, flushes
// table and pod (the second flush on a healthy medium when the first failed), closes the
// pod and reads the table back from a fresh open.
Contents InsertFlushReopen(const FlushCase& c, const std::vector<Row>& rows, Platform::Env* env, FaultEnv* faults,
                           const TempFolder& dir) {
    const PodDescription d = DescribePod(PodStorageKinds::File, dir);
    VorletID id = 0;
    Contents before;
    {
        auto pod = OpenPod(d, env);
        EXPECT_TRUE(pod);
        if (!pod) return {};
        auto table = std::dynamic_pointer_cast<DBTable>(
            pod->CreateDBTable("T", Columns(), Database::TableSizeClasses::Large, nullptr));
        EXPECT_TRUE(table);
        if (!table) return {};
        id = table->TableObjectId();
        InsertBatch(*table, rows);
        EXPECT_EQ(table->RowCount(), rows.size());
        before = Read(*table);
        if (faults && c.failWrite) {
            faults->failLaterWrites = false;
            faults->failWriteAt = faults->writes.load() + c.failWrite;
        }
        table->Flush(false);
        pod->Flush(false);
        if (faults && c.failWrite) {
            EXPECT_GE(faults->writes.load(), faults->failWriteAt.load()) << "no write failed: the case misses its point";
            EXPECT_FALSE(pod->LastFailure().IsOk()) << "a failed write must fail the flush";
            faults->failWriteAt = 0;
            table->Flush(false);
            pod->Flush(false);
        }
        EXPECT_TRUE(pod->LastFailure().IsOk()) << pod->LastFailure().Message();
    }
    auto pod = OpenPod(d, env);
    EXPECT_TRUE(pod);
    if (!pod) return {};
    auto table = std::dynamic_pointer_cast<DBTable>(pod->GetDBTable(id, true));
    EXPECT_TRUE(table);
    if (!table) return {};
    EXPECT_TRUE(table->LoadColumns({}));
    Contents after = Read(*table);
    EXPECT_TRUE(after == before) << "the reopened table differs from what was inserted";
    IntegrityReport report;
    EXPECT_TRUE(table->CheckIntegrity(&report)) << report.Text();
    return after;
}

TEST_P(DBTableFlushTest, ReopenedTableHoldsEveryRowOnBothPaths) {
    const FlushCase& c = GetParam();
    const std::vector<Row> rows = c.rows();
    TempFolder plainDir, wrappedDir;
    FaultEnv faults;
    const Contents wrapped = InsertFlushReopen(c, rows, &faults, &faults, wrappedDir);
    if (c.failWrite) return;  // the fault needs the wrapper; the plain path is the other cases
    const Contents plain = InsertFlushReopen(c, rows, Platform::Env::Default(), nullptr, plainDir);
    EXPECT_TRUE(plain == wrapped);
    EXPECT_EQ(plain.at("rows"), std::vector<std::string>{std::to_string(rows.size())});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DBTableFlushTest,
    ::testing::Values(FlushCase{"EmptyInput", {}}, FlushCase{"NullsRepeatsAndSecondValues", [] { return Mixed(3000); }},
                      FlushCase{"TextsDifferingOnlyInCase", CaseOnly},
                      FlushCase{"SeveralMiBPerObject", [] { return Wide(20000); }},
                      FlushCase{"FirstFlushWriteFails", [] { return Mixed(3000); }, 1},
                      // Blocks go out in runs of a few blocks: the 60th write falls inside the flush.
                      FlushCase{"WriteFailsMidway", [] { return Wide(20000); }, 60}),
    [](const ::testing::TestParamInfo<FlushCase>& info) { return std::string(info.param.name); });


// Inserts go on while the table flushes (a flush no longer holds the column list), and a
// column with unwritten rows is removed with its objects while flushes run (the removal
// waits for a flush in progress, so nothing writes into discarded objects): the table
// reopens whole and clean. The second round's flushes release each column's written
// blocks as they go, so the inserts, the removal and the reads meet blocks that left memory.
TEST(DBTableFlushBesideWork, InsertsAndColumnRemovalDuringFlushes) {
    constexpr uint32_t kRows = 300;
    for (int round = 0; round < 2; ++round) {
        TempFolder dir;
        const PodDescription d = DescribePod(PodStorageKinds::File, dir);
        VorletID id = 0;
        Contents before;
        {
            auto pod = OpenPod(d, Platform::Env::Default());
            ASSERT_TRUE(pod);
            auto table = std::dynamic_pointer_cast<DBTable>(
                pod->CreateDBTable("T", Columns(), Database::TableSizeClasses::Large, nullptr));
            ASSERT_TRUE(table);
            id = table->TableObjectId();
            auto insert = [&](const std::vector<Row>& rows) { InsertBatch(*table, rows); };
            insert(Wide(4000));
            std::atomic<bool> inserting{true};
            uint32_t released = 0;
            std::thread flusher([&] {
                while (inserting) {
                    uint32_t n = 0;
                    if (round == 0) table->Flush(true);
                    else table->FlushAndRelease(true, &n);
                    released += n;
                }
            });
            std::thread inserter([&] {
                for (int b = 0; b < 6; ++b) {
                    std::vector<Row> rows;
                    for (uint32_t i = 0; i < kRows; ++i) rows.push_back({{1, std::to_string(i)}, {2, "name " + std::to_string(i % 31)}});
                    insert(rows);
                }
            });
            EXPECT_TRUE(table->RemoveColumns({3}, true));
            inserter.join();
            inserting = false;
            flusher.join();
            if (round == 1) {
                uint32_t n = 0;
                table->FlushAndRelease(true, &n);
                EXPECT_GT(released + n, 0u) << "no block left memory: the round misses its point";
            }
            EXPECT_EQ(table->RowCount(), 4000u + 6 * kRows);
            table->Flush(false);
            pod->Flush(false);
            ASSERT_TRUE(pod->LastFailure().IsOk()) << pod->LastFailure().Message();
            before = Read(*table);
        }
        auto pod = OpenPod(d, Platform::Env::Default());
        ASSERT_TRUE(pod);
        auto table = std::dynamic_pointer_cast<DBTable>(pod->GetDBTable(id, true));
        ASSERT_TRUE(table);
        ASSERT_TRUE(table->LoadColumns({}));
        EXPECT_EQ(table->ColumnOrder(), (std::vector<uint32_t>{1, 2}));
        EXPECT_TRUE(Read(*table) == before) << "the reopened table differs from what was inserted";
        IntegrityReport report;
        EXPECT_TRUE(table->CheckIntegrity(&report)) << report.Text();
    }
}

}  // namespace

}  // namespace
}  // namespace DBTableFlushTestFile
