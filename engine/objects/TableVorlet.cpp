#include "engine/objects/TableVorlet.h"

#include "engine/storage/BlockStream.h"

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

void TableVorlet::BuildTable() {
    BlockManagerSpec ms;
    ms.owner = this;
    manager = std::make_unique<TableBlockManager>(ms, segmentSize, tableClass);
    manager->LoadBlocks(-1);
}

std::unique_ptr<VorletBlock> TableVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    if (!data) return nullptr;
    return std::make_unique<TableBlock>(index, data);
}

bool TableVorlet::CheckContents(IntegrityReport* report, bool poolStorage) {
    if (!manager) return false;
    bool ok = manager->CheckIntegrity(report, poolStorage);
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
            } else if (!object->CheckIntegrity(report)) {
                ok = false;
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
        for (uint32_t b = 0; b < segment->blockCount; ++b) {
            if (TableBlock* block = segment->Block(b)) block->AddStatistics(stats);
        }
    }
    return true;
}

}  // namespace Vorlet
