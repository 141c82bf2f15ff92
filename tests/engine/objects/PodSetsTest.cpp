// Set membership through the pod, and the pod's store self-test.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/objects/PodTestSupport.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TableVorlet.h"

namespace PodSetsTestFile {
namespace {

using namespace Vorlet;

namespace {

class PodSetsTest : public OpenPodTest<> {
protected:
    // Uses EXPECT because the fatal ASSERT macros work only in functions returning void. On
    // failure it returns 0, the ID that the pod's calls refuse.
    VorletID Make(VorletClass c, uint16_t type, uint16_t subtype) {
        std::unique_ptr<Vorlet::Vorlet> v(pod->CreateVorlet(SpecOf(c, type, subtype)));
        EXPECT_TRUE(v);
        return v ? v->Id() : 0;
    }

};

TEST_F(PodSetsTest, MembershipGoesThroughTheSetOrFails) {
    VorletID list = pod->CreateList(4, "Folder");
    VorletID keys = Make(VorletClasses::Private, VorletTypes::Set, SetSubtypes::KeyList);
    VorletID link = Make(VorletClasses::Public, VorletTypes::Link, 1);
    // A new ID under which nothing is ever stored, so it stands for an unknown object.
    VorletID absent = NewVorletId(VorletClasses::Private);
    ASSERT_NE(list, 0u);

    struct Case {
        VorletID set, member;
        bool added;
    };
    // The rows run in order on the same pod, and {list, link} appears twice on purpose. The second
    // add also answers true, but the list must still hold one record afterwards.
    const Case cases[] = {
        {0, link, false},     {absent, link, false}, {link, link, false},  // no set, unknown, not a set
        {list, absent, false}, {list, link, true},   {list, link, true},   // a member already held adds nothing
        {keys, link, true},    {keys, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.set << " " << c.member);
        EXPECT_EQ(pod->AddSetMember(c.set, c.member), c.added);
    }

    std::vector<VorletRecord> records;
    EXPECT_TRUE(pod->GetSetRecords(list, records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, link);
    EXPECT_EQ(records[0].type, VorletTypes::Link);
    VorletRecord setRecord;
    ASSERT_TRUE(pod->GetVorletRecord(list, &setRecord));
    // The cast keeps the low 32 bits of info, where the member count is; the upper part holds
    // other data such as the list kind.
    EXPECT_EQ(static_cast<uint32_t>(setRecord.info), 1u);  // the count reached the stored entry

    records.clear();
    EXPECT_TRUE(pod->GetSetRecords(keys, records));  // found, but keeps no records
    EXPECT_TRUE(records.empty());
    EXPECT_FALSE(pod->GetSetRecords(absent, records));
    EXPECT_FALSE(pod->GetSetRecords(0, records));

    // The second removal fails because the first one took the member out, so true means that
    // something was really removed.
    EXPECT_TRUE(pod->RemoveSetMember(list, link));
    EXPECT_FALSE(pod->RemoveSetMember(list, link));
    EXPECT_TRUE(pod->RemoveSetMember(keys, link));
    EXPECT_FALSE(pod->RemoveSetMember(absent, link));
    EXPECT_FALSE(pod->RemoveSetMember(0, link));
    EXPECT_TRUE(pod->GetSetRecords(list, records));
    EXPECT_TRUE(records.empty());
}

TEST_F(PodSetsTest, SelfTestLeavesAWholeKeyList) {
    uint64_t before = pod->GetVorletCount(1);
    EXPECT_EQ(pod->RunTest(100), 2000u);
    // The test run leaves exactly one new object in this class, the key list examined below.
    ASSERT_EQ(pod->GetVorletCount(1), before + 1);

    QueryCursor cursor;
    cursor.vorletClass = VorletClasses::Private;
    // Serves as pattern and as result: the type and subtype set here choose what to look for, and
    // the call fills in the entry it found.
    ObjectTableEntry found;
    found.type = VorletTypes::Set;
    found.subtype = SetSubtypes::KeyList;
    ASSERT_TRUE(pod->TableOf(VorletClasses::Private)->Table()->FindNextEntry(&cursor, &found));
    EXPECT_EQ(found.MemberCount(), 1000u);
    std::unique_ptr<Vorlet::Vorlet> v(pod->GetVorlet(found.id, 0, 0));
    // keys only borrows the object that v owns, so v has to live as long as keys is used. The cast
    // gives null if the object is not a key list.
    auto* keys = dynamic_cast<KeyListVorlet*>(v.get());
    ASSERT_TRUE(keys);
    std::vector<uint64_t> read;
    keys->GetKeys(read);
    EXPECT_EQ(read.size(), 1000u);
    IntegrityReport report;
    EXPECT_TRUE(keys->CheckContents(&report)) << report.Text();

    EXPECT_EQ(pod->RunTest(0), 0u);  // nothing to add is nothing proved
}

}  // namespace

}  // namespace
}  // namespace PodSetsTestFile
