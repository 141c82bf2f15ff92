/*
 * Keeps the blocks in a vector indexed by block number, where a null entry or an index past the
 * end reads as zeros. Both reads go through Copy and differ only in whether holes are cleared.
 * Writing grows the vector and allocates blocks on first use, and lock_ covers every access to the
 * vector and kept_.
 */
#include "engine/storage/HeldBlocks.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/storage/BlockSize.h"

namespace BlockStreams {

uint32_t HeldBlocks::Read(uint32_t first, uint32_t count, void* out) const {
    return Copy(first, count, out, true);
}

uint32_t HeldBlocks::ReadOverZeros(uint32_t first, uint32_t count, void* zeroed) const {
    return Copy(first, count, zeroed, false);
}

uint32_t HeldBlocks::Copy(uint32_t first, uint32_t count, void* out, bool zeroHoles) const {
    if (!out) return 0;
    auto* to = static_cast<unsigned char*>(out);
    std::lock_guard<std::mutex> guard(lock_);
    for (uint32_t i = 0; i < count; ++i) {
        // Added in 64 bits: block 0xFFFFFFFF plus 1 must lie past the end, not wrap round to block
        // 0.
        const uint64_t block = uint64_t{first} + i;
        unsigned char* target = to + size_t{i} * kBlockSize;
        if (block < blocks_.size() && blocks_[block]) std::memcpy(target, blocks_[block].get(), kBlockSize);
        else if (zeroHoles) std::memset(target, 0, kBlockSize);
    }
    return count;
}

uint32_t HeldBlocks::Write(uint32_t first, uint32_t count, const void* in) {
    if (!in || count == 0) return 0;
    auto* from = static_cast<const unsigned char*>(in);
    std::lock_guard<std::mutex> guard(lock_);
    const uint64_t end = uint64_t{first} + count;
    if (end > blocks_.size()) {
        try {
            blocks_.resize(end);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<unsigned char[]>& block = blocks_[uint64_t{first} + i];
        if (!block) {
            block.reset(new (std::nothrow) unsigned char[kBlockSize]);
            // The blocks before i are already stored, so a failure at the third of four returns 2.
            // Entries added by the resize stay null and still read as zeros.
            if (!block) return i;
            ++kept_;
        }
        std::memcpy(block.get(), from + size_t{i} * kBlockSize, kBlockSize);
    }
    return count;
}

bool HeldBlocks::IsHole(uint32_t first, uint32_t count) const {
    std::lock_guard<std::mutex> guard(lock_);
    // Blocks past the end count as holes: with 10 entries, a query for 5 blocks from 8 checks only
    // 8 and 9.
    const uint64_t end = std::min<uint64_t>(uint64_t{first} + count, blocks_.size());
    for (uint64_t block = first; block < end; ++block) {
        if (blocks_[block]) return false;
    }
    return true;
}

uint64_t HeldBlocks::BlockCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return kept_;
}

}  // namespace BlockStreams
