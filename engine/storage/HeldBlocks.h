#pragma once
// The stored blocks of one stream of a pod without a medium (MEMORY and the kinds held like
// it): what the stream's owners flushed, kept in memory until the object is deleted or the
// pod closes. Every stream of the ID shares one, as streams of a FOLDER pod share their
// file. Blocks never written read as zeros and take no memory. Safe from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace BlockStreams {

class HeldBlocks {
public:
    HeldBlocks() = default;
    HeldBlocks(const HeldBlocks&) = delete;
    HeldBlocks& operator=(const HeldBlocks&) = delete;

    // Copies blocks [first, first + count) to out; blocks never written come out as zeros.
    // The result is count (0 for a null buffer).
    uint32_t Read(uint32_t first, uint32_t count, void* out) const;
    // Read into a buffer that already holds zeros: blocks never written are left alone.
    uint32_t ReadOverZeros(uint32_t first, uint32_t count, void* zeroed) const;
    // Copies count blocks from in to [first, first + count). The result is the blocks kept
    // in order; short only when memory ran out, and the blocks from there on are unchanged.
    uint32_t Write(uint32_t first, uint32_t count, const void* in);
    // True when no block of the range was ever written (they read as zeros).
    bool IsHole(uint32_t first, uint32_t count) const;
    // Blocks that take memory.
    uint64_t BlockCount() const;

private:
    uint32_t Copy(uint32_t first, uint32_t count, void* out, bool zeroHoles) const;

    mutable std::mutex lock_;
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;  // null: never written
    uint64_t kept_ = 0;                                     // non-null entries of blocks_
};

}  // namespace BlockStreams
