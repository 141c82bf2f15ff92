/*
 * Spreads mappings over a grid of chains, the column taken from the key and the row from the
 * value. Adding locks the one chain both select; a lookup knows only the value, so it goes through
 * that row's chains one lock at a time.
 */
#include "engine/storage/MapperBlockManager.h"

namespace Vorlet {

MapperBlockManager::MapperBlockManager(const BlockManagerSpec& spec) : DoubleHashBlockManager(spec) {}

MapperBlockManager::~MapperBlockManager() = default;

bool MapperBlockManager::CheckIntegrity(IntegrityReport*) { return true; }

bool MapperBlockManager::AddMapping(const MappingRecord& mapping) {
    if (mapping.key == 0 || mapping.value == 0) return false;
    const uint32_t slot = SlotFor(static_cast<uint8_t>(mapping.key % hash1), static_cast<uint8_t>(mapping.value % hash2));
    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
    std::vector<StructuredBlock*>& chain = Chain(slot);
    // Newest block first, since a block refuses once full; equal mappings are not looked for, so a
    // repeat is stored again.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto* block = static_cast<MappingBlock*>(*it);
        if (!block->AddMapping(mapping)) continue;
        CountAddedEntry(block, false);
        return true;
    }
    return AppendToHeldChain(slot, [&mapping](StructuredBlock* b) {
               return static_cast<MappingBlock*>(b)->AddMapping(mapping);
           }) != nullptr;
}

MappingRecord MapperBlockManager::FindMapping(uint32_t value) {
    MappingRecord out;
    if (value == 0) return out;
    const uint8_t row = static_cast<uint8_t>(value % hash2);
    // The key is unknown here, so its column could be any: with hash2 16, value 35 means row 3 in
    // all hash1 columns.
    for (uint32_t c = 0; c < hash1; ++c) {
        const uint32_t slot = SlotFor(static_cast<uint8_t>(c), row);
        std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
        for (StructuredBlock* b : Chain(slot)) {
            auto* block = static_cast<MappingBlock*>(b);
            // The range test spares reading the records of blocks that cannot hold the value.
            if (block->CoversValue(value) && block->FindValue(value, &out)) return out;
        }
    }
    return MappingRecord();
}

}  // namespace Vorlet
