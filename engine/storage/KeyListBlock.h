#pragma once
// A key-list block: up to 509 member IDs (unsigned 64-bit, never 0) in ascending order.

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/storage/StructuredBlock.h"
#include "engine/values/IntegrityReport.h"

namespace Vorlet {

constexpr uint8_t kKeyListKeySize = 8;
constexpr uint16_t kKeyListCapacity = kEntryAreaSize / kKeyListKeySize;
static_assert(kKeyListCapacity == 509, "509 keys per key-list block");

class KeyListBlock : public StructuredBlock {
public:
    // typeByte: the key size the key-list object stamps into header byte 9.
    KeyListBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t typeByte = kKeyListKeySize);

    // Each takes blockMutex and brings the bytes back when they left; a key outside the
    // block's range is answered without them. A key already held answers true and changes
    // nothing.
    bool AddKey(uint64_t key);
    // *unread (when given) is set when the key lies in the block's range and the block
    // could not be read back: whether it holds the key is then not known.
    bool ContainsKey(uint64_t key, bool* unread = nullptr);
    // ContainsKey for each of count keys in ascending order, under one hold of the lock:
    // held[i] is set to 1 for a key found (and left as it is otherwise). False, nothing
    // marked, when a key lies in the block's range and the block could not be read back.
    bool MarkHeldKeys(const uint64_t* sortedKeys, size_t count, uint8_t* held);
    bool RemoveKey(uint64_t key);
    // No key of the block lies above it (its last key, or one removed since); 0 when it held none.
    uint64_t LastKey() const { return highKey_.load(std::memory_order_relaxed); }
    void AppendKeys(std::vector<uint64_t>& out);
    bool CheckIntegrity(IntegrityReport* report, uint16_t* keysRemoved);
    void Zero() override;
    // A full block may leave memory: a table's keys mostly come rising, and a bucket takes
    // new ones in its last block only.
    bool MayLeaveMemory() override { return data && StoredCount() != 0 && (full != 0 || IsFull()); }

    uint64_t KeyAt(uint16_t i) const { return LoadU64(Entries(), static_cast<size_t>(i) * kKeyListKeySize); }

    uint8_t typeByte;
    // The block's own entry count, kept equal to the header's by every change here.
    uint16_t keyCount;

private:
    // The caller holds blockMutex.
    int Find(uint64_t key, uint16_t n) const;
    void RemoveSlot(uint16_t i, uint16_t n);
    // Whether the key lies in the range of the keys placed since the block was last empty:
    // no, and the block does not hold it (asked without its bytes).
    bool KeyInRange(uint64_t key) const {
        return key >= lowKey_.load(std::memory_order_relaxed) && key <= highKey_.load(std::memory_order_relaxed);
    }
    // The caller holds blockMutex.
    void Widen(uint64_t key);
    void SetRangeFromKeys();

    // Written under blockMutex; read without it by the manager, whose bucket mutex orders
    // them with the writers.
    std::atomic<uint64_t> lowKey_{UINT64_MAX};
    std::atomic<uint64_t> highKey_{0};
};

}  // namespace Vorlet
