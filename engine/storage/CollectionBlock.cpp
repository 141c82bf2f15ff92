/*
 * Opens a block of member records over its raw bytes and copies the records out by value.
 */
#include "engine/storage/CollectionBlock.h"

#include <cstring>

namespace Vorlet {

// Without data the group is 0, since there is no header byte to take bit 0 from.
CollectionBlock::CollectionBlock(uint32_t index, uint8_t* data, uint8_t hash1)
    : StructuredBlock(index, data, hash1, 1, kCollectionCapacity, kMemberRecordSize),
      group(data ? static_cast<uint8_t>(LoadU8(data, StructuredBlockHeader::kReservedOffset) & 1) : 0) {}

void CollectionBlock::GetEntries(std::vector<MemberRecord>& out) const {
    for (uint16_t i = 0, n = EntryCount(); i < n; ++i) {
        MemberRecord r;
        std::memcpy(r.bytes.data(), Entries() + static_cast<size_t>(i) * kMemberRecordSize, kMemberRecordSize);
        out.push_back(r);
    }
}

}  // namespace Vorlet
