#pragma once
// A collection block: up to 127 member records of 32 bytes as stored; bit 0 of header
// byte 6 is the block's group.

#include <cstdint>
#include <vector>

#include "engine/storage/RecordListBlock.h"
#include "engine/storage/StructuredBlock.h"

namespace Vorlet {

constexpr uint16_t kCollectionCapacity = 127;

class CollectionBlock : public StructuredBlock {
public:
    CollectionBlock(uint32_t index, uint8_t* data, uint8_t hash1);

    // Appends the stored records in slot order, without blockMutex.
    void GetEntries(std::vector<MemberRecord>& out) const;

    uint8_t group;
};

}  // namespace Vorlet
