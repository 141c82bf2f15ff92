/*
 * Exercises file and folder operations on real files in a temporary folder: opening, reading and
 * writing at offsets, times, kinds, copies and holes. Many tests run the same steps twice, through
 * the default Env and through a FaultEnv, since a file opened by the latter takes the buffered
 * path and can be made to fail at a chosen read, write or sync. Failures are read back either from
 * the Status passed to a call or from the file's LastFailure. FaultEnv counts its operations, so
 * tests aim a fault by setting it relative to the current count after their setup writes.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "engine/platform/Env.h"
#include "engine/platform/System.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"

namespace EnvTestFile {
namespace {

using Platform::Env;
using Platform::OpenMode;

// The test framework builds a new fixture for each test, so every test has its own folder and
// short names such as "b.dat" can recur between tests. CreateNew refuses an existing path, so
// within one test each created file needs a distinct name.
class EnvTest : public ::testing::Test {
protected:
    TempFolder temp;
    Env* env = Env::Default();
};

TEST_F(EnvTest, CreateExclusiveThenOpenExisting) {
    std::string path = temp.File("a.dat");
    Platform::Status status;
    EXPECT_EQ(env->OpenFile(path, OpenMode::OpenExisting, &status), nullptr);
    EXPECT_EQ(status.Kind(), Platform::ErrorKind::NotFound);
    EXPECT_EQ(status.Message(), "Cannot open " + path + ": " + std::strerror(ENOENT));

    auto file = env->OpenFile(path, OpenMode::CreateNew, &status);
    ASSERT_NE(file, nullptr);
    // The same status still held NotFound from the failed open above, so these two checks show
    // that a successful open overwrites an old failure, message included.
    EXPECT_TRUE(status.IsOk());
    EXPECT_TRUE(status.Message().empty());
    EXPECT_EQ(env->OpenFile(path, OpenMode::CreateNew, &status), nullptr);
    // An existing path in the way counts as the caller's mistake, not as an I/O error. The message
    // begins with "Cannot create" here and with "Cannot open" above, following the open mode.
    EXPECT_EQ(status.Kind(), Platform::ErrorKind::InvalidArgument);
    EXPECT_EQ(status.Message(), "Cannot create " + path + ": " + std::strerror(EEXIST));
    EXPECT_NE(env->OpenFile(path, OpenMode::OpenExisting, &status), nullptr);
}

TEST_F(EnvTest, ReadWriteAtOffsetsAndSparseGrowth) {
    auto file = env->OpenFile(temp.File("b.dat"), OpenMode::CreateNew, nullptr);
    ASSERT_NE(file, nullptr);
    const char block[] = "block three";
    // Writing at 12,288 in an empty file skips three blocks. The array is 12 bytes long with its
    // terminating zero, so the size becomes 12,300 and everything before the offset is a hole.
    const uint64_t offset = 3 * 4096;
    ASSERT_TRUE(file->WriteAt(offset, block, sizeof(block)));
    uint64_t size = 0;
    ASSERT_TRUE(file->Size(&size));
    EXPECT_EQ(size, offset + sizeof(block));

    char hole[16];
    size_t got = 0;
    // Block 1 was never written but lies inside the file, so the read returns its full length in
    // zeros and is not short.
    ASSERT_TRUE(file->ReadAt(4096, hole, sizeof(hole), &got));
    EXPECT_EQ(got, sizeof(hole));
    for (char c : hole) EXPECT_EQ(c, 0);

    char back[sizeof(block)];
    ASSERT_TRUE(file->ReadAt(offset, back, sizeof(back), &got));
    EXPECT_EQ(got, sizeof(back));
    EXPECT_STREQ(back, block);

    // A read past the end is short, not an error.
    ASSERT_TRUE(file->ReadAt(offset + 4, back, sizeof(back), &got));
    // Starting 4 bytes into the 12 stored ones leaves 8 to read, although 12 were asked for.
    EXPECT_EQ(got, sizeof(block) - 4);

    // Truncate grows as well as shrinks: the file goes from 12,300 to 40,960 bytes.
    ASSERT_TRUE(file->Truncate(10 * 4096));
    ASSERT_TRUE(file->Size(&size));
    EXPECT_EQ(size, 10u * 4096);
    EXPECT_TRUE(file->Sync());
}

TEST_F(EnvTest, ConcurrentWritesAtDistinctOffsets) {
    auto file = env->OpenFile(temp.File("c.dat"), OpenMode::CreateNew, nullptr);
    ASSERT_NE(file, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes t while earlier threads
        // are still running; the file is shared by reference, which is the point of the test.
        threads.emplace_back([&, t] {
            std::vector<char> block(4096, static_cast<char>('a' + t));
            // The threads interleave their blocks: thread t writes blocks t, t + 4, t + 8 and so
            // on, so neighbouring blocks come from different threads. Results are not checked
            // here; a failed write shows up when the blocks are read back.
            for (int i = 0; i < 50; ++i) file->WriteAt((i * 4 + t) * 4096ULL, block.data(), block.size());
        });
    }
    for (auto& th : threads) th.join();
    std::vector<char> block(4096);
    size_t got;
    // Four threads with 50 blocks each give blocks 0 to 199 without gaps. Block 6, for example,
    // must hold 'c', since 6 % 4 is 2. Checking both the first and last byte catches a block that
    // was only partly written or overlaid by a neighbour.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(file->ReadAt(i * 4096ULL, block.data(), block.size(), &got));
        ASSERT_EQ(got, 4096u);
        EXPECT_EQ(block.front(), 'a' + i % 4);
        EXPECT_EQ(block.back(), 'a' + i % 4);
    }
}

TEST_F(EnvTest, FoldersAndEntries) {
    std::string sub = temp.File("sub");
    EXPECT_FALSE(env->IsFolder(sub));
    EXPECT_TRUE(env->MakeFolder(sub));
    EXPECT_TRUE(env->MakeFolder(sub)) << "an existing folder is success";
    EXPECT_TRUE(env->IsFolder(sub));
    EXPECT_FALSE(env->IsFile(sub));

    std::string file = temp.File("x.json");
    // The returned file is a temporary that closes at the end of this statement, leaving an empty
    // file on disk.
    ASSERT_NE(env->OpenFile(file, OpenMode::CreateNew, nullptr), nullptr);
    EXPECT_TRUE(env->IsFile(file));
    EXPECT_FALSE(env->MakeFolder(file)) << "a file in the way is not a folder";

    std::vector<Platform::FolderEntry> entries;
    ASSERT_TRUE(env->ListFolder(temp.Path(), &entries));
    ASSERT_EQ(entries.size(), 2u);
    // A folder listing comes in no fixed order, so it is sorted by name before entries are checked
    // by position.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    EXPECT_EQ(entries[0].name, "sub");
    EXPECT_TRUE(entries[0].isFolder);
    EXPECT_EQ(entries[1].name, "x.json");
    EXPECT_FALSE(entries[1].isFolder);
    EXPECT_FALSE(env->ListFolder(temp.File("missing"), &entries));

    EXPECT_TRUE(env->DeleteFile(file));
    EXPECT_FALSE(env->IsFile(file));
    // Deleting a file that is already gone is a failure, unlike making a folder that already
    // exists.
    EXPECT_FALSE(env->DeleteFile(file));

    uint64_t free = 0;
    EXPECT_TRUE(env->FreeSpace(temp.Path(), &free));
    EXPECT_GT(free, 0u);
}

TEST_F(EnvTest, FileTimes) {
    std::string path = temp.File("t.txt");
    ASSERT_NE(env->OpenFile(path, OpenMode::CreateNew, nullptr), nullptr);
    // Times are in milliseconds since 1970. This one splits into 1,600,000,000 whole seconds and
    // 123 ms, which stat reports as 123,000,000 ns, so the check also catches a lost fraction.
    const int64_t modify = 1600000000123;
    EXPECT_EQ(env->SetFileTimes(path, -1, modify), Platform::TimeResult::Ok);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123000000);
    // Unsupported is kept apart from Failed: the first says the platform cannot set this time, the
    // second that the attempt went wrong, as for the missing path below.
    EXPECT_EQ(env->SetCreationTime(path, modify), Platform::TimeResult::Unsupported);
    EXPECT_EQ(env->SetFileTimes(temp.File("none"), 0, 0), Platform::TimeResult::Failed);
}

TEST_F(EnvTest, FaultEnvFailsTheNthWriteAndFlipsReads) {
    FaultEnv faults;
    auto file = faults.OpenFile(temp.File("f.dat"), OpenMode::CreateNew, nullptr);
    ASSERT_NE(file, nullptr);
    char data[8] = "abcdefg";
    // The count starts at 1 and the fault strikes once: the first write passes, the second fails
    // and the third passes again.
    faults.failWriteAt = 2;
    EXPECT_TRUE(file->WriteAt(0, data, 8));
    EXPECT_FALSE(file->WriteAt(8, data, 8));
    EXPECT_EQ(file->LastFailure().Kind(), Platform::ErrorKind::IOError);
    EXPECT_NE(file->LastFailure().Message().find("f.dat"), std::string::npos);
    EXPECT_TRUE(file->WriteAt(16, data, 8));

    // The flip is tied to a file offset and inverts all bits of that byte as it is read: 'b'
    // (0x62) comes back as 0x9D, and the byte before it is untouched. The casts keep the
    // comparison independent of whether char is signed.
    faults.flipByteAtOffset = 1;
    char back[8];
    size_t got;
    ASSERT_TRUE(file->ReadAt(0, back, 8, &got));
    EXPECT_EQ(back[0], 'a');
    EXPECT_EQ(static_cast<unsigned char>(back[1]), static_cast<unsigned char>('b' ^ 0xFF));
}

TEST_F(EnvTest, SyncFolderReportsWhatItCouldNotSync) {
    EXPECT_TRUE(env->SyncFolder(temp.Path()).IsOk());
    std::string missing = temp.File("none");
    Platform::Status status = env->SyncFolder(missing);
    EXPECT_EQ(status.Kind(), Platform::ErrorKind::NotFound);
    EXPECT_NE(status.Message().find(missing), std::string::npos) << status.Message();
}

TEST(StatusTest, KindsOfOsErrors) {
    const std::pair<int, Platform::ErrorKind> cases[] = {
        {ENOENT, Platform::ErrorKind::NotFound},       {EWOULDBLOCK, Platform::ErrorKind::Busy},
        {EEXIST, Platform::ErrorKind::InvalidArgument}, {EIO, Platform::ErrorKind::IOError},
        {ENOSPC, Platform::ErrorKind::IOError},        {EACCES, Platform::ErrorKind::IOError},
    };
    // Each row checks both halves of the conversion: the kind chosen for the error number, and a
    // message built as action, path and system text. Error numbers without a kind of their own,
    // such as ENOSPC and EACCES, come out as IOError.
    for (const auto& [error, kind] : cases) {
        Platform::Status status = Platform::Status::FromOsError(error, "Cannot write", "/p/pod.vb");
        EXPECT_EQ(status.Kind(), kind) << error;
        EXPECT_FALSE(status.IsOk());
        EXPECT_EQ(status.Message(), std::string("Cannot write /p/pod.vb: ") + std::strerror(error));
    }
    EXPECT_TRUE(Platform::Status().IsOk());
    EXPECT_TRUE(Platform::Status().Message().empty());
    EXPECT_FALSE(Platform::Status::Corruption("").Message().empty()) << "a failure always says something";
}

// The power-cut model the crash tests rely on: only what a completed sync covered stays.
TEST_F(EnvTest, FaultEnvPowerCutKeepsOnlySyncedWrites) {
    FaultEnv faults;
    faults.trackSyncs = true;
    std::string path = temp.File("cut.dat");
    auto file = faults.OpenFile(path, OpenMode::CreateNew, nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->WriteAt(0, "kept", 4));
    ASSERT_TRUE(file->Sync());
    // This overwrites bytes a sync has already covered, and the next write grows the file to 8,197
    // bytes. The cut has to undo both, bringing back the old contents and the old length.
    ASSERT_TRUE(file->WriteAt(0, "lost", 4));
    ASSERT_TRUE(file->WriteAt(8192, "grown", 5));
    // The sync above has been counted already, so adding one aims the cut at the very next sync.
    faults.cutAtSync = faults.syncs.load() + 1;
    // The sync at the cut still reports success, and so does the write after it: code under test
    // carries on unaware, and the loss shows when the file is opened again.
    EXPECT_TRUE(file->Sync());  // the power fails here
    EXPECT_TRUE(faults.cut.load());
    EXPECT_TRUE(file->WriteAt(0, "late", 4));
    // The file is closed before its unsynced writes are taken back, so no open handle is left on
    // it.
    file.reset();
    faults.LoseUnsyncedWrites();

    // Reading back through the default Env shows what is really on disk, with no fault layer in
    // between.
    auto back = env->OpenFile(path, OpenMode::OpenExisting, nullptr);
    ASSERT_NE(back, nullptr);
    uint64_t size = 0;
    ASSERT_TRUE(back->Size(&size));
    EXPECT_EQ(size, 4u);
    char text[5] = {};
    size_t got = 0;
    ASSERT_TRUE(back->ReadAt(0, text, 4, &got));
    EXPECT_STREQ(text, "kept");
}

TEST(SystemTest, ClockAndThreads) {
    int64_t now = Platform::SystemMilliseconds();
    EXPECT_GT(now, 1700000000000LL);  // after 2023
    int64_t a = Platform::SteadyNanoseconds();
    int64_t b = Platform::SteadyNanoseconds();
    // Two readings in a row may be equal on a coarse clock, so the check allows equality and
    // rejects only time running backwards.
    EXPECT_LE(a, b);
    EXPECT_GE(Platform::UsableHardwareThreads(), 1u);
    EXPECT_EQ(Platform::ErrorText(ENOENT), std::string(std::strerror(ENOENT)));
}

TEST_F(EnvTest, FileInfoTellsKindsAndReadRegularOpensOnlyRegularFiles) {
    const std::string file = temp.File("f.bin");
    {
        // The inner scope closes the file before its times are set below; a later write would move
        // the modification time again.
        auto f = env->OpenFile(file, OpenMode::CreateNew, nullptr);
        ASSERT_TRUE(f && f->WriteAt(0, "12345", 5));
    }
    ASSERT_EQ(env->SetFileTimes(file, 1500000000000, 1600000000123), Platform::TimeResult::Ok);
    ASSERT_EQ(::mkdir(temp.File("dir").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(temp.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(file.c_str(), temp.File("to-file").c_str()), 0);
    ASSERT_EQ(::symlink(temp.File("dir").c_str(), temp.File("to-dir").c_str()), 0);
    ASSERT_EQ(::symlink(temp.File("nowhere").c_str(), temp.File("dangling").c_str()), 0);
    using K = Platform::FileKind;
    struct Case {
        const char* name;
        K kind, target;
        bool opens;  // for reading as a regular file
    };
    const Case cases[] = {
        {"f.bin", K::Regular, K::Regular, true}, {"dir", K::Folder, K::Folder, false},
        {"fifo", K::Other, K::Other, false},     {"to-file", K::Link, K::Regular, true},
        {"to-dir", K::Link, K::Folder, false},   {"dangling", K::Link, K::Missing, false},
        {"nowhere", K::Missing, K::Missing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::FileInfo info;
        // A missing path is an answer, not an error: the call succeeds and reports the kind as
        // Missing. For a link, kind describes the link itself and targetKind what it leads to; for
        // anything else the two agree.
        ASSERT_TRUE(env->GetFileInfo(temp.File(c.name), &info));
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.targetKind, c.target);
        Platform::Status status;
        // A FIFO without a writer would block a plain open for ever.
        auto opened = env->OpenFile(temp.File(c.name), OpenMode::ReadRegular, &status);
        // Whether the open succeeds follows targetKind, not kind: a link to a regular file opens,
        // while a link to a folder or to nothing does not.
        EXPECT_EQ(opened != nullptr, c.opens);
        EXPECT_EQ(status.IsOk(), c.opens) << status.Message();
        if (opened) {
            EXPECT_FALSE(opened->WriteAt(0, "x", 1));
        }
    }
    Platform::FileInfo info;
    // Asked through the link, size and times are those of the file it leads to: 5 bytes and the
    // two times set at the start. Nothing has read or changed that file since, so its times still
    // stand.
    ASSERT_TRUE(env->GetFileInfo(temp.File("to-file"), &info));
    EXPECT_EQ(info.target, file);
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.modifiedMs, 1600000000123);
    EXPECT_EQ(info.accessedMs, 1500000000000);
}

// The kernel path (a plain file) and the read-and-write path (a wrapped file) copy alike:
// runs longer than one step, and a source running past the end that reads as zeros.
TEST_F(EnvTest, CopyWithinAFileCopiesTheRangeBothWays) {
    FaultEnv faults;
    for (Env* through : {env, static_cast<Env*>(&faults)}) {
        SCOPED_TRACE(through == env ? "kernel" : "buffer");
        const std::string path = temp.File(through == env ? "k.dat" : "b.dat");
        auto file = through->OpenFile(path, OpenMode::CreateNew, nullptr);
        ASSERT_NE(file, nullptr);
        // The length is 17 bytes over a whole number of MiB, so the copy ends in a partial step.
        std::vector<unsigned char> data(3 * 1024 * 1024 + 17);
        // i * 13 alone would repeat every 256 bytes and make all pages alike. Adding i >> 12
        // shifts the pattern by one from each 4 KiB page to the next, so a swapped or repeated
        // page is noticed.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>(i * 13 + (i >> 12));
        ASSERT_TRUE(file->WriteAt(0, data.data(), data.size()));

        // The target starts at 8 MiB, well past the end of the source run, so the ranges do not
        // overlap and a hole is left between them.
        const uint64_t to = 8 * 1024 * 1024;
        ASSERT_TRUE(file->CopyWithin(0, to, data.size()));
        std::vector<unsigned char> back(data.size());
        size_t got = 0;
        ASSERT_TRUE(file->ReadAt(to, back.data(), back.size(), &got));
        EXPECT_EQ(got, back.size());
        EXPECT_TRUE(back == data);

        // 17 bytes exist past `from`; the other 4079 read as a hole would.
        ASSERT_TRUE(file->CopyWithin(3 * 1024 * 1024, 20 * 1024 * 1024, 4096));
        // The first copy moved the end of the file to 11 MiB + 17, so the 4,079 zeros come from
        // the gap between the original run and its copy at 8 MiB. The 0xEE fill ensures that zeros
        // seen below were read and not left over in the buffer.
        std::vector<unsigned char> tail(4096, 0xEE);
        ASSERT_TRUE(file->ReadAt(20 * 1024 * 1024, tail.data(), tail.size(), &got));
        ASSERT_EQ(got, tail.size());
        EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 17, data.end() - 17));
        EXPECT_TRUE(
            std::all_of(tail.begin() + 17, tail.end(), [](unsigned char c) { return c == 0; }));
    }
}

TEST_F(EnvTest, AFailedCopyWithinReportsTheWriteFailure) {
    FaultEnv faults;
    auto file = faults.OpenFile(temp.File("c.dat"), OpenMode::CreateNew, nullptr);
    ASSERT_NE(file, nullptr);
    std::vector<unsigned char> data(64 * 1024, 0x5A);
    ASSERT_TRUE(file->WriteAt(0, data.data(), data.size()));
    // The setup write above is already counted, so the fault falls on the first write the copy
    // itself makes.
    faults.failWriteAt = faults.writes + 1;
    EXPECT_FALSE(file->CopyWithin(0, 1024 * 1024, data.size()));
    EXPECT_EQ(file->LastFailure().Kind(), Platform::ErrorKind::IOError);
}

// Between two files: the kernel path (two plain files) and the read-and-write path (either
// side wrapped) give the same bytes at the target offset, for sizes around a page and
// longer than one buffered step; the target grows exactly to the end of the copy.
TEST_F(EnvTest, CopyToAnotherFileGivesTheSameBytesEveryWay) {
    FaultEnv faults;
    std::vector<unsigned char> data(3 * 1024 * 1024 + 17);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + (i >> 11));
    struct Way {
        const char* label;
        bool wrapSource, wrapTarget;
    };
    const Way ways[] = {{"kernel", false, false}, {"source wrapped", true, false}, {"target wrapped", false, true}};
    // Copies start at source offset 4999, so the largest size, the data length less 5,000, ends
    // one byte short of the source's end. The others sit on and around a page, and just past 1
    // MiB.
    const uint64_t sizes[] = {0, 1, 4095, 4096, 4097, 1024 * 1024 + 1, data.size() - 5000};
    int n = 0;
    for (const Way& way : ways) {
        for (uint64_t size : sizes) {
            // Together with the source offset of 4999, these give one target at the start of the
            // file and one that is not aligned to a page.
            for (uint64_t at : {uint64_t{0}, uint64_t{12345}}) {
                SCOPED_TRACE(std::string(way.label) + " size " + std::to_string(size) + " at " + std::to_string(at));
                // CreateNew needs a fresh path, so a running number names the files of each
                // combination.
                const std::string tag = std::to_string(n++);
                auto source = (way.wrapSource ? static_cast<Env*>(&faults) : env)
                                  ->OpenFile(temp.File("s" + tag), OpenMode::CreateNew, nullptr);
                auto target = (way.wrapTarget ? static_cast<Env*>(&faults) : env)
                                  ->OpenFile(temp.File("t" + tag), OpenMode::CreateNew, nullptr);
                ASSERT_TRUE(source && target);
                ASSERT_TRUE(source->WriteAt(0, data.data(), data.size()));
                ASSERT_TRUE(source->CopyTo(4999, target.get(), at, size));
                uint64_t length = 0;
                ASSERT_TRUE(target->Size(&length));
                // An empty copy must not extend the target, even when asked to start at 12,345;
                // any other copy ends the file at exactly at + size.
                EXPECT_EQ(length, size == 0 ? 0 : at + size);
                std::vector<unsigned char> back(size);
                size_t got = 0;
                ASSERT_TRUE(target->ReadAt(at, back.data(), back.size(), &got));
                ASSERT_EQ(got, size);
                EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + 4999));
            }
        }
    }
}

// Every failure reaches the caller with the side it happened on, whichever path ran.
TEST_F(EnvTest, AFailedCopyToNamesTheFailingSide) {
    std::vector<unsigned char> data(2 * 1024 * 1024 + 99, 0x3C);
    // The first two faults need a FaultEnv on the side that fails; the other two arise from how
    // the target is opened and how much is asked for, so both files stay plain.
    enum Fault { kWriteFault, kReadFault, kReadOnlyTarget, kSourceTooShort };
    struct Case {
        const char* label;
        Fault fault;
        bool targetFails;  // else the source side, or no reason at all for a short source
    };
    const Case cases[] = {{"target write fails", kWriteFault, true},
                          {"source read fails", kReadFault, false},
                          {"target read-only", kReadOnlyTarget, true},
                          {"source too short", kSourceTooShort, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FaultEnv faults;
        const std::string tag = std::to_string(n++);
        // Just the failing side is wrapped, so the counters in faults see the operations of that
        // one file.
        const bool wrapSource = c.fault == kReadFault, wrapTarget = c.fault == kWriteFault;
        auto source = (wrapSource ? static_cast<Env*>(&faults) : env)
                          ->OpenFile(temp.File("fs" + tag), OpenMode::CreateNew, nullptr);
        ASSERT_TRUE(source && source->WriteAt(0, data.data(), data.size()));
        const std::string targetPath = temp.File("ft" + tag);
        std::unique_ptr<Platform::File> target;
        if (c.fault == kReadOnlyTarget) {
            // ReadExisting needs a file that is already there, so it is created and closed first,
            // then opened without the right to write.
            ASSERT_TRUE(env->OpenFile(targetPath, OpenMode::CreateNew, nullptr));
            target = env->OpenFile(targetPath, OpenMode::ReadExisting, nullptr);
        } else {
            target = (wrapTarget ? static_cast<Env*>(&faults) : env)->OpenFile(targetPath, OpenMode::CreateNew, nullptr);
        }
        ASSERT_TRUE(target);
        // Adding two lets the copy's first write through and fails its second, so the error comes
        // midway. That relies on 2 MiB + 99 bytes taking more than one step; the read fault below
        // works the same way.
        if (c.fault == kWriteFault) faults.failWriteAt = faults.writes + 2;
        if (c.fault == kReadFault) faults.failReadAt = faults.reads + 2;
        // Asking for one byte more than the source holds must fail the whole copy, not end it
        // quietly as a short one.
        const uint64_t size = c.fault == kSourceTooShort ? data.size() + 1 : data.size();
        EXPECT_FALSE(source->CopyTo(0, target.get(), 0, size));
        // This checks both directions: a target that failed must say so, and one that did not must
        // carry no failure, so that the caller does not blame the wrong file.
        EXPECT_EQ(!target->LastFailure().IsOk(), c.targetFails) << target->LastFailure().Message();
        if (c.fault == kReadFault) {
            EXPECT_EQ(source->LastFailure().Kind(), Platform::ErrorKind::IOError);
        }
    }
}

// Two file systems (the temporary folder and shared memory, where both exist): the kernel
// refuses the copy across them and the buffered path does it.
TEST_F(EnvTest, CopyToAcrossFileSystemsFallsBackToBuffers) {
    const std::string shm = "/dev/shm";
    if (!env->IsFolder(shm)) GTEST_SKIP() << "no /dev/shm";
    // The process number keeps test runs going on at the same time from colliding in this shared
    // folder.
    const std::string other = shm + "/vb-copyto-" + std::to_string(::getpid());
    auto source = env->OpenFile(temp.File("x.dat"), OpenMode::CreateNew, nullptr);
    auto target = env->OpenFile(other, OpenMode::CreateNew, nullptr);
    ASSERT_TRUE(source && target);
    std::vector<unsigned char> data(300000);
    // A period of 251 does not divide any power of two, so a block copied to the wrong place does
    // not match by chance.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i % 251);
    ASSERT_TRUE(source->WriteAt(0, data.data(), data.size()));
    // The checks from here on do not stop the test, so a failed copy still reaches the clean-up at
    // the end.
    EXPECT_TRUE(source->CopyTo(0, target.get(), 0, data.size()));
    std::vector<unsigned char> back(data.size());
    size_t got = 0;
    EXPECT_TRUE(target->ReadAt(0, back.data(), back.size(), &got));
    EXPECT_EQ(got, back.size());
    EXPECT_TRUE(back == data);
    target.reset();
    // This file lies outside the temporary folder, so the test has to remove it itself.
    env->DeleteFile(other);
}

// A hole answer must never cover a byte that reads as anything but a hole would: data
// written a moment ago (not yet on the device), written zeros, ranges past the end. Where
// the file system can tell, wholly unwritten ranges are holes; a wrapped file never says so.
TEST_F(EnvTest, ReadsAsHoleOnlyWhereNothingWasWritten) {
    constexpr uint64_t kB = 4096;
    FaultEnv faults;
    for (Env* through : {env, static_cast<Env*>(&faults)}) {
        SCOPED_TRACE(through == env ? "plain" : "wrapped");
        auto file = through->OpenFile(temp.File(through == env ? "h.dat" : "w.dat"), OpenMode::CreateNew, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_FALSE(file->ReadsAsHole(0, kB)) << "an empty file has no room for a hole";
        // Growing the empty file writes no data, so all 16 blocks start out as hole and the writes
        // below fill in blocks 2, 5 and 9.
        ASSERT_TRUE(file->Truncate(16 * kB));
        const std::vector<unsigned char> data(kB, 0xA5), zeros(kB, 0);
        ASSERT_TRUE(file->WriteAt(2 * kB, data.data(), kB));
        ASSERT_TRUE(file->WriteAt(5 * kB + 100, data.data(), 10));  // a few bytes inside a block
        ASSERT_TRUE(file->WriteAt(9 * kB, zeros.data(), kB));       // written zeros are data

        // Block 12 is never written, so asking about it tells whether this file system reports
        // holes at all. If it does not, every row below expects false and the test still passes; a
        // wrapped file is held to false from the start.
        const bool canTell = through == env && file->ReadsAsHole(12 * kB, kB);
        struct Case {
            uint64_t first, blocks;
            bool hole;
        };
        // One written block spoils a range: blocks 0 and 1 are a hole, but 0 to 2 are not, as
        // block 2 holds data. Block 15 is a hole by itself, yet 15 with 16 is not, because block
        // 16 lies past the end. An empty range is never a hole.
        const Case cases[] = {
            {0, 1, true},   {0, 2, true},   {0, 3, false},  {2, 1, false},  {1, 2, false},
            {3, 2, true},   {4, 2, false},  {5, 1, false},  {6, 3, true},   {8, 2, false},
            {9, 1, false},  {10, 6, true},  {15, 1, true},  {15, 2, false}, {16, 1, false},
            {0, 16, false}, {7, 0, false},
        };
        // The second round repeats the questions after the sync at the end of the first, so the
        // answers must not depend on whether data has reached the device.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "before sync" : "after sync");
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "blocks " << c.first << "+" << c.blocks);
                const bool hole = file->ReadsAsHole(c.first * kB, c.blocks * kB);
                EXPECT_EQ(hole, c.hole && canTell);
                if (!hole || c.blocks == 0) continue;
                // Wherever a hole was claimed, a real read has to agree; the fill of 0xEE means
                // the zeros must come from the file.
                std::vector<unsigned char> back(c.blocks * kB, 0xEE);
                size_t got = 0;
                ASSERT_TRUE(file->ReadAt(c.first * kB, back.data(), back.size(), &got));
                EXPECT_EQ(got, back.size());
                EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](unsigned char b) { return b == 0; }));
            }
            ASSERT_TRUE(file->Sync());
        }
        // Offsets that cannot be a file position are never a hole.
        EXPECT_FALSE(file->ReadsAsHole(UINT64_MAX - kB, kB));
    }
}

// The data query must name every byte that may read as data, with only holes between its
// pieces; bytes past the end count as data, so a read there still comes back short. Where
// the file system keeps holes of 4 KiB the pieces are exact; a wrapped file never tells.
TEST_F(EnvTest, DataRangesNameEveryWrittenByteAndOnlyHolesBetween) {
    constexpr uint64_t kB = 4096;
    using Pieces = std::vector<std::pair<uint64_t, uint64_t>>;  // [from, to) in bytes
    // Turns offset and length into start and end, so touching pieces are easy to spot: the end of
    // one equals the start of the next.
    auto asPieces = [](const std::vector<Platform::ByteRange>& ranges) {
        Pieces out;
        for (const Platform::ByteRange& r : ranges) out.emplace_back(r.offset, r.offset + r.length);
        return out;
    };
    // Ordered, apart, non-empty, inside the range, and nothing outside them reads but zeros.
    auto checkSound = [&](Platform::File* file, uint64_t offset, uint64_t n, const Pieces& pieces) {
        // The first piece may start right at the offset asked for, but each later one must start
        // strictly after the previous end.
        uint64_t last = offset;
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_LT(pieces[i].first, pieces[i].second);
            EXPECT_GE(pieces[i].first, last);
            if (i > 0) {
                EXPECT_GT(pieces[i].first, last) << "touching pieces are one";
            }
            last = pieces[i].second;
        }
        EXPECT_LE(last, offset + n);
        std::vector<unsigned char> back(n, 0xEE);
        size_t got = 0;
        ASSERT_TRUE(file->ReadAt(offset, back.data(), back.size(), &got));
        // Ranges may reach past the end of the file, so only the bytes actually read are examined.
        // Written zeros cannot be told from a hole this way; the exact lists in the table cover
        // those.
        for (size_t i = 0; i < got; ++i) {
            if (back[i] == 0) continue;
            const uint64_t at = offset + i;
            EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(),
                                    [at](const auto& p) { return p.first <= at && at < p.second; }))
                << "a data byte at " << at << " outside every piece";
        }
    };
    struct Case {
        const char* name;
        uint64_t offset, n;
        Pieces exact;  // where the file system keeps 4 KiB holes
    };
    // Sparse: 16 blocks; data in block 2, 10 bytes inside block 5, zeros written over block
    // 9, data in blocks 14 and 15.
    const Case sparse[] = {
        {"whole file", 0, 16 * kB, {{2 * kB, 3 * kB}, {5 * kB, 6 * kB}, {9 * kB, 10 * kB}, {14 * kB, 16 * kB}}},
        {"inside a hole", 3 * kB, 2 * kB, {}},
        {"unaligned ends", 2 * kB + 100, 3 * kB, {{2 * kB + 100, 3 * kB}, {5 * kB, 5 * kB + 100}}},
        {"data reaching past the end", 13 * kB, 5 * kB, {{14 * kB, 18 * kB}}},
        {"hole then past the end", 10 * kB, 10 * kB, {{14 * kB, 20 * kB}}},
        {"wholly past the end", 17 * kB, kB, {{17 * kB, 18 * kB}}},
        {"nothing asked", 4 * kB, 0, {}},
    };
    FaultEnv faults;
    for (Env* through : {env, static_cast<Env*>(&faults)}) {
        SCOPED_TRACE(through == env ? "plain" : "wrapped");
        const std::string tag = through == env ? "p" : "w";
        auto file = through->OpenFile(temp.File(tag + "sparse.dat"), OpenMode::CreateNew, nullptr);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->Truncate(16 * kB));
        const std::vector<unsigned char> data(2 * kB, 0xA5), zeros(kB, 0);
        ASSERT_TRUE(file->WriteAt(2 * kB, data.data(), kB));
        ASSERT_TRUE(file->WriteAt(5 * kB + 100, data.data(), 10));
        ASSERT_TRUE(file->WriteAt(9 * kB, zeros.data(), kB));
        ASSERT_TRUE(file->WriteAt(14 * kB, data.data(), 2 * kB));
        const bool canTell = through == env && file->ReadsAsHole(12 * kB, kB);
        // Starts with a made-up range so that a refusal must empty the list, and an answer must
        // replace what was there and not add to it.
        std::vector<Platform::ByteRange> ranges{{1, 1}};
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "before sync" : "after sync");
            for (const Case& c : sparse) {
                SCOPED_TRACE(c.name);
                const bool told = file->DataRanges(c.offset, c.n, &ranges);
                EXPECT_EQ(told, canTell);
                if (!told) {
                    EXPECT_TRUE(ranges.empty());
                    continue;
                }
                EXPECT_EQ(asPieces(ranges), c.exact);
                checkSound(file.get(), c.offset, c.n, asPieces(ranges));
            }
            ASSERT_TRUE(file->Sync());
        }
        EXPECT_FALSE(file->DataRanges(UINT64_MAX - kB, kB, &ranges)) << "no file position";

        // Without holes everything asked is one piece; an empty file is all past its end.
        auto full = through->OpenFile(temp.File(tag + "full.dat"), OpenMode::CreateNew, nullptr);
        auto empty = through->OpenFile(temp.File(tag + "empty.dat"), OpenMode::CreateNew, nullptr);
        ASSERT_TRUE(full && empty);
        ASSERT_TRUE(full->WriteAt(0, data.data(), 2 * kB));
        // Two adjoining writes fill four blocks without a hole and must still be reported as one
        // piece.
        ASSERT_TRUE(full->WriteAt(2 * kB, data.data(), 2 * kB));
        // The third row asks for block 3, which is data, and block 4, which is past the end, and
        // gets a single piece.
        const struct {
            Platform::File* file;
            uint64_t offset, n;
            Pieces exact;
        } plain[] = {
            {full.get(), 0, 4 * kB, {{0, 4 * kB}}},
            {full.get(), kB + 7, 2 * kB, {{kB + 7, 3 * kB + 7}}},
            {full.get(), 3 * kB, 2 * kB, {{3 * kB, 5 * kB}}},
            {empty.get(), 0, kB, {{0, kB}}},
        };
        for (const auto& c : plain) {
            SCOPED_TRACE(testing::Message() << (c.file == empty.get() ? "empty" : "no holes") << " at " << c.offset);
            const bool told = c.file->DataRanges(c.offset, c.n, &ranges);
            // This table also rests on the probe of block 12 in the sparse file: where holes
            // cannot be told, even a file without any gets no answer.
            EXPECT_EQ(told, canTell);
            if (told) {
                EXPECT_EQ(asPieces(ranges), c.exact);
            }
        }
    }
}

}  // namespace
}  // namespace EnvTestFile
