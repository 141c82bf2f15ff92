// Blocks written in runs of copies against FlushBlock one block at a time: the same bytes
// on the store, the same dirty state after a flush, a failed write retried at the next
// one, and a block changed after it was copied keeping its new bytes in the cache.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/BlockAllocator.h"
#include "engine/storage/BlockDevice.h"
#include "engine/storage/BlockRunWriter.h"
#include "engine/storage/BlockStream.h"
#include "engine/storage/Extent.h"
#include "engine/storage/StreamManager.h"
#include "RecordingMapper.h"

namespace BlockRunWriterTestFile {
namespace {

using namespace BlockStreams;
using Call = RecordingMapper::Call;

namespace {

constexpr uint64_t kPoolStart = 1000;
// Short runs, so that small streams show where runs are cut.
constexpr uint32_t kCaseRunBlocks = 4;

struct RunCase {
    const char* name;
    uint32_t blocks;                    // the stream's size
    std::vector<uint32_t> owned;        // the owner's blocks in its list order
    std::set<uint32_t> dirty;           // those changed since the last flush
    std::set<uint32_t> zeros;           // changed to all zeros
    std::set<uint32_t> storedData;      // the store held data there before
    uint32_t shortLoadAt;               // a refused read at load (the rest stay uncached); ~0: none
    std::set<uint32_t> refusedWrites;   // stream blocks whose first write fails
    uint32_t changedAfterCopy;          // changed by another thread once copied; ~0: none
    std::vector<Call> runWrites;        // the writes in runs (empty: not checked)
};

constexpr uint32_t kNone = ~uint32_t{0};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint32_t> Range(uint32_t first, uint32_t end) {
    std::vector<uint32_t> out;
    for (uint32_t i = first; i < end; ++i) out.push_back(i);
    return out;
}

std::set<uint32_t> RangeSet(uint32_t first, uint32_t end) {
    const std::vector<uint32_t> r = Range(first, end);
    return {r.begin(), r.end()};
}

std::vector<unsigned char> Content(uint32_t pattern) {
    std::vector<unsigned char> out(kBlockSize);
    for (size_t i = 0; i < out.size(); i += 4) std::memcpy(&out[i], &pattern, 4);
    return out;
}

// One pool stream over a recording mapper, prepared as the case says.
struct Side {
    explicit Side(const RunCase& c) : device(100000), allocator(1000, 0), manager(&device, &allocator) {
        auto owned = std::make_unique<RecordingMapper>(device.blockCount);
        mapper = owned.get();
        device.SetMapper(std::move(owned));
        allocator.total = device.blockCount;
        for (uint32_t i : c.storedData) mapper->blocks[kPoolStart + i] = Content(0x5000 + i);
        if (c.shortLoadAt != kNone) mapper->refused.insert(kPoolStart + c.shortLoadAt);
        word = MakeExtent(kPoolStart, c.blocks);
        StreamDescriptor d;
        d.id = 9;
        d.blockCount = c.blocks;
        d.extentWord = &word;
        d.dirtyFlag = &dirtyFlag;
        d.cached = true;
        stream = manager.CreateStream(&d);
        testing::internal::CaptureStdout();
        if (stream) stream->LoadChunks(0, c.blocks, false, 0);
        testing::internal::GetCapturedStdout();
        mapper->refused.clear();
        if (!stream) return;
        // The owner holds each block's bytes and changes them in place.
        for (uint32_t i : c.owned) data.push_back(stream->TakeCachedBlock(i));
        for (size_t k = 0; k < c.owned.size(); ++k) {
            const uint32_t i = c.owned[k];
            if (!c.dirty.count(i) || !data[k]) continue;
            const std::vector<unsigned char> bytes = c.zeros.count(i) ? Content(0) : Content(0x9000 + i);
            std::memcpy(data[k], bytes.data(), kBlockSize);
            stream->MarkDirty(i);
        }
        for (uint32_t i : c.refusedWrites) mapper->refused.insert(kPoolStart + i);
        mapper->calls.clear();
    }

    // What another thread does to a block once the flush has it.
    void Change(const RunCase& c, uint32_t block) {
        for (size_t k = 0; k < c.owned.size(); ++k)
            if (c.owned[k] == block && data[k]) data[k][0] ^= 0xFF;
    }

    // The flush of every owned block under its own lock, as the owner makes it.
    uint32_t Flush(const RunCase& c, bool inRuns) {
        testing::internal::CaptureStdout();
        uint32_t written = 0;
        BlockRunWriter run(stream.get(), kCaseRunBlocks);
        for (uint32_t i : c.owned) {
            if (!stream->TakeDirty(i)) continue;
            if (!inRuns || !run.Add(i)) {
                stream->MarkDirty(i);
                written += stream->FlushBlock(i);
            }
            if (i == c.changedAfterCopy) Change(c, i);
        }
        written += run.Finish();
        failureText = testing::internal::GetCapturedStdout();
        return written;
    }

    std::set<uint32_t> DirtyBlocks(uint32_t blocks) {
        std::set<uint32_t> out;
        for (uint32_t i = 0; i < blocks; ++i) {
            if (stream->TakeDirty(i)) {
                out.insert(i);
                stream->MarkDirty(i);
            }
        }
        return out;
    }

    std::vector<std::vector<unsigned char>> Cached(uint32_t blocks) {
        std::vector<std::vector<unsigned char>> out;
        for (uint32_t i = 0; i < blocks; ++i) {
            std::vector<unsigned char> b(kBlockSize, 0xEE);
            stream->ReadBlock(i, b.data());
            out.push_back(b);
        }
        return out;
    }

    BlockDevice device;
    RecordingMapper* mapper = nullptr;
    BlockAllocator allocator;
    PoolStreamManager manager;
    uint64_t word = 0;
    uint8_t dirtyFlag = 0;
    std::unique_ptr<BlockStream> stream;
    std::vector<unsigned char*> data;
    std::string failureText;
};

class BlockRunWriterCases : public ::testing::TestWithParam<RunCase> {};

TEST_P(BlockRunWriterCases, StoresWhatOneBlockAtATimeStores) {
    const RunCase& c = GetParam();
    Side single(c), runs(c);
    ASSERT_TRUE(single.stream && runs.stream);
    const uint32_t singleWritten = single.Flush(c, false);
    const uint32_t runWritten = runs.Flush(c, true);
    if (!c.runWrites.empty()) {
        EXPECT_EQ(runs.mapper->Writes(), c.runWrites);
    }
    EXPECT_LE(runs.mapper->Writes().size(), single.mapper->Writes().size());
    EXPECT_TRUE(runs.Cached(c.blocks) == single.Cached(c.blocks)) << "the cache keeps later changes";
    if (c.refusedWrites.empty()) {
        EXPECT_EQ(runWritten, singleWritten);
        EXPECT_EQ(runs.failureText, single.failureText);
        EXPECT_TRUE(runs.mapper->blocks == single.mapper->blocks);
        EXPECT_EQ(runs.DirtyBlocks(c.blocks), single.DirtyBlocks(c.blocks));
    } else {
        // A failed run stays dirty as a whole: every block the single writes left dirty,
        // and maybe its neighbours.
        EXPECT_LE(runWritten, singleWritten);
        EXPECT_FALSE(runs.failureText.empty());
        const std::set<uint32_t> left = runs.DirtyBlocks(c.blocks);
        for (uint32_t i : single.DirtyBlocks(c.blocks)) EXPECT_TRUE(left.count(i)) << i;
        runs.mapper->refused.clear();
        single.mapper->refused.clear();
        runs.Flush(c, true);
        single.Flush(c, false);
        EXPECT_TRUE(runs.mapper->blocks == single.mapper->blocks) << "the next flush mends the store";
        EXPECT_TRUE(runs.DirtyBlocks(c.blocks).empty());
    }
    for (uint32_t i = 0; i < c.blocks; ++i) {
        const bool changed = c.dirty.count(i) && (c.shortLoadAt == kNone || i < c.shortLoadAt);
        auto it = runs.mapper->blocks.find(kPoolStart + i);
        if (changed && !c.zeros.count(i)) {
            ASSERT_NE(it, runs.mapper->blocks.end()) << i;
            EXPECT_EQ(it->second, Content(0x9000 + i)) << i << ": the copy taken, not a later change";
        }
    }
}

// A long flush starts its blocks on their way to the device as it goes, so that the closing
// sync has less to wait for; a short one leaves that to its owner.
TEST(BlockRunWriterWriteBack, StartedEveryFewMegabytesOfALongFlush) {
    const uint32_t every = BlockRunWriter::kWriteBackEvery;
    struct Case {
        uint32_t blocks;
        std::vector<uint64_t> startedAt;
    };
    for (const Case& k : {Case{every - 1, {}}, Case{every, {every}}, Case{2 * every + 100, {every, 2 * every}}}) {
        const RunCase c{"", k.blocks, Range(0, k.blocks), RangeSet(0, k.blocks), {}, {}, kNone, {}, kNone, {}};
        Side side(c);
        ASSERT_TRUE(side.stream);
        EXPECT_EQ(side.Flush(c, true), k.blocks);
        EXPECT_EQ(side.mapper->writeBacksAt, k.startedAt) << k.blocks << " blocks";
    }
}

// The expected writes below are cut at runs of kCaseRunBlocks (4) blocks.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockRunWriterCases,
    ::testing::Values(
        RunCase{"OneBlock", 8, Range(0, 8), {3}, {}, {}, kNone, {}, kNone, {{true, 1003, 0}}},
        RunCase{"Neighbours", 16, Range(0, 16), RangeSet(2, 12), {}, {}, kNone, {}, kNone,
                {{true, 1002, 4}, {true, 1006, 4}, {true, 1010, 2}}},
        RunCase{"LongerThanARun", 10, Range(0, 10), RangeSet(0, 10), {}, {}, kNone, {}, kNone,
                {{true, 1000, 4}, {true, 1004, 4}, {true, 1008, 2}}},
        RunCase{"ManyRuns", 600, Range(0, 600), RangeSet(0, 600), {}, {}, kNone, {}, kNone, {}},
        RunCase{"CleanBlocksSplitRuns", 12, Range(0, 12), {0, 1, 2, 5, 6, 9}, {}, {}, kNone, {}, kNone,
                {{true, 1000, 3}, {true, 1005, 2}, {true, 1009, 0}}},
        RunCase{"ListOutOfOrder", 12, {7, 8, 9, 1, 2, 3, 0}, {7, 8, 9, 1, 2, 3, 0}, {}, {}, kNone, {}, kNone,
                {{true, 1007, 3}, {true, 1001, 3}, {true, 1000, 0}}},
        RunCase{"ZerosOverUnwrittenStoreStayUnwritten", 10, Range(0, 10), RangeSet(0, 10), {3, 4, 9}, {}, kNone,
                {}, kNone, {}},
        RunCase{"ZerosOverStoredData", 10, Range(0, 10), RangeSet(0, 10), {3, 4}, {3, 4}, kNone, {}, kNone,
                {{true, 1000, 3}, {true, 1003, 0}, {true, 1004, 0}, {true, 1005, 3}, {true, 1008, 2}}},
        RunCase{"StandInsOfAShortLoadNeverWritten", 8, Range(0, 8), RangeSet(0, 8), {}, {}, 5, {}, kNone, {}},
        RunCase{"UnownedBlocksLeftToTheStream", 12, {0, 1, 4, 5}, {0, 1, 4, 5}, {}, {}, kNone, {}, kNone,
                {{true, 1000, 2}, {true, 1004, 2}}},
        RunCase{"ChangedAfterCopy", 8, Range(0, 8), RangeSet(0, 8), {}, {}, kNone, {}, 2,
                {{true, 1000, 4}, {true, 1004, 4}}},
        RunCase{"FailedWriteInARun", 8, Range(0, 8), RangeSet(0, 8), {}, {}, kNone, {3}, kNone, {}},
        RunCase{"FailedWriteAlone", 8, Range(0, 8), {1, 5}, {}, {}, kNone, {5}, kNone, {}},
        RunCase{"NothingDirty", 8, Range(0, 8), {}, {}, {}, kNone, {}, kNone, {}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace
}  // namespace BlockRunWriterTestFile
