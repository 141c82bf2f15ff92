#pragma once
// An object table: the entries of one store class in segments of table blocks (stream
// blocks 1 and up of the table object), with lookups, bulk reads, query scans and the
// collection of changes and markers. Tables grow in whole steps of five segments and
// never shrink.
//
// The table alone keeps its entries' bookkeeping: lookup tags and versions, block and
// segment masks, counts and dirty marks change only through its operations and those of its
// blocks (a handle writes its entry back through the block that holds it).
//
// Thread rules: every operation may run from several threads at once. Block contents are
// guarded by each block's mutex; segment and block masks and counts are atomic; growth
// takes the base manager's mutex. Functions that need a mutex held assert it in debug
// builds. A segment becomes visible to lookups only once it has all its blocks, and its
// block count never changes after that.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/TableSegmentIndex.h"
#include "engine/storage/TableSegmentManager.h"
#include "engine/storage/VorletBlockManager.h"
#include "engine/values/WorkQueue.h"

namespace Vorlet {

constexpr uint32_t kTableGrowthSegments = 5;
constexpr uint32_t kRecentSegmentsMax = 10;
constexpr uint32_t kGetRecordsChunk = 500;
constexpr uint32_t kCheckIdLimit = 10'000'000;

class TableBlockManager : public SegmentedBlockManager {
public:
    // segmentSize is cut to 1..4096 blocks.
    TableBlockManager(const BlockManagerSpec& spec, uint16_t segmentSize, VorletClass vorletClass);
    ~TableBlockManager() override;

    // Always true: the table object runs CheckIntegrity(report, poolStorage) instead.
    bool CheckIntegrity(IntegrityReport* report) override;
    // Has the owner load count blocks (-1 = all) and deals them into segments; answers the
    // number the owner loaded (0 when none).
    uint32_t LoadBlocks(int count) override;
    // Has the owner append count blocks and deals them into segments; answers the number
    // appended. 0 when growth has stopped, and when the last segment is short yet holds
    // entries (it was loaded so): more blocks would change where its IDs are sought.
    uint32_t AddBlocks(uint32_t count, uint32_t fill) override;
    bool GetStatistics(StreamStats* stats) override;

    // Files the holder's entry; the entry must pass its check (with the extent test when
    // checkExtent). With rejectDuplicates an ID found in any segment is refused. Grows the
    // table by five segments when no segment takes the entry. False on any refusal,
    // including a duplicate found within a block.
    bool AddEntry(TableEntryHolder* holder, bool checkExtent, bool rejectDuplicates);
    // The block holding the ID, the whole entry copied to out; null when absent. Lookups
    // write out before they know the entry held still, so out is undefined after a miss.
    TableBlock* FindEntry(uint64_t id, ObjectTableEntry* out);
    bool ContainsEntry(uint64_t id);
    bool GetRecord(uint64_t id, VorletRecord* out);  // out as FindEntry's
    // Appends the records of the IDs found (in no particular order across threads) and
    // answers their number; runs up to `workers` threads of its own and joins them.
    uint64_t GetRecords(const std::vector<uint64_t>& ids, std::vector<VorletRecord>& out,
                        uint32_t workers = WorkerThreadCount());
    // Overwrites the first 32 bytes (ID to block count); lock owner, stamps and extent stay.
    bool UpdateEntry(const ObjectTableEntry& entry);
    // Removes one entry with the ID and counts it; the segment it left takes entries again.
    // False when no segment holds the ID or it is of another class.
    bool RemoveEntry(uint64_t id);
    // True when the entry was found; the count changes only when it stays within 0..255.
    bool AddToTagCount(uint64_t id, int16_t delta);

    // Appends the records of entries the query accepts (all without a query), at most up
    // to the cursor's limit, skipping segments and blocks whose masks rule the query out.
    // A cursor of another class gives 0.
    uint64_t FindEntries(QueryCursor* cursor, std::vector<VorletRecord>& out, const VorletQuery* query);
    // The next entry, from the cursor's segment, block and slot, whose type and subtype
    // equal the filter's (0 = any): copied into filter, cursor moved past it, its block
    // returned. Null at the end or for a cursor of another class.
    TableBlock* FindNextEntry(QueryCursor* cursor, ObjectTableEntry* filter);
    uint64_t ListIds(QueryCursor* cursor, std::vector<uint64_t>& out);

    // Duplicate IDs anywhere, and every block's own check; every finding goes to the report
    // (may be null) with a message of its own.
    bool CheckIntegrity(IntegrityReport* report, bool poolStorage);

    uint32_t SegmentCount() const { return segmentsCount.load(std::memory_order_acquire); }
    // A visible segment (index below SegmentCount()).
    TableSegmentManager* Segment(uint32_t i) const {
        return chunks_[i >> kChunkBits][i & (kChunkSize - 1)].get();
    }
    uint64_t Entries() const { return entries.load(); }
    // Newest first; a hint of where lookups found entries lately.
    std::vector<uint32_t> RecentSegments() const;
    uint16_t SegmentSize() const { return segmentSize; }
    VorletClass Class() const { return vorletClass; }
    // Blocks in the segment still being filled (0 when none is).
    uint16_t Position() {
        std::lock_guard<CheckedMutex> guard(managerMutex);
        return position;
    }
    // The first segment that may take an entry.
    uint32_t FirstOpenSegment() const { return firstOpenSegment.load(); }

private:
    // Lowers the entry count by one unless it is 0.
    void CountRemoval();
    // Moves the first open segment back to s when s is before it.
    void ReopenSegment(uint32_t s);

    std::atomic<uint32_t> segmentsCount{0};
    const uint16_t segmentSize;
    uint16_t position = 0;  // blocks in the segment being filled; managerMutex
    const VorletClass vorletClass;
    std::atomic<uint64_t> entries{0};
    std::atomic<uint32_t> firstOpenSegment{0};

    // Every block from the cursor's position on, segments the query's masks rule out
    // skipped, until a block scan sets the cursor's stop flag; a finished or foreign-class
    // walk leaves the cursor at the start.
    template <typename BlockScan>
    uint64_t WalkBlocks(QueryCursor* cursor, const VorletQuery* query, BlockScan scan);
    static constexpr uint32_t kChunkBits = 10;
    static constexpr uint32_t kChunkSize = 1u << kChunkBits;
    static constexpr uint32_t kMaxChunks = 4096;

    // The caller holds managerMutex.
    uint32_t AddBlocksLocked(uint32_t count, uint32_t fill);
    // fresh: block objects the owner made; onUse: true at the stream indexes of blocks it
    // makes on first use.
    void DealBlocks(const std::vector<VorletBlock*>& fresh, const std::vector<bool>& onUse, bool loading);
    // Appends one block (null: missing, or made on use with madeOnUse) at the next
    // position; false when no segment can be made.
    bool DealOne(TableBlock* block, bool madeOnUse = false);
    void Publish(std::unique_ptr<TableSegmentManager> segment);
    bool PlaceSegment(uint32_t number, std::unique_ptr<TableSegmentManager> segment);
    void AdvanceFirstOpen();
    bool TryAdd(TableEntryHolder* holder, uint32_t visible);
    // Candidate segments for an ID (visible ones only), ascending.
    uint32_t Candidates(uint64_t id, uint32_t* out) const;
    // Puts a segment that answered a lookup in front of the recent list unless the list
    // holds it already.
    void NoteHit(TableSegmentManager* segment);
    // Whether a segment's promotion stamp is among the last kRecentSegmentsMax given.
    static bool IsRecent(uint64_t stamp, uint64_t last) {
        return stamp != 0 && stamp + kRecentSegmentsMax > last;
    }
    // The usual lookup, one lock-free try: 1 found (the entry or record in out when not
    // null, its block in *block), 0 when no segment holds id, -1 when only the full way
    // can tell.
    template <typename Record>
    int QuickRead(uint64_t id, Record* out, TableBlock** block);
    template <typename Hit>
    bool LookUp(uint64_t id, Hit hit);

    std::unique_ptr<std::unique_ptr<TableSegmentManager>[]> chunks_[kMaxChunks];
    std::unique_ptr<TableSegmentManager> pending_;  // short segment still taking blocks; managerMutex
    uint32_t dealt_ = 0;                      // block positions dealt so far; managerMutex
    // Where a load's dealing puts the (ID, segment) pairs it finds; managerMutex.
    std::vector<std::pair<uint64_t, uint32_t>>* loadPairs_ = nullptr;
    TableSegmentIndex index_;
    // The recent list is the segments of the last kRecentSegmentsMax promotions: a promotion
    // stamps the segment with the next number, and a segment is on the list while its stamp
    // is among the newest. Checking and promoting then cost a few instructions on the
    // segment a lookup reads anyway. Only a hint, changed without a lock, since a lock here
    // would order every lookup after the previous one's memory accesses: threads promoting
    // at once may share a stamp, which only changes the order segments are tried in.
    std::atomic<uint64_t> recentStamp_{0};  // the last stamp given
};

}  // namespace Vorlet
