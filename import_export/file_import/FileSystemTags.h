#pragma once
// Where an imported file lies in the file system and when it was made, changed, read and
// imported, as tags of its object; and its folders mirrored as folder objects (private
// record lists of list kind Folder), found again by their Full Path tag.
//
// Paths are name paths: absolute, "/" as the only separator (a backslash is part of a
// name on this system), a leading drive letter removed.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/objects/PodExport.h"
#include "engine/storage/ObjectTableEntry.h"

class Pod;
class Value;
namespace Vorlet {
class RecordListVorlet;
class Vorlet;
}  // namespace Vorlet

// The file-system tag numbers and the bit of a zone's fileSystemTags that asks for each.
// The export of files reads five of them (FileTags).
namespace FileSystemTags {
constexpr uint32_t FileName = FileTags::Name;
constexpr uint32_t Folders = 0x80002;
constexpr uint32_t FullPath = FileTags::Path;
constexpr uint32_t ParentFolder = 0x80004;
constexpr uint32_t AncestorFolders = 0x80005;
constexpr uint32_t FileExtension = 0x80006;
constexpr uint32_t CreateDateTime = FileTags::Created;
constexpr uint32_t ModifyDateTime = FileTags::Modified;
constexpr uint32_t AccessDateTime = FileTags::Accessed;
constexpr uint32_t ImportDateTime = 0x8000a;
constexpr uint32_t kFirst = FileName;
constexpr int kCount = 10;
static_assert(FileName == 0x80001 && FullPath == 0x80003 && AccessDateTime == 0x80009, "numbered from 0x80001");

namespace Bits {
constexpr uint16_t FileName = 0x1;
constexpr uint16_t FullPath = 0x2;
constexpr uint16_t Folders = 0x4;
constexpr uint16_t AncestorFolders = 0x8;
constexpr uint16_t ParentFolder = 0x10;
constexpr uint16_t FileExtension = 0x20;
constexpr uint16_t CreateDateTime = 0x40;
constexpr uint16_t ModifyDateTime = 0x80;
constexpr uint16_t AccessDateTime = 0x100;
constexpr uint16_t ImportDateTime = 0x200;
}  // namespace Bits
}  // namespace FileSystemTags

// The tag carrying an object's content digest.
constexpr uint32_t kDigestTagNumber = 0x60002;

// Counters of one file import, shared by its worker threads.
struct FileImportCounts {
    std::atomic<uint64_t> foldersScanned{0};
    std::atomic<uint64_t> filesExamined{0};
    std::atomic<uint64_t> filesMatched{0};
    std::atomic<uint64_t> filesRefused{0};
    std::atomic<uint64_t> linksMatched{0};
    std::atomic<uint64_t> entriesSkipped{0};  // not regular files, links to folders
    std::atomic<uint64_t> fileObjects{0};
    std::atomic<uint64_t> fileTags{0};
    std::atomic<uint64_t> folderObjects{0};
    std::atomic<uint64_t> folderTags{0};
    std::atomic<uint64_t> fileErrors{0};  // missing, unopenable or short-reading files
    std::atomic<uint64_t> folderErrors{0};
    std::atomic<uint64_t> folderLinkFailures{0};
    std::atomic<uint64_t> tagFailures{0};
    std::atomic<uint64_t> valueFailures{0};
    std::atomic<uint64_t> truncatedFiles{0};
    std::atomic<uint64_t> storeErrors{0};
    std::atomic<uint32_t> duplicates{0};
};

// The times of a file, ms since 1970 UTC.
struct FileTimes {
    bool hasCreated = false;  // many file systems keep no birth time
    int64_t created = 0;
    int64_t modified = 0;
    int64_t accessed = 0;
    int64_t imported = 0;
};

// The path without a leading drive ("C:" when the second character is ':').
std::string NamePath(const std::string& path);
// The text before the last "/", or "/" when that is empty.
std::string ParentPath(const std::string& path);
// "/" followed by the path's parts between the first and the last, split at "/" (empty
// parts kept): /data/x/file.txt gives /, data, x.
std::vector<std::string> SplitFolderPath(const std::string& path);

// Tags and folder objects for one import. Every method may be called from any worker
// thread: folder objects are found or made under one mutex, so there is one per path.
class FileSystemTagger {
public:
    // Fetches the ten tag keys from the pod; a tag the pod does not define is never set
    // (counted as a tag failure). counts must outlive the tagger.
    FileSystemTagger(Pod* pod, uint16_t fileSystemTags, FileImportCounts* counts);
    // Flushes and releases the folder objects it holds.
    ~FileSystemTagger();
    FileSystemTagger(const FileSystemTagger&) = delete;
    FileSystemTagger& operator=(const FileSystemTagger&) = delete;

    // Names the object (the path for a folder, else the file name) and attaches the tags
    // the bits ask for; with createFolders, makes the folder objects of the path that do not
    // exist (none when !MakesFolders()). times may be null (a folder). Answers the number of
    // tags attached, the name counting one.
    uint16_t AddFileSystemTags(Vorlet::Vorlet* object, const std::string& path, bool isFolder, bool createFolders,
                               const FileTimes* times);
    // True when a folder object was made and stored for path; false when one exists (any
    // object carrying path as its Full Path) or storing failed (a folder error).
    bool CreateFolderVorlet(const std::string& path);
    // Adds the record to the folder object of folderPath; false (a folder link failure)
    // when there is none or it refuses the member.
    bool AddToFolder(const std::string& folderPath, const VorletRecord& record);

    uint64_t Key(uint32_t tagNumber) const;
    // Folder objects are found again only by their Full Path: a pod that does not define
    // that tag (made before its definition was shipped) gets none, rather than a new set
    // of them for every file.
    bool MakesFolders() const { return Key(FileSystemTags::FullPath) != 0; }

private:
    // Caller holds folderMutex. The folder object of the path (held for the import), or null.
    Vorlet::RecordListVorlet* FindFolderLocked(const std::string& path);
    bool AttachOne(Vorlet::Vorlet* object, uint32_t tagNumber, std::unique_ptr<Value> value);

    Pod* pod;
    uint16_t bits;
    FileImportCounts* counts;
    uint64_t keys[FileSystemTags::kCount] = {};
    std::mutex folderMutex;
    // Only folder objects that carry their Full Path: the others are never found again.
    std::map<std::string, std::unique_ptr<Vorlet::RecordListVorlet>> folders;
};
