/*
 * Keeps up to 64 entries sorted by ID in one 4096-byte buffer, and looks up, scans, edits and
 * checks them. Survey derives the count, masks and lookup tags from the stored bytes, and later
 * edits keep them in step. FindEntry, GetRecord and ContainsEntry end in Look, which first tries a
 * versioned read without the mutex, then falls back to blockMutex, BringIn and Locate. Edits take
 * blockMutex, call BringIn and find the slot, widen the masks if they write type or attribute
 * bits, change the bytes inside a VersionedWrite and mark the block dirty. FindEntries and ListIds
 * can stop midway and resume from the cursor's slot.
 */
#include "engine/storage/TableBlock.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>

#include "engine/storage/BlockSize.h"
#include "engine/storage/Exceptions.h"
#include "engine/storage/TableSegmentIndex.h"
#include "engine/storage/TableStatistics.h"
#include "engine/storage/VersionedReads.h"
#include "engine/values/VorletKinds.h"

namespace Vorlet {

// Slots tile the buffer exactly: slot 63 starts at byte 4032 and ends at 4096. The code computes
// slot offsets by multiplication alone and relies on this.
static_assert(kEntriesPerTableBlock * kObjectTableEntrySize == kBlockSize, "a table block is 64 entries");

// Makes a block whose bytes are already in data. The head gets the data pointer only when the
// buffer is 8-byte aligned; otherwise it stays null and lookups go through the mutex.
TableBlock::TableBlock(uint32_t index, uint8_t* data, bool zeros)
    : VorletBlock(index, data),
      entries_(data),
      wordAligned_(reinterpret_cast<uintptr_t>(data) % 8 == 0),
      ownHead_(std::make_unique<TableLookupHead>()),
      head_(ownHead_.get()) {
    head_->block.store(this, std::memory_order_relaxed);
    head_->data.store(wordAligned_ ? entries_ : nullptr, std::memory_order_relaxed);
    // A zero buffer needs no survey: count 0, empty masks and zero tags are what the members start
    // with.
    if (!entries_ || zeros) return;
    Survey(entries_, false);
}

// Makes a block whose entries are still to be read in. The head's data pointer stays null, so
// lock-free lookups are turned to the locked path, where BringIn fetches the entries and then
// publishes the pointer.
TableBlock::TableBlock(uint32_t index, uint8_t* data, const uint8_t* stored, BlockStreams::BlockStream* from,
                       uint64_t storeAt)
    : VorletBlock(index, data),
      entries_(data),
      wordAligned_(reinterpret_cast<uintptr_t>(data) % 8 == 0),
      ownHead_(std::make_unique<TableLookupHead>()),
      head_(ownHead_.get()) {
    head_->block.store(this, std::memory_order_relaxed);
    if (!entries_ || !stored) return;
    // Surveys the passing copy, not data, which holds zeros at this point. The IDs are kept so
    // that AttachSegment can file them without reading the block in.
    Survey(stored, true);
    StartOutOfMemory(from, storeAt);
}

// Walks the slots until the first zero ID, or to slot 64 in a full block, collecting masks and
// tags on the way. With IDs 5, 9, 0 the count becomes 2. It takes no lock, as its callers are the
// constructors, before the block can be shared.
void TableBlock::Survey(const uint8_t* bytes, bool keepIds) {
    uint8_t n = 0;
    // Starts at zero because free slots must hold tag 0; the loop fills just the used ones.
    uint8_t tags[kEntriesPerTableBlock] = {};
    uint64_t ids[kEntriesPerTableBlock];
    while (n < kEntriesPerTableBlock) {
        const uint8_t* e = bytes + size_t{n} * kObjectTableEntrySize;
        const uint64_t id = LoadU64(e, EntryOffsets::Id);
        if (id == 0) break;
        masks_.Or(LoadU16(e, EntryOffsets::Type), LoadU16(e, EntryOffsets::Subtype),
                  LoadU32(e, EntryOffsets::Attributes));
        tags[n] = TableLookupHead::TagOf(id);
        ids[n] = id;
        ++n;
    }
    StoreTags(tags);
    count_.store(n, std::memory_order_relaxed);
    if (keepIds && n > 0) {
        pendingIds_ = std::make_unique<uint64_t[]>(n);
        std::copy(ids, ids + n, pendingIds_.get());
    }
}

// A false answer means the entry bytes must not be used, so callers return their failure value at
// once.
bool TableBlock::BringIn() {
    blockMutex.AssertHeld();
    if (!ResidentLocked()) return false;
    // The release store pairs with the acquire load in QuickRead: a reader that sees the pointer
    // also sees the bytes brought in before it. The relaxed test is enough, since the pointer
    // changes under blockMutex once the block is in use. Unaligned data is never published.
    if (wordAligned_ && entries_ && !head_->data.load(std::memory_order_relaxed))
        head_->data.store(entries_, std::memory_order_release);
    return true;
}

// Copies tags, version and data pointer into the new head and then makes it current. Passing null
// always allocates a fresh head, so the early return below applies just to a non-null target that
// is already in use.
void TableBlock::MoveHead(TableLookupHead* to) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    std::unique_ptr<TableLookupHead> own;
    if (!to) {
        own = std::make_unique<TableLookupHead>();
        to = own.get();
    }
    if (to == head_) return;
    uint8_t tags[kEntriesPerTableBlock];
    // Must run before head_ changes, because LoadTags reads through head_; StoreTags below then
    // writes to the new head for the same reason.
    LoadTags(tags);
    to->version.store(head_->version.load(std::memory_order_relaxed), std::memory_order_relaxed);
    to->data.store(head_->data.load(std::memory_order_relaxed), std::memory_order_release);
    head_ = to;
    StoreTags(tags);
    // Published after the other fields, so a reader that finds the block pointer with an acquire
    // load finds tags, version and data filled in.
    to->block.store(this, std::memory_order_release);
    // Replacing ownHead_ frees a previously owned head, so it comes after head_ points elsewhere.
    // When the target belongs to a segment, own is null and the block is left owning no head.
    ownHead_ = std::move(own);
}

// Tag words hold slots low byte first, that is in slot order in memory on little-endian
// machines: the words go to and from the byte array as they are.
void TableBlock::LoadTags(uint8_t* tags) const {
    VB_UNROLL(8)
    for (uint32_t w = 0; w < kEntriesPerTableBlock / 8; ++w) {
        // Slot 10, for example, is byte 2 of word 1 and lands in tags[10]. The conversion keeps
        // that true on big-endian machines too.
        const uint64_t word = Platform::ToLittleEndian64(head_->tags[w].load(std::memory_order_relaxed));
        std::memcpy(tags + w * 8, &word, 8);
    }
}

void TableBlock::StoreTags(const uint8_t* tags) {
    VB_UNROLL(8)
    for (uint32_t w = 0; w < kEntriesPerTableBlock / 8; ++w) {
        uint64_t word;
        std::memcpy(&word, tags + w * 8, 8);
        head_->tags[w].store(Platform::FromLittleEndian64(word), std::memory_order_relaxed);
    }
}

// Writes size bytes at the slot, eight at a time, so size must be a multiple of 8. Null bytes
// write zeros, which is how RemoveEntry clears the freed slot.
void TableBlock::PutEntry(uint32_t slot, const uint8_t* bytes, uint32_t size) {
    blockMutex.AssertHeld();
    const size_t at = size_t{slot} * kObjectTableEntrySize;
    for (uint32_t w = 0; w < size; w += 8) SetWord(at + w, bytes ? LoadU64(bytes, w) : 0);
}

// Shifts n entries, eight words each, so n = 3 moves 24 words. Callers shift by one slot, which
// makes source and target overlap. With n = 0 nothing moves.
void TableBlock::MoveEntries(uint32_t to, uint32_t from, uint32_t n) {
    blockMutex.AssertHeld();
    MoveWords(entries_, size_t{to} * kObjectTableEntrySize, size_t{from} * kObjectTableEntrySize,
              size_t{n} * kObjectTableEntrySize / 8, wordAligned_);
}

// Files the block's IDs from pendingIds_ when Survey kept them, which avoids reading the entries
// in; otherwise it takes them from the entries. The segment fields are set under the same lock, so
// an insert or removal that follows reports to the right segment.
uint32_t TableBlock::AttachSegment(TableSegmentIndex* index, uint32_t segment, TableMasks* segmentMasks,
                                   std::vector<std::pair<uint64_t, uint32_t>>* deferred) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    segmentIndex_ = index;
    segmentNumber_ = segment;
    segmentMasks_ = segmentMasks;
    const uint32_t n = count_.load(std::memory_order_relaxed);
    if (index) {
        auto file = [&](uint64_t id) {
            if (deferred) deferred->emplace_back(id, segment);
            else index->Add(id, segment);
        };
        if (pendingIds_) {
            for (uint32_t i = 0; i < n; ++i) file(pendingIds_[i]);
        } else if (BringIn()) {
            for (uint32_t i = 0; i < n; ++i) file(IdAt(i));
        }
    }
    // The kept IDs are a snapshot from the survey. They are dropped once used, and also on a
    // detach, since later edits do not update them.
    pendingIds_.reset();
    if (segmentMasks) segmentMasks->Or(masks_);
    return n;
}

// Callers run this before they write the entry bytes. In the other order a scan could test the old
// masks, skip the block and miss an entry that is already readable.
void TableBlock::OrMasks(uint16_t type, uint16_t subtype, uint32_t attributes) {
    blockMutex.AssertHeld();
    // The segment's first: scans test it before the block's.
    if (segmentMasks_) segmentMasks_->Or(type, subtype, attributes);
    masks_.Or(type, subtype, attributes);
}

uint8_t TableBlock::Count() {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    return count_.load(std::memory_order_relaxed);
}

uint64_t TableBlock::IdInSlot(uint32_t slot) {
    if (!entries_ || slot >= kEntriesPerTableBlock) return 0;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!BringIn()) return 0;
    return IdAt(slot);
}

// Tries the hint, then a search. The default hint of 64 is never below the count, so it goes
// straight to the search. ID 0 is refused because it marks a free slot.
int TableBlock::Locate(uint64_t id, uint32_t hint) const {
    blockMutex.AssertHeld();
    if (!entries_ || id == 0) return -1;
    const uint32_t n = count_.load(std::memory_order_relaxed);
    if (hint < n && IdAt(hint) == id) return static_cast<int>(hint);
    const uint32_t slot = LowerBound(id, n, nullptr);
    // LowerBound answers n when every stored ID is smaller, so the bound is tested before the slot
    // is read.
    return slot < n && IdAt(slot) == id ? static_cast<int>(slot) : -1;
}

// Finds the sorted slot, shifts the later entries up by one and writes the new entry into the gap.
// The refusals and the duplicate exception come before the first change, so a failed insert leaves
// block, masks and holder as they were.
bool TableBlock::InsertEntry(TableEntryHolder* holder) {
    if (!holder || !entries_ || holder->entry.id == 0) return false;
    const uint64_t id = holder->entry.id;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!BringIn()) return false;
    const uint32_t n = count_.load(std::memory_order_relaxed);
    if (n >= kEntriesPerTableBlock) return false;
    uint32_t slot;
    if (n == 0) {
        // An ID above the last one is appended without a search. Past this test the new ID is at
        // most the last one, so LowerBound gives a slot below n and reading that slot is valid.
        slot = 0;
    } else if (id > IdAt(n - 1u)) {
        slot = n;
    } else {
        slot = LowerBound(id, n, nullptr);
        if (IdAt(slot) == id) throw Exceptions::DuplicateEntryException(id);
    }
    uint8_t bytes[kObjectTableEntrySize];
    holder->entry.Store(bytes);
    uint8_t tags[kEntriesPerTableBlock];
    LoadTags(tags);
    // With n = 5 and slot = 2, tags 2 to 4 move to 3 to 5 and slot 2 takes the new tag. n is at
    // most 63 here, so the shift ends inside the array. This works on a local copy, to keep the
    // versioned write short.
    std::memmove(tags + slot + 1, tags + slot, n - slot);
    tags[slot] = TableLookupHead::TagOf(id);
    OrMasks(holder->entry.type, holder->entry.subtype, holder->entry.attributes);
    {
        // Entries, tags and count change under one version. Otherwise a lock-free lookup could
        // pair shifted entries with old tags or an old count and report a stored ID as absent.
        VersionedWrite change(head_->version);
        MoveEntries(slot + 1, slot, n - slot);
        PutEntry(slot, bytes);
        StoreTags(tags);
        count_.store(static_cast<uint8_t>(n + 1), std::memory_order_relaxed);
    }
    holder->tableBlock = this;
    holder->entrySlotHint = static_cast<uint8_t>(slot);
    dirty = 1;
    if (segmentIndex_) segmentIndex_->Add(id, segmentNumber_);
    return true;
}

template <typename Take>
bool TableBlock::Look(uint64_t id, uint32_t guessCount, const uint8_t* data, uint32_t size,
                      Take take) {
    if (id == 0) return false;
    // Without published, aligned data the lock-free try is skipped, and the locked path below
    // brings the entries in when needed.
    if (data && wordAligned_) {
        uint8_t copy[kObjectTableEntrySize];
        bool found = false;
        // A true answer means no writer interfered, so both a hit and a miss are final. On false,
        // found and copy may stem from a half-made change and are ignored.
        if (ReadVersioned(head_->version,
                          [&] { found = SearchCopy(data, id, guessCount, copy, size); })) {
            // take runs after the version check has passed, never on bytes that might be torn.
            if (found) take(copy);
            return found;
        }
    }
    if (!entries_) return false;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!BringIn()) return false;
    const int slot = Locate(id);
    if (slot < 0) return false;
    take(EntryAt(static_cast<uint32_t>(slot)));
    return true;
}

template <typename Record>
bool TableBlock::LookFor(uint64_t id, Record* out, uint32_t guessCount, const uint8_t* data) {
    // The size decides how much is copied: a whole entry, the shorter record, or nothing when the
    // caller passes no out and just wants to know whether the ID is there.
    const uint32_t size = out ? static_cast<uint32_t>(sizeof(Record)) : 0;
    auto take = [&](const uint8_t* e) {
        if (out) *out = Record::Load(e);
    };
    if (data) return Look(id, guessCount, data, size, take);
    // guessCount is not used here; a 0 makes the search guess from the block's own count.
    return Look(id, 0, EntriesInMemory(), size, take);
}

bool TableBlock::FindEntry(uint64_t id, ObjectTableEntry* out, uint32_t guessCount,
                           const uint8_t* data) {
    return LookFor(id, out, guessCount, data);
}

bool TableBlock::GetRecord(uint64_t id, VorletRecord* out, uint32_t guessCount,
                           const uint8_t* data) {
    return LookFor(id, out, guessCount, data);
}

bool TableBlock::ContainsEntry(uint64_t id) {
    return Look(id, 0, EntriesInMemory(), 0, [](const uint8_t*) {});
}

bool TableBlock::ReadEntry(uint64_t id, uint8_t slotHint, ObjectTableEntry* out) {
    if (!out) return false;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!BringIn()) return false;
    const int slot = Locate(id, slotHint);
    if (slot < 0) return false;
    *out = ObjectTableEntry::Load(EntryAt(static_cast<uint32_t>(slot)));
    return true;
}

// Works on the caller's copy but takes the tag count from the stored entry, so the count in *entry
// on the way in has no effect. *entry and *slotHint are changed only after the ID has been found.
bool TableBlock::WriteBack(ObjectTableEntry* entry, uint8_t* slotHint, int tagCountDelta) {
    if (!entry || !slotHint) return false;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!BringIn()) return false;
    const int found = Locate(entry->id, *slotHint);
    if (found < 0) return false;
    const auto slot = static_cast<uint32_t>(found);
    // Summed as int so that it cannot wrap before the clamp: 254 stored plus 3 gives 257 and is
    // stored as 255, and 1 plus -2 is stored as 0.
    const int merged = int{LoadU8(EntryAt(slot), EntryOffsets::TagCount)} + tagCountDelta;
    entry->tagCount = static_cast<uint8_t>(std::clamp(merged, 0, 255));
    uint8_t bytes[kObjectTableEntrySize];
    entry->Store(bytes);
    OrMasks(entry->type, entry->subtype, entry->attributes);
    {
        // The ID stays, so do the slot's tag and the segment index's pair.
        VersionedWrite change(head_->version);
        PutEntry(slot, bytes);
    }
    *slotHint = static_cast<uint8_t>(slot);
    dirty = 1;
    return true;
}

bool TableBlock::RemoveEntry(uint64_t id) {
    if (!entries_ || id == 0) return false;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!BringIn()) return false;
    int found = Locate(id);
    if (found < 0) return false;
    const uint32_t slot = static_cast<uint32_t>(found), n = count_.load(std::memory_order_relaxed);
    uint8_t tags[kEntriesPerTableBlock];
    LoadTags(tags);
    // With n = 5 and slot = 2, tags 3 and 4 move to 2 and 3, and tag 4 is cleared. Removing the
    // last entry moves nothing. The entries below follow the same pattern.
    std::memmove(tags + slot, tags + slot + 1, n - slot - 1u);
    tags[n - 1u] = 0;
    {
        VersionedWrite change(head_->version);
        MoveEntries(slot, slot + 1, n - slot - 1u);
        // The freed slot must become zero: Survey finds the end of the entries by the first zero
        // ID, so a leftover copy would be counted again at the next load.
        PutEntry(n - 1u, nullptr);
        StoreTags(tags);
        count_.store(static_cast<uint8_t>(n - 1u), std::memory_order_relaxed);
    }
    dirty = 1;
    if (segmentIndex_) segmentIndex_->Remove(id, segmentNumber_);
    return true;
}

bool TableBlock::UpdateRecord(const ObjectTableEntry& entry) {
    if (!entries_ || entry.id == 0) return false;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!BringIn()) return false;
    int slot = Locate(entry.id);
    if (slot < 0) return false;
    uint8_t bytes[kVorletRecordSize];
    VorletRecord::FromEntry(entry).Store(bytes);
    OrMasks(entry.type, entry.subtype, entry.attributes);
    {
        VersionedWrite change(head_->version);
        // Writes just the record's part of the slot. The ID is among these bytes but equals the
        // one stored, so tags and order still hold.
        PutEntry(static_cast<uint32_t>(slot), bytes, kVorletRecordSize);
    }
    dirty = 1;
    return true;
}

int TableBlock::AddToTagCount(uint64_t id, int16_t delta) {
    if (!entries_ || id == 0) return -1;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!BringIn()) return -1;
    int slot = Locate(id);
    if (slot < 0) return -1;
    uint8_t e[kObjectTableEntrySize];
    // PutEntry writes whole words, so the entry is copied, one byte of it changed and the copy
    // written back. The masks need no update, as type, subtype and attributes stay the same.
    std::memcpy(e, EntryAt(static_cast<uint32_t>(slot)), sizeof e);
    int now = LoadU8(e, EntryOffsets::TagCount) + delta;
    // Out of range means no change, not a clamp as in WriteBack: 250 plus 10 leaves 250 and
    // answers 0. The block is then not marked dirty either.
    if (delta == 0 || now < 0 || now > 255) return 0;
    StoreU8(e, EntryOffsets::TagCount, static_cast<uint8_t>(now));
    {
        VersionedWrite change(head_->version);
        PutEntry(static_cast<uint32_t>(slot), e);
    }
    dirty = 1;
    return 1;
}

uint8_t TableBlock::FindEntries(QueryCursor* cursor, std::vector<VorletRecord>& out, const VorletQuery* query) {
    if (!cursor || !entries_) return 0;
    // Tested before the mutex is taken, so a block that cannot match costs no lock. Mask bits stay
    // after removals, so a pass here does not promise a match.
    if (query && !masks_.MayMatch(*query)) {
        cursor->slot = 0;
        return 0;
    }
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!BringIn()) return 0;
    if (count_ == 0) return 0;
    // A subclass may override Matches (tests watch which entries reach it), so only a plain
    // search record is tested on the stored bytes.
    if (query && typeid(*query) != typeid(VorletQuery)) return FindEntriesOneByOne(cursor, out, *query);
    const uint32_t from = cursor->slot;
    // Reached when an earlier call hit the limit on the last entry: it left the slot at the count
    // and set more. This call finds nothing left and resets the slot.
    if (from >= count_) {
        cursor->slot = 0;
        return 0;
    }
    if (cursor->results >= cursor->limit) {
        cursor->more = 1;
        return 0;
    }
    // Slot numbers are gathered first and records copied after, so the limit is applied to matches
    // and not to slots looked at. The numbers must be in ascending order, since the cursor resumes
    // after the last one taken.
    uint8_t picked[kEntriesPerTableBlock];
    uint32_t n = count_ - from;
    if (query) {
        n = query->SelectEntries(entries_, from, count_, picked);
    } else {
        for (uint32_t i = 0; i < n; ++i) picked[i] = static_cast<uint8_t>(from + i);
    }
    // With limit 100, results 95 and 8 matches, room is 5: five records are added, the slot moves
    // just past the fifth match and more is set.
    const uint64_t room = cursor->limit - cursor->results;
    const uint32_t take = room < n ? static_cast<uint32_t>(room) : n;
    uint32_t added = 0;
    bool full = false;
    try {
        for (; added < take; ++added) out.push_back(VorletRecord::Load(EntryAt(picked[added])));
    } catch (const std::bad_alloc&) {
        // Running out of memory ends the call like a reached limit. Records already appended stay
        // counted, and the next call goes on after the last of them.
        full = true;
    }
    cursor->results += added;
    if (added > 0) cursor->slot = static_cast<uint8_t>(picked[added - 1] + 1);
    if (full || cursor->results >= cursor->limit) {
        cursor->more = 1;
        return static_cast<uint8_t>(added);
    }
    cursor->slot = 0;
    return static_cast<uint8_t>(added);
}

// Gives the same results as the batch path, but calls the query's own Matches. The cursor moves
// after each successful append, so an append that throws leaves it before that entry, which is
// tried again on the next call.
uint8_t TableBlock::FindEntriesOneByOne(QueryCursor* cursor, std::vector<VorletRecord>& out, const VorletQuery& query) {
    uint8_t added = 0;
    try {
        for (uint32_t i = cursor->slot; i < count_; ++i) {
            if (cursor->results >= cursor->limit) {
                cursor->more = 1;
                return added;
            }
            const uint8_t* bytes = EntryAt(i);
            if (!query.Matches(ObjectTableEntry::Load(bytes))) continue;
            out.push_back(VorletRecord::Load(bytes));
            ++added;
            ++cursor->results;
            cursor->slot = static_cast<uint8_t>(i + 1);
            // Checked again right after an append, so that more is set at once, even when this was
            // the block's last entry.
            if (cursor->results >= cursor->limit) {
                cursor->more = 1;
                return added;
            }
        }
    } catch (const std::bad_alloc&) {
        cursor->more = 1;
        return added;
    }
    cursor->slot = 0;
    return added;
}

// Unlike FindEntries, it tests the limit just before an append. If the limit is reached exactly on
// the last entry, the loop ends, the slot returns to 0 and more is left as it was.
uint8_t TableBlock::ListIds(QueryCursor* cursor, std::vector<uint64_t>& out) {
    if (!cursor || !entries_) return 0;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!BringIn()) return 0;
    if (count_ == 0) return 0;
    uint8_t added = 0;
    try {
        for (uint32_t i = cursor->slot; i < count_; ++i) {
            if (cursor->results >= cursor->limit) {
                cursor->more = 1;
                return added;
            }
            out.push_back(IdAt(i));
            ++added;
            ++cursor->results;
            cursor->slot = static_cast<uint8_t>(i + 1);
        }
    } catch (const std::bad_alloc&) {
        cursor->more = 1;
        return added;
    }
    cursor->slot = 0;
    return added;
}

// Resumes from *slot, which becomes 64 after a hit in the last slot of a full block; the next call
// then finds nothing. On a miss neither *slot nor *out is changed.
bool TableBlock::NextEntry(uint8_t* slot, uint16_t type, uint16_t subtype, ObjectTableEntry* out) {
    if (!entries_) return false;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!BringIn()) return false;
    for (uint32_t i = *slot; i < count_; ++i) {
        const uint8_t* e = EntryAt(i);
        if (type != 0 && LoadU16(e, EntryOffsets::Type) != type) continue;
        if (subtype != 0 && LoadU16(e, EntryOffsets::Subtype) != subtype) continue;
        *out = ObjectTableEntry::Load(e);
        *slot = static_cast<uint8_t>(i + 1);
        return true;
    }
    return false;
}

void TableBlock::CollectChanges(std::vector<VorletRecord>& created, std::vector<VorletRecord>& modified,
                                std::vector<VorletRecord>& deleted, uint64_t from, uint64_t to) {
    if (!entries_) return;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!BringIn()) return;
    for (uint32_t i = 0; i < count_; ++i) {
        ObjectTableEntry e = ObjectTableEntry::Load(EntryAt(i));
        uint64_t c = e.CreatedStamp(), m = e.ModifiedStamp();
        // The window excludes from and includes to, so adjoining windows neither repeat nor lose a
        // stamp: 200 belongs to (100, 200] and not to (200, 300]. An entry both created and
        // modified in the window goes into two lists.
        if (from < c && c <= to) created.push_back(VorletRecord::FromEntry(e));
        if (from < m && m <= to) {
            if (e.attributes & VorletAttributes::Deleted) deleted.push_back(VorletRecord::FromEntry(e));
            else modified.push_back(VorletRecord::FromEntry(e));
        }
    }
}

void TableBlock::CollectMarkers(std::set<MarkerRecord>& set, uint16_t eventMask, uint16_t tag, uint64_t fromTime,
                                uint64_t toTime) {
    if (!entries_) return;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!BringIn()) return;
    for (uint32_t i = 0; i < count_; ++i) {
        ObjectTableEntry e = ObjectTableEntry::Load(EntryAt(i));
        // The subtype is matched as a bit mask, so one shared bit is enough, and an eventMask of 0
        // selects nothing. Both time bounds below are inclusive.
        if (e.type != VorletTypes::Marker || (e.subtype & eventMask) == 0) continue;
        if (tag != 0 && e.MarkerTag() != tag) continue;
        const uint64_t time = e.MarkerTime();
        if ((fromTime != 0 && time < fromTime) || (toTime != 0 && time > toTime)) continue;
        MarkerRecord m;
        m.id = e.id;
        m.eventCode = e.subtype;
        m.markerTag = e.MarkerTag();
        m.time = time;
        m.created = e.CreatedStamp();
        m.tagCount = e.tagCount;
        set.insert(m);
    }
}

void TableBlock::AddStatistics(TableStatistics* stats) {
    if (!stats || !entries_) return;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!BringIn()) return;
    for (uint32_t i = 0; i < count_; ++i) stats->Add(ObjectTableEntry::Load(EntryAt(i)));
}

namespace {
const char* WrongClassMessage(uint8_t vorletClass) {
    switch (vorletClass) {
        case 0: return "Wrong Vorlet class found in a public table.";
        case 1: return "Wrong Vorlet class found in a private table.";
        case 2: return "Wrong Vorlet class found in a semi-private table.";
        default: return "Wrong Vorlet class found in a system table.";
    }
}
}  // namespace

// Goes on after a finding, so one call can report several; the result stays false even when the
// report asks to stop. Without a report it still runs through the block and answers.
bool TableBlock::CheckIntegrity(IntegrityReport* report, uint8_t vorletClass, uint64_t* entryCounter,
                                bool poolStorage, bool mountTable) {
    if (!entries_) {
        if (report) report->AddMessage("Table block " + std::to_string(index) + " has no data.");
        return false;
    }
    bool ok = true;
    bool more = true;  // false once the report asks the check to stop
    auto fail = [&](const std::string& message) {
        ok = false;
        if (report && more) more = report->AddMessage(message);
    };
    uint64_t localCounter = 0;
    uint64_t* counter = entryCounter ? entryCounter : &localCounter;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!BringIn()) {
        fail("Table block " + std::to_string(index) + " cannot be read.");
        return false;
    }
    std::string message;
    for (uint32_t i = 0; i < count_ && more; ++i) {
        ObjectTableEntry e = ObjectTableEntry::Load(EntryAt(i));
        if (!e.Check(message, poolStorage)) fail("Entry " + std::to_string(i) + " failed check: " + message);
        ++*counter;
        if (e.Class() != vorletClass) fail(WrongClassMessage(vorletClass));
        // Compared with the slot before it, so equal neighbours fail as well as descending ones.
        // LowerBound's search depends on this order.
        if (i > 0 && e.id <= IdAt(i - 1)) fail("Entries not sorted properly.");
    }
    // Survey stops counting at the first zero ID, so a nonzero ID from here on means that an entry
    // lies behind a gap, outside the range Locate searches.
    for (uint32_t i = count_; i < kEntriesPerTableBlock && more; ++i) {
        if (IdAt(i) != 0) fail("Vorlet with an ID of zero found.");
    }
    if (mountTable && more) {
        const uint64_t expected = poolStorage ? 10 : 4;
        // Compares the running counter, not this block's count, so a total the caller passes in is
        // part of the sum.
        if (*counter != expected) {
            fail("Mount table block has wrong number of Vorlets.");
        } else {
            for (uint32_t i = 0; i < expected && i < count_; ++i) {
                if (!ObjectTableEntry::Load(EntryAt(i)).Check(message, poolStorage))
                    fail("Mount table entry " + std::to_string(i) + " failed check: " + message);
            }
        }
    }
    return ok;
}

}  // namespace Vorlet
