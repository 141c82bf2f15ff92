// The whole-pod check: every structure checks itself; the pod adds one summary line per
// structure that failed, and the block-ownership walk that no single structure can do.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "engine/objects/BitmapVorlet.h"
#include "engine/objects/ExtentListVorlet.h"
#include "engine/objects/FileFormatsManager.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SpaceManager.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagManager.h"
#include "engine/storage/Extent.h"
#include "engine/storage/MountTable.h"
#include "engine/storage/ObjectTableQuery.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/VorletKinds.h"

namespace {

constexpr size_t kRunsListed = 16;  // ownerless runs named in the report; the rest are counted

// One bit per pod block: set when some object's runs (or the pod header) cover it.
class BlockMarks {
public:
    explicit BlockMarks(uint64_t blocks) : words((blocks + 63) / 64, 0), blocks(blocks) {}

    void Mark(uint64_t first, uint64_t count) {
        if (first >= blocks) return;
        const uint64_t end = std::min(blocks, first + count);
        for (uint64_t b = first; b < end; ++b) words[b >> 6] |= uint64_t{1} << (b & 63);
    }
    bool IsMarked(uint64_t b) const { return (words[b >> 6] >> (b & 63)) & 1; }

private:
    std::vector<uint64_t> words;
    uint64_t blocks;
};

}  // namespace

bool Pod::CheckIntegrity(IntegrityReport* report) {
    IntegrityReport local;
    IntegrityReport* r = report ? report : &local;
    const bool withSpace = storageKind != PodStorageKinds::Folder;
    if (!mountTable) {
        r->AddMessage("Pointer to mount table is NULL");
        return false;
    }
    if (!mountTable->CheckIntegrity(r, VorletClasses::System, nullptr, withSpace, true)) {
        r->AddMessage("Mount table is corrupt");
        return false;
    }
    const uint16_t tag = LogMarker(this, "Begin: Check Pod Integrity", 0, MarkerEvents::Record);
    // The checks read stored entries and blocks. The pod's own live objects (tag columns,
    // formats, tables, space maps) write theirs first, so that growth they have not written
    // yet is not taken for lost blocks or for objects that fail to load.
    Flush(false);
    bool ok = true;

    if (spaceManager) {
        bool spaceOk = spaceManager->CheckIntegrity(r);
        // Blocks lost to an entry that no table lists any more are found only by walking
        // every object: the bitmaps alone look sound.
        spaceOk = CheckBlockOwnership(r) && spaceOk;
        if (!spaceOk) {
            ok = false;
            r->AddMessage("Block Allocator has errors.");
        }
    }

    struct TableLine {
        Vorlet::TableVorlet* table;
        const char* message;
    };
    const TableLine tables[] = {
        {privateTable.get(), "Private Vorlet table has errors."},
        {publicTable.get(), "Public Vorlet table has errors."},
        {semiPrivateTable.get(), "Semi-Private Vorlet table has errors."},
        {systemTable.get(), "System Vorlet table has errors."},
    };
    for (const TableLine& t : tables) {
        if (!t.table || !t.table->CheckContents(r, withSpace)) {
            ok = false;
            r->AddMessage(t.message);
        }
    }

    // The tag manager checks every column, also after a failure, on copies of its list.
    if (!tagManager || !tagManager->CheckIntegrity(r, 0)) {
        ok = false;
        r->AddMessage("Tags Manager has errors.");
    }
    if (!formats || !formats->CheckIntegrity(r)) {
        ok = false;
        r->AddMessage("File Formats Manager has errors.");
    }
    LogMarker(this, "End: Check Pod Integrity", tag, MarkerEvents::Record);
    return ok;
}

bool Pod::CheckTagIntegrity(IntegrityReport* report, uint32_t tagNumber) {
    IntegrityReport local;
    return tagManager && tagManager->CheckIntegrity(report ? report : &local, tagNumber);
}

bool Pod::CheckBlockOwnership(IntegrityReport* report) {
    if (!spaceManager || !freeBitmap || !freeBitmap->Bits() || sizeInBlocks == 0) return true;
    BlockMarks held(sizeInBlocks);
    held.Mark(0, kFirstAllocatedBlock);

    auto markEntry = [&](const ObjectTableEntry& e) {
        const Extent word = e.extent;
        if (word == 0) return;
        if (ExtentKind(word) == ExtentKinds::Unfragmented) {
            held.Mark(ExtentFirst(word), ExtentCount(word));
            return;
        }
        // A run list that cannot be read is its table's or list's finding, not ours.
        Vorlet::ExtentListVorlet* list = spaceManager->ListOfKind(ExtentKind(word));
        std::vector<Extent> runs;
        if (!list || !list->GetExtents(word, runs, sizeInBlocks)) return;
        for (Extent run : runs) held.Mark(ExtentFirst(run), ExtentCount(run));
    };

    // System objects: the live handles' entries, which may be ahead of the mount table's.
    uint8_t slot = 0;
    ObjectTableEntry mounted;
    while (mountTable->NextEntry(&slot, 0, 0, &mounted)) {
        Vorlet::Vorlet* live = SystemObject(mounted.id);
        markEntry(live ? live->Entry() : mounted);
        mounted = ObjectTableEntry{};
    }
    for (Vorlet::TableVorlet* table :
         {privateTable.get(), publicTable.get(), semiPrivateTable.get(), systemTable.get()}) {
        if (!table || !table->Table()) continue;
        QueryCursor cursor;
        cursor.limit = Vorlet::kCheckIdLimit;
        cursor.vorletClass = table->TableClass();
        ObjectTableEntry found;
        while (table->Table()->FindNextEntry(&cursor, &found)) {
            markEntry(found);
            found = ObjectTableEntry{};
        }
    }

    // Runs of blocks that are neither free nor held by an object.
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    {
        std::lock_guard<std::mutex> guard(freeBitmap->Mutex());
        Vorlet::BitmapBlockManager* bits = freeBitmap->Bits();
        const uint64_t end = std::min(sizeInBlocks, bits->BitCount());
        for (uint64_t b = kFirstAllocatedBlock; b < end; ++b) {
            if (held.IsMarked(b) || bits->IsBitSet(b)) continue;
            if (!runs.empty() && runs.back().first + runs.back().second == b) {
                ++runs.back().second;
            } else {
                runs.push_back({b, 1});
            }
        }
    }
    if (runs.empty()) return true;
    // Reserved blocks are kept for an object's growth: not in use, so not lost.
    if (reservedBitmap && reservedBitmap->Bits()) {
        std::vector<std::pair<uint64_t, uint64_t>> lost;
        std::lock_guard<std::mutex> guard(reservedBitmap->Mutex());
        Vorlet::BitmapBlockManager* bits = reservedBitmap->Bits();
        for (const auto& run : runs) {
            for (uint64_t b = run.first; b < run.first + run.second; ++b) {
                if (b < bits->BitCount() && bits->IsBitSet(b)) continue;
                if (!lost.empty() && lost.back().first + lost.back().second == b) {
                    ++lost.back().second;
                } else {
                    lost.push_back({b, 1});
                }
            }
        }
        runs.swap(lost);
    }
    if (runs.empty()) return true;

    uint64_t total = 0;
    for (const auto& run : runs) total += run.second;
    std::string text = std::to_string(total) + " blocks are in use but held by no object:";
    for (size_t i = 0; i < runs.size() && i < kRunsListed; ++i) {
        text += " " + std::to_string(runs[i].first);
        if (runs[i].second > 1) text += "-" + std::to_string(runs[i].first + runs[i].second - 1);
    }
    if (runs.size() > kRunsListed) text += " and " + std::to_string(runs.size() - kRunsListed) + " more runs";
    text += ".";
    report->AddMessage(text);
    return false;
}
