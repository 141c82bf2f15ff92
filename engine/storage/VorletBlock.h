#pragma once
// A block object: one 4096-byte content block of a stored object, over the block's bytes
// in the stream cache. The owner makes and owns block objects; the bytes belong to the
// cache and are never freed here.

#include <cstddef>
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

    // What callers outside the block's own kind use; each takes blockMutex.
    bool HasData() const { return data != nullptr; }
    uint32_t Index() const { return index; }
    bool IsStructured() const { return structured != 0; }
    // Copies n bytes at offset out of the block, or into it (marking it dirty); false
    // without data or past the block's end.
    bool ReadBytes(size_t offset, void* out, size_t n);
    bool WriteBytes(size_t offset, const void* in, size_t n);
    // Whether every byte is zero; false without data.
    bool IsAllZero();
    // A flush's step for one block, under its mutex: when pending() (changes the stream
    // knows of) or the block's own flag says it has changes, either keeps it dirty (keep(),
    // asked first) or calls write(), clearing the flag when that answers true.
    template <typename Keep, typename Pending, typename Write>
    void FlushLocked(Keep keep, Pending pending, Write write) {
        std::lock_guard<CheckedMutex> guard(blockMutex);
        const bool keepIt = keep();
        const bool changed = pending();
        if (!changed && !dirty) return;
        if (keepIt) {
            dirty = 1;
            return;
        }
        if (write()) dirty = 0;
    }

    uint8_t structured = 0;  // 1 for structured blocks: flush keeps partial ones in memory
    uint8_t dirty = 0;       // bytes changed since they were handed to the stream
    uint32_t index;          // the block's index in the owner's stream
    uint8_t* data;           // not owned; may be null
    CheckedMutex blockMutex;  // taken by every block-level operation
};

}  // namespace Vorlet
