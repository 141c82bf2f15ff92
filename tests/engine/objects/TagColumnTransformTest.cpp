// Transformations of a tag column stored in a FILE pod: every code family into a new column
// and in place, the refusals that must leave the pod as it was, and large runs on workers.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PodTestSupport.h"
#include "TagColumnSupport.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/MemoryTable.h"
#include "engine/objects/PodTable.h"
#include "engine/values/Transformation.h"
#include "engine/values/TransformationSpec.h"

namespace TagColumnTransformTestFile {
namespace {

using namespace Vorlet;

namespace {

using Rows = std::map<uint64_t, std::string>;

// Default number for the columns MakeColumn builds. MemberTable reports the same number in its
// column order, and the tests compare it with Number() after a transformation, since the number
// must survive even when the type changes.
constexpr uint32_t kColumnNumber = 41;

// Fills in only the code. The other fields keep the defaults of TransformationSpec, so each test
// sets just the ones its case depends on.
TransformationSpec SpecFor(Transformation code) {
    TransformationSpec spec;
    spec.code = static_cast<uint32_t>(code);
    return spec;
}

// Taken before and after a transformation to find objects left behind or lost. A new column adds
// two, its links and its values; an in-place change makes two and deletes two, so the count stays
// the same, as it does after a refusal.
uint64_t AllObjects(Pod& pod) { return pod.GetVorletCount(5); }

// Key -> text of every key the column links.
Rows Read(TagColumn& column) {
    // GetValues returns stored values, each carrying the keys linked to it, so the loop turns
    // value-to-keys into key-to-text. A key linked to two values would show only the one read
    // last.
    Rows out;
    std::vector<std::unique_ptr<Value>> values;
    column.GetValues(&values, true, nullptr, nullptr);
    for (const std::unique_ptr<Value>& v : values)
        for (uint64_t key : v->Keys()) out[key] = v->ToText(nullptr);
    return out;
}

// A table as the pod sees it, holding one column's objects as members; only the table
// object is used by the transformation.
class MemberTable : public PodTable {
public:
    // Creates the set object whose member list the transformation has to update. The handle is
    // empty if the downcast fails, which is why the test asserts TableObject() before using it.
    explicit MemberTable(Pod& pod) {
        VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::Set;
        spec.subtype = SetSubtypes::DBTable;
        spec.name = "people";
        object_ = DowncastHandle<DBTableVorlet>(pod.CreateVorlet(spec));
    }
    // The handle may be empty when creation failed, so it is checked before the flush.
    ~MemberTable() override {
        if (object_) object_->FlushBlocks(false, false);
    }
    // From here on the overrides are fixed answers that satisfy the PodTable interface.
    // CreateTable refuses and GetRowValue returns null, so a test must not expect rows from this
    // table.
    uint32_t Flush(bool) override { return 0; }
    // The table keeps ownership. The pointer is valid only as long as this MemberTable lives.
    DBTableVorlet* TableObject() const override { return object_.get(); }
    uint16_t ColumnCount() const override { return 1; }
    std::vector<uint32_t> ColumnOrder() const override { return {kColumnNumber}; }
    bool CreateTable(const std::vector<ColumnRecord>&, const std::string&, int) override { return false; }
    bool LoadColumns(const std::vector<uint32_t>&) override { return true; }
    void GetRowKeys(std::vector<uint64_t>&) override {}
    std::unique_ptr<Value> GetRowValue(uint32_t, uint64_t) override { return nullptr; }

private:
    std::unique_ptr<DBTableVorlet> object_;
};

// File storage is fixed here because one test closes the pod and opens it again from its
// directory, so the results have to be on disk.
class TransformTest : public OpenPodTest<PodStorageKinds::File> {
protected:
    // A column of pod owning two new stored objects, holding the rows.
    std::unique_ptr<TagColumn> MakeColumn(const Rows& rows, uint32_t number = kColumnNumber,
                                          DataType type = DataType::STRING) {
        // The links and values objects share one spec, and with it one tag id built from type and
        // number. Only the subtype is changed between the two CreateVorlet calls.
        VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::Tag;
        spec.tagId = ColumnIdOf(type, number);
        spec.subtype = TagSubtypes::DBColumnLinks;
        auto links = DowncastHandle<LinksVorlet>(pod->CreateVorlet(spec));
        spec.subtype = TagSubtypes::DBColumnValues;
        auto values = DowncastHandle<ValuesVorlet>(pod->CreateVorlet(spec));
        EXPECT_TRUE(links && values);
        // Moving the handles in makes the column the owner of both objects, which an in-place
        // transformation requires. A column built from plain pointers only borrows them and is
        // refused.
        auto column = std::make_unique<TagColumn>(std::move(links), std::move(values));
        // Every row is added as its own value with a single key. Rows with equal text end up
        // sharing one stored value, which is the situation the selection cases depend on.
        for (const auto& r : rows) {
            Value v = KeyedText(r.second, {r.first});
            EXPECT_TRUE(column->AddValue(&v, false, true)) << r.second;
        }
        column->FlushObjects(false);
        return column;
    }
};

// ---- single-column codes: into a new column and in place

struct ColumnCase {
    const char* name;
    Transformation code;
    std::string a, b;        // parameters 0 and 1
    // Used by Remove here. In RemoveNew, parameter 0 is the zero-based start "4" and position is
    // the length 3: the characters " F." are taken out of "John F. Smith", leaving "John Smith".
    uint16_t position;
    // With filterOn set, only values that meet the comparison are transformed; filterNegate turns
    // that round. On kABC with Equals "a", the plain filter changes row 1, while the negated one
    // changes "c" and leaves "a" alone.
    uint8_t filterOn, filterNegate;
    CompareOp filterOp;
    std::string filterText;
    // Decides what happens to rows the filter or the selection leaves out: 0 keeps their old text,
    // 1 leaves them out of the result, 2 gives them the fallback text. For kABC filtered on "a",
    // rows 2 and 3 become "B" and "c", disappear, or both become "x".
    uint32_t otherRows;
    std::string fallback;
    uint8_t intoNew;
    std::vector<uint64_t> selection;  // empty: all rows
    Rows before, after;               // after: the new column, or this one in place
    // Expected increase of the caller's counter, not its final value. UppercaseNew expects 2 for
    // three rows because "B" is already in upper case.
    int changed;
};

// The middle row is already in upper case, so an Uppercase case can tell a value that was changed
// from one that was merely carried over.
const Rows kABC{{1, "a"}, {2, "B"}, {3, "c"}};

// Each entry is one run of the test below. Entries with intoNew 1 describe the new column in their
// after rows; those with 0 describe the original column once it has been rewritten.
const ColumnCase kColumnCases[] = {
    {"UppercaseNew", Transformation::Uppercase, "", "", 0, 0, 0, CompareOp::Equals, "", 0, "", 1, {}, kABC,
     {{1, "A"}, {2, "B"}, {3, "C"}}, 2},
    {"FilterOldValue", Transformation::Uppercase, "", "", 0, 1, 0, CompareOp::Equals, "a", 0, "", 1, {}, kABC,
     {{1, "A"}, {2, "B"}, {3, "c"}}, 1},
    {"FilterNothing", Transformation::Uppercase, "", "", 0, 1, 0, CompareOp::Equals, "a", 1, "", 1, {}, kABC,
     {{1, "A"}}, 1},
    {"FilterFallback", Transformation::Uppercase, "", "", 0, 1, 0, CompareOp::Equals, "a", 2, "x", 1, {}, kABC,
     {{1, "A"}, {2, "x"}, {3, "x"}}, 3},
    {"FilterNegated", Transformation::Uppercase, "", "", 0, 1, 1, CompareOp::Equals, "a", 0, "", 1, {}, kABC,
     {{1, "a"}, {2, "B"}, {3, "C"}}, 1},
    {"ReplaceConstant", Transformation::ReplaceConstant, "", "Z", 0, 0, 0, CompareOp::Equals, "", 0, "", 1, {},
     kABC, {{1, "Z"}, {2, "Z"}, {3, "Z"}}, 3},
    {"ConvertNew", Transformation::Convert, "", "", 0, 0, 0, CompareOp::Equals, "", 0, "", 1, {},
     {{1, "12"}, {2, "7"}}, {{1, "12"}, {2, "7"}}, 2},
    // A new column leaves out the text that does not convert; the old one keeps it.
    {"ConvertNewLeavesOutText", Transformation::Convert, "", "", 0, 0, 0, CompareOp::Equals, "", 0, "", 1, {},
     {{1, "12"}, {2, "x"}}, {{1, "12"}}, 1},
    {"PrefixRows", Transformation::Prefix, "$", "", 0, 0, 0, CompareOp::Equals, "", 1, "", 1, {2, 3},
     {{1, "1"}, {2, "2"}, {3, "3"}}, {{2, "$2"}, {3, "$3"}}, 2},
    {"RemoveNew", Transformation::Remove, "4", "", 3, 0, 0, CompareOp::Equals, "", 0, "", 1, {},
     {{1, "John F. Smith"}}, {{1, "John Smith"}}, 1},
    {"TrimInPlace", Transformation::Trim, "", "", 0, 0, 0, CompareOp::Equals, "", 0, "", 0, {},
     {{1, " a "}, {2, "b"}}, {{1, "a"}, {2, "b"}}, 2},
    // The selection decides, not the shared value: row 2 keeps its "a".
    // (The store matches texts without regard to case, so the changed text must differ by more.)
    {"SelectedRowInPlace", Transformation::Prefix, "$", "", 0, 0, 0, CompareOp::Equals, "", 0, "", 0, {1},
     {{1, "a"}, {2, "a"}, {3, "b"}}, {{1, "$a"}, {2, "a"}, {3, "b"}}, 1},
    {"SelectedRowNew", Transformation::Wrap, "(", ")", 0, 0, 0, CompareOp::Equals, "", 0, "", 1, {2},
     {{1, "a"}, {2, "a"}, {3, "a"}}, {{1, "a"}, {2, "(a)"}, {3, "a"}}, 1},
    {"SelectedFallback", Transformation::Lowercase, "", "", 0, 0, 0, CompareOp::Equals, "", 2, "-", 0, {1},
     {{1, "Q"}, {2, "Q"}}, {{1, "q"}, {2, "-"}}, 2},
};

class ColumnCodes : public TransformTest, public ::testing::WithParamInterface<ColumnCase> {};

// Runs one case through Transform, then checks the object ids and counts for the chosen mode, and
// finally the rows and properties that both modes must deliver.
TEST_P(ColumnCodes, WriteTheirRowsAndKeepTheRest) {
    const ColumnCase& c = GetParam();
    std::unique_ptr<TagColumn> column = MakeColumn(c.before);
    // Format and name are set on the source so that the end of the test can see them on the
    // target. They have to be carried over in both modes, as the target is backed by fresh
    // objects.
    column->SetDateTimeFormat("yyyy-MM-dd");
    column->SetName("city");
    // Both ids are noted before the call, because an in-place run replaces the objects and the
    // column then no longer knows the old ones.
    const VorletID oldLinks = column->Links()->Id(), oldValues = column->Values()->Id();
    const uint64_t objects = AllObjects(*pod);

    TransformationSpec spec = SpecFor(c.code);
    spec.SetParameter(0, c.a);
    spec.SetParameter(1, c.b);
    spec.position = c.position;
    spec.filterOn = c.filterOn;
    spec.filterNegate = c.filterNegate;
    spec.filterOperator = static_cast<uint8_t>(c.filterOp);
    // The text fields are fixed arrays, so snprintf bounds the copy and ends it with a null; a
    // longer text would be cut.
    snprintf(spec.filterText, sizeof spec.filterText, "%s", c.filterText.c_str());
    spec.otherRows = c.otherRows;
    snprintf(spec.fallbackText, sizeof spec.fallbackText, "%s", c.fallback.c_str());
    spec.intoNewColumn = c.intoNew;
    // Set for every case although only Convert asks for a type. The other cases expect texts such
    // as "A", so they also show that their codes do not convert.
    spec.targetType = static_cast<uint8_t>(DataType::INTEGER);
    // Transform takes a pointer to a modifiable vector, so the const parameter is copied first. An
    // empty vector selects every row, just as a null pointer does in later tests.
    std::vector<uint64_t> rows = c.selection;
    // Starts above zero to show that Transform adds to the counter and does not overwrite it.
    int changed = 5;
    Platform::Status failure;
    std::vector<std::unique_ptr<TagColumn>> made = column->Transform(pod.get(), &rows, &spec, &changed, nullptr,
                                                                     &failure);
    ASSERT_TRUE(failure.IsOk()) << failure.Message();
    EXPECT_EQ(changed, 5 + c.changed);

    TagColumn* target = column.get();
    if (c.intoNew) {
        // Asserted and not just expected, because made[0] is read on the next line.
        ASSERT_EQ(made.size(), 1u);
        target = made[0].get();
        // Writing into a new column must leave the source alone, both its rows and its links
        // object.
        EXPECT_EQ(Read(*column), c.before);
        EXPECT_EQ(column->Links()->Id(), oldLinks);
        EXPECT_EQ(AllObjects(*pod), objects + 2);
        EXPECT_EQ(target->Number(), kColumnNumber);
    } else {
        EXPECT_TRUE(made.empty());
        // In place does not mean the same objects: the column switches to a new pair and the old
        // pair is removed from the pod. Both halves are checked, since a forgotten deletion would
        // show only in the pod and in the count.
        EXPECT_NE(column->Links()->Id(), oldLinks);
        EXPECT_NE(column->Values()->Id(), oldValues);
        EXPECT_FALSE(pod->HasVorlet(oldLinks));
        EXPECT_FALSE(pod->HasVorlet(oldValues));
        EXPECT_EQ(AllObjects(*pod), objects);
    }
    EXPECT_EQ(Read(*target), c.after);
    EXPECT_EQ(target->DateTimeFormat(), "yyyy-MM-dd");
    EXPECT_EQ(target->Name(), "city");
    std::string report;
    // Comparing rows does not reveal everything about the stored links and values, so the support
    // check looks at the column as well; its report is printed if it fails.
    EXPECT_TRUE(ColumnChecks(*target, &report)) << report;
}

// The case name becomes part of the test name. GoogleTest accepts only letters and digits there
// and needs the names to be unique, so new cases must keep to that.
INSTANTIATE_TEST_SUITE_P(Codes, ColumnCodes, ::testing::ValuesIn(kColumnCases),
                         [](const ::testing::TestParamInfo<ColumnCase>& info) { return info.param.name; });

// ---- splits and Combine: several result columns

struct SplitCase {
    const char* name;
    Transformation code;
    std::string separator;
    uint16_t position;
    // Number of result columns, and therefore also the number of maps in after.
    uint8_t parts;
    Rows before;
    // One map per result column, in the order of the parts. A row missing from a map means that it
    // had no such part: "x" has no separator, so row 2 is found in the first column only.
    std::vector<Rows> after;
};

// The last part takes whatever is left. "a,b,c" split into two gives "a" and "b,c", so no text is
// dropped when there are more separators than columns. At position 3, "abcdef" gives "abc" and
// "def", while the shorter "ab" fills the first column alone.
const SplitCase kSplitCases[] = {
    {"AtSeparator", Transformation::SplitAtSeparator, "-", 0, 3, {{1, "12-345-6789"}, {2, "x"}},
     {{{1, "12"}, {2, "x"}}, {{1, "345"}}, {{1, "6789"}}}},
    {"AtPosition", Transformation::SplitAtPosition, "", 3, 2, {{1, "abcdef"}, {2, "ab"}},
     {{{1, "abc"}, {2, "ab"}}, {{1, "def"}}}},
    {"MorePartsThanColumns", Transformation::SplitAtSeparator, ",", 0, 2, {{1, "a,b,c"}},
     {{{1, "a"}}, {{1, "b,c"}}}},
};

class SplitCodes : public TransformTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitCodes, FillOneColumnPerPart) {
    const SplitCase& c = GetParam();
    std::unique_ptr<TagColumn> column = MakeColumn(c.before);
    TransformationSpec spec = SpecFor(c.code);
    spec.SetParameter(0, c.separator);
    spec.position = c.position;
    spec.splitCount = c.parts;
    spec.intoNewColumn = 0;  // splits always make new columns
    int changed = 0;
    // The null row list stands for all rows. The failure argument is left out here, so callers may
    // omit it and judge by the returned columns.
    std::vector<std::unique_ptr<TagColumn>> made = column->Transform(pod.get(), nullptr, &spec, &changed, nullptr);
    ASSERT_EQ(made.size(), c.after.size());
    // Each source value is counted once however many parts it yields: AtSeparator makes three
    // columns from two values and expects 2.
    EXPECT_EQ(changed, static_cast<int>(c.before.size()));
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(Read(*made[i]), c.after[i]) << "column " << i;
        std::string report;
        EXPECT_TRUE(ColumnChecks(*made[i], &report)) << report;
    }
    EXPECT_EQ(Read(*column), c.before);
}

INSTANTIATE_TEST_SUITE_P(Splits, SplitCodes, ::testing::ValuesIn(kSplitCases),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// Row 2 has no middle name, so the separator in front of the missing part must go with it: the
// result is "Ann, Lee", using only the second separator, and not "Ann , Lee".
TEST_F(TransformTest, CombineJoinsTheGivenRowsWithTheirSeparators) {
    std::unique_ptr<TagColumn> first = MakeColumn({{1, "John"}, {2, "Ann"}, {3, "Bo"}}, 1);
    std::unique_ptr<TagColumn> middle = MakeColumn({{1, "F."}, {3, "Q."}}, 2);
    std::unique_ptr<TagColumn> last = MakeColumn({{1, "Smith"}, {2, "Lee"}, {3, "Ek"}}, 3);
    TransformationSpec spec = SpecFor(Transformation::Combine);
    // Counts the column Transform is called on as well as the two in others. Three columns need
    // two separators, held in parameters 0 and 1.
    spec.count = 3;
    spec.SetParameter(0, " ");
    spec.SetParameter(1, ", ");
    std::vector<TagColumn*> others{middle.get(), last.get()};
    std::vector<uint64_t> rows{1, 2};
    int changed = 0;
    std::vector<std::unique_ptr<TagColumn>> made = first->Transform(pod.get(), &rows, &spec, &changed, &others);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(Read(*made[0]), (Rows{{1, "John F., Smith"}, {2, "Ann, Lee"}}));
    rows.clear();  // every row of the first column
    made = first->Transform(pod.get(), &rows, &spec, &changed, &others);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(Read(*made[0]), (Rows{{1, "John F., Smith"}, {2, "Ann, Lee"}, {3, "Bo Q., Ek"}}));
}

// The store matches texts without regard to case, so "A" and "a" are one stored value:
// what must hold is that the row outside the selection keeps its text.
TEST_F(TransformTest, CaseChangeOfSelectedRowsLeavesTheOthers) {
    // Rows 1 and 2 share one stored value and only row 1 of them is selected, so the value has to
    // be split between a changed and an unchanged row.
    std::unique_ptr<TagColumn> column = MakeColumn({{1, "a"}, {2, "a"}, {3, "b"}});
    TransformationSpec spec = SpecFor(Transformation::Uppercase);
    spec.intoNewColumn = 0;
    std::vector<uint64_t> rows{1, 3};
    int changed = 0;
    Platform::Status failure;
    EXPECT_TRUE(column->Transform(pod.get(), &rows, &spec, &changed, nullptr, &failure).empty());
    ASSERT_TRUE(failure.IsOk()) << failure.Message();
    const Rows after = Read(*column);
    // Row 1 is not compared: its new "A" matches the kept "a" in the store, so its exact case is
    // not something to rely on. "B" has no unselected row beside it and can be checked.
    EXPECT_EQ(after.at(2), "a");
    EXPECT_EQ(after.at(3), "B");
    std::string report;
    EXPECT_TRUE(ColumnChecks(*column, &report)) << report;
}

TEST_F(TransformTest, ReplaceListSubstitutesThroughATwoColumnTable) {
    MemoryTable::Register();
    // This setting is shared by all users of MemoryTable, so it is assigned explicitly. The
    // transformation finds the table by the id of its object, and the test cannot work without
    // one.
    MemoryTable::WithoutObject() = false;
    std::vector<ColumnRecord> records;
    // Column 1 holds the text to look for and column 2 its replacement, both as strings.
    for (uint32_t n = 1; n <= 2; ++n) records.emplace_back(ColumnIdOf(DataType::STRING, n), "c" + std::to_string(n));
    std::shared_ptr<PodTable> table = pod->CreateDBTable("states", records, 0, nullptr);
    ASSERT_TRUE(table && table->TableObject());
    auto* memory = dynamic_cast<MemoryTable*>(table.get());
    ASSERT_TRUE(memory && memory->LoadColumns({}));
    ASSERT_TRUE(memory->AddRow(1, {{1, "UT"}, {2, "Utah"}}));
    ASSERT_TRUE(memory->AddRow(2, {{1, "ID"}, {2, "Idaho"}}));
    // Transform is handed only the id of the table object, so the rows are flushed before it goes
    // looking for them.
    table->Flush(false);

    // Covers three situations at once: "UT" is shared by rows 1 and 4, "ID" has one row, and "NV"
    // is not in the table and must stay as it is.
    std::unique_ptr<TagColumn> column = MakeColumn({{1, "UT"}, {2, "ID"}, {3, "NV"}, {4, "UT"}});
    TransformationSpec spec = SpecFor(Transformation::ReplaceList);
    spec.substitutionTable = table->TableObject()->Id();
    spec.intoNewColumn = 0;
    int changed = 0;
    Platform::Status failure;
    EXPECT_TRUE(column->Transform(pod.get(), nullptr, &spec, &changed, nullptr, &failure).empty());
    ASSERT_TRUE(failure.IsOk()) << failure.Message();
    EXPECT_EQ(changed, 2);  // two distinct values
    EXPECT_EQ(Read(*column), (Rows{{1, "Utah"}, {2, "Idaho"}, {3, "NV"}, {4, "Utah"}}));
}

// ---- refusals: nothing made, nothing lost

TEST_F(TransformTest, InPlaceConvertThatLosesAValueKeepsTheColumn) {
    // The text "x" cannot become an integer. A new column may leave such a row out, but in place
    // that would destroy the only copy, so the whole call has to be refused.
    const Rows before{{1, "12"}, {2, "x"}, {3, "7"}};
    std::unique_ptr<TagColumn> column = MakeColumn(before);
    const uint64_t id = column->Id();
    const VorletID links = column->Links()->Id(), values = column->Values()->Id();
    const uint64_t objects = AllObjects(*pod);
    TransformationSpec spec = SpecFor(Transformation::Convert);
    spec.targetType = static_cast<uint8_t>(DataType::INTEGER);
    spec.intoNewColumn = 0;
    int changed = 0;
    Platform::Status failure;
    EXPECT_TRUE(column->Transform(pod.get(), nullptr, &spec, &changed, nullptr, &failure).empty());
    EXPECT_EQ(failure.Kind(), Platform::ErrorKind::InvalidArgument);
    // The message must tell the user that the column was left as it was; the test looks for that
    // word, so rewording the message affects it.
    EXPECT_NE(failure.Message().find("unchanged"), std::string::npos) << failure.Message();
    EXPECT_EQ(changed, 0);
    // The column id contains the type, so an unchanged id also shows that no half-finished
    // conversion reached the column.
    EXPECT_EQ(column->Id(), id);
    EXPECT_EQ(column->ValueType(), DataType::STRING);
    EXPECT_EQ(column->Links()->Id(), links);
    EXPECT_EQ(column->Values()->Id(), values);
    EXPECT_EQ(AllObjects(*pod), objects);
    EXPECT_EQ(Read(*column), before);

    // Without the text that does not convert the same call goes through.
    Value x = KeyedText("x", {2});
    // Removes the only value in the way. The next call uses the same spec and the same failure
    // variable, so success must also overwrite the earlier error.
    ASSERT_TRUE(column->DeleteValue(&x));
    EXPECT_TRUE(column->Transform(pod.get(), nullptr, &spec, &changed, nullptr, &failure).empty());
    ASSERT_TRUE(failure.IsOk()) << failure.Message();
    // Type and number together form the column id: the first changes to INTEGER, in the column and
    // in its values object, and the second must not.
    EXPECT_EQ(column->ValueType(), DataType::INTEGER);
    EXPECT_EQ(column->Values()->ValueType(), DataType::INTEGER);
    EXPECT_EQ(column->Number(), kColumnNumber);
    EXPECT_EQ(IntsOfKey(*column, 1), std::vector<int64_t>{12});
    EXPECT_EQ(IntsOfKey(*column, 3), std::vector<int64_t>{7});
    EXPECT_FALSE(pod->HasVorlet(links));
    EXPECT_FALSE(pod->HasVorlet(values));
    EXPECT_EQ(AllObjects(*pod), objects);
}

struct RefusedCase {
    const char* name;
    Transformation code;
    uint8_t count, splitCount, intoNew, targetType;
    // Number of further columns passed along. The columns taking part are this many plus the one
    // Transform is called on.
    size_t others;
};

// Combine needs a count equal to the columns given and enough separators. Twelve fails with two
// columns, and again with twelve, as the separators do not reach that far; two fails with three
// columns; zero always fails. Splitting into no parts and converting to type 0 are refused too.
const RefusedCase kRefusedCases[] = {
    {"CombineCountPastColumns", Transformation::Combine, 12, 1, 1, 0, 1},
    {"CombineCountPastSeparators", Transformation::Combine, 12, 1, 1, 0, 11},
    {"CombineTooFewSeparators", Transformation::Combine, 2, 1, 1, 0, 2},
    {"CombineCountZero", Transformation::Combine, 0, 1, 1, 0, 0},
    {"SplitIntoNone", Transformation::SplitAtSeparator, 1, 0, 1, 0, 0},
    {"SplitAtPositionIntoNone", Transformation::SplitAtPosition, 1, 0, 1, 0, 0},
    {"ConvertWithoutType", Transformation::Convert, 1, 1, 1, 0, 0},
};

class RefusedSpecs : public TransformTest, public ::testing::WithParamInterface<RefusedCase> {};

// Every case must fail before anything is created: no columns returned, an error with a message,
// the counter untouched and no extra object in the pod.
TEST_P(RefusedSpecs, MakeNothing) {
    const RefusedCase& c = GetParam();
    std::unique_ptr<TagColumn> column = MakeColumn({{1, "a-b"}, {2, "c-d"}}, 1);
    std::vector<std::unique_ptr<TagColumn>> otherColumns;
    std::vector<TagColumn*> others;
    for (size_t i = 0; i < c.others; ++i) {
        // Numbering starts at 2 because the main column already has number 1.
        otherColumns.push_back(MakeColumn({{1, "o"}}, static_cast<uint32_t>(2 + i)));
        // The plain pointers stay valid while otherColumns grows, since only the owning pointers
        // move and not the columns themselves.
        others.push_back(otherColumns.back().get());
    }
    // Counted after the extra columns are made; otherwise their own objects would look like
    // leftovers of the transformation.
    const uint64_t objects = AllObjects(*pod);
    TransformationSpec spec = SpecFor(c.code);
    spec.count = c.count;
    spec.splitCount = c.splitCount;
    spec.intoNewColumn = c.intoNew;
    spec.targetType = c.targetType;
    // The separator occurs in both rows, so a split is refused because of its part count and not
    // for lack of anything to split.
    spec.SetParameter(0, "-");
    int changed = 0;
    Platform::Status failure;
    EXPECT_TRUE(column->Transform(pod.get(), nullptr, &spec, &changed, &others, &failure).empty());
    EXPECT_EQ(failure.Kind(), Platform::ErrorKind::InvalidArgument);
    EXPECT_FALSE(failure.Message().empty());
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(AllObjects(*pod), objects);
}

INSTANTIATE_TEST_SUITE_P(Specs, RefusedSpecs, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// An empty result is not always an error. These three calls return no columns, yet the status must
// be OK, unlike the refusals above where it is InvalidArgument.
TEST_F(TransformTest, NothingToDoLeavesNoObjectsBehind) {
    std::unique_ptr<TagColumn> column = MakeColumn({{1, "A"}, {2, "B"}});
    const VorletID links = column->Links()->Id();
    const uint64_t objects = AllObjects(*pod);
    int changed = 0;
    Platform::Status failure;
    // In place, nothing changes.
    TransformationSpec spec = SpecFor(Transformation::Uppercase);
    // "A" and "B" are already in upper case, so the column must keep its objects and not swap them
    // for identical copies.
    spec.intoNewColumn = 0;
    EXPECT_TRUE(column->Transform(pod.get(), nullptr, &spec, &changed, nullptr, &failure).empty());
    // Rows none of which carries a value.
    std::vector<uint64_t> rows{7, 8};
    spec.intoNewColumn = 1;
    EXPECT_TRUE(column->Transform(pod.get(), &rows, &spec, &changed, nullptr, &failure).empty());
    // A filter nothing meets.
    spec.filterOn = 1;
    // The spec still asks for a new column from the step before. With no value equal to "zz" there
    // is nothing to put in it, so none may be made.
    spec.filterOperator = static_cast<uint8_t>(CompareOp::Equals);
    snprintf(spec.filterText, sizeof spec.filterText, "zz");
    EXPECT_TRUE(column->Transform(pod.get(), nullptr, &spec, &changed, nullptr, &failure).empty());
    EXPECT_TRUE(failure.IsOk());
    // All three calls add to the same counter, so zero here covers each of them.
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(column->Links()->Id(), links);
    EXPECT_EQ(AllObjects(*pod), objects);
}

TEST_F(TransformTest, InPlaceNeedsAColumnOwningItsObjects) {
    std::unique_ptr<TagColumn> owner = MakeColumn({{1, "a"}});
    // Uses the same two objects through plain pointers. It is declared after the owner and so
    // destroyed first, which keeps its pointers valid for its whole life.
    TagColumn borrower(owner->Links(), owner->Values());
    const uint64_t objects = AllObjects(*pod);
    TransformationSpec spec = SpecFor(Transformation::Uppercase);
    spec.intoNewColumn = 0;
    int changed = 0;
    Platform::Status failure;
    EXPECT_TRUE(borrower.Transform(pod.get(), nullptr, &spec, &changed, nullptr, &failure).empty());
    // Replacing the objects would delete them under the real owner, so the borrower must be
    // refused and the owner's rows must still be readable.
    EXPECT_EQ(failure.Kind(), Platform::ErrorKind::InvalidArgument);
    EXPECT_EQ(AllObjects(*pod), objects);
    EXPECT_EQ(Read(*owner), (Rows{{1, "a"}}));
}

// ---- in place: the table's members and reopening

TEST_F(TransformTest, InPlaceSwapsTheTableMembersAndSurvivesReopen) {
    // Declared outside the block because they are needed after the pod has been closed, when the
    // column itself is gone.
    VorletID newLinks = 0, newValues = 0;
    uint64_t newId = 0;
    {
        // The inner block ends the life of table and column before the pod is closed, as both hold
        // handles to its objects. The column is declared later and goes first, so its table
        // pointer does not outlive the table.
        MemberTable table(*pod);
        ASSERT_TRUE(table.TableObject());
        std::unique_ptr<TagColumn> column = MakeColumn({{1, "ab"}, {2, "cd"}, {3, "ab"}});
        // A distinctive limit that must be copied to the new values object; it is checked after
        // the call.
        column->Values()->SetReferenceLimit(7);
        column->SetTable(&table);
        const VorletID oldLinks = column->Links()->Id(), oldValues = column->Values()->Id();
        // MakeColumn knows nothing of tables, so the test enters both objects as members itself.
        // The transformation then has to exchange them for the new pair.
        ASSERT_TRUE(table.TableObject()->AddMember(oldLinks));
        ASSERT_TRUE(table.TableObject()->AddMember(oldValues));
        TransformationSpec spec = SpecFor(Transformation::Wrap);
        spec.SetParameter(0, "<");
        spec.SetParameter(1, ">");
        spec.intoNewColumn = 0;
        int changed = 0;
        Platform::Status failure;
        EXPECT_TRUE(column->Transform(pod.get(), nullptr, &spec, &changed, nullptr, &failure).empty());
        ASSERT_TRUE(failure.IsOk()) << failure.Message();
        // Three rows but two distinct values: "ab" is shared by rows 1 and 3 and counts once.
        EXPECT_EQ(changed, 2);
        newLinks = column->Links()->Id();
        newValues = column->Values()->Id();
        newId = column->Id();
        // The objects are new, but type and number are not, so the column id stays the same.
        EXPECT_EQ(newId, ColumnIdOf(DataType::STRING, kColumnNumber));
        EXPECT_EQ(column->Values()->ReferenceLimit(), 7u);
        EXPECT_EQ(column->Table(), &table);
        DBTableVorlet* object = table.TableObject();
        // The new pair must be listed and the old pair gone; a member left behind would name an
        // object that no longer exists in the pod.
        EXPECT_TRUE(object->HasMember(newLinks));
        EXPECT_TRUE(object->HasMember(newValues));
        EXPECT_FALSE(object->HasMember(oldLinks));
        EXPECT_FALSE(object->HasMember(oldValues));
        EXPECT_FALSE(pod->HasVorlet(oldLinks));
    }
    // The old pod is closed before the directory is opened again, so what is read next comes from
    // the file and not from objects still in memory.
    pod.reset();
    pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
    ASSERT_TRUE(pod);
    auto links = DowncastHandle<LinksVorlet>(pod->GetVorlet(newLinks, VorletTypes::Tag, TagSubtypes::DBColumnLinks));
    auto values =
        DowncastHandle<ValuesVorlet>(pod->GetVorlet(newValues, VorletTypes::Tag, TagSubtypes::DBColumnValues));
    ASSERT_TRUE(links && values);
    TagColumn reopened(std::move(links), std::move(values));
    EXPECT_EQ(reopened.Id(), newId);
    EXPECT_EQ(Read(reopened), (Rows{{1, "<ab>"}, {2, "<cd>"}, {3, "<ab>"}}));
    std::string report;
    EXPECT_TRUE(ColumnChecks(reopened, &report)) << report;
}

// ---- many values on the workers

TEST(TransformValuesTest, WorkersCountEveryChange) {
    // This column has no pod behind it. TransformValues and SubstituteValues work on the values
    // passed in and change them in place, so no stored objects are needed.
    TagColumn column(ColumnIdOf(DataType::STRING, 3), "big", 4);
    std::vector<std::unique_ptr<Value>> owned;
    std::vector<Value*> values;
    for (uint32_t i = 0; i < 100000; ++i) {
        // Even indexes get "V", which Uppercase leaves alone, and odd ones "v1", "v3" and so on.
        // Exactly half of the 100000 values can change, which gives the 50000 expected below.
        owned.push_back(std::make_unique<Value>(Value::FromText(i % 2 ? "v" + std::to_string(i) : "V", DataType::STRING)));
        values.push_back(owned.back().get());
    }
    // A null entry in the list must be skipped, neither counted nor followed.
    values.push_back(nullptr);
    TransformationSpec spec = SpecFor(Transformation::Uppercase);
    EXPECT_EQ(column.TransformValues(&values, &spec), 50000u);
    EXPECT_EQ(owned[1]->Text(), "V1");
    EXPECT_EQ(owned[99999]->Text(), "V99999");
    // A second pass finds everything in upper case. The zero shows that the count covers real
    // changes and not values visited.
    EXPECT_EQ(column.TransformValues(&values, &spec), 0u);

    Value find = Value::FromText("^V.*7$", DataType::STRING, CompareOp::MatchRegex);
    Value other = Value::FromText("V", DataType::STRING, CompareOp::Equals);
    Value seven = Value::FromText("seven", DataType::STRING);
    Value plain = Value::FromText("plain", DataType::STRING);
    // Each pair is a value to find, with its own comparison, and its replacement. The two
    // conditions never meet the same value: "V7" ends in 7 but does not equal "V", and plain "V"
    // has no 7.
    std::vector<std::pair<Value*, Value*>> pairs{{&find, &seven}, {&other, &plain}};
    // Every odd value ending in 7 (one in five odd ones), then every even one.
    EXPECT_EQ(column.SubstituteValues(&values, pairs), 10000u + 50000u);
    // One value of each kind: 7 is odd and ends in 7, 8 is even and held "V", and 9 meets neither
    // condition and keeps the text from the first pass.
    EXPECT_EQ(owned[7]->Text(), "seven");
    EXPECT_EQ(owned[8]->Text(), "plain");
    EXPECT_EQ(owned[9]->Text(), "V9");
    // An empty list has to give zero from both methods.
    std::vector<Value*> none;
    EXPECT_EQ(column.SubstituteValues(&none, pairs), 0u);
    EXPECT_EQ(column.TransformValues(&none, &spec), 0u);
}

TEST_F(TransformTest, LargeColumnInPlaceOnWorkers) {
    Rows rows;
    // Keys 2m and 2m + 1 share "n<m>": the selection of odd keys splits every value.
    for (uint64_t key = 1; key <= 100000; ++key) rows[key] = "n" + std::to_string(key / 2);
    std::unique_ptr<TagColumn> column = MakeColumn(rows);
    std::vector<uint64_t> selection;
    // Picks 50000 keys, one from each shared pair plus key 1, which alone holds "n0". No two
    // selected keys share a text, so the number of changed values equals the number of selected
    // rows.
    for (uint64_t key = 1; key <= 100000; key += 2) selection.push_back(key);
    TransformationSpec spec = SpecFor(Transformation::Prefix);
    spec.SetParameter(0, "#");
    spec.intoNewColumn = 0;
    int changed = 0;
    Platform::Status failure;
    EXPECT_TRUE(column->Transform(pod.get(), &selection, &spec, &changed, nullptr, &failure).empty());
    ASSERT_TRUE(failure.IsOk()) << failure.Message();
    EXPECT_EQ(changed, 50000);
    Rows after = Read(*column);
    // Asserted first, because the lookups below use operator[], which would add an empty text for
    // a missing key.
    ASSERT_EQ(after.size(), rows.size());
    // Samples both ends and the middle. Key 40001 had "n20000" and becomes "#n20000"; key 40002
    // had "n20001" and keeps it, although key 40003 with the same text was changed.
    for (uint64_t key : {1ull, 2ull, 40001ull, 40002ull, 99999ull, 100000ull})
        EXPECT_EQ(after[key], (key % 2 ? "#n" : "n") + std::to_string(key / 2)) << key;
    std::string report;
    EXPECT_TRUE(ColumnChecks(*column, &report)) << report;
}

}  // namespace

}  // namespace
}  // namespace TagColumnTransformTestFile
