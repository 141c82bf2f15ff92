/*
 * Keeps a block of distinct non-zero 64-bit keys in ascending order, so lookups are binary
 * searches and the first and last slots give the key range. That range is also held in two
 * atomics, which let lookups and removals turn away keys outside it before they take the resident
 * lock. keyCount mirrors the count stored in the block, and the code that changes one brings the
 * other into line. The integrity check restores order, count and range when repair is asked for.
 */
#include "engine/storage/KeyListBlock.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Vorlet {

KeyListBlock::KeyListBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t typeByte)
    : StructuredBlock(index, data, hash1, 1, kKeyListCapacity, kKeyListKeySize), typeByte(typeByte) {
    keyCount = EntryCount();
    SetRangeFromKeys();
}

// Relies on ascending order to take the ends from the first and last slot. An empty block gets an
// inverted range, which holds no key and lets the first Widen set both ends.
void KeyListBlock::SetRangeFromKeys() {
    const uint16_t n = EntryCount();
    lowKey_.store(n == 0 ? UINT64_MAX : KeyAt(0), std::memory_order_relaxed);
    highKey_.store(n == 0 ? 0 : KeyAt(static_cast<uint16_t>(n - 1)), std::memory_order_relaxed);
}

// The range only grows here, and RemoveSlot leaves it alone. After removals it may be wider than
// the keys, which costs a needless search but hides no held key.
void KeyListBlock::Widen(uint64_t key) {
    if (key < lowKey_.load(std::memory_order_relaxed)) lowKey_.store(key, std::memory_order_relaxed);
    if (key > highKey_.load(std::memory_order_relaxed)) highKey_.store(key, std::memory_order_relaxed);
}

void KeyListBlock::Zero() {
    StructuredBlock::Zero();
    keyCount = 0;
    lowKey_.store(UINT64_MAX, std::memory_order_relaxed);
    highKey_.store(0, std::memory_order_relaxed);
}

// Returns the slot, or -(insert position + 1) when the key is absent; the 1 keeps position 0 apart
// from a hit in slot 0. Among 10, 20, 30 a search for 25 ends with lo = 2 and returns -3, which
// AddKey turns back into 2.
int KeyListBlock::Find(uint64_t key, uint16_t n) const {
    int lo = 0, hi = static_cast<int>(n) - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        uint64_t k = KeyAt(static_cast<uint16_t>(mid));
        if (k == key) return mid;
        if (k < key)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -(lo + 1);
}

// Needs i < n, with n the current count. For n = 5 and i = 1 three keys move down and slot 4 is
// zeroed, so unused slots hold no stale key.
void KeyListBlock::RemoveSlot(uint16_t i, uint16_t n) {
    uint8_t* at = Entries() + static_cast<size_t>(i) * kKeyListKeySize;
    std::memmove(at, at + kKeyListKeySize, static_cast<size_t>(n - i - 1) * kKeyListKeySize);
    std::memset(Entries() + static_cast<size_t>(n - 1) * kKeyListKeySize, 0, kKeyListKeySize);
    SetCount(static_cast<uint16_t>(n - 1));
    keyCount = static_cast<uint16_t>(n - 1);
    full = 0;
}

bool KeyListBlock::AddKey(uint64_t key) {
    ResidentLock guard(this);
    if (!guard || !data || key == 0) return false;
    // A block zeroed by the manager (emptied, reused) starts over; otherwise the header
    // follows the block's own count.
    if (Signature() == 0 && StoredCount() == 0) keyCount = 0;
    if (keyCount > capacity) keyCount = capacity;
    // keyCount decides from here on and the stored count follows it, so a removal that updated
    // only the stored count would be undone by the next add.
    if (StoredCount() != keyCount) SetCount(keyCount);
    uint16_t n = keyCount;
    if (n >= capacity) return false;
    // Resets the range because removals may have left an old one behind. The first key also picks
    // the hash byte stamped on the block: key 1003 with hash1 = 251 gives 250.
    if (n == 0) {
        lowKey_.store(UINT64_MAX, std::memory_order_relaxed);
        highKey_.store(0, std::memory_order_relaxed);
        Stamp(kKeyListBlockSignature, static_cast<uint8_t>(key % hash1), 0);
        StoreU8(data, StructuredBlockHeader::kKindByteOffset, typeByte);
        StoreU64(data, StructuredBlockHeader::kKindWordOffset, 0);
        StoreU64(Entries(), 0, key);
    } else if (key > KeyAt(static_cast<uint16_t>(n - 1))) {
        // Keys arriving in ascending order need neither a search nor a move.
        StoreU64(Entries(), static_cast<size_t>(n) * kKeyListKeySize, key);
    } else {
        int at = Find(key, n);
        if (at >= 0) return true;
        uint16_t pos = static_cast<uint16_t>(-at - 1);
        uint8_t* p = Entries() + static_cast<size_t>(pos) * kKeyListKeySize;
        // The capacity test above guarantees the free slot that the last key moves into.
        std::memmove(p + kKeyListKeySize, p, static_cast<size_t>(n - pos) * kKeyListKeySize);
        StoreU64(p, 0, key);
    }
    keyCount = static_cast<uint16_t>(n + 1);
    SetCount(keyCount);
    Widen(key);
    SetFullAfterWrite(keyCount >= capacity);
    return true;
}

// A false answer is final only if *unread was not set. The flag is never cleared here, so the
// caller must initialise it.
bool KeyListBlock::ContainsKey(uint64_t key, bool* unread) {
    if (!KeyInRange(key)) return false;
    ResidentLock guard(this);
    if (!guard) {
        if (unread) *unread = true;
        return false;
    }
    return Find(key, EntryCount()) >= 0;
}

// sortedKeys must be ascending, and held needs count entries. Entries are only ever set to 1, so
// marks made earlier stay. False means the block could not be read, not that no key was found.
bool KeyListBlock::MarkHeldKeys(const uint64_t* sortedKeys, size_t count, uint8_t* held) {
    if (count == 0) return true;
    const uint64_t* inRange = std::lower_bound(sortedKeys, sortedKeys + count, lowKey_.load(std::memory_order_relaxed));
    // Keys 5, 40, 90 against a range of 50 to 80 stop here: the first key not below 50 is 90, so
    // the block need not be read.
    if (inRange == sortedKeys + count || *inRange > highKey_.load(std::memory_order_relaxed)) return true;
    ResidentLock guard(this);
    if (!guard) return false;
    const uint16_t n = EntryCount();
    if (n == 0) return true;
    // Only keys inside the block's range are searched for: the keys are kept ascending.
    const uint64_t* end = sortedKeys + count;
    const uint64_t* from = std::lower_bound(sortedKeys, end, KeyAt(0));
    const uint64_t last = KeyAt(static_cast<uint16_t>(n - 1));
    for (const uint64_t* k = from; k != end && *k <= last; ++k)
        if (Find(*k, n) >= 0) held[k - sortedKeys] = 1;
    return true;
}

bool KeyListBlock::RemoveKey(uint64_t key) {
    if (!KeyInRange(key)) return false;
    ResidentLock guard(this);
    if (!guard) return false;
    uint16_t n = EntryCount();
    int at = Find(key, n);
    if (at < 0) return false;
    RemoveSlot(static_cast<uint16_t>(at), n);
    return true;
}

void KeyListBlock::AppendKeys(std::vector<uint64_t>& out) {
    ResidentLock guard(this);
    if (!guard) return;
    for (uint16_t i = 0, n = EntryCount(); i < n; ++i) out.push_back(KeyAt(i));
}

// Without repair each finding adds a message and makes the result false; with repair it is fixed
// and counted instead, and the result stays true.
bool KeyListBlock::CheckIntegrity(IntegrityReport* report, uint16_t* keysRemoved) {
    if (!report) return false;
    if (!data) {
        report->AddMessage("KeyList block has no data");
        return false;
    }
    ResidentLock guard(this);
    if (!guard) {
        report->AddMessage("KeyList block could not be read");
        return false;
    }
    const bool repair = report->repair != 0;
    bool result = true;
    uint16_t n = StoredCount();
    if (n > capacity) {
        if (repair) {
            SetCount(capacity);
            report->AddFixes();
        } else {
            report->AddMessage("Entry count for KeyList block is too big");
            result = false;
        }
        // Bounds the walk below to slots that exist, whether or not the stored count was
        // corrected.
        n = capacity;
    }
    uint32_t unsorted = 0;
    for (uint16_t t = 0; t < n;) {
        uint64_t key = KeyAt(t);
        if (key == 0) {
            if (repair) {
                RemoveSlot(t, n);
                --n;
                if (keysRemoved) ++*keysRemoved;
                report->AddFixes();
                // t stays put because the next key has just moved into this slot and must be
                // tested too.
                continue;
            }
            report->AddMessage("Zero key in KeyList block found at slot " + std::to_string(t) + " of " +
                               std::to_string(n));
            result = false;
        } else if (t > 0 && key == KeyAt(static_cast<uint16_t>(t - 1))) {
            if (repair) {
                RemoveSlot(t, n);
                --n;
                if (keysRemoved) ++*keysRemoved;
                report->AddFixes();
                continue;
            }
            report->AddMessage("Duplicate key in KeyList block found");
            result = false;
        } else if (t > 0 && key < KeyAt(static_cast<uint16_t>(t - 1))) {
            // Counts keys lower than their left neighbour, not all misplaced ones: 10, 30, 20, 25
            // counts one.
            ++unsorted;
        }
        ++t;
    }
    if (unsorted) {
        if (repair) {
            std::vector<uint64_t> keys(n);
            for (uint16_t i = 0; i < n; ++i) keys[i] = KeyAt(i);
            std::sort(keys.begin(), keys.end());
            // Sorting can bring equal keys together that the walk saw apart.
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            // For 5, 9, 5, 7 the list shrinks from 4 to 3, so one more key is counted as removed.
            if (keysRemoved) *keysRemoved = static_cast<uint16_t>(*keysRemoved + (n - keys.size()));
            // Clears all n slots first, so that a shorter list leaves zeros behind it.
            std::memset(Entries(), 0, static_cast<size_t>(n) * kKeyListKeySize);
            for (size_t i = 0; i < keys.size(); ++i) StoreU64(Entries(), i * kKeyListKeySize, keys[i]);
            SetCount(static_cast<uint16_t>(keys.size()));
            report->AddFixes();
        } else {
            report->AddMessage(std::to_string(unsorted) + " unsorted keys in KeyList block found");
            result = false;
        }
    }
    // Without repair the stored count may still exceed the capacity, so the copy in memory is
    // limited here.
    keyCount = StoredCount() < capacity ? StoredCount() : capacity;
    SetRangeFromKeys();
    return result;
}

}  // namespace Vorlet
