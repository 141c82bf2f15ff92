/*
 * Each transfer is logged before it is checked, so refused and out-of-range attempts appear in
 * calls as well. Contents live in a sparse map keyed by block number, and the refused set applies
 * to reads and writes alike. Tests fill or inspect these public members directly.
 */
#pragma once
// A mapper that keeps blocks in memory and records every call, so tests can see how
// streams and extent managers group their transfers and can refuse chosen blocks.

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "engine/storage/DiskBlockMapper.h"

class RecordingMapper : public BlockStreams::DiskBlockMapper {
public:
    struct Call {
        bool write;
        uint64_t first;
        uint64_t count;  // 0 for the single-block forms
        bool operator==(const Call& o) const {
            return write == o.write && first == o.first && count == o.count;
        }
    };

    // Sets the base class state by hand, as there is no medium to open.
    explicit RecordingMapper(uint64_t blocks) {
        blockCount_ = blocks;
        open_ = true;
    }

    bool ReadBlock(uint64_t block, void* buffer) override {
        calls.push_back({false, block, 0});
        if (!Accepts(block, buffer) || refused.count(block)) return false;
        Copy(block, buffer);
        return true;
    }
    bool WriteBlock(uint64_t block, const void* buffer) override {
        calls.push_back({true, block, 0});
        if (!Accepts(block, buffer) || refused.count(block)) return false;
        Store(block, buffer);
        return true;
    }
    uint64_t ReadBlocks(uint64_t first, uint64_t count, void* buffer) override {
        calls.push_back({false, first, count});
        if (!Accepts(first, buffer)) return 0;
        uint64_t n = 0;
        // Stops at the first refused block or at the end, so the result is the length of the
        // leading part that worked. With 10 blocks, a read of 4 from block 8 copies two and
        // returns 2.
        for (; n < count && first + n < blockCount_ && !refused.count(first + n); ++n) {
            Copy(first + n, static_cast<unsigned char*>(buffer) + n * kBlockSize);
        }
        return n;
    }
    uint64_t WriteBlocks(uint64_t first, uint64_t count, const void* buffer) override {
        calls.push_back({true, first, count});
        if (!Accepts(first, buffer)) return 0;
        uint64_t n = 0;
        // Blocks ahead of a refused one stay stored, so a short write is partly done.
        for (; n < count && first + n < blockCount_ && !refused.count(first + n); ++n) {
            Store(first + n, static_cast<const unsigned char*>(buffer) + n * kBlockSize);
        }
        return n;
    }

    // Blocks written (run writes count whole) when each write-back was asked for.
    void StartWriteBack() override {
        uint64_t blocks = 0;
        for (auto& c : calls) {
            // Adds up what was asked for, refused writes included: a run of 64 and two single
            // blocks give 66.
            if (c.write) blocks += c.count == 0 ? 1 : c.count;
        }
        writeBacksAt.push_back(blocks);
    }

    std::vector<Call> Writes() const {
        std::vector<Call> out;
        for (auto& c : calls) {
            if (c.write) out.push_back(c);
        }
        return out;
    }

    std::map<uint64_t, std::vector<unsigned char>> blocks;
    std::set<uint64_t> refused;
    std::vector<Call> calls;
    std::vector<uint64_t> writeBacksAt;

private:
    void Copy(uint64_t block, void* buffer) {
        auto it = blocks.find(block);
        // A block that was never stored reads as zeros, like a hole in a sparse file.
        if (it == blocks.end()) std::memset(buffer, 0, kBlockSize);
        else std::memcpy(buffer, it->second.data(), kBlockSize);
    }
    void Store(uint64_t block, const void* buffer) {
        // Copies the bytes, so the caller may reuse its buffer at once.
        auto& b = blocks[block];
        b.assign(static_cast<const unsigned char*>(buffer), static_cast<const unsigned char*>(buffer) + kBlockSize);
    }
};

inline std::vector<unsigned char> PatternBlock(uint32_t seed) {
    std::vector<unsigned char> block(kBlockSize);
    // Values wrap at 256: seed 1 starts with 131, 138, and byte 18 is 257 - 256 = 1. Seeds less
    // than 256 apart differ in every byte.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(seed * 131 + i * 7);
    return block;
}
