// Result sets: child sets, temporary columns, value access and sorting.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "QueryFixture.h"
#include "support/CaseName.h"

namespace DBResultSetTestFile {
namespace {

using Database::DBResultSet;
using namespace querytest;

namespace {

class ResultSetTest : public SalesTableTest {
protected:
    // A child set holding exactly these rows, in this order.
    std::unique_ptr<DBResultSet> SetOf(DBResultSet& parent, const std::vector<uint64_t>& keys) {
        // The false flag takes the keys as given, including ones the parent does not hold. With
        // true the child would be cut down to the parent's rows.
        auto child = std::make_unique<DBResultSet>(&parent, &keys, false);
        child->SetPod(pod.get());
        return child;
    }
};

// Builds three levels of sets and checks that a child has its own row list and column list while
// the column objects behind them are shared.
TEST_F(ResultSetTest, ChildSetsKeepTheirRowsAndColumns) {
    std::unique_ptr<DBResultSet> root = ColumnsSet();
    std::unique_ptr<DBResultSet> parent = SetOf(*root, {5, 3, 9});
    const std::vector<uint64_t> list = {9, 4, 3, 9};
    // Intersecting {9, 4, 3, 9} with the parent's {5, 3, 9} drops 4 and keeps the list's own order
    // and its repeated 9. The plain set below keeps the list whole.
    DBResultSet intersected(parent.get(), &list, true);
    DBResultSet plain(parent.get(), &list, false);

    EXPECT_EQ(intersected.RowKeys(), (std::vector<uint64_t>{9, 3, 9}));
    EXPECT_EQ(plain.RowKeys(), list);
    // The root counts as 1, so a child of its child is at depth 3.
    EXPECT_EQ(intersected.GetDepth(), 3);
    EXPECT_EQ(root->GetDepth(), 1);
    EXPECT_EQ(intersected.ColumnCount(), root->ColumnCount());
    // The same pointer, not an equal column: a value changed through one set is seen through the
    // others.
    EXPECT_EQ(intersected.FindColumn(kPrice), root->FindColumn(kPrice));
    EXPECT_TRUE(intersected.AnyMultiValued());

    std::vector<ColumnRecord> records = intersected.ColumnRecords();
    ASSERT_EQ(records.size(), intersected.ColumnCount());
    // Records and columns are parallel lists, so index i must name the same column in both.
    // RemoveColumn below has to shorten the two together.
    for (uint16_t i = 0; i < intersected.ColumnCount(); ++i) {
        EXPECT_EQ(static_cast<int>(records[i].number), intersected.GetColumnNumber(i));
    }
    // A position one past the end gives 0, which stands for no column because numbers start at 1.
    EXPECT_EQ(intersected.GetColumnNumber(intersected.ColumnCount()), 0);

    // Takes the column out of this set's list alone; the root and the table must still find
    // theirs.
    intersected.RemoveColumn(kPrice);
    EXPECT_EQ(intersected.FindColumn(kPrice), nullptr);
    EXPECT_EQ(intersected.ColumnRecords().size(), intersected.ColumnCount());
    EXPECT_NE(root->FindColumn(kPrice), nullptr);
    EXPECT_NE(table->FindColumn(kPrice), nullptr);
}

TEST_F(ResultSetTest, TableColumnsComeWithTheirRecords) {
    std::unique_ptr<DBResultSet> set = WholeSet();
    // The table has no column 99, and the refused call must leave the set empty: the count after
    // the next call is 1.
    EXPECT_FALSE(set->AddTableColumn(99));
    EXPECT_TRUE(set->AddTableColumn(kRegion));
    EXPECT_EQ(set->ColumnCount(), 1);
    ASSERT_EQ(set->ColumnRecords().size(), 1u);
    EXPECT_EQ(set->ColumnRecords()[0].Name(), "Region");
    std::string name;
    set->GetColumnName(&name, kRegion);
    EXPECT_EQ(name, "Region");
    // The string still holds "Region" at this point, so this also shows that an unknown column
    // clears the output and does not leave the old text.
    set->GetColumnName(&name, 99);
    EXPECT_EQ(name, "");
    EXPECT_EQ(set->GetColumnType(kRegion), DataType::STRING);
    EXPECT_EQ(set->GetColumnType(99), DataType::UNKNOWN);
}

// ---- temporary columns

TEST_F(ResultSetTest, TemporaryColumnsTakeTheNumbersAfterTheTable) {
    std::unique_ptr<DBResultSet> set = ColumnsSet();
    const ColumnId id = SalesColumnId(kQty);
    // Zero is the refusal value for both ways of adding a column. Names are compared without
    // regard to case, and a refused call uses up no number: the next column added gets 7.
    EXPECT_EQ(set->CreateTempColumn(id, "PRICE"), 0) << "a name the set has, in other case";
    EXPECT_EQ(set->ColumnCount(), 6);
    EXPECT_EQ(set->CreateTempColumn(id, "Extra"), 7);
    // The set takes over a ready-made column and gives it the next number, 8, which the column
    // itself reports further down.
    EXPECT_EQ(set->AddTempColumn(std::make_unique<TagColumn>(id, "made", 0), "Second"), 8);
    EXPECT_EQ(set->AddTempColumn(nullptr, "Third"), 0);
    EXPECT_EQ(set->AddTempColumn(std::make_unique<TagColumn>(id, "made", 0), "extra"), 0);
    ASSERT_EQ(set->ColumnCount(), 8);
    EXPECT_EQ(set->ColumnRecords().size(), 8u);
    EXPECT_EQ(set->ColumnRecords()[7].Name(), "Second");
    EXPECT_EQ(set->FindColumn(8)->Number(), 8u);
    EXPECT_EQ(table->FindColumn(7), nullptr) << "the table never sees a temporary column";

    // Without a table there are no numbers to stay clear of, so temporary columns start at 1.
    DBResultSet loose(std::vector<uint32_t>{}, nullptr);
    EXPECT_EQ(loose.CreateTempColumn(id, "A"), 1);
    EXPECT_EQ(loose.CreateTempColumn(id, "B"), 2);
}

// One filling of a new column from Qty. The ID sets the type of the new column, and the condition
// picks the rows that get a value.
struct AddColumnCase {
    const char* name;
    ColumnId id;
    FilterCondition condition;
    // Row key -> the text the new column holds for it; rows not listed hold nothing.
    std::map<uint64_t, std::string> expected;
};

void PrintTo(const AddColumnCase& c, std::ostream* os) { *os << c.name; }

class AddColumnTest : public ResultSetTest, public ::testing::WithParamInterface<AddColumnCase> {};

// Works out the expected texts from the generated sales cells and not from the set under test.
// Rows without a quantity are left out of the map, just as the test leaves out rows whose text
// comes back empty.
std::map<uint64_t, std::string> QtyTexts(uint64_t rows, bool onlyNorth) {
    std::map<uint64_t, std::string> out;
    for (uint64_t k = 1; k <= rows; ++k) {
        std::vector<Value> qty = SalesCells(kQty, k);
        std::vector<Value> region = SalesCells(kRegion, k);
        if (qty.empty()) continue;
        // The emptiness test must stay in front, because a row without a region has no element 0
        // to read.
        if (onlyNorth && (region.empty() || region[0].Text() != "North")) continue;
        out[k] = qty[0].ToText(nullptr);
    }
    return out;
}

// The first case takes its column ID from Region, so integers from Qty have to be stored as text;
// its default condition lets all rows through. The last case must still create the column, only
// with nothing in it.
const AddColumnCase kAddColumns[] = {
    {"AllRowsConvertedToText", SalesColumnId(kRegion), FilterCondition(), QtyTexts(SalesTableTest::kRows, false)},
    {"OnlyRowsMeetingTheCondition", SalesColumnId(kQty),
     Leaf(kRegion, CompareOp::EqualsCaseSensitive, "North"), QtyTexts(SalesTableTest::kRows, true)},
    {"NoRowMeetsTheCondition", SalesColumnId(kQty), Leaf(kRegion, CompareOp::EqualsCaseSensitive, "Nowhere"), {}},
};

TEST_P(AddColumnTest, FillsFromTheSourceColumn) {
    std::unique_ptr<DBResultSet> root = ColumnsSet();
    std::vector<uint64_t> rows;
    table->GetRowKeys(rows);
    std::unique_ptr<DBResultSet> set = SetOf(*root, rows);
    NewColumnSpec spec(ColumnRecord(GetParam().id, "Copy"), "Copy");
    spec.sourceColumn = kQty;
    spec.condition = GetParam().condition;
    const int number = set->AddColumn(spec);
    // The set has the table's six columns, so the new one gets 7. The reads below rely on that
    // number, hence the ASSERT.
    ASSERT_EQ(number, 7);
    EXPECT_EQ(set->GetColumnType(number), static_cast<DataType>(ColumnDataTypeOf(GetParam().id)));
    std::map<uint64_t, std::string> held;
    for (uint32_t r = 0; r < set->RowCount(); ++r) {
        std::string text;
        set->GetValueTextAt(&text, number, r);
        // Rows with no text are skipped, so a row that was filled against the condition appears as
        // an extra entry when the maps are compared.
        if (!text.empty()) held[set->RowKeys()[r]] = text;
    }
    EXPECT_EQ(held, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddColumnTest, ::testing::ValuesIn(kAddColumns),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST_F(ResultSetTest, ChildKeepsTemporaryColumnsAfterItsParentIsGone) {
    // The root returned by ColumnsSet is a temporary and is destroyed at the end of this
    // statement, so this set already has to live on without its own parent.
    std::unique_ptr<DBResultSet> parent = SetOf(*ColumnsSet(), {1, 2, 3});
    const int number = parent->CreateTempColumn(SalesColumnId(kRegion), "Note");
    ASSERT_NE(number, 0);
    Value note = Value::FromText("kept", DataType::STRING);
    ASSERT_TRUE(parent->AddValue(number, &note, false));
    const std::vector<uint64_t> keys = {2, 3};
    DBResultSet child(parent.get(), &keys, true);
    // The child was built while the parent existed. From here on it must reach both the temporary
    // column and the table's columns without it.
    parent.reset();

    std::vector<std::unique_ptr<Value>> values;
    // Position 0 of the child is row 2. The note was added through the parent, before the child
    // existed.
    EXPECT_EQ(child.GetValuesAt(number, 0, &values), 1u);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0]->Text(), "kept");
    std::string text;
    // Position 1 is row 3, and Region is a column of the table, so both kinds of column are
    // covered.
    child.GetValueTextAt(&text, kRegion, 1);
    EXPECT_EQ(text, "East");
}

// ---- values

TEST_F(ResultSetTest, ValueAccessByPositionKeyAndColumn) {
    // Positions follow the list and not the key order: 0 is row 9, 1 is row 5, 2 is row 7 and 3 is
    // row 2. The expectations below depend on this.
    std::unique_ptr<DBResultSet> set = SetOf(*ColumnsSet(), {9, 5, 7, 2});
    std::string text;
    set->GetValueTextAt(&text, kRegion, set->RowCount());
    EXPECT_EQ(text, "") << "a position equal to the row count";
    set->GetValueTextAt(&text, kRegion, 1);
    EXPECT_EQ(text, "") << "row 5 has no region";
    set->GetValueTextAt(&text, 99, 0);
    EXPECT_EQ(text, "");
    set->GetValueTextAt(&text, kWhen, 0);
    EXPECT_EQ(text, "1936-01-20T00:00:09") << "a date before 1970 in the set's format";
    // The format belongs to the set and takes effect on the next read; the stored date is not
    // touched.
    set->SetDateTimeFormat("yyyy");
    set->GetValueTextAt(&text, kWhen, 0);
    EXPECT_EQ(text, "1936");

    EXPECT_EQ(set->CountValuesAt(kTags, 0), SalesCells(kTags, 9).size());
    // Position 4 is one past the last of the four rows and counts as holding no values.
    EXPECT_EQ(set->CountValuesAt(kTags, 4), 0);
    EXPECT_EQ(set->GetValueAt(kPrice, 2), nullptr) << "row 7 has no price";
    std::unique_ptr<Value> price = set->GetValueAt(kPrice, 0);
    ASSERT_TRUE(price);
    EXPECT_DOUBLE_EQ(price->ToDouble(), 33.5);
    std::vector<std::unique_ptr<Value>> tags;
    EXPECT_EQ(set->GetValuesForKey(kTags, 9, &tags), SalesCells(kTags, 9).size());

    EXPECT_TRUE(set->ColumnHasValues(kPrice));
    // Neither row 7 nor row 14 has a price. The answer is about the set's own rows, since the same
    // column does have values for its parent.
    EXPECT_FALSE(SetOf(*set, {7, 14})->ColumnHasValues(kPrice));
    // Rows 9, 5, 7, 2: regions East, -, Central, South.
    EXPECT_EQ(set->CountUniqueValues(kRegion), 3u);
    EXPECT_EQ(SetOf(*set, {9, 7})->CountUniqueValues(kRegion), 2u);

    std::unique_ptr<Value> south = set->GetValueAt(kRegion, 3);
    ASSERT_TRUE(south);
    // The flag chooses the scope. With true the value comes back with the matching rows of this
    // set, here row 2 alone; with false it gets those of the whole table, rows 2, 8, 14 and on to
    // 86, fifteen in all.
    EXPECT_TRUE(set->GetKeysOfValue(kRegion, south.get(), true));
    EXPECT_EQ(south->Keys(), (std::vector<uint64_t>{2}));
    EXPECT_TRUE(set->GetKeysOfValue(kRegion, south.get(), false));
    EXPECT_EQ(south->Keys().size(), 15u) << "every sixth row of the table";

    std::vector<std::unique_ptr<Value>> values;
    set->GetColumnValues(kRegion, &values, true);
    // Neither the order of the values nor that of their keys is part of the check, so the values
    // go into a map by text and the keys are sorted. Row 5 has no region and adds no entry.
    std::map<std::string, std::vector<uint64_t>> byText;
    for (auto& v : values) {
        std::vector<uint64_t> k = v->Keys();
        std::sort(k.begin(), k.end());
        byText[v->Text()] = k;
    }
    EXPECT_EQ(byText, (std::map<std::string, std::vector<uint64_t>>{{"East", {9}}, {"South", {2}}, {"Central", {7}}}));
}

TEST_F(ResultSetTest, FillNullsAndReplaceChangeOnlyTheSetsRows) {
    std::unique_ptr<DBResultSet> root = ColumnsSet();
    std::unique_ptr<DBResultSet> set = SetOf(*root, {5, 6, 11});
    // An integer offered to a text column fills nothing and returns 0. The next call still finds
    // its two empty rows, so this one changed none.
    Value wrongType = Value::FromInt64(3, DataType::INTEGER);
    EXPECT_EQ(set->FillNulls(kRegion, &wrongType), 0u);
    Value none = Value::FromText("None", DataType::STRING);
    EXPECT_EQ(set->FillNulls(kRegion, &none), 2u) << "rows 5 and 11 had no region";
    EXPECT_EQ(set->FillNulls(kRegion, &none), 0u) << "no empty row left";
    std::string text;
    set->GetValueTextAt(&text, kRegion, 2);
    EXPECT_EQ(text, "None");
    EXPECT_EQ(table->GetRowValue(kRegion, 17), nullptr) << "a row outside the set stays empty";

    // The two rows filled above did not mark the root as changed; the flag is expected after
    // ReplaceValue.
    EXPECT_FALSE(root->Changed());
    std::vector<std::unique_ptr<Value>> values;
    set->GetColumnValues(kRegion, &values, true);
    // ReplaceValue is handed the value as the column returned it, so it is looked up by its text
    // first. The pointer belongs to `values`, which must outlive the call.
    auto old = std::find_if(values.begin(), values.end(), [](const auto& v) { return v->Text() == "None"; });
    ASSERT_NE(old, values.end());
    Value renamed = Value::FromText("Nowhere", DataType::STRING);
    EXPECT_EQ(set->ReplaceValue(kRegion, old->get(), &renamed), 1);
    EXPECT_TRUE(set->Changed());
    // A replacement made through the child also marks its parent as changed.
    EXPECT_TRUE(root->Changed());
    set->GetValueTextAt(&text, kRegion, 0);
    EXPECT_EQ(text, "Nowhere");
    // Row 6 had a region from the start and must have come through both the filling and the
    // replacement.
    set->GetValueTextAt(&text, kRegion, 1);
    EXPECT_EQ(text, "North");
}

TEST_F(ResultSetTest, FormatsText) {
    DBResultSet set(std::vector<uint32_t>{}, nullptr);
    std::string text;
    set.GetFormatsText(&text);
    EXPECT_EQ(text, "DATETIME format: yyyy-MM-ddThh:mm:ss");
    // An empty format removes the date line. The number line still begins with its line break,
    // which is why the expected text below starts with one.
    set.SetDateTimeFormat("");
    NumberFormat format;
    format.grouping = 1;
    format.fixedDecimals = 1;
    format.decimals = 2;
    set.SetNumberFormat(format);
    set.GetFormatsText(&text);
    EXPECT_EQ(text, "\nNumber format: " + format.SampleText());
}

// ---- sorting

TEST_F(ResultSetTest, SortOrdersRowsWithEmptyRowsLast) {
    std::unique_ptr<DBResultSet> root = ColumnsSet();
    std::vector<uint64_t> rows;
    table->GetRowKeys(rows);
    std::unique_ptr<DBResultSet> set = SetOf(*root, rows);

    struct Expect {
        int column;
        int mode;
    };
    // Modes 1 and 2 are the two directions. The date sort comes back after a price sort, so it has
    // to start from rows left in another order.
    for (const Expect e : {Expect{kWhen, 1}, Expect{kWhen, 2}, Expect{kPrice, 1}, Expect{kWhen, 1}, Expect{kRegion, 2},
                           Expect{kTags, 1}, Expect{kTags, 2}}) {
        set->Sort(e.column, e.mode);
        EXPECT_EQ(set->GetSortMode(e.column), e.mode);
        // A sorted copy must equal the table's key list, which shows that no row was lost or
        // doubled. SortedBy then checks the order itself.
        std::vector<uint64_t> sorted = set->RowKeys();
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, rows) << "the same rows";
        EXPECT_TRUE(SortedBy(set->RowKeys(), static_cast<uint32_t>(e.column), e.mode));
    }
    // The last sort was by Tags, so the set remembers the mode of just one column at a time.
    EXPECT_EQ(set->GetSortMode(kWhen), 0) << "sorting by another column drops the mode";
    // Dates before 1970 first: row 1 is the earliest date.
    set->Sort(kWhen, 1);
    EXPECT_EQ(set->RowKeys().front(), 1u);
    // Mode 0 clears the remembered mode without moving a row, so row 1 is still in front from the
    // sort before.
    set->Sort(kWhen, 0);
    EXPECT_EQ(set->RowKeys().front(), 1u) << "mode 0 keeps the order";
    EXPECT_EQ(set->GetSortMode(kWhen), 0);
}

// Three sets over the same column objects are sorted one after the other. Sorting one must not
// bring in rows of another or lose its own.
TEST_F(ResultSetTest, SetsSortedInTurnKeepTheirOwnRows) {
    std::unique_ptr<DBResultSet> root = ColumnsSet();
    std::vector<uint64_t> all;
    table->GetRowKeys(all);
    std::vector<uint64_t> even, reversed(all.rbegin(), all.rend());
    for (uint64_t k : all)
        if (k % 2 == 0) even.push_back(k);
    std::unique_ptr<DBResultSet> a = SetOf(*root, even);
    std::unique_ptr<DBResultSet> b = SetOf(*root, all);
    std::unique_ptr<DBResultSet> c = SetOf(*root, reversed);

    // Gives the rows in key order, so that a set can be checked for its members whatever order it
    // was sorted into.
    const auto rowsOf = [](const DBResultSet& s) {
        std::vector<uint64_t> k = s.RowKeys();
        std::sort(k.begin(), k.end());
        return k;
    };
    for (int mode : {1, 2, 1}) {
        a->Sort(kPrice, mode);
        b->Sort(kPrice, mode);
        c->Sort(kPrice, mode);
        EXPECT_EQ(rowsOf(*a), even);
        EXPECT_EQ(rowsOf(*b), all);
        // The two sets start in opposite orders. Rows with equal prices must therefore be placed
        // by something other than where they stood before the sort.
        EXPECT_EQ(b->RowKeys(), c->RowKeys()) << "the same rows in another order sort the same";
        EXPECT_EQ(a->GetSortMode(kPrice), mode);
    }
    // A temporary column belongs to this set and not to the table. Sorting by it must keep the
    // even rows just as a table column does.
    const int number = a->CreateTempColumn(SalesColumnId(kQty), "Temp");
    Value five = Value::FromInt64(5, DataType::INTEGER);
    ASSERT_TRUE(a->AddValue(number, &five, false));
    a->Sort(number, 2);
    EXPECT_EQ(rowsOf(*a), even);
}

}  // namespace

}  // namespace
}  // namespace DBResultSetTestFile
