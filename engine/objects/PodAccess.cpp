// Reaching stored objects and entry facts by ID without knowing the object tables.
#include <algorithm>

#include "engine/objects/BitmapVorlet.h"
#include "engine/objects/ExtentListVorlet.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SpaceManager.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagManager.h"
#include "engine/storage/Extent.h"
#include "engine/values/WorkQueue.h"
#include "engine/values/VorletKinds.h"

namespace {
// Serves both as the size of the ID chunks handed to workers and as the figure from which the
// thread count is worked out.
constexpr uint32_t kTagCountChunk = 25000;
}  // namespace

// Zero for type or subtype means that any value will do; a nonzero one must equal the stored
// entry. Null covers several cases alike: ID 0, no table, no entry, or a mismatch. A caller that
// must tell an absent entry from an unreadable one takes ObjectReadMark before the call and asks
// ObjectReadFailureSince after it.
std::unique_ptr<Vorlet::Vorlet> Pod::GetVorlet(VorletID id, uint16_t type, uint16_t subtype) {
    if (id == 0) return nullptr;
    Vorlet::TableVorlet* table = TableOf(ClassOfVorletId(id));
    if (!table || !table->Table()) return nullptr;
    ObjectTableEntry entry;
    Vorlet::TableBlock* block = table->Table()->FindEntry(id, &entry);
    if (!block) return nullptr;
    if ((type != 0 && type != entry.type) || (subtype != 0 && subtype != entry.subtype)) return nullptr;
    std::unique_ptr<Vorlet::Vorlet> handle = OpenVorlet(entry);
    // The handle is given the block its entry was found in, so it is tied to the place in the
    // table that holds the entry.
    if (handle) handle->SetTableBlock(block);
    return handle;
}

// The mark is the table's running count of failed reads, so it covers the whole class of the ID,
// not the one object. It means something only when compared with a later count.
uint64_t Pod::ObjectReadMark(VorletID id) const {
    const Vorlet::TableVorlet* table = TableOf(ClassOfVorletId(id));
    return table ? table->ReadBackFailures() : 0;
}

Platform::Status Pod::ObjectReadFailureSince(VorletID id, uint64_t mark) const {
    const Vorlet::TableVorlet* table = TableOf(ClassOfVorletId(id));
    // An unchanged count gives Ok. A count that went from 3 to 4 gives an error, even if the read
    // that failed was for another object of the same class.
    if (!table || table->ReadBackFailures() == mark) return Platform::Status();
    return Platform::Status::IOError("The entry of object " + std::to_string(id) +
                                     " cannot be read: " + table->ReadBackFailure().Message());
}

bool Pod::HasVorlet(VorletID id) {
    Vorlet::TableVorlet* table = TableOf(ClassOfVorletId(id));
    return id != 0 && table && table->Table() && table->Table()->ContainsEntry(id);
}

bool Pod::GetVorletRecord(uint64_t id, VorletRecord* out) {
    Vorlet::TableVorlet* table = TableOf(ClassOfVorletId(id));
    return id != 0 && out && table && table->Table() && table->Table()->GetRecord(id, out);
}

uint32_t Pod::GetVorletSize(VorletID id) {
    Vorlet::TableVorlet* table = TableOf(ClassOfVorletId(id));
    VorletRecord record;
    // Zero is returned for an unknown ID as well as for an object that has no blocks, so the
    // result does not prove that the object is missing.
    if (id == 0 || !table || !table->Table() || !table->Table()->GetRecord(id, &record)) return 0;
    return record.blockCount;
}

uint32_t Pod::GetFragmentCount(VorletID id) {
    Vorlet::TableVorlet* table = TableOf(ClassOfVorletId(id));
    ObjectTableEntry entry;
    if (id == 0 || !table || !table->Table() || !table->Table()->FindEntry(id, &entry)) return 0;
    if (entry.blockCount == 0) return 0;
    uint32_t kind = ExtentKind(entry.extent);
    // Here the extent itself describes the single run. For other kinds it leads to a stored list,
    // whose runs have to be read to be counted.
    if (kind == ExtentKinds::Unfragmented) return 1;
    Vorlet::ExtentListVorlet* list = spaceManager ? spaceManager->ListOfKind(kind) : nullptr;
    std::vector<Extent> runs;
    if (!list || !list->GetExtents(entry.extent, runs, sizeInBlocks)) return 0;
    return static_cast<uint32_t>(runs.size());
}

std::string Pod::GetVorletName(VorletID id) {
    // Names are values of the pod-wide name tag, which the tag manager keeps.
    return id != 0 ? tagManager->NameOf(id) : "";
}

bool Pod::SetVorletName(VorletID id, const std::string& name, bool addValue, Platform::Status* why) {
    if (why) *why = Platform::Status();
    if (name.empty()) return false;
    // Taken before the lookup, because only a count from before it can show that the lookup itself
    // failed to read.
    const uint64_t mark = ObjectReadMark(id);
    std::unique_ptr<Vorlet::Vorlet> handle = GetVorlet(id, 0, 0);
    if (!handle) {
        if (why) *why = ObjectReadFailureSince(id, mark);
        return false;
    }
    // The handle would store a new first name as it goes, unchecked: stored here, it is part
    // of the answer.
    return handle->SetName(name, addValue, why) && handle->SaveTags(why);
}

// The selector picks one class or a sum: 3 adds private and semi-private, 5 adds all four classes.
// A class without a table counts as 0, and so does an unknown selector.
uint64_t Pod::GetVorletCount(int which) {
    auto count = [this](VorletClass c) -> uint64_t {
        Vorlet::TableVorlet* table = TableOf(c);
        return table && table->Table() ? table->Table()->Entries() : 0;
    };
    switch (which) {
    case 0: return count(VorletClasses::Public);
    case 1: return count(VorletClasses::Private);
    case 2: return count(VorletClasses::SemiPrivate);
    case 3: return count(VorletClasses::Private) + count(VorletClasses::SemiPrivate);
    case 4: return count(VorletClasses::System);
    case 5:
        return count(VorletClasses::Public) + count(VorletClasses::Private) + count(VorletClasses::SemiPrivate) +
               count(VorletClasses::System);
    default: return 0;
    }
}

uint64_t Pod::GetUsedBlocks() {
    if (!spaceManager || !freeBitmap || !freeBitmap->Bits()) return 0;
    uint64_t used;
    {
        std::lock_guard<std::mutex> guard(freeBitmap->Mutex());
        // Set bits stand for free blocks, so the used ones are the rest. The scope ends here to
        // release this mutex before the reserved bitmap's is taken; the two are not held together.
        used = freeBitmap->BitCount() - freeBitmap->SetCount();
    }
    if (reservedBitmap && reservedBitmap->Bits()) {
        std::lock_guard<std::mutex> guard(reservedBitmap->Mutex());
        // The two bitmaps are read at different moments, so the reserved count may exceed the used
        // one. The cap keeps the unsigned result from wrapping: 100 used and 120 reserved give 0.
        used -= std::min(used, reservedBitmap->SetCount());
    }
    return used;
}

bool Pod::ClassifyFile(VorletID id, uint16_t subtype, uint16_t format) {
    Vorlet::TableVorlet* table = TableOf(ClassOfVorletId(id));
    ObjectTableEntry entry;
    if (id == 0 || !table || !table->Table() || !table->Table()->FindEntry(id, &entry)) return false;
    if (entry.type != VorletTypes::File) return false;
    entry.subtype = subtype;
    // Only the low 16 bits hold the format; the rest of the info word is kept. Info 0x50001 with
    // format 7 becomes 0x50007.
    entry.info = (entry.info & ~uint64_t{0xFFFF}) | format;
    return table->Table()->UpdateEntry(entry);
}

void Pod::GetCachedVorlets(std::vector<VorletRecord>& out) {
    std::lock_guard<std::mutex> guard(registryMutex);
    // Records are appended, so whatever the caller already had in the list stays.
    for (auto& r : registry) out.push_back(VorletRecord::FromEntry(r.second->Entry()));
}

bool Pod::AdjustTagCounts(const std::vector<VorletRecord>& records, int delta) {
    // The limits also make the later cast to int16_t lossless.
    if (records.empty() || delta == 0 || delta < -254 || delta > 254) return false;
    std::vector<uint64_t> ids;
    ids.reserve(records.size());
    for (const VorletRecord& r : records) ids.push_back(r.id);
    WorkQueue queue = WorkQueue::ForIds(&ids, kTagCountChunk);
    uint64_t total = 0;
    RunWorkers(ThreadsForItems(ids.size(), kTagCountChunk), [&](uint32_t) {
        uint64_t changed = 0;
        std::vector<uint64_t> chunk;
        while (queue.TakeChunk(chunk)) {
            // An ID listed twice is adjusted twice, since nothing here removes repeats.
            for (uint64_t id : chunk) {
                Vorlet::TableVorlet* table = TableOf(ClassOfVorletId(id));
                if (!table || !table->Table()) continue;
                ObjectTableEntry found;
                Vorlet::TableBlock* block = table->Table()->FindEntry(id, &found);
                // Only a count that actually moved counts: one that would leave 0..255 is refused.
                if (block && block->AddToTagCount(id, static_cast<int16_t>(delta)) == 1) ++changed;
            }
        }
        // Each worker counts in its own variable and takes the mutex once, when the queue has run
        // dry.
        std::lock_guard<std::mutex> guard(countMutex);
        total += changed;
    });
    // True only if every count moved. On false, those that did move stay moved.
    return total == ids.size();
}

void Pod::GetChangesSince(uint8_t vorletClass, std::vector<VorletRecord>& created, std::vector<VorletRecord>& modified,
                          std::vector<VorletRecord>& deleted, uint64_t from, uint64_t to) {
    // TableOf is asked only for classes up to System; for a higher number the three lists stay
    // untouched.
    if (vorletClass > VorletClasses::System) return;
    Vorlet::TableVorlet* table = TableOf(vorletClass);
    if (!table || !table->Table()) return;
    Vorlet::TableBlockManager* manager = table->Table();
    uint32_t segments = manager->SegmentCount();
    for (uint32_t s = 0; s < segments; ++s) manager->Segment(s)->CollectChanges(created, modified, deleted, from, to);
}
