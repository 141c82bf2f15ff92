// A FILE pod of 3,000 rows (Id INTEGER, Name STRING, Half DOUBLE) reopened over a medium
// that fails a read while a query loads a column for the first time, or while a stored
// query and its table are read: the answer is the whole one or a failure naming the
// medium's reason, never a shorter or emptier one; the same query answers in full once the
// medium reads again, and rows inserted after such a failure leave a table that checks
// clean and answers every row after a reopen.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/DBQuery.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/DatabaseTestSupport.h"
#include "engine/objects/PodTestSupport.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"

namespace FirstLoadReadFailureTestFile {
namespace {

using Database::DBResultSet;
using Database::DBTable;
using Database::RowBatch;

constexpr uint32_t kRows = 3000;
constexpr uint32_t kThrees = 333;  // rows whose Name is "name 3"
// Reads counted from an operation's start that the one-shot loops fail in turn.
constexpr long kFirstReads = 30;

std::vector<ColumnRecord> Columns() {
    return {Column(1, DataType::INTEGER, "Id"), Column(2, DataType::STRING, "Name"),
            Column(3, DataType::DOUBLE, "Half")};
}

// Rows of the given Ids: Name "name " + row % 9 (row counted from 0 in the batch), Half = Id / 2.
// answers gets 1 for each row the table said it stored.
uint32_t Insert(DBTable& table, const std::vector<int64_t>& ids, std::vector<uint8_t>* answers) {
    std::vector<std::unique_ptr<Value>> values;
    RowBatch batch;
    batch.Reserve(ids.size(), ids.size() * 3);
    for (size_t i = 0; i < ids.size(); ++i) {
        values.push_back(std::make_unique<Value>(Value::FromInt64(ids[i], DataType::INTEGER)));
        batch.Add(1, values.back().get());
        values.push_back(std::make_unique<Value>(Value::FromText("name " + std::to_string(i % 9), DataType::STRING)));
        batch.Add(2, values.back().get());
        values.push_back(std::make_unique<Value>(Value::FromDouble(static_cast<double>(ids[i]) / 2, DataType::DOUBLE)));
        batch.Add(3, values.back().get());
        batch.EndRow();
    }
    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    std::vector<uint64_t> keys;
    return table.InsertRows(batch, &context, &keys, answers);
}

FilterCondition Condition(uint32_t column, DataType type, CompareOp op, const std::string& literal) {
    const ColumnId id = (uint64_t{static_cast<uint8_t>(type)} << 32) | column;
    FilterCondition c = FilterCondition::FromColumn(0, static_cast<int32_t>(column), &id, nullptr, 0,
                                                    static_cast<uint8_t>(op), 0);
    c.SetLiteralFromText(literal, FilterCondition::kDefaultDateFormat);
    return c;
}

FilterCondition IdBelow2000() { return Condition(1, DataType::INTEGER, CompareOp::LessThan, "2000"); }
FilterCondition NameIsThree() { return Condition(2, DataType::STRING, CompareOp::Equals, "name 3"); }

// What an operation answers: a row count and why it failed.
struct Answer {
    uint64_t rows = 0;
    Platform::Status failure;
};

// The whole answer, or a failure naming the medium's reason with no rows.
void ExpectWholeOrTheReason(const Answer& answer, uint64_t whole, const std::string& where) {
    if (answer.failure.IsOk()) {
        EXPECT_EQ(answer.rows, whole) << where << ": a short answer without a failure";
        return;
    }
    EXPECT_EQ(answer.failure.Kind(), Platform::ErrorKind::IOError) << where << ": " << answer.failure.Message();
    EXPECT_NE(answer.failure.Message().find("Cannot read"), std::string::npos)
        << where << ": the reason is not the medium's: " << answer.failure.Message();
    EXPECT_EQ(answer.rows, 0u) << where;
}

// The stored pod: the filled table and a stored query "Threes" (Name = 'name 3') on it.
class StoredPod {
public:
    // Room for the 33,000 rows of the write case, and little more: each case reopens it often.
    StoredPod() : description_(DescribePod(PodStorageKinds::File, dir_, 20000)) {}

    void Store() {
        auto pod = OpenPod(description_, &env);
        ASSERT_TRUE(pod);
        auto table = std::dynamic_pointer_cast<DBTable>(
            pod->CreateDBTable("T", Columns(), Database::TableSizeClasses::Large, nullptr));
        ASSERT_TRUE(table);
        std::vector<int64_t> ids;
        for (uint32_t i = 0; i < kRows; ++i) ids.push_back(i);
        ASSERT_EQ(Insert(*table, ids, nullptr), kRows);
        tableId = table->TableObjectId();
        DBQuery query(pod.get(), tableId, {}, 0);
        queryId = query.GetQueryId();
        ASSERT_NE(queryId, 0u);
        query.SetName("Threes", false);
        const ColumnId nameId = Columns()[1].Id();
        ASSERT_EQ(query.AddFilter(2, &nameId), 0);
        ASSERT_TRUE(query.UpdateCondition(1, NameIsThree()));
    }

    std::unique_ptr<Pod> Reopen() {
        env.failReadAt = 0;
        env.failLaterReads = false;
        return OpenPod(description_, &env);
    }

    // Reopened, the table open and a set holding its three columns, none of them used yet.
    void ReopenWithSet(std::unique_ptr<Pod>* pod, std::unique_ptr<DBResultSet>* set) {
        *pod = Reopen();
        ASSERT_TRUE(*pod);
        auto table = std::dynamic_pointer_cast<DBTable>((*pod)->GetDBTable(tableId, false));
        ASSERT_TRUE(table);
        *set = std::make_unique<DBResultSet>(std::vector<uint32_t>{}, table);
        ASSERT_TRUE((*set)->AddTableColumn(1) && (*set)->AddTableColumn(2) && (*set)->AddTableColumn(3));
    }

    // Fails read n counted from now on (and every later one with later).
    void FailRead(long n, bool later) {
        env.failLaterReads = later;
        env.failReadAt = env.reads.load() + n;
    }

    void ReadAgain() {
        env.failReadAt = 0;
        env.failLaterReads = false;
    }

    FaultEnv env;
    VorletID tableId = 0;
    VorletID queryId = 0;

private:
    TempFolder dir_;
    PodDescription description_;
};

Answer FilterRows(DBResultSet& set, const FilterCondition& c) {
    std::unique_ptr<DBResultSet> child = set.CreateFromFilter(&c, false);
    return {child->RowCount(), child->ReadFailure()};
}

// ---- a column's first load

struct FirstQueryCase {
    const char* name;
    FilterCondition (*condition)();
    uint64_t whole;
    bool laterReadsFail;  // every read from the failed one on, not that one alone
};

const FirstQueryCase kFirstQueries[] = {
    {"IdBelow2000", IdBelow2000, 2000, false},
    {"NameIsThree", NameIsThree, kThrees, false},
    {"IdBelow2000EveryLaterRead", IdBelow2000, 2000, true},
};

class FirstQueryReadFailure : public ::testing::TestWithParam<FirstQueryCase> {};

// Each of the first reads counted from the query's start fails in turn, on a fresh reopen:
// the query answers in full or fails with the reason, and answers in full once the medium
// reads again.
TEST_P(FirstQueryReadFailure, WholeOrTheReasonAtEachRead) {
    const FirstQueryCase& c = GetParam();
    StoredPod stored;
    ASSERT_NO_FATAL_FAILURE(stored.Store());
    uint32_t failed = 0;
    for (long n = 1; n <= kFirstReads; ++n) {
        const std::string where = "read " + std::to_string(n);
        std::unique_ptr<Pod> pod;
        std::unique_ptr<DBResultSet> set;
        ASSERT_NO_FATAL_FAILURE(stored.ReopenWithSet(&pod, &set));
        stored.FailRead(n, c.laterReadsFail);
        const Answer answer = FilterRows(*set, c.condition());
        stored.ReadAgain();
        ExpectWholeOrTheReason(answer, c.whole, where);
        if (!answer.failure.IsOk()) ++failed;
        const Answer again = FilterRows(*set, c.condition());
        EXPECT_TRUE(again.failure.IsOk()) << where << ": " << again.failure.Message();
        EXPECT_EQ(again.rows, c.whole) << where << ": once the medium reads again";
    }
    EXPECT_GT(failed, 0u) << "no failed read reached the query: the case misses its point";
}

INSTANTIATE_TEST_SUITE_P(Reads, FirstQueryReadFailure, ::testing::ValuesIn(kFirstQueries),
                         [](const ::testing::TestParamInfo<FirstQueryCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- writes after a failed first load

struct WriteAfterCase {
    const char* name;
    bool laterReadsFail;
};

const WriteAfterCase kWritesAfter[] = {{"OneReadFails", false}, {"EveryLaterReadFails", true}};

class WriteAfterFailedLoad : public ::testing::TestWithParam<WriteAfterCase> {};

// A read in the middle of the Id column's first load fails; reads work again; 30,000 rows
// go in (half of them with Id below 2000), a flush, a clean reopen: the table checks clean
// and answers 2,000 plus the matching rows the insert said it stored.
TEST_P(WriteAfterFailedLoad, LaterRowsLeaveTheTableWhole) {
    const WriteAfterCase& c = GetParam();
    StoredPod stored;
    ASSERT_NO_FATAL_FAILURE(stored.Store());
    long loadReads = 0;
    {
        std::unique_ptr<Pod> pod;
        std::unique_ptr<DBResultSet> set;
        ASSERT_NO_FATAL_FAILURE(stored.ReopenWithSet(&pod, &set));
        const long before = stored.env.reads.load();
        ASSERT_EQ(FilterRows(*set, IdBelow2000()).rows, 2000u);
        loadReads = stored.env.reads.load() - before;
    }
    ASSERT_GT(loadReads, 2) << "the column came in with a read or two: the case misses its point";

    constexpr uint32_t kMore = 30000;
    std::vector<int64_t> ids;
    for (uint32_t j = 0; j < kMore; ++j) ids.push_back(j % 2 == 0 ? -1 - static_cast<int64_t>(j) : 3000 + j);
    uint64_t expected = 2000;
    {
        std::unique_ptr<Pod> pod;
        std::unique_ptr<DBResultSet> set;
        ASSERT_NO_FATAL_FAILURE(stored.ReopenWithSet(&pod, &set));
        stored.FailRead(loadReads / 2, c.laterReadsFail);
        const Answer failed = FilterRows(*set, IdBelow2000());
        stored.ReadAgain();
        ExpectWholeOrTheReason(failed, 2000, "the failed load");
        EXPECT_FALSE(failed.failure.IsOk()) << "the failed read did not reach the query";

        auto table = std::dynamic_pointer_cast<DBTable>(pod->GetDBTable(stored.tableId, false));
        ASSERT_TRUE(table);
        std::vector<uint8_t> answers;
        Insert(*table, ids, &answers);
        ASSERT_EQ(answers.size(), ids.size());
        for (size_t j = 0; j < ids.size(); ++j) expected += answers[j] != 0 && ids[j] < 2000 ? 1 : 0;
        pod->Flush(false);
    }
    std::unique_ptr<Pod> pod = stored.Reopen();
    ASSERT_TRUE(pod);
    IntegrityReport podReport;
    EXPECT_TRUE(pod->CheckIntegrity(&podReport)) << podReport.text;
    auto table = std::dynamic_pointer_cast<DBTable>(pod->GetDBTable(stored.tableId, false));
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->LoadColumns({}));
    IntegrityReport report;
    EXPECT_TRUE(table->CheckIntegrity(&report)) << report.text;
    DBResultSet set(std::vector<uint32_t>{}, table);
    ASSERT_TRUE(set.AddTableColumn(1));
    const Answer after = FilterRows(set, IdBelow2000());
    EXPECT_TRUE(after.failure.IsOk()) << after.failure.Message();
    EXPECT_EQ(after.rows, expected);
    EXPECT_EQ(expected, 2000u + kMore / 2) << "the insert refused rows";
}

INSTANTIATE_TEST_SUITE_P(Reads, WriteAfterFailedLoad, ::testing::ValuesIn(kWritesAfter),
                         [](const ::testing::TestParamInfo<WriteAfterCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- a stored query and its table

// The table opened from the pod, the stored query read and run: its rows, or why not.
Answer RunStoredQuery(Pod& pod, const StoredPod& stored) {
    Platform::Status why;
    auto table = std::dynamic_pointer_cast<DBTable>(pod.GetDBTable(stored.tableId, false, &why));
    if (!table) return {0, why.IsOk() ? Platform::Status::NotFound("the table did not open, with no reason") : why};
    DBQuery query(&pod, stored.tableId, {}, stored.queryId);
    std::unique_ptr<DBResultSet> set = table->CreateResultSet(&query);
    if (!set) return {0, Platform::Status::NotFound("no set")};
    return {set->RowCount(), set->ReadFailure()};
}

struct StoredQueryCase {
    const char* name;
    bool laterReadsFail;
};

const StoredQueryCase kStoredQueries[] = {{"OneReadFails", false}, {"EveryLaterReadFails", true}};

class StoredQueryReadFailure : public ::testing::TestWithParam<StoredQueryCase> {};

// Every read of the run fails in turn, on a fresh reopen: the table's member list, schema
// and key list, the query's member list, selection and filter, the column's headers and
// blocks. The run answers the query's rows or fails with the reason: never every row, none,
// or some; and answers its rows once the medium reads again.
TEST_P(StoredQueryReadFailure, WholeOrTheReasonAtEachRead) {
    const StoredQueryCase& c = GetParam();
    StoredPod stored;
    ASSERT_NO_FATAL_FAILURE(stored.Store());
    long reads = 0;
    {
        std::unique_ptr<Pod> pod = stored.Reopen();
        ASSERT_TRUE(pod);
        const long before = stored.env.reads.load();
        const Answer whole = RunStoredQuery(*pod, stored);
        reads = stored.env.reads.load() - before;
        ASSERT_TRUE(whole.failure.IsOk()) << whole.failure.Message();
        ASSERT_EQ(whole.rows, kThrees);
    }
    ASSERT_GT(reads, 5) << "the run read next to nothing: the case misses its point";
    uint32_t failed = 0;
    for (long n = 1; n <= reads; ++n) {
        const std::string where = "read " + std::to_string(n) + " of " + std::to_string(reads);
        std::unique_ptr<Pod> pod = stored.Reopen();
        ASSERT_TRUE(pod);
        stored.FailRead(n, c.laterReadsFail);
        const Answer answer = RunStoredQuery(*pod, stored);
        stored.ReadAgain();
        ExpectWholeOrTheReason(answer, kThrees, where);
        if (!answer.failure.IsOk()) ++failed;
        const Answer again = RunStoredQuery(*pod, stored);
        EXPECT_TRUE(again.failure.IsOk()) << where << ": " << again.failure.Message();
        EXPECT_EQ(again.rows, kThrees) << where << ": once the medium reads again";
    }
    EXPECT_GT(failed, 0u) << "no failed read reached the run: the case misses its point";
}

INSTANTIATE_TEST_SUITE_P(Reads, StoredQueryReadFailure, ::testing::ValuesIn(kStoredQueries),
                         [](const ::testing::TestParamInfo<StoredQueryCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace FirstLoadReadFailureTestFile
