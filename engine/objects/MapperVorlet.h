#pragma once
// A mapper object maps 32-bit numbers to objects: each mapping pairs a number (value) with
// the ID of the object it stands for (key) and a 64-bit payload. The entry's info word
// counts the mappings added; nothing removes one.
//
// Mapping blocks are written like any managed object's: by FlushBlocks (a pod flush or an
// owner's), and when the handle goes.
//
// Finding: the first FindMapping fills an in-memory index of every mapping (MappingIndex),
// kept up to date by later adds; a number mapped twice is looked up in the blocks.
//
// Threads: AddMapping and FindMapping may run from several threads at once; the manager
// locks the chains and blocks, the count changes under objectMutex. Lock order: indexMutex
// before the manager's chain locks (only while the index is filled); never with
// objectMutex.

#include <cstdint>
#include <memory>
#include <shared_mutex>

#include "engine/objects/MappingIndex.h"
#include "engine/objects/Vorlet.h"
#include "engine/storage/MapperBlockManager.h"

namespace Vorlet {

class MapperVorlet : public ManagedVorlet {
public:
    explicit MapperVorlet(const VorletSpec& spec);
    MapperVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~MapperVorlet() override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;
    VorletBlockManager* GetBlockManager() override { return manager_.get(); }
    // The manager's check and the managed-object check; both always run.
    bool CheckIntegrity(IntegrityReport* report) override;

    // False for key 0 or value 0, on a read-only handle, or when no block can take it.
    bool AddMapping(const MappingRecord& mapping);
    // The first mapping with the value in the manager's search order; a zero key when none.
    MappingRecord FindMapping(uint32_t value);
    uint64_t MappingCount() const;

private:
    void FillIndex();

    std::unique_ptr<MapperBlockManager> manager_;
    std::shared_mutex indexMutex;
    std::unique_ptr<MappingIndex> index;  // guarded by indexMutex; null until the first find
};

}  // namespace Vorlet
