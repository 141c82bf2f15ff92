#include "engine/objects/TableVorlet.h"

#include <string>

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
