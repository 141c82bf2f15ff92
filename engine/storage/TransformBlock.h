#pragma once
// The blocks of transform triggers: 21 slots, no records read or written by the ordered
// operations.

#include "engine/storage/OrderedRecordBlock.h"

namespace Vorlet {

class TransformBlock : public OrderedRecordBlock {
public:
    static constexpr uint16_t kSlots = 21;
    TransformBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t hash2)
        : OrderedRecordBlock(index, data, hash1, hash2, kSlots, 0, kTransformBlockSignature) {
        full = Signature() == kTransformBlockSignature && StoredCount() == kSlots ? 1 : 0;
    }
};

}  // namespace Vorlet
