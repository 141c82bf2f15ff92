// Adding objects to the pod and removing them.
#include <algorithm>

#include "engine/objects/Pod.h"
#include "engine/objects/SpaceManager.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagManager.h"
#include "engine/storage/BlockStream.h"
#include "engine/storage/Extent.h"
#include "engine/storage/ExtentManager.h"
#include "engine/storage/StreamDescriptor.h"
#include "engine/storage/StreamManager.h"
#include "engine/values/VorletKinds.h"

uint32_t Pod::GrowthReserveFor(const Vorlet::Vorlet& handle) {
    if (!handle.IsManaged()) return 0;
    switch (handle.entry.type) {
    case VorletTypes::Tag: return handle.entry.subtype == TagSubtypes::TagLinks ? 640 : 1280;
    case VorletTypes::Set: return handle.entry.subtype == SetSubtypes::KeyList ? 640 : 20;
    case VorletTypes::Schema: return 10;
    case VorletTypes::Marker: return 0;
    default: return 5;
    }
}

Vorlet::TableVorlet* Pod::TableOf(VorletClass vorletClass) const {
    switch (vorletClass) {
    case VorletClasses::Public: return publicTable.get();
    case VorletClasses::Private: return privateTable.get();
    case VorletClasses::SemiPrivate: return semiPrivateTable.get();
    case VorletClasses::System: return systemTable.get();
    default: return nullptr;
    }
}

bool Pod::AddVorlet(Vorlet::Vorlet* handle, bool rejectExisting, bool /*bindHandle*/, bool attachStream) {
    if (!handle || handle->Pod() == this) return false;
    {
        // Content kept on another pod's medium would be claimed by this pod's entry.
        std::lock_guard<std::recursive_mutex> guard(handle->objectMutex);
        BlockStreams::BlockStream* s = handle->stream.get();
        if (s && s->GetKind() != BlockStreams::BlockStream::kMemory && s->Manager() != storage.ObjectManager())
            return false;
    }
    VorletClass vorletClass = handle->Class();
    Vorlet::TableVorlet* table = TableOf(vorletClass);
    if (!table || !table->Table()) return false;
    Vorlet::TableBlockManager* manager = table->Table();
    std::lock_guard<std::recursive_mutex> guard(handle->objectMutex);
    const VorletID givenId = handle->entry.id;
    if (handle->entry.id == 0) handle->entry.id = NewVorletId(vorletClass);
    VorletID id = handle->entry.id;
    if (ClassOfVorletId(id) != vorletClass) return false;
    if (rejectExisting && manager->ContainsEntry(id)) return false;
    uint64_t stamp = ++eventCounter;
    handle->entry.createdLow = static_cast<uint32_t>(stamp);
    if (stamp > 0xFFFFFFFFULL) handle->entry.createdHigh = static_cast<uint16_t>(stamp >> 32);
    // The entry is filed before the stream moves, claiming no blocks yet: when the table
    // refuses it no pod blocks have been taken, and a reader that finds the entry early
    // never sees runs that are not the object's. The write-back below completes it.
    Vorlet::TableEntryHolder holder;
    holder.entry = handle->entry;
    holder.entry.blockCount = 0;
    holder.entry.extent = 0;
    {
        // Filed and counted under the table's lock, which its check holds: a check beside
        // this call sees the entry and its count together.
        std::lock_guard<std::recursive_mutex> tableGuard(table->objectMutex);
        if (!manager->AddEntry(&holder, storageKind != PodStorageKinds::Folder, rejectExisting)) return false;
        table->AddToEntryCount(1);
    }
    handle->SetTableBlock(holder.tableBlock, holder.entrySlotHint);
    if (attachStream && handle->stream) {
        handle->stream->Resize(handle->entry.blockCount);
        handle->stream->SetReserve(GrowthReserveFor(*handle));
        if (!AttachStream(handle)) {
            {
                std::lock_guard<std::recursive_mutex> tableGuard(table->objectMutex);
                if (RemoveEntry(table, id)) table->AddToEntryCount(-1);
            }
            handle->SetTableBlock(nullptr);
            handle->entry.id = givenId;
            return false;
        }
    }
    // The tag list keys the object's values by its ID from now on.
    if (handle->tags) handle->tags->SetOwnerId(id);
    handle->pod = this;
    handle->headerDirty = 1;
    handle->Flush(false);
    return true;
}

bool Pod::AttachStream(Vorlet::Vorlet* handle) { return MoveStreamTo(handle, storage.ObjectManager()); }

bool Pod::AttachSystemStream(Vorlet::Vorlet* handle) { return MoveStreamTo(handle, storage.PersistentManager()); }

bool Pod::MoveStreamTo(Vorlet::Vorlet* handle, BlockStreams::StreamManager* manager) {
    if (!handle) return false;
    std::lock_guard<std::recursive_mutex> guard(handle->objectMutex);
    BlockStreams::BlockStream* current = handle->stream.get();
    if (!current) return false;
    if (current->GetKind() == BlockStreams::BlockStream::kMemory && manager) {
        StreamDescriptor d;
        d.id = handle->entry.id;
        d.blockCount = handle->entry.blockCount;
        d.growthReserve = current->GrowthReserve();
        d.extentWord = &handle->entry.extent;
        d.dirtyFlag = &handle->headerDirty;
        d.cached = handle->entry.type != VorletTypes::File;
        std::unique_ptr<BlockStreams::BlockStream> moved;
        if (manager->GetKind() == BlockStreams::StreamManager::kPool ||
            manager->GetKind() == BlockStreams::StreamManager::kHeld) {
            moved = manager->CreateStream(&d);
            // Held blocks are filled only through a cache flush: what the memory stream
            // holds must reach them even for an object that is otherwise read uncached.
            if (moved && manager->GetKind() == BlockStreams::StreamManager::kHeld && current->BlockCount() > 0)
                moved->SetCached(true);
            if (moved && !moved->TakeChunksFrom(current)) moved.reset();
        } else if (manager->GetKind() == BlockStreams::StreamManager::kFile) {
            moved = static_cast<BlockStreams::FileStreamManager*>(manager)->PersistStream(current, d);
        }
        // Without a stream on the medium the object keeps its memory stream: the caller
        // learns of the refusal rather than storing an object without content.
        if (!moved) return false;
        handle->stream = std::move(moved);
    }
    if (handle->pod) handle->Flush(false);
    else handle->stream->Flush();
    return true;
}

bool Pod::RemoveEntry(Vorlet::TableVorlet* table, VorletID id) {
    Vorlet::TableBlockManager* manager = table ? table->Table() : nullptr;
    return manager && manager->RemoveEntry(id);
}

bool Pod::RemoveVorlet(std::unique_ptr<Vorlet::Vorlet> handle) {
    const VorletID id = handle ? handle->Id() : 0;
    if (!RemoveStored(std::move(handle))) return false;
    // Only now: an object whose removal was refused keeps its tags.
    tagManager->DeleteKeys({id});
    return true;
}

bool Pod::RemoveStored(std::unique_ptr<Vorlet::Vorlet> handle) {
    if (!handle) return false;
    VorletID id = handle->Id();
    Vorlet::TableVorlet* table = id == 0 ? nullptr : TableOf(ClassOfVorletId(id));
    // A handle of another pod names blocks of that pod's medium, never of this one.
    if (handle->Pod() != this || !table) return false;
    {
        // Taken out and counted under the table's lock, which its check holds.
        std::lock_guard<std::recursive_mutex> tableGuard(table->objectMutex);
        // Refused: the object stays stored, its handle is closed as usual and nothing is freed.
        if (!RemoveEntry(table, id)) return false;
        table->AddToEntryCount(-1);
    }
    std::vector<Extent> runs;
    uint64_t listWord = 0;
    bool pooled = false;
    {
        std::lock_guard<std::recursive_mutex> guard(handle->objectMutex);
        // Discarded without writing: the entry is gone and the blocks are about to be.
        handle->readOnly = true;
        listWord = handle->entry.extent;
        if (auto* pool = dynamic_cast<BlockStreams::PoolBlockStream*>(handle->stream.get())) {
            pooled = true;
            if (BlockStreams::ExtentManager* extents = pool->Extents()) {
                runs = extents->Runs();
                extents->ForgetUnsaved();  // no run list is saved on the way out
            }
            pool->Resize(0);  // drops unwritten blocks
        } else if (handle->stream) {
            handle->stream->Resize(0);
        }
    }
    handle.reset();
    // A pod without a medium lets go of the blocks it held for the object.
    if (storage.ObjectManager()) storage.ObjectManager()->DeleteStream(id);
    if (spaceManager) {
        if (pooled) {
            uint64_t slot = ExtentKind(listWord) != ExtentKinds::Unfragmented ? listWord : 0;
            spaceManager->FreeRuns(runs, slot);
        } else if (listWord != 0) {
            // A handle whose stream could not be loaded: the stored word names its blocks.
            spaceManager->FreeExtents(&listWord);
        }
    }
    return true;
}
