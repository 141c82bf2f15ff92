#pragma once
// Base of the blocks an ordered block manager fills one after another: fixed-size records
// packed from offset 24 in slot order, the first `count` slots in use. Records are copied
// in and out whole; every walk uses the count cut at the slot number, so a damaged count
// read from a medium never leads past the block.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "engine/storage/StructuredBlock.h"

namespace Vorlet {

class OrderedRecordBlock : public StructuredBlock {
public:
    // recordSize 0: a kind whose records the ordered operations neither read nor write.
    OrderedRecordBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t hash2, uint16_t slots,
                       uint16_t recordSize, uint16_t signature);

    uint16_t RecordSize() const { return recordSize_; }
    uint16_t KindSignature() const { return signature_; }

    // These two take blockMutex themselves. visit(record) sees each used record in slot order.
    template <typename Visit>
    void VisitRecords(Visit visit) {
        std::lock_guard<CheckedMutex> guard(blockMutex);
        for (uint16_t slot = 0;; ++slot) {
            const uint8_t* stored = RecordAt(slot);
            if (!stored) break;
            visit(stored);
        }
    }
    // Overwrites the first record that match(record) accepts with size bytes of record and
    // marks the block dirty; false when none matches or size is not the record size.
    template <typename Match>
    bool ReplaceFirst(const void* record, size_t size, Match match) {
        std::lock_guard<CheckedMutex> guard(blockMutex);
        if (size != recordSize_ || !data) return false;
        for (uint16_t slot = 0;; ++slot) {
            const uint8_t* stored = RecordAt(slot);
            if (!stored) return false;
            if (!match(stored)) continue;
            std::memcpy(data + (stored - data), record, size);
            dirty = 1;
            return true;
        }
    }

    // Everything below: the caller holds blockMutex.

    // A stored count above the slot number: corruption that the manager's check reports.
    // Such a block is read up to its slots and never changed by record operations.
    bool CountIsDamaged() const { return StoredCount() > capacity; }
    // True when a record of size bytes may be appended.
    bool HasRoom(size_t size) const;
    // Writes the record at slot = count (the signature first when the count was 0), raises
    // the count and marks the block dirty; false (nothing written) without room.
    bool Append(const void* record, size_t size);
    // The record in a used slot, null past the (cut) count.
    const uint8_t* RecordAt(uint16_t slot) const;
    // Moves the later records down by one slot, zeroes the vacated last slot, lowers the
    // count and marks the block dirty; false for a slot not in use or a damaged count.
    bool RemoveAt(uint16_t slot);
    // Count 0 with every slot zeroed, the signature kept: the block holds nothing and reads
    // back as an empty block when the object is opened again. Marks the block dirty.
    void ClearRecords();

private:
    uint16_t recordSize_;
    uint16_t signature_;
};

}  // namespace Vorlet
