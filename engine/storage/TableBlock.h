#pragma once
// One block of an object table (and the mount table, pod block 1): 64 entries of 64 bytes,
// the used ones first in strictly ascending ID order, every slot after them zero. The block
// keeps OR masks of the types, subtypes and attributes placed in it since it was loaded,
// so scans can skip it without taking its mutex. Lookups by ID take no lock: they read
// under the block's version (VersionedReads.h), so every change of the entry bytes goes
// through the word writers here.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/Cpu.h"
#include "engine/storage/ObjectTableEntry.h"
#include "engine/storage/ObjectTableQuery.h"
#include "engine/storage/VersionedReads.h"
#include "engine/storage/VorletBlock.h"
#include "engine/values/IntegrityReport.h"

struct TableStatistics;

namespace Vorlet {

constexpr uint32_t kEntriesPerTableBlock = 64;

class TableBlock;
class TableSegmentIndex;

// The type, subtype and attribute bits of every entry placed in a block or segment since it
// was loaded, ORed together, so that scans skip what cannot match without taking a lock.
// Removals never clear bits.
class TableMasks {
public:
    void Or(uint16_t type, uint16_t subtype, uint32_t attributes) {
        types_.fetch_or(type, std::memory_order_relaxed);
        subtypes_.fetch_or(subtype, std::memory_order_relaxed);
        attributes_.fetch_or(attributes, std::memory_order_relaxed);
    }
    void Or(const TableMasks& other) { Or(other.Types(), other.Subtypes(), other.Attributes()); }
    uint16_t Types() const { return types_.load(std::memory_order_relaxed); }
    uint16_t Subtypes() const { return subtypes_.load(std::memory_order_relaxed); }
    uint32_t Attributes() const { return attributes_.load(std::memory_order_relaxed); }
    bool MayMatch(const VorletQuery& query) const {
        return MasksMayMatch(query, Types(), Subtypes(), Attributes());
    }

private:
    std::atomic<uint16_t> types_{0};
    std::atomic<uint16_t> subtypes_{0};
    std::atomic<uint32_t> attributes_{0};
};

// What the tables read and set on a stored object when they file its entry: the object's
// own copy of the entry, and the block and slot that now hold it. The object store's
// handles carry these; the caller holds the object's mutex.
struct TableEntryHolder {
    ObjectTableEntry entry;
    TableBlock* tableBlock = nullptr;
    uint8_t entrySlotHint = 0;
};

// What a lock-free lookup reads of a table block: the tags, the version and where the
// data is, which a segment keeps side by side for all its blocks, two cache lines each. A
// slot's tag is a hash byte of the ID stored there, so a lookup finds the slot from the
// tags and reads one line of the data, where a search would read a line an entry. The
// block owns the contents and changes them under its mutex; the head lives with the block
// until a segment takes it in.
struct TableLookupHead {
    // Slot s's tag in byte s % 8 of word s / 8, low byte first; free slots hold 0.
    std::atomic<uint64_t> tags[kEntriesPerTableBlock / 8] = {};
    // Odd while a writer changes the entries or tags (VersionedReads.h).
    std::atomic<uint32_t> version{0};
    // Set last when a block moves its head in: a segment may take in a block made on first
    // use while lookups read its other heads.
    std::atomic<TableBlock*> block{nullptr};
    // Null unless word-aligned (other data is read locked) and in memory: a block of an
    // opened table whose entries have not come in yet is read locked, which brings them in.
    std::atomic<const uint8_t*> data{nullptr};

    static uint8_t TagOf(uint64_t id) {
        return static_cast<uint8_t>((id * 0x9E3779B97F4A7C15ULL) >> 56);
    }
    // Bit s set when slot s's tag is tag (free slots included when tag is 0); a view taken
    // without the mutex, so only inside a versioned read.
    uint64_t SlotsTagged(uint8_t tag) const;
    // The same from the tag words one at a time: what SlotsTagged answers where it has no
    // vector loads, and what tests hold it to.
    uint64_t SlotsTaggedByWords(uint8_t tag) const;
    // One lock-free try at copying size bytes (0, 32 or 64) of id's entry to out: 1 found,
    // 0 not here, -1 when a writer interfered or the data is not word-aligned (ask again
    // the full way). Short, so that lookups in a row overlap their cache misses.
    int QuickRead(uint64_t id, uint8_t* out, uint32_t size) const;
};

class TableBlock : public VorletBlock {
public:
    // Counts the entries up to the first zero ID and builds the masks. The buffer (4096
    // bytes, or null for a block that could not be read) belongs to the caller. zeros: the
    // buffer is known to hold zeros (a block just grown), so it is not read.
    TableBlock(uint32_t index, uint8_t* data, bool zeros = false);
    // A block of an opened table whose stored bytes the table read in passing (stored, 4096
    // bytes, the caller's): count, masks, tags and IDs come from them, while data (zeros
    // until then, in memory that can be read back into) gets them only on first use, read
    // from where storeAt in from says. A failed read then fails that use, as the same read
    // of a released block does.
    TableBlock(uint32_t index, uint8_t* data, const uint8_t* stored, BlockStreams::BlockStream* from,
               uint64_t storeAt);

    // Files the holder's entry at its sorted place and records block and slot in the
    // holder. False when the block is full, has no data or the ID is 0. Throws
    // Exceptions::DuplicateEntryException when the ID is already here; the block is then
    // unchanged.
    bool InsertEntry(TableEntryHolder* holder);
    // Copies the whole entry; false when the ID is not here. guessCount, when not 0,
    // stands in for the count in guessing where the ID lies, and data, when not null, is
    // this block's data as the caller has it, so that the search need not wait for the
    // block object.
    bool FindEntry(uint64_t id, ObjectTableEntry* out, uint32_t guessCount = 0,
                   const uint8_t* data = nullptr);
    bool GetRecord(uint64_t id, VorletRecord* out, uint32_t guessCount = 0,
                   const uint8_t* data = nullptr);
    bool ContainsEntry(uint64_t id);
    // The stored entry of id, sought first in slotHint (a handle's hint of where it was);
    // false when the ID is not here.
    bool ReadEntry(uint64_t id, uint8_t slotHint, ObjectTableEntry* out);
    // A handle's write-back: overwrites the whole stored entry with *entry's ID, sought first
    // in *slotHint. The tag count stored is the one found plus tagCountDelta, held within
    // 0..255, since other handles may have changed it meanwhile; *entry gets that count and
    // *slotHint the slot. The entry's bits join the block's and its segment's masks before
    // the entry can be read, so no scan that skips by mask misses it. False when the ID is
    // not here (nothing changes).
    bool WriteBack(ObjectTableEntry* entry, uint8_t* slotHint, int tagCountDelta);
    // Removes the entry; later entries move down and the freed slot is zeroed. Masks keep
    // their bits.
    bool RemoveEntry(uint64_t id);
    // Overwrites the first 32 bytes (ID to block count) of the entry with that ID and ORs
    // its bits into the masks (the segment's too); the lock owner, stamps and extent stay.
    bool UpdateRecord(const ObjectTableEntry& entry);
    // Adds delta when the result stays within 0..255. -1 when the ID is not here, else 1
    // when the count changed and 0 when it did not.
    int AddToTagCount(uint64_t id, int16_t delta);

    // Appends the first 32 bytes of each entry the query accepts (all without a query),
    // from the cursor's slot, moving the slot past each result. A query whose type list or
    // include attributes the block's masks rule out gives 0 with the slot reset. At the
    // cursor's limit sets more and stops; at the block's end the slot returns to 0. Answers
    // the number added by this call.
    uint8_t FindEntries(QueryCursor* cursor, std::vector<VorletRecord>& out, const VorletQuery* query);
    uint8_t ListIds(QueryCursor* cursor, std::vector<uint64_t>& out);
    // The entry at or after *slot whose type and subtype equal those given (0 = any); on a
    // hit copies it, moves *slot past it and answers true.
    bool NextEntry(uint8_t* slot, uint16_t type, uint16_t subtype, ObjectTableEntry* out);

    // Records of entries created, modified or deleted in the stamp window (from, to].
    void CollectChanges(std::vector<VorletRecord>& created, std::vector<VorletRecord>& modified,
                        std::vector<VorletRecord>& deleted, uint64_t from, uint64_t to);
    // Markers of the events and tag (0 = any) in the time window (0 = open ends), unless the
    // set already holds one with the same created stamp.
    void CollectMarkers(std::set<MarkerRecord>& set, uint16_t eventMask, uint16_t tag, uint64_t fromTime,
                        uint64_t toTime);

    void AddStatistics(TableStatistics* stats);
    // Checks each used slot (entry check, class, strictly ascending IDs), that every slot
    // after them is zero and, for the mount table, the number of entries (10 with pool
    // storage, else 4). Reports each finding and answers false on any; stops adding when
    // the report asks it to. entryCounter (may be null) grows by the count.
    bool CheckIntegrity(IntegrityReport* report, uint8_t vorletClass, uint64_t* entryCounter, bool poolStorage,
                        bool mountTable);

    uint8_t Count();
    // The ID in slot (0 for a free slot or a block without data), read under the mutex.
    uint64_t IdInSlot(uint32_t slot);
    bool HasData() const { return entries_ != nullptr; }
    const TableMasks& Masks() const { return masks_; }

    // Moves the lookup head into to (back into one of the block's own when null); before
    // the block is shared with a segment, or once the segment is gone.
    void MoveHead(TableLookupHead* to);
    const TableLookupHead& Head() const { return *head_; }

    // Ties the block to a table's segment: its IDs join the segment index and its masks
    // the segment's masks, and later changes keep both up to date. Before the block is
    // shared; all null detaches it (when the segment goes before the block). Answers the
    // block's entry count.
    // With deferred, the block's (ID, segment) pairs go there for the caller to file instead.
    uint32_t AttachSegment(TableSegmentIndex* index, uint32_t segment, TableMasks* segmentMasks,
                           std::vector<std::pair<uint64_t, uint32_t>>* deferred = nullptr);

private:
    friend struct TableLookupHead;
    // The caller holds blockMutex: brings the entries in if they are not, and lets
    // lock-free lookups at them from then on; every locked read or change of the entries
    // asks it first. False when they could not be read back (an I/O error): touch nothing.
    bool BringIn();
    // Count, masks and tags from stored bytes; the IDs too when keepIds (for AttachSegment).
    void Survey(const uint8_t* bytes, bool keepIds);
    // Data for a lock-free read: the entries when they are in memory, else null.
    const uint8_t* EntriesInMemory() const { return IsResident() ? entries_ : nullptr; }
    // Entry bytes as little-endian words, atomic when the data is word-aligned.
    uint64_t WordAt(size_t offset) const { return LoadWord(entries_, offset, wordAligned_); }
    void SetWord(size_t offset, uint64_t value) {
        StoreWord(entries_, offset, value, wordAligned_);
    }
    uint64_t IdAt(uint32_t slot) const {
        return WordAt(size_t{slot} * kObjectTableEntrySize);
    }
    // The same, from word-aligned block data as a caller that has it at hand passes it.
    static uint64_t IdIn(const uint8_t* data, uint32_t slot) {
        return LoadWord(data, size_t{slot} * kObjectTableEntrySize, true);
    }
    // Writers: the caller holds blockMutex and a VersionedWrite.
    void PutEntry(uint32_t slot, const uint8_t* bytes, uint32_t size = kObjectTableEntrySize);
    void MoveEntries(uint32_t to, uint32_t from, uint32_t n);
    // The head's tags as 64 bytes in slot order, and back.
    void LoadTags(uint8_t* tags) const;
    void StoreTags(const uint8_t* tags);
    // Copies size bytes (0, 32 or 64) of the entry in slot; word-aligned data only.
    static void CopyEntry(const uint8_t* data, uint32_t slot, uint8_t* out, uint32_t size);
    // Finds id and hands its entry bytes to take, without the mutex when the data allows.
    template <typename Take>
    bool Look(uint64_t id, uint32_t guessCount, const uint8_t* data, uint32_t size, Take take);
    // Look for an entry or record (the stored form's first sizeof(Record) bytes) into out.
    template <typename Record>
    bool LookFor(uint64_t id, Record* out, uint32_t guessCount, const uint8_t* data);
    // Finds id in word-aligned data without the mutex and copies size bytes of its entry to
    // out; false when it is not here. Only inside a versioned read.
    bool SearchCopy(const uint8_t* data, uint64_t id, uint32_t guessCount, uint8_t* out,
                    uint32_t size) const {
        const uint32_t slot =
            LowerBound(id, guessCount ? guessCount : count_.load(std::memory_order_relaxed), data);
        if (slot >= count_.load(std::memory_order_relaxed) || IdIn(data, slot) != id) return false;
        CopyEntry(data, slot, out, size);
        return true;
    }
    uint8_t* EntryAt(uint32_t slot) const { return entries_ + slot * kObjectTableEntrySize; }
    // The slot an ID's rank in n (1..64) random IDs most likely is.
    static uint32_t GuessSlot(uint64_t id, uint32_t n) {
        const uint64_t key = (id & ~kClassBits) >> 32;  // 30 bits
        const uint32_t guess = static_cast<uint32_t>((key * n) >> 30);
        return guess < n ? guess : n - 1;
    }
    // FindEntries through the query's own Matches, entry by entry; the caller holds the mutex.
    uint8_t FindEntriesOneByOne(QueryCursor* cursor, std::vector<VorletRecord>& out, const VorletQuery& query);
    // The first slot whose ID is not below id (count when none), guessed from guessCount
    // entries; read from data when not null (lock-free readers), else under the mutex.
    uint32_t LowerBound(uint64_t id, uint32_t guessCount, const uint8_t* data) const;
    template <typename IdOf>
    uint32_t LowerBoundBy(IdOf idOf, uint64_t id, uint32_t guessCount) const;
    // The slot holding id, tried first at hint when one is given, or -1: the one way every
    // locked find, update, write-back and removal locates an entry. The caller holds the
    // mutex.
    static constexpr uint32_t kNoHint = kEntriesPerTableBlock;
    int Locate(uint64_t id, uint32_t hint = kNoHint) const;
    // Into the block's masks and its segment's; the caller holds the mutex.
    void OrMasks(uint16_t type, uint16_t subtype, uint32_t attributes);

    uint8_t* entries_;               // the block data
    std::atomic<uint8_t> count_{0};  // changed under blockMutex, read by lock-free lookups
    TableMasks masks_;
    TableMasks* segmentMasks_ = nullptr;         // blockMutex
    TableSegmentIndex* segmentIndex_ = nullptr;  // blockMutex
    uint32_t segmentNumber_ = 0;                 // blockMutex
    bool wordAligned_ = false;  // atomics need 8-byte alignment; other data is read locked
    std::unique_ptr<TableLookupHead> ownHead_;
    TableLookupHead* head_;
    // The IDs of a block whose entries are not in memory, until AttachSegment files them.
    std::unique_ptr<uint64_t[]> pendingIds_;
};

// Defined here so that a lookup's search and copy inline into one frame: each call would
// push registers, and the stores of lookups in flight compete for the store buffer.
namespace TableBlockDetail {
template <uint32_t Words>
inline void CopyWords(const uint64_t* from, uint8_t* out) {
    VB_UNROLL(8)
    for (uint32_t w = 0; w < Words; ++w) {
        const uint64_t word = Platform::LoadRelaxed(from + w);
        std::memcpy(out + w * 8, &word, 8);
    }
}
}  // namespace TableBlockDetail

inline void TableBlock::CopyEntry(const uint8_t* data, uint32_t slot, uint8_t* out, uint32_t size) {
    // Whole words as they lie: the copy keeps the stored byte order.
    const auto* from =
        reinterpret_cast<const uint64_t*>(data + size_t{slot} * kObjectTableEntrySize);
    if (size >= kObjectTableEntrySize)
        TableBlockDetail::CopyWords<kObjectTableEntrySize / 8>(from, out);
    else if (size >= kVorletRecordSize)
        TableBlockDetail::CopyWords<kVorletRecordSize / 8>(from, out);
}

inline uint64_t TableLookupHead::SlotsTaggedByWords(uint8_t tag) const {
    return Platform::Portable::BytesEqualMask64(tags, tag);
}

inline uint64_t TableLookupHead::SlotsTagged(uint8_t tag) const {
    static_assert(sizeof(tags) == 64, "one line of tags");
    return Platform::BytesEqualMask64(tags, tag);
}

inline int TableLookupHead::QuickRead(uint64_t id, uint8_t* out, uint32_t size) const {
    const uint8_t* bytes = data.load(std::memory_order_acquire);
    if (!bytes) return -1;
    if (id == 0) return 0;  // the ID of every free slot
    const uint32_t before = version.load(std::memory_order_acquire);
    if ((before & 1) != 0) return -1;
    bool found = false;
    // Free slots hold ID 0, never a lookup's, so their tags need no mask.
    for (uint64_t slots = SlotsTagged(TagOf(id)); slots != 0; slots &= slots - 1) {
        const uint32_t slot = Platform::CountTrailingZeros64(slots);
        if (TableBlock::IdIn(bytes, slot) == id) {
            TableBlock::CopyEntry(bytes, slot, out, size);
            found = true;
            break;
        }
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    if (version.load(std::memory_order_relaxed) != before) return -1;
    return found ? 1 : 0;
}

template <typename IdOf>
inline uint32_t TableBlock::LowerBoundBy(IdOf idOf, uint64_t id, uint32_t guessCount) const {
    // Bounded by 64 whatever a lock-free reader meets.
    const uint32_t n =
        std::min<uint32_t>(count_.load(std::memory_order_relaxed), kEntriesPerTableBlock);
    // Slots from the count on read as the largest ID, so the slots read depend only on id
    // and guessCount: a lookup need not wait for the count before its first data load.
    auto at = [&](uint32_t slot) {
        const uint64_t v = idOf(slot);
        return slot < n ? v : ~0ULL;
    };
    // IDs are random below their class bits, so an ID's rank in a block is about its value's
    // share of the 62-bit range. Galloping out from that guess touches one or two cache
    // lines where a plain binary search over 64 entries touches six; skewed IDs only cost
    // the galloping steps, and the result is the same.
    const uint32_t guess =
        GuessSlot(id, std::clamp<uint32_t>(guessCount, 1, kEntriesPerTableBlock));
    uint32_t lo, hi;  // the answer lies in [lo, hi]; at(hi) >= id unless hi == 64
    if (at(guess) < id) {
        lo = guess + 1;
        hi = kEntriesPerTableBlock;
        for (uint32_t step = 1; guess + step < kEntriesPerTableBlock; step *= 2) {
            if (at(guess + step) >= id) {
                hi = guess + step;
                break;
            }
            lo = guess + step + 1;
        }
    } else {
        lo = 0;
        hi = guess;
        for (uint32_t step = 1; step <= guess; step *= 2) {
            if (at(guess - step) < id) {
                lo = guess - step + 1;
                break;
            }
            hi = guess - step;
        }
    }
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (at(mid) < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return std::min(lo, n);
}

inline uint32_t TableBlock::LowerBound(uint64_t id, uint32_t guessCount,
                                       const uint8_t* data) const {
    if (data)
        return LowerBoundBy([data](uint32_t slot) { return IdIn(data, slot); }, id, guessCount);
    return LowerBoundBy([this](uint32_t slot) { return IdAt(slot); }, id, guessCount);
}

}  // namespace Vorlet
