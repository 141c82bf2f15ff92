/*
 * Drives PodStorage through whole sessions: open a medium, read or format the pod header, write a
 * data stream, flush, close and reopen. OpenPod performs the opening steps in the order a pod
 * needs, and PodState carries the run words from one session to the next, as the medium alone
 * doesn't tell where a stream lies. The fault tests damage the file between sessions or put a
 * FaultEnv or RefusingEnv under the storage. They then check that failures reach the caller and
 * that an existing medium is never formatted again.
 */
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <memory>

#include "engine/storage/BlockAllocator.h"
#include "engine/storage/BlockDevice.h"
#include "engine/storage/BlockFile.h"
#include "engine/storage/BlockStream.h"
#include "engine/storage/Extent.h"
#include "engine/storage/PodHeader.h"
#include "engine/storage/PodStorage.h"
#include "engine/storage/StreamManager.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"
#include "RefusingEnv.h"
#include "support/CaseName.h"

namespace PodStorageTestFile {
namespace {

using namespace BlockStreams;

namespace {

constexpr uint64_t kDataId = 0x8000000000000123ULL;
// More than 64 blocks, so a flush needs one run for blocks 0 to 63 and then single writes for 64
// to 69. NthWriteFailureReachesTheCaller depends on this split.
constexpr uint32_t kDataBlocks = 70;

// Equal arguments give equal bytes, so a test can compare what it reads back, and different seeds
// keep one round's data from passing for another's.
std::vector<unsigned char> Content(uint32_t blocks, uint32_t seed) {
    std::vector<unsigned char> out(size_t{blocks} * kBlockSize);
    uint32_t x = seed;
    for (auto& byte : out) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        byte = static_cast<unsigned char>(x >> 24);
    }
    return out;
}

// Counts the space really taken, which for a sparse file is far below its size. st_blocks is in
// units of 512 bytes, whatever the block size of the file system. A failed stat gives 0, which
// would pass an upper bound, so check first that the file exists.
uint64_t AllocatedBytes(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
}

// What a pod keeps of its medium between sessions: the run words of its streams.
struct PodState {
    // The header's place is fixed at blocks 0 and 1, so it can be found before anything else is
    // known.
    uint64_t headerWord = MakeExtent(0, 2);
    // Zero until the data stream gets its run. The stream works on this word through a pointer, so
    // the value is still here when the next OpenPod needs it.
    uint64_t dataWord = 0;
};

// Opens the medium the way a pod does: header stream, header blocks, pod header.
class OpenPod {
public:
    // The order matters: the storage must be open before it has a manager or device, and the pool
    // needs its allocator before a stream is created. On an unusable storage the constructor stops
    // early with header null and headerRead false, so tests check these before they use the
    // streams.
    OpenPod(const PodDescription& description, PodState* state, Platform::Env* env = nullptr)
        : storage(description, env), allocator(1000, 10000), state_(state) {
        createdNew = storage.Open();
        if (!storage.IsUsable()) return;
        // The cast gives null for another kind of manager, and also when there is no persistent
        // manager, so the allocator is set up just for a pool.
        if (auto* pool = dynamic_cast<PoolStreamManager*>(storage.PersistentManager())) {
            pool->SetAllocator(&allocator);
            // Taken from the opened device rather than from the description.
            allocator.total = storage.Device()->blockCount;
        }
        StreamDescriptor d;
        d.id = 0;
        d.blockCount = 2;
        d.extentWord = &state->headerWord;
        d.cached = true;
        header = Manager()->CreateStream(&d);
        // Stays false when there is no stream or when the blocks hold no header. createdNew tells
        // the reader whether an empty medium is acceptable.
        headerRead = header &&
                     ReadPodHeaderBlocks(header.get(), createdNew, storage.HeaderLocation(), blocks, &error);
    }

    // Falls back to memory for kinds without a medium. The cast gives both branches of the
    // conditional one common type.
    StreamManager* Manager() {
        return storage.PersistentManager() ? storage.PersistentManager()
                                         : static_cast<StreamManager*>(storage.MemoryManager());
    }

    // The pod keeps ownership, and a second call destroys the stream returned by the first. The
    // blocks are loaded here, so a short read is counted and printed during this call and not at
    // the later ReadBlocks.
    BlockStream* Data(uint32_t blocks) {
        StreamDescriptor d;
        d.id = kDataId;
        d.blockCount = blocks;
        d.extentWord = &state_->dataWord;
        d.cached = true;
        data = Manager()->CreateStream(&d);
        if (data) data->LoadChunks(0, blocks, false, 0);
        return data.get();
    }

    // Declared before the streams because members are destroyed in reverse order: data and header
    // go first, while the allocator and the storage they came from still exist.
    PodStorage storage;
    BlockAllocator allocator;
    std::unique_ptr<BlockStream> header;
    std::unique_ptr<BlockStream> data;
    unsigned char blocks[2 * kBlockSize];
    bool createdNew = false;
    bool headerRead = false;
    std::string error;

private:
    // Not owned. It must outlive the pod, since the streams hold pointers into it.
    PodState* state_;
};

struct KindCase {
    PodStorageKind kind;
    const char* where;  // below the temporary folder
};

class PodMediumTest : public ::testing::TestWithParam<KindCase> {
protected:
    PodDescription Description() const {
        PodDescription d;
        d.kind = GetParam().kind;
        d.path = temp.Path() + "/" + GetParam().where;
        d.blockCount = 244141;  // 1 GB
        // 244141 blocks at 100000 a file don't fit in two files, so a file set has to spread over
        // three.
        d.blocksPerFile = 100000;
        return d;
    }
    TempFolder temp;
};

}  // namespace

// The inner scope closes the first pod before the second opens the same path. PodState is the one
// thing handed over in memory; the name, the count and the content must come from the medium.
TEST_P(PodMediumTest, CreateWriteFlushCloseReopenRead) {
    PodState state;
    auto content = Content(kDataBlocks, 7);
    std::string name;
    {
        OpenPod pod(Description(), &state);
        ASSERT_TRUE(pod.storage.IsUsable()) << pod.storage.Failure().Message();
        EXPECT_TRUE(pod.createdNew);
        ASSERT_TRUE(pod.headerRead) << pod.error;
        uint64_t count = pod.storage.BlockCount(), domain = 0;
        PodHeader header(&count, &domain, pod.blocks, pod.createdNew);
        ASSERT_TRUE(header.IsValid());
        header.SetPodName("Round Trip");
        // The header object changed pod.blocks in place, and setting a name doesn't mark it dirty,
        // so both blocks are handed to the stream explicitly.
        ASSERT_TRUE(pod.header->WriteBlock(0, pod.blocks));
        ASSERT_TRUE(pod.header->WriteBlock(1, pod.blocks + kBlockSize));
        pod.header->Flush();
        EXPECT_EQ(pod.header->DirtyBlockCount(), 0u);
        BlockStream* data = pod.Data(kDataBlocks);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->WriteBlocks(0, kDataBlocks, content.data()), kDataBlocks);
        // A cached stream still holds its 70 blocks and writes them now. One without a cache has
        // nothing waiting and reports 0.
        EXPECT_EQ(data->Flush(), data->IsCached() ? kDataBlocks : 0u);
        EXPECT_EQ(data->DirtyBlockCount(), 0u);
    }
    OpenPod pod(Description(), &state);
    ASSERT_TRUE(pod.storage.IsUsable()) << pod.storage.Failure().Message();
    EXPECT_FALSE(pod.createdNew);
    ASSERT_TRUE(pod.headerRead) << pod.error;
    // A wrong count on purpose: the stored one must replace it.
    uint64_t count = 1, domain = 0;
    PodHeader header(&count, &domain, pod.blocks, pod.createdNew);
    ASSERT_TRUE(header.IsValid());
    EXPECT_FALSE(header.IsDirty());
    EXPECT_EQ(header.PodName(), "Round Trip");
    EXPECT_EQ(count, pod.storage.BlockCount());
    BlockStream* data = pod.Data(kDataBlocks);
    ASSERT_NE(data, nullptr);
    std::vector<unsigned char> back(content.size());
    EXPECT_EQ(data->ReadBlocks(0, kDataBlocks, back.data()), kDataBlocks);
    EXPECT_TRUE(back == content);
    EXPECT_EQ(data->ReadBackFailures(), 0u);
}

INSTANTIATE_TEST_SUITE_P(FileKinds, PodMediumTest,
                         ::testing::Values(KindCase{PodStorageKinds::File, "pods/pod.dat"},
                                           KindCase{PodStorageKinds::FileSet, "pods/set"},
                                           KindCase{PodStorageKinds::Folder, "pods/folder"}),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             return CaseName(PodStorageKindText(info.param.kind));
                         });

TEST(PodStorageTest, MemoryKindsKeepEverythingInMemory) {
    // Kinds without a medium of their own here, and the unknown kind 42, are served from memory.
    // Open returns false because no medium was created, not because it failed.
    for (PodStorageKind kind : {PodStorageKinds::Memory, PodStorageKinds::Partition,
                                PodStorageKinds::PartitionSet, PodStorageKind{42}}) {
        PodDescription d;
        d.kind = kind;
        d.path = "/nonexistent/never/made";
        d.blockCount = 1000;
        PodStorage storage(d);
        EXPECT_FALSE(storage.Open());
        EXPECT_TRUE(storage.IsUsable());
        EXPECT_TRUE(storage.IsOpened());
        EXPECT_EQ(storage.PersistentManager(), nullptr);
        EXPECT_EQ(storage.Device(), nullptr);
        ASSERT_NE(storage.MemoryManager(), nullptr);
        StreamDescriptor sd;
        sd.blockCount = 4;
        std::unique_ptr<BlockStream> s(storage.MemoryManager()->CreateStream(&sd));
        auto content = Content(4, kind);
        EXPECT_EQ(s->WriteBlocks(0, 4, content.data()), 4u);
        std::vector<unsigned char> back(content.size());
        EXPECT_EQ(s->ReadBlocks(0, 4, back.data()), 4u);
        EXPECT_TRUE(back == content);
    }
    EXPECT_FALSE(IsExistingFolder("/nonexistent"));
}

TEST(PodStorageTest, KindTexts) {
    // Ordered by kind number, so the index doubles as the expected value in both directions.
    const char* texts[] = {"MEMORY", "FILE", "FILE_SET", "PARTITION", "PARTITION_SET", "FOLDER"};
    for (PodStorageKind k = 0; k < 6; ++k) {
        EXPECT_EQ(PodStorageKindText(k), texts[k]);
        EXPECT_EQ(PodStorageKindFromText(texts[k]), k);
    }
    EXPECT_EQ(PodStorageKindText(6), "");
    // Matching is case sensitive, and an unknown text gives 0, the number of MEMORY.
    EXPECT_EQ(PodStorageKindFromText("file"), 0u);
}

TEST(PodStorageTest, SharedMemoryStorageIsOpenedOnce) {
    PodStorage& shared = SharedMemoryStorage();
    EXPECT_EQ(&shared, &SharedMemoryStorage());
    EXPECT_TRUE(shared.IsOpened());
    EXPECT_EQ(shared.Kind(), PodStorageKinds::Memory);
    EXPECT_EQ(shared.BlockCount(), 10000000u);
    EXPECT_NE(shared.MemoryManager(), nullptr);
}

class PodFaultTest : public ::testing::Test {
protected:
    PodDescription FilePod(uint64_t blocks = 20000) const {
        PodDescription d;
        d.kind = PodStorageKinds::File;
        d.path = temp.File("pod.dat");
        d.blockCount = blocks;
        return d;
    }
    // A formatted FILE pod with one data stream written.
    void MakePod(PodState* state) {
        // There is no Flush here, so the blocks have to reach the file by the time pod is
        // destroyed at the end of this function. The tests that damage the file rely on that.
        OpenPod pod(FilePod(), state);
        ASSERT_TRUE(pod.headerRead);
        uint64_t count = pod.storage.BlockCount(), domain = 0;
        PodHeader header(&count, &domain, pod.blocks, true);
        ASSERT_TRUE(pod.header->WriteBlocks(0, 2, pod.blocks) == 2);
        auto content = Content(kDataBlocks, 1);
        BlockStream* data = pod.Data(kDataBlocks);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->WriteBlocks(0, kDataBlocks, content.data()), kDataBlocks);
    }
    TempFolder temp;
};

TEST_F(PodFaultTest, OneGigabyteFilePodOccupiesOnlyWrittenBlocks) {
    PodState state;
    PodDescription d = FilePod(244141);
    {
        OpenPod pod(d, &state);
        ASSERT_TRUE(pod.headerRead);
        ASSERT_TRUE(pod.header->WriteBlocks(0, 2, pod.blocks) == 2);
        auto content = Content(kDataBlocks, 3);
        ASSERT_EQ(pod.Data(kDataBlocks)->WriteBlocks(0, kDataBlocks, content.data()), kDataBlocks);
    }
    struct stat st;
    ASSERT_EQ(::stat(d.path.c_str(), &st), 0);
    // The file has its full length of 244141 * 4096 = 1000001536 bytes from the start, though
    // hardly any of it is written.
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), 244141 * kBlockSize);
    // Two header blocks, 70 data blocks and 64 blocks of slack: at most 136 * 4096 = 557056 bytes
    // on disk.
    EXPECT_LE(AllocatedBytes(d.path), (2 + kDataBlocks + 64) * kBlockSize);
}

TEST_F(PodFaultTest, TruncatedFileFailsWithAReasonAndWritesNothing) {
    PodState state;
    MakePod(&state);
    // The file still exists, so the next open must not take it for a new medium, although it is as
    // empty as one.
    ASSERT_EQ(::truncate(temp.File("pod.dat").c_str(), 0), 0);
    FaultEnv env;
    OpenPod pod(FilePod(), &state, &env);
    ASSERT_TRUE(pod.storage.IsUsable());
    EXPECT_FALSE(pod.createdNew);
    EXPECT_FALSE(pod.headerRead);
    EXPECT_EQ(pod.error, "Cannot read the pod header of " + temp.File("pod.dat"));
    // A failed read must leave no block marked dirty, or this flush would write over the damaged
    // file.
    pod.header->Flush();
    EXPECT_EQ(env.writes.load(), 0);
}

// The blocks past the medium's end stay out of the cache, the short read counted: nothing
// stands in for them, and nothing is written.
TEST_F(PodFaultTest, ShortDataReadLeavesTheBlocksNotReadUncached) {
    PodState state;
    MakePod(&state);
    // Keep the header, lose the data blocks (which start at pool block 1000).
    ASSERT_EQ(::truncate(temp.File("pod.dat").c_str(), 1005 * kBlockSize), 0);
    FaultEnv env;
    OpenPod pod(FilePod(), &state, &env);
    ASSERT_TRUE(pod.headerRead) << pod.error;
    testing::internal::CaptureStdout();
    BlockStream* data = pod.Data(kDataBlocks);
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->ReadBackFailures(), 1u);
    EXPECT_TRUE(data->IsBlockCached(4));
    EXPECT_FALSE(data->IsBlockCached(5));
    std::vector<unsigned char> back(size_t{kDataBlocks} * kBlockSize);
    // Reading stops at the first block that can't be supplied and returns how many came before it.
    EXPECT_EQ(data->ReadBlocks(0, kDataBlocks, back.data()), 5u);
    EXPECT_EQ(printed, "Debug - ReadPersistentBlocks (5 instead of 70) at start 0\n");
    data->Flush();
    EXPECT_EQ(env.writes.load(), 0);
}

TEST_F(PodFaultTest, DamagedHeaderIsNeverReformatted) {
    PodState state;
    MakePod(&state);
    {
        // Writes past the pod, straight into the file. A zero block 0 looks just like a fresh
        // medium, so the createdNew flag alone keeps it from being formatted.
        BlockFile file(temp.File("pod.dat"));
        ASSERT_TRUE(file.Open());
        std::vector<unsigned char> zero(kBlockSize, 0);
        ASSERT_TRUE(file.WriteBlock(0, zero.data()));
    }
    FaultEnv env;
    OpenPod pod(FilePod(), &state, &env);
    EXPECT_FALSE(pod.headerRead);
    EXPECT_EQ(pod.error, "No pod header in " + temp.File("pod.dat"));
    EXPECT_EQ(env.writes.load(), 0);
}

TEST_F(PodFaultTest, FlippedMagicOnReadIsNeverReformatted) {
    PodState state;
    MakePod(&state);
    FaultEnv env;
    // The byte changes on its way in while the file stays intact, which the second open below
    // proves by reading the header without the fault.
    env.flipByteAtOffset = 0;
    OpenPod pod(FilePod(), &state, &env);
    EXPECT_FALSE(pod.headerRead);
    EXPECT_EQ(pod.error, "No pod header in " + temp.File("pod.dat"));
    env.flipByteAtOffset = -1;
    OpenPod after(FilePod(), &state);
    EXPECT_TRUE(after.headerRead) << after.error;
    EXPECT_EQ(env.writes.load(), 0);
}

TEST_F(PodFaultTest, NthWriteFailureReachesTheCaller) {
    PodState state;
    FaultEnv env;
    OpenPod pod(FilePod(), &state, &env);
    ASSERT_TRUE(pod.headerRead);
    BlockStream* data = pod.Data(kDataBlocks);
    auto content = Content(kDataBlocks, 5);
    ASSERT_EQ(data->WriteBlocks(0, kDataBlocks, content.data()), kDataBlocks);
    // Counted from the writes made so far: the next one is the run of blocks 0 to 63, the one
    // after it is block 64.
    env.failWriteAt = env.writes + 2;  // the single-block writes after the first run
    testing::internal::CaptureStdout();
    // One failure doesn't end the flush: 70 - 1 = 69 blocks are written. Block 64 stays dirty, so
    // the second flush retries it alone and returns 1.
    EXPECT_EQ(data->Flush(), kDataBlocks - 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "POOL -Debug: Write failed for block 64)\n");
    EXPECT_EQ(data->DirtyBlockCount(), 1u);
    EXPECT_EQ(data->Flush(), 1u);
}

TEST_F(PodFaultTest, FileThatCannotBeOpenedFailsTheOpen) {
    {
        // The file must exist beforehand, since RefusingEnv lets the opening of a new path
        // through.
        std::ofstream out(temp.File("pod.dat"));
        out << "x";
    }
    RefusingEnv env(EACCES);
    PodStorage storage(FilePod(), &env);
    storage.Open();
    EXPECT_FALSE(storage.IsUsable());
    EXPECT_NE(storage.Failure().Message().find(Platform::ErrorText(EACCES)), std::string::npos) << storage.Failure().Message();
    EXPECT_EQ(storage.Device(), nullptr);
    EXPECT_EQ(storage.PersistentManager(), nullptr);
}

TEST_F(PodFaultTest, PathsThatCannotHoldTheMedium) {
    ASSERT_TRUE(CreateFolderPath(temp.File("folder")));
    {
        std::ofstream out(temp.File("plain"));
        out << "x";
    }
    // Each path collides with something of the wrong type: a folder where a file is needed, a
    // plain file where a folder is needed, or a plain file as a parent. The message must name the
    // path.
    struct Case {
        PodStorageKind kind;
        std::string path;
    } cases[] = {
        {PodStorageKinds::File, temp.File("folder")},
        {PodStorageKinds::File, temp.File("plain/pod.dat")},
        {PodStorageKinds::FileSet, temp.File("plain")},
        {PodStorageKinds::Folder, temp.File("plain")},
        {PodStorageKinds::Folder, temp.File("plain/sub")},
    };
    for (const Case& c : cases) {
        PodDescription d;
        d.kind = c.kind;
        d.path = c.path;
        d.blockCount = 1000;
        PodStorage storage(d);
        storage.Open();
        EXPECT_FALSE(storage.IsUsable()) << c.kind << " " << c.path;
        EXPECT_NE(storage.Failure().Message().find(c.path), std::string::npos) << storage.Failure().Message();
        // Opened means that Open has run, not that it succeeded. IsUsable gives the result.
        EXPECT_TRUE(storage.IsOpened());
    }
}

TEST_F(PodFaultTest, FileSetWithAMissingDataFileFailsTheOpen) {
    PodDescription d;
    d.kind = PodStorageKinds::FileSet;
    d.path = temp.File("set");
    d.blockCount = 3000;
    d.blocksPerFile = 1000;
    {
        PodStorage storage(d);
        EXPECT_TRUE(storage.Open());
        ASSERT_TRUE(storage.IsUsable());
        EXPECT_EQ(storage.BlocksPerFile(), 1000u);
    }
    // Data files are named after their first block, so with 1000 blocks a file this is the last of
    // three.
    ASSERT_TRUE(DeleteFilePath(temp.File("set/Blocks_2000.dat")));
    FaultEnv env;
    PodStorage storage(d, &env);
    // The remaining files show that the set existed, so the missing one is reported instead of
    // being made anew with empty blocks.
    EXPECT_FALSE(storage.Open());
    EXPECT_FALSE(storage.IsUsable());
    EXPECT_NE(storage.Failure().Message().find("Blocks_2000.dat"), std::string::npos);
    EXPECT_EQ(storage.PersistentManager(), nullptr);
    EXPECT_EQ(env.writes.load(), 0);
}

// Breaks the n-th write and those after it, then reopens the pod. Either dirty blocks revealed the
// failure, or the header and the content must be complete.
TEST_F(PodFaultTest, EveryFailedWriteIsSeenOrTheReopenedPodIsWhole) {
    for (long n = 1; n <= 10; ++n) {
        // A fresh folder each round, so that no round finds the file of the one before.
        TempFolder folder;
        PodDescription d = FilePod();
        d.path = folder.File("pod.dat");
        PodState state;
        auto content = Content(kDataBlocks, static_cast<uint32_t>(n));
        bool failureSeen = false;
        long writes = 0;
        {
            // Declared before pod, so it outlives the pod's destructor, which may still write
            // through it.
            FaultEnv env;
            env.failWriteAt = n;
            env.failLaterWrites = true;
            testing::internal::CaptureStdout();
            OpenPod pod(d, &state, &env);
            ASSERT_TRUE(pod.headerRead);
            uint64_t count = pod.storage.BlockCount(), domain = 0;
            PodHeader header(&count, &domain, pod.blocks, pod.createdNew);
            ASSERT_EQ(pod.header->WriteBlocks(0, 2, pod.blocks), 2u);
            pod.header->Flush();
            BlockStream* data = pod.Data(kDataBlocks);
            ASSERT_NE(data, nullptr);
            ASSERT_EQ(data->WriteBlocks(0, kDataBlocks, content.data()), kDataBlocks);
            data->Flush();
            // A block whose write failed stays dirty after the flush, which is how the caller
            // learns of it.
            failureSeen = pod.header->DirtyBlockCount() > 0 || data->DirtyBlockCount() > 0;
            testing::internal::GetCapturedStdout();
            // Read before pod is destroyed, so attempts made during closing don't count.
            writes = env.writes.load();
            // Nothing more reaches the file, as after a crash.
            env.failWriteAt = 1;
        }
        OpenPod again(d, &state);
        if (!failureSeen) {
            ASSERT_TRUE(again.headerRead) << n << again.error;
            std::vector<unsigned char> back(content.size());
            ASSERT_EQ(again.Data(kDataBlocks)->ReadBlocks(0, kDataBlocks, back.data()), kDataBlocks);
            EXPECT_TRUE(back == content) << n;
        } else if (!again.headerRead) {
            EXPECT_EQ(again.error, "No pod header in " + d.path) << n;  // never reformatted
        }
        // Holds both ways: with n = 3 and at least three writes a failure must show, and with n
        // above the number of writes none may.
        EXPECT_EQ(failureSeen, n <= writes) << n;
    }
}

}  // namespace
}  // namespace PodStorageTestFile
