// The pod's life: format, mount, flush and reopen on every storage kind, refusals of
// media that do not hold a sound pod, and the medium lock.

#include "engine/objects/Pod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <map>

#include "engine/objects/BitmapVorlet.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/SpaceManager.h"
#include "engine/platform/Env.h"
#include "engine/storage/BlockFile.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/MountTable.h"
#include "engine/storage/PodHeader.h"
#include "support/FaultEnv.h"

namespace PodTestFile {
namespace {

using namespace Vorlet;

namespace {

// Everything but the class is fixed, which lets the reopening test expect type Link for each
// object whatever its class.
VorletSpec LinkSpec(VorletClass c) {
    VorletSpec spec;
    spec.vorletClass = c;
    spec.type = VorletTypes::Link;
    spec.subtype = 1;
    return spec;
}

// Adds n link objects spread over the classes; answers their entries by ID.
std::map<VorletID, ObjectTableEntry> AddLinks(Pod& pod, int n) {
    std::map<VorletID, ObjectTableEntry> added;
    for (int i = 0; i < n; ++i) {
        // The remainder walks through class values 0, 1 and 2, so 30 objects give ten of each and
        // 10 objects give four, three and three.
        std::unique_ptr<Vorlet::Vorlet> v = pod.CreateVorlet(LinkSpec(static_cast<VorletClass>(i % 3)));
        // One failed creation drops the whole result, so a caller that checks the size sees 0 and
        // not a partial set.
        if (!v) return {};
        // Keeps a copy of the entry as it was at creation, to compare after a reopen. A repeated
        // ID would overwrite its predecessor and leave the map smaller than n.
        added[v->Id()] = v->Entry();
    }
    return added;
}

// The parameter is the storage kind, so the whole life cycle below runs once for each kind listed
// in the instantiation.
class PodKindTest : public ::testing::TestWithParam<PodStorageKind> {};

TEST_P(PodKindTest, FormatsMountsAndKeepsWhatWasFlushed) {
    const PodStorageKind kind = GetParam();
    const bool persistent = kind != PodStorageKinds::Memory;
    const bool folder = kind == PodStorageKinds::Folder;
    TempFolder dir;
    // Only the folder pod is given a size. The others pass 0 and are expected to come out at
    // kBlocksPerGigabyte.
    PodDescription d = DescribePod(kind, dir, folder ? 100000 : 0);
    std::map<VorletID, ObjectTableEntry> added;
    uint64_t events = 0;
    {
        // The enclosing block bounds the first session. The pod must be destroyed before the
        // medium is opened again, because a medium can be mounted only once at a time.
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        EXPECT_TRUE(pod->IsNew());
        EXPECT_EQ(pod->GetSizeInBlocks(), folder ? 100000u : kBlocksPerGigabyte);
        EXPECT_EQ(MountEntries(*pod), folder ? MountTable::kFolderPodEntries : MountTable::kPoolPodEntries);
        // A folder pod has no space manager, which is why the free bitmap and integrity checks at
        // the end leave that kind out.
        EXPECT_EQ(pod->Space() != nullptr, !folder);
        auto created = MarkersOf(*pod, MarkerEvents::Create);
        ASSERT_EQ(created.size(), 1u);
        EXPECT_GE(created.begin()->markerTag, 1);
        EXPECT_LE(created.begin()->markerTag, 1000);
        added = AddLinks(*pod, 30);
        ASSERT_EQ(added.size(), 30u);
        // and the marker, the public tag definitions and the name tag's links and values
        EXPECT_EQ(pod->GetVorletCount(5), 30u + 4u);
        for (auto& [id, e] : added) {
            EXPECT_TRUE(pod->HasVorlet(id));
            EXPECT_NE(e.CreatedStamp(), 0u);
        }
        // Carried out of the block so that the second session can show the counter going on from
        // its stored value instead of starting over.
        events = pod->EventCounter();
        EXPECT_GE(events, 31u);
    }
    // A memory pod ends with its first session, so there is nothing to reopen.
    if (!persistent) return;

    auto pod = OpenPod(d);
    ASSERT_TRUE(pod);
    EXPECT_FALSE(pod->IsNew());
    EXPECT_EQ(MountEntries(*pod), folder ? MountTable::kFolderPodEntries : MountTable::kPoolPodEntries);
    // The dismount of the first session and this mount.
    EXPECT_EQ(MarkersOf(*pod, MarkerEvents::MountDismount).size(), 2u);
    // Still one Create marker: the second open mounted the pod and did not format it again.
    EXPECT_EQ(MarkersOf(*pod, MarkerEvents::Create).size(), 1u);
    EXPECT_GT(pod->EventCounter(), events);
    for (auto& [id, e] : added) {
        std::unique_ptr<Vorlet::Vorlet> v(pod->GetVorlet(id, 0, 0));
        ASSERT_TRUE(v);
        ObjectTableEntry now = v->Entry();
        EXPECT_EQ(now.type, VorletTypes::Link);
        // The creation stamp and block count must match the copy taken before the pod was closed,
        // which shows that the entry came back from the medium and was not made anew.
        EXPECT_EQ(now.CreatedStamp(), e.CreatedStamp());
        EXPECT_EQ(now.blockCount, e.blockCount);
        EXPECT_FALSE(v->IsDamaged());
    }
    if (!folder) {
        auto* freeMap = static_cast<BitmapVorlet*>(pod->SystemObject(MountTable::kFreeBitmapId));
        ASSERT_TRUE(freeMap);
        // A clear bit in this map means the block is not free. The first ten blocks include the
        // header and the mount table, so handing one out would overwrite the pod's own structures.
        for (uint64_t b = 0; b < 10; ++b) EXPECT_FALSE(freeMap->Bits()->IsBitSet(b)) << b;
        IntegrityReport report;
        EXPECT_TRUE(pod->Space()->CheckIntegrity(&report)) << report.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PodKindTest,
                         ::testing::Values(PodStorageKinds::Memory, PodStorageKinds::File, PodStorageKinds::FileSet,
                                           PodStorageKinds::Folder),
                         [](const ::testing::TestParamInfo<PodStorageKind>& info) {
                             // The underscore is taken out because googletest advises against
                             // underscores in test names.
                             return PodStorageKindText(info.param) == "FILE_SET" ? std::string("FILESET")
                                                                                 : PodStorageKindText(info.param);
                         });

// A folder made empty beforehand is where a new FOLDER pod goes, however its path is written;
// a folder that holds anything else is never taken for a new pod.
TEST(PodTest, FolderPodInAnExistingEmptyFolder) {
    // The same folder is named with and without a trailing slash, and each spelling must work both
    // for the format and for the later mount.
    for (const char* suffix : {"", "/"}) {
        TempFolder dir;
        ASSERT_TRUE(CreateFolderPath(dir.File("made")));
        PodDescription d = DescribePod(PodStorageKinds::Folder, dir, 100000);
        d.path = dir.File("made") + suffix;
        VorletID id;
        {
            auto pod = OpenPod(d);
            ASSERT_TRUE(pod) << suffix;
            EXPECT_TRUE(pod->IsNew());
            // The ID outlives the first session. Finding it afterwards shows that the second open
            // reached the same pod and not a fresh one.
            id = AddLinks(*pod, 1).begin()->first;
        }
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod) << suffix;
        EXPECT_FALSE(pod->IsNew());
        EXPECT_TRUE(pod->HasVorlet(id));
    }
    TempFolder dir;
    ASSERT_TRUE(CreateFolderPath(dir.File("used")));
    { std::ofstream(dir.File("used/notes.txt")) << "mine"; }
    PodDescription d = DescribePod(PodStorageKinds::Folder, dir, 100000);
    d.path = dir.File("used");
    // OpenPod answers null on a refusal, and the one foreign file is enough to cause it.
    EXPECT_FALSE(OpenPod(d));
}

TEST(PodTest, StorageKindNamesAndOptions) {
    EXPECT_EQ(Pod::GetStorageKindName(2), "FILE_SET");
    // 6 and -1 lie outside the known kinds on either side, so the lookup has to check both ends of
    // its range.
    EXPECT_EQ(Pod::GetStorageKindName(6), "Unknown");
    EXPECT_EQ(Pod::GetStorageKindName(-1), "Unknown");
    TempFolder dir;
    auto pod = OpenPod(DescribePod(PodStorageKinds::Memory, dir, 100000), nullptr,
                       PodOptions::NoReservedBitmap | PodOptions::NoExtentLists);
    ASSERT_TRUE(pod);
    // The 100000 blocks asked for above do not apply to a memory pod, which still gets
    // kBlocksPerGigabyte.
    EXPECT_EQ(pod->GetSizeInBlocks(), kBlocksPerGigabyte);
    EXPECT_EQ(pod->SystemObject(MountTable::kReservedBitmapId), nullptr);
    EXPECT_EQ(pod->SystemObject(MountTable::kSmallExtentListId), nullptr);
    // The options leave out only what they name: this bitmap is still made while the reserved one
    // is not.
    EXPECT_NE(pod->SystemObject(MountTable::kDisposableBitmapId), nullptr);
    // Full-sized tables: a hundredth of the pod each, and their first entries go into those
    // blocks instead of growing the table past them.
    for (VorletClass c : {VorletClasses::Private, VorletClasses::Public}) {
        Vorlet::Vorlet* table = pod->SystemObject(MountTable::TableForClass(c)->id);
        EXPECT_EQ(table->GetSizeInBlocks(), kBlocksPerGigabyte / 100) << int(c);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(pod->CreateVorlet(SpecOf(c, VorletTypes::Link, 1, 2)));
        // The size must be unchanged after three creations. A table that added blocks for its
        // first entries would be larger here.
        EXPECT_EQ(table->GetSizeInBlocks(), kBlocksPerGigabyte / 100) << int(c);
    }
}

// Media that exist but do not hold a sound pod are refused and left as they are.
TEST(PodTest, ExistingMediumIsNeverFormatted) {
    TempFolder dir;
    PodDescription d = DescribePod(PodStorageKinds::File, dir);
    {
        auto file = Platform::Env::Default()->OpenFile(d.path, Platform::OpenMode::CreateNew, nullptr);
        ASSERT_TRUE(file);
        // Sixteen whole blocks of one byte value, so the file is neither empty nor short of a
        // header's length and the refusal must come from its contents.
        std::vector<uint8_t> junk(16 * kBlockSize, 0x5A);
        ASSERT_TRUE(file->WriteAt(0, junk.data(), junk.size()));
    }
    // Built directly and not through OpenPod, because the reason for the failure has to be read
    // from the pod after Open has failed.
    Pod pod(d, 0, 0, 1);
    EXPECT_FALSE(pod.Open());
    EXPECT_NE(pod.OpenError().find("No pod header"), std::string::npos) << pod.OpenError();
    auto file = Platform::Env::Default()->OpenFile(d.path, Platform::OpenMode::OpenExisting, nullptr);
    // Starts at a value other than the junk byte, so only a real read of an untouched file can
    // satisfy the check.
    uint8_t first = 0;
    size_t got = 0;
    ASSERT_TRUE(file->ReadAt(0, &first, 1, &got));
    EXPECT_EQ(first, 0x5A);
}

// The medium against the capacity its header gives: bytes cut off are refused, bytes
// appended after the pod are left alone.
struct LengthCase {
    const char* name;
    int64_t change;  // bytes added to the file's length; kHalf cuts it to half
    // Whether Open must succeed, which also decides which half of the test's checks applies.
    bool opens;
};
// A marker and not an amount. The test must pick it out before adding change to the length, since
// adding it would give a meaningless size.
constexpr int64_t kHalf = INT64_MIN;

class PodLengthTest : public ::testing::TestWithParam<LengthCase> {};

// Formats a pod, changes the file's length behind its back, then opens it through a FaultEnv that
// counts writes. A refused pod must leave the file alone, and an accepted one must keep working
// inside its old capacity.
TEST_P(PodLengthTest, HeaderCapacityAgainstTheFile) {
    const LengthCase& c = GetParam();
    TempFolder dir;
    PodDescription d = DescribePod(PodStorageKinds::File, dir);
    std::map<VorletID, ObjectTableEntry> ids;
    uint64_t capacity = 0;
    {
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        ids = AddLinks(*pod, 10);
        capacity = pod->GetSizeInBlocks();
    }
    const uint64_t podBytes = capacity * kBlockSize;
    // A negative change is converted to unsigned and wraps, which still gives the right sum:
    // podBytes + (-4096) comes out as podBytes - 4096.
    const uint64_t length = c.change == kHalf ? podBytes / 2 : podBytes + c.change;
    {
        auto file = Platform::Env::Default()->OpenFile(d.path, Platform::OpenMode::OpenExisting, nullptr);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->Truncate(length));
        if (c.change > 0) {
            // Fills the added tail with a known byte, so that any later write into it can be
            // noticed.
            std::vector<uint8_t> garbage(static_cast<size_t>(c.change), 0xC3);
            ASSERT_TRUE(file->WriteAt(podBytes, garbage.data(), garbage.size()));
        }
    }
    // Declared outside the block so that the write count can be read after the pod is destroyed
    // and includes anything written while closing.
    FaultEnv env;
    {
        Pod pod(d, 0, 0, 1, nullptr, &env);
        ASSERT_EQ(pod.Open(), c.opens) << pod.OpenError();
        if (!c.opens) {
            EXPECT_EQ(pod.OpenFailure().Kind(), Platform::ErrorKind::Corruption);
            // The message must give both the length found and the length the header calls for, so
            // that a user can see how much is missing.
            for (uint64_t size : {length, podBytes}) {
                EXPECT_NE(pod.OpenError().find(std::to_string(size) + " bytes"), std::string::npos) << pod.OpenError();
            }
        } else {
            EXPECT_EQ(pod.GetSizeInBlocks(), capacity);
            IntegrityReport report;
            EXPECT_TRUE(pod.Space()->CheckIntegrity(&report)) << report.text;
            for (const auto& [id, entry] : ids) EXPECT_TRUE(pod.HasVorlet(id)) << VorletIdToText(id);
            // New objects and a flush make the pod allocate and write while the tail is there,
            // which gives the tail check below something to catch.
            AddLinks(pod, 10);
            pod.Flush(false);
            EXPECT_TRUE(pod.LastFailure().IsOk()) << pod.LastFailure().Message();
        }
    }
    if (!c.opens) {
        EXPECT_EQ(env.writes.load(), 0);  // a refused pod writes nothing
    }
    uint64_t after = 0;
    auto file = Platform::Env::Default()->OpenFile(d.path, Platform::OpenMode::OpenExisting, nullptr);
    ASSERT_TRUE(file && file->Size(&after));
    // Holds for every case: neither a refusal nor a mount with writes may cut or extend the file.
    EXPECT_EQ(after, length);
    if (c.change > 0) {
        // The tail was never handed out: it still holds what was appended.
        std::vector<uint8_t> tail(static_cast<size_t>(c.change));
        size_t got = 0;
        ASSERT_TRUE(file->ReadAt(podBytes, tail.data(), tail.size(), &got));
        ASSERT_EQ(got, tail.size());
        EXPECT_EQ(std::count(tail.begin(), tail.end(), 0xC3), c.change);
        // Opens once more after the session that wrote beside the tail, to show that it left a pod
        // that still mounts with its space accounts in order.
        Pod again(d, 0, 0, 1);
        ASSERT_TRUE(again.Open()) << again.OpenError();
        IntegrityReport report;
        EXPECT_TRUE(again.Space()->CheckIntegrity(&report)) << report.text;
    }
}

// The changes cover whole blocks, as in 8192 for two, and a part of one: 100 bytes leave a length
// that is not a multiple of the block size.
INSTANTIATE_TEST_SUITE_P(Cases, PodLengthTest,
                         ::testing::Values(LengthCase{"CutToHalf", kHalf, false},
                                           LengthCase{"OneBlockShort", -4096, false},
                                           LengthCase{"TwoBlocksAppended", 8192, true},
                                           LengthCase{"PartBlockAppended", 100, true}),
                         [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

// A header whose capacity disagrees with the medium, beyond what a longer medium explains:
// refused, and the reason names both counts.
struct HeaderCountCase {
    const char* name;
    // The medium's count is known only once the test has formatted a pod, so 0 stands for a value
    // worked out at run time.
    uint64_t headerBlocks;  // 0: the medium's own count plus 1000
};

class PodHeaderCountTest : public ::testing::TestWithParam<HeaderCountCase> {};

// Overwrites just the block count in the header of a good pod, then expects a refusal that quotes
// the stored count and the real one, each in bytes and in blocks.
TEST_P(PodHeaderCountTest, RefusalNamesHeaderAndMedium) {
    TempFolder dir;
    PodDescription d = DescribePod(PodStorageKinds::File, dir);
    uint64_t capacity = 0;
    {
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        AddLinks(*pod, 3);
        capacity = pod->GetSizeInBlocks();
    }
    const uint64_t stored = GetParam().headerBlocks != 0 ? GetParam().headerBlocks : capacity + 1000;
    {
        auto file = Platform::Env::Default()->OpenFile(d.path, Platform::OpenMode::OpenExisting, nullptr);
        ASSERT_TRUE(file);
        uint8_t bytes[8];
        // Lowest byte first: 50 is stored as 0x32 followed by seven zero bytes.
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(stored >> (8 * i));
        ASSERT_TRUE(file->WriteAt(PodHeader::kBlockCountOffset, bytes, sizeof bytes));
    }
    FaultEnv env;
    Pod pod(d, 0, 0, 1, nullptr, &env);
    EXPECT_FALSE(pod.Open());
    EXPECT_EQ(pod.OpenFailure().Kind(), Platform::ErrorKind::Corruption);
    const std::string why = pod.OpenError();
    EXPECT_NE(why.find(d.path), std::string::npos) << why;
    // With 4096-byte blocks a stored count of 50 must read "the header 204800 bytes (50 blocks)".
    // The largest case, 2^40 blocks, gives 2^52 bytes, so the product still fits in 64 bits.
    EXPECT_NE(why.find("the header " + std::to_string(stored * kBlockSize) + " bytes (" + std::to_string(stored) +
                       " blocks)"),
              std::string::npos)
        << why;
    EXPECT_NE(why.find(std::to_string(capacity * kBlockSize) + " bytes (" + std::to_string(capacity) + " blocks)"),
              std::string::npos)
        << why;
    EXPECT_EQ(env.writes.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PodHeaderCountTest,
                         ::testing::Values(HeaderCountCase{"MoreThanTheMedium", 0},
                                           HeaderCountCase{"BelowAnyPod", 50},
                                           HeaderCountCase{"BeyondAnyPod", uint64_t{1} << 40}),
                         [](const ::testing::TestParamInfo<HeaderCountCase>& info) { return info.param.name; });

// An empty file is no pod: refused with its reason, nothing written, nothing printed.
TEST(PodTest, EmptyFileIsRefusedQuietly) {
    TempFolder dir;
    PodDescription d = DescribePod(PodStorageKinds::File, dir);
    // The handle is a temporary and is gone at the end of the statement, which leaves a closed
    // file of length 0.
    ASSERT_TRUE(Platform::Env::Default()->OpenFile(d.path, Platform::OpenMode::CreateNew, nullptr));
    FaultEnv env;
    // Capturing starts before the pod is built and ends after it is destroyed, so output from
    // closing counts too. The checks wait until then because googletest's own failure messages
    // would otherwise be captured as well.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Starts as true so that only an actual refusal by Open can turn it.
    bool opened = true;
    std::string why;
    {
        Pod pod(d, 0, 0, 1, nullptr, &env);
        opened = pod.Open();
        why = pod.OpenError();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened);
    EXPECT_NE(why.find(d.path), std::string::npos) << why;
    EXPECT_NE(why.find("0 bytes"), std::string::npos) << why;
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(env.writes.load(), 0);
    uint64_t size = 1;
    auto file = Platform::Env::Default()->OpenFile(d.path, Platform::OpenMode::OpenExisting, nullptr);
    ASSERT_TRUE(file && file->Size(&size));
    EXPECT_EQ(size, 0u);
}

struct DamageCase {
    const char* name;
    bool failRead;         // else flip a byte
    // The place of the bitmap differs from pod to pod, so -1 asks the test to look it up. The
    // field is not used when failRead is set.
    long offset;           // flipped byte, file offset; -1 = the free bitmap's header
    const char* reason;
};

class PodDamageTest : public ::testing::TestWithParam<DamageCase> {};

// Makes a good pod, then reopens it with one fault set in the environment. Each case must fail
// with its own reason, which shows that the damage was noticed at the intended step and not by
// some other check.
TEST_P(PodDamageTest, DamagedPodIsRefusedWithItsReason) {
    const DamageCase& c = GetParam();
    TempFolder dir;
    PodDescription d = DescribePod(PodStorageKinds::File, dir);
    long freeMapHeader = 0;
    {
        auto pod = OpenPod(d);
        ASSERT_TRUE(pod);
        AddLinks(*pod, 5);
        // First block times block size gives the byte offset in the file. It has to be read while
        // the pod is open, since the object is reached through it.
        freeMapHeader = static_cast<long>(pod->SystemObject(MountTable::kFreeBitmapId)->GetFirstBlock() * kBlockSize);
    }
    FaultEnv env;
    // Either a read fails or a byte is flipped, never both, so the reason reported can be traced
    // to a single fault.
    if (c.failRead) env.failReadAt = 1;
    else env.flipByteAtOffset = c.offset >= 0 ? c.offset : freeMapHeader;
    Pod pod(d, 0, 0, 1, nullptr, &env);
    EXPECT_FALSE(pod.Open());
    EXPECT_NE(pod.OpenError().find(c.reason), std::string::npos) << pod.OpenError();
    EXPECT_EQ(env.writes.load(), 0);  // a refused pod writes nothing
}

// Block 1 starts at byte 4096 and holds the mount table. 4096 + 9 * 64 = 4672 is the start of its
// tenth 64-byte entry, so the flip hits the system table's entry and leaves the nine before it as
// they were.
INSTANTIATE_TEST_SUITE_P(Cases, PodDamageTest,
                         ::testing::Values(DamageCase{"HeaderReadFails", true, 0, "Cannot read the pod header"},
                                           DamageCase{"NoMagic", false, 0, "No pod header"},
                                           DamageCase{"MountTable", false, 4096 + 12, "mount table"},
                                           DamageCase{"FreeBitmap", false, -1, "free-blocks bitmap"},
                                           // The last mount-table entry (the system table) renamed.
                                           DamageCase{"MissingTable", false, 4096 + 9 * 64, "object tables"}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

// Four pods try the same medium in turn: one holds it, one is refused by that mount, one is
// refused by a lock alone, and the last gets in once the lock is gone.
TEST(PodTest, MediumIsMountedOnce) {
    TempFolder dir;
    for (PodStorageKind kind : {PodStorageKinds::File, PodStorageKinds::FileSet, PodStorageKinds::Folder}) {
        SCOPED_TRACE(PodStorageKindText(kind));
        PodDescription d = DescribePod(kind, dir, kind == PodStorageKinds::Folder ? 1000 : 0);
        auto first = OpenPod(d);
        ASSERT_TRUE(first);
        // The first pod is still alive here, so the refusal comes from a mount within the same
        // process and has its own wording, "already open".
        Pod second(d, 0, 0, 2);
        EXPECT_FALSE(second.Open());
        EXPECT_NE(second.OpenError().find("already open"), std::string::npos) << second.OpenError();
        // Must come before LockPath below, because the mounted pod would still hold the medium and
        // the test could not take the lock itself.
        first.reset();
        // A lock held elsewhere (another process's lock looks the same).
        std::string lockPath = kind == PodStorageKinds::Folder ? d.path : PodStorage(d).HeaderLocation();
        Platform::Status status;
        auto held = Platform::Env::Default()->LockPath(lockPath, &status);
        ASSERT_TRUE(held) << status.Message();
        Pod third(d, 0, 0, 3);
        EXPECT_FALSE(third.Open());
        // Busy and not Corruption: the medium is sound and may be tried again later.
        EXPECT_EQ(third.OpenFailure().Kind(), Platform::ErrorKind::Busy);
        EXPECT_NE(third.OpenError().find("in use"), std::string::npos) << third.OpenError();
        held.reset();
        // Opening now shows that the two refused attempts left no lock or mount entry behind.
        Pod fourth(d, 0, 0, 4);
        EXPECT_TRUE(fourth.Open()) << fourth.OpenError();
    }
}

}  // namespace

}  // namespace
}  // namespace PodTestFile
