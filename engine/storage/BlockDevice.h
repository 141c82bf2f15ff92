#pragma once
// The numbered pool of blocks of a FILE or FILE_SET medium, read and written through its
// mapper.

#include <cstdint>
#include <memory>

namespace BlockStreams {
class DiskBlockMapper;
}

constexpr uint64_t kMinDeviceBlocks = 100;
constexpr uint64_t kMaxDeviceBlocks = 0x1000000000ULL;

// A requested capacity brought into the range every device supports.
inline uint64_t ClampDeviceBlocks(uint64_t blocks) {
    return blocks < kMinDeviceBlocks ? kMinDeviceBlocks
                                     : (blocks > kMaxDeviceBlocks ? kMaxDeviceBlocks : blocks);
}

class BlockDevice {
public:
    // Clamps the count and opens a null mapper on it until a real one is set.
    explicit BlockDevice(uint64_t blockCount);
    uint64_t BlockCount() const { return blockCount; }
    // Narrows the device to a pod's own capacity when the medium holds more.
    void SetBlockCount(uint64_t count) { blockCount = count; }
    ~BlockDevice();
    BlockDevice(const BlockDevice&) = delete;
    BlockDevice& operator=(const BlockDevice&) = delete;

    // Takes the mapper over and frees the previous one.
    void SetMapper(std::unique_ptr<BlockStreams::DiskBlockMapper> mapper);
    BlockStreams::DiskBlockMapper* Mapper() const { return mapper_.get(); }

    uint64_t blockCount;
    const uint64_t maximum = kMaxDeviceBlocks;

private:
    std::unique_ptr<BlockStreams::DiskBlockMapper> mapper_;
};
