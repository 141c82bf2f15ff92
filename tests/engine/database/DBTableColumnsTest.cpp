/*
 * Checks how a table's columns are added, removed, updated, reordered and transformed, and that
 * the result holds after the pod is reopened. Most tests share a fixture that fills a table with
 * thirty rows, changes a column through the table, compares cells, column order and object counts,
 * then reopens and compares again. A column is known by its number, which stays with it when names
 * or order change, and owns two objects in the pod, its links and its values. Several tests count
 * objects or look them up by id, so a leftover or a lost one shows even when the table itself
 * reads correctly.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/database/DBResultSet.h"
#include "engine/database/DBTable.h"
#include "engine/database/FilledTable.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/SpaceManager.h"
#include "engine/platform/Status.h"
#include "engine/values/Transformation.h"
#include "support/CaseName.h"

namespace DBTableColumnsTestFile {
namespace {

using Database::DBTable;

namespace {

// In row k, Id is k, Word is "word" followed by k % 7, and Rest is k % 3 with no value where that
// is 0. Thirty rows therefore hold seven distinct words, and ten rows have no Rest.
constexpr uint64_t kRows = 30;
constexpr uint8_t kNotNull = ColumnConstraints::NotNull;
constexpr uint8_t kUnique = ColumnConstraints::Unique;

class ColumnChangeTest : public StoredPodTest {
protected:
    // The base class goes first because it provides the pod that the table is made in.
    void SetUp() override {
        StoredPodTest::SetUp();
        id = MakeFilledTable(*pod, "Items", kRows);
        ASSERT_NE(id, 0u);
        Open();
    }
    void Open() {
        table = OpenTable(*pod, id);
        ASSERT_TRUE(table);
        ASSERT_TRUE(table->LoadColumns({}));
    }
    // The old handle goes before the pod is reopened, and Open then fetches a new one, so nothing
    // read afterwards comes from the earlier table object.
    void ReopenTable() {
        table.reset();
        Reopen();
        Open();
    }
    // Each row's text in the column; rows without a value left out.
    std::map<uint64_t, std::string> Cells(uint32_t column) {
        std::map<uint64_t, std::string> out;
        for (uint64_t key = 1; key <= kRows; ++key) {
            // A null result means the row has no value in the column, so its key stays out of the
            // map.
            if (auto v = table->GetRowValue(column, key)) out[key] = v->ToText(nullptr);
        }
        return out;
    }
    void ExpectSound(DBTable& t) {
        IntegrityReport report;
        EXPECT_TRUE(t.CheckIntegrity(&report)) << report.text;
    }
    VorletID id = 0;
    std::shared_ptr<DBTable> table;
};

// ---- filling a new column

struct FillCase {
    const char* name;
    int32_t conditionColumn;  // 0: no condition
    CompareOp op;
    const char* literal;
    // Rows outside this set must have no value at all, since Cells leaves them out of the map that
    // is compared.
    std::set<uint64_t> rows;  // the rows that get a value
};

// Takes a plain function pointer, which the lambdas in the table below convert to because they
// capture nothing.
std::set<uint64_t> RowsWhere(bool (*keep)(uint64_t)) {
    std::set<uint64_t> out;
    for (uint64_t k = 1; k <= kRows; ++k)
        if (keep(k)) out.insert(k);
    return out;
}

// Rest = 2 picks rows 2, 5, 8 and so on to 29; word4 picks rows 4, 11, 18 and 25. The last two
// cases select no row, one through a literal that never occurs and one through a column the table
// lacks, yet the new column is still added.
const FillCase kFills[] = {
    {"EveryRowWithoutCondition", 0, CompareOp::Equals, "", RowsWhere([](uint64_t) { return true; })},
    {"OnlyRowsMeetingCondition", 3, CompareOp::Equals, "2", RowsWhere([](uint64_t k) { return k % 3 == 2; })},
    {"ConditionOnOtherTypeColumn", 2, CompareOp::Equals, "word4", RowsWhere([](uint64_t k) { return k % 7 == 4; })},
    {"ConditionMatchingNoRow", 3, CompareOp::Equals, "9", {}},
    {"ConditionOnMissingColumn", 77, CompareOp::Equals, "1", {}},
};

class TableAddColumnTest : public ColumnChangeTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(TableAddColumnTest, CopiesTheSelectedRowsConvertedToTheNewType) {
    const FillCase& c = GetParam();
    // INTEGER source into a STRING column: every value converted.
    NewColumnSpec spec(Column(0, DataType::STRING, "IdText"), "IdText");
    // Column 1 holds the row key itself, so the expected text of row k is simply k in decimal.
    spec.sourceColumn = 1;
    if (c.conditionColumn != 0) {
        spec.condition.columnNumber = c.conditionColumn;
        spec.condition.columnId = table->GetColumnIdBits(static_cast<uint32_t>(c.conditionColumn));
        spec.condition.op = static_cast<uint8_t>(c.op);
        spec.condition.otherColumn = -1;
        spec.condition.SetLiteralFromText(c.literal, FilterCondition::kDefaultDateFormat);
    }
    const int32_t number = table->AddColumn(spec);
    // The spec's record carries number 0 and the table gives out the number: 4, the next after its
    // three columns.
    ASSERT_EQ(number, 4);
    EXPECT_EQ(table->GetColumnType(4), DataType::STRING);
    std::map<uint64_t, std::string> expected;
    for (uint64_t k : c.rows) expected[k] = std::to_string(k);
    EXPECT_EQ(Cells(4), expected);
    ExpectSound(*table);
    ReopenTable();
    EXPECT_EQ(table->GetColumnName(4), "IdText");
    EXPECT_EQ(Cells(4), expected);
    ExpectSound(*table);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableAddColumnTest, ::testing::ValuesIn(kFills),
                         [](const ::testing::TestParamInfo<FillCase>& i) { return CaseName(i.param.name); });

TEST_F(ColumnChangeTest, AddColumnRefusesATakenNameAndLeavesNothing) {
    const uint64_t objects = pod->GetVorletCount(1);
    // Both spellings differ from the existing Word only in case, so the refusal shows that column
    // names are compared without regard to case.
    NewColumnSpec spec(Column(0, DataType::STRING, "word"), "WORD");
    spec.sourceColumn = 1;
    EXPECT_EQ(table->AddColumn(spec), 0);
    // Equal counts show that no links or values object was left by the refused column.
    EXPECT_EQ(pod->GetVorletCount(1), objects);
    EXPECT_EQ(table->ColumnOrder(), (std::vector<uint32_t>{1, 2, 3}));
}

// ---- removing

TEST_F(ColumnChangeTest, RemovedColumnsLeaveTheTableAndThePodForGood) {
    ASSERT_TRUE(table->FindColumn(3));
    const uint64_t objects = pod->GetVorletCount(1);
    VorletID links = 0, values = 0;
    // The ids are fetched while the column still exists, as they are needed after its removal.
    ASSERT_TRUE(table->FindColumnObjects(3, &links, &values));
    ASSERT_TRUE(table->RemoveColumns({3}, true));
    EXPECT_EQ(table->ColumnOrder(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(table->FindColumn(3), nullptr);
    // One column accounts for two objects, its links and its values.
    EXPECT_EQ(pod->GetVorletCount(1), objects - 2);
    EXPECT_FALSE(pod->HasVorlet(links));
    EXPECT_FALSE(pod->HasVorlet(values));
    ExpectSound(*table);
    // Flushing the table writes nothing of the deleted objects back.
    table->Flush(false);
    ReopenTable();
    EXPECT_EQ(table->ColumnOrder(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(pod->GetVorletCount(1), objects - 2);
    // Word has a value in every row, so a full count shows that removing column 3 left its
    // neighbour whole.
    EXPECT_EQ(Cells(2).size(), kRows);
    ExpectSound(*table);
    IntegrityReport report;
    EXPECT_TRUE(pod->Space() == nullptr || pod->Space()->CheckIntegrity(&report)) << report.text;
}

TEST_F(ColumnChangeTest, RemovingWithoutDeletingKeepsTheObjects) {
    const uint64_t objects = pod->GetVorletCount(1);
    VorletID links = 0, values = 0;
    ASSERT_TRUE(table->FindColumnObjects(2, &links, &values));
    // With false the column only leaves the table's list; its objects stay in the pod and are no
    // longer reached through the table.
    ASSERT_TRUE(table->RemoveColumns({2}, false));
    EXPECT_EQ(pod->GetVorletCount(1), objects);
    EXPECT_TRUE(pod->HasVorlet(links));
    ReopenTable();
    EXPECT_EQ(table->ColumnOrder(), (std::vector<uint32_t>{1, 3}));
}

TEST_F(ColumnChangeTest, AResultSetHoldingARemovedColumnStillReads) {
    auto whole = std::make_unique<Database::DBResultSet>(std::vector<uint32_t>{}, table);
    ASSERT_TRUE(whole->AddTableColumn(2));
    const std::vector<uint64_t> keys = {1, 2, 3};
    // Only rows 1 to 3 are in this set, so position 0 is key 1, whose word is word1.
    Database::DBResultSet rows(whole.get(), &keys, false);
    std::string text;
    rows.GetValueTextAt(&text, 2, 0);
    EXPECT_EQ(text, "word1");
    ASSERT_TRUE(table->RemoveColumns({2}, true));
    table->Flush(false);
    // The set's column is the removed one, now without objects: it reads as empty.
    ASSERT_NE(rows.FindColumn(2), nullptr);
    // The same position as before the removal: the read must give an empty string and not the old
    // text.
    rows.GetValueTextAt(&text, 2, 0);
    EXPECT_EQ(text, "");
    // Position 1 is key 2. The value form answers null where the text form answers an empty
    // string.
    EXPECT_EQ(rows.GetValueAt(2, 1), nullptr);
}

// ---- updating

TEST(ColumnUpdateTest, ANameAloneKeepsEveryOtherField) {
    TempFolder dir;
    PodDescription d = DescribePod(PodStorageKinds::File, dir);
    VorletID id = 0;
    ColumnRecord full = Column(1, DataType::STRING, "Colour");
    // Fills fields that a rename has no business with, so that a lost one shows in the stored
    // record.
    std::strcpy(full.defaultValue, "grey");
    std::strcpy(full.formula, "UPPER(Colour)");
    full.valuesSourceId = 0x1234;
    full.position = 7;
    {
        // The pod lives only in this block, so the checks below open the file afresh.
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        auto made = pod->CreateDBTable("Paint", {full, Column(2, DataType::INTEGER, "Litres")}, 0, nullptr);
        ASSERT_TRUE(made);
        id = made->TableObject()->Id();
        auto table = std::dynamic_pointer_cast<DBTable>(made);
        ASSERT_TRUE(table);
        // What a caller has at hand: the id word and the new name.
        ColumnRecord renamed = table->GetColumnRecord(1);
        ASSERT_TRUE(renamed.SetName("Shade"));
        // Default, formula, values source and position must survive this call, whatever the record
        // passed in holds for them.
        EXPECT_TRUE(table->UpdateColumn(1, renamed));
    }
    auto pod = OpenPod(d);
    ASSERT_TRUE(pod);
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    ColumnRecord stored;
    ASSERT_TRUE(table->GetSchemaRecord(1, &stored));
    EXPECT_EQ(stored.Name(), "Shade");
    EXPECT_STREQ(stored.defaultValue, "grey");
    EXPECT_STREQ(stored.formula, "UPPER(Colour)");
    EXPECT_EQ(stored.valuesSourceId, 0x1234u);
    EXPECT_EQ(stored.position, 7u);
    // The id word does not depend on the name: the column called Shade has the same word it had as
    // Colour.
    EXPECT_EQ(stored.Id(), full.Id());
    // Loading comes last, to show that the column object takes its name from the updated record as
    // well.
    ASSERT_TRUE(table->LoadColumns({}));
    EXPECT_EQ(table->FindColumn(1)->Name(), "Shade");
}

TEST_F(ColumnChangeTest, UpdateColumnRenamesAndRetypesAcrossReopen) {
    ColumnRecord r = Column(2, DataType::STRING, "Term", kNotNull);
    EXPECT_TRUE(table->UpdateColumn(2, r));
    EXPECT_EQ(table->GetColumnName(2), "Term");
    // Constraints are read out of the column's id word, so the update has to rebuild that word and
    // not just the name.
    EXPECT_EQ(ColumnConstraintsOf(table->FindColumn(2)->Id()), kNotNull);
    EXPECT_FALSE(table->UpdateColumn(9, r)) << "no such column";
    ReopenTable();
    EXPECT_EQ(table->GetColumnName(2), "Term");
    EXPECT_EQ(ColumnConstraintsOf(table->GetColumnIdBits(2)), kNotNull);
    // Changing the record must not cost any cell its value.
    EXPECT_EQ(Cells(2).size(), kRows);
    ExpectSound(*table);
}

TEST(ColumnConstraintTest, PrimaryKeyGoesWithItsBitsAndDropConstraintsKeepsRecords) {
    TempFolder dir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::Memory, dir));
    ASSERT_TRUE(pod);
    // Both bits together are what made column 1 the primary key when the table was created.
    const uint8_t key = kNotNull | kUnique;
    auto table = std::dynamic_pointer_cast<DBTable>(pod->CreateDBTable(
        "Keyed", {Column(1, DataType::INTEGER, "Id", key), Column(2, DataType::STRING, "Name", kUnique)}, 0,
        nullptr));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->PrimaryKeyColumn(), 1);
    // Both bits on another column do not make it the key.
    EXPECT_TRUE(table->UpdateColumn(2, Column(2, DataType::STRING, "Name", key)));
    EXPECT_EQ(table->PrimaryKeyColumn(), 1);
    EXPECT_TRUE(table->UpdateColumn(1, Column(1, DataType::INTEGER, "Id", kNotNull)));
    // 0 means no key. Column 1 lost its Unique bit, and column 2 does not take over although it
    // has both bits by now.
    EXPECT_EQ(table->PrimaryKeyColumn(), 0);
    // The table object holds the key column too, and must be cleared along with it.
    EXPECT_EQ(table->TableObject()->KeyColumn(), 0u);

    // Clears the bits on the loaded columns only: the tag ids of the links and the column records
    // still carry them, as the checks below show.
    table->DropConstraints();
    for (uint32_t n : {1u, 2u}) EXPECT_EQ(ColumnConstraintsOf(table->FindColumn(n)->Id()), 0) << n;
    // The largest 32-bit count, so a value of the formerly unique column may again be shared by
    // many rows.
    EXPECT_EQ(table->FindColumn(2)->Values()->ReferenceLimit(), 0xFFFFFFFFu);
    EXPECT_EQ(ColumnConstraintsOf(table->FindColumn(2)->Links()->TagId()), key) << "links keep their bits";
    std::vector<ColumnRecord> records;
    table->GetColumnRecords(records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].constraints, key);
}

// ---- order and transformations

TEST_F(ColumnChangeTest, SetColumnRecordsReordersForGood) {
    std::vector<ColumnRecord> records;
    table->GetColumnRecords(records);
    std::reverse(records.begin(), records.end());
    // Stored order follows the positions, as the browser numbers them.
    for (size_t i = 0; i < records.size(); ++i) records[i].position = static_cast<uint16_t>(i + 1);
    // After the reversal the records have numbers 3, 2, 1 and positions 1, 2, 3. The positions
    // decide the order and the numbers stay with their columns.
    ASSERT_TRUE(table->SetColumnRecords(records));
    EXPECT_EQ(table->ColumnOrder(), (std::vector<uint32_t>{3, 2, 1}));
    ReopenTable();
    EXPECT_EQ(table->ColumnOrder(), (std::vector<uint32_t>{3, 2, 1}));
    ExpectSound(*table);
}

TEST_F(ColumnChangeTest, TransformInPlaceSwapsTheMembersOnce) {
    std::vector<VorletRecord> before;
    pod->GetSetRecords(id, before);
    VorletID oldLinks = 0, oldValues = 0;
    // Kept from before the change, to show later that the old pair was replaced and deleted.
    ASSERT_TRUE(table->FindColumnObjects(2, &oldLinks, &oldValues));
    TransformationSpec spec;
    spec.code = static_cast<uint32_t>(Transformation::Uppercase);
    spec.sourceColumns[0] = 2;
    spec.intoNewColumn = 0;
    // The answer counts distinct values, not rows: thirty rows share word0 to word6.
    EXPECT_EQ(table->TransformColumns(spec), 7u) << "seven distinct words";
    std::vector<VorletRecord> after;
    pod->GetSetRecords(id, after);
    // Two new objects take the place of two old ones in the table's set, so its size stays the
    // same.
    EXPECT_EQ(after.size(), before.size()) << "swapped, not added again";
    EXPECT_FALSE(pod->HasVorlet(oldLinks));
    EXPECT_FALSE(pod->HasVorlet(oldValues));
    ReopenTable();
    EXPECT_EQ(table->ColumnOrder(), (std::vector<uint32_t>{1, 2, 3}));
    const std::map<uint64_t, std::string> cells = Cells(2);
    ASSERT_EQ(cells.size(), kRows);
    EXPECT_EQ(cells.at(4), "WORD4");
    ExpectSound(*table);
}

TEST_F(ColumnChangeTest, TransformIntoANewColumnAttachesItUnderItsName) {
    TransformationSpec spec;
    spec.code = static_cast<uint32_t>(Transformation::Uppercase);
    spec.sourceColumns[0] = 2;
    std::strcpy(spec.resultNames[0], "Loud");
    // intoNewColumn is left at its default here, which gives a new column; the in-place tests set
    // it to 0.
    EXPECT_EQ(table->TransformColumns(spec), 7u);
    ReopenTable();
    EXPECT_EQ(table->ColumnOrder(), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(table->GetColumnName(4), "Loud");
    EXPECT_EQ(Cells(4).at(5), "WORD5");
    // The source keeps its lower-case text beside the new column.
    EXPECT_EQ(Cells(2).at(5), "word5");
    ExpectSound(*table);
}

// Converted in place, the column reads back with its new type from the schema and the
// table's list as well as from its values.
TEST_F(ColumnChangeTest, ConvertInPlaceKeepsTheNewTypeAfterReopen) {
    TransformationSpec spec;
    spec.code = static_cast<uint32_t>(Transformation::Convert);
    spec.sourceColumns[0] = 3;
    spec.intoNewColumn = 0;
    spec.targetType = static_cast<uint8_t>(DataType::DOUBLE);
    Platform::Status failure;
    EXPECT_GT(table->TransformColumns(spec, &failure), 0u);
    EXPECT_TRUE(failure.IsOk()) << failure.Message();
    // Taken after the conversion and before the reopen, so the later comparison tests storing and
    // loading, not the conversion itself.
    const std::map<uint64_t, std::string> cells = Cells(3);
    ReopenTable();
    // The type is kept in more than one place. The table's answer, its column record, the schema
    // record and the table object's list must all agree, or the column would change type depending
    // on who reads it.
    EXPECT_EQ(table->GetColumnType(3), DataType::DOUBLE);
    EXPECT_EQ(static_cast<DataType>(table->GetColumnRecord(3).dataType), DataType::DOUBLE);
    ColumnRecord stored;
    ASSERT_TRUE(table->GetSchemaRecord(3, &stored));
    EXPECT_EQ(static_cast<DataType>(stored.dataType), DataType::DOUBLE);
    EXPECT_EQ(stored.Name(), "Rest");
    for (const ColumnRecord& listed : table->TableObject()->Columns()) {
        if (listed.number == 3) {
            EXPECT_EQ(static_cast<DataType>(listed.dataType), DataType::DOUBLE);
        }
    }
    EXPECT_EQ(Cells(3), cells);
    ExpectSound(*table);
}

// A transformation whose new column the table refuses changes nothing: no new column stays,
// the sources keep their values, no object is left behind, and the answer says it failed.
struct RefusedCase {
    const char* name;
    Transformation code;
    uint8_t splitCount;
    // Number of parts a split makes, each of which needs a name of its own.
    uint8_t intoNewColumn;
    std::vector<const char*> resultNames;
    const char* refused;  // the name the reason carries
};

// The test framework finds this by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// In turn: a part named like column 1, parts given no names, where the reason names the source
// column Word, two parts differing only in case, and a new column that matches its source but for
// case. The first three would replace the source, so they also show that it is not removed before
// the new names are accepted.
const RefusedCase kRefused[] = {
    {"SplitPartNamedLikeAColumn", Transformation::SplitAtSeparator, 2, 0, {"Left", "Id"}, "Id"},
    {"SplitPartsWithoutNames", Transformation::SplitAtSeparator, 2, 0, {}, "Word"},
    {"SplitPartsSharingANameInOtherCase", Transformation::SplitAtSeparator, 3, 0, {"Part", "Tail", "PART"}, "PART"},
    {"NewColumnNamedLikeItsSource", Transformation::Uppercase, 1, 1, {"WORD"}, "WORD"},
};

class TransformRefusedTest : public ColumnChangeTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(TransformRefusedTest, LeavesTheTableAsItWas) {
    const RefusedCase& c = GetParam();
    TransformationSpec spec;
    spec.code = static_cast<uint32_t>(c.code);
    spec.sourceColumns[0] = 2;
    spec.splitCount = c.splitCount;
    spec.intoNewColumn = c.intoNewColumn;
    ASSERT_TRUE(spec.SetParameter(0, "r"));
    // With no names in the case the loop does nothing and the spec's name fields stay as
    // constructed.
    for (size_t i = 0; i < c.resultNames.size(); ++i) std::strcpy(spec.resultNames[i], c.resultNames[i]);
    const std::map<uint64_t, std::string> words = Cells(2);
    const uint64_t objects = pod->GetVorletCount(5);

    Platform::Status failure;
    EXPECT_EQ(table->TransformColumns(spec, &failure), 0u);
    ASSERT_FALSE(failure.IsOk());
    // The quotes are part of the search, so a short name such as Id cannot match inside another
    // word.
    EXPECT_NE(failure.Message().find(std::string("\"") + c.refused + "\""), std::string::npos) << failure.Message();
    EXPECT_EQ(table->ColumnOrder(), (std::vector<uint32_t>{1, 2, 3}));
    // The source column must still have its own cells, even where the operation was to replace it.
    EXPECT_EQ(Cells(2), words);
    EXPECT_EQ(pod->GetVorletCount(5), objects) << "no object of a refused result stays";
    ExpectSound(*table);
    ReopenTable();
    EXPECT_EQ(table->ColumnOrder(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(table->GetColumnName(2), "Word");
    EXPECT_EQ(Cells(2), words);
    ExpectSound(*table);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransformRefusedTest, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return CaseName(info.param.name); });

// The same split with names the table takes: both parts attached, the source gone.
TEST_F(ColumnChangeTest, SplitIntoFreeNamesReplacesItsSource) {
    TransformationSpec spec;
    spec.code = static_cast<uint32_t>(Transformation::SplitAtSeparator);
    spec.sourceColumns[0] = 2;
    spec.splitCount = 2;
    spec.intoNewColumn = 0;
    // The separator is the letter r, which occurs once in each word: word5 becomes wo and d5.
    ASSERT_TRUE(spec.SetParameter(0, "r"));
    std::strcpy(spec.resultNames[0], "Left");
    std::strcpy(spec.resultNames[1], "Right");
    Platform::Status failure;
    EXPECT_GT(table->TransformColumns(spec, &failure), 0u);
    EXPECT_TRUE(failure.IsOk()) << failure.Message();
    ReopenTable();
    // Column 2 is gone and its number is not given out again; the parts get 4 and 5.
    EXPECT_EQ(table->ColumnOrder(), (std::vector<uint32_t>{1, 3, 4, 5}));
    EXPECT_EQ(table->GetColumnName(4), "Left");
    EXPECT_EQ(table->GetColumnName(5), "Right");
    EXPECT_EQ(Cells(4).at(5), "wo");
    EXPECT_EQ(Cells(5).at(5), "d5");
    ExpectSound(*table);
}

}  // namespace

}  // namespace
}  // namespace DBTableColumnsTestFile
