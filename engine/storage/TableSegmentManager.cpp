/*
 * Serves one segment of an object table by sending each operation to the block that the ID picks,
 * which is the ID modulo the block count. AddBlock fills the positions first, and after that the
 * count must stay put, since changing it would send known IDs to other blocks. Lookups take no
 * lock here: they go through the lookup heads or the atomic block slots. Making a block on first
 * use and letting the blocks go share makeMutex_. The entry count serves as a shortcut, so a
 * segment that counts none answers most lookups without touching a block.
 */
#include "engine/storage/TableSegmentManager.h"

#include <algorithm>

#include "engine/platform/Cpu.h"
#include "engine/storage/TableSegmentIndex.h"

namespace Vorlet {

// The parameter hides the member of the same name, so this->capacity is the clamped one: asking
// for 0 gives 1 slot, asking for 5000 gives 4096.
TableSegmentManager::TableSegmentManager(BlockOwner* owner, uint16_t capacity, uint32_t firstBlock,
                                         VorletClass vorletClass)
    : BlockSegmentManager(owner, std::clamp<uint16_t>(capacity, 1, kMaxTableSegmentBlocks),
                          firstBlock),
      vorletClass_(vorletClass),
      blocks_(new std::atomic<TableBlock*>[this->capacity]),
      onUse_(this->capacity, false) {
    // Relaxed is enough, as no other thread can have the segment while it is being constructed.
    for (uint32_t i = 0; i < this->capacity; ++i) blocks_[i].store(nullptr, std::memory_order_relaxed);
}

// The blocks let go before the pages are freed; a block that lives on would otherwise keep a head
// inside freed memory.
TableSegmentManager::~TableSegmentManager() {
    ReleaseBlocks();
    for (std::atomic<HeadLines*>& page : headPages_) delete[] page.load();
}

// Holds makeMutex_ so that MakeOnUse cannot tie a new block to the segment during the walk. The
// exchange leaves null behind, so a second call, such as the destructor's, finds nothing to
// detach. blockCount and the entry count stay as they were.
void TableSegmentManager::ReleaseBlocks() {
    std::lock_guard<CheckedMutex> guard(makeMutex_);
    for (uint32_t i = 0; i < blockCount; ++i) {
        TableBlock* block = blocks_[i].exchange(nullptr, std::memory_order_acq_rel);
        if (!block) continue;
        block->AttachSegment(nullptr, 0, nullptr);
        block->MoveHead(nullptr);
    }
    // Nothing is made on use once the segment has let go.
    onUse_.assign(onUse_.size(), false);
}

// Position 70 is head 6 of page 2 (70 / 32 and 70 % 32). The release store pairs with the acquire
// load in HeadFor, so a reader that sees the page sees its heads constructed. Two callers at once
// could each make a page and lose one.
TableLookupHead* TableSegmentManager::MadeHead(uint32_t i) {
    std::atomic<HeadLines*>& slot = headPages_[i / kHeadsPerPage];
    HeadLines* page = slot.load(std::memory_order_acquire);
    if (!page) {
        page = new HeadLines[kHeadsPerPage];
        slot.store(page, std::memory_order_release);
    }
    return &page[i % kHeadsPerPage].head;
}

// The new position is the current blockCount. A null block takes up a position too, so the modulo
// is not disturbed by gaps: with 4 positions, ID 10 belongs to position 2 whether or not position
// 1 has a block. The index and number are kept for MakeOnUse, which ties later blocks the same
// way. False means the segment is at capacity.
bool TableSegmentManager::AddBlock(TableBlock* block, TableSegmentIndex* index, uint32_t segmentNumber,
                                   bool madeOnUse, std::vector<std::pair<uint64_t, uint32_t>>* deferred) {
    if (blockCount >= capacity) return false;
    index_ = index;
    number_ = segmentNumber;
    if (block) {
        block->MoveHead(MadeHead(blockCount));
        entries_.fetch_add(block->AttachSegment(index, segmentNumber, &masks_, deferred),
                           std::memory_order_relaxed);
    }
    blocks_[blockCount].store(block, std::memory_order_release);
    onUse_[blockCount] = !block && madeOnUse;
    ++blockCount;
    return true;
}

TableBlock* TableSegmentManager::MakeOnUse(uint32_t i) {
    std::lock_guard<CheckedMutex> guard(makeMutex_);
    // Two first inserts may race here: the second finds the first one's block.
    if (TableBlock* made = blocks_[i].load(std::memory_order_acquire)) return made;
    // Read under the mutex, so once ReleaseBlocks has cleared the flags no further block is made.
    if (!onUse_[i] || !owner) return nullptr;
    // The owner counts blocks along the stream, hence firstBlock + i. The cast gives null for an
    // object that is not a table block.
    auto* block = dynamic_cast<TableBlock*>(owner->MakeBlockOnUse(firstBlock + i));
    if (!block) return nullptr;
    block->MoveHead(MadeHead(i));
    block->AttachSegment(index_, number_, &masks_);
    blocks_[i].store(block, std::memory_order_release);
    return block;
}

// The empty segment is answered first because a modulo by 0 is undefined.
TableBlock* TableSegmentManager::BlockFor(uint64_t id) const {
    if (blockCount == 0) return nullptr;
    return blocks_[id % blockCount].load(std::memory_order_acquire);
}

// IsFull compares totals, so the ID's own block can still refuse while others have room. The count
// rises only after the block has accepted the entry, which leaves it untouched by a refusal or an
// exception.
bool TableSegmentManager::AddEntry(TableEntryHolder* holder) {
    if (!holder || !HoldsClass(holder->entry.id) || IsFull() || blockCount == 0) return false;
    const uint32_t i = static_cast<uint32_t>(holder->entry.id % blockCount);
    // The insert rewrites the block's tags: their line comes in while the block is searched.
    if (const TableLookupHead* head = HeadFor(holder->entry.id)) Platform::PrefetchForWrite(head->tags);
    TableBlock* block = blocks_[i].load(std::memory_order_acquire);
    if (!block && onUse_[i]) block = MakeOnUse(i);
    if (!block || !block->InsertEntry(holder)) return false;
    entries_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// A failed exchange reloads the current count, so the test against 0 is made afresh each round. A
// plain subtraction at 0 would wrap to 4294967295 and make the segment look full.
void TableSegmentManager::CountRemoval() {
    uint32_t now = entries_.load(std::memory_order_relaxed);
    while (now > 0 && !entries_.compare_exchange_weak(now, now - 1, std::memory_order_relaxed)) {
    }
}

bool TableSegmentManager::RemoveEntry(uint64_t id) {
    if (!HoldsClass(id) || Entries() == 0) return false;
    // The index answers for every segment at the cost of one probe, so callers that try
    // each segment in turn do not search a block in each.
    if (index_ && !index_->Holds(id, number_)) return false;
    TableBlock* block = BlockFor(id);
    if (!block || !block->RemoveEntry(id)) return false;
    CountRemoval();
    return true;
}

// The head supplies both the block and its data pointer, so blocks_ is not read. GuessCount rounds
// up: 10 entries over 4 blocks pass a guess of 3.
bool TableSegmentManager::GetRecord(uint64_t id, VorletRecord* out) {
    if (!HoldsClass(id) || Entries() == 0) return false;
    const TableLookupHead* head = HeadFor(id);
    if (!head) return false;
    TableBlock* block = head->block.load(std::memory_order_acquire);
    return block && block->GetRecord(id, out, GuessCount(), head->data.load(std::memory_order_acquire));
}

TableBlock* TableSegmentManager::FindEntry(uint64_t id, ObjectTableEntry* out) {
    if (!HoldsClass(id) || Entries() == 0) return nullptr;
    const TableLookupHead* head = HeadFor(id);
    if (!head) return nullptr;
    TableBlock* block = head->block.load(std::memory_order_acquire);
    if (!block) return nullptr;
    return block->FindEntry(id, out, GuessCount(), head->data.load(std::memory_order_acquire)) ? block : nullptr;
}

// Does not consult the entry count, so an entry that AddEntry has inserted but not yet counted can
// be found.
bool TableSegmentManager::ContainsEntry(uint64_t id) {
    if (!HoldsClass(id)) return false;
    TableBlock* block = BlockFor(id);
    return block && block->ContainsEntry(id);
}

bool TableSegmentManager::UpdateEntry(const ObjectTableEntry& entry) {
    if (!HoldsClass(entry.id) || Entries() == 0) return false;
    TableBlock* block = BlockFor(entry.id);
    return block && block->UpdateRecord(entry);
}

// -1 stands for another class or a position without a block; otherwise the block's own answer is
// passed on.
int TableSegmentManager::AddToTagCount(uint64_t id, int16_t delta) {
    if (!HoldsClass(id)) return -1;
    TableBlock* block = BlockFor(id);
    return block ? block->AddToTagCount(id, delta) : -1;
}

// Visits the blocks by position, so the results do not come in ID order. Positions without a block
// are skipped.
void TableSegmentManager::CollectChanges(std::vector<VorletRecord>& created, std::vector<VorletRecord>& modified,
                                         std::vector<VorletRecord>& deleted, uint64_t from, uint64_t to) {
    if (Entries() == 0) return;
    for (uint32_t i = 0; i < blockCount; ++i) {
        if (TableBlock* b = Block(i)) b->CollectChanges(created, modified, deleted, from, to);
    }
}

void TableSegmentManager::CollectMarkers(std::set<MarkerRecord>& set, uint16_t eventMask, uint16_t tag,
                                         uint64_t fromTime, uint64_t toTime) {
    if (Entries() == 0) return;
    for (uint32_t i = 0; i < blockCount; ++i) {
        if (TableBlock* b = Block(i)) b->CollectMarkers(set, eventMask, tag, fromTime, toTime);
    }
}

}  // namespace Vorlet
