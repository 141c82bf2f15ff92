#pragma once
// Handles of stored objects. A handle holds a private copy of the object's table entry and
// its block stream, and writes the entry back to its table block when flushed. Managed
// handles add the object header (block 0) and the block objects handed out over the
// stream cache. The caller owns a handle (a unique_ptr).
//
// Lock order: blockListMutex, then objectMutex, then the table block's blockMutex; an
// object tag list's own lock is innermost. Neither handle lock is held while calling the
// tag list's reads and writes or the tag manager (they reach other objects' locks).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/objects/ObjectTags.h"
#include "engine/objects/PodServices.h"
#include "engine/platform/Status.h"
#include "engine/storage/BlockOwner.h"
#include "engine/storage/FileCopy.h"
#include "engine/storage/ObjectTableEntry.h"
#include "engine/storage/StreamStats.h"
#include "engine/storage/TableBlock.h"
#include "engine/storage/VorletBlock.h"
#include "engine/storage/VorletHeader.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/ObjectDigest.h"
#include "engine/values/VorletId.h"
#include "engine/values/VorletKinds.h"

namespace BlockStreams {
class BlockStream;
}
namespace Platform {
class File;
}

class Pod;

namespace Vorlet {

class VorletBlockManager;

constexpr uint64_t kMaxSizeInBytes = 0xFFFFFFFEFFFULL;

// The request from which a new object is created; the defaults are those of the system's
// own requests.
struct VorletSpec {
    VorletClass vorletClass = VorletClasses::Public;
    uint16_t type = 0;
    uint16_t subtype = 0;
    uint32_t initialBlocks = 0;
    uint32_t reserveBlocks = 0;
    std::string name;
    uint32_t attributes = 0;
    uint64_t tagId = 0;
    uint8_t hash1 = 16;
    uint8_t hash2 = 16;
    uint8_t keySize = 8;
    uint64_t bitCount = 0;
    uint32_t initialBit = 0;
    uint16_t segmentBlocks = 128;
    uint64_t extentListKind = 1;
    VorletClass tableClass = VorletClasses::Private;
    uint16_t listKind = 0;
};

// The block object over block 0 of a managed object.
class VorletHeaderBlock : public VorletBlock {
public:
    using VorletBlock::VorletBlock;
    uint64_t Magic() const;
    bool HasMagic() const { return Magic() == kVorletHeaderMagic; }
    uint8_t U8(size_t offset) const;
    uint16_t U16(size_t offset) const;
    uint64_t U64(size_t offset) const;
    // Writes the field and marks the block dirty only when the value changes.
    void SetU8(size_t offset, uint8_t v);
    void SetU16(size_t offset, uint16_t v);
    void SetU64(size_t offset, uint64_t v);
};

class Vorlet {
public:
    enum OpenMode { kReadWrite = 0, kRead = 1, kWrite = 2 };

    // Loading: the entry as found in tableBlock (may be null). Without a pod, or in a pod
    // without stored streams, the handle has no stream. An entry that points beyond the pod
    // leaves the handle damaged and without a stream, so it never opens.
    Vorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    // Creation: a stream in the process-wide memory storage, ID 0, no pod.
    explicit Vorlet(const VorletSpec& spec);
    virtual ~Vorlet() = 0;
    Vorlet(const Vorlet&) = delete;
    Vorlet& operator=(const Vorlet&) = delete;

    // Writes the stream cache and, when the entry copy changed, the entry into its table
    // block (stamped with the pod's next event when stamp is set). The result counts
    // blocks written plus 1 for an entry written. An entry that cannot be found stays dirty
    // and sets writeBackMissed.
    virtual uint32_t Flush(bool stamp);
    virtual bool GetStatistics(StreamStats* stats);
    virtual bool CheckIntegrity(IntegrityReport* report);
    virtual bool IsEqual(const Vorlet& other) const;
    bool IsNotEqual(const Vorlet& other) const { return !IsEqual(other); }

    // The lock test reads the stored entry under its table block's lock, so a lock taken
    // by another handle after this one was loaded is seen. A refused lock waits lockWaitMs
    // once and is not retried.
    bool Open(int mode, uint32_t owner);
    bool Close();
    uint32_t ReadBlocks(uint32_t first, uint32_t count, void* buffer);
    // Writes through to the store; any block written marks the entry changed (its next
    // stamping flush or close takes a modified stamp).
    bool WriteBlock(uint32_t index, const void* block);
    uint32_t WriteBlocks(uint32_t first, uint32_t count, const void* buffer);
    void HashBlocks(const void* buffer, uint32_t count);
    // Opens this object for reading and target for writing and copies every block; the
    // blocks come from the store, or from the cache of an object not yet in a pod. The
    // result is the blocks copied (0 when either open fails).
    uint32_t CopyContentTo(Vorlet* target);
    // Copies the first `bytes` bytes of the stored content into target (a file outside the
    // pod) from its offset 0, through the medium where it can copy between files; only when
    // open for reading. Declined (nothing done: read the blocks instead) when the medium
    // cannot, the bytes pass the content or the cache holds blocks not yet stored.
    BlockStreams::FileCopy CopyContentToFile(uint64_t bytes, Platform::File* target);

    uint32_t GetSizeInBlocks() const;
    // With recursive, a set (other than a key list) adds the blocks of every object it
    // holds directly or through member sets, opened through the pod; each object counts
    // once, so sets that hold each other end the walk.
    uint32_t GetSizeInBlocks(bool recursive);
    uint32_t SetSizeInBlocks(uint32_t n);
    // Sets the blocks and the slack the size implies (none for a whole number of blocks);
    // false, with the slack unchanged, when the blocks cannot be had.
    bool SetSizeInBytes(uint64_t bytes);
    uint64_t GetFirstBlock() const;
    uint16_t GetFileFormat() const;
    bool SetFileFormat(uint16_t format);
    // Adds delta to the tag count (0..255); merged into the stored count at write-back so
    // that changes through other handles of the same object are kept.
    bool AddToTagCount(int delta);

    // Names and tags go through the tag list the tag manager gives the object (not owned;
    // null: the object has none and every call below fails or finds nothing).
    void SetTags(ObjectTags* list);
    // Takes the list over: it lives and dies with this handle, and is saved at each flush
    // and when the handle goes.
    void AdoptTags(std::unique_ptr<ObjectTags> list);
    ObjectTags* Tags() const { return tags; }
    // tags, read under objectMutex.
    ObjectTags* TagList() const;
    // Copies of the tag value lists (only that tag's when tagNumber is not null); the
    // caller owns them.
    void GetTags(std::vector<std::unique_ptr<ValueList>>& out, const uint32_t* tagNumber);
    // A name value was linked to this object directly in the name column: the entry says
    // so (has-name flag, one more tag value).
    void NoteNameStored();
    // The tag edits below refuse an object whose tag values did not read (ObjectTags):
    // false or 0, nothing changed, *why (may be null) the reason; Ok otherwise.

    // A first name (or, with addValue, a further one) is added unless an equal one exists;
    // otherwise the name is replaced. False when nothing was added.
    bool SetName(const std::string& text, bool addValue, Platform::Status* why = nullptr);
    std::string GetName();
    // Answers the number of values added; 0 for a null list or tag number 0.
    uint32_t AddTag(const ValueList* values, bool checkExisting, Platform::Status* why = nullptr);
    // Replaces every value of the tag by a copy of value; false for a null value.
    bool SetTagValue(uint64_t tagId, const Value* value, Platform::Status* why = nullptr);
    bool RemoveTag(uint8_t n, Platform::Status* why = nullptr);
    bool RemoveTagValue(const ValueList* values, Platform::Status* why = nullptr);
    // Reads the tag values now (nothing to do when read): false, *why the reason, when they
    // did not read. For a caller that must know every object of an edit can take it.
    bool ReadTags(Platform::Status* why);
    // Writes the values added and not yet stored (as the handle's going would): false,
    // *why (may be null) the reason, when one could not be stored.
    bool SaveTags(Platform::Status* why);
    ValueList* GetTag(uint32_t number);
    // A new copy of the tag's first value, or null.
    std::unique_ptr<Value> GetTagValue(uint32_t number);
    // Merges the source's tag values into the target's list; answers the values merged.
    // When either list did not read, nothing is merged, the answer is 0 and why (optional)
    // gets the medium's reason: a list that did not read is not a list without tags.
    static uint32_t CopyTagsTo(Vorlet* source, Vorlet* target, Platform::Status* why = nullptr);

    // Set members. The three-argument form is the set classes' member read (a mask of 0
    // accepts every type or subtype); objects that are not sets have no members. A class
    // that overrides it adds `using Vorlet::GetMembers;` to keep the forms below visible.
    virtual void GetMembers(std::vector<VorletID>& out, uint16_t typeMask, uint16_t subtypeMask);
    // Appends the members of a set other than a key list; answers how many.
    uint32_t GetMembers(std::vector<VorletID>& out);
    // Appends members, members of member sets and so on, each ID once (an ID already in
    // out is neither appended nor opened); answers how many were appended.
    uint32_t GetAllMembers(std::vector<VorletID>& out);

    ObjectTableEntry Entry() const;
    // Sets the entry's info word (written back at the next flush when it changed).
    void SetInfoWord(uint64_t info);
    VorletID Id() const;
    VorletClass Class() const { return vorletClass; }
    bool IsManaged() const { return managed != 0; }
    bool IsNewObject() const { return isNew != 0; }
    bool IsOpenForRead() const { return openForRead != 0; }
    bool IsOpenForWrite() const { return openForWrite != 0; }
    // Stored data failed its checks: never opened for writing, never written back.
    bool IsReadOnly() const { return readOnly; }
    bool IsDamaged() const { return damaged; }
    bool HeaderDirty() const { return headerDirty != 0; }
    bool WriteBackMissed() const { return writeBackMissed; }
    BlockStreams::BlockStream* Stream() const { return stream.get(); }
    PodServices* Pod() const { return pod; }
    void SetTableBlock(TableBlock* block, uint8_t slotHint = 0);
    // Moves the handle to another pod (null: to none). Nothing to do when already there; a
    // System object with an ID never leaves its pod. The handle is closed in its old pod;
    // with addToPod the new pod must store it. With no pod the stream leaves its manager.
    bool SetPod(PodServices* newPod, bool addToPod);
    Sha1& Digest() { return digest; }
    uint64_t BlocksHashed() const { return digest.blocksHashed; }

    // Milliseconds a refused lock waits; the system waits one second.
    static std::atomic<int> lockWaitMs;

protected:
    // Flush, with or without writing the stream's dirty blocks (a managed object's
    // FlushBlocks writes them itself, under its block list's lock).
    uint32_t FlushEntry(bool stamp, bool withStream);

    // The pod stores, moves and removes handles through their entry and stream.
    friend class ::Pod;

    // Called on the target after CopyContentTo wrote its blocks.
    virtual void ContentCopied() {}
    bool CreateStream(uint32_t blockCount);
    // Blocks from the stream's cache, for streams with no store behind it; only when open
    // for reading. The result is the blocks read in order from first.
    uint32_t ReadCachedBlocks(uint32_t first, uint32_t count, void* buffer);
    // Checks entry fields that point into the pod; false = corrupt.
    bool EntryInRange() const;
    // A set other than a key list: the objects that list members.
    bool HasMemberList() const;
    // The member walk of GetAllMembers; with blocks, adds the size of every object
    // appended other than this one.
    uint32_t WalkMembers(std::vector<VorletID>& out, uint64_t* blocks);
    // The stored copy of this entry, read by its table block; false when absent.
    bool ReadStoredEntry(ObjectTableEntry* out);
    void MarkCorrupt() { readOnly = true; }

    VorletClass vorletClass;
    ObjectTableEntry entry;
    PodServices* pod = nullptr;
    uint8_t headerDirty = 0;
    uint8_t managed = 0;
    uint8_t isNew = 0;
    Sha1 digest;
    TableBlock* tableBlock = nullptr;
    uint8_t entrySlotHint = 0;
    std::unique_ptr<BlockStreams::BlockStream> stream;
    mutable std::recursive_mutex objectMutex;
    uint8_t openForRead = 0;
    uint8_t openForWrite = 0;
    uint32_t lockOwnerAtLoad = 0;
    uint32_t reserveBlocks = 0;
    std::string name;
    ObjectTags* tags = nullptr;
    std::unique_ptr<ObjectTags> ownTags;
    // The tag count last agreed with the stored entry; write-back adds only our change.
    uint8_t tagCountBase = 0;
    bool readOnly = false;
    bool damaged = false;
    std::string damage;  // why, once damaged
    bool writeBackMissed = false;

    // A damaged handle's finding, named, into the report: false. True when not damaged.
    bool ReportDamage(IntegrityReport* report) const;

private:
    void MarkDamaged(std::string why);
};

class ManagedVorlet : public Vorlet, public BlockOwner {
public:
    ManagedVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    explicit ManagedVorlet(const VorletSpec& spec);
    ~ManagedVorlet() override = 0;

    bool GetStatistics(StreamStats* stats) override;
    bool CheckIntegrity(IntegrityReport* report) override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;
    // Hands dirty blocks to the stream (keepPartial keeps structured blocks that are not
    // full in memory, of the kinds that may leave memory only those used since the last
    // flush), then Flush. A read-only handle hands nothing over.
    virtual uint32_t FlushBlocks(bool keepPartial, bool stamp);
    virtual VorletBlockManager* GetBlockManager() { return nullptr; }
    uint32_t LoadBlocks(int count) override;
    // For kinds that load so (LoadsInPassing) when opened from a pool or file store that
    // can release blocks, with nothing of the object loaded or cached yet.
    bool LoadBlocksInPassing(const std::function<void(VorletBlock*)>& place, uint32_t* loaded) override;
    uint32_t BringInBlocks() override;
    // For a caller about to walk every block of an object it has not used yet: the load
    // reads them all into memory at once instead of in passing (each then read again).
    void LoadWholeWhenLoaded() { loadWhole_.store(true, std::memory_order_relaxed); }
    uint32_t AddBlocks(uint32_t count, uint32_t fill) override;
    uint32_t AddBlocksToWrite(uint32_t count, uint32_t fill) override;
    // Lets clean blocks of the kinds that may leave memory (links blocks, full values and
    // key-list blocks) give their memory back; each is read again from the store when next
    // used. For long inserts into pool and file streams, after a flush: a block not yet
    // written out stays.
    // Answers the blocks released; 0 for streams that keep everything in memory.
    uint32_t ReleaseCleanBlocks();
    // Blocks of the object that failed to come back from the store so far, and why the
    // last one did (BlockStream::ReadBackFailures): a reader of many blocks takes the count
    // before it starts and fails with the reason when it grew, rather than answer short.
    uint64_t ReadBackFailures() const;
    Platform::Status ReadBackFailure() const;

    // Takes block 0 from the stream cache as the header. A missing magic on a new or empty
    // object writes a fresh header; on an existing object it is corruption (read-only).
    bool AttachHeaderBlock();

    // BlockOwner.
    uint16_t OwnerType() const override { return entry.type; }
    uint16_t OwnerSubtype() const override { return entry.subtype; }
    uint8_t Hash1() const override { return hash1; }
    uint8_t Hash2() const override { return hash2; }
    bool IsNew() const override { return isNew != 0; }
    VorletBlock* HeaderBlock() override { return header.get(); }
    std::mutex& BlockListMutex() override { return blockListMutex; }
    std::vector<std::unique_ptr<VorletBlock>>& BlockList() override { return blocks; }
    uint32_t& BlocksTakenOver() override { return blocksTakenOver; }

    VorletHeaderBlock* Header() { return header.get(); }
    bool HeaderCreated() const { return headerCreated != 0; }
    bool BlocksLoaded() const { return blocksLoaded != 0; }
    // For a reader that wants each content block once, while none of them is loaded or
    // cached: reads the stored blocks 1 .. count - 1 in runs on up to `threads` workers
    // and calls visit(worker, block bytes) for each, in no order, holding off loads until
    // done. Filling the cache would cost fresh memory for blocks never read again. False
    // (nothing visited) when some block is loaded or cached; false also when a read fell
    // short, after visit saw the blocks before it.
    bool VisitStoredBlocks(uint32_t threads,
                           const std::function<void(uint32_t, const uint8_t*)>& visit);

protected:
    bool LoadHeaderBlock();
    // Header fields a class reads: false when they are out of range (corruption).
    virtual bool HeaderFieldsValid() const;
    // Runs the managed destructor's work; classes that own a block manager call it first.
    void ReleaseBlocks();
    // AddBlocks; toWrite readies the new blocks' memory for writing first.
    uint32_t Grow(uint32_t count, uint32_t fill, bool toWrite);
    // Kinds that grow by many blocks ahead of their use (an object table, by 5120): blocks
    // grown with zeros go to the store at once, not from memory, so that only the blocks
    // used take memory. NewBlocksAreZeros() then tells NewBlock, during such a growth, that
    // it may take the block as zeros without reading it.
    virtual bool GrowsAheadOfUse() const { return false; }
    // Kinds whose every reader brings a block in through the residence calls, so that an
    // opened object's blocks may start out of memory (LoadBlocksInPassing).
    virtual bool LoadsInPassing() const { return false; }
    // Kinds whose users load the blocks on use and refuse to change an object not loaded
    // (sets, tag objects): a load that could not read every block leaves the object
    // unloaded, for the next use to load again. Any other kind loads once, when opened:
    // such an object stays read-only, so that nothing is written over blocks not read.
    virtual bool LoadsAgainWhenUnread() const { return false; }
    bool NewBlocksAreZeros() const { return newBlocksZero; }
    // The end of a load in passing whose read fell short at block from: blocks [from, end)
    // of the batch (homes: their pages) go back to the stream unmade, their pages zeros.
    void LeaveUnread(uint32_t from, uint32_t end, uint8_t* const* homes);

    std::unique_ptr<VorletHeaderBlock> header;
    uint8_t headerCreated = 0;
    uint8_t hash1 = 16;
    uint8_t hash2 = 16;
    uint8_t blocksLoaded = 0;
    std::vector<std::unique_ptr<VorletBlock>> blocks;
    std::mutex blockListMutex;
    uint8_t checkBlocks = 1;
    uint32_t blocksTakenOver = 0;
    bool released = false;
    bool blockZeroStored = false;  // block 0 existed before this handle looked at it
    bool newBlocksZero = false;    // under blockListMutex, while Grow makes block objects
    std::atomic<bool> loadWhole_{false};
    // Where a load in passing that fell short stopped (0: none did): the blocks before it
    // are made and filed, the next load goes on from there. Under blockListMutex.
    uint32_t passingResumeAt_ = 0;
};

// Plain file content: raw blocks, no header.
class FileVorlet : public Vorlet {
public:
    using Vorlet::Vorlet;
    ~FileVorlet() override;
};

// Managed classes that add nothing but their destructor.
#define VB_PLAIN_MANAGED(Name)                 \
    class Name : public ManagedVorlet {        \
    public:                                    \
        using ManagedVorlet::ManagedVorlet;    \
        ~Name() override;                      \
    };
VB_PLAIN_MANAGED(WorkflowVorlet)
VB_PLAIN_MANAGED(LockVorlet)
VB_PLAIN_MANAGED(ReferenceVorlet)
VB_PLAIN_MANAGED(PolicyVorlet)
VB_PLAIN_MANAGED(MediaPointsVorlet)
VB_PLAIN_MANAGED(MarkerVorlet)
VB_PLAIN_MANAGED(LinkVorlet)
VB_PLAIN_MANAGED(ConfigurationVorlet)
VB_PLAIN_MANAGED(ActivatorVorlet)
#undef VB_PLAIN_MANAGED

class UtilityVorlet : public ManagedVorlet {
public:
    using ManagedVorlet::ManagedVorlet;
    ~UtilityVorlet() override = 0;
};

class SynchronizationVorlet : public UtilityVorlet {
public:
    using UtilityVorlet::UtilityVorlet;
    ~SynchronizationVorlet() override;
};

// The handle as its class, or null (and the handle closed) when it is of another class.
template <typename T>
std::unique_ptr<T> DowncastHandle(std::unique_ptr<Vorlet> handle) {
    auto* typed = dynamic_cast<T*>(handle.get());
    if (!typed) return nullptr;
    handle.release();
    return std::unique_ptr<T>(typed);
}

}  // namespace Vorlet
