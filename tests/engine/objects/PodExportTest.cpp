// Export of file objects: exact bytes and times, names from stored tags kept inside the
// chosen folder, never an overwrite, and no partial file left by a failure. Then the
// choice of records to export from sets.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/objects/FileObjectSupport.h"
#include "engine/objects/PodExport.h"
#include "engine/objects/PodTestSupport.h"
#include "engine/objects/SetVorlet.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/BlockStream.h"
#include "engine/storage/ExtentManager.h"
#include "engine/values/Value.h"
#include "support/FaultEnv.h"

namespace PodExportTestFile {
namespace {

namespace fs = std::filesystem;

namespace {

// The type sits in the upper 32 bits and the tag number in the lower ones. Definitions and a
// handle's tag list take this full ID, while the pod's own SetTagValue is given the bare number.
uint64_t TagIdOf(DataType type, uint32_t number) { return (uint64_t{static_cast<uint8_t>(type)} << 32) | number; }

// Registers the tags before any test stores a value. The types have to match the values made by
// SetText and SetTime, text for name and path and date for the three times.
void DefineFileTags(Pod& pod) {
    pod.AddTagDefinition(".file.Name", TagIdOf(DataType::STRING, FileTags::Name), true);
    pod.AddTagDefinition(".file.Path", TagIdOf(DataType::STRING, FileTags::Path), true);
    pod.AddTagDefinition(".file.Created", TagIdOf(DataType::DATETIME, FileTags::Created), true);
    pod.AddTagDefinition(".file.Modified", TagIdOf(DataType::DATETIME, FileTags::Modified), true);
    pod.AddTagDefinition(".file.Accessed", TagIdOf(DataType::DATETIME, FileTags::Accessed), true);
}

// Uses the low byte of one generator step per character. The tests seed the generator with fixed
// numbers, so a failing content comes back on every run.
std::string RandomBytes(uint64_t n, std::mt19937_64& rng) {
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

VorletID AddFileObject(Pod& pod, const std::string& content) { return StoreFileObject(pod, content); }

bool SetText(Pod& pod, VorletID id, uint32_t tag, const std::string& text) {
    Value v = Value::FromText(text, DataType::STRING);
    return pod.SetTagValue(id, tag, &v);
}

// An empty text is refused by the tag columns but may still sit in a handle's tag list.
bool SetTextInTagList(Vorlet::Vorlet* v, uint32_t tag, const std::string& text) {
    // Sets the value on this handle alone, so the export has to be given the same handle. A null
    // handle answers false.
    Value value = Value::FromText(text, DataType::STRING);
    return v && v->SetTagValue(TagIdOf(DataType::STRING, tag), &value);
}

// The time is in milliseconds since 1970, the same scale that ModifiedMs and AccessedMs return.
bool SetTime(Pod& pod, VorletID id, uint32_t tag, int64_t ms) {
    Value v = Value::FromInt64(ms, DataType::DATETIME);
    return pod.SetTagValue(id, tag, &v);
}

// A file that is missing reads as an empty string, so an expected empty content proves nothing
// alone; the round trips also ask for the file size, which throws when there is no file.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Answers whole milliseconds, cutting off the rest: 1500000000 s and 1999999 ns give
// 1500000000001. A failed stat gives -1.
int64_t ModifiedMs(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    return int64_t{st.st_mtim.tv_sec} * 1000 + st.st_mtim.tv_nsec / 1000000;
}
int64_t AccessedMs(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    return int64_t{st.st_atim.tv_sec} * 1000 + st.st_atim.tv_nsec / 1000000;
}

// Every path below root, relative to it.
std::vector<std::string> Listing(const std::string& root) {
    // Folders are listed as well as files, so a folder left behind by a refused export shows up
    // too. The result is sorted because the iteration order is unspecified.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

class PodExportTest : public OpenPodTest<PodStorageKinds::File> {
protected:
    // The target folder lies inside the test folder, so a name that climbs one level out still
    // lands where a listing of the test folder finds it.
    void SetUp() override {
        OpenPodTest::SetUp();
        DefineFileTags(*pod);
        out = dir.File("out");
        fs::create_directory(out);
    }
    bool Export(VorletID id, bool keepPath, bool useFileName, Platform::Status* why = nullptr,
                Platform::Env* env = nullptr) {
        // Takes a fresh handle for each export, which sees stored tags but not those set on
        // another handle's list. If the object cannot be opened the answer is false and why stays
        // untouched.
        std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(id, 0, 0);
        return v && ExportVorletToFile(v.get(), out, keepPath, useFileName, env, why);
    }
    // held: the handle whose tag list got the tags; else a fresh one.
    bool Export(VorletID id, Vorlet::Vorlet* held, bool keepPath, Platform::Status* why) {
        return held ? ExportVorletToFile(held, out, keepPath, true, nullptr, why) : Export(id, keepPath, true, why);
    }
    std::string out;
};

TEST_F(PodExportTest, ThousandFilesRoundTripWithTheirTimes) {
    std::mt19937_64 rng(11);
    // Sizes on both sides of one and two times 4096, the empty file, and one that ends 17 bytes
    // into its fourth block. The other 992 files get random sizes below five blocks.
    const uint64_t edges[] = {0, 1, 4095, 4096, 4097, 8191, 8192, 3 * 4096 + 17};
    struct Made {
        VorletID id;
        std::string content;
        int64_t modified, accessed;
    };
    std::vector<Made> made;
    for (int i = 0; i < 1000; ++i) {
        const uint64_t size = i < 8 ? edges[i] : rng() % (5 * kBlockSize);
        // The steps of 1001 and 997 ms give each file its own times with odd milliseconds: file 1
        // is modified at 1500000001001. Times that were swapped or rounded to seconds would
        // therefore be noticed.
        Made m{0, RandomBytes(size, rng), 1'500'000'000'000 + i * 1001, 1'600'000'000'000 + i * 997};
        m.id = AddFileObject(*pod, m.content);
        ASSERT_NE(m.id, 0u);
        ASSERT_TRUE(SetTime(*pod, m.id, FileTags::Modified, m.modified));
        ASSERT_TRUE(SetTime(*pod, m.id, FileTags::Accessed, m.accessed));
        // Five seconds apart from the modified time, so an export that used the wrong tag would
        // fail the comparison.
        ASSERT_TRUE(SetTime(*pod, m.id, FileTags::Created, m.modified - 5000));
        made.push_back(std::move(m));
    }
    pod->Flush(false);
    for (const Made& m : made) {
        Platform::Status why;
        ASSERT_TRUE(Export(m.id, false, true, &why)) << why.Message();
        // No name tag was set, so the file is named after the object's ID even though stored names
        // are asked for.
        const std::string path = out + "/" + VorletIdToText(m.id);
        // Times first: reading the file moves its access time.
        EXPECT_EQ(ModifiedMs(path), m.modified);
        EXPECT_EQ(AccessedMs(path), m.accessed);
        EXPECT_EQ(fs::file_size(path), m.content.size());
        ASSERT_EQ(ReadFile(path), m.content) << "size " << m.content.size();
    }
    // Exactly one entry per object, so no helper file or folder was left beside them.
    EXPECT_EQ(Listing(out).size(), 1000u);
}

TEST_F(PodExportTest, TimesOfZeroOrMissingAreLeftToTheSystem) {
    VorletID id = AddFileObject(*pod, "abc");
    ASSERT_TRUE(SetTime(*pod, id, FileTags::Modified, 0));
    // The folder was made moments ago, and two seconds of slack allow for coarse time stamps. A
    // stored zero that was applied would put the file in 1970, far below this bound.
    const int64_t before = ModifiedMs(out) - 2000;
    ASSERT_TRUE(Export(id, false, false));
    EXPECT_GT(ModifiedMs(out + "/" + VorletIdToText(id)), before);
}

// One pair of stored tags and where the export may land. A null tag is not set at all, while an
// empty one is set to an empty text. When ok is true and lands is null, the file is expected under
// the object's ID.
struct NameCase {
    const char* label;
    const char* pathTag;  // null: none
    const char* nameTag;  // null: none
    bool keepPath;
    bool ok;
    const char* lands;  // relative to the folder, when ok
};

// Adds the parameter through the bare interface, because the fixture already derives from the
// GoogleTest base class and TestWithParam would bring in a second copy of it.
class PodExportNames : public PodExportTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PodExportNames, StoredNamesStayInsideTheFolder) {
    const NameCase& c = GetParam();
    VorletID id = AddFileObject(*pod, "payload");
    ASSERT_NE(id, 0u);
    std::unique_ptr<Vorlet::Vorlet> held;
    // Sets the path first and then the name. Both can be empty texts, which is why one handle is
    // kept for the whole loop.
    for (auto [tag, text] : {std::pair{FileTags::Path, c.pathTag}, std::pair{FileTags::Name, c.nameTag}}) {
        if (!text) continue;
        if (*text) {
            ASSERT_TRUE(SetText(*pod, id, tag, text));
        } else {
            // Opened once and then handed to the export, since the empty text exists in this
            // handle's list and nowhere else.
            if (!held) held = pod->GetVorlet(id, 0, 0);
            ASSERT_TRUE(SetTextInTagList(held.get(), tag, text));
        }
    }
    // Taken before the export and after the tags are stored, so any difference found later comes
    // from the export itself.
    const std::vector<std::string> outside = Listing(dir.Path());
    Platform::Status why;
    EXPECT_EQ(Export(id, held.get(), c.keepPath, &why), c.ok) << why.Message();
    if (c.ok) {
        std::string expected = c.lands ? c.lands : VorletIdToText(id);
        EXPECT_EQ(ReadFile(out + "/" + expected), "payload") << expected;
    } else {
        EXPECT_FALSE(why.IsOk());
        // A refused name must not leave even an empty parent folder behind.
        EXPECT_TRUE(Listing(out).empty());
    }
    // Nothing appears anywhere else in the test folder.
    std::vector<std::string> after;
    for (const std::string& p : Listing(dir.Path())) {
        // Tests for the prefix, as rfind may match at position 0 alone. The target folder and all
        // below it are skipped, here and in the earlier listing, so that just the surroundings are
        // compared.
        if (p.rfind("out", 0) != 0) after.push_back(p);
    }
    std::vector<std::string> expectedOutside;
    for (const std::string& p : outside) {
        if (p.rfind("out", 0) != 0) expectedOutside.push_back(p);
    }
    EXPECT_EQ(after, expectedOutside);
}

// Paths are judged by where they end: a/../../b goes down one level and up two, so it is refused,
// while ./sub//x.txt reduces to sub/x.txt. A leading slash is dropped, so /data/x/f.txt lands in
// data/x below the folder. Backslashes count as separators too. The path ../x does no harm when
// paths are not kept, because it is not used.
INSTANTIATE_TEST_SUITE_P(
    Cases, PodExportNames,
    ::testing::Values(NameCase{"ParentPath", "../x", nullptr, true, false, nullptr},
                      NameCase{"AbsolutePathBelowFolder", "/data/x/f.txt", nullptr, true, true, "data/x/f.txt"},
                      NameCase{"AbsoluteClimb", "/data/../../x", nullptr, true, false, nullptr},
                      NameCase{"RootOnly", "/", nullptr, true, false, nullptr},
                      NameCase{"ClimbingPath", "a/../../b", nullptr, true, false, nullptr},
                      NameCase{"BackslashClimb", "a\\..\\..\\b", nullptr, true, false, nullptr},
                      NameCase{"DriveLetter", "C:\\x", nullptr, true, false, nullptr},
                      NameCase{"RelativePath", "sub/dir/x.txt", nullptr, true, true, "sub/dir/x.txt"},
                      NameCase{"DotsInPath", "./sub//x.txt", nullptr, true, true, "sub/x.txt"},
                      NameCase{"NoPathTagFallsBackToName", nullptr, "n.txt", true, true, "n.txt"},
                      NameCase{"NameWithSeparator", nullptr, "a/b", false, false, nullptr},
                      NameCase{"NameWithBackslash", nullptr, "a\\b", false, false, nullptr},
                      NameCase{"NameClimbing", nullptr, "../../x", false, false, nullptr},
                      NameCase{"NameOfDots", nullptr, "..", false, false, nullptr},
                      NameCase{"NameOfOneDot", nullptr, ".", false, false, nullptr},
                      NameCase{"EmptyName", nullptr, "", false, false, nullptr},
                      NameCase{"EmptyPathFallsBackToName", "", "n.txt", true, true, "n.txt"},
                      NameCase{"PathIgnoredWithoutKeepPath", "../x", "ok.txt", false, true, "ok.txt"},
                      NameCase{"NoTagsUseId", nullptr, nullptr, false, true, nullptr}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST_F(PodExportTest, LinkInsideTheFolderCannotLeadOut) {
    const std::string elsewhere = dir.File("elsewhere");
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, out + "/link");
    VorletID id = AddFileObject(*pod, "payload");
    // The text has no climbing part, so checking names alone would accept it. The way out is the
    // link that already stands in the folder.
    ASSERT_TRUE(SetText(*pod, id, FileTags::Path, "link/deeper/x"));
    Platform::Status why;
    EXPECT_FALSE(Export(id, true, false, &why));
    EXPECT_FALSE(why.IsOk());
    // Not even the folder named deeper may have been created behind the link.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(PodExportTest, ExistingFileIsNeverOverwritten) {
    VorletID id = AddFileObject(*pod, "new content");
    ASSERT_TRUE(SetText(*pod, id, FileTags::Name, "taken.txt"));
    { std::ofstream(out + "/taken.txt") << "old"; }
    Platform::Status why;
    EXPECT_FALSE(Export(id, false, true, &why));
    EXPECT_FALSE(why.IsOk());
    EXPECT_EQ(ReadFile(out + "/taken.txt"), "old");
}

TEST_F(PodExportTest, OnlyFileObjectsAreExported) {
    std::unique_ptr<Vorlet::Vorlet> link = pod->CreateVorlet(SpecOf(VorletClasses::Public, VorletTypes::Link, 1));
    ASSERT_TRUE(link);
    EXPECT_FALSE(ExportVorletToFile(link.get(), out, false, false));
    // A null object is refused like a wrong type, without a crash.
    EXPECT_FALSE(ExportVorletToFile(nullptr, out, false, false));
    EXPECT_TRUE(Listing(out).empty());
}

// A File whose Close reports the error that a deferred write-back would.
class CloseFailingEnv : public Platform::EnvWrapper {
public:
    CloseFailingEnv() : EnvWrapper(Platform::Env::Default()) {}
    // Wraps each file it opens, whatever the mode. A failed open is passed on as null with the
    // status set by the real environment.
    std::unique_ptr<Platform::File> OpenFile(const std::string& path, Platform::OpenMode mode,
                                             Platform::Status* status) override {
        auto file = EnvWrapper::OpenFile(path, mode, status);
        return file ? std::make_unique<Failing>(std::move(file)) : nullptr;
    }

private:
    class Failing : public Platform::FileWrapper {
    public:
        using FileWrapper::FileWrapper;
        // Closes the real file first, so its handle is released and the failure is in the report
        // alone. The bytes may all be on disk by then, and the export still has to remove the
        // file.
        bool Close() override {
            FileWrapper::Close();
            failed = true;
            return false;
        }
        // Before Close the wrapped file's own status is passed through, so earlier steps look
        // normal; from then on the close error is reported.
        Platform::Status LastFailure() const override {
            return failed ? Platform::Status::IOError("Cannot close " + Path()) : FileWrapper::LastFailure();
        }
        bool failed = false;
    };
};

TEST(PodExportFaults, FailedReadWriteOrCloseLeavesNoFile) {
    enum Fault { kRead, kWrite, kClose };
    for (Fault fault : {kRead, kWrite, kClose}) {
        SCOPED_TRACE(fault);
        TempFolder dir;
        // This environment serves the pod's store, and the target file gets another one, so a
        // fault can be aimed at the reading or the writing side.
        FaultEnv podEnv;
        auto pod = OpenPod(DescribePod(PodStorageKinds::File, dir), &podEnv);
        ASSERT_TRUE(pod);
        std::mt19937_64 rng(5);
        VorletID id = AddFileObject(*pod, RandomBytes(3 * kBlockSize + 100, rng));
        ASSERT_NE(id, 0u);
        pod->Flush(false);
        std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(id, 0, 0);
        ASSERT_TRUE(v);
        const std::string out = dir.File("out");
        fs::create_directory(out);
        FaultEnv writeEnv;
        CloseFailingEnv closeEnv;
        Platform::Env* env = nullptr;
        // Armed after the flush and after the handle was taken, so the next read, the first one
        // after this point, is the one that fails.
        if (fault == kRead) podEnv.failReadAt = podEnv.reads.load() + 1;
        if (fault == kWrite) {
            // This environment is new and has counted nothing, so 1 means the first write to the
            // target.
            writeEnv.failWriteAt = 1;
            env = &writeEnv;
        }
        if (fault == kClose) env = &closeEnv;
        Platform::Status why;
        EXPECT_FALSE(ExportVorletToFile(v.get(), out, false, false, env, &why));
        EXPECT_FALSE(why.IsOk());
        EXPECT_TRUE(fs::is_empty(out));
        // Cleared before the handle and the pod are destroyed at the end of the pass, so that
        // closing them does not meet the fault.
        podEnv.failReadAt = 0;
    }
}

// Objects of several 1 MiB runs: the bytes land in order and exactly, whatever the run
// boundaries.
TEST_F(PodExportTest, ManyRunObjectsRoundTripExactly) {
    constexpr uint64_t kRun = uint64_t{256} * kBlockSize;
    std::mt19937_64 rng(17);
    // One byte either side of a run, a block short of two runs, exactly two runs, and a last piece
    // of one block and one byte after three full runs.
    for (uint64_t size : {kRun - 1, kRun, kRun + 1, 2 * kRun - kBlockSize, 2 * kRun, 3 * kRun + 4097}) {
        SCOPED_TRACE(size);
        const std::string content = RandomBytes(size, rng);
        const VorletID id = AddFileObject(*pod, content);
        ASSERT_NE(id, 0u);
        pod->Flush(false);
        Platform::Status why;
        ASSERT_TRUE(Export(id, false, false, &why)) << why.Message();
        const std::string path = out + "/" + VorletIdToText(id);
        EXPECT_EQ(fs::file_size(path), size);
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of random bytes.
        EXPECT_TRUE(ReadFile(path) == content);
    }
}

// A failure at any run of a many-run object, also the last, removes the file and says why.
TEST(PodExportFaults, FailureAtAnyRunLeavesNoFile) {
    constexpr uint64_t kRun = uint64_t{256} * kBlockSize;
    struct Case {
        bool read;  // else a write of the target
        long nth;   // counted from the start of the export
    };
    // The object holds three full runs and 100 bytes more, so it takes four pieces, and the fourth
    // read or write is the last one.
    const Case cases[] = {{true, 1}, {true, 2}, {true, 3}, {true, 4}, {false, 1},
                          {false, 2}, {false, 3}, {false, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.read ? "read " : "write ") + std::to_string(c.nth));
        TempFolder dir;
        FaultEnv podEnv;
        auto pod = OpenPod(DescribePod(PodStorageKinds::File, dir), &podEnv);
        ASSERT_TRUE(pod);
        std::mt19937_64 rng(9);
        const VorletID id = AddFileObject(*pod, RandomBytes(3 * kRun + 100, rng));
        ASSERT_NE(id, 0u);
        pod->Flush(false);
        std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(id, 0, 0);
        ASSERT_TRUE(v);
        const std::string out = dir.File("out");
        fs::create_directory(out);
        FaultEnv writeEnv;
        if (c.read) {
            // The pod has already read while opening, so the wanted position is added to the count
            // so far.
            podEnv.failReadAt = podEnv.reads.load() + c.nth;
        } else {
            writeEnv.failWriteAt = c.nth;
        }
        Platform::Status why;
        // The wrapped target is passed for the read cases too, where it has no fault set, so each
        // case copies through buffers.
        EXPECT_FALSE(ExportVorletToFile(v.get(), out, false, false, &writeEnv, &why));
        EXPECT_FALSE(why.IsOk());
        EXPECT_TRUE(fs::is_empty(out));
        podEnv.failReadAt = 0;
    }
}

// What the export wrote before it copied through the medium: the stored blocks, read
// through a handle of their own and cut to the content size.
std::string BlockReads(Pod& pod, VorletID id) {
    std::unique_ptr<Vorlet::Vorlet> v = pod.GetVorlet(id, 0, 0);
    if (!v) return "<no object>";
    const ObjectTableEntry e = v->Entry();
    // The stored size is the full blocks less the unused bytes of the last one: 3 blocks of 4096
    // with 100 unused give 12188. The mask takes the byte count out of the slack field.
    const uint64_t size = e.blockCount ? uint64_t{e.blockCount} * kBlockSize - (e.slack & kEntrySlackBytesMask) : 0;
    std::string bytes(size_t{e.blockCount} * kBlockSize, '\0');
    // An object without blocks skips the open and the read altogether and yields an empty string.
    // A short read counts as unreadable, and its marker text then fails the caller's comparison.
    if (e.blockCount && (!v->Open(Vorlet::Vorlet::kRead, e.lockOwner) ||
                         v->ReadBlocks(0, e.blockCount, bytes.data()) != e.blockCount)) {
        return "<unreadable>";
    }
    bytes.resize(size);
    return bytes;
}

// A file object whose blocks lie in two runs: a first part, another object stored right
// after it, then the rest appended.
VorletID SplitFileObject(Pod& pod, const std::string& content, uint32_t firstBlocks) {
    // The content must be longer than firstBlocks blocks for a second part to exist; one that is
    // shorter makes the later substr throw. Any failed step answers 0.
    const VorletID id = StoreFileObject(pod, content.substr(0, size_t{firstBlocks} * kBlockSize));
    // The filler object takes the three blocks right behind the first part, so the appended blocks
    // cannot simply continue it.
    if (id == 0 || StoreFileObject(pod, std::string(3 * kBlockSize, 'f')) == 0) return 0;
    std::unique_ptr<Vorlet::Vorlet> v = pod.GetVorlet(id, 0, 0);
    const uint32_t blocks = static_cast<uint32_t>((content.size() + kBlockSize - 1) / kBlockSize);
    std::string rest = content.substr(size_t{firstBlocks} * kBlockSize);
    // Pads the last block with a visible byte instead of zeros. If the size were not cut
    // afterwards, this padding would appear in the exported file.
    rest.resize(size_t{blocks - firstBlocks} * kBlockSize, '\x5A');
    // Writes from block firstBlocks on and then sets the exact size. For 5 blocks and 7 bytes
    // split after 2, four blocks are appended and the size ends the content 7 bytes into the sixth
    // block.
    if (!v || !v->Open(Vorlet::Vorlet::kWrite, 0) ||
        v->WriteBlocks(firstBlocks, blocks - firstBlocks, rest.data()) != blocks - firstBlocks ||
        !v->SetSizeInBytes(content.size())) {
        return 0;
    }
    v->Close();
    return id;
}

// Answers 0 for a null handle and for a stream that is not a pool stream, so the result has a
// meaning for pool storage alone.
size_t RunsOf(Vorlet::Vorlet* v) {
    auto* pool = v ? dynamic_cast<BlockStreams::PoolBlockStream*>(v->Stream()) : nullptr;
    return pool && pool->Extents() ? pool->Extents()->extents.size() : 0;
}

struct DirectCase {
    const char* label;
    uint64_t size;
    uint32_t splitAfter;  // blocks of the first run; 0: one run
    bool changeInCache;   // the handle's cache holds a changed block the store does not have
};

// Every pod kind: the pools copy through the medium, a folder pod through memory; the bytes
// written equal the block reads whichever way, also through a wrapped target (buffers).
class PodExportDirect : public ::testing::TestWithParam<PodStorageKind> {};

// For each case the blocks are first read back as the reference, and then the same object is
// exported twice through two handles, once buffered and once directly. Both files must equal the
// reference byte for byte.
TEST_P(PodExportDirect, ExportedBytesEqualTheBlockReads) {
    TempFolder dir;
    auto pod = OpenPod(DescribePod(GetParam(), dir));
    ASSERT_TRUE(pod);
    const DirectCase cases[] = {{"empty", 0, 0, false},
                                {"one byte", 1, 0, false},
                                {"block less one", kBlockSize - 1, 0, false},
                                {"one block", kBlockSize, 0, false},
                                {"block and one", kBlockSize + 1, 0, false},
                                {"two runs", 5 * kBlockSize + 7, 2, false},
                                {"two runs, whole blocks", 600 * kBlockSize, 300, false},
                                {"cut inside the second run", 2 * kBlockSize + 1, 2, false},
                                {"change in cache", 3 * kBlockSize + 5, 0, true},
                                {"change in cache, two runs", 4 * kBlockSize + 9, 1, true}};
    std::mt19937_64 rng(23);
    FaultEnv wrapped;  // no faults: only its wrapper keeps the kernel out
    const std::string direct = dir.File("direct"), buffered = dir.File("buffered");
    fs::create_directory(direct);
    fs::create_directory(buffered);
    for (const DirectCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string content = RandomBytes(c.size, rng);
        const VorletID id = c.splitAfter ? SplitFileObject(*pod, content, c.splitAfter) : StoreFileObject(*pod, content);
        ASSERT_NE(id, 0u);
        pod->Flush(false);
        const std::string stored = BlockReads(*pod, id);
        // The reference itself is compared with the original content, otherwise a bad store and an
        // equally bad export would agree.
        ASSERT_TRUE(stored == content);
        std::unique_ptr<Vorlet::Vorlet> v = pod->GetVorlet(id, 0, 0);
        ASSERT_TRUE(v);
        // Adjoining parts would test nothing new, so the layout is checked. Folder pods are left
        // out because RunsOf cannot count their runs.
        if (c.splitAfter && GetParam() != PodStorageKinds::Folder) {
            ASSERT_GE(RunsOf(v.get()), 2u) << "the object was meant to lie in two runs";
        }
        // A folder pod's streams keep no cache of their own.
        if (c.changeInCache && GetParam() != PodStorageKinds::Folder) {
            BlockStreams::BlockStream* stream = v->Stream();
            ASSERT_TRUE(stream);
            const uint32_t blocks = static_cast<uint32_t>((c.size + kBlockSize - 1) / kBlockSize);
            // The blocks are loaded into the handle's cache before one of them is changed, and the
            // call must report all of them as loaded.
            ASSERT_EQ(stream->LoadChunks(0, blocks, false, 0), blocks);
            const std::string changed(kBlockSize, 'C');
            // Changes the last block through this handle without flushing the pod. The exported
            // files are still compared with the stored content, so the block of C bytes must not
            // turn up in either.
            ASSERT_TRUE(stream->WriteBlock(blocks - 1, changed.data()));
        }
        // The other handle goes first: closing the first writes its cache back.
        Platform::Status why;
        std::unique_ptr<Vorlet::Vorlet> other = pod->GetVorlet(id, 0, 0);
        ASSERT_TRUE(ExportVorletToFile(other.get(), buffered, false, false, &wrapped, &why)) << why.Message();
        // With no environment given the target is not wrapped, so this is the export that can take
        // the direct copy.
        ASSERT_TRUE(ExportVorletToFile(v.get(), direct, false, false, nullptr, &why)) << why.Message();
        const std::string name = "/" + VorletIdToText(id);
        EXPECT_TRUE(ReadFile(direct + name) == stored);
        EXPECT_TRUE(ReadFile(buffered + name) == stored);
        EXPECT_EQ(fs::file_size(direct + name), c.size);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PodExportDirect,
                         ::testing::Values(PodStorageKinds::File, PodStorageKinds::FileSet, PodStorageKinds::Folder),
                         [](const ::testing::TestParamInfo<PodStorageKind>& info) {
                             // FILE_SET is turned into FileSet for the test name, and the other
                             // kinds keep their text.
                             return PodStorageKindText(info.param) == "FILE_SET" ? std::string("FileSet")
                                                                                 : PodStorageKindText(info.param);
                         });

// Hands out the new file opened for reading only, with no wrapper in the way: the kernel's
// copy is refused and the fallback's write fails.
class ReadOnlyTargetEnv : public Platform::EnvWrapper {
public:
    ReadOnlyTargetEnv() : EnvWrapper(Platform::Env::Default()) {}
    std::unique_ptr<Platform::File> OpenFile(const std::string& path, Platform::OpenMode mode,
                                             Platform::Status* status) override {
        // Swaps the handle for new files alone; opening in any other mode goes through unchanged.
        if (mode != Platform::OpenMode::CreateNew) return EnvWrapper::OpenFile(path, mode, status);
        // Really creates the file. The temporary handle is closed at the end of this condition,
        // and the file that stays on disk is what the export has to clean up after its write
        // fails.
        if (!EnvWrapper::OpenFile(path, mode, status)) return nullptr;
        return EnvWrapper::OpenFile(path, Platform::OpenMode::ReadExisting, status);
    }
};

// A target that refuses the bytes, through the medium's copy or through buffers: false
// with the target's reason, and no file left.
TEST_F(PodExportTest, ARefusedTargetLeavesNoFileEitherWay) {
    std::mt19937_64 rng(29);
    // Nine blocks and 3 bytes split after the fourth block, so the object has a second part of six
    // blocks.
    const VorletID id = SplitFileObject(*pod, RandomBytes(9 * kBlockSize + 3, rng), 4);
    ASSERT_NE(id, 0u);
    pod->Flush(false);
    struct Case {
        const char* label;
        bool readOnly;  // else a wrapped target whose first write fails
    };
    for (const Case& c : {Case{"read-only target", true}, Case{"failed write", false}}) {
        SCOPED_TRACE(c.label);
        ReadOnlyTargetEnv readOnly;
        FaultEnv failing;
        failing.failWriteAt = 1;
        Platform::Status why;
        // The cast is needed because the two environments are different types and the conditional
        // operator has to find one common pointer type.
        EXPECT_FALSE(Export(id, false, false, &why, c.readOnly ? static_cast<Platform::Env*>(&readOnly) : &failing));
        EXPECT_EQ(why.Kind(), Platform::ErrorKind::IOError) << why.Message();
        EXPECT_NE(why.Message().find("Cannot write"), std::string::npos) << why.Message();
        // This also clears the way for the second case, which exports the same object under the
        // same name and would be refused if a file were still there.
        EXPECT_TRUE(fs::is_empty(out));
    }
}

// Sets: members at every depth, whatever their type; each set expanded once.
class PodExportRecords : public OpenPodTest<PodStorageKinds::File> {
protected:
    // A failed lookup marks the test as failed but still returns a record, so the calling
    // expression can go on.
    VorletRecord Record(VorletID id) {
        VorletRecord r;
        EXPECT_TRUE(pod->GetVorletRecord(id, r));
        return r;
    }
    VorletID NewList() {
        std::unique_ptr<Vorlet::Vorlet> v =
            pod->CreateVorlet(SpecOf(VorletClasses::Public, VorletTypes::Set, SetSubtypes::RecordList));
        return v ? v->Id() : 0;
    }
};

TEST_F(PodExportRecords, NestedListsYieldTheirFiles) {
    const VorletID a = AddFileObject(*pod, "a"), b = AddFileObject(*pod, "b"), c = AddFileObject(*pod, "c");
    const VorletID outer = NewList(), inner = NewList();
    ASSERT_TRUE(pod->AddSetMember(inner, c));
    // The outer list gets a, b and the inner list, while c can be reached through the inner list
    // alone.
    for (VorletID m : {a, b, inner}) ASSERT_TRUE(pod->AddSetMember(outer, m));
    std::vector<VorletRecord> result;
    pod->CollectExportRecords({Record(outer)}, result, VorletTypes::File);
    std::vector<VorletID> ids;
    for (const VorletRecord& r : result) ids.push_back(r.id);
    // Sorted on both sides, because this first part checks which files are found and not their
    // order.
    std::sort(ids.begin(), ids.end());
    std::vector<VorletID> expected = {a, b, c};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);

    // With every type the chosen set comes too, after its members; a member set does not.
    result.clear();
    pod->CollectExportRecords({Record(outer), Record(inner)}, result, 0xFFFF);
    // The files a, b and c come first, and then the two chosen lists. The inner list is also a
    // member of the outer one; were it listed for that as well, there would be six records.
    ASSERT_EQ(result.size(), 5u);
    EXPECT_EQ(result[3].id, outer);
    EXPECT_EQ(result[4].id, inner);  // chosen itself, already expanded
}

TEST_F(PodExportRecords, ListHoldingItselfIsExpandedOnce) {
    const VorletID f = AddFileObject(*pod, "f");
    const VorletID list = NewList();
    ASSERT_TRUE(pod->AddSetMember(list, f));
    // Makes the list its own member. A walk that did not remember expanded sets would go round
    // here without end.
    ASSERT_TRUE(pod->AddSetMember(list, list));
    std::vector<VorletRecord> result;
    pod->CollectExportRecords({Record(list)}, result, VorletTypes::File);
    // The file appears once, and the list itself is dropped because files alone were asked for.
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].id, f);
}

}  // namespace

}  // namespace
}  // namespace PodExportTestFile
