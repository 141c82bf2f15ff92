// Cloning, copying, moving and deleting objects: what lands in the target pod, what stays
// in the source, and that deletion gives back exactly the objects' blocks and tag links.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/objects/PodTestSupport.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/SpaceManager.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagManager.h"
#include "engine/storage/BlockSize.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/Value.h"
#include "support/FaultEnv.h"

namespace PodCloneTestFile {
namespace {

using namespace Vorlet;

namespace {

// Builds small file and set objects in one pod, then deletes, clones, copies or moves them and
// compares both pods with what was there before. MakeFile gives each file a content pattern and a
// digest tag derived from one seed, so ContentOf and DigestOf can tell later whether data and tags
// arrived. A clone gets a new ID, while a copy or move keeps the old one, which is why the tests
// look up results differently. Block and object counts are taken before and after each operation,
// and ExpectPodSound then runs the pod's own checks. The failure tests inject write errors through
// FaultEnv and expect the earlier counts back.
constexpr uint32_t kDigestTag = 0x60002;

std::vector<uint8_t> Pattern(uint32_t blocks, uint8_t seed) {
    std::vector<uint8_t> data(size_t{blocks} * kBlockSize);
    // The i * 7 part repeats every 256 bytes, so i / 4096 shifts each block by one to make swapped
    // blocks visible. With seed 5, block 0 starts with 5 and block 1 with 5 + 28672 + 1, which is
    // 6 in a byte.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(seed + i * 7 + i / 4096);
    return data;
}

// A new File object in the pod, open for reading and writing; null when refused.
std::unique_ptr<Vorlet::Vorlet> NewFile(Pod& pod, VorletClass cls) {
    auto v = std::make_unique<FileVorlet>(SpecOf(cls, VorletTypes::File, 2));
    if (!pod.AddVorlet(v.get(), true, true, true) || !v->Open(Vorlet::Vorlet::kReadWrite, 0)) return nullptr;
    return v;
}

// A File object of that many bytes holding Pattern(.., seed), named and with a digest tag.
VorletID MakeFile(Pod& pod, VorletClass cls, uint64_t bytes, uint8_t seed, const std::string& name = "") {
    // Rounds up to whole blocks: 5000 bytes give (5000 + 4095) / 4096 = 2, and 0 bytes give 0.
    const uint32_t blocks = static_cast<uint32_t>((bytes + kBlockSize - 1) / kBlockSize);
    std::unique_ptr<Vorlet::Vorlet> v = NewFile(pod, cls);
    auto data = Pattern(blocks, seed);
    // An empty file skips the write. The byte size is set last because whole blocks were written:
    // 5000 bytes in 2 blocks leave a slack of 3192.
    if (!v || (blocks && v->WriteBlocks(0, blocks, data.data()) != blocks) || !v->SetSizeInBytes(bytes)) {
        ADD_FAILURE() << "file not made";
        return 0;
    }
    const VorletID id = v->Id();
    v.reset();
    if (!name.empty()) pod.SetVorletName(id, name, false);
    // The digest text comes from the seed and not from the content, so files made with the same
    // seed share one digest value.
    Value digest = Value::FromText("digest-" + std::to_string(seed), DataType::STRING);
    if (!pod.SetTagValue(id, kDigestTag, &digest)) {
        ADD_FAILURE() << "digest not set";
        return 0;
    }
    return id;
}

// Reads whole blocks, so the slack bytes after the object's end are compared too. A missing
// object, a failed open and a short read give an empty vector, and so does an object of zero
// blocks; a test that needs content has to check for that first.
std::vector<uint8_t> ContentOf(Pod& pod, VorletID id) {
    std::unique_ptr<Vorlet::Vorlet> v = pod.GetVorlet(id, 0, 0);
    if (!v || !v->Open(Vorlet::Vorlet::kRead, 0)) return {};
    std::vector<uint8_t> data(size_t{v->GetSizeInBlocks()} * kBlockSize);
    if (v->ReadBlocks(0, v->GetSizeInBlocks(), data.data()) != v->GetSizeInBlocks()) return {};
    return data;
}

// Gives an empty text when the object has no digest, which the tests use to see that a link is
// gone.
std::string DigestOf(Pod& pod, VorletID id) {
    std::unique_ptr<Value> v = pod.GetTagValue(id, kDigestTag);
    return v ? v->Text() : "";
}

// Fetches a new handle for each call, so the entry reflects what the pod holds now and not what an
// older handle remembers. An absent object gives a default entry.
ObjectTableEntry EntryOf(Pod& pod, VorletID id) {
    std::unique_ptr<Vorlet::Vorlet> v = pod.GetVorlet(id, 0, 0);
    return v ? v->Entry() : ObjectTableEntry{};
}

// Returns 0 when the set is not made or when AddMembers takes fewer members than were given, so a
// non-zero ID means the whole list went in.
VorletID MakeSet(Pod& pod, const std::vector<VorletID>& members, uint16_t subtype = SetSubtypes::RecordList) {
    std::unique_ptr<Vorlet::Vorlet> v = pod.CreateVorlet(SpecOf(VorletClasses::Private, VorletTypes::Set, subtype));
    auto* set = dynamic_cast<SetVorlet*>(v.get());
    if (!set || set->AddMembers(members) != members.size()) return 0;
    return v->Id();
}

// Sorted so that the result can be compared with a sorted list of expected IDs; an absent set
// gives an empty list.
std::vector<VorletID> MembersOf(Pod& pod, VorletID set) {
    std::vector<VorletID> out;
    if (std::unique_ptr<Vorlet::Vorlet> v = pod.GetVorlet(set, 0, 0)) v->GetMembers(out);
    std::sort(out.begin(), out.end());
    return out;
}

// The pod's own table and space checks.
void ExpectPodSound(Pod& pod) {
    for (VorletClass c : {VorletClasses::Public, VorletClasses::Private, VorletClasses::SemiPrivate}) {
        // A new report for each table keeps the failure message to the text of that table.
        IntegrityReport report;
        // A fatal failure here leaves this helper only; the calling test goes on.
        ASSERT_TRUE(pod.TableOf(c));
        EXPECT_TRUE(pod.TableOf(c)->CheckContents(&report, true)) << report.text;
    }
    IntegrityReport report;
    EXPECT_TRUE(pod.Space()->CheckIntegrity(&report)) << report.text;
    IntegrityReport whole;
    EXPECT_TRUE(pod.CheckIntegrity(&whole)) << whole.text;
}

class PodCloneTest : public ::testing::Test {
protected:
    void SetUp() override {
        source = OpenPod(DescribePod(PodStorageKinds::File, sourceDir));
        target = OpenPod(DescribePod(PodStorageKinds::File, targetDir));
        ASSERT_TRUE(source && target);
    }
    // Members are destroyed in reverse order, so the pods close before their folders go away. Keep
    // the folders declared first.
    TempFolder sourceDir, targetDir;
    std::unique_ptr<Pod> source, target;
};

// ---- size and slack ----

struct SizeRow {
    // The two sizes are set one after the other; blocks and slack are what the second must leave
    // behind, whatever the first had set.
    uint64_t first, second;
    uint32_t blocks;
    uint16_t slack;
};

class SizeSlackTest : public ::testing::TestWithParam<SizeRow> {};

TEST_P(SizeSlackTest, ASizeAlwaysSetsTheSlackItImplies) {
    TempFolder dir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
    ASSERT_TRUE(pod);
    const SizeRow row = GetParam();
    // Declared outside the block so that the entry can be read again after the writing handle is
    // gone.
    VorletID id;
    {
        std::unique_ptr<Vorlet::Vorlet> v = NewFile(*pod, VorletClasses::Private);
        ASSERT_TRUE(v);
        ASSERT_TRUE(v->SetSizeInBytes(row.first));
        // The second size may grow or shrink the object. After 8192, a size of 5000 keeps 2 blocks
        // with slack 8192 - 5000 = 3192; after 5000, a size of 8192 must bring that slack back to
        // 0.
        ASSERT_TRUE(v->SetSizeInBytes(row.second));
        EXPECT_EQ(v->GetSizeInBlocks(), row.blocks);
        // Slack is at most 4095, so it fits in the low 12 bits; the mask leaves the upper bits of
        // the field out of the comparison.
        EXPECT_EQ(v->Entry().slack & 0xFFF, row.slack);
        id = v->Id();
    }
    ObjectTableEntry stored = EntryOf(*pod, id);
    EXPECT_EQ(stored.blockCount, row.blocks);
    EXPECT_EQ(stored.slack & 0xFFF, row.slack);
}

// The rows include both ends of the slack range: 3 * 4096 + 1 bytes need 4 blocks and leave 4095
// bytes over, while a size of 0 must leave neither blocks nor slack.
INSTANTIATE_TEST_SUITE_P(Sizes, SizeSlackTest,
                         ::testing::Values(SizeRow{5000, 8192, 2, 0}, SizeRow{8192, 5000, 2, 3192},
                                           SizeRow{4097, 3 * 4096, 3, 0}, SizeRow{1, 0, 0, 0},
                                           SizeRow{4096, 3 * 4096 + 1, 4, 4095}, SizeRow{100, 4096, 1, 0}));

// ---- delete ----

TEST_F(PodCloneTest, RecursiveDeleteGivesBackExactlyTheBlocksAndTagLinks) {
    std::vector<VorletID> files;
    uint64_t fileBlocks = 0;
    for (int i = 0; i < 1000; ++i) {
        // Sizes run from 1 byte to 3 full blocks. For i = 9 it is 1 + 11133 = 11134 bytes, or 3
        // blocks; for i = 10 the remainder wraps to 82, giving 83 bytes and 1 block.
        const uint64_t bytes = 1 + (uint64_t(i) * 1237) % (3 * kBlockSize);
        files.push_back(MakeFile(*source, VorletClasses::Public, bytes, static_cast<uint8_t>(i), "f" + std::to_string(i)));
        ASSERT_NE(files.back(), 0u);
        fileBlocks += (bytes + kBlockSize - 1) / kBlockSize;
    }
    // Seed 7 is also used by files 7, 263, 519 and 775, as the seed wraps at 256. Deleting those
    // must remove their links to the value digest-7 but leave the value itself for this file.
    const VorletID other = MakeFile(*source, VorletClasses::Public, 5000, 7, "kept");
    const VorletID set = MakeSet(*source, files);
    ASSERT_NE(set, 0u);
    // The binary searches below need this order. Afterwards files[0] and files[999] are the lowest
    // and highest IDs, not the first and last made.
    std::sort(files.begin(), files.end());
    source->Flush(false);
    // The set's own blocks must be read now, since its size cannot be asked for once it is
    // deleted.
    const uint64_t setBlocks = source->GetVorletSize(set);
    const uint64_t usedBefore = source->GetUsedBlocks();
    const uint64_t objectsBefore = source->GetVorletCount(3) + source->GetVorletCount(0);

    EXPECT_TRUE(source->DeleteVorlet(set, true));
    source->Flush(false);

    // Equality catches both mistakes: a block that was not given back, and one freed that belonged
    // to something else.
    EXPECT_EQ(usedBefore - source->GetUsedBlocks(), fileBlocks + setBlocks);
    // The two counts together cover the 1000 public files and the private set.
    EXPECT_EQ(objectsBefore - source->GetVorletCount(3) - source->GetVorletCount(0), 1001u);
    std::vector<VorletID> named;
    // The null value asks for the keys with any value of this tag. The name list is searched
    // rather than compared whole, as it may hold objects the test did not make.
    source->GetKeysWithTagValue(kNameTagNumber, named, nullptr);
    std::vector<VorletID> digested;
    source->GetKeysWithTagValue(kDigestTag, digested, nullptr);
    EXPECT_EQ(std::count(named.begin(), named.end(), other), 1);
    EXPECT_EQ(digested, std::vector<VorletID>{other});
    for (VorletID id : named) EXPECT_FALSE(std::binary_search(files.begin(), files.end(), id));
    EXPECT_FALSE(source->HasVorlet(files[0]));
    EXPECT_EQ(DigestOf(*source, other), "digest-7");
    ExpectPodSound(*source);

    // Reopened, the pod agrees.
    source.reset();
    // The old pod is closed first, so this one has to build its state from what was stored.
    source = OpenPod(DescribePod(PodStorageKinds::File, sourceDir));
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->HasVorlet(other));
    EXPECT_FALSE(source->HasVorlet(files[999]));
    ExpectPodSound(*source);
}

TEST_F(PodCloneTest, DeletingSetsThatShareOrHoldEachOtherRemovesEachObjectOnce) {
    const VorletID shared = MakeFile(*source, VorletClasses::Private, 9000, 1, "shared");
    const VorletID only = MakeFile(*source, VorletClasses::Private, 10, 2);
    const VorletID inner = MakeSet(*source, {shared, only});
    // The shared file can now be reached through both sets, and the next step makes the walk come
    // back to its start.
    const VorletID outer = MakeSet(*source, {inner, shared});
    ASSERT_TRUE(source->AddSetMember(inner, outer));  // a cycle back to the top
    const uint64_t before = source->GetVorletCount(3);

    EXPECT_TRUE(source->DeleteVorlet(outer, true));
    // Four objects go: the two files and the two sets. Counting the shared file or the outer set
    // again on the second meeting would give more.
    EXPECT_EQ(before - source->GetVorletCount(3), 4u);
    for (VorletID id : {shared, only, inner, outer}) EXPECT_FALSE(source->HasVorlet(id));
    EXPECT_FALSE(source->DeleteVorlet(outer, false));
    ExpectPodSound(*source);
}

// The first bulk call adds up to 6: setA with its 3 members, then loose and b[0]. The second
// mention of a[0], the ID 0 and the absent ID add nothing.
TEST_F(PodCloneTest, BulkDeleteCountsMembersAndSkipsWhatIsNotThere) {
    std::vector<VorletID> a, b;
    for (int i = 0; i < 3; ++i) a.push_back(MakeFile(*source, VorletClasses::Private, 4096, uint8_t(i)));
    for (int i = 0; i < 2; ++i) b.push_back(MakeFile(*source, VorletClasses::Public, 1, uint8_t(10 + i)));
    const VorletID setA = MakeSet(*source, a);
    const VorletID loose = MakeFile(*source, VorletClasses::Public, 100, 20);
    // A well-formed ID for which no object is ever added.
    const VorletID absent = NewVorletId(VorletClasses::Public);
    // setA and a member of it both named: the member is removed once.
    EXPECT_EQ(source->DeleteVorlets({setA, a[0], 0, absent, loose, b[0]}, true), 6u);
    EXPECT_EQ(source->DeleteVorlets({b[1]}, false), 1u);
    EXPECT_EQ(source->DeleteVorlets({b[1], absent}, true), 0u);
    std::vector<VorletID> digested;
    source->GetKeysWithTagValue(kDigestTag, digested, nullptr);
    // The six files made here are all gone by now, so no digest link may be left.
    EXPECT_TRUE(digested.empty());
    ExpectPodSound(*source);
}

TEST_F(PodCloneTest, ObjectsThatAreNotRemovedKeepTheirTagLinks) {
    // Links of an ID the pod holds no object for (left behind by another tool): no removal
    // happens, so nothing is unlinked.
    const VorletID stray = NewVorletId(VorletClasses::Public);
    Value v = Value::FromText("stray", DataType::STRING);
    source->SetTagValue(stray, kDigestTag, &v);
    // Confirms that the link exists at the start; without it the last check could not show that
    // the link was kept.
    ASSERT_EQ(DigestOf(*source, stray), "stray");
    EXPECT_FALSE(source->DeleteVorlet(stray, true));
    EXPECT_EQ(source->DeleteVorlets({stray}, true), 0u);
    EXPECT_EQ(DigestOf(*source, stray), "stray");
}

// ---- clone ----

TEST_F(PodCloneTest, APublicCloneGetsAPrivateIdWithTheSameBlocksAndTags) {
    // Takes 4 blocks, the last holding 17 bytes, so the slack is 4096 - 17 = 4079 and a clone that
    // rounded the size up would be noticed.
    const VorletID file = MakeFile(*source, VorletClasses::Public, 3 * kBlockSize + 17, 5, "report");
    ASSERT_NE(file, 0u);
    const ObjectTableEntry se = EntryOf(*source, file);
    struct Row {
        Pod* into;
        bool copyContents;
    };
    // Three cases: a clone within the pod, one into another pod, and one that takes the entry and
    // tags but not the content.
    for (const Row& row : {Row{source.get(), true}, Row{target.get(), true}, Row{source.get(), false}}) {
        SCOPED_TRACE(testing::Message() << (row.into == source.get()) << row.copyContents);
        std::unique_ptr<Vorlet::Vorlet> handle = source->GetVorlet(file, 0, 0);
        // The receiving pod does the cloning; the handle still belongs to the source pod.
        const VorletID clone = row.into->CloneVorlet(handle.get(), row.copyContents, false, nullptr);
        handle.reset();
        ASSERT_NE(clone, 0u);
        EXPECT_NE(clone, file);
        EXPECT_EQ(Pod::GetVorletClass(clone), VorletClasses::Private);
        const ObjectTableEntry ce = EntryOf(*row.into, clone);
        EXPECT_EQ(ce.type, se.type);
        EXPECT_EQ(ce.subtype, se.subtype);
        EXPECT_EQ(ce.blockCount, se.blockCount);
        EXPECT_EQ(ce.slack, se.slack);
        EXPECT_NE(ce.extent, se.extent);
        EXPECT_EQ(row.into->GetFragmentCount(clone), 1u);
        EXPECT_EQ(DigestOf(*row.into, clone), "digest-5");
        EXPECT_EQ(row.into->GetVorletName(clone), "report");
        // Without the content the clone still gets the same number of blocks, and they must read
        // as zeros rather than as what the disk held before.
        const std::vector<uint8_t> want =
            row.copyContents ? ContentOf(*source, file) : std::vector<uint8_t>(se.blockCount * kBlockSize, 0);
        EXPECT_TRUE(ContentOf(*row.into, clone) == want);
        ExpectPodSound(*row.into);
    }
    // An ID without an object and a null handle are both answered with 0, the value that means no
    // clone was made.
    EXPECT_EQ(source->CloneVorletById(NewVorletId(VorletClasses::Public), true, false, nullptr), 0u);
    EXPECT_EQ(target->CloneVorlet(nullptr, true, false, nullptr), 0u);
}

TEST_F(PodCloneTest, ARecursiveCloneListsOnlyTheNewMembers) {
    std::vector<VorletID> files;
    for (int i = 0; i < 3; ++i) files.push_back(MakeFile(*source, VorletClasses::Public, 5000, uint8_t(30 + i)));
    const VorletID set = MakeSet(*source, files);
    // Lists the same files as the set above but under another subtype, for the comparison at the
    // end of the test.
    const VorletID keys = MakeSet(*source, files, SetSubtypes::KeyList);
    ASSERT_TRUE(set && keys);
    std::sort(files.begin(), files.end());

    for (Pod* into : {source.get(), target.get()}) {
        const uint64_t before = into->GetVorletCount(3);
        std::unique_ptr<Vorlet::Vorlet> handle = source->GetVorlet(set, 0, 0);
        const VorletID clone = into->CloneVorlet(handle.get(), true, true, nullptr);
        handle.reset();
        ASSERT_NE(clone, 0u);
        // Four new objects: the set and one clone for each of its 3 files.
        EXPECT_EQ(into->GetVorletCount(3) - before, 4u);
        const std::vector<VorletID> members = MembersOf(*into, clone);
        ASSERT_EQ(members.size(), 3u);
        for (VorletID m : members) {
            // A clone that still listed the original files would pass the count above, so each
            // member is checked against the old IDs.
            EXPECT_FALSE(std::binary_search(files.begin(), files.end(), m));
            EXPECT_EQ(Pod::GetVorletClass(m), VorletClasses::Private);
            EXPECT_EQ(into->GetVorletSize(m), 2u);
        }
        EXPECT_EQ(MembersOf(*source, set), files);  // the source keeps its own
    }

    // Excluded sets and key lists bring no members along.
    const Pod::CloneExclusions exclusions = {{VorletTypes::Set, SetSubtypes::RecordList}};
    // The set is held back by the exclusion. The key list is not in the exclusions, yet it must
    // bring no members either, so in both cases the count grows by one.
    for (VorletID id : {set, keys}) {
        const uint64_t before = target->GetVorletCount(3);
        std::unique_ptr<Vorlet::Vorlet> handle = source->GetVorlet(id, 0, 0);
        EXPECT_NE(target->CloneVorlet(handle.get(), true, true, &exclusions), 0u);
        EXPECT_EQ(target->GetVorletCount(3) - before, 1u);
    }
}

TEST_F(PodCloneTest, CloningSetsThatHoldEachOtherEnds) {
    const VorletID file = MakeFile(*source, VorletClasses::Private, 100, 1);
    const VorletID inner = MakeSet(*source, {file});
    const VorletID outer = MakeSet(*source, {inner, file});
    // Closes the cycle: outer holds inner and inner holds outer. Cloning has to remember what it
    // has already cloned, or it would never finish.
    ASSERT_TRUE(source->AddSetMember(inner, outer));
    const uint64_t before = target->GetVorletCount(3);
    std::unique_ptr<Vorlet::Vorlet> handle = source->GetVorlet(outer, 0, 0);
    const VorletID clone = target->CloneVorlet(handle.get(), true, true, nullptr);
    ASSERT_NE(clone, 0u);
    EXPECT_EQ(target->GetVorletCount(3) - before, 3u);  // each object cloned once
    const std::vector<VorletID> members = MembersOf(*target, clone);
    ASSERT_EQ(members.size(), 2u);
    // The two pods are separate, so an ID carried over from the source set would not be found in
    // the target.
    for (VorletID m : members) EXPECT_TRUE(target->HasVorlet(m));
}

// ---- copy and move ----

TEST_F(PodCloneTest, ACopyKeepsIdEntryContentAndTags) {
    const VorletID file = MakeFile(*source, VorletClasses::Public, 2 * kBlockSize + 100, 9, "copied");
    // A file of zero blocks has no content to write, but its entry and digest must arrive all the
    // same.
    const VorletID empty = MakeFile(*source, VorletClasses::Private, 0, 10);
    for (VorletID id : {file, empty}) {
        std::unique_ptr<Vorlet::Vorlet> handle = source->GetVorlet(id, 0, 0);
        // The result is the number of objects copied. As a copy keeps its ID, a second one finds
        // the ID taken and counts 0.
        EXPECT_EQ(target->CopyVorlet(handle.get(), false), 1u);
        EXPECT_EQ(target->CopyVorlet(handle.get(), false), 0u);  // the target holds it now
        const ObjectTableEntry a = EntryOf(*source, id), b = EntryOf(*target, id);
        EXPECT_EQ(b.id, id);
        EXPECT_EQ(b.type, a.type);
        EXPECT_EQ(b.subtype, a.subtype);
        EXPECT_EQ(b.blockCount, a.blockCount);
        EXPECT_EQ(b.slack, a.slack);
        EXPECT_EQ(b.tagCount, a.tagCount);
        EXPECT_TRUE(ContentOf(*target, id) == ContentOf(*source, id));
        EXPECT_EQ(DigestOf(*target, id), DigestOf(*source, id));
    }
    EXPECT_EQ(target->GetVorletName(file), "copied");
    ExpectPodSound(*target);
}

TEST_F(PodCloneTest, AnImmutableObjectIsCopiedWholeAndStaysImmutable) {
    const VorletID file = MakeFile(*source, VorletClasses::Public, 3 * kBlockSize, 11);
    {
        std::unique_ptr<Vorlet::Vorlet> v = source->GetVorlet(file, 0, 0);
        // Changes a copy of the entry and writes it straight to the object table, after the
        // content is in place. The handle used for copying is fetched afterwards, so it sees the
        // attribute.
        ObjectTableEntry e = v->Entry();
        e.attributes |= VorletAttributes::Immutable;
        v.reset();
        ASSERT_TRUE(source->TableOf(VorletClasses::Public)->Table()->UpdateEntry(e));
    }
    std::unique_ptr<Vorlet::Vorlet> handle = source->GetVorlet(file, 0, 0);
    // The target must still be able to write the content while it takes over an entry marked as
    // immutable.
    EXPECT_EQ(target->CopyVorlet(handle.get(), false), 1u);
    EXPECT_TRUE(EntryOf(*target, file).attributes & VorletAttributes::Immutable);
    EXPECT_TRUE(ContentOf(*target, file) == ContentOf(*source, file));
    // A clone is not immutable.
    const VorletID clone = target->CloneVorlet(handle.get(), true, false, nullptr);
    EXPECT_FALSE(EntryOf(*target, clone).attributes & VorletAttributes::Immutable);
    EXPECT_TRUE(ContentOf(*target, clone) == ContentOf(*source, file));
}

TEST_F(PodCloneTest, AMoveLeavesInTheSourceWhatTheTargetAlreadyHeld) {
    std::vector<VorletID> files;
    for (int i = 0; i < 5; ++i) files.push_back(MakeFile(*source, VorletClasses::Public, 6000, uint8_t(40 + i)));
    const VorletID set = MakeSet(*source, files);
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<Vorlet::Vorlet> handle = source->GetVorlet(files[i], 0, 0);
        // Puts the first two files into the target beforehand, so the move meets objects that are
        // already there.
        ASSERT_EQ(target->CopyVorlet(handle.get(), false), 1u);
    }
    std::unique_ptr<Vorlet::Vorlet> handle = source->GetVorlet(set, 0, 0);
    EXPECT_EQ(target->MoveVorlet(handle.get(), true), 4u);  // the set and three files
    handle.reset();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Files 0 and 1 were not moved, so they stay in the source; files 2 to 4 were, so they
        // leave it.
        EXPECT_EQ(source->HasVorlet(files[i]), i < 2);
        EXPECT_TRUE(target->HasVorlet(files[i]));
        EXPECT_EQ(DigestOf(*target, files[i]), "digest-" + std::to_string(40 + i));
    }
    EXPECT_TRUE(source->HasVorlet(set));  // the caller deletes the set itself
    std::sort(files.begin(), files.end());
    // IDs survive a move, so the set in the target lists all five files, including the two copied
    // earlier.
    EXPECT_EQ(MembersOf(*target, set), files);
    std::vector<VorletID> digested;
    source->GetKeysWithTagValue(kDigestTag, digested, nullptr);
    // The set has no digest, so the two links left belong to the two files that stayed.
    EXPECT_EQ(digested.size(), 2u);
    ExpectPodSound(*source);
    ExpectPodSound(*target);
}

TEST_F(PodCloneTest, ACopyOfAHeldSetStillWalksItsMembers) {
    std::vector<VorletID> files;
    for (int i = 0; i < 3; ++i) files.push_back(MakeFile(*source, VorletClasses::Private, 10, uint8_t(i)));
    const VorletID set = MakeSet(*source, files);
    ASSERT_TRUE(source->AddSetMember(set, set));  // holds itself
    std::unique_ptr<Vorlet::Vorlet> handle = source->GetVorlet(set, 0, 0);
    ASSERT_EQ(target->CopyVorlet(handle.get(), false), 1u);
    // The set is already held and not counted, but its 3 files are still copied. Its membership in
    // itself must neither add to the count nor keep the walk going.
    EXPECT_EQ(target->CopyVorlet(handle.get(), true), 3u);
    for (VorletID f : files) EXPECT_TRUE(target->HasVorlet(f));
}

// ---- failed writes ----

TEST_F(PodCloneTest, AFailedContentWriteLeavesNothingHalfMade) {
    TempFolder dir;
    // Declared before the pod that uses it, so that it outlives the pod and is still there for
    // writes made on closing.
    FaultEnv env;
    auto into = OpenPod(DescribePod(PodStorageKinds::File, dir), &env);
    ASSERT_TRUE(into);
    const VorletID file = MakeFile(*source, VorletClasses::Public, 40 * kBlockSize, 3, "fails");
    std::unique_ptr<Vorlet::Vorlet> handle = source->GetVorlet(file, 0, 0);
    // A first clone and copy make the tables and tag columns they need, which stay.
    ASSERT_TRUE(into->DeleteVorlet(into->CloneVorlet(handle.get(), true, false, nullptr), false));
    ASSERT_EQ(into->CopyVorlet(handle.get(), false), 1u);
    // The copy has to go again, or the failing CopyVorlet below would return 0 just because the
    // target held the file already.
    ASSERT_TRUE(into->DeleteVorlet(file, false));
    // Gets pending writes out of the way before the counts are taken and the faults switched on.
    into->Flush(false);
    const uint64_t objects = into->GetVorletCount(3) + into->GetVorletCount(0);
    const uint64_t used = into->GetUsedBlocks();

    // Makes the very next write fail: after 120 writes, number 121. The source pod was opened
    // without this environment, so reading from it is not affected.
    env.failWriteAt = env.writes + 1;
    env.failLaterWrites = true;
    EXPECT_EQ(into->CloneVorlet(handle.get(), true, false, nullptr), 0u);
    EXPECT_EQ(into->CopyVorlet(handle.get(), false), 0u);
    env.failWriteAt = 0;
    env.failLaterWrites = false;
    EXPECT_FALSE(into->HasVorlet(file));
    EXPECT_EQ(into->GetVorletCount(3) + into->GetVorletCount(0), objects);
    // Blocks reserved for the content before the write failed must have been given back.
    EXPECT_EQ(into->GetUsedBlocks(), used);
    ExpectPodSound(*into);

    // Once the medium writes again, both work.
    const VorletID clone = into->CloneVorlet(handle.get(), true, false, nullptr);
    ASSERT_NE(clone, 0u);
    EXPECT_EQ(into->CopyVorlet(handle.get(), false), 1u);
    EXPECT_TRUE(ContentOf(*into, clone) == ContentOf(*source, file));
    EXPECT_TRUE(ContentOf(*into, file) == ContentOf(*source, file));
}

// ---- every storage kind ----

class PodCloneKindsTest : public ::testing::TestWithParam<PodStorageKind> {};

TEST_P(PodCloneKindsTest, ObjectsCloneCopyAndDeleteOnEveryMedium) {
    TempFolder fromDir, intoDir;
    const PodStorageKind kind = GetParam();
    auto from = OpenPod(DescribePod(PodStorageKinds::File, fromDir));
    auto into = OpenPod(DescribePod(kind, intoDir, kind == PodStorageKinds::Folder ? 1000 : 0));
    ASSERT_TRUE(from && into);
    // Takes 6 blocks, 5 full ones and one with 3 bytes; the block counts below rest on this.
    const VorletID file = MakeFile(*from, VorletClasses::Public, 5 * kBlockSize + 3, 21, "kinds");
    const std::vector<uint8_t> content = ContentOf(*from, file);
    // ContentOf gives an empty vector on failure, and two empty vectors would compare as equal.
    ASSERT_FALSE(content.empty());

    std::unique_ptr<Vorlet::Vorlet> handle = from->GetVorlet(file, 0, 0);
    const VorletID clone = into->CloneVorlet(handle.get(), true, false, nullptr);
    ASSERT_NE(clone, 0u);
    EXPECT_EQ(into->CopyVorlet(handle.get(), false), 1u);
    handle.reset();
    for (VorletID id : {clone, file}) {
        SCOPED_TRACE(id == clone ? "clone" : "copy");
        EXPECT_TRUE(ContentOf(*into, id) == content);
        EXPECT_EQ(EntryOf(*into, id).slack, EntryOf(*from, file).slack);
        EXPECT_EQ(DigestOf(*into, id), "digest-21");
    }
    into->Flush(false);
    const uint64_t used = into->GetUsedBlocks();
    const uint64_t held = into->HeldBlockCount();
    EXPECT_TRUE(into->DeleteVorlet(clone, false));
    EXPECT_EQ(into->DeleteVorlets({file}, false), 1u);
    // The clone and the copy hold 6 blocks each, which makes 12.
    if (kind == PodStorageKinds::Memory) {
        // Held in memory rather than taken from the pool: both contents are let go at once.
        EXPECT_EQ(held - into->HeldBlockCount(), 12u);
    }
    into->Flush(false);
    // The pool count is checked for the File and FileSet kinds, where the same 12 blocks must come
    // back.
    if (kind != PodStorageKinds::Memory && kind != PodStorageKinds::Folder) {
        EXPECT_EQ(used - into->GetUsedBlocks(), 12u);
    }
    EXPECT_TRUE(DigestOf(*into, clone).empty());
    EXPECT_TRUE(DigestOf(*into, file).empty());
    EXPECT_EQ(DigestOf(*from, file), "digest-21");  // the source pod is untouched
}

// Within one pod the content is copied by the medium itself: the clone reads back equal
// after the pod is reopened, and a failed write leaves no clone and the pod sound.
class PodCloneWithinTest : public ::testing::TestWithParam<PodStorageKind> {};

TEST_P(PodCloneWithinTest, AContentCopyWithinThePodSurvivesReopenAndFailsCleanly) {
    TempFolder dir;
    FaultEnv env;
    const PodDescription description = DescribePod(GetParam(), dir);
    // Kept outside the block, as the IDs and the content are needed again once the pod has been
    // closed and reopened.
    VorletID file = 0, clone = 0;
    std::vector<uint8_t> content;
    {
        auto pod = OpenPod(description, &env);
        ASSERT_TRUE(pod);
        // A hole in the free space, so the clone's blocks come in more than one run.
        const VorletID gap = MakeFile(*pod, VorletClasses::Public, 3 * kBlockSize, 5, "gap");
        const VorletID after = MakeFile(*pod, VorletClasses::Public, kBlockSize, 6, "after");
        // At 701 blocks this is far larger than the 3-block hole, which is opened only after this
        // file has been placed; opened earlier, the hole could have been filled by it.
        file = MakeFile(*pod, VorletClasses::Public, 700 * kBlockSize + 9, 33, "big");
        ASSERT_TRUE(pod->DeleteVorlet(gap, false));
        // A first clone grows what clones need (table space), which stays.
        ASSERT_TRUE(pod->DeleteVorlet(pod->CloneVorletById(after, true, false, nullptr), false));
        pod->Flush(false);
        content = ContentOf(*pod, file);
        ASSERT_FALSE(content.empty());

        const uint64_t used = pod->GetUsedBlocks();
        // From the next write on everything fails, so the clone breaks off within its work and not
        // at some later flush.
        env.failWriteAt = env.writes + 1;
        env.failLaterWrites = true;
        EXPECT_EQ(pod->CloneVorletById(file, true, false, nullptr), 0u);
        env.failWriteAt = 0;
        env.failLaterWrites = false;
        EXPECT_EQ(pod->GetUsedBlocks(), used);
        ExpectPodSound(*pod);

        clone = pod->CloneVorletById(file, true, false, nullptr);
        ASSERT_NE(clone, 0u);
        EXPECT_TRUE(ContentOf(*pod, clone) == content);
        // The small file lies next to the hole that the clone may fill, so it would show a write
        // that ran past the end of a run.
        EXPECT_TRUE(ContentOf(*pod, after) == Pattern(1, 6));
        pod->Flush(false);
    }
    // Opened without the fault environment, after the first pod was destroyed at the end of the
    // block above.
    auto again = OpenPod(description);
    ASSERT_TRUE(again);
    EXPECT_TRUE(ContentOf(*again, clone) == content);
    EXPECT_TRUE(ContentOf(*again, file) == content);
    EXPECT_EQ(EntryOf(*again, clone).slack, EntryOf(*again, file).slack);
    EXPECT_EQ(DigestOf(*again, clone), "digest-33");
    ExpectPodSound(*again);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PodCloneWithinTest,
                         ::testing::Values(PodStorageKinds::File, PodStorageKinds::FileSet));

INSTANTIATE_TEST_SUITE_P(Kinds, PodCloneKindsTest,
                         ::testing::Values(PodStorageKinds::Memory, PodStorageKinds::File, PodStorageKinds::FileSet,
                                           PodStorageKinds::Folder));

}  // namespace

}  // namespace
}  // namespace PodCloneTestFile
