#include "app/pods/PodFigures.h"

#include <mutex>

#include "engine/objects/BitmapVorlet.h"
#include "engine/objects/Pod.h"
#include "engine/storage/MountTable.h"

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

namespace {

uint64_t SetBits(Pod& pod, VorletID id) {
    auto* bitmap = dynamic_cast<Vorlet::BitmapVorlet*>(pod.SystemObject(id));
    if (!bitmap || !bitmap->Bits()) return 0;
    std::lock_guard<std::mutex> guard(bitmap->Mutex());
    return bitmap->SetCount();
}

}  // namespace

SpaceFigures ReadSpaceFigures(Pod& pod) {
    SpaceFigures figures;
    figures.total = pod.GetSizeInBlocks();
    if (!pod.Space()) return figures;
    figures.used = pod.GetUsedBlocks();
    figures.free = SetBits(pod, MountTable::kFreeBitmapId);
    figures.reserved = SetBits(pod, MountTable::kReservedBitmapId);
    figures.disposable = SetBits(pod, MountTable::kDisposableBitmapId);
    return figures;
}
