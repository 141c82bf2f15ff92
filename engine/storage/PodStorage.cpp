#include "engine/storage/PodStorage.h"

#include "engine/storage/BlockDevice.h"
#include "engine/storage/BlockFile.h"
#include "engine/storage/DiskBlockMapper.h"
#include "engine/storage/StreamManager.h"

namespace {
const char* const kKindTexts[] = {"MEMORY", "FILE", "FILE_SET", "PARTITION", "PARTITION_SET", "FOLDER"};
constexpr PodStorageKind kKindCount = 6;
}  // namespace

std::string PodStorageKindText(PodStorageKind kind) {
    return kind < kKindCount ? kKindTexts[kind] : "";
}

PodStorageKind PodStorageKindFromText(const std::string& text) {
    for (PodStorageKind k = 0; k < kKindCount; ++k) {
        if (text == kKindTexts[k]) return k;
    }
    return 0;
}

PodStorage::PodStorage(const PodDescription& description, Platform::Env* env)
    : kind(description.kind),
      path(description.path),
      blockCount(description.blockCount),
      blocksPerFile(description.blocksPerFile),
      env_(env ? env : Platform::Env::Default()) {
    memoryManager = new BlockStreams::MemoryStreamManager();
}

PodStorage::~PodStorage() {
    delete memoryManager;
    delete persistentManager;  // its streams flush through the device
    delete device;
}

bool PodStorage::Fail(const std::string& text) {
    ok = false;
    error = text;
    return false;
}

std::string PodStorage::HeaderLocation() const {
    switch (kind) {
        case PodStorageKinds::File:
            return path;
        case PodStorageKinds::FileSet:
            return path + "/" + BlockStreams::FileSetMapper::DataFileName(0);
        case PodStorageKinds::Folder:
            return path + "/" + BlockStreams::StreamFilePath(0);
        default:
            return "memory";
    }
}

bool PodStorage::Open() {
    bool createdNew = false;
    switch (kind) {
        case PodStorageKinds::File:
            createdNew = OpenFile();
            break;
        case PodStorageKinds::FileSet:
            createdNew = OpenFileSet();
            break;
        case PodStorageKinds::Folder:
            createdNew = OpenFolder();
            break;
        default:
            break;
    }
    opened = true;
    return createdNew;
}

bool PodStorage::OpenFile() {
    if (!EnsureParentFolders(path, env_)) return Fail("Cannot create the folder of " + path);
    if (IsExistingFolder(path, env_)) return Fail(path + " is a folder");
    auto* mapper = new BlockStreams::FileMapper(path, env_);
    uint64_t count = blockCount;
    if (!mapper->Open(&count)) {
        Fail(mapper->Error());
        delete mapper;
        return false;
    }
    bool createdNew = mapper->Created();
    device = new BlockDevice(count);
    device->SetMapper(std::unique_ptr<BlockStreams::DiskBlockMapper>(mapper));
    blockCount = count;
    persistentManager = new BlockStreams::PoolStreamManager(device);
    return createdNew;
}

bool PodStorage::OpenFileSet() {
    if (!IsExistingFolder(path, env_) && !CreateFolderPath(path, env_)) {
        return Fail("Cannot create the folder " + path);
    }
    auto* mapper = new BlockStreams::FileSetMapper(path, env_);
    if (blocksPerFile != 0) mapper->SetBlocksPerFile(blocksPerFile);
    uint64_t count = blockCount;
    if (!mapper->Open(&count)) {
        Fail(mapper->Error());
        delete mapper;
        return false;
    }
    bool createdNew = mapper->Created();
    blocksPerFile = static_cast<uint32_t>(mapper->BlocksPerFile());
    device = new BlockDevice(count);
    device->SetMapper(std::unique_ptr<BlockStreams::DiskBlockMapper>(mapper));
    blockCount = count;
    persistentManager = new BlockStreams::PoolStreamManager(device);
    return createdNew;
}

bool PodStorage::OpenFolder() {
    bool createdNew = !IsExistingFolder(path, env_);
    if (!EnsureParentFolders(path, env_) || !CreateFolderPath(path, env_)) {
        return Fail("Cannot create the folder " + path);
    }
    persistentManager = new BlockStreams::FileStreamManager(path, env_);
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
