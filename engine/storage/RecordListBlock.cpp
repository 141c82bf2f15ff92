/*
 * Keeps member records sorted by ascending id within one block, so that lookups can use a binary
 * search. Find serves adding, testing and removing alike, and its result for a missing id also
 * tells where that id belongs. Adding and removing shift the later records, which keeps the used
 * slots sorted and without gaps.
 */
#include "engine/storage/RecordListBlock.h"

#include <cstring>

namespace Vorlet {

RecordListBlock::RecordListBlock(uint32_t index, uint8_t* data, uint8_t hash1)
    : StructuredBlock(index, data, hash1, 1, kRecordListCapacity, kMemberRecordSize) {}

// Returns the slot of id, or -(position + 1) for a missing one, so that inserting at 0 differs
// from a hit in slot 0. Among ids 10, 20, 30, looking for 20 gives 1 and 25 gives -3, which
// AddRecord turns back into position 2.
int RecordListBlock::Find(uint64_t id, uint16_t n) const {
    int lo = 0, hi = static_cast<int>(n) - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        uint64_t k = IdAt(static_cast<uint16_t>(mid));
        if (k == id) return mid;
        if (k < id)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -(lo + 1);
}

bool RecordListBlock::AddRecord(const MemberRecord& record) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (!data || IsFull()) return false;
    uint16_t n = StoredCount();
    uint16_t pos = 0;
    if (n == 0) {
        // hash1 is the divisor here and must not be 0.
        Stamp(kRecordListBlockSignature, static_cast<uint8_t>(record.Id() % hash1), 0);
        StoreU64(data, StructuredBlockHeader::kKindWordOffset, 0);
    } else {
        int at = Find(record.Id(), n);
        // An id already present counts as success, and the stored record keeps its old bytes.
        if (at >= 0) return true;
        pos = static_cast<uint16_t>(-at - 1);
        uint8_t* p = Entries() + static_cast<size_t>(pos) * kMemberRecordSize;
        // Opens a gap at pos; with n = 4 and pos = 1 three records move up. The IsFull() test
        // above ensures that there is a slot for the last one.
        std::memmove(p + kMemberRecordSize, p, static_cast<size_t>(n - pos) * kMemberRecordSize);
    }
    std::memcpy(Entries() + static_cast<size_t>(pos) * kMemberRecordSize, record.bytes.data(), kMemberRecordSize);
    SetCount(static_cast<uint16_t>(n + 1));
    return true;
}

bool RecordListBlock::ContainsRecord(uint64_t id) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    return Find(id, EntryCount()) >= 0;
}

bool RecordListBlock::RemoveRecord(uint64_t id) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    uint16_t n = EntryCount();
    int at = Find(id, n);
    if (at < 0) return false;
    uint8_t* p = Entries() + static_cast<size_t>(at) * kMemberRecordSize;
    std::memmove(p, p + kMemberRecordSize, static_cast<size_t>(n - at - 1) * kMemberRecordSize);
    std::memset(Entries() + static_cast<size_t>(n - 1) * kMemberRecordSize, 0, kMemberRecordSize);
    SetCount(static_cast<uint16_t>(n - 1));
    return true;
}

// Takes no lock, unlike the methods above, so the caller has to guard the block. Ids are added in
// ascending order after what out already holds.
void RecordListBlock::AppendIds(std::vector<uint64_t>& out) const {
    for (uint16_t i = 0, n = EntryCount(); i < n; ++i) out.push_back(IdAt(i));
}

void RecordListBlock::AppendRecords(std::vector<MemberRecord>& out) const {
    for (uint16_t i = 0, n = EntryCount(); i < n; ++i) {
        MemberRecord r;
        std::memcpy(r.bytes.data(), Entries() + static_cast<size_t>(i) * kMemberRecordSize, kMemberRecordSize);
        out.push_back(r);
    }
}

}  // namespace Vorlet
