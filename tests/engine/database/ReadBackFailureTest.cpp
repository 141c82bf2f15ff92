// A table whose column blocks left memory after a flush, or never came in since the pod was
// opened, read while the file refuses the read that brings one back: a filter, a formula and
// an export fail with the medium's reason instead of answering short, and answer in full
// once the file reads again. Walks over a whole column of a reopened pod read its blocks back
// in runs. A key
// list whose block cannot come back refuses to be emptied rather than answer a short count.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/DBQuery.h"
#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/DatabaseTestSupport.h"
#include "engine/database/ExportOptions.h"
#include "engine/database/ExportFileWriter.h"
#include "engine/database/ExportRun.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagColumn.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"

namespace ReadBackFailureTestFile {
namespace {

using Database::DBResultSet;
using Database::DBTable;
using Database::RowBatch;

namespace {

constexpr uint32_t kRows = 3000;

std::vector<ColumnRecord> Columns() {
    return {Column(1, DataType::INTEGER, "Id"), Column(2, DataType::STRING, "Name")};
}

// Row i: Id i, Name "name " + i % 9.
void Fill(DBTable& table) {
    std::vector<std::unique_ptr<Value>> values;
    RowBatch batch;
    for (uint32_t i = 0; i < kRows; ++i) {
        values.push_back(std::make_unique<Value>(Value::FromInt64(i, DataType::INTEGER)));
        batch.Add(1, values.back().get());
        values.push_back(std::make_unique<Value>(Value::FromText("name " + std::to_string(i % 9), DataType::STRING)));
        batch.Add(2, values.back().get());
        batch.EndRow();
    }
    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    std::vector<uint64_t> keys;
    table.InsertRows(batch, &context, &keys);
}

FilterCondition Condition(uint32_t column, DataType type, CompareOp op, const std::string& literal) {
    const ColumnId id = (uint64_t{static_cast<uint8_t>(type)} << 32) | column;
    FilterCondition c = FilterCondition::FromColumn(0, static_cast<int32_t>(column), &id, nullptr, 0,
                                                    static_cast<uint8_t>(op), 0);
    c.SetLiteralFromText(literal, FilterCondition::kDefaultDateFormat);
    return c;
}

// What a read of the table answers: a number (rows, a sum, cells) and why it failed.
struct Answer {
    uint64_t number = 0;
    Platform::Status failure;
};

struct ReadCase {
    const char* name;
    std::function<Answer(DBTable&, DBResultSet&, const std::string& dir)> read;
};

Answer FilterRows(DBResultSet& set, const FilterCondition& c) {
    std::unique_ptr<DBResultSet> child = set.CreateFromFilter(&c, false);
    return {child->RowCount(), child->ReadFailure()};
}

// A new pod with the table filled and flushed: the table's object id, and what read answered
// while every block was in memory.
void StoreFilledTable(const PodDescription& description, FaultEnv* env,
                      const std::function<Answer(DBTable&, DBResultSet&)>& read, VorletID* tableId, Answer* whole) {
    auto pod = OpenPod(description, env);
    ASSERT_TRUE(pod);
    auto table = std::dynamic_pointer_cast<DBTable>(
        pod->CreateDBTable("T", Columns(), Database::TableSizeClasses::Large, nullptr));
    ASSERT_TRUE(table);
    Fill(*table);
    *tableId = table->TableObjectId();
    DBResultSet set(std::vector<uint32_t>{}, table);
    ASSERT_TRUE(set.AddTableColumn(1) && set.AddTableColumn(2));
    *whole = read(*table, set);
    pod->Flush(false);
}

const ReadCase kReads[] = {
    {"EqualityFilter",
     [](DBTable&, DBResultSet& set, const std::string&) {
         return FilterRows(set, Condition(2, DataType::STRING, CompareOp::Equals, "name 3"));
     }},
    // Many values match: the links are walked block by block.
    {"RangeFilter",
     [](DBTable&, DBResultSet& set, const std::string&) {
         return FilterRows(set, Condition(1, DataType::INTEGER, CompareOp::LessThan, "2000"));
     }},
    // The sum over a share of the rows reads the links of those rows block by block.
    {"SumOfSomeRows",
     [](DBTable&, DBResultSet& set, const std::string&) {
         const FilterCondition some = Condition(2, DataType::STRING, CompareOp::Equals, "name 4");
         Answer answer;
         std::unique_ptr<DBResultSet> child = set.CreateFromFilter(&some, false);
         if (!child->ReadFailure().IsOk()) return Answer{0, child->ReadFailure()};
         Value sum;
         child->ComputeFormula(1, 0, &sum, &answer.failure);
         answer.number = answer.failure.IsOk() ? static_cast<uint64_t>(sum.ToInt64()) : 0;
         return answer;
     }},
    {"CsvExport",
     [](DBTable& table, DBResultSet&, const std::string& dir) {
         ExportOptions options;
         options.FileTypeCode = 2;
         static int file = 0;
         Answer answer;
         Database::ExportProgress progress;
         answer.number = table.SaveToFile(dir + "/out" + std::to_string(++file) + ".csv", &options,
                                          Database::ExportFileMode::CreateNew, &progress, &answer.failure);
         return answer;
     }},
};

class ReadBackFailure : public ::testing::TestWithParam<ReadCase> {};

}  // namespace

TEST_P(ReadBackFailure, FailsWithTheReasonNeverShort) {
    const ReadCase& c = GetParam();
    TempFolder dir;
    FaultEnv env;
    auto pod = OpenPod(DescribePod(PodStorageKinds::File, dir), &env);
    ASSERT_TRUE(pod);
    auto table = std::dynamic_pointer_cast<DBTable>(
        pod->CreateDBTable("T", Columns(), Database::TableSizeClasses::Large, nullptr));
    ASSERT_TRUE(table);
    Fill(*table);
    ASSERT_EQ(table->RowCount(), kRows);
    // No rows: a filter searches the whole table.
    auto set = std::make_unique<DBResultSet>(std::vector<uint32_t>{}, table);
    ASSERT_TRUE(set->AddTableColumn(1) && set->AddTableColumn(2));
    const Answer whole = c.read(*table, *set, dir.Path());
    ASSERT_TRUE(whole.failure.IsOk()) << whole.failure.Message();
    ASSERT_GT(whole.number, 0u);

    // Written out, then released: blocks used since the last pass stay for one more.
    uint32_t released = 0, more = 0;
    table->FlushAndRelease(false, &released);
    table->FlushAndRelease(false, &more);
    ASSERT_GT(released + more, 0u) << "no block left memory: the case misses its point";

    const long readsBefore = env.reads.load();
    env.failReadAt = readsBefore + 1;
    const Answer failed = c.read(*table, *set, dir.Path());
    EXPECT_GT(env.reads.load(), readsBefore) << "nothing was read back: the case misses its point";
    env.failReadAt = 0;
    EXPECT_EQ(failed.failure.Kind(), Platform::ErrorKind::IOError)
        << "answered " << failed.number << " of " << whole.number << " without a failure";
    EXPECT_NE(failed.failure.Message().find("Cannot read"), std::string::npos) << failed.failure.Message();

    const Answer again = c.read(*table, *set, dir.Path());
    EXPECT_TRUE(again.failure.IsOk()) << again.failure.Message();
    EXPECT_EQ(again.number, whole.number);
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadBackFailure, ::testing::ValuesIn(kReads),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

namespace {

struct Query {
    uint32_t column;
    DataType type;
    CompareOp op;
    const char* literal;
};

FilterCondition ConditionOf(const Query& q) { return Condition(q.column, q.type, q.op, q.literal); }

// A column opened from the pod brings its blocks in on first use: the first query reads
// what it needs, the second needs blocks the first left in the file.
struct FirstReadCase {
    const char* name;
    Query first;
    Query then;
};

const FirstReadCase kFirstReads[] = {
    {"OtherText",
     {2, DataType::STRING, CompareOp::Equals, "name 3"},
     {2, DataType::STRING, CompareOp::Equals, "name 5"}},
    {"OtherNumber",
     {1, DataType::INTEGER, CompareOp::Equals, "10"},
     {1, DataType::INTEGER, CompareOp::Equals, "2500"}},
    // A walk of every block brings those still in the file back in runs.
    {"RangeAfterEquality",
     {1, DataType::INTEGER, CompareOp::Equals, "10"},
     {1, DataType::INTEGER, CompareOp::LessThan, "2000"}},
};

class FirstReadFailure : public ::testing::TestWithParam<FirstReadCase> {};

}  // namespace

TEST_P(FirstReadFailure, ABlockNeverLoadedFailsItsQueryWithTheReason) {
    const FirstReadCase& c = GetParam();
    TempFolder dir;
    FaultEnv env;
    const PodDescription description = DescribePod(PodStorageKinds::File, dir);
    VorletID tableId = 0;
    Answer whole;
    ASSERT_NO_FATAL_FAILURE(StoreFilledTable(
        description, &env, [&](DBTable&, DBResultSet& set) { return FilterRows(set, ConditionOf(c.then)); },
        &tableId, &whole));
    ASSERT_TRUE(whole.failure.IsOk()) << whole.failure.Message();
    ASSERT_GT(whole.number, 0u);
    const uint64_t expected = whole.number;

    auto pod = OpenPod(description, &env);
    ASSERT_TRUE(pod);
    auto table = std::dynamic_pointer_cast<DBTable>(pod->GetDBTable(tableId, false));
    ASSERT_TRUE(table);
    DBResultSet set(std::vector<uint32_t>{}, table);
    ASSERT_TRUE(set.AddTableColumn(1) && set.AddTableColumn(2));
    const Answer first = FilterRows(set, ConditionOf(c.first));
    ASSERT_TRUE(first.failure.IsOk()) << first.failure.Message();
    ASSERT_GT(first.number, 0u);

    const long readsBefore = env.reads.load();
    env.failLaterReads = true;
    env.failReadAt = readsBefore + 1;
    const Answer failed = FilterRows(set, ConditionOf(c.then));
    EXPECT_GT(env.reads.load(), readsBefore) << "nothing was read: the blocks were in memory already";
    env.failReadAt = 0;
    env.failLaterReads = false;
    EXPECT_EQ(failed.failure.Kind(), Platform::ErrorKind::IOError)
        << "answered " << failed.number << " of " << expected << " without a failure";
    EXPECT_NE(failed.failure.Message().find("Cannot read"), std::string::npos) << failed.failure.Message();

    const Answer again = FilterRows(set, ConditionOf(c.then));
    EXPECT_TRUE(again.failure.IsOk()) << again.failure.Message();
    EXPECT_EQ(again.number, expected);
}

INSTANTIATE_TEST_SUITE_P(Reads, FirstReadFailure, ::testing::ValuesIn(kFirstReads),
                         [](const ::testing::TestParamInfo<FirstReadCase>& info) {
                             return std::string(info.param.name);
                         });

namespace {

// A reader of every block of a column, after a pod reopen: fail() is called just before
// its walk, after what it prepares (a filtered set) has been read.
struct WalkCase {
    const char* name;
    std::function<Answer(DBTable&, DBResultSet&, const std::string& dir, const std::function<void()>& fail)> read;
    bool idValuesOnly;  // walks the values of the Id column, nothing else
};

Answer ValuesOf(DBTable& table, DBResultSet& set, bool withRows, const std::function<void()>& fail) {
    TagColumn* column = table.LoadColumn(1);
    if (!column) return {0, Platform::Status::NotFound("no column")};
    const TagColumn::ReadMark mark = column->TakeReadMark();
    fail();
    std::vector<std::unique_ptr<Value>> values;
    if (withRows) {
        column->GetValues(&values, true, nullptr, nullptr);
    } else {
        set.GetColumnValues(1, &values, false);
    }
    Answer answer;
    for (const std::unique_ptr<Value>& v : values)
        answer.number += withRows ? v->Keys().size() : static_cast<uint64_t>(v->ToInt64()) + 1;
    answer.failure = column->ReadFailureSince(mark);
    return answer;
}

const WalkCase kWalks[] = {
    {"ColumnValues",
     [](DBTable& table, DBResultSet& set, const std::string&, const std::function<void()>& fail) {
         return ValuesOf(table, set, false, fail);
     },
     true},
    // Every link, to give each value its rows.
    {"ValuesWithTheirRows",
     [](DBTable& table, DBResultSet& set, const std::string&, const std::function<void()>& fail) {
         return ValuesOf(table, set, true, fail);
     },
     false},
    // The rows' links are picked out of a walk of every links block.
    {"SumOfSomeRows",
     [](DBTable&, DBResultSet& set, const std::string&, const std::function<void()>& fail) {
         const FilterCondition some = Condition(2, DataType::STRING, CompareOp::Equals, "name 4");
         std::unique_ptr<DBResultSet> child = set.CreateFromFilter(&some, false);
         if (!child->ReadFailure().IsOk()) return Answer{0, child->ReadFailure()};
         fail();
         Answer answer;
         Value sum;
         child->ComputeFormula(1, 0, &sum, &answer.failure);
         answer.number = answer.failure.IsOk() ? static_cast<uint64_t>(sum.ToInt64()) : 0;
         return answer;
     },
     false},
    {"CsvExport",
     [](DBTable& table, DBResultSet&, const std::string& dir, const std::function<void()>& fail) {
         ExportOptions options;
         options.FileTypeCode = 2;
         static int file = 0;
         fail();
         Answer answer;
         Database::ExportProgress progress;
         answer.number = table.SaveToFile(dir + "/walk" + std::to_string(++file) + ".csv", &options,
                                          Database::ExportFileMode::CreateNew, &progress, &answer.failure);
         return answer;
     },
     false},
};

class FirstWalk : public ::testing::TestWithParam<WalkCase> {};

// Blocks of the table's two columns (or of the Id column's values) still in the file.
uint32_t BlocksOutOfMemory(DBTable& table, bool idValuesOnly) {
    uint32_t out = 0;
    for (uint32_t number : {1u, 2u}) {
        TagColumn* column = table.LoadColumn(number);
        if (!column || (idValuesOnly && number != 1)) continue;
        for (Vorlet::StructuredBlock* b : column->Values()->Values()->PlacedBlocks()) out += b->IsResident() ? 0 : 1;
        if (idValuesOnly) continue;
        for (Vorlet::StructuredBlock* b : column->Links()->Links()->PlacedBlocks()) out += b->IsResident() ? 0 : 1;
    }
    return out;
}

}  // namespace

// The walk after a reopen reads the blocks still in the file in runs, not one by one,
// answers as the column read whole did, and fails with the medium's reason when a run
// cannot be read.
TEST_P(FirstWalk, ReadsInRunsAndFailsWithTheReason) {
    const WalkCase& c = GetParam();
    TempFolder dir;
    FaultEnv env;
    const PodDescription description = DescribePod(PodStorageKinds::File, dir);
    const auto noFault = [] {};
    VorletID tableId = 0;
    Answer expected;
    ASSERT_NO_FATAL_FAILURE(StoreFilledTable(
        description, &env,
        [&](DBTable& table, DBResultSet& set) { return c.read(table, set, dir.Path(), noFault); }, &tableId,
        &expected));
    ASSERT_TRUE(expected.failure.IsOk()) << expected.failure.Message();
    ASSERT_GT(expected.number, 0u);
    // Reopened, each column read once where a query needs it, so its objects are open and
    // most of their blocks still in the file.
    auto reopen = [&](std::unique_ptr<Pod>* pod, std::shared_ptr<DBTable>* table, std::unique_ptr<DBResultSet>* set) {
        *pod = OpenPod(description, &env);
        ASSERT_TRUE(*pod);
        *table = std::dynamic_pointer_cast<DBTable>((*pod)->GetDBTable(tableId, false));
        ASSERT_TRUE(*table);
        *set = std::make_unique<DBResultSet>(std::vector<uint32_t>{}, *table);
        ASSERT_TRUE((*set)->AddTableColumn(1) && (*set)->AddTableColumn(2));
        for (const FilterCondition& first : {Condition(1, DataType::INTEGER, CompareOp::Equals, "10"),
                                             Condition(2, DataType::STRING, CompareOp::Equals, "name 3")}) {
            const Answer answer = FilterRows(**set, first);
            ASSERT_TRUE(answer.failure.IsOk()) << answer.failure.Message();
        }
    };
    {
        std::unique_ptr<Pod> pod;
        std::shared_ptr<DBTable> table;
        std::unique_ptr<DBResultSet> set;
        reopen(&pod, &table, &set);
        ASSERT_FALSE(HasFatalFailure());
        const uint32_t out = BlocksOutOfMemory(*table, c.idValuesOnly);
        ASSERT_GT(out, 64u) << "the column came in whole: the case misses its point";
        const long readsBefore = env.reads.load();
        const Answer read = c.read(*table, *set, dir.Path(), noFault);
        const long reads = env.reads.load() - readsBefore;
        EXPECT_TRUE(read.failure.IsOk()) << read.failure.Message();
        EXPECT_EQ(read.number, expected.number);
        EXPECT_LT(reads, out / 8) << out << " blocks in the file, read back in " << reads << " reads";
    }
    std::unique_ptr<Pod> pod;
    std::shared_ptr<DBTable> table;
    std::unique_ptr<DBResultSet> set;
    reopen(&pod, &table, &set);
    ASSERT_FALSE(HasFatalFailure());
    const long readsBefore = env.reads.load();
    const Answer failed = c.read(*table, *set, dir.Path(), [&] {
        env.failLaterReads = true;
        env.failReadAt = env.reads.load() + 1;
    });
    EXPECT_GT(env.reads.load(), readsBefore) << "nothing was read: the blocks were in memory already";
    env.failReadAt = 0;
    env.failLaterReads = false;
    EXPECT_EQ(failed.failure.Kind(), Platform::ErrorKind::IOError)
        << "answered " << failed.number << " of " << expected.number << " without a failure";
    EXPECT_NE(failed.failure.Message().find("Cannot read"), std::string::npos) << failed.failure.Message();

    const Answer again = c.read(*table, *set, dir.Path(), noFault);
    EXPECT_TRUE(again.failure.IsOk()) << again.failure.Message();
    EXPECT_EQ(again.number, expected.number);
}

INSTANTIATE_TEST_SUITE_P(Walks, FirstWalk, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// A full key list whose blocks left memory: while one cannot be read back, emptying the
// list removes nothing and answers 0; once it reads, every key goes and is counted.
TEST(ReadBackFailureOfKeyList, EmptyingRefusesWhatItCannotCount) {
    TempFolder dir;
    FaultEnv env;
    auto pod = OpenPod(DescribePod(PodStorageKinds::File, dir), &env);
    ASSERT_TRUE(pod);
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Set;
    spec.subtype = SetSubtypes::KeyList;
    spec.hash1 = 64;  // grows by 64 blocks at once: in the system's pages, which may leave memory
    std::unique_ptr<Vorlet::Vorlet> made(pod->CreateVorlet(spec));
    auto* keys = dynamic_cast<Vorlet::KeyListVorlet*>(made.get());
    ASSERT_TRUE(keys);
    constexpr uint32_t kKeys = 70000;  // about two blocks a chain: the full ones may leave
    for (uint64_t k = 1; k <= kKeys; ++k) ASSERT_TRUE(keys->AddKey(k * 3));
    keys->FlushBlocks(false, false);
    uint32_t released = keys->ReleaseCleanBlocks();
    released += keys->ReleaseCleanBlocks();
    ASSERT_GT(released, 0u);

    const long readsBefore = env.reads.load();
    env.failReadAt = readsBefore + 1;
    EXPECT_EQ(keys->RemoveAllMembers(), 0u);
    EXPECT_GT(env.reads.load(), readsBefore);
    env.failReadAt = 0;
    EXPECT_NE(keys->ReadBackFailure().Message().find("Cannot read"), std::string::npos);
    EXPECT_EQ(keys->MemberCount(), kKeys);
    EXPECT_EQ(keys->RemoveAllMembers(), kKeys);
    EXPECT_EQ(keys->MemberCount(), 0u);
}

// A stored query read back from a reopened pod file that refuses the reads: no part of it
// is left out quietly (a filter left out would answer every row); the set fails with the
// reason, and the same query answers its rows once the file reads again.
TEST(ReadBackFailureOfStoredQuery, FailsRatherThanAnswerEveryRow) {
    TempFolder dir;
    FaultEnv env;
    const PodDescription described = DescribePod(PodStorageKinds::File, dir);
    VorletID tableId = 0, queryId = 0;
    {
        auto pod = OpenPod(described, &env);
        ASSERT_TRUE(pod);
        auto table = std::dynamic_pointer_cast<DBTable>(pod->CreateDBTable("T", Columns(), 0, nullptr));
        ASSERT_TRUE(table);
        Fill(*table);
        tableId = table->TableObjectId();
        DBQuery query(pod.get(), tableId, {}, 0);
        queryId = query.GetQueryId();
        ASSERT_NE(queryId, 0u);
        query.SetName("Threes", false);
        const ColumnId nameId = Columns()[1].Id();
        ASSERT_EQ(query.AddFilter(2, &nameId), 0);
        ASSERT_TRUE(query.UpdateCondition(1, Condition(2, DataType::STRING, CompareOp::Equals, "name 3")));
    }
    auto rowsOf = [&](Pod& pod, Platform::Status* why) {
        auto table = std::dynamic_pointer_cast<DBTable>(pod.GetDBTable(tableId, false));
        DBQuery query(&pod, tableId, {}, queryId);
        std::unique_ptr<DBResultSet> set = table ? table->CreateResultSet(&query) : nullptr;
        *why = set ? set->ReadFailure() : Platform::Status::NotFound("no set");
        return set ? set->RowCount() : 0u;
    };
    constexpr uint32_t kThrees = kRows / 9 + (kRows % 9 > 3 ? 1 : 0);
    {
        auto pod = OpenPod(described, &env);
        ASSERT_TRUE(pod);
        ASSERT_TRUE(pod->GetDBTable(tableId, false));
        const long readsBefore = env.reads.load();
        env.failReadAt = readsBefore + 1;
        env.failLaterReads = true;
        Platform::Status why;
        const uint32_t rows = rowsOf(*pod, &why);
        EXPECT_GT(env.reads.load(), readsBefore) << "nothing was read back: the case misses its point";
        env.failReadAt = 0;
        env.failLaterReads = false;
        EXPECT_FALSE(why.IsOk()) << "answered " << rows << " rows without a failure";
        EXPECT_EQ(rows, 0u);
        EXPECT_EQ(rowsOf(*pod, &why), kThrees);
        EXPECT_TRUE(why.IsOk()) << why.Message();
    }
}

}  // namespace
}  // namespace ReadBackFailureTestFile
