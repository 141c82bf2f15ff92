/*
 * Mounts a pod from its storage, sets up a new one, writes its state back and takes it down again.
 * Open goes from storage and lock to the header and mount table (blocks 0 and 1), then the space
 * objects, the object tables, the tags and the formats; a step that fails leaves its reason in
 * openFailure. Flush works from the objects down to the maps, the mount table and the header,
 * because earlier steps can change what later ones write. The opened flag decides whether the
 * destructor writes or discards. Tables and handles are listed under tablesMutex and
 * registryMutex, which are let go before an object is flushed.
 */
#include "engine/objects/Pod.h"

#include <algorithm>

#include <cstdint>
#include <cstring>

#include "engine/objects/BitmapVorlet.h"
#include "engine/objects/ExtentListVorlet.h"
#include "engine/objects/FileFormatsManager.h"
#include "engine/objects/SchemaVorlets.h"
#include "engine/objects/PodTable.h"
#include "engine/objects/SpaceManager.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagManager.h"
#include "engine/platform/Env.h"
#include "engine/storage/BlockAllocator.h"
#include "engine/storage/BlockDevice.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/BlockStream.h"
#include "engine/storage/DiskBlockMapper.h"
#include "engine/storage/Exceptions.h"
#include "engine/storage/Extent.h"
#include "engine/storage/MountTable.h"
#include "engine/storage/PodHeader.h"
#include "engine/storage/StreamManager.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/VorletKinds.h"

using Vorlet::BitmapVorlet;
using Vorlet::ExtentListVorlet;
using Vorlet::TableVorlet;
using Vorlet::VorletSpec;

namespace {

// Upper bound for the first size of an object table in a pod without a reserved bitmap. That size
// is a hundredth of the pod, so the bound takes hold from 10,240,100 blocks up.
constexpr uint32_t kFullTableBlocksCap = 102401;

// Media mounted by this process, by the path their lock is taken on.
std::mutex& MountedMediaMutex() {
    // A function-local static is built on the first call, so it is ready whatever order other
    // sources initialise their globals in.
    static std::mutex m;
    return m;
}
// Callers hold MountedMediaMutex for as long as they use the returned set.
std::set<std::string>& MountedMedia() {
    static std::set<std::string> media;
    return media;
}

// Decides whether Open takes a lock and whether the storage's word on an existing medium counts; a
// pod of another kind is new at every Open.
bool IsPersistentKind(PodStorageKind kind) {
    return kind == PodStorageKinds::File || kind == PodStorageKinds::FileSet || kind == PodStorageKinds::Folder;
}

// Why a system object did not mount when a read of its blocks failed: text and the
// medium's reason; Ok when none did.
Platform::Status UnreadSystemObject(const Vorlet::ManagedVorlet* object, const std::string& text) {
    // A null object answers Ok, so callers can pass a handle that was never made and fall back to
    // their own text.
    if (!object || object->ReadBackFailures() == 0) return Platform::Status();
    return Platform::Status::IOError(text + ": " + object->ReadBackFailure().Message());
}

// A system object made in memory, before the pod stores it.
VorletSpec SystemSpec(uint16_t subtype) {
    // The fields common to the system objects; the OpenOrCreate methods add the sizes and kinds of
    // their own.
    VorletSpec spec;
    spec.vorletClass = VorletClasses::System;
    spec.type = VorletTypes::Utility;
    spec.subtype = subtype;
    spec.hash1 = 16;
    spec.hash2 = 16;
    spec.keySize = 8;
    return spec;
}

}  // namespace

// Members are initialised in the order Pod.h declares them. The two managers receive this while
// members declared after them, env among them, are not built yet, so their constructors must not
// use those.
Pod::Pod(const PodDescription& description, int podOptions, uint64_t domain, uint16_t number,
         std::unique_ptr<BlockAllocator> allocator, Platform::Env* fileEnv)
    : blockAllocator(std::move(allocator)),
      podNumber(number),
      domainId(domain),
      storageKind(description.kind),
      storage(description, fileEnv),
      options(podOptions),
      sizeInBlocks(description.blockCount),
      tagManager(std::make_unique<TagManager>(this)),
      formats(std::make_unique<FileFormats::FileFormatsManager>(this)),
      env(fileEnv ? fileEnv : Platform::Env::Default()) {
    // A request for 1000 blocks becomes 244141, while a FOLDER pod keeps its 1000. Opening an
    // existing pod replaces the figure with the stored one.
    if (sizeInBlocks < kBlocksPerGigabyte && storageKind != PodStorageKinds::Folder) sizeInBlocks = kBlocksPerGigabyte;
}

// Takes the pod down in dependency order: tables held by callers are cut loose first, then state
// is written or discarded, then the managers go, then the object tables, then the maps and lists,
// and the header stream last.
Pod::~Pod() {
    {
        // Uncached tables that callers still hold no longer report back to this pod.
        std::vector<std::shared_ptr<Vorlet::PodTable>> held;
        {
            // Takes strong references under the lock. held belongs to the outer scope, so a table
            // whose last other holder has just left is destroyed after tablesMutex is free again.
            std::lock_guard<std::mutex> guard(tablesMutex);
            for (auto& t : looseTables) {
                if (auto table = t.second.lock()) held.push_back(std::move(table));
            }
            looseTables.clear();
        }
        for (auto& table : held) table->released_ = nullptr;
    }
    if (opened) {
        // Logged ahead of the flushes below, so that whatever the marker changes in memory is
        // still written.
        LogEvent(MarkerEvents::MountDismount, 0, "");
        // Listed tables go while every pod service they write through still stands; the
        // pod's own flush then makes their last writes durable.
        std::vector<std::pair<VorletID, std::shared_ptr<Vorlet::PodTable>>> tables;
        {
            std::lock_guard<std::mutex> guard(tablesMutex);
            // The swap leaves openTables empty, so the pod's Flush below does not visit these
            // tables again, and they are flushed and released without the lock.
            tables.swap(openTables);
        }
        for (auto& t : tables) t.second->Flush(false);
        tables.clear();
        // Passing false writes record blocks that are not full as well; there is no later flush to
        // pick them up.
        Flush(false);
    } else {
        // A pod that did not open writes nothing: its medium may belong to another
        // process or hold a pod this one could not read.
        for (Vorlet::Vorlet* v : std::initializer_list<Vorlet::Vorlet*>{
                 publicTable.get(), privateTable.get(), semiPrivateTable.get(), systemTable.get(), freeBitmap.get(),
                 reservedBitmap.get(), disposableBitmap.get(), smallList.get(), mediumList.get(), largeList.get()}) {
            if (v) v->MarkCorrupt();
        }
        tagManager->ForEachObject([](Vorlet::Vorlet* v) { v->MarkCorrupt(); });
    }
    formats->Release();
    tagManager->Release();
    publicTable.reset();
    privateTable.reset();
    semiPrivateTable.reset();
    systemTable.reset();
    disposableBitmap.reset();
    reservedBitmap.reset();
    freeBitmap.reset();
    smallList.reset();
    mediumList.reset();
    largeList.reset();
    if (blockAllocator) {
        // Clears what was installed in the allocator before the space manager goes. The allocator
        // is a member declared ahead of the storage and lives until after this body, so it must
        // not keep pointers to objects destroyed here.
        blockAllocator->Install(nullptr, nullptr, nullptr, nullptr);
    }
    spaceManager.reset();
    mountTable.reset();
    header.reset();
    headerStream.reset();
    {
        std::lock_guard<std::mutex> guard(tablesMutex);
        openTables.clear();
    }
    // lockKey is set only by a pod that entered the path itself. A pod refused because the path
    // was already listed has an empty key and so leaves the other pod's entry in place.
    if (!lockKey.empty()) {
        std::lock_guard<std::mutex> guard(MountedMediaMutex());
        MountedMedia().erase(lockKey);
    }
    // The storage goes next (member order), then the allocator, then the medium's lock.
}

// Takes a plain int, so a negative number or one without a text is possible; both give "Unknown".
std::string Pod::GetStorageKindName(int kind) {
    std::string text = kind >= 0 ? PodStorageKindText(static_cast<PodStorageKind>(kind)) : "";
    return text.empty() ? "Unknown" : text;
}

BlockStreams::StreamManager* Pod::PersistentManager() { return storage.PersistentManager(); }
BlockStreams::StreamManager* Pod::ObjectStreamManager() { return storage.ObjectManager(); }

uint64_t Pod::HeldBlockCount() const {
    return storage.HeldManager() ? storage.HeldManager()->HeldBlockCount() : 0;
}

// A reason given as bare text is recorded as Corruption; failures of another kind go through the
// Status overload.
bool Pod::Fail(const std::string& reason) { return Fail(Platform::Status::Corruption(reason)); }

// Answers false so that a step of Open can record its reason and leave in one statement. A later
// call replaces the earlier reason.
bool Pod::Fail(const Platform::Status& status) {
    openFailure = status;
    return false;
}

// Runs after a step has failed. If the medium reports a read error, the failure changes from
// damage to IOError and the medium's message is appended to the step's own text. A failure that is
// already an IOError, or storage without a device, is left as it is.
bool Pod::NameReadFailure() {
    if (openFailure.Kind() == Platform::ErrorKind::IOError) return false;
    BlockStreams::DiskBlockMapper* mapper = storage.Device() ? storage.Device()->Mapper() : nullptr;
    const Platform::Status read = mapper ? mapper->ReadFailureAt(0) : Platform::Status();
    if (read.Kind() == Platform::ErrorKind::IOError) {
        openFailure = Platform::Status::IOError(openFailure.Message() + " " + read.Message());
    }
    return false;
}

Platform::Status Pod::LastFailure() const {
    // Flush may replace the status on another thread, so it is copied under the lock and returned
    // by value.
    std::lock_guard<std::mutex> guard(failureMutex);
    return lastFailure;
}

// Guards the medium twice: the set of paths refuses a second pod in this process, and the
// platform's path lock refuses other programs. Kinds that do not persist need neither and succeed
// at once.
bool Pod::LockMedium() {
    if (!IsPersistentKind(storageKind)) return true;
    // A FOLDER pod is locked on its folder, the other persistent kinds on the place of their
    // header.
    std::string target = storageKind == PodStorageKinds::Folder ? storage.Path() : storage.HeaderLocation();
    {
        std::lock_guard<std::mutex> guard(MountedMediaMutex());
        // insert reports false when the path is already listed. Testing and adding in one step
        // under the mutex lets just one of two simultaneous opens through.
        if (!MountedMedia().insert(target).second) {
            return Fail(Platform::Status::Busy("The pod " + target + " is already open."));
        }
    }
    // From here the destructor would remove the path from the set, so the failure branch below has
    // to clear the key again after removing the path itself.
    lockKey = target;
    Platform::Status status;
    mediumLock = env->LockPath(target, &status);
    // The lock object stays a member for the pod's whole life. It is declared before the storage,
    // so it is released after the storage has gone.
    if (mediumLock) return true;
    {
        std::lock_guard<std::mutex> guard(MountedMediaMutex());
        MountedMedia().erase(target);
    }
    lockKey.clear();
    // A busy medium gets a text that names the pod; other platform failures are passed on
    // unchanged.
    if (status.Kind() == Platform::ErrorKind::Busy) {
        return Fail(Platform::Status::Busy("The pod " + target + " is in use by another program."));
    }
    return Fail(status);
}

// Runs the mount steps in order, and opened is set only after the last of them. A second call on
// an open pod answers true without doing anything.
bool Pod::Open() {
    if (opened) return true;
    if (openFailed || header) return false;  // one attempt per pod object
    openFailure = Platform::Status();
    headerBuffer.assign(2 * kBlockSize, 0);
    // Points into the vector's own memory, so headerBuffer must not be resized or reassigned while
    // the mount table exists.
    mountBuffer = headerBuffer.data() + kBlockSize;
    // The requested capacity goes in before the storage opens; for a pod on a device, the count
    // the storage then reports replaces sizeInBlocks.
    storage.SetBlockCount(sizeInBlocks);
    createdNew = storage.Open();
    if (!IsPersistentKind(storageKind)) createdNew = true;  // nothing outlives the pod
    if (!storage.IsUsable()) {
        openFailed = true;
        return Fail(storage.Failure());
    }
    // The lock comes before LoadHeader, so the header and the maps are neither read nor written
    // while another holder has the medium.
    if (!LockMedium()) {
        openFailed = true;
        return false;
    }
    if (storageKind != PodStorageKinds::Folder && storage.Device()) sizeInBlocks = storage.BlockCount();
    // A caller's allocator is kept. The default one starts at block 10, past the header, mount
    // table and spare blocks, with a total of 0 until the device's size is known just below.
    if (!blockAllocator) blockAllocator = std::make_unique<BlockAllocator>(kFirstAllocatedBlock, 0, BlockAllocator::kLargestRun);
    // The cast gives null for another kind of manager and for none at all; such pods do not draw
    // stream blocks from the allocator here.
    if (auto* pool = dynamic_cast<BlockStreams::PoolStreamManager*>(storage.PersistentManager())) {
        pool->SetAllocator(blockAllocator.get());
    }
    if (storage.Device()) blockAllocator->SetTotal(storage.Device()->BlockCount());
    if (!LoadHeader()) return NameReadFailure();
    // A FOLDER pod mounts no bitmaps, extent lists or space manager, so those members stay null
    // and later code tests them.
    if (storageKind != PodStorageKinds::Folder && !MountSpaceObjects()) {
        // MountSpaceObjects can fail without naming a reason. The general text is used only then,
        // so a more exact one is not overwritten.
        if (openFailure.IsOk()) Fail("The space objects of the pod cannot be mounted.");
        return NameReadFailure();
    }
    if (!MountTables()) return NameReadFailure();
    LogEvent(createdNew ? MarkerEvents::Create : MarkerEvents::MountDismount, 0, "");
    // The status from LoadTags already carries the medium's reason, so it is recorded directly
    // instead of going through NameReadFailure.
    if (Platform::Status tags = LoadTags(createdNew); !tags.IsOk()) return Fail(tags);
    LoadFormats();
    // Needs the mounted tables, since naming the objects stores tags. An existing pod has its
    // names already.
    if (createdNew) CreateSystemObjects();
    // Set after every step that can refuse the pod. Until then the destructor treats the pod as
    // one that must not write.
    opened = true;
    // Puts a new pod on its medium at once. The outcome does not change Open's answer; LastFailure
    // reports it.
    Flush(false);
    return true;
}

// Reads blocks 0 and 1 into headerBuffer, checks the header and fits the capacity to it, then lays
// the mount table over the second block. The mount table must be sound before any system object is
// looked up in it.
bool Pod::LoadHeader() {
    // A medium too short for blocks 0 and 1 holds no pod: said so before a read that could
    // only come back short.
    if (!createdNew && storage.Device() && storage.Device()->Mapper()) {
        const uint64_t bytes = storage.Device()->Mapper()->MediumBytes();
        if (bytes < 2 * kBlockSize) {
            return Fail("No pod header in " + storage.HeaderLocation() + ": the medium holds " +
                        std::to_string(bytes) + " bytes.");
        }
    }
    // Without a persistent manager there is no header stream: the header and mount table then
    // exist in headerBuffer alone, and Flush skips writing them.
    if (storage.PersistentManager()) {
        StreamDescriptor d;
        d.id = 0;
        d.blockCount = 2;
        // A fixed extent over blocks 0 and 1, which lie below the allocator's first block and so
        // cannot be handed to another stream.
        headerExtent = MakeExtent(0, 2);
        // Points at a member and not a local, so the word outlives this call along with the
        // stream.
        d.extentWord = &headerExtent;
        d.cached = true;
        headerStream = storage.PersistentManager()->CreateStream(&d);
        std::string error;
        if (!ReadPodHeaderBlocks(headerStream.get(), createdNew, storage.HeaderLocation(), headerBuffer.data(),
                                 &error)) {
            return Fail(error);
        }
    }
    // These two go in as the values for a new header and come back as the stored ones for an
    // existing pod, which is why the pod's own fields are updated from them afterwards.
    uint64_t storedCount = sizeInBlocks;
    uint64_t domain = domainId;
    header = std::make_unique<PodHeader>(&storedCount, &domain, headerBuffer.data(), createdNew);
    if (!header->IsValid()) return Fail("The pod header of " + storage.HeaderLocation() + " is damaged.");
    // Must come before the space objects are mounted, because their bitmaps are sized from
    // sizeInBlocks.
    if (!createdNew && storage.Device() && !FitCapacityToHeader(storedCount)) return false;
    domainId = domain;
    // A FOLDER medium has no size of its own: the header keeps it.
    if (!createdNew && storageKind == PodStorageKinds::Folder && storedCount != 0) sizeInBlocks = storedCount;
    // Stamps go on from the stored count, so a reopened pod does not hand out old ones again: with
    // 41 stored, the next stamp is 42.
    eventCounter.store(header->EventCounter());
    if (header->SearchLimit() == 0) header->SetSearchLimit(PodHeader::kOpenSearchLimit);
    // Works directly on block 1 inside headerBuffer, the same bytes that Flush writes out.
    mountTable = std::make_unique<Vorlet::TableBlock>(0, mountBuffer);
    // A mount table just made has nothing to check. For an existing pod the check's text becomes
    // part of the failure.
    if (!createdNew) {
        IntegrityReport report;
        bool poolStorage = storageKind != PodStorageKinds::Folder;
        if (!mountTable->CheckIntegrity(&report, VorletClasses::System, nullptr, poolStorage, false)) {
            return Fail("The mount table of " + storage.HeaderLocation() + " is damaged: " + report.text);
        }
    }
    return true;
}

// Settles which capacity counts. With 300000 blocks on the medium and 244141 in the header, the
// pod goes on with 244141; the other way round it is refused. Equal counts need no change.
bool Pod::FitCapacityToHeader(uint64_t headerBlocks) {
    BlockDevice* device = storage.Device();
    uint64_t mediumBlocks = device->BlockCount();
    if (headerBlocks == mediumBlocks) return true;
    const std::string location = storage.HeaderLocation();
    // A count too large for bytes is damage alone; its bytes are not worth naming.
    const std::string headerBytes = headerBlocks <= UINT64_MAX / kBlockSize
                                        ? std::to_string(headerBlocks * kBlockSize) + " bytes ("
                                        : std::string("(");
    const std::string sizes = "the medium holds " + std::to_string(device->Mapper()->MediumBytes()) + " bytes (" +
                              std::to_string(mediumBlocks) + " blocks), the header " + headerBytes +
                              std::to_string(headerBlocks) + " blocks).";
    // Tested before the comparison with the medium, so that an absurd count is reported as damage
    // and not as a shortened medium.
    if (headerBlocks < kMinDeviceBlocks || headerBlocks > kMaxDeviceBlocks) {
        return Fail("The pod header of " + location + " is damaged: it gives a capacity no pod has: " + sizes);
    }
    // Blocks the header counts on and the medium lacks would read as zeros over the pod's
    // maps and objects: such a pod is refused before anything is read or written.
    if (headerBlocks > mediumBlocks) {
        return Fail("The pod " + location + " is shorter than its header says: " + sizes);
    }
    // A longer medium (bytes appended after the pod) keeps the header's capacity: the
    // maps were made for it, and the tail is never handed out.
    device->SetBlockCount(headerBlocks);
    // The device, the pod and the allocator must agree on one capacity: the maps are sized from
    // sizeInBlocks, and the allocator works to its own total.
    sizeInBlocks = headerBlocks;
    if (blockAllocator) blockAllocator->SetTotal(headerBlocks);
    return true;
}

// Copies the handle's entry under its lock, inserts the copy with the lock released, and binds the
// handle to the mount table only if that worked. On failure the handle remains the caller's,
// unfiled but already carrying the ID.
bool Pod::FileInMountTable(Vorlet::Vorlet* handle, VorletID id) {
    Vorlet::TableEntryHolder holder;
    {
        std::lock_guard<std::recursive_mutex> guard(handle->objectMutex);
        handle->entry.id = id;
        handle->pod = this;
        holder.entry = handle->entry;
    }
    bool filed = false;
    try {
        filed = mountTable->InsertEntry(&holder);
    } catch (const Exceptions::DuplicateEntryException&) {
        // A taken ID is answered like any other refusal, so callers test a single result.
        filed = false;
    }
    // The insertion leaves the entry's place in entrySlotHint, which ties the handle to the slot
    // just filled.
    if (filed) handle->SetTableBlock(mountTable.get(), holder.entrySlotHint);
    if (filed && !handle->Tags()) handle->AdoptTags(tagManager->NewTagList(id));
    return filed;
}

// Null covers three cases: no mount table yet, no entry of that ID, or an entry that OpenVorlet
// could not turn into a handle. The OpenOrCreate methods go on to make a new object in each of
// them.
std::unique_ptr<Vorlet::Vorlet> Pod::OpenSystemObject(VorletID id) {
    if (!mountTable) return nullptr;
    ObjectTableEntry entry;
    if (!mountTable->FindEntry(id, &entry)) return nullptr;
    std::unique_ptr<Vorlet::Vorlet> handle = OpenVorlet(entry);
    if (handle) handle->SetTableBlock(mountTable.get());
    return handle;
}

// Also null for a known ID whose object the options leave out or that is not mounted, so callers
// test each answer.
Vorlet::Vorlet* Pod::SystemObject(VorletID id) const {
    switch (id) {
    case MountTable::kSmallExtentListId: return smallList.get();
    case MountTable::kMediumExtentListId: return mediumList.get();
    case MountTable::kLargeExtentListId: return largeList.get();
    case MountTable::kFreeBitmapId: return freeBitmap.get();
    case MountTable::kReservedBitmapId: return reservedBitmap.get();
    case MountTable::kDisposableBitmapId: return disposableBitmap.get();
    case MountTable::kPrivateTableId: return privateTable.get();
    case MountTable::kPublicTableId: return publicTable.get();
    case MountTable::kSemiPrivateTableId: return semiPrivateTable.get();
    case MountTable::kSystemTableId: return systemTable.get();
    default: return nullptr;
    }
}

// A new bitmap is filed but keeps its memory stream. Moving it onto the medium takes blocks, which
// needs a space manager, which in turn needs the bitmaps; MountSpaceObjects attaches the streams
// once that circle is closed.
std::unique_ptr<BitmapVorlet> Pod::OpenOrCreateBitmap(VorletID id, uint64_t bits, uint32_t initialBit) {
    if (std::unique_ptr<Vorlet::Vorlet> found = OpenSystemObject(id)) {
        return Vorlet::DowncastHandle<BitmapVorlet>(std::move(found));
    }
    VorletSpec spec = SystemSpec(UtilitySubtypes::Bitmap);
    spec.segmentBlocks = 128;
    spec.bitCount = bits;
    spec.initialBit = initialBit;
    auto bitmap = std::make_unique<BitmapVorlet>(spec);
    if (!bitmap->Bits() || bitmap->IsReadOnly()) return nullptr;
    // Rounds the bits up to whole blocks and adds one more: exactly kBitsPerBlock bits give 1 + 1
    // = 2 blocks, a single bit more gives 3.
    uint64_t blocks = (bits + Vorlet::kBitsPerBlock - 1) / Vorlet::kBitsPerBlock + 1;
    bitmap->SetSizeInBlocks(static_cast<uint32_t>(blocks));
    if (!FileInMountTable(bitmap.get(), id)) return nullptr;
    return bitmap;
}

std::unique_ptr<ExtentListVorlet> Pod::OpenOrCreateExtentList(VorletID id, uint32_t kind) {
    if (std::unique_ptr<Vorlet::Vorlet> found = OpenSystemObject(id)) {
        return Vorlet::DowncastHandle<ExtentListVorlet>(std::move(found));
    }
    VorletSpec spec = SystemSpec(UtilitySubtypes::ExtentList);
    spec.initialBlocks = Vorlet::kExtentListInitialBlocks;
    spec.reserveBlocks = Vorlet::kExtentListReserveBlocks;
    spec.extentListKind = kind;
    auto list = std::make_unique<ExtentListVorlet>(spec);
    if (list->IsReadOnly()) return nullptr;
    if (!FileInMountTable(list.get(), id)) return nullptr;
    // The new list gets its stream at once. This works because MountSpaceObjects has already
    // installed a space manager over the free bitmap.
    if (!AttachSystemStream(list.get())) return nullptr;
    return list;
}

std::unique_ptr<TableVorlet> Pod::OpenOrCreateTable(VorletID id, uint8_t tableClass,
                                                    uint32_t reserveBlocks) {
    if (std::unique_ptr<Vorlet::Vorlet> found = OpenSystemObject(id)) {
        return Vorlet::DowncastHandle<TableVorlet>(std::move(found));
    }
    uint32_t initial = 1;
    // Without a reserved bitmap the table is made at full size from the start: a pod of 244141
    // blocks gets 2441, and a very large one stops at the cap.
    if (options & PodOptions::NoReservedBitmap) {
        initial = static_cast<uint32_t>(std::min<uint64_t>(sizeInBlocks / 100, kFullTableBlocksCap));
    }
    VorletSpec spec = SystemSpec(UtilitySubtypes::Table);
    spec.segmentBlocks = MountTable::kTableSegmentSize;
    spec.tableClass = tableClass;
    spec.reserveBlocks = reserveBlocks;
    spec.initialBlocks = initial;
    auto table = std::make_unique<TableVorlet>(spec);
    if (!table->Table() || table->IsReadOnly()) return nullptr;
    // Raises the size when the new table came out smaller; a larger one is left alone.
    if (table->GetSizeInBlocks() < initial) table->SetSizeInBlocks(initial);
    if (!FileInMountTable(table.get(), id)) return nullptr;
    if (!AttachSystemStream(table.get())) return nullptr;
    return table;
}

// Mounts in two stages. The free bitmap comes first with a space manager of its own, so that the
// objects made next can take blocks; then a second manager is built over the full set.
bool Pod::MountSpaceObjects() {
    // A set bit means a free block, so a new map starts with every bit at 1. The reserved and
    // disposable maps start at 0.
    freeBitmap = OpenOrCreateBitmap(MountTable::kFreeBitmapId, sizeInBlocks, 1);
    // A free map made anew over an existing pod would hand out its used blocks.
    if (!freeBitmap || !freeBitmap->Bits() || freeBitmap->IsReadOnly() || (!createdNew && freeBitmap->HeaderCreated())) {
        const std::string text = "The free-blocks bitmap of the pod cannot be mounted";
        const Platform::Status unread = UnreadSystemObject(freeBitmap.get(), text);
        // A failed read outranks damage: the pod may be sound on a medium that is not answering.
        return Fail(unread.IsOk() ? Platform::Status::Corruption(text + ".") : unread);
    }
    {
        std::lock_guard<std::mutex> guard(freeBitmap->Mutex());
        // Marks blocks 0 to 9 as not free on every mount, before the space manager first sees the
        // map.
        freeBitmap->Bits()->ClearRange(0, kFirstAllocatedBlock);
    }
    spaceManager = std::make_unique<Vorlet::SpaceManager>(sizeInBlocks, freeBitmap.get());
    spaceManager->Install(blockAllocator.get());
    // Failures are collected here instead of ending the method, so that the loop at the end can
    // look through the objects for one whose blocks did not read.
    bool ok = true;
    // An object the options leave out stays null and is passed on to the space manager as null;
    // that is not a failure.
    if (!(options & PodOptions::NoReservedBitmap)) {
        reservedBitmap = OpenOrCreateBitmap(MountTable::kReservedBitmapId, sizeInBlocks, 0);
        ok = ok && reservedBitmap && !reservedBitmap->IsReadOnly();
    }
    if (!(options & PodOptions::NoDisposableBitmap)) {
        disposableBitmap = OpenOrCreateBitmap(MountTable::kDisposableBitmapId, sizeInBlocks, 0);
        ok = ok && disposableBitmap && !disposableBitmap->IsReadOnly();
    }
    if (!(options & PodOptions::NoExtentLists)) {
        smallList = OpenOrCreateExtentList(MountTable::kSmallExtentListId, ExtentKinds::SmallList);
        mediumList = OpenOrCreateExtentList(MountTable::kMediumExtentListId, ExtentKinds::MediumList);
        largeList = OpenOrCreateExtentList(MountTable::kLargeExtentListId, ExtentKinds::LargeList);
        for (ExtentListVorlet* list : {smallList.get(), mediumList.get(), largeList.get()}) {
            ok = ok && list && !list->IsReadOnly();
        }
    }
    // The full set of maps and lists, now that they all exist.
    spaceManager = std::make_unique<Vorlet::SpaceManager>(sizeInBlocks, freeBitmap.get(),
                                                          reservedBitmap.get(), disposableBitmap.get(),
                                                          smallList.get(), mediumList.get(), largeList.get());
    // Points the allocator at the new manager. The assignment above has destroyed the first one,
    // so nothing may allocate between the two statements.
    spaceManager->Install(blockAllocator.get());
    // The bitmaps move to the medium last, when the blocks for their own streams can be drawn
    // through the complete manager.
    for (BitmapVorlet* bitmap : {freeBitmap.get(), reservedBitmap.get(), disposableBitmap.get()}) {
        if (bitmap && !AttachSystemStream(bitmap)) ok = false;
    }
    if (ok) return true;
    // Looks for the first object with a failed read to give a precise reason. The free bitmap is
    // absent because it was tested earlier. If none is found the method answers false without a
    // reason and Open supplies one.
    for (const Vorlet::ManagedVorlet* object : {static_cast<Vorlet::ManagedVorlet*>(reservedBitmap.get()),
                                                static_cast<Vorlet::ManagedVorlet*>(disposableBitmap.get()),
                                                static_cast<Vorlet::ManagedVorlet*>(smallList.get()),
                                                static_cast<Vorlet::ManagedVorlet*>(mediumList.get()),
                                                static_cast<Vorlet::ManagedVorlet*>(largeList.get())}) {
        const Platform::Status unread = UnreadSystemObject(object, "The space objects of the pod cannot be mounted");
        if (!unread.IsOk()) return Fail(unread);
    }
    return false;
}

bool Pod::MountTables() {
    struct Slot {
        std::unique_ptr<TableVorlet>* table;
        const MountTable::ObjectTableLayout& layout;
    };
    // Pairs each member with its entry in kObjectTables by position, so a change to that array's
    // order must be made here too.
    const Slot slots[] = {
        {&privateTable, MountTable::kObjectTables[0]},
        {&publicTable, MountTable::kObjectTables[1]},
        {&semiPrivateTable, MountTable::kObjectTables[2]},
        {&systemTable, MountTable::kObjectTables[3]},
    };
    for (const Slot& slot : slots) {
        // A table missing or unreadable would make an existing pod look empty over its
        // objects: such a pod is refused, not given new tables.
        bool usable = createdNew || mountTable->ContainsEntry(slot.layout.id);
        if (usable) {
            *slot.table =
                OpenOrCreateTable(slot.layout.id, slot.layout.vorletClass, slot.layout.growthReserve);
        }
        // Null if the table was not opened, which the test below and UnreadSystemObject both
        // accept.
        TableVorlet* table = slot.table->get();
        if (!usable || !table || !table->Table() || table->IsReadOnly()) {
            const std::string text = "The object tables of " + storage.HeaderLocation() + " cannot be opened";
            const Platform::Status unread = UnreadSystemObject(table, text);
            return Fail(unread.IsOk() ? Platform::Status::Corruption(text + ".") : unread);
        }
    }
    return true;
}

Platform::Status Pod::LoadTags(bool isNew) {
    // A new pod has no stored tags, so there is nothing to query.
    if (isNew) return Platform::Status();
    // Links and values objects, then the public and private tag-definition schemas; a
    // listing short of what did not read would leave tags without their objects.
    std::vector<VorletRecord> records;
    const std::pair<VorletClass, std::pair<uint16_t, uint16_t>> kinds[] = {
        {VorletClasses::System, {VorletTypes::Tag, TagSubtypes::TagLinks}},
        {VorletClasses::System, {VorletTypes::Tag, TagSubtypes::TagValues}},
        {VorletClasses::Public, {VorletTypes::Schema, SchemaSubtypes::TagDefinitions}},
        {VorletClasses::Private, {VorletTypes::Schema, SchemaSubtypes::TagDefinitions}}};
    for (const auto& k : kinds) {
        QueryCursor cursor;
        // The highest limit, so that the listing is not cut short. Each kind starts with a fresh
        // cursor and query, while the hits gather in one list.
        cursor.limit = 0xFFFFFFFF;
        cursor.vorletClass = k.first;
        VorletQuery query;
        TypeInfo type;
        type.type = k.second.first;
        type.subtype = k.second.second;
        query.includeTypes.push_back(type);
        Platform::Status why;
        QueryVorletRecords(&cursor, records, &query, nullptr, &why);
        // Stops at the first listing that did not read and hands nothing to the tag manager.
        if (!why.IsOk()) return why;
    }
    std::vector<VorletID> ids;
    ids.reserve(records.size());
    // Keeps the order of the kinds above, so the tag manager meets the links and values objects
    // before the definitions.
    for (const VorletRecord& r : records) ids.push_back(r.id);
    Platform::Status why;
    tagManager->Load(ids, &why);
    return why;
}

// Lists the public format schemas, then the private ones, and offers each to the format manager,
// which takes the handle over. One that does not open or is refused is passed over without failing
// the open, unlike a tag object.
uint32_t Pod::LoadFormats() {
    std::vector<VorletRecord> records;
    ListVorlets(VorletClasses::Public, VorletTypes::Schema, SchemaSubtypes::FileFormats, records);
    ListVorlets(VorletClasses::Private, VorletTypes::Schema, SchemaSubtypes::FileFormats, records);
    uint32_t accepted = 0;
    for (const VorletRecord& r : records) {
        std::unique_ptr<Vorlet::Vorlet> handle = GetVorlet(r.id, 0, 0);
        if (handle && formats->Accept(std::move(handle))) ++accepted;
    }
    return accepted;
}

void Pod::CreateSystemObjects() {
    // The definitions come before the SetName calls below, because an object's name is kept as a
    // tag.
    tagManager->AddDefinition(".vorlet.Name", 0x200060001ULL, true);
    tagManager->AddDefinition(".vorlet.SHA1", 0x200060002ULL, true);
    struct Named {
        Vorlet::Vorlet* object;
        const char* name;
    };
    const Named names[] = {
        {systemTable.get(), "Meta-data table for System Vorlets"},
        {privateTable.get(), "Meta-data table for Private Vorlets"},
        {semiPrivateTable.get(), "Meta-data table for Semi-Private Vorlets"},
        {publicTable.get(), "Meta-data table for Public Vorlets"},
        {freeBitmap.get(), "Bitmap for free blocks"},
        {reservedBitmap.get(), "Bitmap for reserved blocks"},
        {disposableBitmap.get(), "Bitmap for disposable blocks"},
        {smallList.get(), "ExtentList for slightly fragmented streams"},
        {mediumList.get(), "ExtentList for moderately fragmented streams"},
        {largeList.get(), "ExtentList for heavily fragmented streams"},
    };
    for (const Named& n : names) {
        // Null for the objects the options leave out, and for the bitmaps and lists of a FOLDER
        // pod.
        if (n.object) n.object->SetName(n.name, false);
    }
}

uint32_t Pod::Flush(bool keepPartial) {
    uint32_t total = 0;
    std::vector<std::shared_ptr<Vorlet::PodTable>> tables;
    {
        std::lock_guard<std::mutex> guard(tablesMutex);
        // Copying the shared pointers keeps each table alive through its flush, even if another
        // thread takes it off the list meanwhile.
        for (auto& t : openTables) tables.push_back(t.second);
    }
    for (auto& t : tables) total += t->Flush(false);
    total += FlushRegistered();
    // The system objects' names reach the tag columns before those are written.
    for (VorletID id : {MountTable::kSmallExtentListId, MountTable::kMediumExtentListId, MountTable::kLargeExtentListId,
                        MountTable::kFreeBitmapId, MountTable::kReservedBitmapId, MountTable::kDisposableBitmapId,
                        MountTable::kPrivateTableId, MountTable::kPublicTableId, MountTable::kSemiPrivateTableId,
                        MountTable::kSystemTableId}) {
        Vorlet::Vorlet* v = SystemObject(id);
        if (v && v->Tags()) total += v->Tags()->Save();
    }
    total += formats->Flush(keepPartial);
    total += tagManager->Flush(keepPartial);
    // The object tables follow the tables, handles and tags, whose flushes may still change
    // entries in them.
    for (TableVorlet* t : {publicTable.get(), privateTable.get(), semiPrivateTable.get(), systemTable.get()}) {
        if (t) total += t->FlushBlocks(keepPartial, false);
    }
    // The maps and lists come after everything above that may still take or free blocks. A FOLDER
    // pod has no space manager and skips them.
    if (spaceManager) {
        for (Vorlet::ManagedVorlet* v : std::initializer_list<Vorlet::ManagedVorlet*>{
                 freeBitmap.get(), reservedBitmap.get(), disposableBitmap.get(), smallList.get(), mediumList.get(),
                 largeList.get()}) {
            if (v) total += v->FlushBlocks(keepPartial, false);
        }
    }
    SettleHandouts();
    if (headerStream && header && mountTable) {
        // Several threads may flush one pod at once; this keeps the two header blocks and their
        // dirty mark consistent between them.
        std::lock_guard<std::mutex> guard(headerFlushMutex);
        mountTable->FlushLocked([] { return false; }, [] { return false; },
                                [&] { return headerStream->WriteBlock(1, mountBuffer); });
        // Taken over just before the header is written, so that stamps handed out during this
        // flush are counted too.
        header->SetEventCounter(eventCounter.load());
        // The dirty mark goes only after a successful write, so a header that could not be written
        // is tried again at the next flush.
        if (header->IsDirty() && headerStream->WriteBlock(0, headerBuffer.data())) header->ClearDirty();
        total += headerStream->Flush();
    }
    // Runs after the last write, since it is what makes the writes durable. Its status replaces
    // the previous one, so a good flush clears an old failure.
    Platform::Status synced = storage.Sync();
    {
        std::lock_guard<std::mutex> guard(failureMutex);
        lastFailure = std::move(synced);
    }
    return total;
}

// Works from a copy of the registry and checks each handle again before touching it. registryMutex
// is held for the bookkeeping alone, not while a handle flushes.
uint32_t Pod::FlushRegistered() {
    std::vector<Vorlet::Vorlet*> handles;
    {
        std::lock_guard<std::mutex> guard(registryMutex);
        // Counted under the same lock as the copy, so WaitForRegistryWalks cannot miss a walk that
        // already holds handle pointers.
        ++registryWalks;
        for (auto& r : registry) handles.push_back(r.second);
    }
    uint32_t total = 0;
    for (Vorlet::Vorlet* handle : handles) {
        {
            std::lock_guard<std::mutex> guard(registryMutex);
            // A handle forgotten since the list was taken is gone or going.
            bool live = std::any_of(registry.begin(), registry.end(), [&](const auto& r) { return r.second == handle; });
            if (!live) continue;
            // Listed under the same lock as the check above. ForgetHandle therefore either removed
            // the handle before the check, or finds it here and waits; there is no gap between.
            flushingHandles.push_back(handle);
        }
        // Flushed with no pod lock held: the handle takes its own locks, and its owner may
        // be destroying it meanwhile (ForgetHandle then waits for this flush).
        total += handle->Flush(false);
        {
            std::lock_guard<std::mutex> guard(registryMutex);
            // Removes one occurrence, because two walks may be flushing the same handle and each
            // has added its own.
            flushingHandles.erase(std::find(flushingHandles.begin(), flushingHandles.end(), handle));
        }
        registryIdle.notify_all();
    }
    {
        std::lock_guard<std::mutex> guard(registryMutex);
        --registryWalks;
    }
    registryIdle.notify_all();
    return total;
}

// Takes the handle off the registry, so that no walk picks it up afresh, then waits until none is
// still flushing it. The wait releases registryMutex, which the walk needs to finish. Calling this
// from inside that handle's own flush in a walk would wait forever.
void Pod::ForgetHandle(Vorlet::Vorlet* handle) {
    std::unique_lock<std::mutex> lock(registryMutex);
    for (auto it = registry.begin(); it != registry.end(); ++it) {
        if (it->second == handle) {
            registry.erase(it);
            break;
        }
    }
    registryIdle.wait(lock, [&] {
        return std::find(flushingHandles.begin(), flushingHandles.end(), handle) == flushingHandles.end();
    });
}

// Waits for every running walk, whichever handles it is working on, where ForgetHandle waits for
// one handle. A walk that starts during the wait prolongs it.
void Pod::WaitForRegistryWalks() {
    std::unique_lock<std::mutex> lock(registryMutex);
    registryIdle.wait(lock, [&] { return registryWalks == 0; });
}

// Callers must go on with the returned table and not their own: if ID 7 is listed with one
// instance, adding a second answers the first and leaves the second unlisted. A null table is not
// listed.
std::shared_ptr<Vorlet::PodTable> Pod::AddOpenTable(VorletID id, std::shared_ptr<Vorlet::PodTable> table) {
    if (!table) return nullptr;
    std::lock_guard<std::mutex> guard(tablesMutex);
    // Two instances over one set of objects would lose each other's updates: the first stays.
    for (auto& t : openTables) {
        if (t.first == id) return t.second;
    }
    openTables.emplace_back(id, table);
    return table;
}

// The answer shares ownership, so the table stays alive for the caller even if it is taken off the
// list afterwards.
std::shared_ptr<Vorlet::PodTable> Pod::GetOpenTable(VorletID id) {
    std::lock_guard<std::mutex> guard(tablesMutex);
    for (auto& t : openTables) {
        if (t.first == id) return t.second;
    }
    return nullptr;
}

bool Pod::RemoveOpenTable(VorletID id) {
    // Declared before the guard because locals are destroyed in reverse order: the mutex is
    // unlocked first, and a table losing its last owner is then destroyed outside it.
    std::shared_ptr<Vorlet::PodTable> removed;  // released after the lock
    std::lock_guard<std::mutex> guard(tablesMutex);
    for (auto it = openTables.begin(); it != openTables.end(); ++it) {
        if (it->first == id) {
            removed = std::move(it->second);
            openTables.erase(it);
            return true;
        }
    }
    return false;
}
