#pragma once
// The manager of a mapper object's blocks: bucket (value mod hash2) x hash1 + key mod hash1.

#include <cstdint>

#include "engine/storage/MappingBlock.h"
#include "engine/storage/ScatteredBlockManager.h"

namespace Vorlet {

class MapperBlockManager : public DoubleHashBlockManager {
public:
    explicit MapperBlockManager(const BlockManagerSpec& spec);
    ~MapperBlockManager() override;

    // False for key 0 or value 0, or when no block can take it.
    bool AddMapping(const MappingRecord& mapping);
    // The first mapping with the value; an all-zero record when none.
    MappingRecord FindMapping(uint32_t value);
    // Mapper objects keep no checkable structure of their own.
    bool CheckIntegrity(IntegrityReport* report) override;
};

}  // namespace Vorlet
