// Set members through the member read that set classes provide: direct members, the
// walk over member sets (each ID once, even when sets hold each other) and the size of a
// set with everything in it.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "engine/objects/TestPod.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/NameTables.h"

namespace VorletMembersTestFile {
namespace {

using namespace Vorlet;

namespace {

constexpr uint16_t kListSubtype = 1;
constexpr uint16_t kKeyListSubtype = 2;

// A set whose members come from a table the test fills in.
class FakeSet : public Vorlet::Vorlet {
public:
    FakeSet(const ObjectTableEntry& e, PodServices* pod, const std::map<VorletID, std::vector<VorletID>>* members)
        : Vorlet(e, pod), members_(members) {}
    using Vorlet::GetMembers;
    void GetMembers(std::vector<VorletID>& out, uint16_t typeMask, uint16_t subtypeMask) override {
        EXPECT_EQ(typeMask, 0);
        EXPECT_EQ(subtypeMask, 0);
        auto it = members_->find(Id());
        if (it != members_->end()) out.insert(out.end(), it->second.begin(), it->second.end());
    }

private:
    const std::map<VorletID, std::vector<VorletID>>* members_;
};

struct Object {
    VorletID id;
    uint16_t type;
    uint16_t subtype;
    uint32_t blocks;
};

// Objects the pod knows, the members each set lists, and a pod that opens them.
struct Pod {
    explicit Pod(std::vector<Object> objects, std::map<VorletID, std::vector<VorletID>> lists)
        : members(std::move(lists)) {
        for (const Object& o : objects) {
            ObjectTableEntry e;
            e.id = o.id;
            e.type = o.type;
            e.subtype = o.subtype;
            e.blockCount = o.blocks;
            entries[o.id] = e;
        }
        pod.opener = [this](uint64_t id) -> std::unique_ptr<Vorlet::Vorlet> {
            ++opened;
            auto it = entries.find(id);
            // Opened members are handles without storage: only their entry counts here.
            if (it == entries.end()) return nullptr;
            return std::make_unique<FakeSet>(it->second, nullptr, &members);
        };
    }
    // The handle a caller holds, inside the pod.
    std::unique_ptr<FakeSet> Open(VorletID id) {
        return std::make_unique<FakeSet>(entries.at(id), &pod, &members);
    }

    TestPod pod{nullptr, 64};
    std::map<VorletID, ObjectTableEntry> entries;
    std::map<VorletID, std::vector<VorletID>> members;
    int opened = 0;
};

constexpr uint16_t kSet = VorletTypes::Set;
constexpr uint16_t kFile = VorletTypes::File;

struct MembersCase {
    const char* name;
    std::vector<Object> objects;
    std::map<VorletID, std::vector<VorletID>> members;
    VorletID root;
    std::vector<VorletID> already;  // in out before the walk
    std::vector<VorletID> direct;
    std::vector<VorletID> all;      // appended by the walk, in order
    uint32_t recursiveBlocks;
};

class VorletMembersTest : public ::testing::TestWithParam<MembersCase> {};

TEST_P(VorletMembersTest, MembersWalkAndSize) {
    const MembersCase& c = GetParam();
    Pod p(c.objects, c.members);
    auto root = p.Open(c.root);

    std::vector<VorletID> direct = c.already;
    EXPECT_EQ(root->GetMembers(direct), c.direct.size());
    EXPECT_EQ(std::vector<VorletID>(direct.begin() + c.already.size(), direct.end()), c.direct);

    std::vector<VorletID> all = c.already;
    EXPECT_EQ(root->GetAllMembers(all), c.all.size());
    EXPECT_EQ(std::vector<VorletID>(all.begin() + c.already.size(), all.end()), c.all);

    EXPECT_EQ(root->GetSizeInBlocks(false), p.entries.at(c.root).blockCount);
    EXPECT_EQ(root->GetSizeInBlocks(true), c.recursiveBlocks);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, VorletMembersTest,
    ::testing::Values(
        // A{B, F1}, B{C, F2}, C{F3}: each member before its own members.
        MembersCase{"Nested",
                    {{0xA, kSet, kListSubtype, 2}, {0xB, kSet, kListSubtype, 3}, {0xC, kSet, kListSubtype, 5},
                     {0xF1, kFile, 0, 7}, {0xF2, kFile, 0, 11}, {0xF3, kFile, 0, 13}},
                    {{0xA, {0xB, 0xF1}}, {0xB, {0xC, 0xF2}}, {0xC, {0xF3}}},
                    0xA, {}, {0xB, 0xF1}, {0xB, 0xC, 0xF3, 0xF2, 0xF1}, 2 + 3 + 5 + 7 + 11 + 13},
        // An ID already given is neither appended nor opened: C's members stay out.
        MembersCase{"AlreadyGiven",
                    {{0xA, kSet, kListSubtype, 2}, {0xB, kSet, kListSubtype, 3}, {0xC, kSet, kListSubtype, 5},
                     {0xF1, kFile, 0, 7}, {0xF2, kFile, 0, 11}, {0xF3, kFile, 0, 13}},
                    {{0xA, {0xB, 0xF1}}, {0xB, {0xC, 0xF2}}, {0xC, {0xF3}}},
                    0xA, {0xC}, {0xB, 0xF1}, {0xB, 0xF2, 0xF1}, 2 + 3 + 5 + 7 + 11 + 13},
        // Sets that hold each other, and a set that holds itself: each once, the walk ends.
        MembersCase{"Cycle",
                    {{0xA, kSet, kListSubtype, 2}, {0xB, kSet, kListSubtype, 3}, {0xC, kSet, kListSubtype, 5}},
                    {{0xA, {0xB}}, {0xB, {0xC, 0xB}}, {0xC, {0xA, 0xB}}},
                    0xA, {}, {0xB}, {0xB, 0xC, 0xA}, 2 + 3 + 5},
        MembersCase{"HoldsItself",
                    {{0xA, kSet, kListSubtype, 2}, {0xF1, kFile, 0, 7}},
                    {{0xA, {0xA, 0xF1, 0xF1}}},
                    0xA, {}, {0xA, 0xF1, 0xF1}, {0xA, 0xF1}, 2 + 7},
        // D is reached twice and counted once.
        MembersCase{"Diamond",
                    {{0xA, kSet, kListSubtype, 2}, {0xB, kSet, kListSubtype, 3}, {0xC, kSet, kListSubtype, 5},
                     {0xD, kSet, kListSubtype, 7}},
                    {{0xA, {0xB, 0xC}}, {0xB, {0xD}}, {0xC, {0xD}}},
                    0xA, {}, {0xB, 0xC}, {0xB, 0xD, 0xC}, 2 + 3 + 5 + 7},
        // A key list lists no members, in its own right or inside another set; an ID the
        // pod cannot open is listed but adds nothing; a zero ID is no member.
        MembersCase{"KeyListMissingAndZero",
                    {{0xA, kSet, kListSubtype, 2}, {0xE, kSet, kKeyListSubtype, 3}, {0xF1, kFile, 0, 7}},
                    {{0xA, {0xE, 0x99, 0}}, {0xE, {0xF1}}},
                    0xA, {}, {0xE, 0x99, 0}, {0xE, 0x99}, 2 + 3},
        MembersCase{"KeyListRoot",
                    {{0xE, kSet, kKeyListSubtype, 3}, {0xF1, kFile, 0, 7}},
                    {{0xE, {0xF1}}},
                    0xE, {}, {}, {}, 3},
        // Only sets have members, whatever the class answers.
        MembersCase{"NotASet",
                    {{0xF, kFile, 0, 4}, {0xF1, kFile, 0, 7}},
                    {{0xF, {0xF1}}},
                    0xF, {}, {}, {}, 4}),
    [](const ::testing::TestParamInfo<MembersCase>& info) { return std::string(info.param.name); });

// A chain of nested sets far deeper than a recursive walk could go on a thread's stack.
TEST(VorletMembersDepthTest, LongChainsOfSetsEnd) {
    constexpr VorletID kDepth = 30000;
    std::vector<Object> objects;
    std::map<VorletID, std::vector<VorletID>> members;
    for (VorletID id = 1; id <= kDepth; ++id) {
        objects.push_back({id, kSet, kListSubtype, 1});
        members[id] = {id == kDepth ? 1 : id + 1};  // the last closes the ring
    }
    Pod p(objects, members);
    auto root = p.Open(1);
    std::vector<VorletID> all;
    EXPECT_EQ(root->GetAllMembers(all), kDepth);
    EXPECT_EQ(all.back(), 1u);
    EXPECT_EQ(p.opened, static_cast<int>(kDepth));
    EXPECT_EQ(root->GetSizeInBlocks(true), kDepth);
}

// Without a member read of its own an object lists nothing, set or not.
TEST(VorletMembersDepthTest, PlainHandlesHaveNoMembers) {
    TestPod pod(nullptr, 64);
    ObjectTableEntry e;
    e.id = 0x51;
    e.type = kSet;
    e.subtype = kListSubtype;
    FileVorlet plain(e, nullptr);
    std::vector<VorletID> out{7};
    EXPECT_EQ(plain.GetMembers(out), 0u);
    EXPECT_EQ(plain.GetAllMembers(out), 0u);
    EXPECT_EQ(out, std::vector<VorletID>{7});
    // The pod stand-in opens what its table holds and nothing else.
    pod.File(e);
    std::unique_ptr<Vorlet::Vorlet> opened(pod.GetVorlet(0x51));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->Id(), 0x51u);
    EXPECT_EQ(pod.GetVorlet(0x52), nullptr);
}

}  // namespace

}  // namespace
}  // namespace VorletMembersTestFile
