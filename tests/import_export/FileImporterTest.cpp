// Drops of fixture trees made in a temporary folder onto a drop zone: what is searched,
// which objects are made with which names, tags, data and digests, folder objects, the
// closing lines, injected read failures, duplicates and many workers.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/objects/PodTestSupport.h"
#include "engine/objects/SetVorlet.h"
#include "engine/platform/Env.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/FormatRecord.h"
#include "engine/values/ObjectDigest.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "import_export/file_import/FileImporter.h"
#include "support/FaultEnv.h"

namespace FileImporterTestFile {
namespace {

namespace T = FileSystemTags;

// The type sits above the lower 32 bits, which hold the tag number: type 2 with number 5 gives
// 0x200000005. The type is widened to 64 bits before the shift, as shifting an int by 32 is
// undefined. TagTexts gets the number back by cutting an id to 32 bits.
uint64_t TagIdOf(DataType type, uint32_t number) { return (uint64_t{static_cast<uint8_t>(type)} << 32) | number; }

// Gives a new pod the definitions behind the tags that the tests read back, among them the full
// path that FindByPath searches by. An ASSERT that fails here returns from this helper only, and
// the calling test goes on.
void DefineFileSystemTags(Pod& pod) {
    const struct {
        const char* name;
        uint32_t number;
        DataType type;
    } tags[] = {{".fs.FileName", T::FileName, DataType::STRING},
                {".fs.Folders", T::Folders, DataType::STRING},
                {".fs.FullPath", T::FullPath, DataType::STRING},
                {".fs.ParentFolder", T::ParentFolder, DataType::STRING},
                {".fs.AncestorFolders", T::AncestorFolders, DataType::STRING},
                {".fs.FileExtension", T::FileExtension, DataType::STRING},
                {".fs.Created", T::CreateDateTime, DataType::DATETIME},
                {".fs.Modified", T::ModifyDateTime, DataType::DATETIME},
                {".fs.Accessed", T::AccessDateTime, DataType::DATETIME},
                {".fs.Imported", T::ImportDateTime, DataType::DATETIME}};
    for (const auto& t : tags) ASSERT_TRUE(pod.AddTagDefinition(t.name, TagIdOf(t.type, t.number), true)) << t.name;
    // The tree test relies on this format: through it the extension jpg makes deep.jpg an Image.
    FormatRecord jpeg;
    jpeg.formatId = 3;
    jpeg.fileKind = FileSubtypes::Image;
    jpeg.SetExtension("jpg");
    ASSERT_TRUE(pod.AddFormat(jpeg, false));
}

// Content that can be made again from its size and seed, so nothing has to be kept for comparison.
// With i * 31 alone the bytes would repeat every 256 and hide blocks that were swapped or read
// twice; adding i / 251 stretches the period to 251 * 128 = 32128 bytes. With seed 1 the first two
// bytes are 7 and 38.
std::string Pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed * 7 + i / 251) & 0xFF);
    return s;
}

// An ofstream does not make folders, so the parents are created first. The stream closes on
// return, so the content is in the file before an import starts.
void WriteFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// The object digest of content: whole blocks, the last padded with zeros.
std::string DigestOf(const std::string& content) {
    // Rounds up to whole blocks: a file one byte longer than a block makes 2, and an empty one
    // makes 0.
    const size_t blocks = (content.size() + kBlockSize - 1) / kBlockSize;
    std::string padded = content;
    // The padding is hashed too, so the result equals a plain SHA-1 of the content only where the
    // size is a whole number of blocks.
    padded.resize(blocks * kBlockSize, '\0');
    Sha1 sha;
    sha.HashBlocks(padded.data(), blocks);
    return sha.HexDigest();
}

// Everything a run reports, in order.
class Recorder : public FileImportListener {
public:
    void Activity(const QString& text) override { lines.push_back(text.toStdString()); }
    void ProgressDone(const QString& text) override { done.push_back(text.toStdString()); }
    // Locked so that worker threads can report at the same moment. Activity and ProgressDone
    // append without the lock, so calls to them must not overlap.
    void FileError(const std::string& path) override {
        std::lock_guard<std::mutex> guard(mutex);
        errors.push_back(path);
    }
    // A negative cancelAfterChecks means never, and then checks is not raised. With 1 the first
    // call answers false and later ones true, because checks is compared before it goes up.
    bool IsCancelled() override { return cancelAfterChecks >= 0 && checks++ >= cancelAfterChecks; }

    std::vector<std::string> lines;
    std::vector<std::string> done;
    std::vector<std::string> errors;
    std::mutex mutex;
    int cancelAfterChecks = -1;
    std::atomic<int> checks{0};
};

class ImportTest : public ::testing::Test {
protected:
    void OpenPodOfKind(PodStorageKind kind) {
        // OpenPod runs before the old pod is released by the assignment, so a test that reopens
        // the same folder resets pod first.
        pod = OpenPod(DescribePod(kind, podDir));
        ASSERT_TRUE(pod);
        // A pod reopened from its files already holds the definitions, so they are added to a new
        // one only.
        if (pod->IsNew()) DefineFileSystemTags(*pod);
    }
    std::string Tree(const std::string& relative) const { return treeDir.Path() + "/" + relative; }

    // Looks an object up through its full-path tag and gives 0 if none carries it. It returns a
    // single id even where two objects share the path; CarriersOfPath tells how many there are.
    VorletID FindByPath(const std::string& path) {
        const uint64_t key = pod->GetTagDefinition(T::FullPath);
        ValueList wanted(&key);
        wanted.AddUnique(std::make_unique<Value>(Value::FromText(path, DataType::STRING)));
        return pod->FindVorletIdByTagValue(&wanted);
    }
    uint64_t CarriersOfPath(const std::string& path) {
        // Compares with case, so paths that differ only in case are counted apart.
        Value v = Value::FromText(path, DataType::STRING, CompareOp::EqualsCaseSensitive);
        return pod->CountKeysWithTagValue(T::FullPath, &v);
    }
    // The texts of one tag of an object, sorted.
    std::vector<std::string> TagTexts(VorletID id, uint32_t number) {
        std::vector<std::unique_ptr<ValueList>> lists;
        pod->GetVorletTags(id, lists);
        std::vector<std::string> out;
        for (const auto& list : lists) {
            // The list's id has the type in its upper half, so it is cut to 32 bits to compare the
            // tag number alone.
            if (static_cast<uint32_t>(list->id) != number) continue;
            for (const auto& v : list->values) out.push_back(v->ToText(nullptr));
        }
        // Sorting frees the expected lists from the order in which the pod returns the values.
        std::sort(out.begin(), out.end());
        return out;
    }
    bool IsMember(VorletID set, VorletID member) {
        // A set that cannot be had as a record list counts as not holding the member, so the check
        // fails without a null access.
        auto list = Vorlet::DowncastHandle<Vorlet::RecordListVorlet>(pod->GetVorlet(set, 0, 0));
        return list && list->HasMember(member);
    }
    uint64_t FileObjects() {
        // The number comes from the return value; the records themselves are not used.
        std::vector<VorletRecord> out;
        return pod->ListVorlets(VorletClasses::Private, VorletTypes::File, 0, out);
    }

    TempFolder podDir;
    TempFolder treeDir;
    // Declared after the folders and so destroyed before them: the pod closes while the folder
    // with its files still exists.
    std::unique_ptr<Pod> pod;
};

// On a memory pod the data is only hashed, and the members of sets are not looked at.
class TreeImportTest : public ImportTest, public ::testing::WithParamInterface<PodStorageKind> {};

TEST_P(TreeImportTest, FixtureTreeGivesThePartsCountsLinesNamesTagsAndData) {
    OpenPodOfKind(GetParam());
    const bool onMedium = GetParam() == PodStorageKinds::File;
    // One byte more than a block, so the file takes two blocks and the second is almost all
    // padding.
    const std::string deep = Pattern(4097, 1);
    WriteFile(Tree("drop/a.txt"), "abc");
    WriteFile(Tree("drop/empty.txt"), "");
    WriteFile(Tree("drop/.hidden.txt"), "hidden");
    WriteFile(Tree("drop/one/two/three/deep.jpg"), deep);
    // A link to a file becomes an object of its own under the link's path. The link to a folder is
    // skipped, so the tree below "one" does not come in twice.
    ASSERT_EQ(::symlink(Tree("drop/a.txt").c_str(), Tree("drop/link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink(Tree("drop/one").c_str(), Tree("drop/link-to-folder").c_str()), 0);
    ASSERT_EQ(::mkfifo(Tree("drop/fifo").c_str(), 0600), 0);  // opening it would block for ever

    auto zone = std::make_unique<FileImportDefinition>();
    zone->copyDataStream = onMedium;
    Recorder recorder;
    FileImporter importer(pod.get(), "Inbox", *zone);
    zone.reset();  // the run keeps its own copy of the settings
    importer.Run({Tree("drop")}, &recorder);

    const FileImportCounts& counts = importer.Counts();
    EXPECT_EQ(counts.fileObjects, 5u);  // a, empty, .hidden, deep and a again through the link
    EXPECT_EQ(counts.linksMatched, 1u);
    EXPECT_EQ(counts.entriesSkipped, 2u);  // the FIFO and the link to a folder
    EXPECT_EQ(counts.fileErrors, 0u);
    EXPECT_EQ(FileObjects(), 5u);

    const std::vector<std::string> folders = SplitFolderPath(Tree("drop/one/two/three/deep.jpg"));
    const uint64_t folderObjects = folders.size();  // "/" down to three, each made once
    EXPECT_EQ(counts.folderObjects, folderObjects);
    ASSERT_EQ(recorder.done, (std::vector<std::string>{"Finished search", "Created 5 File Vorlets"}));
    // The wording and order of the lines are fixed, but the tag totals come from the counts: they
    // change with the depth of the temporary folder and with whether the file system keeps birth
    // times.
    const std::vector<std::string> expected = {
        "Item " + Tree("drop") + " dropped on drop zone.",
        "Found 5 files matching the drop zone.",
        "Skipped 2 entries that are not regular files.",
        "Created " + std::to_string(folderObjects) + " folder Vorlets with " + std::to_string(counts.folderTags) +
            " tags.",
        "Created 5 file Vorlets (1 were SymLinks) with " + std::to_string(counts.fileTags) + " tags.",
    };
    EXPECT_EQ(recorder.lines, expected);

    // The file three folders down, as the file-system tags describe it.
    const std::string path = Tree("drop/one/two/three/deep.jpg");
    const VorletID id = FindByPath(path);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(pod->GetVorletName(id), "deep.jpg");
    EXPECT_EQ(TagTexts(id, T::FileName), std::vector<std::string>{"deep.jpg"});
    EXPECT_EQ(TagTexts(id, T::FileExtension), std::vector<std::string>{"jpg"});
    EXPECT_EQ(TagTexts(id, T::ParentFolder), std::vector<std::string>{Tree("drop/one/two/three")});
    std::vector<std::string> ancestors;
    std::string walked;
    for (const std::string& part : folders) {
        // The root already ends in a slash, so none is added after it: "/", "data", "x" become
        // "/", "/data", "/data/x". One more would give "//data", which matches no tag.
        if (!walked.empty() && walked.back() != '/') walked += '/';
        walked += part;
        ancestors.push_back(walked);
    }
    std::vector<std::string> sortedFolders = folders;
    // TagTexts returns its texts sorted, so the plain folder names have to be sorted as well.
    std::sort(sortedFolders.begin(), sortedFolders.end());
    EXPECT_EQ(TagTexts(id, T::Folders), sortedFolders);
    EXPECT_EQ(TagTexts(id, T::AncestorFolders), ancestors);  // each extends the one before: sorted
    EXPECT_EQ(ancestors.back(), Tree("drop/one/two/three"));
    Platform::FileInfo info;
    ASSERT_TRUE(Platform::Env::Default()->GetFileInfo(path, &info));
    // Some file systems keep no birth time. The tag must then be absent, not filled with some
    // other time.
    EXPECT_EQ(TagTexts(id, T::CreateDateTime).size(), info.hasBirthTime ? 1u : 0u);
    std::unique_ptr<Value> modified = pod->GetTagValue(id, T::ModifyDateTime);
    ASSERT_TRUE(modified);
    EXPECT_EQ(modified->ToInt64(), info.modifiedMs);
    EXPECT_EQ(TagTexts(id, T::ImportDateTime).size(), 1u);
    VorletRecord record;
    ASSERT_TRUE(pod->GetVorletRecord(id, record));
    EXPECT_EQ(record.subtype, FileSubtypes::Image);
    EXPECT_EQ(record.blockCount, onMedium ? 2u : 0u);  // 4097 bytes, when copied
    // The digest is expected for both kinds of pod: it does not depend on the data being copied.
    EXPECT_EQ(TagTexts(id, kDigestTagNumber), std::vector<std::string>{DigestOf(deep)});

    // Its folder objects: one per path, each a member of its parent, the file of its own.
    const VorletID three = FindByPath(Tree("drop/one/two/three"));
    const VorletID two = FindByPath(Tree("drop/one/two"));
    ASSERT_NE(three, 0u);
    ASSERT_NE(two, 0u);
    // A folder object is named by its full path, while a file object has just the last part as its
    // name.
    EXPECT_EQ(pod->GetVorletName(three), Tree("drop/one/two/three"));
    if (onMedium) {
        EXPECT_TRUE(IsMember(three, id));
        EXPECT_TRUE(IsMember(two, three));
    }
    // Folder objects carry path tags but no modification time.
    EXPECT_TRUE(TagTexts(three, T::ModifyDateTime).empty());
    EXPECT_EQ(TagTexts(three, T::ParentFolder), std::vector<std::string>{Tree("drop/one/two")});
    for (const std::string& folder : ancestors) EXPECT_EQ(CarriersOfPath(folder), 1u) << folder;
    const VorletID root = FindByPath("/");
    ASSERT_NE(root, 0u);
    // The root is its own parent, in line with what ParentPath gives for "/".
    EXPECT_EQ(TagTexts(root, T::ParentFolder), std::vector<std::string>{"/"});

    // The zero-byte file has neither data nor digest; the hidden file stays.
    const VorletID empty = FindByPath(Tree("drop/empty.txt"));
    ASSERT_NE(empty, 0u);
    EXPECT_TRUE(TagTexts(empty, kDigestTagNumber).empty());
    EXPECT_NE(FindByPath(Tree("drop/.hidden.txt")), 0u);

    // The import's list holds every File object.
    ASSERT_NE(importer.ImportListId(), 0u);
    EXPECT_EQ(pod->GetVorletName(importer.ImportListId()), "Imported from: Inbox");
    if (onMedium) {
        std::vector<VorletRecord> members;
        ASSERT_TRUE(pod->GetSetRecords(importer.ImportListId(), members));
        EXPECT_EQ(members.size(), 5u);
        // Whole blocks: the second holds one byte, then zeros.
        pod.reset();
        // The pod is opened anew so that the blocks are read from its files and not from memory
        // left over by the import; the id found earlier still names the object.
        OpenPodOfKind(PodStorageKinds::File);
        std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(id, 0, 0);
        ASSERT_TRUE(object);
        ASSERT_TRUE(object->Open(Vorlet::Vorlet::kRead, 0));
        // Filled with 0x55 so that a byte ReadBlocks leaves untouched differs from the zeros
        // expected after the content.
        std::string blocks(2 * kBlockSize, '\x55');
        ASSERT_EQ(object->ReadBlocks(0, 2, blocks.data()), 2u);
        std::string padded = deep;
        padded.resize(2 * kBlockSize, '\0');
        EXPECT_EQ(blocks, padded);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TreeImportTest,
                         ::testing::Values(PodStorageKinds::Memory, PodStorageKinds::File),
                         [](const ::testing::TestParamInfo<PodStorageKind>& info) {
                             return info.param == PodStorageKinds::File ? std::string("File") : std::string("Memory");
                         });

// Reads that fail or come back short, and files gone before their turn.
class ShortReadEnv : public FaultEnv {
public:
    std::string shortPath;
    std::unique_ptr<Platform::File> OpenFile(const std::string& path, Platform::OpenMode mode,
                                             Platform::Status* status) override {
        auto file = FaultEnv::OpenFile(path, mode, status);
        // A failed open is passed on as null with the status it came with. Only the file at
        // shortPath is wrapped; others read in full.
        if (!file || path != shortPath) return file;
        return std::make_unique<Short>(std::move(file));
    }

private:
    class Short : public Platform::FileWrapper {
    public:
        using FileWrapper::FileWrapper;
        bool ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead) override {
            const bool ok = FileWrapper::ReadAt(offset, buffer, n, bytesRead);
            // Takes one byte off a read that starts past the beginning or asks for less than a
            // full chunk. The first chunk of a large file thus arrives whole and a later one is
            // short, while a small file is hit on its first read. The test for a count above 0
            // keeps it from wrapping round to the largest size_t.
            if (ok && *bytesRead > 0 && (offset > 0 || n < kImportChunkBlocks * kBlockSize))
                --*bytesRead;  // the file shrank under us
            return ok;
        }
    };
};

TEST_F(ImportTest, UnreadableFilesAreFileErrorsAndLeaveNoObject) {
    const std::string names[] = {"big.txt", "mid.txt", "small.txt"};
    // The sizes are 10000, 7000 and 4000 bytes, each with its own seed, so no two files are equal.
    for (int i = 0; i < 3; ++i) WriteFile(Tree("in/" + names[i]), Pattern(10000 - 3000 * i, i));
    WriteFile(Tree("large/l.bin"), Pattern(kImportChunkBlocks * kBlockSize * 2 + 123, 5));  // three chunks
    // Each case spoils exactly one file, so made is the number of files dropped less one: 2 of 3,
    // 1 of 2 or 0 of 1.
    struct Case {
        const char* what;
        long failReadAt;
        std::string shortPath;
        std::vector<std::string> dropped;
        uint64_t made;
    };
    const Case cases[] = {
        {"a read fails", 1, "", {Tree("in")}, 2},
        {"a read comes back short", 0, Tree("in/mid.txt"), {Tree("in")}, 2},
        {"a dropped file is missing", 0, "", {Tree("in/small.txt"), Tree("in/gone.txt")}, 1},
        {"a later chunk of a large file fails", 3, "", {Tree("large")}, 0},
        {"a later chunk of a large file is short", 0, Tree("large/l.bin"), {Tree("large")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pod is closed before its file is deleted, and each case starts on a new one, so
        // FileObjects counts the objects of this case alone.
        pod.reset();
        std::filesystem::remove_all(podDir.File("pod.vb"));
        OpenPodOfKind(PodStorageKinds::File);
        ShortReadEnv env;
        env.failReadAt = c.failReadAt;
        env.shortPath = c.shortPath;
        Recorder recorder;
        // The importer gets env but the pod was opened without it, so the faults strike the
        // reading of the source files and not the pod's own storage.
        FileImporter importer(pod.get(), "Zone", FileImportDefinition(), &env);
        importer.Run(c.dropped, &recorder);
        EXPECT_EQ(importer.Counts().fileObjects, c.made);
        EXPECT_EQ(importer.Counts().fileErrors, 1u);
        ASSERT_EQ(recorder.errors.size(), 1u);
        // The path is taken from the recorder because the file that meets the failing read depends
        // on the order in which the files are read.
        EXPECT_EQ(FindByPath(recorder.errors[0]), 0u) << recorder.errors[0];
        EXPECT_EQ(FileObjects(), c.made);
        EXPECT_NE(std::find(recorder.lines.begin(), recorder.lines.end(), "Errors creating files 1."),
                  recorder.lines.end());
    }
}

TEST_F(ImportTest, EightWorkersMakeOneFolderObjectPerPathEachInItsParent) {
    OpenPodOfKind(PodStorageKinds::File);
    constexpr int kFolders = 50, kFilesEach = 40;
    for (int f = 0; f < kFolders; ++f)
        for (int i = 0; i < kFilesEach; ++i)
            WriteFile(Tree("many/f" + std::to_string(f) + "/n" + std::to_string(i) + ".txt"), std::to_string(f * 100 + i));
    FileImportDefinition zone;
    // With neither data nor digests to handle, the run is mostly the making of objects and
    // folders, where the workers can get in each other's way.
    zone.copyDataStream = 0;
    zone.createSha1 = 0;
    FileImporter importer(pod.get(), "Many", zone);
    importer.SetWorkerCount(8);
    // The listener may be null; the results are then read from Counts() and the pod.
    importer.Run({Tree("many")}, nullptr);

    EXPECT_EQ(importer.Counts().fileObjects, uint64_t{kFolders * kFilesEach});
    // x need not exist: SplitFolderPath leaves out the last part of a path, so this lists the
    // folders from "/" down to "many". The 50 subfolders come on top.
    const std::vector<std::string> above = SplitFolderPath(Tree("many/x"));
    EXPECT_EQ(importer.Counts().folderObjects, above.size() + kFolders);
    EXPECT_EQ(importer.Counts().folderLinkFailures, 0u);
    const VorletID top = FindByPath(Tree("many"));
    ASSERT_NE(top, 0u);
    EXPECT_EQ(CarriersOfPath(Tree("many")), 1u);
    for (int f = 0; f < kFolders; ++f) {
        const std::string folder = Tree("many/f" + std::to_string(f));
        // Checked before FindByPath, which would show one object even if two workers had each made
        // one for this path. The member count below then proves that all 40 files went into that
        // one object.
        ASSERT_EQ(CarriersOfPath(folder), 1u) << folder;
        const VorletID id = FindByPath(folder);
        EXPECT_TRUE(IsMember(top, id)) << folder;
        std::vector<VorletRecord> members;
        ASSERT_TRUE(pod->GetSetRecords(id, members));
        EXPECT_EQ(members.size(), size_t{kFilesEach}) << folder;
    }
}

TEST_F(ImportTest, OfTwoEqualFilesExactlyOneStaysAndASecondDropAddsNone) {
    const std::string same = Pattern(6000, 9);
    WriteFile(Tree("dup/x/same.bin"), same);
    WriteFile(Tree("dup/y/same.bin"), same);
    WriteFile(Tree("dup/y/other.bin"), Pattern(5000, 4));
    FileImportDefinition zone;
    zone.ignoreDuplicates = 1;
    // Two workers can reach the equal files at the same moment, and which is first depends on
    // timing, so one pass proves little. Each of the 20 passes starts on a new pod.
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        pod.reset();
        std::filesystem::remove_all(podDir.File("pod.vb"));
        OpenPodOfKind(PodStorageKinds::File);
        {
            Recorder recorder;
            FileImporter importer(pod.get(), "Dups", zone);
            importer.SetWorkerCount(2);
            importer.Run({Tree("dup")}, &recorder);
            EXPECT_EQ(importer.Counts().fileObjects, 2u);
            EXPECT_EQ(importer.Counts().duplicates, 1u);
            // Either copy may be the one that stays, so the test looks at the sum and not at a
            // certain path.
            EXPECT_EQ(CarriersOfPath(Tree("dup/x/same.bin")) + CarriersOfPath(Tree("dup/y/same.bin")), 1u);
            EXPECT_EQ(recorder.lines.back(), "1 duplicate files ignored.");
            // The duplicate removed is no member of its folder either.
            size_t members = 0;
            for (const char* folder : {"dup/x", "dup/y"}) {
                std::vector<VorletRecord> records;
                ASSERT_TRUE(pod->GetSetRecords(FindByPath(Tree(folder)), records));
                members += records.size();
            }
            EXPECT_EQ(members, 2u);
        }
        // The second drop is tried in the first pass alone, where no race is needed to show it.
        if (run > 0) continue;
        Recorder recorder;
        FileImporter again(pod.get(), "Dups", zone);
        again.Run({Tree("dup")}, &recorder);
        EXPECT_EQ(again.Counts().fileObjects, 0u);
        // All three files count as duplicates now, other.bin included, since its content is in the
        // pod from the first drop.
        EXPECT_EQ(again.Counts().duplicates, 3u);
        EXPECT_EQ(again.Counts().folderObjects, 0u);  // the same folders are found again
        EXPECT_EQ(FileObjects(), 2u);
    }
}

// The pod's medium refuses writes; whether that is a full disk the free space says.
class FullMediumEnv : public FaultEnv {
public:
    uint64_t freeBytes = 0;
    // Gives the same figure for any path, so the test decides how full the medium seems whatever
    // the real disk has left.
    bool FreeSpace(const std::string&, uint64_t* bytes) override {
        *bytes = freeBytes;
        return true;
    }
};

TEST_F(ImportTest, StoreFailuresAreADiskFullOnlyWhenTheMediumIsFull) {
    for (int i = 0; i < 3; ++i) WriteFile(Tree("w/f" + std::to_string(i) + ".bin"), Pattern(9000, i));
    struct Case {
        const char* what;
        uint64_t freeBytes;
        std::string line;
        std::string absent;
    };
    // The write errors are the same in both cases and the free space alone differs: 4096 bytes
    // cannot take even one of the 9000-byte files, while 1 << 40 bytes is 1 TiB.
    const Case cases[] = {
        {"no room left", 4096, "ERROR: Disk Full.", "Errors storing"},
        {"room enough", uint64_t{1} << 40, "Errors storing 3 objects.", "ERROR: Disk Full."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        FullMediumEnv env;
        env.freeBytes = c.freeBytes;
        // Here the pod itself is opened with env, so its writes pass through the counter and the
        // fault set below.
        pod = OpenPod(DescribePod(PodStorageKinds::File, folder), &env);
        ASSERT_TRUE(pod);
        DefineFileSystemTags(*pod);
        // Flushed before the fault is armed, so that the definitions are written without error.
        pod->Flush(false);
        // The next write fails and so do the ones after it; a single failure would let some of the
        // files be stored.
        env.failWriteAt = env.writes + 1;
        env.failLaterWrites = true;
        Recorder recorder;
        FileImportDefinition zone;
        // Without folder objects the three files are all there is to store, which gives the 3 in
        // the expected line.
        zone.createNewFolders = 0;
        FileImporter importer(pod.get(), "Zone", zone, &env);
        importer.SetWorkerCount(2);
        importer.Run({Tree("w")}, &recorder);
        EXPECT_EQ(importer.Counts().fileObjects, 0u);
        // The bound only has to lie between the figures of the two cases: 4096 is below it and 1
        // << 40 above.
        EXPECT_EQ(importer.DiskFull(), c.freeBytes < 4096000);
        auto has = [&](const std::string& start) {
            // A search from the back that may start no later than position 0 can match only at the
            // beginning of the line, so this is a test for a prefix.
            return std::any_of(recorder.lines.begin(), recorder.lines.end(),
                               [&](const std::string& l) { return l.rfind(start, 0) == 0; });
        };
        EXPECT_TRUE(has(c.line));
        EXPECT_FALSE(has(c.absent));
        // pod belongs to the fixture and would outlive env and folder, which end with this pass.
        // It has to be closed while the env it was opened with still exists.
        pod.reset();
    }
}

TEST_F(ImportTest, AFileAboveTheCapIsCutThereAndCounted) {
    OpenPodOfKind(PodStorageKinds::File);
    // The cap falls 100 bytes into the fourth block, so the cut is inside a block and the rest of
    // that block must be padding.
    constexpr uint64_t kCap = 3 * kBlockSize + 100;
    const std::string content = Pattern(kCap + 5000, 3);
    WriteFile(Tree("big/huge.bin"), content);
    // A file of exactly the cap is whole and must not count as truncated. Cut, huge.bin has the
    // same content, yet both objects stay, as the default settings do not ignore duplicates.
    WriteFile(Tree("big/capped.bin"), content.substr(0, kCap));
    Recorder recorder;
    FileImporter importer(pod.get(), "Zone", FileImportDefinition());
    importer.SetByteCap(kCap);
    importer.Run({Tree("big")}, &recorder);
    EXPECT_EQ(importer.Counts().fileObjects, 2u);
    EXPECT_EQ(importer.Counts().truncatedFiles, 1u);
    EXPECT_NE(std::find(recorder.lines.begin(), recorder.lines.end(),
                        "Truncated 1 files larger than 1,000,000,000 bytes."),
              recorder.lines.end());
    const VorletID huge = FindByPath(Tree("big/huge.bin"));
    // The digest is that of the kept bytes and their padding. Bytes from beyond the cap left in
    // the fourth block would change it.
    EXPECT_EQ(TagTexts(huge, kDigestTagNumber), std::vector<std::string>{DigestOf(content.substr(0, kCap))});
    EXPECT_EQ(pod->GetVorletSize(huge), 4u);
}

TEST_F(ImportTest, AFileOfSeveralChunksIsCopiedAndHashedWhole) {
    OpenPodOfKind(PodStorageKinds::File);
    // Two full chunks and a last one of 4097 bytes, which needs two blocks; hence
    // kImportChunkBlocks * 2 + 2 below.
    const std::string content = Pattern(kImportChunkBlocks * kBlockSize * 2 + 4097, 6);
    WriteFile(Tree("chunks/c.bin"), content);
    FileImporter importer(pod.get(), "Zone", FileImportDefinition());
    importer.Run({Tree("chunks")}, nullptr);
    ASSERT_EQ(importer.Counts().fileObjects, 1u);
    const VorletID id = FindByPath(Tree("chunks/c.bin"));
    EXPECT_EQ(TagTexts(id, kDigestTagNumber), std::vector<std::string>{DigestOf(content)});
    std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(id, 0, 0);
    ASSERT_TRUE(object);
    ASSERT_TRUE(object->Open(Vorlet::Vorlet::kRead, 0));
    const uint32_t blocks = object->GetSizeInBlocks();
    ASSERT_EQ(blocks, kImportChunkBlocks * 2 + 2);
    std::string back(size_t{blocks} * kBlockSize, '\x55');
    ASSERT_EQ(object->ReadBlocks(0, blocks, back.data()), blocks);
    EXPECT_TRUE(back.compare(0, content.size(), content) == 0);
    // Finding no other byte from the end of the content onwards means that the rest of the last
    // block is zeros.
    EXPECT_EQ(back.find_first_not_of('\0', content.size()), std::string::npos);
}

// Large chunks go on to the medium as they are written and leave the cache: more than the
// cache allowance in all, files whose chunks are all large, whose last is small, single
// chunks on both sides of the streaming threshold, an empty file and two equal files.
// Read back after the pod is reopened, every object holds its file zero-padded.
TEST_F(ImportTest, StreamedChunksReadBackWholeAfterReopening) {
    OpenPodOfKind(PodStorageKinds::File);
    const size_t chunk = size_t{kImportChunkBlocks} * kBlockSize;
    // Size and seed fix the content, so the first and last entries, both of chunk * 4 + 1 bytes
    // with seed 11, are equal. The size of 300 * kBlockSize - 5 leaves five bytes of padding in
    // its last block.
    const struct {
        const char* path;
        size_t bytes;
        int seed;
    } files[] = {{"s/a/four-and-a-byte.bin", chunk * 4 + 1, 11},
                 {"s/a/four.bin", chunk * 4, 12},
                 {"s/b/above-threshold.bin", 300 * kBlockSize - 5, 13},
                 {"s/b/below-threshold.bin", 200 * kBlockSize, 14},
                 {"s/b/empty.bin", 0, 15},
                 {"s/c/four-and-a-byte-again.bin", chunk * 4 + 1, 11}};
    for (const auto& f : files) WriteFile(Tree(f.path), Pattern(f.bytes, f.seed));
    {
        // The inner scope ends the importer, which was given a bare pointer to the pod, before the
        // pod is closed.
        FileImporter importer(pod.get(), "Zone", FileImportDefinition());
        importer.Run({Tree("s")}, nullptr);
        // All the files make an object, the equal pair included, because the default settings keep
        // duplicates.
        ASSERT_EQ(importer.Counts().fileObjects, std::size(files));
        ASSERT_EQ(importer.Counts().fileErrors, 0u);
        ASSERT_EQ(importer.Counts().storeErrors, 0u);
    }
    pod.reset();
    OpenPodOfKind(PodStorageKinds::File);
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        const std::string content = Pattern(f.bytes, f.seed);
        const VorletID id = FindByPath(Tree(f.path));
        ASSERT_NE(id, 0u);
        std::unique_ptr<Vorlet::Vorlet> object = pod->GetVorlet(id, 0, 0);
        ASSERT_TRUE(object);
        const uint32_t blocks = object->GetSizeInBlocks();
        ASSERT_EQ(blocks, (f.bytes + kBlockSize - 1) / kBlockSize);
        // An empty file has an object of 0 blocks and no digest, so there is nothing more to
        // compare.
        if (f.bytes == 0) continue;
        EXPECT_EQ(TagTexts(id, kDigestTagNumber), std::vector<std::string>{DigestOf(content)});
        ASSERT_TRUE(object->Open(Vorlet::Vorlet::kRead, 0));
        std::string back(size_t{blocks} * kBlockSize, '\x55');
        ASSERT_EQ(object->ReadBlocks(0, blocks, back.data()), blocks);
        EXPECT_TRUE(back.compare(0, content.size(), content) == 0);
        EXPECT_EQ(back.find_first_not_of('\0', content.size()), std::string::npos);
    }
}

TEST_F(ImportTest, CancellingStopsTheSearchWhereItIsSeen) {
    OpenPodOfKind(PodStorageKinds::Memory);
    WriteFile(Tree("c/a.txt"), "a");
    WriteFile(Tree("c/b.txt"), "b");
    struct Case {
        const char* what;
        int cancelAfterChecks;
        std::vector<std::string> done;
        std::string lastLine;
    };
    // Two paths are dropped, a.txt and then the folder c. With 1 the first check answers false and
    // the second, before c, true. With 2 it is the third check, made inside c, that answers true;
    // the search is then reported as finished, but nothing is imported.
    const Case cases[] = {
        {"before the second dropped path", 1, {"Canceled"}, "Search cancelled."},
        {"inside the last dropped folder", 2, {"Finished search"}, "No files matching the drop zone found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        recorder.cancelAfterChecks = c.cancelAfterChecks;
        FileImporter importer(pod.get(), "Zone", FileImportDefinition());
        importer.Run({Tree("c/a.txt"), Tree("c")}, &recorder);
        EXPECT_EQ(recorder.done, c.done);
        EXPECT_EQ(recorder.lines.back(), c.lastLine);
        // Neither case adds an object, so one pod serves both.
        EXPECT_EQ(importer.Counts().fileObjects, 0u);
    }
}

TEST(FileImportMatchTest, ZoneTypesAcceptByCategoryAndFormat) {
    constexpr uint16_t File = VorletTypes::File, Image = FileSubtypes::Image, Text = FileSubtypes::Text,
                       Unknown = FileSubtypes::Unknown;
    struct Case {
        std::vector<TypeInfo> types;
        uint16_t category, format;
        bool accepted;
    };
    // An empty list accepts any file, and one matching entry of several is enough. As the third
    // value of an entry, 0xFFFF takes format 3 but refuses a file with format 0, and 0xFFFE does
    // the reverse, taking 0 and refusing 2. A plain number such as 3 refuses format 4.
    const Case cases[] = {
        {{}, Unknown, 0, true},
        {{{File, Image, 0xFFFF, 0}}, Image, 3, true},
        {{{File, Image, 0xFFFF, 0}}, Image, 0, false},
        {{{File, Image, 0xFFFF, 0}}, Text, 2, false},
        {{{File, Image, 0xFFFF, 0}}, Unknown, 0, false},
        {{{File, kAnySubtype, 0, 0}}, Unknown, 0, true},
        {{{File, kAnySubtype, 0xFFFE, 0}}, Text, 0, true},
        {{{File, kAnySubtype, 0xFFFE, 0}}, Text, 2, false},
        {{{File, Image, 3, 0}}, Image, 4, false},
        {{{File, Text, 0, 0}, {File, Image, 3, 0}}, Image, 3, true},
        {{{File, 0, 9, 0}}, Unknown, 0, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The cases have no names, so the index is printed to tell which one failed.
        EXPECT_EQ(FileImporter::Accepts(c.types, c.category, c.format), c.accepted) << i;
    }
}

TEST(FileSystemPathTest, FoldersAreSplitAtSlashesOnly) {
    struct Case {
        std::string path;
        std::vector<std::string> folders;
        std::string parent;
    };
    // The last part is taken for the name of an entry even where it could be a folder, so
    // "/data/x" gives "/" and "data". The root is the exception: it lists itself and is its own
    // parent.
    const Case cases[] = {
        {"/data/x/file.txt", {"/", "data", "x"}, "/data/x"},
        {"/file.txt", {"/"}, "/"},
        {"/data/x", {"/", "data"}, "/data"},
        {"/", {"/"}, "/"},
        {"/a\\b/c.txt", {"/", "a\\b"}, "/a\\b"},  // a backslash is part of a name here
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitFolderPath(c.path), c.folders) << c.path;
        EXPECT_EQ(ParentPath(c.path), c.parent) << c.path;
    }
    // A drive prefix is dropped so that the path starts at the slash; a path without one comes
    // back unchanged.
    EXPECT_EQ(NamePath("C:/data/x/file.txt"), "/data/x/file.txt");
    EXPECT_EQ(NamePath("/data/x/file.txt"), "/data/x/file.txt");
}

}  // namespace
}  // namespace FileImporterTestFile
