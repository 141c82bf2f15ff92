// The pod's tag services for tags it does not define: every lookup finds nothing, nothing
// is reported as done, and no entry's tag count moves.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/PodTestSupport.h"
#include "engine/objects/TagManager.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"

namespace PodTagsTestFile {
namespace {

using namespace Vorlet;

namespace {

// Fixture with an open pod holding three public link objects. The records copied here give the
// tests real IDs to use as keys, so a lookup that finds nothing fails because of the tag and not
// because of a missing object.
class PodTagsTest : public OpenPodTest<> {
protected:
    void SetUp() override {
        OpenPodTest::SetUp();
        // A fatal failure in the base SetUp leaves only that function, so without this check the
        // loop below would go on to use a pod that may not have opened.
        if (HasFatalFailure()) return;
        VorletSpec spec;
        spec.vorletClass = VorletClasses::Public;
        spec.type = VorletTypes::Link;
        spec.subtype = 1;
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<Vorlet::Vorlet> v(pod->CreateVorlet(spec));
            ASSERT_TRUE(v);
            VorletRecord r;
            ASSERT_TRUE(pod->GetVorletRecord(v->Id(), &r));
            // Only the copied record is kept. The handle goes at the end of each turn, and the
            // tests reach the object again by its ID.
            records.push_back(r);
        }
    }
    // Asks the pod again instead of reading the copies in records, which would still show the
    // count from SetUp. A failed lookup gives 0xFF, so a vanished entry cannot pass for a count of
    // 0.
    uint8_t TagCount(VorletID id) {
        VorletRecord r;
        return pod->GetVorletRecord(id, &r) ? r.tagCount : 0xFF;
    }

    std::vector<VorletRecord> records;
};

TEST_F(PodTagsTest, LookupsOfTagsThatDoNotExistFindNothing) {
    const VorletID key = records[0].id;
    // The last number is the first one NextPrivateTagNumber hands out, here asked for before any
    // tag was given it.
    const uint32_t tagNumbers[] = {0, 1, 0x70001, 0x10000001};
    for (uint32_t tag : tagNumbers) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(pod->GetTag(tag), nullptr);
        EXPECT_EQ(pod->GetTagValue(key, tag), nullptr);
        EXPECT_EQ(pod->GetDefinedTagValue(key, tag), nullptr);
        EXPECT_EQ(pod->GetTagDefinition(tag), 0u);
        std::vector<std::unique_ptr<Value>> values;
        EXPECT_EQ(pod->GetTagValues(tag, values, 0, nullptr), 0u);
        EXPECT_TRUE(values.empty());
        EXPECT_EQ(pod->CountKeysWithTagValue(tag, nullptr), 0u);
        EXPECT_EQ(pod->GetTagValueRefCount(tag, nullptr), 0u);
        TagInfo info;
        // Both outputs start with stale contents, so the checks below show that a failed
        // GetTagInfo resets them and does not merely leave them alone.
        info.linkCount = 9;
        std::string name = "stale";
        EXPECT_FALSE(pod->GetTagInfo(tag, info, name));
        EXPECT_EQ(info.linkCount, 0u);
        EXPECT_TRUE(name.empty());
        EXPECT_EQ(pod->GetTagName(tag), "");
        EXPECT_EQ(pod->CopyTagName(tag), nullptr);
        // A value for a tag without a definition is refused and counts nothing.
        Value text = Value::FromText("x", DataType::STRING);
        EXPECT_FALSE(pod->SetTagValue(key, tag, &text));
        EXPECT_EQ(TagCount(key), 0);
    }
    for (const char* name : {"Name", ".Name", "", "."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(pod->FindTagIdByName(name), 0u);
        EXPECT_EQ(pod->FindTagNumberByName(name), 0u);
    }
    std::vector<ColumnRecord> definitions;
    pod->GetTagDefinitions(false, definitions, 0x60000);
    pod->GetTagDefinitions(true, definitions, 0x70000);
    EXPECT_TRUE(definitions.empty());

    uint64_t id = 5;
    ValueList withValue(&id);
    withValue.values.push_back(std::make_unique<Value>(Value::FromText("x", DataType::STRING)));
    // The three refused shapes are a list with a value, a list without one and no list at all.
    ValueList empty(&id);
    EXPECT_EQ(pod->FindVorletIdByTagValue(&withValue), 0u);
    EXPECT_EQ(pod->FindVorletIdByTagValue(&empty), 0u);
    EXPECT_EQ(pod->FindVorletIdByTagValue(nullptr), 0u);
    EXPECT_EQ(pod->FindVorletByTagValue(&withValue), nullptr);
}

// The numbers rise by one from 0x10000001. The test relies on SetUp having taken none, since a
// single earlier call would shift both expectations.
TEST_F(PodTagsTest, PrivateTagNumbersAreHandedOutInTurn) {
    EXPECT_EQ(pod->NextPrivateTagNumber(), 0x10000001u);
    EXPECT_EQ(pod->NextPrivateTagNumber(), 0x10000002u);
}

TEST_F(PodTagsTest, AttachingTagsThatCannotBeKeptRaisesNoCount) {
    // The low 32 bits are 0x70001, one of the undefined tag numbers in the lookup test.
    uint64_t id = 0x200070001ULL;  // not defined
    ValueList named(&id);
    named.values.push_back(std::make_unique<Value>(Value::FromText("x", DataType::STRING)));
    ValueList noValue(&id);
    EXPECT_EQ(pod->AttachTags(records, {}), 0u);
    EXPECT_EQ(pod->AttachTags({}, {&named}), 0u);
    // Mixes a list with a value, one without and a null pointer, so one call must get past all
    // three. The counts are read only after the last call and so cover every attempt above.
    EXPECT_EQ(pod->AttachTags(records, {&named, &noValue, nullptr}), 0u);
    for (const VorletRecord& r : records) EXPECT_EQ(TagCount(r.id), 0);
}

}  // namespace

}  // namespace
}  // namespace PodTagsTestFile
