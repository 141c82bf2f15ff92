/*
 * Joins bitmap segments into one bitmap with 64-bit bit numbers, keeping a total set count and
 * hints over the whole of it. A bit number divided by bitsPerSegment picks the segment, and the
 * remainder is the bit within it, which holds only while the segments before the last are full.
 * Changes go to the segments first and then update the totals, while searches use the totals to
 * skip segments. Growing and loading file new blocks into segments and then call RecomputeHints,
 * which rebuilds the totals from below. Apart from the header block's mutex, no lock is taken
 * here.
 */
#include "engine/storage/BitmapBlockManager.h"

#include <algorithm>
#include <string>

#include "engine/storage/VorletHeader.h"
#include "engine/values/StoredBytes.h"

namespace Vorlet {

namespace {
// A search result as a hint.
uint64_t HintOf(uint64_t found) {
    // Failed searches and missing hints have separate marks, so a result is translated before it
    // becomes a hint.
    return found == kBitmapNotFound ? kBitmapNoBit : found;
}
}  // namespace

// The parameter hides the member of the same name, so this->segmentSize is what brings the clamped
// value into bitsPerSegment; the member must be declared before it. A clamped size of 4 gives 4 *
// 32768 = 131072 bits.
BitmapBlockManager::BitmapBlockManager(const BlockManagerSpec& spec, uint16_t segmentSize, uint8_t initialValue)
    : SegmentedBlockManager(spec),
      segmentSize(std::clamp<uint16_t>(segmentSize, 1, kMaxBitmapSegmentBlocks)),
      initialValue(initialValue ? 1 : 0),
      bitsPerSegment(static_cast<uint32_t>(this->segmentSize) * kBitsPerBlock) {}

BitmapBlockManager::~BitmapBlockManager() = default;

bool BitmapBlockManager::GetStatistics(StreamStats* stats) {
    if (!stats) return false;
    stats->managerKind = kSegmentedManager;
    stats->segments = static_cast<uint32_t>(segments.size());
    stats->blocksPerSegment = segmentSize;
    return true;
}

void BitmapBlockManager::AllSetState() {
    UniformHints(*this, true, bitCount, kBitmapNoBit);
}

void BitmapBlockManager::AllClearState() {
    UniformHints(*this, false, bitCount, kBitmapNoBit);
}

// Returns null while the bitmap has no blocks, which callers have to test.
BitmapBlock* BitmapBlockManager::LastBlock() {
    if (segments.empty() || segments.back()->blocks.empty()) return nullptr;
    return segments.back()->blocks.back();
}

// Blocks must arrive in bitmap order, because their place follows from blocksHeld alone. With a
// segment size of 4, the first four blocks share a segment, and the fifth finds blocksHeld at 4
// and opens the next. Totals and hints are not touched, so callers finish with RecomputeHints.
void BitmapBlockManager::FileBlock(BitmapBlock* block) {
    if (segments.empty() || blocksHeld % segmentSize == 0) {
        segments.push_back(std::make_unique<BitmapSegmentManager>(owner, segmentSize, block->index));
    }
    segments.back()->AddBlock(block);
    ++blocksHeld;
}

void BitmapBlockManager::RecomputeHints() {
    bitCount = setCount = 0;
    lowestSet = lowestClear = highestSet = highestClear = kBitmapNoBit;
    for (size_t i = 0; i < segments.size(); ++i) {
        BitmapSegmentManager* seg = segments[i].get();
        // Each segment is refreshed before its figures are read, or old values would be added to
        // the totals.
        seg->RecomputeHints();
        // The offset turns hints within the segment into bit numbers of the bitmap. With 131072
        // bits per segment, segment 2 starts at 262144; the cast keeps the product in 64 bits.
        FoldPartHints(*this, *seg, static_cast<uint64_t>(i) * bitsPerSegment, kBitmapNoBit);
        bitCount += seg->bits;
        setCount += seg->setCount;
    }
    numberOfSegments = static_cast<uint32_t>(segments.size());
    blocksInLastSegment = segments.empty() ? 0 : static_cast<uint16_t>(segments.back()->blocks.size());
    BitmapBlock* last = LastBlock();
    bitsInLastBlock = last ? last->bitsInUse : 0;
}

void BitmapBlockManager::StoreHeaderBitCount() {
    VorletBlock* header = owner ? owner->HeaderBlock() : nullptr;
    if (!header || !header->data) return;
    std::lock_guard<CheckedMutex> guard(header->blockMutex);
    // The header is written and marked dirty only when the stored count differs. Without a header
    // block or its data, nothing is stored.
    if (LoadU64(header->data, HeaderOffsets::BitCount) != bitCount) {
        StoreU64(header->data, HeaderOffsets::BitCount, bitCount);
        header->dirty = 1;
    }
}

// Returns what GrowOwner reports, which need not equal the number of blocks filed, since blocks of
// another type are passed over. SetBitCount therefore looks at blocksHeld afterwards.
uint32_t BitmapBlockManager::AddBlocks(uint32_t count, uint32_t fill) {
    uint32_t added = GrowOwner(count, fill);
    if (added == 0) return 0;
    std::vector<VorletBlock*> fresh;
    if (TakeNewBlocks(fresh)) {
        for (VorletBlock* b : fresh) {
            if (auto* block = dynamic_cast<BitmapBlock*>(b)) FileBlock(block);
        }
    }
    RecomputeHints();
    return added;
}

uint32_t BitmapBlockManager::LoadSegments(uint64_t bits) {
    if (owner) owner->LoadBlocks(-1);
    std::vector<VorletBlock*> fresh;
    // The bitmap blocks are collected before any is filed, because only the last one may be partly
    // used and it has to be known which one that is.
    std::vector<BitmapBlock*> loaded;
    if (TakeNewBlocks(fresh)) {
        for (VorletBlock* b : fresh) {
            if (auto* block = dynamic_cast<BitmapBlock*>(b)) loaded.push_back(block);
        }
    }
    for (size_t k = 0; k < loaded.size(); ++k) {
        uint32_t tail = static_cast<uint32_t>(bits % kBitsPerBlock);
        // A remainder of 0 means that the last block is full, not empty. For 70000 bits in 3
        // blocks, the last has 70000 - 65536 = 4464 in use.
        uint32_t inUse = (k + 1 == loaded.size() && tail != 0) ? tail : kBitsPerBlock;
        // Made over its loaded bytes, a block has its hints; a change of its bits in use
        // recomputes them.
        loaded[k]->SetBitsInUse(static_cast<uint16_t>(inUse));
        FileBlock(loaded[k]);
    }
    RecomputeHints();
    blockCount = blocksHeld;
    return static_cast<uint32_t>(loaded.size());
}

// Grows the bitmap by blocks, or moves its end within the last block. The return value tells
// whether exactly n bits are in use afterwards.
bool BitmapBlockManager::SetBitCount(uint64_t n) {
    if (n > kBitmapNoBit) return false;
    if (n == bitCount) return true;
    const uint64_t need = (n + kBitsPerBlock - 1) / kBitsPerBlock;
    // A count that needs fewer blocks than are held is refused. With 4 blocks, 98305 bits still
    // need all 4 and are accepted, while 98304 would need 3.
    if (need < blocksHeld) return false;
    if (need > blocksHeld) {
        // The old last block must be filled up before others follow it, or its unused end would
        // leave a gap in the bit numbering.
        if (BitmapBlock* last = LastBlock()) last->SetBitsInUse(static_cast<uint16_t>(kBitsPerBlock));
        AddBlocks(static_cast<uint32_t>(need - blocksHeld), initialValue ? 0xFFFFFFFFu : 0u);
        if (blocksHeld < need) {
            // The owner could not grow far enough: the bitmap keeps the blocks it got.
            RecomputeHints();
            // The old last block is already full by now and some blocks may have been added, so
            // bitCount can have risen although false is returned. The recompute above is needed
            // because AddBlocks skips its own when nothing was added.
            StoreHeaderBitCount();
            return false;
        }
    }
    for (size_t i = 0; i < segments.size(); ++i) {
        // The last segment takes what the others leave. With 131072 bits per segment and n =
        // 200000, segment 1 gets 68928.
        uint64_t segBits = (i + 1 == segments.size()) ? n - static_cast<uint64_t>(i) * bitsPerSegment : bitsPerSegment;
        segments[i]->SetBitCount(static_cast<uint32_t>(segBits));
    }
    RecomputeHints();
    StoreHeaderBitCount();
    return true;
}

bool BitmapBlockManager::IsBitSet(uint64_t b) {
    if (b >= bitCount) return false;
    if (setCount == bitCount) return true;
    // Bits outside the set hints are known to be clear, so the segment is not asked.
    if (setCount == 0 || b < lowestSet || b > highestSet) return false;
    return segments[b / bitsPerSegment]->IsBitSet(static_cast<uint32_t>(b % bitsPerSegment));
}

// Going through SetRange keeps totals and hints right without a separate path for one bit.
uint32_t BitmapBlockManager::SetBit(uint64_t b) { return SetRange(b, 1) ? 1 : 0; }

uint64_t BitmapBlockManager::SetAll() {
    if (bitCount == 0 || setCount == bitCount) return 0;
    for (auto& seg : segments) seg->SetAll();
    // Has to be worked out before AllSetState resets the totals; the segment calls above leave
    // this object's setCount alone.
    uint64_t changed = bitCount - setCount;
    AllSetState();
    return changed;
}

uint64_t BitmapBlockManager::ClearAll() {
    if (bitCount == 0 || setCount == 0) return 0;
    for (auto& seg : segments) seg->ClearAll();
    // The old set count is the number of bits cleared, so it is saved before the state changes.
    uint64_t changed = setCount;
    AllClearState();
    return changed;
}

uint64_t BitmapBlockManager::SetRange(uint64_t start, uint64_t n) {
    if (start >= bitCount) return 0;
    // Cutting n to the bits that remain also keeps start + n - 1 from wrapping.
    n = std::min(n, bitCount - start);
    if (n == 0 || setCount == bitCount) return 0;
    const uint64_t end = start + n - 1;
    // When the range covers both clear hints, no clear bit lies outside it, so the result is a
    // full bitmap.
    if (start <= lowestClear && end >= highestClear) return SetAll();
    uint64_t changed = 0;
    for (uint64_t b = start, left = n; left > 0;) {
        uint64_t off = b % bitsPerSegment;
        // A piece never crosses a segment boundary. With 131072 bits per segment, start = 131000
        // and n = 100 give a piece of 72 bits in segment 0 and one of 28 in segment 1.
        uint64_t len = std::min<uint64_t>(bitsPerSegment - off, left);
        changed += segments[b / bitsPerSegment]->SetRange(static_cast<uint32_t>(off), static_cast<uint32_t>(len));
        b += len;
        left -= len;
    }
    if (changed == 0) return 0;
    // Runs after the segments have changed, because its searches for a new clear hint read them.
    // The segments' own counts are summed in changed, so bits that were set before are not counted
    // twice.
    NoteRangeChange(
        *this, true, start, end, changed, bitCount, kBitmapNoBit,
        [this](uint64_t from) { return HintOf(FindNextClear(from, 0)); },
        [this](uint64_t below) { return HintOf(FindPrevClear(below)); });
    return changed;
}

uint64_t BitmapBlockManager::ClearRange(uint64_t start, uint64_t n) {
    if (start >= bitCount) return 0;
    n = std::min(n, bitCount - start);
    if (n == 0 || setCount == 0) return 0;
    const uint64_t end = start + n - 1;
    // A range over both set hints removes the last set bit, so ClearAll can take over.
    if (start <= lowestSet && end >= highestSet) return ClearAll();
    uint64_t changed = 0;
    for (uint64_t b = start, left = n; left > 0;) {
        uint64_t off = b % bitsPerSegment;
        uint64_t len = std::min<uint64_t>(bitsPerSegment - off, left);
        changed += segments[b / bitsPerSegment]->ClearRange(static_cast<uint32_t>(off), static_cast<uint32_t>(len));
        b += len;
        left -= len;
    }
    if (changed == 0) return 0;
    // Clearing can remove the bits that the set hints name, hence the searches for set bits on
    // either side.
    NoteRangeChange(
        *this, false, start, end, changed, bitCount, kBitmapNoBit,
        [this](uint64_t from) { return HintOf(FindNextSet(from, 0)); },
        [this](uint64_t below) { return HintOf(FindPrevSet(below)); });
    return changed;
}

uint64_t BitmapBlockManager::FindNextSet(uint64_t from, uint64_t span) {
    return FindNextInParts(*this, true, from, span, bitCount, segments, bitsPerSegment,
                           kBitmapNotFound,
                           [](BitmapSegmentManager& seg, uint64_t off) -> uint64_t {
                               const uint32_t r = seg.FindNextSet(static_cast<uint32_t>(off), 0);
                               // The segment's mark for failure is replaced by the bitmap's own,
                               // so that the caller does not take it for an offset inside the
                               // segment.
                               return r == kSegmentNotFound ? kBitmapNotFound : r;
                           });
}

uint64_t BitmapBlockManager::FindNextClear(uint64_t from, uint64_t span) {
    return FindNextInParts(*this, false, from, span, bitCount, segments, bitsPerSegment,
                           kBitmapNotFound,
                           [](BitmapSegmentManager& seg, uint64_t off) -> uint64_t {
                               const uint32_t r = seg.FindNextClear(static_cast<uint32_t>(off), 0);
                               return r == kSegmentNotFound ? kBitmapNotFound : r;
                           });
}

// Finds the highest set bit strictly below the bound; a bound past the end is cut to bitCount.
uint64_t BitmapBlockManager::FindPrevSet(uint64_t below) {
    below = std::min(below, bitCount);
    if (below == 0 || setCount == 0) return kBitmapNotFound;
    if (setCount == bitCount) return below - 1;
    if (below <= lowestSet) return kBitmapNotFound;
    const uint64_t last = std::min(below - 1, highestSet);
    // The index is signed so that the loop can step below segment 0 and end. It also ends at the
    // first segment that lies wholly below lowestSet.
    for (int64_t i = static_cast<int64_t>(last / bitsPerSegment);
         i >= 0 && static_cast<uint64_t>(i + 1) * bitsPerSegment > lowestSet; --i) {
        BitmapSegmentManager* seg = segments[static_cast<size_t>(i)].get();
        if (seg->setCount == 0) continue;
        // FindPrevSet takes an exclusive bound, hence the + 1. With 131072 bits per segment and
        // last = 131100, segment 1 is searched below 29, which includes offset 28; lower segments
        // are searched in full.
        uint32_t cut = static_cast<uint64_t>(i) == last / bitsPerSegment ? static_cast<uint32_t>(last % bitsPerSegment) + 1
                                                                       : bitsPerSegment;
        uint32_t r = seg->FindPrevSet(cut);
        if (r != kSegmentNotFound) return static_cast<uint64_t>(i) * bitsPerSegment + r;
    }
    return kBitmapNotFound;
}

uint64_t BitmapBlockManager::FindPrevClear(uint64_t below) {
    below = std::min(below, bitCount);
    if (below == 0 || setCount == bitCount) return kBitmapNotFound;
    if (setCount == 0) return below - 1;
    if (below <= lowestClear) return kBitmapNotFound;
    const uint64_t last = std::min(below - 1, highestClear);
    for (int64_t i = static_cast<int64_t>(last / bitsPerSegment);
         i >= 0 && static_cast<uint64_t>(i + 1) * bitsPerSegment > lowestClear; --i) {
        BitmapSegmentManager* seg = segments[static_cast<size_t>(i)].get();
        // A full segment has no clear bit to offer; otherwise this walk mirrors FindPrevSet.
        if (seg->AllSet()) continue;
        uint32_t cut = static_cast<uint64_t>(i) == last / bitsPerSegment ? static_cast<uint32_t>(last % bitsPerSegment) + 1
                                                                       : bitsPerSegment;
        uint32_t r = seg->FindPrevClear(cut);
        if (r != kSegmentNotFound) return static_cast<uint64_t>(i) * bitsPerSegment + r;
    }
    return kBitmapNotFound;
}

// Returns the first position at or after start where n set bits follow one another, even across
// segments. The length comes first here, unlike in the block's FindSetRun. A bitmap with fewer
// than n set bits is ruled out at once.
uint64_t BitmapBlockManager::FindSetRun(uint64_t n, uint64_t start) {
    if (n == 0 || start > kBitmapNoBit || start + n > kBitmapNoBit || setCount < n) return kBitmapNotFound;
    // No run can begin before lowestSet or go past highestSet, so the search is narrowed to that
    // span.
    start = std::max(start, lowestSet);
    const uint64_t limit = std::min(highestSet, kBitmapNoBit);
    const uint64_t first = start / bitsPerSegment, last = limit / bitsPerSegment;
    if (first > last || last >= segments.size()) return kBitmapNotFound;
    for (uint64_t i = first; i <= last; ++i) {
        BitmapSegmentManager* seg = segments[i].get();
        if (seg->bits == 0 || seg->setCount == 0) continue;
        const uint64_t base = i * bitsPerSegment;
        // f and g are the first and last offsets to look at in this segment, both inclusive; g is
        // cut at highestSet in the last one.
        const uint32_t f = i == first ? static_cast<uint32_t>(start % bitsPerSegment) : 0;
        const uint32_t g = i == last ? static_cast<uint32_t>(limit % bitsPerSegment) : seg->bits - 1;
        // Runs inside the segment, walked block by block; the set run that reaches the
        // segment's end is its tail.
        uint32_t tailStart = 0, tailLength = 0;
        // g >= f is tested first because the unsigned difference would wrap. A segment whose
        // window or set count is too small for n is not searched, and its tail is read from the
        // hints below.
        if (g >= f && g - f + 1 >= n && seg->setCount >= n) {
            uint32_t o = seg->FindSetRun(f, g, n, &tailStart, &tailLength);
            if (o != kSegmentNotFound) return base + o;
        } else if (seg->AllSet()) {
            tailStart = f;
            tailLength = seg->bits - f;
        } else if (seg->highestClear < seg->bits - 1) {
            // Bits after the highest clear one are all set. With 131072 bits and highestClear =
            // 131000, the tail starts at 131001 and is 71 long; a later f shortens it.
            tailStart = std::max(seg->highestClear + 1, f);
            tailLength = seg->bits - tailStart;
        }
        // The tail may go on into the following segments.
        if (i == last || tailLength == 0) continue;
        uint64_t run = tailLength;
        for (uint64_t j = i + 1; j <= last; ++j) {
            BitmapSegmentManager* next = segments[j].get();
            // In the last segment nothing beyond highestSet may count towards the run.
            const uint64_t cap = j == last ? limit % bitsPerSegment + 1 : next->bits;
            if (next->AllSet()) {
                run += std::min<uint64_t>(next->bits, cap);
                if (run >= n) return base + tailStart;
                continue;
            }
            // lowestClear equals the number of set bits at the front of the segment: 5 means that
            // bits 0 to 4 are set. A tail of 71 then grows to 76. A segment without set bits adds
            // nothing.
            run += std::min<uint64_t>(next->setCount == 0 ? 0 : next->lowestClear, cap);
            if (run >= n) return base + tailStart;
            // A clear bit has ended this run, so the outer loop goes on with the next segment,
            // where a new run may start.
            break;
        }
    }
    return kBitmapNotFound;
}

bool BitmapBlockManager::CheckBits(IntegrityReport* report, uint64_t expectedBits) {
    if (!report) return false;
    bool ok = true;
    // Notes the failure and passes on AddMessage's answer, which decides whether checking goes on;
    // the callers return false when it says no. One fault therefore need not hide later ones.
    auto fail = [&](const std::string& what) {
        ok = false;
        return report->AddMessage("Bitmap: " + what);
    };
    const uint64_t wantSegments = (expectedBits + bitsPerSegment - 1) / bitsPerSegment;
    if (segments.size() != wantSegments) {
        if (!fail(std::to_string(segments.size()) + " segments, expected " + std::to_string(wantSegments) + "."))
            return false;
    }
    if (expectedBits < setCount || expectedBits != bitCount) {
        if (!fail("bit count " + std::to_string(bitCount) + " and set count " + std::to_string(setCount) +
                  " do not match expected bits " + std::to_string(expectedBits) + "."))
            return false;
    }
    uint64_t sumSet = 0, sumBlocks = 0;
    uint64_t firstSet = kBitmapNoBit, lastSet = kBitmapNoBit, firstClear = kBitmapNoBit, lastClear = kBitmapNoBit;
    for (size_t i = 0; i < segments.size(); ++i) {
        BitmapSegmentManager* seg = segments[i].get();
        uint64_t tail = expectedBits % bitsPerSegment;
        // As in LoadSegments, a remainder of 0 stands for a full last segment.
        uint64_t want = (i + 1 == segments.size() && tail != 0) ? tail : bitsPerSegment;
        if (!seg->CheckBits(report, static_cast<uint32_t>(std::min<uint64_t>(want, bitsPerSegment)), static_cast<uint32_t>(i))) {
            ok = false;
            // A failed segment does not end the check by itself; it ends once the report has
            // reached its message limit.
            if (report->MessageCount() >= report->limit) return false;
        }
        sumSet += seg->setCount;
        sumBlocks += seg->blocks.size();
        uint64_t base = static_cast<uint64_t>(i) * bitsPerSegment;
        uint32_t s = seg->FindNextSet(0, 0), c = seg->FindNextClear(0, 0);
        uint32_t ps = seg->FindPrevSet(kSegmentNoBit), pc = seg->FindPrevClear(kSegmentNoBit);
        // The first hit is kept for the lowest positions and the latest for the highest, giving a
        // second set of hints found by searching the segments, to compare with the stored ones
        // below.
        if (s != kSegmentNotFound && firstSet == kBitmapNoBit) firstSet = base + s;
        if (c != kSegmentNotFound && firstClear == kBitmapNoBit) firstClear = base + c;
        if (ps != kSegmentNotFound) lastSet = base + ps;
        if (pc != kSegmentNotFound) lastClear = base + pc;
    }
    if (sumSet != setCount || sumBlocks != blocksHeld) {
        if (!fail("segments hold " + std::to_string(sumSet) + " set bits in " + std::to_string(sumBlocks) +
                  " blocks, the bitmap counts " + std::to_string(setCount) + " in " + std::to_string(blocksHeld) + "."))
            return false;
    }
    if (report->deep != 0) {
        uint64_t counted = 0;
        // Counting goes through IsBitSet, which consults the bitmap's hints, so in a mixed bitmap
        // a hint that cuts off set bits shows up as a wrong count too.
        for (uint64_t b = 0; b < bitCount; ++b) counted += IsBitSet(b) ? 1 : 0;
        if (counted != setCount) {
            if (!fail("counted " + std::to_string(counted) + " set bits, set count is " + std::to_string(setCount) + "."))
                return false;
        }
    }
    // If no set bit was found, both sides must be kBitmapNoBit, so the comparison also covers an
    // empty bitmap.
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
    return ok;
}

}  // namespace Vorlet
