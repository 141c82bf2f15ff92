#pragma once
// The manager of a mapper object's blocks: bucket (value mod hash2) x hash1 + key mod hash1.

#include <cstdint>
#include <mutex>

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
    // visit(mapping) for every mapping; for any one value, in FindMapping's search order.
    // Takes each chain's lock in turn.
    template <typename Visit>
    void VisitMappings(Visit visit) {
        for (uint32_t row = 0; row < hash2; ++row) {
            for (uint32_t column = 0; column < hash1; ++column) {
                const uint32_t slot = SlotFor(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
                std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
                for (StructuredBlock* b : Chain(slot)) static_cast<MappingBlock*>(b)->VisitMappings(visit);
            }
        }
    }
    // Mapper objects keep no checkable structure of their own.
    bool CheckIntegrity(IntegrityReport* report) override;
};

}  // namespace Vorlet
