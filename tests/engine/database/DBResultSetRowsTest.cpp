// Result-set column order and records, multi-valued flags, row removal, primary key.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "QueryFixture.h"
#include "support/CaseName.h"

namespace DBResultSetRowsTestFile {
namespace {

using Database::DBResultSet;
using Database::DBTable;
using namespace querytest;

namespace {

// Fixture for sets built on another set. The set that ThirtyRows returns refers to root as its
// parent, so the fixture owns root and outlives the set a test holds. Calling ThirtyRows a second
// time replaces root, so an earlier set must not be used after that.
class ResultSetRowsTest : public SalesTableTest {
protected:
    // Rows 1..30 shown in the order 30, 29, ..., 1, over the Id, Region and Price columns.
    std::unique_ptr<DBResultSet> ThirtyRows() {
        root = ColumnsSet();
        std::vector<uint64_t> keys;
        // The key is unsigned, so the loop must stop at 1: a condition of k >= 0 would always
        // hold, and the count would wrap past zero.
        for (uint64_t k = 30; k >= 1; --k) keys.push_back(k);
        auto set = std::make_unique<DBResultSet>(root.get(), &keys, false);
        set->SetPod(pod.get());
        return set;
    }
    std::unique_ptr<DBResultSet> root;
};

TEST_F(ResultSetRowsTest, ColumnRecordsAndOrder) {
    std::unique_ptr<DBResultSet> set = ColumnsSet();
    std::vector<ColumnRecord> records;
    set->GetColumnRecords(&records);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(set->GetColumnRecordAt(2).Name(), "Price");
    // Positions count from 0, so six columns fill 0 to 5 and 6 is the first one outside. A record
    // numbered 0 stands for "no such column", for positions and column numbers alike.
    EXPECT_EQ(set->GetColumnRecordAt(6).number, 0u) << "beyond the last position";
    EXPECT_EQ(set->GetColumnRecord(kTags).Name(), "Tags");
    EXPECT_EQ(set->GetColumnRecord(99).number, 0u);

    // The list sets both order and membership: 42 is no column of the set and is skipped, and the
    // columns left out are dropped from the set, leaving two.
    set->OrderColumns({kPrice, 42, kId});
    ASSERT_EQ(set->ColumnCount(), 2);
    EXPECT_EQ(set->GetColumnNumber(0), static_cast<int>(kPrice));
    EXPECT_EQ(set->GetColumnNumber(1), static_cast<int>(kId));
    EXPECT_EQ(set->FindColumn(kRegion), nullptr);
    EXPECT_NE(table->FindColumn(kRegion), nullptr) << "the table keeps its column";
    EXPECT_EQ(set->GetColumnRecordAt(0).Name(), "Price");
}

// One DeleteKeys call against the rows 1 to 30: removed is the count it must return, goneFromTable
// the keys the table must lose. With {5, 60, 7}, 60 is not a row of the set, so the count is 2 and
// the table loses just 5 and 7.
struct DeleteCase {
    const char* name;
    std::vector<uint64_t> keys;
    bool fromTable;
    uint32_t removed;
    std::vector<uint64_t> goneFromTable;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DeleteCase.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

const DeleteCase kDeleteCases[] = {
    {"OnlyKeysOfTheSetLeaveTheTable", {5, 60, 7}, true, 2, {5, 7}},
    {"NoKeyOfTheSetLeavesTheTableAlone", {60, 61}, true, 0, {}},
    {"SetOnly", {5, 7}, false, 2, {}},
    {"EmptyList", {}, true, 0, {}},
    {"KeyListedTwiceLeavesOnce", {9, 9}, true, 1, {9}},
};

class ResultSetDeleteTest : public ResultSetRowsTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(ResultSetDeleteTest, RemovesRowsFromSetAndTable) {
    const DeleteCase& c = GetParam();
    std::unique_ptr<DBResultSet> set = ThirtyRows();
    // A copy taken before the deletion and reduced by hand, so the comparison below also proves
    // that the remaining rows keep their order.
    std::vector<uint64_t> expected = set->RowKeys();
    for (uint64_t k : c.keys) {
        auto it = std::find(expected.begin(), expected.end(), k);
        // For {9, 9} the second search finds nothing, which is why that case expects 1.
        if (it != expected.end()) expected.erase(it);
    }
    EXPECT_EQ(set->DeleteKeys(c.keys, c.fromTable), c.removed);
    EXPECT_EQ(set->RowKeys(), expected);
    std::vector<uint64_t> rows;
    table->GetRowKeys(rows);
    // The total catches a row deleted from the table beyond those listed.
    EXPECT_EQ(rows.size(), kRows - c.goneFromTable.size());
    for (uint64_t k : c.goneFromTable) {
        EXPECT_EQ(std::count(rows.begin(), rows.end(), k), 0) << k;
        EXPECT_EQ(table->GetRowValue(kId, k), nullptr) << k;
    }
}

// GoogleTest needs a distinct name for each instance, so two cases must not share one.
INSTANTIATE_TEST_SUITE_P(Keys, ResultSetDeleteTest, ::testing::ValuesIn(kDeleteCases),
                         [](const auto& info) { return CaseName(info.param.name); });

// Below 1000 keys the rows are searched one by one, from 1000 on against a sorted copy.
TEST_F(ResultSetRowsTest, BothDeleteStrategiesLeaveTheSameRows) {
    std::vector<uint64_t> keys;
    // 7 and 3001 have no common factor, so this gives each key from 1 to 3000 once, in scattered
    // order: 2994, 2987, 2980 and so on.
    for (uint64_t k = 3000; k >= 1; --k) keys.push_back(k * 7 % 3001);
    DBResultSet loose(std::vector<uint32_t>{}, nullptr);
    DBResultSet few(&loose, &keys, false);
    DBResultSet many(&loose, &keys, false);
    std::vector<uint64_t> doomed;
    // Every third of 3000 keys would give 1000; the cap stops at 999, one short of the other
    // strategy.
    for (size_t i = 0; i < keys.size() && doomed.size() < 999; i += 3) doomed.push_back(keys[i]);
    EXPECT_EQ(few.DeleteKeys(doomed, true), 999u);
    doomed.push_back(5000);  // not a row: the 1000th key
    EXPECT_EQ(many.DeleteKeys(doomed, true), 999u);
    EXPECT_EQ(few.RowKeys(), many.RowKeys());
    EXPECT_EQ(few.RowCount(), 3000u - 999u);
}

TEST_F(ResultSetRowsTest, RemoveNullRows) {
    std::unique_ptr<DBResultSet> set = ThirtyRows();
    const std::vector<uint64_t> all = set->RowKeys();
    EXPECT_EQ(set->RemoveNullRows(kId, true), 0u) << "every row has an id";
    EXPECT_EQ(set->RemoveNullRows(99, true), 0u);
    EXPECT_EQ(set->RowKeys(), all);

    // With false only the set loses the rows: 30 - 4 leaves 26, and the table count stays the
    // same.
    EXPECT_EQ(set->RemoveNullRows(kPrice, false), 4u) << "rows 7, 14, 21 and 28";
    EXPECT_EQ(table->RowCount(), kRows);
    EXPECT_EQ(set->RowCount(), 26u);
    EXPECT_TRUE(std::is_sorted(set->RowKeys().rbegin(), set->RowKeys().rend())) << "order kept";

    EXPECT_EQ(set->RemoveNullRows(kRegion, true), 5u) << "rows 5, 11, 17, 23 and 29";
    EXPECT_EQ(table->RowCount(), kRows - 5);
    EXPECT_EQ(table->GetRowValue(kId, 11), nullptr);
    // Row 7 left only the set in the first removal, while row 11 went from the table in the
    // second.
    EXPECT_NE(table->GetRowValue(kId, 7), nullptr);
}

TEST_F(ResultSetRowsTest, MultiValuedFlags) {
    std::unique_ptr<DBResultSet> set = ColumnsSet();
    // The flag is set through the result set but kept on the table's column. The steps below build
    // on each other's state, so their order matters.
    set->SetColumnMultiValued(kRegion, true);
    EXPECT_TRUE(table->FindColumn(kRegion)->IsMultiValued());
    EXPECT_TRUE(set->ColumnHasMultipleValues(kRegion));
    set->SetColumnMultiValued(kRegion, false);
    EXPECT_FALSE(set->ColumnHasMultipleValues(kRegion));
    EXPECT_FALSE(set->ColumnHasMultipleValues(99));
    EXPECT_TRUE(set->AnyMultiValued()) << "never cleared here";

    // Tags holds several values in many rows: a refresh keeps its flag.
    EXPECT_TRUE(set->RefreshMultiValueFlags(0));
    EXPECT_TRUE(table->FindColumn(kTags)->IsMultiValued());

    // A second value in an unflagged column does not flag it.
    Value extra = Value::FromInt64(77, DataType::INTEGER);
    extra.MutableKeys() = {1};
    ASSERT_TRUE(table->FindColumn(kQty)->AddValue(&extra, false, false));
    ASSERT_FALSE(table->FindColumn(kQty)->IsMultiValued());
    // True here does not mean that a flag changed; a set without a table returns false, as at the
    // end of this test.
    EXPECT_TRUE(set->RefreshMultiValueFlags(kQty));
    EXPECT_FALSE(table->FindColumn(kQty)->IsMultiValued());

    // Once no row holds two tags any more, the flag goes.
    for (uint64_t k = 1; k <= kRows; ++k) {
        if (SalesCells(kTags, k).size() < 2) continue;
        // The old tags go first; adding "red" beside them would leave the cell with several values
        // and the flag in place.
        ASSERT_TRUE(table->DeleteCell(k, kTags));
        Value one = Value::FromText("red", DataType::STRING);
        one.MutableKeys() = {k};
        ASSERT_TRUE(table->FindColumn(kTags)->AddValue(&one, false, true));
    }
    // A column number limits the refresh to that column, while 0 covers them all.
    EXPECT_TRUE(set->RefreshMultiValueFlags(kRegion)) << "another column: Tags untouched";
    EXPECT_TRUE(table->FindColumn(kTags)->IsMultiValued());
    EXPECT_TRUE(set->RefreshMultiValueFlags(0));
    EXPECT_FALSE(table->FindColumn(kTags)->IsMultiValued());

    DBResultSet loose(std::vector<uint32_t>{}, nullptr);
    EXPECT_FALSE(loose.RefreshMultiValueFlags(0));
    EXPECT_FALSE(loose.ColumnHasMultipleValues(kTags));
}

TEST_F(ResultSetRowsTest, PrimaryKeyAndChangedFlag) {
    std::unique_ptr<DBResultSet> set = ThirtyRows();
    EXPECT_FALSE(set->HasPrimaryKey());
    ASSERT_TRUE(table->SetPrimaryKeyColumn(kId));
    // The key column was chosen after the set was built, so the set must ask the table rather than
    // keep its own answer.
    EXPECT_TRUE(set->HasPrimaryKey());
    EXPECT_EQ(set->GetPrimaryKeyColumn(), static_cast<int>(kId));
    DBResultSet loose(std::vector<uint32_t>{}, nullptr);
    EXPECT_FALSE(loose.HasPrimaryKey()) << "a set without a table, like a pivot";

    const std::vector<uint64_t> keys = {1, 2};
    // Three levels, child on set on root, so the mark has to climb more than one parent.
    DBResultSet child(set.get(), &keys, true);
    child.MarkChanged();
    EXPECT_TRUE(child.Changed());
    EXPECT_TRUE(set->Changed());
    EXPECT_TRUE(root->Changed());
    DBResultSet sibling(set.get(), &keys, true);
    EXPECT_FALSE(sibling.Changed()) << "only ancestors are marked";
}

}  // namespace

}  // namespace
}  // namespace DBResultSetRowsTestFile
