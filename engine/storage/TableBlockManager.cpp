#include "engine/storage/TableBlockManager.h"

#include <algorithm>

#include "engine/storage/Exceptions.h"
#include "engine/values/VorletId.h"
#include "engine/values/WorkQueue.h"

namespace Vorlet {

namespace {
constexpr uint32_t kMaxCandidates = 8;  // an ID sits in more segments only in a damaged table
}  // namespace

TableBlockManager::TableBlockManager(const BlockManagerSpec& spec, uint16_t segmentSize, VorletClass vorletClass)
    : SegmentedBlockManager(spec),
      segmentSize(std::clamp<uint16_t>(segmentSize, 1, kMaxTableSegmentBlocks)),
      vorletClass(vorletClass) {}

TableBlockManager::~TableBlockManager() {
    // The blocks belong to the owner and may outlive the manager: they must not keep
    // updating an index that is gone.
    // The segments let them go as they are destroyed.
    const uint32_t n = segmentsCount.load();
    for (uint32_t i = 0; i < n; ++i) chunks_[i >> kChunkBits][i & (kChunkSize - 1)].reset();
    pending_.reset();
}

bool TableBlockManager::CheckIntegrity(IntegrityReport*) { return true; }

bool TableBlockManager::GetStatistics(StreamStats* stats) {
    if (!stats) return false;
    stats->managerKind = kSegmentedManager;
    stats->segments = SegmentCount();
    stats->blocksPerSegment = segmentSize;
    return true;
}

void TableBlockManager::CountRemoval() {
    uint64_t now = entries.load();
    while (now > 0 && !entries.compare_exchange_weak(now, now - 1)) {
    }
}

void TableBlockManager::ReopenSegment(uint32_t s) {
    uint32_t open = firstOpenSegment.load();
    while (s < open && !firstOpenSegment.compare_exchange_weak(open, s)) {
    }
}

// ---- segments -------------------------------------------------------------------------

bool TableBlockManager::PlaceSegment(uint32_t number, std::unique_ptr<TableSegmentManager> segment) {
    const uint32_t chunk = number >> kChunkBits;
    if (chunk >= kMaxChunks) return false;
    if (!chunks_[chunk]) {
        chunks_[chunk] = std::make_unique<std::unique_ptr<TableSegmentManager>[]>(kChunkSize);
    }
    chunks_[chunk][number & (kChunkSize - 1)] = std::move(segment);
    return true;
}

void TableBlockManager::Publish(std::unique_ptr<TableSegmentManager> segment) {
    // The segment and its blocks are complete before the count makes them visible.
    const uint32_t n = segmentsCount.load(std::memory_order_relaxed);
    PlaceSegment(n, std::move(segment));
    segmentsCount.store(n + 1, std::memory_order_release);
}

void TableBlockManager::AdvanceFirstOpen() {
    uint32_t i = firstOpenSegment.load();
    const uint32_t n = SegmentCount();
    while (i < n && (Segment(i)->IsFull() || !Segment(i)->IsComplete())) ++i;
    uint32_t seen = firstOpenSegment.load();
    while (seen < i && !firstOpenSegment.compare_exchange_weak(seen, i)) {
    }
}

bool TableBlockManager::DealOne(TableBlock* block, bool madeOnUse) {
    if (!pending_) {
        if ((SegmentCount() >> kChunkBits) >= kMaxChunks) return false;
        pending_ = std::make_unique<TableSegmentManager>(owner, segmentSize, dealt_ + 1, vorletClass);
    }
    const uint32_t before = pending_->Entries();
    pending_->AddBlock(block, &index_, SegmentCount(), madeOnUse, loadPairs_);
    entries.fetch_add(pending_->Entries() - before);
    ++dealt_;
    if (pending_->IsComplete()) Publish(std::move(pending_));
    return true;
}

void TableBlockManager::DealBlocks(const std::vector<VorletBlock*>& fresh, const std::vector<bool>& onUse,
                                   bool loading) {
    managerMutex.AssertHeld();
    // Table blocks are stream blocks 1 and up, and a block's segment follows from its
    // position alone, so that a reloaded table finds every ID where it was filed. A position
    // the owner made no table block for stays a missing block: it holds nothing, refuses
    // entries and fails the check; unless the owner makes it on use (true in onUse at its
    // stream index): it then holds nothing until an entry goes in.
    auto dealGapsBefore = [&](uint32_t streamIndex) {
        while (dealt_ + 1 < streamIndex) {
            const uint32_t at = dealt_ + 1;
            if (!DealOne(nullptr, at < onUse.size() && onUse[at])) return false;
        }
        return true;
    };
    // A load deals into a table that nobody looks up yet: its IDs go into the segment index
    // together, when it is first used.
    std::vector<std::pair<uint64_t, uint32_t>> pairs;
    if (loading) loadPairs_ = &pairs;
    bool room = true;
    for (VorletBlock* b : fresh) {
        if (!b || b->index == 0 || b->index - 1 < dealt_) continue;
        room = dealGapsBefore(b->index) && DealOne(dynamic_cast<TableBlock*>(b));
        if (!room) break;
    }
    // Positions made on use after the last block object.
    uint32_t end = static_cast<uint32_t>(onUse.size());
    while (end > 0 && !onUse[end - 1]) --end;
    if (room) dealGapsBefore(end);
    loadPairs_ = nullptr;
    index_.AddOnFirstUse(std::move(pairs));
    // A short segment that was loaded with entries must be searchable as it is; one without
    // entries waits for the blocks that complete it.
    if (loading && pending_ && pending_->Entries() > 0) Publish(std::move(pending_));
    position = pending_ ? static_cast<uint16_t>(pending_->BlockCount()) : 0;
    blockCount = dealt_;
    entryCount = static_cast<int32_t>(uint64_t{dealt_} * kEntriesPerTableBlock);
    AdvanceFirstOpen();
}

uint32_t TableBlockManager::LoadBlocks(int count) {
    if (!owner) return 0;
    // A new table's blocks come from the cache, not the medium (loaded is 0): they are its
    // first segments all the same, so deal whatever the owner now holds.
    const uint32_t loaded = owner->LoadBlocks(count);
    std::lock_guard<CheckedMutex> guard(managerMutex);
    std::vector<VorletBlock*> fresh;
    const bool made = TakeNewBlocks(fresh);
    const std::vector<bool> onUse = owner->TakeBlocksMadeOnUse();
    if (made || !onUse.empty()) DealBlocks(fresh, onUse, true);
    return loaded;
}

uint32_t TableBlockManager::AddBlocks(uint32_t count, uint32_t fill) {
    std::lock_guard<CheckedMutex> guard(managerMutex);
    return AddBlocksLocked(count, fill);
}

uint32_t TableBlockManager::AddBlocksLocked(uint32_t count, uint32_t fill) {
    managerMutex.AssertHeld();
    if (count == 0 || !CanGrow()) return 0;
    const uint32_t n = SegmentCount();
    if (!pending_ && n > 0 && !Segment(n - 1)->IsComplete()) return 0;
    const uint32_t added = GrowOwner(count, fill);
    if (added == 0) return 0;
    std::vector<VorletBlock*> fresh;
    if (TakeNewBlocks(fresh)) DealBlocks(fresh, {}, false);
    return added;
}

// ---- adding ---------------------------------------------------------------------------

bool TableBlockManager::TryAdd(TableEntryHolder* holder, uint32_t visible) {
    for (uint32_t i = firstOpenSegment.load(); i < visible; ++i) {
        TableSegmentManager* seg = Segment(i);
        if (!seg->IsComplete() && seg->Entries() == 0) continue;
        if (seg->AddEntry(holder)) {
            entries.fetch_add(1);
            if (seg->IsFull()) AdvanceFirstOpen();
            return true;
        }
    }
    return false;
}

bool TableBlockManager::AddEntry(TableEntryHolder* holder, bool checkExtent, bool rejectDuplicates) {
    if (!holder) return false;
    const uint64_t id = holder->entry.id;
    if (id == 0 || id == ~0ULL || ClassOfVorletId(id) != vorletClass) return false;
    std::string message;
    if (!holder->entry.Check(message, checkExtent)) return false;
    if (rejectDuplicates && ContainsEntry(id)) return false;
    const uint32_t step = kTableGrowthSegments * segmentSize;
    try {
        // A few rounds: another thread may fill what one growth step made before this one
        // gets to it.
        for (int round = 0; round < 4; ++round) {
            const uint32_t visible = SegmentCount();
            if (TryAdd(holder, visible)) return true;
            std::lock_guard<CheckedMutex> guard(managerMutex);
            if (SegmentCount() != visible) continue;  // another thread grew the table meanwhile
            if (AddBlocksLocked(step, 0) != step) return false;
        }
    } catch (const Exceptions::DuplicateEntryException&) {
        return false;
    }
    return false;
}

// ---- lookups --------------------------------------------------------------------------

uint32_t TableBlockManager::Candidates(uint64_t id, uint32_t* out) const {
    uint32_t n = index_.Find(id, out, kMaxCandidates);
    const uint32_t visible = SegmentCount();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (out[i] < visible) out[kept++] = out[i];
    }
    return kept;
}

std::vector<uint32_t> TableBlockManager::RecentSegments() const {
    const uint64_t last = recentStamp_.load(std::memory_order_acquire);
    std::vector<std::pair<uint64_t, uint32_t>> stamped;
    for (uint32_t i = 0, n = SegmentCount(); i < n; ++i) {
        const uint64_t stamp = Segment(i)->RecentStamp();
        if (IsRecent(stamp, last)) stamped.emplace_back(stamp, i);
    }
    std::sort(stamped.begin(), stamped.end(), std::greater<>());  // newest first
    std::vector<uint32_t> list;
    for (const auto& [stamp, segment] : stamped) {
        if (list.size() == kRecentSegmentsMax) break;
        list.push_back(segment);
    }
    return list;
}

inline void TableBlockManager::NoteHit(TableSegmentManager* segment) {
    const uint64_t last = recentStamp_.load(std::memory_order_relaxed);
    if (IsRecent(segment->RecentStamp(), last)) return;
    segment->SetRecentStamp(last + 1);
    recentStamp_.store(last + 1, std::memory_order_release);
}

template <typename Hit>
bool TableBlockManager::LookUp(uint64_t id, Hit hit) {
    if (ClassOfVorletId(id) != vorletClass) return false;
    uint32_t one = 0;
    const uint32_t found = index_.FindOne(id, &one);
    if (found == 0) return false;
    if (found == 1) {
        // The usual case, kept short: the order is moot, only whether a hit goes to the front.
        if (one >= SegmentCount() || !hit(Segment(one))) return false;
        NoteHit(Segment(one));
        return true;
    }
    uint32_t candidates[kMaxCandidates];
    const uint32_t n = Candidates(id, candidates);
    if (n == 0) return false;
    // Recently answering segments first, newest first; a hit there leaves the list as it
    // is. The others follow in ascending order.
    const uint64_t last = recentStamp_.load(std::memory_order_acquire);
    uint64_t stamps[kMaxCandidates];
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t stamp = Segment(candidates[i])->RecentStamp();
        stamps[i] = IsRecent(stamp, last) ? stamp : 0;
    }
    uint32_t order[kMaxCandidates];
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order, order + n,
                     [&](uint32_t a, uint32_t b) { return stamps[a] > stamps[b]; });
    for (uint32_t k = 0; k < n; ++k) {
        TableSegmentManager* segment = Segment(candidates[order[k]]);
        if (!hit(segment)) continue;
        if (stamps[order[k]] == 0) NoteHit(segment);
        return true;
    }
    return false;
}

template <typename Record>
int TableBlockManager::QuickRead(uint64_t id, Record* out, TableBlock** block) {
    if (ClassOfVorletId(id) != vorletClass) return 0;
    uint32_t segment = 0;
    const int found = index_.QuickFind(id, &segment);
    if (found <= 0) return found;
    if (segment >= SegmentCount()) return -1;
    TableSegmentManager* seg = Segment(segment);
    // Before the block is read, while its miss is outstanding: the index holds id in this
    // segment, so only a concurrent removal makes the promotion one without a hit.
    NoteHit(seg);
    static_assert(std::is_trivially_copyable_v<Record>, "records are copied as stored");
    const uint32_t size = out ? static_cast<uint32_t>(sizeof(Record)) : 0;
    // Straight into out, the stored layout: a copy through a buffer would double the stores
    // of each lookup. The index holds id there, so a miss in the block means a change under
    // way; the full way then writes out afresh.
    if (seg->QuickRead(id, reinterpret_cast<uint8_t*>(out), size, block) != 1) return -1;
    return 1;
}

TableBlock* TableBlockManager::FindEntry(uint64_t id, ObjectTableEntry* out) {
    TableBlock* quick = nullptr;
    const int read = QuickRead(id, out, &quick);
    if (read >= 0) return read == 1 ? quick : nullptr;
    TableBlock* found = nullptr;
    LookUp(id, [&](TableSegmentManager* seg) { return (found = seg->FindEntry(id, out)) != nullptr; });
    return found;
}

bool TableBlockManager::GetRecord(uint64_t id, VorletRecord* out) {
    TableBlock* quick = nullptr;
    const int read = QuickRead(id, out, &quick);
    if (read >= 0) return read == 1;
    return LookUp(id, [&](TableSegmentManager* seg) { return seg->GetRecord(id, out); });
}

bool TableBlockManager::ContainsEntry(uint64_t id) {
    if (ClassOfVorletId(id) != vorletClass) return false;
    uint32_t candidates[kMaxCandidates];
    const uint32_t n = Candidates(id, candidates);
    for (uint32_t i = 0; i < n; ++i) {
        if (Segment(candidates[i])->ContainsEntry(id)) return true;
    }
    return false;
}

bool TableBlockManager::UpdateEntry(const ObjectTableEntry& entry) {
    if (ClassOfVorletId(entry.id) != vorletClass) return false;
    uint32_t candidates[kMaxCandidates];
    const uint32_t n = Candidates(entry.id, candidates);
    for (uint32_t i = 0; i < n; ++i) {
        if (Segment(candidates[i])->UpdateEntry(entry)) return true;
    }
    return false;
}

bool TableBlockManager::AddToTagCount(uint64_t id, int16_t delta) {
    if (ClassOfVorletId(id) != vorletClass) return false;
    uint32_t candidates[kMaxCandidates];
    const uint32_t n = Candidates(id, candidates);
    for (uint32_t i = 0; i < n; ++i) {
        if (Segment(candidates[i])->AddToTagCount(id, delta) >= 0) return true;
    }
    return false;
}

bool TableBlockManager::RemoveEntry(uint64_t id) {
    if (ClassOfVorletId(id) != vorletClass) return false;
    uint32_t candidates[kMaxCandidates];
    const uint32_t n = Candidates(id, candidates);
    for (uint32_t i = 0; i < n; ++i) {
        if (!Segment(candidates[i])->RemoveEntry(id)) continue;
        CountRemoval();
        ReopenSegment(candidates[i]);
        return true;
    }
    return false;
}

uint64_t TableBlockManager::GetRecords(const std::vector<uint64_t>& ids, std::vector<VorletRecord>& out,
                                       uint32_t workers) {
    if (ids.empty()) return 0;
    out.reserve(out.size() + ids.size());
    WorkQueue queue(static_cast<uint32_t>(ids.size()), kGetRecordsChunk);
    uint64_t total = 0;
    RunWorkers(ThreadsForItems(ids.size(), kGetRecordsChunk, workers), [&](uint32_t) {
        std::vector<VorletRecord> hits;
        uint32_t first = 0, n = 0;
        VorletRecord r;
        while (queue.TakeRange(&first, &n)) {
            for (uint32_t i = first; i < first + n; ++i) {
                if (GetRecord(ids[i], &r)) hits.push_back(r);
            }
        }
        std::lock_guard<CheckedMutex> guard(managerMutex);
        out.insert(out.end(), hits.begin(), hits.end());
        total += hits.size();
    });
    return total;
}

// ---- scans ----------------------------------------------------------------------------

template <typename BlockScan>
uint64_t TableBlockManager::WalkBlocks(QueryCursor* cursor, const VorletQuery* query, BlockScan scan) {
    if (!cursor) return 0;
    uint64_t total = 0;
    if (cursor->vorletClass == vorletClass) {
        const uint32_t n = SegmentCount();
        // A kept cursor resumes in the segment where its scan stopped.
        for (uint32_t s = cursor->segment; s < n; ++s) {
            cursor->segment = s;
            TableSegmentManager* seg = Segment(s);
            if (seg->Entries() == 0) continue;
            if (query && !seg->Masks().MayMatch(*query)) continue;
            for (uint32_t b = cursor->block; b < seg->BlockCount(); ++b) {
                TableBlock* block = seg->Block(b);
                if (!block) continue;
                cursor->block = static_cast<uint16_t>(b);
                total += scan(block);
                if (cursor->more) return total;
            }
            cursor->block = 0;
        }
    }
    cursor->segment = 0;
    cursor->block = 0;
    cursor->slot = 0;
    return total;
}

uint64_t TableBlockManager::FindEntries(QueryCursor* cursor, std::vector<VorletRecord>& out,
                                        const VorletQuery* query) {
    return WalkBlocks(cursor, query, [&](TableBlock* block) { return block->FindEntries(cursor, out, query); });
}

uint64_t TableBlockManager::ListIds(QueryCursor* cursor, std::vector<uint64_t>& out) {
    return WalkBlocks(cursor, nullptr, [&](TableBlock* block) { return block->ListIds(cursor, out); });
}

TableBlock* TableBlockManager::FindNextEntry(QueryCursor* cursor, ObjectTableEntry* filter) {
    if (!cursor || !filter || cursor->vorletClass != vorletClass) return nullptr;
    const uint16_t type = filter->type, subtype = filter->subtype;
    const uint32_t n = SegmentCount();
    for (uint32_t s = cursor->segment; s < n; ++s) {
        TableSegmentManager* seg = Segment(s);
        if (seg->Entries() > 0) {
            for (uint32_t b = cursor->block; b < seg->BlockCount(); ++b) {
                TableBlock* block = seg->Block(b);
                uint8_t slot = cursor->slot;
                if (block && block->NextEntry(&slot, type, subtype, filter)) {
                    cursor->segment = s;
                    cursor->block = static_cast<uint16_t>(b);
                    cursor->slot = slot;
                    return block;
                }
                cursor->slot = 0;
            }
        }
        cursor->block = 0;
        cursor->slot = 0;
    }
    cursor->segment = n;
    return nullptr;
}

// ---- checks ---------------------------------------------------------------------------

bool TableBlockManager::CheckIntegrity(IntegrityReport* report, bool poolStorage) {
    bool ok = true;
    bool more = true;  // false once the report asks the check to stop
    auto fail = [&](const std::string& message) {
        ok = false;
        if (report && more) more = report->AddMessage(message);
    };
    QueryCursor cursor;
    cursor.limit = kCheckIdLimit;
    cursor.vorletClass = vorletClass;
    std::vector<uint64_t> ids;
    ListIds(&cursor, ids);
    std::sort(ids.begin(), ids.end());
    for (auto at = std::adjacent_find(ids.begin(), ids.end()); at != ids.end() && more;
         at = std::adjacent_find(at, ids.end())) {
        const uint64_t id = *at;
        const auto copies = std::upper_bound(at, ids.end(), id) - at;
        fail("Vorlet " + VorletIdToText(id) + " is filed " + std::to_string(copies) + " times.");
        at += copies;
    }

    // Each segment's blocks as a list; the segment still being filled is copied under the
    // growth mutex, since growth may be adding to it.
    // A block not made yet is zeros, so it passes as an empty block would.
    struct Part {
        uint32_t number;
        VorletClass vorletClass;
        bool hasEntries;
        std::vector<TableBlock*> blocks;
        std::vector<bool> missing;
    };
    auto partOf = [](uint32_t number, const TableSegmentManager* seg) {
        Part part{number, seg->Class(), seg->Entries() > 0, {}, {}};
        for (uint32_t b = 0; b < seg->BlockCount(); ++b) {
            part.blocks.push_back(seg->Block(b));
            part.missing.push_back(seg->IsMissing(b));
        }
        return part;
    };
    std::vector<Part> parts;
    const uint32_t n = SegmentCount();
    for (uint32_t s = 0; s < n; ++s) parts.push_back(partOf(s, Segment(s)));
    {
        std::lock_guard<CheckedMutex> guard(managerMutex);
        if (pending_) parts.push_back(partOf(n, pending_.get()));
    }
    for (const Part& part : parts) {
        uint64_t counter = 0;
        for (uint32_t b = 0; b < part.blocks.size() && more; ++b) {
            TableBlock* block = part.blocks[b];
            const std::string where =
                "Block " + std::to_string(b) + " of table segment " + std::to_string(part.number);
            if (!block) {
                if (part.missing[b]) fail(where + " cannot be read.");
                continue;
            }
            // Blocks of empty segments are checked as well: a block whose first slot is zero
            // counts as empty, and only the block check sees entries stranded after it.
            if (!block->CheckIntegrity(report, part.vorletClass, &counter, poolStorage, false)) ok = false;
            if (!part.hasEntries && block->Count() > 0)
                fail(where + " holds entries its segment does not count.");
        }
    }
    return ok;
}

}  // namespace Vorlet
