#pragma once
// A block object: one 4096-byte content block of a stored object, over the block's bytes
// in the stream cache. The owner makes and owns block objects; the bytes belong to the
// cache and are never freed here.

#include <cstdint>
#include <mutex>

#include "engine/values/CheckedMutex.h"

namespace Vorlet {

class VorletBlock {
public:
    // data: kBlockSize bytes, or null for a block the cache could not hand out.
    VorletBlock(uint32_t index, uint8_t* data) : index(index), data(data) {}
    virtual ~VorletBlock() = default;
    VorletBlock(const VorletBlock&) = delete;
    VorletBlock& operator=(const VorletBlock&) = delete;

    uint8_t structured = 0;  // 1 for structured blocks: flush keeps partial ones in memory
    uint8_t dirty = 0;       // bytes changed since they were handed to the stream
    uint32_t index;          // the block's index in the owner's stream
    uint8_t* data;           // not owned; may be null
    CheckedMutex blockMutex;  // taken by every block-level operation
};

}  // namespace Vorlet
