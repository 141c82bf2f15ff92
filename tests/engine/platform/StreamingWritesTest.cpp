// Writes made under a StreamingWrites scope leave exactly the bytes plain writes leave:
// the same write sequences go to two files, one plain and one streamed, and the files are
// compared after the writes and again after Sync and a reopen.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/Env.h"
#include "engine/platform/StreamingWrites.h"
#include "support/TempFolder.h"

namespace StreamingWritesTestFile {
namespace {

using Platform::Env;
using Platform::OpenMode;
using Platform::StreamingWrites;

namespace {

constexpr uint64_t kMiB = 1ULL << 20;

struct Write {
    uint64_t offset;
    uint64_t bytes;
    int seed;
    int thread;  // writes of different threads run side by side
};

struct WriteCase {
    const char* name;
    std::vector<Write> writes;
};

std::vector<char> Pattern(uint64_t n, int seed) {
    std::vector<char> out(n);
    for (uint64_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + seed * 17 + i / 4093) & 0xFF);
    return out;
}

std::vector<Write> Sequential(uint64_t first, uint64_t bytes, int count, int seed) {
    std::vector<Write> out;
    for (int i = 0; i < count; ++i) out.push_back(Write{first + i * bytes, bytes, seed + i, 0});
    return out;
}

std::vector<Write> Joined(std::vector<Write> a, const std::vector<Write>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two threads interleave their chunks of one region, as two import workers do.
std::vector<Write> TwoWriters() {
    std::vector<Write> out;
    for (int i = 0; i < 12; ++i) out.push_back(Write{i * 2 * kMiB, 2 * kMiB, i, i % 2});
    return out;
}

void Apply(Platform::File* file, const std::vector<Write>& writes, bool streamed) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            std::unique_ptr<StreamingWrites> scope(streamed ? new StreamingWrites : nullptr);
            for (const Write& w : writes) {
                if (w.thread != t) continue;
                const std::vector<char> data = Pattern(w.bytes, w.seed);
                ASSERT_TRUE(file->WriteAt(w.offset, data.data(), data.size()));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
}

std::vector<char> Contents(Platform::File* file) {
    uint64_t size = 0;
    EXPECT_TRUE(file->Size(&size));
    std::vector<char> out(size);
    size_t got = 0;
    EXPECT_TRUE(file->ReadAt(0, out.data(), out.size(), &got));
    EXPECT_EQ(got, size);
    return out;
}

class StreamingWritesTest : public ::testing::TestWithParam<WriteCase> {
protected:
    TempFolder temp;
    Env* env = Env::Default();
};

TEST_P(StreamingWritesTest, LeavesTheBytesPlainWritesLeave) {
    const WriteCase& c = GetParam();
    const std::string plainPath = temp.File("plain.dat");
    const std::string streamedPath = temp.File("streamed.dat");
    {
        auto plain = env->OpenFile(plainPath, OpenMode::CreateNew, nullptr);
        auto streamed = env->OpenFile(streamedPath, OpenMode::CreateNew, nullptr);
        ASSERT_TRUE(plain && streamed);
        Apply(plain.get(), c.writes, false);
        Apply(streamed.get(), c.writes, true);
        // Before any sync: what was streamed and dropped from the cache reads back the same.
        EXPECT_TRUE(Contents(plain.get()) == Contents(streamed.get()));
        EXPECT_TRUE(plain->Sync());
        EXPECT_TRUE(streamed->Sync());
        EXPECT_TRUE(streamed->LastFailure().IsOk());
        EXPECT_TRUE(streamed->Close());
    }
    auto plain = env->OpenFile(plainPath, OpenMode::OpenExisting, nullptr);
    auto streamed = env->OpenFile(streamedPath, OpenMode::OpenExisting, nullptr);
    ASSERT_TRUE(plain && streamed);
    const std::vector<char> expected = Contents(plain.get());
    EXPECT_FALSE(expected.empty());
    EXPECT_TRUE(expected == Contents(streamed.get()));
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, StreamingWritesTest,
    ::testing::Values(
        WriteCase{"SmallWritesOnly", Sequential(0, 4096, 40, 1)},
        WriteCase{"JustBelowAndAtTheThreshold", Joined(Sequential(0, kMiB - 4096, 1, 2), Sequential(kMiB, kMiB, 3, 3))},
        // More than the allowance behind: the oldest ranges are dropped from the cache.
        WriteCase{"LongRunBeyondTheAllowance", Sequential(0, 4 * kMiB, 9, 4)},
        WriteCase{"UnalignedOffsetsAndLengths", Sequential(3, kMiB + 7, 20, 5)},
        // Dropped ranges written again, partly and whole, then one more pass over them.
        WriteCase{"RewrittenAfterBeingDropped",
                  Joined(Joined(Sequential(0, 2 * kMiB, 12, 6), Sequential(kMiB, 3 * kMiB, 3, 30)),
                         Joined(Sequential(0, 2 * kMiB, 2, 40), std::vector<Write>{{5 * kMiB + 1, 100, 50, 0}}))},
        WriteCase{"BackwardsWithGapsLeavesHoles",
                  std::vector<Write>{{40 * kMiB, 2 * kMiB, 7, 0}, {20 * kMiB, 3 * kMiB, 8, 0},
                                     {30 * kMiB, kMiB, 9, 0}, {0, 8 * kMiB, 10, 0},
                                     {64 * kMiB, 9 * kMiB, 11, 0}}},
        WriteCase{"TwoThreadsInterleaved", TwoWriters()}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(StreamingWritesScopeTest, NestsAndBelongsToItsThread) {
    EXPECT_FALSE(StreamingWrites::Active());
    {
        StreamingWrites outer;
        EXPECT_TRUE(StreamingWrites::Active());
        {
            StreamingWrites inner;
            EXPECT_TRUE(StreamingWrites::Active());
        }
        EXPECT_TRUE(StreamingWrites::Active());
        bool elsewhere = true;
        std::thread([&] { elsewhere = StreamingWrites::Active(); }).join();
        EXPECT_FALSE(elsewhere);
    }
    EXPECT_FALSE(StreamingWrites::Active());
}

}  // namespace

}  // namespace
}  // namespace StreamingWritesTestFile
