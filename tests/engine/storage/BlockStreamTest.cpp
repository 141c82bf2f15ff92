/*
 * Runs block streams over memory, a block pool, files and shared held blocks, and compares what a
 * reader sees with what reaches the store. A manager creates a stream from a descriptor, and a
 * pool stream keeps its place on the device as runs described by a caller's 64-bit word. Writes to
 * a loaded, cached stream wait in its chunks as dirty blocks until a flush, while an uncached
 * stream writes through at once. A recording mapper logs the calls and refuses chosen blocks;
 * later cases use real sparse files. The device must outlive the stream, which flushes when
 * deleted.
 */
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/BlockAllocator.h"
#include "engine/storage/BlockDevice.h"
#include "engine/storage/BlockFile.h"
#include "engine/storage/BlockStream.h"
#include "engine/storage/DiskBlockMapper.h"
#include "engine/storage/Extent.h"
#include "engine/storage/ExtentManager.h"
#include "engine/storage/HeldBlocks.h"
#include "engine/storage/StreamManager.h"
#include "RecordingMapper.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"

namespace BlockStreamTestFile {
namespace {

using namespace BlockStreams;
using Call = RecordingMapper::Call;

namespace {

// Repeats the four bytes of pattern, in the machine's byte order, over the whole buffer: Words(7,
// 2) gives 2 * kBlockSize bytes. The loop copies 4 bytes at a time, so the buffer's size has to be
// a multiple of 4.
std::vector<unsigned char> Words(uint32_t pattern, size_t blocks = 1) {
    std::vector<unsigned char> out(blocks * kBlockSize);
    for (size_t i = 0; i < out.size(); i += 4) std::memcpy(&out[i], &pattern, 4);
    return out;
}

// A pod pool of 100,000 blocks behind a recording mapper, with a sequential allocator.
class PoolFixture : public ::testing::Test {
protected:
    // The manager is handed the addresses of device and allocator, so both are declared before it:
    // they are built first and destroyed last. The allocator starts at block 1000, which is why
    // stream block b of a first stream is expected at pool block 1000 + b.
    PoolFixture() : device(100000), allocator(1000, 0), manager(&device, &allocator) {
        // The device takes ownership of the mapper, so a plain pointer is kept to read its call
        // log and to refuse blocks. It stays valid as long as the device keeps this mapper.
        auto owned = std::make_unique<RecordingMapper>(device.blockCount);
        mapper = owned.get();
        device.SetMapper(std::move(owned));
        // The allocator gives out blocks up to this limit. Cases that need a full pool lower it
        // afterwards.
        allocator.total = device.blockCount;
    }

    // A cached pool stream of n blocks, loaded into the cache.
    std::unique_ptr<BlockStream> NewStream(uint32_t n, uint64_t* word) {
        // A stream is created with its runs allocated at once when the word is 0, and the word is
        // then rewritten to describe them. The caller's word is used by address, so it is declared
        // before the stream that holds it.
        StreamDescriptor d;
        d.id = 42;
        d.blockCount = n;
        d.extentWord = word;
        d.dirtyFlag = &dirty;
        d.cached = true;
        std::unique_ptr<BlockStream> s = manager.CreateStream(&d);
        // Loading puts the blocks in the cache, so later writes are held there and counted as
        // dirty. A refused allocation gives no stream, which the null check passes on to the
        // caller.
        if (s) s->LoadChunks(0, n, false, 0);
        return s;
    }

    BlockDevice device;
    RecordingMapper* mapper;
    BlockAllocator allocator;
    PoolStreamManager manager;
    uint8_t dirty = 0;
};

}  // namespace

TEST(MemoryStreamTest, StartsZeroedDirtyAndBounded) {
    MemoryStreamManager manager;
    StreamDescriptor d;
    d.id = 5;
    d.blockCount = 5;
    std::unique_ptr<BlockStream> s = manager.CreateStream(&d);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetKind(), BlockStream::kMemory);
    EXPECT_EQ(manager.StreamCount(), 1u);
    EXPECT_EQ(manager.created.load(), 1u);
    // The buffer starts as all ones, so reading zeros proves that ReadBlock filled it rather than
    // left it alone.
    auto block = Words(0xFFFFFFFF);
    for (uint32_t b = 0; b < 5; ++b) {
        ASSERT_TRUE(s->ReadBlock(b, block.data()));
        EXPECT_EQ(block, Words(0));
    }
    EXPECT_FALSE(s->ReadBlock(5, block.data()));
    // New memory blocks count as dirty although nobody wrote them. That matters when their chunks
    // move to a stream with a store: a flush there must write the zeros too.
    EXPECT_EQ(s->DirtyBlockCount(), 5u);
    EXPECT_EQ(s->Flush(), 0u);  // nothing behind a memory stream
    // DeleteStream answers for the id while the stream object is still held here; the count is
    // checked once the object itself is gone.
    EXPECT_TRUE(manager.DeleteStream(5));
    s.reset();
    EXPECT_EQ(manager.StreamCount(), 0u);
}

TEST(MemoryStreamTest, GrowFillsAndResizeShrinks) {
    MemoryStreamManager manager;
    StreamDescriptor d;
    d.blockCount = 10;
    std::unique_ptr<BlockStream> s = manager.CreateStream(&d);
    ASSERT_NE(s, nullptr);
    // Grow answers the number of blocks added and gives them the fill pattern: 10 + 3 = 13 blocks,
    // so block 12 is the last one and holds the pattern.
    EXPECT_EQ(s->Grow(3, 0xFFFFFFFF), 3u);
    EXPECT_EQ(s->BlockCount(), 13u);
    auto block = Words(0);
    ASSERT_TRUE(s->ReadBlock(12, block.data()));
    EXPECT_EQ(block, Words(0xFFFFFFFF));
    // Resize answers the new count, and block 4 is then out of reach although it was readable a
    // moment before.
    EXPECT_EQ(s->Resize(4), 4u);
    EXPECT_FALSE(s->ReadBlock(4, block.data()));
    // Asking to drop more blocks than exist stops at zero instead of wrapping around the unsigned
    // count. The new size is read from BlockCount, since Shrink also answers 0 when blocks remain.
    EXPECT_EQ(s->Shrink(100), 0u);
    EXPECT_EQ(s->BlockCount(), 0u);
    // Growing again refills blocks that were still cached from before.
    EXPECT_FALSE(s->WriteBlock(0, Words(7).data()));  // no blocks left
    EXPECT_EQ(s->Resize(2), 2u);
    ASSERT_TRUE(s->ReadBlock(1, block.data()));
    EXPECT_EQ(block, Words(0));
    // The range 0 to 4 is cut to the two blocks that exist, and the answer is the number of blocks
    // filled.
    EXPECT_EQ(s->Fill(0x01010101, 0, 5), 2u);
    ASSERT_TRUE(s->ReadBlock(1, block.data()));
    EXPECT_EQ(block, Words(0x01010101));
    s.reset();
}

TEST(MemoryStreamTest, HandsOutCachedBlocksOnce) {
    MemoryStreamManager manager;
    StreamDescriptor d;
    d.blockCount = 3;
    std::unique_ptr<BlockStream> s(manager.CreateStream(&d));
    // A cached block is handed out once, so a second request for block 1 gives null, as does block
    // 3, which lies past the end. Two callers can therefore not both get the same memory this way.
    unsigned char* p = s->TakeCachedBlock(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s->TakeCachedBlock(1), nullptr);
    EXPECT_EQ(s->TakeCachedBlock(3), nullptr);
    p[0] = 0x77;  // changes land in the cache without copying
    auto block = Words(0);
    ASSERT_TRUE(s->ReadBlock(1, block.data()));
    EXPECT_EQ(block[0], 0x77);
    // Blocks changed through a pointer are unknown to the stream until marked. Block 2 is the last
    // valid one, and 3 equals the count and is refused.
    EXPECT_TRUE(s->MarkDirty(2));
    EXPECT_FALSE(s->MarkDirty(3));
}

TEST_F(PoolFixture, LoadsChunksOfAtMost512AndRecognisesCoverage) {
    uint64_t word = 0;
    std::unique_ptr<BlockStream> s(NewStream(1000, &word));
    ASSERT_NE(s, nullptr);
    // The word now packs the allocated run: start 1000, length 1000. The dirty flag tells the
    // word's owner that it changed.
    EXPECT_EQ(word, MakeExtent(1000, 1000));
    EXPECT_EQ(dirty, 1);
    // 1000 blocks at no more than 512 a chunk make two chunks, 512 and 488.
    EXPECT_EQ(s->ChunkCount(), 2u);
    mapper->calls.clear();
    // The answer counts the blocks of the range that are in the cache, not the blocks read, so a
    // repeated load still gives 1000 while the mapper sees no call.
    EXPECT_EQ(s->LoadChunks(0, 1000, false, 0), 1000u);
    EXPECT_TRUE(mapper->calls.empty());  // already loaded
    EXPECT_EQ(s->ChunkCount(), 2u);
}

TEST_F(PoolFixture, LoadChunksChecksEveryBlockOfTheRange) {
    uint64_t word = 0;
    StreamDescriptor d;
    d.blockCount = 100;
    d.extentWord = &word;
    d.cached = true;
    std::unique_ptr<BlockStream> s(manager.CreateStream(&d));
    // Only blocks 10 to 14 are loaded at first, leaving a short chunk in the middle of the stream
    // for the next loads to work around.
    ASSERT_EQ(s->LoadChunks(10, 5, false, 0), 5u);
    mapper->calls.clear();
    // A chunk starts at 10, but 15..29 are not loaded yet and must be read.
    EXPECT_EQ(s->LoadChunks(10, 20, false, 0), 20u);
    // A logged call holds whether it was a write, the first pool block and the number of blocks.
    // Stream block 15 lies at 1000 + 15, and 15 to 29 are 15 blocks.
    EXPECT_EQ(mapper->calls, (std::vector<Call>{{false, 1015, 15}}));
    EXPECT_TRUE(s->IsBlockCached(29));
    EXPECT_FALSE(s->IsBlockCached(30));
    // A range around loaded pieces reads only the gaps.
    mapper->calls.clear();
    EXPECT_EQ(s->LoadChunks(0, 40, false, 0), 40u);
    // Blocks 10 to 29 are in the cache, so a load of 0 to 39 splits into two reads: 0 to 9 at pool
    // block 1000 and 30 to 39 at 1030.
    EXPECT_EQ(mapper->calls, (std::vector<Call>{{false, 1000, 10}, {false, 1030, 10}}));
    // The stream has 100 blocks, so block 100 is one past the last and nothing is loaded.
    EXPECT_EQ(s->LoadChunks(100, 1, false, 0), 0u);
}

TEST_F(PoolFixture, FlushWritesFullWordsAsOneRun) {
    uint64_t word = 0;
    std::unique_ptr<BlockStream> s(NewStream(200, &word));
    // Dirty blocks are gathered in words of 64. With 65 blocks the first word is full and the
    // second holds one block, which gives both ways of writing in a single flush.
    auto data = Words(0x11111111, 65);
    EXPECT_EQ(s->WriteBlocks(0, 65, data.data()), 65u);
    EXPECT_EQ(s->DirtyBlockCount(), 65u);
    mapper->calls.clear();
    EXPECT_EQ(s->Flush(), 65u);
    // Blocks 0 to 63 go out in one call. Block 64 goes out alone, and a single-block write is
    // logged with a count of 0.
    EXPECT_EQ(mapper->Writes(), (std::vector<Call>{{true, 1000, 64}, {true, 1064, 0}}));
    EXPECT_EQ(s->DirtyBlockCount(), 0u);
    mapper->calls.clear();
    EXPECT_EQ(s->Flush(), 0u);
    EXPECT_TRUE(mapper->calls.empty());
    EXPECT_EQ(mapper->blocks.at(1064), Words(0x11111111));
    // Neighbouring full words go out as one run; a partial word block by block.
    EXPECT_EQ(s->WriteBlocks(0, 130, Words(0x22222222, 130).data()), 130u);
    EXPECT_EQ(s->Flush(), 130u);
    // 130 blocks are two full words and 2 blocks over. The full words touch, both in the stream
    // and on the device, so they become one write of 128; blocks 128 and 129 follow singly.
    EXPECT_EQ(mapper->Writes(), (std::vector<Call>{{true, 1000, 128}, {true, 1128, 0}, {true, 1129, 0}}));
    EXPECT_EQ(mapper->blocks.at(1127), Words(0x22222222));
}

TEST_F(PoolFixture, FailedFlushKeepsBlocksDirtyAndRetries) {
    uint64_t word = 0;
    std::unique_ptr<BlockStream> s(NewStream(200, &word));
    // Block 3 is alone in its word and is written singly, while 64 to 127 fill a word and go out
    // as one run. Refusing pool blocks 1003 and 1100 therefore hits both paths.
    ASSERT_TRUE(s->WriteBlock(3, Words(3).data()));
    ASSERT_EQ(s->WriteBlocks(64, 64, Words(4, 64).data()), 64u);
    mapper->refused.insert(1003);
    mapper->refused.insert(1100);
    testing::internal::CaptureStdout();
    // A single refused block fails its whole run: block 100 is refused, yet all of 64 to 127 stay
    // dirty. With block 3 that makes 1 + 64 = 65, and the flush counts none as written.
    EXPECT_EQ(s->Flush(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "POOL -Debug: Write failed for block 3)\nPOOL -Debug: Write failed for blocks 64)\n");
    EXPECT_EQ(s->DirtyBlockCount(), 65u);
    mapper->refused.clear();
    // A failed flush needs no repair by the caller. The same blocks are still marked, so calling
    // Flush again writes them.
    EXPECT_EQ(s->Flush(), 65u);
    EXPECT_EQ(mapper->blocks.at(1003), Words(3));
}

TEST_F(PoolFixture, GrowAllocatesAndShrinkForgetsDirtyBlocks) {
    uint64_t word = 0;
    std::unique_ptr<BlockStream> s(NewStream(10, &word));
    // The allocator's next block is 1010, right after the run 1000 to 1009, so the three new
    // blocks extend that run instead of opening a second one.
    EXPECT_EQ(s->Grow(3, 0xFFFFFFFF), 3u);
    EXPECT_EQ(s->BlockCount(), 13u);
    auto block = Words(0);
    ASSERT_TRUE(s->ReadBlock(12, block.data()));
    EXPECT_EQ(block, Words(0xFFFFFFFF));
    EXPECT_EQ(s->DirtyBlockCount(), 3u);
    // The cast holds because this manager creates pool streams; Extents is not reached through the
    // base class here.
    auto* pool = static_cast<PoolBlockStream*>(s.get());
    EXPECT_EQ(pool->Extents()->totalBlocks, 13u);
    EXPECT_EQ(word, MakeExtent(1000, 13));  // merged into the one run

    // Shrinking drops blocks 8..12 and their dirty state; nothing beyond the count is written.
    EXPECT_EQ(s->Shrink(5), 0u);
    EXPECT_EQ(s->DirtyBlockCount(), 0u);
    mapper->calls.clear();
    EXPECT_EQ(s->Flush(), 0u);
    EXPECT_TRUE(mapper->Writes().empty());
    // Growing again reuses the kept runs.
    EXPECT_EQ(s->Grow(5, 0), 5u);
    EXPECT_EQ(pool->Extents()->totalBlocks, 13u);
    EXPECT_EQ(s->Flush(), 5u);
}

TEST_F(PoolFixture, RefusedGrowthKeepsTheOldSize) {
    uint64_t word = 0;
    std::unique_ptr<BlockStream> s(NewStream(10, &word));
    // Five blocks are left and ten are wanted. Growth is all or nothing: the five are not taken as
    // a partial success, and count, dirty state and readable range stay as they were.
    allocator.total = allocator.next + 5;
    EXPECT_EQ(s->Grow(10, 0), 0u);
    EXPECT_EQ(s->BlockCount(), 10u);
    EXPECT_EQ(s->DirtyBlockCount(), 0u);
    auto block = Words(0);
    EXPECT_FALSE(s->ReadBlock(10, block.data()));
}

TEST_F(PoolFixture, StoredBlocksFollowTheRuns) {
    uint64_t word = 0;
    StreamDescriptor d;
    d.blockCount = 4;
    d.extentWord = &word;
    std::unique_ptr<BlockStream> s(manager.CreateStream(&d));  // not cached
    ASSERT_NE(s, nullptr);
    // Moving the allocator on to 2000 leaves a gap after blocks 1000 to 1003, so the growth cannot
    // merge and the stream gets a second run.
    allocator.next = 2000;
    EXPECT_EQ(s->Grow(2, 0), 2u);
    auto* pool = static_cast<PoolBlockStream*>(s.get());
    ASSERT_EQ(pool->Extents()->extents.size(), 2u);
    auto data = Words(0x55, 6);
    EXPECT_EQ(s->WriteBlocks(0, 6, data.data()), 6u);
    // Writing 6 blocks is split where the first run ends: 4 at 1000 and 2 at 2000. The log has not
    // been cleared since creation, so this also shows that growing an uncached stream wrote
    // nothing to the store.
    EXPECT_EQ(mapper->Writes(), (std::vector<Call>{{true, 1000, 4}, {true, 2000, 2}}));
    // Block 6 is one past the end. Both the counted and the single-block write refuse it, without
    // going on into pool blocks after the run.
    EXPECT_EQ(s->WriteBlocks(6, 1, data.data()), 0u);
    EXPECT_FALSE(s->WriteStoredBlock(6, data.data()));
    // Filling ten blocks from block 4 is cut to blocks 4 and 5.
    EXPECT_EQ(s->Fill(0x01010101, 4, 10), 2u);
    auto block = Words(0);
    ASSERT_TRUE(s->ReadBlock(5, block.data()));
    EXPECT_EQ(block, Words(0x01010101));
}

// An uncached stream of n blocks whose runs start at `at` and, when more is given, go on
// at `then`.
static std::unique_ptr<BlockStream> SplitStream(PoolStreamManager& manager,
                                                BlockAllocator& allocator, uint64_t* word,
                                                uint64_t at, uint32_t n, uint64_t then = 0,
                                                uint32_t more = 0) {
    StreamDescriptor d;
    d.blockCount = n;
    d.extentWord = word;
    // The allocator must be the one the manager was built with, or setting its position has no
    // effect on the stream. Callers pick starts that lie apart: touching ones would merge into one
    // run, and overlapping ones would share blocks.
    allocator.next = at;
    std::unique_ptr<BlockStream> s(manager.CreateStream(&d));
    if (s && more != 0) {
        allocator.next = then;
        // A stream with fewer blocks than asked would make the expected runs wrong, so refused
        // growth gives null and the caller's assertion stops there.
        if (s->Grow(more, 0) != more) return nullptr;
    }
    return s;
}

// Pieces end wherever either side's run ends; a refused block ends the copy there.
TEST_F(PoolFixture, StoredBlocksCopyToAStreamWhoseRunsSplitElsewhere) {
    // The source has blocks 0 to 3 at 1000 and 4 to 6 at 2000; the target has 0 and 1 at 3000 and
    // 2 to 6 at 4000. The runs therefore break after block 3 on one side and after block 1 on the
    // other.
    uint64_t sourceWord = 0, targetWord = 0;
    auto source = SplitStream(manager, allocator, &sourceWord, 1000, 4, 2000, 3);
    auto target = SplitStream(manager, allocator, &targetWord, 3000, 2, 4000, 5);
    ASSERT_TRUE(source && target);
    std::vector<unsigned char> data;
    for (uint32_t i = 0; i < 7; ++i) {
        auto b = PatternBlock(i + 1);
        data.insert(data.end(), b.begin(), b.end());
    }
    ASSERT_EQ(source->WriteBlocks(0, 7, data.data()), 7u);

    mapper->calls.clear();
    EXPECT_EQ(source->CopyStoredBlocksTo(target.get(), 0, 7), 7u);
    // The copy goes in three pieces: blocks 0 and 1 up to the target's break, 2 and 3 up to the
    // source's break, then 4 to 6. The last starts at 4002 because two blocks of that target run
    // are already used.
    EXPECT_EQ(mapper->Writes(),
              (std::vector<Call>{{true, 3000, 2}, {true, 4000, 2}, {true, 4002, 3}}));
    std::vector<unsigned char> back(data.size());
    ASSERT_EQ(target->ReadStoredBlocks(0, 7, back.data()), 7u);
    EXPECT_TRUE(back == data);

    // Pool block 4001 is the target's block 3. Blocks 0 and 1 of the first piece and block 2 of
    // the second arrive before it, so the answer is 3 and not a number of whole pieces.
    mapper->refused.insert(4001);
    EXPECT_EQ(source->CopyStoredBlocksTo(target.get(), 0, 7), 3u);
    // Blocks past the target's end are not copied.
    mapper->refused.clear();
    // From block 5 only 5 and 6 exist, so ten asked become two.
    EXPECT_EQ(source->CopyStoredBlocksTo(target.get(), 5, 10), 2u);
}

// Where the copy would not be seen, the caller is told to copy through a buffer.
TEST_F(PoolFixture, StoredCopyIsDeclinedForACachedTargetOrAnotherDevice) {
    uint64_t sourceWord = 0, cachedWord = 0, otherWord = 0;
    auto source = SplitStream(manager, allocator, &sourceWord, 1000, 4);
    ASSERT_NE(source, nullptr);
    auto data = Words(0x77, 4);
    ASSERT_EQ(source->WriteBlocks(0, 4, data.data()), 4u);

    allocator.next = 5000;
    std::unique_ptr<BlockStream> cached = NewStream(4, &cachedWord);
    ASSERT_NE(cached, nullptr);
    // A cached target reads from its cache, so bytes placed in the store beneath it would stay
    // unseen. The answer 0 leaves the copying to the caller, and the target still reads as zeros.
    EXPECT_EQ(source->CopyStoredBlocksTo(cached.get(), 0, 4), 0u);
    auto block = Words(0);
    ASSERT_TRUE(cached->ReadBlock(0, block.data()));
    EXPECT_EQ(block, Words(0));

    BlockDevice otherDevice(100000);
    otherDevice.SetMapper(std::make_unique<RecordingMapper>(otherDevice.blockCount));
    BlockAllocator otherAllocator(1000, 0);
    otherAllocator.total = otherDevice.blockCount;
    PoolStreamManager otherManager(&otherDevice, &otherAllocator);
    // The other stream gets the same block numbers as the source, 1000 to 1003, but on another
    // device. Equal numbers must not be taken for the same place.
    auto other = SplitStream(otherManager, otherAllocator, &otherWord, 1000, 4);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(source->CopyStoredBlocksTo(other.get(), 0, 4), 0u);
}

// Stored bytes into a file outside the pool: pieces end where the runs end, the last block
// is cut to the bytes asked, a refused block fails the copy; the copy is declined where the
// store would not give what the stream's readers see.
TEST_F(PoolFixture, StoredBytesCopyToAFileRunByRun) {
    TempFolder temp;
    uint64_t word = 0;
    auto source = SplitStream(manager, allocator, &word, 1000, 4, 2000, 3);
    ASSERT_NE(source, nullptr);
    std::vector<unsigned char> data;
    for (uint32_t i = 0; i < 7; ++i) {
        auto b = PatternBlock(i + 1);
        data.insert(data.end(), b.begin(), b.end());
    }
    ASSERT_EQ(source->WriteBlocks(0, 7, data.data()), 7u);
    // One copy request: the first stream block, the length in bytes, the expected outcome, and the
    // exact mapper calls it should cause, in order.
    struct Case {
        uint32_t first;
        uint64_t bytes;
        FileCopy result;
        std::vector<Call> reads;
    };
    // Lengths are rounded up to whole blocks for reading. From block 2, 5 * kBlockSize - 100 bytes
    // touch blocks 2 to 6: two at 1002 up to the end of the first run, then three at 2000. A
    // length of 0 succeeds without a read, and a request that runs past block 6 is declined as a
    // whole before a read is made.
    const Case cases[] = {
        {0, 0, FileCopy::Copied, {}},
        {0, 1, FileCopy::Copied, {{false, 1000, 1}}},
        {0, kBlockSize + 1, FileCopy::Copied, {{false, 1000, 2}}},
        {0, 4 * kBlockSize, FileCopy::Copied, {{false, 1000, 4}}},
        {0, 4 * kBlockSize + 1, FileCopy::Copied, {{false, 1000, 4}, {false, 2000, 1}}},
        {2, 5 * kBlockSize - 100, FileCopy::Copied, {{false, 1002, 2}, {false, 2000, 3}}},
        {0, 7 * kBlockSize, FileCopy::Copied, {{false, 1000, 4}, {false, 2000, 3}}},
        {0, 7 * kBlockSize + 1, FileCopy::Declined, {}},  // past the stream
        {7, 1, FileCopy::Declined, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.bytes));
        // The files are opened with CreateNew, so each case takes a fresh name.
        const std::string path = temp.File("out" + std::to_string(n++));
        auto target = Platform::Env::Default()->OpenFile(path, Platform::OpenMode::CreateNew, nullptr);
        ASSERT_TRUE(target);
        mapper->calls.clear();
        EXPECT_EQ(source->CopyStoredBytesToFile(c.first, c.bytes, target.get(), 0), c.result);
        EXPECT_EQ(mapper->calls, c.reads);
        std::vector<unsigned char> back(c.bytes);
        size_t got = 0;
        uint64_t size = 0;
        ASSERT_TRUE(target->Size(&size));
        if (c.result != FileCopy::Copied) {
            // A declined copy must leave the target empty, so the caller can fall back to a
            // buffered copy from the same offset.
            EXPECT_EQ(size, 0u);
            continue;
        }
        EXPECT_EQ(size, c.bytes);
        ASSERT_TRUE(target->ReadAt(0, back.data(), back.size(), &got));
        // The bytes are compared with the source data from the case's first block on; c.first is
        // widened before the multiplication so the offset is computed in size_t.
        EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + size_t{c.first} * kBlockSize));
    }

    auto target = Platform::Env::Default()->OpenFile(temp.File("refused"), Platform::OpenMode::CreateNew, nullptr);
    ASSERT_TRUE(target);
    // Pool block 2001 is stream block 5, in the second run, so the first run reads well before the
    // copy fails. Failed differs from Declined: the copy was begun here and could not be finished.
    mapper->refused.insert(2001);
    EXPECT_EQ(source->CopyStoredBytesToFile(0, 7 * kBlockSize, target.get(), 0), FileCopy::Failed);
    EXPECT_TRUE(target->LastFailure().IsOk()) << "a read failure is not the target's";
    mapper->refused.clear();

    // A cached stream whose changed block is not stored yet.
    uint64_t cachedWord = 0;
    allocator.next = 5000;
    std::unique_ptr<BlockStream> cached = NewStream(4, &cachedWord);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->CopyStoredBytesToFile(0, kBlockSize, target.get(), 0), FileCopy::Copied);
    // The changed block is 1 while the copy asks for block 0 alone, and it is still declined. One
    // dirty block anywhere in this stream is enough, until the flush makes store and cache agree
    // again.
    ASSERT_TRUE(cached->WriteBlock(1, data.data()));
    EXPECT_EQ(cached->CopyStoredBytesToFile(0, kBlockSize, target.get(), 0), FileCopy::Declined);
    cached->Flush();
    EXPECT_EQ(cached->CopyStoredBytesToFile(0, kBlockSize, target.get(), 0), FileCopy::Copied);

    // A memory stream has no store to copy from, so the caller is sent to the buffered way.
    MemoryBlockStream memory(7, 2);
    EXPECT_EQ(memory.CopyStoredBytesToFile(0, kBlockSize, target.get(), 0), FileCopy::Declined);
}

// A load that the store answers short ends there: the blocks not read stay out of the
// cache (no zeros stand in for them, none can be handed out, changed or written back), the
// failure is counted, and the next load reads them.
TEST_F(PoolFixture, ShortLoadLeavesTheUnreadBlocksUncachedAndLoadsThemLater) {
    // The word already names eight blocks, so creation allocates nothing, and each block is given
    // its own pool number as content. A block loaded into the wrong place would show.
    uint64_t word = MakeExtent(1000, 8);
    for (uint64_t b = 1000; b < 1008; ++b) mapper->blocks[b] = Words(static_cast<uint32_t>(b));
    mapper->refused.insert(1005);
    StreamDescriptor d;
    d.blockCount = 8;
    d.extentWord = &word;
    d.cached = true;
    std::unique_ptr<BlockStream> s(manager.CreateStream(&d));
    testing::internal::CaptureStdout();
    // Pool block 1005 is stream block 5. Blocks 0 to 4 come in and are kept, so the answer is 5 of
    // the 8 asked.
    EXPECT_EQ(s->LoadChunks(0, 8, false, 0), 5u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Debug - ReadPersistentBlocks (5 instead of 8) at start 0\n");
    EXPECT_EQ(s->ReadBackFailures(), 1u);
    for (uint32_t b : {5u, 6u, 7u}) {
        EXPECT_FALSE(s->IsBlockCached(b)) << b;
        EXPECT_EQ(s->TakeCachedBlock(b), nullptr) << b;
        EXPECT_FALSE(s->MarkDirty(b)) << b;
    }
    mapper->calls.clear();
    // Blocks 5 to 7 were refused by MarkDirty, so there is nothing to write. Had they been
    // accepted, the flush could have put unread contents over good data in the store.
    EXPECT_EQ(s->Flush(), 0u);
    EXPECT_TRUE(mapper->Writes().empty());
    mapper->refused.clear();
    EXPECT_EQ(s->LoadChunks(0, 8, false, 0), 8u);
    std::vector<unsigned char> back(kBlockSize);
    for (uint32_t b = 0; b < 8; ++b) {
        ASSERT_TRUE(s->ReadBlock(b, back.data())) << b;
        EXPECT_EQ(back, Words(1000 + b)) << b;
    }
    // The failure count is a running total: a later load that succeeds does not reset it.
    EXPECT_EQ(s->ReadBackFailures(), 1u);
    EXPECT_EQ(s->Flush(), 0u);
    EXPECT_TRUE(mapper->Writes().empty());
}

TEST_F(PoolFixture, MemoryChunksMoveToAPoolStream) {
    MemoryStreamManager memory;
    StreamDescriptor md;
    md.blockCount = 3;
    std::unique_ptr<BlockStream> m(memory.CreateStream(&md));
    // Block 2 gets content of its own, and 0 and 1 keep their initial zeros. All three are dirty
    // in the memory stream.
    ASSERT_TRUE(m->WriteBlock(2, Words(0xC0FFEE).data()));
    uint64_t word = 0;
    StreamDescriptor d;
    d.blockCount = 3;
    d.extentWord = &word;
    d.cached = true;
    std::unique_ptr<BlockStream> p(manager.CreateStream(&d));
    // The pool stream is cached but deliberately not loaded, because chunks are accepted only by a
    // stream that has none. The chunks leave the memory stream, whose chunk count drops to 0.
    ASSERT_TRUE(p->TakeChunksFrom(m.get()));
    EXPECT_EQ(m->ChunkCount(), 0u);
    EXPECT_FALSE(p->TakeChunksFrom(m.get()));  // already has chunks
    // The dirty state travels with the chunks, so the flush writes all three blocks to the pool
    // stream's run. Block 2 lands at 1000 + 2.
    EXPECT_EQ(p->Flush(), 3u);
    EXPECT_EQ(mapper->blocks.at(1002), Words(0xC0FFEE));
}

TEST_F(PoolFixture, AttachExtentsLoadsTheWordAndAllocatesTheShortfall) {
    uint64_t word = 0;
    StreamDescriptor d;
    d.blockCount = 10;
    std::unique_ptr<BlockStream> s(manager.CreateStream(&d));  // no word yet: no runs
    auto* pool = static_cast<PoolBlockStream*>(s.get());
    EXPECT_TRUE(pool->Extents()->extents.empty());
    // The word describes 4 blocks of a stream of 10. Attaching takes them as the first run and
    // allocates the other 6 at 1000, which gives two runs and 10 blocks in total.
    word = MakeExtent(500, 4);
    uint8_t flag = 0;
    EXPECT_TRUE(s->AttachExtents(&word, &flag));
    EXPECT_EQ(pool->Extents()->totalBlocks, 10u);
    ASSERT_EQ(pool->Extents()->extents.size(), 2u);
    EXPECT_EQ(pool->Extents()->extents[1], MakeExtent(1000, 6));
    allocator.total = allocator.next;  // nothing left to give
    uint64_t small = MakeExtent(600, 2);
    // Two blocks are given and eight more are needed from an allocator with none left, so
    // attaching answers false.
    EXPECT_FALSE(s->AttachExtents(&small, &flag));

    MemoryStreamManager memory;
    StreamDescriptor md;
    std::unique_ptr<BlockStream> m(memory.CreateStream(&md));
    // A memory stream has no place on a device and refuses the word.
    EXPECT_FALSE(m->AttachExtents(&word, &flag));
}

TEST(PoolStreamManagerTest, RefusedInitialAllocationFailsCreation) {
    BlockDevice device(1000);
    // Blocks 990 to 999 are free, ten in all, while the stream wants 50. Creation gives null
    // instead of a shorter stream, and the failure is counted.
    BlockAllocator allocator(990, 0);
    allocator.total = device.blockCount;
    PoolStreamManager manager(&device, &allocator);
    uint64_t word = 0;
    StreamDescriptor d;
    d.blockCount = 50;
    d.extentWord = &word;
    EXPECT_EQ(manager.CreateStream(&d), nullptr);
    EXPECT_EQ(manager.failed.load(), 1u);
    EXPECT_FALSE(manager.DeleteStream(1));
    // The manager fills in its own device and allocator on the caller's descriptor, even when
    // creation fails.
    EXPECT_EQ(d.device, &device);
    EXPECT_EQ(d.allocator, &allocator);
}

TEST(StreamManagerTest, StreamsOutliveTheirManagerDetached) {
    BlockDevice device(1000);
    auto owned = std::make_unique<RecordingMapper>(device.blockCount);
    RecordingMapper* mapper = owned.get();
    device.SetMapper(std::move(owned));
    BlockAllocator allocator(10, 0);
    allocator.total = device.blockCount;
    // The word and the stream pointer are declared outside the inner block, so both survive the
    // manager. The device and the allocator come earlier still, which keeps them alive for the
    // final flush.
    uint64_t word = 0;
    std::unique_ptr<BlockStream> s;
    {
        PoolStreamManager manager(&device, &allocator);
        StreamDescriptor d;
        d.blockCount = 2;
        d.extentWord = &word;
        d.cached = true;
        s = manager.CreateStream(&d);
        ASSERT_TRUE(s);
        s->LoadChunks(0, 2, false, 0);
        ASSERT_TRUE(s->WriteBlock(1, Words(0xAB).data()));
        // The second stream uses the same descriptor and word, which by now names pool blocks 10
        // and 11. It has loaded nothing, so dropping it writes nothing over the first stream's
        // blocks.
        std::unique_ptr<BlockStream> gone = manager.CreateStream(&d);
        EXPECT_EQ(manager.StreamCount(), 2u);
        gone.reset();  // a deleted stream leaves the registry
        EXPECT_EQ(manager.StreamCount(), 1u);
    }
    // The manager's destructor clears the back pointer of streams that are still alive, so such a
    // stream does not call into a destroyed registry when it is deleted.
    EXPECT_EQ(s->Manager(), nullptr);
    s.reset();  // deleting flushes
    // Stream block 1 lies at pool block 10 + 1. Its content was still only in the cache when the
    // manager went away.
    EXPECT_EQ(mapper->blocks.at(11), Words(0xAB));
}

TEST(StreamFilePathTest, FourGroupsOfUpperCaseHex) {
    // The 64-bit id becomes sixteen hex digits with leading zeros, cut into three folders and a
    // file name. 0xAB fills just the last group, as 00AB, and an id with its top bit set stays
    // unsigned.
    EXPECT_EQ(StreamFilePath(0), "0000/0000/0000/0000");
    EXPECT_EQ(StreamFilePath(0xAB), "0000/0000/0000/00AB");
    EXPECT_EQ(StreamFilePath(0x8000000000000001ULL), "8000/0000/0000/0001");
    EXPECT_EQ(StreamFilePath(0x0123456789ABCDEFULL), "0123/4567/89AB/CDEF");
}

// The test framework builds a new fixture for each case, so every case starts with a folder of its
// own.
class FileStreamTest : public ::testing::Test {
protected:
    TempFolder temp;
};

TEST_F(FileStreamTest, OneFilePerStreamAndDeleteRemovesIt) {
    FileStreamManager manager(temp.Path());
    StreamDescriptor d;
    d.id = 0xAB;
    d.blockCount = 2;
    d.cached = true;  // file streams start uncached whatever is asked
    std::unique_ptr<BlockStream> s = manager.CreateStream(&d);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->IsCached());
    std::string path = temp.Path() + "/0000/0000/0000/00AB";
    EXPECT_TRUE(IsExistingFile(path));
    ASSERT_TRUE(s->WriteBlock(1, Words(0x1234).data()));
    EXPECT_FALSE(s->WriteBlock(2, Words(0).data()));
    // The range is cut to the two blocks that exist. The fill replaces the 0x1234 just written,
    // and being uncached the stream puts it in the file at once.
    EXPECT_EQ(s->Fill(0x99999999, 0, 5), 2u);
    auto block = Words(0);
    ASSERT_TRUE(s->ReadBlock(1, block.data()));
    EXPECT_EQ(block, Words(0x99999999));
    // Shrinking limits what this stream object can read but leaves the file's bytes in place. That
    // is why the stream opened below, again with two blocks, still finds the pattern in block 1.
    EXPECT_EQ(s->Resize(1), 1u);
    EXPECT_FALSE(s->ReadBlock(1, block.data()));
    s.reset();
    // Reopening finds the same file.
    std::unique_ptr<BlockStream> again = manager.CreateStream(&d);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->ReadBlock(1, block.data()));
    EXPECT_EQ(block, Words(0x99999999));
    again.reset();
    EXPECT_TRUE(manager.DeleteStream(0xAB));
    EXPECT_FALSE(IsExistingFile(path));
    // The file is gone, so a second delete of the same id has nothing to remove and answers false.
    EXPECT_FALSE(manager.DeleteStream(0xAB));
}

TEST_F(FileStreamTest, PersistStreamWritesTheMemoryStreamOut) {
    MemoryStreamManager memory;
    StreamDescriptor md;
    md.blockCount = 3;
    std::unique_ptr<BlockStream> m(memory.CreateStream(&md));
    // The reserve is a property of the stream and not of its blocks, so it has to be carried over
    // separately; it is checked on the file stream below.
    m->SetReserve(7);
    ASSERT_TRUE(m->WriteBlock(1, Words(0xFEEDF00D).data()));
    FileStreamManager manager(temp.Path());
    StreamDescriptor d;
    d.id = 0x8000000000000001ULL;
    // The descriptor gives just the id. The block count comes from the memory stream, whose chunks
    // are moved over and flushed, which leaves it with no chunks and the file stream cached and
    // clean.
    std::unique_ptr<FileBlockStream> f = manager.PersistStream(m.get(), d);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsCached());
    EXPECT_EQ(f->BlockCount(), 3u);
    EXPECT_EQ(f->GrowthReserve(), 7u);
    EXPECT_EQ(f->DirtyBlockCount(), 0u);
    EXPECT_EQ(m->ChunkCount(), 0u);
    // Reading through a separate BlockFile shows that the bytes are in the file and not just in
    // the new stream's cache.
    BlockFile file(temp.Path() + "/8000/0000/0000/0001");
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(file.GetSize(), 3 * kBlockSize);
    auto block = Words(0);
    ASSERT_TRUE(file.ReadBlock(1, block.data()));
    EXPECT_EQ(block, Words(0xFEEDF00D));
    // With no source stream there is nothing to persist: the answer is null and no stream is added
    // to the registry.
    EXPECT_EQ(manager.PersistStream(nullptr, d), nullptr);
    EXPECT_EQ(manager.StreamCount(), 1u);
}

TEST_F(FileStreamTest, FailedWritesReachTheCaller) {
    FaultEnv env;
    FileStreamManager manager(temp.Path(), &env);
    MemoryStreamManager memory;
    StreamDescriptor md;
    md.blockCount = 2;
    std::unique_ptr<BlockStream> m(memory.CreateStream(&md));
    StreamDescriptor d;
    d.id = 1;
    // The first write fails and later ones succeed. Block 0 is hit and block 1 gets through, which
    // leaves one dirty block.
    env.failWriteAt = 1;
    testing::internal::CaptureStdout();
    std::unique_ptr<BlockStream> f(manager.PersistStream(m.get(), d));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Debug: Write failed for block 0)\n");
    // A failed write does not lose the data: the stream is still returned, holding the block as
    // dirty, and a second flush stores it. Callers have to look at the dirty count, not just at
    // the pointer.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->DirtyBlockCount(), 1u);
    EXPECT_EQ(f->Flush(), 1u);
    EXPECT_EQ(f->DirtyBlockCount(), 0u);
}

// A pool stream over a real sparse file: a flush whose zero blocks are checked by asking
// the file system for holes leaves the same bytes and the same holes on the medium as one
// that reads them (the same file behind a wrapper, which cannot tell holes).
TEST(PoolHoleFlushTest, ZeroBlocksGoOutAsWhenTheStoreIsRead) {
    // What the medium holds before the flush: a block not written at all, a block with data, or a
    // block of zeros that was really written and so takes up space.
    enum Before { kHole, kData, kZeros };
    // What the cache holds at the flush: zeros, or data unlike the old content. Both are written
    // through the stream, so either way the block is dirty.
    enum Cached { kKeepZero, kNewData };
    struct Case {
        const char* name;
        Before before;
        Cached cached;
    };
    // Stream blocks 0-7 lie in one run, 8-15 in another; 6-9 straddle the two.
    const Case cases[16] = {
        {"hole stays a hole", kHole, kKeepZero},        {"data over a hole", kHole, kNewData},
        {"zeros over data", kData, kKeepZero},          {"zeros over written zeros", kZeros, kKeepZero},
        {"hole run 1", kHole, kKeepZero},               {"hole run 2", kHole, kKeepZero},
        {"hole at the run's end 1", kHole, kKeepZero},  {"hole at the run's end 2", kHole, kKeepZero},
        {"hole at the next run's start", kHole, kKeepZero}, {"data then zeros across", kData, kKeepZero},
        {"new data over data", kData, kNewData},        {"data over written zeros", kZeros, kNewData},
        {"tail hole 1", kHole, kKeepZero},              {"tail hole 2", kHole, kKeepZero},
        {"tail hole 3", kHole, kKeepZero},              {"last block", kHole, kKeepZero},
    };
    TempFolder temp;
    FaultEnv wrapped;
    // What two runs are compared by: the flush's count, the bytes read back, and the space the
    // file takes up on the file system.
    struct Outcome {
        uint32_t flushed = 0;
        std::vector<unsigned char> bytes;
        long long allocated = 0;
    };
    // Builds the medium, flushes the sixteen blocks over it and gathers the outcome. EXPECT is
    // used throughout because the lambda returns a value, and the ASSERT macros can only leave a
    // function that returns void.
    auto run = [&](Platform::Env* env, const std::string& path) {
        Outcome out;
        BlockDevice device(4096);
        auto owned = std::make_unique<FileMapper>(path, env);
        FileMapper* mapper = owned.get();
        uint64_t count = device.blockCount;
        EXPECT_TRUE(mapper->Open(&count));
        device.SetMapper(std::move(owned));
        BlockAllocator allocator(1000, 0);
        allocator.total = device.blockCount;
        PoolStreamManager manager(&device, &allocator);
        const uint64_t runStart[2] = {100, 1000};
        // Maps a stream block to its pool block: 3 gives 100 + 3, and 9 gives 1000 + 1.
        auto pool = [&](uint32_t i) { return runStart[i / 8] + i % 8; };
        for (uint32_t i = 0; i < 16; ++i) {
            // Hole blocks are skipped, not zeroed, since a written zero block would take up space
            // and no longer be a hole.
            if (cases[i].before == kHole) continue;
            const auto before = cases[i].before == kData ? Words(0x5000 + i) : Words(0);
            EXPECT_TRUE(mapper->WriteBlock(pool(i), before.data()));
        }
        // The word covers just the first run, so these eight blocks are loaded from the medium.
        // The other eight come from growth and start as zeros in the cache, whatever the medium
        // still holds at 1000 to 1007.
        uint64_t word = MakeExtent(100, 8);
        uint8_t dirty = 0;
        StreamDescriptor d;
        d.id = 7;
        d.blockCount = 8;
        d.extentWord = &word;
        d.dirtyFlag = &dirty;
        d.cached = true;
        std::unique_ptr<BlockStream> s = manager.CreateStream(&d);
        EXPECT_NE(s, nullptr);
        if (!s) return out;
        EXPECT_EQ(s->LoadChunks(0, 8, false, 0), 8u);
        EXPECT_EQ(s->Grow(8, 0), 8u);  // the second run, from the allocator
        for (uint32_t i = 0; i < 16; ++i) {
            // Confirms through Locate that the runs really lie where the lambda puts them;
            // otherwise the prepared contents would sit under the wrong blocks.
            EXPECT_EQ(pool(i), [&] {
                uint64_t at = 0;
                uint32_t left = 0;
                static_cast<PoolBlockStream*>(s.get())->Extents()->Locate(i, &at, &left);
                return at;
            }());
            const auto content = cases[i].cached == kNewData ? Words(0x9000 + i) : Words(0);
            EXPECT_TRUE(s->WriteBlock(i, content.data()));
        }
        out.flushed = s->Flush();
        EXPECT_EQ(s->DirtyBlockCount(), 0u);
        for (uint32_t i = 0; i < 16; ++i) {
            // The buffer starts as 0xEE, so a read that filled nothing could not pass for zeros.
            std::vector<unsigned char> back(kBlockSize, 0xEE);
            EXPECT_TRUE(mapper->ReadBlock(pool(i), back.data()));
            EXPECT_EQ(back, cases[i].cached == kNewData ? Words(0x9000 + i) : Words(0)) << cases[i].name;
            out.bytes.insert(out.bytes.end(), back.begin(), back.end());
        }
        // The file is flushed before its space is measured, because a file system may put off
        // allocating blocks until data is written out.
        EXPECT_TRUE(mapper->Flush());
        struct stat st;
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        out.allocated = static_cast<long long>(st.st_blocks);
        return out;
    };
    // Two separate files start out empty and get the same treatment. The plain environment can
    // report holes and the wrapped one cannot, so matching outcomes show that the shortcut changes
    // nothing.
    const Outcome seen = run(Platform::Env::Default(), temp.File("seen.dat"));
    const Outcome read = run(&wrapped, temp.File("read.dat"));
    EXPECT_EQ(seen.flushed, read.flushed);
    EXPECT_EQ(seen.flushed, 16u) << "zero blocks the store holds count as written";
    EXPECT_TRUE(seen.bytes == read.bytes);
    EXPECT_EQ(seen.allocated, read.allocated) << "a zero block over a hole must leave the hole";
}

// A load over a sparse medium reads the same bytes whether it asks the file system for
// holes and leaves them unread (plain files) or reads every block (the same files behind a
// wrapper, which cannot tell): data between holes, a block written as zeros, a block with
// data only at its end, data across a chunk boundary and across data files, and a tail
// never written. A block written into a hole after reopening reads back after the next.
TEST(SparseLoadTest, HolesReadAsZerosWhetherLeftUnreadOrRead) {
    enum Medium { kPodFile, kDataFiles, kStreamFile, kHeldBlocks };
    const struct {
        const char* name;
        Medium medium;
    } media[] = {{"one pod file", kPodFile},
                 {"data files of 300 blocks", kDataFiles},
                 {"a file per stream", kStreamFile},
                 {"held blocks", kHeldBlocks}};
    constexpr uint32_t kCount = 1100;  // three chunks: 512, 512, 76
    // The stream begins at pool block 50, so stream and pool numbers differ and mixing them up
    // would show. Its 1100 blocks end at 1149, inside the device's 1200.
    constexpr uint64_t kPoolFirst = 50;
    std::vector<std::vector<unsigned char>> expected(kCount, Words(0));
    std::vector<uint32_t> written;
    // The numbers put data on both sides of the chunk boundary at 512, and leave single-block gaps
    // such as 514 as well as long ones.
    for (uint32_t b : {0u, 1u, 2u, 3u, 301u, 302u, 305u, 510u, 511u, 512u, 513u, 515u, 899u}) {
        expected[b] = Words(0xD0000000 + b);
        written.push_back(b);
    }
    written.push_back(300);  // zeros written over the medium: data to the file system
    expected[600][kBlockSize - 1] = 0x5A;  // only the block's last byte is not zero
    written.push_back(600);
    const std::vector<unsigned char> later = Words(0x1A7E);  // written into the hole at 700

    for (const auto& m : media) {
        SCOPED_TRACE(m.name);
        TempFolder temp;
        FaultEnv wrapped;
        auto held = std::make_shared<HeldBlocks>();
        // Opens the medium through env, and a cached stream of kCount blocks over it.
        struct Open {
            // Members are destroyed in reverse order: the stream first, which may still flush,
            // then its manager, the allocator and the device. Changing the order would leave the
            // stream with dead objects.
            BlockDevice device{1200};
            // A borrowed pointer to the mapper the device owns. It stays null for the media
            // without a device, and the code that prepares the content chooses its way of writing
            // by that.
            DiskBlockMapper* mapper = nullptr;
            BlockAllocator allocator{1000, 0};
            std::unique_ptr<StreamManager> manager;
            uint64_t word = MakeExtent(kPoolFirst, kCount);
            uint8_t dirty = 0;
            std::unique_ptr<BlockStream> stream;
        };
        auto open = [&](Platform::Env* env) {
            auto o = std::make_unique<Open>();
            std::unique_ptr<DiskBlockMapper> mapper;
            if (m.medium == kPodFile) mapper = std::make_unique<FileMapper>(temp.File("pod.dat"), env);
            if (m.medium == kDataFiles) {
                // The medium is opened several times over the same folder, so CreateFolderPath
                // also has to succeed when the folder exists.
                EXPECT_TRUE(CreateFolderPath(temp.File("set")));
                auto set = std::make_unique<FileSetMapper>(temp.File("set"), env);
                // The size is set before Open and is the same at each opening, so a pool block is
                // looked up in the file where it was written.
                set->SetBlocksPerFile(300);
                mapper = std::move(set);
            }
            StreamDescriptor d;
            d.id = 0xAB;
            d.blockCount = kCount;
            d.extentWord = &o->word;
            d.dirtyFlag = &o->dirty;
            d.cached = true;
            if (mapper) {
                uint64_t count = o->device.blockCount;
                EXPECT_TRUE(mapper->Open(&count));
                o->mapper = mapper.get();
                o->device.SetMapper(std::move(mapper));
                o->allocator.total = o->device.blockCount;
                o->manager = std::make_unique<PoolStreamManager>(&o->device, &o->allocator);
                o->stream = o->manager->CreateStream(&d);
            } else if (m.medium == kStreamFile) {
                o->manager = std::make_unique<FileStreamManager>(temp.Path(), env);
                o->stream = o->manager->CreateStream(&d);
                // File streams start uncached whatever the descriptor says, so caching is switched
                // on afterwards.
                if (o->stream) o->stream->SetCached(true);
            } else {
                // Held blocks have no manager and ignore the environment. The content survives
                // from one opening to the next because each stream shares the same held object.
                o->stream = std::make_unique<HeldBlockStream>(d.id, kCount, 0, true, held);
            }
            EXPECT_NE(o->stream, nullptr);
            return o;
        };
        // Loads the whole stream and compares it block by block; withLater says whether block 700
        // is expected to hold the later content. The opened medium is returned so that a caller
        // can go on writing to it.
        auto loadAndCheck = [&](Platform::Env* env, bool withLater) {
            std::unique_ptr<Open> o = open(env);
            if (!o->stream) return o;
            EXPECT_EQ(o->stream->LoadChunks(0, kCount, false, 0), kCount);
            // Holes left unread must not count as failed reads, and a load must not mark blocks
            // dirty, or the next flush would fill the holes.
            EXPECT_EQ(o->stream->ReadBackFailures(), 0u);
            EXPECT_EQ(o->stream->DirtyBlockCount(), 0u);
            std::vector<unsigned char> back(kBlockSize);
            for (uint32_t b = 0; b < kCount; ++b) {
                std::fill(back.begin(), back.end(), 0xEE);
                if (!o->stream->ReadBlock(b, back.data())) {
                    ADD_FAILURE() << "block " << b << " not cached";
                    break;
                }
                EXPECT_TRUE(back == (withLater && b == 700 ? later : expected[b])) << "block " << b;
            }
            // The runs the store calls data hold every block that is not zeros, and leave
            // out the hole never written; a store that cannot tell says so.
            std::vector<std::pair<uint32_t, uint32_t>> runs;
            // The question starts at block 1 although block 0 holds data, so a run of data from 0
            // to 3 has to be clipped to begin at 1.
            if (o->stream->StoredDataRuns(1, kCount - 1, &runs)) {
                // An answer may come only from a plain file environment and not from held blocks.
                // The reverse is not required, since a file system may be unable to tell; the runs
                // must then be empty.
                EXPECT_NE(env, &wrapped);
                EXPECT_NE(m.medium, kHeldBlocks);
                // The first comparison guards the unsigned subtraction in the second: for b below
                // r.first the difference would wrap to a huge number.
                auto inRun = [&runs](uint32_t b) {
                    return std::any_of(runs.begin(), runs.end(),
                                       [b](const auto& r) { return b >= r.first && b - r.first < r.second; });
                };
                for (uint32_t b = 1; b < kCount; ++b) {
                    // Zero blocks are left out of this check because they may lie on either side:
                    // block 300 was written as zeros and can count as data.
                    if ((withLater && b == 700) || expected[b] != Words(0)) {
                        EXPECT_TRUE(inRun(b)) << "block " << b;
                    }
                }
                EXPECT_FALSE(inRun(1000));
                for (size_t i = 0; i < runs.size(); ++i) {
                    EXPECT_GE(runs[i].first, 1u);
                    EXPECT_LE(runs[i].first + runs[i].second, kCount);
                    if (i > 0) {
                        // Strictly greater means at least one block lies between two runs, so
                        // neighbouring data must come back as one run.
                        EXPECT_GT(runs[i].first, runs[i - 1].first + runs[i - 1].second) << "ascending, apart";
                    }
                }
            } else {
                EXPECT_TRUE(runs.empty());
            }
            return o;
        };

        {  // The content, written straight to the medium; the rest stays a hole.
            std::unique_ptr<Open> o = open(Platform::Env::Default());
            ASSERT_NE(o->stream, nullptr);
            for (uint32_t b : written) {
                // Both ways go past the cache. Nothing has been loaded, so closing the stream at
                // the end of this scope adds no writes of its own.
                if (o->mapper) ASSERT_TRUE(o->mapper->WriteBlock(kPoolFirst + b, expected[b].data()));
                else ASSERT_TRUE(o->stream->WriteStoredBlock(b, expected[b].data()));
            }
            if (m.medium == kStreamFile) {
                // The last block written is 899, so the file would end there. Setting the full
                // length makes blocks 900 to 1099 a hole inside the file and not a range beyond
                // its end.
                ASSERT_TRUE(static_cast<FileBlockStream*>(o->stream.get())->File()->SetSize(uint64_t{kCount} * kBlockSize));
            }
        }
        // The cast gives both list entries the same pointer type, which the loop needs to deduce
        // its list. These passes change nothing, so both see the same medium.
        for (Platform::Env* env : {Platform::Env::Default(), static_cast<Platform::Env*>(&wrapped)}) {
            SCOPED_TRACE(env == &wrapped ? "every block read" : "holes asked for");
            loadAndCheck(env, false);
        }
        {  // Written into a hole through the cache, flushed as the stream goes.
            std::unique_ptr<Open> o = loadAndCheck(Platform::Env::Default(), false);
            ASSERT_TRUE(o->stream->WriteBlock(700, later.data()));
            // Just the block written is dirty, so one block goes out and the holes around it
            // remain.
            EXPECT_EQ(o->stream->Flush(), 1u);
        }
        for (Platform::Env* env : {Platform::Env::Default(), static_cast<Platform::Env*>(&wrapped)}) {
            SCOPED_TRACE(env == &wrapped ? "reopened, every block read" : "reopened, holes asked for");
            loadAndCheck(env, true);
        }
    }
}

// Whether the block's page is in memory, asked without touching it.
static bool Resident(const unsigned char* block) {
    // One byte receives the state of one page, so a block may not be larger than a page, and
    // mincore requires an address on a page boundary. The lowest bit is the one that says the page
    // is resident.
    unsigned char in = 0;
    EXPECT_EQ(::mincore(const_cast<unsigned char*>(block), kBlockSize, &in), 0);
    return (in & 1) != 0;
}

// Blocks grown with zeros ahead of their use (an object table grows by thousands): their
// zeros reach the store from the stream's own buffer, over bytes a reused block still held
// there, and the blocks are clean after, so no flush reads their pages in. A write the
// store refuses is reported, and its blocks stay dirty for the next flush.
TEST_F(PoolFixture, ZeroGrowthIsStoredWithoutTouchingTheCache) {
    uint64_t word = 0;
    std::unique_ptr<BlockStream> s(NewStream(10, &word));
    ASSERT_TRUE(s->WriteBlock(8, Words(0x77).data()));
    s->Flush();
    auto stored = Words(0);
    ASSERT_TRUE(mapper->ReadBlock(1008, stored.data()));
    ASSERT_EQ(stored, Words(0x77));
    EXPECT_EQ(s->Shrink(5), 0u);
    // The kept run comes back first (its store still holds 0x77), then new blocks.
    ASSERT_EQ(s->Grow(1000, 0), 1000u);
    ASSERT_EQ(static_cast<PoolBlockStream*>(s.get())->Extents()->totalBlocks, 1005u);
    EXPECT_TRUE(s->WriteZeroBlocks(5, 1000));
    EXPECT_EQ(s->DirtyBlockCount(), 0u);
    ASSERT_TRUE(mapper->ReadBlock(1008, stored.data()));
    EXPECT_EQ(stored, Words(0));
    // Taking the block gives its address without reading it, so the check does not itself bring
    // the page in.
    EXPECT_FALSE(Resident(s->TakeCachedBlock(900)));
    mapper->calls.clear();
    EXPECT_EQ(s->Flush(), 0u);
    EXPECT_TRUE(mapper->Writes().empty());

    ASSERT_EQ(s->Grow(10, 0), 10u);
    // Stream block 1010 lies at pool block 2010, in the middle of the blocks 1005 to 1014 being
    // written. How many of its neighbours stay dirty depends on how the write is divided, hence
    // the check for at least one.
    mapper->refused.insert(1000 + 1010);
    EXPECT_FALSE(s->WriteZeroBlocks(1005, 10));
    EXPECT_GE(s->DirtyBlockCount(), 1u);
}

// What holds nothing takes no memory: a new chunk is zero pages until written, growth by
// zeros writes none, and a load leaves the medium's holes unread. (mincore tells which
// pages of the chunks are resident.)
TEST(SparseLoadTest, ZeroBlocksStayOffTheResidentSet) {
    // A block's memory without touching it: handed out once, so each block is asked once.
    auto blockAt = [](BlockStream* s, uint32_t b) { return s->TakeCachedBlock(b); };

    MemoryStreamManager memory;
    StreamDescriptor md;
    // 512 blocks fit one chunk, so written and untouched blocks share an allocation, and block 4,
    // right after the written one, has to stay out on its own.
    md.blockCount = 512;
    std::unique_ptr<BlockStream> m(memory.CreateStream(&md));
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->WriteBlock(3, Words(0x33).data()));
    EXPECT_TRUE(Resident(blockAt(m.get(), 3)));
    EXPECT_FALSE(Resident(blockAt(m.get(), 4)));
    EXPECT_FALSE(Resident(blockAt(m.get(), 511)));
    // Zero growth adds blocks 512 to 611 and leaves block 600 untouched. The next growth adds 612
    // to 711 with a pattern that has to be written, so block 650 is resident.
    EXPECT_EQ(m->Grow(100, 0), 100u);
    EXPECT_FALSE(Resident(blockAt(m.get(), 600)));
    EXPECT_EQ(m->Grow(100, 0x01010101), 100u);
    EXPECT_TRUE(Resident(blockAt(m.get(), 650)));

    TempFolder temp;
    const std::string path = temp.File("pod.dat");
    {
        auto probe = Platform::Env::Default()->OpenFile(temp.File("probe.dat"), Platform::OpenMode::CreateNew, nullptr);
        ASSERT_NE(probe, nullptr);
        // Extending an empty file by truncation makes it one hole. If the file system cannot
        // answer, or calls that data, the rest cannot hold and is skipped; the memory part above
        // has been checked by then.
        ASSERT_TRUE(probe->Truncate(2 * kBlockSize));
        std::vector<Platform::ByteRange> data;
        if (!probe->DataRanges(0, kBlockSize, &data) || !data.empty()) GTEST_SKIP() << "no hole query here";
    }
    BlockDevice device(2000);
    auto owned = std::make_unique<FileMapper>(path);
    FileMapper* mapper = owned.get();
    uint64_t count = device.blockCount;
    ASSERT_TRUE(mapper->Open(&count));
    device.SetMapper(std::move(owned));
    // Pool block 105 is block 5 of a stream that starts at 100. It is the one block with data, so
    // block 6 beside it and the distant block 400 have to stay unread.
    ASSERT_TRUE(mapper->WriteBlock(105, Words(0x55).data()));
    BlockAllocator allocator(1000, 0);
    allocator.total = device.blockCount;
    PoolStreamManager manager(&device, &allocator);
    uint64_t word = MakeExtent(100, 512);
    StreamDescriptor d;
    d.blockCount = 512;
    d.extentWord = &word;
    d.cached = true;
    std::unique_ptr<BlockStream> s(manager.CreateStream(&d));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->LoadChunks(0, 512, false, 0), 512u);
    EXPECT_TRUE(Resident(blockAt(s.get(), 5)));
    EXPECT_FALSE(Resident(blockAt(s.get(), 6)));
    EXPECT_FALSE(Resident(blockAt(s.get(), 400)));
}

// Blocks readied for writing are resident before anything reads them, and keep their bytes:
// a written block its data, a fresh one zeros. Blocks outside the run stay off the set.
TEST(SparseLoadTest, BlocksReadiedForWritingAreResidentWithTheirBytes) {
    MemoryStreamManager memory;
    StreamDescriptor md;
    md.blockCount = 512;
    std::unique_ptr<BlockStream> m(memory.CreateStream(&md));
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->WriteBlock(3, Words(0x33).data()));
    ASSERT_EQ(m->Grow(100, 0), 100u);
    // Readies blocks 2 to 5, among them block 3, whose data must survive being readied.
    m->ReadyForWriting(2, 4);
    // The stream has 612 blocks, so a run of 200 from 560 stops after 611, which is checked below
    // as the last block reached.
    m->ReadyForWriting(560, 200);  // runs past the count stop at it
    for (uint32_t b : {2u, 3u, 5u, 560u, 611u}) {
        SCOPED_TRACE(b);
        unsigned char* block = m->TakeCachedBlock(b);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(Resident(block));
        const std::vector<unsigned char> expected = Words(b == 3 ? 0x33 : 0);
        EXPECT_EQ(std::memcmp(block, expected.data(), kBlockSize), 0);
    }
    // Blocks 6 and 559 lie directly outside the two runs, so they show that readying does not
    // spill over an edge.
    EXPECT_FALSE(Resident(m->TakeCachedBlock(6)));
    EXPECT_FALSE(Resident(m->TakeCachedBlock(559)));
}

}  // namespace
}  // namespace BlockStreamTestFile
