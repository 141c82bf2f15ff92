#pragma once
// The manager of a menu object's blocks: bucket = item ID mod hash1.

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/storage/MenuBlock.h"
#include "engine/storage/ScatteredBlockManager.h"

namespace Vorlet {

class MenuBlockManager : public SingleHashBlockManager {
public:
    explicit MenuBlockManager(const BlockManagerSpec& spec);
    ~MenuBlockManager() override;

    bool AddMenuItem(const MenuItem& item);
    // Every item of every placed block, blocks in filing order, under allBlocksMutex.
    void GetAllItems(std::vector<MenuItem>& out);
    uint64_t TypeMask() const { return typeMask.load(); }

    std::atomic<uint64_t> typeMask{0};
};

}  // namespace Vorlet
