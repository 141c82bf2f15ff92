#include "engine/storage/TableSegmentManager.h"

#include <algorithm>

#include "engine/platform/Cpu.h"
#include "engine/storage/TableSegmentIndex.h"

namespace Vorlet {

TableSegmentManager::TableSegmentManager(BlockOwner* owner, uint16_t capacity, uint32_t firstBlock,
                                         VorletClass vorletClass)
    : BlockSegmentManager(owner, std::clamp<uint16_t>(capacity, 1, kMaxTableSegmentBlocks),
                          firstBlock),
      vorletClass_(vorletClass),
      heads_(new HeadLines[this->capacity]) {
    blocks_.reserve(this->capacity);
}

TableSegmentManager::~TableSegmentManager() {
    ReleaseBlocks();
}

void TableSegmentManager::ReleaseBlocks() {
    for (TableBlock* block : blocks_) {
        if (!block) continue;
        block->AttachSegment(nullptr, 0, nullptr);
        block->MoveHead(nullptr);
    }
    blocks_.clear();
}

bool TableSegmentManager::AddBlock(TableBlock* block, TableSegmentIndex* index, uint32_t segmentNumber) {
    if (blockCount >= capacity) return false;
    index_ = index;
    number_ = segmentNumber;
    if (block) {
        block->MoveHead(&heads_[blockCount].head);
        entries_.fetch_add(block->AttachSegment(index, segmentNumber, &masks_),
                           std::memory_order_relaxed);
    }
    blocks_.push_back(block);
    ++blockCount;
    return true;
}

TableBlock* TableSegmentManager::BlockFor(uint64_t id) const {
    if (blockCount == 0) return nullptr;
    return blocks_[id % blockCount];
}

bool TableSegmentManager::AddEntry(TableEntryHolder* holder) {
    if (!holder || !HoldsClass(holder->entry.id) || IsFull() || blockCount == 0) return false;
    const uint32_t i = static_cast<uint32_t>(holder->entry.id % blockCount);
    // The insert rewrites the block's tags: their line comes in while the block is searched.
    Platform::PrefetchForWrite(heads_[i].head.tags);
    TableBlock* block = blocks_[i];
    if (!block || !block->InsertEntry(holder)) return false;
    entries_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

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

bool TableSegmentManager::GetRecord(uint64_t id, VorletRecord* out) {
    if (!HoldsClass(id) || Entries() == 0) return false;
    if (blockCount == 0) return false;
    const TableLookupHead& head = heads_[id % blockCount].head;
    return head.block && head.block->GetRecord(id, out, GuessCount(), head.data.load(std::memory_order_acquire));
}

TableBlock* TableSegmentManager::FindEntry(uint64_t id, ObjectTableEntry* out) {
    if (!HoldsClass(id) || Entries() == 0) return nullptr;
    if (blockCount == 0) return nullptr;
    const TableLookupHead& head = heads_[id % blockCount].head;
    if (!head.block) return nullptr;
    return head.block->FindEntry(id, out, GuessCount(), head.data.load(std::memory_order_acquire)) ? head.block
                                                                                                   : nullptr;
}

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

int TableSegmentManager::AddToTagCount(uint64_t id, int16_t delta) {
    if (!HoldsClass(id)) return -1;
    TableBlock* block = BlockFor(id);
    return block ? block->AddToTagCount(id, delta) : -1;
}

void TableSegmentManager::CollectChanges(std::vector<VorletRecord>& created, std::vector<VorletRecord>& modified,
                                         std::vector<VorletRecord>& deleted, uint64_t from, uint64_t to) {
    if (Entries() == 0) return;
    for (TableBlock* b : blocks_) {
        if (b) b->CollectChanges(created, modified, deleted, from, to);
    }
}

void TableSegmentManager::CollectMarkers(std::set<MarkerRecord>& set, uint16_t eventMask, uint16_t tag,
                                         uint64_t fromTime, uint64_t toTime) {
    if (Entries() == 0) return;
    for (TableBlock* b : blocks_) {
        if (b) b->CollectMarkers(set, eventMask, tag, fromTime, toTime);
    }
}

}  // namespace Vorlet
