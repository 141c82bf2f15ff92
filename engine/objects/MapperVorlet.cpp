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
    ReleaseBlocks();
    manager_.reset();
}

std::unique_ptr<VorletBlock> MapperVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    if (!data) return nullptr;
    return std::make_unique<MappingBlock>(index, data, AtLeastOne(hash1), AtLeastOne(hash2));
}

bool MapperVorlet::CheckIntegrity(IntegrityReport* report) {
    const bool managerOk = manager_ ? manager_->CheckIntegrity(report) : true;
    const bool baseOk = ManagedVorlet::CheckIntegrity(report);
    return managerOk && baseOk;
}

bool MapperVorlet::AddMapping(const MappingRecord& mapping) {
    if (!manager_ || IsReadOnly() || !manager_->AddMapping(mapping)) return false;
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    ++entry.info;
    headerDirty = 1;
    return true;
}

MappingRecord MapperVorlet::FindMapping(uint32_t value) {
    return manager_ ? manager_->FindMapping(value) : MappingRecord();
}

uint64_t MapperVorlet::MappingCount() const {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    return entry.info;
}

}  // namespace Vorlet
