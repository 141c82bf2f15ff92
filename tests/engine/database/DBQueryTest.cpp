/*
 * Drives stored queries over a four-column table: it builds them through a DBQuery handle, closes
 * or reverts the handle, and checks what the pod holds and which SQL text comes out. A handle that
 * goes out of scope keeps its edits, while RevertChanges drops them, also those already flushed.
 * Tests that reopen the pod therefore close their handles in an inner block first. Conditions of a
 * filter form a tree whose nodes are addressed by id: 1 is the first condition, and splitting it
 * adds group 2 and a second condition 3. Edits go to the current filter, which is the one added
 * last unless another is chosen.
 */
#include "engine/database/DBQuery.h"

#include <cstring>
#include <functional>

#include "engine/database/DBTable.h"
#include "engine/database/DatabaseTestSupport.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/TriggerVorlets.h"
#include "support/StoredForms.h"

namespace DBQueryTestFile {
namespace {

// The numbers 1 to 4 are used as plain literals all through the tests, in selections, sorting and
// filters, so they cannot be changed here alone.
const ColumnRecord kName = Column(1, DataType::STRING, "Name");
const ColumnRecord kPrice = Column(2, DataType::INTEGER, "Price");
const ColumnRecord kQty = Column(3, DataType::INTEGER, "Qty");
// The space in the name makes it need quotes in SQL. The column is text in spite of its name, so a
// literal 5 compared with it comes out as '5'.
const ColumnRecord kUnitPrice = Column(4, DataType::STRING, "unit price");

std::vector<ColumnRecord> SalesColumns() { return {kName, kPrice, kQty, kUnitPrice}; }

// A condition on the record's column with the literal parsed from text.
FilterCondition Leaf(const ColumnRecord& column, CompareOp op, const std::string& text, uint8_t negate = 0) {
    // Leaves the id unset, since UpdateCondition is told separately which node to change.
    FilterCondition c;
    c.columnNumber = static_cast<int32_t>(column.number);
    c.columnId = column.Id();
    c.op = static_cast<uint8_t>(op);
    c.negate = negate;
    // The same value a condition has when AddFilter creates it, as FilterIndexRules checks.
    c.otherColumn = -1;
    // An empty text leaves the condition without a literal, which is what IsNull needs. For In the
    // text is a comma list.
    if (!text.empty()) c.SetLiteralFromText(text, FilterCondition::kDefaultDateFormat);
    return c;
}

// Carries only the kind. UpdateCondition with it switches an existing group between AND and OR and
// leaves the conditions below as they are.
FilterCondition Group(int32_t kind) {
    FilterCondition c;
    c.nodeKind = kind;
    return c;
}

std::vector<std::string> Texts(const std::vector<std::unique_ptr<Value>>& values) {
    std::vector<std::string> out;
    for (const auto& v : values) out.push_back(v->ToText(nullptr));
    return out;
}

// A FILE pod with a "Sales" table and the FROM-name tag defined, reopenable.
class DBQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Open();
        auto table = pod->CreateDBTable("Sales", SalesColumns(), 0, nullptr);
        ASSERT_TRUE(table && table->TableObject());
        tableId = table->TableObject()->Id();
        // The type of the tag's value sits in the upper 32 bits and the tag number in the lower
        // ones. Without this definition SetSourceTableName answers false on a pod.
        ASSERT_TRUE(pod->AddTagDefinition(
            ".query.from", (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | Vorlet::kQueryTableTagNumber,
            true));
    }
    void Open() {
        pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
        ASSERT_TRUE(pod);
    }
    // The old pod is closed before the file is opened again, so later reads come from what was
    // stored. Query handles hold a plain pointer to the pod and must be gone by then.
    void Reopen() {
        pod.reset();
        Open();
    }
    // Query id 0 creates a new query object in the pod, and the empty column list makes the handle
    // take the table's own records. Load differs only in passing the id of a stored query.
    std::unique_ptr<DBQuery> NewQuery() { return std::make_unique<DBQuery>(pod.get(), tableId, std::vector<ColumnRecord>{}, 0); }
    std::unique_ptr<DBQuery> Load(VorletID query) {
        return std::make_unique<DBQuery>(pod.get(), tableId, std::vector<ColumnRecord>{}, query);
    }
    // The members of the stored query object of that type and subtype.
    std::vector<VorletID> Members(VorletID query, uint16_t type, uint16_t subtype) {
        // Keeps the order in which the pod lists the members.
        // CommittedEditIsStoredAndRemovedFilterDeleted relies on it to match filter indexes with
        // object ids.
        std::vector<VorletRecord> records;
        pod->GetSetRecords(query, records);
        std::vector<VorletID> out;
        for (const VorletRecord& r : records) {
            if (r.type == type && r.subtype == subtype) out.push_back(r.id);
        }
        return out;
    }
    // Private triggers of either query kind in the pod.
    size_t Triggers() {
        std::vector<VorletRecord> out;
        pod->ListVorlets(VorletClasses::Private, VorletTypes::Trigger, 0, out);
        return out.size();
    }
    // A stored query "Cheap" FROM Sales with two filters:
    //   0: (Name = 'O''Brien') OR (Qty > 3)      1: Price < 100
    VorletID StoreTwoFilterQuery() {
        auto q = NewQuery();
        q->SetName("Cheap", false);
        EXPECT_TRUE(q->SetSourceTableName("Sales"));
        const ColumnId nameId = kName.Id();
        q->AddFilter(1, &nameId);
        EXPECT_TRUE(q->UpdateCondition(1, Leaf(kName, CompareOp::Equals, "O'Brien")));
        // The split turns condition 1 into an OR group over itself and a copy. The copy has id 3,
        // and the next update makes it the Qty condition.
        const int group = q->SplitCondition(1);
        EXPECT_NE(group, 0);
        EXPECT_TRUE(q->UpdateCondition(3, Leaf(kQty, CompareOp::GreaterThan, "3")));
        const ColumnId priceId = kPrice.Id();
        // The new filter becomes the current one and counts its ids from 1 again, so the update
        // below changes Price and leaves the first filter's condition 1 alone.
        q->AddFilter(2, &priceId);
        EXPECT_TRUE(q->UpdateCondition(1, Leaf(kPrice, CompareOp::LessThan, "100")));
        q->SetSort(2, false);
        q->SetLimit(5);
        // The id is read while the handle lives; the handle then closes at the end of the function
        // and its edits stay in the pod.
        return q->GetQueryId();
    }

    // Declared before the pod, so it is destroyed after it: the pod is closed while its folder
    // still exists.
    TempFolder dir;
    std::unique_ptr<Pod> pod;
    VorletID tableId = 0;
};

TEST_F(DBQueryTest, NewQueryIsWrittenBackAndLoadsAfterReopen) {
    VorletID id;
    std::vector<FilterCondition> written;
    {
        auto q = NewQuery();
        ASSERT_NE(q->GetQueryId(), 0u);
        id = q->GetQueryId();
        EXPECT_EQ(q->Columns().size(), 4u);  // the table's own records
        q->SetName("Big orders", false);
        EXPECT_TRUE(q->SetSourceTableName("Sales"));
        q->SetSelectedColumns({1, 4});
        q->SetSort(2, false);
        q->SetGroupBy(1);
        q->SetLimit(10);
        q->SetParameterColumn(3);
        // Naming a parameter column alone gives no value; it stays null until one is set.
        EXPECT_TRUE(q->ParameterValue().IsNull());
        q->SetParameterValue(Value::FromText("12", DataType::INTEGER));
        EXPECT_EQ(q->ParameterValue().ToText(nullptr), "12");
        const ColumnId priceId = kPrice.Id();
        EXPECT_EQ(q->AddFilter(2, &priceId), 0);
        EXPECT_TRUE(q->UpdateCondition(1, Leaf(kPrice, CompareOp::GreaterThan, "10")));
        // Read before the handle closes, to be compared in stored form with what a fresh handle
        // loads after the reopen.
        ASSERT_TRUE(q->GetFilterConditions(0, &written));
    }
    Reopen();
    auto q = Load(id);
    EXPECT_EQ(q->GetQueryId(), id);
    EXPECT_EQ(q->Name(), "Big orders");
    EXPECT_EQ(q->SourceTableName(), "Sales");
    EXPECT_EQ(q->Selection(), (std::vector<int>{1, 4}));
    EXPECT_EQ(q->SortColumn(), 2u);
    EXPECT_FALSE(q->Ascending());
    EXPECT_EQ(q->GroupBy(), 1u);
    EXPECT_EQ(q->Limit(), 10u);
    EXPECT_EQ(q->ParameterColumn(), 3u);
    ASSERT_EQ(q->GetFilterCount(), 1);
    EXPECT_EQ(q->CurrentFilter(), 0);
    std::vector<FilterCondition> back;
    ASSERT_TRUE(q->GetFilterConditions(0, &back));
    EXPECT_EQ(StoredForms(back), StoredForms(written));
    std::string sql;
    q->GetSqlText(&sql, 0);
    // The parameter column and its value 12 leave no trace in this text. A selection replaces the
    // star, and the name with a space is quoted.
    EXPECT_EQ(sql, "SELECT Name, \"unit price\" FROM Sales WHERE (Price > 10) GROUP BY Name ORDER BY Price DESC LIMIT 10;");

    // The parts are named after the query and are its members.
    const std::vector<VorletID> selections = Members(id, VorletTypes::Trigger, TriggerSubtypes::DBQuerySelections);
    const std::vector<VorletID> filters = Members(id, VorletTypes::Trigger, TriggerSubtypes::DBQueryFilter);
    ASSERT_EQ(selections.size(), 1u);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(pod->GetVorletName(id), "Big orders");
    EXPECT_EQ(pod->GetVorletName(selections[0]), "Selected Columns for DB Query: Big orders");
    EXPECT_EQ(pod->GetVorletName(filters[0]), "Conditions for DB Query: Big orders");
}

TEST_F(DBQueryTest, NamingRules) {
    const VorletID id = StoreTwoFilterQuery();
    auto q = Load(id);
    // With true the new name reaches the handle only: even after a flush the pod still calls the
    // object Cheap. With false the object itself is renamed at the flush.
    q->SetName("Kept object name", true);
    EXPECT_EQ(q->Name(), "Kept object name");
    q->Flush();
    EXPECT_EQ(pod->GetVorletName(id), "Cheap");
    q->SetName("Renamed", false);
    q->Flush();
    EXPECT_EQ(pod->GetVorletName(id), "Renamed");
    EXPECT_TRUE(q->SetSourceTableName("Sales"));  // equal: nothing to store
    EXPECT_TRUE(q->SetSourceTableName("Order Lines"));
    std::string sql;
    // The query has two filters, so index 9 names none of them and the text comes out without a
    // WHERE part.
    q->GetSqlText(&sql, 9);
    EXPECT_EQ(sql, "SELECT * FROM \"Order Lines\" ORDER BY Price DESC LIMIT 5;");
    std::string column = "unchanged";
    // An unknown column number leaves the output string as it was, so a caller has to set it
    // beforehand to notice.
    q->GetColumnName(99, &column);
    EXPECT_EQ(column, "unchanged");
    q->GetColumnName(4, &column);
    EXPECT_EQ(column, "unit price");
    uint64_t bits = 0;
    q->GetColumnIdBits(3, &bits);
    EXPECT_EQ(bits, kQty.Id());
}

TEST_F(DBQueryTest, FromNameIsRefusedWithoutTheTagAndFreeWithoutAQueryObject) {
    // A pod that never defined the FROM-name tag cannot store it.
    TempFolder other;
    auto bare = OpenPod(DescribePod(PodStorageKinds::File, other));
    ASSERT_TRUE(bare);
    DBQuery q(bare.get(), 0, SalesColumns(), 0);
    EXPECT_FALSE(q.SetSourceTableName("Sales"));
    // Without a pod there is no query object and the id is 0. The FROM name is then accepted, with
    // nothing to store it in, while a remote column list is refused.
    DBQuery empty(nullptr, 0, SalesColumns(), 0);
    EXPECT_EQ(empty.GetQueryId(), 0u);
    EXPECT_TRUE(empty.SetSourceTableName("Sales"));
    EXPECT_FALSE(empty.SetRemoteColumns(SalesColumns()));
}

// An edit of a stored query, cancelled: the pod holds what it held before, after reopen,
// also when the handle was flushed (or the pod flushed its live handles) midway.
class DBQueryRevertTest : public DBQueryTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DBQueryRevertTest, CancelledEditLeavesTheStoredQueryAsItWas) {
    const bool flushMidway = GetParam();
    const VorletID id = StoreTwoFilterQuery();
    std::vector<FilterCondition> before0, before1;
    {
        // The conditions are read from a handle of their own, which closes unchanged before the
        // reopen. They are the state the cancelled edit must come back to.
        auto q = Load(id);
        ASSERT_TRUE(q->GetFilterConditions(0, &before0));
        ASSERT_TRUE(q->GetFilterConditions(1, &before1));
    }
    Reopen();
    {
        auto q = Load(id);
        ASSERT_EQ(q->GetFilterCount(), 2);
        // Change a condition of the OR filter, remove the other filter, then remove a
        // condition of what remains.
        const uint16_t orFilter = before0.size() == 3 ? 0 : 1;
        // The OR filter has three nodes, two conditions and their group, and the Price filter has
        // one, so the size tells which index is which.
        ASSERT_TRUE(q->SetCurrentFilter(orFilter));
        ASSERT_TRUE(q->UpdateCondition(1, Leaf(kName, CompareOp::Equals, "Smith")));
        ASSERT_TRUE(q->RemoveFilter(static_cast<uint16_t>(1 - orFilter)));
        EXPECT_EQ(q->GetFilterCount(), 1);
        // Only one filter is left after the removal, so it is now at index 0 whichever place it
        // had before.
        ASSERT_TRUE(q->SetCurrentFilter(0));
        ASSERT_TRUE(q->RemoveCondition(3));
        const ColumnId qtyId = kQty.Id();
        q->AddFilter(3, &qtyId);
        q->SetName("Other", false);
        EXPECT_TRUE(q->SetSourceTableName("Elsewhere"));
        q->SetSelectedColumns({2});
        q->SetSort(1, true);
        q->SetLimit(0);
        // The flushes put the half-done edit into the pod, so the revert cannot merely forget
        // unsaved changes; it has to undo stored ones as well.
        if (flushMidway) {
            q->Flush();
            pod->Flush(false);
        }
        q->RevertChanges();
        // The handle shows the old state at once. The reopen below then checks the pod itself,
        // which a handle with correct fields alone would not prove.
        EXPECT_EQ(q->SortColumn(), 2u);
        EXPECT_EQ(q->Limit(), 5u);
        EXPECT_TRUE(q->Selection().empty());
    }
    Reopen();
    auto q = Load(id);
    EXPECT_EQ(q->Name(), "Cheap");
    EXPECT_EQ(pod->GetVorletName(id), "Cheap");
    EXPECT_EQ(q->SourceTableName(), "Sales");
    EXPECT_TRUE(q->Selection().empty());
    EXPECT_EQ(q->SortColumn(), 2u);
    EXPECT_FALSE(q->Ascending());
    EXPECT_EQ(q->Limit(), 5u);
    // The filter removed during the edit is back, next to the one that was changed.
    ASSERT_EQ(q->GetFilterCount(), 2);
    std::vector<FilterCondition> after0, after1;
    ASSERT_TRUE(q->GetFilterConditions(0, &after0));
    ASSERT_TRUE(q->GetFilterConditions(1, &after1));
    EXPECT_EQ(StoredForms(after0), StoredForms(before0));
    EXPECT_EQ(StoredForms(after1), StoredForms(before1));
    // The filter added during the cancelled edit is gone from the pod, not only the query.
    EXPECT_EQ(Members(id, VorletTypes::Trigger, TriggerSubtypes::DBQueryFilter).size(), 2u);
}

// Runs the same edit with and without the flush halfway; both must end in the same stored state.
INSTANTIATE_TEST_SUITE_P(FlushMidway, DBQueryRevertTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Flushed") : std::string("NotFlushed");
                         });

TEST_F(DBQueryTest, CommittedEditIsStoredAndRemovedFilterDeleted) {
    const VorletID id = StoreTwoFilterQuery();
    VorletID removed = 0;
    {
        auto q = Load(id);
        const std::vector<VorletID> members = Members(id, VorletTypes::Trigger, TriggerSubtypes::DBQueryFilter);
        ASSERT_EQ(members.size(), 2u);
        // The handle lists the filters in member order: remove the one on Price.
        uint16_t price = 0;
        std::vector<FilterCondition> conditions;
        for (uint16_t i = 0; i < 2; ++i) {
            ASSERT_TRUE(q->GetFilterConditions(i, &conditions));
            // The Price filter is a single condition, while the other one has three nodes. Its
            // index then also finds its object among the members.
            if (conditions.size() == 1) price = i;
        }
        removed = members[price];
        // Two filters have the indexes 0 and 1, so 2 is refused and nothing is removed.
        EXPECT_FALSE(q->RemoveFilter(2));
        ASSERT_TRUE(q->RemoveFilter(price));
        EXPECT_TRUE(pod->HasVorlet(removed));  // deleted only when the edit is kept
        ASSERT_EQ(q->CurrentFilter(), 0);
        // Id 2 is the group made by the split in StoreTwoFilterQuery. Its kind changes from OR to
        // AND and both conditions stay under it.
        ASSERT_TRUE(q->UpdateCondition(2, Group(kFilterAnd)));
        ASSERT_TRUE(q->UpdateCondition(3, Leaf(kQty, CompareOp::LessEqual, "9")));
        q->SetSelectedColumns({3, 1});
        q->SetSort(3, true);
        q->SetLimit(0);
    }
    Reopen();
    // The handle has closed by now and so kept the edit, which is the moment the removed filter's
    // object goes.
    EXPECT_FALSE(pod->HasVorlet(removed));
    auto q = Load(id);
    ASSERT_EQ(q->GetFilterCount(), 1);
    std::string sql;
    q->GetSqlText(&sql, 0);
    // The selection keeps the order it was given in, Qty before Name, and a limit of 0 leaves the
    // LIMIT part out.
    EXPECT_EQ(sql, "SELECT Qty, Name FROM Sales WHERE ((Name = 'O''Brien') AND (Qty <= 9)) ORDER BY Qty ASC;");
}

TEST_F(DBQueryTest, NewQueryRevertedLeavesNothingBehind) {
    VorletID query, selection;
    // Counted before the query exists, so the two filters and the selection must all be gone for
    // the numbers to agree at the end.
    const size_t triggersBefore = Triggers();
    {
        auto q = NewQuery();
        query = q->GetQueryId();
        q->SetName("Draft", false);
        const ColumnId nameId = kName.Id();
        q->AddFilter(1, &nameId);
        q->AddFilter(1, &nameId);
        q->SetSelectedColumns({1});
        // Puts the draft and its parts into the pod, so the revert has real objects to delete. It
        // is also what lets Members find the selection.
        q->Flush();
        const std::vector<VorletID> held = Members(query, VorletTypes::Trigger, TriggerSubtypes::DBQuerySelections);
        ASSERT_EQ(held.size(), 1u);
        selection = held[0];
        // The handle closes right after this, and closing must not write the reverted draft back.
        q->RevertChanges();
    }
    Reopen();
    EXPECT_FALSE(pod->HasVorlet(query));
    EXPECT_FALSE(pod->HasVorlet(selection));
    EXPECT_EQ(Triggers(), triggersBefore);  // neither filter is left either
}

TEST_F(DBQueryTest, FilterIndexRules) {
    auto q = NewQuery();
    // With no filter there is no current one, shown as -1. Every condition call below must then
    // refuse, or leave its output alone, instead of reaching into an empty list.
    EXPECT_EQ(q->CurrentFilter(), -1);
    FilterCondition none;
    q->GetCondition(&none, 1);
    EXPECT_EQ(none.id, 0);
    EXPECT_FALSE(q->RemoveCondition(1));
    EXPECT_EQ(q->SplitCondition(1), 0);
    EXPECT_FALSE(q->UpdateCondition(1, Leaf(kName, CompareOp::Equals, "a")));
    const ColumnId nameId = kName.Id();
    const ColumnId priceId = kPrice.Id();
    q->AddFilter(1, &nameId);
    q->AddFilter(2, &priceId);
    // Adding makes the new filter current, here index 1 of two.
    EXPECT_EQ(q->CurrentFilter(), 1);
    EXPECT_FALSE(q->SetCurrentFilter(2));  // equal to the count
    EXPECT_EQ(q->CurrentFilter(), 1);
    ASSERT_TRUE(q->SetCurrentFilter(0));
    // A filter added while another is current becomes the current one.
    q->AddFilter(3, &priceId);
    EXPECT_EQ(q->CurrentFilter(), 2);
    FilterCondition first;
    q->GetCondition(&first, 1);
    // The number comes from the first argument: Price's id was passed along with number 3, and 3
    // is what the condition holds. A new filter starts with one Equals condition, which has id 1.
    EXPECT_EQ(first.columnNumber, 3);
    EXPECT_EQ(first.Op(), CompareOp::Equals);
    EXPECT_EQ(first.otherColumn, -1);
    // Removing the current filter at the front leaves the next one current.
    ASSERT_TRUE(q->SetCurrentFilter(0));
    ASSERT_TRUE(q->RemoveFilter(0));
    EXPECT_EQ(q->CurrentFilter(), 0);
    // Of three filters two are left here. Removing index 1 and then index 0 empties the list, and
    // the current index goes back to -1.
    ASSERT_TRUE(q->RemoveFilter(1));
    ASSERT_TRUE(q->RemoveFilter(0));
    EXPECT_EQ(q->CurrentFilter(), -1);
    q->RevertChanges();
}

TEST_F(DBQueryTest, UsedColumnsAreTheSelectionThenTheCurrentFilters) {
    auto q = NewQuery();
    std::vector<int> used;
    // No selection means every column, as the star in the SQL text does.
    q->GetUsedColumns(&used);
    EXPECT_EQ(used, (std::vector<int>{1, 2, 3, 4}));
    q->SetSelectedColumns({3});
    q->GetUsedColumns(&used);
    EXPECT_EQ(used, (std::vector<int>{3}));
    const ColumnId qtyId = kQty.Id();
    q->AddFilter(3, &qtyId);
    // The split copies the Qty condition to id 3. Turning condition 1 into one on Name leaves a
    // filter that uses both Name and Qty.
    ASSERT_NE(q->SplitCondition(1), 0);
    // Not flushed yet: the edited conditions count.
    ASSERT_TRUE(q->UpdateCondition(1, Leaf(kName, CompareOp::Equals, "a")));
    q->GetUsedColumns(&used);
    // Selected columns come first, then those the filter adds. Qty is in both and is listed once.
    EXPECT_EQ(used, (std::vector<int>{3, 1}));
    // With the selection cleared the answer is all four columns again, whatever the filter uses.
    q->SetSelectedColumns({});
    q->GetUsedColumns(&used);
    EXPECT_EQ(used, (std::vector<int>{1, 2, 3, 4}));
    q->RevertChanges();
}

TEST_F(DBQueryTest, RemoteColumnsComeFromTheSchemaMember) {
    const std::vector<ColumnRecord> remote = {Column(7, DataType::STRING, "City"),
                                              Column(8, DataType::DOUBLE, "Area km2")};
    VorletID id;
    {
        DBQuery q(pod.get(), 0, SalesColumns(), 0);
        id = q.GetQueryId();
        q.SetName("Remote", false);
        ASSERT_TRUE(q.SetRemoteColumns(SalesColumns()));
        // The second call takes the place of the first list; the last check of the test finds one
        // schema member, not two.
        ASSERT_TRUE(q.SetRemoteColumns(remote));  // replaces the first list
    }
    Reopen();
    // Neither a table nor a column list is given, so the columns can only come from what the query
    // stored about itself.
    DBQuery q(pod.get(), 0, {}, id);
    ASSERT_EQ(q.Columns().size(), 2u);
    EXPECT_EQ(q.Columns()[0].Name(), "City");
    EXPECT_EQ(q.Columns()[1].Id(), remote[1].Id());
    EXPECT_EQ(Members(id, VorletTypes::Schema, SchemaSubtypes::DBQueryColumns).size(), 1u);
}

// ---- condition edits: the tree each edit leaves, as the filter's WHERE text

struct EditCase {
    const char* name;
    // Cases in which an edit must be refused negate the answer, so the test can expect true from
    // every case.
    std::function<bool(DBQuery&)> edit;  // what the last step answers
    const char* where;                   // the filter's WHERE text afterwards
};

// Starting point: one filter on Name, split into OR(1: Name = 'a', 3: Qty > 3).
class DBQueryEditTest : public DBQueryTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(DBQueryEditTest, EditLeavesTheExpectedTree) {
    auto q = NewQuery();
    q->SetSourceTableName("Sales");
    const ColumnId nameId = kName.Id();
    q->AddFilter(1, &nameId);
    ASSERT_TRUE(q->UpdateCondition(1, Leaf(kName, CompareOp::Equals, "a")));
    // The answer is the id of the new group. The cases rely on these ids: 1 and 3 are the
    // conditions, 2 is the group.
    ASSERT_EQ(q->SplitCondition(1), 2);
    ASSERT_TRUE(q->UpdateCondition(3, Leaf(kQty, CompareOp::GreaterThan, "3")));
    const EditCase& c = GetParam();
    const bool answered = c.edit(*q);
    std::string sql;
    q->GetSqlText(&sql, 0);
    const std::string prefix = "SELECT * FROM Sales WHERE ";
    // Stops the test if the text is shorter than expected, since taking a substring from beyond
    // the end would throw.
    ASSERT_EQ(sql.substr(0, prefix.size()), prefix);
    EXPECT_EQ(sql.substr(prefix.size()), std::string(c.where) + ";");
    EXPECT_TRUE(answered);
    q->RevertChanges();
}

// Removing one side of a group removes the group too and moves the sibling up. Splitting 3 makes
// group 4 with a copy at 5, so removing 5 brings the first tree back. List items keep their
// spaces: "x, y" gives 'x' and ' y'.
const EditCase kEditCases[] = {
    {"Unchanged", [](DBQuery&) { return true; }, "((Name = 'a') OR (Qty > 3))"},
    {"GroupBecomesAnd", [](DBQuery& q) { return q.UpdateCondition(2, Group(kFilterAnd)); },
     "((Name = 'a') AND (Qty > 3))"},
    {"LeafTakesColumnOperatorNegationAndValues",
     [](DBQuery& q) { return q.UpdateCondition(1, Leaf(kUnitPrice, CompareOp::In, "x, y", 1)); },
     "(NOT(\"unit price\" IN ('x',' y')) OR (Qty > 3))"},
    {"LeafDoesNotReplaceGroup", [](DBQuery& q) { return !q.UpdateCondition(2, Leaf(kName, CompareOp::Equals, "z")); },
     "((Name = 'a') OR (Qty > 3))"},
    {"GroupDoesNotReplaceLeaf", [](DBQuery& q) { return !q.UpdateCondition(1, Group(kFilterAnd)); },
     "((Name = 'a') OR (Qty > 3))"},
    {"RemoveLeftLeavesSibling", [](DBQuery& q) { return q.RemoveCondition(1); }, "(Qty > 3)"},
    {"RemoveRightLeavesSibling", [](DBQuery& q) { return q.RemoveCondition(3); }, "(Name = 'a')"},
    {"RemoveUnderAndLeavesSibling",
     [](DBQuery& q) { return q.UpdateCondition(2, Group(kFilterAnd)) && q.RemoveCondition(3); }, "(Name = 'a')"},
    {"RemoveInNestedGroupKeepsOuter",
     [](DBQuery& q) { return q.SplitCondition(3) == 4 && q.RemoveCondition(5); }, "((Name = 'a') OR (Qty > 3))"},
    {"SplitNestsGroup", [](DBQuery& q) { return q.SplitCondition(3) == 4; },
     "((Name = 'a') OR ((Qty > 3) OR (Qty > 3)))"},
    {"RemoveTheOnlyConditionEmptiesTheFilter",
     [](DBQuery& q) { return q.RemoveCondition(1) && q.RemoveCondition(3); }, ""},
    {"RemoveUnknownIdRefused", [](DBQuery& q) { return !q.RemoveCondition(42); }, "((Name = 'a') OR (Qty > 3))"},
    {"RemoveGroupNodeRefused", [](DBQuery& q) { return !q.RemoveCondition(2); }, "((Name = 'a') OR (Qty > 3))"},
    {"SplitUnknownIdRefused", [](DBQuery& q) { return q.SplitCondition(42) == 0; }, "((Name = 'a') OR (Qty > 3))"},
};

INSTANTIATE_TEST_SUITE_P(Edits, DBQueryEditTest, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// ---- SQL text: display form and executable form

struct SqlCase {
    const char* name;
    std::function<void(DBQuery&)> setup;
    // The display form writes the literals into the text. The statement form puts a question mark
    // in their place and hands the values over in parameters, in the order of the marks.
    const char* display;
    const char* statement;
    std::vector<std::string> parameters;
};

class DBQuerySqlTest : public DBQueryTest, public ::testing::WithParamInterface<SqlCase> {};

TEST_P(DBQuerySqlTest, TextsMatch) {
    auto q = NewQuery();
    q->SetSourceTableName("Sales");
    // Runs after the FROM name is set, so a case can replace that name as well as add to the
    // query.
    GetParam().setup(*q);
    std::string display, statement;
    q->GetSqlText(&display, 0);
    std::vector<std::unique_ptr<Value>> parameters;
    parameters.push_back(std::make_unique<Value>());  // replaced, not appended to
    q->GetSqlStatement(&statement, &parameters, 0);
    EXPECT_EQ(display, GetParam().display);
    EXPECT_EQ(statement, GetParam().statement);
    EXPECT_EQ(Texts(parameters), GetParam().parameters);
    q->RevertChanges();
}

// A filter of one condition, or of two joined by a group of the kind.
void OneFilter(DBQuery& q, const FilterCondition& first) {
    // AddFilter wants the column id by pointer, hence the local copy. The filter it creates holds
    // a default Equals condition at id 1, which the update then replaces with the wanted one.
    const ColumnId id = first.columnId;
    q.AddFilter(first.columnNumber, &id);
    q.UpdateCondition(1, first);
}
void TwoConditions(DBQuery& q, const FilterCondition& first, int32_t kind, const FilterCondition& second) {
    OneFilter(q, first);
    // The split has to come first, because nodes 2 and 3 do not exist before it. It makes an OR
    // group, so the kind is set afterwards.
    q.SplitCondition(1);
    q.UpdateCondition(2, Group(kind));
    q.UpdateCondition(3, second);
}

// LIKE patterns are escaped in the statement form only: 50%_off is bound as 50\%\_off% with
// backslash as the escape character, and shown unescaped for display. Matching in any case puts
// UPPER around both sides there, while the display says ILIKE. The list a,b,a binds two values,
// since the repeated item counts once.
const SqlCase kSqlCases[] = {
    {"StarFromName", [](DBQuery&) {}, "SELECT * FROM Sales;", "SELECT * FROM Sales;", {}},
    {"SelectionSortDescendingLimit",
     [](DBQuery& q) {
         q.SetSelectedColumns({1, 2});
         q.SetSort(2, false);
         q.SetLimit(10);
     },
     "SELECT Name, Price FROM Sales ORDER BY Price DESC LIMIT 10;",
     "SELECT Name, Price FROM Sales ORDER BY Price DESC LIMIT 10;",
     {}},
    {"GroupByAndAscending",
     [](DBQuery& q) {
         q.SetGroupBy(1);
         q.SetSort(3, true);
     },
     "SELECT * FROM Sales GROUP BY Name ORDER BY Qty ASC;", "SELECT * FROM Sales GROUP BY Name ORDER BY Qty ASC;", {}},
    {"EmptyFromName", [](DBQuery& q) { q.SetSourceTableName(""); }, "SELECT * FROM <table>;",
     "SELECT * FROM <table>;", {}},
    {"UnknownSelectedColumnLeavesEmptyPlace", [](DBQuery& q) { q.SetSelectedColumns({1, 99, 2}); },
     "SELECT Name, , Price FROM Sales;", "SELECT Name, , Price FROM Sales;", {}},
    {"OddNamesQuoted",
     [](DBQuery& q) {
         // Names with a space are quoted in every place they appear: selection, FROM and ORDER BY.
         q.SetSourceTableName("Order Lines");
         q.SetSelectedColumns({4});
         q.SetSort(4, true);
     },
     "SELECT \"unit price\" FROM \"Order Lines\" ORDER BY \"unit price\" ASC;",
     "SELECT \"unit price\" FROM \"Order Lines\" ORDER BY \"unit price\" ASC;",
     {}},
    {"FilterWithoutConditions",
     [](DBQuery& q) {
         // Taking the only condition away leaves the filter there but empty. The display form
         // keeps a bare WHERE, while the statement leaves the word out.
         OneFilter(q, Leaf(kName, CompareOp::Equals, "x"));
         q.RemoveCondition(1);
     },
     "SELECT * FROM Sales WHERE ;", "SELECT * FROM Sales;", {}},
    {"OrOfTextAndNumber",
     [](DBQuery& q) {
         // The number is written without quotes for display, as Qty is an integer column; in the
         // statement both values become marks, bound from left to right.
         TwoConditions(q, Leaf(kName, CompareOp::Equals, "x"), kFilterOr, Leaf(kQty, CompareOp::GreaterThan, "3"));
     },
     "SELECT * FROM Sales WHERE ((Name = 'x') OR (Qty > 3));",
     "SELECT * FROM Sales WHERE ((Name = ?) OR (Qty > ?));",
     {"x", "3"}},
    {"QuoteInLiteralAndSpacedColumn",
     [](DBQuery& q) {
         // A quote inside a literal is doubled for display, and the bound value keeps it single.
         // The 5 is quoted because the column it is compared with holds text.
         TwoConditions(q, Leaf(kName, CompareOp::Equals, "O'Brien"), kFilterAnd,
                       Leaf(kUnitPrice, CompareOp::NotEquals, "5"));
     },
     "SELECT * FROM Sales WHERE ((Name = 'O''Brien') AND (\"unit price\" <> '5'));",
     "SELECT * FROM Sales WHERE ((Name = ?) AND (\"unit price\" <> ?));",
     {"O'Brien", "5"}},
    {"LiteralThatTriesToEndTheStatement",
     [](DBQuery& q) { OneFilter(q, Leaf(kName, CompareOp::Equals, "x'); DROP TABLE Sales; --")); },
     "SELECT * FROM Sales WHERE (Name = 'x''); DROP TABLE Sales; --');",
     "SELECT * FROM Sales WHERE (Name = ?);",
     {"x'); DROP TABLE Sales; --"}},
    {"TextInListBindsEachItemOnce",
     [](DBQuery& q) { OneFilter(q, Leaf(kName, CompareOp::In, "a,b,a")); },
     "SELECT * FROM Sales WHERE (Name IN ('a','b'));", "SELECT * FROM Sales WHERE (Name IN (?,?));", {"a", "b"}},
    {"NumberInList", [](DBQuery& q) { OneFilter(q, Leaf(kQty, CompareOp::In, "1,2,3")); },
     "SELECT * FROM Sales WHERE (Qty IN (1, 2, 3));", "SELECT * FROM Sales WHERE (Qty IN (?,?,?));",
     {"1", "2", "3"}},
    {"IsNullNegated", [](DBQuery& q) { OneFilter(q, Leaf(kName, CompareOp::IsNull, "", 1)); },
     "SELECT * FROM Sales WHERE NOT(Name IS NULL);", "SELECT * FROM Sales WHERE NOT(Name IS NULL);", {}},
    {"StartsWithEscapesWildcards",
     [](DBQuery& q) { OneFilter(q, Leaf(kName, CompareOp::StartsWithCaseSensitive, "50%_off")); },
     "SELECT * FROM Sales WHERE (Name LIKE '50%_off%');",
     "SELECT * FROM Sales WHERE (Name LIKE ? ESCAPE '\\');",
     {"50\\%\\_off%"}},
    {"ContainsAnyCase", [](DBQuery& q) { OneFilter(q, Leaf(kName, CompareOp::Contains, "a\\b")); },
     "SELECT * FROM Sales WHERE (Name ILIKE '%a\\b%');",
     "SELECT * FROM Sales WHERE (UPPER(Name) LIKE UPPER(?) ESCAPE '\\');",
     {"%a\\\\b%"}},
    {"EndsWith", [](DBQuery& q) { OneFilter(q, Leaf(kName, CompareOp::EndsWith, "son")); },
     "SELECT * FROM Sales WHERE (Name ILIKE '%son');",
     "SELECT * FROM Sales WHERE (UPPER(Name) LIKE UPPER(?) ESCAPE '\\');", {"%son"}},
    {"StartsWithAnyCaseNegatedSpacedColumn",
     [](DBQuery& q) { OneFilter(q, Leaf(kUnitPrice, CompareOp::StartsWith, "5_", 1)); },
     "SELECT * FROM Sales WHERE NOT(\"unit price\" ILIKE '5_%');",
     "SELECT * FROM Sales WHERE NOT(UPPER(\"unit price\") LIKE UPPER(?) ESCAPE '\\');", {"5\\_%"}},
    {"Regex", [](DBQuery& q) { OneFilter(q, Leaf(kName, CompareOp::MatchRegex, "^a.*'")); },
     "SELECT * FROM Sales WHERE (Name ~ '^a.*''');", "SELECT * FROM Sales WHERE (Name ~ ?);", {"^a.*'"}},
};

INSTANTIATE_TEST_SUITE_P(Texts, DBQuerySqlTest, ::testing::ValuesIn(kSqlCases),
                         [](const ::testing::TestParamInfo<SqlCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace DBQueryTestFile
