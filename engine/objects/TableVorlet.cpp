#include "engine/objects/TableVorlet.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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
        uint32_t loaded = 0;
        if (count < 0 && LoadBlocksOnUse(&loaded)) {
            blocksLoaded = 1;
            return loaded;
        }
    }
    return ManagedVorlet::LoadBlocks(count);
}

namespace {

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
    *loaded = stream->MapChunksUnread(1, n - 1);
    // Runs of blocks are read into a buffer kept at zeros: holes of the medium are left
    // unread there, and a block read as zeros needs no more than that test.
    constexpr uint32_t kRun = 64;
    std::vector<uint8_t> scratch(size_t{kRun} * kBlockSize, 0);
    blocks.reserve(n - 1);
    for (uint32_t first = 1; first < n; first += kRun) {
        const uint32_t run = std::min(kRun, n - first);
        const bool hole = stream->StoredBlocksReadAsHole(first, run);
        const uint32_t got = hole ? run : stream->ReadStoredBlocksOverZeros(first, run, scratch.data());
        stream->NoteShortRead(first, run, got);
        for (uint32_t i = 0; i < run; ++i) {
            uint8_t* data = stream->TakeCachedBlock(first + i);
            if (!data) continue;
            uint8_t* stored = scratch.data() + size_t{i} * kBlockSize;
            uint64_t storeAt = 0;
            std::unique_ptr<TableBlock> block;
            if (hole || i >= got || AllZero(stored)) {
                block = std::make_unique<TableBlock>(first + i, data, true);
            } else if (stream->MayReleaseBlock(first + i, &storeAt)) {
                block = std::make_unique<TableBlock>(first + i, data, stored, stream.get(), storeAt);
            } else {
                std::memcpy(data, stored, kBlockSize);
                block = std::make_unique<TableBlock>(first + i, data);
            }
            if (!hole && i < got) std::memset(stored, 0, kBlockSize);
            blocks.push_back(std::move(block));
        }
    }
    return true;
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
