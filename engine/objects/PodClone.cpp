// Cloning, copying and moving objects into the pod, and deleting them.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/objects/ConnectorVorlet.h"
#include "engine/objects/ObjectTagList.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagManager.h"
#include "engine/storage/BlockStream.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletKinds.h"

// What one clone or copy call has met so far: sets that hold each other, or share a
// member, would otherwise be walked (and cloned) again and again. A walk that fails takes
// back what it made, so the call stores all of it or nothing.
struct Pod::CopyWalk {
    std::unordered_map<VorletID, VorletID> cloned;  // source ID -> its clone
    std::unordered_set<VorletID> visited;
    std::vector<VorletID> made;   // objects stored here so far, in order
    std::vector<VorletID> moved;  // members a move deletes from the source once all is stored
    Platform::Status failure;     // why the walk stopped; Ok while it goes on

    bool Failed() const { return !failure.IsOk(); }
    // Keeps the first reason: later ones follow from it.
    void Fail(Platform::Status why) {
        if (!Failed()) failure = why.IsOk() ? Platform::Status::IOError("The copy was not stored") : std::move(why);
    }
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

// A member of the source opened from its pod; null with why Ok when it is simply not
// there, null with the reason when the source pod could not read its entry.
std::unique_ptr<Vorlet::Vorlet> OpenMember(Vorlet::PodServices* from, VorletID id, Platform::Status* why) {
    *why = Platform::Status();
    if (!from) return nullptr;
    auto* fromPod = dynamic_cast<Pod*>(from);
    const uint64_t mark = fromPod ? fromPod->ObjectReadMark(id) : 0;
    std::unique_ptr<Vorlet::Vorlet> member = from->GetVorlet(id);
    if (!member && fromPod) *why = fromPod->ObjectReadFailureSince(id, mark);
    return member;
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

Platform::Status Pod::FillCopy(Vorlet::Vorlet* source, Vorlet::Vorlet* copy, bool copyContents) {
    const ObjectTableEntry se = source->Entry();
    const uint64_t mark = BlockReadMark(*source);
    if (se.blockCount != 0) {
        bool filled;
        if (copyContents) {
            filled = source->CopyContentTo(copy) == se.blockCount;
        } else {
            // Blocks just taken may hold what a deleted object left there.
            std::lock_guard<std::recursive_mutex> guard(copy->objectMutex);
            filled = copy->stream && copy->stream->Fill(0, 0, se.blockCount) == se.blockCount;
        }
        if (!filled) {
            Platform::Status why = BlocksUnreadSince(*source, mark);
            return why.IsOk() ? Platform::Status::IOError("The content of object " + std::to_string(se.id) +
                                                          " was not copied")
                              : why;
        }
    }
    copy->AdoptTags(tagManager->NewTagList(copy->Id()));
    Platform::Status why;
    Vorlet::Vorlet::CopyTagsTo(source, copy, &why);
    if (!why.IsOk()) return why;
    return SaveCopiedTags(copy);
}

Platform::Status Pod::SaveCopiedTags(Vorlet::Vorlet* copy) {
    // Written now rather than when the handle goes, so that values the tag columns did not
    // take fail the copy instead of leaving it without them.
    auto* list = dynamic_cast<ObjectTagList*>(copy->TagList());
    if (!list || list->PendingLists() == 0) return Platform::Status();
    std::vector<std::unique_ptr<ValueList>> lists;
    list->GetTags(lists, nullptr);
    size_t valueless = 0;  // lists that wait for a value stay pending by design
    std::vector<std::pair<TagColumn*, TagColumn::ReadMark>> marks;
    for (const auto& l : lists) {
        if (l->values.empty()) {
            ++valueless;
            continue;
        }
        if (TagColumn* column = GetTag(static_cast<uint32_t>(l->id))) marks.emplace_back(column, column->TakeReadMark());
    }
    list->Save();
    for (const auto& [column, mark] : marks) {
        Platform::Status why = column->ReadFailureSince(mark);
        if (!why.IsOk()) return why;
    }
    if (list->PendingLists() > valueless)
        return Platform::Status::IOError("The tags of object " + std::to_string(copy->Id()) + " were not stored");
    return Platform::Status();
}

uint64_t Pod::BlockReadMark(const Vorlet::Vorlet& object) {
    std::lock_guard<std::recursive_mutex> guard(object.objectMutex);
    return object.stream ? object.stream->ReadBackFailures() : 0;
}

Platform::Status Pod::BlocksUnreadSince(const Vorlet::Vorlet& object, uint64_t mark) {
    Platform::Status reason;
    {
        std::lock_guard<std::recursive_mutex> guard(object.objectMutex);
        if (!object.stream || object.stream->ReadBackFailures() == mark) return Platform::Status();
        reason = object.stream->ReadBackFailure();
    }
    return Platform::Status::IOError("The object " + std::to_string(object.Id()) + " cannot be read: " +
                                     reason.Message());
}

bool Pod::ReadMembers(Vorlet::Vorlet* source, std::vector<VorletID>& members, Platform::Status* why) {
    const uint64_t mark = BlockReadMark(*source);
    source->GetMembers(members);
    *why = BlocksUnreadSince(*source, mark);
    return why->IsOk();
}

void Pod::TakeBack(CopyWalk& walk) {
    for (auto it = walk.made.rbegin(); it != walk.made.rend(); ++it) DeleteVorlet(*it, false);
    walk.made.clear();
}

// ---- clone ----

VorletID Pod::CloneVorlet(Vorlet::Vorlet* source, bool copyContents, bool recursive,
                          const CloneExclusions* exclusions, Platform::Status* why) {
    CopyWalk walk;
    VorletID id = CloneOne(source, copyContents, recursive, exclusions, walk);
    if (walk.Failed()) {
        TakeBack(walk);
        id = 0;
    }
    if (why) *why = walk.failure;
    return id;
}

VorletID Pod::CloneVorletById(VorletID id, bool copyContents, bool recursive, const CloneExclusions* exclusions,
                              Platform::Status* why) {
    if (why) *why = Platform::Status();
    const uint64_t mark = ObjectReadMark(id);
    std::unique_ptr<Vorlet::Vorlet> source = GetVorlet(id, 0, 0);
    if (!source) {
        if (why) *why = ObjectReadFailureSince(id, mark);
        return 0;
    }
    return CloneVorlet(source.get(), copyContents, recursive, exclusions, why);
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
    const uint64_t tableMark = ObjectReadMark(ce.id);
    std::unique_ptr<Vorlet::Vorlet> clone = AddPlainObject(ce, se.blockCount, true);
    if (!clone) {
        Platform::Status why = ObjectReadFailureSince(ce.id, tableMark);
        if (!why.IsOk()) walk.Fail(why);
        return 0;
    }
    const VorletID id = clone->Id();
    Platform::Status filled = FillCopy(source, clone.get(), copyContents);
    if (!filled.IsOk()) {
        RemoveVorlet(std::move(clone));
        walk.Fail(filled);
        return 0;
    }
    clone.reset();  // writes the entry and links the tags
    walk.made.push_back(id);
    if (copyContents && se.type == VorletTypes::Connector) DropCopiedPassword(this, id);
    walk.cloned.emplace(se.id, id);

    if (!recursive || se.type != VorletTypes::Set || se.subtype == SetSubtypes::KeyList || IsExcluded(exclusions, se))
        return id;
    std::vector<VorletID> members;
    Platform::Status why;
    if (!ReadMembers(source, members, &why)) {
        walk.Fail(why);
        return 0;
    }
    if (members.empty()) return id;
    std::vector<VorletID> clones;
    for (VorletID m : members) {
        std::unique_ptr<Vorlet::Vorlet> member = OpenMember(source->Pod(), m, &why);
        if (!why.IsOk()) walk.Fail(why);
        if (walk.Failed()) return 0;
        if (!member) continue;
        VorletID c = CloneOne(member.get(), copyContents, recursive, exclusions, walk);
        if (walk.Failed()) return 0;
        if (c != 0) clones.push_back(c);
    }
    if (!ListClones(id, clones, &why)) {
        walk.Fail(why);
        return 0;
    }
    return id;
}

bool Pod::ListClones(VorletID set, const std::vector<VorletID>& clones, Platform::Status* why) {
    *why = Platform::Status();
    std::unique_ptr<Vorlet::Vorlet> handle = GetVorlet(set, 0, 0);
    auto* s = dynamic_cast<Vorlet::SetVorlet*>(handle.get());
    if (!s) return true;
    // The copied list names the source's members, and a clone not found is left out: a
    // read that failed on either side would leave a set of the wrong members.
    std::unordered_map<VorletClass, std::pair<VorletID, uint64_t>> tableMarks;  // one clone of each class
    for (VorletID c : clones) tableMarks.emplace(ClassOfVorletId(c), std::make_pair(c, ObjectReadMark(c)));
    const uint64_t mark = BlockReadMark(*s);
    s->RemoveAllMembers();
    s->AddMembers(clones);
    *why = BlocksUnreadSince(*s, mark);
    for (const auto& [cls, marked] : tableMarks) {
        if (why->IsOk()) *why = ObjectReadFailureSince(marked.first, marked.second);
    }
    return why->IsOk();
}

// ---- copy and move ----

uint32_t Pod::CopyVorlet(Vorlet::Vorlet* source, bool recursive, Platform::Status* why) {
    return CopyAll(source, recursive, nullptr, why);
}

uint32_t Pod::MoveVorlet(Vorlet::Vorlet* source, bool recursive, Platform::Status* why) {
    Pod* from = source ? dynamic_cast<Pod*>(source->Pod()) : nullptr;
    // Within one pod a move would delete the only copy.
    if (from == this) from = nullptr;
    return CopyAll(source, recursive, from, why);
}

uint32_t Pod::CopyAll(Vorlet::Vorlet* source, bool recursive, Pod* moveFrom, Platform::Status* why) {
    CopyWalk walk;
    bool stored = false;
    uint32_t count = CopyOne(source, recursive, moveFrom, walk, &stored);
    if (walk.Failed()) {
        // Nothing leaves the source: the copies made so far go again.
        TakeBack(walk);
        count = 0;
    } else if (moveFrom) {
        // Only members whose copies are stored here leave the source, and only once every
        // copy is.
        for (VorletID m : walk.moved) moveFrom->DeleteVorlet(m, false);
    }
    if (why) *why = walk.failure;
    return count;
}

uint32_t Pod::CopyOne(Vorlet::Vorlet* source, bool recursive, Pod* moveFrom, CopyWalk& walk, bool* stored) {
    *stored = false;
    if (!source) return 0;
    const ObjectTableEntry se = source->Entry();
    if (se.id == 0 || !walk.visited.insert(se.id).second) return 0;
    uint32_t count = 0;
    const uint64_t tableMark = ObjectReadMark(se.id);
    const bool here = HasVorlet(se.id);
    // An entry this pod could not read may be the object: never a second one beside it.
    Platform::Status unread = ObjectReadFailureSince(se.id, tableMark);
    if (!unread.IsOk()) {
        walk.Fail(unread);
        return 0;
    }
    if (!here) {
        FlushForCopy(source);
        ObjectTableEntry ce = FreshEntryFrom(se);
        // Written first, made immutable after: an immutable object does not open for writing.
        const uint32_t immutable = ce.attributes & VorletAttributes::Immutable;
        ce.attributes &= ~VorletAttributes::Immutable;
        std::unique_ptr<Vorlet::Vorlet> copy = AddPlainObject(ce, se.blockCount, true);
        if (!copy) {
            unread = ObjectReadFailureSince(se.id, tableMark);
            if (!unread.IsOk()) walk.Fail(unread);
        } else {
            Platform::Status filled = FillCopy(source, copy.get(), true);
            if (!filled.IsOk()) {
                RemoveVorlet(std::move(copy));
                walk.Fail(filled);
                return 0;
            }
            if (immutable) {
                copy->Close();
                std::lock_guard<std::recursive_mutex> guard(copy->objectMutex);
                copy->entry.attributes |= immutable;
                copy->headerDirty = 1;
            }
            copy.reset();
            walk.made.push_back(se.id);
            // A move takes the connector along; a copy leaves its saved password behind.
            if (!moveFrom && se.type == VorletTypes::Connector) DropCopiedPassword(this, se.id);
            count = 1;
            *stored = true;
        }
    }
    if (walk.Failed()) return 0;
    if (!recursive || se.type != VorletTypes::Set) return count;
    std::vector<VorletID> members;
    if (!ReadMembers(source, members, &unread)) {
        walk.Fail(unread);
        return 0;
    }
    for (VorletID m : members) {
        std::unique_ptr<Vorlet::Vorlet> member = OpenMember(source->Pod(), m, &unread);
        if (!unread.IsOk()) walk.Fail(unread);
        if (walk.Failed()) return 0;
        if (!member) continue;
        bool memberStored = false;
        count += CopyOne(member.get(), recursive, moveFrom, walk, &memberStored);
        if (walk.Failed()) return 0;
        if (moveFrom && memberStored) walk.moved.push_back(m);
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
