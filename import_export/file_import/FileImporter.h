#pragma once
// The work behind a drop on a drop zone, without a thread of its own: the search for the
// files the zone accepts, then one File object per file made by worker threads (zone
// attributes and tags, file-system tags and folder objects, data copied or only hashed,
// the digest, duplicates removed, a place in the import's list), and the closing lines.
//
// Only regular files are read: FIFOs, sockets and devices are never opened, a link is
// followed only to a regular file and links to folders inside a dropped folder are not
// walked. Files are read through the Env, so tests inject read faults.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/objects/FileImportDefinition.h"
#include "engine/values/VorletId.h"
#include "import_export/file_import/FileSystemTags.h"

class Pod;
namespace Platform {
class Env;
class File;
}
namespace Vorlet {
class SetVorlet;
class Vorlet;
}

// One file to import: its path, its file code (category << 16 | format) and its size when
// it was found.
struct ImportWorkItem {
    std::string path;
    uint32_t fileCode = 0;
    uint64_t size = 0;
};

// What a run tells its owner. IsCancelled, ImportProgress and FileError are called from
// worker threads as well as the run's own; the others from the run's thread only.
class FileImportListener {
public:
    virtual ~FileImportListener() = default;
    virtual bool IsCancelled() { return false; }
    virtual void ProgressStart(const QString& /*format*/) {}
    virtual void ProgressSetMax(int /*max*/) {}
    virtual void ProgressUpdate(int /*value*/) {}
    virtual void ProgressDone(const QString& /*text*/) {}
    virtual void ShowTiming(int /*ms*/) {}
    // One line of the activity list.
    virtual void Activity(const QString& /*text*/) {}
    // A file that could not be made into an object (missing, unreadable, reading short).
    virtual void FileError(const std::string& /*path*/) {}
};

// The largest number of bytes taken from one file.
constexpr uint64_t kMaxImportBytes = 1000000000;
// Blocks read and written at a time.
constexpr uint32_t kImportChunkBlocks = 1000;

class FileImporter {
public:
    // Copies every setting of the zone now (tag lists deeply): the zone may be edited,
    // reloaded or deleted while the run goes on. env null: the default.
    FileImporter(Pod* pod, std::string zoneName, const FileImportDefinition& zone, Platform::Env* env = nullptr);
    ~FileImporter();
    FileImporter(const FileImporter&) = delete;
    FileImporter& operator=(const FileImporter&) = delete;

    // 0: the default, half the process's workers when that is 4 or more, else 2.
    void SetWorkerCount(uint32_t workers) { workerCount = workers; }
    static uint32_t DefaultWorkerCount();
    // The most bytes taken from one file; tests lower it from kMaxImportBytes.
    void SetByteCap(uint64_t bytes) { byteCap = bytes; }

    // The whole run in the order of the drop: the drop line, the search (activity
    // "FindFiles"), the import (activity "ImportFiles"), the flush and the closing lines,
    // each reported to listener (may be null).
    void Run(const std::vector<std::string>& paths, FileImportListener* listener);

    // The steps of Run. Search answers false when cancelled (the work list is then empty
    // or holds what the earlier dropped paths gave).
    bool Search(const std::vector<std::string>& paths);
    // Makes the import list and the objects; time is the import time (ms since 1970).
    void Import(int64_t importTime);
    // Flushes the pod and answers the closing lines after "Created %L1 File Vorlets".
    QStringList Finish();

    // Whether the zone's types accept a file of that category and format.
    static bool Accepts(const std::vector<TypeInfo>& types, uint16_t category, uint16_t format);
    // Category and format by the file name's suffix; Unknown (0x8000) and 0 when it has none
    // the pod knows. False for an empty path.
    bool GetFileType(const std::string& path, uint16_t& category, uint16_t& format) const;

    const std::vector<ImportWorkItem>& Items() const { return items; }
    const FileImportCounts& Counts() const { return counts; }
    VorletID ImportListId() const { return importListId; }
    bool DiskFull() const { return diskFull.load(); }

private:
    class WorkQueue;
    bool Cancelled() const;
    bool MatchFile(const std::string& path, uint64_t size);
    void ScanFolder(const std::string& folder);
    void ImportWorker(WorkQueue* queue, FileSystemTagger* tagger, int64_t importTime);
    // Makes one File object; false when the worker must stop (disk full).
    bool ImportOne(const ImportWorkItem& item, FileSystemTagger* tagger, int64_t importTime);
    enum class CopyEnd { Done, ReadFailed, WriteFailed };
    // Copies (when asked) and hashes the first size bytes of file into object; *failedAt is
    // the byte offset of the chunk that failed.
    CopyEnd CopyData(Vorlet::Vorlet* object, Platform::File* file, uint64_t size, uint64_t* failedAt);
    // A store or write failure: disk full when the medium says so, else a store error.
    void StoreFailed(uint64_t bytesNeeded);

    Pod* pod;
    Platform::Env* env;
    FileImportListener* listener = nullptr;
    uint32_t workerCount = 0;
    uint64_t byteCap = kMaxImportBytes;

    // The zone's settings as they were when the run began.
    std::string zoneName;
    std::vector<TypeInfo> types;
    uint32_t attributes;
    uint16_t fileSystemTags;
    bool ignoreDuplicates;
    bool createNewFolders;
    bool addToFolder;
    bool copyDataStream;
    bool createSha1;
    std::vector<std::unique_ptr<ValueList>> tags;

    std::vector<ImportWorkItem> items;
    FileImportCounts counts;
    std::atomic<bool> diskFull{false};
    uint64_t digestKey = 0;
    // The zone asked for folder objects but the pod cannot keep them (no Full Path tag).
    bool foldersUndefined = false;
    VorletID importListId = 0;
    std::unique_ptr<Vorlet::SetVorlet> importList;
    std::mutex importListMutex;
    // Counting a digest and removing a duplicate are one step: of two equal files one stays.
    std::mutex digestMutex;
};
