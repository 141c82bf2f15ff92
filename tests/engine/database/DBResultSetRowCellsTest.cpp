// Windows of rows read together give what a read of each cell gives: nulls, several
// values in a cell, rows past the end, unknown keys, and after the table changed.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "QueryFixture.h"
#include "engine/values/DateTimeText.h"

namespace DBResultSetRowCellsTestFile {
namespace {

using Database::DBResultSet;
using namespace querytest;

namespace {

// Every row of [first, first + count) of the column, read as a window and cell by cell.
void ExpectWindowMatchesCells(DBResultSet& set, int number, uint32_t first, uint32_t count) {
    std::vector<DBResultSet::RowCell> cells;
    const uint32_t inside = first < set.RowCount() ? std::min(count, set.RowCount() - first) : 0;
    EXPECT_EQ(set.GetRowCells(number, first, count, true, &cells), inside);
    ASSERT_EQ(cells.size(), count);
    std::vector<std::string> texts;
    set.GetValueTexts(number, cells, &texts);
    ASSERT_EQ(texts.size(), count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t row = first + i;
        SCOPED_TRACE("column " + std::to_string(number) + " row " + std::to_string(row));
        std::unique_ptr<Value> single = set.GetValueAt(number, row);
        const DBResultSet::RowCell& cell = cells[i];
        ASSERT_EQ(cell.value != nullptr, single != nullptr);
        std::vector<std::unique_ptr<Value>> all;
        set.GetValuesAt(number, row, &all);
        EXPECT_EQ(cell.valueCount, all.size());
        if (!single) continue;
        EXPECT_EQ(cell.value->Locator(), single->Locator());
        EXPECT_EQ(cell.value->Keys(), single->Keys());
        EXPECT_EQ(cell.value->RefCount(), single->RefCount());
        std::string windowText, cellText;
        set.GetValueText(&windowText, number, *cell.value);
        set.GetValueTextAt(&cellText, number, row);
        EXPECT_EQ(windowText, cellText);
        EXPECT_EQ(texts[i], cellText);
    }
}

class RowCellsTest : public SalesTableTest {};

TEST_F(RowCellsTest, WindowsOfEveryColumnMatchTheCells) {
    std::unique_ptr<DBResultSet> whole = ColumnsSet();
    // Rows in an order of their own: backwards, a key twice, keys the table lacks.
    std::vector<uint64_t> keys;
    for (uint64_t k = kRows; k >= 1; --k) keys.push_back(k);
    keys.insert(keys.begin() + 10, 7);
    keys.push_back(5000);
    keys.insert(keys.begin(), 0);
    DBResultSet set(whole.get(), &keys, false);
    struct Window {
        uint32_t first, count;
    };
    const Window windows[] = {{0, static_cast<uint32_t>(keys.size())}, {3, 1}, {40, 64}, {90, 10}, {500, 4}};
    for (uint32_t c = kId; c <= kQty; ++c) {
        for (const Window& w : windows) ExpectWindowMatchesCells(set, static_cast<int>(c), w.first, w.count);
    }
    // Several values in one cell: the count is each one's, the value the first a cell read finds.
    std::vector<DBResultSet::RowCell> cells;
    set.GetRowCells(kTags, 0, static_cast<uint32_t>(keys.size()), true, &cells);
    bool several = false;
    for (const auto& cell : cells) several = several || cell.valueCount > 1;
    EXPECT_TRUE(several);
    // Without counts asked for, none is given; an unknown column gives empty cells.
    set.GetRowCells(kTags, 0, 8, false, &cells);
    for (const auto& cell : cells) EXPECT_EQ(cell.valueCount, 0u);
    EXPECT_EQ(set.GetRowCells(99, 0, 8, true, &cells), 0u);
    ASSERT_EQ(cells.size(), 8u);
    for (const auto& cell : cells) EXPECT_FALSE(cell.value);
}

// The dates of a window, in every kind of format: the set's, the column's own, one the
// window's formatter prints itself and ones it leaves to Qt.
TEST_F(RowCellsTest, WindowDatesMatchTheCellsInEveryFormat) {
    std::unique_ptr<DBResultSet> whole = ColumnsSet();
    std::vector<uint64_t> keys;
    for (uint64_t k = 1; k <= kRows; ++k) keys.push_back(k);
    DBResultSet set(whole.get(), &keys, false);
    struct Case {
        const char* setFormat;
        const char* columnFormat;  // empty: none
    };
    const Case cases[] = {{"yyyy-MM-dd hh:mm:ss", ""},
                          {"yyyy-MM-dd", "dd.MM.yy HH:mm:ss.zzz"},
                          {"dddd d MMMM yyyy", ""},
                          {"", ""},
                          {"yyyy-MM-dd", kMsSinceEpochFormat}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setFormat) + " / " + c.columnFormat);
        set.SetDateTimeFormat(c.setFormat);
        set.FindColumn(kWhen)->SetDateTimeFormat(c.columnFormat);
        ExpectWindowMatchesCells(set, kWhen, 0, static_cast<uint32_t>(kRows));
    }
    set.FindColumn(kWhen)->SetDateTimeFormat("");
}

// Value chains long enough that a read finds a block by its last place in the chain; rows
// deleted and values replaced move blocks out of their places.
TEST_F(RowCellsTest, LongChainsMatchTheCellsAfterTheTableChanged) {
    auto long_table = std::dynamic_pointer_cast<Database::DBTable>(pod->CreateDBTable(
        "Long", {Column(1, DataType::STRING, "Text")}, Database::TableSizeClasses::Small, nullptr));
    ASSERT_TRUE(long_table);
    constexpr uint64_t kLongRows = 4000;
    auto textOf = [](uint64_t k) { return "row " + std::to_string(k) + std::string(90, static_cast<char>('a' + k % 26)); };
    for (uint64_t k = 1; k <= kLongRows; ++k) {
        ASSERT_TRUE(long_table->AddKey(k));
        Value v = Value::FromText(textOf(k), DataType::STRING);
        v.MutableKeys() = {k};
        ASSERT_TRUE(long_table->FindColumn(1)->AddValue(&v, false, false));
    }
    auto whole = std::make_unique<DBResultSet>(std::vector<uint32_t>{}, long_table);
    ASSERT_TRUE(whole->AddTableColumn(1));
    std::vector<uint64_t> keys;
    for (uint64_t k = 1; k <= kLongRows; ++k) keys.push_back(k);
    auto set = std::make_unique<DBResultSet>(whole.get(), &keys, false);
    auto checkAll = [&] {
        for (uint32_t first = 0; first < kLongRows; first += 250) ExpectWindowMatchesCells(*set, 1, first, 64);
    };
    checkAll();

    // Every key of a long run goes: its values' blocks empty and leave their chains.
    std::vector<uint64_t> gone;
    for (uint64_t k = 500; k < 2500; ++k) gone.push_back(k);
    ASSERT_EQ(set->DeleteKeys(gone, true), gone.size());
    checkAll();
    std::vector<DBResultSet::RowCell> cells;
    set->GetRowCells(1, 0, set->RowCount(), false, &cells);
    for (uint32_t r = 0; r < set->RowCount(); ++r) {
        ASSERT_TRUE(cells[r].value) << r;
        EXPECT_EQ(cells[r].value->Text(), textOf(set->RowKeys()[r])) << r;
    }

    // A replaced value reads as its replacement.
    std::unique_ptr<Value> old = set->GetValueAt(1, 10);
    ASSERT_TRUE(old);
    ASSERT_TRUE(set->GetKeysOfValue(1, old.get(), false));
    Value replacement = Value::FromText("replaced", DataType::STRING);
    ASSERT_EQ(set->ReplaceValue(1, old.get(), &replacement), 1);
    set->GetRowCells(1, 8, 4, true, &cells);
    ASSERT_TRUE(cells[2].value);
    EXPECT_EQ(cells[2].value->Text(), "replaced");
    checkAll();
}

}  // namespace

}  // namespace
}  // namespace DBResultSetRowCellsTestFile
