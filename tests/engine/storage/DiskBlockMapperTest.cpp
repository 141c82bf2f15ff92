/*
 * Exercises the block mappers that stand between whole blocks and the disk: the one a plain
 * BlockDevice brings, which reads zeros, one sparse file, and a folder of data files described by
 * Header.dat. Open takes a wanted block count and hands back the real one, which for an existing
 * medium comes from the disk. Reads, writes and copies return how many blocks they handled and are
 * cut at the medium's end. FaultEnv and RefusingEnv stand in for the operating system to count
 * syncs and writes or make them fail, and damaged sets must be refused without a write.
 */
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "engine/storage/BlockDevice.h"
#include "engine/storage/BlockFile.h"
#include "engine/storage/DiskBlockMapper.h"
#include "engine/storage/FailureLog.h"
#include "engine/values/StoredBytes.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"
#include "RefusingEnv.h"
#include "support/CaseName.h"

namespace DiskBlockMapperTestFile {
namespace {

using BlockStreams::DiskBlockMapper;
using BlockStreams::FileMapper;
using BlockStreams::FileSetMapper;

namespace {

// Serves both as data to write and as the expected result of a read, so a whole run can be
// compared with one equality.
std::vector<unsigned char> Block(unsigned char value, size_t blocks = 1) {
    return std::vector<unsigned char>(blocks * kBlockSize, value);
}

// A file that cannot be opened comes back as an empty string, the same as an empty file; tests
// that care about existence ask IsExistingFile instead.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates first, so a header cut to one block really replaces the longer one rather than leaving
// its old entries behind.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// st_blocks counts units of 512 bytes whatever the file system's own block size, so this is the
// space really taken, not the file's length. A path that stat refuses gives 0.
uint64_t AllocatedBytes(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
}

}  // namespace

// The count is held between 100 and 0x1000000000, which is 2^36: 1 is raised to 100, 101 stays,
// and 2^40 comes down to 2^36. Device and mapper must report the same number.
TEST(BlockDeviceTest, ClampsItsBlockCount) {
    struct Case {
        uint64_t asked, expected;
    } cases[] = {{0, 100}, {1, 100}, {100, 100}, {101, 101}, {1ULL << 40, 0x1000000000ULL}};
    for (const Case& c : cases) {
        BlockDevice device(c.asked);
        EXPECT_EQ(device.blockCount, c.expected) << c.asked;
        EXPECT_EQ(device.maximum, 0x1000000000ULL);
        ASSERT_NE(device.Mapper(), nullptr);
        EXPECT_EQ(device.Mapper()->BlockCount(), c.expected);
    }
}

// With 200 blocks the last valid index is 199, so a run of 10 from 196 is cut to 4 and a run from
// 200 handles none. The buffer starts as 0xEE so that a zero proves the read filled it.
TEST(BlockDeviceTest, NullMapperReadsZerosWithinItsCount) {
    BlockDevice device(200);
    DiskBlockMapper* mapper = device.Mapper();
    auto buffer = Block(0xEE, 10);
    EXPECT_TRUE(mapper->ReadBlock(199, buffer.data()));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_FALSE(mapper->ReadBlock(200, buffer.data()));
    EXPECT_FALSE(mapper->ReadBlock(0, nullptr));
    EXPECT_EQ(mapper->ReadBlocks(196, 10, buffer.data()), 4u);
    EXPECT_EQ(mapper->WriteBlocks(196, 10, buffer.data()), 4u);
    EXPECT_EQ(mapper->WriteBlocks(200, 1, buffer.data()), 0u);
    EXPECT_TRUE(mapper->WriteBlock(0, buffer.data()));
}

class FileMapperTest : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so the folder object is not shared
    // between tests.
    TempFolder temp;
};

TEST_F(FileMapperTest, CreatesASparseFileAndReopensWithItsOwnSize) {
    std::string path = temp.File("pod.dat");
    {
        // The inner scope destroys this mapper before the file is measured and opened again, so
        // the second mapper depends only on what is on disk.
        FileMapper mapper(path);
        uint64_t count = 1000;
        ASSERT_TRUE(mapper.Open(&count));
        EXPECT_TRUE(mapper.Created());
        EXPECT_EQ(count, 1000u);
        auto data = Block(0x3C, 3);
        EXPECT_EQ(mapper.WriteBlocks(998, 3, data.data()), 2u);  // cut at the end
        EXPECT_EQ(mapper.WriteBlocks(1000, 1, data.data()), 0u);
    }
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // 1000 blocks of 4096 bytes: the file has its full length at once, though only its last two
    // blocks were written.
    EXPECT_EQ(st.st_size, 4096000);
    FileMapper again(path);
    // A deliberately wrong wish: for an existing file the size on disk wins, and Open overwrites
    // the 5 with 1000.
    uint64_t count = 5;
    ASSERT_TRUE(again.Open(&count));
    EXPECT_FALSE(again.Created());
    EXPECT_EQ(count, 1000u);
    // Room for two blocks although five are asked for below. The read must be cut at block 1000
    // before it fills the buffer, or it would run past its end.
    auto back = Block(0, 2);
    EXPECT_EQ(again.ReadBlocks(998, 5, back.data()), 2u);
    EXPECT_EQ(back, Block(0x3C, 2));
    EXPECT_TRUE(again.Flush());
}

// Flush syncs what was written, and the folder once after the file was made; a failed
// sync is the flush's failure and lands in the medium's log.
TEST_F(FileMapperTest, FlushSyncsWrittenFilesAndTheNewFilesFolder) {
    FaultEnv env;
    FailureLog log;
    FileMapper mapper(temp.File("pod.dat"), &env);
    mapper.SetFailureLog(&log);
    uint64_t count = 200;
    ASSERT_TRUE(mapper.Open(&count));
    ASSERT_TRUE(mapper.Flush());
    EXPECT_EQ(env.folderSyncs.load(), 1);
    // Taken after the first flush, which had the new file's folder to sync, so any rise from here
    // on would come from a flush with nothing to do.
    long syncs = env.syncs.load();
    ASSERT_TRUE(mapper.Flush());
    EXPECT_EQ(env.syncs.load(), syncs) << "nothing written, nothing to sync";
    EXPECT_EQ(env.folderSyncs.load(), 1);

    auto data = Block(0x11);
    ASSERT_TRUE(mapper.WriteBlock(5, data.data()));
    // The write to block 5 just before is needed: with nothing written Flush has nothing to sync,
    // and the injected failure would never be met.
    env.failSync = true;
    EXPECT_FALSE(mapper.Flush());
    Platform::Status failure = log.Take();
    EXPECT_EQ(failure.Kind(), Platform::ErrorKind::IOError);
    EXPECT_NE(failure.Message().find(temp.File("pod.dat")), std::string::npos) << failure.Message();
    env.failSync = false;
    // Block 5 was not written again, so a mapper that dropped its mark on the failed sync would
    // lose track of data that never reached the disk.
    EXPECT_TRUE(mapper.Flush()) << "the failed sync is tried again";
    EXPECT_TRUE(log.Take().IsOk());
}

// A wish of 0 is raised to 100, the same lower bound BlockDevice keeps, and the caller learns of
// it through the count it passed in.
TEST_F(FileMapperTest, CapacityBelowTheMinimumIsClamped) {
    FileMapper mapper(temp.File("tiny.dat"));
    uint64_t count = 0;
    ASSERT_TRUE(mapper.Open(&count));
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(mapper.BlockCount(), 100u);
}

TEST_F(FileMapperTest, OpenFailuresNameTheFileAndTheOsError) {
    std::string path = temp.File("locked.dat");
    // The file exists with known content before the refused open, so that a mapper taking the
    // refusal for a missing file, and creating it anew, would show up in the bytes.
    WriteAll(path, std::string(kBlockSize, 'x'));
    RefusingEnv env(EACCES);
    FileMapper mapper(path, &env);
    uint64_t count = 100;
    EXPECT_FALSE(mapper.Open(&count));
    EXPECT_FALSE(mapper.IsOpen());
    EXPECT_NE(mapper.Failure().Message().find(path), std::string::npos);
    EXPECT_NE(mapper.Failure().Message().find(Platform::ErrorText(EACCES)), std::string::npos);
    EXPECT_EQ(ReadAll(path), std::string(kBlockSize, 'x'));  // not recreated
    auto block = Block(1);
    // Capture covers just the one write, because the printed line is compared exactly. The number
    // in it is the first block of the request, and a mapper that is not open writes 0 blocks.
    testing::internal::CaptureStdout();
    EXPECT_EQ(mapper.WriteBlocks(0, 1, block.data()), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Debug - FileMapper Problem (start: 0)\n");
}

class FileSetMapperTest : public ::testing::Test {
protected:
    // Only a path: the fixture does not create the folder, so a test makes it with
    // CreateFolderPath or MakeSet before opening a mapper there.
    std::string Folder() const { return temp.Path() + "/set"; }
    std::string Header() const { return Folder() + "/Header.dat"; }

    // Leaves a finished set on disk and no open mapper. SetBlocksPerFile has to come before Open,
    // which lays the files out. With 250 blocks and 100 per file the set is Blocks_0.dat,
    // Blocks_100.dat and Blocks_200.dat, holding 100, 100 and 50 blocks; the tests below rely on
    // those names and sizes.
    void MakeSet(uint64_t blocks, uint64_t perFile) {
        ASSERT_TRUE(CreateFolderPath(Folder()));
        FileSetMapper mapper(Folder());
        mapper.SetBlocksPerFile(perFile);
        uint64_t count = blocks;
        ASSERT_TRUE(mapper.Open(&count)) << mapper.Failure().Message();
    }

    TempFolder temp;
};

// Pins the on-disk format. Without SetBlocksPerFile a data file takes 1000000 blocks, so 2500000
// blocks need three files, the last half full, each named after the first pod block it holds.
TEST_F(FileSetMapperTest, LayoutOfANewSet) {
    CreateFolderPath(Folder());
    {
        FileSetMapper mapper(Folder());
        uint64_t count = 2500000;
        ASSERT_TRUE(mapper.Open(&count));
        EXPECT_TRUE(mapper.Created());
        EXPECT_EQ(count, 2500000u);
        EXPECT_EQ(mapper.DataFileCount(), 3u);
    }
    const char* names[] = {"Blocks_0.dat", "Blocks_1000000.dat", "Blocks_2000000.dat"};
    const uint64_t sizes[] = {1000000, 1000000, 500000};
    for (int i = 0; i < 3; ++i) {
        struct stat st;
        ASSERT_EQ(::stat((Folder() + "/" + names[i]).c_str(), &st), 0) << names[i];
        EXPECT_EQ(static_cast<uint64_t>(st.st_size), sizes[i] * kBlockSize);
    }
    std::string header = ReadAll(Header());
    ASSERT_EQ(header.size(), 2 * kBlockSize);  // header block and one entry block
    EXPECT_EQ(LoadU64(header.data(), 0), 0u);
    EXPECT_EQ(LoadU64(header.data(), 8), 2500000u);
    EXPECT_EQ(LoadU64(header.data(), 16), 1000000u);
    EXPECT_EQ(LoadU32(header.data(), 24), 3u);
    for (int i = 0; i < 3; ++i) {
        // Entries are 64 bytes each and start at the second block: 56 bytes of name, then one
        // 64-bit word.
        const char* entry = header.data() + kBlockSize + i * 64;
        EXPECT_EQ(LoadFixedText(entry, 56), names[i]);
        // The word packs three parts: the low 2 bits are zero, the next 38 hold the first block,
        // and the top 24 hold the block count. For the last file that is 500000 << 40 | 2000000 <<
        // 2.
        uint64_t word = LoadU64(entry, 56);
        EXPECT_EQ(word & 3, 0u);
        EXPECT_EQ((word >> 2) & 0x3FFFFFFFFFULL, i * 1000000u);
        EXPECT_EQ(word >> 40, sizes[i]);
    }
    // Whatever follows the three entries, from byte 4096 + 192 on, must be zero.
    EXPECT_EQ(header.find_first_not_of('\0', kBlockSize + 3 * 64), std::string::npos);

    FileSetMapper again(Folder());
    uint64_t count = 7;
    ASSERT_TRUE(again.Open(&count));
    EXPECT_FALSE(again.Created());
    EXPECT_EQ(count, 2500000u);
}

// Each block of the data is filled with its place in the run plus one, so a block that lands in
// the wrong file or slot is seen. Blocks 190 to 199 go to the end of Blocks_100.dat and 200 to 219
// to the start of Blocks_200.dat.
TEST_F(FileSetMapperTest, RunsCrossDataFiles) {
    MakeSet(250, 100);
    FileSetMapper mapper(Folder());
    uint64_t count = 0;
    ASSERT_TRUE(mapper.Open(&count));
    std::vector<unsigned char> data(30 * kBlockSize);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i / kBlockSize + 1);
    EXPECT_EQ(mapper.WriteBlocks(190, 30, data.data()), 30u);  // files 1 and 2
    std::vector<unsigned char> back(30 * kBlockSize);
    EXPECT_EQ(mapper.ReadBlocks(190, 30, back.data()), 30u);
    EXPECT_EQ(back, data);
    auto one = Block(0);
    EXPECT_TRUE(mapper.ReadBlock(200, one.data()));
    // Block 200 is the eleventh of the run that began at 190, hence 11.
    EXPECT_EQ(one[0], 11);
    EXPECT_EQ(mapper.ReadBlocks(240, 20, back.data()), 10u);  // ends with the pod
    EXPECT_FALSE(mapper.ReadBlock(250, one.data()));
    // A data file carries no header of its own: pod block 200 sits at offset 0 of its file.
    EXPECT_EQ(ReadAll(Folder() + "/Blocks_200.dat").substr(0, 1), std::string(1, '\x0b'));
}

// The refusal must come before a header is stored, or the folder would look like an existing set
// at the next open.
TEST_F(FileSetMapperTest, ZeroBlocksPerFileIsRefused) {
    CreateFolderPath(Folder());
    FileSetMapper mapper(Folder());
    mapper.SetBlocksPerFile(0);
    uint64_t count = 500;
    EXPECT_FALSE(mapper.Open(&count));
    EXPECT_FALSE(IsExistingFile(Header()));
}

struct DamageCase {
    const char* name;
    size_t offset;  // into Header.dat
    std::string bytes;
    // When set, the header is cut to its first block, and offset and bytes are not used.
    bool truncateEntries;
};

class FileSetDamageTest : public FileSetMapperTest, public ::testing::WithParamInterface<DamageCase> {};

// Starts from a sound set, so the one damaged field is the only cause for refusal. The FaultEnv is
// there to count writes: the failed open must neither repair nor rewrite, and the header must stay
// byte for byte as damaged.
TEST_P(FileSetDamageTest, DamagedHeaderIsAnErrorAndNothingIsWritten) {
    MakeSet(250, 100);
    std::string header = ReadAll(Header());
    const DamageCase& c = GetParam();
    if (c.truncateEntries) header.resize(kBlockSize);
    else header.replace(c.offset, c.bytes.size(), c.bytes);
    WriteAll(Header(), header);

    FaultEnv env;
    FileSetMapper mapper(Folder(), &env);
    uint64_t count = 250;
    EXPECT_FALSE(mapper.Open(&count)) << c.name;
    EXPECT_NE(mapper.Failure().Message().find("Header.dat"), std::string::npos) << mapper.Failure().Message();
    EXPECT_EQ(env.writes.load(), 0) << c.name;
    EXPECT_EQ(ReadAll(Header()), header);
}

// Built with StoreU64, the partner of the LoadU64 used to check the header, so the damage has the
// byte order of the real fields.
std::string U64Bytes(uint64_t v) {
    std::string s(8, '\0');
    StoreU64(s.data(), 0, v);
    return s;
}

// Offsets refer to the 250-block set. In the first block, 8 is the total, 16 the blocks per file
// and 24 the file count, changed from 3 to 7. kBlockSize + 64 is the entry of Blocks_100.dat; 56
// further on is its word, which keeps first block 100 but claims 99 blocks instead of 100. The
// count bytes need their explicit length because they contain zeros.
INSTANTIATE_TEST_SUITE_P(
    Headers, FileSetDamageTest,
    ::testing::Values(DamageCase{"zero blocks per file", 16, U64Bytes(0), false},
                      DamageCase{"file count mismatch", 24, std::string("\x07\0\0\0", 4), false},
                      DamageCase{"total too large", 8, U64Bytes(~0ULL), false},
                      DamageCase{"entry name", kBlockSize + 64, "../../etc/passwd", false},
                      DamageCase{"entry name off by one", kBlockSize + 64, "Blocks_101.dat", false},
                      DamageCase{"entry block count", kBlockSize + 64 + 56, U64Bytes((uint64_t{99} << 40) | (100 << 2)), false},
                      DamageCase{"entries missing", 0, "", true}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return CaseName(info.param.name); });

TEST_F(FileSetMapperTest, UnreadableHeaderIsNeverWrittenBack) {
    MakeSet(250, 100);
    std::string header = ReadAll(Header());
    FaultEnv env;
    // The very first read fails while the header on disk is intact. Treating that as a missing
    // header and creating a new set would overwrite good data.
    env.failReadAt = 1;
    FileSetMapper mapper(Folder(), &env);
    uint64_t count = 250;
    EXPECT_FALSE(mapper.Open(&count));
    EXPECT_NE(mapper.Failure().Message().find("Header.dat"), std::string::npos);
    EXPECT_EQ(env.writes.load(), 0);
    EXPECT_EQ(ReadAll(Header()), header);
}

// The lost file must not be made again: a fresh sparse file would read as zeros where blocks had
// been stored, and hide the loss.
TEST_F(FileSetMapperTest, MissingDataFileIsAnError) {
    MakeSet(250, 100);
    ASSERT_TRUE(DeleteFilePath(Folder() + "/Blocks_100.dat"));
    FaultEnv env;
    FileSetMapper mapper(Folder(), &env);
    uint64_t count = 250;
    EXPECT_FALSE(mapper.Open(&count));
    EXPECT_NE(mapper.Failure().Message().find("Blocks_100.dat"), std::string::npos);
    EXPECT_EQ(env.writes.load(), 0);
    EXPECT_FALSE(IsExistingFile(Folder() + "/Blocks_100.dat"));
}

// A data file shorter than its entry says is refused at open, naming both lengths; one with
// bytes appended opens.
TEST_F(FileSetMapperTest, DataFileLengthsAreCheckedAtOpen) {
    MakeSet(250, 100);
    const std::string last = Folder() + "/Blocks_200.dat";
    {
        auto file = Platform::Env::Default()->OpenFile(last, Platform::OpenMode::OpenExisting, nullptr);
        ASSERT_TRUE(file);
        // One byte less than the 50 blocks the entry promises, 204799 instead of 204800, so the
        // check has to work in bytes, not in rounded blocks.
        ASSERT_TRUE(file->Truncate(50 * kBlockSize - 1));
    }
    FaultEnv env;
    {
        FileSetMapper mapper(Folder(), &env);
        uint64_t count = 250;
        EXPECT_FALSE(mapper.Open(&count));
        EXPECT_EQ(mapper.Failure().Kind(), Platform::ErrorKind::Corruption);
        for (std::string part : {std::string("Blocks_200.dat"), std::to_string(50 * kBlockSize - 1) + " bytes",
                                 std::to_string(50 * kBlockSize)}) {
            EXPECT_NE(mapper.Failure().Message().find(part), std::string::npos) << mapper.Failure().Message();
        }
    }
    EXPECT_EQ(env.writes.load(), 0);
    {
        auto file = Platform::Env::Default()->OpenFile(last, Platform::OpenMode::OpenExisting, nullptr);
        // Now one block longer than its entry says. The open succeeds and the count stays 250,
        // since the header decides the size.
        ASSERT_TRUE(file->Truncate(51 * kBlockSize));
    }
    FileSetMapper mapper(Folder());
    uint64_t count = 0;
    EXPECT_TRUE(mapper.Open(&count)) << mapper.Failure().Message();
    EXPECT_EQ(count, 250u);
}

TEST_F(FileSetMapperTest, FailedCreationLeavesNoHalfMadeSet) {
    CreateFolderPath(Folder());
    // Creation has already made Blocks_0.dat by the time it meets this file, so there is something
    // to clean up.
    BlockFile squatter(Folder() + "/Blocks_200.dat");  // the third data file cannot be made
    ASSERT_TRUE(squatter.Create());
    FileSetMapper mapper(Folder());
    mapper.SetBlocksPerFile(100);
    uint64_t count = 250;
    EXPECT_FALSE(mapper.Open(&count));
    EXPECT_NE(mapper.Failure().Message().find("Blocks_200.dat"), std::string::npos);
    EXPECT_FALSE(IsExistingFile(Header()));
    EXPECT_FALSE(IsExistingFile(Folder() + "/Blocks_0.dat"));
    // The mapper removes only what it made itself; a file that was there before stays.
    EXPECT_TRUE(IsExistingFile(Folder() + "/Blocks_200.dat"));
}

// The two files claim 2000000 blocks, about 8 GB, yet together may take less than 1 MiB of disk.
TEST_F(FileSetMapperTest, DataFilesAreSparse) {
    MakeSet(2000000, 1000000);
    EXPECT_LT(AllocatedBytes(Folder() + "/Blocks_0.dat") + AllocatedBytes(Folder() + "/Blocks_1000000.dat"),
              uint64_t{1} << 20);
}

// Block copies within the medium: cut at the end like writes, marked for the next sync,
// and a failed write reported in the medium's log with nothing counted.
TEST_F(FileMapperTest, BlocksCopyWithinTheFileAndFailuresAreLogged) {
    FaultEnv env;
    FailureLog log;
    FileMapper mapper(temp.File("pod.dat"), &env);
    mapper.SetFailureLog(&log);
    uint64_t count = 1000;
    ASSERT_TRUE(mapper.Open(&count));
    std::vector<unsigned char> data(20 * kBlockSize);
    // 4096 is a multiple of 256, so the plain index would give every block the same bytes. The
    // added 7 per block shifts them: block 1 starts with 7, block 2 with 14.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i / kBlockSize * 7 + i);
    ASSERT_EQ(mapper.WriteBlocks(10, 20, data.data()), 20u);
    // Settles the sync owed for the write, so that a later rise in the count can only come from
    // the copies.
    ASSERT_TRUE(mapper.Flush());

    const long syncs = env.syncs.load();
    EXPECT_EQ(mapper.CopyBlocks(10, 500, 20), 20u);
    std::vector<unsigned char> back(data.size());
    ASSERT_EQ(mapper.ReadBlocks(500, 20, back.data()), 20u);
    EXPECT_TRUE(back == data);
    // The target range decides the cut: from 990 only 10 blocks remain before 1000, and a copy to
    // 1000 itself moves none.
    EXPECT_EQ(mapper.CopyBlocks(10, 990, 20), 10u);
    EXPECT_EQ(mapper.CopyBlocks(10, 1000, 1), 0u);
    ASSERT_TRUE(mapper.Flush());
    EXPECT_GT(env.syncs.load(), syncs) << "copied blocks are synced like written ones";

    // Picks the next write, counted from those already made, so the copy's own write is the one
    // that fails.
    env.failWriteAt = env.writes + 1;
    EXPECT_EQ(mapper.CopyBlocks(10, 700, 20), 0u);
    EXPECT_EQ(log.Take().Kind(), Platform::ErrorKind::IOError);
}

// The source run 90 to 119 crosses from the first data file into the second, and the target run
// 190 to 219 from the second into the third, so the second file is read and written in one call.
TEST_F(FileSetMapperTest, BlocksCopyAcrossDataFiles) {
    MakeSet(250, 100);
    FileSetMapper mapper(Folder());
    uint64_t count = 0;
    ASSERT_TRUE(mapper.Open(&count));
    std::vector<unsigned char> data(30 * kBlockSize);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i / kBlockSize + 1);
    ASSERT_EQ(mapper.WriteBlocks(90, 30, data.data()), 30u);  // files 0 and 1
    EXPECT_EQ(mapper.CopyBlocks(90, 190, 30), 30u);           // into files 1 and 2
    std::vector<unsigned char> back(data.size());
    ASSERT_EQ(mapper.ReadBlocks(190, 30, back.data()), 30u);
    EXPECT_TRUE(back == data);
    EXPECT_EQ(mapper.CopyBlocks(90, 240, 30), 10u);
}

// Bytes from the medium into a file outside it: one sparse file and a set whose runs cross
// data files give the same bytes, cut inside the last block, for every length around a
// block; blocks reaching past the medium copy nothing. A failed target write says so there.
TEST(MapperCopyToFileTest, BytesLandExactlyFromEitherMedium) {
    TempFolder temp;
    // Covers blocks 90 to 249, the stretch the successful cases read from, so expected bytes for
    // block first begin at (first - 90) blocks into it.
    std::vector<unsigned char> data(160 * kBlockSize);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i / kBlockSize * 31 + i * 3);
    struct Case {
        uint64_t first, bytes;
        bool ok;
    };
    const Case cases[] = {{90, 0, true},
                          {90, 1, true},
                          {90, kBlockSize - 1, true},
                          {90, kBlockSize, true},
                          {90, kBlockSize + 1, true},
                          {90, 30 * kBlockSize, true},       // over a data-file boundary
                          {95, 110 * kBlockSize - 7, true},  // over two
                          {240, 10 * kBlockSize, true},      // to the medium's end
                          {240, 10 * kBlockSize + 1, false},
                          {250, 1, false}};
    ASSERT_TRUE(CreateFolderPath(temp.Path() + "/set"));
    {
        FileSetMapper maker(temp.Path() + "/set");
        maker.SetBlocksPerFile(100);
        uint64_t count = 250;
        ASSERT_TRUE(maker.Open(&count));
    }
    FileMapper file(temp.File("pod.dat"));
    FileSetMapper set(temp.Path() + "/set");
    uint64_t fileCount = 250, setCount = 0;
    ASSERT_TRUE(file.Open(&fileCount));
    ASSERT_TRUE(set.Open(&setCount));
    ASSERT_EQ(fileCount, 250u);
    ASSERT_EQ(setCount, 250u);
    int n = 0;
    for (DiskBlockMapper* mapper : {static_cast<DiskBlockMapper*>(&file), static_cast<DiskBlockMapper*>(&set)}) {
        ASSERT_EQ(mapper->WriteBlocks(90, 160, data.data()), 160u);
        for (const Case& c : cases) {
            // 777 is no multiple of the block size, which shows that the position in the target
            // need not be aligned.
            for (uint64_t at : {uint64_t{0}, uint64_t{777}}) {
                SCOPED_TRACE((mapper == &file ? "file " : "set ") + std::to_string(c.first) + " " +
                             std::to_string(c.bytes) + " at " + std::to_string(at));
                const std::string path = temp.File("out" + std::to_string(n++));
                auto target = Platform::Env::Default()->OpenFile(path, Platform::OpenMode::CreateNew, nullptr);
                ASSERT_TRUE(target);
                EXPECT_EQ(mapper->CopyBytesToFile(c.first, c.bytes, target.get(), at), c.ok);
                target.reset();
                const std::string got = ReadAll(path);
                if (!c.ok) continue;
                // Writing at 777 puts a gap before the data, so the file is 777 bytes longer than
                // the copy. A copy of zero bytes writes nothing, and the file stays empty even
                // then.
                ASSERT_EQ(got.size(), c.bytes == 0 ? 0 : at + c.bytes);
                const std::string expected(reinterpret_cast<const char*>(data.data() + (c.first - 90) * kBlockSize),
                                           c.bytes);
                EXPECT_TRUE(got.compare(c.bytes ? at : 0, std::string::npos, expected) == 0);
            }
        }
    }
    // The target's own failure is kept for the caller.
    FaultEnv faults;
    auto target = faults.OpenFile(temp.File("failing"), Platform::OpenMode::CreateNew, nullptr);
    ASSERT_TRUE(target);
    // The set runs on its default Env, so the only writes this FaultEnv sees are the target's, and
    // the medium itself stays healthy.
    faults.failWriteAt = faults.writes + 1;
    EXPECT_FALSE(set.CopyBytesToFile(90, 30 * kBlockSize, target.get(), 0));
    EXPECT_EQ(target->LastFailure().Kind(), Platform::ErrorKind::IOError);
}

// A file set answers the hole question across its data files: a hole only where no data
// file it spans was written, never through a wrapper that cannot tell, and what it calls a
// hole reads as zeros.
TEST_F(FileSetMapperTest, HolesAcrossDataFiles) {
    // hole is the answer expected where holes can be told at all. Blocks 3 to 8 span two files and
    // are a hole; one more takes in block 9 and is not. Block 17 holds written zeros and still
    // counts as data, and an empty run is no hole.
    struct Case {
        uint64_t first, count;
        bool hole;
    };
    // Data files of 8 blocks; data in blocks 2 and 9, written zeros in block 17.
    const Case cases[] = {
        {0, 2, true},   {0, 3, false},  {3, 5, true},   {3, 6, true},   {3, 7, false}, {9, 1, false},
        {10, 7, true},  {10, 8, false}, {17, 1, false}, {18, 6, true},  {12, 12, false}, {4, 4, true},
        {23, 1, true},  {5, 0, false},
    };
    // Whether this file system tells holes at all, asked of a plain sparse file.
    bool systemTells = false;
    {
        auto probe = Platform::Env::Default()->OpenFile(temp.File("probe.dat"), Platform::OpenMode::CreateNew, nullptr);
        ASSERT_NE(probe, nullptr);
        ASSERT_TRUE(probe->Truncate(2 * kBlockSize));
        // A file that was only lengthened is one big hole. If even that is not reported, the file
        // system cannot tell, and the checks below expect false throughout.
        systemTells = probe->ReadsAsHole(0, kBlockSize);
    }
    FaultEnv wrapped;
    for (Platform::Env* env : {Platform::Env::Default(), static_cast<Platform::Env*>(&wrapped)}) {
        SCOPED_TRACE(env == &wrapped ? "wrapped" : "plain");
        const std::string folder = Folder() + (env == &wrapped ? "w" : "p");
        ASSERT_TRUE(CreateFolderPath(folder));
        FileSetMapper mapper(folder, env);
        mapper.SetBlocksPerFile(8);
        uint64_t count = 24;  // raised to the smallest pod
        ASSERT_TRUE(mapper.Open(&count));
        // Blocks 2, 9 and 17 must fall into three different files of 8 blocks.
        ASSERT_GE(mapper.DataFileCount(), 3u);
        const bool canTell = env != &wrapped && systemTells;
        ASSERT_TRUE(mapper.WriteBlock(2, Block(0xA5).data()));
        ASSERT_TRUE(mapper.WriteBlock(9, Block(0x5A).data()));
        ASSERT_TRUE(mapper.WriteBlock(17, Block(0).data()));
        mapper.StartWriteBack();
        // The answers may not depend on whether the written blocks have been synced: the Flush
        // ending the first round is all that separates it from the second.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "before flush" : "after flush");
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "blocks " << c.first << "+" << c.count);
                const bool hole = mapper.ReadsAsHole(c.first, c.count);
                EXPECT_EQ(hole, c.hole && canTell);
                // A false answer promises nothing about the content, so only reported holes are
                // read back, into a buffer of 0xEE that cannot pass for zeros.
                if (!hole) continue;
                std::vector<unsigned char> back(c.count * kBlockSize, 0xEE);
                ASSERT_EQ(mapper.ReadBlocks(c.first, c.count, back.data()), c.count);
                EXPECT_EQ(back, Block(0, c.count));
            }
            // Runs of data across the files, told only where every file can tell.
            using Runs = std::vector<std::pair<uint64_t, uint64_t>>;
            Runs runs;
            EXPECT_EQ(mapper.DataRuns(0, count, &runs), canTell);
            EXPECT_EQ(runs, (canTell ? Runs{{2, 1}, {9, 1}, {17, 1}} : Runs{}));
            // Runs are given in pod blocks, not places within a file. Blocks 3 to 17 leave out the
            // data in block 2, and the list from the call before must be replaced, not added to.
            EXPECT_EQ(mapper.DataRuns(3, 15, &runs), canTell);
            EXPECT_EQ(runs, (canTell ? Runs{{9, 1}, {17, 1}} : Runs{}));
            EXPECT_FALSE(mapper.DataRuns(count - 1, 2, &runs));
            // The last data file's end, and past the pod's end.
            EXPECT_EQ(mapper.ReadsAsHole(count - 1, 1), canTell);
            EXPECT_FALSE(mapper.ReadsAsHole(count - 1, 2));
            EXPECT_FALSE(mapper.ReadsAsHole(count, 1));
            ASSERT_TRUE(mapper.Flush());
        }
        auto one = Block(0);
        ASSERT_TRUE(mapper.ReadBlock(9, one.data()));
        EXPECT_EQ(one, Block(0x5A));
    }
}

}  // namespace
}  // namespace DiskBlockMapperTestFile
