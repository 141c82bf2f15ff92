#pragma once
// All segments of one bitmap object: 64-bit bit numbers over blocks of 32768 bits grouped
// into segments, with a set count and four hints at every level. Bit n lives in segment
// n / bitsPerSegment. Not locked: callers serialise whole operations on one bitmap.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/BitmapSegmentManager.h"
#include "engine/storage/VorletBlockManager.h"

namespace Vorlet {

constexpr uint64_t kBitmapNoBit = 0x1000000000ULL;  // hint value: none; also the largest bit count
constexpr uint64_t kBitmapNotFound = ~0ULL;

class BitmapBlockManager : public SegmentedBlockManager {
public:
    // segmentSize: blocks per segment, cut to 1..512 so that segment bit numbers never
    // reach the segments' none value.
    BitmapBlockManager(const BlockManagerSpec& spec, uint16_t segmentSize, uint8_t initialValue);
    ~BitmapBlockManager() override;

    bool GetStatistics(StreamStats* stats) override;
    // Grows the owner by count blocks of the fill pattern and files them into segments.
    uint32_t AddBlocks(uint32_t count, uint32_t fill) override;

    // Loads the owner's blocks and rebuilds the segments for a bitmap of bitCount bits
    // (the last block gets the remainder); the bit count becomes the sum of the bits in
    // use. Answers the number of blocks filed.
    uint32_t LoadSegments(uint64_t bitCount);
    // Sets the bit count, growing by blocks of the initial value when needed, and writes a
    // changed count to the object header. False when n exceeds 2^36, when it would leave
    // held blocks unused (blocks are never removed), or when the owner cannot grow.
    bool SetBitCount(uint64_t n);

    bool IsBitSet(uint64_t b);
    // 1 when the bit changed, else 0.
    uint32_t SetBit(uint64_t b);
    // The number of bits changed.
    uint64_t SetRange(uint64_t start, uint64_t n);
    uint64_t ClearRange(uint64_t start, uint64_t n);
    uint64_t SetAll();
    uint64_t ClearAll();
    // kBitmapNotFound when there is no such bit; with a span the forward searches give up
    // after span bits and answer from + span.
    uint64_t FindNextSet(uint64_t from, uint64_t span);
    uint64_t FindNextClear(uint64_t from, uint64_t span);
    uint64_t FindPrevSet(uint64_t below);
    uint64_t FindPrevClear(uint64_t below);
    void RecomputeHints();
    // The first bit of a run of n set bits at or after start; kBitmapNotFound when none.
    uint64_t FindSetRun(uint64_t n, uint64_t start);
    bool CheckBits(IntegrityReport* report, uint64_t expectedBits);

    uint64_t BitCount() const { return bitCount; }
    uint64_t SetCount() const { return setCount; }
    size_t SegmentCount() const { return segments.size(); }
    BitmapSegmentManager* Segment(size_t i) { return segments[i].get(); }
    uint32_t BlocksHeld() const { return blocksHeld; }

    uint16_t segmentSize;
    uint16_t blocksInLastSegment = 0;
    uint8_t initialValue;
    uint32_t numberOfSegments = 0;
    uint64_t lowestSet = kBitmapNoBit;
    uint64_t lowestClear = kBitmapNoBit;
    uint64_t highestSet = kBitmapNoBit;
    uint64_t highestClear = kBitmapNoBit;
    uint64_t bitCount = 0;
    uint64_t setCount = 0;
    uint16_t bitsInLastBlock = 0;
    uint32_t bitsPerSegment;

private:
    void FileBlock(BitmapBlock* block);
    void AllSetState();
    void AllClearState();
    void StoreHeaderBitCount();
    BitmapBlock* LastBlock();

    std::vector<std::unique_ptr<BitmapSegmentManager>> segments;
    uint32_t blocksHeld = 0;
};

}  // namespace Vorlet
