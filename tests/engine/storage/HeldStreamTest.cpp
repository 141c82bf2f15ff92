// The streams of a pod without a medium: every stream of one ID shares the blocks the pod
// holds for it, as streams of a FOLDER pod share their file; deleting the ID lets them go.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/storage/BlockStream.h"
#include "engine/storage/PodStorage.h"
#include "engine/storage/StreamManager.h"

namespace HeldStreamTestFile {
namespace {

using namespace BlockStreams;

namespace {

constexpr uint64_t kId = 0x8000000000000042ULL;

std::vector<unsigned char> Filled(uint32_t blocks, unsigned char seed) {
    std::vector<unsigned char> out(size_t{blocks} * kBlockSize);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>(seed + i / kBlockSize);
    return out;
}

std::unique_ptr<BlockStream> Stream(StreamManager& manager, uint32_t blocks, bool cached = true) {
    StreamDescriptor d;
    d.id = kId;
    d.blockCount = blocks;
    d.cached = cached;
    return manager.CreateStream(&d);
}

std::vector<unsigned char> CachedContent(BlockStream& s) {
    std::vector<unsigned char> out(size_t{s.BlockCount()} * kBlockSize);
    s.LoadChunks(0, s.BlockCount(), false, 0);
    s.ReadBlocks(0, s.BlockCount(), out.data());
    return out;
}

}  // namespace

TEST(HeldStreamTest, OnlyKindsWithoutAMediumHoldStreams) {
    for (PodStorageKind kind : {PodStorageKinds::Memory, PodStorageKinds::Partition, PodStorageKinds::PartitionSet}) {
        PodDescription d;
        d.kind = kind;
        PodStorage storage(d);
        EXPECT_EQ(storage.HeldManager(), nullptr) << "made by Open";
        storage.Open();
        ASSERT_NE(storage.HeldManager(), nullptr) << kind;
        EXPECT_EQ(storage.ObjectManager(), storage.HeldManager());
        EXPECT_EQ(storage.PersistentManager(), nullptr);
    }
}

TEST(HeldStreamTest, FlushedBlocksAreThereForTheNextStreamOfTheId) {
    HeldStreamManager manager;
    const std::vector<unsigned char> first = Filled(5, 1);
    {
        std::unique_ptr<BlockStream> writer = Stream(manager, 0);
        ASSERT_TRUE(writer);
        ASSERT_EQ(writer->Grow(5, 0), 5u);
        ASSERT_EQ(writer->WriteBlocks(0, 5, first.data()), 5u);
        EXPECT_EQ(manager.HeldBlockCount(), 0u) << "nothing held before a flush";
        EXPECT_EQ(writer->Flush(), 5u);
        EXPECT_EQ(writer->DirtyBlockCount(), 0u);
        EXPECT_EQ(manager.HeldBlockCount(), 5u);
    }
    // A live reader sees what another stream flushed since; its own cache stays as loaded.
    std::unique_ptr<BlockStream> reader = Stream(manager, 5);
    EXPECT_TRUE(CachedContent(*reader) == first);
    {
        std::unique_ptr<BlockStream> writer = Stream(manager, 5);
        const std::vector<unsigned char> block = Filled(1, 9);
        ASSERT_EQ(writer->WriteStoredBlocks(2, 1, block.data()), 1u);
    }
    std::vector<unsigned char> stored(kBlockSize);
    ASSERT_EQ(reader->ReadStoredBlocks(2, 1, stored.data()), 1u);
    EXPECT_TRUE(stored == Filled(1, 9));
    // Reads stop at the stream's end.
    EXPECT_EQ(reader->ReadStoredBlocks(5, 1, stored.data()), 0u);
    EXPECT_FALSE(reader->ReadStoredBlock(5, stored.data()));
}

TEST(HeldStreamTest, ZeroBlocksTakeNoMemoryAndUncachedStreamsWriteThrough) {
    HeldStreamManager manager;
    std::unique_ptr<BlockStream> plain = Stream(manager, 0, false);
    ASSERT_EQ(plain->Grow(100, 0), 100u);
    EXPECT_EQ(manager.HeldBlockCount(), 0u);
    ASSERT_EQ(plain->Grow(2, 0xA5A5A5A5u), 2u);
    EXPECT_EQ(manager.HeldBlockCount(), 2u);
    std::vector<unsigned char> back(kBlockSize, 0xFF);
    ASSERT_TRUE(plain->ReadStoredBlock(40, back.data()));
    EXPECT_TRUE(back == std::vector<unsigned char>(kBlockSize, 0)) << "a block never written reads as zeros";
    ASSERT_TRUE(plain->ReadStoredBlock(101, back.data()));
    EXPECT_EQ(back[0], 0xA5);

    // A cached stream of zeros flushes without holding anything.
    std::unique_ptr<BlockStream> zeros = Stream(manager, 0);
    ASSERT_EQ(zeros->Grow(50, 0), 50u);
    zeros->Flush();
    EXPECT_EQ(zeros->DirtyBlockCount(), 0u);
    EXPECT_EQ(manager.HeldBlockCount(), 2u);
}

TEST(HeldStreamTest, DeletedIdLetsItsBlocksGo) {
    HeldStreamManager manager;
    std::unique_ptr<BlockStream> open = Stream(manager, 0);
    ASSERT_EQ(open->Grow(3, 0x01010101u), 3u);
    open->Flush();
    EXPECT_EQ(manager.HeldBlockCount(), 3u);
    EXPECT_TRUE(manager.DeleteStream(kId));
    EXPECT_FALSE(manager.DeleteStream(kId));
    EXPECT_EQ(manager.HeldBlockCount(), 0u);
    // A stream still open keeps working on the blocks it had; a new one starts empty.
    ASSERT_TRUE(open->WriteStoredBlock(0, Filled(1, 3).data()));
    std::unique_ptr<BlockStream> fresh = Stream(manager, 3);
    EXPECT_TRUE(CachedContent(*fresh) == std::vector<unsigned char>(3 * kBlockSize, 0));
    EXPECT_EQ(manager.HeldBlockCount(), 0u);
}

}  // namespace
}  // namespace HeldStreamTestFile
