/*
 * Makes block streams kept in memory, in pool runs, in shared held stores or in one file each, and
 * tracks them in a registry. Each CreateStream obtains its backing first, registers the finished
 * stream and counts it in created; a request that fails before that counts in failed and never
 * reaches the registry. The file manager also remembers files closed unsynced and folders that
 * gained entries, and Sync works through open streams, then those files, then those folders. lock_
 * guards the registry, while storesMutex_ and syncMutex_ guard the stores and the sync sets.
 */
#include "engine/storage/StreamManager.h"

#include <algorithm>
#include <cstdio>

#include "engine/storage/BlockDevice.h"
#include "engine/storage/BlockFile.h"
#include "engine/storage/BlockStream.h"
#include "engine/storage/Extent.h"
#include "engine/storage/ExtentManager.h"
#include "engine/storage/FailureLog.h"
#include "engine/storage/HeldBlocks.h"

namespace BlockStreams {

StreamManager::~StreamManager() {
    std::lock_guard<std::mutex> guard(lock_);
    for (BlockStream* stream : registry_) stream->SetManager(nullptr);
    registry_.clear();
}

bool StreamManager::RegisterStream(BlockStream* stream) {
    if (!stream) return false;
    stream->SetManager(this);
    std::lock_guard<std::mutex> guard(lock_);
    registry_.push_back(stream);
    return true;
}

void StreamManager::UnregisterStream(BlockStream* stream) {
    std::lock_guard<std::mutex> guard(lock_);
    // Searches from the back, so the newest of several equal entries goes. A reverse iterator's
    // base() points one element past the one it refers to, hence the std::next before erase. A
    // stream that isn't listed is ignored.
    auto it = std::find(registry_.rbegin(), registry_.rend(), stream);
    if (it != registry_.rend()) registry_.erase(std::next(it).base());
}

size_t StreamManager::StreamCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return registry_.size();
}

std::vector<uint64_t> StreamManager::StreamIds() const {
    std::vector<uint64_t> ids;
    {
        std::lock_guard<std::mutex> guard(lock_);
        ids.reserve(registry_.size());
        for (const BlockStream* stream : registry_) ids.push_back(stream->Id());
    }
    // Sorts the local copy after the registry lock is released, so other threads aren't held up by
    // it.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::unique_ptr<BlockStream> MemoryStreamManager::CreateStream(StreamDescriptor* descriptor) {
    if (!descriptor) {
        ++failed;
        return nullptr;
    }
    auto stream = std::make_unique<MemoryBlockStream>(descriptor->id, descriptor->blockCount);
    // All blocks must be loaded before the stream is registered; on a shortfall the unique_ptr
    // destroys the stream while no registry entry points to it. A blockCount of 0 passes, since no
    // unsigned result is below it.
    if (stream->LoadChunks(0, descriptor->blockCount, true, 0) < descriptor->blockCount) {
        ++failed;
        return nullptr;
    }
    RegisterStream(stream.get());
    ++created;
    return stream;
}

std::unique_ptr<BlockStream> PoolStreamManager::CreateStream(StreamDescriptor* descriptor) {
    if (!descriptor) {
        ++failed;
        return nullptr;
    }
    // The manager's own device and allocator replace whatever the caller put in the descriptor.
    descriptor->device = device_;
    descriptor->allocator = allocator_;
    // The move empties the descriptor's pointer, so using the same descriptor again builds a new
    // extent manager. One handed in is used as it is; only a new one is loaded from extentWord.
    std::unique_ptr<ExtentManager> extents = std::move(descriptor->extentManager);
    bool allocated = true;
    if (!extents) {
        extents = std::make_unique<ExtentManager>(descriptor->id, descriptor->blockCount,
                                                  descriptor->growthReserve, device_, allocator_,
                                                  kExtentMaxCount);
        allocated = extents->Load(descriptor->extentWord, descriptor->dirtyFlag);
    }
    if (!allocated) {
        // The stream could never hold its blocks.
        ++failed;
        return nullptr;
    }
    auto stream = std::make_unique<PoolBlockStream>(descriptor->id, descriptor->blockCount,
                                                    descriptor->growthReserve, descriptor->cached,
                                                    std::move(extents), device_, allocator_);
    RegisterStream(stream.get());
    ++created;
    return stream;
}

std::unique_ptr<BlockStream> HeldStreamManager::CreateStream(StreamDescriptor* descriptor) {
    if (!descriptor) {
        ++failed;
        return nullptr;
    }
    std::shared_ptr<HeldBlocks> blocks;
    {
        std::lock_guard<std::mutex> guard(storesMutex_);
        // The lookup inserts an empty slot for an unknown ID. Lookup and filling share one lock,
        // so two streams created at the same time for one ID get the same store instead of one
        // each.
        std::shared_ptr<HeldBlocks>& slot = stores_[descriptor->id];
        if (!slot) slot = std::make_shared<HeldBlocks>();
        blocks = slot;
    }
    auto stream = std::make_unique<HeldBlockStream>(descriptor->id, descriptor->blockCount,
                                                    descriptor->growthReserve, descriptor->cached,
                                                    std::move(blocks));
    RegisterStream(stream.get());
    ++created;
    return stream;
}

bool HeldStreamManager::DeleteStream(uint64_t id) {
    std::lock_guard<std::mutex> guard(storesMutex_);
    return stores_.erase(id) != 0;
}

uint64_t HeldStreamManager::HeldBlockCount() const {
    std::lock_guard<std::mutex> guard(storesMutex_);
    uint64_t n = 0;
    for (const auto& store : stores_) n += store.second->BlockCount();
    return n;
}

std::string StreamFilePath(uint64_t id) {
    // Sixteen hex digits, three slashes and the terminator fill exactly 20 bytes. For
    // 0x123456789ABCDEF0 the text is "1234/5678/9ABC/DEF0"; the masks cut each shifted value down
    // to its own group, and leading zeros keep the length fixed.
    char text[20];
    std::snprintf(text, sizeof(text), "%04X/%04X/%04X/%04X", static_cast<unsigned>(id >> 48) & 0xFFFF,
                  static_cast<unsigned>(id >> 32) & 0xFFFF, static_cast<unsigned>(id >> 16) & 0xFFFF,
                  static_cast<unsigned>(id) & 0xFFFF);
    return text;
}

std::string FileStreamManager::StreamPath(uint64_t id) const {
    return root_ + "/" + StreamFilePath(id);
}

std::unique_ptr<FileBlockStream> FileStreamManager::MakeFileStream(uint64_t id, uint32_t blockCount) {
    std::string path = StreamPath(id);
    auto file = std::make_unique<BlockFile>(path, env_);
    file->SetFailureLog(failureLog_);
    // Asked before the file is made, because afterwards it would exist either way. The answer
    // picks Open or Create and also decides whether folders have to be noted for the next Sync.
    bool existing = IsExistingFile(path, env_);
    if (!(existing ? file->Open() : file->Create())) {
        if (failureLog_) failureLog_->Record(file->LastFailure());
        return nullptr;
    }
    if (!existing) {
        // The file and any of the folders above it up to the root may be new.
        std::lock_guard<std::mutex> guard(syncMutex_);
        std::string folder = root_;
        newFolders_.insert(folder);
        const std::string relative = StreamFilePath(id);
        // Cuts at each slash, so for "0000/0000/0000/1A2B" the prefixes "0000", "0000/0000" and
        // "0000/0000/0000" are added below the root. The last part has no slash after it and is
        // left out, being the file itself.
        for (size_t cut = relative.find('/'); cut != std::string::npos; cut = relative.find('/', cut + 1)) {
            newFolders_.insert(root_ + "/" + relative.substr(0, cut));
        }
    }
    return std::make_unique<FileBlockStream>(id, blockCount, std::move(file));
}

void FileStreamManager::KeepForSync(const std::string& path) {
    std::lock_guard<std::mutex> guard(syncMutex_);
    closedUnsynced_.insert(path);
}

bool FileStreamManager::Sync() {
    bool ok = true;
    ForEachStream([&ok](BlockStream* stream) {
        // The kind test makes the downcast below valid. The registry stays locked during the whole
        // pass, so no stream can unregister while its file is being synced.
        if (stream->GetKind() != BlockStream::kFile) return;
        BlockFile* file = static_cast<FileBlockStream*>(stream)->File();
        if (file->HasUnsyncedWrites() && !file->Sync()) ok = false;
    });
    std::set<std::string> closed, folders;
    {
        // Swapping the sets out lets the slow file work below run without syncMutex_. Paths added
        // meanwhile land in the emptied members and wait for the next Sync.
        std::lock_guard<std::mutex> guard(syncMutex_);
        closed.swap(closedUnsynced_);
        folders.swap(newFolders_);
    }
    std::set<std::string> failed;
    for (const std::string& path : closed) {
        // Any handle of a file syncs its data; a file deleted since needs nothing.
        Platform::Status status;
        std::unique_ptr<Platform::File> file = env_->OpenFile(path, Platform::OpenMode::OpenExisting, &status);
        if (!file && status.Kind() == Platform::ErrorKind::NotFound) continue;
        if (!file || !file->Sync()) {
            if (failureLog_) failureLog_->Record(file ? file->LastFailure() : status);
            failed.insert(path);
        }
    }
    std::set<std::string> failedFolders;
    // A parent's path is a prefix of its children's and sorts before them, so walking the set
    // backwards syncs each folder before the one that contains it. A folder that no longer exists
    // counts as done.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        Platform::Status status = env_->SyncFolder(*it);
        if (!status.IsOk() && status.Kind() != Platform::ErrorKind::NotFound) {
            if (failureLog_) failureLog_->Record(status);
            failedFolders.insert(*it);
        }
    }
    // Failed paths go back so that the next Sync tries them again. Inserting, rather than swapping
    // back, keeps whatever other threads added in the meantime.
    if (!failed.empty() || !failedFolders.empty()) {
        ok = false;
        std::lock_guard<std::mutex> guard(syncMutex_);
        closedUnsynced_.insert(failed.begin(), failed.end());
        newFolders_.insert(failedFolders.begin(), failedFolders.end());
    }
    return ok;
}

std::unique_ptr<BlockStream> FileStreamManager::CreateStream(StreamDescriptor* descriptor) {
    // A null descriptor and a file that can't be opened or made both leave stream null and share
    // the failure path below.
    std::unique_ptr<FileBlockStream> stream =
        descriptor ? MakeFileStream(descriptor->id, descriptor->blockCount) : nullptr;
    if (!stream) {
        ++failed;
        return nullptr;
    }
    RegisterStream(stream.get());
    ++created;
    return stream;
}

bool FileStreamManager::DeleteStream(uint64_t id) { return DeleteFilePath(StreamPath(id), env_); }

// Builds the file stream completely before registering it: size and reserve first, then the
// chunks, then the flush that writes them. A null memoryStream returns null without counting in
// failed.
std::unique_ptr<FileBlockStream> FileStreamManager::PersistStream(BlockStream* memoryStream,
                                                                  const StreamDescriptor& descriptor) {
    if (!memoryStream) return nullptr;
    std::unique_ptr<FileBlockStream> stream = MakeFileStream(descriptor.id, descriptor.blockCount);
    if (!stream) {
        ++failed;
        return nullptr;
    }
    // The memory stream's present size counts here, since it may differ from the descriptor's
    // blockCount with which the file stream was made.
    uint32_t n = memoryStream->BlockCount();
    if (n > 0) {
        stream->SetCached(true);
        stream->Resize(n);
    }
    stream->SetReserve(memoryStream->GrowthReserve());
    stream->TakeChunksFrom(memoryStream);
    stream->Flush();
    // Registered last, so a Sync running in parallel doesn't meet the stream while chunks are
    // still moving into it.
    RegisterStream(stream.get());
    ++created;
    return stream;
}

}  // namespace BlockStreams
