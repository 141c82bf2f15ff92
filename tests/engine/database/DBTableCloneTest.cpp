/*
 * Checks that cloning or renaming a table carries its columns, rows and stored query along under
 * the new name, and that a clone stopped halfway leaves no object in the pod. The tests start from
 * the same small table with one query that reads from it, and snapshot or recompute its contents
 * for comparison. The clone and rename tests then drop their table handles and reopen the pod, so
 * the later checks read what was stored and not what was still in memory. The failure test keeps
 * its pod open and refuses one object creation after another until a clone gets through.
 */
#include <algorithm>

#include "engine/database/DBQuery.h"
#include "engine/database/DBTable.h"
#include "engine/database/FilledTable.h"
#include "engine/database/RefuseNthCreateEnv.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/SpaceManager.h"
#include "engine/objects/TriggerVorlets.h"
#include "support/CaseName.h"

namespace DBTableCloneTestFile {
namespace {

using Database::DBTable;

namespace {

constexpr uint64_t kRows = 25;

// Stored table "Items" (rows 1..25) with one query reading FROM it, filtered on Rest = 1.
VorletID AddItemsWithQuery(Pod& pod, VorletID* query) {
    // The definition word holds the data type in its upper 32 bits and the tag number in the lower
    // 32; the type is widened to 64 bits first, or the shift would lose it. EXPECT is used here
    // because ASSERT returns without a value, which a function returning an id cannot do.
    EXPECT_TRUE(pod.AddTagDefinition(
        ".query.from", (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | Vorlet::kQueryTableTagNumber, true));
    const VorletID id = MakeFilledTable(pod, "Items", kRows);
    {
        // Query id 0 starts a new query; its real id is read back after Flush. The block ends the
        // query object before the table is opened below.
        DBQuery q(&pod, id, {}, 0);
        q.SetName("Ones", false);
        EXPECT_TRUE(q.SetSourceTableName("Items"));
        const ColumnId rest = Column(3, DataType::INTEGER, "Rest").Id();
        q.AddFilter(3, &rest);
        FilterCondition c;
        c.columnNumber = 3;
        c.columnId = rest;
        c.op = static_cast<uint8_t>(CompareOp::Equals);
        // No second column takes part: the filter compares Rest with the literal set next.
        c.otherColumn = -1;
        c.SetLiteralFromText("1", FilterCondition::kDefaultDateFormat);
        EXPECT_TRUE(q.UpdateCondition(1, c));
        q.Flush();
        *query = q.GetQueryId();
    }
    auto table = OpenTable(pod, id);
    EXPECT_TRUE(table && table->AddQuery(*query));
    return id;
}

std::vector<VorletRecord> Members(Pod& pod, VorletID set, uint16_t type, uint16_t subtype) {
    std::vector<VorletRecord> all, out;
    pod.GetSetRecords(set, all);
    for (const VorletRecord& r : all) {
        if (r.type == type && r.subtype == subtype) out.push_back(r);
    }
    return out;
}

// Column numbers, names and id words in schema order.
std::vector<std::pair<std::string, uint64_t>> Columns(DBTable& t) {
    std::vector<std::pair<std::string, uint64_t>> out;
    // The number only serves the lookups. Two lists are equal when names, id words and their order
    // agree.
    for (uint32_t n : t.ColumnOrder()) out.emplace_back(t.GetColumnName(n), t.GetColumnIdBits(n));
    return out;
}

void ExpectSound(DBTable& t) {
    IntegrityReport report;
    EXPECT_TRUE(t.CheckIntegrity(&report)) << t.Name() << ": " << report.text;
}

struct CloneCase {
    const char* name;
    bool withData;
    bool withQueries;
};

// The four combinations of the two flags, so rows and queries are shown to be copied independently
// of each other.
const CloneCase kClones[] = {
    {"DataAndQueries", true, true},
    {"DataOnly", true, false},
    {"ColumnsAndQueries", false, true},
    {"ColumnsOnly", false, false},
};

class TableCloneTest : public StoredPodTest, public ::testing::WithParamInterface<CloneCase> {};

TEST_P(TableCloneTest, CopiesWhatWasAskedAndLeavesTheSourceAlone) {
    const CloneCase& c = GetParam();
    VorletID query = 0;
    const VorletID source = AddItemsWithQuery(*pod, &query);
    auto table = OpenTable(*pod, source);
    ASSERT_TRUE(table && table->LoadColumns({}));
    const TableContents before = ReadContents(*table);
    // Guards the comparisons below, which would prove nothing with an empty snapshot.
    ASSERT_EQ(before.rows.size(), kRows);

    const VorletID copy = table->Clone("Copy", c.withData, c.withQueries);
    ASSERT_NE(copy, 0u);
    ASSERT_NE(copy, source);
    EXPECT_EQ(ReadContents(*table), before) << "source untouched";
    // The source still owns its one query, so a clone copies it and does not move it.
    EXPECT_EQ(Members(*pod, source, VorletTypes::Set, SetSubtypes::DBQuery).size(), 1u);
    ExpectSound(*table);
    // Taken as plain values now, because the table is released before the pod is reopened.
    const auto sourceColumns = Columns(*table);
    table.reset();
    Reopen();

    auto cloned = OpenTable(*pod, copy);
    ASSERT_TRUE(cloned && cloned->LoadColumns({}));
    EXPECT_EQ(cloned->Name(), "Copy");
    EXPECT_EQ(Columns(*cloned), sourceColumns);
    if (c.withData) {
        EXPECT_EQ(ReadContents(*cloned), before);
    } else {
        EXPECT_EQ(cloned->RowCount(), 0u);
    }
    ExpectSound(*cloned);
    // Every object of the copy is its own and carries the new name.
    std::vector<VorletRecord> members;
    pod->GetSetRecords(copy, members);
    std::vector<VorletRecord> sourceMembers;
    pod->GetSetRecords(source, sourceMembers);
    for (const VorletRecord& m : members) {
        // An object listed under both tables would let a change to one reach the other.
        EXPECT_TRUE(std::none_of(sourceMembers.begin(), sourceMembers.end(),
                                 [&](const VorletRecord& s) { return s.id == m.id; }));
        // Queries are left out of the name check because they keep their own name: the copied one
        // is still called Ones.
        if (m.type == VorletTypes::Set && m.subtype == SetSubtypes::DBQuery) continue;
        EXPECT_NE(pod->GetVorletName(m.id).find("Copy"), std::string::npos) << pod->GetVorletName(m.id);
    }

    const auto queries = Members(*pod, copy, VorletTypes::Set, SetSubtypes::DBQuery);
    // Has to be fatal, since queries[0] is read below.
    ASSERT_EQ(queries.size(), c.withQueries ? 1u : 0u);
    if (!c.withQueries) return;
    DBQuery q(pod.get(), copy, {}, queries[0].id);
    EXPECT_EQ(q.Name(), "Ones");
    EXPECT_EQ(q.SourceTableName(), "Copy");
    std::string sql;
    q.GetSqlText(&sql, 0);
    // The generated text is checked besides the stored name, so both must have moved to the copy.
    EXPECT_NE(sql.find("FROM Copy"), std::string::npos) << sql;
    const auto triggers = Members(*pod, queries[0].id, VorletTypes::Trigger, TriggerSubtypes::DBQueryFilter);
    // Without this an empty list would skip the loop and pass.
    ASSERT_FALSE(triggers.empty());
    for (const VorletRecord& t : triggers) {
        VorletRecord stored;
        ASSERT_TRUE(pod->GetVorletRecord(t.id, stored));
        EXPECT_EQ(stored.info, copy) << "the filter points at the new table";
    }
    DBQuery original(pod.get(), source, {}, query);
    EXPECT_EQ(original.SourceTableName(), "Items");
}

INSTANTIATE_TEST_SUITE_P(Cases, TableCloneTest, ::testing::ValuesIn(kClones),
                         [](const ::testing::TestParamInfo<CloneCase>& i) { return CaseName(i.param.name); });

TEST(TableCloneFailureTest, AnyObjectThatCannotBeMadeLeavesNothing) {
    // Declared before the environment and the pod, so that on leaving the test the table and pod
    // are destroyed first, then the environment, then the folder.
    TempFolder dir;
    RefuseNthCreateEnv env;
    auto pod = OpenPod(DescribePod(PodStorageKinds::Folder, dir, 100000), &env);
    ASSERT_TRUE(pod);
    VorletID query = 0;
    const VorletID source = AddItemsWithQuery(*pod, &query);
    auto table = OpenTable(*pod, source);
    ASSERT_TRUE(table && table->LoadColumns({}));
    const TableContents before = ReadContents(*table);
    // Table object, key list, schema, six column objects, the query and its members: each
    // refusal point in turn, the third column object among them.
    VorletID made = 0;
    // Ends at the first clone that succeeds. A clone needing m new objects is refused for n = 1 to
    // m and gets through at n = m + 1.
    for (long n = 1; n <= 30 && made == 0; ++n) {
        const uint64_t objects = pod->GetVorletCount(5);
        // Restarts the count, so that n counts from the first object of this clone.
        env.creates = 0;
        env.refuseAt = n;
        made = table->Clone("Copy" + std::to_string(n), true, true);
        // Refusals are off again before the checks, and stay off after the loop.
        env.refuseAt = 0;
        if (made == 0) {
            EXPECT_EQ(pod->GetVorletCount(5), objects) << "refused at new object " << n;
        } else {
            // Success at n means n - 1 creations were enough, so n > 10 stands for at least ten
            // objects: table, key list, schema, six for the columns and the query.
            EXPECT_GT(n, 10) << "a full clone of three columns and a query needs more objects";
        }
    }
    // Still 0 if all thirty rounds were refused, in which case no full clone was ever seen.
    EXPECT_NE(made, 0u);
    EXPECT_EQ(ReadContents(*table), before);
    ExpectSound(*table);
    IntegrityReport report;
    // A pod without a space manager has nothing to check here.
    EXPECT_TRUE(pod->Space() == nullptr || pod->Space()->CheckIntegrity(&report)) << report.text;
}

TEST_F(StoredPodTest, RenameReachesEveryObjectAndTheQueries) {
    VorletID query = 0;
    const VorletID id = AddItemsWithQuery(*pod, &query);
    {
        auto table = OpenTable(*pod, id);
        ASSERT_TRUE(table);
        const uint64_t objects = pod->GetVorletCount(1);
        table->Rename("Items");  // the same name: nothing changes
        table->Rename("Stock");
        EXPECT_EQ(table->Name(), "Stock");
        // Renaming changes names in place and neither adds nor drops an object.
        EXPECT_EQ(pod->GetVorletCount(1), objects);
        pod->RemoveOpenTable(id);
    }
    Reopen();
    auto table = OpenTable(*pod, id);
    ASSERT_TRUE(table && table->LoadColumns({}));
    EXPECT_EQ(table->Name(), "Stock");
    EXPECT_EQ(pod->GetVorletName(id), "Stock");
    std::vector<VorletRecord> members;
    pod->GetSetRecords(id, members);
    for (const VorletRecord& m : members) {
        const std::string name = pod->GetVorletName(m.id);
        if (m.type == VorletTypes::Set && m.subtype == SetSubtypes::DBQuery) {
            EXPECT_EQ(name, "Ones");
        } else if (m.type == VorletTypes::Set) {
            // The other set among the members is the key list, as queries were handled above.
            EXPECT_EQ(name, "Keys for DBTable: Stock");
        } else if (m.type == VorletTypes::Schema) {
            EXPECT_EQ(name, "Schema for DBTable: Stock");
        } else {
            // The upper half of a column object's info is its column number: 3 there leads to
            // Rest, and so to the object name built from Stock and Rest.
            const std::string column = table->GetColumnName(static_cast<uint32_t>(m.info >> 32));
            EXPECT_EQ(name, Database::ColumnObjectName("Stock", column));
        }
    }
    DBQuery q(pod.get(), id, {}, query);
    EXPECT_EQ(q.SourceTableName(), "Stock");
    std::string sql;
    q.GetSqlText(&sql, 0);
    EXPECT_NE(sql.find("FROM Stock"), std::string::npos) << sql;
    // The empty set means that no row is missing: a rename leaves the rows alone.
    EXPECT_EQ(ReadContents(*table), ExpectedContents(kRows, {}));
    ExpectSound(*table);
}

}  // namespace

}  // namespace
}  // namespace DBTableCloneTestFile
