// Pivot tables: their columns and names, the counts and sums in the cells, the source rows
// behind each cell, sums that overflow, and a pivot that outlives its source.
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "JoinPivotFixture.h"
#include "support/CaseName.h"

namespace DBResultSetPivotTestFile {
namespace {

using Database::DBResultSet;
using namespace joinpivot;

namespace {

// The last CreateFromPivot argument follows from the formula. kSumOther needs the column whose
// values are added, while the other two pass null there.
enum : int { kCount = 0, kSumPivot = 1, kSumOther = 2 };

// The given keys replace any the value carried. They are the source rows that hold this value,
// which is how the tests hand CreateFromPivot a list built by hand.
std::unique_ptr<Value> WithKeys(Value v, std::vector<uint64_t> keys) {
    auto out = std::make_unique<Value>(std::move(v));
    out->MutableKeys() = std::move(keys);
    return out;
}

// List({}) yields an empty list of the right type. The tests fill it with push_back, because a
// braced list of unique_ptr cannot be moved from.
std::vector<std::unique_ptr<Value>> List(std::vector<std::unique_ptr<Value>> values) { return values; }

class PivotTest : public JoinPivotTest {
protected:
    // Rows 1..rows: Region (STRING), Product (STRING, may be multi-valued), Amount of the
    // given cells.
    std::shared_ptr<DBResultSet> Source(const Cells& regions, const Cells& products, const Cells& amounts,
                                        DataType amountType, uint64_t rows) {
        // The column numbers 1, 2 and 3 are what the tests later pass to ValuesWithRows and
        // FindColumn. Empty Cells leave a column in place without any value in it.
        return MakeSet("Source",
                       {{Column(1, DataType::STRING, "Region"), regions},
                        {Column(2, DataType::STRING, "Product"), products},
                        {Column(3, amountType, "Amount"), amounts}},
                       rows, Rows(1, rows));
    }

    // Pivot row k's cell texts, column by column from position `from` on.
    static std::vector<std::set<std::string>> RowCells(const DBResultSet& pivot, uint64_t k, uint16_t from = 0) {
        // The result is indexed by position counted from `from`, while CellTexts wants a column
        // number, hence GetColumnNumber. A cell without a value comes out as an empty set, which
        // differs from a cell holding zero.
        std::vector<std::set<std::string>> out;
        for (uint16_t p = from; p < pivot.ColumnCount(); ++p) out.push_back(CellTexts(pivot, pivot.GetColumnNumber(p), k));
        return out;
    }

    // Takes a copy, so the list under test stays as it was. Used where the order of the keys is
    // not part of what is checked.
    static std::vector<uint64_t> Sorted(std::vector<uint64_t> keys) {
        std::sort(keys.begin(), keys.end());
        return keys;
    }
};

using Texts = std::vector<std::set<std::string>>;

// Works out a two by two count completely. Three source rows fill three of the four cells, so the
// fourth shows what a combination without rows looks like.
TEST_F(PivotTest, CountsEachRowAndPivotValueWithTotalsAndCellRows) {
    // (A, x), (A, y), (B, x): rows A and B, columns x and y.
    auto source = Source({{1, {Text("A")}}, {2, {Text("A")}}, {3, {Text("B")}}},
                         {{1, {Text("x")}}, {2, {Text("y")}}, {3, {Text("x")}}}, {}, DataType::INTEGER, 3);
    auto rows = ValuesWithRows(*source, 1);
    auto pivots = ValuesWithRows(*source, 2);
    ASSERT_EQ(rows.size(), 2u);
    // Read before the pivot is made, since a successful CreateFromPivot empties both lists. The
    // text tells which of A and B became pivot row 1.
    const std::string first = rows[0]->Text();
    std::atomic<uint32_t> done{0};
    auto pivot = DBResultSet::CreateFromPivot(source, true, "Region", source->ColumnRecords()[0].Id(), &rows, &pivots,
                                              kCount, "", &done, nullptr, nullptr);
    ASSERT_TRUE(pivot);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(pivots.empty());
    EXPECT_EQ(done.load(), 2u);
    EXPECT_EQ(pivot->PivotSource(), source);
    EXPECT_EQ(pivot->Table(), nullptr);
    EXPECT_EQ(pivot->GetPod(), pod.get());
    // The total comes first, then the row label, then one column for each pivot value. The
    // positions 0 to 3 used below rest on this order.
    EXPECT_EQ(ColumnNames(*pivot), (std::vector<std::string>{"Total", "Region", "x", "y"}));
    EXPECT_EQ(Sorted(pivot->RowKeys()), (std::vector<uint64_t>{1, 2}));

    // The pivot rows have the keys 1 and 2, so 3 - a is the other one: with A first, a is 1 and b
    // is 2.
    const uint64_t a = first == "A" ? 1 : 2, b = 3 - a;
    // The prefix gives the kind of value, i for integers and s for strings. A's total of 2 is its
    // x count of 1 plus its y count of 1.
    EXPECT_EQ(RowCells(*pivot, a), (Texts{{"i:2"}, {"s:A"}, {"i:1"}, {"i:1"}}));
    // B has no source row under y, yet the count there is a real 0 and not an empty cell.
    EXPECT_EQ(RowCells(*pivot, b), (Texts{{"i:1"}, {"s:B"}, {"i:1"}, {"i:0"}}));
    // Cell (k - 1) * 4 + position; the label and "Total" cells hold the row's cell lists.
    const int rowA = static_cast<int>(a - 1) * 4, rowB = static_cast<int>(b - 1) * 4;
    // With A first, rowA is 0 and its x and y cells are 2 and 3, while rowB is 4 and its cells are
    // 6 and 7.
    EXPECT_EQ(pivot->GetPivotCellKeys(rowA + 2), (std::vector<uint64_t>{1}));
    EXPECT_EQ(pivot->GetPivotCellKeys(rowA + 3), (std::vector<uint64_t>{2}));
    EXPECT_EQ(pivot->GetPivotCellKeys(rowB + 2), (std::vector<uint64_t>{3}));
    EXPECT_TRUE(pivot->GetPivotCellKeys(rowB + 3).empty());
    // The total and the label both list source rows 1 and 2, the rows behind x and y together.
    EXPECT_EQ(Sorted(pivot->GetPivotCellKeys(rowA + 0)), (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(Sorted(pivot->GetPivotCellKeys(rowA + 1)), (std::vector<uint64_t>{1, 2}));
    // Two rows of four columns give the cells 0 to 7. An index beyond them yields an empty list.
    EXPECT_TRUE(pivot->GetPivotCellKeys(99).empty());
}

TEST_F(PivotTest, ValuesWhoseNamesClashKeepTheirOwnColumnsAndRows) {
    // One row value over four rows; the pivot values differ only in case or beyond the
    // fourth decimal.
    auto source = Source({}, {}, {}, DataType::INTEGER, 4);
    // The source has four rows but no cells, so the counts can come only from the keys attached to
    // these hand-made values.
    auto rows = List({});
    rows.push_back(WithKeys(Text("North"), {1, 2, 3, 4}));
    auto pivots = List({});
    pivots.push_back(WithKeys(Text("apple"), {1}));
    pivots.push_back(WithKeys(Text("Apple"), {2}));
    // Both doubles are written as 1.0000 in a column name, yet they are different values and must
    // not share a column.
    pivots.push_back(WithKeys(Real(1.00001), {3}));
    pivots.push_back(WithKeys(Real(1.00002), {4}));
    auto pivot = DBResultSet::CreateFromPivot(source, true, "Region", source->ColumnRecords()[0].Id(), &rows, &pivots,
                                              kCount, "", nullptr, nullptr, nullptr);
    ASSERT_TRUE(pivot);
    // Names are compared without regard to case. Apple therefore clashes with apple and gets the
    // suffix, but keeps its own capital letter.
    EXPECT_EQ(ColumnNames(*pivot), (std::vector<std::string>{"Total", "Region", "apple", "Apple_2", "1.0000", "1.0000_2"}));
    EXPECT_EQ(RowCells(*pivot, 1), (Texts{{"i:4"}, {"s:North"}, {"i:1"}, {"i:1"}, {"i:1"}, {"i:1"}}));
    // In pivot row 1 the cell index equals the position. Position 2 must hold source row 1, and so
    // on up to position 5 with source row 4.
    for (int p = 2; p < 6; ++p)
        EXPECT_EQ(pivot->GetPivotCellKeys(p), (std::vector<uint64_t>{static_cast<uint64_t>(p - 1)})) << p;
}

// The clash here is with the pivot's own Total column rather than with another value. The value's
// column is the one renamed.
TEST_F(PivotTest, AValueNamedLikeTotalGetsASuffix) {
    auto source = Source({{1, {Text("A")}}, {2, {Text("A")}}}, {{1, {Text("total")}}, {2, {Text("x")}}}, {},
                         DataType::INTEGER, 2);
    auto rows = ValuesWithRows(*source, 1);
    auto pivots = ValuesWithRows(*source, 2);
    auto pivot = DBResultSet::CreateFromPivot(source, true, "Region", source->ColumnRecords()[0].Id(), &rows, &pivots,
                                              kCount, "", nullptr, nullptr, nullptr);
    ASSERT_TRUE(pivot);
    const std::vector<std::string> names = ColumnNames(*pivot);
    ASSERT_EQ(names.size(), 4u);
    // Skips Total and Region and compares as a set, because the test does not fix the order of the
    // two values. Both counts are 1, so the row check below holds in either order.
    EXPECT_EQ(std::set<std::string>(names.begin() + 2, names.end()), (std::set<std::string>{"total_2", "x"}));
    EXPECT_EQ(RowCells(*pivot, 1), (Texts{{"i:2"}, {"s:A"}, {"i:1"}, {"i:1"}}));
}

// Source row 1 holds both x and y, so it belongs to two cells of the same pivot row.
TEST_F(PivotTest, ARowOfTwoPivotValuesCountsUnderBoth) {
    auto source = Source({{1, {Text("A")}}, {2, {Text("A")}}, {3, {Text("A")}}},
                         {{1, {Text("x"), Text("y")}}, {2, {Text("x")}}, {3, {Text("y")}}}, {}, DataType::INTEGER, 3);
    // Makes sure the source really is multi-valued. Otherwise the test would pass through the
    // plain case only.
    ASSERT_TRUE(source->AnyMultiValued());
    auto rows = ValuesWithRows(*source, 1);
    auto pivots = List({});
    // Built by hand so that x is surely at position 2 and y at position 3. Row 1 stands in both
    // key lists.
    pivots.push_back(WithKeys(Text("x"), {1, 2}));
    pivots.push_back(WithKeys(Text("y"), {1, 3}));
    auto pivot = DBResultSet::CreateFromPivot(source, true, "Region", source->ColumnRecords()[0].Id(), &rows, &pivots,
                                              kCount, "", nullptr, nullptr, nullptr);
    ASSERT_TRUE(pivot);
    // The total is 4 although A has three source rows: x counts rows 1 and 2, y counts rows 1 and
    // 3, and the total adds the cells.
    EXPECT_EQ(RowCells(*pivot, 1), (Texts{{"i:4"}, {"s:A"}, {"i:2"}, {"i:2"}}));
    EXPECT_EQ(pivot->GetPivotCellKeys(2), (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(pivot->GetPivotCellKeys(3), (std::vector<uint64_t>{1, 3}));
}

// ---- sums

struct SumCase {
    std::string label;
    int formula;
    // The type of the source's Amount column. The result can have another type: a FLOAT column
    // gives DOUBLE cells.
    DataType amountType;
    Cells amounts;             // rows 1..3 are region A, product x
    std::string cell;          // the x cell of row A ("" = empty)
    std::string columnType;    // the cell columns' type
};

class PivotSumTest : public PivotTest, public ::testing::WithParamInterface<SumCase> {};

// Each case has three rows for A and one for B, all under x. The pivot therefore has three columns
// whichever sum is asked for, and column number 3 is the single cell column.
TEST_P(PivotSumTest, CellsHoldTheSumOrNothingWhenItOverflows) {
    const SumCase& c = GetParam();
    auto source = Source({{1, {Text("A")}}, {2, {Text("A")}}, {3, {Text("A")}}, {4, {Text("B")}}},
                         {{1, {Text("x")}}, {2, {Text("x")}}, {3, {Text("x")}}, {4, {Text("x")}}}, c.amounts,
                         c.amountType, 4);
    auto rows = ValuesWithRows(*source, 1);
    // Formula 1 sums the pivot column itself: here the amounts.
    auto pivots = ValuesWithRows(*source, c.formula == kSumPivot ? 3 : 2);
    // Under kSumPivot the amounts themselves are the pivot values, and they all run into one sum
    // column. Only kSumOther hands over column 3 as the column to add up.
    auto pivot = DBResultSet::CreateFromPivot(source, true, "Region", source->ColumnRecords()[0].Id(), &rows, &pivots,
                                              c.formula, "Amount", nullptr, nullptr,
                                              c.formula == kSumOther ? source->FindColumn(3) : nullptr);
    ASSERT_TRUE(pivot);
    // Which region comes first is not fixed, so the label in the first row decides which key
    // belongs to A. GetValueAt gives a null pointer for an empty cell, hence the test before Text.
    const uint64_t a = pivot->GetValueAt(2, 0) && pivot->GetValueAt(2, 0)->Text() == "A" ? pivot->RowKeys()[0]
                                                                                          : pivot->RowKeys()[1];
    // An empty expectation means no value at all. A sum that leaves the 64-bit range must not show
    // up wrapped around.
    const std::set<std::string> expected =
        c.cell.empty() ? std::set<std::string>{} : std::set<std::string>{c.cell};
    EXPECT_EQ(CellTexts(*pivot, 3, a), expected);
    EXPECT_EQ(CellTexts(*pivot, 1, a), expected) << "the total follows its only cell";
    EXPECT_EQ(DataTypeName(pivot->GetColumnType(3)), c.columnType);
    EXPECT_EQ(DataTypeName(pivot->GetColumnType(1)), c.columnType);
    // The source rows stay listed even where the sum overflowed and the cell is empty. A row holds
    // three cells, so with a as 2 the index is 5.
    EXPECT_EQ(pivot->GetPivotCellKeys(static_cast<int>(a - 1) * 3 + 2).size(), 3u);
}

// Two to the power of 62. Two such amounts add up to one more than the largest int64_t, so the
// second addition already overflows. On the negative side, -kBig plus -kBig - 1 ends one below the
// smallest.
const int64_t kBig = int64_t{1} << 62;

// The fractions used are exact in binary, so the results can be compared as text without a
// tolerance. CURRENCY adds 10, 20 and 1 hundredths to 31. In the pivot column case 5, 7 and 7 give
// 19, so an amount shared by two rows counts twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, PivotSumTest,
    ::testing::Values(
        SumCase{"INTEGER", kSumOther, DataType::INTEGER, {{1, {Int(5)}}, {2, {Int(7)}}, {3, {Int(-2)}}}, "i:10",
                "INTEGER"},
        SumCase{"INTEGER overflow is empty", kSumOther, DataType::INTEGER,
                {{1, {Int(kBig)}}, {2, {Int(kBig)}}, {3, {Int(kBig)}}, {4, {Int(1)}}}, "", "INTEGER"},
        SumCase{"negative overflow is empty", kSumOther, DataType::INTEGER,
                {{1, {Int(-kBig)}}, {2, {Int(-kBig - 1)}}, {3, {Int(-kBig - 2)}}}, "", "INTEGER"},
        SumCase{"CURRENCY in exact hundredths", kSumOther, DataType::CURRENCY,
                {{1, {Cents(10)}}, {2, {Cents(20)}}, {3, {Cents(1)}}}, "i:31", "CURRENCY"},
        SumCase{"DOUBLE", kSumOther, DataType::DOUBLE, {{1, {Real(0.5)}}, {2, {Real(0.25)}}, {3, {Real(2)}}},
                Canonical(Real(2.75)), "DOUBLE"},
        SumCase{"FLOAT adds as doubles", kSumOther, DataType::FLOAT,
                {{1, {Value::FromFloat(0.5f)}}, {2, {Value::FromFloat(1.25f)}}, {3, {Value::FromFloat(2.5f)}}},
                Canonical(Real(4.25)), "DOUBLE"},
        SumCase{"pivot column INTEGER", kSumPivot, DataType::INTEGER, {{1, {Int(5)}}, {2, {Int(7)}}, {3, {Int(7)}}},
                "i:19", "INTEGER"},
        SumCase{"pivot column overflow is empty", kSumPivot, DataType::INTEGER,
                {{1, {Int(kBig)}}, {2, {Int(kBig + 1)}}, {3, {Int(kBig + 2)}}}, "", "INTEGER"},
        SumCase{"pivot column DOUBLE", kSumPivot, DataType::DOUBLE,
                {{1, {Real(1.5)}}, {2, {Real(1.5)}}, {3, {Real(3)}}}, Canonical(Real(6)), "DOUBLE"}),
    [](const ::testing::TestParamInfo<SumCase>& info) { return CaseName(info.param.label); });

// ---- source rows of any keys

// Source rows laid out as the pivot's inputs: which row values, pivot values and summed
// values each row holds (none is a null cell, several a multi-valued one), worked out by
// hand for comparison.
struct KeyLayout {
    std::string label;
    // Rising in each layout below. The walk by hand adds keys in this order and then compares the
    // cells' lists in order, without sorting.
    std::vector<uint64_t> keys;
};

// GoogleTest finds this by argument lookup and prints the label in place of the 300 keys.
void PrintTo(const KeyLayout& layout, std::ostream* out) { *out << layout.label; }

// The product is taken in 64 bits, as step is a uint64_t. KeysFrom(1000000, 3, 300) ends at
// 1000897.
std::vector<uint64_t> KeysFrom(uint64_t first, uint64_t step, uint32_t count) {
    std::vector<uint64_t> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(first + i * step);
    return out;
}

// Does not sort, so the keys of b have to lie above those of a for the result to keep rising.
std::vector<uint64_t> Joined(std::vector<uint64_t> a, const std::vector<uint64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PivotKeysTest : public PivotTest, public ::testing::WithParamInterface<std::tuple<KeyLayout, int>> {};

// Draws random cells for each key, puts them into the pivot's input lists, and keeps the same
// cells in maps. A plain loop over the maps then says what each pivot cell must hold.
TEST_P(PivotKeysTest, CellsAndTheirRowsMatchAWalkByHand) {
    const KeyLayout& layout = std::get<0>(GetParam());
    const int formula = std::get<1>(GetParam());
    constexpr uint32_t kRowValues = 5, kPivotValues = 4;  // row value 4 and pivot value 3 hold no rows
    // The fixed seed and the plain remainders repeat the same numbers on each run, so a failure
    // can be reproduced.
    std::mt19937 random(7);
    // Draws different indices below choices: none in about 20 percent of the calls, one in 56 and
    // two in 24. Two equal draws are folded into one, so a cell never holds a value twice.
    auto draw = [&](uint32_t choices) {
        std::vector<uint32_t> out;
        const uint32_t n = random() % 10 < 2 ? 0 : random() % 10 < 7 ? 1 : 2;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t c = random() % choices;
            if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    std::map<uint64_t, std::vector<uint32_t>> rowsOf, pivotsOf;
    std::map<uint64_t, std::vector<int64_t>> amountsOf;
    auto rows = List({});
    auto pivots = List({});
    for (uint32_t r = 0; r < kRowValues; ++r) rows.push_back(WithKeys(Text("r" + std::to_string(r)), {}));
    // The pivot values are the numbers 10 to 13, which is where the 10 + p in the walk below comes
    // from.
    for (uint32_t p = 0; p < kPivotValues; ++p) pivots.push_back(WithKeys(Int(10 + p), {}));
    // Stands apart from the source and goes to CreateFromPivot directly as the column to sum.
    TagColumn amounts(Column(9, DataType::INTEGER, "Amount").Id(), "Amount",
                      static_cast<uint16_t>(TableSizeClass::Small));
    for (uint64_t key : layout.keys) {
        // One choice fewer than there are values, so the last row value and the last pivot value
        // are never drawn and keep empty key lists.
        rowsOf[key] = draw(kRowValues - 1);
        pivotsOf[key] = draw(kPivotValues - 1);
        for (uint32_t r : rowsOf[key]) rows[r]->AddKey(key);
        for (uint32_t p : pivotsOf[key]) pivots[p]->AddKey(key);
        for (uint32_t a : draw(7)) {
            // The draws 0 to 6 become -4 to 14 in steps of 3, so that negative amounts take part
            // in the sums as well.
            Value v = Int(static_cast<int64_t>(a) * 3 - 4);
            amountsOf[key].push_back(v.ToInt64());
            v.MutableKeys() = {key};
            ASSERT_TRUE(amounts.AddValue(&v, false, true));
        }
    }

    // By hand: each row value's rows in key order, each counted under every pivot value it holds.
    std::vector<std::vector<std::vector<uint64_t>>> cellRows(kRowValues);
    std::vector<std::vector<int64_t>> cellSums(kRowValues);
    // A sum of the pivot column has one cell for each row, whatever the number of pivot values.
    // The other formulas have four, including the one without rows.
    const uint32_t cells = formula == kSumPivot ? 1 : kPivotValues;
    for (uint32_t r = 0; r < kRowValues; ++r) {
        cellRows[r].resize(cells);
        cellSums[r].resize(cells);
        // Has to run before CreateFromPivot, which empties the lists these keys are read from.
        for (uint64_t key : rows[r]->Keys()) {
            // Under kSumPivot a key with two pivot values enters the single cell twice. The values
            // 11 and 12 add 23 and list the row two times.
            for (uint32_t p : pivotsOf[key]) {
                const uint32_t j = formula == kSumPivot ? 0 : p;
                cellRows[r][j].push_back(key);
                if (formula == kCount) cellSums[r][j] += 1;
                if (formula == kSumPivot) cellSums[r][j] += 10 + p;
                // A row with two amounts adds both. A row without an amount adds nothing, but its
                // key was listed above all the same.
                if (formula == kSumOther)
                    for (int64_t a : amountsOf[key]) cellSums[r][j] += a;
            }
        }
    }

    // This source holds one row and no cells, while the lists name hundreds of other keys. The
    // cells must follow from the lists and the amounts column alone.
    auto source = Source({}, {}, {}, DataType::INTEGER, 1);
    auto pivot = DBResultSet::CreateFromPivot(source, true, "Region", source->ColumnRecords()[0].Id(), &rows, &pivots,
                                              formula, "Sum", nullptr, nullptr,
                                              formula == kSumOther ? &amounts : nullptr);
    ASSERT_TRUE(pivot);
    ASSERT_EQ(pivot->ColumnCount(), 2 + cells);
    // Six columns for a count or a sum of another column, three for a sum of the pivot column.
    const int perRow = static_cast<int>(pivot->ColumnCount());
    for (uint64_t k = 1; k <= kRowValues; ++k) {
        const auto& wantRows = cellRows[k - 1];
        const int first = static_cast<int>(k - 1) * perRow;
        if (k == kRowValues) {
            // A row value without rows: a label-less row, no cells and no cell rows.
            for (int p = 0; p < perRow; ++p) EXPECT_TRUE(pivot->GetPivotCellKeys(first + p).empty()) << p;
            continue;
        }
        // The expected rows of the total and the label are the cells' lists joined in column
        // order. A row under two pivot values stays in twice, so the result is neither sorted nor
        // free of repeats.
        std::vector<uint64_t> all;
        int64_t total = 0;
        for (uint32_t j = 0; j < cells; ++j) {
            EXPECT_EQ(pivot->GetPivotCellKeys(first + 2 + static_cast<int>(j)), wantRows[j])
                << "row " << k << " cell " << j;
            // The pivot value without rows still has an i:0 in each of these rows, though its key
            // list is empty.
            EXPECT_EQ(CellTexts(*pivot, pivot->GetColumnNumber(static_cast<uint16_t>(2 + j)), k),
                      std::set<std::string>{"i:" + std::to_string(cellSums[k - 1][j])})
                << "row " << k << " cell " << j;
            all.insert(all.end(), wantRows[j].begin(), wantRows[j].end());
            total += cellSums[k - 1][j];
        }
        EXPECT_EQ(pivot->GetPivotCellKeys(first), all) << "the total's rows, row " << k;
        EXPECT_EQ(pivot->GetPivotCellKeys(first + 1), all) << "the label's rows, row " << k;
        EXPECT_EQ(CellTexts(*pivot, pivot->GetColumnNumber(0), k), std::set<std::string>{"i:" + std::to_string(total)});
    }
    // The first index behind the last cell and a negative index both give an empty list.
    EXPECT_TRUE(pivot->GetPivotCellKeys(perRow * static_cast<int>(kRowValues)).empty());
    EXPECT_TRUE(pivot->GetPivotCellKeys(-1).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PivotKeysTest,
    ::testing::Combine(
        ::testing::Values(KeyLayout{"consecutive", KeysFrom(1, 1, 300)},
                          KeyLayout{"every third from a high start", KeysFrom(1000000, 3, 300)},
                          KeyLayout{"spread far apart", KeysFrom(5, uint64_t{1} << 36, 300)},
                          KeyLayout{"a dense run and far outliers",
                                    Joined(KeysFrom(1, 1, 250), KeysFrom(uint64_t{1} << 40, 977, 50))}),
        ::testing::Values(static_cast<int>(kCount), static_cast<int>(kSumPivot), static_cast<int>(kSumOther))),
    [](const ::testing::TestParamInfo<std::tuple<KeyLayout, int>>& info) {
        // The formula number keeps the names apart, since each of the four layouts runs with all
        // three formulas.
        return CaseName(std::get<0>(info.param).label) + "_formula" + std::to_string(std::get<1>(info.param));
    });

// The second argument is false here, which leaves the Total column out. The label is then at
// position 0 and the pivot values start at 1.
TEST_F(PivotTest, DoublePivotValuesAreNamedWithFourDecimals) {
    auto source = MakeSet("Source",
                          {{Column(1, DataType::STRING, "Region"), {{1, {Text("A")}}, {2, {Text("A")}}}},
                           {Column(2, DataType::DOUBLE, "Size"), {{1, {Real(1.5)}}, {2, {Real(-2.25)}}}}},
                          2, Rows(1, 2));
    auto rows = ValuesWithRows(*source, 1);
    auto pivots = ValuesWithRows(*source, 2);
    auto pivot = DBResultSet::CreateFromPivot(source, false, "Region", source->ColumnRecords()[0].Id(), &rows, &pivots,
                                              kCount, "", nullptr, nullptr, nullptr);
    ASSERT_TRUE(pivot);
    const std::vector<std::string> names = ColumnNames(*pivot);
    EXPECT_EQ(std::set<std::string>(names.begin() + 1, names.end()), (std::set<std::string>{"1.5000", "-2.2500"}));
}

TEST_F(PivotTest, RefusedCallsLeaveTheListsToTheCaller) {
    auto source = Source({{1, {Text("A")}}}, {{1, {Text("x")}}}, {}, DataType::INTEGER, 1);
    auto rows = List({});
    auto pivots = ValuesWithRows(*source, 2);
    // An empty list of row values is refused, and the filled list beside it must keep its value.
    EXPECT_FALSE(DBResultSet::CreateFromPivot(source, true, "Region", source->ColumnRecords()[0].Id(), &rows, &pivots,
                                              kCount, "", nullptr, nullptr, nullptr));
    EXPECT_EQ(pivots.size(), 1u);
    rows = ValuesWithRows(*source, 1);
    EXPECT_FALSE(DBResultSet::CreateFromPivot(source, true, "Region", source->ColumnRecords()[0].Id(), &rows, &pivots,
                                              kSumOther, "", nullptr, nullptr, nullptr))
        << "a sum of another column needs that column";
    // The same two lists serve all the remaining calls, which works only because a refusal takes
    // nothing out of them.
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(pivots.size(), 1u);
    // A row column named like "Total" cannot join beside it: no half-built pivot.
    EXPECT_FALSE(DBResultSet::CreateFromPivot(source, true, "total", source->ColumnRecords()[0].Id(), &rows, &pivots,
                                              kCount, "", nullptr, nullptr, nullptr));
    // Unlike a pivot value's name, the row column's name gets no suffix on a clash. The whole call
    // fails instead.
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(pivots.size(), 1u);
}

TEST_F(PivotTest, APivotIsReadSafelyAfterItsSourceIsGone) {
    auto source = Source({{1, {Text("A")}}, {2, {Text("B")}}}, {{1, {Text("x")}}, {2, {Text("y")}}},
                         {{1, {Int(3)}}, {2, {Int(4)}}}, DataType::INTEGER, 2);
    auto rows = ValuesWithRows(*source, 1);
    auto pivots = ValuesWithRows(*source, 2);
    auto pivot = DBResultSet::CreateFromPivot(source, true, "Region", source->ColumnRecords()[0].Id(), &rows, &pivots,
                                              kSumOther, "", nullptr, nullptr, source->FindColumn(3));
    ASSERT_TRUE(pivot);
    // Drops the reference the test holds. PivotSource gives null afterwards, so the pivot does not
    // keep its source alive.
    source.reset();
    // Called early by hand. The framework calls it again after the test, so TearDown has to bear a
    // second run.
    TearDown();  // the source's parent and table go too
    EXPECT_EQ(pivot->PivotSource(), nullptr);
    // A multiset, because the order of rows and columns is not fixed and some texts occur more
    // than once.
    std::multiset<std::string> cells;
    for (uint32_t row = 0; row < pivot->RowCount(); ++row) {
        for (uint16_t p = 0; p < pivot->ColumnCount(); ++p) {
            std::string text;
            pivot->GetValueTextAt(&text, pivot->GetColumnNumber(p), row);
            cells.insert(text);
        }
    }
    // The totals 3 and 4, the labels A and B, and the cells 3, 0, 0 and 4, here as plain text
    // without a kind prefix.
    EXPECT_EQ(cells, (std::multiset<std::string>{"3", "4", "A", "B", "3", "0", "0", "4"}));
    std::vector<uint64_t> all;
    for (int cell = 0; cell < 8; ++cell) {
        const std::vector<uint64_t>& keys = pivot->GetPivotCellKeys(cell);
        all.insert(all.end(), keys.begin(), keys.end());
    }
    // Each source row stands behind three of the eight cells: its total, its label and the one
    // cell that counts it.
    EXPECT_EQ(Sorted(all), (std::vector<uint64_t>{1, 1, 1, 2, 2, 2}));
}

}  // namespace

}  // namespace
}  // namespace DBResultSetPivotTestFile
