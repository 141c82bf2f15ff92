/*
 * Keeps a summary over a run of bitmap blocks: the bits in use, how many are set, and the lowest
 * and highest set and clear bit. Blocks are filed first; the summary covers them only once the
 * hints are recomputed or a bit count is given. Searches and single-bit reads consult the summary
 * before touching a block. Range changes go to the blocks first, and the number of bits they
 * report as changed then updates the summary.
 */
#include "engine/storage/BitmapSegmentManager.h"

#include <algorithm>
#include <string>

namespace Vorlet {

BlockSegmentManager::BlockSegmentManager(BlockOwner* owner, uint16_t capacity, uint32_t firstBlock)
    : owner(owner),
      ownerType(owner ? owner->OwnerType() : 0),
      ownerSubtype(owner ? owner->OwnerSubtype() : 0),
      capacity(capacity),
      firstBlock(firstBlock) {}

namespace {
// A search result as a hint.
uint64_t HintOf(uint32_t found) {
    // The two none values differ: searches answer 0xFFFFFFFF, while the hint helpers compare
    // against 0x1000000, so a raw answer stored as a hint would pass for a bit number.
    return found == kSegmentNotFound ? kSegmentNoBit : found;
}
}  // namespace

BitmapSegmentManager::BitmapSegmentManager(BlockOwner* owner, uint16_t capacity, uint32_t firstBlock)
    : BlockSegmentManager(owner, std::min<uint16_t>(capacity, kMaxBitmapSegmentBlocks), firstBlock) {
    // This is the member, already cut to 512, not the parameter of the same name. AddBlock stops
    // at it.
    blocks.reserve(this->capacity);
}

void BitmapSegmentManager::AllSetState() {
    UniformHints(*this, true, bits, kSegmentNoBit);
}

void BitmapSegmentManager::AllClearState() {
    UniformHints(*this, false, bits, kSegmentNoBit);
}

// The segment stores the pointer and does not delete the block. A block's bit numbers follow from
// its position in the vector, so blocks must be filed in ascending order.
bool BitmapSegmentManager::AddBlock(BitmapBlock* block) {
    if (!block || blocks.size() >= capacity) return false;
    blocks.push_back(block);
    blockCount = static_cast<uint16_t>(blocks.size());
    return true;
}

// Bit numbers come from the block's index times 32768, so the sums and hints agree only if each
// block before the last has all its bits in use.
void BitmapSegmentManager::RecomputeHints() {
    bits = setCount = 0;
    lowestSet = lowestClear = highestSet = highestClear = kSegmentNoBit;
    for (size_t j = 0; j < blocks.size(); ++j) {
        const BitmapBlock* blk = blocks[j];
        FoldPartHints(*this, *blk, static_cast<uint32_t>(j) * kBitsPerBlock, kSegmentNoBit);
        bits += blk->bitsInUse;
        setCount += blk->setCount;
    }
    blockCount = static_cast<uint16_t>(blocks.size());
}

bool BitmapSegmentManager::SetBitCount(uint32_t n) {
    if (n == bits || n == 0 || n > kBitsPerBlock * blocks.size()) return false;
    size_t needed = (static_cast<size_t>(n) + kBitsPerBlock - 1) / kBitsPerBlock;
    // Blocks are never taken away, so a count that leaves held blocks unused is refused.
    if (needed < blocks.size()) return false;
    // All blocks but the last get 32768 bits; a zero remainder means the last is full too. For n =
    // 40000 needed is 2, and the blocks get 32768 and 7232 bits.
    for (size_t j = 0; j < needed; ++j) {
        uint32_t tail = n % kBitsPerBlock;
        uint32_t inUse = (j + 1 == needed && tail != 0) ? tail : kBitsPerBlock;
        blocks[j]->SetBitsInUse(static_cast<uint16_t>(inUse));
    }
    RecomputeHints();
    return true;
}

bool BitmapSegmentManager::IsBitSet(uint32_t b) {
    if (b >= bits) return false;
    if (AllSet()) return true;
    if (setCount == 0 || b < lowestSet || b > highestSet) return false;
    return blocks[b / kBitsPerBlock]->IsBitSet(b % kBitsPerBlock);
}

bool BitmapSegmentManager::IsBitClear(uint32_t b) {
    // A bit past the end is neither set nor clear, so both tests answer false for it.
    if (b >= bits) return false;
    if (setCount == 0) return true;
    if (AllSet() || b < lowestClear || b > highestClear) return false;
    return blocks[b / kBitsPerBlock]->IsBitClear(b % kBitsPerBlock);
}

uint32_t BitmapSegmentManager::FindNextSet(uint32_t from, uint32_t span) {
    return static_cast<uint32_t>(
        FindNextInParts(*this, true, from, span, bits, blocks, kBitsPerBlock, kSegmentNotFound,
                        [](BitmapBlock& blk, uint64_t off) -> uint64_t {
                            // The block's none value must become the segment's, which
                            // FindNextInParts compares against; passed on as it is, it would be
                            // taken for a bit position.
                            const uint16_t r = blk.FindNextSet(static_cast<uint32_t>(off));
                            return r == kBlockNotFound ? kSegmentNotFound : r;
                        }));
}

uint32_t BitmapSegmentManager::FindNextClear(uint32_t from, uint32_t span) {
    return static_cast<uint32_t>(
        FindNextInParts(*this, false, from, span, bits, blocks, kBitsPerBlock, kSegmentNotFound,
                        [](BitmapBlock& blk, uint64_t off) -> uint64_t {
                            const uint16_t r = blk.FindNextClear(static_cast<uint32_t>(off));
                            return r == kBlockNotFound ? kSegmentNotFound : r;
                        }));
}

uint32_t BitmapSegmentManager::FindPrevSet(uint32_t below) {
    below = std::min(below, bits);
    if (below == 0 || setCount == 0) return kSegmentNotFound;
    if (AllSet()) return below - 1;
    if (below <= lowestSet) return kSegmentNotFound;
    uint32_t last = std::min(below - 1, highestSet);
    // The signed 64-bit index can go below 0 and end the loop; the second condition stops it once
    // a block lies wholly below lowestSet.
    for (int64_t j = last / kBitsPerBlock; j >= 0 && static_cast<uint64_t>(j + 1) * kBitsPerBlock > lowestSet; --j) {
        BitmapBlock* blk = blocks[static_cast<size_t>(j)];
        if (blk->setCount == 0) continue;
        // cut is exclusive within the block. With below = 40000 and highestSet = 35000, last is
        // 35000, so the search starts in block 1 with cut 2232 + 1 = 2233; earlier blocks are
        // searched whole.
        uint32_t cut = static_cast<uint32_t>(j) == last / kBitsPerBlock ? last % kBitsPerBlock + 1 : kBitsPerBlock;
        uint16_t r = blk->FindPrevSet(cut);
        if (r != kBlockNotFound) return static_cast<uint32_t>(j) * kBitsPerBlock + r;
    }
    return kSegmentNotFound;
}

// Mirrors FindPrevSet with the shortcuts swapped: a segment with no set bit answers below - 1 at
// once, and blocks that are all set are skipped.
uint32_t BitmapSegmentManager::FindPrevClear(uint32_t below) {
    below = std::min(below, bits);
    if (below == 0 || AllSet()) return kSegmentNotFound;
    if (setCount == 0) return below - 1;
    if (below <= lowestClear) return kSegmentNotFound;
    uint32_t last = std::min(below - 1, highestClear);
    for (int64_t j = last / kBitsPerBlock; j >= 0 && static_cast<uint64_t>(j + 1) * kBitsPerBlock > lowestClear; --j) {
        BitmapBlock* blk = blocks[static_cast<size_t>(j)];
        if (blk->AllSet()) continue;
        uint32_t cut = static_cast<uint32_t>(j) == last / kBitsPerBlock ? last % kBitsPerBlock + 1 : kBitsPerBlock;
        uint16_t r = blk->FindPrevClear(cut);
        if (r != kBlockNotFound) return static_cast<uint32_t>(j) * kBitsPerBlock + r;
    }
    return kSegmentNotFound;
}

// Walks the blocks once, carrying the set run that reaches the end of one block into the next.
// carry is its length so far and carryStart its first bit. Such a run may end in a block beyond
// last, as only its start is bounded.
uint32_t BitmapSegmentManager::FindSetRun(uint32_t from, uint32_t last, uint64_t n, uint32_t* tailStart,
                                          uint32_t* tailLength) {
    *tailStart = *tailLength = 0;
    if (from >= bits || setCount == 0 || n == 0) return kSegmentNotFound;
    last = std::min(last, bits - 1);
    // Runs longer than a block can only be carried, never found inside one block.
    const uint32_t blockN = static_cast<uint32_t>(std::min<uint64_t>(n, kBitsPerBlock + 1));
    uint64_t carry = 0;
    uint32_t carryStart = 0;
    for (uint32_t j = from / kBitsPerBlock; j < blocks.size(); ++j) {
        BitmapBlock* blk = blocks[j];
        const uint32_t base = j * kBitsPerBlock;
        const uint32_t off = j == from / kBitsPerBlock ? from % kBitsPerBlock : 0;
        if (carry > 0) {
            // lead is the number of set bits the block opens with. Example with n = 300: a carry
            // of 200 starting at bit 32568 of block 0 meets a block whose lowestClear is 150; 350
            // is enough, so the answer is 32568.
            uint32_t lead = blk->setCount == 0 ? 0 : blk->AllSet() ? blk->bitsInUse : blk->lowestClear;
            if (carry + lead >= n) return carryStart <= last ? carryStart : kSegmentNotFound;
            if (blk->AllSet()) {
                carry += lead;
                continue;
            }
            carry = 0;
        }
        if (base > last) break;
        uint32_t tail = 0;
        uint32_t r = blk->FindSetRun(off, blockN, &tail);
        if (r != kBlockNotFound) return base + r <= last ? base + r : kSegmentNotFound;
        if (tail > 0) {
            carry = tail;
            carryStart = base + blk->bitsInUse - tail;
        }
    }
    // Breaking out of the loop leaves carry at 0, so a carry left here belongs to a run touching
    // the segment's end.
    if (carry > 0 && carryStart <= last) {
        *tailStart = carryStart;
        *tailLength = static_cast<uint32_t>(carry);
    }
    return kSegmentNotFound;
}

uint32_t BitmapSegmentManager::SetAll() {
    if (bits == 0 || AllSet()) return 0;
    for (BitmapBlock* blk : blocks) {
        if (!blk->AllSet()) blk->SetAll();
    }
    // Must be taken before AllSetState overwrites setCount: 100 bits with 89 set give 11.
    uint32_t changed = bits - setCount;
    AllSetState();
    return changed;
}

uint32_t BitmapSegmentManager::ClearAll() {
    if (bits == 0 || setCount == 0) return 0;
    for (BitmapBlock* blk : blocks) {
        if (blk->setCount != 0) blk->ClearAll();
    }
    uint32_t changed = setCount;
    AllClearState();
    return changed;
}

uint32_t BitmapSegmentManager::SetRange(uint32_t start, uint32_t n) {
    if (start >= bits) return 0;
    n = std::min(n, bits - start);
    if (n == 0 || AllSet()) return 0;
    uint32_t end = start + n - 1;
    // With both clear hints inside the range, it covers each clear bit even when it is shorter
    // than the segment. Past this test at most one of the two lies in the range, which the else-if
    // in NoteRangeChange relies on.
    if (start <= lowestClear && end >= highestClear) return SetAll();
    uint32_t changed = 0;
    // The range is cut at block borders: start 32760 with n = 20 gives 8 bits in block 0 and 12 in
    // block 1.
    for (uint32_t b = start, left = n; left > 0;) {
        uint32_t off = b % kBitsPerBlock;
        uint32_t len = std::min(kBitsPerBlock - off, left);
        changed += blocks[b / kBitsPerBlock]->SetRange(off, len);
        b += len;
        left -= len;
    }
    if (changed == 0) return 0;
    // The hint searches run after setCount has changed but with the old clear hints still in
    // place, so the blocks must already hold the new bits.
    NoteRangeChange(
        *this, true, start, end, changed, bits, kSegmentNoBit,
        [this](uint64_t from) { return HintOf(FindNextClear(static_cast<uint32_t>(from), 0)); },
        [this](uint64_t below) { return HintOf(FindPrevClear(static_cast<uint32_t>(below))); });
    return changed;
}

uint32_t BitmapSegmentManager::ClearRange(uint32_t start, uint32_t n) {
    if (start >= bits) return 0;
    n = std::min(n, bits - start);
    if (n == 0 || setCount == 0) return 0;
    uint32_t end = start + n - 1;
    if (start <= lowestSet && end >= highestSet) return ClearAll();
    uint32_t changed = 0;
    for (uint32_t b = start, left = n; left > 0;) {
        uint32_t off = b % kBitsPerBlock;
        uint32_t len = std::min(kBitsPerBlock - off, left);
        changed += blocks[b / kBitsPerBlock]->ClearRange(off, len);
        b += len;
        left -= len;
    }
    if (changed == 0) return 0;
    // Clearing takes away set bits, so a new lowestSet is sought after the range's end, or a new
    // highestSet below its start.
    NoteRangeChange(
        *this, false, start, end, changed, bits, kSegmentNoBit,
        [this](uint64_t from) { return HintOf(FindNextSet(static_cast<uint32_t>(from), 0)); },
        [this](uint64_t below) { return HintOf(FindPrevSet(static_cast<uint32_t>(below))); });
    return changed;
}

bool BitmapSegmentManager::CheckBits(IntegrityReport* report, uint32_t expectedBits, uint32_t index) {
    if (!report) return false;
    const std::string where = "Bitmap segment " + std::to_string(index) + ": ";
    bool ok = true;
    // Each failed condition leaves a message; false from the report stops the check.
    auto fail = [&](const std::string& what) {
        ok = false;
        return report->AddMessage(where + what);
    };
    uint32_t wantBlocks = static_cast<uint32_t>((static_cast<uint64_t>(expectedBits) + kBitsPerBlock - 1) / kBitsPerBlock);
    if (blockCount != wantBlocks || blocks.size() != wantBlocks) {
        if (!fail("holds " + std::to_string(blocks.size()) + " blocks, expected " + std::to_string(wantBlocks) + "."))
            return false;
    }
    if (expectedBits < setCount || expectedBits != bits) {
        if (!fail("bits " + std::to_string(bits) + " and set count " + std::to_string(setCount) +
                  " do not match expected bits " + std::to_string(expectedBits) + "."))
            return false;
    }
    // Hints against the blocks themselves, not against the hints they are meant to hold.
    uint32_t firstSet = kSegmentNoBit, lastSet = kSegmentNoBit, firstClear = kSegmentNoBit, lastClear = kSegmentNoBit;
    // Blocks are visited in ascending order, so the first hit is kept for the low end and each
    // later hit replaces the high end.
    for (size_t j = 0; j < blocks.size(); ++j) {
        uint32_t base = static_cast<uint32_t>(j) * kBitsPerBlock;
        uint16_t s = blocks[j]->FindNextSet(0), c = blocks[j]->FindNextClear(0);
        if (s != kBlockNotFound && firstSet == kSegmentNoBit) firstSet = base + s;
        if (c != kBlockNotFound && firstClear == kSegmentNoBit) firstClear = base + c;
        uint16_t ps = blocks[j]->FindPrevSet(kBitsPerBlock), pc = blocks[j]->FindPrevClear(kBitsPerBlock);
        if (ps != kBlockNotFound) lastSet = base + ps;
        if (pc != kBlockNotFound) lastClear = base + pc;
    }
    if (lowestSet != firstSet || highestSet != lastSet) {
        if (!fail("set hints " + std::to_string(lowestSet) + ", " + std::to_string(highestSet) + " do not match bits " +
                  std::to_string(firstSet) + ", " + std::to_string(lastSet) + "."))
            return false;
    }
    if (lowestClear != firstClear || highestClear != lastClear) {
        if (!fail("clear hints " + std::to_string(lowestClear) + ", " + std::to_string(highestClear) +
                  " do not match bits " + std::to_string(firstClear) + ", " + std::to_string(lastClear) + "."))
            return false;
    }
    for (size_t j = 0; j < blocks.size(); ++j) {
        uint32_t tail = expectedBits % kBitsPerBlock;
        uint32_t want = (j + 1 == blocks.size() && tail != 0) ? tail : kBitsPerBlock;
        // Blocks write to the same report. A failed block does not end the check until the message
        // limit is reached, so several bad blocks can be listed in one pass.
        if (!blocks[j]->CheckBits(report, want)) {
            ok = false;
            if (report->MessageCount() >= report->limit) return false;
        }
    }
    if (report->deep != 0) {
        uint64_t sumSet = 0, sumBits = 0;
        for (BitmapBlock* blk : blocks) {
            sumSet += blk->setCount;
            sumBits += blk->bitsInUse;
        }
        if (sumSet != setCount || sumBits != bits) {
            if (!fail("block set counts " + std::to_string(sumSet) + " and bits " + std::to_string(sumBits) +
                      " do not add up to " + std::to_string(setCount) + " and " + std::to_string(bits) + "."))
                return false;
        }
        if (report->deep != 2) {
            uint32_t counted = 0;
            // IsBitSet consults the segment's count and hints before the block, so this count
            // exercises those shortcuts as well as the blocks' bits.
            for (uint32_t b = 0; b < bits; ++b) counted += IsBitSet(b) ? 1 : 0;
            if (counted != setCount) {
                if (!fail("counted " + std::to_string(counted) + " set bits, set count is " + std::to_string(setCount) + "."))
                    return false;
            }
        }
    }
    return ok;
}

}  // namespace Vorlet
