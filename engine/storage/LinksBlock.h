#pragma once
// A links block: up to 254 (key, value locator) pairs of 16 bytes, sorted ascending by
// key; links of one key stand together.

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/storage/StructuredBlock.h"
#include "engine/storage/ValueLocator.h"
#include "engine/values/IntegrityReport.h"

namespace Vorlet {

constexpr uint16_t kLinksPerBlock = 254;
constexpr size_t kLinkSize = 16;
static_assert(kEntryAreaOffset + kLinksPerBlock * kLinkSize + 8 == kBlockSize, "254 links and 8 spare bytes");

// The row of a link: the value's block column times its id, modulo hash2.
inline uint8_t LinkRow(uint64_t locator, uint8_t hash2) {
    return static_cast<uint8_t>((static_cast<uint64_t>(LocatorHash1Index(locator)) * LocatorId(locator)) %
                                (hash2 ? hash2 : 1));
}

class LinksBlock : public StructuredBlock {
public:
    LinksBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t hash2);

    // Every operation takes blockMutex.
    bool AddLink(uint64_t key, uint64_t* locator);
    bool RemoveLink(uint64_t key, uint64_t* locator);
    uint16_t RemoveKey(uint64_t key, std::vector<LocatorCount>& out);
    bool FindValue(uint64_t key, uint64_t* locator);
    uint16_t GetLinks(std::vector<LocatorCount>& out, uint64_t* key);
    bool ContainsLink(uint64_t key, const std::vector<LocatorCount>* sortedLocators);
    // Slots holding the key; slots whose locator equals the given one append their keys.
    uint16_t CountKey(uint64_t key);
    uint16_t KeysForLocator(uint64_t locator, std::vector<uint64_t>& out);
    // Keys of the slots whose locator the sorted pairs hold (all slots without pairs).
    uint32_t KeysForLocators(const std::vector<LocatorCount>* sortedValues, std::vector<uint64_t>& out);
    // The first non-zero key linked to the locator, 0 when none.
    uint64_t FirstKeyFor(uint64_t locator);
    // keys: the sorted keys links may point to (empty: not checked).
    bool CheckIntegrity(IntegrityReport* report, uint8_t hash1Size, uint8_t hash2Size, uint64_t* linkCount,
                        const std::vector<uint64_t>& keys);

    // Could the block hold the key? A lock-free pre-test: the range may be wider than the
    // stored keys (after removals or a zeroing), never narrower.
    bool MayHoldKey(uint64_t key) const {
        return key >= lowKey_.load(std::memory_order_relaxed) && key <= highKey_.load(std::memory_order_relaxed);
    }

    uint64_t KeyAt(uint16_t i) const { return LoadU64(Entries(), i * kLinkSize); }
    uint64_t LocatorAt(uint16_t i) const { return LoadU64(Entries(), i * kLinkSize + 8); }

private:
    // The first slot holding the key, or -1; the caller holds blockMutex.
    int FirstOf(uint64_t key, uint16_t n) const;
    void RemoveSlot(uint16_t i, uint16_t n);
    void Widen(uint64_t key);

    std::atomic<uint64_t> lowKey_{UINT64_MAX};
    std::atomic<uint64_t> highKey_{0};
};

}  // namespace Vorlet
