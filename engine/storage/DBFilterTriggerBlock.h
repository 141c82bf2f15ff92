#pragma once
// The blocks of filter triggers: 21 stored filter conditions of 126 bytes.

#include "engine/storage/OrderedRecordBlock.h"
#include "engine/values/FilterCondition.h"

namespace Vorlet {

class DBFilterTriggerBlock : public OrderedRecordBlock {
public:
    static constexpr uint16_t kSlots = 21;
    // The full flag of a block read from a medium is set only for a block of this kind
    // holding 21 records; a count of 21 or more still refuses appends whatever the flag.
    DBFilterTriggerBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t hash2)
        : OrderedRecordBlock(index, data, hash1, hash2, kSlots, FilterCondition::kStoredSize,
                             kDBFilterTriggerBlockSignature) {
        full = Signature() == kDBFilterTriggerBlockSignature && StoredCount() == kSlots ? 1 : 0;
    }
};
static_assert(DBFilterTriggerBlock::kSlots * FilterCondition::kStoredSize <= kEntryAreaSize,
              "21 filter conditions fit a block");

}  // namespace Vorlet
