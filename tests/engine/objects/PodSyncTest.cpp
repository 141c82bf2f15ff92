/*
 * Copies changes from one pod to another of the same domain and checks what arrives. A test edits
 * pod a through short-lived handles, ChangesOf flushes it and lists what happened since lastSync,
 * and SyncAll feeds those lists to the target's SyncFrom until nothing is left. SyncFrom takes
 * handled records out of the lists, so each list serves one sync only. The tests cover plain
 * replay, conflicts, batches, foreign domains, damaged entries and protected objects, and compare
 * contents byte for byte.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "PodTestSupport.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagManager.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/Extent.h"
#include "engine/storage/MountTable.h"
#include "engine/storage/PodHeader.h"
#include "engine/values/VorletKinds.h"

namespace PodSyncTestFile {
namespace {

using namespace Vorlet;

namespace {

using Bytes = std::vector<uint8_t>;

// A file handle whose stored entry the test rewrites, as a damaged or hostile pod would
// hold it.
class EntryEditor : public FileVorlet {
public:
    using FileVorlet::FileVorlet;
    // Works on the handle's own copy of the entry, under the object's lock. The dirty flag makes
    // the next Flush store it; without the flag the edit would be lost.
    void Edit(const std::function<void(ObjectTableEntry&)>& change) {
        std::lock_guard<std::recursive_mutex> guard(objectMutex);
        change(entry);
        headerDirty = 1;
    }
};

// The same size and seed give the same bytes, so a test can build the expected content again
// instead of keeping it.
Bytes Pattern(size_t size, uint32_t seed) {
    Bytes b(size);
    std::mt19937 rng(seed);
    for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// Rounds up: 0 bytes need no block, 1 byte to a full block need one, and one byte more needs two.
uint32_t BlocksFor(size_t size) { return static_cast<uint32_t>((size + kBlockSize - 1) / kBlockSize); }

// Writes bytes as the whole content of an open handle.
void WriteContent(Vorlet::Vorlet& v, const Bytes& bytes) {
    // The order matters: first the block count, which also shrinks a longer object, then whole
    // blocks padded with zeros, and last the exact byte size, which gives the slack. With blocks
    // of 4096, 5000 bytes take 2 blocks and leave a slack of 3192.
    const uint32_t blocks = BlocksFor(bytes.size());
    ASSERT_EQ(v.SetSizeInBlocks(blocks), blocks);
    Bytes padded(size_t{blocks} * kBlockSize, 0);
    std::copy(bytes.begin(), bytes.end(), padded.begin());
    // Empty content has no block to write, and the data pointer of an empty vector may be null.
    if (blocks) {
        ASSERT_EQ(v.WriteBlocks(0, blocks, padded.data()), blocks);
    }
    ASSERT_TRUE(v.SetSizeInBytes(bytes.size()));
}

// Returns the new ID, or 0 if the file could not be added or opened. The content is written after
// the file has joined the pod.
VorletID AddFile(Pod& pod, const Bytes& bytes, const std::string& name = "") {
    auto file = std::make_unique<FileVorlet>(SpecOf(VorletClasses::Public, VorletTypes::File, FileSubtypes::Document));
    file->AdoptTags(pod.Tags()->NewTagList(0));
    if (!pod.AddVorlet(file.get(), true, false, true)) return 0;
    if (!file->Open(Vorlet::Vorlet::kWrite, 0)) return 0;
    WriteContent(*file, bytes);
    if (!name.empty()) file->SetName(name, false);
    return file->Id();
}

// A change made through a loaded handle: written back with a new modified stamp.
void Rewrite(Pod& pod, VorletID id, const Bytes& bytes) {
    std::unique_ptr<Vorlet::Vorlet> file = pod.GetVorlet(id, 0, 0);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Open(Vorlet::Vorlet::kWrite, 0));
    WriteContent(*file, bytes);
}

// Changes the stored entry directly, past the checks of normal calls. With stamp the object counts
// as modified and shows up in the next ChangesOf; without it the edit leaves no trace in the
// modified stamp.
void EditEntry(Pod& pod, VorletID id, const std::function<void(ObjectTableEntry&)>& change, bool stamp = true) {
    ObjectTableEntry e;
    TableBlock* block = pod.TableOf(ClassOfVorletId(id))->Table()->FindEntry(id, &e);
    ASSERT_TRUE(block);
    EntryEditor editor(e, &pod, block);
    editor.Edit(change);
    editor.Flush(stamp);
}

ObjectTableEntry EntryOf(Pod& pod, VorletID id) {
    ObjectTableEntry e;
    auto* table = pod.TableOf(ClassOfVorletId(id));
    // An unknown object gives a default entry, so callers can compare fields without a check of
    // their own.
    if (!table || !table->Table()->FindEntry(id, &e)) return ObjectTableEntry();
    return e;
}

// The object's bytes: its blocks less the slack of the last one.
Bytes Content(Pod& pod, VorletID id) {
    std::unique_ptr<Vorlet::Vorlet> v = pod.GetVorlet(id, 0, 0);
    // The one-byte results mark a failed open and a failed read. Empty bytes would not do, since
    // an empty object is valid content.
    if (!v || !v->Open(Vorlet::Vorlet::kRead, 0)) return Bytes{0xEE};
    const ObjectTableEntry e = v->Entry();
    Bytes all(size_t{e.blockCount} * kBlockSize);
    if (e.blockCount && v->ReadBlocks(0, e.blockCount, all.data()) != e.blockCount) return Bytes{0xEF};
    // Only an object with blocks has slack to take off; without that condition an empty object
    // with slack bits would be resized below 0.
    all.resize(all.size() - (e.blockCount ? (e.slack & kEntrySlackBytesMask) : 0));
    return all;
}

struct Changes {
    std::vector<VorletRecord> created, modified, deleted;
};

class PodSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        a = std::make_unique<Pod>(DescribePod(PodStorageKinds::File, dirA), 0, 0, 1);
        ASSERT_TRUE(a->Open());
        // Pod b takes over a's domain ID. A sync needs the same domain on both sides, and a pod
        // given 0 gets one of its own.
        b = std::make_unique<Pod>(DescribePod(PodStorageKinds::File, dirB), 0, a->Header()->DomainId(), 2);
        ASSERT_TRUE(b->Open());
        ASSERT_EQ(a->Header()->DomainId(), b->Header()->DomainId());
        // What the pods made of themselves when formatted is not the tests' business.
        a->Flush(false);
        lastSync = a->NextEventStamp();
    }

    // The caller's part: close the window on the source and list its changes.
    Changes ChangesOf(Pod& source) {
        // Flushing first brings pending changes into the tables, where they can be listed. The
        // window ends at the next free stamp, and the following one begins there, so no change
        // falls between two windows. Class 3 is not asked for.
        source.Flush(false);
        const uint64_t to = source.NextEventStamp();
        Changes c;
        for (uint8_t cls = 0; cls <= 2; ++cls) source.GetChangesSince(cls, c.created, c.modified, c.deleted, lastSync, to);
        lastSync = to;
        return c;
    }

    // Calls SyncFrom until it answers 0, as the sync tab does.
    Pod::SyncCounts SyncAll(Pod& target, Pod& source, Changes& c, uint64_t batch, int* calls = nullptr) {
        Pod::SyncCounts total;
        // The bound on rounds ends the test even if SyncFrom never answers 0.
        for (int n = 0; n < 10000; ++n) {
            Pod::SyncCounts one;
            const uint64_t handled = target.SyncFrom(&source, c.created, c.modified, &c.deleted, batch, &one);
            EXPECT_EQ(handled, one.synced + one.conflicts);
            EXPECT_LE(handled, batch);
            // The last call, which finds nothing to do, is left out of the number of calls.
            if (handled == 0) break;
            if (calls) ++*calls;
            total.synced += one.synced;
            total.conflicts += one.conflicts;
        }
        return total;
    }

    // The folders are declared before the pods, so both pods are closed before their folders are
    // removed.
    TempFolder dirA, dirB;
    std::unique_ptr<Pod> a, b;
    uint64_t lastSync = 0;
};

TEST_F(PodSyncTest, ReplaysAddedChangedAndDeletedObjectsByteForByteWithConflictsApart) {
    // A common start: 20 files copied from A to B.
    std::vector<VorletID> base;
    std::map<VorletID, Bytes> bytesOf;
    for (uint32_t i = 0; i < 20; ++i) {
        // The first three files take three blocks, so that the rewrite to 1000 bytes below makes
        // them shrink. The others vary in size: i = 5 gives 1 + 14995 % 12288 = 2708 bytes with
        // blocks of 4096.
        const Bytes bytes = Pattern(i < 3 ? 3 * kBlockSize - 100 : 1 + (i * 2999) % (3 * kBlockSize), i);
        base.push_back(AddFile(*a, bytes, "base" + std::to_string(i)));
        ASSERT_NE(base.back(), 0u);
    }
    Changes first = ChangesOf(*a);
    ASSERT_EQ(first.created.size(), 20u);
    EXPECT_EQ(SyncAll(*b, *a, first, 7).synced, 20u);
    for (VorletID id : base) {
        EXPECT_EQ(Content(*b, id), Content(*a, id));
        // A stamp here would make the copy look edited in b, and the next change from a would then
        // count as a conflict.
        EXPECT_EQ(EntryOf(*b, id).ModifiedStamp(), 0u) << "a copy reads as not changed here";
        EXPECT_EQ(b->GetVorletName(id), a->GetVorletName(id));
    }

    // In A: 100 added (sizes around block edges), 10 changed (3 shrink from 3 blocks to
    // 1), 5 marked deleted. One of the changed is changed in B too.
    const size_t edgeSizes[] = {0, 1, 4095, 4096, 4097, 8191, 8192, 12288};
    std::vector<VorletID> added;
    for (uint32_t i = 0; i < 100; ++i) {
        const size_t size = i < 8 ? edgeSizes[i] : 1 + (i * 7919) % (4 * kBlockSize);
        added.push_back(AddFile(*a, Pattern(size, 1000 + i)));
        ASSERT_NE(added.back(), 0u);
    }
    for (uint32_t i = 0; i < 10; ++i) {
        const size_t size = i < 3 ? 1000 : 1 + (i * 4001) % (5 * kBlockSize);
        Rewrite(*a, base[i], Pattern(size, 2000 + i));
    }
    ASSERT_EQ(EntryOf(*a, base[0]).blockCount, 1u);
    for (uint32_t i = 10; i < 15; ++i)
        EditEntry(*a, base[i], [](ObjectTableEntry& e) { e.attributes |= VorletAttributes::Deleted; });
    const VorletID both = base[5];
    const Bytes ours = Pattern(777, 99);
    Rewrite(*b, both, ours);

    Changes second = ChangesOf(*a);
    EXPECT_EQ(second.created.size(), 100u);
    EXPECT_EQ(second.modified.size(), 10u);
    EXPECT_EQ(second.deleted.size(), 5u);
    int calls = 0;
    const Pod::SyncCounts counts = SyncAll(*b, *a, second, 7, &calls);
    // 100 new objects, 9 of the 10 changed ones and 5 deleted ones. The tenth is base[5], which b
    // has changed too.
    EXPECT_EQ(counts.synced, 100u + 9u + 5u);
    EXPECT_EQ(counts.conflicts, 1u);
    // Conflicts use up the batch as well: 115 records at 7 a call are 121 / 7 = 17 calls, rounded
    // up.
    EXPECT_EQ(calls, (115 + 6) / 7);
    EXPECT_TRUE(second.created.empty() && second.modified.empty() && second.deleted.empty());

    std::vector<VorletID> same = added;
    same.insert(same.end(), base.begin(), base.end());
    for (VorletID id : same) {
        if (id == both) continue;
        SCOPED_TRACE(id);
        const ObjectTableEntry ea = EntryOf(*a, id), eb = EntryOf(*b, id);
        EXPECT_EQ(eb.id, id);
        EXPECT_EQ(eb.blockCount, ea.blockCount);
        // Only the byte count of the slack has to match, so the other bits of the field are masked
        // off.
        EXPECT_EQ(eb.slack & kEntrySlackBytesMask, ea.slack & kEntrySlackBytesMask);
        EXPECT_EQ(eb.attributes, ea.attributes);
        EXPECT_EQ(Content(*b, id), Content(*a, id));
    }
    for (uint32_t i = 10; i < 15; ++i) EXPECT_TRUE(EntryOf(*b, base[i]).attributes & VorletAttributes::Deleted);
    EXPECT_EQ(EntryOf(*b, base[0]).blockCount, 1u) << "the target shrank with its source";
    EXPECT_EQ(Content(*b, both), ours) << "a conflict keeps this pod's version";
    EXPECT_EQ(Content(*b, base[16]), Content(*a, base[16]));

    // Nothing is left to do: a second round changes nothing.
    Changes none = ChangesOf(*a);
    EXPECT_EQ(SyncAll(*b, *a, none, 7).synced, 0u);
    b->Flush(false);
    EXPECT_TRUE(b->LastFailure().IsOk());
}

TEST_F(PodSyncTest, PodsOfAnotherDomainLeaveEverythingAsItWas) {
    TempFolder dirC;
    Pod c(DescribePod(PodStorageKinds::File, dirC), 0, 0, 3);
    ASSERT_TRUE(c.Open());
    ASSERT_NE(c.Header()->DomainId(), a->Header()->DomainId());
    const VorletID added = AddFile(*a, Pattern(5000, 1));
    const VorletID present = AddFile(c, Pattern(10, 2));
    Changes changes = ChangesOf(*a);
    // These records name an object that c really has, so it is the other domain and not a missing
    // target that keeps them from being applied.
    changes.modified.push_back(VorletRecord::FromEntry(EntryOf(c, present)));
    changes.deleted.push_back(VorletRecord::FromEntry(EntryOf(c, present)));
    const Changes before = changes;
    Pod::SyncCounts counts;
    // A stale value, to show that the call resets the counts even when it refuses to do anything.
    counts.synced = 99;
    EXPECT_EQ(c.SyncFrom(a.get(), changes.created, changes.modified, &changes.deleted, 7, &counts), 0u);
    EXPECT_EQ(counts.synced, 0u);
    EXPECT_EQ(changes.created.size(), before.created.size());
    EXPECT_EQ(changes.modified.size(), 1u);
    EXPECT_EQ(changes.deleted.size(), 1u);
    EXPECT_FALSE(c.HasVorlet(added));
    EXPECT_EQ(c.SyncFrom(nullptr, changes.created, changes.modified, &changes.deleted, 7), 0u);
}

TEST_F(PodSyncTest, CreatedAndModifiedInOneWindowTravelsOnceAndBatchesBoundEachCall) {
    std::vector<VorletID> ids;
    for (uint32_t i = 0; i < 250; ++i) ids.push_back(AddFile(*a, Pattern(100 + i, i)));
    Rewrite(*a, ids[3], Pattern(9000, 5));
    Changes c = ChangesOf(*a);
    ASSERT_EQ(c.created.size(), 250u);
    ASSERT_EQ(c.modified.size(), 1u);
    // 250 new objects in batches of 100 take calls of 100, 100 and 50, and then one that answers
    // 0.
    EXPECT_EQ(b->SyncFrom(a.get(), c.created, c.modified, &c.deleted, 100), 100u);
    EXPECT_EQ(c.created.size(), 150u);
    EXPECT_TRUE(c.modified.empty()) << "dropped: it travels as new";
    EXPECT_EQ(b->SyncFrom(a.get(), c.created, c.modified, &c.deleted, 100), 100u);
    EXPECT_EQ(b->SyncFrom(a.get(), c.created, c.modified, &c.deleted, 100), 50u);
    EXPECT_TRUE(c.created.empty());
    EXPECT_EQ(b->SyncFrom(a.get(), c.created, c.modified, &c.deleted, 100), 0u);
    // The object was copied in its current state, so the rewrite arrived with it although its
    // modified record was dropped.
    EXPECT_EQ(Content(*b, ids[3]), Pattern(9000, 5));
}

// The sync tab moves only the target's window on, so the source lists an object it copied
// before as created again beside its later change: the change must still arrive.
TEST_F(PodSyncTest, AChangeOfAnObjectCopiedEarlierInAWindowStillOpenArrives) {
    const uint64_t windowStart = lastSync;
    const VorletID id = AddFile(*a, Pattern(100, 1));
    Changes first = ChangesOf(*a);
    ASSERT_EQ(SyncAll(*b, *a, first, 10).synced, 1u);
    Rewrite(*a, id, Pattern(kBlockSize + 40, 2));
    // Setting the window back to its start makes a list both the creation and the later change,
    // although b already has the object.
    lastSync = windowStart;
    Changes again = ChangesOf(*a);
    ASSERT_EQ(again.created.size(), 1u);
    ASSERT_EQ(again.modified.size(), 1u);
    EXPECT_EQ(SyncAll(*b, *a, again, 10).synced, 1u);
    EXPECT_EQ(Content(*b, id), Pattern(kBlockSize + 40, 2));
}

TEST_F(PodSyncTest, AnObjectEmptiedInTheSourceIsEmptiedHereAndOneAlreadyHereIsNotCopiedAgain) {
    const VorletID emptied = AddFile(*a, Pattern(2 * kBlockSize + 5, 1));
    const VorletID kept = AddFile(*a, Pattern(300, 2));
    Changes first = ChangesOf(*a);
    const VorletRecord again = VorletRecord::FromEntry(EntryOf(*a, kept));
    ASSERT_EQ(SyncAll(*b, *a, first, 10).synced, 2u);
    const uint64_t usedBefore = b->GetUsedBlocks();

    Rewrite(*a, emptied, Bytes{});
    Changes next = ChangesOf(*a);
    // This record was taken before the first sync, so it describes an object that b holds
    // unchanged.
    next.created.push_back(again);  // already here: neither copied nor counted
    const Pod::SyncCounts counts = SyncAll(*b, *a, next, 10);
    EXPECT_EQ(counts.synced, 1u);
    EXPECT_EQ(EntryOf(*b, emptied).blockCount, 0u);
    EXPECT_EQ(EntryOf(*b, emptied).slack & kEntrySlackBytesMask, 0u);
    EXPECT_TRUE(Content(*b, emptied).empty());
    EXPECT_EQ(Content(*b, kept), Pattern(300, 2));
    EXPECT_LE(b->GetUsedBlocks(), usedBefore);
}

// One hostile or damaged source entry per row; none of it may reach the target.
struct HostileRow {
    const char* what;
    enum List { New, Changed, Deleted } list;
    std::function<void(ObjectTableEntry&)> change;
};

// Joins the two-pod setup with one row of the table below, so each row runs on new pods.
class PodSyncHostileTest : public PodSyncTest, public ::testing::WithParamInterface<HostileRow> {};

TEST_P(PodSyncHostileTest, ABadSourceEntryIsSkippedAndTheTargetKeepsItsObject) {
    const HostileRow& row = GetParam();
    const Bytes original = Pattern(3 * kBlockSize - 7, 1);
    const VorletID id = AddFile(*a, original);
    Changes start = ChangesOf(*a);
    // A row for a new object leaves b without it. The other rows copy the good version first, so
    // there is something that must survive.
    if (row.list != HostileRow::New) {
        ASSERT_EQ(SyncAll(*b, *a, start, 10).synced, 1u);
    }
    const ObjectTableEntry before = EntryOf(*b, id);

    // Gives the source really different content, so a change wrongly let through would show in the
    // comparison of bytes.
    if (row.list == HostileRow::Changed) Rewrite(*a, id, Pattern(5000, 2));
    EditEntry(*a, id, row.change);
    // Called for its flush, which stores the edited entry. Its lists are dropped because the row
    // decides in which one the record appears.
    ChangesOf(*a);
    // The record only in the list of the row.
    Changes c;
    std::vector<VorletRecord>& list =
        row.list == HostileRow::New ? c.created : row.list == HostileRow::Changed ? c.modified : c.deleted;
    list.push_back(VorletRecord::FromEntry(EntryOf(*a, id)));
    Pod::SyncCounts counts;
    EXPECT_EQ(b->SyncFrom(a.get(), c.created, c.modified, &c.deleted, 10, &counts), 0u);
    EXPECT_EQ(counts.synced + counts.conflicts, 0u);
    if (row.list == HostileRow::New) {
        EXPECT_FALSE(b->HasVorlet(id));
    } else {
        const ObjectTableEntry after = EntryOf(*b, id);
        EXPECT_EQ(after.blockCount, before.blockCount);
        EXPECT_EQ(after.attributes, before.attributes);
        EXPECT_EQ(after.type, before.type);
        EXPECT_EQ(Content(*b, id), original);
    }
    b->Flush(false);
    EXPECT_TRUE(b->LastFailure().IsOk());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PodSyncHostileTest,
    ::testing::Values(
        HostileRow{"more blocks than the pod", HostileRow::New,
                   [](ObjectTableEntry& e) {
                       // A block count close to the 32-bit maximum, with no extent to back it. It
                       // has to be refused before anything is reserved or read for it.
                       e.blockCount = 0xFFFFFFF0u;
                       e.extent = 0;
                   }},
        HostileRow{"two type bits", HostileRow::New, [](ObjectTableEntry& e) { e.type = 0x1001; }},
        HostileRow{"two subtype bits", HostileRow::New, [](ObjectTableEntry& e) { e.subtype = 0x0003; }},
        HostileRow{"run beyond the pod", HostileRow::New,
                   [](ObjectTableEntry& e) { e.extent = MakeExtent(kExtentFirstMask - 8, e.blockCount); }},
        HostileRow{"changed into another type", HostileRow::Changed,
                   [](ObjectTableEntry& e) { e.type = VorletTypes::Link; }},
        HostileRow{"changed beyond the pod", HostileRow::Changed,
                   [](ObjectTableEntry& e) {
                       e.blockCount = 0xFFFFFFF0u;
                       e.extent = 0;
                   }},
        HostileRow{"deleted without the Deleted bit", HostileRow::Deleted,
                   [](ObjectTableEntry& e) { e.attributes &= ~VorletAttributes::Deleted; }}),
    [](const ::testing::TestParamInfo<HostileRow>& info) {
        // Test names may hold only letters, digits and underscores, so "two type bits" becomes
        // two_type_bits.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(PodSyncTest, ProtectionStaysThisPodsOwnAndSystemObjectsNeverTravel) {
    // The source's protection and unknown bits are not copied; what the object is travels.
    const VorletID guarded = AddFile(*a, Pattern(100, 1));
    EditEntry(*a, guarded, [](ObjectTableEntry& e) {
        e.attributes |= VorletAttributes::WriteProtected | VorletAttributes::Immutable | VorletAttributes::Compressed |
                        0x80000000u;
    }, false);
    const VorletID plain = AddFile(*a, Pattern(4097, 2));
    Changes c = ChangesOf(*a);
    // A System ID in the lists (as a hostile caller could put it) is never touched.
    VorletRecord system;
    // The ID goes into both lists, so both ways of handling a record have to pass it by. The 2
    // synced objects below are guarded and plain.
    system.id = MountTable::kFreeBitmapId;
    c.created.push_back(system);
    c.deleted.push_back(system);
    EXPECT_EQ(SyncAll(*b, *a, c, 10).synced, 2u);
    // Of the four bits set in the source only Compressed arrives, since it describes the content
    // itself.
    EXPECT_EQ(EntryOf(*b, guarded).attributes, VorletAttributes::Compressed);
    EXPECT_EQ(Content(*b, guarded), Pattern(100, 1));

    // Protected here: a change of the source leaves it as it is, as a conflict.
    EditEntry(*b, plain, [](ObjectTableEntry& e) { e.attributes |= VorletAttributes::WriteProtected; }, false);
    // b's copy was protected without a new stamp, so the conflict comes from the protection and
    // not from an edit made in b.
    Rewrite(*a, plain, Pattern(20, 3));
    Changes next = ChangesOf(*a);
    const Pod::SyncCounts counts = SyncAll(*b, *a, next, 10);
    EXPECT_EQ(counts.synced, 0u);
    EXPECT_EQ(counts.conflicts, 1u);
    EXPECT_EQ(Content(*b, plain), Pattern(4097, 2));
    EXPECT_EQ(EntryOf(*b, plain).attributes, VorletAttributes::WriteProtected);
}

}  // namespace

// An edit that keeps the object's size is a change like any other: a same-size and an
// other-size rewrite both reach the other pod, and so does a second edit of the same object
// in the next window. The sync's own copies take no stamp, so later changes keep arriving.
TEST_F(PodSyncTest, RewritesOfTheSameSizeTravelLikeOthers) {
    // Rewriting with the same size leaves block count and slack as they were, so only the stamp
    // tells that the object changed.
    const size_t size = 2 * kBlockSize + 300;
    const VorletID same = AddFile(*a, Pattern(size, 1));
    const VorletID other = AddFile(*a, Pattern(size, 2));
    ASSERT_TRUE(same && other);
    Changes first = ChangesOf(*a);
    ASSERT_EQ(SyncAll(*b, *a, first, 10).synced, 2u);

    // Each round has two places. The second round edits one object and fills the other place with
    // ID 0, which the loop skips.
    const struct {
        VorletID id;
        size_t size;
        uint32_t seed;
    } rounds[][2] = {{{same, size, 11}, {other, size + 5000, 12}}, {{same, size, 21}, {0, 0, 0}}};
    for (const auto& round : rounds) {
        size_t edited = 0;
        for (const auto& edit : round) {
            if (edit.id == 0) continue;
            Rewrite(*a, edit.id, Pattern(edit.size, edit.seed));
            ++edited;
        }
        Changes changes = ChangesOf(*a);
        EXPECT_EQ(changes.modified.size(), edited);
        EXPECT_EQ(SyncAll(*b, *a, changes, 10).synced, edited);
        for (VorletID id : {same, other}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(Content(*b, id), Content(*a, id));
            EXPECT_EQ(EntryOf(*b, id).ModifiedStamp(), 0u) << "a copy reads as not changed here";
        }
    }
    // Rules out that both pods agree only because the last rewrite never reached the source.
    EXPECT_EQ(Content(*a, same), Pattern(size, 21));
}

}  // namespace
}  // namespace PodSyncTestFile
