// The whole-pod check over sound and damaged pods, and the pod's statistics records.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/objects/FileObjectSupport.h"
#include "engine/objects/PodStatistics.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/ExtentListVorlet.h"
#include "engine/objects/SpaceManager.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagVorlets.h"
#include "engine/storage/Extent.h"
#include "engine/storage/MountTable.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/TableStatistics.h"
#include "engine/storage/ValuesBlockManager.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/Value.h"
#include "engine/values/VorletId.h"

namespace PodIntegrityTestFile {
namespace {

// Builds pods in temporary folders, damages them in memory or straight in the pod file, and
// compares what the whole-pod check reports with the expected text; the last tests hold the pod's
// statistics records against each other. AddFile and AddTaggedFiles supply the content, and Check
// turns one CheckIntegrity run into a verdict and its text. The tests that damage the file keep a
// fixed order: flush, read the table's runs while the pod is open, close it, patch bytes through
// EntryOffsets and WriteAt, then reopen. Report texts are compared word for word, so rewording a
// message breaks these tests.
constexpr uint32_t kWordTag = 0x70001;

// The type goes into the bits from 32 up and the number into the low 32. A type of value 2 with
// number 0x70001 gives 0x200070001. The cast to uint8_t confines the type to bits 32 to 39.
uint64_t TagIdOf(DataType type, uint32_t number) { return (uint64_t{static_cast<uint8_t>(type)} << 32) | number; }

// A public file object of that many blocks of random bytes; answers its ID (0 on failure).
VorletID AddFile(Pod& pod, uint32_t blocks, std::mt19937& rng) {
    // The count is widened before the multiplication, so the product is formed in size_t. The
    // content is a whole multiple of the block size, which lets tests expect exact block counts in
    // a report.
    std::string content(size_t{blocks} * kBlockSize, '\0');
    // Only the low byte of each generated number is kept. The callers seed the generator with
    // constants, so every run stores the same bytes.
    for (auto& c : content) c = static_cast<char>(rng());
    return StoreFileObject(pod, content);
}

// Files tagged with words, some sharing a word, so the tag column holds counts above 1.
std::vector<VorletID> AddTaggedFiles(Pod& pod, int n, std::mt19937& rng) {
    std::vector<VorletID> ids;
    // The definition is added only if the pod lacks it, so this helper can be called again on a
    // pod that was filled earlier, as the options test does in its second round.
    if (!pod.GetTag(kWordTag)) pod.AddTagDefinition(".test.Word", TagIdOf(DataType::STRING, kWordTag), true);
    for (int i = 0; i < n; ++i) {
        // Sizes cycle through 1, 2 and 3 blocks.
        VorletID id = AddFile(pod, 1 + i % 3, rng);
        // An empty list stands for failure here and below, even if earlier files were stored.
        // Callers notice it by comparing the size with the number they asked for.
        if (id == 0) return {};
        // Four words are dealt out in turn: with n = 12, word1 goes to files 1, 5 and 9 and so has
        // a count of 3, which the repair test relies on. With n = 3 no word is shared.
        Value word = Value::FromText("word" + std::to_string(i % 4), DataType::STRING);
        if (!pod.SetTagValue(id, kWordTag, &word)) return {};
        ids.push_back(id);
    }
    return ids;
}

struct CheckResult {
    bool ok;
    std::string text;
};

CheckResult Check(Pod& pod, bool repair = false, bool deep = false) {
    // Each call starts with a fresh report, so text from an earlier check cannot leak into the
    // next result.
    IntegrityReport report;
    report.repair = repair ? 1 : 0;
    report.deep = deep ? 1 : 0;
    bool ok = pod.CheckIntegrity(&report);
    return {ok, report.text};
}

class PodIntegrityKinds : public ::testing::TestWithParam<PodStorageKind> {};

TEST_P(PodIntegrityKinds, SoundPodPassesWithEmptyReport) {
    TempFolder dir;
    // Only the Folder kind gets a third argument other than 0.
    auto pod = OpenPod(DescribePod(GetParam(), dir, GetParam() == PodStorageKinds::Folder ? 100000 : 0));
    ASSERT_TRUE(pod);
    std::mt19937 rng(1);
    ASSERT_EQ(AddTaggedFiles(*pod, 40, rng).size(), 40u);
    // Unflushed growth of the pod's own objects (tag columns, tables) is no lost block.
    CheckResult fresh = Check(*pod, false, true);
    EXPECT_TRUE(fresh.ok) << fresh.text;
    // The text is tested besides the verdict, because a check could return true and still have
    // written a complaint.
    EXPECT_EQ(fresh.text, "");
    pod->Flush(false);
    CheckResult flushed = Check(*pod);
    EXPECT_TRUE(flushed.ok) << flushed.text;
    EXPECT_EQ(flushed.text, "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, PodIntegrityKinds,
                         ::testing::Values(PodStorageKinds::File, PodStorageKinds::FileSet, PodStorageKinds::Folder),
                         [](const ::testing::TestParamInfo<PodStorageKind>& info) {
                             // gtest allows only letters, digits and underscores in these names
                             // and needs them to be unique, so the kind's number is appended to a
                             // plain word.
                             return "Kind" + std::to_string(info.param);
                         });

TEST(PodIntegrityTest, MonitoredCheckFramesItselfWithTwoMarkersOfOneTag) {
    TempFolder dir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
    ASSERT_TRUE(pod);
    // Opening the pod may already have left markers, so only the difference to this count is
    // judged.
    const size_t before = MarkersOf(*pod, MarkerEvents::Record).size();
    // The flag is on for the check alone, so no other call of this test adds markers in between.
    pod->monitorPerformance = true;
    CheckResult r = Check(*pod);
    pod->monitorPerformance = false;
    EXPECT_TRUE(r.ok) << r.text;
    std::set<MarkerRecord> markers = MarkersOf(*pod, MarkerEvents::Record);
    // Exactly two more: a marker from any nested step would fail here, before the names are looked
    // at.
    ASSERT_EQ(markers.size(), before + 2);
    std::vector<MarkerRecord> ours;
    for (const MarkerRecord& m : markers) {
        // The copy into a string makes the comparisons below go by characters and not by address.
        const std::string name = m.name;
        if (name == "Begin: Check Pod Integrity" || name == "End: Check Pod Integrity") ours.push_back(m);
    }
    ASSERT_EQ(ours.size(), 2u);
    // The records come out of a std::set, so their positions follow the ordering of MarkerRecord.
    // The test therefore also requires that Begin sorts ahead of End.
    EXPECT_STREQ(ours[0].name, "Begin: Check Pod Integrity");
    EXPECT_STREQ(ours[1].name, "End: Check Pod Integrity");
    // The shared tag is what pairs the two markers, and it must not be 0.
    EXPECT_EQ(ours[0].markerTag, ours[1].markerTag);
    EXPECT_NE(ours[0].markerTag, 0);
}

TEST(PodIntegrityTest, ShortMountTableStopsTheCheckBeforeAnythingElse) {
    TempFolder dir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
    ASSERT_TRUE(pod);
    ObjectTableEntry disposable;
    // The entry is copied out before it is removed, because the same entry has to go back in at
    // the end of the test.
    ASSERT_TRUE(pod->MountTable()->FindEntry(MountTable::kDisposableBitmapId, &disposable));
    ASSERT_TRUE(pod->MountTable()->RemoveEntry(MountTable::kDisposableBitmapId));
    const size_t markers = MarkersOf(*pod, MarkerEvents::Record).size();
    pod->monitorPerformance = true;
    CheckResult r = Check(*pod);
    pod->monitorPerformance = false;
    EXPECT_FALSE(r.ok);
    const std::string last = "\nMount table is corrupt";
    // Without this guard a shorter text would make the subtraction below wrap around, and substr
    // would throw instead of giving a readable failure.
    ASSERT_GE(r.text.size(), last.size());
    EXPECT_EQ(r.text.substr(r.text.size() - last.size()), last) << r.text;
    // The summaries of the later parts end in these words, so their absence shows that the check
    // stopped at the mount table.
    EXPECT_EQ(r.text.find("has errors."), std::string::npos) << r.text;
    // Monitoring was on, yet no marker was added: the check has to give up before it writes its
    // Begin marker.
    EXPECT_EQ(MarkersOf(*pod, MarkerEvents::Record).size(), markers);
    // Put back, so the pod closes as it was.
    Vorlet::TableEntryHolder holder;
    holder.entry = disposable;
    ASSERT_TRUE(pod->MountTable()->InsertEntry(&holder));
    // Passing again shows that the missing entry was the sole cause of the failure above.
    EXPECT_TRUE(Check(*pod).ok);
}

TEST(PodIntegrityTest, MissingMountTableIsReported) {
    Pod pod(PodDescription{}, 0, 0, 1);  // never opened: nothing is mounted
    IntegrityReport report;
    // The check must report the null table and return false instead of following the pointer.
    EXPECT_FALSE(pod.CheckIntegrity(&report));
    EXPECT_EQ(report.text, "\nPointer to mount table is NULL");
}

// The runs of the public object table, read while the pod is open.
std::vector<Extent> PublicTableRuns(Pod& pod) {
    // Needs an open pod, since a fragmented table is resolved through the pod's space manager.
    std::vector<Extent> runs;
    const ObjectTableEntry table = pod.TableOf(VorletClasses::Public)->Entry();
    // An unfragmented extent is itself the single run. For any other kind the extent refers to a
    // list kept by the extent list object of that kind, which yields the runs.
    if (ExtentKind(table.extent) == ExtentKinds::Unfragmented) {
        runs.push_back(table.extent);
    } else {
        // EXPECT is used because gtest's ASSERT macros return without a value and so do not
        // compile in a function that returns a vector. After a failure here the caller goes on
        // with whatever runs were collected.
        EXPECT_TRUE(pod.Space()->ListOfKind(ExtentKind(table.extent))->GetExtents(table.extent, runs));
    }
    return runs;
}

// The file offsets of the 64-byte entries within those runs that begin with the ID.
std::vector<uint64_t> EntryOffsets(const std::string& path, const std::vector<Extent>& runs, VorletID id) {
    // Block numbers are turned directly into file offsets, so this works for a pod held in one
    // file, which is the kind its callers create.
    std::ifstream f(path, std::ios::binary);
    char key[8];
    // The key is the ID as it lies in memory. The tests that patch single bytes count on the low
    // byte coming first.
    std::memcpy(key, &id, 8);
    std::vector<uint64_t> at;
    for (Extent run : runs) {
        std::string bytes(size_t{ExtentCount(run)} * kBlockSize, '\0');
        f.seekg(static_cast<std::streamoff>(ExtentFirst(run) * kBlockSize));
        f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The scan moves in steps of one entry, so an equal byte pattern in the middle of an entry
        // is not taken for an ID.
        for (size_t o = 0; o + 8 <= bytes.size(); o += 64) {
            // The result is an offset into the file and not into the run: a hit at o = 128 in a
            // run starting at block 10 gives 10 * kBlockSize + 128.
            if (std::memcmp(bytes.data() + o, key, 8) == 0) at.push_back(ExtentFirst(run) * kBlockSize + o);
        }
    }
    return at;
}

void WriteAt(const std::string& path, uint64_t offset, const void* bytes, size_t n) {
    // Opening for both input and output keeps the existing content; output alone would truncate
    // the pod file.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(n));
}

// Damage done on disk to one entry of the public table.
enum class EntryDamage { FlipHighIdByte, ZeroId };

std::string DamageName(const ::testing::TestParamInfo<EntryDamage>& info) {
    switch (info.param) {
    case EntryDamage::FlipHighIdByte: return "FlipHighIdByte";
    case EntryDamage::ZeroId: return "ZeroId";
    }
    return "Unknown";
}

class PodIntegrityLostEntry : public ::testing::TestWithParam<EntryDamage> {};

TEST_P(PodIntegrityLostEntry, BlocksNoObjectHoldsAreCounted) {
    TempFolder dir;
    PodDescription d = DescribePod(PodStorageKinds::File, dir);
    std::mt19937 rng(2);
    VorletID lost = 0;
    std::vector<Extent> runs;  // of the public table
    {
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        // These neighbours have 2 blocks each, so the 7 in the expected message can only come from
        // the object lost below.
        for (int i = 0; i < 5; ++i) ASSERT_NE(AddFile(*pod, 2, rng), 0u);
        lost = AddFile(*pod, 7, rng);
        ASSERT_NE(lost, 0u);
        pod->Flush(false);
        // The pod must be sound before the damage, or the failures below would prove nothing.
        CheckResult sound = Check(*pod);
        ASSERT_TRUE(sound.ok) << sound.text;
        // The runs are kept outside this scope because the pod closes at its end, and the file may
        // be patched only after that.
        runs = PublicTableRuns(*pod);
    }
    {
        const std::vector<uint64_t> at = EntryOffsets(d.path, runs, lost);
        // Exactly one match ensures that the patch hits the table entry and not a stray copy of
        // the ID.
        ASSERT_EQ(at.size(), 1u);
        const uint64_t offset = at[0];
        switch (GetParam()) {
        case EntryDamage::FlipHighIdByte: {
            // XOR with 0xFF inverts all the bits of the top byte, so the new value always differs:
            // 0x40 becomes 0xBF.
            const uint8_t flipped = static_cast<uint8_t>((lost >> 56) ^ 0xFF);
            // Byte 7 of the entry is the ID's highest byte in the stored order.
            WriteAt(d.path, offset + 7, &flipped, 1);
            break;
        }
        case EntryDamage::ZeroId: WriteAt(d.path, offset, "\0\0\0\0\0\0\0\0", 8); break;
        }
    }
    auto pod = OpenPod(d);
    ASSERT_TRUE(pod);
    // Either kind of damage makes the object unreachable under its old ID; the two differ in which
    // part of the check notices it.
    EXPECT_FALSE(pod->HasVorlet(lost));
    CheckResult r = Check(*pod);
    EXPECT_FALSE(r.ok);
    if (GetParam() == EntryDamage::ZeroId) {
        // The slot reads as free: the object dropped out, its 7 blocks stay allocated.
        EXPECT_NE(r.text.find("\n7 blocks are in use but held by no object: "), std::string::npos) << r.text;
        EXPECT_NE(r.text.find("\nBlock Allocator has errors."), std::string::npos) << r.text;
    } else {
        // Filed under another class: the table's own check finds it, and its blocks stay held.
        EXPECT_NE(r.text.find("\nPublic Vorlet table has errors."), std::string::npos) << r.text;
        EXPECT_EQ(r.text.find("Block Allocator has errors."), std::string::npos) << r.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, PodIntegrityLostEntry,
                         ::testing::Values(EntryDamage::FlipHighIdByte, EntryDamage::ZeroId),
                         DamageName);

// A flipped low ID byte leaves an entry that reads as sound: the object is lost under its
// ID and lives on under one never made. Its name still links the old ID.
TEST(PodIntegrityTest, FlippedIdIsNamedThroughTheNameTag) {
    TempFolder dir;
    PodDescription d = DescribePod(PodStorageKinds::File, dir);
    std::mt19937 rng(5);
    VorletID lost = 0;
    std::vector<Extent> runs;
    {
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        for (int i = 0; i < 5; ++i) ASSERT_NE(AddFile(*pod, 1, rng), 0u);
        lost = AddFile(*pod, 2, rng);
        ASSERT_NE(lost, 0u);
        // The name is stored as a tag link keyed by this ID, and that link is the trace the check
        // later has to find.
        pod->SetVorletName(lost, "Quarterly figures", false);
        pod->Flush(false);
        ASSERT_EQ(pod->GetVorletName(lost), "Quarterly figures");
        CheckResult sound = Check(*pod);
        ASSERT_TRUE(sound.ok) << sound.text;
        runs = PublicTableRuns(*pod);
    }
    const std::vector<uint64_t> at = EntryOffsets(d.path, runs, lost);
    ASSERT_EQ(at.size(), 1u);
    // Flipping the lowest bit changes the ID by one: a low byte of 0x2A becomes 0x2B. The low byte
    // is stored first, so the patch goes to the very start of the entry.
    const uint8_t flipped = static_cast<uint8_t>(lost ^ 0x01);
    WriteAt(d.path, at[0], &flipped, 1);

    auto pod = OpenPod(d);
    ASSERT_TRUE(pod);
    ASSERT_FALSE(pod->HasVorlet(lost));
    CheckResult r = Check(*pod);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.text.find("\nTag .vorlet.Name links 1 key that names no object: " + VorletIdToText(lost) + "."),
              std::string::npos)
        << r.text;
    const std::string summary = "\nTags Manager has errors.";
    EXPECT_NE(r.text.find(summary), std::string::npos) << r.text;
    // The table itself must raise no complaint, so the loss shows up only through the tag links.
    EXPECT_EQ(r.text.find("Vorlet table has errors."), std::string::npos) << r.text;
}

// A stored run that reaches beyond the pod: the object's own check says which run.
TEST(PodIntegrityTest, DamagedRunIsNamedByTheObjectsOwnCheck) {
    TempFolder dir;
    PodDescription d = DescribePod(PodStorageKinds::File, dir);
    std::mt19937 rng(6);
    VorletID damaged = 0;
    std::vector<Extent> runs;
    uint64_t capacity = 0;
    {
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        damaged = AddFile(*pod, 3, rng);
        ASSERT_NE(damaged, 0u);
        pod->Flush(false);
        // The capacity is read while the pod is open, because the damaged run is built around the
        // pod's last block.
        capacity = pod->GetSizeInBlocks();
        runs = PublicTableRuns(*pod);
    }
    const std::vector<uint64_t> at = EntryOffsets(d.path, runs, damaged);
    ASSERT_EQ(at.size(), 1u);
    // The run starts on the last valid block and takes 3. With a capacity of 1000 it covers 999 to
    // 1001, so two of its blocks lie outside the pod.
    const Extent beyond = MakeExtent(capacity - 1, 3);
    // The extent fills the last 8 bytes of the 64-byte entry, at offset 56. The ID stays
    // untouched, so the object can still be found.
    WriteAt(d.path, at[0] + 56, &beyond, 8);

    auto pod = OpenPod(d);
    ASSERT_TRUE(pod);
    ObjectTableEntry entry;
    ASSERT_TRUE(pod->TableOf(VorletClasses::Public)->Table()->FindEntry(damaged, &entry));
    std::unique_ptr<Vorlet::Vorlet> handle = pod->OpenVorlet(entry);
    ASSERT_TRUE(handle);
    // Opening a damaged object must still give a handle, one that knows of its damage, since the
    // object's own check runs through it.
    ASSERT_TRUE(handle->IsDamaged());
    IntegrityReport own;
    EXPECT_FALSE(handle->CheckIntegrity(&own));
    // Both ends of the run are inclusive: first block capacity - 1, last block capacity + 1.
    const std::string run = std::to_string(capacity - 1) + "-" + std::to_string(capacity + 1);
    EXPECT_EQ(own.text, "\nVorlet " + VorletIdToText(damaged) + " is damaged: its run " + run +
                            " lies beyond the pod's " + std::to_string(capacity) + " blocks.");
    CheckResult deep = Check(*pod, false, true);
    EXPECT_FALSE(deep.ok);
    // The object's own wording has to reach the report of the whole pod.
    EXPECT_NE(deep.text.find("its run " + run + " lies beyond"), std::string::npos) << deep.text;
}

// A pod made with options mounts fewer system objects; its check expects those.
class PodIntegrityOptions : public ::testing::TestWithParam<int> {};

TEST_P(PodIntegrityOptions, PodMadeWithOptionsPasses) {
    TempFolder dir;
    PodDescription d = DescribePod(PodStorageKinds::File, dir);
    std::mt19937 rng(7);
    // The first round creates the pod and the second reopens it with the same options, so both
    // ways of mounting are checked.
    for (int round = 0; round < 2; ++round) {
        // The pod is constructed directly, so that the options can be handed to its constructor.
        Pod pod(d, GetParam(), 0, 1);
        ASSERT_TRUE(pod.Open()) << pod.OpenError();
        ASSERT_EQ(AddTaggedFiles(pod, 6, rng).size(), 6u);
        pod.Flush(false);
        CheckResult r = Check(pod);
        EXPECT_TRUE(r.ok) << "round " << round << ": " << r.text;
    }
    // Opened without the options, the pod mounts the rest and still passes.
    auto pod = OpenPod(d);
    ASSERT_TRUE(pod);
    CheckResult r = Check(*pod);
    EXPECT_TRUE(r.ok) << r.text;
}

INSTANTIATE_TEST_SUITE_P(Options, PodIntegrityOptions,
                         ::testing::Values(PodOptions::NoExtentLists, PodOptions::NoReservedBitmap,
                                           PodOptions::NoDisposableBitmap,
                                           PodOptions::NoExtentLists | PodOptions::NoReservedBitmap |
                                               PodOptions::NoDisposableBitmap),
                         [](const ::testing::TestParamInfo<int>& info) { return "Options" + std::to_string(info.param); });

TEST(PodIntegrityTest, MountTableLackingAnObjectTheOptionsMountIsNamed) {
    TempFolder dir;
    // One system object is left out by option and another is removed by hand, so the check has to
    // tell the two apart.
    Pod pod(DescribePod(PodStorageKinds::File, dir), PodOptions::NoDisposableBitmap, 0, 1);
    ASSERT_TRUE(pod.Open());
    ObjectTableEntry reserved;
    ASSERT_TRUE(pod.MountTable()->FindEntry(MountTable::kReservedBitmapId, &reserved));
    ASSERT_TRUE(pod.MountTable()->RemoveEntry(MountTable::kReservedBitmapId));
    CheckResult r = Check(pod);
    EXPECT_FALSE(r.ok);
    // The exact text names just the reserved bitmap. The disposable one, absent because of the
    // option, must not be listed.
    EXPECT_EQ(r.text, "\nMount table lacks system Vorlet " + VorletIdToText(MountTable::kReservedBitmapId) +
                          "\nMount table is corrupt");
    Vorlet::TableEntryHolder holder;
    holder.entry = reserved;
    ASSERT_TRUE(pod.MountTable()->InsertEntry(&holder));
    EXPECT_TRUE(Check(pod).ok);
}

// An object taken out through its handle takes its tag links along: no name stays behind
// under an ID that no object has.
TEST(PodIntegrityTest, RemovedObjectLeavesNoTagLinks) {
    TempFolder dir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
    ASSERT_TRUE(pod);
    std::mt19937 rng(8);
    std::vector<VorletID> ids = AddTaggedFiles(*pod, 3, rng);
    ASSERT_EQ(ids.size(), 3u);
    pod->SetVorletName(ids[1], "Gone soon", false);
    pod->Flush(false);
    // The handle is passed on to the removal, so the test keeps no reference to the object
    // afterwards.
    ASSERT_TRUE(pod->RemoveVorlet(pod->GetVorlet(ids[1], 0, 0)));
    EXPECT_EQ(pod->GetTag(0x60001)->CountValuesOfKey(ids[1]), 0u);
    EXPECT_EQ(pod->GetTag(kWordTag)->CountValuesOfKey(ids[1]), 0u);
    // The neighbour keeps its link, which shows that the removal took the links of one key and not
    // those of the whole tag.
    EXPECT_EQ(pod->GetTag(kWordTag)->CountValuesOfKey(ids[2]), 1u);
    CheckResult r = Check(*pod);
    EXPECT_TRUE(r.ok) << r.text;
}

// The check while another thread grows objects through handles it writes back only when
// it closes them, and makes and removes objects between the walk and the bitmaps: no
// block is reported lost. A block that really is lost still is.
TEST(PodIntegrityTest, CheckBesideAGrowingWriterFindsOnlyRealLosses) {
    TempFolder dir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
    ASSERT_TRUE(pod);
    // These two values pass between the threads without a lock and are therefore atomic. The pod
    // itself is used by both threads at once, which is the point of the test.
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> grown{0};
    std::thread writer([&] {
        const std::vector<char> block(kBlockSize, 'w');
        std::mt19937 rng(9);
        // Answers null if the object cannot be added or opened, and the loop below then ends.
        auto newFile = [&]() -> std::unique_ptr<Vorlet::FileVorlet> {
            Vorlet::VorletSpec spec;
            spec.vorletClass = VorletClasses::Public;
            spec.type = VorletTypes::File;
            spec.subtype = FileSubtypes::Document;
            auto v = std::make_unique<Vorlet::FileVorlet>(spec);
            v->AdoptTags(pod->Tags()->NewTagList(0));
            if (!pod->AddVorlet(v.get(), true, false, true) || !v->Open(Vorlet::Vorlet::kWrite, 0)) return nullptr;
            return v;
        };
        // Open the whole time: its growth reaches its entry only when it closes.
        std::unique_ptr<Vorlet::FileVorlet> slow = newFile();
        uint32_t slowBlocks = 0;
        while (!stop && slow) {
            // The slow object gains one block per pass, up to 4000. The position moves on only
            // after a successful write, so a failed one is tried again at the same place.
            if (slowBlocks < 4000 && slow->WriteBlocks(slowBlocks, 1, block.data()) == 1) ++slowBlocks;
            std::unique_ptr<Vorlet::FileVorlet> v = newFile();
            if (!v) break;
            // Between 1 and 48 blocks.
            const uint32_t blocks = 1 + rng() % 48;
            // The flag is tested here too, so the final join does not wait for a large object to
            // be finished.
            for (uint32_t b = 0; b < blocks && !stop; ++b) {
                // A failed write ends the thread; the handles still open are released by their
                // unique_ptrs.
                if (v->WriteBlocks(b, 1, block.data()) != 1) return;
                ++grown;
            }
            v->Close();
            // Most go again, so the pod does not fill up.
            if (rng() % 8 != 0) pod->RemoveVorlet(std::move(v));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    int reported = 0;
    // Many rounds give the race a chance to show, and three failing reports are enough to end the
    // loop.
    for (int round = 0; round < 100 && reported < 3; ++round) {
        IntegrityReport report;
        if (!pod->CheckIntegrity(&report)) {
            ++reported;
            // ADD_FAILURE records the problem and carries on. Leaving the test here would destroy
            // a thread that is still joinable, which terminates the program.
            ADD_FAILURE() << "round " << round << ":" << report.text;
        }
    }
    // Must come before the join, because the writer loops until it sees the flag.
    stop = true;
    writer.join();
    // If the writer had grown nothing, the clean rounds above would say nothing about concurrent
    // growth.
    EXPECT_GT(grown.load(), 0u);

    std::vector<Extent> taken;
    // These blocks are allocated and never given to an object, which makes a real loss of known
    // size.
    ASSERT_TRUE(pod->Space()->Allocate(5, taken, 0, 0));
    // The expected message names one range, so the blocks must come as a single run: starting at
    // 200 it reads 200-204.
    ASSERT_EQ(taken.size(), 1u);
    const uint64_t first = ExtentFirst(taken[0]);
    CheckResult r = Check(*pod);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.text.find("\n5 blocks are in use but held by no object: " + std::to_string(first) + "-" +
                          std::to_string(first + 4) + "."),
              std::string::npos)
        << r.text;
    EXPECT_NE(r.text.find("\nBlock Allocator has errors."), std::string::npos) << r.text;
}

TEST(PodIntegrityTest, RaisedTagCountFailsThenRepairPasses) {
    TempFolder dir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
    ASSERT_TRUE(pod);
    std::mt19937 rng(3);
    ASSERT_EQ(AddTaggedFiles(*pod, 12, rng).size(), 12u);
    pod->Flush(false);
    ASSERT_TRUE(Check(*pod).ok);

    TagColumn* column = pod->GetTag(kWordTag);
    ASSERT_TRUE(column);
    Value word = Value::FromText("word1", DataType::STRING);
    uint64_t locator = 0;
    ASSERT_TRUE(column->Values()->Values()->FindFirstValue(&word, &locator));
    // The adjustment returns the new count: three files carry word1, and one reference without a
    // file makes 4.
    ASSERT_EQ(column->Values()->Values()->AdjustReferencesAt(&locator, 1), 4u);

    CheckResult broken = Check(*pod);
    EXPECT_FALSE(broken.ok);
    const std::string summary = "\nTags Manager has errors.";
    ASSERT_GE(broken.text.size(), summary.size());
    // The summary has to be the last line, so nothing after the tags may complain.
    EXPECT_EQ(broken.text.substr(broken.text.size() - summary.size()), summary) << broken.text;
    {
        IntegrityReport tagOnly;
        // Limited to one tag, the check fails for the altered column and passes for another, so
        // the error is pinned to its tag.
        EXPECT_FALSE(pod->CheckTagIntegrity(&tagOnly, kWordTag));
        IntegrityReport otherTag;
        EXPECT_TRUE(pod->CheckTagIntegrity(&otherTag, 0x60001)) << otherTag.text;
    }

    IntegrityReport repair;
    repair.repair = 1;
    // The verdict of the repairing run is not tested; what counts is the number of fixes and the
    // separate check afterwards.
    pod->CheckIntegrity(&repair);
    EXPECT_GT(repair.fixes, 0u);
    CheckResult again = Check(*pod);
    EXPECT_TRUE(again.ok) << again.text;
    // Passing is not enough: the count must be back at the true 3, which shows that the repair
    // corrected the number and kept the value.
    EXPECT_EQ(column->Values()->Values()->GetReferenceCount(&word), 3u);
}

TEST(PodIntegrityTest, StatisticsAddUp) {
    TempFolder dir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::File, dir));
    ASSERT_TRUE(pod);
    std::mt19937 rng(4);
    VorletCounts before;
    // A new pod may already hold public objects, so only the growth by 30 is compared.
    pod->GetVorletCounts(before);
    for (int i = 0; i < 30; ++i) ASSERT_NE(AddFile(*pod, 1 + i % 4, rng), 0u);
    pod->Flush(false);

    VorletCounts counts;
    pod->GetVorletCounts(counts);
    EXPECT_EQ(counts.publicCount, before.publicCount + 30);
    EXPECT_EQ(counts.total, counts.publicCount + counts.privateCount + counts.semiPrivateCount + counts.systemCount);
    EXPECT_EQ(counts.total, pod->GetVorletCount(5));

    SpaceStatistics space;
    pod->GetSpaceStatistics(space);
    EXPECT_EQ(space.capacity, pod->GetSizeInBlocks());
    // The three parts must cover the capacity exactly. Disposable blocks are not a part of this
    // sum.
    EXPECT_EQ(space.used + space.free + space.reserved, space.capacity);
    EXPECT_EQ(space.used, pod->GetUsedBlocks());

    TableStatistics tables;
    // A field that the call left alone would keep the 0xAB pattern and spoil the comparisons
    // below.
    std::memset(&tables, 0xAB, sizeof tables);  // the call zeroes first
    EXPECT_TRUE(pod->GetStatistics(tables));
    EXPECT_EQ(tables.entries, counts.total);
    EXPECT_EQ(tables.publicEntries, counts.publicCount);
    EXPECT_EQ(tables.systemEntries, counts.systemCount);
    // A lower bound, since file objects other than the 30 stored here may be counted too.
    EXPECT_GE(tables.fileObjects, 30u);

    ExtentListStatistics lists;
    pod->GetExtentListStatistics(lists);
    EXPECT_GT(lists.smallBlocks, 0u);
    EXPECT_GT(lists.mediumBlocks, 0u);
    EXPECT_GT(lists.largeBlocks, 0u);
}

TEST(PodIntegrityTest, PodWithoutSpaceObjectsFillsOnlyCapacity) {
    TempFolder dir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::Folder, dir, 100000));
    ASSERT_TRUE(pod);
    SpaceStatistics space;
    // A value set beforehand shows that the call clears the record and does not merely leave it
    // untouched.
    space.free = 99;
    pod->GetSpaceStatistics(space);
    EXPECT_EQ(space.capacity, pod->GetSizeInBlocks());
    EXPECT_EQ(space.used + space.free + space.reserved + space.disposable, 0u);
    ExtentListStatistics lists;
    pod->GetExtentListStatistics(lists);
    // Without extent lists the call must still return normally and leave these fields at 0.
    EXPECT_EQ(lists.runs + lists.smallBlocks + lists.mediumBlocks + lists.largeBlocks, 0u);
}

}  // namespace
}  // namespace PodIntegrityTestFile
