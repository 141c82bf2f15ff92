#pragma once
// The storage medium of one pod: picks the medium by kind, opens or creates it and owns
// the stream managers, the block device and its mapper.

#include <cstdint>
#include <string>

#include "engine/platform/Env.h"

class BlockDevice;

namespace BlockStreams {
class StreamManager;
class MemoryStreamManager;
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
    ~PodStorage();
    PodStorage(const PodStorage&) = delete;
    PodStorage& operator=(const PodStorage&) = delete;

    // Opens or creates the medium; true when it was made now (the pod then formats it).
    // Afterwards ok tells whether the medium can be used, and error why not.
    bool Open();

    // The file that holds pool block 0 (or the header stream), for messages.
    std::string HeaderLocation() const;

    PodStorageKind kind;
    bool ok = true;
    bool opened = false;
    std::string path;
    BlockStreams::MemoryStreamManager* memoryManager = nullptr;
    BlockStreams::StreamManager* persistentManager = nullptr;
    BlockDevice* device = nullptr;
    uint64_t blockCount;
    uint32_t blocksPerFile;
    std::string error;

private:
    bool Fail(const std::string& text);
    bool OpenFile();
    bool OpenFileSet();
    bool OpenFolder();

    Platform::Env* env_;
};

// The process-wide memory storage whose memory manager serves objects that belong to no
// pod yet; opened on first use.
PodStorage& SharedMemoryStorage();
