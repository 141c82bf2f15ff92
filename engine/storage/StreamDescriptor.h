#pragma once
// The request from which a stream manager makes a block stream.

#include <cstdint>
#include <memory>

#include "engine/storage/ExtentManager.h"

class BlockDevice;
class BlockAllocator;

struct StreamDescriptor {
    uint64_t id = 0;              // the owner's object ID; 0 for the pod's header stream
    uint32_t blockCount = 0;      // initial size in blocks
    uint32_t growthReserve = 0;   // blocks the space manager keeps free after the last run
    uint64_t* extentWord = nullptr;  // the owner's stored run word, or null
    uint8_t* dirtyFlag = nullptr;    // set to 1 whenever the stream changes *extentWord
    bool cached = false;
    std::unique_ptr<BlockStreams::ExtentManager> extentManager;  // taken by the stream; null = new
    BlockDevice* device = nullptr;        // filled in by the pool manager
    BlockAllocator* allocator = nullptr;  // filled in by the pool manager
};
