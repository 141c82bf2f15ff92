// The whole-pod check: every structure checks itself; the pod adds one summary line per
// structure that failed, and the block-ownership walk that no single structure can do.

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/objects/BitmapVorlet.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/ExtentListVorlet.h"
#include "engine/objects/FileFormatsManager.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SpaceManager.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagManager.h"
#include "engine/storage/Extent.h"
#include "engine/storage/MountTable.h"
#include "engine/storage/ObjectTableQuery.h"
#include "engine/storage/StreamManager.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/VorletId.h"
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
    if (!CheckMountTable(r, withSpace)) {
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
        VorletClass vorletClass;
        const char* message;
    };
    const TableLine tables[] = {
        {privateTable.get(), VorletClasses::Private, "Private Vorlet table has errors."},
        {publicTable.get(), VorletClasses::Public, "Public Vorlet table has errors."},
        {semiPrivateTable.get(), VorletClasses::SemiPrivate, "Semi-Private Vorlet table has errors."},
        {systemTable.get(), VorletClasses::System, "System Vorlet table has errors."},
    };
    for (const TableLine& t : tables) {
        bool tableOk = t.table && t.table->CheckContents(r, withSpace);
        // A stored table whose parts are gone reads as empty where they were.
        tableOk = CheckTableParts(r, t.vorletClass) && tableOk;
        if (!tableOk) {
            ok = false;
            r->AddMessage(t.message);
        }
    }

    // The tag manager checks every column, also after a failure, on copies of its list.
    // Links keyed by an ID no entry holds are an object lost under that ID (an entry
    // whose ID changed, or one that dropped out of its table).
    bool tagsOk = tagManager && tagManager->CheckIntegrity(r, 0);
    tagsOk = tagManager && tagManager->CheckKeys(r, [this](uint64_t id) { return HoldsEntry(id); }) && tagsOk;
    if (!tagsOk) {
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

bool Pod::CheckMountTable(IntegrityReport* report, bool withSpace) {
    if (!mountTable->CheckIntegrity(report, VorletClasses::System, nullptr, withSpace, false)) return false;
    // The object tables always; the space objects that the options mount. A pod opened
    // with other options than it was made with may hold more of them.
    std::vector<VorletID> required;
    for (const MountTable::ObjectTableLayout& t : MountTable::kObjectTables) required.push_back(t.id);
    std::vector<VorletID> allowed = required;
    if (withSpace) {
        required.push_back(MountTable::kFreeBitmapId);
        if (!(options & PodOptions::NoReservedBitmap)) required.push_back(MountTable::kReservedBitmapId);
        if (!(options & PodOptions::NoDisposableBitmap)) required.push_back(MountTable::kDisposableBitmapId);
        if (!(options & PodOptions::NoExtentLists)) {
            for (VorletID id : {MountTable::kSmallExtentListId, MountTable::kMediumExtentListId,
                                MountTable::kLargeExtentListId})
                required.push_back(id);
        }
        for (VorletID id : {MountTable::kSmallExtentListId, MountTable::kMediumExtentListId,
                            MountTable::kLargeExtentListId, MountTable::kFreeBitmapId, MountTable::kReservedBitmapId,
                            MountTable::kDisposableBitmapId})
            allowed.push_back(id);
    }
    std::vector<VorletID> held;
    uint8_t slot = 0;
    ObjectTableEntry entry;
    while (mountTable->NextEntry(&slot, 0, 0, &entry)) {
        held.push_back(entry.id);
        entry = ObjectTableEntry{};
    }
    bool ok = true;
    for (VorletID id : required) {
        if (std::find(held.begin(), held.end(), id) != held.end()) continue;
        report->AddMessage("Mount table lacks system Vorlet " + VorletIdToText(id));
        ok = false;
    }
    for (VorletID id : held) {
        if (std::find(allowed.begin(), allowed.end(), id) != allowed.end()) continue;
        report->AddMessage("Mount table holds an unknown Vorlet " + VorletIdToText(id));
        ok = false;
    }
    return ok;
}

bool Pod::HoldsEntry(VorletID id) {
    if (HasVorlet(id)) return true;
    ObjectTableEntry entry;
    return id != 0 && ClassOfVorletId(id) == VorletClasses::System && mountTable && mountTable->FindEntry(id, &entry);
}

bool Pod::CheckTableParts(IntegrityReport* report, VorletClass vorletClass) {
    std::vector<VorletRecord> tables;
    ListVorlets(vorletClass, VorletTypes::Set, SetSubtypes::DBTable, tables);
    bool ok = true;
    for (const VorletRecord& table : tables) {
        std::vector<VorletRecord> members;
        if (!GetSetRecords(table.id, members)) continue;  // removed meanwhile
        for (const VorletRecord& m : members) {
            const std::string part = Vorlet::TablePartName(m);
            // Asked again: a table removed meanwhile lets its parts go first.
            if (part.empty() || HoldsEntry(m.id) || !HasVorlet(table.id)) continue;
            report->AddId(table.id);
            report->AddMessage("Table " + GetVorletName(table.id) + " (" + VorletIdToText(table.id) + "): member " +
                               VorletIdToText(m.id) + " (" + part + ") does not exist");
            ok = false;
        }
    }
    return ok;
}

bool Pod::CheckTagIntegrity(IntegrityReport* report, uint32_t tagNumber) {
    IntegrityReport local;
    return tagManager && tagManager->CheckIntegrity(report ? report : &local, tagNumber);
}

std::vector<std::pair<uint64_t, uint64_t>> Pod::UnheldRuns() {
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

    // Blocks of the runs that the marks leave out, as runs.
    using Runs = std::vector<std::pair<uint64_t, uint64_t>>;
    auto append = [](Runs& out, uint64_t b) {
        if (!out.empty() && out.back().first + out.back().second == b) {
            ++out.back().second;
        } else {
            out.push_back({b, 1});
        }
    };
    auto unmarked = [&](const Runs& runs, const std::function<bool(uint64_t)>& keep) {
        Runs out;
        for (const auto& run : runs) {
            for (uint64_t b = run.first; b < run.first + run.second; ++b) {
                if (keep(b)) append(out, b);
            }
        }
        return out;
    };

    // Runs of blocks that are neither free nor held by an object.
    Runs runs;
    {
        std::lock_guard<std::mutex> guard(freeBitmap->Mutex());
        Vorlet::BitmapBlockManager* bits = freeBitmap->Bits();
        const uint64_t end = std::min(sizeInBlocks, bits->BitCount());
        for (uint64_t b = kFirstAllocatedBlock; b < end; ++b) {
            if (!held.IsMarked(b) && !bits->IsBitSet(b)) append(runs, b);
        }
    }
    // Reserved blocks are kept for an object's growth: not in use, so not lost.
    if (!runs.empty() && reservedBitmap && reservedBitmap->Bits()) {
        std::lock_guard<std::mutex> guard(reservedBitmap->Mutex());
        Vorlet::BitmapBlockManager* bits = reservedBitmap->Bits();
        runs = unmarked(runs, [&](uint64_t b) { return !(b < bits->BitCount() && bits->IsBitSet(b)); });
    }

    // Growth that a live handle holds but has not written back to its entry yet. Read
    // after the bitmaps: a block taken before their reading has its run noted by then.
    const std::vector<Vorlet::SpaceManager::Handout> handouts = spaceManager->Handouts();
    const std::vector<uint64_t> live = LiveStreams();
    auto isLive = [&live](uint64_t id) { return std::binary_search(live.begin(), live.end(), id); };
    auto isHeld = [&held](uint64_t first, uint64_t count) {
        for (uint64_t b = first; b < first + count; ++b) {
            if (!held.IsMarked(b)) return false;
        }
        return true;
    };
    // Runs that entries hold now, or whose streams have gone, need no more noting.
    spaceManager->SettleHandouts([this] { return LiveStreams(); }, isHeld);
    if (!runs.empty()) {
        for (const Vorlet::SpaceManager::Handout& h : handouts) {
            if (isLive(h.stream)) held.Mark(h.first, h.count);
        }
        runs = unmarked(runs, [&](uint64_t b) { return !held.IsMarked(b); });
    }
    return runs;
}

bool Pod::CheckBlockOwnership(IntegrityReport* report) {
    if (!spaceManager || !freeBitmap || !freeBitmap->Bits() || sizeInBlocks == 0) return true;
    std::vector<std::pair<uint64_t, uint64_t>> runs = UnheldRuns();
    if (!runs.empty()) {
        // A handle that grew or went while the walk ran reads as in use but held by none:
        // write back, walk again, and keep the blocks that stay unheld.
        Flush(false);
        const std::vector<std::pair<uint64_t, uint64_t>> again = UnheldRuns();
        std::vector<std::pair<uint64_t, uint64_t>> both;
        size_t j = 0;
        for (const auto& run : runs) {
            const uint64_t end = run.first + run.second;
            while (j < again.size() && again[j].first + again[j].second <= run.first) ++j;
            for (size_t k = j; k < again.size() && again[k].first < end; ++k) {
                const uint64_t from = std::max(run.first, again[k].first);
                const uint64_t to = std::min(end, again[k].first + again[k].second);
                if (from < to) both.push_back({from, to - from});
            }
        }
        runs.swap(both);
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

std::vector<uint64_t> Pod::LiveStreams() {
    BlockStreams::StreamManager* streams = storage.PersistentManager();
    return streams ? streams->StreamIds() : std::vector<uint64_t>{};
}

void Pod::SettleHandouts() {
    if (!spaceManager || !storage.PersistentManager()) return;
    spaceManager->SettleHandouts([this] { return LiveStreams(); }, nullptr);
}

std::string Pod::DescribeRuns(uint64_t extentWord, uint32_t blockCount) {
    const uint64_t capacity = CapacityBlocks();
    auto runText = [](Extent run) {
        const uint64_t first = ExtentFirst(run), count = ExtentCount(run);
        return std::to_string(first) + "-" + std::to_string(first + count - (count != 0 ? 1 : 0));
    };
    auto beyond = [&](Extent run) { return capacity != 0 && !IsStoredRun(run, capacity); };
    const std::string needed = std::to_string(blockCount) + " blocks";
    if (extentWord == 0) return blockCount != 0 ? "it has no runs for its " + needed : "";
    const uint32_t kind = ExtentKind(extentWord);
    if (kind == ExtentKinds::Unfragmented) {
        if (beyond(extentWord)) {
            return "its run " + runText(extentWord) + " lies beyond the pod's " + std::to_string(capacity) + " blocks";
        }
        if (ExtentCount(extentWord) < blockCount) {
            return "its run " + runText(extentWord) + " holds " + std::to_string(ExtentCount(extentWord)) + " of its " +
                   needed;
        }
        return "";
    }
    const std::string slot = std::string(ExtentKindText(kind)) + " slot " + VorletIdToText(extentWord);
    Vorlet::ExtentListVorlet* list = spaceManager ? spaceManager->ListOfKind(kind) : nullptr;
    std::vector<Extent> runs;
    if (!list || !list->GetExtents(extentWord, runs)) return "its run list (" + slot + ") cannot be read";
    uint64_t held = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (beyond(runs[i]) || ExtentCount(runs[i]) == 0) {
            return "its run " + runText(runs[i]) + " (run " + std::to_string(i + 1) + " of " +
                   std::to_string(runs.size()) + " in " + slot + ") lies beyond the pod's " +
                   std::to_string(capacity) + " blocks";
        }
        held += ExtentCount(runs[i]);
    }
    if (held < blockCount) {
        return "its " + std::to_string(runs.size()) + " runs (" + slot + ") hold " + std::to_string(held) +
               " of its " + needed;
    }
    return "";
}
