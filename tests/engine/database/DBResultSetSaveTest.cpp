// Saving result sets into new and existing tables, read back after the pod is reopened.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QueryFixture.h"
#include "support/CaseName.h"

namespace DBResultSetSaveTestFile {
namespace {

using Database::CellPosition;
using Database::DBResultSet;
using Database::DBTable;
using namespace querytest;

namespace {

constexpr uint8_t kPrimaryKeyBits = 3;  // NOT_NULL | UNIQUE

// The source rows: out of order, with empty cells and rows of several tags (9, 18, 27).
const std::vector<uint64_t> kSourceRows = {27, 3, 9, 14, 2, 18, 35};

// Column records for the table used as source in the Rows cases and, through the same call, for
// their existing target. Id carries the key bits, which is what SetUp's PrimaryKeyColumn check
// relies on. There is no Price here, so tests over this table must not ask for that column.
std::vector<ColumnRecord> KeyedColumns() {
    return {Column(kId, DataType::INTEGER, "Id", kPrimaryKeyBits), Column(kRegion, DataType::STRING, "Region"),
            Column(kTags, DataType::STRING, "Tags")};
}

// Sorts the texts so that cells compare by content and not by the order their values come in.
// TargetTexts sorts the same way, and a change to one must be made to the other. Equal texts are
// kept, so a value stored twice still shows up as a difference.
std::vector<std::string> Texts(std::vector<Value> values) {
    std::vector<std::string> out;
    for (const Value& v : values) out.push_back(v.ToText(nullptr));
    std::sort(out.begin(), out.end());
    return out;
}

// Reads one cell back from a saved table. A missing column gives a marker text instead of an empty
// vector, because an empty vector is what a cell without values gives and the two would otherwise
// compare equal.
std::vector<std::string> TargetTexts(DBTable& table, uint32_t column, uint64_t key) {
    std::vector<std::string> out;
    TagColumn* c = table.FindColumn(column);
    if (!c) return {"<no column>"};
    std::vector<std::unique_ptr<Value>> values;
    c->GetValuesOfKey(key, values);
    for (const auto& v : values) out.push_back(v->ToText(nullptr));
    std::sort(out.begin(), out.end());
    return out;
}

// Rows takes the keyed table as source and expects the count in rows. Columns and Cells read the
// sales table and expect the count in values, and Cells also hands SaveToTable a list of
// positions.
enum class Mode { Columns, Rows, Cells };

// One run of SaveModeTest. With existing false the test passes ID 0 and a table is made; with
// existing true it first builds a target of forty rows and passes that table's ID.
struct SaveCase {
    const char* name;
    Mode mode;
    bool existing;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

// Three modes, each against a new and an existing target. A further mode needs a pair of entries
// here and its own expectations in the test body.
const SaveCase kSaveCases[] = {
    {"ColumnCopyIntoNewTable", Mode::Columns, false},
    {"ColumnCopyIntoExistingTable", Mode::Columns, true},
    {"RowInsertIntoNewTable", Mode::Rows, false},
    {"RowInsertIntoExistingTable", Mode::Rows, true},
    {"SelectedCellsIntoNewTable", Mode::Cells, false},
    {"SelectedCellsIntoExistingTable", Mode::Cells, true},
};

class SaveToTableTest : public SalesTableTest {
protected:
    // Builds a second source beside the sales table, with the same cells under the same row keys
    // but with a primary key column.
    void SetUp() override {
        SalesTableTest::SetUp();
        keyed = std::dynamic_pointer_cast<DBTable>(
            pod->CreateDBTable("Keyed", KeyedColumns(), Database::TableSizeClasses::Small, nullptr));
        ASSERT_TRUE(keyed);
        // The Rows cases depend on this table having a primary key, so the set-up stops here if
        // the key bits were not taken up.
        ASSERT_EQ(keyed->PrimaryKeyColumn(), static_cast<int32_t>(kId));
        for (uint64_t k = 1; k <= kRows; ++k) Fill(*keyed, k, k, {kId, kRegion, kTags});
        // Some rows hold several tags, and SaveModeTest expects the saved Tags column to be marked
        // multi-valued as well.
        keyed->SetColumnMultiValued(kTags);
    }

    // The source cells of row `from` stored as row `key`.
    static void Fill(DBTable& target, uint64_t key, uint64_t from, const std::vector<uint32_t>& columns) {
        // ASSERT_TRUE returns from this function alone. The test that called Fill records the
        // failure but carries on with its next statement.
        ASSERT_TRUE(target.AddKey(key));
        for (uint32_t c : columns) {
            for (Value& v : SalesCells(c, from)) {
                // SalesCells makes the values for row `from`, so their keys are replaced before
                // storing. Fill(*target, 1, 1001, {kId}) puts the Id of sales row 1001 under key
                // 1.
                v.MutableKeys() = {key};
                ASSERT_TRUE(target.FindColumn(c)->AddValue(&v, false, true));
            }
        }
    }

    // Makes a root set over the table with the wanted columns, then a child set of it holding
    // kSourceRows in their listed order. The caller owns the child while the fixture keeps the
    // root, so a test that clears roots must drop the child first.
    std::unique_ptr<DBResultSet> SourceOver(const std::shared_ptr<DBTable>& over, const std::vector<uint32_t>& columns) {
        roots.push_back(std::make_unique<DBResultSet>(std::vector<uint32_t>{}, over));
        DBResultSet& root = *roots.back();
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a pointer.
        for (uint32_t c : columns) EXPECT_TRUE(root.AddTableColumn(static_cast<int>(c)));
        auto set = std::make_unique<DBResultSet>(&root, &kSourceRows, false);
        // SaveToTable needs a pod to save into; RefusedTargetsCopyNothing shows the refusal for a
        // set that was not given one.
        set->SetPod(pod.get());
        return set;
    }

    std::shared_ptr<DBTable> keyed;
    // Held by pointer so that a root keeps its address when the vector grows; the child sets are
    // built from that address.
    std::vector<std::unique_ptr<DBResultSet>> roots;  // the parents of the sets handed out
};

class SaveModeTest : public SaveToTableTest, public ::testing::WithParamInterface<SaveCase> {};

// Saves a set in one of the three modes, drops the objects that refer to the tables, reopens the
// pod and compares the target cell by cell. Row i of the saved rows must be found under key
// firstKey + i, whatever key it had in the source.
TEST_P(SaveModeTest, RowsArriveInOrderAfterReopen) {
    const SaveCase& c = GetParam();
    const bool rows = c.mode == Mode::Rows;
    // Positions in this list are the column positions that the cell list refers to. In the Cells
    // cases position 0 is kId and position 3 is kTags.
    const std::vector<uint32_t> shown = rows ? std::vector<uint32_t>{kId, kRegion, kTags}
                                             : std::vector<uint32_t>{kId, kRegion, kPrice, kTags};
    std::unique_ptr<DBResultSet> set = SourceOver(rows ? keyed : table, shown);

    // The cells of rows 3 and 1 (positions) in columns 3 and 0, given out of order.
    const std::vector<CellPosition> cells = {{3, 3}, {0, 1}, {0, 3}, {3, 1}, {9, 1}, {0, 99}};
    // What the target should hold: by default the shown columns and the source rows in full.
    std::vector<uint32_t> saved = shown;
    std::vector<uint64_t> savedRows = kSourceRows;
    // A cell position is column first, then row. Rows 1 and 3 of the set are source rows 3 and 14,
    // and they arrive in the set's order although the list names row 3 first. {9, 1} lies past the
    // four columns and {0, 99} past the seven rows, so neither adds anything to the expected
    // result.
    if (c.mode == Mode::Cells) {
        saved = {kId, kTags};
        savedRows = {kSourceRows[1], kSourceRows[3]};
    }

    uint64_t id = 0;
    // A new table numbers its rows from 1. An existing one goes on after its last key, so forty
    // rows make the first saved key 41.
    uint64_t firstKey = 1;
    uint64_t before = 0;
    if (c.existing) {
        // The target's columns match the source's: keyed records for the Rows cases, the sales
        // columns for the others.
        std::vector<ColumnRecord> records = rows ? KeyedColumns() : SalesColumns();
        auto target = std::dynamic_pointer_cast<DBTable>(
            pod->CreateDBTable("Target", records, Database::TableSizeClasses::Small, nullptr));
        ASSERT_TRUE(target);
        // Forty rows already; their ids lie beyond the source's, so none collides.
        for (uint64_t k = 1; k <= 40; ++k) Fill(*target, k, 1000 + k, {kId});
        // A flag the column copy must clear: the source's Region holds one value a row.
        target->SetColumnMultiValued(kRegion);
        id = target->TableObjectId();
        before = 40;
        firstKey = 41;
        // The test gives up its own pointer as well as the pod's open entry, which leaves
        // SaveToTable with nothing but the ID to find the target by.
        target.reset();
        pod->RemoveOpenTable(id);
    }

    uint32_t count = 0;
    // The ID goes in and comes out: 0 asks for a new table and is replaced by that table's ID,
    // while a nonzero ID names the table to append to.
    ASSERT_TRUE(set->SaveToTable(&id, "Saved", nullptr, {}, &count, c.mode == Mode::Cells ? &cells : nullptr));
    ASSERT_NE(id, 0u);

    uint32_t expectedCount = 0;
    // Counts values, not cells: a row with several tags adds one for each of them, and an empty
    // cell adds nothing.
    for (uint64_t k : savedRows)
        for (uint32_t col : saved) expectedCount += static_cast<uint32_t>(SalesCells(col, k).size());
    // The row insert reports rows, seven here, while the other two modes report the values they
    // stored.
    EXPECT_EQ(count, rows ? savedRows.size() : expectedCount);

    // The child set goes before its parents, and both before the tables they read. With those
    // pointers gone, the checks below read what the reopened pod holds and not an instance left in
    // memory.
    set.reset();
    roots.clear();
    keyed.reset();
    table.reset();
    Reopen();
    auto target = OpenTable(*pod, id);
    ASSERT_TRUE(target);
    ASSERT_TRUE(target->LoadColumns({}));
    // Seven rows in a new table, or 40 + 7 = 47 in an existing one. For the Cells cases it is 2
    // and 42.
    EXPECT_EQ(target->RowCount(), before + savedRows.size());
    // The set decides the columns of a new table only; an existing target keeps the layout it was
    // made with.
    if (!c.existing) {
        std::vector<uint32_t> order = target->ColumnOrder();
        EXPECT_EQ(order, saved);
        for (uint32_t col : saved) {
            // Column numbers start at 1 and SalesColumns lists its records in number order, so the
            // record of column n is at index n - 1.
            EXPECT_EQ(target->GetColumnName(col), SalesColumns()[col - 1].Name());
            EXPECT_EQ(target->GetColumnType(col), static_cast<DataType>(SalesColumns()[col - 1].dataType));
        }
    }
    // Worked through for an existing target in the Columns case: i = 3 is source row 14, which
    // must be under key 41 + 3 = 44. In a new table the same row is under key 4.
    for (size_t i = 0; i < savedRows.size(); ++i) {
        for (uint32_t col : saved) {
            EXPECT_EQ(TargetTexts(*target, col, firstKey + i), Texts(SalesCells(col, savedRows[i])))
                << "row " << savedRows[i] << " column " << col;
        }
    }
    EXPECT_TRUE(target->FindColumn(kTags)->IsMultiValued()) << "rows 9, 18 and 27 hold several tags";
    // The flag was set on Region by hand before the save. Just the column copy is held to clearing
    // it; the Cells cases save no Region at all.
    if (c.existing && c.mode == Mode::Columns) {
        EXPECT_FALSE(target->FindColumn(kRegion)->IsMultiValued());
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveModeTest, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return CaseName(info.param.name); });

// Opens the target first and then saves by ID, so the rows must appear in the holder's own
// instance without a reopen. It runs for a holder opened as cached and for one opened as uncached.
TEST_F(SaveToTableTest, AppendsToTheInstanceAnotherHolderHasOpen) {
    std::vector<ColumnRecord> records = SalesColumns();
    auto made = std::dynamic_pointer_cast<DBTable>(
        pod->CreateDBTable("Shared", records, Database::TableSizeClasses::Small, nullptr));
    ASSERT_TRUE(made);
    const uint64_t id = made->TableObjectId();
    made.reset();
    pod->RemoveOpenTable(id);

    for (bool cached : {true, false}) {
        SCOPED_TRACE(cached ? "cached holder" : "uncached holder");
        auto holder = std::dynamic_pointer_cast<DBTable>(pod->GetDBTable(id, cached));
        ASSERT_TRUE(holder);
        // Taken afresh in each pass, because the second pass appends behind the rows that the
        // first one left.
        const uint64_t before = holder->RowCount();
        std::unique_ptr<DBResultSet> set = SourceOver(table, {kId, kRegion});
        // A copy, since SaveToTable may write to the ID it is given; the check below compares it
        // with the original.
        uint64_t target = id;
        uint32_t count = 0;
        ASSERT_TRUE(set->SaveToTable(&target, "", nullptr, {}, &count, nullptr));
        EXPECT_EQ(target, id);
        EXPECT_EQ(holder->RowCount(), before + kSourceRows.size());
        // The first source row is 27 and must land on the first key after the rows already there.
        EXPECT_EQ(holder->GetRowValue(kId, before + 1)->ToText(nullptr), "27");
        // Takes the table out of the pod's open list, so that the next pass opens it again with
        // the other cached setting.
        pod->RemoveOpenTable(id);
    }
}

// Row keys end below the sentinel: a save whose rows would need keys past it writes
// nothing, instead of giving rows keys that wrapped round to the target's own rows.
TEST_F(SaveToTableTest, RefusesRowsPastTheLastRowKey) {
    auto target = std::dynamic_pointer_cast<DBTable>(
        pod->CreateDBTable("Top", SalesColumns(), Database::TableSizeClasses::Small, nullptr));
    ASSERT_TRUE(target);
    Value region = Value::FromText("North", DataType::STRING);
    // A key of 0 asks InsertRow to choose one and write it back; the nonzero key used below is
    // requested as it stands.
    uint64_t first = 0;
    ASSERT_TRUE(target->InsertRow(&first, {{static_cast<int32_t>(kRegion), &region}}, nullptr, nullptr));
    // After this row just two keys are left below the sentinel, kSentinelKey - 2 and kSentinelKey
    // - 1, while the set brings seven rows.
    uint64_t high = Database::kSentinelKey - 3;
    ASSERT_TRUE(target->InsertRow(&high, {{static_cast<int32_t>(kRegion), &region}}, nullptr, nullptr));
    std::unique_ptr<DBResultSet> set = SourceOver(table, {kId, kRegion});
    uint64_t id = target->TableObjectId();
    uint32_t count = 0;
    EXPECT_FALSE(set->SaveToTable(&id, "", nullptr, {}, &count, nullptr));
    EXPECT_EQ(target->RowCount(), 2u);
    EXPECT_EQ(TargetTexts(*target, kRegion, first), std::vector<std::string>{"North"});
    // The first row was inserted with a Region and no Id. An Id found here would mean that a
    // source row had been written over it.
    EXPECT_TRUE(TargetTexts(*target, kId, first).empty());
}

// Runs through the refusals in turn with one shared count, which must still be 0 at the end. The
// ID passed in must also come back unchanged where the test checks it.
TEST_F(SaveToTableTest, RefusedTargetsCopyNothing) {
    std::unique_ptr<DBResultSet> set = SourceOver(table, {kId, kRegion});
    uint32_t count = 0;

    uint64_t missing = 987654;
    EXPECT_FALSE(set->SaveToTable(&missing, "", nullptr, {}, &count, nullptr)) << "no table has that ID";
    EXPECT_EQ(missing, 987654u);

    // Unlike the missing ID, this one belongs to an object in the pod, but one of another kind.
    // Finding the ID is therefore not enough; the object has to be a table.
    uint64_t notATable = KeyListIdOf(*pod, table->TableObjectId());
    ASSERT_NE(notATable, 0u);
    EXPECT_FALSE(set->SaveToTable(&notATable, "", nullptr, {}, &count, nullptr)) << "a key list is no table";

    uint64_t fresh = 0;
    set->OrderColumns({kId, kId});  // two columns of one number: no table can be made from them
    EXPECT_FALSE(set->SaveToTable(&fresh, "Twice", nullptr, {}, &count, nullptr));
    EXPECT_EQ(fresh, 0u);

    // This set had no SetPod call, so there is nowhere to make the table.
    DBResultSet podless(std::vector<uint32_t>{}, table);
    EXPECT_FALSE(podless.SaveToTable(&fresh, "NoPod", nullptr, {}, &count, nullptr));
    EXPECT_EQ(fresh, 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(table->RowCount(), kRows);
}

// Covers two forms of new table: one from a set without rows, and one from a chosen part of a
// set's columns.
TEST_F(SaveToTableTest, EmptySetMakesAnEmptyTableAndChosenColumnsOnly) {
    std::unique_ptr<DBResultSet> full = SourceOver(table, {kId, kRegion, kPrice});
    // An empty row list with the intersect flag off gives a child with no rows that still has its
    // parent's columns.
    const std::vector<uint64_t> none;
    DBResultSet empty(full.get(), &none, false);
    empty.SetPod(pod.get());
    uint64_t id = 0;
    uint32_t count = 0;
    ASSERT_TRUE(empty.SaveToTable(&id, "Empty", nullptr, {}, &count, nullptr));
    auto made = OpenTable(*pod, id);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->RowCount(), 0u);
    EXPECT_EQ(count, 0u);

    uint64_t chosen = 0;
    // The column list works as a filter and not as an order: kPrice is named first, but the table
    // gets kId first as the set does. Region is left out because it is not listed.
    ASSERT_TRUE(full->SaveToTable(&chosen, "Chosen", nullptr, {kPrice, kId}, &count, nullptr));
    auto two = OpenTable(*pod, chosen);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->ColumnOrder(), (std::vector<uint32_t>{kId, kPrice})) << "in the set's order";
    EXPECT_EQ(two->RowCount(), kSourceRows.size());
}

TEST_F(SaveToTableTest, StatisticsListTheTargetColumns) {
    std::unique_ptr<DBResultSet> set = SourceOver(table, {kId, kRegion});
    RowInsertContext context;
    // The caller creates the statistics object; the save fills it in through the context.
    context.stats = std::make_unique<TableInsertStats>();
    uint64_t id = 0;
    uint32_t count = 0;
    ASSERT_TRUE(set->SaveToTable(&id, "Counted", &context, {}, &count, nullptr));
    // The entries follow the set's columns, so index 1 is Region. The stored values must agree
    // with count, while rowsAdded is the seven rows.
    ASSERT_EQ(context.stats->columns.size(), 2u);
    EXPECT_EQ(context.stats->columns[1]->columnName, "Region");
    EXPECT_EQ(context.stats->columns[1]->dataTypeName, "STRING");
    EXPECT_EQ(context.stats->rowsAdded.load(), kSourceRows.size());
    EXPECT_EQ(context.stats->valuesStored.load(), count);
}

// Several workers each take rows and keys together: row i gets key first + i.
TEST_F(SaveToTableTest, RowInsertKeepsOrderWithSeveralWorkers) {
    auto big = std::dynamic_pointer_cast<DBTable>(
        pod->CreateDBTable("Big", {Column(kId, DataType::INTEGER, "Id", kPrimaryKeyBits)},
                           Database::TableSizeClasses::Small, nullptr));
    ASSERT_TRUE(big);
    constexpr uint64_t kBig = 5500;
    std::vector<Value> values;
    values.reserve(kBig);
    Database::RowBatch batch;
    for (uint64_t k = 1; k <= kBig; ++k) values.push_back(Value::FromInt64(static_cast<int64_t>(k), DataType::INTEGER));
    // The batch is given the addresses of these values. The vector is therefore complete before
    // the first address is taken, and it must not grow or go away before InsertRows returns.
    for (Value& v : values) {
        batch.Add(kId, &v);
        batch.EndRow();
    }
    ASSERT_EQ(big->InsertRows(batch, nullptr, nullptr), kBig);
    std::vector<uint64_t> keys;
    big->GetRowKeys(keys);
    // Reversing makes the set's order differ from key order. A save that ordered rows by their
    // source key would then fail the comparison below.
    std::reverse(keys.begin(), keys.end());
    DBResultSet root(std::vector<uint32_t>{}, big);
    ASSERT_TRUE(root.AddTableColumn(kId));
    DBResultSet set(&root, &keys, false);
    set.SetPod(pod.get());

    uint64_t id = 0;
    uint32_t count = 0;
    ASSERT_TRUE(set.SaveToTable(&id, "Reversed", nullptr, {}, &count, nullptr));
    // Each row has a single value, so the number is the same whether rows or values are counted.
    EXPECT_EQ(count, kBig);
    auto saved = OpenTable(*pod, id);
    ASSERT_TRUE(saved);
    ASSERT_TRUE(saved->LoadColumns({}));
    // Counts the wrong rows and checks once at the end, which gives one failure message instead of
    // thousands. A value missing on either side counts as misplaced.
    size_t misplaced = 0;
    for (uint64_t i = 0; i < kBig; ++i) {
        std::unique_ptr<Value> v = saved->GetRowValue(kId, 1 + i);
        std::unique_ptr<Value> want = big->GetRowValue(kId, keys[i]);
        if (!v || !want || v->ToText(nullptr) != want->ToText(nullptr)) ++misplaced;
    }
    EXPECT_EQ(misplaced, 0u);
}

// A query's rows saved back into the table they came from: source and target columns are
// the same objects.
TEST_F(SaveToTableTest, SavesIntoItsOwnTable) {
    std::unique_ptr<DBResultSet> set = SourceOver(table, {kId, kRegion, kTags});
    uint64_t id = table->TableObjectId();
    uint32_t count = 0;
    ASSERT_TRUE(set->SaveToTable(&id, "", nullptr, {}, &count, nullptr));
    // The rows being read must stay those of the set: the seven appended ones may not be picked up
    // as further source rows.
    EXPECT_EQ(table->RowCount(), kRows + kSourceRows.size());
    for (size_t i = 0; i < kSourceRows.size(); ++i) {
        for (uint32_t col : {kId, kRegion, kTags}) {
            // The copies start at key kRows + 1, so source row 27 is expected there and row 3 at
            // kRows + 2. The next line checks that the originals kept their cells.
            EXPECT_EQ(TargetTexts(*table, col, kRows + 1 + i), Texts(SalesCells(col, kSourceRows[i])));
            EXPECT_EQ(TargetTexts(*table, col, kSourceRows[i]), Texts(SalesCells(col, kSourceRows[i])));
        }
    }
    IntegrityReport report;
    EXPECT_TRUE(table->CheckIntegrity(&report));
}

// Column copies of sets of several shapes: every cell in place under its new key, every
// value counted once per row, a clean check, and rows added and removed afterwards.
struct ShapeCase {
    const char* name;
    // Whole and Reversed take the full table in both orders, EveryThird leaves gaps between the
    // source keys, Query takes the rows a filter finds, and Empty has none.
    enum Shape { Whole, Reversed, EveryThird, Query, Empty } shape;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class SaveShapeTest : public SaveToTableTest, public ::testing::WithParamInterface<ShapeCase> {};

// Compares a saved table with wanted, a tally kept in the test of how many rows hold each text.
// The tally is checked after the save and, once updated by hand, again after one insert and one
// delete.
TEST_P(SaveShapeTest, SavedTableHoldsTheRowsAndTakesChanges) {
    const std::vector<uint32_t> columns = {kId, kRegion, kPrice, kTags, kWhen, kQty};
    std::unique_ptr<DBResultSet> whole = ColumnsSet();
    std::vector<uint64_t> rows;
    table->GetRowKeys(rows);
    switch (GetParam().shape) {
        case ShapeCase::Whole: break;
        case ShapeCase::Reversed: std::reverse(rows.begin(), rows.end()); break;
        case ShapeCase::EveryThird: {
            std::vector<uint64_t> some;
            // Takes indexes 0, 3, 6 and so on, so the source keys have gaps that the new keys 1,
            // 2, 3 must not have.
            for (size_t i = 0; i < rows.size(); i += 3) some.push_back(rows[i]);
            rows = some;
            break;
        }
        case ShapeCase::Query:
            // The filter is a flat list with the group ahead of its two leaves. Equals is given
            // the lower-case "north" for rows whose region reads "North".
            rows = Evaluate(*whole, {Group(kFilterOr), Leaf(kRegion, CompareOp::Equals, "north"),
                                     Leaf(kTags, CompareOp::Equals, "pink")});
            // Without any match this case would repeat the Empty one and prove nothing about query
            // rows.
            ASSERT_FALSE(rows.empty());
            break;
        case ShapeCase::Empty: rows.clear(); break;
    }
    DBResultSet set(whole.get(), &rows, false);
    set.SetPod(pod.get());
    uint64_t id = 0;
    uint32_t count = 0;
    ASSERT_TRUE(set.SaveToTable(&id, "Shaped", nullptr, {}, &count, nullptr));
    auto saved = OpenTable(*pod, id);
    ASSERT_TRUE(saved);
    ASSERT_TRUE(saved->LoadColumns({}));
    ASSERT_EQ(saved->RowCount(), rows.size());

    uint32_t cells = 0;
    std::map<uint32_t, std::map<std::string, uint32_t>> wanted;  // column -> text -> rows
    for (size_t i = 0; i < rows.size(); ++i) {
        for (uint32_t col : columns) {
            const std::vector<std::string> texts = Texts(SalesCells(col, rows[i]));
            EXPECT_EQ(TargetTexts(*saved, col, 1 + i), texts) << "row " << rows[i] << " column " << col;
            for (const std::string& t : texts) ++wanted[col][t];
            cells += static_cast<uint32_t>(texts.size());
        }
    }
    EXPECT_EQ(count, cells);
    // Reads the column's distinct values with their reference counts, in the same form as one
    // column of wanted, so that the two maps can be compared directly.
    auto counts = [&](uint32_t col) {
        std::map<std::string, uint32_t> out;
        std::vector<std::unique_ptr<Value>> values;
        std::vector<uint64_t> none;
        saved->FindColumn(col)->GetValues(&values, false, &none, nullptr);
        for (const auto& v : values) out[v->ToText(nullptr)] = v->RefCount();
        return out;
    };
    // For the Empty shape wanted[col] creates an empty map here, which is what a column without
    // values must give.
    for (uint32_t col : columns) EXPECT_EQ(counts(col), wanted[col]) << "column " << col;
    IntegrityReport report;
    EXPECT_TRUE(saved->CheckIntegrity(&report)) << report.text;

    // A new row, then the first saved row gone: counts follow, the check stays clean.
    Value region = Value::FromText("North", DataType::STRING);
    Value qty = Value::FromInt64(4, DataType::INTEGER);
    // InsertRow picks the key and returns it here, so the check below does not assume which number
    // the new row got.
    uint64_t key = 0;
    ASSERT_TRUE(saved->InsertRow(&key, {{static_cast<int32_t>(kRegion), &region}, {static_cast<int32_t>(kQty), &qty}},
                                 nullptr, nullptr));
    ++wanted[kRegion]["North"];
    ++wanted[kQty]["4"];
    EXPECT_EQ(TargetTexts(*saved, kRegion, key), std::vector<std::string>{"North"});
    if (!rows.empty()) {
        // Key 1 holds rows[0], the first row of the set, whatever key that row has in the source
        // table.
        ASSERT_TRUE(saved->DeleteKey(1, true));
        for (uint32_t col : columns) {
            // A value whose last row is gone must vanish from the column, not stay with a count of
            // 0. The text is therefore erased from wanted once its tally reaches 0.
            for (const std::string& t : Texts(SalesCells(col, rows[0])))
                if (--wanted[col][t] == 0) wanted[col].erase(t);
            EXPECT_TRUE(TargetTexts(*saved, col, 1).empty());
        }
    }
    for (uint32_t col : columns) EXPECT_EQ(counts(col), wanted[col]) << "column " << col << " after changes";
    // One row added and one removed leaves rows.size(). The Empty shape has nothing to remove and
    // ends with one row.
    EXPECT_EQ(saved->RowCount(), rows.size() + 1 - (rows.empty() ? 0 : 1));
    IntegrityReport after;
    EXPECT_TRUE(saved->CheckIntegrity(&after)) << after.text;
}

const ShapeCase kShapeCases[] = {
    {"WholeTableInKeyOrder", ShapeCase::Whole}, {"WholeTableReversed", ShapeCase::Reversed},
    {"EveryThirdRow", ShapeCase::EveryThird},   {"RowsOfAQuery", ShapeCase::Query},
    {"EmptySet", ShapeCase::Empty},
};

INSTANTIATE_TEST_SUITE_P(Shapes, SaveShapeTest, ::testing::ValuesIn(kShapeCases),
                         [](const auto& info) { return CaseName(info.param.name); });

}  // namespace

}  // namespace
}  // namespace DBResultSetSaveTestFile
