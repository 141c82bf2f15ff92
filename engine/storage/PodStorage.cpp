/*
 * Turns a pod description into an open medium and the manager that makes its streams. Open
 * branches by kind: a file or file set gets a mapper, a block device over it and a pool manager, a
 * folder gets a file stream manager, and the remaining kinds get a held manager in memory.
 * Failures while opening are kept in failure_, while those met later collect in failureLog_ until
 * Sync takes them. Open has to run before the managers for stored objects are used.
 */
#include "engine/storage/PodStorage.h"

#include "engine/storage/BlockDevice.h"
#include "engine/storage/BlockFile.h"
#include "engine/storage/DiskBlockMapper.h"
#include "engine/storage/StreamManager.h"

namespace {
// The position of a name is its PodStorageKinds value, and both conversions rely on that. A new
// kind needs its name at the matching place and a higher kKindCount.
const char* const kKindTexts[] = {"MEMORY", "FILE", "FILE_SET", "PARTITION", "PARTITION_SET", "FOLDER"};
constexpr PodStorageKind kKindCount = 6;
}  // namespace

std::string PodStorageKindText(PodStorageKind kind) {
    return kind < kKindCount ? kKindTexts[kind] : "";
}

// 0 is also the value of Memory, so the result alone does not tell an unknown name from "MEMORY".
PodStorageKind PodStorageKindFromText(const std::string& text) {
    for (PodStorageKind k = 0; k < kKindCount; ++k) {
        if (text == kKindTexts[k]) return k;
    }
    return 0;
}

PodStorage::PodStorage(const PodDescription& description, Platform::Env* env)
    : kind_(description.kind),
      path_(description.path),
      blockCount_(description.blockCount),
      blocksPerFile_(description.blocksPerFile),
      env_(env ? env : Platform::Env::Default()),
      memoryManager_(std::make_unique<BlockStreams::MemoryStreamManager>()) {}

PodStorage::~PodStorage() {
    persistentManager_.reset();  // detaches any stream still alive before the device goes
    // For a file or file set, device_ still exists here, so Sync can flush its mapper. The status
    // is not passed on; a caller who needs it calls Sync first.
    if (opened_ && IsUsable()) Sync();
}

BlockStreams::StreamManager* PodStorage::ObjectManager() const {
    if (persistentManager_) return persistentManager_.get();
    return heldManager_.get();
}

// An Ok status is replaced by an IOError, since IsUsable() looks only at failure_ and would
// otherwise report a medium that did not open as usable. The false result lets the open methods
// return it directly as "not created".
bool PodStorage::Fail(const Platform::Status& status) {
    failure_ = status.IsOk() ? Platform::Status::IOError("Cannot open the pod medium " + path_) : status;
    return false;
}

std::string PodStorage::HeaderLocation() const {
    switch (kind_) {
        case PodStorageKinds::File:
            return path_;
        case PodStorageKinds::FileSet:
            return path_ + "/" + BlockStreams::FileSetMapper::DataFileName(0);
        case PodStorageKinds::Folder:
            return path_ + "/" + BlockStreams::StreamFilePath(0);
        default:
            return "memory";
    }
}

// False stands for an existing medium as well as for a failure, so callers have to ask IsUsable()
// too.
bool PodStorage::Open() {
    bool createdNew = false;
    switch (kind_) {
        case PodStorageKinds::File:
            createdNew = OpenFile();
            break;
        case PodStorageKinds::FileSet:
            createdNew = OpenFileSet();
            break;
        case PodStorageKinds::Folder:
            createdNew = OpenFolder();
            break;
        // Memory, both partition kinds and unknown values end here. A held manager from an earlier
        // call is kept together with its blocks.
        default:
            if (!heldManager_) heldManager_ = std::make_unique<BlockStreams::HeldStreamManager>();
            break;
    }
    // Set after a failure too: it records that Open ran, not that it succeeded.
    opened_ = true;
    return createdNew;
}

Platform::Status PodStorage::Sync() {
    std::lock_guard<std::mutex> guard(syncMutex_);
    bool synced = true;
    if (device_) {
        synced = device_->Mapper()->Flush();
    } else if (auto* files = dynamic_cast<BlockStreams::FileStreamManager*>(persistentManager_.get())) {
        synced = files->Sync();
        // The parent folder is synced only after the files themselves. If that fails, the flag
        // stays set and the next Sync tries again.
        if (synced && folderUnsynced_) {
            size_t cut = path_.find_last_of("/\\");
            // "data/pods/a" gives "data/pods", "/a" gives "/" and a bare "a" gives ".".
            std::string parent = cut == std::string::npos ? "." : (cut == 0 ? "/" : path_.substr(0, cut));
            Platform::Status status = env_->SyncFolder(parent);
            failureLog_.Record(status);
            synced = status.IsOk();
            folderUnsynced_ = !synced;
        }
    }
    // A logged failure takes precedence because it carries the actual cause; the general message
    // serves only when nothing was logged.
    Platform::Status failure = failureLog_.Take();
    if (failure.IsOk() && !synced) failure = Platform::Status::IOError("Cannot sync " + HeaderLocation());
    return failure;
}

bool PodStorage::OpenFile() {
    if (!EnsureParentFolders(path_, env_)) {
        return Fail(Platform::Status::IOError("Cannot create the folder of " + path_));
    }
    if (IsExistingFolder(path_, env_)) return Fail(Platform::Status::InvalidArgument(path_ + " is a folder"));
    return OpenPool(std::make_unique<BlockStreams::FileMapper>(path_, env_));
}

bool PodStorage::OpenFileSet() {
    if (!IsExistingFolder(path_, env_) && !CreateFolderPath(path_, env_)) {
        return Fail(Platform::Status::IOError("Cannot create the folder " + path_));
    }
    auto mapper = std::make_unique<BlockStreams::FileSetMapper>(path_, env_);
    if (blocksPerFile_ != 0) mapper->SetBlocksPerFile(blocksPerFile_);
    // The mapper is moved into OpenPool, so this plain pointer is good only while the device owns
    // the mapper. Hence the test of device_ before it is used again.
    BlockStreams::FileSetMapper* set = mapper.get();
    bool createdNew = OpenPool(std::move(mapper));
    if (device_) blocksPerFile_ = static_cast<uint32_t>(set->BlocksPerFile());
    return createdNew;
}

bool PodStorage::OpenPool(std::unique_ptr<BlockStreams::DiskBlockMapper> mapper) {
    mapper->SetFailureLog(&failureLog_);
    // Goes in as the capacity asked for and comes back as the one to use, which then sizes the
    // device and becomes BlockCount().
    uint64_t count = blockCount_;
    if (!mapper->Open(&count)) return Fail(mapper->Failure());
    // Has to be read before the mapper is moved into the device.
    bool createdNew = mapper->Created();
    device_ = std::make_unique<BlockDevice>(count);
    device_->SetMapper(std::move(mapper));
    blockCount_ = count;
    persistentManager_ = std::make_unique<BlockStreams::PoolStreamManager>(device_.get());
    return createdNew;
}

bool PodStorage::OpenFolder() {
    // A folder made empty beforehand (a file dialog's "New Folder", say) holds no pod yet.
    std::vector<Platform::FolderEntry> entries;
    // A folder that exists but cannot be listed counts as an existing medium, so it is not
    // reported as new and formatted.
    bool createdNew = !IsExistingFolder(path_, env_) ||
                      (env_->ListFolder(path_, &entries) && entries.empty());
    if (!EnsureParentFolders(path_, env_) || !CreateFolderPath(path_, env_)) {
        return Fail(Platform::Status::IOError("Cannot create the folder " + path_));
    }
    folderUnsynced_ = createdNew;
    auto files = std::make_unique<BlockStreams::FileStreamManager>(path_, env_);
    files->SetFailureLog(&failureLog_);
    persistentManager_ = std::move(files);
    return createdNew;
}

PodStorage& SharedMemoryStorage() {
    // Never destroyed: objects may hold its streams until the very end of the process.
    static PodStorage* storage = [] {
        PodDescription description;
        description.kind = PodStorageKinds::Memory;
        description.blockCount = 10000000;
        description.blocksPerFile = 1000000;
        auto* s = new PodStorage(description);
        s->Open();
        return s;
    }();
    return *storage;
}
