// Table, query and substitution-table sets: what a table set keeps across a reopen, its
// column operations and content check, query members, connectors, and member replacement
// in a list that cannot grow.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/SchemaVorlets.h"
#include "engine/objects/SpaceManager.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/storage/Extent.h"

namespace DBTableVorletsTestFile {
namespace {

using namespace Vorlet;

namespace {

// Ownership moves to the typed pointer only when the object really is a T. On a mismatch, or on
// null, the answer is nullptr and the object is destroyed with the parameter, so a test sees a
// wrong class as a null handle.
template <typename T>
std::unique_ptr<T> As(std::unique_ptr<Vorlet::Vorlet> owned) {
    if (!dynamic_cast<T*>(owned.get())) return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(owned.release()));
}

// The ID word holds the data type from bit 32 up and the column number in the low 32 bits: column
// 5 of type t is (t << 32) | 5.
ColumnRecord Column(uint32_t number, const char* name, DataType type, uint8_t constraints = 0) {
    ColumnRecord r((uint64_t{static_cast<uint8_t>(type)} << 32) | number, name);
    r.constraints = constraints;
    return r;
}

// Keeps the order of the list, so comparing the result checks the column order as well as the
// numbers.
std::vector<uint32_t> NumbersOf(const std::vector<ColumnRecord>& columns) {
    std::vector<uint32_t> out;
    for (const ColumnRecord& c : columns) out.push_back(c.number);
    return out;
}

// Gives the table and query tests typed handles on objects of one file pod. The handles belong to
// the test, which drops them before it opens the same object again or reopens the pod.
class DBTableVorletTest : public OpenPodTest<> {
protected:
    template <typename T>
    std::unique_ptr<T> Create(uint16_t type, uint16_t subtype, const std::string& name = "") {
        VorletSpec spec = SpecOf(VorletClasses::Private, type, subtype);
        spec.name = name;
        return As<T>(pod->CreateVorlet(spec));
    }
    template <typename T>
    std::unique_ptr<T> Open(VorletID id) {
        // Neither type nor subtype is given, so the class of the handle follows from the ID alone
        // and the cast in As verifies it.
        return As<T>(pod->GetVorlet(id, 0, 0));
    }
    void ReopenPod() {
        // The old pod goes first, so that it is closed before its file is opened again. Handles on
        // its objects must be gone by then. The ASSERT leaves only this helper: the calling test
        // runs on after a failure.
        pod.reset();
        pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
        ASSERT_TRUE(pod);
    }
    // A table set with a schema of the columns, a key list and one column pair each.
    std::unique_ptr<DBTableVorlet> MakeTable(const std::vector<ColumnRecord>& columns, const std::string& name = "Sales") {
        // EXPECT and a null answer stand in for ASSERT, which cannot be used in a function that
        // returns a value; callers assert on the pointer. Schema and key list are members before
        // the first column is created, so n columns give 2 + 2n members.
        auto table = Create<DBTableVorlet>(VorletTypes::Set, SetSubtypes::DBTable, name);
        EXPECT_TRUE(table);
        if (!table) return nullptr;
        auto schema = Create<TagSchemaVorlet>(VorletTypes::Schema, SchemaSubtypes::DBColumnDefinitions);
        auto keys = Create<KeyListVorlet>(VorletTypes::Set, SetSubtypes::KeyList);
        EXPECT_TRUE(schema && keys);
        if (!schema || !keys) return nullptr;
        EXPECT_TRUE(schema->AddColumns(columns));
        EXPECT_TRUE(table->AddMember(schema->Id()));
        EXPECT_TRUE(table->AddMember(keys->Id()));
        // The record is copied because CreateColumn takes a pointer it may write through; the
        // caller's list is const.
        for (ColumnRecord c : columns) EXPECT_TRUE(table->CreateColumn(&c, nullptr, nullptr));
        return table;
    }
    bool Check(DBTableVorlet& table, std::string* text) {
        IntegrityReport report;
        bool ok = table.CheckContents(&report);
        // The text is filled on success too, replacing what an earlier check left there, so a test
        // can reuse one string for several checks.
        if (text) *text = report.text;
        return ok;
    }
};

TEST_F(DBTableVorletTest, FactoryMakesTheTableAndQueryClasses) {
    EXPECT_TRUE(Create<DBTableVorlet>(VorletTypes::Set, SetSubtypes::DBTable));
    EXPECT_TRUE(Create<DBQueryVorlet>(VorletTypes::Set, SetSubtypes::DBQuery));
    EXPECT_TRUE(Create<RemoteDBQueryVorlet>(VorletTypes::Set, SetSubtypes::RemoteDBQuery));
    EXPECT_TRUE(Create<SubstitutionTableVorlet>(VorletTypes::Set, SetSubtypes::SubstitutionTable));
    auto table = Create<DBTableVorlet>(VorletTypes::Set, SetSubtypes::DBTable);
    ASSERT_TRUE(table);
    VorletID id = table->Id();
    // The first handle is dropped before the same ID is opened, so the class is chosen anew for an
    // existing object and not only at creation.
    table.reset();
    EXPECT_TRUE(Open<DBTableVorlet>(id));
}

TEST_F(DBTableVorletTest, TableSetReopensWithMembersColumnsAndKeyColumn) {
    // The numbers skip 3 and 4, so that a column's position and its number differ and the lookups
    // below cannot mix them up unnoticed.
    auto table = MakeTable({Column(1, "id", DataType::INTEGER, 3), Column(2, "city", DataType::STRING),
                            Column(5, "amount", DataType::DOUBLE)});
    ASSERT_TRUE(table);
    table->SetKeyColumn(1);
    EXPECT_EQ(table->MemberCount(), 8u);  // schema, key list, three pairs
    std::vector<VorletID> members;
    table->GetMembers(members);
    const VorletID id = table->Id();
    table.reset();
    ReopenPod();

    auto reopened = Open<DBTableVorlet>(id);
    ASSERT_TRUE(reopened);
    std::vector<VorletID> after;
    reopened->GetMembers(after);
    // Both lists are sorted first: the test asks for the same members, not for the same order.
    std::sort(members.begin(), members.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, members);
    EXPECT_EQ(NumbersOf(reopened->Columns()), (std::vector<uint32_t>{1, 2, 5}));
    EXPECT_EQ(reopened->KeyColumn(), 1u);
    std::string name;
    reopened->GetColumnName(name, 2);
    EXPECT_EQ(name, "city");
    // Takes a position counted from zero, not a column number: position 2 is the third column,
    // numbered 5, and position 3 is past the end and gives 0.
    EXPECT_EQ(reopened->GetColumnIdAt(2), 5u);
    EXPECT_EQ(reopened->GetColumnIdAt(3), 0u);
    uint64_t word = 0;
    // This lookup goes by number and yields the whole ID word, with the data type above bit 32.
    reopened->GetColumnId(word, 5);
    EXPECT_EQ(word, Column(5, "amount", DataType::DOUBLE).Id());
    // Also by number: column 2 has a values object, while 9 is no column and gives 0.
    EXPECT_NE(reopened->GetColumnValuesId(2), 0u);
    EXPECT_EQ(reopened->GetColumnValuesId(9), 0u);
    std::string text;
    EXPECT_TRUE(Check(*reopened, &text)) << text;
}

TEST_F(DBTableVorletTest, ContentCheckNamesASecondSchemaAndUnpairedColumnObjects) {
    struct Row {
        const char* what;
        uint16_t type, subtype;
        const char* message;
    };
    const Row rows[] = {
        {"second schema", VorletTypes::Schema, SchemaSubtypes::DBColumnDefinitions, "More than one schema Vorlet found"},
        {"extra values", VorletTypes::Tag, TagSubtypes::DBColumnValues, "Values and Links Vorlet counts do not match"},
    };
    // Each row gets a new table that must pass the check before the extra member goes in, so the
    // failure can only come from that member.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto table = MakeTable({Column(1, "a", DataType::STRING), Column(2, "b", DataType::STRING)});
        ASSERT_TRUE(table);
        std::string text;
        ASSERT_TRUE(Check(*table, &text)) << text;
        VorletSpec spec = SpecOf(VorletClasses::Private, row.type, row.subtype);
        // Column 7 has no links object: with two pairs in the table, the extra values object makes
        // three values against two links. The schema row simply ends with two schemas.
        spec.tagId = Column(7, "x", DataType::STRING).Id();
        std::unique_ptr<Vorlet::Vorlet> extra = pod->CreateVorlet(spec);
        ASSERT_TRUE(extra);
        // AddMember accepts the surplus object; it is the content check that refuses the table
        // afterwards.
        ASSERT_TRUE(table->AddMember(extra->Id()));
        EXPECT_FALSE(Check(*table, &text));
        EXPECT_NE(text.find(row.message), std::string::npos) << text;
    }
}

TEST_F(DBTableVorletTest, NewColumnNumberedZeroTakesTheNextNumberAndKeepsItsRecord) {
    auto table = MakeTable({Column(1, "a", DataType::STRING), Column(2, "b", DataType::STRING),
                            Column(5, "c", DataType::STRING)});
    ASSERT_TRUE(table);
    // Unlike the columns from MakeTable, this one is not in the schema beforehand. Its objects get
    // number 6, one above the highest, 5, without filling the gap at 3 and 4, while the record
    // listed in the table keeps the 0 it came with.
    ColumnRecord added = Column(0, "d", DataType::FLOAT);
    ASSERT_TRUE(table->CreateColumn(&added, nullptr, nullptr));
    EXPECT_NE(table->GetColumnValuesId(6), 0u);
    EXPECT_EQ(table->Columns().back().number, 0u);
    EXPECT_EQ(table->MemberCount(), 2u + 4u * 2u);
}

TEST_F(DBTableVorletTest, DescriptionAndNumericColumns) {
    auto table = MakeTable({Column(1, "id", DataType::INTEGER, 3), Column(2, "city", DataType::STRING),
                            Column(3, "price", DataType::FLOAT), Column(4, "cash", DataType::CURRENCY)});
    ASSERT_TRUE(table);
    table->SetKeyColumn(1);
    std::string text;
    table->GetDescription(text);
    // Searching backwards from position 0 can only match at the very start, so this tests that the
    // description begins with the line.
    EXPECT_EQ(text.rfind("Table: Sales (4 columns)\n", 0), 0u) << text;
    EXPECT_NE(text.find("city  (STRING)"), std::string::npos);
    std::vector<std::pair<int32_t, std::string>> numeric;
    table->GetNumericColumns(numeric);
    // Columns 3 and 4 are listed in order with number and name. Column 1 is an INTEGER but also
    // the key column with constraints, and it is not among them.
    ASSERT_EQ(numeric.size(), 2u);
    EXPECT_EQ(numeric[0], (std::pair<int32_t, std::string>{3, "price"}));
    EXPECT_EQ(numeric[1], (std::pair<int32_t, std::string>{4, "cash"}));
}

TEST_F(DBTableVorletTest, DeleteColumnsRemovesSchemaRecordMembersAndListedColumn) {
    auto table = MakeTable({Column(1, "a", DataType::STRING), Column(2, "b", DataType::STRING),
                            Column(3, "c", DataType::STRING)});
    ASSERT_TRUE(table);
    // The links object of column 2 is looked up before the deletion, since afterwards the table no
    // longer leads to it. A member's info word carries the column number in its upper 32 bits, the
    // reverse of the ID word built by Column.
    const VorletID links2 = [&] {
        std::vector<VorletRecord> records;
        table->GetRecords(records, VorletTypes::Tag, TagSubtypes::DBColumnLinks);
        for (const VorletRecord& r : records) {
            if (static_cast<uint32_t>(r.info >> 32) == 2) return r.id;
        }
        return VorletID{0};
    }();
    ASSERT_NE(links2, 0u);
    // Column 9 does not exist; the call still answers true and deletes column 2. Two columns
    // remain, so 2 + 2 * 2 = 6 members.
    EXPECT_TRUE(table->DeleteColumns({2, 9}, true, nullptr));
    EXPECT_EQ(NumbersOf(table->Columns()), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(table->MemberCount(), 2u + 2u * 2u);
    EXPECT_EQ(table->GetColumnValuesId(2), 0u);
    // The object itself is gone from the pod, not merely taken off the member list.
    EXPECT_FALSE(pod->HasVorlet(links2));
    const VorletID id = table->Id();
    table.reset();
    auto reopened = Open<DBTableVorlet>(id);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(NumbersOf(reopened->Columns()), (std::vector<uint32_t>{1, 3}));
    std::string text;
    EXPECT_TRUE(Check(*reopened, &text)) << text;
}

TEST_F(DBTableVorletTest, QueryFindsItsMembersAndRemoteQueryReplacesItsConnector) {
    auto columns = Create<TagSchemaVorlet>(VorletTypes::Schema, SchemaSubtypes::DBQueryColumns);
    ASSERT_TRUE(columns);
    auto query = Create<RemoteDBQueryVorlet>(VorletTypes::Set, SetSubtypes::RemoteDBQuery, "q");
    ASSERT_TRUE(query);
    EXPECT_EQ(query->GetConnector(), 0u);
    ASSERT_TRUE(query->AddMember(columns->Id()));
    // The plain base class is enough here, because the query only needs the connectors' IDs.
    auto first = Create<Vorlet::Vorlet>(VorletTypes::Connector, ConnectorSubtypes::DatabaseConnector);
    auto second = Create<Vorlet::Vorlet>(VorletTypes::Connector, ConnectorSubtypes::DatabaseConnector);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(query->SetConnector(first->Id()));
    EXPECT_EQ(query->GetConnector(), first->Id());
    EXPECT_EQ(query->MemberCount(), 2u);
    // Setting a connector makes it a member: schema and connector are two. A second one takes the
    // place of the first, so the count stays at two instead of rising to three.
    EXPECT_TRUE(query->SetConnector(second->Id()));
    EXPECT_EQ(query->GetConnector(), second->Id());
    EXPECT_EQ(query->MemberCount(), 2u);
    const VorletID id = query->Id();
    query.reset();
    auto reopened = Open<RemoteDBQueryVorlet>(id);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->SelectedColumnsId(), columns->Id());
    // No trigger was added, and a missing member is reported as ID 0.
    EXPECT_EQ(reopened->SelectionTriggerId(), 0u);
    EXPECT_EQ(reopened->GetConnector(), second->Id());
}

TEST_F(DBTableVorletTest, QueryNamesItsTableOnlyWhenThePodDefinesTheTag) {
    auto query = Create<DBQueryVorlet>(VorletTypes::Set, SetSubtypes::DBQuery, "q");
    ASSERT_TRUE(query);
    // The pod does not know tag 0xD0002 yet, so the name cannot be stored and the query stays
    // without a value. The same call succeeds once the definition is added.
    EXPECT_FALSE(query->SetTable(0x1234, "Sales"));
    EXPECT_FALSE(query->GetTagValue(0xD0002));
    ASSERT_TRUE(pod->AddTagDefinition(".query.from", (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | 0xD0002,
                                      true));
    EXPECT_TRUE(query->SetTable(0x1234, "Sales"));
    EXPECT_TRUE(query->SetTable(0x1234, "Orders"));
    std::vector<std::unique_ptr<ValueList>> lists;
    const uint32_t number = 0xD0002;
    query->GetTags(lists, &number);
    size_t values = 0;
    // Values are summed over all lists returned for the tag, so a \"Sales\" left beside \"Orders\"
    // would show up as 2 wherever it was kept.
    for (const auto& list : lists) values += list->values.size();
    EXPECT_EQ(values, 1u);
    std::unique_ptr<Value> from = query->GetTagValue(0xD0002);
    ASSERT_TRUE(from);
    EXPECT_EQ(from->ToText(nullptr), "Orders");
}

TEST_F(DBTableVorletTest, SubstitutionTableBuildsItsColumnsAndChecksItsMembers) {
    auto table = Create<SubstitutionTableVorlet>(VorletTypes::Set, SetSubtypes::SubstitutionTable, "subst");
    ASSERT_TRUE(table);
    // Two columns with a links and a values object each, four members in all. The two objects of a
    // pair share the tag ID, which is built from the column number and type; the name is not used.
    for (uint32_t number : {1u, 2u}) {
        for (uint16_t subtype : {TagSubtypes::DBColumnLinks, TagSubtypes::DBColumnValues}) {
            VorletSpec spec = SpecOf(VorletClasses::Private, VorletTypes::Tag, subtype);
            spec.tagId = Column(number, "c", DataType::STRING).Id();
            std::unique_ptr<Vorlet::Vorlet> object = pod->CreateVorlet(spec);
            ASSERT_TRUE(object);
            ASSERT_TRUE(table->AddMember(object->Id()));
        }
    }
    IntegrityReport report;
    EXPECT_TRUE(table->CheckContents(&report)) << report.text;
    const VorletID id = table->Id();
    table.reset();
    auto reopened = Open<SubstitutionTableVorlet>(id);
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(reopened->FirstColumn() && reopened->SecondColumn());
    // After reopening, the lower number is the first column and the higher one the second, each
    // with its own links and values.
    EXPECT_EQ(reopened->FirstColumn()->Links()->TagNumber(), 1u);
    EXPECT_EQ(reopened->SecondColumn()->Values()->TagNumber(), 2u);
    // A key list among the members spoils it, without a message.
    auto keys = Create<KeyListVorlet>(VorletTypes::Set, SetSubtypes::KeyList);
    ASSERT_TRUE(keys);
    ASSERT_TRUE(reopened->AddMember(keys->Id()));
    IntegrityReport spoilt;
    // The answer alone tells the failure: a report without messages does not mean that the check
    // passed.
    EXPECT_FALSE(reopened->CheckContents(&spoilt));
    EXPECT_EQ(spoilt.MessageCount(), 0u);
}

// ---- member replacement ----

class ReplaceMemberTest : public OpenPodTest<> {};

TEST_F(ReplaceMemberTest, SameIdAnswersTrueUnchangedAndUnknownNewIdChangesNothing) {
    VorletID listId = pod->CreateList(0, "list");
    auto list = As<RecordListVorlet>(pod->GetVorlet(listId, 0, 0));
    ASSERT_TRUE(list);
    std::unique_ptr<Vorlet::Vorlet> a = pod->CreateVorlet(SpecOf(VorletClasses::Public, VorletTypes::Set, SetSubtypes::Collection));
    ASSERT_TRUE(a);
    ASSERT_TRUE(list->AddMember(a->Id()));
    EXPECT_TRUE(list->ReplaceMember(a->Id(), a->Id()));
    EXPECT_TRUE(list->HasMember(a->Id()));
    EXPECT_EQ(list->MemberCount(), 1u);
    // The new ID belongs to no object in the pod. The replacement must be refused before the old
    // member is taken out, or the list would end up empty.
    EXPECT_FALSE(list->ReplaceMember(a->Id(), NewVorletId(VorletClasses::Public)));
    EXPECT_TRUE(list->HasMember(a->Id()));
    EXPECT_EQ(list->MemberCount(), 1u);
}

TEST_F(ReplaceMemberTest, AListThatCannotGrowKeepsTheOldMember) {
    VorletID listId = pod->CreateList(0, "full");
    auto list = As<RecordListVorlet>(pod->GetVorlet(listId, 0, 0));
    ASSERT_TRUE(list);
    // Candidates for replacement, made while the pod still has room.
    std::vector<VorletID> candidates;
    for (int i = 0; i < 1500; ++i) {
        std::unique_ptr<Vorlet::Vorlet> c =
            pod->CreateVorlet(SpecOf(VorletClasses::Public, VorletTypes::Set, SetSubtypes::Collection));
        ASSERT_TRUE(c);
        candidates.push_back(c->Id());
    }
    // The current member leaves the candidates, so the loop below never replaces it by itself,
    // which would answer true without needing any room.
    VorletID current = candidates.back();
    candidates.pop_back();
    ASSERT_TRUE(list->AddMember(current));
    ASSERT_TRUE(list->FlushBlocks(false, false) > 0);
    // Every free and reserved block is taken.
    std::vector<Extent> taken;
    // Falling sizes take large runs in few calls, and size 1 picks up the remains: 300 free blocks
    // in a row would go as one run of 256, two of 16 and twelve of 1. Each size is repeated until
    // it is refused.
    for (uint32_t run : {65536u, 4096u, 256u, 16u, 1u}) {
        while (pod->Space()->Allocate(run, taken, Extent{}, 0)) {
        }
    }
    // Then the list is filled until its blocks are full: no bucket has room left.
    uint32_t refusedAdds = 0;
    // One refused add only shows that the bucket of that ID is full, so filling goes on until 500
    // adds were refused or 40000 were tried. The fillers are bare records with new IDs and no
    // object behind them; ReplaceMember would not accept such IDs, which is why the candidates had
    // to be created as real objects.
    for (int i = 0; i < 40000 && refusedAdds < 500; ++i) {
        VorletRecord filler;
        filler.id = NewVorletId(VorletClasses::Public);
        filler.type = VorletTypes::Set;
        filler.subtype = SetSubtypes::Collection;
        if (!list->AddRecord(filler, false)) ++refusedAdds;
    }
    ASSERT_GT(refusedAdds, 0u) << "the pod never ran out of room";
    bool refused = false;
    for (VorletID next : candidates) {
        const uint32_t count = list->MemberCount();
        // A replacement can still succeed while the new ID finds room. It must then swap exactly
        // one member, and the new one becomes the member to replace in the next round.
        if (list->ReplaceMember(current, next)) {
            EXPECT_FALSE(list->HasMember(current));
            EXPECT_EQ(list->MemberCount(), count);
            current = next;
            continue;
        }
        // The first refusal is the case wanted: the old member must still be listed, the new one
        // not, and the count unchanged. A list that removed first and added afterwards would have
        // lost a member here.
        refused = true;
        EXPECT_TRUE(list->HasMember(current));
        EXPECT_FALSE(list->HasMember(next));
        EXPECT_EQ(list->MemberCount(), count);
        break;
    }
    EXPECT_TRUE(refused) << "the list never needed a block";
}

}  // namespace

}  // namespace
}  // namespace DBTableVorletsTestFile
