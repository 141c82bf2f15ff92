#pragma once
// A key-list block: up to 509 member IDs (unsigned 64-bit, never 0) in ascending order.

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

    // Each takes blockMutex. A key already held answers true and changes nothing.
    bool AddKey(uint64_t key);
    bool ContainsKey(uint64_t key);
    // ContainsKey for each of count keys in ascending order, under one hold of the lock:
    // held[i] is set to 1 for a key found (and left as it is otherwise).
    void MarkHeldKeys(const uint64_t* sortedKeys, size_t count, uint8_t* held);
    bool RemoveKey(uint64_t key);
    // The block's highest key (its last), 0 when it holds none.
    uint64_t LastKey();
    void AppendKeys(std::vector<uint64_t>& out);
    bool CheckIntegrity(IntegrityReport* report, uint16_t* keysRemoved);

    uint64_t KeyAt(uint16_t i) const { return LoadU64(Entries(), static_cast<size_t>(i) * kKeyListKeySize); }

    uint8_t typeByte;
    // The block's own entry count, kept equal to the header's by every change here.
    uint16_t keyCount;

private:
    // The caller holds blockMutex.
    int Find(uint64_t key, uint16_t n) const;
    void RemoveSlot(uint16_t i, uint16_t n);
};

}  // namespace Vorlet
