/*
 * Keeps the mapper non-null from construction on: a null replacement leaves the current one in
 * place.
 */
#include "engine/storage/BlockDevice.h"

#include "engine/storage/DiskBlockMapper.h"

BlockDevice::BlockDevice(uint64_t count)
    : blockCount(ClampDeviceBlocks(count)), mapper_(std::make_unique<BlockStreams::DiskBlockMapper>()) {
    // Open gets a pointer to a copy, so blockCount keeps its clamped value.
    uint64_t n = blockCount;
    mapper_->Open(&n);
}

BlockDevice::~BlockDevice() = default;

void BlockDevice::SetMapper(std::unique_ptr<BlockStreams::DiskBlockMapper> mapper) {
    if (mapper) mapper_ = std::move(mapper);
}
