// Cloning, copying and moving objects into the pod, and deleting them.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/objects/ConnectorVorlet.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagManager.h"
#include "engine/storage/BlockStream.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"

// What one clone or copy call has met so far: sets that hold each other, or share a
// member, would otherwise be walked (and cloned) again and again.
struct Pod::CopyWalk {
    std::unordered_map<VorletID, VorletID> cloned;  // source ID -> its clone
    std::unordered_set<VorletID> visited;
};

namespace {

// Dirty blocks reach the store before the store is read for a copy.
void FlushForCopy(Vorlet::Vorlet* source) {
    if (auto* managed = dynamic_cast<Vorlet::ManagedVorlet*>(source)) managed->FlushBlocks(false, false);
    else source->Flush(false);
}

// Copies are made as plain objects, which skip the connector's own copy hook: the saved
// password is cleared through the stored object's class instead.
void DropCopiedPassword(Pod* pod, VorletID id) {
    std::unique_ptr<Vorlet::Vorlet> handle = pod->GetVorlet(id, VorletTypes::Connector, 0);
    if (auto* connector = dynamic_cast<Vorlet::ConnectorVorlet*>(handle.get())) connector->DropSavedPassword();
}

bool IsExcluded(const Pod::CloneExclusions* exclusions, const ObjectTableEntry& e) {
    return exclusions && std::find(exclusions->begin(), exclusions->end(), std::make_pair(e.type, e.subtype)) !=
                             exclusions->end();
}

// The fields of a new entry made from the source's that the new object does not inherit.
ObjectTableEntry FreshEntryFrom(const ObjectTableEntry& source) {
    ObjectTableEntry e = source;
    e.extent = 0;
    e.blockCount = 0;
    e.tagCount = 0;
    e.modifiedHigh = 0;
    e.accessedHigh = 0;
    return e;
}

}  // namespace

// ---- adding ----

std::unique_ptr<Vorlet::Vorlet> Pod::AddPlainObject(const ObjectTableEntry& entry, uint32_t blocks,
                                                    bool rejectExisting) {
    ObjectTableEntry e = entry;
    e.extent = 0;
    e.blockCount = 0;
    // A plain handle copies raw blocks whatever the kind; its stream comes from this pod's
    // manager, so content is written in place rather than staged in memory.
    std::unique_ptr<Vorlet::Vorlet> handle = std::make_unique<Vorlet::FileVorlet>(e, this);
    {
        std::lock_guard<std::recursive_mutex> guard(handle->objectMutex);
        if (handle->stream && handle->stream->IsPersistent()) handle->stream->SetCached(false);
        handle->pod = nullptr;  // not stored yet: AddVorlet refuses handles of its own pod
    }
    if (!AddVorlet(handle.get(), rejectExisting, true, false)) {
        std::lock_guard<std::recursive_mutex> guard(handle->objectMutex);
        handle->readOnly = true;  // never written back: the entry is not ours
        return nullptr;
    }
    // Blocks are taken only once the entry is filed, so a refused entry costs none.
    if (blocks != 0 && handle->SetSizeInBlocks(blocks) != blocks) {
        RemoveVorlet(std::move(handle));
        return nullptr;
    }
    return handle;
}

// ---- clone ----

VorletID Pod::CloneVorlet(Vorlet::Vorlet* source, bool copyContents, bool recursive,
                          const CloneExclusions* exclusions) {
    CopyWalk walk;
    return CloneOne(source, copyContents, recursive, exclusions, walk);
}

VorletID Pod::CloneVorletById(VorletID id, bool copyContents, bool recursive, const CloneExclusions* exclusions) {
    std::unique_ptr<Vorlet::Vorlet> source = GetVorlet(id, 0, 0);
    return source ? CloneVorlet(source.get(), copyContents, recursive, exclusions) : 0;
}

VorletID Pod::CloneOne(Vorlet::Vorlet* source, bool copyContents, bool recursive, const CloneExclusions* exclusions,
                       CopyWalk& walk) {
    if (!source) return 0;
    const ObjectTableEntry se = source->Entry();
    if (se.id == 0) return 0;
    auto known = walk.cloned.find(se.id);
    if (known != walk.cloned.end()) return known->second;
    VorletClass cls = ClassOfVorletId(se.id);
    // System objects belong to the pod's own machinery (tables, tags); they have no clones.
    if (cls == VorletClasses::System) return 0;
    if (cls == VorletClasses::Public) cls = VorletClasses::Private;
    FlushForCopy(source);

    ObjectTableEntry ce = FreshEntryFrom(se);
    ce.id = NewVorletId(cls);
    ce.attributes &= ~VorletAttributes::Immutable;
    if (!copyContents) {
        // The content counters in the info word describe blocks that are not copied.
        if (se.type == VorletTypes::Tag) ce.info &= ~uint64_t{0xFFFFFFFF};
        else if (se.type == VorletTypes::Set) ce.info = 0;
        else if (se.type == VorletTypes::Schema) ce.info &= ~uint64_t{0xFFFF};
    }
    std::unique_ptr<Vorlet::Vorlet> clone = AddPlainObject(ce, se.blockCount, true);
    if (!clone) return 0;
    const VorletID id = clone->Id();
    if (se.blockCount != 0) {
        bool filled;
        if (copyContents) {
            filled = source->CopyContentTo(clone.get()) == se.blockCount;
        } else {
            // Blocks just taken may hold what a deleted object left there.
            std::lock_guard<std::recursive_mutex> guard(clone->objectMutex);
            filled = clone->stream && clone->stream->Fill(0, 0, se.blockCount) == se.blockCount;
        }
        if (!filled) {
            RemoveVorlet(std::move(clone));
            return 0;
        }
    }
    clone->AdoptTags(tagManager->NewTagList(id));
    Vorlet::Vorlet::CopyTagsTo(source, clone.get());
    clone.reset();  // writes the entry and links the tags
    if (copyContents && se.type == VorletTypes::Connector) DropCopiedPassword(this, id);
    walk.cloned.emplace(se.id, id);

    if (!recursive || se.type != VorletTypes::Set || se.subtype == SetSubtypes::KeyList || IsExcluded(exclusions, se))
        return id;
    std::vector<VorletID> members;
    if (source->GetMembers(members) == 0) return id;
    Vorlet::PodServices* from = source->Pod();
    std::vector<VorletID> clones;
    for (VorletID m : members) {
        std::unique_ptr<Vorlet::Vorlet> member = from ? from->GetVorlet(m) : nullptr;
        if (!member) continue;
        VorletID c = CloneOne(member.get(), copyContents, recursive, exclusions, walk);
        if (c != 0) clones.push_back(c);
    }
    std::unique_ptr<Vorlet::Vorlet> set = GetVorlet(id, 0, 0);
    if (auto* s = dynamic_cast<Vorlet::SetVorlet*>(set.get())) {
        s->RemoveAllMembers();
        s->AddMembers(clones);
    }
    return id;
}

// ---- copy and move ----

uint32_t Pod::CopyVorlet(Vorlet::Vorlet* source, bool recursive) {
    CopyWalk walk;
    bool stored = false;
    return CopyOne(source, recursive, nullptr, walk, &stored);
}

uint32_t Pod::MoveVorlet(Vorlet::Vorlet* source, bool recursive) {
    Pod* from = source ? dynamic_cast<Pod*>(source->Pod()) : nullptr;
    // Within one pod a move would delete the only copy.
    if (from == this) from = nullptr;
    CopyWalk walk;
    bool stored = false;
    return CopyOne(source, recursive, from, walk, &stored);
}

uint32_t Pod::CopyOne(Vorlet::Vorlet* source, bool recursive, Pod* moveFrom, CopyWalk& walk, bool* stored) {
    *stored = false;
    if (!source) return 0;
    const ObjectTableEntry se = source->Entry();
    if (se.id == 0 || !walk.visited.insert(se.id).second) return 0;
    uint32_t count = 0;
    if (!HasVorlet(se.id)) {
        FlushForCopy(source);
        ObjectTableEntry ce = FreshEntryFrom(se);
        // Written first, made immutable after: an immutable object does not open for writing.
        const uint32_t immutable = ce.attributes & VorletAttributes::Immutable;
        ce.attributes &= ~VorletAttributes::Immutable;
        std::unique_ptr<Vorlet::Vorlet> copy = AddPlainObject(ce, se.blockCount, true);
        if (copy && se.blockCount != 0 && source->CopyContentTo(copy.get()) != se.blockCount) {
            RemoveVorlet(std::move(copy));
        }
        if (copy) {
            copy->AdoptTags(tagManager->NewTagList(se.id));
            Vorlet::Vorlet::CopyTagsTo(source, copy.get());
            if (immutable) {
                copy->Close();
                std::lock_guard<std::recursive_mutex> guard(copy->objectMutex);
                copy->entry.attributes |= immutable;
                copy->headerDirty = 1;
            }
            copy.reset();
            // A move takes the connector along; a copy leaves its saved password behind.
            if (!moveFrom && se.type == VorletTypes::Connector) DropCopiedPassword(this, se.id);
            count = 1;
            *stored = true;
        }
    }
    if (!recursive || se.type != VorletTypes::Set) return count;
    std::vector<VorletID> members;
    source->GetMembers(members);
    Vorlet::PodServices* from = source->Pod();
    for (VorletID m : members) {
        std::unique_ptr<Vorlet::Vorlet> member = from ? from->GetVorlet(m) : nullptr;
        if (!member) continue;
        bool memberStored = false;
        count += CopyOne(member.get(), recursive, moveFrom, walk, &memberStored);
        member.reset();
        // Only a member whose copy is stored here leaves the source.
        if (moveFrom && memberStored) moveFrom->DeleteVorlet(m, false);
    }
    return count;
}

// ---- delete ----

std::unique_ptr<Vorlet::Vorlet> Pod::OpenForRemoval(VorletID id) {
    Vorlet::TableVorlet* table = TableOf(ClassOfVorletId(id));
    if (id == 0 || !table || !table->Table()) return nullptr;
    ObjectTableEntry entry;
    Vorlet::TableBlock* block = table->Table()->FindEntry(id, &entry);
    if (!block) return nullptr;
    std::unique_ptr<Vorlet::Vorlet> handle = OpenVorletOfKind(entry);
    if (handle) handle->SetTableBlock(block);
    return handle;
}

// Why the object's tags do not read (Ok when they do): its tag links go once its entry is
// gone, and links that could not be read would stay behind, naming no object.
Platform::Status Pod::TagsUnreadFor(VorletID id) {
    std::vector<std::unique_ptr<ValueList>> lists;
    Platform::Status why;
    tagManager->CollectValueLists(id, lists, -1, &why);
    return why;
}

bool Pod::DeleteVorlet(VorletID id, bool recursive, Platform::Status* failure) {
    if (failure) *failure = Platform::Status();
    const uint64_t mark = ObjectReadMark(id);
    std::unique_ptr<Vorlet::Vorlet> handle = OpenForRemoval(id);
    if (!handle) {
        if (failure) *failure = ObjectReadFailureSince(id, mark);
        return false;
    }
    if (Platform::Status why = TagsUnreadFor(id); !why.IsOk()) {
        if (failure) *failure = why;
        return false;
    }
    if (recursive) {
        std::vector<VorletID> members;
        handle->GetAllMembers(members);
        // A set that holds itself, directly or through others, goes last, as itself.
        members.erase(std::remove(members.begin(), members.end(), id), members.end());
        if (!members.empty()) DeleteVorlets(members, false);
    }
    return RemoveVorlet(std::move(handle));
}

uint32_t Pod::RemoveObjects(const std::vector<VorletID>& ids, std::vector<VorletID>* members,
                            std::vector<VorletID>& removed) {
    const size_t before = removed.size();
    for (VorletID id : ids) {
        std::unique_ptr<Vorlet::Vorlet> handle = OpenForRemoval(id);
        if (!handle || !TagsUnreadFor(id).IsOk()) continue;
        if (members) handle->GetAllMembers(*members);
        if (RemoveStored(std::move(handle))) removed.push_back(id);
    }
    // Tag links of all removed objects at once, column by column, in parallel chunks.
    if (removed.size() > before) tagManager->DeleteKeys({removed.begin() + before, removed.end()});
    return static_cast<uint32_t>(removed.size() - before);
}

uint32_t Pod::DeleteVorlets(const std::vector<VorletID>& ids, bool recursive) {
    std::vector<VorletID> members;
    std::vector<VorletID> removed;
    uint32_t count = RemoveObjects(ids, recursive ? &members : nullptr, removed);
    if (members.empty()) return count;
    std::unordered_set<VorletID> given(ids.begin(), ids.end());
    members.erase(std::remove_if(members.begin(), members.end(), [&](VorletID m) { return given.count(m) != 0; }),
                  members.end());
    return count + RemoveObjects(members, nullptr, removed);
}
