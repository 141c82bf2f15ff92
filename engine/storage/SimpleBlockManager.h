#pragma once
// A manager that only keeps the block objects it took over last, in the owner's order.

#include <vector>

#include "engine/storage/VorletBlockManager.h"

namespace Vorlet {

class SimpleBlockManager : public VorletBlockManager {
public:
    using VorletBlockManager::VorletBlockManager;
    ~SimpleBlockManager() override = default;

    uint32_t LoadBlocks(int count) override;
    uint32_t AddBlocks(uint32_t count, uint32_t fill) override;
    bool GetStatistics(StreamStats* stats) override;

    // The blocks of the last load or growth, copied under managerMutex.
    std::vector<VorletBlock*> Blocks();

private:
    void TakeOver();

    std::vector<VorletBlock*> blockList;  // guarded by managerMutex
};

}  // namespace Vorlet
