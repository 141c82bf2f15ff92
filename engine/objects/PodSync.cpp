// Replaying another pod's changes into this one. The source pod may be damaged or hostile:
// every entry is checked before it is used, the source is only read, and this pod's own
// protection bits are never taken from it.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>

#include "engine/objects/Pod.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagManager.h"
#include "engine/storage/BlockStream.h"
#include "engine/storage/Extent.h"
#include "engine/storage/PodHeader.h"
#include "engine/values/VorletKinds.h"

namespace {

// Bits that say how this pod guards an object rather than what the object is: they stay
// this pod's own. A new copy starts without them.
constexpr uint32_t kLocalAttributes = VorletAttributes::Immutable | VorletAttributes::WriteProtected |
                                      VorletAttributes::ReadProtected | VorletAttributes::Quarantined;
// Every attribute the name tables know; other bits from a source are dropped.
constexpr uint32_t kKnownAttributes = (VorletAttributes::WriteProtected << 1) - 1;
constexpr uint32_t kSyncedAttributes = kKnownAttributes & ~kLocalAttributes;

}  // namespace

uint64_t Pod::SyncFrom(Pod* source, std::vector<VorletRecord>& newList, std::vector<VorletRecord>& changedList,
                       std::vector<VorletRecord>* deletedList, uint64_t batch, SyncCounts* counts) {
    SyncCounts local;
    SyncCounts& c = counts ? *counts : local;
    c = SyncCounts();
    if (!source || source == this || !header || !source->header) return 0;
    if (header->DomainId() != source->header->DomainId()) return 0;

    // An object created and modified inside the window travels once, as new; one this pod
    // already holds (copied by an earlier sync of a window that is still open on the source)
    // is skipped as new, so its change travels as a change.
    if (!newList.empty() && !changedList.empty()) {
        std::unordered_set<VorletID> fresh;
        for (const VorletRecord& r : newList) fresh.insert(r.id);
        std::vector<VorletRecord> kept;
        kept.reserve(changedList.size());
        for (const VorletRecord& r : changedList) {
            if (fresh.erase(r.id) == 0 || HasVorlet(r.id)) kept.push_back(r);
        }
        changedList.swap(kept);
    }

    // Works a list from the front; true when the batch bound was reached (the worked
    // records are gone from the list), false when the list was worked to its end (emptied).
    uint64_t handled = 0;
    auto work = [&](std::vector<VorletRecord>& list, SyncOutcome (Pod::*step)(Pod*, VorletID, Platform::Status*)) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].id == 0) continue;
            Platform::Status why;
            switch ((this->*step)(source, list[i].id, &why)) {
            case SyncOutcome::Synced: ++c.synced; break;
            case SyncOutcome::Conflict: ++c.conflicts; break;
            case SyncOutcome::Skipped: continue;
            case SyncOutcome::Failed:
                // Stops here: this record and the ones after it stay for a later sync.
                c.failure = why;
                list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
            if (batch != 0 && ++handled >= batch) {
                list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i + 1));
                return true;
            }
        }
        list.clear();
        return false;
    };
    if (!work(newList, &Pod::SyncNewObject) && !work(changedList, &Pod::SyncChangedObject) && deletedList)
        work(*deletedList, &Pod::SyncDeletedObject);
    return c.synced + c.conflicts;
}

void Pod::MakeReadOnly(Vorlet::Vorlet& handle) {
    // The source is only read: nothing of this handle is ever written back to it.
    std::lock_guard<std::recursive_mutex> guard(handle.objectMutex);
    handle.readOnly = true;
}

bool Pod::ReadSyncSourceEntry(VorletID id, ObjectTableEntry* out) {
    // System objects describe one pod's own space and tables: they never travel.
    if (id == 0 || ClassOfVorletId(id) == VorletClasses::System) return false;
    Vorlet::TableVorlet* table = TableOf(ClassOfVorletId(id));
    if (!table || !table->Table()) return false;
    ObjectTableEntry e;
    if (!table->Table()->FindEntry(id, &e) || e.id != id) return false;
    std::string why;
    if (!e.Check(why, false)) return false;
    const uint64_t capacity = CapacityBlocks();
    if (capacity != 0 && e.blockCount > capacity) return false;
    // A run may hold more blocks than the object uses (a shrunk object keeps its run), never
    // fewer, and never blocks beyond the pod.
    if (e.extent != 0 && ExtentKind(e.extent) == ExtentKinds::Unfragmented &&
        (ExtentCount(e.extent) < e.blockCount || !IsStoredRun(e.extent, capacity)))
        return false;
    // Slack describes the last block: without blocks there is none to carry.
    if (e.blockCount == 0) e.slack &= static_cast<uint16_t>(~kEntrySlackBytesMask);
    *out = e;
    return true;
}

bool Pod::ReadSyncSource(Pod* source, VorletID id, ObjectTableEntry* out, Platform::Status* why) {
    const uint64_t mark = source->ObjectReadMark(id);
    if (source->ReadSyncSourceEntry(id, out)) return true;
    *why = source->ObjectReadFailureSince(id, mark);
    return false;
}

std::unique_ptr<Vorlet::Vorlet> Pod::OpenSyncSource(Pod* source, const ObjectTableEntry& e, Platform::Status* why) {
    std::unique_ptr<Vorlet::Vorlet> from = source->OpenVorlet(e);
    if (from && BlockReadMark(*from) != 0) {
        // Its header block did not read: not a damaged object, one that may read later.
        *why = BlocksUnreadSince(*from, 0);
        return nullptr;
    }
    if (!from || from->IsDamaged()) return nullptr;
    MakeReadOnly(*from);
    return from;
}

Pod::SyncOutcome Pod::SyncNewObject(Pod* source, VorletID id, Platform::Status* why) {
    ObjectTableEntry e;
    if (!ReadSyncSource(source, id, &e, why)) return why->IsOk() ? SyncOutcome::Skipped : SyncOutcome::Failed;
    const uint64_t tableMark = ObjectReadMark(id);
    const bool here = HasVorlet(id);
    // An entry this pod could not read may be the object: never a second one beside it.
    *why = ObjectReadFailureSince(id, tableMark);
    if (!why->IsOk()) return SyncOutcome::Failed;
    if (here) return SyncOutcome::Skipped;
    if (CapacityBlocks() != 0 && e.blockCount > CapacityBlocks()) return SyncOutcome::Skipped;
    std::unique_ptr<Vorlet::Vorlet> from = OpenSyncSource(source, e, why);
    if (!from) return why->IsOk() ? SyncOutcome::Skipped : SyncOutcome::Failed;

    // A plain handle with an empty memory stream: the content arrives through the store.
    Vorlet::VorletSpec spec;
    spec.vorletClass = e.Class();
    spec.type = e.type;
    spec.subtype = e.subtype;
    auto copy = std::make_unique<Vorlet::FileVorlet>(spec);
    {
        std::lock_guard<std::recursive_mutex> guard(copy->objectMutex);
        ObjectTableEntry& t = copy->entry;
        t = e;
        t.attributes = e.attributes & kSyncedAttributes;
        t.extent = 0;
        t.blockCount = 0;
        t.slack = 0;
        t.tagCount = 0;
        t.flags = 0;
        t.lockOwner = 0;
        // Not changed here since it came: later changes of the source may replace it.
        t.SetModifiedStamp(0);
        t.SetAccessedStamp(0);
        copy->tagCountBase = 0;
    }
    copy->AdoptTags(tagManager->NewTagList(0));
    if (!AddVorlet(copy.get(), true, true, true)) return SyncOutcome::Skipped;

    const uint64_t unread = BlockReadMark(*from);
    if (e.blockCount != 0 && from->CopyContentTo(copy.get()) != e.blockCount) {
        // A partial copy would pass for the object: take it out again.
        RemoveVorlet(std::move(copy));
        *why = BlocksUnreadSince(*from, unread);
        return why->IsOk() ? SyncOutcome::Skipped : SyncOutcome::Failed;
    }
    if (e.tagCount != 0) {
        // Without its tags (its name among them) the copy would pass for the object too.
        Vorlet::Vorlet::CopyTagsTo(from.get(), copy.get(), why);
        if (why->IsOk()) *why = SaveCopiedTags(copy.get());
        if (!why->IsOk()) {
            RemoveVorlet(std::move(copy));
            return SyncOutcome::Failed;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> guard(copy->objectMutex);
        copy->entry.slack = static_cast<uint16_t>(e.slack & kEntrySlackBytesMask);
        if (e.flags & kEntryHasNameFlag) copy->entry.flags |= kEntryHasNameFlag;
        copy->headerDirty = 1;
    }
    copy->Flush(false);
    return SyncOutcome::Synced;
}

Pod::SyncOutcome Pod::SyncChangedObject(Pod* source, VorletID id, Platform::Status* why) {
    ObjectTableEntry e;
    if (!ReadSyncSource(source, id, &e, why)) return why->IsOk() ? SyncOutcome::Skipped : SyncOutcome::Failed;
    // An object of another type or subtype here is not this one's earlier version.
    std::unique_ptr<Vorlet::Vorlet> target = GetVorlet(id, e.type, e.subtype);
    if (!target || target->IsDamaged() || target->IsReadOnly()) return SyncOutcome::Skipped;
    const ObjectTableEntry was = target->Entry();
    if (was.ModifiedStamp() != 0 || (was.attributes & kLocalAttributes) != 0) return SyncOutcome::Conflict;
    if (CapacityBlocks() != 0 && e.blockCount > CapacityBlocks()) return SyncOutcome::Skipped;
    std::unique_ptr<Vorlet::Vorlet> from = OpenSyncSource(source, e, why);
    if (!from) return why->IsOk() ? SyncOutcome::Skipped : SyncOutcome::Failed;
    const bool withTags = e.tagCount != 0 || was.tagCount != 0;
    // The source's tags are read before the target changes: unread, they fail the sync
    // with the target as it was.
    if (withTags && from->TagList()) {
        std::vector<std::unique_ptr<ValueList>> lists;
        from->TagList()->CopyLists(lists, nullptr);
        *why = from->TagList()->ReadFailure();
        if (!why->IsOk()) return SyncOutcome::Failed;
    }

    const uint64_t unread = BlockReadMark(*from);
    bool whole = true;
    if (e.blockCount != 0 || was.blockCount != 0) {
        // Sized first: a copy only ever grows its target, and a shorter source must not
        // leave the old tail behind.
        whole = target->SetSizeInBlocks(e.blockCount) == e.blockCount;
        if (whole && e.blockCount != 0) whole = from->CopyContentTo(target.get()) == e.blockCount;
        std::lock_guard<std::recursive_mutex> guard(target->objectMutex);
        const uint16_t slack = whole ? static_cast<uint16_t>(e.slack & kEntrySlackBytesMask) : 0;
        target->entry.slack = static_cast<uint16_t>((target->entry.slack & ~kEntrySlackBytesMask) | slack);
        target->headerDirty = 1;
    }
    if (!whole) {
        *why = BlocksUnreadSince(*from, unread);
        // Written back with a stamp: no longer a clean copy.
        return why->IsOk() ? SyncOutcome::Skipped : SyncOutcome::Failed;
    }
    if (withTags) {
        Vorlet::Vorlet::CopyTagsTo(from.get(), target.get(), why);
        if (why->IsOk()) *why = SaveCopiedTags(target.get());
        if (!why->IsOk()) return SyncOutcome::Failed;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(target->objectMutex);
        ObjectTableEntry& t = target->entry;
        const uint32_t attributes = (e.attributes & kSyncedAttributes) | (t.attributes & ~kSyncedAttributes);
        if (t.attributes != attributes || t.info != e.info) {
            t.attributes = attributes;
            t.info = e.info;
            target->headerDirty = 1;
        }
    }
    // Written without a stamp, so it still reads as not changed here.
    target->Flush(false);
    return target->WriteBackMissed() ? SyncOutcome::Skipped : SyncOutcome::Synced;
}

Pod::SyncOutcome Pod::SyncDeletedObject(Pod* source, VorletID id, Platform::Status* why) {
    // Only a deletion the source really holds is carried over.
    ObjectTableEntry e;
    if (!ReadSyncSource(source, id, &e, why)) return why->IsOk() ? SyncOutcome::Skipped : SyncOutcome::Failed;
    if (!(e.attributes & VorletAttributes::Deleted)) return SyncOutcome::Skipped;
    std::unique_ptr<Vorlet::Vorlet> target = GetVorlet(id, 0, 0);
    if (!target || target->IsReadOnly()) return SyncOutcome::Skipped;
    {
        std::lock_guard<std::recursive_mutex> guard(target->objectMutex);
        if (!(target->entry.attributes & VorletAttributes::Deleted)) {
            target->entry.attributes |= VorletAttributes::Deleted;
            target->headerDirty = 1;
        }
    }
    target->Flush(false);
    return target->WriteBackMissed() ? SyncOutcome::Skipped : SyncOutcome::Synced;
}
