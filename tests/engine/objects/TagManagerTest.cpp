// Pod-wide tags, object tag lists, schema objects and file formats, through the pod as its
// callers use them; persistence on file pods that are closed and opened again.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/FileFormatsManager.h"
#include "engine/objects/ObjectTagList.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/QueryDefinition.h"
#include "engine/objects/SchemaVorlets.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagManager.h"
#include "engine/objects/TagVorlets.h"
#include "engine/storage/FormatRecord.h"
#include "engine/storage/MountTable.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"

namespace TagManagerTestFile {
namespace {

using namespace Vorlet;

namespace {

// Puts the type code in bits 32 to 39 and the number in the low 32 bits. The widening to 64 bits
// comes before the shift, since shifting a narrower type by 32 would be undefined. Type code 2
// with number 0x60001 gives 0x200060001.
constexpr uint64_t TagId(DataType type, uint32_t number) { return (uint64_t{static_cast<uint8_t>(type)} << 32) | number; }

// Wraps one value for the two ways of adding. ObjectTagList::Add takes the list over by
// unique_ptr, while AddTag is given a raw pointer from get(), so there the temporary list still
// belongs to the caller and dies at the end of that statement.
std::unique_ptr<ValueList> OneValue(uint64_t tagId, Value v) {
    auto list = std::make_unique<ValueList>(&tagId);
    list->values.push_back(std::make_unique<Value>(std::move(v)));
    return list;
}

Value Text(const std::string& s) { return Value::FromText(s, DataType::STRING); }

// The handle is dropped on return, so a test that wants the object opens it again by id; 0 means
// that creation failed. Tests that compare or count tags leave the name empty, because a name is
// itself a value under tag 0x60001 and would show up among them.
VorletID NewLink(Pod& pod, const std::string& name = "") {
    VorletSpec spec = SpecOf(VorletClasses::Public, VorletTypes::Link, 1);
    spec.name = name;
    std::unique_ptr<Vorlet::Vorlet> v = pod.CreateVorlet(spec);
    return v ? v->Id() : 0;
}

// (tag number, value text) of every value the object carries, sorted.
std::vector<std::pair<uint32_t, std::string>> TagsOf(Pod& pod, VorletID id) {
    std::vector<std::unique_ptr<ValueList>> lists;
    // An EXPECT rather than an ASSERT, because a fatal gtest assertion returns without a value and
    // so compiles only in functions returning void.
    EXPECT_TRUE(pod.GetVorletTags(id, lists));
    std::vector<std::pair<uint32_t, std::string>> out;
    for (auto& l : lists) {
        // The cast drops the type code from the id and leaves the number: 0x200060001 becomes
        // 0x60001, which is what the expected pairs are written with.
        for (auto& v : l->values) out.emplace_back(static_cast<uint32_t>(l->id), v->ToText(nullptr));
    }
    // Sorted so that comparisons do not depend on the order in which the pod hands out lists and
    // values.
    std::sort(out.begin(), out.end());
    return out;
}

// Null when the object's tags are held by some other class, so a test that goes on to use the list
// checks it first. The pointer is borrowed and is to be used only while the handle is held.
ObjectTagList* ListOf(Vorlet::Vorlet* v) { return dynamic_cast<ObjectTagList*>(v->Tags()); }

// ---- a new pod on every medium

class NewPodTagsTest : public ::testing::TestWithParam<PodStorageKind> {};

// Runs one check on the pod just made and, except for the memory kind, again after it was closed
// and opened, so the names and definitions have to come back from storage as well as be set at
// creation.
TEST_P(NewPodTagsTest, DefinesTheEngineTagsAndNamesItsSystemObjects) {
    const bool folder = GetParam() == PodStorageKinds::Folder;
    TempFolder dir;
    PodDescription d = DescribePod(GetParam(), dir, folder ? 100000 : 0);
    const std::vector<std::pair<VorletID, std::string>> named = {
        {MountTable::kSystemTableId, "Meta-data table for System Vorlets"},
        {MountTable::kPrivateTableId, "Meta-data table for Private Vorlets"},
        {MountTable::kSemiPrivateTableId, "Meta-data table for Semi-Private Vorlets"},
        {MountTable::kPublicTableId, "Meta-data table for Public Vorlets"},
        {MountTable::kFreeBitmapId, "Bitmap for free blocks"},
        {MountTable::kReservedBitmapId, "Bitmap for reserved blocks"},
        {MountTable::kDisposableBitmapId, "Bitmap for disposable blocks"},
        {MountTable::kSmallExtentListId, "ExtentList for slightly fragmented streams"},
        {MountTable::kMediumExtentListId, "ExtentList for moderately fragmented streams"},
        {MountTable::kLargeExtentListId, "ExtentList for heavily fragmented streams"},
    };
    // The ASSERT inside leaves only this lambda, not the test. It stands before defs[0] and
    // defs[1] are read, so a wrong number of definitions cannot lead to an access past the end.
    auto check = [&](Pod& pod) {
        EXPECT_EQ(pod.GetTagDefinition(0x60001), 0x200060001ULL);
        EXPECT_EQ(pod.GetTagDefinition(0x60002), 0x200060002ULL);
        std::vector<ColumnRecord> defs;
        pod.GetTagDefinitions(true, defs, 0x60000);
        ASSERT_EQ(defs.size(), 2u);
        EXPECT_EQ(defs[0].Name(), ".vorlet.Name");
        EXPECT_EQ(defs[1].Name(), ".vorlet.SHA1");
        size_t checked = 0;
        for (const auto& [id, name] : named) {
            // Not every medium has all ten objects, so a missing one is skipped here and counted
            // below. Without that count a pod with no system objects at all would pass.
            if (!pod.SystemObject(id)) continue;
            ++checked;
            // The name is read by two routes, by id through the pod and from the object itself,
            // and both have to agree with the table.
            EXPECT_EQ(pod.GetVorletName(id), name);
            EXPECT_EQ(pod.SystemObject(id)->GetName(), name);
        }
        EXPECT_EQ(checked, folder ? 4u : 10u);
    };
    {
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        check(*pod);
        // ValueList takes a pointer to the id, so the id needs a variable of its own and cannot be
        // passed as a literal.
        uint64_t sha = 0x200060002ULL;
        ValueList digest(&sha);
        digest.values.push_back(std::make_unique<Value>(Text("abc")));
        // No Flush follows: the block's end closes the pod, and that alone has to bring the new
        // tag list to storage for the second half of the test.
        EXPECT_TRUE(pod->CreateTagList("Defaults", {&digest}));
    }
    // The contents of a memory pod end with it, so there is nothing to open again.
    if (GetParam() == PodStorageKinds::Memory) return;
    auto pod = OpenPod(d);
    ASSERT_TRUE(pod);
    check(*pod);
    std::vector<VorletRecord> lists;
    pod->ListVorlets(VorletClasses::System, VorletTypes::Tag, TagSubtypes::TagList, lists);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(pod->GetVorletName(lists[0].id), "Defaults");
    std::unique_ptr<Vorlet::Vorlet> list = pod->GetVorlet(lists[0].id, 0, 0);
    ASSERT_TRUE(list);
    EXPECT_TRUE(dynamic_cast<TagListVorlet*>(list.get()));
    // The lookup takes the bare number 0x60002, although the list was built with the full id
    // 0x200060002.
    std::unique_ptr<Value> digestValue = list->GetTagValue(0x60002);
    ASSERT_TRUE(digestValue);
    EXPECT_EQ(digestValue->ToText(nullptr), "abc");
}

INSTANTIATE_TEST_SUITE_P(Kinds, NewPodTagsTest,
                         ::testing::Values(PodStorageKinds::Memory, PodStorageKinds::File, PodStorageKinds::FileSet,
                                           PodStorageKinds::Folder),
                         [](const ::testing::TestParamInfo<PodStorageKind>& info) {
                             // The kind's number serves as the test name, because gtest accepts
                             // only letters, digits and underscores there.
                             return std::to_string(info.param);
                         });

// ---- file pods, reopened

class TagPersistenceTest : public ::testing::Test {
protected:
    std::unique_ptr<Pod> Open() { return OpenPod(description); }
    // Must stay declared before the description, which is built from it: members are initialised
    // in the order of their declaration. Pods are locals of the test bodies and so are closed
    // before this folder is destroyed.
    TempFolder dir;
    PodDescription description = DescribePod(PodStorageKinds::File, dir);
};

// Two objects share the name "old" and one of them is renamed through a handle opened by id after
// a reopen. The new name has to replace the stored one, not join it, and the other object must
// keep its own.
TEST_F(TagPersistenceTest, AnObjectOpenedByIdIsRenamedOnce) {
    VorletID first = 0, second = 0;
    {
        auto pod = Open();
        ASSERT_TRUE(pod);
        first = NewLink(*pod, "old");
        second = NewLink(*pod, "old");
        ASSERT_NE(first, 0u);
    }
    {
        auto pod = Open();
        ASSERT_TRUE(pod);
        Value old = Text("old");
        // Both links refer to the same stored text, so it starts with two references; after the
        // rename "old" and "new" must have one each.
        EXPECT_EQ(pod->GetTagValueRefCount(0x60001, &old), 2u);
        std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(first, 0, 0);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->GetName(), "old");
        EXPECT_TRUE(v->SetName("new", false));
        v.reset();
        pod->Flush(false);
    }
    auto pod = Open();
    ASSERT_TRUE(pod);
    using Tags = std::vector<std::pair<uint32_t, std::string>>;
    EXPECT_EQ(TagsOf(*pod, first), (Tags{{0x60001, "new"}}));
    EXPECT_EQ(TagsOf(*pod, second), (Tags{{0x60001, "old"}}));
    std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(first, 0, 0);
    std::vector<std::unique_ptr<ValueList>> onHandle;
    v->GetTags(onHandle, nullptr);
    // A rename that only added a value would leave two values here and a tagCount of 2, even if
    // GetVorletName happened to answer "new".
    ASSERT_EQ(onHandle.size(), 1u);
    ASSERT_EQ(onHandle[0]->values.size(), 1u);
    EXPECT_EQ(v->Entry().tagCount, 1);
    Value old = Text("old"), renamed = Text("new");
    EXPECT_EQ(pod->GetTagValueRefCount(0x60001, &old), 1u);
    EXPECT_EQ(pod->GetTagValueRefCount(0x60001, &renamed), 1u);
    EXPECT_EQ(pod->GetVorletName(first), "new");
}

TEST_F(TagPersistenceTest, TwoHundredFiftyFiveValuesOfEveryTypeReturn) {
    struct Kind {
        DataType type;
        uint32_t number;
    };
    const std::vector<Kind> kinds = {
        {DataType::STRING, 0x70001},   {DataType::INTEGER, 0x70002},  {DataType::DATETIME, 0x70003},
        {DataType::CURRENCY, 0x70004}, {DataType::VORLETID, 0x70005}, {DataType::DOUBLE, 0x70006},
        {DataType::FLOAT, 0x70007},    {DataType::LATITUDE, 0x70008}, {DataType::LONGITUDE, 0x70009},
        {DataType::ALTITUDE, 0x7000A}, {DataType::BOOLEAN, 0x7000B}};
    // The number k makes the values of a type differ, except for booleans, which have just two.
    // The fractions .25 and .5 are exact in binary at these sizes, so the texts compared after the
    // reopen are not disturbed by rounding.
    auto valueOf = [](DataType t, int k) {
        switch (t) {
        case DataType::STRING: return Text("text " + std::to_string(k));
        case DataType::FLOAT: return Value::FromFloat(static_cast<float>(k) + 0.25f);
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: return Value::FromDouble(k + 0.5, t);
        case DataType::BOOLEAN: return Value::FromBool(k % 2 == 0);
        default: return Value::FromInt64(1000 + k, t);
        }
    };
    VorletID id = 0;
    std::vector<std::pair<uint32_t, std::string>> expected;
    {
        auto pod = Open();
        ASSERT_TRUE(pod);
        for (const Kind& k : kinds) {
            ASSERT_TRUE(pod->AddTagDefinition("kind " + std::to_string(k.number), TagId(k.type, k.number), true));
        }
        id = NewLink(*pod);
        std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(id, 0, 0);
        int booleans = 0;
        for (int n = 0; expected.size() < 255; ++n) {
            const Kind& k = kinds[n % kinds.size()];
            // A third boolean would repeat one already added. With eleven kinds the booleans fall
            // on n = 10 (true), 21 (false), 32 (true again), so those from 32 on are passed over.
            // The other kinds supply 253 values and the loop ends after n = 277.
            if (k.type == DataType::BOOLEAN && ++booleans > 2) continue;
            Value value = valueOf(k.type, n);
            // The text has to be taken before the next statement moves the value into its list.
            expected.emplace_back(k.number, value.ToText(nullptr));
            auto list = OneValue(TagId(k.type, k.number), std::move(value));
            ASSERT_EQ(v->AddTag(list.get(), false), 1u) << n;
        }
        EXPECT_EQ(v->Entry().tagCount, 255);
        // The object is full at 255 values. The next one is refused with 0 and leaves the count as
        // it was, and the comparison after the reopen shows that nothing of it was stored.
        auto extra = OneValue(TagId(DataType::STRING, 0x70001), Text("one too many"));
        EXPECT_EQ(v->AddTag(extra.get(), false), 0u);
        EXPECT_EQ(v->Entry().tagCount, 255);
        // The flush must report work done and leave no list waiting; the handle and the pod are
        // then closed without a further call.
        EXPECT_EQ(v->Flush(false) > 0, true);
        EXPECT_EQ(ListOf(v.get())->PendingLists(), 0u);
    }
    std::sort(expected.begin(), expected.end());
    auto pod = Open();
    ASSERT_TRUE(pod);
    EXPECT_EQ(TagsOf(*pod, id), expected);
    std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(id, 0, 0);
    EXPECT_EQ(v->Entry().tagCount, 255);
    // The limit has to hold for a newly opened handle too, so values that came from storage count
    // towards it just like those added in memory.
    auto extra = OneValue(TagId(DataType::STRING, 0x70001), Text("one too many"));
    EXPECT_EQ(v->AddTag(extra.get(), false), 0u);
    EXPECT_EQ(ListOf(v.get())->Count(), 255u);
}

// The target starts with a0 to a99 and the source holds b0 to b199, with no text in common. That
// leaves room for 255 - 100 = 155 of the source's 200 values.
TEST_F(TagPersistenceTest, MergingStopsAt255AndSkipsDuplicates) {
    auto pod = Open();
    ASSERT_TRUE(pod);
    const uint64_t tag = TagId(DataType::STRING, 0x70001);
    ASSERT_TRUE(pod->AddTagDefinition("Word", tag, true));
    std::unique_ptr<Vorlet::Vorlet> target = pod->GetVorlet(NewLink(*pod), 0, 0);
    std::unique_ptr<Vorlet::Vorlet> source = pod->GetVorlet(NewLink(*pod), 0, 0);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(target->AddTag(OneValue(tag, Text("a" + std::to_string(i))).get(), false), 1u);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(source->AddTag(OneValue(tag, Text("b" + std::to_string(i))).get(), false), 1u);
    EXPECT_EQ(Vorlet::Vorlet::CopyTagsTo(source.get(), target.get()), 155u);
    EXPECT_EQ(target->Entry().tagCount, 255);
    EXPECT_EQ(ListOf(target.get())->Count(), 255u);
    // Everything merged is now a duplicate; the rest still finds no room.
    uint16_t refused = 0;
    // The 155 values already merged are skipped as duplicates and count neither as added nor as
    // refused. Only the 200 - 155 = 45 that found no room are reported.
    EXPECT_EQ(ListOf(target.get())->Merge(ListOf(source.get()), &refused), 0u);
    EXPECT_EQ(refused, 45u);
    // A fresh target: refusals are reported, duplicates never added.
    std::unique_ptr<Vorlet::Vorlet> other = pod->GetVorlet(NewLink(*pod), 0, 0);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(other->AddTag(OneValue(tag, Text("b" + std::to_string(i))).get(), false), 1u);
    // The target holds b0 to b99, so the source adds b100 to b199. The variable still says 45 from
    // the merge before, so Merge has to write it even when nothing is refused.
    EXPECT_EQ(ListOf(other.get())->Merge(ListOf(source.get()), &refused), 100u);
    EXPECT_EQ(refused, 0u);
    std::vector<std::unique_ptr<ValueList>> lists;
    other->GetTags(lists, nullptr);
    std::set<std::string> seen;
    size_t values = 0;
    for (auto& l : lists) {
        for (auto& v : l->values) {
            ++values;
            seen.insert(v->ToText(nullptr));
        }
    }
    // The total and the set of distinct texts are compared separately: a value merged twice would
    // raise the first to 201 and leave the second at 200.
    EXPECT_EQ(values, 200u);
    EXPECT_EQ(seen.size(), 200u);
}

TEST_F(TagPersistenceTest, RemovingOneValueOfAStoredTagKeepsItsOtherValues) {
    const uint64_t tag = TagId(DataType::STRING, 0x70001);
    VorletID id = 0;
    {
        auto pod = Open();
        ASSERT_TRUE(pod);
        ASSERT_TRUE(pod->AddTagDefinition("Word", tag, true));
        id = NewLink(*pod);
        std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(id, 0, 0);
        for (const char* word : {"a", "b", "c"}) ASSERT_EQ(v->AddTag(OneValue(tag, Text(word)).get(), false), 1u);
        v.reset();
        pod->Flush(false);
    }
    using Tags = std::vector<std::pair<uint32_t, std::string>>;
    // Reads the tags through the open handle, while TagsOf asks the pod by id. Checking both shows
    // that a removal reaches the object's own list as well as the pod's columns.
    auto onHandle = [](Vorlet::Vorlet& v) {
        std::vector<std::unique_ptr<ValueList>> lists;
        v.GetTags(lists, nullptr);
        Tags out;
        for (auto& l : lists) {
            for (auto& value : l->values) out.emplace_back(static_cast<uint32_t>(l->id), value->ToText(nullptr));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    {
        auto pod = Open();
        ASSERT_TRUE(pod);
        std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(id, 0, 0);
        ASSERT_TRUE(v);
        // The loaded tag is one list of three values: each removal takes only its own.
        EXPECT_TRUE(v->RemoveTagValue(OneValue(tag, Text("b")).get()));
        EXPECT_EQ(onHandle(*v), (Tags{{0x70001, "a"}, {0x70001, "c"}}));
        // The value has gone, so a second removal reports false and must not take one of the
        // others in its place.
        EXPECT_FALSE(v->RemoveTagValue(OneValue(tag, Text("b")).get()));
        EXPECT_TRUE(v->RemoveTagValue(OneValue(tag, Text("c")).get()));
        EXPECT_EQ(onHandle(*v), (Tags{{0x70001, "a"}}));
        // Asked while the handle is still open and before any Flush: the pod's view already has to
        // lack both removed values.
        EXPECT_EQ(TagsOf(*pod, id), (Tags{{0x70001, "a"}}));
        v.reset();
        pod->Flush(false);
    }
    auto pod = Open();
    ASSERT_TRUE(pod);
    EXPECT_EQ(TagsOf(*pod, id), (Tags{{0x70001, "a"}}));
}

// A tag value in another letter case than one already stored is stored as it was set, on
// the pod's tag and through an object's own list; finding by "Equals" meets both spellings,
// by "Equals (case sensitive)" one; removing one spelling leaves the other; and all of it
// reads the same after the pod is opened again.
TEST_F(TagPersistenceTest, TagValuesDifferingOnlyInLetterCaseReadBackAsSet) {
    const uint64_t tag = TagId(DataType::STRING, 0x70001);
    using Tags = std::vector<std::pair<uint32_t, std::string>>;
    VorletID first = 0, second = 0, third = 0;
    // The keys are sorted because the order in which the column returns them is not part of what
    // is tested.
    auto keysFor = [&](Pod& pod, const std::string& text, CompareOp op) {
        Value probe = Value::FromText(text, DataType::STRING, op);
        std::vector<uint64_t> keys;
        pod.Tags()->KeysForValue(0x70001, probe, keys);
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    auto sorted = [](std::vector<uint64_t> keys) {
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    // Run on the pod where the values were set and again after the reopen, so both have to meet
    // the same expectations.
    auto expectAsSet = [&](Pod& pod) {
        EXPECT_EQ(TagsOf(pod, first), (Tags{{0x70001, "Holiday"}}));
        EXPECT_EQ(TagsOf(pod, second), (Tags{{0x70001, "holiday"}}));
        EXPECT_EQ(TagsOf(pod, third), (Tags{{0x70001, "HOLIDAY"}}));
        std::unique_ptr<Value> got = pod.GetTagValue(second, 0x70001);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->Text(), "holiday");
        // No object carries this mixed spelling. It still finds all three under Equals, and a few
        // lines down it finds none under EqualsCaseSensitive.
        EXPECT_EQ(keysFor(pod, "HoLiDaY", CompareOp::Equals), sorted({first, second, third}));
        EXPECT_EQ(keysFor(pod, "holiday", CompareOp::EqualsCaseSensitive), (std::vector<uint64_t>{second}));
        EXPECT_TRUE(keysFor(pod, "HoLiDaY", CompareOp::EqualsCaseSensitive).empty());
        std::vector<std::unique_ptr<Value>> values;
        pod.GetTagValues(0x70001, values, 0, nullptr);
        std::set<std::string> texts;
        for (auto& v : values) texts.insert(v->Text());
        EXPECT_EQ(texts, (std::set<std::string>{"HOLIDAY", "Holiday", "holiday"}));
        // The count goes by exact spelling: one reference, not the three that a comparison without
        // case would give.
        Value exact = Text("Holiday");
        EXPECT_EQ(pod.GetTagValueRefCount(0x70001, &exact), 1u);
    };
    {
        auto pod = Open();
        ASSERT_TRUE(pod);
        ASSERT_TRUE(pod->AddTagDefinition("Word", tag, true));
        first = NewLink(*pod);
        second = NewLink(*pod);
        third = NewLink(*pod);
        Value a = Text("Holiday"), b = Text("holiday");
        // The first two values go in through the pod by key, the third through the object's own
        // tag list, so both ways of writing have to keep the spelling.
        ASSERT_TRUE(pod->SetTagValue(first, 0x70001, &a));
        ASSERT_TRUE(pod->SetTagValue(second, 0x70001, &b));
        std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(third, 0, 0);
        ASSERT_EQ(v->AddTag(OneValue(tag, Text("HOLIDAY")).get(), false), 1u);
        // The handle is released before the check reads the third object through the pod. No Flush
        // comes between, so its value has to be readable without one.
        v.reset();
        expectAsSet(*pod);
        pod->Flush(false);
    }
    {
        auto pod = Open();
        ASSERT_TRUE(pod);
        expectAsSet(*pod);
        // Removing the second object's spelling leaves the others' alone.
        std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(second, 0, 0);
        ASSERT_TRUE(v);
        // Removal goes by exact spelling: "Holiday" belongs to the first object, so asking the
        // second to drop it reports false and changes nothing.
        EXPECT_FALSE(v->RemoveTagValue(OneValue(tag, Text("Holiday")).get()));
        EXPECT_TRUE(v->RemoveTagValue(OneValue(tag, Text("holiday")).get()));
        v.reset();
        EXPECT_TRUE(TagsOf(*pod, second).empty());
        EXPECT_EQ(TagsOf(*pod, first), (Tags{{0x70001, "Holiday"}}));
        EXPECT_EQ(keysFor(*pod, "holiday", CompareOp::Equals), sorted({first, third}));
        IntegrityReport report;
        // A removal must leave the tag's column consistent as well as give the right answers; the
        // report's text is printed if the check fails.
        EXPECT_TRUE(pod->Tags()->GetColumn(0x70001)->CheckIntegrity(&report)) << report.text;
    }
}

// Add accepts a value whose type does not fit its tag; the mismatch shows only when Save hands it
// to the column. One refused list must not keep the others from being stored.
TEST_F(TagPersistenceTest, ASaveStoresWhatTheColumnsTakeAndKeepsTheRestPending) {
    VorletID id = 0;
    {
        auto pod = Open();
        ASSERT_TRUE(pod);
        ASSERT_TRUE(pod->AddTagDefinition("Count", TagId(DataType::INTEGER, 0x70002), true));
        ASSERT_TRUE(pod->AddTagDefinition("Word", TagId(DataType::STRING, 0x70001), true));
        id = NewLink(*pod);
        std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(id, 0, 0);
        ObjectTagList* list = ListOf(v.get());
        ASSERT_TRUE(list);
        // A text under an INTEGER tag: the column refuses it.
        ASSERT_EQ(list->Add(OneValue(TagId(DataType::INTEGER, 0x70002), Text("seven")), false), 1);
        ASSERT_EQ(list->Add(OneValue(TagId(DataType::STRING, 0x70001), Text("kept")), false), 1);
        // Only "kept" is stored. "seven" stays pending, and the second Save tries again, stores 0
        // and still does not drop it. After the reopen the object has just the stored value.
        EXPECT_EQ(list->Save(), 1u);
        EXPECT_EQ(list->PendingLists(), 1u);
        EXPECT_EQ(list->Save(), 0u);
        EXPECT_EQ(list->PendingLists(), 1u);
    }
    auto pod = Open();
    ASSERT_TRUE(pod);
    using Tags = std::vector<std::pair<uint32_t, std::string>>;
    EXPECT_EQ(TagsOf(*pod, id), (Tags{{0x70001, "kept"}}));
}

// Deletes the object holding the tag's values, then expects the next open to make one new object
// in its place that takes writes and is found again later.
TEST_F(TagPersistenceTest, AMissingValuesObjectIsMadeAgainInsideThePod) {
    const uint64_t tag = TagId(DataType::STRING, 0x70001);
    VorletID first = 0, second = 0;
    {
        auto pod = Open();
        ASSERT_TRUE(pod);
        ASSERT_TRUE(pod->AddTagDefinition("Word", tag, true));
        first = NewLink(*pod);
        ASSERT_TRUE(pod->SetTagValue(first, 0x70001, std::make_unique<Value>(Text("one")).get()));
        pod->Flush(false);
        std::vector<VorletRecord> values;
        pod->ListVorlets(VorletClasses::System, VorletTypes::Tag, TagSubtypes::TagValues, values);
        size_t removed = 0;
        for (const VorletRecord& r : values) {
            std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(r.id, 0, 0);
            auto* typed = dynamic_cast<ValuesVorlet*>(v.get());
            // The subtype lists the values objects of other tags too, so the number picks out the
            // right one. It is read before the handle is moved away, because typed only borrows
            // from that handle.
            if (typed && typed->TagNumber() == 0x70001) removed += pod->RemoveVorlet(std::move(v)) ? 1 : 0;
        }
        ASSERT_EQ(removed, 1u);
    }
    auto countValuesObjects = [](Pod& pod) {
        std::vector<VorletRecord> values;
        pod.ListVorlets(VorletClasses::System, VorletTypes::Tag, TagSubtypes::TagValues, values);
        size_t n = 0;
        for (const VorletRecord& r : values) {
            std::unique_ptr<Vorlet::Vorlet> v = pod.GetVorlet(r.id, 0, 0);
            auto* typed = dynamic_cast<ValuesVorlet*>(v.get());
            n += typed && typed->TagNumber() == 0x70001 ? 1 : 0;
        }
        return n;
    };
    {
        auto pod = Open();
        ASSERT_TRUE(pod);
        // Counted before anything is written in this session, so opening the pod is enough to
        // bring the object back.
        EXPECT_EQ(countValuesObjects(*pod), 1u);
        second = NewLink(*pod);
        ASSERT_TRUE(pod->SetTagValue(second, 0x70001, std::make_unique<Value>(Text("two")).get()));
    }
    auto pod = Open();
    ASSERT_TRUE(pod);
    // Still one after another open: the replacement was kept, and no second one was made beside
    // it.
    EXPECT_EQ(countValuesObjects(*pod), 1u);
    std::unique_ptr<Value> v = pod->GetTagValue(second, 0x70001);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->ToText(nullptr), "two");
}

TEST_F(TagPersistenceTest, APrivateFormatIsFoundAtOnceAndGoneAfterDelete) {
    constexpr uint16_t kImage = 4;
    {
        auto pod = Open();
        ASSERT_TRUE(pod);
        FormatRecord record;
        record.formatId = 7;
        record.fileKind = kImage;
        record.SetExtension("xyz");
        record.SetDescription("Xyz pictures");
        uint16_t kind = 0, format = 0;
        // A failed lookup still writes its results, here the unknown kind in place of the 0 set
        // above.
        EXPECT_FALSE(pod->GetFileTypeForExtension("XYZ", kind, format));
        EXPECT_EQ(kind, FileFormats::kUnknownFileKind);
        ASSERT_TRUE(pod->AddFormat(record, false));
        // Stored as "xyz" and found as "XYZ", with no flush or reopen between adding and asking.
        EXPECT_TRUE(pod->GetFileTypeForExtension("XYZ", kind, format));
        EXPECT_EQ(kind, kImage);
        EXPECT_EQ(format, 7u);
        EXPECT_EQ(pod->GetFormatName(kImage, 7), "Xyz pictures");
        record.SetExtension("XyZ");
        EXPECT_FALSE(pod->AddFormat(record, false));  // the extension is there ignoring case
        pod->Flush(false);  // the schema's name is written with it
        std::vector<VorletRecord> schemas;
        pod->ListVorlets(VorletClasses::Private, VorletTypes::Schema, SchemaSubtypes::FileFormats, schemas);
        ASSERT_EQ(schemas.size(), 1u);
        EXPECT_EQ(pod->GetVorletName(schemas[0].id), "Formats for File Type: Image");
        std::vector<FormatRecord> found;
        pod->GetFormats(1, 0, found);
        EXPECT_EQ(found.size(), 1u);
        // The refused attempt left "XyZ" in the record. UpdateFormat is given the whole record, so
        // the extension is put back before only the description is changed.
        record.SetExtension("xyz");
        record.SetDescription("Renamed");
        EXPECT_TRUE(pod->UpdateFormat(record));
        EXPECT_EQ(pod->GetFormatName(kImage, 7), "Renamed");
        // A record with no fields filled in is refused.
        EXPECT_FALSE(pod->AddFormat(FormatRecord{}, false));
    }
    {
        auto pod = Open();
        ASSERT_TRUE(pod);
        uint16_t kind = 0, format = 0;
        EXPECT_TRUE(pod->GetFileTypeForExtension("xyz", kind, format));
        EXPECT_EQ(format, 7u);
        EXPECT_EQ(pod->GetFormatName(kImage, 7), "Renamed");
        EXPECT_TRUE(pod->DeleteFormat(7, kImage));
        // The variables still hold the format found above, so the failed lookup has to reset both,
        // and at once, without a reopen.
        EXPECT_FALSE(pod->GetFileTypeForExtension("XYZ", kind, format));
        EXPECT_EQ(kind, FileFormats::kUnknownFileKind);
        EXPECT_EQ(format, 0u);
        EXPECT_FALSE(pod->DeleteFormat(7, kImage));
    }
    auto pod = Open();
    ASSERT_TRUE(pod);
    // Starts at 9 so that the 0 expected below can only come from the lookup; a variable left
    // untouched would be noticed.
    uint16_t kind = 0, format = 9;
    EXPECT_FALSE(pod->GetFileTypeForExtension("xyz", kind, format));
    EXPECT_EQ(kind, FileFormats::kUnknownFileKind);
    EXPECT_EQ(format, 0u);
}

TEST_F(TagPersistenceTest, APublicFormatLosesItsExtensionToAPrivateOne) {
    auto pod = Open();
    ASSERT_TRUE(pod);
    FormatRecord pub;
    pub.formatId = 1;
    pub.fileKind = 4;
    pub.SetExtension("jpg");
    ASSERT_TRUE(pod->AddFormat(pub, true));
    EXPECT_FALSE(pod->UpdateFormat(pub));  // public formats cannot change
    EXPECT_FALSE(pod->DeleteFormat(1, 4));
    // A copy that keeps kind 4 and the extension "jpg" and changes only the id. A private format
    // may take an extension that a public one already has.
    FormatRecord mine = pub;
    mine.formatId = 2;
    ASSERT_TRUE(pod->AddFormat(mine, false));
    uint16_t kind = 0, format = 0;
    EXPECT_TRUE(pod->GetFileTypeForExtension("JPG", kind, format));
    EXPECT_EQ(format, 2u);
    EXPECT_EQ(pod->Formats()->FormatExtensionText(4, 1), "jpg");
    // The search within one kind still answers with the public format 1, while the pod-wide lookup
    // above prefers the private format 2.
    EXPECT_EQ(pod->Formats()->FormatIdByExtension(4, "JpG"), 1u);
    // The ids -1 and -2 stand for no single format and give fixed texts; as a uint16_t, -1 is
    // 65535.
    EXPECT_EQ(pod->Formats()->FormatExtensionText(4, static_cast<uint16_t>(-1)), "All formats");
    EXPECT_EQ(pod->Formats()->FormatDescriptionText(4, -2), "No formats");
}

// ---- definitions and the tag lists' rules, on one pod

class TagDefinitionsTest : public OpenPodTest<PodStorageKinds::Memory> {};

// The next private number follows the highest one in use, not the latest: 0x10000010 moves it to
// 0x10000011, and adding the lower 0x10000005 afterwards leaves it there.
TEST_F(TagDefinitionsTest, PrivateNumbersAndExistingDefinitions) {
    TagManager* tags = pod->Tags();
    ColumnRecord high(TagId(DataType::STRING, 0x10000010), "High");
    EXPECT_EQ(tags->AddTagDefinition(&high, false), 1);
    EXPECT_EQ(tags->PeekNextPrivateTagNumber(), 0x10000011u);
    ColumnRecord low(TagId(DataType::STRING, 0x10000005), "Low");
    EXPECT_EQ(tags->AddTagDefinition(&low, false), 1);
    EXPECT_EQ(tags->PeekNextPrivateTagNumber(), 0x10000011u);
    EXPECT_EQ(tags->SchemaCount(), 2u);  // public and private

    std::vector<ColumnRecord> before;
    pod->GetTagDefinitions(false, before, 0);
    ColumnRecord again(TagId(DataType::INTEGER, 0x10000005), "Other");
    // Defining a number again under another type and name returns 1 like a real addition, yet
    // nothing changes: the number of definitions stays the same and the first name, "Low",
    // remains.
    EXPECT_EQ(tags->AddTagDefinition(&again, false), 1);
    std::vector<ColumnRecord> after;
    pod->GetTagDefinitions(false, after, 0);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(tags->NameOfTagNumber(0x10000005), "Low");
}

TEST_F(TagDefinitionsTest, NameLookupsKeepTheirCaseRules) {
    ASSERT_TRUE(pod->AddTagDefinition(".Shared", TagId(DataType::STRING, 0x70001), true));
    // A private definition given the small number 5 is placed in the private range, at 0x10000005,
    // where the last check of this test finds it.
    ASSERT_TRUE(pod->AddTagDefinition(".Shared", TagId(DataType::STRING, 0x0005), false));
    EXPECT_EQ(pod->FindTagNumberByName(".Shared"), 0x70001u);  // public first
    // The number lookup compares names exactly and gives 0 when nothing fits, while the id lookup
    // on the next line ignores case.
    EXPECT_EQ(pod->FindTagNumberByName(".shared"), 0u);
    EXPECT_EQ(pod->FindTagIdByName(".SHARED"), TagId(DataType::STRING, 0x70001));
    EXPECT_EQ(pod->FindTagIdByName("Shared"), 0u);  // only names beginning with "."
    EXPECT_EQ(pod->GetTagDefinition(0x10000005), TagId(DataType::STRING, 0x10000005));
}

TEST_F(TagDefinitionsTest, TagObjectsCarryTheirLabels) {
    ASSERT_TRUE(pod->AddTagDefinition("Colour", TagId(DataType::STRING, 0x70001), true));
    VorletID id = NewLink(*pod);
    ASSERT_TRUE(pod->SetTagValue(id, 0x70001, std::make_unique<Value>(Text("red")).get()));
    TagColumn* column = pod->GetTag(0x70001);
    ASSERT_TRUE(column);
    // A tag keeps its data in two objects, one for links and one for values, and both carry the
    // label made from the tag's name.
    EXPECT_EQ(column->Links()->GetName(), "Tag: Colour");
    EXPECT_EQ(column->Values()->GetName(), "Tag: Colour");
    EXPECT_EQ(column->Links()->Class(), VorletClasses::System);
    // Compared with the whole mask, because both bits have to be set; a test for non-zero would
    // pass with one of them.
    EXPECT_EQ(column->Links()->Entry().attributes & 0x4004u, 0x4004u);
    // The name tag's own objects share one label value, linked from both.
    TagColumn* names = pod->GetTag(0x60001);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->Links()->GetName(), "Tag: .vorlet.Name");
    EXPECT_EQ(names->Values()->GetName(), "Tag: .vorlet.Name");
    Value label = Text("Tag: .vorlet.Name");
    EXPECT_EQ(pod->GetTagValueRefCount(0x60001, &label), 2u);
}

// Follows one list from nearly full to full, then through saving, refusing duplicates and removing
// values, so the order of the steps and the counts build on each other.
TEST_F(TagDefinitionsTest, TagListRules) {
    const uint64_t word = TagId(DataType::STRING, 0x70001);
    const uint64_t other = TagId(DataType::STRING, 0x70002);
    ASSERT_TRUE(pod->AddTagDefinition("Word", word, true));
    ASSERT_TRUE(pod->AddTagDefinition("Other", other, true));
    std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(NewLink(*pod), 0, 0);
    ObjectTagList* list = ListOf(v.get());
    ASSERT_TRUE(list);
    for (int i = 0; i < 253; ++i) ASSERT_EQ(list->Add(OneValue(word, Text(std::to_string(i))), false), 1);
    auto three = std::make_unique<ValueList>(&other);
    for (const char* s : {"x", "y", "z"}) three->values.push_back(std::make_unique<Value>(Text(s)));
    // 253 + 3 would pass 255, so the list is refused as a whole. Had two of its values been let
    // in, the pair added next would find no room and the count of 2 would fail.
    EXPECT_EQ(list->Add(std::move(three), false), 0);
    auto two = std::make_unique<ValueList>(&other);
    for (const char* s : {"x", "y"}) two->values.push_back(std::make_unique<Value>(Text(s)));
    EXPECT_EQ(list->Add(std::move(two), false), 2);
    EXPECT_EQ(list->Count(), 255u);
    EXPECT_EQ(list->Add(nullptr, false), 0);

    // Positions run from 0 to 254, so 255 is just past the end. The answer is an empty list with
    // id 0, not a null pointer.
    std::unique_ptr<ValueList> past = list->GetTagAt(255);
    EXPECT_EQ(past->id, 0u);
    EXPECT_TRUE(past->values.empty());
    // "x" and "y" came in as one list, but a position counts single values: 253 is "x" and 254 is
    // "y".
    std::unique_ptr<ValueList> last = list->GetTagAt(254);
    EXPECT_EQ(last->id, other);
    EXPECT_EQ(last->values.at(0)->ToText(nullptr), "y");

    list->Save();
    EXPECT_EQ(list->Add(OneValue(word, Text("5")), true), 0);  // stored already
    // Takes away "y" and so frees one place for the next addition, which passes because duplicates
    // are looked for within a tag: the "5" under Word does not block a "5" under Other.
    EXPECT_EQ(list->RemoveAt(254), 1);
    EXPECT_EQ(list->Add(OneValue(other, Text("5")), true), 1);  // same text, another tag
    // Removes the 253 numbers under Word and leaves the two values of the other tag, "x" and "5".
    EXPECT_EQ(list->RemoveTagValues(word), 253u);
    EXPECT_EQ(list->Add(OneValue(word, Text("fresh")), false), 1);
    uint64_t wordId = word;
    std::unique_ptr<Value> now = list->GetValue(&wordId);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->ToText(nullptr), "fresh");
    // The stored values went from the column too.
    Value five = Text("5");
    // Counted within tag 0x70001 alone, so the "5" still held under 0x70002 does not matter here.
    EXPECT_EQ(pod->GetTagValueRefCount(0x70001, &five), 0u);
}

TEST_F(TagDefinitionsTest, SchemaDescriptionsFollowPositionsAndKeys) {
    VorletSpec spec = SpecOf(VorletClasses::Private, VorletTypes::Schema, SchemaSubtypes::DBTableColumns);
    std::unique_ptr<Vorlet::Vorlet> made = pod->CreateVorlet(spec);
    auto* schema = dynamic_cast<TagSchemaVorlet*>(made.get());
    ASSERT_TRUE(schema);
    auto column = [](uint32_t number, const char* name, DataType type, uint8_t constraints, uint16_t position) {
        ColumnRecord r(TagId(type, number), name);
        r.constraints = constraints;
        r.position = position;
        return r;
    };
    // Given in the order 3, 1, 2 with no positions, yet described as a, b, c. Of the constraint
    // values used here, 3 is shown as a primary key, while 2 on its own is not.
    ASSERT_TRUE(schema->AddColumns({column(3, "c", DataType::STRING, 0, 0), column(1, "a", DataType::INTEGER, 3, 0),
                                    column(2, "b", DataType::DOUBLE, 2, 0)}));
    EXPECT_EQ(schema->ColumnCount(), 3u);
    std::string text;
    schema->GetDescription(text, 0);
    EXPECT_EQ(text, "a  (INTEGER) (Primary Key)\nb  (DOUBLE)\nc  (STRING)");
    // Emptied before each call, so the comparison does not depend on whether GetDescription
    // replaces the text or adds to it.
    text.clear();
    // With a limit of 2 the first two columns are described and "..." stands for the rest; the
    // limit 0 used above shows them all.
    schema->GetDescription(text, 2);
    EXPECT_EQ(text, "a  (INTEGER) (Primary Key)\nb  (DOUBLE)\n...");
    ASSERT_TRUE(schema->ClearColumns());
    // Only b has a position, 2, and it has to come after a and c, which have none, although it was
    // added between them.
    ASSERT_TRUE(schema->AddColumns({column(1, "a", DataType::INTEGER, 7, 0), column(2, "b", DataType::STRING, 1, 2),
                                    column(3, "c", DataType::STRING, 0, 0)}));
    // Three and not six: ClearColumns has to drop the earlier columns before the new ones go in.
    EXPECT_EQ(schema->ColumnCount(), 3u);
    text.clear();
    schema->GetDescription(text, 0);
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "b  (STRING)");  // the positioned one last
    schema->SetSizeClass(3);
    EXPECT_EQ(schema->GetSizeClass(), 3u);
    std::string name;
    EXPECT_TRUE(schema->GetColumnName(3, name));
    EXPECT_EQ(name, "c");
    EXPECT_FALSE(schema->GetColumnName(9, name));
}

// ---- queries over tags against a brute-force answer

TEST(TagQueriesTest, MandatoryTagsAndValueFiltersMatchBruteForce) {
    TempFolder dir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::Memory, dir));
    ASSERT_TRUE(pod);
    const uint64_t colour = TagId(DataType::STRING, 0x70001), size = TagId(DataType::STRING, 0x70002);
    ASSERT_TRUE(pod->AddTagDefinition("Colour", colour, true));
    ASSERT_TRUE(pod->AddTagDefinition("Size", size, true));
    const char* colours[] = {"red", "green", "blue"};
    constexpr int kObjects = 10000;
    std::map<VorletID, std::pair<std::string, int>> carried;  // colour, size count
    for (int i = 0; i < kObjects; ++i) {
        std::unique_ptr<Vorlet::Vorlet> v = pod->CreateVorlet(SpecOf(VorletClasses::Public, VorletTypes::Link, 1));
        ASSERT_TRUE(v);
        // Since 7 leaves 1 when divided by 3, the colours simply take turns: i = 3 is red, i = 4
        // green, i = 5 blue.
        std::string c = colours[(i * 7) % 3];
        if (i % 11 != 0) v->AddTag(OneValue(colour, Text(c)).get(), false);
        else c.clear();
        // Every fifth object has no size; of the others the even ones have one and the odd ones
        // two. The periods 2, 3, 5 and 11 share no factor, so each mix of colour, missing colour
        // and size count occurs: i = 3 is red with two sizes.
        int sizes = i % 5 == 0 ? 0 : 1 + i % 2;
        for (int s = 0; s < sizes; ++s) v->AddTag(OneValue(size, Text("s" + std::to_string(s))).get(), false);
        carried[v->Id()] = {c, sizes};
    }
    // Serves as the filter: its own tag "red" is what the found objects must carry. It is private
    // and the queries ask for public objects, so it cannot turn up among the results.
    std::unique_ptr<Vorlet::Vorlet> query = pod->CreateVorlet(SpecOf(VorletClasses::Private, VorletTypes::Link, 1));
    query->AddTag(OneValue(colour, Text("red")).get(), false);
    query->Flush(false);

    struct Case {
        uint8_t min, max;
        bool filter;
    };
    // No object has more than two sizes, so the upper limit of 255 cuts nothing off. The cases
    // cover an open range and an exact count, both with and without the colour filter.
    for (const Case& c : {Case{1, 255, true}, Case{2, 2, true}, Case{1, 1, false}, Case{2, 255, false}}) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + (c.filter ? " red" : ""));
        QueryDefinition d;
        d.classes = {VorletClasses::Public};
        d.mandatoryTags[0] = 0x70002;
        d.mandatoryMin[0] = c.min;
        d.mandatoryMax[0] = c.max;
        if (c.filter) d.queryObject = query->Id();
        std::vector<VorletRecord> out;
        pod->FindVorlets({&d}, out);
        std::set<VorletID> found;
        for (const VorletRecord& r : out) found.insert(r.id);
        std::set<VorletID> expected;
        // The expected answer comes from the plain record kept while the objects were made,
        // without touching the pod. Objects with no colour were noted with an empty text and so
        // fail the filter.
        for (const auto& [id, tags] : carried) {
            if (tags.second < c.min || tags.second > c.max) continue;
            if (c.filter && tags.first != "red") continue;
            expected.insert(id);
        }
        // Guards against a case that selects nothing, where two empty sets would agree and prove
        // nothing.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(found, expected);
    }
}

}  // namespace

}  // namespace
}  // namespace TagManagerTestFile
