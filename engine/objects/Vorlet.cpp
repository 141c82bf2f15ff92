#include "engine/objects/Vorlet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <unordered_set>

#include "engine/storage/BitmapBlockManager.h"
#include "engine/storage/BlockRunWriter.h"
#include "engine/storage/BlockStream.h"
#include "engine/storage/Extent.h"
#include "engine/storage/ExtentManager.h"
#include "engine/storage/PodStorage.h"
#include "engine/storage/StreamDescriptor.h"
#include "engine/storage/StreamManager.h"
#include "engine/storage/StructuredBlock.h"
#include "engine/storage/VorletBlockManager.h"
#include "engine/values/NameTables.h"
#include "engine/values/StoredBytes.h"
#include "engine/values/VorletId.h"
#include "engine/values/VorletKinds.h"
#include "engine/values/WorkQueue.h"

namespace Vorlet {

namespace {

constexpr uint32_t kCopyRunBlocks = 512;
// 1 MiB written by one object's flush: smaller write-outs leave the pod's sync little to wait for.
constexpr uint32_t kStartWriteBackBlocks = 256;

}  // namespace

std::atomic<int> Vorlet::lockWaitMs{1000};

// ---- VorletHeaderBlock ----

uint64_t VorletHeaderBlock::Magic() const { return data ? LoadU64(data, HeaderOffsets::Magic) : 0; }
uint8_t VorletHeaderBlock::U8(size_t offset) const { return data ? LoadU8(data, offset) : 0; }
uint16_t VorletHeaderBlock::U16(size_t offset) const { return data ? LoadU16(data, offset) : 0; }
uint64_t VorletHeaderBlock::U64(size_t offset) const { return data ? LoadU64(data, offset) : 0; }

void VorletHeaderBlock::SetU8(size_t offset, uint8_t v) {
    if (!data || LoadU8(data, offset) == v) return;
    StoreU8(data, offset, v);
    dirty = 1;
}
void VorletHeaderBlock::SetU16(size_t offset, uint16_t v) {
    if (!data || LoadU16(data, offset) == v) return;
    StoreU16(data, offset, v);
    dirty = 1;
}
void VorletHeaderBlock::SetU64(size_t offset, uint64_t v) {
    if (!data || LoadU64(data, offset) == v) return;
    StoreU64(data, offset, v);
    dirty = 1;
}

// ---- Vorlet ----

Vorlet::Vorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block)
    : vorletClass(ClassOfVorletId(e.id)), entry(e), pod(p), tableBlock(block) {
    lockOwnerAtLoad = entry.lockOwner;
    tagCountBase = entry.tagCount;
    if (!pod) return;
    if (!EntryInRange()) {
        MarkDamaged(entry.blockCount > pod->CapacityBlocks()
                        ? "its entry claims " + std::to_string(entry.blockCount) + " blocks, more than the pod's " +
                              std::to_string(pod->CapacityBlocks())
                        : pod->DescribeRuns(entry.extent, entry.blockCount));
        return;
    }
    BlockStreams::StreamManager* manager = pod->ObjectStreamManager();
    if (!manager) return;
    StreamDescriptor d;
    d.id = entry.id;
    d.blockCount = entry.blockCount;
    d.extentWord = &entry.extent;
    d.dirtyFlag = &headerDirty;
    d.cached = true;
    stream = manager->CreateStream(&d);
    // The runs the entry names could not be loaded (missing list slot, runs beyond the pod),
    // or they do not cover the blocks the entry claims.
    auto* pool = dynamic_cast<BlockStreams::PoolBlockStream*>(stream.get());
    if (pool && (!pool->Extents() || pool->Extents()->totalBlocks < entry.blockCount)) stream.reset();
    if (!stream) MarkDamaged(pod->DescribeRuns(entry.extent, entry.blockCount));
}

void Vorlet::MarkDamaged(std::string why) {
    damaged = true;
    readOnly = true;
    damage = why.empty() ? "its blocks cannot be loaded" : std::move(why);
}

bool Vorlet::ReportDamage(IntegrityReport* report) const {
    if (!damaged) return true;
    if (report) report->AddMessage("Vorlet " + VorletIdToText(entry.id) + " is damaged: " + damage + ".");
    return false;
}

Vorlet::Vorlet(const VorletSpec& spec) : vorletClass(spec.vorletClass) {
    entry.type = spec.type;
    entry.subtype = spec.subtype;
    entry.attributes = spec.attributes;
    entry.blockCount = spec.initialBlocks;
    reserveBlocks = spec.reserveBlocks;
    isNew = 1;
    name = spec.name;
    CreateStream(spec.initialBlocks);
}

Vorlet::~Vorlet() {
    // First, and with no lock of ours held: the pod may be flushing this handle and waits
    // for that flush to end, which takes objectMutex.
    if (pod) pod->ForgetHandle(this);
    if (ownTags) ownTags->Save();
    Close();
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    stream.reset();
}

bool Vorlet::SetPod(PodServices* newPod, bool addToPod) {
    if (newPod == pod) return true;
    if (vorletClass == VorletClasses::System && Id() != 0 && pod) return false;
    Close();
    // A refused move leaves the handle in its old pod, still tied to its entry there.
    if (newPod && addToPod) {
        if (!newPod->AddVorlet(this, true, false, true)) return false;  // files it anew
    } else {
        std::lock_guard<std::recursive_mutex> guard(objectMutex);
        tableBlock = nullptr;
        if (!newPod && stream && stream->Manager()) {
            stream->Manager()->UnregisterStream(stream.get());
            stream->SetManager(nullptr);
        }
    }
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    pod = newPod;
    return true;
}

bool Vorlet::CreateStream(uint32_t blockCount) {
    static std::atomic<uint64_t> nextMemoryStreamId{0};
    PodStorage& storage = SharedMemoryStorage();
    if (!storage.MemoryManager()) return false;
    StreamDescriptor d;
    d.id = ++nextMemoryStreamId;
    d.blockCount = blockCount;
    d.cached = true;
    stream = storage.MemoryManager()->CreateStream(&d);
    if (!stream) return false;
    stream->SetReserve(reserveBlocks);
    return true;
}

bool Vorlet::EntryInRange() const {
    uint64_t capacity = pod ? pod->CapacityBlocks() : 0;
    if (capacity == 0) return true;
    if (entry.blockCount > capacity) return false;
    if (entry.extent != 0 && ExtentKind(entry.extent) == ExtentKinds::Unfragmented &&
        !IsStoredRun(entry.extent, capacity))
        return false;
    return true;
}

bool Vorlet::ReadStoredEntry(ObjectTableEntry* out) {
    return tableBlock && tableBlock->ReadEntry(entry.id, entrySlotHint, out);
}

void Vorlet::SetTableBlock(TableBlock* block, uint8_t slotHint) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    tableBlock = block;
    entrySlotHint = slotHint;
}

ObjectTableEntry Vorlet::Entry() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return entry;
}

void Vorlet::SetInfoWord(uint64_t info) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    if (entry.info == info) return;
    entry.info = info;
    headerDirty = 1;
}

VorletID Vorlet::Id() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return entry.id;
}

uint32_t Vorlet::Flush(bool stamp) { return FlushEntry(stamp, true); }

uint32_t Vorlet::FlushEntry(bool stamp, bool withStream) {
    // The tag list writes into the tag columns, other objects: not under this one's lock.
    uint32_t saved = pod && !readOnly && tags ? tags->Save() : 0;
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    if (!pod || readOnly) return saved;
    uint32_t count = saved + (stream && withStream ? stream->Flush() : 0);
    if (!headerDirty) return count;
    if (!tableBlock) {
        writeBackMissed = true;
        return count;
    }
    if (stamp) {
        uint64_t s = pod->NextEventStamp();
        entry.modifiedLow = static_cast<uint32_t>(s);
        if (s > 0xFFFFFFFFULL) entry.modifiedHigh = static_cast<uint16_t>(s >> 32);
    }
    // Other handles of this object may have changed the tag count since we last agreed
    // with the stored entry: only our own change goes on top of theirs.
    if (!tableBlock->WriteBack(&entry, &entrySlotHint, int{entry.tagCount} - int{tagCountBase})) {
        // Kept dirty: a later flush may find the entry once it is filed again.
        writeBackMissed = true;
        return count;
    }
    tagCountBase = entry.tagCount;
    headerDirty = 0;
    writeBackMissed = false;
    return count + 1;
}

bool Vorlet::GetStatistics(StreamStats* stats) {
    if (!stats) return false;
    stats->sizeInBlocks = GetSizeInBlocks();
    return true;
}

bool Vorlet::CheckIntegrity(IntegrityReport* report) { return ReportDamage(report); }

bool Vorlet::IsEqual(const Vorlet& other) const {
    if (this == &other) return true;
    ObjectTableEntry a = Entry(), b = other.Entry();
    if (vorletClass != other.vorletClass || managed != other.managed || a.type != b.type ||
        a.subtype != b.subtype || a.attributes != b.attributes || a.info != b.info || a.tagCount != b.tagCount ||
        a.blockCount != b.blockCount || a.slack != b.slack)
        return false;
    if ((a.type == VorletTypes::Link || a.type == VorletTypes::Reference) && a.extent != b.extent) return false;
    return name == other.name;
}

bool Vorlet::Open(int mode, uint32_t owner) {
    if (vorletClass == VorletClasses::System) return false;
    if (openForRead || openForWrite) Close();
    if (!stream || damaged) return false;
    uint32_t lockOwner;
    {
        std::lock_guard<std::recursive_mutex> guard(objectMutex);
        ObjectTableEntry stored;
        lockOwner = ReadStoredEntry(&stored) ? stored.lockOwner : entry.lockOwner;
    }
    bool pass = lockOwner == 0 || lockOwner == owner;
    bool wait = false;
    if (mode == kReadWrite || mode == kRead) {
        if (pass) openForRead = 1;
        else wait = true;
    }
    if ((mode == kReadWrite || mode == kWrite) && !(entry.attributes & VorletAttributes::Immutable) && !readOnly) {
        if (pass) openForWrite = 1;
        else wait = true;
    }
    if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(lockWaitMs.load()));
    if (!openForRead && !openForWrite) return false;
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    stream->Resize(entry.blockCount);
    return true;
}

bool Vorlet::Close() {
    Flush(!isNew);
    openForRead = 0;
    openForWrite = 0;
    return true;
}

uint32_t Vorlet::ReadBlocks(uint32_t first, uint32_t count, void* buffer) {
    if (!openForRead || count == 0 || !stream || !buffer) return 0;
    uint32_t size = stream->BlockCount();
    if (first >= size) return 0;
    count = std::min(count, size - first);
    return stream->ReadStoredBlocks(first, count, buffer);
}

uint32_t Vorlet::ReadCachedBlocks(uint32_t first, uint32_t count, void* buffer) {
    if (!openForRead || !stream || !buffer) return 0;
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    // Stops at the first block the cache does not hold, so the blocks read are in order.
    while (done < count && stream->ReadBlock(first + done, out + size_t{done} * kBlockSize)) ++done;
    return done;
}

bool Vorlet::WriteBlock(uint32_t index, const void* block) {
    return block && WriteBlocks(index, 1, block) == 1;
}

uint32_t Vorlet::WriteBlocks(uint32_t first, uint32_t count, const void* buffer) {
    if (!openForWrite || count == 0 || !stream || !buffer) return 0;
    uint64_t end = uint64_t{first} + count;
    if (end > 0xFFFFFFFFULL) return 0;
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    if (end > entry.blockCount) {
        if (SetSizeInBlocks(static_cast<uint32_t>(end)) < end) return 0;
        if (entry.slack & kEntrySlackBytesMask) {
            entry.slack &= ~kEntrySlackBytesMask;
            headerDirty = 1;
        }
    }
    const uint32_t written = count == 1 ? (stream->WriteStoredBlock(first, buffer) ? 1 : 0)
                                        : stream->WriteStoredBlocks(first, count, buffer);
    // New content is a change even when the size stays: the entry is written back and, at
    // a stamping flush or close, takes a modified stamp as a size change does. A sync's copy
    // into its target flushes without a stamp, so the target still reads as unchanged here.
    if (written != 0) headerDirty = 1;
    return written;
}

void Vorlet::HashBlocks(const void* buffer, uint32_t count) {
    if (buffer && count) digest.HashBlocks(buffer, count);
}

uint32_t Vorlet::CopyContentTo(Vorlet* target) {
    if (!target || target == this || GetSizeInBlocks() == 0) return 0;
    uint32_t owner = Entry().lockOwner;
    if (!Open(kRead, owner) || !target->Open(kWrite, owner)) return 0;
    uint32_t total = GetSizeInBlocks();
    // An object not yet in a pod has no store behind its stream: its cache is its content.
    const bool fromCache = stream && !stream->IsPersistent();
    uint32_t copied = 0;
    if (!fromCache && stream) {
        std::lock_guard<std::recursive_mutex> guard(target->objectMutex);
        if (target->stream && target->entry.blockCount >= total)
            copied = stream->CopyStoredBlocksTo(target->stream.get(), 0, total);
    }
    // Only what the medium could not copy passes through memory.
    std::vector<uint8_t> buffer(
        copied < total ? size_t{std::min(kCopyRunBlocks, total - copied)} * kBlockSize : 0);
    while (copied < total) {
        uint32_t run = std::min(kCopyRunBlocks, total - copied);
        uint32_t got = fromCache ? ReadCachedBlocks(copied, run, buffer.data())
                                 : ReadBlocks(copied, run, buffer.data());
        if (got == 0) {
            // Counted with the medium's reason, so a caller can tell a block that did not
            // read from a target that did not take it.
            if (!fromCache && stream) stream->FailRunReadBack(copied);
            break;
        }
        uint32_t put = target->WriteBlocks(copied, got, buffer.data());
        copied += put;
        if (put < got) break;
    }
    if (auto* managedTarget = dynamic_cast<ManagedVorlet*>(target)) managedTarget->AttachHeaderBlock();
    target->ContentCopied();
    return copied;
}

BlockStreams::FileCopy Vorlet::CopyContentToFile(uint64_t bytes, Platform::File* target) {
    if (!openForRead || !stream || !target || !stream->IsPersistent()) return BlockStreams::FileCopy::Declined;
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    if (bytes > uint64_t{entry.blockCount} * kBlockSize) return BlockStreams::FileCopy::Declined;
    return stream->CopyStoredBytesToFile(0, bytes, target, 0);
}

uint32_t Vorlet::GetSizeInBlocks() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return entry.blockCount;
}

uint32_t Vorlet::GetSizeInBlocks(bool recursive) {
    uint64_t total = GetSizeInBlocks();
    if (recursive) {
        std::vector<VorletID> members;
        WalkMembers(members, &total);
    }
    return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

uint32_t Vorlet::SetSizeInBlocks(uint32_t n) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    if (n == entry.blockCount || damaged || readOnly) return entry.blockCount;
    if (!stream && !CreateStream(entry.blockCount)) return entry.blockCount;
    stream->Resize(n);
    uint32_t now = stream->BlockCount();
    if (now != entry.blockCount) {
        entry.blockCount = now;
        headerDirty = 1;
    }
    return entry.blockCount;
}

bool Vorlet::SetSizeInBytes(uint64_t bytes) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    if (bytes > kMaxSizeInBytes) return false;
    uint32_t blocks = static_cast<uint32_t>((bytes + kBlockSize - 1) / kBlockSize);
    if (SetSizeInBlocks(blocks) != blocks) return false;
    // A whole number of blocks implies no slack: slack left from an earlier size would
    // shorten the object and every copy or export of it.
    const uint16_t slackBytes = static_cast<uint16_t>(bytes % kBlockSize ? kBlockSize - bytes % kBlockSize : 0);
    const uint16_t slack = static_cast<uint16_t>((entry.slack & ~kEntrySlackBytesMask) | slackBytes);
    if (slack != entry.slack) {
        entry.slack = slack;
        headerDirty = 1;
    }
    return true;
}

uint64_t Vorlet::GetFirstBlock() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return ExtentKind(entry.extent) == ExtentKinds::Unfragmented ? ExtentFirst(entry.extent) : 0;
}

uint16_t Vorlet::GetFileFormat() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return entry.FileFormat();
}

bool Vorlet::SetFileFormat(uint16_t format) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    if (entry.FileFormat() != format) {
        entry.info = (entry.info & ~uint64_t{0xFFFF}) | format;
        headerDirty = 1;
    }
    return true;
}

bool Vorlet::AddToTagCount(int delta) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    int now = int{entry.tagCount} + delta;
    if (now < 0 || now > 255) return false;
    entry.tagCount = static_cast<uint8_t>(now);
    headerDirty = 1;
    return true;
}

// ---- names and tags ----

namespace {
constexpr uint32_t TagNumber(uint64_t tagId) { return static_cast<uint32_t>(tagId); }
}  // namespace

void Vorlet::SetTags(ObjectTags* list) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    tags = list;
}

void Vorlet::AdoptTags(std::unique_ptr<ObjectTags> list) {
    // The list's lock is innermost: taken under this handle's lock, never the other way.
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    if (list) list->SetOwnerId(entry.id);
    ownTags = std::move(list);
    tags = ownTags.get();
}

ObjectTags* Vorlet::TagList() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return tags;
}

// The tag list reads and writes the tag columns (other objects): it is used with this
// handle's lock released; the lock covers only the entry's flags and count afterwards.

void Vorlet::GetTags(std::vector<std::unique_ptr<ValueList>>& out, const uint32_t* tagNumber) {
    if (ObjectTags* list = TagList()) list->CopyLists(out, tagNumber);
}

void Vorlet::NoteNameStored() {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    entry.flags |= kEntryHasNameFlag;
    headerDirty = 1;
    AddToTagCount(1);
}

bool Vorlet::SetName(const std::string& text, bool addValue, Platform::Status* why) {
    if (why) *why = Platform::Status();
    ObjectTags* list = TagList();
    if (!list) return false;
    uint64_t id = list->NameTagId();
    if (id == 0) return false;
    ValueList names(&id);
    names.values.push_back(std::make_unique<Value>(Value::FromText(text, DataType::STRING)));
    bool hasName;
    {
        std::lock_guard<std::recursive_mutex> guard(objectMutex);
        hasName = (entry.flags & kEntryHasNameFlag) != 0;
    }
    if (!hasName || addValue) {
        uint32_t added = list->Add(names, true, why);
        if (added == 0) return false;
        std::lock_guard<std::recursive_mutex> guard(objectMutex);
        entry.flags |= kEntryHasNameFlag;
        headerDirty = 1;
        AddToTagCount(static_cast<int>(added));
        name = text;
        return true;
    }
    // A rename: the new name takes the old name values' place, or (refused) leaves them.
    if (list->ReplaceTag(names, why) == 0) return false;
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    name = text;
    return true;
}

std::string Vorlet::GetName() {
    ObjectTags* list;
    {
        std::lock_guard<std::recursive_mutex> guard(objectMutex);
        if (!name.empty() || !tags || !pod) return name;
        list = tags;
    }
    std::unique_ptr<Value> v = list->GetTagValue(kNameTagNumber);
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    if (v && name.empty()) name = v->ToText(nullptr);
    return name;
}

uint32_t Vorlet::AddTag(const ValueList* values, bool checkExisting, Platform::Status* why) {
    if (why) *why = Platform::Status();
    ObjectTags* list = TagList();
    if (!list || !values || TagNumber(values->id) == 0) return 0;
    uint32_t added = list->Add(*values, checkExisting, why);
    if (added == 0) return 0;
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    if (TagNumber(values->id) == kNameTagNumber) entry.flags |= kEntryHasNameFlag;
    AddToTagCount(static_cast<int>(std::min<uint32_t>(added, 255)));
    headerDirty = 1;
    return added;
}

bool Vorlet::SetTagValue(uint64_t tagId, const Value* value, Platform::Status* why) {
    if (why) *why = Platform::Status();
    ObjectTags* list = TagList();
    if (!list || !value) return false;
    ValueList values(&tagId);
    values.values.push_back(std::make_unique<Value>(*value));
    if (list->ReplaceTag(values, why) == 0) return false;
    if (TagNumber(tagId) == kNameTagNumber) {
        std::lock_guard<std::recursive_mutex> guard(objectMutex);
        entry.flags |= kEntryHasNameFlag;
        headerDirty = 1;
        name.clear();  // read again from the tag
    }
    return true;
}

bool Vorlet::RemoveTag(uint8_t n, Platform::Status* why) {
    if (why) *why = Platform::Status();
    ObjectTags* list = TagList();
    if (!list || !list->RemoveNth(n, why)) return false;
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    AddToTagCount(-1);
    return true;
}

bool Vorlet::RemoveTagValue(const ValueList* values, Platform::Status* why) {
    if (why) *why = Platform::Status();
    ObjectTags* list = TagList();
    if (!list || !values || !list->RemoveValues(*values, why)) return false;
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    AddToTagCount(-1);
    return true;
}

bool Vorlet::ReadTags(Platform::Status* why) {
    if (why) *why = Platform::Status();
    ObjectTags* list = TagList();
    if (!list) return true;
    std::vector<std::unique_ptr<ValueList>> lists;
    list->CopyLists(lists, nullptr);
    const Platform::Status failure = list->ReadFailure();
    if (why) *why = failure;
    return failure.IsOk();
}

bool Vorlet::SaveTags(Platform::Status* why) {
    if (why) *why = Platform::Status();
    ObjectTags* list = TagList();
    return !list || list->SaveAll(why);
}

ValueList* Vorlet::GetTag(uint32_t number) {
    ObjectTags* list = TagList();
    return list ? list->GetTag(number) : nullptr;
}

std::unique_ptr<Value> Vorlet::GetTagValue(uint32_t number) {
    ObjectTags* list = TagList();
    return list ? list->GetTagValue(number) : nullptr;
}

uint32_t Vorlet::CopyTagsTo(Vorlet* source, Vorlet* target, Platform::Status* why) {
    if (why) *why = Platform::Status();
    if (!source || !target || source == target || !source->tags || !target->tags) return 0;
    // Both lists are read before anything moves; a list keeps what it read, so the merge
    // below works on exactly these reads.
    for (ObjectTags* list : {source->tags, target->tags}) {
        std::vector<std::unique_ptr<ValueList>> read;
        list->CopyLists(read, nullptr);
        Platform::Status failure = list->ReadFailure();
        if (failure.IsOk()) continue;
        if (why) *why = std::move(failure);
        return 0;
    }
    uint32_t merged = source->tags->MergeInto(target->tags);
    if (merged == 0) return 0;
    std::lock_guard<std::recursive_mutex> guard(target->objectMutex);
    int room = 255 - int{target->entry.tagCount};
    target->AddToTagCount(std::min(static_cast<int>(merged), room));
    target->headerDirty = 1;
    return merged;
}

// ---- set members ----

namespace {
}  // namespace

bool Vorlet::HasMemberList() const {
    ObjectTableEntry e = Entry();
    return e.type == VorletTypes::Set && e.subtype != SetSubtypes::KeyList;
}

void Vorlet::GetMembers(std::vector<VorletID>&, uint16_t, uint16_t) {}

uint32_t Vorlet::GetMembers(std::vector<VorletID>& out) {
    if (!HasMemberList()) return 0;
    std::vector<VorletID> members;
    GetMembers(members, 0, 0);
    out.insert(out.end(), members.begin(), members.end());
    return static_cast<uint32_t>(members.size());
}

uint32_t Vorlet::GetAllMembers(std::vector<VorletID>& out) { return WalkMembers(out, nullptr); }

uint32_t Vorlet::WalkMembers(std::vector<VorletID>& out, uint64_t* blocks) {
    if (!HasMemberList()) return 0;
    const VorletID self = Id();
    std::unordered_set<VorletID> seen(out.begin(), out.end());
    size_t before = out.size();
    // Depth first, each member before its own members, on an explicit stack so that long
    // chains of nested sets cannot exhaust the thread's stack.
    struct Frame {
        std::vector<VorletID> members;
        size_t next = 0;
    };
    std::vector<Frame> stack(1);
    GetMembers(stack.back().members);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.members.size()) {
            stack.pop_back();
            continue;
        }
        VorletID id = top.members[top.next++];
        if (id == 0 || !seen.insert(id).second) continue;
        out.push_back(id);
        std::unique_ptr<Vorlet> member = pod ? pod->GetVorlet(id) : nullptr;
        if (!member) continue;
        if (blocks && id != self) *blocks += member->GetSizeInBlocks();
        Frame frame;
        if (member->GetMembers(frame.members) != 0) stack.push_back(std::move(frame));
    }
    return static_cast<uint32_t>(out.size() - before);
}

// ---- ManagedVorlet ----

ManagedVorlet::ManagedVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block)
    : Vorlet(e, p, block) {
    managed = 1;
    if (stream) stream->SetCached(true);
    LoadHeaderBlock();
}

ManagedVorlet::ManagedVorlet(const VorletSpec& spec) : Vorlet(spec) {
    managed = 1;
    blocksLoaded = 1;
    hash1 = spec.hash1;
    hash2 = spec.hash2;
    LoadHeaderBlock();
    if (header) {
        header->SetU8(HeaderOffsets::Hash1, hash1);
        header->SetU8(HeaderOffsets::Hash2, hash2);
    }
}

ManagedVorlet::~ManagedVorlet() { ReleaseBlocks(); }

void ManagedVorlet::ReleaseBlocks() {
    if (released) return;
    released = true;
    FlushBlocks(false, false);
    std::lock_guard<std::mutex> guard(blockListMutex);
    blocks.clear();
    header.reset();
}

bool ManagedVorlet::LoadHeaderBlock() {
    if (!stream) return false;
    blockZeroStored = stream->BlockCount() > 0;
    if (blockZeroStored) stream->LoadChunks(0, 1, false, 0);
    else if (SetSizeInBlocks(1) != 1) return false;
    return AttachHeaderBlock();
}

bool ManagedVorlet::AttachHeaderBlock() {
    if (!stream) return false;
    uint8_t* data = stream->TakeCachedBlock(0);
    if (!data) {
        // Already handed out (a copy rewrote it in place): read the fields again.
        if (!header) {
            if (!isNew) readOnly = true;
            return false;
        }
    } else {
        header = std::make_unique<VorletHeaderBlock>(0, data);
    }
    uint64_t magic = header->Magic();
    if (magic == kVorletHeaderMagic) {
        hash1 = header->U8(HeaderOffsets::Hash1);
        hash2 = header->U8(HeaderOffsets::Hash2);
        if (!HeaderFieldsValid()) readOnly = true;
        return true;
    }
    // A header that is not ours, or missing on an object whose block 0 is stored, is
    // corruption: never format over it.
    bool storedBlockZero = !isNew && blockZeroStored;
    if (magic != 0 || storedBlockZero) {
        readOnly = true;
        return true;
    }
    header->SetU64(HeaderOffsets::Magic, kVorletHeaderMagic);
    header->SetU16(HeaderOffsets::Type, entry.type);
    header->SetU16(HeaderOffsets::Subtype, entry.subtype);
    header->SetU8(HeaderOffsets::Hash1, hash1);
    header->SetU8(HeaderOffsets::Hash2, hash2);
    headerCreated = 1;
    return true;
}

bool ManagedVorlet::HeaderFieldsValid() const {
    if (entry.type != VorletTypes::Utility) return true;
    uint64_t capacity = pod ? pod->CapacityBlocks() : 0;
    switch (entry.subtype) {
    case UtilitySubtypes::Bitmap: {
        uint64_t bits = header->U64(HeaderOffsets::BitCount);
        if (header->U16(HeaderOffsets::SegmentSize) == 0) return false;
        if (bits > kBitmapNoBit || (capacity != 0 && bits > capacity)) return false;
        return header->U8(HeaderOffsets::InitialBit) <= 1;
    }
    case UtilitySubtypes::Table:
        return header->U16(HeaderOffsets::SegmentSize) != 0 && header->U8(HeaderOffsets::TableClass) <= 3;
    case UtilitySubtypes::ExtentList: {
        uint8_t kind = header->U8(HeaderOffsets::ExtentListKind);
        return kind >= 1 && kind <= 3;
    }
    default:
        return true;
    }
}

std::unique_ptr<VorletBlock> ManagedVorlet::NewBlock(uint32_t, uint8_t*, bool) { return nullptr; }

uint32_t ManagedVorlet::FlushBlocks(bool keepPartial, bool stamp) {
    uint32_t written = 0;
    // The block list's lock is let go before Flush: saving the tag list takes the tag
    // manager's lock, whose holders load schema objects' blocks under their list locks.
    std::unique_lock<std::mutex> guard(blockListMutex);
    if (stream && !readOnly) {
        // Each block is taken under its own lock: other threads may be changing it, and a
        // block caught halfway through a change would be torn on the medium. It is copied
        // out there and neighbours go to the store together. The stream's own dirty state
        // counts too (a grown block is dirty before its first change), so that the stream's
        // unlocked flush below never writes a block that has a block object.
        BlockStreams::BlockRunWriter run(stream.get());
        auto writeBack = [&](VorletBlock* b, auto keep) {
            const uint32_t index = b->Index();
            b->FlushLocked(
                keep, [&] { return stream->TakeDirty(index); },
                [&] {
                    if (!run.Add(index)) {
                        stream->MarkDirty(index);
                        written += stream->FlushBlock(index);
                    }
                    return true;
                });
        };
        if (header) writeBack(header.get(), [] { return false; });
        for (const std::unique_ptr<VorletBlock>& owned : blocks) {
            VorletBlock* b = owned.get();
            auto* s =
                keepPartial && b->IsStructured() ? dynamic_cast<StructuredBlock*>(b) : nullptr;
            // A partial block that may leave memory is kept only while it is being filled:
            // one left alone since the last flush goes out now, and can leave at the next pass.
            writeBack(b, [s] { return s && !s->IsFull() && (!s->MayLeaveMemory() || s->TakeUse()); });
        }
        written += run.Finish();
        // What the stream alone still holds dirty (blocks without a block object) goes out
        // while the list is held: once it is let go, another thread may grow the object and
        // fill a new block, dirty in the stream from its growth, that an unlocked stream
        // flush would read halfway through. Such a block waits for the next walk above.
        written += stream->Flush();
    }
    guard.unlock();
    // A big write-out (a table's columns after a load) goes on to the device while the
    // next objects are written, instead of all of it waiting for the pod's closing sync.
    if (written >= kStartWriteBackBlocks) stream->StartStoreWriteBack();
    return written + FlushEntry(stamp, false);
}

uint32_t ManagedVorlet::LoadBlocks(int) {
    std::lock_guard<std::mutex> guard(blockListMutex);
    uint32_t n = stream ? stream->BlockCount() : GetSizeInBlocks();
    if (n <= 1 || blocks.size() >= n) {
        blocksLoaded = 1;
        return 0;
    }
    if (!blocks.empty() || !stream) return 0;
    uint32_t loaded = 0;
    for (uint32_t i = 1; i < n; ++i) {
        if (!stream->IsBlockCached(i)) {
            loaded = stream->LoadChunks(1, n - 1, false, 0);
            break;
        }
    }
    // All or nothing: an object of some of its blocks would answer short, and its writers
    // would fill what looks free over what was not read. The load's failure is counted
    // with the medium's reason (ReadBackFailures); a later load reads what is still missing.
    for (uint32_t i = 1; i < n; ++i) {
        if (stream->IsBlockCached(i)) continue;
        if (!LoadsAgainWhenUnread()) readOnly = true;
        return 0;
    }
    for (uint32_t i = 1; i < n; ++i) {
        uint8_t* data = stream->TakeCachedBlock(i);
        if (!data) continue;
        std::unique_ptr<VorletBlock> b = NewBlock(i, data, i == n - 1);
        if (b) blocks.push_back(std::move(b));
    }
    blocksLoaded = 1;
    return loaded;
}

namespace {

bool AllZeroBlock(const uint8_t* block) {
    static const uint8_t kZeros[kBlockSize] = {};
    return std::memcmp(block, kZeros, kBlockSize) == 0;
}

}  // namespace

bool ManagedVorlet::LoadBlocksInPassing(const std::function<void(VorletBlock*)>& place, uint32_t* loaded) {
    if (!LoadsInPassing()) return false;
    std::unique_lock<std::mutex> guard(blockListMutex);
    const uint32_t n = stream ? stream->BlockCount() : 0;
    const uint32_t resumeAt = passingResumeAt_;
    if (n <= 1 || isNew || readOnly || !stream->ReleaseAllowed()) return false;
    if (resumeAt == 0) {
        if (!blocks.empty()) return false;
        for (uint32_t i = 1; i < n; ++i) {
            if (stream->IsBlockCached(i)) return false;
        }
    }
    // Whole: every block is read into its page, the pages made at once rather than faulted
    // in one by one. Otherwise the blocks come through a buffer and their pages are
    // touched only by blocks that stay in memory. Either way a batch of runs is read side
    // by side on the workers. A column object is mostly written blocks, so its holes are
    // read as the zeros they are rather than looked for.
    const bool whole = loadWhole_.load(std::memory_order_relaxed);
    // A load that fell short earlier mapped every chunk already and goes on where it stopped.
    *loaded = resumeAt != 0 ? n - resumeAt : stream->MapChunksUnread(1, n - 1);
    passingResumeAt_ = 0;
    constexpr uint32_t kRun = 64, kBatchRuns = 16, kBatch = kRun * kBatchRuns;
    std::unique_ptr<uint8_t[]> scratch(new uint8_t[size_t{kBatch} * kBlockSize]);
    uint8_t* homes[kBatch];
    uint8_t* into[kBatchRuns];
    uint32_t got[kBatchRuns];
    struct Made {
        std::unique_ptr<VorletBlock> block;
        uint8_t* home;
        bool inBuffer;  // made over the buffer: moves to its page after filing
    };
    std::vector<Made> made;
    made.reserve(kBatch);
    blocks.reserve(n - 1);
    uint32_t unreadFrom = 0;  // the first block a read did not bring, 0: none
    for (uint32_t first = resumeAt != 0 ? resumeAt : 1; first < n && unreadFrom == 0; first += kBatch) {
        const uint32_t inBatch = std::min(kBatch, n - first);
        const uint32_t runs = (inBatch + kRun - 1) / kRun;
        if (whole) stream->ReadyForWriting(first, inBatch);
        for (uint32_t k = 0; k < inBatch; ++k) homes[k] = stream->TakeCachedBlock(first + k);
        for (uint32_t r = 0; r < runs; ++r) {
            const uint32_t count = std::min(kRun, inBatch - r * kRun);
            uint8_t* const* run = homes + size_t{r} * kRun;
            bool direct = whole;
            for (uint32_t i = 0; i < count && direct; ++i)
                direct = run[i] && (i == 0 || run[i] == run[0] + size_t{i} * kBlockSize);
            into[r] = direct ? run[0] : scratch.get() + size_t{r} * kRun * kBlockSize;
        }
        std::atomic<uint32_t> next{0};
        RunWorkers(std::max<uint32_t>(1, ThreadsForItems(inBatch, kRun)), [&](uint32_t) {
            for (uint32_t r = next++; r < runs; r = next++) {
                const uint32_t at = first + r * kRun;
                got[r] = stream->ReadStoredBlocks(at, std::min(kRun, n - at), into[r]);
            }
        });
        made.clear();
        for (uint32_t r = 0; r < runs && unreadFrom == 0; ++r) {
            const uint32_t at = first + r * kRun, count = std::min(kRun, n - at);
            const uint32_t read = std::min(got[r], count);
            if (read < count) {
                // The blocks from here on stay unmade: never zeros filed as if empty.
                stream->NoteShortRead(at, count, read);
                unreadFrom = at + read;
            }
            const bool direct = into[r] == homes[size_t{r} * kRun];
            for (uint32_t i = 0; i < read; ++i) {
                uint8_t* home = homes[size_t{r} * kRun + i];
                if (!home) continue;
                uint8_t* stored = into[r] + size_t{i} * kBlockSize;
                const bool inBuffer = !direct && !AllZeroBlock(stored);
                if (inBuffer && whole) std::memcpy(home, stored, kBlockSize);
                const bool over = inBuffer && !whole;
                std::unique_ptr<VorletBlock> b = NewBlock(at + i, over ? stored : home, at + i == n - 1);
                if (b) made.push_back({std::move(b), home, over});
            }
        }
        if (unreadFrom != 0) LeaveUnread(unreadFrom, first + inBatch, homes + (unreadFrom - first));
        // Filed without the list's lock, as LoadBlocks' blocks are: filing takes chain
        // locks, under which writers grow the object (taking the list's lock).
        guard.unlock();
        for (Made& m : made) place(m.block.get());
        guard.lock();
        for (Made& m : made) {
            VorletBlock* b = m.block.get();
            if (m.inBuffer) {
                uint8_t* stored = b->data;
                uint64_t storeAt = 0;
                std::lock_guard<CheckedMutex> blockGuard(b->blockMutex);
                if (!b->dirty && b->MayStartOutOfMemory() && stream->MayReleaseBlock(b->Index(), &storeAt)) {
                    b->MoveOutOfMemory(m.home, stream.get(), storeAt);
                } else {
                    // Kept: filing may have changed the bytes (an emptied block is zeroed).
                    std::memcpy(m.home, stored, kBlockSize);
                    b->data = m.home;
                }
            }
            blocks.push_back(std::move(m.block));
        }
    }
    blocksTakenOver = static_cast<uint32_t>(blocks.size());
    // Short: the object stays unloaded (its users fail with the counted reason and change
    // nothing) until a later load brings the rest.
    passingResumeAt_ = unreadFrom;
    if (unreadFrom == 0) blocksLoaded = 1;
    return true;
}

void ManagedVorlet::LeaveUnread(uint32_t from, uint32_t end, uint8_t* const* homes) {
    // A read straight into the pages may have left bytes there: they read as zeros again,
    // as pages of blocks not yet in memory do.
    for (uint32_t b = from; b < end; ++b) {
        uint8_t* home = homes[b - from];
        if (home && !AllZeroBlock(home)) std::memset(home, 0, kBlockSize);
    }
    stream->ReturnCachedBlocks(from, end - from);
}

uint32_t ManagedVorlet::BringInBlocks() {
    std::lock_guard<std::mutex> guard(blockListMutex);
    if (!stream || !stream->ReleaseAllowed()) return 0;
    constexpr size_t kRun = 64;
    std::vector<VorletBlock*> run;
    run.reserve(kRun);
    uint32_t brought = 0;
    auto readRun = [&] {
        if (run.empty()) return;
        const uint32_t count = static_cast<uint32_t>(run.size());
        // Pages made at once, not faulted in one by one by the read.
        stream->ReadyForWriting(run.front()->Index(), count);
        const uint32_t got = std::min(count, stream->ReadStoredBlocks(run.front()->Index(), count, run.front()->data));
        if (got < count) stream->FailRunReadBack(run[got]->Index());
        for (uint32_t i = 0; i < count; ++i) run[i]->EndBringIn(i < got);
        brought += got;
        run.clear();
    };
    for (const std::unique_ptr<VorletBlock>& owned : blocks) {
        VorletBlock* b = owned.get();
        // A run is read straight into its blocks' pages: neighbours in the stream and in memory.
        if (!run.empty() && (run.size() == kRun || b->Index() != run.back()->Index() + 1 ||
                             b->data != run.back()->data + kBlockSize))
            readRun();
        if (b->data && !b->IsResident() && b->BeginBringIn()) {
            run.push_back(b);
        } else {
            readRun();
        }
    }
    readRun();
    return brought;
}

uint32_t ManagedVorlet::AddBlocks(uint32_t count, uint32_t fill) { return Grow(count, fill, false); }

uint32_t ManagedVorlet::AddBlocksToWrite(uint32_t count, uint32_t fill) { return Grow(count, fill, true); }

uint32_t ManagedVorlet::Grow(uint32_t count, uint32_t fill, bool toWrite) {
    if (count == 0 || !stream || readOnly) return 0;
    std::lock_guard<std::mutex> guard(blockListMutex);
    // New blocks would be numbered past blocks a short load left unmade.
    if (passingResumeAt_ != 0) return 0;
    if (!header) LoadHeaderBlock();
    uint32_t before = stream->BlockCount();
    uint32_t added;
    {
        // Growing stores the new runs in entry.extent and marks the header dirty: the
        // entry's lock covers them, as it does for the writers of the member count.
        std::lock_guard<std::recursive_mutex> objectGuard(objectMutex);
        added = stream->Grow(count, fill);
        entry.blockCount = stream->BlockCount();
        headerDirty = 1;
    }
    // Before the block objects below read the new blocks.
    if (toWrite) stream->ReadyForWriting(before, added);
    newBlocksZero = fill == 0 && added != 0 && GrowsAheadOfUse() && stream->WriteZeroBlocks(before, added);
    for (uint32_t i = 0; i < added; ++i) {
        uint8_t* data = stream->TakeCachedBlock(before + i);
        if (!data) continue;
        std::unique_ptr<VorletBlock> b = NewBlock(before + i, data, i + 1 == added);
        if (b) blocks.push_back(std::move(b));
    }
    newBlocksZero = false;
    return added;
}

uint64_t ManagedVorlet::ReadBackFailures() const { return stream ? stream->ReadBackFailures() : 0; }

Platform::Status ManagedVorlet::ReadBackFailure() const {
    return stream ? stream->ReadBackFailure() : Platform::Status();
}

uint32_t ManagedVorlet::ReleaseCleanBlocks() {
    std::lock_guard<std::mutex> guard(blockListMutex);
    if (!stream || readOnly) return 0;
    return ::Vorlet::ReleaseCleanBlocks(stream.get(), blocks);
}

bool ManagedVorlet::CheckIntegrity(IntegrityReport* report) {
    if (!ReportDamage(report)) return false;
    std::lock_guard<std::mutex> guard(blockListMutex);
    if (!header) return false;
    if (!checkBlocks) return true;
    uint16_t expected = header->U16(HeaderOffsets::ContentSignature);
    uint8_t h1 = header->U8(HeaderOffsets::Hash1), h2 = header->U8(HeaderOffsets::Hash2);
    bool ok = true;
    for (const std::unique_ptr<VorletBlock>& b : blocks) {
        if (!b->IsStructured()) continue;
        auto* s = dynamic_cast<StructuredBlock*>(b.get());
        if (!s) continue;
        if (!s->BelongsTo(expected, h1, h2)) ok = false;
    }
    return ok;
}

bool ManagedVorlet::GetStatistics(StreamStats* stats) {
    if (!stats) return false;
    {
        std::lock_guard<std::mutex> guard(blockListMutex);
        stats->managed = 1;
        stats->blocksLoaded = static_cast<uint32_t>(blocks.size());
        stats->hash1 = hash1;
        stats->hash2 = hash2;
    }
    if (VorletBlockManager* manager = GetBlockManager()) manager->GetStatistics(stats);
    stats->sizeInBlocks = GetSizeInBlocks();
    return true;
}

FileVorlet::~FileVorlet() = default;
UtilityVorlet::~UtilityVorlet() = default;
SynchronizationVorlet::~SynchronizationVorlet() = default;
WorkflowVorlet::~WorkflowVorlet() = default;
LockVorlet::~LockVorlet() = default;
ReferenceVorlet::~ReferenceVorlet() = default;
PolicyVorlet::~PolicyVorlet() = default;
MediaPointsVorlet::~MediaPointsVorlet() = default;
MarkerVorlet::~MarkerVorlet() = default;
LinkVorlet::~LinkVorlet() = default;
ConfigurationVorlet::~ConfigurationVorlet() = default;
ActivatorVorlet::~ActivatorVorlet() = default;

}  // namespace Vorlet
