#include "engine/objects/Vorlet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/storage/BlockStream.h"
#include "engine/storage/Extent.h"
#include "engine/storage/StructuredBlock.h"
#include "engine/values/StoredBytes.h"
#include "engine/objects/TestPod.h"
#include "support/FaultEnv.h"
#include "support/CaseName.h"

namespace VorletTestFile {
namespace {

using namespace Vorlet;

namespace {

constexpr uint64_t kId = 0x0000000000001234ULL;  // Public class
constexpr uint16_t kFileType = 0x1000;
constexpr uint16_t kWorkflowType = 0x0004;

std::vector<uint8_t> Pattern(uint32_t blocks, uint8_t seed) {
    std::vector<uint8_t> b(size_t{blocks} * kBlockSize);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

ObjectTableEntry MakeEntry(uint64_t id, uint16_t type, uint16_t subtype = 0) {
    ObjectTableEntry e;
    e.id = id;
    e.type = type;
    e.subtype = subtype;
    return e;
}

// A managed class whose content blocks are structured blocks of capacity 2.
class PairVorlet : public ManagedVorlet {
public:
    using ManagedVorlet::ManagedVorlet;
    ~PairVorlet() override = default;
    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool) override {
        if (!data) return nullptr;
        auto b = std::make_unique<StructuredBlock>(index, data, hash1, hash2, 2);
        b->structured = 1;
        return b;
    }
};

class VorletTest : public ::testing::Test {
protected:
    void SetUp() override { Vorlet::Vorlet::lockWaitMs = 0; }
    void TearDown() override { Vorlet::Vorlet::lockWaitMs = 1000; }
};

TEST_F(VorletTest, CreatedManagedObjectHasFreshHeaderFromSpec) {
    VorletSpec spec;
    spec.type = kWorkflowType;
    spec.subtype = 0x20;
    spec.hash1 = 7;
    spec.hash2 = 3;
    WorkflowVorlet v(spec);
    ASSERT_NE(v.Header(), nullptr);
    EXPECT_TRUE(v.HeaderCreated());
    EXPECT_TRUE(v.IsNewObject());
    EXPECT_EQ(v.Id(), 0u);
    EXPECT_EQ(v.GetSizeInBlocks(), 1u);
    EXPECT_EQ(v.Header()->Magic(), kVorletHeaderMagic);
    EXPECT_EQ(v.Header()->U16(HeaderOffsets::Type), kWorkflowType);
    EXPECT_EQ(v.Header()->U16(HeaderOffsets::Subtype), 0x20);
    EXPECT_EQ(v.Header()->U8(HeaderOffsets::Hash1), 7);
    EXPECT_EQ(v.Header()->U8(HeaderOffsets::Hash2), 3);
    EXPECT_EQ(v.Hash1(), 7);
    EXPECT_FALSE(v.IsReadOnly());
}

TEST_F(VorletTest, SpecDefaults) {
    VorletSpec s;
    EXPECT_EQ(s.hash1, 16);
    EXPECT_EQ(s.hash2, 16);
    EXPECT_EQ(s.keySize, 8);
    EXPECT_EQ(s.segmentBlocks, 128);
    EXPECT_EQ(s.extentListKind, 1u);
    EXPECT_EQ(s.tableClass, 1);
    EXPECT_EQ(s.attributes, 0u);
    EXPECT_EQ(s.initialBlocks, 0u);
}

TEST_F(VorletTest, WriteBeyondEndGrowsAndClearsSlackThenPersists) {
    TestPod pod;
    ObjectTableEntry e = pod.File(MakeEntry(kId, kFileType));
    auto data = Pattern(6, 1);
    {
        FileVorlet v(e, &pod, pod.table.get());
        ASSERT_TRUE(v.Open(Vorlet::Vorlet::kReadWrite, 0));
        ASSERT_EQ(v.WriteBlocks(0, 2, data.data()), 2u);
        ASSERT_TRUE(v.SetSizeInBytes(5000));
        EXPECT_EQ(v.GetSizeInBlocks(), 2u);
        EXPECT_EQ(v.Entry().slack & 0xFFF, 3192);
        ASSERT_TRUE(v.WriteBlock(5, data.data() + 5 * kBlockSize));
        EXPECT_EQ(v.GetSizeInBlocks(), 6u);
        EXPECT_EQ(v.Entry().slack & 0xFFF, 0);
        ASSERT_TRUE(v.SetSizeInBytes(8192 * 3));
        EXPECT_EQ(v.Entry().slack, 0);
        EXPECT_FALSE(v.SetSizeInBytes(kMaxSizeInBytes + 1));
        EXPECT_EQ(v.GetSizeInBlocks(), 6u);
        EXPECT_TRUE(v.Close());
    }
    ObjectTableEntry stored = pod.Stored(kId);
    EXPECT_EQ(stored.blockCount, 6u);
    EXPECT_NE(stored.extent, 0u);
    EXPECT_EQ(stored.ModifiedStamp(), 101u);  // a loaded object's close takes the next event

    FileVorlet again(stored, &pod, pod.table.get());
    ASSERT_TRUE(again.Open(Vorlet::Vorlet::kRead, 0));
    std::vector<uint8_t> back(6 * kBlockSize);
    ASSERT_EQ(again.ReadBlocks(0, 6, back.data()), 6u);
    EXPECT_EQ(0, std::memcmp(back.data(), data.data(), 2 * kBlockSize));
    EXPECT_EQ(0, std::memcmp(back.data() + 5 * kBlockSize, data.data() + 5 * kBlockSize, kBlockSize));
    EXPECT_EQ(again.ReadBlocks(6, 1, back.data()), 0u);
    EXPECT_EQ(again.WriteBlocks(0, 1, back.data()), 0u);  // open for reading only
}

TEST_F(VorletTest, ContentSurvivesReopeningTheMedium) {
    TempFolder folder;
    std::string file = folder.File("pod.vb");
    ObjectTableEntry stored;
    auto data = Pattern(3, 9);
    {
        TestPod pod(nullptr, 4096, file);
        ObjectTableEntry e = pod.File(MakeEntry(kId, kWorkflowType));
        PairVorlet v(e, &pod, pod.table.get());
        ASSERT_TRUE(v.HeaderCreated());
        ASSERT_EQ(v.AddBlocks(2, 0), 2u);
        ASSERT_EQ(v.BlockList().size(), 2u);
        std::memcpy(v.BlockList()[0]->data + 100, "hello", 5);
        v.BlockList()[0]->dirty = 1;
        EXPECT_GT(v.FlushBlocks(false, true), 0u);
        stored = pod.Stored(kId);
        EXPECT_EQ(stored.blockCount, 3u);
    }
    TestPod pod(nullptr, 4096, file);
    PairVorlet v(stored, &pod, nullptr);
    ASSERT_NE(v.Header(), nullptr);
    EXPECT_FALSE(v.HeaderCreated());
    EXPECT_FALSE(v.IsReadOnly());
    EXPECT_GT(v.LoadBlocks(-1), 0u);
    ASSERT_EQ(v.BlockList().size(), 2u);
    EXPECT_EQ(0, std::memcmp(v.BlockList()[0]->data + 100, "hello", 5));
}

TEST_F(VorletTest, LockTestReadsTheStoredEntry) {
    TestPod pod;
    ObjectTableEntry e = pod.File(MakeEntry(kId, kFileType));
    FileVorlet v(e, &pod, pod.table.get());
    ASSERT_TRUE(v.Open(Vorlet::Vorlet::kRead, 0));
    // Another handle locks the object after this one was loaded.
    ObjectTableEntry locked = e;
    locked.lockOwner = 7;
    locked.Store(pod.tableData.data());
    EXPECT_FALSE(v.Open(Vorlet::Vorlet::kRead, 1));
    EXPECT_FALSE(v.IsOpenForRead());
    EXPECT_FALSE(v.Open(Vorlet::Vorlet::kWrite, 1));
    EXPECT_TRUE(v.Open(Vorlet::Vorlet::kReadWrite, 7));
    EXPECT_TRUE(v.IsOpenForWrite());
}

struct OpenCase {
    const char* what;
    uint64_t id;
    uint32_t attributes;
    int mode;
    bool result;
    bool read;
    bool write;
};

class OpenModes : public VorletTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenModes, Open) {
    const OpenCase& c = GetParam();
    TestPod pod;
    ObjectTableEntry e = MakeEntry(c.id, kFileType);
    e.attributes = c.attributes;
    pod.File(e);
    FileVorlet v(e, &pod, pod.table.get());
    EXPECT_EQ(v.Open(c.mode, 3), c.result) << c.what;
    EXPECT_EQ(v.IsOpenForRead(), c.read) << c.what;
    EXPECT_EQ(v.IsOpenForWrite(), c.write) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Vorlet, OpenModes,
    ::testing::Values(OpenCase{"plain read-write", kId, 0, 0, true, true, true},
                      OpenCase{"no-write flag, read-write", kId, VorletAttributes::Immutable, 0, true, true, false},
                      OpenCase{"no-write flag, write", kId, VorletAttributes::Immutable, 2, false, false, false},
                      OpenCase{"system class", 0xC000000000000099ULL, 0, 1, false, false, false}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return CaseName(info.param.what); });

TEST_F(VorletTest, WriteBackStampsOnlyWhenAsked) {
    TestPod pod;
    ObjectTableEntry e = pod.File(MakeEntry(kId, kFileType));
    FileVorlet v(e, &pod, pod.table.get());
    ASSERT_TRUE(v.SetFileFormat(42));
    EXPECT_TRUE(v.HeaderDirty());
    EXPECT_EQ(v.Flush(false), 1u);
    EXPECT_FALSE(v.HeaderDirty());
    EXPECT_EQ(pod.Stored(kId).FileFormat(), 42);
    EXPECT_EQ(pod.Stored(kId).ModifiedStamp(), 0u);
    EXPECT_TRUE(pod.table->dirty);
    v.SetFileFormat(43);
    v.Flush(true);
    EXPECT_EQ(pod.Stored(kId).ModifiedStamp(), 101u);
    EXPECT_NE(pod.table->Masks().Types() & kFileType, 0);
}

TEST_F(VorletTest, WriteBackThatMissesStaysDirty) {
    TestPod pod;
    ObjectTableEntry e = MakeEntry(kId, kFileType);  // never filed
    FileVorlet v(e, &pod, pod.table.get());
    v.SetFileFormat(5);
    EXPECT_EQ(v.Flush(false), 0u);
    EXPECT_TRUE(v.HeaderDirty());
    EXPECT_TRUE(v.WriteBackMissed());
    pod.File(e);  // filed later: the next flush writes it
    EXPECT_EQ(v.Flush(false), 1u);
    EXPECT_FALSE(v.WriteBackMissed());
    EXPECT_EQ(pod.Stored(kId).FileFormat(), 5);
}

TEST_F(VorletTest, TagCountsOfTwoHandlesMerge) {
    TestPod pod;
    ObjectTableEntry e = pod.File(MakeEntry(kId, kFileType));
    FileVorlet a(e, &pod, pod.table.get());
    FileVorlet b(e, &pod, pod.table.get());
    ASSERT_TRUE(a.AddToTagCount(2));
    ASSERT_TRUE(b.AddToTagCount(3));
    a.Flush(false);
    b.Flush(false);
    EXPECT_EQ(pod.Stored(kId).tagCount, 5);
    ASSERT_TRUE(a.AddToTagCount(-1));
    a.Flush(false);
    EXPECT_EQ(pod.Stored(kId).tagCount, 4);
    EXPECT_FALSE(a.AddToTagCount(-10));
}

// Block 0 as a damaged object might hold it.
struct HeaderCase {
    const char* what;
    uint16_t subtype;
    uint64_t magic;
    uint16_t segmentSize;
    uint64_t bitCount;
    uint8_t listKind;
};

class UntrustedHeader : public VorletTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(UntrustedHeader, OpensReadOnlyAndKeepsBlockZero) {
    const HeaderCase& c = GetParam();
    TestPod pod;
    ObjectTableEntry e = pod.File(MakeEntry(kId, 0x0002, c.subtype));
    std::vector<uint8_t> block(2 * kBlockSize, 0);
    StoreU64(block.data(), HeaderOffsets::Magic, c.magic);
    StoreU16(block.data(), HeaderOffsets::SegmentSize, c.segmentSize);
    StoreU64(block.data(), HeaderOffsets::BitCount, c.bitCount);
    StoreU8(block.data(), HeaderOffsets::ExtentListKind, c.listKind);
    StoreU8(block.data(), HeaderOffsets::Hash1, 16);
    StoreU8(block.data(), HeaderOffsets::Hash2, 16);
    StoreU8(block.data(), 200, 0x5A);  // some content a fresh header would wipe
    {
        FileVorlet raw(e, &pod, pod.table.get());
        ASSERT_TRUE(raw.Open(Vorlet::Vorlet::kReadWrite, 0));
        ASSERT_EQ(raw.WriteBlocks(0, 2, block.data()), 2u);
    }
    e = pod.Stored(kId);
    {
        PairVorlet v(e, &pod, pod.table.get());
        EXPECT_TRUE(v.IsReadOnly()) << c.what;
        EXPECT_FALSE(v.Open(Vorlet::Vorlet::kWrite, 0)) << c.what;
        EXPECT_EQ(v.AddBlocks(1, 0), 0u) << c.what;
    }
    FileVorlet raw(pod.Stored(kId), &pod, pod.table.get());
    ASSERT_TRUE(raw.Open(Vorlet::Vorlet::kRead, 0));
    std::vector<uint8_t> back(kBlockSize);
    ASSERT_EQ(raw.ReadBlocks(0, 1, back.data()), 1u);
    EXPECT_EQ(0, std::memcmp(back.data(), block.data(), kBlockSize)) << c.what;
    EXPECT_EQ(pod.Stored(kId).blockCount, 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Vorlet, UntrustedHeader,
    ::testing::Values(HeaderCase{"missing magic", UtilitySubtypes::Bitmap, 0, 128, 1000, 0},
                      HeaderCase{"foreign magic", 0, 0x1122334455667788ULL, 0, 0, 0},
                      HeaderCase{"bitmap segment size 0", UtilitySubtypes::Bitmap, kVorletHeaderMagic, 0, 1000, 0},
                      HeaderCase{"bitmap beyond the pod", UtilitySubtypes::Bitmap, kVorletHeaderMagic, 128,
                                 1ULL << 40, 0},
                      HeaderCase{"table segment size 0", UtilitySubtypes::Table, kVorletHeaderMagic, 0, 0, 0},
                      HeaderCase{"extent list kind 0", UtilitySubtypes::ExtentList, kVorletHeaderMagic, 0, 0, 0},
                      HeaderCase{"extent list kind 4", UtilitySubtypes::ExtentList, kVorletHeaderMagic, 0, 0, 4}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return CaseName(info.param.what); });

struct EntryCase {
    const char* what;
    uint32_t blockCount;
    uint64_t extent;
};

class UntrustedEntry : public VorletTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(UntrustedEntry, FailsToOpen) {
    const EntryCase& c = GetParam();
    TestPod pod;
    ObjectTableEntry e = MakeEntry(kId, kFileType);
    e.blockCount = c.blockCount;
    e.extent = c.extent;
    pod.File(e);
    FileVorlet v(e, &pod, pod.table.get());
    EXPECT_TRUE(v.IsDamaged()) << c.what;
    EXPECT_FALSE(v.Open(Vorlet::Vorlet::kReadWrite, 0)) << c.what;
    uint8_t block[kBlockSize] = {};
    EXPECT_EQ(v.ReadBlocks(0, 1, block), 0u);
    EXPECT_EQ(v.SetSizeInBlocks(1), c.blockCount);
}

INSTANTIATE_TEST_SUITE_P(
    Vorlet, UntrustedEntry,
    ::testing::Values(EntryCase{"block count beyond the pod", 1u << 30, 0},
                      EntryCase{"run beyond the pod", 4, MakeExtent(1ULL << 30, 4)},
                      EntryCase{"list slot without a list", 4, MakeExtentLocator(1, 0, 0)}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return CaseName(info.param.what); });

TEST_F(VorletTest, FlushBlocksKeepsPartialStructuredBlocks) {
    TestPod pod;
    ObjectTableEntry e = pod.File(MakeEntry(kId, kWorkflowType));
    PairVorlet v(e, &pod, pod.table.get());
    ASSERT_EQ(v.AddBlocks(2, 0), 2u);
    auto* half = static_cast<StructuredBlock*>(v.BlockList()[0].get());
    auto* full = static_cast<StructuredBlock*>(v.BlockList()[1].get());
    half->SetCount(1);
    full->SetCount(2);
    half->dirty = full->dirty = 1;
    v.FlushBlocks(true, false);
    EXPECT_TRUE(half->dirty);
    EXPECT_FALSE(full->dirty);
    v.FlushBlocks(false, false);
    EXPECT_FALSE(half->dirty);
    EXPECT_EQ(v.Stream()->DirtyBlockCount(), 0u);
}

TEST_F(VorletTest, IntegrityChecksStructuredBlocksAgainstHeader) {
    VorletSpec spec;
    spec.type = kWorkflowType;
    spec.hash1 = 4;
    spec.hash2 = 4;
    PairVorlet v(spec);
    ASSERT_EQ(v.AddBlocks(1, 0), 1u);
    EXPECT_TRUE(v.CheckIntegrity(nullptr));
    v.Header()->SetU16(HeaderOffsets::ContentSignature, kLinksBlockSignature);
    auto* b = static_cast<StructuredBlock*>(v.BlockList()[0].get());
    b->Stamp(kLinksBlockSignature, 1, 2);
    EXPECT_TRUE(v.CheckIntegrity(nullptr));
    b->Stamp(kLinksBlockSignature, 9, 2);  // bucket beyond hash1
    EXPECT_FALSE(v.CheckIntegrity(nullptr));
    b->Zero();
    b->data[300] = 1;  // no signature yet, but not empty
    EXPECT_FALSE(v.CheckIntegrity(nullptr));
    StreamStats stats;
    EXPECT_TRUE(v.GetStatistics(&stats));
    EXPECT_EQ(stats.managed, 1);
    EXPECT_EQ(stats.sizeInBlocks, 2u);
    EXPECT_EQ(stats.blocksLoaded, 1u);
    EXPECT_EQ(stats.hash1, 4);
}

TEST_F(VorletTest, EqualityIgnoresIdAndStamps) {
    TestPod pod;
    ObjectTableEntry a = MakeEntry(kId, 0x800);
    ObjectTableEntry b = a;
    b.id = kId + 1;
    b.SetModifiedStamp(77);
    FileVorlet x(a, &pod), y(b, &pod);
    EXPECT_TRUE(x.IsEqual(y));
    EXPECT_TRUE(x.IsEqual(x));
    ObjectTableEntry c = a;
    c.extent = MakeExtent(20, 0);  // Link objects also compare the extent word
    c.blockCount = 0;
    FileVorlet z(c, &pod);
    EXPECT_TRUE(z.IsNotEqual(x));
}

TEST_F(VorletTest, CopyContentAndDigest) {
    TestPod pod;
    ObjectTableEntry src = pod.File(MakeEntry(kId, kFileType));
    ObjectTableEntry dst = pod.File(MakeEntry(kId + 1, kFileType));
    auto data = Pattern(600, 3);  // more than one 512-block run
    FileVorlet s(src, &pod, pod.table.get());
    ASSERT_TRUE(s.Open(Vorlet::Vorlet::kWrite, 0));
    ASSERT_EQ(s.WriteBlocks(0, 600, data.data()), 600u);
    FileVorlet t(dst, &pod, pod.table.get());
    EXPECT_EQ(s.CopyContentTo(&t), 600u);
    std::vector<uint8_t> back(data.size());
    ASSERT_EQ(t.ReadBlocks(0, 600, back.data()), 0u);  // open for writing only
    ASSERT_TRUE(t.Open(Vorlet::Vorlet::kRead, 0));
    ASSERT_EQ(t.ReadBlocks(0, 600, back.data()), 600u);
    EXPECT_EQ(back, data);
    s.HashBlocks(data.data(), 3);
    EXPECT_EQ(s.BlocksHashed(), 3u);
    Sha1 plain;
    plain.HashBlocks(data.data(), 3);
    EXPECT_EQ(s.Digest().HexDigest(), plain.HexDigest());
}

// An object made in memory has no store behind its stream: its content, header included,
// is copied from the cache, and the managed target takes the header's fields.
TEST_F(VorletTest, CopyContentOfAnObjectNotYetInAPod) {
    VorletSpec spec;
    spec.type = kWorkflowType;
    spec.hash1 = 7;
    spec.hash2 = 9;
    PairVorlet memory(spec);
    ASSERT_EQ(memory.AddBlocks(600, 0), 600u);  // more than one 512-block run
    for (const std::unique_ptr<VorletBlock>& b : memory.BlockList()) std::memset(b->data, static_cast<int>(b->index % 251), kBlockSize);
    ASSERT_EQ(memory.GetSizeInBlocks(), 601u);
    std::vector<uint8_t> expected(size_t{601} * kBlockSize);
    std::memcpy(expected.data(), memory.Header()->data, kBlockSize);
    for (const std::unique_ptr<VorletBlock>& b : memory.BlockList()) {
        std::memcpy(&expected[size_t{b->index} * kBlockSize], b->data, kBlockSize);
    }

    TestPod pod;
    ObjectTableEntry dst = pod.File(MakeEntry(kId, kWorkflowType));
    PairVorlet stored(dst, &pod, pod.table.get());
    ASSERT_EQ(stored.Hash1(), 16);
    EXPECT_EQ(memory.CopyContentTo(&stored), 601u);
    EXPECT_EQ(stored.Hash1(), 7);
    EXPECT_EQ(stored.Hash2(), 9);
    stored.Close();
    std::vector<uint8_t> back(expected.size());
    ASSERT_TRUE(stored.Open(Vorlet::Vorlet::kRead, 0));
    ASSERT_EQ(stored.ReadBlocks(0, 601, back.data()), 601u);
    EXPECT_TRUE(back == expected);

    // Reopened from its entry, the copy reads as the original.
    ObjectTableEntry e = pod.Stored(kId);
    EXPECT_EQ(e.blockCount, 601u);
    PairVorlet again(e, &pod, pod.table.get());
    EXPECT_FALSE(again.IsReadOnly());
    EXPECT_EQ(again.Hash1(), 7);
    again.LoadBlocks(-1);
    ASSERT_EQ(again.BlockList().size(), 600u);
    EXPECT_EQ(again.BlockList()[599]->data[0], 600 % 251);
}

TEST_F(VorletTest, FailedMediumWritesAreReported) {
    FaultEnv env;
    TestPod pod(&env);
    ObjectTableEntry e = pod.File(MakeEntry(kId, kFileType));
    FileVorlet v(e, &pod, pod.table.get());
    ASSERT_TRUE(v.Open(Vorlet::Vorlet::kReadWrite, 0));
    auto data = Pattern(4, 5);
    ASSERT_EQ(v.WriteBlocks(0, 4, data.data()), 4u);
    env.failWriteAt = env.writes.load() + 1;
    env.failLaterWrites = true;
    EXPECT_LT(v.WriteBlocks(0, 4, Pattern(4, 6).data()), 4u);
    env.failWriteAt = 0;
    env.failLaterWrites = false;
    std::vector<uint8_t> back(data.size());
    ASSERT_EQ(v.ReadBlocks(0, 4, back.data()), 4u);
}

}  // namespace

}  // namespace
}  // namespace VorletTestFile
