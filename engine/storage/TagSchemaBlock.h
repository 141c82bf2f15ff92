#pragma once
// The blocks of tag-schema objects and column triggers: 16 column records of 248 bytes.

#include "engine/storage/OrderedRecordBlock.h"
#include "engine/values/ColumnRecord.h"

namespace Vorlet {

class TagSchemaBlock : public OrderedRecordBlock {
public:
    static constexpr uint16_t kSlots = 16;
    TagSchemaBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t hash2)
        : OrderedRecordBlock(index, data, hash1, hash2, kSlots, sizeof(ColumnRecord), kTagSchemaBlockSignature) {}
};
static_assert(TagSchemaBlock::kSlots * sizeof(ColumnRecord) <= kEntryAreaSize, "16 column records fit a block");

}  // namespace Vorlet
