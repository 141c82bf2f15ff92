/*
 * Keeps pairs of key and locator in one block, sorted by key with equal keys side by side, and
 * answers lookups, removals and scans over them. Lookups by key first ask MayHoldKey, which relies
 * on a key range and summary that may cover too much but must not miss a held key. Changes are
 * made under blockMutex and inside a VersionedWrite, so that FindValue can read without the mutex
 * and discard what a writer disturbed. The summary is made by the first keyed operation that gets
 * past that filter and holds the lock; from then on each placed link adds its bits.
 */
#include "engine/storage/LinksBlock.h"

#include <algorithm>
#include <string>

namespace Vorlet {

LinksBlock::LinksBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t hash2)
    : StructuredBlock(index, data, hash1, hash2, kLinksPerBlock, kLinkSize) {
    // Stored links may be out of order: the range covers every slot, not the ends.
    uint64_t low = UINT64_MAX, high = 0;
    for (uint16_t i = 0, n = EntryCount(); i < n; ++i) {
        const uint64_t key = KeyAt(i);
        low = std::min(low, key);
        high = std::max(high, key);
    }
    // With no links, low stays UINT64_MAX and high stays 0, a range that no key falls into.
    lowKey_.store(low, std::memory_order_relaxed);
    highKey_.store(high, std::memory_order_relaxed);
}

LinksBlock::~LinksBlock() = default;

// Has to run for each link placed, or lookups would be turned away from a key the block holds. The
// range and the bits only grow here: removals leave them as they are, which costs a needless
// search at worst, and PlaceLink starts them afresh when the block is empty.
void LinksBlock::Widen(uint64_t key) {
    if (key < lowKey_.load(std::memory_order_relaxed)) lowKey_.store(key, std::memory_order_relaxed);
    if (key > highKey_.load(std::memory_order_relaxed)) highKey_.store(key, std::memory_order_relaxed);
    if (!ownedSummary_) return;
    const uint64_t h = KeyHash(key);
    std::atomic<uint64_t>& word = ownedSummary_->words[h >> kSummaryShift];
    const uint64_t bits = SummaryBits(h);
    // Every writer holds blockMutex, so a plain store loses no bits and spares the locked
    // read-modify-write each new key would pay; lock-free readers see the old or the new word.
    const uint64_t had = word.load(std::memory_order_relaxed);
    if ((had & bits) != bits) word.store(had | bits, std::memory_order_relaxed);
}

// Zeroes the words but keeps the published object, since a reader without the mutex may be using
// its pointer. Right only while the block has no links.
void LinksBlock::ClearSummary() {
    if (!ownedSummary_) return;
    for (std::atomic<uint64_t>& word : ownedSummary_->words) word.store(0, std::memory_order_relaxed);
}

// The caller holds blockMutex and has the bytes in memory. A second call returns at once, so keyed
// operations can call it freely.
void LinksBlock::MakeKeySummary() {
    if (ownedSummary_) return;
    // No reader sees the summary before it is published: it is gathered in plain words.
    // Writers hold blockMutex too, so no key lands between the gathering and the
    // publication, and every later one sets its bits in the published summary.
    uint64_t words[kSummaryWords] = {};
    for (uint16_t i = 0, n = EntryCount(); i < n; ++i) {
        const uint64_t h = KeyHash(KeyAt(i));
        words[h >> kSummaryShift] |= SummaryBits(h);
    }
    ownedSummary_ = std::make_unique<KeySummary>();
    for (uint32_t w = 0; w < kSummaryWords; ++w) ownedSummary_->words[w].store(words[w], std::memory_order_relaxed);
    // The release store comes after the words are filled: a reader that acquires the pointer then
    // sees the gathered bits and not an empty summary.
    summary_.store(ownedSummary_.get(), std::memory_order_release);
}

// Finds the leftmost slot of a run of equal keys by searching on to the left after a hit. For 7 in
// 5, 7, 7, 7, 9 it meets slot 2, then 0, then 1, and answers 1; -1 means the key is absent.
int LinksBlock::FirstOf(uint64_t key, uint16_t n) const {
    int lo = 0, hi = static_cast<int>(n) - 1, hit = -1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        uint64_t k = KeyAt(static_cast<uint16_t>(mid));
        if (k == key) {
            hit = mid;
            hi = mid - 1;
        } else if (k < key) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return hit;
}

// Closes the gap and clears the slot freed at the end. With i = 1 and n = 4, slots 2 and 3 move to
// 1 and 2, slot 3 becomes zero and the count 3. The caller holds blockMutex and has the
// VersionedWrite open.
void LinksBlock::RemoveSlot(uint16_t i, uint16_t n) {
    MoveSlots(i, i + 1u, n - i - 1u);
    PutLink(static_cast<uint16_t>(n - 1), 0, 0);
    SetCount(static_cast<uint16_t>(n - 1));
}

// The VersionedWrite makes an overlapping read without the mutex fail its version check. The key
// range is not touched here; the next link placed resets it.
void LinksBlock::Zero() {
    WriteNotice notice(this);
    VersionedWrite change(version_);
    StructuredBlock::Zero();
}

bool LinksBlock::AddLink(uint64_t key, uint64_t* locator) {
    if (!locator) return false;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    // A full block refuses without its bytes: one that left memory stays out.
    if (full || !ResidentLocked()) return false;
    WriteNotice notice(this);
    // Starts empty, so a refused link leaves the version alone and disturbs no reader. Being
    // declared after the guard, it ends before the mutex is released.
    std::optional<VersionedWrite> change;
    return PlaceLink(key, *locator, change);
}

// Takes links in the sequence given by order and stops at the first refusal, so taken.count is the
// length of the part stored: if the third of five is refused, it is 2. One VersionedWrite spans
// the whole batch.
LinksBlock::Taken LinksBlock::AddLinks(const std::pair<uint64_t, uint64_t>* links, const uint32_t* order,
                                       uint32_t count, const Chain* chain) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    Taken taken;
    // A full block refuses without its bytes (one that left memory stays out); it has
    // links, so it has not left its chain.
    if (full) {
        taken.full = true;
        return taken;
    }
    // Unreadable: it serves no chain until it can be read again.
    if (!ResidentLocked()) {
        taken.served = false;
        return taken;
    }
    // A block leaves its chain only emptied (count 0) and joins another only stamped with
    // that chain's indexes.
    taken.served = !chain || (Signature() == kLinksBlockSignature && StoredCount() != 0 &&
                              Hash1Index() == chain->column && Hash2Index() == chain->row);
    if (taken.served) {
        WriteNotice notice(this);
        std::optional<VersionedWrite> change;
        while (taken.count < count) {
            const std::pair<uint64_t, uint64_t>& link = links[order[taken.count]];
            if (!PlaceLink(link.first, link.second, change)) break;
            ++taken.count;
        }
    }
    // Read again after the loop, because the batch itself may have filled the block.
    taken.full = full != 0;
    return taken;
}

// The caller holds blockMutex and has made the bytes resident. False means nothing was changed in
// the block's bytes.
bool LinksBlock::PlaceLink(uint64_t key, uint64_t value, std::optional<VersionedWrite>& change) {
    if (!data || full || IsFull()) return false;
    uint16_t n = EntryCount();
    uint16_t pos;
    // Range and summary may still describe links that were removed since, so the first link of an
    // empty block starts them over.
    if (n == 0) {
        lowKey_.store(key, std::memory_order_relaxed);
        highKey_.store(key, std::memory_order_relaxed);
        ClearSummary();
        pos = 0;
    } else if (key >= KeyAt(static_cast<uint16_t>(n - 1))) {
        // A key not below the last one is appended, with no search and no slots to move.
        pos = n;
    } else {
        int lo = 0, hi = n - 1;
        pos = n;
        bool placed = false;
        while (lo <= hi) {
            int mid = lo + (hi - lo) / 2;
            uint64_t k = KeyAt(static_cast<uint16_t>(mid));
            if (k == key) {
                if (LocatorAt(static_cast<uint16_t>(mid)) == value) return false;
                // The new link goes in front of the equal one found, which keeps the run together.
                // Within a run the locators have no order.
                pos = static_cast<uint16_t>(mid);
                placed = true;
                break;
            }
            if (k < key)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        // Without an equal key, lo ends at the first larger one: placing 25 among 10, 20, 30 gives
        // slot 2, and 30 moves to slot 3.
        if (!placed) pos = static_cast<uint16_t>(lo);
    }
    // Opened past the last refusal and before the first byte changes. Later links of a batch find
    // it open already.
    if (!change) change.emplace(version_);
    // The first link decides which chain the block belongs to: with hash1 = 11, key 25 stamps
    // column 3. AddLinks compares these stamps with the chain it is asked to serve.
    if (n == 0) {
        ZeroWords();
        Stamp(kLinksBlockSignature, static_cast<uint8_t>(key % hash1), LinkRow(value, hash2));
    } else if (pos < n) {
        MoveSlots(pos + 1u, pos, n - pos);
    }
    PutLink(pos, key, value);
    SetCount(static_cast<uint16_t>(n + 1));
    Widen(key);
    return true;
}

bool LinksBlock::RemoveLink(uint64_t key, uint64_t* locator) {
    if (!locator) return false;
    if (!MayHoldKey(key)) return false;
    ResidentLock guard(this);
    if (!guard) return false;
    MakeKeySummary();
    uint16_t n = EntryCount();
    int first = FirstOf(key, n);
    if (first < 0) return false;
    // Locators within a run are unordered, so the run is walked slot by slot. One matching link is
    // removed, and a call that finds none opens no VersionedWrite.
    for (uint16_t i = static_cast<uint16_t>(first); i < n && KeyAt(i) == key; ++i) {
        if (LocatorAt(i) != *locator) continue;
        WriteNotice notice(this);
        VersionedWrite change(version_);
        RemoveSlot(i, n);
        return true;
    }
    return false;
}

uint16_t LinksBlock::RemoveKey(uint64_t key, std::vector<LocatorCount>& out) {
    if (!MayHoldKey(key)) return 0;
    ResidentLock guard(this);
    if (!guard) return 0;
    MakeKeySummary();
    uint16_t n = EntryCount();
    int first = FirstOf(key, n);
    if (first < 0) return 0;
    uint16_t removed = 0;
    const uint16_t i = static_cast<uint16_t>(first);
    // One VersionedWrite covers the whole run, so a read without the mutex cannot succeed on a
    // half-removed key.
    WriteNotice notice(this);
    VersionedWrite change(version_);
    // i stays put because RemoveSlot brings the next link into it. Removing 8 from 4, 8, 8, 9
    // works on slot 1 twice while n falls from 4 to 2.
    while (i < n && KeyAt(i) == key) {
        out.push_back({LocatorAt(i), 1});
        RemoveSlot(i, n);
        --n;
        ++removed;
    }
    return removed;
}

// Runs with or without the mutex. Without it the slots may change underneath, so the answer counts
// only once the caller's version check has passed.
bool LinksBlock::Search(uint64_t key, uint64_t* locator) const {
    // The count from the header word: a torn count cannot be met, only a stale one, and
    // the cut at the capacity keeps every slot read inside the block.
    constexpr size_t kCountWord = StructuredBlockHeader::kCountOffset & ~size_t{7};
    // Takes the count out of the aligned 8-byte word around it: an offset of 12, for instance,
    // would mean the word at 8 and a shift of 32 bits.
    const uint16_t stored = static_cast<uint16_t>(
        WordAt(kCountWord) >> ((StructuredBlockHeader::kCountOffset - kCountWord) * 8));
    const uint16_t n = stored < capacity ? stored : capacity;
    // The test for zero must come first, as n - 1 would otherwise name a slot far outside the
    // block.
    if (n == 0 || key < KeyAt(0) || key > KeyAt(static_cast<uint16_t>(n - 1))) return false;
    // Stops at whichever equal key it meets: for 7 in 5, 7, 7, 7, 9 that is slot 2, where FirstOf
    // would go on to slot 1.
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        uint64_t k = KeyAt(static_cast<uint16_t>(mid));
        if (k == key) {
            *locator = LocatorAt(static_cast<uint16_t>(mid));
            return true;
        }
        if (k < key)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return false;
}

bool LinksBlock::FindValue(uint64_t key, uint64_t* locator) {
    if (!MayHoldKey(key)) return false;
    uint64_t got = 0;
    bool found = false;
    // Only a read that no writer interfered with answers; writers that keep interfering
    // are waited for on the mutex, as is the first lookup, which makes the key summary.
    bool read = false;
    if (HasKeySummary() && WordAligned()) {
        BlockPin pin(this);
        if (!pin) return false;
        // A disturbed attempt may leave values in found and got. They are not used: read is then
        // false, and the search under the mutex sets found anew.
        read = ReadVersioned(version_, [&] { found = Search(key, &got); });
    }
    if (!read) {
        if (!data) return false;
        ResidentLock guard(this);
        if (!guard) return false;
        MakeKeySummary();
        found = Search(key, &got);
    }
    // On a miss the caller's *locator keeps its value.
    if (found && locator) *locator = got;
    return found;
}

// Without a key the locator of each link is appended to out, otherwise those of the key's run.
// Repeated locators are not merged: each link gives its own entry with a count of 1. An unreadable
// block answers 0, like one without a match.
uint16_t LinksBlock::GetLinks(std::vector<LocatorCount>& out, uint64_t* key) {
    if (key && !MayHoldKey(*key)) return 0;
    ResidentLock guard(this);
    if (!guard) return 0;
    if (key) MakeKeySummary();
    uint16_t n = EntryCount();
    if (!key) {
        for (uint16_t i = 0; i < n; ++i) out.push_back({LocatorAt(i), 1});
        return n;
    }
    if (n == 0 || *key < KeyAt(0) || *key > KeyAt(static_cast<uint16_t>(n - 1))) return 0;
    int first = FirstOf(*key, n);
    if (first < 0) return 0;
    uint16_t added = 0;
    for (uint16_t i = static_cast<uint16_t>(first); i < n && KeyAt(i) == *key; ++i, ++added)
        out.push_back({LocatorAt(i), 1});
    return added;
}

// The list must ascend by locator. A null or empty one means no filter, so any link of the key
// then answers true.
bool LinksBlock::ContainsLink(uint64_t key, const std::vector<LocatorCount>* sorted) {
    if (!MayHoldKey(key)) return false;
    ResidentLock guard(this);
    if (!guard) return false;
    MakeKeySummary();
    uint16_t n = EntryCount();
    int first = FirstOf(key, n);
    if (first < 0) return false;
    if (!sorted || sorted->empty()) return true;
    for (uint16_t i = static_cast<uint16_t>(first); i < n && KeyAt(i) == key; ++i) {
        uint64_t l = LocatorAt(i);
        if (sorted->size() == 1) {
            if (sorted->front().locator == l) return true;
            continue;
        }
        auto it = std::lower_bound(sorted->begin(), sorted->end(), l,
                                   [](const LocatorCount& p, uint64_t x) { return p.locator < x; });
        if (it != sorted->end() && it->locator == l) return true;
    }
    return false;
}

// Compares every slot instead of starting from FirstOf, so the count is right even when stored
// links are out of order.
uint16_t LinksBlock::CountKey(uint64_t key) {
    if (!MayHoldKey(key)) return 0;
    ResidentLock guard(this);
    if (!guard) return 0;
    MakeKeySummary();
    uint16_t n = EntryCount(), found = 0;
    for (uint16_t i = 0; i < n; ++i) found += KeyAt(i) == key;
    return found;
}

// The keys must ascend, and counts are added to, not reset. With keys 3, 7, 9 and links 7, 7, 8,
// counts[1] grows by 2 and 8 is passed over. An unreadable block leaves the counts as they were.
void LinksBlock::CountKeys(const uint64_t* keys, size_t n, uint32_t* counts) {
    if (n == 0) return;
    ResidentLock guard(this);
    if (!guard) return;
    const uint16_t slots = EntryCount();
    for (uint16_t i = 0; i < slots; ++i) {
        const uint64_t k = KeyAt(i);
        // Also keeps the next step valid: a key not above the last one always gives lower_bound an
        // element to point at, so *at is never read past the end.
        if (k < keys[0] || k > keys[n - 1]) continue;
        const uint64_t* at = std::lower_bound(keys, keys + n, k);
        if (*at == k) ++counts[at - keys];
    }
}

// Links are sorted by key, so a search by locator has to read every slot. A key with several links
// to this locator is listed once for each.
uint16_t LinksBlock::KeysForLocator(uint64_t locator, std::vector<uint64_t>& out) {
    ResidentLock guard(this);
    if (!guard) return 0;
    uint16_t n = EntryCount(), found = 0;
    for (uint16_t i = 0; i < n; ++i) {
        if (LocatorAt(i) != locator) continue;
        out.push_back(KeyAt(i));
        ++found;
    }
    return found;
}

// Fills kLocatorSummaryWords words, in which a locator's bits may also have been set by others, so
// a match is only a hint. The version returned belongs to these contents; a later change to the
// block moves it on, which shows that the summary is stale.
uint32_t LinksBlock::SummarizeLocators(uint64_t* words) {
    ResidentLock guard(this);
    // Unreadable: a summary that holds every locator, so no lookup skips the block.
    std::fill(words, words + kLocatorSummaryWords, guard ? uint64_t{0} : ~uint64_t{0});
    if (!guard) return version_.load(std::memory_order_relaxed);
    for (uint16_t i = 0, n = EntryCount(); i < n; ++i) {
        const uint64_t h = KeyHash(LocatorAt(i));
        words[h >> kLocatorSummaryShift] |= SummaryBits(h);
    }
    // Writers hold blockMutex: the version is even and stays so until the guard goes.
    return version_.load(std::memory_order_relaxed);
}

// A null list takes the key of each link. An empty list matches nothing, unlike in ContainsLink.
uint32_t LinksBlock::KeysForLocators(const std::vector<LocatorCount>* sorted, std::vector<uint64_t>& out) {
    ResidentLock guard(this);
    if (!guard) return 0;
    uint16_t n = EntryCount();
    uint32_t found = 0;
    for (uint16_t i = 0; i < n; ++i) {
        if (sorted) {
            uint64_t l = LocatorAt(i);
            auto it = std::lower_bound(sorted->begin(), sorted->end(), l,
                                       [](const LocatorCount& p, uint64_t x) { return p.locator < x; });
            if (it == sorted->end() || it->locator != l) continue;
        }
        out.push_back(KeyAt(i));
        ++found;
    }
    return found;
}

// Links with a zero key are passed over, so 0 can stand for no key found; it is also the answer
// for an unreadable block.
uint64_t LinksBlock::FirstKeyFor(uint64_t locator) {
    ResidentLock guard(this);
    if (!guard) return 0;
    uint16_t n = EntryCount();
    for (uint16_t i = 0; i < n; ++i) {
        if (LocatorAt(i) == locator && KeyAt(i) != 0) return KeyAt(i);
    }
    return 0;
}

// With repair set, most faults are mended in place and counted as fixes; otherwise they are
// reported and the result is false. keys must ascend for the binary search, and an empty list
// turns the check for missing keys off.
bool LinksBlock::CheckIntegrity(IntegrityReport* report, uint8_t hash1Size, uint8_t hash2Size, uint64_t* linkCount,
                                const std::vector<uint64_t>& keys) {
    if (!report) return false;
    if (!data) {
        report->AddMessage("Links Block has invalid buffer.");
        return false;
    }
    bool result = true;
    const bool repair = report->repair != 0;
    ResidentLock guard(this);
    if (!guard) {
        report->AddMessage("Links Block could not be read.");
        return false;
    }
    // Repairs rewrite the bytes that lookups read without the mutex.
    WriteNotice notice(this);
    std::optional<VersionedWrite> change;
    if (repair) change.emplace(version_);
    // Added to, so one counter can run over many blocks. It is taken before the repairs below and
    // includes links they remove.
    if (linkCount) *linkCount += StoredCount();
    auto fault = [&](const std::string& message) {
        report->AddMessage(message);
        result = false;
    };
    if (Signature() != kLinksBlockSignature) {
        if (repair) {
            PutField(StructuredBlockHeader::kSignatureOffset, kLinksBlockSignature, 2);
            dirty = 1;
            report->AddFixes();
        } else {
            fault("Links Block has invalid signature.");
        }
    }
    if (StoredCount() > kLinksPerBlock) {
        if (repair) {
            SetCount(kLinksPerBlock);
            report->AddFixes();
        } else {
            fault("Links Block has invalid entry count.");
        }
    }
    if (!CheckHashIndexesAndFullFlag(report, "Links Block", hash1Size, hash2Size)) result = false;
    if (Entries() != data + kEntryAreaOffset) fault("Links Block has misplaced first record.");

    uint32_t missing = 0, zeroLocators = 0, zeroKeys = 0, outOfOrder = 0;
    uint16_t n = EntryCount();
    for (uint16_t t = 0; t < n;) {
        uint64_t key = KeyAt(t), locator = LocatorAt(t);
        // t does not advance after a removal, because the next link has moved into its slot and
        // needs the same checks.
        if ((locator == 0 || key == 0) && repair) {
            RemoveSlot(t, n);
            --n;
            report->AddFixes();
            continue;
        }
        if (locator == 0) ++zeroLocators;
        if (key == 0) ++zeroKeys;
        // Counts the places where a key falls below its predecessor, not each misplaced link: 5,
        // 9, 3, 4 gives 1. A single one is enough to have the block sorted below.
        if (t > 0 && key < KeyAt(static_cast<uint16_t>(t - 1))) ++outOfOrder;
        if (!keys.empty() && !std::binary_search(keys.begin(), keys.end(), key)) {
            if (repair) {
                // In repair mode the link stays and the key is handed to the report, without
                // making the result false.
                report->AddMissingKey(key);
            } else {
                report->AddMessage("Links Block found link to missing key: " + std::to_string(key));
                ++missing;
            }
        }
        ++t;
    }
    if (missing) fault("Links Block found " + std::to_string(missing) + " links to missing keys.");
    if (zeroLocators) fault("Links Block found " + std::to_string(zeroLocators) + " links with zero locators.");
    if (zeroKeys) fault("Links Block found " + std::to_string(zeroKeys) + " links with zero keys.");
    if (outOfOrder) {
        if (repair) {
            // n already leaves out the links removed above. The stable sort keeps equal keys in
            // their stored order, and since the set of keys is the same, the range and the summary
            // still hold.
            std::vector<std::pair<uint64_t, uint64_t>> links(n);
            for (uint16_t i = 0; i < n; ++i) links[i] = {KeyAt(i), LocatorAt(i)};
            std::stable_sort(links.begin(), links.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (uint16_t i = 0; i < n; ++i) PutLink(i, links[i].first, links[i].second);
            dirty = 1;
            report->AddFixes();
        } else {
            fault("Links Block found " + std::to_string(outOfOrder) + " links out of order.");
        }
    }
    return result;
}

}  // namespace Vorlet
