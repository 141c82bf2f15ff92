/*
 * Runs the integrity check of a table against tables that are filled, damaged on purpose and
 * checked, and pins down its messages, its fix count and the rows left afterwards. A typical test
 * fills a table, takes something away or adds it beneath the table, reopens the pod, and checks
 * first without and then with repair. Where a repair must last, the pod is reopened again and
 * checked with a fresh report. A report carries the repair switch in and messages, fixes and
 * missing keys out; it accumulates over checks, so a new count needs a new report.
 */
#include <algorithm>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/database/DBTable.h"
#include "engine/database/FilledTable.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/Extent.h"
#include "support/CaseName.h"

namespace DBTableCheckTestFile {
namespace {

using Database::DBTable;

namespace {

// The largest value a 64-bit key can take. A link to it is reported but must not become a row, so
// the repair leaves it in place.
constexpr uint64_t kNoKey = std::numeric_limits<uint64_t>::max();

// Counts overlapping matches too, because the search resumes one character after the last hit:
// "aa" in "aaa" gives 2. It serves where a message must appear exactly once, which a plain find
// cannot show.
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Adds nothing to the stored pod fixture, but gives the plain tests here their own suite name and
// the parameterized fixtures below a common base.
class TableCheckTest : public StoredPodTest {};

TEST_F(TableCheckTest, AHealthyTablePasses) {
    const VorletID id = MakeFilledTable(*pod, "Healthy", 10);
    Reopen();
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    // Both modes run on the same open table. The repairing run must leave a healthy table as it
    // is, so it has to report no fix and keep the 10 rows.
    for (uint8_t repair : {0, 1}) {
        IntegrityReport report;
        report.repair = repair;
        EXPECT_TRUE(table->CheckIntegrity(&report)) << report.Text();
        EXPECT_EQ(report.MessageCount(), 0u) << report.Text();
        EXPECT_EQ(report.FixCount(), 0u);
        // No column was loaded by the test, so the three counted here were loaded by the check
        // itself.
        EXPECT_EQ(table->LoadedColumnCount(), 3u) << "every column is checked";
        EXPECT_EQ(table->RowCount(), 10u);
    }
}

// ---- keys that links name but the key list lost

struct LostKeysCase {
    const char* name;
    bool nextKeyBefore;  // NextRowKey was asked before the repair (and handed out key 9)
    bool linkToNoKey;    // a link to the key that can never be a row
};

// The cases vary one thing at a time: whether the open table had already worked out its next key,
// and whether one bad link stays behind after the repair.
const LostKeysCase kLostKeys[] = {
    {"NextKeyNotYetComputed", false, false},
    {"NextKeyComputedBefore", true, false},
    {"WithALinkToNoKey", false, true},
};

class LostKeysTest : public TableCheckTest, public ::testing::WithParamInterface<LostKeysCase> {};

TEST_P(LostKeysTest, RepairAddsThemToTheKeyListAndTheOpenTable) {
    // Rows 9 and 10 keep their values in the columns but are missing from the key list, so the
    // table opens with 8 rows.
    const VorletID id = MakeFilledTable(*pod, "Lost", 10, {9, 10});
    Reopen();
    {
        auto table = OpenTable(*pod, id);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->RowCount(), 8u);
        if (GetParam().linkToNoKey) {
            ASSERT_TRUE(table->LoadColumns({2}));
            Value v = Value::FromText("stray", DataType::STRING);
            // The stray value hangs on a key that no repair can add, so this case must still fail
            // the check after reopening, while the other two must pass it.
            v.MutableKeys() = {kNoKey};
            ASSERT_TRUE(table->FindColumn(2)->AddValue(&v, false, true));
        }

        IntegrityReport found;
        EXPECT_FALSE(table->CheckIntegrity(&found));
        EXPECT_NE(found.Text().find("link to missing key: 9"), std::string::npos) << found.Text();
        EXPECT_NE(found.Text().find("link to missing key: 10"), std::string::npos) << found.Text();
        EXPECT_EQ(table->RowCount(), 8u) << "no repair asked";

        // With keys 1 to 8 listed, the next free key is 9, although the columns already link a row
        // 9. A table that kept this answer after the repair would give a new row the key of an old
        // one.
        if (GetParam().nextKeyBefore) {
            EXPECT_EQ(table->NextRowKey(), 9u);
        }
        IntegrityReport repaired;
        repaired.repair = 1;
        // The result is not asserted here, since the run itself met errors. What counts is the
        // state it leaves, tested below and once more after reopening.
        table->CheckIntegrity(&repaired);
        // Two fixes stand for keys 9 and 10 in all cases; the link to the largest key must not add
        // a third.
        EXPECT_EQ(repaired.FixCount(), 2u) << repaired.Text();
        EXPECT_EQ(table->RowCount(), 10u);
        std::vector<uint64_t> rows;
        table->GetRowKeys(rows);
        // Sorted before comparing, so the test does not depend on where the repair puts the
        // restored keys in the list.
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        // The next key must move past the restored rows even if 9 was handed out before: the
        // highest row is now 10, so 11 follows.
        EXPECT_EQ(table->NextRowKey(), 11u);
    }
    Reopen();
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->RowCount(), 10u);
    IntegrityReport again;
    EXPECT_EQ(table->CheckIntegrity(&again), !GetParam().linkToNoKey) << again.Text();
    // The searches stay valid with the stray link present: its key is printed from
    // 18446744073709551615, which begins with neither 9 nor 10.
    EXPECT_EQ(again.Text().find("missing key: 9"), std::string::npos) << again.Text();
    EXPECT_EQ(again.Text().find("missing key: 10"), std::string::npos) << again.Text();
}

INSTANTIATE_TEST_SUITE_P(Cases, LostKeysTest, ::testing::ValuesIn(kLostKeys),
                         [](const ::testing::TestParamInfo<LostKeysCase>& i) { return CaseName(i.param.name); });

// Missing keys found in the first table stay in the shared report while the second is checked. The
// repair of the second must not take them for its own, or it would gain a row 9 that its columns
// do not hold.
TEST_F(TableCheckTest, OneReportOverTwoTablesRepairsEachItsOwnKeys) {
    const VorletID lost = MakeFilledTable(*pod, "Lost", 9, {9});
    const VorletID whole = MakeFilledTable(*pod, "Whole", 8);
    Reopen();
    auto a = OpenTable(*pod, lost);
    auto b = OpenTable(*pod, whole);
    ASSERT_TRUE(a && b);
    IntegrityReport report;
    report.repair = 1;
    a->CheckIntegrity(&report);
    EXPECT_TRUE(b->CheckIntegrity(&report)) << report.Text();
    // The count covers both checks: one fix from the first table and none from the second.
    EXPECT_EQ(report.FixCount(), 1u);
    EXPECT_EQ(a->RowCount(), 9u);
    EXPECT_EQ(b->RowCount(), 8u) << "key 9 is not the second table's";
    EXPECT_EQ(report.missingKeys, std::vector<uint64_t>{9}) << "still there for the caller";
}

// ---- the stored objects

TEST_F(TableCheckTest, ATableColumnTheSchemaLacksIsReported) {
    const VorletID id = MakeFilledTable(*pod, "Extra", 4);
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    ColumnRecord extra = Column(4, DataType::STRING, "Extra");
    // The column is created on the table object directly, so the schema does not learn of it. The
    // filled table has three columns, which makes 4 the next free number.
    ASSERT_TRUE(table->TableObject()->CreateColumn(&extra, nullptr, nullptr));
    IntegrityReport report;
    EXPECT_FALSE(table->CheckIntegrity(&report));
    const std::string text = report.Text();
    EXPECT_EQ(Occurrences(text, "\nTable and Schema column counts do not match"), 1u) << text;
    EXPECT_EQ(Occurrences(text, "\nAt least one column in the schema does not match a column in the table"), 1u)
        << text;
    EXPECT_EQ(Occurrences(text, "in the table does not match a column in the schema"), 0u) << text;
    // One message for the differing counts and one for the mismatch, with nothing reported twice
    // or from the opposite direction.
    EXPECT_EQ(report.MessageCount(), 2u) << text;
}

TEST_F(TableCheckTest, ATableWithoutKeyListStillChecksItsColumns) {
    const VorletID id = MakeFilledTable(*pod, "NoKeys", 6);
    {
        // The handle lives in its own block so that it is released before the pod is reopened.
        std::unique_ptr<Vorlet::Vorlet> handle = pod->GetVorlet(id, 0, 0);
        auto* set = dynamic_cast<Vorlet::DBTableVorlet*>(handle.get());
        ASSERT_TRUE(set);
        ASSERT_TRUE(set->RemoveMember(KeyListIdOf(*pod, id)));
        set->FlushBlocks(false, false);
    }
    Reopen();
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->RowCount(), 0u);
    ASSERT_TRUE(table->LoadColumns({2}));
    // A second value for row 3 that the column is not told about.
    Value second = Value::FromText("second", DataType::STRING);
    second.MutableKeys() = {3};
    ASSERT_TRUE(table->FindColumn(2)->AddValue(&second, false, false));
    // Confirms the starting point: the mark tested after the check must come from the check, not
    // from adding the value.
    ASSERT_FALSE(table->FindColumn(2)->IsMultiValued());

    IntegrityReport report;
    report.repair = 1;
    // The check still returns false although the same run rebuilds the key list, so a caller
    // cannot read the result as the state after the repair.
    EXPECT_FALSE(table->CheckIntegrity(&report));
    EXPECT_NE(report.Text().find("\nKeyList Vorlet is NULL"), std::string::npos) << report.Text();
    EXPECT_TRUE(table->FindColumn(2)->IsMultiValued()) << "the column was checked";
    // The repair makes a key list of the rows the columns link.
    EXPECT_EQ(report.FixCount(), 6u);
    EXPECT_EQ(table->RowCount(), 6u);
}

TEST(TableCheckMissingObjectsTest, ATableWithoutObjectsReportsEachMissingOne) {
    TempFolder dir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
    ASSERT_TRUE(pod);
    // Opening with id 0 still yields a table object, one with no stored objects behind it, and the
    // check has to cope with that even when repair is asked.
    auto table = DBTable::Open(0, pod.get());
    IntegrityReport report;
    report.repair = 1;
    EXPECT_FALSE(table->CheckIntegrity(&report));
    // The whole text is compared, which fixes the order of the three messages and shows that one
    // missing object does not end the check early.
    EXPECT_EQ(report.Text(), "\nTable Vorlet is NULL\nSchema Vorlet is NULL\nKeyList Vorlet is NULL");
    // The report is optional; without one the result alone tells of the errors.
    EXPECT_FALSE(table->CheckIntegrity(nullptr));
}

// ---- parts of the table that are gone: the table reads as empty where they were, and
// the check, the table's and the pod's, names them

enum class GonePart { ColumnValues, ColumnLinks, KeyList };

// The member text follows the id of the deleted object in the message, so the test joins the two
// at run time and the table below holds just the fixed part.
struct GonePartCase {
    const char* name;
    GonePart part;
    const char* member;  // the member named as missing
    const char* more;    // a further finding of the table check
};

// Losing either the values or the links makes column 2 unloadable with the same further finding,
// so the member text is what tells these two cases apart.
const GonePartCase kGoneParts[] = {
    {"ValuesOfAColumn", GonePart::ColumnValues, "(values of column 2) does not exist",
     "\nColumn 2 (Word) cannot be loaded: its links or values object cannot be opened"},
    {"LinksOfAColumn", GonePart::ColumnLinks, "(links of column 2) does not exist",
     "\nColumn 2 (Word) cannot be loaded: its links or values object cannot be opened"},
    {"KeyList", GonePart::KeyList, "(key list) does not exist", "\nKeyList Vorlet is NULL"},
};

class GonePartTest : public TableCheckTest, public ::testing::WithParamInterface<GonePartCase> {};

TEST_P(GonePartTest, IsNamedByTheTableCheckAndThePodCheck) {
    const VorletID id = MakeFilledTable(*pod, "Gone", 10);
    VorletID gone = 0;
    {
        auto table = OpenTable(*pod, id);
        ASSERT_TRUE(table);
        VorletID links = 0, values = 0;
        // The ids are looked up while the objects still exist, since the deletion and the expected
        // message both need them.
        ASSERT_TRUE(table->FindColumnObjects(2, &links, &values));
        switch (GetParam().part) {
        case GonePart::ColumnValues: gone = values; break;
        case GonePart::ColumnLinks: gone = links; break;
        case GonePart::KeyList: gone = KeyListIdOf(*pod, id); break;
        }
        // Catches a lookup that found nothing before the deletion is tried with id 0.
        ASSERT_NE(gone, 0u);
        pod->RemoveOpenTable(id);
    }
    ASSERT_TRUE(pod->DeleteVorlet(gone, false));
    Reopen();
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    IntegrityReport report;
    EXPECT_FALSE(table->CheckIntegrity(&report));
    const std::string text = report.Text();
    EXPECT_NE(text.find("\nTable member " + VorletIdToText(gone) + " " + GetParam().member), std::string::npos)
        << text;
    EXPECT_NE(text.find(GetParam().more), std::string::npos) << text;
    // The damaged id is that of the table, not of the member that is gone.
    EXPECT_NE(std::find(report.damagedIds.begin(), report.damagedIds.end(), id), report.damagedIds.end());

    // The pod check gets its own report, so its findings cannot be satisfied by text the table
    // check left behind.
    IntegrityReport whole;
    EXPECT_FALSE(pod->CheckIntegrity(&whole));
    EXPECT_NE(whole.Text().find(VorletIdToText(gone)), std::string::npos) << whole.Text();
    EXPECT_NE(whole.Text().find("\nPrivate Vorlet table has errors."), std::string::npos) << whole.Text();
}

INSTANTIATE_TEST_SUITE_P(Parts, GonePartTest, ::testing::ValuesIn(kGoneParts),
                         [](const ::testing::TestParamInfo<GonePartCase>& i) { return CaseName(i.param.name); });

// ---- a key list that lost every key: the links checks have no key to test against, yet
// every row the columns link is missing

TEST_F(TableCheckTest, AKeyListThatLostEveryKeyIsFoundAndRepaired) {
    const VorletID id = MakeFilledTable(*pod, "Emptied", 10);
    {
        std::unique_ptr<Vorlet::KeyListVorlet> keys = OpenKeyList(*pod, id);
        ASSERT_TRUE(keys);
        // The return value proves that all 10 keys were there and went; the columns are untouched
        // and still link the rows.
        ASSERT_EQ(keys->RemoveAllMembers(), 10u);
        keys->FlushBlocks(false, false);
    }
    Reopen();
    {
        auto table = OpenTable(*pod, id);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->RowCount(), 0u);
        IntegrityReport found;
        EXPECT_FALSE(table->CheckIntegrity(&found));
        EXPECT_NE(found.Text().find("\nKeyList Vorlet holds no keys, but the columns link 10 rows"), std::string::npos)
            << found.Text();
        // The missing keys are collected without repair as well, while the row count stays at 0.
        EXPECT_EQ(found.missingKeys.size(), 10u);
        EXPECT_EQ(table->RowCount(), 0u) << "no repair asked";

        IntegrityReport repaired;
        repaired.repair = 1;
        table->CheckIntegrity(&repaired);
        EXPECT_EQ(repaired.FixCount(), 10u) << repaired.Text();
        EXPECT_EQ(table->RowCount(), 10u);
    }
    Reopen();
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->RowCount(), 10u);
    IntegrityReport again;
    EXPECT_TRUE(table->CheckIntegrity(&again)) << again.Text();
    ASSERT_TRUE(table->LoadColumns({}));
    // Compares the contents and not just the number of rows, so keys restored without their values
    // would fail here.
    EXPECT_EQ(ReadContents(*table), ExpectedContents(10, {}));
}

// The counterpart of the emptied list: a key list without keys is an error just when columns link
// rows, and here they link none.
TEST_F(TableCheckTest, AnEmptyTableWithAnEmptyKeyListPasses) {
    const VorletID id = MakeFilledTable(*pod, "Empty", 0);
    Reopen();
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    IntegrityReport report;
    EXPECT_TRUE(table->CheckIntegrity(&report)) << report.Text();
    EXPECT_EQ(report.MessageCount(), 0u);
}

// ---- a column with keys of several values but no multi-valued mark, as loads stored a
// column named twice in a record before they marked it: the check marks it for good and
// reports nothing, with or without repair.

class UnmarkedColumnTest : public TableCheckTest, public ::testing::WithParamInterface<uint8_t> {};

// Row 3 gets a second value in column 2 without the mark, and the check runs with the parameter as
// its repair switch. Both runs expect the same outcome, so the mark must be stored even when no
// repair is asked.
TEST_P(UnmarkedColumnTest, TheCheckMarksItAndTheMarkIsKept) {
    const VorletID id = MakeFilledTable(*pod, "Unmarked", 10);
    {
        auto table = OpenTable(*pod, id);
        ASSERT_TRUE(table && table->LoadColumns({2}));
        Value second = Value::FromText("second", DataType::STRING);
        second.MutableKeys() = {3};
        ASSERT_TRUE(table->FindColumn(2)->AddValue(&second, false, false));
        table->Flush(false);
    }
    // Sorts the texts so that the comparison does not depend on the order in which the column
    // returns them; "second" comes before "word3".
    auto valuesOfRow3 = [](DBTable& table) {
        std::vector<std::unique_ptr<Value>> values;
        table.FindColumn(2)->GetValuesOfKey(3, values);
        std::vector<std::string> texts;
        for (const auto& v : values) texts.push_back(v->ToText(nullptr));
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    const std::vector<std::string> both = {"second", "word3"};
    Reopen();
    {
        auto table = OpenTable(*pod, id);
        ASSERT_TRUE(table && table->LoadColumns({}));
        // Shows that the missing mark survived the reopening, so the mark seen after the check was
        // set by it.
        ASSERT_FALSE(table->FindColumn(2)->IsMultiValued());
        IntegrityReport report;
        report.repair = GetParam();
        EXPECT_TRUE(table->CheckIntegrity(&report)) << report.Text();
        EXPECT_EQ(report.MessageCount(), 0u) << report.Text();
        EXPECT_EQ(report.FixCount(), 0u);
        EXPECT_TRUE(table->FindColumn(2)->IsMultiValued());
        EXPECT_EQ(valuesOfRow3(*table), both);
    }
    Reopen();
    auto table = OpenTable(*pod, id);
    // An empty list does not mean no columns here: column 2 is used right after. No check runs in
    // this second opening, so the mark can come only from storage.
    ASSERT_TRUE(table && table->LoadColumns({}));
    EXPECT_TRUE(table->FindColumn(2)->IsMultiValued());
    EXPECT_EQ(table->FindColumn(2)->CountValuesOfKey(3), 2u);
    EXPECT_EQ(valuesOfRow3(*table), both);
}

// The suffix has to differ between the two values, as the test framework requires unique names: 0
// gives Check and 1 gives Repair.
INSTANTIATE_TEST_SUITE_P(CheckOrRepair, UnmarkedColumnTest, ::testing::Values(uint8_t{0}, uint8_t{1}),
                         [](const auto& info) { return std::string(info.param ? "Repair" : "Check"); });

}  // namespace

// ---- a key list that is zero-filled or gone: the repair makes it again from the rows the
// columns link, once, and the table reads whole after reopening; where a column's links are
// gone too, nothing is counted and the table is said not to be repaired

enum class KeyListDamage { ZeroFilled, Removed };

struct KeyListDamageCase {
    const char* name;
    KeyListDamage damage;
    const char* found;  // what the check names before the repair
};

// The two damages are told apart by the finding: a zero-filled list is still there but has errors,
// while a removed one is missing altogether.
const KeyListDamageCase kKeyListDamages[] = {
    {"ZeroFilled", KeyListDamage::ZeroFilled, "\nKeyList Vorlet has errors"},
    {"Removed", KeyListDamage::Removed, "\nKeyList Vorlet is NULL"},
};

class KeyListDamageTest : public TableCheckTest, public ::testing::WithParamInterface<KeyListDamageCase> {
protected:
    // Damages the key list of the table as the case says, with the pod closed for a
    // zero fill of its blocks in the pod file.
    void Damage(VorletID table) {
        const VorletID keys = KeyListIdOf(*pod, table);
        ASSERT_NE(keys, 0u);
        if (GetParam().damage == KeyListDamage::Removed) {
            pod->RemoveOpenTable(table);
            ASSERT_TRUE(pod->DeleteVorlet(keys, false));
            Reopen();
            return;
        }
        std::unique_ptr<Vorlet::Vorlet> handle = pod->GetVorlet(keys, 0, 0);
        ASSERT_TRUE(handle);
        // The entry is copied out so that the place of the blocks is still known after the handle
        // and the pod are released.
        const ObjectTableEntry e = handle->Entry();
        handle.reset();
        // One write from the first block covers the object only if its blocks lie in a row, and
        // the extent must be at least as long as the object, or the zeros would run into blocks
        // beyond it.
        ASSERT_EQ(ExtentKind(e.extent), ExtentKinds::Unfragmented);
        ASSERT_GE(ExtentCount(e.extent), e.blockCount);
        pod.reset();
        // Opening for input as well as output keeps the existing contents; output alone would
        // truncate the pod file.
        std::fstream file(d.path, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.is_open());
        const std::vector<char> zeros(size_t{e.blockCount} * kBlockSize, 0);
        // Blocks are turned into bytes: an object of 2 blocks starting at block 12 is zeroed from
        // 12 * kBlockSize over 2 * kBlockSize bytes.
        file.seekp(static_cast<std::streamoff>(ExtentFirst(e.extent) * kBlockSize));
        file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        // Closing writes out what the stream still buffers, which must happen before the pod reads
        // the file again.
        file.close();
        ASSERT_TRUE(file.good() || !file.fail());
        Reopen();
    }
};

TEST_P(KeyListDamageTest, OneRepairBringsEveryRowBack) {
    constexpr uint64_t kRows = 200;
    const VorletID id = MakeFilledTable(*pod, "Damaged", kRows);
    Damage(id);
    {
        auto table = OpenTable(*pod, id);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->RowCount(), 0u);
        IntegrityReport found;
        EXPECT_FALSE(table->CheckIntegrity(&found));
        EXPECT_NE(found.Text().find(GetParam().found), std::string::npos) << found.Text();
        EXPECT_EQ(table->RowCount(), 0u) << "no repair asked";

        IntegrityReport repaired;
        repaired.repair = 1;
        table->CheckIntegrity(&repaired);
        // One fix per row, 200 in all, whichever way the key list was damaged.
        EXPECT_EQ(repaired.FixCount(), kRows) << repaired.Text();
        EXPECT_EQ(table->RowCount(), kRows);
    }
    Reopen();
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->RowCount(), kRows);
    IntegrityReport again;
    // Repair is asked again on purpose: a second run over the rebuilt list must find nothing left
    // to fix.
    again.repair = 1;
    EXPECT_TRUE(table->CheckIntegrity(&again)) << again.Text();
    EXPECT_EQ(again.FixCount(), 0u) << again.Text();
    ASSERT_TRUE(table->LoadColumns({}));
    EXPECT_EQ(ReadContents(*table), ExpectedContents(kRows, {}));
    IntegrityReport whole;
    EXPECT_TRUE(pod->CheckIntegrity(&whole)) << whole.Text();
}

// With the links of a column gone as well, rows only that column held cannot be found: the
// repair makes nothing, counts nothing and says so.
TEST_P(KeyListDamageTest, AColumnWithoutLinksLeavesTheTableNotRepaired) {
    const VorletID id = MakeFilledTable(*pod, "Damaged", 20);
    VorletID links = 0, values = 0;
    {
        auto table = OpenTable(*pod, id);
        // The ids of column 3 are read first, because its links are deleted before the key list is
        // damaged.
        ASSERT_TRUE(table && table->FindColumnObjects(3, &links, &values));
        pod->RemoveOpenTable(id);
    }
    ASSERT_TRUE(pod->DeleteVorlet(links, false));
    Damage(id);
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table);
    IntegrityReport report;
    report.repair = 1;
    EXPECT_FALSE(table->CheckIntegrity(&report));
    // "Damaged" is the name given to the table above, not a word of the message.
    EXPECT_NE(report.Text().find("\nTable Damaged is not repaired: "), std::string::npos) << report.Text();
    EXPECT_EQ(report.FixCount(), 0u) << report.Text();
    EXPECT_EQ(table->RowCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Damages, KeyListDamageTest, ::testing::ValuesIn(kKeyListDamages),
                         [](const ::testing::TestParamInfo<KeyListDamageCase>& i) { return CaseName(i.param.name); });

}  // namespace
}  // namespace DBTableCheckTestFile
