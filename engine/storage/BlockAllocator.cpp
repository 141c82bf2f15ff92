/*
 * Hands out block numbers from a running counter as extents of limited length with a gap between
 * them, and appends them to an extent manager, unless an installed callback does the allocation
 * instead.
 */
#include "engine/storage/BlockAllocator.h"

#include <algorithm>

#include "engine/storage/Extent.h"
#include "engine/storage/ExtentManager.h"

BlockAllocator::BlockAllocator(uint64_t nextBlock, uint32_t gapBlocks, uint32_t largest)
    : next(nextBlock), gap(gapBlocks), largestRun(largest) {}

bool BlockAllocator::Allocate(uint32_t blocks, BlockStreams::ExtentManager* manager) {
    if (blocks == 0) return true;
    if (!manager) return false;
    uint32_t runLimit = std::min(largestRun, kLargestRun);
    manager->largestRun = runLimit;
    if (allocateInstalled && allocate) return allocate(blocks, manager, context);
    if (runLimit == 0 || next >= total) return false;
    // The whole span, gaps between runs included, must lie below total.
    uint64_t runs = (uint64_t{blocks} + runLimit - 1) / runLimit;
    // For 100 blocks with a run limit of 40 and a gap of 8, runs is 3 and span is 100 + 2 * 8 =
    // 116.
    uint64_t span = uint64_t{blocks} + (runs - 1) * gap;
    if (span >= total - next) return false;
    uint32_t remaining = blocks;
    while (remaining > 0) {
        uint32_t run = std::min(remaining, runLimit);
        if (!manager->Append(MakeExtent(next, run))) return false;
        next += uint64_t{run} + gap;
        remaining -= run;
    }
    return true;
}
