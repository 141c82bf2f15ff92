#pragma once
// Stream managers make block streams of one kind and keep the registry of the streams
// they made. The caller owns each stream; the registry only lists the live ones, and a
// manager destroyed first leaves its streams detached.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/Env.h"
#include "engine/storage/StreamDescriptor.h"

class BlockDevice;
class BlockAllocator;
class FailureLog;

namespace BlockStreams {

class BlockStream;
class MemoryBlockStream;
class FileBlockStream;
class HeldBlocks;

class StreamManager {
public:
    enum Kind : uint32_t { kMemory = 0, kFile = 1, kPool = 2, kHeld = 3 };

    virtual ~StreamManager();
    StreamManager(const StreamManager&) = delete;
    StreamManager& operator=(const StreamManager&) = delete;

    // A new registered stream, or null (counted in failed).
    virtual std::unique_ptr<BlockStream> CreateStream(StreamDescriptor* descriptor) = 0;
    virtual bool DeleteStream(uint64_t id) = 0;

    bool RegisterStream(BlockStream* stream);
    // Removes the last registry entry equal to stream; the caller clears its manager.
    void UnregisterStream(BlockStream* stream);
    size_t StreamCount() const;
    // The IDs of the registered streams, ascending (an ID may stand more than once).
    std::vector<uint64_t> StreamIds() const;
    uint32_t GetKind() const { return kind_; }
    // A stream going away with writes not yet synced hands its file over, so that the
    // next Sync still makes them durable. Only file streams have such files.
    virtual void KeepForSync(const std::string& path) { (void)path; }

    std::atomic<uint32_t> created{0};
    std::atomic<uint32_t> failed{0};

protected:
    explicit StreamManager(uint32_t kind) : kind_(kind) {}
    // Calls fn for each registered stream with the registry locked: a stream cannot
    // unregister (be destroyed) meanwhile. fn must not register or unregister streams.
    template <typename Fn>
    void ForEachStream(Fn fn) const {
        std::lock_guard<std::mutex> guard(lock_);
        for (BlockStream* stream : registry_) fn(stream);
    }

private:
    std::vector<BlockStream*> registry_;
    uint32_t kind_;
    mutable std::mutex lock_;
};

// Streams held only in memory, fully cached from creation.
class MemoryStreamManager : public StreamManager {
public:
    MemoryStreamManager() : StreamManager(kMemory) {}
    std::unique_ptr<BlockStream> CreateStream(StreamDescriptor* descriptor) override;
    bool DeleteStream(uint64_t) override { return true; }
};

// Streams made of runs of a pool device.
class PoolStreamManager : public StreamManager {
public:
    explicit PoolStreamManager(BlockDevice* device, BlockAllocator* allocator = nullptr)
        : StreamManager(kPool), device_(device), allocator_(allocator) {}
    std::unique_ptr<BlockStream> CreateStream(StreamDescriptor* descriptor) override;
    // The space manager gives a pool stream's runs back; nothing to do here.
    bool DeleteStream(uint64_t) override { return false; }

    void SetAllocator(BlockAllocator* allocator) { allocator_ = allocator; }
    BlockAllocator* Allocator() const { return allocator_; }
    BlockDevice* Device() const { return device_; }

private:
    BlockDevice* device_;
    BlockAllocator* allocator_;
};

// The streams of stored objects in a pod without a medium: the manager holds each ID's
// flushed blocks in memory until DeleteStream or its own end, and every stream it makes for
// that ID reads and flushes them, as FOLDER pod streams share their file.
class HeldStreamManager : public StreamManager {
public:
    HeldStreamManager() : StreamManager(kHeld) {}
    // A cached stream over the blocks held for the descriptor's ID (none yet: an empty
    // store, read as zeros); the descriptor's cached flag is kept.
    std::unique_ptr<BlockStream> CreateStream(StreamDescriptor* descriptor) override;
    // Lets go of the ID's blocks; streams of it still open keep them until they close.
    bool DeleteStream(uint64_t id) override;
    // Blocks held for all IDs, in memory.
    uint64_t HeldBlockCount() const;

private:
    mutable std::mutex storesMutex_;  // guards stores_
    std::map<uint64_t, std::shared_ptr<HeldBlocks>> stores_;
};

// One file per stream below a root folder, at StreamFilePath(id).
class FileStreamManager : public StreamManager {
public:
    explicit FileStreamManager(std::string root, Platform::Env* env = nullptr)
        : StreamManager(kFile), root_(std::move(root)), env_(env ? env : Platform::Env::Default()) {}
    std::unique_ptr<BlockStream> CreateStream(StreamDescriptor* descriptor) override;
    bool DeleteStream(uint64_t id) override;
    // A file stream at the descriptor's ID that takes over the memory stream's chunks and
    // writes them out; null when the file cannot be made.
    std::unique_ptr<FileBlockStream> PersistStream(BlockStream* memoryStream,
                                                   const StreamDescriptor& descriptor);

    std::string StreamPath(uint64_t id) const;
    const std::string& Root() const { return root_; }

    // Failed writes and syncs of the stream files are recorded there (null: nowhere); set
    // before the first stream is made. The log must outlive the manager.
    void SetFailureLog(FailureLog* log) { failureLog_ = log; }
    // Syncs every stream file written since the last Sync (open or closed since), then the
    // folders that gained files. False when one could not be synced; the reason is in the
    // failure log.
    bool Sync();
    void KeepForSync(const std::string& path) override;

private:
    std::unique_ptr<FileBlockStream> MakeFileStream(uint64_t id, uint32_t blockCount);

    std::string root_;
    Platform::Env* env_;
    FailureLog* failureLog_ = nullptr;
    std::mutex syncMutex_;                  // guards the two sets below
    std::set<std::string> closedUnsynced_;  // files of streams gone before their sync
    std::set<std::string> newFolders_;      // folders that gained entries since the last Sync
};

// "XXXX/XXXX/XXXX/XXXX": the ID's four 16-bit groups in upper-case hex, most significant first.
std::string StreamFilePath(uint64_t id);

}  // namespace BlockStreams
