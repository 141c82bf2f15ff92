// Column formulas through a result set (sums that overflow, texts refused, FLOAT sums in
// doubles) and column transformations through a result set.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "QueryFixture.h"
#include "engine/platform/Status.h"
#include "engine/values/Transformation.h"
#include "engine/values/TransformationSpec.h"
#include "support/CaseName.h"

namespace DBResultSetFormulaTestFile {
namespace {

using Database::DBResultSet;
using namespace querytest;

namespace {

// The values double as column numbers in the test table. They run without a gap because MakeTable
// shows the columns by counting from kInt to kReal; a new column has to extend that range, and
// NumbersColumns with it.
enum NumbersColumn : uint32_t { kInt = 1, kFloat = 2, kText = 3, kMoney = 4, kReal = 5 };

// Two of these make 2^63, one more than int64_t can hold, while one alone and its negative fit.
constexpr int64_t kTwo62 = int64_t{1} << 62;

// One table per case: rows 1..n, each cell as listed (column, key, value).
struct Cell {
    uint32_t column;
    // The row key. Cells of one column may carry equal values under different keys, which is how
    // the cases get a value shared by several rows.
    uint64_t key;
    Value value;
};

// The cases fill this struct by position, so the order of the fields is part of the table below.
struct FormulaCase {
    const char* name;
    std::vector<Cell> cells;
    uint32_t column;
    // As the cases use it: 0 sum, 1 average, 2 minimum, 3 maximum.
    int formula;
    std::vector<uint64_t> rows;  // empty: the whole set
    // The count ComputeFormula returns. Over listed rows it is the number of distinct values (2,
    // 2, 5 gives 2). Over the whole set, sums and averages count one per row holding a value, the
    // maximum one per distinct value. It is 0 when there was nothing to compute or the formula was
    // refused, but an overflowing sum still reports its count.
    uint32_t answer;
    // The expected result: its type and text; "null" for a null result, "" for untouched.
    DataType type;
    std::string text;
    // Written as {} where no failure is expected; the test compares it with the kind of a Status
    // that started out default-made.
    Platform::ErrorKind failure;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in messages instead of the
// bytes of the struct.
void PrintTo(const FormulaCase& c, std::ostream* os) { *os << c.name; }

// The money column takes the same raw integer, only typed as CURRENCY, so 101 goes in as 101
// hundredths.
Cell Int(uint32_t column, uint64_t key, int64_t v) {
    return {column, key, Value::FromInt64(v, column == kMoney ? DataType::CURRENCY : DataType::INTEGER)};
}
// This helper and the two below fix the column together with the type, so a cell cannot disagree
// with the type NumbersColumns declares.
Cell Flt(uint64_t key, float v) { return {kFloat, key, Value::FromFloat(v)}; }
Cell Txt(uint64_t key, const std::string& v) { return {kText, key, Value::FromText(v, DataType::STRING)}; }
Cell Dbl(uint64_t key, double v) { return {kReal, key, Value::FromDouble(v, DataType::DOUBLE)}; }

// Rows 1 and 2 share a value, so summing distinct values would give 7 for rows 1 to 3 instead of
// 9. Row 5 gets no cell and stands for a row without a value. These lists must stay above
// kFormulas, which copies them while the file's globals are initialized in order of definition.
const std::vector<Cell> kTwoTwoFive = {Int(kInt, 1, 2), Int(kInt, 2, 2), Int(kInt, 3, 5), Int(kInt, 4, 100)};
// One value on three rows: the sum 3 * 2^62 does not fit an int64_t, yet the average is 2^62 and
// does.
const std::vector<Cell> kBig = {Int(kInt, 1, kTwo62), Int(kInt, 2, kTwo62), Int(kInt, 3, kTwo62)};
// Added in row order, the second step already reaches 2^63, but the full sum is 7. Only the end
// result may decide about overflow.
const std::vector<Cell> kCancelling = {Int(kInt, 1, kTwo62), Int(kInt, 2, kTwo62), Int(kInt, 3, -kTwo62),
                                       Int(kInt, 4, -kTwo62), Int(kInt, 5, 7)};
// In floats 2^24 + 1 + 1 stays 2^24; in doubles it is 16777218.
const std::vector<Cell> kFloats = {Flt(1, 16777216.0f), Flt(2, 1.0f), Flt(3, 1.0f), Flt(4, 0.25f)};
const std::vector<Cell> kTexts = {Txt(1, "b"), Txt(2, "a")};
// The sum is 307 and 307 / 3 is 102 with the remainder dropped.
const std::vector<Cell> kMoneyCells = {Int(kMoney, 1, 101), Int(kMoney, 2, 102), Int(kMoney, 3, 104)};
// Each value is finite, but 2e308 lies beyond the largest double, about 1.8e308, so the sum
// becomes infinite.
const std::vector<Cell> kHuge = {Dbl(1, 1e308), Dbl(2, 1e308)};

// Three cases answer 0 without a result for different reasons: kReal exists but holds no value and
// row 5 has no value in kInt, neither of which is a failure, while column 42 does not exist and
// gives NotFound. Texts are refused for the maximum as well as for the sum. A sum of floats comes
// back as DOUBLE, but the maximum of floats keeps FLOAT, since it is one of the stored values.
const FormulaCase kFormulas[] = {
    {"SumCountsSharedValuesPerRow", kTwoTwoFive, kInt, 0, {1, 2, 3}, 2, DataType::INTEGER, "9", {}},
    {"AverageDividesAsIntegers", kTwoTwoFive, kInt, 1, {1, 2, 3}, 2, DataType::INTEGER, "3", {}},
    {"MinimumOfRows", kTwoTwoFive, kInt, 2, {3, 4}, 2, DataType::INTEGER, "5", {}},
    {"MaximumOfRows", kTwoTwoFive, kInt, 3, {1, 3}, 2, DataType::INTEGER, "5", {}},
    {"WholeSumCountsReferences", kTwoTwoFive, kInt, 0, {}, 4, DataType::INTEGER, "109", {}},
    {"WholeMaximumCountsValues", kTwoTwoFive, kInt, 3, {}, 3, DataType::INTEGER, "100", {}},
    {"SumOverflowsToNull", kBig, kInt, 0, {1, 2, 3}, 1, DataType::INTEGER, "null",
     Platform::ErrorKind::InvalidArgument},
    {"WholeSumOverflowsToNull", kBig, kInt, 0, {}, 3, DataType::INTEGER, "null",
     Platform::ErrorKind::InvalidArgument},
    {"AverageOfBigValuesFits", kBig, kInt, 1, {1, 2, 3}, 1, DataType::INTEGER, std::to_string(kTwo62), {}},
    {"PartialSumsBeyondRangeCancel", kCancelling, kInt, 0, {}, 5, DataType::INTEGER, "7", {}},
    {"FloatSumInDoubles", kFloats, kFloat, 0, {}, 4, DataType::DOUBLE, "16777218.25", {}},
    {"FloatSumOfRowsInDoubles", kFloats, kFloat, 0, {1, 2, 3}, 2, DataType::DOUBLE, "16777218", {}},
    {"FloatMaximumStaysFloat", kFloats, kFloat, 3, {2, 4}, 2, DataType::FLOAT, "1", {}},
    {"TextSumRefused", kTexts, kText, 0, {1, 2}, 0, DataType::UNKNOWN, "", Platform::ErrorKind::InvalidArgument},
    {"TextMaximumRefused", kTexts, kText, 3, {}, 0, DataType::UNKNOWN, "", Platform::ErrorKind::InvalidArgument},
    {"CurrencyAverageInHundredths", kMoneyCells, kMoney, 1, {}, 3, DataType::CURRENCY, "102", {}},
    {"DoubleSumGrownInfiniteIsNull", kHuge, kReal, 0, {}, 2, DataType::DOUBLE, "null",
     Platform::ErrorKind::InvalidArgument},
    {"EmptyColumnTakesNothing", kTwoTwoFive, kReal, 0, {}, 0, DataType::UNKNOWN, "", {}},
    {"RowsWithoutValuesTakeNothing", kTwoTwoFive, kInt, 3, {5}, 0, DataType::UNKNOWN, "", {}},
    {"UnknownColumn", kTwoTwoFive, 42, 0, {}, 0, DataType::UNKNOWN, "", Platform::ErrorKind::NotFound},
};

std::vector<ColumnRecord> NumbersColumns() {
    return {Column(kInt, DataType::INTEGER, "Int"), Column(kFloat, DataType::FLOAT, "Float"),
            Column(kText, DataType::STRING, "Text"), Column(kMoney, DataType::CURRENCY, "Money"),
            Column(kReal, DataType::DOUBLE, "Real")};
}

class NumbersTableTest : public StoredPodTest {
protected:
    // A set over every row of a new table holding the cells (an empty set: the whole table).
    void MakeTable(const std::vector<Cell>& cells) {
        // The cast gives null both when no table was created and when the object is of another
        // type, so the check below covers both.
        table = std::dynamic_pointer_cast<Database::DBTable>(
            pod->CreateDBTable("Numbers", NumbersColumns(), Database::TableSizeClasses::Small, nullptr));
        ASSERT_TRUE(table);
        // Every case gets the same five rows, whether or not its cells reach them all; the case
        // about rows without values depends on key 5 existing.
        for (uint64_t k = 1; k <= 5; ++k) ASSERT_TRUE(table->AddKey(k));
        for (const Cell& c : cells) {
            // A copy, because the cell belongs to the constant case and the row key has to be
            // written into the value before it is added.
            Value v = c.value;
            // AddValue is given no separate key: the row travels in the value's own key list,
            // replaced here by this single key.
            v.MutableKeys() = {c.key};
            ASSERT_TRUE(table->FindColumn(c.column)->AddValue(&v, false, true));
        }
        whole = std::make_unique<DBResultSet>(std::vector<uint32_t>{}, table);
        // Columns are shown even when the case has no cells for them, so an empty column is told
        // apart from an unknown one.
        for (uint32_t c = kInt; c <= kReal; ++c) ASSERT_TRUE(whole->AddTableColumn(static_cast<int>(c)));
    }
    std::shared_ptr<Database::DBTable> table;
    // Declared after the table, so it is destroyed first.
    std::unique_ptr<DBResultSet> whole;
};

class FormulaTest : public NumbersTableTest, public ::testing::WithParamInterface<FormulaCase> {};

// Turns a result into the text the cases list. The type is tested before null, so an output that
// was never written gives an empty text, while a computed null, which does carry a type, gives
// "null".
std::string Shown(const Value& v) {
    if (v.Type() == DataType::UNKNOWN) return "";
    if (v.IsNull()) return "null";
    // The raw count of hundredths, without any currency formatting: an average of 102 is compared
    // as "102".
    if (v.Type() == DataType::CURRENCY) return std::to_string(static_cast<int64_t>(v.PayloadBits()));
    if (v.Type() == DataType::DOUBLE || v.Type() == DataType::FLOAT) {
        char text[64];
        // Seventeen significant digits tell any two doubles apart, so 16777218.25 cannot pass for
        // a neighbouring value; whole numbers still print short, as "1".
        std::snprintf(text, sizeof text, "%.17g", v.ToDouble());
        return text;
    }
    return v.ToText(nullptr);
}

// Checks the count, the kind of failure, the type and the text together, because none of them
// settles a case alone. WholeSumOverflowsToNull, for instance, answers 3, reports InvalidArgument
// and still hands out a null typed INTEGER.
TEST_P(FormulaTest, ComputesOverTheRows) {
    const FormulaCase& c = GetParam();
    MakeTable(c.cells);
    std::unique_ptr<DBResultSet> restricted = whole->CreateFromKeys(c.rows, false);
    // Falls back to the whole set when no restricted one came back. The unique_ptr keeps
    // ownership, so this pointer is good to the end of the test.
    DBResultSet* set = restricted ? restricted.get() : whole.get();
    Value out;
    Platform::Status failure;
    EXPECT_EQ(set->ComputeFormula(static_cast<int>(c.column), c.formula, &out, &failure), c.answer);
    EXPECT_EQ(failure.Kind(), c.failure) << failure.Message();
    EXPECT_EQ(out.Type(), c.type);
    EXPECT_EQ(Shown(out), c.text);
    if (c.rows.empty()) {
        // A set holding every row of its table covers the whole column as well.
        std::unique_ptr<DBResultSet> every = whole->CreateFromKeys({1, 2, 3, 4, 5}, false);
        Value again;
        // Listing all five keys must count like the whole set: for kTwoTwoFive the sum answers 4,
        // one for each row with a value, not the 2 or 3 distinct values a partial set would
        // report. The call also leaves out the status argument.
        EXPECT_EQ(every->ComputeFormula(static_cast<int>(c.column), c.formula, &again), c.answer);
        EXPECT_EQ(Shown(again), c.text);
    }
}

// GoogleTest takes only letters, digits and underscores in a case name and wants each name once,
// so the names go through CaseName.
INSTANTIATE_TEST_SUITE_P(Cases, FormulaTest, ::testing::ValuesIn(kFormulas),
                         [](const auto& info) { return CaseName(info.param.name); });

// ---- transformations

// A conversion in place changes the whole column or nothing: a text that does not read as
// the new type has no home in it, so the column stays as it was and the caller learns why.
// A conversion that succeeds leaves the type in the column, the schema and the table's list.
struct ConvertCase {
    const char* name;
    std::vector<Cell> cells;
    // Handed to TransformColumn as its third argument: true converts the column of the table,
    // false goes by the rows of the set. All cells lie in rows 1 to 3, so both ways meet the same
    // values and must end alike.
    bool wholeTableColumn;
    uint32_t changed;
    Platform::ErrorKind failure;
    DataType typeAfter;
    // The text of row 2 afterwards, the row that holds "x" in the refused cases.
    std::string secondCell;
};

void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }

// In the refused cases "12" and "7" would read as integers, but "x" would not, so those two have
// to stay texts as well and the count is 0. With "30" in its place all three values change.
const ConvertCase kConverts[] = {
    {"TableColumnWithATextRefused", {Txt(1, "12"), Txt(2, "x"), Txt(3, "7")}, true, 0,
     Platform::ErrorKind::InvalidArgument, DataType::STRING, "x"},
    {"SetRowsWithATextRefused", {Txt(1, "12"), Txt(2, "x"), Txt(3, "7")}, false, 0,
     Platform::ErrorKind::InvalidArgument, DataType::STRING, "x"},
    {"TableColumnOfNumberTexts", {Txt(1, "12"), Txt(2, "30"), Txt(3, "7")}, true, 3, Platform::ErrorKind::None,
     DataType::INTEGER, "30"},
    {"SetRowsOfNumberTexts", {Txt(1, "12"), Txt(2, "30"), Txt(3, "7")}, false, 3, Platform::ErrorKind::None,
     DataType::INTEGER, "30"},
};

class ConvertTest : public NumbersTableTest, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(ConvertTest, ConvertsAllOrSaysWhyNot) {
    const ConvertCase& c = GetParam();
    MakeTable(c.cells);
    std::unique_ptr<DBResultSet> set = whole->CreateFromKeys({1, 2, 3}, false);
    ASSERT_TRUE(set);
    TransformationSpec spec;
    spec.code = static_cast<uint32_t>(Transformation::Convert);
    spec.sourceColumns[0] = kText;
    spec.intoNewColumn = 0;  // in place: the record starts out asking for a new column
    // The spec stores the type as a bare byte, hence the cast here and the casts back when records
    // are compared.
    spec.targetType = static_cast<uint8_t>(DataType::INTEGER);
    // Starts with a failure already in it, so the successful cases pass only if TransformColumn
    // resets the status instead of leaving it alone.
    Platform::Status failure = Platform::Status::Busy("stale");
    EXPECT_EQ(set->TransformColumn(kText, &spec, c.wholeTableColumn, &failure), c.changed);
    EXPECT_EQ(failure.Kind(), c.failure) << failure.Message();
    if (!failure.IsOk()) {
        // The message has to name the column as the user knows it, by its name and not its number.
        EXPECT_NE(failure.Message().find("Text"), std::string::npos) << failure.Message();
    }
    // The type is kept in several places, and each is read by itself from here on: the table's
    // column, the record shown by the set, the schema, the column list of the table object, and at
    // last the value. One that lagged behind would leave the table contradicting itself.
    EXPECT_EQ(table->GetColumnType(kText), c.typeAfter);
    EXPECT_EQ(static_cast<DataType>(set->GetColumnRecord(kText).dataType), c.typeAfter);
    ColumnRecord stored;
    ASSERT_TRUE(table->GetSchemaRecord(kText, &stored));
    EXPECT_EQ(static_cast<DataType>(stored.dataType), c.typeAfter);
    ASSERT_TRUE(table->TableObject());
    for (const ColumnRecord& listed : table->TableObject()->Columns()) {
        if (listed.number == kText) {
            EXPECT_EQ(static_cast<DataType>(listed.dataType), c.typeAfter);
        }
    }
    // Reads the value back from the table, so a changed type word over unconverted data would be
    // noticed.
    std::unique_ptr<Value> second = table->GetRowValue(kText, 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Type(), c.typeAfter);
    EXPECT_EQ(second->ToText(nullptr), c.secondCell);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertTest, ::testing::ValuesIn(kConverts),
                         [](const auto& info) { return CaseName(info.param.name); });

class TransformThroughSetTest : public SalesTableTest {
protected:
    // Builds a request with one source column; intoNewColumn 0 changes the column in place. At
    // most kResultNameBytes - 1 bytes of the name are copied, so a name of full length relies on
    // the last byte of a fresh spec being zero.
    TransformationSpec Spec(Transformation code, uint32_t column, uint8_t intoNewColumn, const char* name = "") {
        TransformationSpec spec;
        spec.code = static_cast<uint32_t>(code);
        spec.count = 1;
        spec.sourceColumns[0] = column;
        spec.intoNewColumn = intoNewColumn;
        std::strncpy(spec.resultNames[0], name, TransformationSpec::kResultNameBytes - 1);
        return spec;
    }
    // The set is made from root by plain pointer and marks it as changed, so root has to outlive
    // it. A second call replaces root, and a set from the first call must not be used after that.
    std::unique_ptr<DBResultSet> Rows(const std::vector<uint64_t>& keys) {
        root = ColumnsSet();
        auto set = std::make_unique<DBResultSet>(root.get(), &keys, false);
        set->SetPod(pod.get());
        return set;
    }
    // Reads the table directly, past the set, and gives an empty text for a row without a value.
    // Within this class the name hides the Cell struct above.
    std::string Cell(uint32_t column, uint64_t key) {
        std::unique_ptr<Value> v = table->GetRowValue(column, key);
        return v ? v->ToText(nullptr) : std::string();
    }
    // A fixture member, so it is still alive when the sets local to a test are destroyed.
    std::unique_ptr<DBResultSet> root;
};

// Rows 6 and 12 share "North" and row 1 has "Central", so three rows make two changed values. Row
// 7 holds "Central" too but lies outside the set: the shared value has to be split between rows 1
// and 7, not changed where it stands.
TEST_F(TransformThroughSetTest, ChangesOnlyTheRowsOfTheSetAndSortsThem) {
    std::unique_ptr<DBResultSet> set = Rows({12, 6, 1});
    TransformationSpec spec = Spec(Transformation::Prefix, kRegion, 0);
    spec.SetParameter(0, "x-");
    EXPECT_EQ(set->TransformColumn(kRegion, &spec, false), 2u) << "two distinct values";
    EXPECT_EQ(set->RowKeys(), (std::vector<uint64_t>{1, 6, 12}));
    EXPECT_EQ(Cell(kRegion, 1), "x-Central");
    EXPECT_EQ(Cell(kRegion, 6), "x-North");
    EXPECT_EQ(Cell(kRegion, 12), "x-North");
    EXPECT_EQ(Cell(kRegion, 7), "Central") << "a row outside the set keeps its value";
    EXPECT_TRUE(set->Changed());
    EXPECT_TRUE(root->Changed()) << "the parent is marked too";
    // The spec goes in by pointer; its source list must come back as the caller filled it.
    EXPECT_EQ(spec.count, 1);
    EXPECT_EQ(spec.sourceColumns[0], kRegion);
}

struct NewColumnCase {
    const char* name;
    Transformation code;
    // The number of characters before the cut: 3 turns "Central" into "Cen" and "tral".
    uint16_t position;
    uint8_t parts;
    uint8_t intoNewColumn;
    // Goes into the spec's resultSetFlag; set, the new column also becomes a column of the table.
    uint8_t addToTable;
    std::vector<std::string> names;
    std::vector<std::string> columnsAfter;  // the set's column names, in order
    // Matched against the last columns of the set, as new columns are appended. Left empty, no
    // cell is checked.
    std::vector<std::string> firstRowAfter;  // row 1's texts in the new columns
    // The default covers the accepted cases; the refused one overrides it with 0.
    uint32_t changed = 3;
};

void PrintTo(const NewColumnCase& c, std::ostream* os) { *os << c.name; }

// Splitting with intoNewColumn 0 takes Region out of the set and appends the parts at the end.
// "region" is refused because names are compared without regard to case.
const NewColumnCase kNewColumns[] = {
    {"NewColumnKeepsTheSource", Transformation::Prefix, 0, 1, 1, 0, {"Loud"},
     {"Id", "Region", "Price", "Tags", "When", "Qty", "Loud"}, {"x-Central"}},
    {"SplitReplacesTheSource", Transformation::SplitAtPosition, 3, 2, 0, 0, {"Head", "Tail"},
     {"Id", "Price", "Tags", "When", "Qty", "Head", "Tail"}, {"Cen", "tral"}},
    {"NameTakenIsRefused", Transformation::Prefix, 0, 1, 1, 0, {"region"},
     {"Id", "Region", "Price", "Tags", "When", "Qty"}, {}, 0},
    {"AddedToTheTable", Transformation::Prefix, 0, 1, 1, 1, {"Loud"},
     {"Id", "Region", "Price", "Tags", "When", "Qty", "Loud"}, {"x-Central"}},
};

class NewColumnTest : public TransformThroughSetTest, public ::testing::WithParamInterface<NewColumnCase> {};

TEST_P(NewColumnTest, NewColumnsJoinTheSet) {
    const NewColumnCase& c = GetParam();
    std::unique_ptr<DBResultSet> set = Rows({3, 1, 2});
    TransformationSpec spec = Spec(c.code, kRegion, c.intoNewColumn);
    spec.position = c.position;
    spec.splitCount = c.parts;
    spec.resultSetFlag = c.addToTable;
    spec.SetParameter(0, "x-");
    // One name per result slot: a split into two parts reads slots 0 and 1.
    for (size_t i = 0; i < c.names.size(); ++i)
        std::strncpy(spec.resultNames[i], c.names[i].c_str(), TransformationSpec::kResultNameBytes - 1);
    EXPECT_EQ(set->TransformColumn(kRegion, &spec, false), c.changed);
    std::vector<std::string> names;
    for (uint16_t i = 0; i < set->ColumnCount(); ++i) names.push_back(set->GetColumnRecordAt(i).Name());
    EXPECT_EQ(names, c.columnsAfter);
    for (size_t i = 0; i < c.firstRowAfter.size(); ++i) {
        // Counts back from the end: with 7 columns and 2 expected texts, positions 5 and 6 are
        // read, Head and Tail. Row position 0 is key 1 here although the set was made as 3, 1, 2,
        // because a successful transformation sorts the rows.
        const int number = set->GetColumnNumber(static_cast<uint16_t>(c.columnsAfter.size() - c.firstRowAfter.size() + i));
        std::unique_ptr<Value> v = set->GetValueAt(number, 0);
        ASSERT_TRUE(v) << i;
        EXPECT_EQ(v->ToText(nullptr), c.firstRowAfter[i]);
    }
    // Holds for the split as well, which drops Region from the set only.
    EXPECT_EQ(Cell(kRegion, 1), "Central") << "the table's column stays";
    // Column 7 exists in the table only when addToTable was set; otherwise "Loud" lives in the set
    // alone and the table answers with an empty name.
    EXPECT_EQ(table->GetColumnName(7), c.addToTable ? "Loud" : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, NewColumnTest, ::testing::ValuesIn(kNewColumns),
                         [](const auto& info) { return CaseName(info.param.name); });

// A transformation whose new columns cannot all join changes nothing: the set keeps its
// columns and row order, the table its columns, the pod no object of the refused result,
// and the caller learns which name was refused.
struct SetRefusedCase {
    const char* name;
    Transformation code;
    uint8_t parts;
    uint8_t intoNewColumn;
    uint8_t addToTable;
    std::vector<const char*> names;
    bool tableShowsMore;  // the set leaves the table's Qty column out
    // The name in the spelling of the request, not that of the column it collides with: "price",
    // though the set shows "Price".
    const char* refused;
};

void PrintTo(const SetRefusedCase& c, std::ostream* os) { *os << c.name; }

// Each case collides with something else: a column of the set, another part of the same split, the
// source that stays beside its new column, and a column only the table has. The last one matters
// only because addToTable is set. Where "Head" is free it still must not be added.
const SetRefusedCase kSetRefused[] = {
    {"SplitPartNamedLikeAColumn", Transformation::SplitAtPosition, 2, 0, 0, {"Head", "price"}, false, "price"},
    {"SplitPartsSharingANameInOtherCase", Transformation::SplitAtPosition, 3, 0, 0, {"Part", "Tail", "PART"}, false,
     "PART"},
    {"NewColumnNamedLikeItsSource", Transformation::Prefix, 1, 1, 0, {"REGION"}, false, "REGION"},
    {"AddedToTheTableUnderAColumnTheSetLeavesOut", Transformation::SplitAtPosition, 2, 0, 1, {"Head", "qty"}, true,
     "qty"},
};

class SetRefusedTest : public TransformThroughSetTest, public ::testing::WithParamInterface<SetRefusedCase> {};

TEST_P(SetRefusedTest, ChangesNothingAndSaysWhichName) {
    const SetRefusedCase& c = GetParam();
    std::unique_ptr<DBResultSet> set = Rows({3, 1, 2});
    // Done before the snapshots below, so the missing Qty belongs to the expected state.
    if (c.tableShowsMore) set->RemoveColumn(kQty);
    TransformationSpec spec = Spec(c.code, kRegion, c.intoNewColumn);
    spec.position = 3;
    spec.splitCount = c.parts;
    spec.resultSetFlag = c.addToTable;
    spec.SetParameter(0, "x-");
    for (size_t i = 0; i < c.names.size(); ++i) std::strcpy(spec.resultNames[i], c.names[i]);
    // Captures the set by reference, so each call lists the columns as they are at that moment,
    // before and after the attempt.
    auto columnNames = [&set] {
        std::vector<std::string> names;
        for (uint16_t i = 0; i < set->ColumnCount(); ++i) names.push_back(set->GetColumnRecordAt(i).Name());
        return names;
    };
    const std::vector<std::string> before = columnNames();
    const std::vector<uint32_t> tableBefore = table->ColumnOrder();
    // Taken after the set is ready, so only objects left behind by the transformation can change
    // the count.
    const uint64_t objects = pod->GetVorletCount(5);

    Platform::Status failure;
    EXPECT_EQ(set->TransformColumn(kRegion, &spec, false, &failure), 0u);
    ASSERT_FALSE(failure.IsOk());
    // Searched with its quotation marks, so a longer name that merely contains it does not count.
    EXPECT_NE(failure.Message().find(std::string("\"") + c.refused + "\""), std::string::npos) << failure.Message();
    EXPECT_EQ(columnNames(), before) << "the sources stay in the set";
    // The keys were given unsorted; a sort done before the refusal would show here.
    EXPECT_EQ(set->RowKeys(), (std::vector<uint64_t>{3, 1, 2}));
    // Where Qty was left out, this also requires that removing a column from the set does not mark
    // it as changed.
    EXPECT_FALSE(set->Changed());
    EXPECT_EQ(table->ColumnOrder(), tableBefore);
    EXPECT_EQ(Cell(kRegion, 1), "Central");
    EXPECT_EQ(pod->GetVorletCount(5), objects) << "no object of a refused result stays";
}

INSTANTIATE_TEST_SUITE_P(Cases, SetRefusedTest, ::testing::ValuesIn(kSetRefused),
                         [](const auto& info) { return CaseName(info.param.name); });

// An empty key list passed this way means no rows, unlike the empty list in MakeTable, which
// stands for the whole table. Row 1 keeping "Central" shows that the two are not confused.
TEST_F(TransformThroughSetTest, EmptySetChangesNothing) {
    std::unique_ptr<DBResultSet> set = Rows({});
    TransformationSpec spec = Spec(Transformation::Uppercase, kRegion, 0);
    EXPECT_EQ(set->TransformColumn(kRegion, &spec, false), 0u);
    EXPECT_EQ(Cell(kRegion, 1), "Central");
    EXPECT_FALSE(set->Changed());
}

TEST_F(TransformThroughSetTest, UnknownColumnChangesNothing) {
    std::unique_ptr<DBResultSet> set = Rows({1, 2});
    TransformationSpec spec = Spec(Transformation::Uppercase, 42, 0);
    Platform::Status failure;
    EXPECT_EQ(set->TransformColumn(42, &spec, false, &failure), 0u);
    EXPECT_EQ(failure.Kind(), Platform::ErrorKind::NotFound);
    EXPECT_FALSE(set->Changed());
}

// Fills further fields of the stored record first, then converts, and expects them back. A
// conversion that wrote a fresh record instead of changing the type in the stored one would lose
// the default value, formula, source and position.
TEST_F(TransformThroughSetTest, ConversionChangesOnlyTheIdWordOfTheRecords) {
    // The schema's record carries more than the id word and name.
    ColumnRecord stored;
    // Reads the record before editing it, so the fields not set here go back as they were.
    ASSERT_TRUE(table->GetSchemaRecord(kQty, &stored));
    std::strcpy(stored.defaultValue, "4");
    std::strcpy(stored.formula, "[Id] * 2");
    stored.valuesSourceId = 77;
    stored.position = 6;
    ASSERT_TRUE(table->UpdateColumn(kQty, stored));

    std::vector<uint64_t> all;
    for (uint64_t k = 1; k <= kRows; ++k) all.push_back(k);
    std::unique_ptr<DBResultSet> set = Rows(all);
    TransformationSpec spec = Spec(Transformation::Convert, kQty, 0);
    spec.targetType = static_cast<uint8_t>(DataType::DOUBLE);
    // Only asks for some change, as the number of distinct quantities is up to the fixture's data.
    EXPECT_GT(set->TransformColumn(kQty, &spec, true), 0u);

    const ColumnRecord shown = set->GetColumnRecord(kQty);
    EXPECT_EQ(static_cast<DataType>(shown.dataType), DataType::DOUBLE);
    EXPECT_EQ(shown.number, kQty);
    EXPECT_EQ(shown.Name(), "Qty");
    EXPECT_EQ(table->GetColumnType(kQty), DataType::DOUBLE);
    ColumnRecord after;
    ASSERT_TRUE(table->GetSchemaRecord(kQty, &after));
    EXPECT_EQ(static_cast<DataType>(after.dataType), DataType::DOUBLE);
    EXPECT_STREQ(after.defaultValue, "4");
    EXPECT_STREQ(after.formula, "[Id] * 2");
    EXPECT_EQ(after.valuesSourceId, 77u);
    EXPECT_EQ(after.position, 6);
    EXPECT_EQ(after.Name(), "Qty");
}

}  // namespace

}  // namespace
}  // namespace DBResultSetFormulaTestFile
