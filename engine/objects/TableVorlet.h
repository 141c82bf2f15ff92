#pragma once
// An object table stored as an object: header block, then table blocks filed into segments
// by a TableBlockManager. The pod keeps one per store class.

#include <memory>
#include <vector>

#include "engine/objects/Vorlet.h"
#include "engine/storage/TableBlockManager.h"
#include "engine/storage/TableStatistics.h"

namespace Vorlet {

class TableVorlet : public UtilityVorlet {
public:
    // New: entries of spec.tableClass in segments of spec.segmentBlocks blocks; the stream
    // is sized to spec.initialBlocks when given.
    explicit TableVorlet(const VorletSpec& spec);
    // Opened: class and segment size from the header. A header without the magic, a class
    // beyond System or a segment size of 0 leaves the handle read-only with no table.
    TableVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~TableVorlet() override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;
    // An opened table in a medium reads its stored blocks once in passing, for their
    // counts, masks and IDs: a block of zeros (most, as a table grows by 5120 blocks ahead
    // of its use) gets no block object until an entry goes in (nor memory, in a hole of
    // the medium), one with entries stays out of memory until first used. Other tables
    // load as every managed object does; a second load of a table loaded so does nothing.
    uint32_t LoadBlocks(int count) override;
    bool GrowsAheadOfUse() const override { return true; }
    // The zero blocks such a load left without objects; see BlockOwner.
    std::vector<bool> TakeBlocksMadeOnUse() override;
    VorletBlock* MakeBlockOnUse(uint32_t index) override;
    VorletBlockManager* GetBlockManager() override { return manager.get(); }
    // The table's own check (duplicate IDs, every block), then the managed-object check.
    bool CheckContents(IntegrityReport* report, bool poolStorage);
    // Adds every entry of the table's blocks; false without a table.
    bool AddStatistics(TableStatistics* stats);

    // The entries this table holds by its own count (its entry's info word), kept by the
    // pod as objects are added and removed; CheckContents of a table in a pod compares it
    // with those found.
    uint64_t EntryCount() const;
    // Not below 0; the entry is written back at the next flush.
    void AddToEntryCount(int64_t delta);

    // Null only when the header was unusable.
    TableBlockManager* Table() { return manager.get(); }
    VorletClass TableClass() const { return tableClass; }

private:
    void BuildTable();
    // The caller holds blockListMutex. False (nothing done) when the table cannot load
    // this way: no medium behind it, blocks already there.
    bool LoadBlocksOnUse(uint32_t* loaded);

    std::unique_ptr<TableBlockManager> manager;
    // By stream index: a zero block whose object is made on first use. blockListMutex.
    std::vector<bool> madeOnUse_;
    bool loadedOnUse_ = false;  // blockListMutex
    VorletClass tableClass = VorletClasses::Private;
    uint16_t segmentSize = 1024;
};

}  // namespace Vorlet
