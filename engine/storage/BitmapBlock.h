#pragma once
// A bitmap block: 32768 bits in one headerless 4096-byte block, stored as 512
// little-endian 64-bit words (bit i is bit i mod 64 of word i div 64). The block keeps
// its set count and four hints (lowest/highest set and clear bit) so searches can start
// at the first candidate and skip blocks that are entirely set or clear.

#include <cstdint>

#include "engine/storage/VorletBlock.h"
#include "engine/values/IntegrityReport.h"

namespace Vorlet {

constexpr uint32_t kBitsPerBlock = 32768;
constexpr uint32_t kWordsPerBlock = kBitsPerBlock / 64;
static_assert(kWordsPerBlock * 8 == 4096, "a bitmap block is one 4096-byte block");
constexpr uint16_t kBlockNoBit = 0x8000;     // hint value: no such bit
constexpr uint16_t kBlockNotFound = 0xFFFF;  // result of a failed search

// Entry v: the number of 1 bits (0 bits) in the byte v.
extern const uint8_t SetBitCountTable[256];
extern const uint8_t ClearBitCountTable[256];
uint32_t CountSetBits(uint64_t word);
uint32_t CountClearBits(uint64_t word);

class BitmapBlock : public VorletBlock {
public:
    // bitsInUse is cut to 1..32768; fillZero: bits that come into use start clear (else
    // set). Counts and hints are computed from the words.
    BitmapBlock(uint32_t index, uint8_t* data, uint32_t bitsInUse, bool fillZero);

    // Every operation below takes blockMutex. Bit numbers are within the block.
    bool SetBitsInUse(uint16_t n);
    void RecomputeHints();
    bool SetBit(uint16_t b);
    bool ClearBit(uint16_t b);
    // Return the number of bits that changed; n is cut at the bits in use.
    uint32_t SetRange(uint32_t start, uint32_t n);
    uint32_t ClearRange(uint32_t start, uint32_t n);
    uint32_t SetAll();
    uint32_t ClearAll();
    bool IsBitSet(uint32_t b);
    bool IsBitClear(uint32_t b);
    uint16_t FirstSet();
    // kBlockNotFound when there is no such bit.
    uint16_t FindNextSet(uint32_t from);
    uint16_t FindNextClear(uint32_t from);
    uint16_t FindPrevSet(uint32_t below);
    uint16_t FindPrevClear(uint32_t below);
    bool CheckBits(IntegrityReport* report, uint32_t expectedBits);
    // The first bit at or after from that starts n set bits inside the block, or
    // kBlockNotFound; *tail receives the length of the set run at or after from that
    // reaches the block's last bit (0 when that bit is clear), for runs that go on into
    // the next block.
    uint32_t FindSetRun(uint32_t from, uint32_t n, uint32_t* tail);

    bool AllSet() const { return setCount == bitsInUse; }

    // Read without the lock by the segment, whose callers serialise whole operations.
    uint16_t bitsInUse;
    uint16_t setCount = 0;
    uint16_t lowestSet = kBlockNoBit;
    uint16_t lowestClear = kBlockNoBit;
    uint16_t highestSet = kBlockNoBit;
    uint16_t highestClear = kBlockNoBit;
    uint8_t fillZero;
    uint8_t partial;
    uint16_t wordCount;

private:
    uint64_t Word(uint32_t w) const;
    void SetWord(uint32_t w, uint64_t v);
    uint64_t UsedMask(uint32_t w) const;  // the bits of word w that are in use
    void Recompute();
    bool SetBitLocked(uint32_t b);
    bool ClearBitLocked(uint32_t b);
    uint32_t SetAllLocked();
    uint32_t ClearAllLocked();
    uint32_t NextSet(uint32_t from) const;
    uint32_t NextClear(uint32_t from) const;
    uint32_t PrevSet(uint32_t below) const;
    uint32_t PrevClear(uint32_t below) const;
    void AllSetState();
    void AllClearState();
    // Counts a change of start..end (inclusive) to set (Set) or clear and moves the hints.
    template <bool Set>
    void NoteChange(uint32_t start, uint32_t end, uint32_t changed);
};

}  // namespace Vorlet
