/*
 * Keeps number-to-object mappings in managed blocks and answers lookups from an index in memory.
 * An add goes to the block manager first, then to the index if one exists, and last to the count
 * in the entry. The first lookup fills the index from the blocks, and later ones need only a
 * shared lock.
 */
#include "engine/objects/MapperVorlet.h"

#include "engine/storage/MappingBlock.h"

namespace Vorlet {

namespace {
BlockManagerSpec SpecFor(BlockOwner* owner, uint32_t blockCount) {
    BlockManagerSpec spec;
    spec.owner = owner;
    spec.blockCount = static_cast<int32_t>(blockCount);
    return spec;
}
uint8_t AtLeastOne(uint8_t n) { return n ? n : 1; }
}  // namespace

MapperVorlet::MapperVorlet(const VorletSpec& spec) : ManagedVorlet(spec) {
    manager_ = std::make_unique<MapperBlockManager>(SpecFor(this, 0));
    manager_->LoadBlocks(-1);
}

MapperVorlet::MapperVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block) : ManagedVorlet(e, p, block) {
    manager_ = std::make_unique<MapperBlockManager>(SpecFor(this, e.blockCount));
    manager_->LoadBlocks(-1);
}

MapperVorlet::~MapperVorlet() {
    // Done here because in the base destructor virtual calls no longer reach this class's
    // overrides, and manager_ would already be gone.
    ReleaseBlocks();
    manager_.reset();
}

std::unique_ptr<VorletBlock> MapperVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    if (!data) return nullptr;
    return std::make_unique<MappingBlock>(index, data, AtLeastOne(hash1), AtLeastOne(hash2));
}

bool MapperVorlet::CheckIntegrity(IntegrityReport* report) {
    // Both results are taken before they are combined, so a failed manager check does not skip the
    // base check.
    const bool managerOk = manager_ ? manager_->CheckIntegrity(report) : true;
    const bool baseOk = ManagedVorlet::CheckIntegrity(report);
    return managerOk && baseOk;
}

bool MapperVorlet::AddMapping(const MappingRecord& mapping) {
    if (!manager_ || IsReadOnly() || !manager_->AddMapping(mapping)) return false;
    {
        // After the blocks took it: a fill running now either saw it or finishes first.
        std::lock_guard<std::shared_mutex> guard(indexMutex);
        // With no index yet there is nothing to update: the first fill reads this mapping from the
        // blocks.
        if (index) index->AddLater(mapping);
    }
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    ++entry.info;
    headerDirty = 1;
    return true;
}

void MapperVorlet::FillIndex() {
    std::lock_guard<std::shared_mutex> guard(indexMutex);
    // Several finders can see a null index and queue for the lock; those after the first leave
    // here.
    if (index) return;
    auto fresh = std::make_unique<MappingIndex>();
    manager_->VisitMappings([&fresh](const MappingRecord& m) { fresh->AddFirst(m); });
    index = std::move(fresh);
}

MappingRecord MapperVorlet::FindMapping(uint32_t value) {
    if (!manager_ || value == 0) return MappingRecord();
    // A shared lock cannot be upgraded, so it is dropped before FillIndex takes the exclusive one,
    // and the loop then looks again. Nothing resets the index once set, so the second pass finds
    // it.
    for (;;) {
        {
            std::shared_lock<std::shared_mutex> guard(indexMutex);
            if (index) {
                MappingRecord out;
                const MappingIndex::Lookup found = index->Find(value, &out);
                if (found == MappingIndex::Lookup::Found) return out;
                if (found == MappingIndex::Lookup::Missing) return MappingRecord();
                break;  // mapped twice: the blocks' search order answers
            }
        }
        FillIndex();
    }
    return manager_->FindMapping(value);
}

uint64_t MapperVorlet::MappingCount() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return entry.info;
}

}  // namespace Vorlet
