#include "engine/storage/BlockDevice.h"

#include "engine/storage/DiskBlockMapper.h"

BlockDevice::BlockDevice(uint64_t count) : blockCount(ClampDeviceBlocks(count)) {
    mapper_ = new BlockStreams::DiskBlockMapper();
    uint64_t n = blockCount;
    mapper_->Open(&n);
}

BlockDevice::~BlockDevice() { delete mapper_; }

void BlockDevice::SetMapper(BlockStreams::DiskBlockMapper* mapper) {
    if (mapper == mapper_) return;
    delete mapper_;
    mapper_ = mapper;
}
