#pragma once
// Segments: runs of consecutive blocks of a segmented object. A bitmap segment keeps the
// set count and hints of its blocks' bits so whole segments can be skipped.

#include <cstdint>
#include <vector>

#include "engine/storage/BitmapBlock.h"
#include "engine/storage/BitmapHints.h"
#include "engine/storage/BlockOwner.h"
#include "engine/values/IntegrityReport.h"

namespace Vorlet {

// Hint value: no such bit. A segment holds at most 512 blocks (2^24 bits), so every bit
// number of a segment lies below it.
constexpr uint32_t kSegmentNoBit = 0x1000000;
constexpr uint32_t kSegmentNotFound = 0xFFFFFFFF;
constexpr uint16_t kMaxBitmapSegmentBlocks = kSegmentNoBit / kBitsPerBlock;
static_assert(kMaxBitmapSegmentBlocks == 512, "segment bit numbers stay below the none value");

class BlockSegmentManager {
public:
    BlockSegmentManager(BlockOwner* owner, uint16_t capacity, uint32_t firstBlock);
    virtual ~BlockSegmentManager() = default;

    BlockOwner* owner;
    uint16_t ownerType;
    uint16_t ownerSubtype;
    uint16_t blockCount = 0;
    uint16_t capacity;
    uint32_t firstBlock;
};

// Not locked: callers serialise whole operations on one bitmap. Block operations take
// their blocks' mutexes. Bit numbers are within the segment.
class BitmapSegmentManager : public BlockSegmentManager {
public:
    BitmapSegmentManager(BlockOwner* owner, uint16_t capacity, uint32_t firstBlock);

    // Files a block at the segment's end; false when the segment is full. The caller
    // recomputes the hints once it has filed all its blocks.
    bool AddBlock(BitmapBlock* block);

    uint32_t SetAll();
    uint32_t ClearAll();
    // Return the number of bits changed; n is cut at the segment's bits.
    uint32_t SetRange(uint32_t start, uint32_t n);
    uint32_t ClearRange(uint32_t start, uint32_t n);
    bool IsBitSet(uint32_t b);
    bool IsBitClear(uint32_t b);
    // First set (clear) bit at or after from. span 0 = unbounded; otherwise the search
    // gives up after span bits and answers from + span. kSegmentNotFound when none.
    uint32_t FindNextSet(uint32_t from, uint32_t span);
    uint32_t FindNextClear(uint32_t from, uint32_t span);
    // Last set (clear) bit below `below`; kSegmentNotFound when none.
    uint32_t FindPrevSet(uint32_t below);
    uint32_t FindPrevClear(uint32_t below);
    // The first bit in from..last that starts n set bits inside the segment, or
    // kSegmentNotFound; *tailStart and *tailLength receive the set run at or after from
    // that reaches the segment's end (length 0 when its last bit is clear).
    uint32_t FindSetRun(uint32_t from, uint32_t last, uint64_t n, uint32_t* tailStart, uint32_t* tailLength);
    // Gives the blocks needed for n bits their bits in use; false when n is unchanged,
    // 0, or more than the blocks held can take.
    bool SetBitCount(uint32_t n);
    // Sums the blocks' bits, set counts and hints (the blocks' own hints are trusted).
    void RecomputeHints();
    // index: the segment's number, for messages.
    bool CheckBits(IntegrityReport* report, uint32_t expectedBits, uint32_t index);

    bool AllSet() const { return setCount == bits; }

    uint32_t bits = 0;
    uint32_t setCount = 0;
    uint32_t lowestSet = kSegmentNoBit;
    uint32_t lowestClear = kSegmentNoBit;
    uint32_t highestSet = kSegmentNoBit;
    uint32_t highestClear = kSegmentNoBit;
    std::vector<BitmapBlock*> blocks;

private:
    void AllSetState();
    void AllClearState();
};

}  // namespace Vorlet
