#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/objects/ObjectTags.h"
#include "engine/objects/TestPod.h"
#include "engine/objects/Vorlet.h"

namespace VorletTagsTestFile {
namespace {

using namespace Vorlet;

namespace {

// Tag values as texts per full tag id, with a count of the calls the object made.
class FakeTags : public ObjectTags {
public:
    uint64_t NameTagId() override { return nameId; }
    uint32_t Add(const ValueList& values, bool checkExisting, Platform::Status* = nullptr) override {
        uint32_t added = 0;
        auto& texts = byId[values.id];
        for (const std::unique_ptr<Value>& v : values.values) {
            std::string t = v->ToText(nullptr);
            bool present = false;
            for (const auto& have : texts) present = present || have == t;
            if (checkExisting && present) continue;
            texts.push_back(t);
            ++added;
        }
        if (texts.empty()) byId.erase(values.id);
        return added;
    }
    uint32_t RemoveTag(uint64_t tagId, Platform::Status* = nullptr) override {
        auto it = byId.find(tagId);
        if (it == byId.end()) return 0;
        uint32_t n = static_cast<uint32_t>(it->second.size());
        byId.erase(it);
        return n;
    }
    bool RemoveNth(uint8_t n, Platform::Status* = nullptr) override {
        if (n >= byId.size()) return false;
        auto it = byId.begin();
        std::advance(it, n);
        byId.erase(it);
        return true;
    }
    bool RemoveValues(const ValueList& values, Platform::Status* = nullptr) override { return RemoveTag(values.id) != 0; }
    ValueList* GetTag(uint32_t) override { return nullptr; }
    std::unique_ptr<Value> GetTagValue(uint32_t number) override {
        for (auto& [id, texts] : byId) {
            if (static_cast<uint32_t>(id) == number && !texts.empty())
                return std::make_unique<Value>(Value::FromText(texts.front(), DataType::STRING));
        }
        return nullptr;
    }
    uint32_t MergeInto(ObjectTags* target) override {
        auto* other = dynamic_cast<FakeTags*>(target);
        if (!other) return 0;
        uint32_t merged = 0;
        for (auto& [id, texts] : byId) {
            for (const auto& t : texts) {
                other->byId[id].push_back(t);
                ++merged;
            }
        }
        return merged;
    }

    uint64_t nameId = kDefaultNameTagId;
    std::map<uint64_t, std::vector<std::string>> byId;
};

constexpr uint64_t kColourTag = 0x200000123ULL;

ValueList Texts(uint64_t id, std::initializer_list<const char*> texts) {
    ValueList list(&id);
    for (const char* t : texts) list.values.push_back(std::make_unique<Value>(Value::FromText(t, DataType::STRING)));
    return list;
}

struct VorletTagsTest : ::testing::Test {
    VorletTagsTest() : object(pod.File(Entry()), &pod, pod.table.get()) { object.SetTags(&tags); }
    static ObjectTableEntry Entry() {
        ObjectTableEntry e;
        e.id = 0x91;
        e.type = 0x1000;
        return e;
    }
    TestPod pod;
    FakeTags tags;
    FileVorlet object;
};

TEST_F(VorletTagsTest, FirstNameIsAddedThenRenamesReplaceIt) {
    EXPECT_TRUE(object.SetName("Report", false));
    EXPECT_EQ(object.Entry().flags & 0x80, 0x80);
    EXPECT_EQ(object.Entry().tagCount, 1);
    EXPECT_TRUE(object.HeaderDirty());
    EXPECT_TRUE(object.SetName("Summary", false));
    EXPECT_EQ(tags.byId[kDefaultNameTagId], std::vector<std::string>{"Summary"});
    EXPECT_EQ(object.GetName(), "Summary");
    // A further name equal to one present adds nothing.
    EXPECT_FALSE(object.SetName("Summary", true));
    EXPECT_TRUE(object.SetName("Other", true));
    EXPECT_EQ(object.Entry().tagCount, 2);
}

TEST_F(VorletTagsTest, NameIsReadFromTheTagWhenNotCached) {
    FileVorlet again(pod.Stored(0x91), &pod, pod.table.get());
    again.SetTags(&tags);
    EXPECT_EQ(again.GetName(), "");
    tags.Add(Texts(kDefaultNameTagId, {"Stored"}), false);
    EXPECT_EQ(again.GetName(), "Stored");
}

TEST_F(VorletTagsTest, TagCountFollowsAddsAndRemovals) {
    ValueList colours = Texts(kColourTag, {"red", "blue", "red"});
    EXPECT_EQ(object.AddTag(&colours, true), 2u);
    EXPECT_EQ(object.Entry().tagCount, 2);
    EXPECT_EQ(object.AddTag(nullptr, true), 0u);
    ValueList noNumber = Texts(0x200000000ULL, {"x"});
    EXPECT_EQ(object.AddTag(&noNumber, true), 0u);
    Value green = Value::FromText("green", DataType::STRING);
    EXPECT_TRUE(object.SetTagValue(kColourTag, &green));
    EXPECT_EQ(tags.byId[kColourTag], std::vector<std::string>{"green"});
    EXPECT_FALSE(object.SetTagValue(kColourTag, nullptr));
    std::unique_ptr<Value> back = object.GetTagValue(0x123);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ToText(nullptr), "green");
    EXPECT_TRUE(object.RemoveTag(0));
    EXPECT_EQ(object.Entry().tagCount, 1);
    EXPECT_FALSE(object.RemoveTag(5));
    EXPECT_EQ(object.Entry().tagCount, 1);
}

TEST_F(VorletTagsTest, CopiedTagsRaiseTheTargetsCount) {
    ValueList colours = Texts(kColourTag, {"red", "blue"});
    object.AddTag(&colours, true);
    FakeTags otherTags;
    ObjectTableEntry e = Entry();
    e.id = 0x92;
    FileVorlet other(pod.File(e), &pod, pod.table.get());
    other.SetTags(&otherTags);
    EXPECT_EQ(Vorlet::Vorlet::CopyTagsTo(&object, &other), 2u);
    EXPECT_EQ(other.Entry().tagCount, 2);
    EXPECT_EQ(otherTags.byId[kColourTag].size(), 2u);
    EXPECT_EQ(Vorlet::Vorlet::CopyTagsTo(&object, nullptr), 0u);
}

TEST_F(VorletTagsTest, WithoutATagListNothingIsNamedOrTagged) {
    object.SetTags(nullptr);
    EXPECT_FALSE(object.SetName("x", false));
    EXPECT_EQ(object.GetName(), "");
    ValueList list = Texts(kColourTag, {"red"});
    EXPECT_EQ(object.AddTag(&list, false), 0u);
    EXPECT_EQ(object.GetTagValue(0x123), nullptr);
    EXPECT_FALSE(object.RemoveTag(0));
    EXPECT_EQ(object.Entry().tagCount, 0);
}

}  // namespace

}  // namespace
}  // namespace VorletTagsTestFile
