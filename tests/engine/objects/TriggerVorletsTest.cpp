// Trigger objects: filters, column choices, drop zones and object queries stored in a
// pod, reopened, and refused when their stored form is damaged.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/PodTestSupport.h"
#include "engine/objects/TriggerVorlets.h"
#include "engine/storage/BlockSize.h"
#include "support/StoredForms.h"

namespace TriggerVorletsTestFile {
namespace {

using namespace Vorlet;

namespace {

// Runs the trigger classes against a pod on a file medium, checking what they accept, describe and
// store. Tests of the stored form make the object in an inner scope, keep its id, and let the
// handle go before ReopenPod; what they see afterwards comes from the medium. Filters are flat
// lists in prefix order, built from Leaf and Node, and are compared through StoredForms. Damage is
// made in two ways: raw bytes written by the fixture, or records handed straight to the object's
// manager.
constexpr uint64_t kStringColumn = uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32;

// The column number has to match a key of ThreeColumns for the description to name the column. All
// leaves share one column word, which holds the STRING type above its low 32 bits.
FilterCondition Leaf(uint16_t id, int32_t column, const std::string& text) {
    return FilterCondition::FromColumn(id, column, &kStringColumn, text.data(), static_cast<int>(text.size()),
                                       static_cast<uint8_t>(CompareOp::Equals), 0);
}

// A node holds no links to its operands; its place in the list decides them. It takes the two
// complete subtrees that follow it, so AND, a, OR, b, c reads as a AND (b OR c).
FilterCondition Node(uint16_t id, int32_t kind) { return FilterCondition::FromNode(id, kind, 0); }

// Keys run from 1 to 3 and equal the record numbers. "Unit Price" has a space on purpose, so that
// descriptions have to quote one name and leave the others bare.
TriggerColumnMap ThreeColumns() {
    TriggerColumnMap columns;
    const char* names[] = {"Name", "Unit Price", "Town"};
    for (int32_t i = 0; i < 3; ++i) {
        FilterColumn c;
        c.record.number = static_cast<uint32_t>(i + 1);
        c.record.dataType = static_cast<uint8_t>(DataType::STRING);
        c.record.SetName(names[i]);
        c.words[0] = 100 + i;
        columns[i + 1] = c;
    }
    return columns;
}

// The base fixture supplies the pod and its folder; the helpers below create, open, reopen and
// damage trigger objects in them.
class TriggerVorletsTest : public OpenPodTest<> {
protected:
    template <typename T>
    std::unique_ptr<T> Create(uint16_t subtype, const std::string& name = "") {
        VorletSpec spec = SpecOf(VorletClasses::Private, VorletTypes::Trigger, subtype);
        spec.name = name;
        return Cast<T>(pod->CreateVorlet(spec));
    }
    template <typename T>
    std::unique_ptr<T> Open(VorletID id) {
        // Subtype 0 goes in whatever T is, so the concrete class has to come from the stored
        // object and not from this call.
        return Cast<T>(pod->GetVorlet(id, VorletTypes::Trigger, 0));
    }
    template <typename T>
    static std::unique_ptr<T> Cast(std::unique_ptr<Vorlet::Vorlet> v) {
        return Vorlet::DowncastHandle<T>(std::move(v));
    }
    // Closes the pod (everything written) and opens it again from its medium.
    void ReopenPod() {
        // The old pod must be gone before the new one opens the same medium. Assigning over it
        // directly would open the second while the first was still alive.
        pod.reset();
        pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
        ASSERT_TRUE(pod);
    }
    // Overwrites content block 1 of a stored object, as damage on the medium would.
    void Damage(VorletID id, const std::vector<uint8_t>& block) {
        // Opened by id alone, as a plain object, so the bytes go in without passing the trigger's
        // own checks. WriteBlock gets a bare pointer, so the vector must hold a full block.
        std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(id, 0, 0);
        ASSERT_TRUE(v);
        ASSERT_TRUE(v->Open(Vorlet::Vorlet::kWrite, 0));
        ASSERT_TRUE(v->WriteBlock(1, block.data()));
        v->Close();
    }
};

TEST_F(TriggerVorletsTest, FilterWithThreeConditionsReopensUnchanged) {
    // (Name = 'O''Brien') AND ((Unit Price = '5') OR (Town = 'Ely'))
    const std::vector<FilterCondition> filter = {Node(1, kFilterAnd), Leaf(2, 1, "O'Brien"), Node(3, kFilterOr),
                                                 Leaf(4, 2, "5"), Leaf(5, 3, "Ely")};
    // The id and the text live outside the scope because they are needed after the first handle
    // and its pod are gone.
    VorletID id;
    std::string described;
    {
        auto trigger = Create<DBFilterTriggerVorlet>(TriggerSubtypes::DBQueryFilter, "Filter");
        ASSERT_TRUE(trigger);
        id = trigger->Id();
        // The columns serve the description; a filter can be set without them, as
        // ConditionsThatCannotBeStoredAreReported does.
        trigger->SetColumns(ThreeColumns());
        ASSERT_TRUE(trigger->SetFilterTree(filter));
        EXPECT_EQ(trigger->HighestId(), 5);
        trigger->GetDescription(described);
        // A display text: names and literals are quoted as SQL text quotes them.
        EXPECT_NE(described.find("Name = 'O''Brien'"), std::string::npos) << described;
        // The name with a space comes out in double quotes, while Name above stays bare.
        EXPECT_NE(described.find("\"Unit Price\" = '5'"), std::string::npos) << described;
        EXPECT_NE(described.find(" AND "), std::string::npos);
        EXPECT_NE(described.find(" OR "), std::string::npos);
    }
    ReopenPod();
    auto trigger = Open<DBFilterTriggerVorlet>(id);
    ASSERT_TRUE(trigger);
    EXPECT_FALSE(trigger->IsReadOnly());
    EXPECT_TRUE(trigger->ReadFailure().IsOk());
    // Reading the stored conditions must not mark the object as changed.
    EXPECT_FALSE(trigger->Changed());
    const std::vector<FilterCondition> back = trigger->Conditions();
    EXPECT_EQ(StoredForms(back), StoredForms(filter));
    for (const FilterCondition& c : back) {
        // Column names are not part of what comes back with a condition, which is why the owner
        // has to give the columns again before asking for a description.
        EXPECT_TRUE(c.columnName.empty());
        EXPECT_EQ(c.dateFormat, FilterCondition::kDefaultDateFormat);
    }
    EXPECT_EQ(trigger->HighestId(), 5);
    // The description follows the columns the owner gives after opening.
    trigger->SetColumns(ThreeColumns());
    std::string again;
    trigger->GetDescription(again);
    EXPECT_EQ(again, described);
}

TEST_F(TriggerVorletsTest, SetFilterTreeRefusesWhatIsNotAPrefixTree) {
    auto trigger = Create<DBFilterTriggerVorlet>(TriggerSubtypes::DBQueryFilter);
    ASSERT_TRUE(trigger);
    trigger->SetColumns(ThreeColumns());
    const std::vector<FilterCondition> one = {Leaf(1, 1, "a")};
    // A valid filter goes in first, so that the refused cases have something to leave untouched.
    ASSERT_TRUE(trigger->SetFilterTree(one));

    struct Case {
        const char* name;
        std::vector<FilterCondition> conditions;
        bool accepted;
    };
    // A full tree has one more leaf than it has nodes. The third case has two nodes and two
    // leaves: the inner AND takes both leaves and the outer one is left with a single side.
    const Case cases[] = {
        {"AND with one side", {Node(1, kFilterAnd), Leaf(2, 1, "x")}, false},
        {"OR alone", {Node(1, kFilterOr)}, false},
        {"AND of AND with one side", {Node(1, kFilterAnd), Node(2, kFilterAnd), Leaf(3, 1, "x"), Leaf(4, 1, "y")}, false},
        {"two-sided AND", {Node(1, kFilterAnd), Leaf(2, 1, "x"), Leaf(3, 2, "y")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew on each pass: a refused list must leave the filter in force as it was, so the
        // first three passes keep finding the single leaf set above.
        const std::vector<FilterCondition> before = trigger->Conditions();
        EXPECT_EQ(trigger->SetFilterTree(c.conditions), c.accepted);
        EXPECT_EQ(StoredForms(trigger->Conditions()), StoredForms(c.accepted ? c.conditions : before));
    }
    // An empty list is a valid filter and clears the old one: the description becomes empty and
    // the highest id returns to 0.
    EXPECT_TRUE(trigger->SetFilterTree({}));
    std::string text = "not empty";
    trigger->GetDescription(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(trigger->HighestId(), 0);
}

TEST_F(TriggerVorletsTest, ConditionGroupWrapsTheConditionAndACopy) {
    auto trigger = Create<DBFilterTriggerVorlet>(TriggerSubtypes::DBQueryFilter);
    ASSERT_TRUE(trigger);
    trigger->SetColumns(ThreeColumns());
    ASSERT_TRUE(trigger->SetFilterTree({Leaf(1, 1, "a")}));
    EXPECT_EQ(trigger->FindCondition(1), 0);
    // Position 0 is a real answer, so a missing id is reported as 0xFFFF. AddConditionGroup
    // answers with an id instead, and there 0 stands for failure.
    EXPECT_EQ(trigger->FindCondition(9), 0xFFFF);
    EXPECT_EQ(trigger->AddConditionGroup(9), 0);

    // The highest id was 1, so the new OR node gets 2 and the copy gets 3. The node goes in front
    // of the condition, giving the id order 2, 1, 3, which is again a prefix tree.
    EXPECT_EQ(trigger->AddConditionGroup(1), 2);
    EXPECT_EQ(trigger->HighestId(), 3);
    const std::vector<FilterCondition> c = trigger->Conditions();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].nodeKind, kFilterOr);
    EXPECT_EQ(c[0].id, 2);
    EXPECT_EQ(c[1].id, 1);
    EXPECT_EQ(c[2].id, 3);
    EXPECT_EQ(c[2].LiteralText(), "a");
    EXPECT_TRUE(DBFilterTriggerVorlet::IsValidFilter(c, nullptr));
    std::string text;
    trigger->GetDescription(text);
    EXPECT_EQ(text, "((Name = 'a') OR (Name = 'a'))");
}

TEST_F(TriggerVorletsTest, StoredFilterThatIsNotAPrefixTreeIsRefused) {
    // An AND with its second side missing, the same shape SetFilterTree turns down.
    const std::vector<FilterCondition> broken = {Node(1, kFilterAnd), Leaf(2, 1, "x")};
    VorletID id;
    {
        auto trigger = Create<DBFilterTriggerVorlet>(TriggerSubtypes::DBQueryFilter);
        ASSERT_TRUE(trigger);
        id = trigger->Id();
        // As a damaged medium would hold it: written past the checks.
        ASSERT_TRUE(trigger->Manager()->ReplaceFilterRecords(broken));
    }
    ReopenPod();
    {
        auto trigger = Open<DBFilterTriggerVorlet>(id);
        ASSERT_TRUE(trigger);
        // A damaged filter does not stop the object from opening. It opens read-only, keeps the
        // reason in ReadFailure and shows no conditions at all, not even the intact leaf.
        EXPECT_TRUE(trigger->IsReadOnly());
        EXPECT_NE(trigger->ReadFailure().Message().find("invalid filter"), std::string::npos)
            << trigger->ReadFailure().Message();
        EXPECT_TRUE(trigger->Conditions().empty());
        std::string text = "x";
        trigger->GetDescription(text);
        EXPECT_EQ(text, "");
        // The filter offered here is valid by itself; it is refused because the object is
        // read-only.
        EXPECT_FALSE(trigger->SetFilterTree({Leaf(1, 1, "a")}));
        EXPECT_EQ(trigger->AddConditionGroup(1), 0);
        // The object now shows an empty list, and a flush that wrote it out would wipe the stored
        // records.
        trigger->FlushBlocks(false, false);
    }
    // Nothing was written over the stored records.
    auto trigger = Open<DBFilterTriggerVorlet>(id);
    ASSERT_TRUE(trigger);
    std::vector<FilterCondition> stored;
    // Read through the manager, since Conditions() answers an empty list for this object.
    trigger->Manager()->GetFilterRecords(stored);
    EXPECT_EQ(StoredForms(stored), StoredForms(broken));
}

TEST_F(TriggerVorletsTest, ConditionsThatCannotBeStoredAreReported) {
    auto trigger = Create<DBFilterTriggerVorlet>(TriggerSubtypes::DBQueryFilter);
    ASSERT_TRUE(trigger);
    ASSERT_TRUE(trigger->SetFilterTree({Node(1, kFilterAnd), Leaf(2, 1, "x"), Leaf(3, 2, "y")}));
    trigger->Manager()->canGrow = 0;  // as when the pod has no room left
    // SetFilterTree has already succeeded; the lack of room comes to light when the conditions are
    // written out, and is kept in WriteFailure.
    trigger->FlushBlocks(false, false);
    EXPECT_FALSE(trigger->WriteFailure().IsOk());
    EXPECT_NE(trigger->WriteFailure().Message().find("cannot store its conditions"), std::string::npos);
    trigger->Manager()->canGrow = 1;
    // The conditions stayed in memory after the failed write, so a second flush can store them,
    // and its success clears the failure.
    trigger->FlushBlocks(false, false);
    EXPECT_TRUE(trigger->WriteFailure().IsOk()) << trigger->WriteFailure().Message();
}

TEST_F(TriggerVorletsTest, ColumnTriggerDescribesItsColumnsAndTable) {
    const VorletID table = pod->CreateList(0, "Order Lines");
    ASSERT_NE(table, 0u);
    VorletID id;
    {
        auto trigger = Create<DBColumnsTriggerVorlet>(TriggerSubtypes::DBQuerySelections);
        ASSERT_TRUE(trigger);
        id = trigger->Id();
        // A fresh column trigger answers null here, although Manager() can be used to add records
        // further down.
        EXPECT_EQ(trigger->GetBlockManager(), nullptr);
        trigger->SetTableId(table);
        std::string text;
        trigger->GetDescription(text);
        // With no column records the description falls back to a star. The list's name has a space
        // and is quoted.
        EXPECT_EQ(text, "SELECT * FROM \"Order Lines\"");
        for (const auto& [number, column] : ThreeColumns()) {
            // Column 3 is left out, so the description after reopening must name two columns and
            // not simply all of them.
            if (number != 3) {
                ASSERT_TRUE(trigger->Manager()->AddColumnRecord(column.record));
            }
        }
        trigger->GetDescription(text);
        EXPECT_EQ(text, "SELECT * FROM \"Order Lines\"");  // kept while the object is open
    }
    ReopenPod();
    auto trigger = Open<DBColumnsTriggerVorlet>(id);
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger->TableId(), table);
    std::string text;
    // A new handle has no description kept from before, so the two stored columns now take the
    // place of the star.
    trigger->GetDescription(text);
    EXPECT_EQ(text, "SELECT Name,\"Unit Price\" FROM \"Order Lines\"");
}

TEST_F(TriggerVorletsTest, DropZoneWithThreeTypesReopensUnchanged) {
    FileImportDefinition zone;
    zone.types = {{VorletTypes::File, 4, 0, 0}, {VorletTypes::File, 2, 0xFFFF, 0}, {VorletTypes::File, 0x8000, 7, 0}};
    zone.attributes = 0x15;
    zone.fileSystemTags = 0x21;
    zone.ignoreDuplicates = 1;
    zone.createNewFolders = 0;
    // Set to 0 to differ from the 1 that is expected back at the end: this flag does not survive
    // storing.
    zone.addToFolder = 0;
    zone.copyDataStream = 0;
    zone.createSha1 = 1;
    const uint64_t tagKey = 0x70001;
    // The tag list is given so that its absence after reopening can be checked; SetDefinition
    // accepts it but it does not come back.
    zone.tags.push_back(std::make_unique<ValueList>(&tagKey));
    VorletID id;
    {
        auto trigger = Create<FileImportTriggerVorlet>(TriggerSubtypes::DropZone, "Photos");
        ASSERT_TRUE(trigger);
        id = trigger->Id();
        ASSERT_TRUE(trigger->SetDefinition(zone));
        // More entries than the block has room for are refused, not cut.
        FileImportDefinition tooMany;
        tooMany.types.assign(FileImportDefinition::kMaxStoredTypes + 1, TypeInfo{VorletTypes::File, 1, 0, 0});
        // The refusal must also leave the earlier definition alone, which the three types found
        // after reopening confirm.
        EXPECT_FALSE(trigger->SetDefinition(tooMany));
    }
    ReopenPod();
    auto trigger = Open<FileImportTriggerVorlet>(id);
    ASSERT_TRUE(trigger);
    std::unique_ptr<FileImportDefinition> back = trigger->GetDefinition();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->types.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::memcmp(&back->types[i], &zone.types[i], sizeof(TypeInfo)), 0) << i;
    }
    EXPECT_EQ(back->attributes, 0x15u);
    EXPECT_EQ(back->fileSystemTags, 0x21);
    EXPECT_EQ(back->ignoreDuplicates, 1);
    EXPECT_EQ(back->createNewFolders, 0);
    EXPECT_EQ(back->copyDataStream, 0);
    EXPECT_EQ(back->createSha1, 1);
    EXPECT_TRUE(back->tags.empty());
    EXPECT_EQ(back->addToFolder, 1);
}

class DamagedDropZoneTest : public TriggerVorletsTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(DamagedDropZoneTest, TypeCountBeyondItsRoomIsRefused) {
    VorletID id;
    {
        auto trigger = Create<FileImportTriggerVorlet>(TriggerSubtypes::DropZone);
        ASSERT_TRUE(trigger);
        id = trigger->Id();
        FileImportDefinition zone;
        zone.types.assign(2, TypeInfo{VorletTypes::File, 1, 0, 0});
        ASSERT_TRUE(trigger->SetDefinition(zone));
    }
    // The whole block is filled with a nonzero pattern, then the type count alone is set to the
    // value under test.
    std::vector<uint8_t> block(kBlockSize, 0xEE);
    block[DropZoneOffsets::TypeCount] = GetParam();
    // Written before the pod is reopened, so the new handle meets the damaged block when it reads
    // from the medium.
    Damage(id, block);
    ReopenPod();
    auto trigger = Open<FileImportTriggerVorlet>(id);
    ASSERT_TRUE(trigger);
    // The object still opens; the null definition and the failure text tell the caller about the
    // damage.
    EXPECT_EQ(trigger->GetDefinition(), nullptr);
    EXPECT_NE(trigger->ReadFailure().Message().find("invalid filter"), std::string::npos);
}

// 255 is the largest count that one byte can hold.
INSTANTIATE_TEST_SUITE_P(Counts, DamagedDropZoneTest, ::testing::Values(11, 12, 255));

TEST_F(TriggerVorletsTest, QueryDefinitionReopensAndAnUnwrittenBlockReadsAsZeros) {
    QueryDefinition query;
    query.classes = {VorletClasses::Public, VorletClasses::Private};
    query.includeTypes = {{VorletTypes::File, 4, 0, 0}};
    query.minTagCount = 2;
    query.searchLimit = 500;
    VorletID id, blank;
    {
        auto trigger = Create<QueryDefinitionVorlet>(TriggerSubtypes::QueryDefinition);
        // This object never gets a definition, so its content block stays unwritten.
        auto empty = Create<QueryDefinitionVorlet>(TriggerSubtypes::QueryDefinition);
        ASSERT_TRUE(trigger && empty);
        id = trigger->Id();
        blank = empty->Id();
        ASSERT_TRUE(trigger->SetDefinition(query));
        QueryDefinition tooMany;
        tooMany.classes.assign(QueryDefinition::kMaxClasses + 1, VorletClasses::Public);
        EXPECT_FALSE(trigger->SetDefinition(tooMany));
    }
    ReopenPod();
    auto trigger = Open<QueryDefinitionVorlet>(id);
    ASSERT_TRUE(trigger);
    std::unique_ptr<QueryDefinition> back = trigger->GetDefinition();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->classes, query.classes);
    ASSERT_EQ(back->includeTypes.size(), 1u);
    EXPECT_EQ(back->includeTypes[0].subtype, 4);
    EXPECT_EQ(back->minTagCount, 2);
    // The test never set this field: 255 is the default of a QueryDefinition, stored along with
    // the rest.
    EXPECT_EQ(back->maxTagCount, 255);
    EXPECT_EQ(back->searchLimit, 500u);

    auto empty = Open<QueryDefinitionVorlet>(blank);
    ASSERT_TRUE(empty);
    std::unique_ptr<QueryDefinition> zeros = empty->GetDefinition();
    ASSERT_TRUE(zeros);
    // A block nobody wrote gives 0 here, not the default 255, so defaults reach a reader only when
    // a definition has been stored.
    EXPECT_EQ(zeros->maxTagCount, 0);
    EXPECT_EQ(zeros->maxSize, 0u);
}

TEST_F(TriggerVorletsTest, FactoryMakesEachTriggerClassAndNothingForLogSubtypes) {
    struct Case {
        uint16_t subtype;
        bool made;
        // 1 means a header alone, 2 a header and one content block. The 0 of the log subtypes is
        // never compared, as the loop moves on when no object is made.
        uint32_t blocks;  // header included
    };
    const Case cases[] = {
        {TriggerSubtypes::DBQuerySelections, true, 1}, {TriggerSubtypes::DBQueryFilter, true, 1},
        {TriggerSubtypes::LogTrigger, false, 0},       {TriggerSubtypes::LogQuery, false, 0},
        {TriggerSubtypes::TransformationTrigger, true, 2}, {TriggerSubtypes::DropZone, true, 2},
        {TriggerSubtypes::QueryDefinition, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype);
        std::unique_ptr<Vorlet::Vorlet> v = pod->CreateVorlet(SpecOf(VorletClasses::Private, VorletTypes::Trigger, c.subtype));
        ASSERT_EQ(v != nullptr, c.made);
        if (!v) continue;
        EXPECT_NE(dynamic_cast<TriggerVorlet*>(v.get()), nullptr);
        EXPECT_EQ(v->GetSizeInBlocks(), c.blocks);
        const VorletID id = v->Id();
        // The first handle is dropped so that the size and integrity checks below run on an object
        // opened again by its id.
        v.reset();
        std::unique_ptr<Vorlet::Vorlet> again = pod->GetVorlet(id, VorletTypes::Trigger, c.subtype);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->GetSizeInBlocks(), c.blocks);
        IntegrityReport report;
        EXPECT_TRUE(again->CheckIntegrity(&report)) << report.text;
    }
}

}  // namespace

}  // namespace
}  // namespace TriggerVorletsTestFile
