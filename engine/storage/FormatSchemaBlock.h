/*
 * Gives the ordered record block base the record size, slot count and signature of one kind of
 * block; the 63 slots of 64 bytes take 4032 bytes of the entry area.
 */
#pragma once
// The blocks of format schemas: 63 format records of 64 bytes.

#include "engine/storage/FormatRecord.h"
#include "engine/storage/OrderedRecordBlock.h"

namespace Vorlet {

class FormatSchemaBlock : public OrderedRecordBlock {
public:
    static constexpr uint16_t kSlots = 63;
    FormatSchemaBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t hash2)
        : OrderedRecordBlock(index, data, hash1, hash2, kSlots, sizeof(FormatRecord), kFormatSchemaBlockSignature) {}
};
static_assert(FormatSchemaBlock::kSlots * sizeof(FormatRecord) <= kEntryAreaSize, "63 format records fit a block");

}  // namespace Vorlet
