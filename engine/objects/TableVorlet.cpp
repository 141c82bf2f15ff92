#include "engine/objects/TableVorlet.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/System.h"
#include "engine/storage/BlockSize.h"
#include "engine/storage/BlockStream.h"
#include "engine/values/VorletId.h"

namespace Vorlet {

TableVorlet::TableVorlet(const VorletSpec& spec) : UtilityVorlet(spec) {
    checkBlocks = 0;
    if (!header || spec.tableClass > VorletClasses::System || spec.segmentBlocks == 0) {
        MarkCorrupt();
        return;
    }
    tableClass = spec.tableClass;
    segmentSize = spec.segmentBlocks;
    header->SetU8(HeaderOffsets::TableClass, tableClass);
    header->SetU16(HeaderOffsets::SegmentSize, segmentSize);
    BuildTable();
}

TableVorlet::TableVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block) : UtilityVorlet(e, p, block) {
    checkBlocks = 0;
    if (!header || !header->HasMagic() || IsReadOnly()) {
        MarkCorrupt();
        return;
    }
    uint8_t storedClass = header->U8(HeaderOffsets::TableClass);
    uint16_t storedSegment = header->U16(HeaderOffsets::SegmentSize);
    if (storedClass > VorletClasses::System || storedSegment == 0) {
        MarkCorrupt();
        return;
    }
    tableClass = storedClass;
    segmentSize = storedSegment;
    BuildTable();
}

TableVorlet::~TableVorlet() {
    // The table's segments still point at the blocks: drop them before the blocks go.
    manager.reset();
    ReleaseBlocks();
}

uint64_t TableVorlet::EntryCount() const { return Entry().info; }

void TableVorlet::AddToEntryCount(int64_t delta) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    entry.info = delta < 0 && static_cast<uint64_t>(-delta) > entry.info ? 0 : entry.info + static_cast<uint64_t>(delta);
    headerDirty = 1;
}

void TableVorlet::BuildTable() {
    BlockManagerSpec ms;
    ms.owner = this;
    manager = std::make_unique<TableBlockManager>(ms, segmentSize, tableClass);
    manager->LoadBlocks(-1);
}

uint32_t TableVorlet::LoadBlocks(int count) {
    {
        std::lock_guard<std::mutex> guard(blockListMutex);
        // Blocks left for use are made by the table as it needs them, never by a load.
        if (loadedOnUse_) return 0;
        uint32_t loaded = 0;
        if (count < 0 && LoadBlocksOnUse(&loaded)) {
            loadedOnUse_ = true;
            blocksLoaded = 1;
            return loaded;
        }
    }
    return ManagedVorlet::LoadBlocks(count);
}

namespace {

// The buffer of a table's passing read. One read over zeros comes from the system's zero
// pages rather than the heap: a table of holes leaves it untouched, and the pages go back
// as the read ends, instead of staying with the heap of a process that may never need them
// again. A plain read overwrites it, and from the heap it costs no page faults at each open.
class ScratchRun {
public:
    ScratchRun(size_t bytes, bool zeros)
        : bytes_(bytes),
          zeros_(zeros),
          data_(zeros ? static_cast<uint8_t*>(Platform::AllocateZeroedPages(bytes)) : new (std::nothrow) uint8_t[bytes]) {}
    ~ScratchRun() {
        if (!data_) return;
        if (zeros_) Platform::FreeZeroedPages(data_, bytes_);
        else delete[] data_;
    }
    ScratchRun(const ScratchRun&) = delete;
    ScratchRun& operator=(const ScratchRun&) = delete;
    uint8_t* data() const { return data_; }

private:
    size_t bytes_;
    bool zeros_;
    uint8_t* data_;
};

bool AllZero(const uint8_t* block) {
    static const uint8_t kZeros[kBlockSize] = {};
    return std::memcmp(block, kZeros, kBlockSize) == 0;
}

}  // namespace

bool TableVorlet::LoadBlocksOnUse(uint32_t* loaded) {
    const uint32_t n = stream ? stream->BlockCount() : 0;
    if (n <= 1 || isNew || !blocks.empty() || !stream->ReleaseAllowed()) return false;
    for (uint32_t i = 1; i < n; ++i) {
        if (stream->IsBlockCached(i)) return false;
    }
    // A store that tells its holes at once is read only where it holds data: a query per
    // run of blocks, and zero tests of blocks in holes, would cost more than the reads.
    // The blocks of its holes get memory only when first used (MakeBlockOnUse). Otherwise
    // runs are read into a buffer kept at zeros, where holes stay unread.
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    const bool holesTold = stream->StoredDataRuns(1, n - 1, &runs);
    constexpr uint32_t kRun = 64;
    std::unique_ptr<ScratchRun> scratch;
    if (!holesTold || !runs.empty()) {
        scratch = std::make_unique<ScratchRun>(size_t{kRun} * kBlockSize, !holesTold);
        if (!scratch->data()) return false;
    }
    if (holesTold) {
        // Memory for the runs in chunks of the system's pages, which blocks can leave and
        // which cost nothing untouched: a short run takes the hole after it along, and runs
        // a chunk apart or less share their mappings.
        *loaded = 0;
        uint32_t from = 0, to = 0;  // the span to map next; blocks below `from` are dealt with
        for (const auto& [start, length] : runs) {
            const uint32_t end = std::min(n, std::max(start + length, start + BlockStreams::kChunkPageMemoryBlocks));
            if (to != 0 && start <= to + BlockStreams::kChunkMaxBlocks) {
                to = std::max(to, end);
                continue;
            }
            if (to != 0) *loaded += stream->MapChunksUnread(from, to - from);
            from = start;
            to = end;
        }
        if (to != 0) *loaded += stream->MapChunksUnread(from, to - from);
    } else {
        runs.assign(1, {1, n - 1});
        *loaded = stream->MapChunksUnread(1, n - 1);
    }
    const bool allMapped = *loaded == n - 1;
    madeOnUse_.assign(n, false);
    // A block that holds nothing gets its object only when an entry goes in: most of a
    // table is such blocks, and their objects would cost more than the open itself.
    auto leaveForUse = [&](uint32_t block) {
        if (holesTold || allMapped || stream->IsBlockCached(block)) madeOnUse_[block] = true;
    };
    // Blocks [first, first + run) of a run that may hold data; false when the read fell
    // short, the blocks before it made.
    auto readRun = [&](uint32_t first, uint32_t run) {
        const bool hole = !holesTold && stream->StoredBlocksReadAsHole(first, run);
        const uint32_t got = std::min(run, hole ? run
                                                : holesTold ? stream->ReadStoredBlocks(first, run, scratch->data())
                                                            : stream->ReadStoredBlocksOverZeros(first, run, scratch->data()));
        stream->NoteShortRead(first, run, got);
        for (uint32_t i = 0; i < got; ++i) {
            uint8_t* stored = scratch->data() + size_t{i} * kBlockSize;
            if (hole || AllZero(stored)) {
                leaveForUse(first + i);
                continue;
            }
            uint8_t* data = stream->TakeCachedBlock(first + i);
            if (!data) continue;
            uint64_t storeAt = 0;
            std::unique_ptr<TableBlock> block;
            if (stream->MayReleaseBlock(first + i, &storeAt)) {
                block = std::make_unique<TableBlock>(first + i, data, stored, stream.get(), storeAt);
            } else {
                std::memcpy(data, stored, kBlockSize);
                block = std::make_unique<TableBlock>(first + i, data);
            }
            // A read over zeros needs them back for the next run; a plain read overwrites.
            if (!holesTold && !hole) std::memset(stored, 0, kBlockSize);
            blocks.push_back(std::move(block));
        }
        return got == run;
    };
    uint32_t next = 1;  // blocks below it are dealt with
    for (const auto& [start, length] : runs) {
        const uint32_t end = std::min(n, start + length);
        for (; next < start; ++next) leaveForUse(next);
        for (uint32_t first = std::max(next, start); first < end; first += kRun) {
            if (readRun(first, std::min(kRun, end - first))) continue;
            // A table missing entries it did not read would hand their slots out again, and
            // hide their objects: it stays read-only, and the pod does not mount it.
            MarkCorrupt();
            return true;
        }
        next = std::max(next, end);
    }
    for (; next < n; ++next) leaveForUse(next);
    return true;
}

std::vector<bool> TableVorlet::TakeBlocksMadeOnUse() {
    std::lock_guard<std::mutex> guard(blockListMutex);
    return madeOnUse_;
}

VorletBlock* TableVorlet::MakeBlockOnUse(uint32_t index) {
    std::lock_guard<std::mutex> guard(blockListMutex);
    if (index >= madeOnUse_.size() || !madeOnUse_[index] || !stream) return nullptr;
    // A block of a hole of the medium gets its memory now, with the blocks made on use
    // after it in the same hole: zeros, as the hole reads.
    if (!stream->IsBlockCached(index)) {
        uint32_t end = index + 1;
        while (end < madeOnUse_.size() && end - index < BlockStreams::kChunkMaxBlocks && madeOnUse_[end] &&
               !stream->IsBlockCached(end)) {
            ++end;
        }
        stream->MapChunksUnread(index, end - index);
    }
    // The block's memory was mapped unread and never touched: it still reads as zeros.
    uint8_t* data = stream->TakeCachedBlock(index);
    if (!data) return nullptr;
    madeOnUse_[index] = false;
    blocks.push_back(std::make_unique<TableBlock>(index, data, true));
    return blocks.back().get();
}

std::unique_ptr<VorletBlock> TableVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    if (!data) return nullptr;
    return std::make_unique<TableBlock>(index, data, NewBlocksAreZeros());
}

bool TableVorlet::CheckContents(IntegrityReport* report, bool poolStorage) {
    if (!manager) return false;
    bool ok = manager->CheckIntegrity(report, poolStorage);
    // The pod keeps the count as it adds and removes objects; a table of no pod has none.
    // The pod files or removes an entry and moves its count under this lock: read both
    // under it, or a pod in use shows them apart.
    if (Pod()) {
        std::lock_guard<std::recursive_mutex> guard(objectMutex);
        const uint64_t found = manager->Entries();
        const uint64_t counted = EntryCount();
        if (counted != found) {
            if (report && report->repair) {
                AddToEntryCount(static_cast<int64_t>(found) - static_cast<int64_t>(counted));
                report->AddFixes();
            } else {
                ok = false;
                if (report) {
                    report->AddMessage("Object table count " + std::to_string(counted) + " does not match its " +
                                       std::to_string(found) + " entries.");
                }
            }
        }
    }
    if (report && report->deep != 0 && Pod()) {
        // Every object the table lists must open and pass its own check.
        QueryCursor cursor;
        cursor.limit = kCheckIdLimit;
        cursor.vorletClass = tableClass;
        ObjectTableEntry found;
        while (manager->FindNextEntry(&cursor, &found)) {
            std::unique_ptr<Vorlet> object = Pod()->GetVorlet(found.id);
            if (!object) {
                ok = false;
                report->AddMessage("Vorlet " + VorletIdToText(found.id) + " cannot be opened.");
            } else {
                const uint32_t before = report->MessageCount();
                if (!object->CheckIntegrity(report)) {
                    ok = false;
                    // A check that found a fault without naming it (the managed-object
                    // check writes nothing) still leaves its object named.
                    if (report->MessageCount() == before) {
                        report->AddMessage("Vorlet " + VorletIdToText(found.id) +
                                           (object->IsDamaged()
                                                ? " is damaged: its blocks cannot be loaded."
                                                : " failed its check."));
                    }
                }
            }
            found = ObjectTableEntry{};
        }
    }
    return ManagedVorlet::CheckIntegrity(report) && ok;
}

bool TableVorlet::AddStatistics(TableStatistics* stats) {
    if (!manager || !stats) return false;
    uint32_t segments = manager->SegmentCount();
    for (uint32_t s = 0; s < segments; ++s) {
        TableSegmentManager* segment = manager->Segment(s);
        if (!segment || segment->Entries() == 0) continue;
        for (uint32_t b = 0; b < segment->BlockCount(); ++b) {
            if (TableBlock* block = segment->Block(b)) block->AddStatistics(stats);
        }
    }
    return true;
}

}  // namespace Vorlet
