/*
 * Keeps fixed-size records packed from slot 0, so the stored count alone tells which slots are in
 * use. Append writes at the count and RemoveAt closes the gap it leaves, which preserves both the
 * packing and the order. The methods here take no lock, so the caller holds blockMutex across a
 * check and the change that relies on it.
 */
#include "engine/storage/OrderedRecordBlock.h"

#include <cstring>

namespace Vorlet {

OrderedRecordBlock::OrderedRecordBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t hash2,
                                       uint16_t slots, uint16_t recordSize, uint16_t signature)
    : StructuredBlock(index, data, hash1, hash2, slots, recordSize), recordSize_(recordSize), signature_(signature) {}

bool OrderedRecordBlock::HasRoom(size_t size) const {
    return data != nullptr && recordSize_ != 0 && size == recordSize_ && !full && !IsFull();
}

bool OrderedRecordBlock::Append(const void* record, size_t size) {
    if (!record || !HasRoom(size)) return false;
    uint16_t n = StoredCount();
    if (n == 0) StoreU16(data, StructuredBlockHeader::kSignatureOffset, signature_);
    // With 64-byte records and a count of 3, the copy starts 192 bytes into the entries.
    std::memcpy(Entries() + static_cast<size_t>(n) * recordSize_, record, recordSize_);
    SetCount(static_cast<uint16_t>(n + 1));
    return true;
}

const uint8_t* OrderedRecordBlock::RecordAt(uint16_t slot) const {
    if (!data || recordSize_ == 0 || slot >= EntryCount()) return nullptr;
    return Entries() + static_cast<size_t>(slot) * recordSize_;
}

bool OrderedRecordBlock::RemoveAt(uint16_t slot) {
    if (!data || recordSize_ == 0 || CountIsDamaged()) return false;
    uint16_t n = StoredCount();
    if (slot >= n) return false;
    uint8_t* at = Entries() + static_cast<size_t>(slot) * recordSize_;
    // Source and target overlap, so this must be memmove. With n = 5 and slot = 1, the records of
    // slots 2 to 4 move to 1 to 3; for the last slot the length is 0.
    std::memmove(at, at + recordSize_, static_cast<size_t>(n - 1 - slot) * recordSize_);
    // A vacated slot left holding a record would make a block emptied this way look like
    // a damaged count of 0 when the object is opened again.
    std::memset(Entries() + static_cast<size_t>(n - 1) * recordSize_, 0, recordSize_);
    SetCount(static_cast<uint16_t>(n - 1));
    return true;
}

void OrderedRecordBlock::ClearRecords() {
    if (!data) return;
    std::memset(Entries(), 0, kEntryAreaSize);
    SetCount(0);
}

}  // namespace Vorlet
