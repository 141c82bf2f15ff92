#pragma once
// The storage medium of one pod: picks the medium by kind, opens or creates it and owns
// the stream managers, the block device and its mapper.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/platform/Env.h"
#include "engine/platform/Status.h"
#include "engine/storage/FailureLog.h"

class BlockDevice;

namespace BlockStreams {
class DiskBlockMapper;
class StreamManager;
class MemoryStreamManager;
class HeldStreamManager;
}  // namespace BlockStreams

using PodStorageKind = uint32_t;

namespace PodStorageKinds {
constexpr PodStorageKind Memory = 0;
constexpr PodStorageKind File = 1;
constexpr PodStorageKind FileSet = 2;
constexpr PodStorageKind Partition = 3;
constexpr PodStorageKind PartitionSet = 4;
constexpr PodStorageKind Folder = 5;
}  // namespace PodStorageKinds

// "MEMORY", "FILE", "FILE_SET", "PARTITION", "PARTITION_SET", "FOLDER"; empty for others.
std::string PodStorageKindText(PodStorageKind kind);
// The kind named by text (exact match); 0 for an unknown name.
PodStorageKind PodStorageKindFromText(const std::string& text);

struct PodDescription {
    PodStorageKind kind = PodStorageKinds::Memory;
    std::string path;             // file (FILE) or folder (FILE_SET, FOLDER)
    uint64_t blockCount = 0;      // capacity asked for a new medium
    uint32_t blocksPerFile = 0;   // FILE_SET; 0 = 1,000,000
};

class PodStorage {
public:
    // Copies the description and makes the memory manager; touches no file. env must
    // outlive the storage (null = Env::Default()).
    explicit PodStorage(const PodDescription& description, Platform::Env* env = nullptr);
    // Syncs the medium. The streams made by its managers belong to their callers and must
    // be gone first: a file stream closed unsynced is synced here.
    ~PodStorage();
    PodStorage(const PodStorage&) = delete;
    PodStorage& operator=(const PodStorage&) = delete;

    // Opens or creates the medium; true when it was made now (the pod then formats it).
    // Afterwards IsUsable() tells whether the medium can be used, and Failure() why not.
    bool Open();
    bool IsUsable() const { return failure_.IsOk(); }
    bool IsOpened() const { return opened_; }
    // Why Open failed, naming the file; Ok otherwise.
    const Platform::Status& Failure() const { return failure_; }

    // Makes everything written so far durable: syncs every file written since the last
    // Sync, and the folders that gained files. Reports the first write or sync failure
    // since the last Sync (Ok when none). A memory medium always answers Ok. Syncs from
    // several threads take turns.
    Platform::Status Sync();

    // The file that holds pool block 0 (or the header stream), for messages.
    std::string HeaderLocation() const;

    PodStorageKind Kind() const { return kind_; }
    const std::string& Path() const { return path_; }
    // Capacity asked for a new medium before Open, the medium's own after it.
    uint64_t BlockCount() const { return blockCount_; }
    void SetBlockCount(uint64_t blocks) { blockCount_ = blocks; }
    uint32_t BlocksPerFile() const { return blocksPerFile_; }

    // Owned by the storage; null until Open made them (the memory manager: always there).
    BlockStreams::MemoryStreamManager* MemoryManager() const { return memoryManager_.get(); }
    BlockStreams::StreamManager* PersistentManager() const { return persistentManager_.get(); }
    // A kind without a medium holds its stored objects' blocks in memory instead: made by
    // Open for those kinds only, null otherwise.
    BlockStreams::HeldStreamManager* HeldManager() const { return heldManager_.get(); }
    // The manager that makes the streams of stored objects: the persistent manager, else the
    // held one; null when neither exists.
    BlockStreams::StreamManager* ObjectManager() const;
    BlockDevice* Device() const { return device_.get(); }

private:
    bool Fail(const Platform::Status& status);
    bool OpenFile();
    bool OpenFileSet();
    bool OpenPool(std::unique_ptr<BlockStreams::DiskBlockMapper> mapper);
    bool OpenFolder();

    PodStorageKind kind_;
    std::string path_;
    uint64_t blockCount_;
    uint32_t blocksPerFile_;
    bool opened_ = false;
    std::mutex syncMutex_;         // one Sync at a time; guards folderUnsynced_
    bool folderUnsynced_ = false;  // a FOLDER medium made now: its parent gained an entry
    Platform::Status failure_;
    Platform::Env* env_;
    FailureLog failureLog_;  // outlives the files below, which record into it
    std::unique_ptr<BlockStreams::MemoryStreamManager> memoryManager_;
    // The device outlives the persistent manager, whose streams flush through it.
    std::unique_ptr<BlockDevice> device_;
    std::unique_ptr<BlockStreams::StreamManager> persistentManager_;
    std::unique_ptr<BlockStreams::HeldStreamManager> heldManager_;
};

// The process-wide memory storage whose memory manager serves objects that belong to no
// pod yet; opened on first use.
PodStorage& SharedMemoryStorage();
