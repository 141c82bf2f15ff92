/*
 * Drives row inserts into pod tables and checks what they leave behind: the stored values, the row
 * keys, the returned success and the insert statistics. A fixture opens a new memory pod for each
 * test and makes small tables in it. A Row builder supplies the cells, a context carries the
 * conflict option and the statistics, and the table is then read back as sorted texts to compare
 * with literals. A reject table, where one is passed, receives the refused rows and is read the
 * same way. The last tests reopen a file pod with its key column unloaded and insert from eight
 * threads into one shared table and context.
 */
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "engine/database/DBTable.h"
#include "engine/database/DatabaseTestSupport.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "support/CaseName.h"

namespace DBTableInsertTestFile {
namespace {

using Database::DBTable;
using Database::InsertCellPair;

namespace {

// The largest 64-bit value. Like 0 it cannot be a row key: AddKey, AddKeys and InsertRow all
// refuse it.
constexpr uint64_t kSentinel = ~uint64_t{0};

// Gives null when the pod made no table or the table is of another class, so callers assert on the
// result before using it.
std::shared_ptr<DBTable> AsTable(const std::shared_ptr<Vorlet::PodTable>& t) {
    return std::dynamic_pointer_cast<DBTable>(t);
}

// The cells of one row; the row owns its values.
class Row {
public:
    Row& Int(int32_t column, int64_t n) { return Add(column, Value::FromInt64(n, DataType::INTEGER)); }
    Row& Text(int32_t column, const std::string& text) {
        return Add(column, Value::FromText(text, DataType::STRING));
    }
    // A null cell is still a cell of the row, which differs from leaving the column out: a null
    // primary key is counted against the key column, a missing one is not.
    Row& Null(int32_t column) { return Add(column, Value()); }
    // Each value sits in its own heap allocation because the cell keeps a raw pointer to it.
    // Growing values_ or moving the whole Row then leaves the pointers in cells_ valid.
    Row& Add(int32_t column, Value v) {
        values_.push_back(std::make_unique<Value>(std::move(v)));
        cells_.emplace_back(column, values_.back().get());
        return *this;
    }
    // The pairs point into this Row, so it must outlive the use of the cells. The thread test
    // keeps its rows in a vector for that reason until their batch has been inserted.
    const std::vector<InsertCellPair>& Cells() const { return cells_; }

private:
    std::vector<std::unique_ptr<Value>> values_;
    std::vector<InsertCellPair> cells_;
};

// Statistics with one entry per column of the table.
std::unique_ptr<TableInsertStats> StatsFor(const DBTable& table) {
    // Rejections are recorded only for columns that have an entry, and FindColumn gives null for
    // the others, so tests that read per-column counts need these entries set up before the
    // insert.
    auto stats = std::make_unique<TableInsertStats>();
    for (uint32_t n : table.ColumnOrder()) {
        stats->AddColumn(static_cast<int32_t>(n), table.GetColumnName(n), table.GetColumnTypeName(n));
    }
    return stats;
}

// The row's values in a column as texts, sorted.
std::vector<std::string> ValuesOf(DBTable& table, uint32_t column, uint64_t key) {
    // A column that is not loaded and a key without values both give an empty list, so an empty
    // result alone does not tell which it was. The order is that of text, not of numbers: "10"
    // would come before "9".
    std::vector<std::unique_ptr<Value>> values;
    std::vector<std::string> out;
    if (TagColumn* c = table.FindColumn(column)) c->GetValuesOfKey(key, values);
    for (const auto& v : values) out.push_back(v->ToText(nullptr));
    std::sort(out.begin(), out.end());
    return out;
}

using Texts = std::vector<std::string>;

// Gives each test its own memory pod, so table names and row keys start afresh. Members are
// destroyed in reverse order of declaration, which closes the pod before its folder goes; keep dir
// declared ahead of pod.
class InsertTest : public ::testing::Test {
protected:
    void SetUp() override {
        pod = OpenPod(DescribePod(PodStorageKinds::Memory, dir, 100000));
        ASSERT_TRUE(pod);
    }
    std::shared_ptr<DBTable> Make(const std::string& name, const std::vector<ColumnRecord>& columns) {
        return AsTable(pod->CreateDBTable(name, columns, Database::TableSizeClasses::Tiny, nullptr));
    }
    // Id (primary key), Name, Count, Note.
    std::shared_ptr<DBTable> Keyed(const std::string& name = "Keyed") {
        return Make(name, {Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey),
                           Column(2, DataType::STRING, "Name"), Column(3, DataType::INTEGER, "Count"),
                           Column(4, DataType::STRING, "Note")});
    }
    // A table without a primary key: no insert into it can meet a key conflict, so what is refused
    // here is refused for its row key or its cells.
    std::shared_ptr<DBTable> Plain(const std::string& name = "Plain") {
        return Make(name, {Column(1, DataType::INTEGER, "A"), Column(2, DataType::STRING, "B"),
                           Column(3, DataType::STRING, "C")});
    }
    TempFolder dir;
    std::unique_ptr<Pod> pod;
};

// ---- keys

TEST_F(InsertTest, NextRowKeyCountsFromTheHighestKey) {
    // Each call uses up a key even though no row is added, so an empty table hands out 1, 2, 3.
    auto empty = Plain("Empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->NextRowKey(), 1u);
    EXPECT_EQ(empty->NextRowKey(), 2u);
    EXPECT_EQ(empty->NextRowKey(), 3u);

    auto table = Plain();
    ASSERT_TRUE(table);
    // The counter starts from the highest key held at the first call, here 9, and gives 10 and 11.
    // Adding 40 then lifts it to 41, while adding 20 lies below the next key, 42, and changes
    // nothing.
    EXPECT_TRUE(table->AddKey(5));
    EXPECT_TRUE(table->AddKey(9)) << "before the first call the next key stays to be computed";
    EXPECT_EQ(table->NextRowKey(), 10u);
    EXPECT_EQ(table->NextRowKey(), 11u);
    EXPECT_TRUE(table->AddKey(40));
    EXPECT_EQ(table->NextRowKey(), 41u) << "a key above the next one moves it past";
    EXPECT_TRUE(table->AddKey(20));
    EXPECT_EQ(table->NextRowKey(), 42u);
}

TEST_F(InsertTest, AddKeyRefusesZeroTheSentinelAndKeysHeld) {
    auto table = Plain();
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->AddKey(0));
    EXPECT_FALSE(table->AddKey(kSentinel));
    EXPECT_TRUE(table->AddKey(7));
    EXPECT_FALSE(table->AddKey(7));
    EXPECT_EQ(table->RowCount(), 1u);
}

TEST_F(InsertTest, AddKeysAddsWhatAddKeyWouldInTheKeysOrder) {
    auto table = Plain();
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->AddKey(7));
    // This call fixes the table's next key before the bulk add, so the 12009 expected at the end
    // shows that AddKeys moves a counter already in use.
    EXPECT_EQ(table->NextRowKey(), 8u);
    // 12,000 new keys on several workers, among them 0, the sentinel, a key held and one
    // given twice.
    std::vector<uint64_t> keys;
    // 12008 down to 9 makes exactly 12,000 keys. The falling order matters: a result sorted by key
    // would not match the expected list, which starts with the 7 held before and then follows the
    // order given.
    for (uint64_t k = 12008; k >= 9; --k) keys.push_back(k);
    keys.insert(keys.begin() + 100, 0);
    keys.insert(keys.begin() + 200, kSentinel);
    keys.insert(keys.begin() + 300, 7);
    keys.push_back(500);
    std::vector<uint8_t> added;
    EXPECT_EQ(table->AddKeys(keys, &added), 12000u);
    ASSERT_EQ(added.size(), keys.size());
    std::vector<uint64_t> expected = {7};
    for (size_t i = 0; i < keys.size(); ++i) {
        // The last entry is the second 500. The earlier one must win even though several workers
        // share the keys, so the refusal is tied to the position and not to the key's value.
        const bool refused = keys[i] == 0 || keys[i] == kSentinel || keys[i] == 7 || i + 1 == keys.size();
        EXPECT_EQ(added[i], refused ? 0 : 1) << "key " << keys[i];
        if (!refused) expected.push_back(keys[i]);
    }
    std::vector<uint64_t> rows;
    table->GetRowKeys(rows);
    EXPECT_EQ(rows, expected) << "the row keys grow in the order of the keys given";
    EXPECT_EQ(table->RowCount(), 12001u);
    EXPECT_EQ(table->NextRowKey(), 12009u) << "keys above the next one move it past";
    EXPECT_EQ(table->AddKeys({}), 0u);
}

// Follows the three ways a key comes in: 0 asks for a new one and gets it written back, the key of
// a held row adds cells to that row, and an unused key makes a row under that key.
TEST_F(InsertTest, NewAndGivenKeys) {
    auto table = Plain();
    ASSERT_TRUE(table);
    RowInsertContext context;
    context.stats = StatsFor(*table);
    Row first;
    first.Int(1, 10).Text(2, "x");
    uint64_t key = 0;
    ASSERT_TRUE(table->InsertRow(&key, first.Cells(), &context, nullptr));
    EXPECT_EQ(key, 1u) << "the new key comes back";

    Row more;
    more.Text(3, "y");
    uint64_t given = key;
    ASSERT_TRUE(table->InsertRow(&given, more.Cells(), &context, nullptr));
    EXPECT_EQ(given, key);
    EXPECT_EQ(table->RowCount(), 1u);
    EXPECT_EQ(context.stats->rowsAdded.load(), 1u) << "an existing row is not added again";
    EXPECT_EQ(ValuesOf(*table, 3, key), Texts{"y"});

    uint64_t chosen = 50;
    ASSERT_TRUE(table->InsertRow(&chosen, first.Cells(), &context, nullptr));
    EXPECT_EQ(table->RowCount(), 2u);
    EXPECT_EQ(ValuesOf(*table, 2, 50), Texts{"x"});
    // Two cells under key 1, one more added to the same row, and two under key 50 make five.
    EXPECT_EQ(context.stats->valuesStored.load(), 5u);

    uint64_t untouched = 0;
    EXPECT_TRUE(table->InsertRow(&untouched, {}, &context, nullptr)) << "an empty row stores nothing";
    EXPECT_EQ(untouched, 0u);
}

TEST_F(InsertTest, TheSentinelKeyIsRefusedAndCounted) {
    // Runs once without and once with a primary key, since the refusal must hold for both kinds of
    // table. A refused row must leave neither a row key nor a value behind.
    for (auto table : {Plain(), Keyed()}) {
        ASSERT_TRUE(table);
        RowInsertContext context;
        context.stats = StatsFor(*table);
        Row row;
        row.Int(1, 1).Text(2, "x");
        uint64_t key = kSentinel;
        EXPECT_FALSE(table->InsertRow(&key, row.Cells(), &context, nullptr));
        EXPECT_EQ(context.stats->rowsRejected.load(), 1u);
        EXPECT_EQ(table->RowCount(), 0u);
        EXPECT_TRUE(ValuesOf(*table, 2, kSentinel).empty());
    }
}

TEST_F(InsertTest, AGivenExistingKeyKeepsItsOnePrimaryKeyValue) {
    auto table = Keyed();
    ASSERT_TRUE(table);
    RowInsertContext context;
    context.stats = StatsFor(*table);
    Row first;
    first.Int(1, 100).Text(2, "a");
    uint64_t key = 0;
    ASSERT_TRUE(table->InsertRow(&key, first.Cells(), &context, nullptr));

    // The row under the given key already has Id 100, so Id 200 would be a second primary-key
    // value. None of the four options allows that, and the "b" in the same row must not be stored
    // either, hence four rejected rows and four rejected key cells.
    for (int32_t option : {0, 1, 2, 3}) {
        context.conflict = option;
        Row other;
        other.Int(1, 200).Text(2, "b");
        uint64_t given = key;
        EXPECT_FALSE(table->InsertRow(&given, other.Cells(), &context, nullptr)) << option;
    }
    EXPECT_EQ(context.stats->rowsRejected.load(), 4u);
    EXPECT_EQ(context.stats->FindColumn(1)->rejectedCount, 4u);
    EXPECT_EQ(ValuesOf(*table, 1, key), Texts{"100"});
    EXPECT_EQ(ValuesOf(*table, 2, key), Texts{"a"});

    // Its own value again is an ordinary conflict.
    context.conflict = InsertConflict::FillBlanks;
    Row same;
    same.Int(1, 100).Text(4, "n");
    uint64_t given = key;
    EXPECT_TRUE(table->InsertRow(&given, same.Cells(), &context, nullptr));
    EXPECT_EQ(ValuesOf(*table, 4, key), Texts{"n"});
    EXPECT_EQ(table->RowCount(), 1u);
}

// ---- the conflict options

enum class NewRow { Fresh, Duplicate, NoKeyCell, NullKey };

// One conflict case: how the second row is inserted, and what the table, the statistics and the
// reject table must show afterwards. The first row is the same in every case: Id 1, Name "a",
// Count 7 and no Note.
struct ConflictCase {
    const char* name;
    // The values 0 to 3 are reject, fill blanks, counter and new levels, as the labels in
    // kConflicts show. One case passes 9, which is none of these.
    int32_t option;
    bool rejectTable;
    NewRow row;
    bool result;
    // Rows in the table at the end, the first one included. The test derives two more expectations
    // from it: rowsAdded is rows - 1, and a key comes back only when it is 2.
    uint64_t rows;
    uint32_t rejected;
    // Stays 0 when the row has no key cell at all, because there is no cell to count; the row
    // itself still counts as rejected.
    uint32_t keyCellRejected;  // rejected count of the primary-key column's entry
    Texts name1, count1, note1;  // the existing row (Id 1) afterwards
    // Compared only when rejectTable is set.
    uint64_t rejectRows;
};

// These must stay above kConflicts, which copies them: objects at namespace scope in one source
// file are initialized from top to bottom.
const Texts kA{"a"}, kSeven{"7"}, kNone{};

// The duplicate row brings Name "n", Count 1 and Note "z". Fill blanks takes only "z", as Name and
// Count are filled. The counter turns 7 into 8 and drops the rest. New levels keeps both sets,
// giving a and n, 1 and 7, and z. The unknown option reports success and stores nothing.
const ConflictCase kConflicts[] = {
    {"fresh value, reject", 0, false, NewRow::Fresh, true, 2, 0, 0, kA, kSeven, kNone, 0},
    {"fresh value, counter, reject table", 2, true, NewRow::Fresh, true, 2, 0, 0, kA, kSeven, kNone, 0},
    {"duplicate, reject", 0, false, NewRow::Duplicate, false, 1, 1, 1, kA, kSeven, kNone, 0},
    {"duplicate, reject, reject table", 0, true, NewRow::Duplicate, false, 1, 1, 1, kA, kSeven, kNone, 1},
    {"duplicate, fill blanks", 1, false, NewRow::Duplicate, true, 1, 0, 0, kA, kSeven, {"z"}, 0},
    {"duplicate, fill blanks, reject table", 1, true, NewRow::Duplicate, true, 1, 0, 0, kA, kSeven, {"z"}, 0},
    {"duplicate, counter", 2, false, NewRow::Duplicate, true, 1, 0, 0, kA, {"8"}, kNone, 0},
    {"duplicate, new levels", 3, false, NewRow::Duplicate, true, 1, 0, 0, {"a", "n"}, {"1", "7"}, {"z"}, 0},
    {"duplicate, unknown option", 9, false, NewRow::Duplicate, true, 1, 0, 0, kA, kSeven, kNone, 0},
    {"no key cell, reject", 0, false, NewRow::NoKeyCell, false, 1, 1, 0, kA, kSeven, kNone, 0},
    {"no key cell, counter, reject table", 2, true, NewRow::NoKeyCell, false, 1, 1, 0, kA, kSeven, kNone, 1},
    {"null key, fill blanks", 1, false, NewRow::NullKey, false, 1, 1, 1, kA, kSeven, kNone, 0},
    {"null key, new levels, reject table", 3, true, NewRow::NullKey, false, 1, 1, 1, kA, kSeven, kNone, 1},
};

// InsertTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ConflictTest : public InsertTest, public ::testing::WithParamInterface<ConflictCase> {};

// Inserts the existing row first and the case's row second, with the same context, option and
// reject table, so that the difference in the outcome comes from the second row alone.
TEST_P(ConflictTest, GivesTheOptionsResult) {
    const ConflictCase& c = GetParam();
    auto table = Keyed();
    ASSERT_TRUE(table);
    std::shared_ptr<DBTable> rejects;
    if (c.rejectTable) {
        rejects = Keyed("Rejects");
        ASSERT_TRUE(rejects);
        // Keyed gives the reject table the same primary key as the table under test, and with it
        // rows whose key is missing or null would be refused here as well. Clearing the key column
        // removes that rule.
        ASSERT_TRUE(rejects->SetPrimaryKeyColumn(0)) << "the reject table takes every row";
    }
    RowInsertContext context;
    context.conflict = c.option;
    context.counterColumn = 3;
    context.stats = StatsFor(*table);
    Row existing;
    existing.Int(1, 1).Text(2, "a").Int(3, 7);
    uint64_t first = 0;
    ASSERT_TRUE(table->InsertRow(&first, existing.Cells(), &context, rejects));
    // New statistics leave the first row out of the counts, so those checked below belong to the
    // second insert only.
    context.stats = StatsFor(*table);

    Row row;
    // The duplicate puts Name ahead of the key cell on purpose: a row must be recognised as a
    // conflict before its earlier cells are stored, whatever the order of the cells.
    switch (c.row) {
    case NewRow::Fresh: row.Int(1, 2).Text(2, "n").Int(3, 1).Text(4, "z"); break;
    case NewRow::Duplicate: row.Text(2, "n").Int(1, 1).Int(3, 1).Text(4, "z"); break;
    case NewRow::NoKeyCell: row.Text(2, "n").Int(3, 1); break;
    case NewRow::NullKey: row.Null(1).Text(2, "n"); break;
    }
    uint64_t key = 0;
    EXPECT_EQ(table->InsertRow(&key, row.Cells(), &context, rejects), c.result);
    EXPECT_EQ(table->RowCount(), c.rows);
    EXPECT_EQ(context.stats->rowsRejected.load(), c.rejected);
    EXPECT_EQ(context.stats->rowsAdded.load(), c.rows - 1);
    EXPECT_EQ(context.stats->FindColumn(1)->rejectedCount, c.keyCellRejected);
    // The first row got key 1, so a new row gets 2. For a merged or refused row the caller's 0
    // must stay as it was.
    EXPECT_EQ(key, c.rows == 2 ? first + 1 : 0u) << "only a new row hands back its key";
    EXPECT_EQ(ValuesOf(*table, 2, first), c.name1);
    EXPECT_EQ(ValuesOf(*table, 3, first), c.count1);
    EXPECT_EQ(ValuesOf(*table, 4, first), c.note1);
    EXPECT_EQ(table->FindColumn(2)->IsMultiValued(), c.name1.size() > 1);
    EXPECT_TRUE(ValuesOf(*table, 2, 0).empty()) << "nothing goes under key 0";
    if (rejects) {
        EXPECT_EQ(rejects->RowCount(), c.rejectRows);
        std::vector<uint64_t> keys;
        rejects->GetRowKeys(keys);
        // The reject table has to hold the incoming row and not the existing one: each row shape
        // that can be refused here carries Name "n", while the existing row has "a".
        for (uint64_t k : keys) EXPECT_EQ(ValuesOf(*rejects, 2, k), Texts{"n"});
    }
}

// GoogleTest accepts only letters, digits and underscores in a generated name, and the case labels
// contain spaces and commas, so they pass through CaseName.
INSTANTIATE_TEST_SUITE_P(Cases, ConflictTest, ::testing::ValuesIn(kConflicts),
                         [](const auto& info) { return CaseName(info.index, info.param.name); });

// The existing row has no Count, and the row itself stands for the first occurrence, so the first
// duplicate writes 2 and the next one 3. With a text column as the counter the duplicate is still
// accepted, but nothing is written. The context carries no statistics here, which InsertRow
// allows.
TEST_F(InsertTest, CounterStartsAtTwoWithoutAValue) {
    auto table = Keyed();
    ASSERT_TRUE(table);
    RowInsertContext context;
    context.conflict = InsertConflict::Counter;
    context.counterColumn = 3;
    Row existing;
    existing.Int(1, 1);
    uint64_t key = 0;
    ASSERT_TRUE(table->InsertRow(&key, existing.Cells(), &context, nullptr));
    for (const char* want : {"2", "3"}) {
        Row again;
        again.Int(1, 1);
        uint64_t k = 0;
        EXPECT_TRUE(table->InsertRow(&k, again.Cells(), &context, nullptr));
        EXPECT_EQ(ValuesOf(*table, 3, key), Texts{want});
    }
    context.counterColumn = 2;  // text: no counter
    Row again;
    again.Int(1, 1);
    uint64_t k = 0;
    EXPECT_TRUE(table->InsertRow(&k, again.Cells(), &context, nullptr));
    EXPECT_TRUE(ValuesOf(*table, 2, key).empty());
}

TEST_F(InsertTest, NewLevelsRefuseAValueTheRowHasAlready) {
    auto table = Keyed();
    ASSERT_TRUE(table);
    RowInsertContext context;
    context.conflict = InsertConflict::NewLevels;
    context.stats = StatsFor(*table);
    Row existing;
    existing.Int(1, 1).Text(2, "a");
    uint64_t key = 0;
    ASSERT_TRUE(table->InsertRow(&key, existing.Cells(), &context, nullptr));
    Row again;
    again.Int(1, 1).Text(2, "a").Text(2, "b");
    uint64_t k = 0;
    // The result is false because "a" was refused, yet "b" from the same row is stored: without a
    // reject table a failed cell does not undo the others.
    EXPECT_FALSE(table->InsertRow(&k, again.Cells(), &context, nullptr));
    EXPECT_EQ(ValuesOf(*table, 2, key), (Texts{"a", "b"}));
    EXPECT_EQ(context.stats->FindColumn(2)->rejectedCount, 1u);
    EXPECT_TRUE(table->FindColumn(2)->IsMultiValued());
}

// ---- cells

TEST_F(InsertTest, CellsOfOneColumn) {
    auto table = Plain();
    ASSERT_TRUE(table);
    RowInsertContext context;
    context.stats = StatsFor(*table);
    Row two;
    two.Text(2, "p").Text(2, "q");
    uint64_t key = 0;
    EXPECT_TRUE(table->InsertRow(&key, two.Cells(), &context, nullptr));
    EXPECT_EQ(ValuesOf(*table, 2, key), (Texts{"p", "q"}));
    EXPECT_TRUE(table->FindColumn(2)->IsMultiValued());

    Row equal;
    // The second "r" equals a value the row has just received, so it is refused and the insert
    // returns false. The row stays and its key still comes back, as the lookup by key below relies
    // on.
    equal.Text(3, "r").Text(3, "r");
    key = 0;
    EXPECT_FALSE(table->InsertRow(&key, equal.Cells(), &context, nullptr));
    EXPECT_EQ(ValuesOf(*table, 3, key), Texts{"r"});
    const SaveTargetColumn* entry = context.stats->FindColumn(3);
    EXPECT_EQ(entry->rejectedCount, 1u);
    ASSERT_EQ(entry->samples.size(), 1u);
    EXPECT_EQ(entry->samples[0]->Text(), "r");
    EXPECT_EQ(entry->longestRejected, 2u) << "the stored size, terminator included";
    EXPECT_EQ(table->RowCount(), 2u) << "a row that stored some cells keeps them";
}

// The 30 calls cycle through v0 to v11, twelve distinct texts, of which ten are kept as samples.
// The null call raises the count from 30 to 31. The longest text, such as "v10", takes 3 bytes and
// a terminator, which gives 4.
TEST_F(InsertTest, RejectedSamplesAreDistinctAndLimited) {
    TableInsertStats stats;
    stats.AddColumn(5, "Five", "STRING");
    for (int i = 0; i < 30; ++i) {
        Value v = Value::FromText("v" + std::to_string(i % 12), DataType::STRING);
        stats.RecordRejectedCell(5, &v);
        stats.RecordRejectedCell(6, &v);  // no entry: not recorded
    }
    stats.RecordRejectedCell(5, nullptr);
    const SaveTargetColumn* entry = stats.FindColumn(5);
    EXPECT_EQ(entry->rejectedCount, 31u);
    EXPECT_EQ(entry->samples.size(), 10u);
    EXPECT_EQ(entry->sampleLimit, 10u);
    EXPECT_EQ(entry->longestRejected, 4u);
    EXPECT_EQ(stats.FindColumn(6), nullptr);
}

TEST_F(InsertTest, ACellOfAColumnNotLoadedIsRejected) {
    auto table = Plain();
    ASSERT_TRUE(table);
    RowInsertContext context;
    context.stats = StatsFor(*table);
    // The table has no column 8. The entry is added by hand because a rejection in a column
    // without one would leave no count to check.
    context.stats->AddColumn(8, "Gone", "STRING");
    Row row;
    row.Text(2, "x").Text(8, "y");
    uint64_t key = 0;
    EXPECT_FALSE(table->InsertRow(&key, row.Cells(), &context, nullptr));
    EXPECT_EQ(context.stats->FindColumn(8)->rejectedCount, 1u);
    EXPECT_EQ(ValuesOf(*table, 2, key), Texts{"x"});
}

TEST_F(InsertTest, AFailedCellSendsTheWholeRowToTheRejectTable) {
    auto table = Plain();
    auto rejects = Plain("Rejects");
    ASSERT_TRUE(table && rejects);
    RowInsertContext context;
    context.stats = StatsFor(*table);
    Row row;
    // The second "x" is the cell that fails. "never" comes after it, so it must not reach the
    // table, but it must still arrive in the reject table, which gets the row from its first cell
    // on.
    row.Int(1, 5).Text(2, "x").Text(2, "x").Text(3, "never");
    uint64_t key = 0;
    EXPECT_FALSE(table->InsertRow(&key, row.Cells(), &context, rejects));
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(table->RowCount(), 0u);
    EXPECT_EQ(table->FindColumn(1)->Values()->ValueCount(), 0u) << "stored cells are taken back";
    EXPECT_EQ(table->FindColumn(2)->Values()->ValueCount(), 0u);
    EXPECT_EQ(table->FindColumn(3)->Values()->ValueCount(), 0u) << "the row stopped at the failure";
    ASSERT_EQ(rejects->RowCount(), 1u);
    std::vector<uint64_t> keys;
    rejects->GetRowKeys(keys);
    EXPECT_EQ(ValuesOf(*rejects, 1, keys[0]), Texts{"5"});
    EXPECT_EQ(ValuesOf(*rejects, 3, keys[0]), Texts{"never"});
}

// A row with a cell the table takes and a cell of a column it lacks goes to the reject
// table whole, whichever cell comes first; only a primary-key refusal counts a rejected row.
TEST_F(InsertTest, ARowForTheRejectTableIsNotCountedRejectedInEitherCellOrder) {
    for (bool unknownFirst : {true, false}) {
        SCOPED_TRACE(unknownFirst ? "unknown column first" : "unknown column last");
        // Both rounds share the fixture's pod, so the suffix keeps their table names apart.
        const std::string suffix = unknownFirst ? "First" : "Last";
        auto table = Plain("Plain" + suffix);
        auto rejects = Plain("Rejects" + suffix);
        ASSERT_TRUE(table && rejects);
        RowInsertContext context;
        context.stats = StatsFor(*table);
        Row row;
        if (unknownFirst) row.Text(9, "nowhere");
        row.Text(2, "x");
        if (!unknownFirst) row.Text(9, "nowhere");
        uint64_t key = 0;
        EXPECT_FALSE(table->InsertRow(&key, row.Cells(), &context, rejects));
        EXPECT_EQ(key, 0u);
        EXPECT_EQ(context.stats->rowsRejected.load(), 0u);
        EXPECT_EQ(context.stats->rowsAdded.load(), 0u);
        EXPECT_EQ(table->RowCount(), 0u) << "no key added";
        EXPECT_EQ(table->FindColumn(2)->Values()->ValueCount(), 0u);
        ASSERT_EQ(rejects->RowCount(), 1u);
        std::vector<uint64_t> keys;
        rejects->GetRowKeys(keys);
        EXPECT_EQ(ValuesOf(*rejects, 2, keys[0]), Texts{"x"});
    }
}

TEST_F(InsertTest, ALongTextIsCutOnACharacterAndCounted) {
    for (int32_t column : {2, 1}) {  // an ordinary column, then the primary key
        auto table = Make("Texts" + std::to_string(column),
                          {Column(1, DataType::STRING, "Key", ColumnConstraints::PrimaryKey),
                           Column(2, DataType::STRING, "Body")});
        ASSERT_TRUE(table);
        RowInsertContext context;
        context.stats = StatsFor(*table);
        // Three-byte characters: 4000 bytes would end inside one.
        std::string text;
        while (text.size() < 5000) text += "\xE2\x82\xAC";
        // Values made from text stop at 4000 bytes; sums of texts grow past it.
        Value grown = Value::FromText(text.substr(0, 2499), DataType::STRING);
        // The text is 1667 characters of three bytes, 5001 bytes in all. It is joined from 2499
        // and 2502 bytes, each under the limit for values made from text and each ending on a
        // whole character. The check that follows must come before the value is moved into the
        // row.
        grown.Add(Value::FromText(text.substr(2499), DataType::STRING));
        ASSERT_EQ(grown.Text(), text);
        Row row;
        if (column == 2) row.Text(1, "k");
        row.Add(column, std::move(grown));
        if (column == 1) row.Text(2, "body");
        uint64_t key = 0;
        ASSERT_TRUE(table->InsertRow(&key, row.Cells(), &context, nullptr));
        Texts stored = ValuesOf(*table, static_cast<uint32_t>(column), key);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_LE(stored[0].size(), Vorlet::kMaxStoredTextBytes);
        // At most two bytes may be lost to the character boundary. With a limit of 4000 bytes,
        // 1333 characters fit and the stored text has 3999.
        EXPECT_GT(stored[0].size(), Vorlet::kMaxStoredTextBytes - 3);
        EXPECT_EQ(stored[0].size() % 3, 0u) << "whole characters only";
        EXPECT_EQ(stored[0], text.substr(0, stored[0].size()));
        EXPECT_EQ(context.stats->textsCut.load(), 1u);
        const SaveTargetColumn* entry = context.stats->FindColumn(column);
        EXPECT_EQ(entry->cutCount, 1u);
        ASSERT_EQ(entry->cutSamples.size(), 1u);
        EXPECT_EQ(entry->cutSamples[0]->Text(), stored[0]);
        EXPECT_EQ(context.stats->FindColumn(column == 1 ? 2 : 1)->cutCount, 0u);
    }
}

TEST_F(InsertTest, AKeyTheKeyListRefusesIsListedAndTriedTwice) {
    // A table object without schema or key list: every row is new, no column takes a cell
    // and no key is taken.
    auto table = DBTable::Create("Bare", Database::TableSizeClasses::Tiny, pod.get(), nullptr);
    ASSERT_TRUE(table && table->TableObject());
    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    // The counter is a static member shared by all columns, so the test compares it with a value
    // taken beforehand and asks for at least one retry more.
    const uint64_t retriesBefore = TagColumn::valueAddRetryCount.load();
    Row refused;
    refused.Text(1, "x");
    uint64_t key = 0;
    EXPECT_FALSE(table->InsertRow(&key, refused.Cells(), &context, nullptr));
    EXPECT_EQ(key, 0u);
    EXPECT_TRUE(context.stats->RefusedKeys().empty()) << "a row whose every cell was refused asks for no key";
    EXPECT_EQ(context.stats->rowsRejected.load(), 1u);
    EXPECT_EQ(context.stats->rowsAdded.load(), 0u);

    // A row of an empty cell refuses none and goes on to its key.
    Row blank;
    blank.Null(1);
    EXPECT_FALSE(table->InsertRow(&key, blank.Cells(), &context, nullptr));
    EXPECT_EQ(key, 0u);
    // The listed key is 2 because the first row had already used up key 1, although it is not
    // among the refused keys.
    EXPECT_EQ(context.stats->RefusedKeys(), std::vector<uint64_t>{2});
    EXPECT_EQ(context.stats->rowsAdded.load(), 1u);
    EXPECT_GE(TagColumn::valueAddRetryCount.load(), retriesBefore + 1);
}

// Needs a file pod, since only a table that was closed and opened again can have some of its
// columns unloaded. The inner block ends the first pod before the second one opens the same
// folder.
TEST(InsertKeyLookupTest, ConflictLookupThatFindsNoRowRefusesTheRow) {
    TempFolder dir;
    const PodDescription d = DescribePod(PodStorageKinds::File, dir);
    VorletID id = 0;
    {
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        auto table = AsTable(pod->CreateDBTable(
            "Keyed", {Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey), Column(2, DataType::STRING, "Name")},
            Database::TableSizeClasses::Tiny, nullptr));
        ASSERT_TRUE(table);
        id = table->TableObjectId();
        Row row;
        row.Int(1, 1).Text(2, "a");
        uint64_t key = 0;
        ASSERT_TRUE(table->InsertRow(&key, row.Cells(), nullptr, nullptr));
        // The table is flushed before the pod, and both before the block closes them, so that the
        // reopened pod finds the row.
        table->Flush(false);
        pod->Flush(false);
    }
    auto pod = OpenPod(d);
    ASSERT_TRUE(pod);
    auto table = AsTable(pod->GetDBTable(id, true));
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->LoadColumns({2})) << "the primary-key column stays unloaded";
    // These three options have to find the existing row in order to change it, and with the key
    // column unloaded the lookup cannot name one. The insert must then refuse the row rather than
    // write "b" under key 0.
    for (int32_t option : {1, 2, 3}) {
        RowInsertContext context;
        context.conflict = option;
        context.counterColumn = 2;
        context.stats = StatsFor(*table);
        Row row;
        row.Int(1, 1).Text(2, "b");
        uint64_t key = 0;
        EXPECT_FALSE(table->InsertRow(&key, row.Cells(), &context, nullptr)) << option;
        EXPECT_EQ(context.stats->rowsRejected.load(), 1u);
        EXPECT_EQ(key, 0u);
    }
    EXPECT_EQ(table->RowCount(), 1u);
    EXPECT_TRUE(ValuesOf(*table, 2, 0).empty());
    EXPECT_EQ(table->FindColumn(2)->Values()->ValueCount(), 1u);
}

// ---- threads

struct ThreadCase {
    const char* name;
    int32_t option;
    bool batches;  // each thread hands its rows over in batches of 500 (InsertRows)
};

// Adds the case parameter to the memory-pod fixture, so each case runs on a table of its own.
class InsertThreadTest : public InsertTest, public ::testing::WithParamInterface<ThreadCase> {};

// Rows with the same primary-key value from several threads: one row per value, and one
// counted increment per duplicate.
TEST_P(InsertThreadTest, SamePrimaryKeysFromManyThreads) {
    // The first 90,000 rows carry the ids 1 to 90000. The other 10,000 repeat every ninth id: row
    // 90000 gives 1, row 90001 gives 10 and row 99999 gives 89992, so an id occurs at most twice.
    constexpr uint32_t kThreads = 8, kRows = 100000, kDistinct = 90000;
    auto table = Make("Counts", {Column(1, DataType::INTEGER, "Id", ColumnConstraints::PrimaryKey),
                                 Column(2, DataType::INTEGER, "Count")});
    ASSERT_TRUE(table);
    // One context serves all threads, so its counters are raised concurrently and read only after
    // the threads are joined.
    RowInsertContext context;
    context.conflict = GetParam().option;
    context.counterColumn = 2;
    context.stats = StatsFor(*table);
    std::atomic<uint32_t> failed{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Owns the values the batch points to, so it is emptied together with the batch and
            // only after InsertRows has returned.
            std::vector<Row> rows;
            Database::RowBatch batch;
            auto flush = [&] {
                // InsertRows returns how many rows it accepted; the remainder of the batch counts
                // as failed, which matches the one-by-one path.
                failed += static_cast<uint32_t>(rows.size()) - table->InsertRows(batch, &context, nullptr);
                rows.clear();
                batch.Clear();
            };
            // Thread t takes rows t, t + 8, t + 16 and so on, so each row number is inserted by
            // exactly one thread.
            for (uint32_t i = t; i < kRows; i += kThreads) {
                // Duplicates of the first values, spread so that threads meet on them.
                const int64_t id = static_cast<int64_t>(i < kDistinct ? i : (i - kDistinct) * 9) + 1;
                Row row;
                row.Int(1, id).Int(2, 1);
                if (!GetParam().batches) {
                    uint64_t key = 0;
                    if (!table->InsertRow(&key, row.Cells(), &context, nullptr)) ++failed;
                    continue;
                }
                for (const InsertCellPair& cell : row.Cells()) batch.Add(cell.first, cell.second);
                batch.EndRow();
                // Moving the row moves only its vectors. The values stay where they are on the
                // heap, so the pointers handed to the batch above remain good.
                rows.push_back(std::move(row));
                if (rows.size() == 500) flush();
            }
            // Hands over a last batch of fewer than 500 rows. With 12,500 rows per thread the
            // batches come out even, but other constants would leave a remainder. When rows go in
            // one by one the vector stays empty and nothing happens here.
            if (!rows.empty()) flush();
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(table->RowCount(), kDistinct);
    std::vector<uint64_t> keys;
    table->GetRowKeys(keys);
    int64_t sum = 0;
    uint32_t multiple = 0;
    for (uint64_t key : keys) {
        std::vector<std::unique_ptr<Value>> counts;
        table->FindColumn(2)->GetValuesOfKey(key, counts);
        // Counts keys with no value as well as those with several: a lost count and a doubled one
        // are both errors.
        if (counts.size() != 1) ++multiple;
        for (const auto& v : counts) sum += v->ToInt64();
    }
    EXPECT_EQ(multiple, 0u);
    EXPECT_EQ(table->FindColumn(1)->Values()->ValueCount(), kDistinct);
    // When duplicates are rejected, each of the 90,000 rows keeps its Count of 1, so the sum is
    // 90,000. With the counter each of the 10,000 duplicates adds 1, which brings it to 100,000; a
    // smaller sum would mean that increments were lost.
    if (GetParam().option == InsertConflict::Reject) {
        EXPECT_EQ(context.stats->rowsRejected.load(), kRows - kDistinct);
        EXPECT_EQ(failed.load(), kRows - kDistinct);
        EXPECT_EQ(sum, kDistinct);
    } else {
        EXPECT_EQ(context.stats->rowsRejected.load(), 0u);
        EXPECT_EQ(failed.load(), 0u);
        EXPECT_EQ(sum, kRows);
    }
    EXPECT_EQ(context.stats->rowsAdded.load(), kDistinct);
}

const ThreadCase kThreadCases[] = {
    {"reject", 0, false}, {"counter", 2, false}, {"reject batches", 0, true}, {"counter batches", 2, true}};
INSTANTIATE_TEST_SUITE_P(Options, InsertThreadTest, ::testing::ValuesIn(kThreadCases),
                         [](const auto& info) { return CaseName(info.param.name); });

}  // namespace

}  // namespace
}  // namespace DBTableInsertTestFile
