/*
 * Implements the two stored halves of a tag column: one object holds links from keys to locators,
 * the other holds the values those locators name, with their reference counts. A call typically
 * tests its arguments and the read-only state, gets the blocks loaded, hands the work to the block
 * manager and then moves the item count by what the manager reports. The shared base packs that
 * count and the tag number into one 64-bit entry word guarded by objectMutex, while header fields
 * are written under blockListMutex. Locators given out when values are added are what the links
 * side stores, and a LocatorSet lets its scans test many of them at once. Larger scans share the
 * blocks out among worker threads and join the partial results afterwards.
 */
#include "engine/objects/TagVorlets.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>

#include "engine/storage/LinksBlock.h"
#include "engine/storage/ValuesBlock.h"
#include "engine/values/AsciiText.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/ValueList.h"
#include "engine/values/WorkQueue.h"

namespace Vorlet {

namespace {

// Masks the low half of entry.info, where the item count lives; the tag number sits above it. The
// same mask picks the number out of a tag id, whose upper half is the data type.
constexpr uint64_t kItemCountBits = 0xFFFFFFFFULL;
constexpr int kTagNumberShift = 32;
// The key Relink takes to mean every key linked to the old locator.
constexpr uint64_t kAllKeys = 0xFFFFFFFFFFFFFFFFULL;
constexpr uint32_t kCollectChunk = 20000;  // values per reader when reading every value

// A hash size of 0 on the object becomes 1 before it is handed to a new block.
uint8_t AtLeastOne(uint8_t n) { return n ? n : 1; }

// Types that one values object may mix; AcceptsType lets a value of one in where another is the
// object's own.
bool InDoubleFamily(DataType t) {
    return t == DataType::DOUBLE || t == DataType::LATITUDE || t == DataType::LONGITUDE || t == DataType::ALTITUDE;
}

std::string Grouped(uint64_t n) { return FormatCount(n); }

// Set while a values object reads the source of its allowed values: a source opened then
// does not load a list of its own, so sources naming each other (or themselves, in a
// damaged header) cannot open each other without end.
thread_local int readingValueSource = 0;

}  // namespace

// Shortens the caller's value in place and answers true only when it did, so the caller can tell
// that the stored text differs from the one given.
bool CutTextForStore(Value* v) {
    // The stored length (kept beside the type) answers for most texts without reading them.
    if (!v || v->Type() != DataType::STRING || v->StoredLength() <= kMaxStoredTextBytes + 1) return false;
    const std::string& text = v->Text();
    size_t keep = Utf8SafeLength(text.data(), text.size(), kMaxStoredTextBytes);
    v->SetFromText(text.substr(0, keep));
    return true;
}

// ---- LocatorSet ----

LocatorSet::LocatorSet(const std::vector<LocatorCount>& values) {
    // Lays out one bitmap per block, one bit per id, in a single word array. A block whose highest
    // id is 70 gets idLimit 71 and (71 + 63) / 64 = 2 words; id 70 is then bit 6 of its second
    // word.
    uint32_t blocks = 0;
    for (const LocatorCount& v : values) blocks = std::max(blocks, LocatorBlockIndex(v.locator) + 1);
    // No real bucket can equal this mark, since buckets are 16-bit numbers.
    constexpr uint32_t kUnset = 0xFFFFFFFE;
    blocks_.assign(blocks, Block{0, 0, kUnset});
    bool mixed = false;
    for (const LocatorCount& v : values) {
        Block& b = blocks_[LocatorBlockIndex(v.locator)];
        b.idLimit = std::max<uint32_t>(b.idLimit, LocatorId(v.locator) + 1u);
        const uint32_t bucket = static_cast<uint32_t>((v.locator >> 16) & 0xFFFF);
        if (b.bucket == kUnset) {
            b.bucket = bucket;
        } else if (b.bucket != bucket) {
            // The bitmap is indexed by block and id alone, so locators of two buckets in one block
            // cannot be told apart by it; the sorted list of whole locators is built for that
            // case.
            b.bucket = kMixed;
            mixed = true;
        }
    }
    uint32_t words = 0;
    for (Block& b : blocks_) {
        b.firstWord = words;
        words += (b.idLimit + 63) / 64;
    }
    // The words can be allocated only now: the loop above needs every block's final idLimit before
    // it can place the blocks one after another.
    bits_.assign(words, 0);
    for (const LocatorCount& v : values) {
        const Block& b = blocks_[LocatorBlockIndex(v.locator)];
        const uint32_t id = LocatorId(v.locator);
        bits_[b.firstWord + id / 64] |= uint64_t{1} << (id % 64);
    }
    // Counts the entries given, so a locator listed twice counts twice though it sets one bit.
    count_ = values.size();
    if (!mixed) return;
    exact_.reserve(values.size());
    for (const LocatorCount& v : values) exact_.push_back(v.locator);
    std::sort(exact_.begin(), exact_.end());
}

// ---- TagVorlet ----

TagVorlet::TagVorlet(const VorletSpec& spec) : ManagedVorlet(spec) {
    tagId_ = spec.tagId;
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    // Keeps the count and replaces the number: with number 5 and count 3 the word is
    // 0x0000000500000003. The cast drops the type half of the tag id, which the entry does not
    // hold.
    const uint64_t info = (entry.info & kItemCountBits) | (uint64_t{static_cast<uint32_t>(spec.tagId)} << kTagNumberShift);
    if (info != entry.info) {
        entry.info = info;
        headerDirty = 1;
    }
}

// Finds the tag id of a stored object: the header's full id wins, then the entry's tag number,
// then the pod's definition for number 0. Without any of them the id is 0. SetTagNumber then
// brings the entry into step, marking the header dirty only if the number differed.
TagVorlet::TagVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block) : ManagedVorlet(e, p, block) {
    uint64_t id = 0;
    if (header && header->HasMagic()) {
        id = header->U64(HeaderOffsets::TagId);
    } else if (e.TagNumber() != 0) {
        // The entry holds a number but no type, so the type is taken as text.
        id = (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | e.TagNumber();
    } else if (pod) {
        id = pod->GetTagDefinition(0);
    }
    tagId_ = id;
    SetTagNumber(static_cast<uint32_t>(id));
}

TagVorlet::~TagVorlet() = default;

// Changes the number half of the id and keeps the type half, then copies the number into the entry
// beside the count. An unchanged entry is not marked dirty, so opening an object does not by
// itself cause a write.
void TagVorlet::SetTagNumber(uint32_t number) {
    uint64_t id = tagId_.load();
    tagId_ = (id & ~kItemCountBits) | number;
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    const uint64_t info = (entry.info & kItemCountBits) | (uint64_t{number} << kTagNumberShift);
    if (info != entry.info) {
        entry.info = info;
        headerDirty = 1;
    }
}

// Takes only the upper half, the data type, from id and keeps the number already held. The number
// changes through SetTagNumber, which also updates the entry.
void TagVorlet::SetTagId(uint64_t id) {
    tagId_ = (id & ~kItemCountBits) | (tagId_.load() & kItemCountBits);
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    headerDirty = 1;
}

uint32_t TagVorlet::ItemCount() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return static_cast<uint32_t>(entry.info & kItemCountBits);
}

// Works in signed 64 bits and clamps to 0..0xFFFFFFFF, so neither a borrow nor a carry can reach
// the tag number in the upper half: a count of 2 with delta -5 becomes 0.
void TagVorlet::AddToItemCount(int64_t delta) {
    if (delta == 0) return;
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    int64_t count = static_cast<int64_t>(entry.info & kItemCountBits) + delta;
    count = std::max<int64_t>(0, std::min<int64_t>(count, static_cast<int64_t>(kItemCountBits)));
    entry.info = (entry.info & ~kItemCountBits) | static_cast<uint64_t>(count);
    headerDirty = 1;
}

void TagVorlet::SetItemCount(uint32_t count) {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    entry.info = (entry.info & ~kItemCountBits) | count;
    headerDirty = 1;
}

// Stores text as this object's own label tag. False only without a pod; when the label tag has no
// definition or the object has no tag list there is nothing to write to, and that counts as done.
bool TagVorlet::SetLabel(const std::string& text) {
    if (!pod) return false;
    const uint64_t definition = pod->GetTagDefinition(kColumnLabelTagNumber);
    if (definition == 0 || !tags) return true;
    ValueList list(&definition);
    list.values.push_back(std::make_unique<Value>(Value::FromText(text, DataType::STRING)));
    uint32_t added = AddTag(&list, true);
    // The flag is set only when the label really was added and the label tag is the name tag
    // itself.
    if (added != 0 && static_cast<uint32_t>(definition) == kNameTagNumber) {
        std::lock_guard<std::recursive_mutex> guard(objectMutex);
        entry.flags |= 0x80;
        headerDirty = 1;
    }
    return true;
}

// Copies the id held in memory into the header. It runs before each block flush and again from
// both subclasses' destructors, so a changed number or type reaches the header without the setters
// touching it.
void TagVorlet::WriteTagIdToHeader() {
    std::lock_guard<std::mutex> guard(blockListMutex);
    if (header && !readOnly && header->HasMagic()) header->SetU64(HeaderOffsets::TagId, tagId_.load());
}

// The id must go into the header before the base flush runs, or a change of tag would miss this
// write.
uint32_t TagVorlet::FlushBlocks(bool keepPartial, bool stamp) {
    WriteTagIdToHeader();
    return ManagedVorlet::FlushBlocks(keepPartial, stamp);
}

// The base check runs first, so its messages reach the report even when the tag number or type
// then fails the object.
bool TagVorlet::CheckIntegrity(IntegrityReport* report) {
    bool base = ManagedVorlet::CheckIntegrity(report);
    return base && TagNumber() != 0 && ValueType() != DataType::UNKNOWN;
}

// Loads the blocks once, whichever thread asks first. The acquire load is the cheap path and pairs
// with the release store below; loadMutex_ makes later callers wait for the running load instead
// of starting another. A failed load leaves loaded_ false, so the next call tries again.
bool TagVorlet::EnsureLoaded() {
    if (loaded_.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> guard(loadMutex_);
    auto isLoaded = [this] {
        std::lock_guard<std::mutex> listGuard(blockListMutex);
        return blocksLoaded != 0;
    };
    // The state is read under blockListMutex, but the lock is let go before LoadBlocks is called.
    // Only loadMutex_ is held across the load.
    if (!isLoaded()) {
        if (VorletBlockManager* manager = UnloadedManager()) manager->LoadBlocks(-1);
    }
    bool now = isLoaded();
    loaded_.store(now, std::memory_order_release);
    return now;
}

bool TagVorlet::GetStatistics(StreamStats* stats) {
    EnsureLoaded();
    return ManagedVorlet::GetStatistics(stats);
}

// Compares the items found in the blocks with the entry's count and with the size the caller of
// the check expected. With 1,200 found, 1,201 in the entry and nothing expected, one message is
// added. The report is used untested, so callers must reject a null one first.
bool TagVorlet::CheckCounts(IntegrityReport* report, bool haveManager, bool managerOk, uint64_t found,
                            const char* noun, const char* countName) {
    bool result = true;
    if (!haveManager) {
        report->AddMessage("Block manager pointer is NULL");
        result = false;
    } else {
        if (!managerOk) {
            report->AddMessage("Block manager found errors");
            result = false;
        }
        const uint32_t inEntry = ItemCount();
        if (found != inEntry) {
            report->AddMessage(std::string("Block ") + noun + " found (" + Grouped(found) + ") does not match Vorlet " +
                               countName + " (" + Grouped(inEntry) + ")");
            result = false;
        }
        const uint64_t expected = report->expectedCount;
        // An expected count of 0 means no expectation was given, so it is not compared.
        if (expected != 0 && expected != found) {
            report->AddMessage(std::string("Block ") + noun + " found (" + Grouped(found) + ") does not match " +
                               noun + " list size (" + Grouped(expected) + ")");
            result = false;
        }
    }
    // Run even after a mismatch, so one pass reports everything; its answer is only combined at
    // the end.
    bool tagOk = TagVorlet::CheckIntegrity(report);
    return result && tagOk;
}

// ---- LinksVorlet ----

LinksVorlet::LinksVorlet(const VorletSpec& spec) : TagVorlet(spec) { MakeManager(0, 0); }

LinksVorlet::LinksVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block) : TagVorlet(e, p, block) {
    // Without a valid header the object counts as single-valued.
    multiValued_ = header && header->HasMagic() && header->U8(HeaderOffsets::MultiValued) != 0;
    MakeManager(static_cast<int32_t>(e.blockCount), static_cast<int32_t>(e.ItemCount()));
}

// The order matters: the id is written while the header is still there, and the blocks are
// released while their manager still exists. This cannot be left to the base destructor, because
// manager_ is already destroyed when that runs.
LinksVorlet::~LinksVorlet() {
    WriteTagIdToHeader();
    ReleaseBlocks();
    manager_.reset();
}

void LinksVorlet::MakeManager(int32_t blockCount, int32_t entryCount) {
    BlockManagerSpec spec;
    spec.owner = this;
    spec.blockCount = blockCount;
    spec.entryCount = entryCount;
    manager_ = std::make_unique<LinksBlockManager>(spec);
}

std::unique_ptr<VorletBlock> LinksVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    if (!data) return nullptr;
    return std::make_unique<LinksBlock>(index, data, AtLeastOne(hash1), AtLeastOne(hash2));
}

// The flag in memory changes even for a read-only object; only a writable one with a valid header
// carries it to the next open.
void LinksVorlet::SetMultiValued(bool on) {
    multiValued_ = on;
    std::lock_guard<std::mutex> guard(blockListMutex);
    if (header && !readOnly && header->HasMagic()) header->SetU8(HeaderOffsets::MultiValued, on ? 1 : 0);
}

// Appends all links to out. An object with no links succeeds without loading its blocks. When a
// block does not read the answer is false, and out keeps the links appended before it.
bool LinksVorlet::GetLinks(std::vector<KeyLocator>& out) {
    if (ItemCount() == 0) return true;
    if (!EnsureLoaded()) return false;
    out.reserve(out.size() + LinkCount());
    for (StructuredBlock* b : manager_->BlocksForWalk()) {
        if (!static_cast<LinksBlock*>(b)->VisitLinks(
                [&out](uint64_t key, uint64_t locator) { out.emplace_back(key, locator); }))
            return false;
    }
    return true;
}

bool LinksVorlet::Clear() {
    if (IsReadOnly() || !EnsureLoaded()) return false;
    manager_->RemoveAllEntries();
    SetItemCount(0);
    return true;
}

// Key 0 is never linked, and a full count is refused so that AddToItemCount never has to clamp and
// lose track. The count rises only after the manager has taken the link.
bool LinksVorlet::AddLink(uint64_t key, uint64_t* locator) {
    if (key == 0 || IsReadOnly() || !EnsureLoaded() || LinkCount() == kItemCountBits) return false;
    if (!manager_->AddLink(key, locator)) return false;
    AddToItemCount(1);
    return true;
}

uint32_t LinksVorlet::AddLinks(const std::vector<uint64_t>& keys, uint64_t locator) {
    if (keys.empty() || locator == 0 || IsReadOnly() || !EnsureLoaded()) return 0;
    // Added in 64 bits so the sum cannot wrap. The whole batch is refused when it might not fit,
    // even if some of its links would not have been added.
    if (uint64_t{LinkCount()} + keys.size() > kItemCountBits) return 0;
    uint32_t added = 0;
    for (uint64_t key : keys) {
        // AddLink takes a pointer to the locator; a fresh copy for each key makes every key start
        // from the caller's locator.
        uint64_t l = locator;
        if (key != 0 && manager_->AddLink(key, &l)) ++added;
    }
    AddToItemCount(added);
    return added;
}

uint32_t LinksVorlet::AddLinkPairs(const std::vector<KeyLocator>& pairs, std::vector<uint8_t>& added) {
    // Sized before any early return, so the flags match the pairs even when nothing is added.
    added.assign(pairs.size(), 0);
    if (pairs.empty() || IsReadOnly() || !EnsureLoaded()) return 0;
    if (uint64_t{LinkCount()} + pairs.size() > kItemCountBits) return 0;
    const uint32_t n = manager_->AddLinks(pairs, added);
    AddToItemCount(n);
    return n;
}

uint32_t LinksVorlet::RemoveKey(uint64_t key, std::vector<LocatorCount>& out) {
    if (key == 0 || IsReadOnly() || !Usable()) return 0;
    uint32_t removed = manager_->RemoveKey(key, out);
    // Widened before the sign is changed: negating the unsigned 32-bit number would give a large
    // positive delta.
    AddToItemCount(-static_cast<int64_t>(removed));
    return removed;
}

uint8_t LinksVorlet::RemoveLink(uint64_t key, uint64_t* locator) {
    if (key == 0 || IsReadOnly() || !Usable()) return 0;
    if (!manager_->RemoveLink(key, locator)) return 0;
    AddToItemCount(-1);
    return 1;
}

// Moves one link by adding the new one before removing the old, so the key is not left without a
// link in between. A failed add changes nothing.
bool LinksVorlet::RelinkOne(uint64_t key, uint64_t oldLocator, uint64_t newLocator) {
    // Counted adds and removals, so the count stays right when another thread removes
    // one of these links in between.
    if (!AddLink(key, &newLocator)) return false;
    if (RemoveLink(key, &oldLocator)) return true;
    RemoveLink(key, &newLocator);  // the key had no such link: nothing moves
    return false;
}

// Moves one key's link or, for kAllKeys, the link of each key found under the old locator. The
// keys are listed first because relinking changes the blocks being searched. True only when every
// listed key moved, which includes a list with no keys; keys moved before a failure stay moved.
bool LinksVorlet::Relink(uint64_t key, uint64_t* oldLocator, uint64_t* newLocator) {
    if (IsReadOnly() || !EnsureLoaded()) return false;
    if (key == 0 || !oldLocator || !newLocator || *oldLocator == 0 || *newLocator == 0) return false;
    if (key != kAllKeys) return RelinkOne(key, *oldLocator, *newLocator);
    std::vector<uint64_t> keys;
    manager_->GetKeysForValue(keys, LocatorCount{*oldLocator, 0xFFFFFFFF});
    uint32_t moved = 0;
    for (uint64_t k : keys)
        if (RelinkOne(k, *oldLocator, *newLocator)) ++moved;
    return moved == keys.size();
}

bool LinksVorlet::HasLink(uint64_t key, const std::vector<LocatorCount>* sortedLocators) {
    if (key == 0 || !Usable()) return false;
    return manager_->HasLink(key, sortedLocators);
}

uint32_t LinksVorlet::GetKeysForValues(std::vector<uint64_t>& out, std::vector<LocatorCount>* values) {
    if (!Usable()) return 0;
    return manager_->GetKeysForValues(out, values);
}

// Gathers the keys whose locator is in the set into one list per worker. The lists are unsorted,
// and a key linked to two locators of the set appears twice, so the total counts links rather than
// distinct keys.
uint64_t LinksVorlet::KeysLinkedTo(const LocatorSet& set, std::vector<std::vector<uint64_t>>& perWorker,
                                   uint32_t threads) {
    perWorker.clear();
    if (set.Empty() || !Usable()) return 0;
    std::vector<StructuredBlock*> blocks = manager_->BlocksForWalk();
    const uint32_t n = static_cast<uint32_t>(blocks.size());
    constexpr uint32_t kBlocksPerChunk = 256;
    // Never more threads than the number of blocks justifies, and at least one, because perWorker
    // and the division below need it.
    threads = std::max<uint32_t>(1, std::min(threads, ThreadsForItems(n, kBlocksPerChunk)));
    perWorker.resize(threads);
    WorkQueue queue(n, kBlocksPerChunk);
    std::atomic<bool> unread{false};
    RunWorkers(threads, [&](uint32_t worker) {
        std::vector<uint64_t>& out = perWorker[worker];
        // An even share as a first guess; a worker that finds more simply grows its list.
        out.reserve(LinkCount() / threads);
        uint32_t first, count;
        while (!unread.load(std::memory_order_relaxed) && queue.TakeRange(&first, &count)) {
            for (uint32_t i = first; i < first + count; ++i) {
                if (!static_cast<LinksBlock*>(blocks[i])->VisitLinks([&](uint64_t key, uint64_t locator) {
                        if (set.Contains(locator)) out.push_back(key);
                    }))
                    unread.store(true, std::memory_order_relaxed);
            }
        }
    });
    uint64_t total = 0;
    for (const auto& list : perWorker) total += list.size();
    return total;
}

// Gives the matching keys ascending and without duplicates, using bitmaps over the key range
// instead of a sort. With low 1000, key 1130 is offset 130, so bit 2 of word 2, and is read back
// as 1000 + 2 * 64 + 2. False means the range is too sparse for this to pay; out is then empty and
// the caller has to get the keys another way.
bool LinksVorlet::SortedKeysLinkedTo(const LocatorSet& set, std::vector<uint64_t>& out, uint32_t threads) {
    out.clear();
    if (set.Empty() || !Usable()) return true;
    std::vector<StructuredBlock*> blocks = manager_->BlocksForWalk();
    const uint32_t n = static_cast<uint32_t>(blocks.size());
    // The blocks' ranges only widen while links are here, so together they hold every key.
    uint64_t low = UINT64_MAX, high = 0;
    for (StructuredBlock* block : blocks) {
        const LinksBlock* links = static_cast<LinksBlock*>(block);
        // A block with an inverted range has no keys to offer and must not widen the common range.
        if (links->LowKey() > links->HighKey()) continue;
        low = std::min(low, links->LowKey());
        high = std::max(high, links->HighKey());
    }
    if (low > high) return true;
    constexpr uint32_t kBlocksPerChunk = 256;
    threads = std::max<uint32_t>(1, std::min(threads, ThreadsForItems(n, kBlocksPerChunk)));
    // Dividing before adding 1 keeps this from overflowing even for the full 64-bit range.
    const uint64_t words = (high - low) / 64 + 1;
    // Clearing and reading the bitmaps must cost no more than the visit itself.
    if (words > LinkCount() / threads) return false;
    // One bitmap per worker, so marking needs no atomic operations; they are merged afterwards.
    std::vector<std::vector<uint64_t>> maps(threads);
    WorkQueue queue(n, kBlocksPerChunk);
    std::atomic<bool> unread{false};
    RunWorkers(threads, [&](uint32_t worker) {
        std::vector<uint64_t>& bits = maps[worker];
        bits.assign(words, 0);
        uint64_t* marks = bits.data();
        uint32_t first, count;
        while (!unread.load(std::memory_order_relaxed) && queue.TakeRange(&first, &count)) {
            for (uint32_t i = first; i < first + count; ++i) {
                if (!static_cast<LinksBlock*>(blocks[i])->VisitLinks([&](uint64_t key, uint64_t locator) {
                        // A key outside the range was added after the ranges were read.
                        const uint64_t at = key - low;
                        // The subtraction is unsigned: a key just below low wraps round to a huge
                        // offset and fails the same test as a key far above high.
                        if (at / 64 < words && set.Contains(locator)) marks[at / 64] |= uint64_t{1} << (at % 64);
                    }))
                    unread.store(true, std::memory_order_relaxed);
            }
        }
    });
    // Each worker folds its own stretch of words into the first bitmap and counts it, then
    // writes its keys at the stretch's place in out.
    const uint64_t stretch = (words + threads - 1) / threads;
    std::vector<uint64_t> counts(threads + 1, 0);
    RunWorkers(threads, [&](uint32_t worker) {
        // Rounding the stretch up can leave the last workers little or nothing: 5 words among 4
        // threads give a stretch of 2, so the ranges are 0-2, 2-4, 4-5 and an empty one. The two
        // min calls keep begin and end within the words.
        const uint64_t begin = std::min(words, stretch * worker), end = std::min(words, begin + stretch);
        uint64_t* merged = maps[0].data();
        uint64_t found = 0;
        for (uint64_t i = begin; i < end; ++i) {
            uint64_t word = merged[i];
            for (uint32_t m = 1; m < threads; ++m) word |= maps[m][i];
            // The first bitmap doubles as the result. The stretches do not overlap, so the workers
            // can write to it without a lock.
            merged[i] = word;
            found += Platform::PopCount64(word);
        }
        counts[worker + 1] = found;
    });
    // Turns the workers' counts into start places: counts of 4, 0 and 7 become 0, 4, 4, 11. Worker
    // w then writes from counts[w], and the last entry is the size of out.
    for (uint32_t w = 0; w < threads; ++w) counts[w + 1] += counts[w];
    out.resize(counts[threads]);
    RunWorkers(threads, [&](uint32_t worker) {
        const uint64_t begin = std::min(words, stretch * worker), end = std::min(words, begin + stretch);
        const uint64_t* merged = maps[0].data();
        uint64_t* to = out.data() + counts[worker];
        for (uint64_t i = begin; i < end; ++i) {
            // Clearing the lowest set bit each time yields the keys of a word in ascending order,
            // and the stretches follow one another, so out needs no sort.
            for (uint64_t word = merged[i]; word != 0; word &= word - 1)
                *to++ = low + i * 64 + Platform::CountTrailingZeros64(word);
        }
    });
    return true;
}

uint32_t LinksVorlet::GetKeysForEachValue(std::vector<Value*>& values, uint32_t limit) {
    if (!Usable()) return 0;
    return manager_->GetKeysForEachValue(values, limit);
}

uint32_t LinksVorlet::KeyGroupsOfValue(uint64_t locator, unsigned shift, const std::vector<uint64_t>* within,
                                       std::vector<uint64_t>& out) {
    // Cleared before the usability test, so a caller never sees old groups beside an answer of 0.
    out.clear();
    if (!Usable()) return 0;
    return manager_->KeyGroupsOfValue(locator, shift, within, out);
}

uint32_t LinksVorlet::CountGroupsLinkedToAll(const std::vector<LocatorCount>& values, unsigned shift) {
    return Usable() ? manager_->CountGroupsLinkedToAll(values, shift) : 0;
}

uint32_t LinksVorlet::CountGroupsLinkedToAny(const std::vector<LocatorCount>& values, unsigned shift) {
    return Usable() ? manager_->CountGroupsLinkedToAny(values, shift) : 0;
}

bool LinksVorlet::CheckIntegrity(IntegrityReport* report) {
    // A null report fails at once, since CheckCounts writes to it without a test.
    if (!report) return false;
    uint64_t found = 0;
    bool managerOk = true;
    if (manager_) {
        EnsureLoaded();
        managerOk = manager_->CheckIntegrity(report, &found);
    }
    return CheckCounts(report, manager_ != nullptr, managerOk, found, "links", "LinksCount");
}

// ---- ValuesVorlet ----

ValuesVorlet::ValuesVorlet(const VorletSpec& spec) : TagVorlet(spec) { MakeManager(0, 0); }

// Reads the limit and the source of allowed values from a valid header. The source's values are
// loaded here, before this object's own manager exists, which works because they are read through
// the source's own object.
ValuesVorlet::ValuesVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block) : TagVorlet(e, p, block) {
    uint32_t limit = 0;
    VorletID source = 0;
    if (header && header->HasMagic()) {
        limit = static_cast<uint32_t>(header->U64(HeaderOffsets::ReferenceLimit) & kItemCountBits);
        source = header->U64(HeaderOffsets::ValueSourceId);
    }
    // A stored 0 means no limit; in memory that is kNoReferenceLimit, so adds need no special
    // case.
    referenceLimit_ = limit == 0 ? kNoReferenceLimit : limit;
    if (source != 0 && readingValueSource == 0) LoadSortedValues(source);
    MakeManager(static_cast<int32_t>(e.blockCount), static_cast<int32_t>(e.ItemCount()));
}

// Same order as for links: header first, then the blocks, then the manager they belong to.
ValuesVorlet::~ValuesVorlet() {
    WriteTagIdToHeader();
    ReleaseBlocks();
    manager_.reset();
}

void ValuesVorlet::MakeManager(int32_t blockCount, int32_t entryCount) {
    BlockManagerSpec spec;
    spec.owner = this;
    spec.blockCount = blockCount;
    spec.entryCount = entryCount;
    // The manager takes the value type once, here; a later SetTagId does not make a new manager.
    manager_ = std::make_unique<ValuesBlockManager>(spec, ValueType());
}

std::unique_ptr<VorletBlock> ValuesVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    if (!data) return nullptr;
    return std::make_unique<ValuesBlock>(index, data, AtLeastOne(hash1), AtLeastOne(hash2), ValueType());
}

// Both 0 and kNoReferenceLimit mean no limit and are stored as 0, the form the constructor turns
// back. A read-only object takes the limit for this session only.
void ValuesVorlet::SetReferenceLimit(uint32_t limit) {
    if (limit == 0) limit = kNoReferenceLimit;
    referenceLimit_ = limit;
    std::lock_guard<std::mutex> guard(blockListMutex);
    if (!header || readOnly || !header->HasMagic()) return;
    // A 32-bit field: the word read and written keeps the 4 bytes after it.
    const uint64_t word = header->U64(HeaderOffsets::ReferenceLimit);
    const uint32_t stored = limit == kNoReferenceLimit ? 0 : limit;
    header->SetU64(HeaderOffsets::ReferenceLimit, (word & ~kItemCountBits) | stored);
}

// The types must match exactly, except within the double family: an object of LATITUDE values also
// takes a DOUBLE.
bool ValuesVorlet::AcceptsType(DataType type) const {
    const DataType mine = ValueType();
    return mine == type || (InDoubleFamily(mine) && InDoubleFamily(type));
}

// Dropping the list lifts the restriction. That differs from a loaded list that is empty, which
// allows no value at all.
void ValuesVorlet::ClearAllowed() {
    allowed_.clear();
    allowedLoaded_ = false;
}

// Answers false for an object that is already empty, unlike LinksVorlet::Clear.
bool ValuesVorlet::Clear() {
    if (IsReadOnly() || ValueCount() == 0 || !EnsureLoaded()) return false;
    manager_->RemoveAllValues();
    SetItemCount(0);
    return true;
}

// Looks v up in the sorted list: lower_bound finds the first entry not less than v, and if v is
// not less than that entry either, the two are equal. v is changed for the length of the call, so
// two threads must not test the same value at once.
bool ValuesVorlet::Allowed(Value* v) const {
    if (!allowedLoaded_) return true;
    const CompareOp op = v->Op();
    // Set to Equals so that an operator the value carries cannot affect the comparison; the
    // caller's operator is put back before returning.
    v->SetOp(CompareOp::Equals);
    auto it = std::lower_bound(allowed_.begin(), allowed_.end(), v,
                               [](const std::unique_ptr<Value>& listed, const Value* x) {
                                   return SortOrderLess(*listed, *x, false);
                               });
    bool ok = it != allowed_.end() && !SortOrderLess(*v, **it, false);
    v->SetOp(op);
    return ok;
}

// The common path for single adds. The item count is of distinct values: fresh goes in as the
// caller's hint and comes back telling whether the value was new, and only then does the count
// rise.
bool ValuesVorlet::AddValueChecked(Value* v, bool isNew) {
    const size_t size = v->StoredLength();
    if (size < 1 || size > kMaxStoredValueBytes) return false;
    if (!AcceptsType(v->Type())) return false;
    if (IsReadOnly() || !EnsureLoaded()) return false;
    if (!Allowed(v)) return false;
    bool fresh = isNew;
    if (!manager_->AddValue(v, ReferenceLimit(), &fresh)) return false;
    if (fresh) AddToItemCount(1);
    return true;
}

// The text is cut before the length test, so a long text is stored shortened instead of being
// refused. The cut flag is set even when the add then fails.
bool ValuesVorlet::AddValue(Value* v, bool isNew, bool* cut) {
    if (!v) return false;
    bool wasCut = CutTextForStore(v);
    if (cut) *cut = wasCut;
    return AddValueChecked(v, isNew);
}

// Null, oversized, wrongly typed and disallowed values are left out without failing the rest. Long
// texts are cut in the caller's own values.
uint32_t ValuesVorlet::AddValues(const std::vector<Value*>& values, bool isNew) {
    if (values.empty() || IsReadOnly() || !EnsureLoaded()) return 0;
    std::vector<Value*> accepted;
    accepted.reserve(values.size());
    for (Value* v : values) {
        if (!v) continue;
        CutTextForStore(v);
        const size_t size = v->StoredLength();
        if (size >= 1 && size <= kMaxStoredValueBytes && AcceptsType(v->Type()) && Allowed(v)) accepted.push_back(v);
    }
    int fresh = 0;
    uint32_t added = manager_->AddValues(accepted, ReferenceLimit(), isNew, &fresh);
    AddToItemCount(fresh);
    return added;
}

// Unlike AddValue and AddValues this does not cut long texts; they fail the length test and stay
// unmarked. The flags and locators are indexed like values and sized before any early return, so a
// refused batch still gives arrays of the right length.
uint32_t ValuesVorlet::AddValuesInBulk(const std::vector<Value*>& values, uint32_t threads,
                                      std::vector<uint8_t>* added, std::vector<uint64_t>* locators) {
    const uint32_t n = static_cast<uint32_t>(values.size());
    added->assign(n, 0);
    if (locators) locators->assign(n, 0);
    if (n == 0 || IsReadOnly() || !EnsureLoaded()) return 0;
    threads = std::max<uint32_t>(threads, 1);
    const bool limited = ReferenceLimit() != kNoReferenceLimit;
    // Under a limit each add is judged against the count before it: one at a time, in the
    // caller's order, so that of equal values the first wins as with single adds.
    if (limited) {
        uint32_t stored = 0;
        for (uint32_t i = 0; i < n; ++i) {
            Value* v = values[i];
            if (!v || !AddValueChecked(v, false)) continue;
            (*added)[i] = 1;
            if (locators) (*locators)[i] = v->Locator();
            ++stored;
        }
        return stored;
    }
    // The object's own test made in the store's first pass over the values.
    int fresh = 0;
    const uint32_t stored = manager_->AddValuesByChain(values, threads, added, &fresh, locators, [this](Value* v) {
        const size_t size = v->StoredLength();
        return size >= 1 && size <= kMaxStoredValueBytes && AcceptsType(v->Type()) && Allowed(v);
    });
    AddToItemCount(fresh);
    return stored;
}

bool ValuesVorlet::RemoveReferencesOf(Value* v) {
    if (!manager_->RemoveValue(v)) return false;
    // No references left after the removal means the value itself is gone, so it leaves the item
    // count.
    if (v->ResultCount() == 0) AddToItemCount(-1);
    return true;
}

bool ValuesVorlet::RemoveValue(Value* v) {
    if (!v || !AcceptsType(v->Type()) || IsReadOnly() || !Usable()) return false;
    return RemoveReferencesOf(v);
}

// Adds the replacement before removing the old value, so a refused replacement leaves the old one
// untouched.
bool ValuesVorlet::ReplaceValue(Value* old, Value* replacement) {
    if (!old || IsReadOnly() || !Usable()) return false;
    // A missing, null or empty-text replacement has nothing to store, so the call becomes a plain
    // removal.
    const bool empty = !replacement || replacement->IsNull() ||
                       (replacement->Type() == DataType::STRING && replacement->Text().empty());
    if (empty) return RemoveValue(old);
    if (!AcceptsType(old->Type())) return false;
    if (!AddValue(replacement, false)) return false;
    if (RemoveReferencesOf(old)) return true;
    // Old was not stored: take the replacement's references back.
    Value back(*replacement);
    // The count is set outright so that as many references are taken back as the replacement
    // brought. Using a copy keeps the removal from changing the caller's value.
    back.SetRefCount(replacement->RefCount());
    RemoveReferencesOf(&back);
    return false;
}

// Chooses the cheapest way to read: all blocks without a filter, a few chains for equality, some
// rows for text prefixes, otherwise all blocks with the filter applied. New values are appended to
// out and their number is answered.
uint32_t ValuesVorlet::GetValues(std::vector<std::unique_ptr<Value>>& out, ValuesFilter* filter) {
    if (!Usable()) return 0;
    if (!filter) {
        out.reserve(out.size() + ValueCount());
        return CollectInBlockOrder(manager_->BlocksForWalk(), ValueCount(), out, nullptr);
    }
    // Settled here, so the readers below only read the filter.
    filter->Prepare();
    std::vector<const Value*> equalTo;
    if (filter->EqualityList(manager_->dataType, &equalTo)) {
        // Equality asks for a few chains, not every block.
        uint32_t n = 0;
        for (ValuesBlockManager::BlockIds& found : manager_->FindEqualByBlock(equalTo))
            n += found.block->CollectValuesWithIds(found.ids, out, filter);
        return n;
    }
    std::vector<bool> rows;
    if (PrefixRows(*filter, &rows)) {
        const size_t all = manager_->AllBlocksSize();
        std::vector<StructuredBlock*> blocks = manager_->PlacedBlocksInRows(rows);
        // An estimate of the values in the chosen blocks: 10,000 values with 8 of 256 blocks give
        // 312. It only decides how many readers to start and does not limit the result.
        const uint64_t share = all ? uint64_t{ValueCount()} * blocks.size() / all : 0;
        return CollectInBlockOrder(blocks, static_cast<uint32_t>(share), out, filter);
    }
    return CollectInBlockOrder(manager_->BlocksForWalk(), ValueCount(), out, filter);
}

// Marks the rows that can hold a match, or answers false when every block must be read. The rows
// may also hold other texts, so the filter is still applied to what is read. With 16 rows the
// prefix "be" gives 'B' = 66, and 66 % 16 marks row 2.
bool ValuesVorlet::PrefixRows(const ValuesFilter& filter, std::vector<bool>* rows) const {
    const std::vector<std::unique_ptr<Value>>& listed = filter.Values();
    if (manager_->dataType != DataType::STRING || listed.empty() || filter.negate ||
        (filter.matchAll && listed.size() > 1))
        return false;
    // A text's row is its first byte in upper case: a prefix fixes the row of every text
    // that starts with it, in either letter case.
    rows->assign(manager_->hash2, false);
    for (const std::unique_ptr<Value>& v : listed) {
        const CompareOp op = v->Op();
        // One listed value that is not a plain prefix could match in any row, which makes the
        // whole selection useless.
        if (v->Negate() || (op != CompareOp::StartsWith && op != CompareOp::StartsWithCaseSensitive)) return false;
        if (v->Type() != DataType::STRING) continue;  // matches nothing
        if (v->Text().empty()) return false;          // matches every text
        (*rows)[static_cast<uint8_t>(AsciiUpper(v->Text()[0])) % manager_->hash2] = true;
    }
    return true;
}

// Appends the values of the blocks in block order, however many threads read them. The values
// figure only sets the number of threads.
uint32_t ValuesVorlet::CollectInBlockOrder(const std::vector<StructuredBlock*>& blocks, uint32_t values,
                                           std::vector<std::unique_ptr<Value>>& out, ValuesFilter* filter) {
    const uint32_t threads = ThreadsForItems(values, kCollectChunk);
    if (threads < 2 || blocks.size() < 2) {
        uint32_t n = 0;
        for (StructuredBlock* b : blocks) n += static_cast<ValuesBlock*>(b)->CollectValues(out, filter);
        return n;
    }
    // Workers take runs of blocks; the runs are joined in block order, as one reader gives
    // them. A filter is prepared, so the workers only read it.
    const uint32_t runs = static_cast<uint32_t>(std::min<size_t>(blocks.size(), size_t{threads} * 8));
    std::vector<std::vector<std::unique_ptr<Value>>> parts(runs);
    WorkQueue queue(runs, 1);
    RunWorkers(threads, [&](uint32_t) {
        uint32_t first, count;
        while (queue.TakeRange(&first, &count)) {
            for (uint32_t r = first; r < first + count; ++r) {
                // The end of one run is the start of the next, so no block is missed or read
                // twice: with 100 blocks and 32 runs, run 0 takes blocks 0 to 2 and run 1 takes 3
                // to 5.
                const size_t from = blocks.size() * r / runs, to = blocks.size() * (r + 1) / runs;
                for (size_t b = from; b < to; ++b) static_cast<ValuesBlock*>(blocks[b])->CollectValues(parts[r], filter);
            }
        }
    });
    uint32_t n = 0;
    for (std::vector<std::unique_ptr<Value>>& part : parts) n += static_cast<uint32_t>(part.size());
    out.reserve(out.size() + n);
    // Moves the owning pointers, so joining the parts copies no values.
    for (std::vector<std::unique_ptr<Value>>& part : parts) std::move(part.begin(), part.end(), std::back_inserter(out));
    return n;
}

std::unique_ptr<Value> ValuesVorlet::GetValue(uint64_t locator) {
    if (!Usable()) return nullptr;
    return manager_->ValueByLocator(locator);
}

// Answers the references left after the change. 0 stands both for a failure and for a value with
// none left, so callers cannot tell the two apart.
uint32_t ValuesVorlet::AdjustReferences(uint64_t* locator, int32_t delta) {
    if (!locator || IsReadOnly() || !Usable()) return 0;
    std::vector<LocatorCount> one;
    if (delta < 0) {
        // Widened before negating, because the lowest 32-bit number has no positive counterpart in
        // 32 bits.
        one.push_back({*locator, static_cast<uint32_t>(-static_cast<int64_t>(delta))});
        if (!DropReferences(one)) return 0;
        std::unique_ptr<Value> left = manager_->ValueByLocator(*locator);
        return one[0].count == 0 || !left ? 0 : left->RefCount();
    }
    return manager_->AdjustReferencesAt(locator, delta);
}

bool ValuesVorlet::DropReferences(std::vector<LocatorCount>& pairs) {
    // Nothing to drop is a success, even on a read-only object, because this test comes first.
    if (pairs.empty()) return true;
    if (IsReadOnly() || !EnsureLoaded()) return false;
    int64_t removed = 0;
    const bool allFound = manager_->DropReferences(pairs, &removed);
    if (allFound) AddToItemCount(-removed);
    return allFound;
}

// Replaces the list of allowed values by the values of another object. Source 0 unloads the list,
// answering false when none was loaded. The object itself is refused as a source.
bool ValuesVorlet::LoadSortedValues(VorletID source) {
    if (!pod) return false;
    if (allowedLoaded_) {
        ClearAllowed();
    } else if (source == 0) {
        return false;
    }
    if (source != 0) {
        if (source == Id()) return false;
        // Raised only around the opening, on this thread, so that the source's constructor skips
        // loading a list of its own.
        ++readingValueSource;
        std::unique_ptr<Vorlet> handle = pod->GetVorlet(source);
        --readingValueSource;
        auto* values = dynamic_cast<ValuesVorlet*>(handle.get());
        if (!values) return false;
        allowedLoaded_ = true;
        // The copies belong to allowed_, so the handle can close the source when this block ends.
        values->GetValues(allowed_, nullptr);
        // Allowed searches this list by halves, so it must be sorted in the order that search
        // compares by.
        SortValues(allowed_, true, false);
    }
    // The source (0 when unloaded) is what the next open reloads.
    std::lock_guard<std::mutex> guard(blockListMutex);
    if (header && !readOnly && header->HasMagic()) header->SetU64(HeaderOffsets::ValueSourceId, source);
    return true;
}

bool ValuesVorlet::CheckIntegrity(IntegrityReport* report) {
    // As for links, a null report is refused before anything is loaded.
    if (!report) return false;
    uint64_t found = 0;
    bool managerOk = true;
    if (manager_) {
        EnsureLoaded();
        managerOk = manager_->CheckIntegrity(report, &found);
    }
    return CheckCounts(report, manager_ != nullptr, managerOk, found, "values", "ValuesCount");
}

}  // namespace Vorlet
