/*
 * Checks that deleting rows and cells reaches the stored columns as well as the loaded ones, that
 * the counts returned are exact, and that the rules for free row keys and rows without values
 * hold. Tables come from a common filler, and ExpectedContents computes what should remain from
 * the row count and the set of deleted keys. DeleteKeys works on the calling thread for short
 * lists and on workers from 1000 keys, so several tests cover both ways. Most deletions are
 * compared again after the pod is reopened, as a column that was not loaded could otherwise keep
 * its old cells unnoticed.
 */
#include <functional>
#include <limits>

#include "engine/database/DBTable.h"
#include "engine/database/FilledTable.h"
#include "engine/objects/PodTestSupport.h"
#include "support/CaseName.h"

namespace DBTableDeleteTestFile {
namespace {

using Database::DBTable;

namespace {

// The largest key value, used as one that no row has.
constexpr uint64_t kNoKey = std::numeric_limits<uint64_t>::max();

// Both ends are included; a first above last gives an empty set.
std::set<uint64_t> Range(uint64_t first, uint64_t last) {
    std::set<uint64_t> out;
    for (uint64_t k = first; k <= last; ++k) out.insert(k);
    return out;
}

// The set hands its keys over in ascending order and without duplicates.
std::vector<uint64_t> Keys(const std::set<uint64_t>& keys) { return {keys.begin(), keys.end()}; }

class StoredTableTest : public StoredPodTest {};

// ---- a row deleted while only some columns are loaded

struct PartialDeleteCase {
    const char* name;
    // Deletes rows 6..10 of a ten-row table; answers what the call reported.
    std::function<uint64_t(DBTable&)> run;
    // Rows actually deleted, which may be fewer than the keys asked for.
    uint64_t answer;
};

const PartialDeleteCase kPartialDeletes[] = {
    {"DeleteKeyEach",
     [](DBTable& t) {
         uint64_t n = 0;
         // DeleteKey answers true or false, so the sum counts the rows that were really there.
         for (uint64_t k = 6; k <= 10; ++k) n += t.DeleteKey(k, true);
         return n;
     },
     5},
    {"DeleteKeysOnTheCaller", [](DBTable& t) { return uint64_t{t.DeleteKeys(Keys(Range(6, 10)))}; }, 5},
    // 1000 keys, of which the table holds five: the worker split.
    {"DeleteKeysOnWorkers", [](DBTable& t) { return uint64_t{t.DeleteKeys(Keys(Range(6, 1005)))}; }, 5},
};

class PartialDeleteTest : public StoredTableTest, public ::testing::WithParamInterface<PartialDeleteCase> {};

TEST_P(PartialDeleteTest, ColumnsNotLoadedLoseTheRowsToo) {
    const VorletID id = MakeFilledTable(*pod, "Partial", 10);
    ASSERT_NE(id, 0u);
    Reopen();
    {
        auto table = OpenTable(*pod, id);
        ASSERT_TRUE(table);
        ASSERT_TRUE(table->LoadColumns({1}));
        // Makes sure that columns 2 and 3 are not loaded when the delete runs, which is the whole
        // point of the case.
        ASSERT_EQ(table->LoadedColumnCount(), 1u);
        EXPECT_EQ(GetParam().run(*table), GetParam().answer);
        EXPECT_EQ(table->RowCount(), 5u);
    }
    Reopen();
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->LoadColumns({}));
    // Read after a reopen with every column loaded, so a cell left in a column that was not loaded
    // at the time would show here.
    EXPECT_EQ(ReadContents(*table), ExpectedContents(10, Range(6, 10)));
    // Row 10 comes back under the same key: nothing of the old row is in columns 2 and 3.
    ASSERT_TRUE(SetCell(*table, 1, 10));
    EXPECT_TRUE(table->GetRowValue(1, 10));
    // The old row 10 had word3 and 1 in these columns. Links still stored under key 10 would hand
    // them to the new row.
    EXPECT_FALSE(table->GetRowValue(2, 10));
    EXPECT_FALSE(table->GetRowValue(3, 10));
}

INSTANTIATE_TEST_SUITE_P(Cases, PartialDeleteTest, ::testing::ValuesIn(kPartialDeletes),
                         [](const ::testing::TestParamInfo<PartialDeleteCase>& i) { return CaseName(i.param.name); });

// ---- the two ways of DeleteKeys

TEST_F(StoredTableTest, NineHundredNinetyNineAndOneThousandKeysLeaveTheSameTable) {
    const uint64_t rows = 2500;
    const VorletID onWorkers = MakeFilledTable(*pod, "Workers", rows);
    const VorletID onCaller = MakeFilledTable(*pod, "Caller", rows);
    ASSERT_NE(onWorkers, 0u);
    ASSERT_NE(onCaller, 0u);
    // Every other key from 301 on, so both the deleted and the kept rows share values.
    std::vector<uint64_t> gone;
    // Keys 301, 303 and so on to 2299: exactly 1000 of them, all within the 2500 rows.
    for (uint64_t k = 301; gone.size() < 1000; k += 2) gone.push_back(k);
    const std::set<uint64_t> goneSet(gone.begin(), gone.end());
    {
        auto a = OpenTable(*pod, onWorkers);
        auto b = OpenTable(*pod, onCaller);
        ASSERT_TRUE(a && b);
        // The two tables load different columns, so each delete has to bring in others by itself.
        ASSERT_TRUE(a->LoadColumns({2}));
        ASSERT_TRUE(b->LoadColumns({3}));
        EXPECT_EQ(a->DeleteKeys(gone), 1000u);
        const uint64_t last = gone.back();
        // One key fewer puts the second table below the limit for workers; the key taken out is
        // deleted on its own afterwards, so both tables lose the same rows.
        gone.pop_back();
        EXPECT_EQ(b->DeleteKeys(gone), 999u);
        EXPECT_EQ(b->DeleteKeys({last}), 1u);
        EXPECT_EQ(a->DeleteKeys({last}), 0u) << "gone already";

        std::vector<uint64_t> keptOrder;
        b->GetRowKeys(keptOrder);
        // Only the table handled by the caller is held to this order; the other is compared by
        // contents alone.
        EXPECT_TRUE(std::is_sorted(keptOrder.begin(), keptOrder.end())) << "the caller's way keeps the order";
        EXPECT_EQ(ReadContents(*a), ExpectedContents(rows, goneSet));
        EXPECT_EQ(ReadContents(*b), ExpectedContents(rows, goneSet));
    }
    Reopen();
    auto a = OpenTable(*pod, onWorkers);
    auto b = OpenTable(*pod, onCaller);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->LoadColumns({}));
    ASSERT_TRUE(b->LoadColumns({}));
    EXPECT_EQ(ReadContents(*a), ExpectedContents(rows, goneSet));
    EXPECT_EQ(ReadContents(*b), ExpectedContents(rows, goneSet));
}

TEST_F(StoredTableTest, ManyWorkersOnSharedValuesLeaveExactCounts) {
    // Every row shares its word with a seventh of the others: workers drop references of
    // the same values side by side.
    const uint64_t rows = 6000;
    const VorletID id = MakeFilledTable(*pod, "Shared", rows);
    std::vector<uint64_t> gone;
    // Runs from high to low, so the key list is not in row order. Four of every five keys are
    // deleted: 4800 go and 1200 stay.
    for (uint64_t k = rows; k >= 1; --k) {
        if (k % 5 != 0) gone.push_back(k);
    }
    gone.push_back(rows + 1);  // no such row: not counted
    const std::set<uint64_t> goneSet(gone.begin(), gone.end());
    {
        auto table = OpenTable(*pod, id);
        ASSERT_TRUE(table);
        // One less than the list, because key 6001 has no row.
        EXPECT_EQ(table->DeleteKeys(gone), gone.size() - 1);
        EXPECT_EQ(ReadContents(*table), ExpectedContents(rows, goneSet));
        EXPECT_EQ(table->RowCount(), rows / 5);
    }
    Reopen();
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->LoadColumns({}));
    EXPECT_EQ(ReadContents(*table), ExpectedContents(rows, goneSet));
    IntegrityReport report;
    // A reference dropped twice or not at all by workers sharing a value could still leave
    // readable cells, so the integrity check follows the content comparison.
    EXPECT_TRUE(table->CheckIntegrity(&report)) << report.Text();
}

// ---- single keys, all rows, cells

TEST_F(StoredTableTest, DeleteKeyAnswersOnlyForARowItHeld) {
    const VorletID id = MakeFilledTable(*pod, "Once", 10);
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->DeleteKey(4, true));
    EXPECT_FALSE(table->DeleteKey(4, true)) << "twice";
    EXPECT_FALSE(table->DeleteKey(11, true)) << "never a row";
    // Neither 0 nor the largest key is ever a row here, and both are answered like any missing
    // key.
    EXPECT_FALSE(table->DeleteKey(0, true));
    EXPECT_FALSE(table->DeleteKey(kNoKey, true));
    EXPECT_EQ(table->DeleteKeys({}), 0u);
    EXPECT_EQ(table->RowCount(), 9u);

    // Without the row-key removal the row stays listed until the table is read again.
    EXPECT_TRUE(table->DeleteKey(5, false));
    EXPECT_EQ(table->RowCount(), 9u);
    // The values go at once even though the key is still counted as a row.
    EXPECT_FALSE(table->GetRowValue(2, 5));
}

TEST_F(StoredTableTest, FewKeysKeepTheOrderOfTheRowsLeft) {
    auto table = std::dynamic_pointer_cast<DBTable>(pod->CreateDBTable("Order", ThreeColumns(), 0, nullptr));
    ASSERT_TRUE(table);
    // Added out of order on purpose, so that keeping the order can be told apart from sorting.
    for (uint64_t k : {30u, 10u, 50u, 20u, 40u}) ASSERT_TRUE(table->AddKey(k));
    // Key 60 is not a row and is not counted. Taking out 10 and 50 leaves 30, 20, 40 as they were
    // added.
    EXPECT_EQ(table->DeleteKeys({50, 10, 60}), 2u);
    std::vector<uint64_t> rows;
    table->GetRowKeys(rows);
    EXPECT_EQ(rows, (std::vector<uint64_t>{30, 20, 40}));
}

TEST_F(StoredTableTest, DeleteAllRowsEmptiesEverythingButTheNextKey) {
    const VorletID id = MakeFilledTable(*pod, "All", 10);
    Reopen();
    {
        auto table = OpenTable(*pod, id);
        ASSERT_TRUE(table);
        ASSERT_TRUE(table->LoadColumns({3}));
        // The call gives the key out and moves on, which is why the next answer after the delete
        // is 12 and not 11.
        EXPECT_EQ(table->NextRowKey(), 11u);
        EXPECT_TRUE(table->DeleteAllRows());
        EXPECT_EQ(table->RowCount(), 0u);
        // Only column 3 was loaded before; the delete brings in the others to empty them too.
        EXPECT_EQ(table->LoadedColumnCount(), 3u);
        EXPECT_EQ(table->NextRowKey(), 12u) << "goes on where it was";
        EXPECT_EQ(table->DeleteKeys({1, 2}), 0u);
    }
    Reopen();
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->LoadColumns({}));
    EXPECT_EQ(ReadContents(*table), ExpectedContents(10, Range(1, 10)));
}

TEST_F(StoredTableTest, DeleteCellTakesOneCell) {
    const VorletID id = MakeFilledTable(*pod, "Cells", 10);
    Reopen();
    {
        auto table = OpenTable(*pod, id);
        ASSERT_TRUE(table);
        // The row key comes first and the column second, the reverse of GetRowValue: this is row
        // 4, column 2.
        EXPECT_TRUE(table->DeleteCell(4, 2)) << "its column is loaded for it";
        EXPECT_FALSE(table->DeleteCell(4, 2)) << "twice";
        EXPECT_FALSE(table->DeleteCell(3, 3)) << "row 3 has no value in column 3";
        EXPECT_FALSE(table->DeleteCell(4, 9)) << "no such column";
        EXPECT_FALSE(table->DeleteCell(0, 1));
        // Deleting a cell never takes the row with it.
        EXPECT_EQ(table->RowCount(), 10u);
    }
    Reopen();
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->LoadColumns({}));
    // Only this cell may be missing: its neighbours in row 4 and the same column in row 5 are
    // checked next.
    EXPECT_FALSE(table->GetRowValue(2, 4));
    EXPECT_TRUE(table->GetRowValue(1, 4));
    EXPECT_TRUE(table->GetRowValue(3, 4));
    EXPECT_TRUE(table->GetRowValue(2, 5));
}

TEST_F(StoredTableTest, AColumnThatCannotBeOpenedStopsEveryRowDelete) {
    const VorletID id = MakeFilledTable(*pod, "Damaged", 10);
    VorletID links = 0, values = 0;
    {
        auto table = OpenTable(*pod, id);
        ASSERT_TRUE(table);
        ASSERT_TRUE(table->FindColumnObjects(2, &links, &values));
        // Takes the table off the pod's open list, so that the OpenTable below builds it anew from
        // the damaged objects.
        pod->RemoveOpenTable(id);
    }
    // Its links stay, so a row deleted without them would hand them to the key's next row.
    ASSERT_TRUE(pod->DeleteVorlet(values, false));
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->LoadColumns({}));
    EXPECT_FALSE(table->DeleteKey(3, true));
    EXPECT_EQ(table->DeleteKeys({3, 4}), 0u);
    // A thousand keys take the worker way, which must refuse as well.
    EXPECT_EQ(table->DeleteKeys(Keys(Range(1, 1000))), 0u);
    EXPECT_FALSE(table->DeleteAllRows());
    // Deletion is all or nothing: the column that fails to open is found before any row or cell of
    // the others is touched.
    EXPECT_EQ(table->RowCount(), 10u);
    EXPECT_TRUE(table->GetRowValue(1, 3)) << "the loaded columns keep their cells";
    EXPECT_TRUE(table->GetRowValue(3, 4));
}

// ---- rows without values

TEST_F(StoredTableTest, NullKeysAreTheRowsWithoutAValue) {
    const VorletID id = MakeFilledTable(*pod, "Nulls", 12);
    Reopen();
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    std::vector<uint64_t> out;
    EXPECT_EQ(table->GetNullKeys(3, &out, false), 0u) << "not loaded";
    ASSERT_TRUE(table->LoadColumns({}));

    // withValues turns the question round: false asks for the rows without a value, true for those
    // that have one.
    struct Ask {
        int32_t column;
        bool withValues;
        std::vector<uint64_t> keys;
    };
    // Column 3 is empty where the key divides by 3, column 1 is never empty, and column 7 does not
    // exist and so yields no keys.
    const std::vector<Ask> asks = {
        {3, false, {3, 6, 9, 12}},
        {3, true, {1, 2, 4, 5, 7, 8, 10, 11}},
        {1, false, {}},
        {1, true, Keys(Range(1, 12))},
        {7, false, {}},
    };
    for (const Ask& a : asks) {
        // The leading 99 shows that keys are appended to the list and that what it held before is
        // kept.
        out.assign({99});
        EXPECT_EQ(table->GetNullKeys(a.column, &out, a.withValues), a.keys.size()) << a.column << a.withValues;
        std::vector<uint64_t> expected = {99};
        expected.insert(expected.end(), a.keys.begin(), a.keys.end());
        EXPECT_EQ(out, expected) << a.column << a.withValues;
    }

    // A column without any value lists every row, in row-key order.
    ASSERT_TRUE(table->DeleteCell(1, 2));
    // The answers are ignored because rows 3, 6, 9 and 12 have no cell to delete.
    for (uint64_t k = 1; k <= 12; ++k) table->DeleteCell(k, 3);
    out.clear();
    EXPECT_EQ(table->GetNullKeys(3, &out, false), 12u);
    EXPECT_EQ(out, Keys(Range(1, 12)));

    // A row with two values in a column is one row with a value.
    Value second = Value::FromText("another", DataType::STRING);
    // Row 5 already has word5 in this column, so this gives it a second value.
    second.MutableKeys() = {5};
    ASSERT_TRUE(table->FindColumn(2)->AddValue(&second, false, true));
    out.clear();
    // Twelve rows less row 1, whose word was deleted above. Counting values instead of rows would
    // give 12.
    EXPECT_EQ(table->GetNullKeys(2, &out, true), 11u);
    EXPECT_EQ(std::count(out.begin(), out.end(), 5u), 1);
    out.clear();
    EXPECT_EQ(table->GetNullKeys(2, &out, false), 1u);
    EXPECT_EQ(out, std::vector<uint64_t>{1});
}

TEST_F(StoredTableTest, NextRowKeyFollowsTheHighestKey) {
    auto empty = std::dynamic_pointer_cast<DBTable>(pod->CreateDBTable("Empty", ThreeColumns(), 0, nullptr));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->NextRowKey(), 1u);
    EXPECT_EQ(empty->NextRowKey(), 2u);

    // Rows 1 to 8 are left out, so the table holds row 9 alone.
    const VorletID id = MakeFilledTable(*pod, "Gaps", 9, Range(1, 8));
    std::unique_ptr<Vorlet::KeyListVorlet> keys = OpenKeyList(*pod, id);
    // Key 5 is added behind 9, so the last key in the list is no longer the highest.
    ASSERT_TRUE(keys && keys->AddKey(5));
    // The list is let go before the table is opened, so the table reads it with the added key.
    keys.reset();
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    // One above the highest key, 9; going by the last key listed would give 6, and by the row
    // count 3.
    EXPECT_EQ(table->NextRowKey(), 10u);
    EXPECT_EQ(table->NextRowKey(), 11u);
}

}  // namespace

}  // namespace
}  // namespace DBTableDeleteTestFile
