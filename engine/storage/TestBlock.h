#pragma once
// The blocks of test objects: 1018 slots whose records only the test object reads and
// writes. No signature is written for them here.

#include "engine/storage/OrderedRecordBlock.h"

namespace Vorlet {

class TestBlock : public OrderedRecordBlock {
public:
    static constexpr uint16_t kSlots = 1018;
    TestBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t hash2)
        : OrderedRecordBlock(index, data, hash1, hash2, kSlots, 0, 0) {}
};

}  // namespace Vorlet
