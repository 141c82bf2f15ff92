/*
 * Exercises block-wise file access and the folder helpers against a real temporary folder, which
 * the fixture creates anew for each test. File tests create or open a BlockFile, move data in
 * whole blocks or as sequential bytes, and then check return values, file sizes and the last
 * recorded failure. Write errors are injected through an environment object handed to the file.
 * Folder tests cover path creation, as a table of cases, and directory listings.
 */
#include <algorithm>
#include <cerrno>
#include <thread>

#include "engine/storage/BlockFile.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"
#include "support/CaseName.h"

namespace BlockFileTestFile {
namespace {

namespace {

std::vector<unsigned char> Filled(size_t blocks, unsigned char value) {
    return std::vector<unsigned char>(blocks * kBlockSize, value);
}

}  // namespace

class BlockFileTest : public ::testing::Test {
protected:
    TempFolder temp;
};

TEST_F(BlockFileTest, BlocksRoundTripAndShortReads) {
    BlockFile file(temp.File("a.dat"));
    ASSERT_TRUE(file.Create());
    auto three = Filled(3, 0x5A);
    EXPECT_EQ(file.WriteBlocks(2, 3, three.data()), 3u);  // blocks 0 and 1 stay a hole
    EXPECT_EQ(file.GetSize(), 5 * kBlockSize);

    // Prefilled with 0xFF, so the zeros expected below can only come from the read.
    auto in = Filled(1, 0xFF);
    EXPECT_TRUE(file.ReadBlock(0, in.data()));
    EXPECT_EQ(in, Filled(1, 0));  // a never-written block reads as zeros
    EXPECT_TRUE(file.ReadBlock(4, in.data()));
    EXPECT_EQ(in, Filled(1, 0x5A));

    // Past the end: the single form fails, the multi form counts whole blocks present.
    EXPECT_FALSE(file.ReadBlock(5, in.data()));
    auto many = Filled(4, 0);
    // Blocks 3 and 4 exist and 5 and 6 do not, so two of the four requested are counted.
    EXPECT_EQ(file.ReadBlocks(3, 4, many.data()), 2u);
    auto one = Filled(1, 0x11);
    // UINT64_MAX as a position means the end of the file.
    ASSERT_TRUE(file.Seek(UINT64_MAX));
    EXPECT_EQ(file.Write(one.data(), 100), 100u);  // a partial block at the end
    // Block 5 now holds only 100 bytes. A partial block does not count as read, so only block 4
    // does, and the single read of block 5 fails as well.
    EXPECT_EQ(file.ReadBlocks(4, 2, many.data()), 1u);
    EXPECT_FALSE(file.ReadBlock(5, in.data()));
}

TEST_F(BlockFileTest, SeekAndWriteAppendSequentially) {
    BlockFile file(temp.File("seq.txt"));
    ASSERT_TRUE(file.Create());
    EXPECT_EQ(file.Write("hello ", 6), 6u);
    EXPECT_EQ(file.Write("world", 5), 5u);
    // Writes continue where the last one ended, so overwriting the first letter needs a seek back,
    // and appending needs another seek or the next byte would land at offset 1. The file ends as
    // "Jello world!", 12 bytes.
    ASSERT_TRUE(file.Seek(0));
    EXPECT_EQ(file.Write("J", 1), 1u);
    ASSERT_TRUE(file.Seek(UINT64_MAX));
    EXPECT_EQ(file.Write("!", 1), 1u);
    EXPECT_EQ(file.GetSize(), 12u);
    std::vector<unsigned char> back(kBlockSize);
    EXPECT_EQ(file.ReadBlocks(0, 1, back.data()), 0u);  // not a whole block
    // A second object on the same path sees all 12 bytes while the writer is still open.
    BlockFile reader(temp.File("seq.txt"));
    ASSERT_TRUE(reader.Open());
    EXPECT_EQ(reader.GetSize(), 12u);
}

TEST_F(BlockFileTest, CreateOpenAndCloseReportOsErrors) {
    std::string path = temp.File("x.dat");
    BlockFile missing(path);
    EXPECT_FALSE(missing.Open());
    EXPECT_EQ(missing.LastFailure().Kind(), Platform::ErrorKind::NotFound);
    EXPECT_NE(missing.LastFailure().Message().find(path), std::string::npos) << missing.LastFailure().Message();
    // Closing a file that was never opened reports failure.
    EXPECT_FALSE(missing.Close());

    BlockFile made(path);
    ASSERT_TRUE(made.Create());
    auto block = Filled(1, 7);
    ASSERT_TRUE(made.WriteBlock(0, block.data()));
    EXPECT_TRUE(made.Close());
    EXPECT_FALSE(made.IsOpen());

    BlockFile again(path);
    // Create refuses an existing path instead of truncating it. The system's EEXIST is reported
    // with the kind InvalidArgument, and its text stays in the message. The same object can still
    // open the file afterwards.
    EXPECT_FALSE(again.Create());
    EXPECT_EQ(again.LastFailure().Kind(), Platform::ErrorKind::InvalidArgument);
    EXPECT_NE(again.LastFailure().Message().find(Platform::ErrorText(EEXIST)), std::string::npos);
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(again.GetSize(), kBlockSize);  // the existing file was not touched
}

TEST_F(BlockFileTest, CreateMakesMissingParentFolders) {
    std::string path = temp.Path() + "/a/b/c/pod.dat";
    BlockFile file(path);
    ASSERT_TRUE(file.Create());
    EXPECT_TRUE(IsExistingFolder(temp.Path() + "/a/b/c"));
    EXPECT_TRUE(IsExistingFile(path));
    // Each of the two checks accepts only its own kind: a folder is not an existing file, and a
    // file is not an existing folder.
    EXPECT_FALSE(IsExistingFile(temp.Path() + "/a"));
    EXPECT_FALSE(IsExistingFolder(path));
    EXPECT_TRUE(DeleteFilePath(path));
    EXPECT_FALSE(IsExistingFile(path));
    // A second delete fails because the name is already gone.
    EXPECT_FALSE(DeleteFilePath(path));
}

TEST_F(BlockFileTest, FailedWritesAreReportedAndSeekProblemsPrinted) {
    // Declared before the file, which keeps a pointer to it, so that it is destroyed after the
    // file.
    FaultEnv env;
    BlockFile file(temp.File("f.dat"), &env);
    ASSERT_TRUE(file.Create());
    auto two = Filled(2, 1);
    env.failWriteAt = 1;
    // A write that fails outright counts no blocks, and the failure names the file.
    EXPECT_EQ(file.WriteBlocks(0, 2, two.data()), 0u);
    EXPECT_EQ(file.LastFailure().Kind(), Platform::ErrorKind::IOError);
    EXPECT_NE(file.LastFailure().Message().find("f.dat"), std::string::npos) << file.LastFailure().Message();
    EXPECT_TRUE(file.WriteBlock(0, two.data()));  // only the first write failed
    EXPECT_FALSE(file.ReadBlock(0, nullptr));

    testing::internal::CaptureStdout();
    // Block 2^52 times 4096 bytes is 2^64, which wraps to 0 in 64 bits. The call must notice this
    // instead of writing over block 0, and the message shows the start as 0.
    EXPECT_EQ(file.WriteBlocks(0x10000000000000ULL, 1, two.data()), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Debug - Seek Problem (start: 0)\n");
}

TEST_F(BlockFileTest, ParallelReadsWithAndWithoutTheLock) {
    BlockFile file(temp.File("p.dat"));
    ASSERT_TRUE(file.Create());
    std::vector<unsigned char> data(64 * kBlockSize);
    // Each block is filled with its own number, which fits a byte because there are only 64. A
    // reader can then tell from the first and last byte whether it got the right block in one
    // piece.
    for (size_t b = 0; b < 64; ++b) std::fill_n(data.begin() + b * kBlockSize, kBlockSize, static_cast<unsigned char>(b));
    ASSERT_EQ(file.WriteBlocks(0, 64, data.data()), 64u);
    for (bool locked : {true, false}) {
        file.SetReadLock(locked);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // t is captured by value because the loop changes it while earlier threads are already
            // running.
            threads.emplace_back([&, t] {
                std::vector<unsigned char> block(kBlockSize);
                for (int i = 0; i < 200; ++i) {
                    // 7 shares no factor with 64, so 64 steps in a row visit every block once; the
                    // 13 per thread makes the threads start at different blocks.
                    uint64_t b = (i * 7 + t * 13) % 64;
                    if (!file.ReadBlock(b, block.data()) || block[0] != b || block[4095] != b) ++wrong;
                }
            });
        }
        // All threads must be joined before the counter is read and before the locals they refer
        // to go away.
        for (auto& t : threads) t.join();
        EXPECT_EQ(wrong.load(), 0) << "locked " << locked;
    }
}

struct FolderCase {
    const char* path;  // relative to the temporary folder unless absolute
    bool ensure;       // EnsureParentFolders instead of CreateFolderPath
    bool expected;
    const char* mustExist;  // relative folder that must exist afterwards, or ""
};

class FolderPathTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderPathTest, CreatesWhatIsMissing) {
    TempFolder temp;
    const FolderCase& c = GetParam();
    // Relative paths are taken from the current folder: run inside the temporary one.
    std::string before = std::filesystem::current_path();
    std::filesystem::current_path(temp.Path());
    bool result = c.ensure ? EnsureParentFolders(c.path) : CreateFolderPath(c.path);
    // The current folder belongs to the whole process, so it is restored before the checks and
    // before the temporary folder goes out of scope.
    std::filesystem::current_path(before);
    EXPECT_EQ(result, c.expected) << c.path;
    if (*c.mustExist) {
        EXPECT_TRUE(IsExistingFolder(temp.Path() + "/" + c.mustExist)) << c.path;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FolderPathTest,
    ::testing::Values(
        FolderCase{"", false, false, ""},                          // empty
        FolderCase{"", true, false, ""},
        FolderCase{"pod.dat", true, true, ""},                     // current folder
        FolderCase{"top/mid/pod.dat", true, true, "top/mid"},      // missing first component
        FolderCase{"one\\two/three", false, true, "one/two/three"},  // both separators
        FolderCase{"a//b/", false, true, "a/b"},                   // empty components
        FolderCase{"/", false, true, ""},                          // the root is never made
        FolderCase{"/pod.dat", true, true, ""},                    // directly below the root
        FolderCase{"/tmp", false, true, ""}),                      // existing folder
    [](const ::testing::TestParamInfo<FolderCase>& info) {
        // The suffix tells apart cases that share a path, such as the two with an empty one.
        return CaseName(info.index, std::string(info.param.path) + (info.param.ensure ? " ensure parents" : ""));
    });

TEST_F(BlockFileTest, CreateFolderPathFailsOnAFileInTheWay) {
    BlockFile file(temp.File("plain"));
    ASSERT_TRUE(file.Create());
    // "plain" is a regular file, so no folder can be made below it, either directly or as the
    // parent of a file.
    EXPECT_FALSE(CreateFolderPath(temp.File("plain/sub")));
    EXPECT_FALSE(EnsureParentFolders(temp.File("plain/sub/x.dat")));
    EXPECT_TRUE(CreateFolderPath(temp.Path() + "/abs/olute"));
    EXPECT_TRUE(IsExistingFolder(temp.Path() + "/abs/olute"));
}

TEST_F(BlockFileTest, ListingsMatchWholeNamesAndSkipDotFolders) {
    std::string folder = temp.Path() + "/";
    // The stale entry shows that the list is emptied even when the call returns false.
    std::vector<std::string> names = {"stale"};
    // The last argument selects full paths when true and bare names when false.
    EXPECT_FALSE(ListFiles(folder, JsonFilePattern, &names, true));  // empty folder
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(ListFolders(folder, &names, false));
    EXPECT_FALSE(ListFiles(folder + "missing/", JsonFilePattern, &names, true));

    BlockFile other(folder + "notes.txt");
    ASSERT_TRUE(other.Create());
    // The result tells whether the folder holds files at all, not whether one matched; the empty
    // folder above gave false.
    EXPECT_TRUE(ListFiles(folder, JsonFilePattern, &names, true));  // files, none matching
    EXPECT_TRUE(names.empty());

    // The pattern ignores case and must match the whole name, so A.JSON is listed and c.json.bak
    // is not. A leading dot does not hide a file.
    for (const char* name : {"A.JSON", "b.json", "c.json.bak", ".hidden.json"}) {
        BlockFile f(folder + name);
        ASSERT_TRUE(f.Create());
    }
    // The folder d.json must not show up among the files although its name matches, and .git must
    // be missing from the folder list.
    for (const char* sub : {"d.json", ".git", "conf"}) ASSERT_TRUE(CreateFolderPath(folder + sub));
    ASSERT_TRUE(ListFiles(folder, JsonFilePattern, &names, true));
    // Directory order is unspecified, so names are sorted before comparing; by byte value '.'
    // comes before 'A' and 'A' before 'b'.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{folder + ".hidden.json", folder + "A.JSON",
                                                folder + "b.json"}));
    ASSERT_TRUE(ListFolders(folder, &names, false));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"conf", "d.json"}));
}

}  // namespace
}  // namespace BlockFileTestFile
