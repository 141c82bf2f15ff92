/*
 * Keeps the bits of one block together with a set count and four hints, and answers tests,
 * searches and range changes from those figures wherever they settle the question. Public
 * operations take blockMutex and then run the private helpers, which take no lock, so helpers can
 * call one another while it is held. A change writes the words first, marks the block dirty, and
 * then passes through NoteChange or a uniform state so that count and hints follow. Recompute
 * rebuilds the same figures from the words when the number of bits in use changes. Bits past
 * bitsInUse may hold anything, so whatever reads whole words has to mask them out.
 */
#include "engine/storage/BitmapBlock.h"

#include <algorithm>
#include <string>

#include "engine/platform/Cpu.h"
#include "engine/storage/BitmapHints.h"
#include "engine/values/StoredBytes.h"

namespace Vorlet {

namespace {

// The argument must not be 0, since a word without set bits has no lowest or highest one; callers
// here test the word first.
inline uint32_t Lowest(uint64_t w) { return Platform::CountTrailingZeros64(w); }
inline uint32_t Highest(uint64_t w) { return 63u - Platform::CountLeadingZeros64(w); }
// A search result as a hint.
inline uint64_t HintOf(uint32_t found) {
    // Searches fail with 0xFFFF while a missing hint is 0x8000, so a search result has to be
    // translated before it is stored as a hint.
    return found == kBlockNotFound ? kBlockNoBit : found;
}
// Bits lo..hi (inclusive) of a word.
inline uint64_t SpanMask(uint32_t lo, uint32_t hi) {
    // A shift by 64 is undefined in C++, so hi = 63 gets its own case. For lo = 4 and hi = 7,
    // upper is 0xFF and the result is 0xF0.
    uint64_t upper = hi >= 63 ? ~0ULL : ((1ULL << (hi + 1)) - 1);
    return upper & ~((1ULL << lo) - 1);
}
}  // namespace

// Each macro level adds two index bits, whose values 0, 1, 2, 3 contribute 0, 1, 1, 2 set bits.
// The outermost line stands for the top two bits of the byte: index 0xC1 falls into B6(2) and ends
// at 2 + 1 = 3.
const uint8_t SetBitCountTable[256] = {
#define B2(n) n, n + 1, n + 1, n + 2
#define B4(n) B2(n), B2(n + 1), B2(n + 1), B2(n + 2)
#define B6(n) B4(n), B4(n + 1), B4(n + 1), B4(n + 2)
    B6(0), B6(1), B6(1), B6(2)
#undef B6
#undef B4
#undef B2
};
// Counts down from 8 in the same pattern: entry 0 is 8, and entry 255 loses two at each of four
// levels and ends at 0.
const uint8_t ClearBitCountTable[256] = {
#define C2(n) n, n - 1, n - 1, n - 2
#define C4(n) C2(n), C2(n - 1), C2(n - 1), C2(n - 2)
#define C6(n) C4(n), C4(n - 1), C4(n - 1), C4(n - 2)
    C6(8), C6(7), C6(7), C6(6)
#undef C6
#undef C4
#undef C2
};

uint32_t CountSetBits(uint64_t word) {
    if (word == 0) return 0;
    if (word == ~0ULL) return 64;
    uint32_t n = 0;
    for (int i = 0; i < 8; ++i) n += SetBitCountTable[(word >> (8 * i)) & 0xFF];
    return n;
}

uint32_t CountClearBits(uint64_t word) {
    if (word == 0) return 64;
    if (word == ~0ULL) return 0;
    uint32_t n = 0;
    for (int i = 0; i < 8; ++i) n += ClearBitCountTable[(word >> (8 * i)) & 0xFF];
    return n;
}

// The initialisers after bitsInUse read the member, not the parameter, so they see the clamped
// value; this relies on bitsInUse being declared before them in the class. With bits = 100 the
// block is partial and has 2 words. The data must already hold its final bytes, because Recompute
// reads them here.
BitmapBlock::BitmapBlock(uint32_t index, uint8_t* data, uint32_t bits, bool zeroFill)
    : VorletBlock(index, data),
      bitsInUse(static_cast<uint16_t>(std::clamp<uint32_t>(bits, 1, kBitsPerBlock))),
      fillZero(zeroFill ? 1 : 0),
      partial(bitsInUse < kBitsPerBlock ? 1 : 0),
      wordCount(static_cast<uint16_t>((bitsInUse + 63) / 64)) {
    Recompute();
}

uint64_t BitmapBlock::Word(uint32_t w) const { return LoadU64(data, static_cast<size_t>(w) * 8); }
void BitmapBlock::SetWord(uint32_t w, uint64_t v) { StoreU64(data, static_cast<size_t>(w) * 8, v); }

// Only the last word can be cut, and a tail of 0 means that it is used in full. With 100 bits in
// use, word 1 has a tail of 36 and its mask covers bits 0 to 35.
uint64_t BitmapBlock::UsedMask(uint32_t w) const {
    uint32_t tail = bitsInUse % 64;
    return (w + 1 == wordCount && tail != 0) ? ((1ULL << tail) - 1) : ~0ULL;
}

// SetAllLocked leaves the count and the hints to this call. For a full block CheckBits expects set
// hints 0 and bitsInUse - 1, and kBlockNoBit for both clear hints.
void BitmapBlock::AllSetState() {
    UniformHints(*this, true, bitsInUse, kBlockNoBit);
}

void BitmapBlock::AllClearState() {
    UniformHints(*this, false, bitsInUse, kBlockNoBit);
}

template <bool Set>
inline void BitmapBlock::NoteChange(uint32_t start, uint32_t end, uint32_t changed) {
    // Setting bits can only take clear bits away, and clearing can only take set bits away, so the
    // two searches look for the opposite kind of bit: a hint of that kind may have named a bit
    // that just changed. The words must be written before this call, or the searches would find
    // the old bits.
    NoteRangeChange(
        *this, Set, start, end, changed, bitsInUse, kBlockNoBit,
        [this](uint64_t from) {
            const auto f = static_cast<uint32_t>(from);
            return HintOf(Set ? NextClear(f) : NextSet(f));
        },
        [this](uint64_t below) {
            const auto b = static_cast<uint32_t>(below);
            return HintOf(Set ? PrevClear(b) : PrevSet(b));
        });
}

// Takes no lock: the constructor calls it before the block is shared, the other callers hold
// blockMutex. It relies on bitsInUse and wordCount being up to date.
void BitmapBlock::Recompute() {
    uint32_t count = 0;
    lowestSet = lowestClear = highestSet = highestClear = kBlockNoBit;
    for (uint32_t w = 0; w < wordCount; ++w) {
        uint64_t mask = UsedMask(w);
        uint64_t word = Word(w);
        // The mask is applied after the complement, so unused bits count neither as set nor as
        // clear.
        uint64_t set = word & mask, clear = ~word & mask;
        count += (set == ~0ULL) ? 64 : CountSetBits(set);
        if (set) {
            // The lowest hint is fixed by the first word that has a candidate, while the highest
            // is overwritten by each later one. With bits 3 and 130 set, the hints become 3 and 2
            // * 64 + 2 = 130.
            if (lowestSet == kBlockNoBit) lowestSet = static_cast<uint16_t>(w * 64 + Lowest(set));
            highestSet = static_cast<uint16_t>(w * 64 + Highest(set));
        }
        if (clear) {
            if (lowestClear == kBlockNoBit) lowestClear = static_cast<uint16_t>(w * 64 + Lowest(clear));
            highestClear = static_cast<uint16_t>(w * 64 + Highest(clear));
        }
    }
    setCount = static_cast<uint16_t>(count);
}

void BitmapBlock::RecomputeHints() {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    Recompute();
}

// Returns false for an unchanged count as well as for 0 or too large a one, so false does not
// always mean an error. Shrinking leaves the words alone and merely stops counting the bits beyond
// n; if the block grows again, they are overwritten with the fill value.
bool BitmapBlock::SetBitsInUse(uint16_t n) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (n == bitsInUse || n > kBitsPerBlock || n == 0) return false;
    if (n > bitsInUse) {
        const uint64_t fill = fillZero ? 0 : ~0ULL;
        uint32_t old = bitsInUse;
        uint32_t firstWhole = (old + 63) / 64;
        if (old % 64 != 0) {
            uint32_t w = old / 64;
            // The word that holds the old end keeps its used bits and takes the fill above them.
            // Going from 100 to 200 bits, word 1 keeps bits 0 to 35, and the loop below then fills
            // words 2 and 3.
            uint64_t mask = ~((1ULL << (old % 64)) - 1);
            SetWord(w, (Word(w) & ~mask) | (fill & mask));
        }
        uint32_t lastWord = (static_cast<uint32_t>(n) + 63) / 64;
        for (uint32_t w = firstWhole; w < lastWord; ++w) SetWord(w, fill);
        dirty = 1;
    }
    // These fields have to change before Recompute, which takes its word range and masks from
    // them.
    bitsInUse = n;
    wordCount = static_cast<uint16_t>((n + 63) / 64);
    partial = n < kBitsPerBlock ? 1 : 0;
    Recompute();
    return true;
}

// ---- searches (blockMutex held) ----

uint32_t BitmapBlock::NextSet(uint32_t from) const {
    // In a uniform block the answer follows from the count alone, without reading a word.
    if (from >= bitsInUse || setCount == 0) return kBlockNotFound;
    if (setCount == bitsInUse) return from;
    // kBlockNoBit is larger than any bit number, so the comparison with highestSet would not catch
    // a missing hint; it needs its own test.
    if (highestSet == kBlockNoBit || from > highestSet) return kBlockNotFound;
    from = std::max<uint32_t>(from, lowestSet);
    uint32_t w = from / 64;
    // Drops the bits below from in the first word only. For from = 70 that is word 1 without its
    // low 6 bits.
    uint64_t word = Word(w) & UsedMask(w) & ~((1ULL << (from % 64)) - 1);
    while (true) {
        if (word) return w * 64 + Lowest(word);
        // A word that starts beyond highestSet cannot hold a set bit, so the walk ends there and
        // not at the end of the block.
        if (++w >= wordCount || w * 64 > highestSet) return kBlockNotFound;
        word = Word(w) & UsedMask(w);
    }
}

// Mirrors NextSet on the complemented words.
uint32_t BitmapBlock::NextClear(uint32_t from) const {
    if (from >= bitsInUse || setCount == bitsInUse) return kBlockNotFound;
    if (setCount == 0) return from;
    if (highestClear == kBlockNoBit || from > highestClear) return kBlockNotFound;
    from = std::max<uint32_t>(from, lowestClear);
    uint32_t w = from / 64;
    // UsedMask comes after the complement: unused bits that are 0 would otherwise be reported as
    // clear bits past the end.
    uint64_t word = ~Word(w) & UsedMask(w) & ~((1ULL << (from % 64)) - 1);
    while (true) {
        if (word) return w * 64 + Lowest(word);
        if (++w >= wordCount || w * 64 > highestClear) return kBlockNotFound;
        word = ~Word(w) & UsedMask(w);
    }
}

// The bound is exclusive: the result is less than below. A bound past the end is first cut to
// bitsInUse, so a large value searches the whole block.
uint32_t BitmapBlock::PrevSet(uint32_t below) const {
    below = std::min<uint32_t>(below, bitsInUse);
    if (below == 0 || setCount == 0) return kBlockNotFound;
    if (setCount == bitsInUse) return below - 1;
    if (lowestSet == kBlockNoBit || below <= lowestSet) return kBlockNotFound;
    uint32_t last = std::min<uint32_t>(below - 1, highestSet);
    uint32_t w = last / 64;
    // Keeps the first word up to and including last. With below = 130 and a higher highestSet,
    // last is 129, and bits 0 and 1 of word 2 remain.
    uint64_t word = Word(w) & UsedMask(w) & SpanMask(0, last % 64);
    while (true) {
        if (word) return w * 64 + Highest(word);
        // w == 0 is tested first because w - 1 would wrap. The second test stops once the next
        // lower word ends before lowestSet.
        if (w == 0 || (w - 1) * 64 + 63 < lowestSet) return kBlockNotFound;
        --w;
        word = Word(w) & UsedMask(w);
    }
}

uint32_t BitmapBlock::PrevClear(uint32_t below) const {
    below = std::min<uint32_t>(below, bitsInUse);
    if (below == 0 || setCount == bitsInUse) return kBlockNotFound;
    if (setCount == 0) return below - 1;
    if (lowestClear == kBlockNoBit || below <= lowestClear) return kBlockNotFound;
    uint32_t last = std::min<uint32_t>(below - 1, highestClear);
    uint32_t w = last / 64;
    // As in NextClear, the complement is masked so that unused bits cannot pass for clear ones.
    uint64_t word = ~Word(w) & UsedMask(w) & SpanMask(0, last % 64);
    while (true) {
        if (word) return w * 64 + Highest(word);
        if (w == 0 || (w - 1) * 64 + 63 < lowestClear) return kBlockNotFound;
        --w;
        word = ~Word(w) & UsedMask(w);
    }
}

uint16_t BitmapBlock::FindNextSet(uint32_t from) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    // The narrowing keeps both kinds of result intact: bit numbers stay below 32768, and
    // kBlockNotFound fits in 16 bits.
    return static_cast<uint16_t>(NextSet(from));
}
uint16_t BitmapBlock::FindNextClear(uint32_t from) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    return static_cast<uint16_t>(NextClear(from));
}
uint16_t BitmapBlock::FindPrevSet(uint32_t below) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    return static_cast<uint16_t>(PrevSet(below));
}
uint16_t BitmapBlock::FindPrevClear(uint32_t below) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    return static_cast<uint16_t>(PrevClear(below));
}

uint16_t BitmapBlock::FirstSet() {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (bitsInUse == 0 || setCount == 0) return kBlockNotFound;
    if (setCount == bitsInUse) return 0;
    if (lowestSet == 0) return static_cast<uint16_t>(NextSet(0));
    return lowestSet;
}

// ---- tests ----

bool BitmapBlock::IsBitSet(uint32_t b) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    // A bit outside the bits in use is neither set nor clear: IsBitClear answers false for it too,
    // so the two tests are not each other's negation.
    if (b >= bitsInUse) return false;
    if (setCount == bitsInUse) return true;
    // With at least one set bit both hints name real bits, so anything outside them is clear
    // without reading the word.
    if (setCount == 0 || b < lowestSet || b > highestSet) return false;
    return (Word(b / 64) >> (b % 64)) & 1;
}

bool BitmapBlock::IsBitClear(uint32_t b) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (b >= bitsInUse) return false;
    if (setCount == 0) return true;
    if (setCount == bitsInUse || b < lowestClear || b > highestClear) return false;
    return !((Word(b / 64) >> (b % 64)) & 1);
}

// ---- changes ----

bool BitmapBlock::SetBitLocked(uint32_t b) {
    // False means that nothing changed, either because the bit is out of range or because it is
    // already set; in that case the block is not marked dirty.
    if (b >= bitsInUse || setCount == bitsInUse) return false;
    uint32_t w = b / 64;
    uint64_t word = Word(w), bit = 1ULL << (b % 64);
    if (word & bit) return false;
    SetWord(w, word | bit);
    dirty = 1;
    NoteChange<true>(b, b, 1);
    return true;
}

bool BitmapBlock::ClearBitLocked(uint32_t b) {
    if (b >= bitsInUse || setCount == 0) return false;
    uint32_t w = b / 64;
    uint64_t word = Word(w), bit = 1ULL << (b % 64);
    if (!(word & bit)) return false;
    SetWord(w, word & ~bit);
    dirty = 1;
    NoteChange<false>(b, b, 1);
    return true;
}

bool BitmapBlock::SetBit(uint16_t b) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    return SetBitLocked(b);
}

bool BitmapBlock::ClearBit(uint16_t b) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    return ClearBitLocked(b);
}

// Words outside the clear hints have their used bits set already, so just the span between the
// hints is written. The change count is taken before AllSetState: 100 bits in use with 97 set give
// 3.
uint32_t BitmapBlock::SetAllLocked() {
    if (setCount == bitsInUse) return 0;
    uint32_t changed = bitsInUse - setCount;
    for (uint32_t w = lowestClear / 64; w <= highestClear / 64u; ++w) SetWord(w, ~0ULL);
    AllSetState();
    dirty = 1;
    return changed;
}

// The set hints bound the writes here, and the old setCount is the result, so it is saved before
// the state is reset.
uint32_t BitmapBlock::ClearAllLocked() {
    if (setCount == 0) return 0;
    uint32_t changed = setCount;
    for (uint32_t w = lowestSet / 64; w <= highestSet / 64u; ++w) SetWord(w, 0);
    AllClearState();
    dirty = 1;
    return changed;
}

uint32_t BitmapBlock::SetAll() {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    return SetAllLocked();
}

uint32_t BitmapBlock::ClearAll() {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    return ClearAllLocked();
}

uint32_t BitmapBlock::SetRange(uint32_t start, uint32_t n) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (start >= bitsInUse) return 0;
    // Cutting n first keeps start + n - 1 within the block and stops a huge n from wrapping.
    n = std::min<uint32_t>(n, bitsInUse - start);
    if (n == 0 || setCount == bitsInUse) return 0;
    if (n == 1) return SetBitLocked(start) ? 1 : 0;
    uint32_t end = start + n - 1;
    // A range that covers both clear hints covers each clear bit, so the block ends up full and
    // the cheaper path applies.
    if (start <= lowestClear && end >= highestClear) return SetAllLocked();
    uint32_t changed = 0;
    for (uint32_t w = start / 64; w <= end / 64; ++w) {
        // Only the first and last words are cut. For start = 60 and n = 10, end is 69: word 0 gets
        // bits 60 to 63 and word 1 bits 0 to 5.
        uint32_t lo = w == start / 64 ? start % 64 : 0;
        uint32_t hi = w == end / 64 ? end % 64 : 63;
        uint64_t mask = SpanMask(lo, hi);
        uint64_t word = Word(w);
        // Bits outside the mask are forced to 1, so just the clear bits inside the range are
        // counted. This must read the word before it is overwritten.
        changed += CountClearBits(word | ~mask);
        SetWord(w, word | mask);
    }
    if (changed == 0) return 0;
    dirty = 1;
    NoteChange<true>(start, end, changed);
    return changed;
}

uint32_t BitmapBlock::ClearRange(uint32_t start, uint32_t n) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    if (start >= bitsInUse) return 0;
    n = std::min<uint32_t>(n, bitsInUse - start);
    if (n == 0 || setCount == 0) return 0;
    if (n == 1) return ClearBitLocked(start) ? 1 : 0;
    uint32_t end = start + n - 1;
    // A range over both set hints leaves no set bit behind, which is the same as clearing the
    // block.
    if (start <= lowestSet && end >= highestSet) return ClearAllLocked();
    uint32_t changed = 0;
    for (uint32_t w = start / 64; w <= end / 64; ++w) {
        uint32_t lo = w == start / 64 ? start % 64 : 0;
        uint32_t hi = w == end / 64 ? end % 64 : 63;
        uint64_t mask = SpanMask(lo, hi);
        uint64_t word = Word(w);
        changed += CountSetBits(word & mask);
        SetWord(w, word & ~mask);
    }
    if (changed == 0) return 0;
    dirty = 1;
    NoteChange<false>(start, end, changed);
    return changed;
}

uint32_t BitmapBlock::FindSetRun(uint32_t from, uint32_t n, uint32_t* tail) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    *tail = 0;
    if (from >= bitsInUse || setCount == 0 || n == 0) return kBlockNotFound;
    if (setCount == bitsInUse) {
        *tail = bitsInUse - from;
        return *tail >= n ? from : kBlockNotFound;
    }
    // Here the last bit in use is clear, for otherwise highestSet would name it, so the tail of 0
    // is already right.
    if (from > highestSet) return kBlockNotFound;
    from = std::max<uint32_t>(from, lowestSet);
    // Walk whole runs with ctz over the words; run carries across word boundaries.
    uint32_t run = 0, start = 0;
    for (uint32_t w = from / 64; w < wordCount; ++w) {
        const uint32_t lo = w == from / 64 ? from % 64 : 0;
        // The last word ends at the bits in use, so leftover set bits behind them cannot lengthen
        // a run or the tail.
        const uint32_t end = (w + 1 == wordCount && bitsInUse % 64 != 0) ? bitsInUse % 64 : 64;
        const uint64_t word = Word(w);
        uint32_t pos = lo;
        while (pos < end) {
            uint64_t rest = word >> pos;
            if (rest & 1) {
                // The complement is 0 only for a full word at pos 0, and then it has no lowest set
                // bit to look for.
                uint32_t ones = ~rest == 0 ? 64 - pos : Lowest(~rest);
                ones = std::min(ones, end - pos);
                if (run == 0) start = w * 64 + pos;
                run += ones;
                // With bits 60 to 70 set and n = 8, word 0 gives a run of 4 from bit 60, word 1
                // raises it to 11, and 60 is returned. A hit here leaves *tail at 0.
                if (run >= n) return start;
                pos += ones;
            } else {
                run = 0;
                if (rest == 0) break;
                pos += Lowest(rest);
            }
        }
    }
    *tail = run;
    // A run still open after the last word reaches the last bit in use but is shorter than n; a
    // clear bit at the end has reset it to 0.
    return kBlockNotFound;
}

// ---- check ----

bool BitmapBlock::CheckBits(IntegrityReport* report, uint32_t expectedBits) {
    if (!report) return false;
    std::lock_guard<CheckedMutex> guard(blockMutex);
    const std::string where = "Bitmap block " + std::to_string(index) + ": ";
    auto fail = [&](const std::string& what) {
        report->AddMessage(where + what);
        return false;
    };
    const uint32_t bits = bitsInUse;
    if (wordCount != (bits + 63) / 64) return fail("word count " + std::to_string(wordCount) + " does not match bits in use " + std::to_string(bits) + ".");
    if (setCount > bits) return fail("set count " + std::to_string(setCount) + " exceeds bits in use " + std::to_string(bits) + ".");
    if (bits > kBitsPerBlock || bits != expectedBits)
        return fail("bits in use " + std::to_string(bits) + " do not match expected " + std::to_string(expectedBits) + ".");
    if (partial != (bits < kBitsPerBlock ? 1 : 0)) return fail("partial flag does not match bits in use.");
    const bool none = setCount == 0, all = setCount == bits;
    if (!none && (lowestSet >= bits || highestSet >= bits)) return fail("set hints outside the bits in use.");
    if (none && (lowestSet != kBlockNoBit || highestSet != kBlockNoBit || highestClear != bits - 1 || lowestClear != 0))
        return fail("hints wrong for a block without set bits.");
    auto bit = [&](uint32_t b) { return (Word(b / 64) >> (b % 64)) & 1; };
    if (all) {
        if (lowestClear != kBlockNoBit || highestClear != kBlockNoBit || highestSet != bits - 1 || lowestSet != 0)
            return fail("hints wrong for a block with all bits set.");
    } else if (lowestClear >= bits || highestClear >= bits) {
        return fail("clear hints outside the bits in use.");
    }
    // The comparisons with bits skip hints that are kBlockNoBit, which name no bit to read.
    if ((lowestClear < bits && bit(lowestClear)) || (highestClear < bits && bit(highestClear)))
        return fail("a clear hint names a set bit.");
    if ((lowestSet < bits && !bit(lowestSet)) || (highestSet < bits && !bit(highestSet)))
        return fail("a set hint names a clear bit.");
    // The deep pass counts the words themselves, whereas the checks above read at most the four
    // hinted bits.
    if (report->deep != 0 && bits > 0) {
        uint32_t set = 0, clear = 0;
        for (uint32_t w = 0; w < wordCount; ++w) {
            uint64_t mask = UsedMask(w), word = Word(w);
            set += CountSetBits(word & mask);
            clear += CountSetBits(~word & mask);
        }
        if (set != setCount || clear != bits - setCount)
            return fail("counted " + std::to_string(set) + " set bits, set count is " + std::to_string(setCount) + ".");
    }
    return true;
}

}  // namespace Vorlet
