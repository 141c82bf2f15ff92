/*
 * Turns block counts and a pod's statistics object into plain numbers for display, so that callers
 * need not know the engine types.
 */
#include "app/pods/PodFigures.h"

#include "engine/objects/Pod.h"
#include "engine/objects/PodStatistics.h"

PodFill ComputePodFill(uint64_t usedBlocks, uint64_t sizeInBlocks) {
    PodFill fill;
    fill.usedMB = usedBlocks * 4096 / 1000000;
    fill.capacityGB = sizeInBlocks / kBlocksPerGigabyte;
    if (fill.capacityGB > 0)
        fill.percent = static_cast<int64_t>(fill.usedMB * 100 / (fill.capacityGB * 1000));
    fill.iconPercent =
        static_cast<uint8_t>(fill.percent < 0 ? 0 : (fill.percent > 100 ? 100 : fill.percent));
    return fill;
}

SpaceFigures ReadSpaceFigures(Pod& pod) {
    SpaceStatistics statistics;
    pod.GetSpaceStatistics(statistics);
    SpaceFigures figures;
    figures.total = statistics.capacity;
    figures.used = statistics.used;
    figures.free = statistics.free;
    figures.reserved = statistics.reserved;
    figures.disposable = statistics.disposable;
    return figures;
}
