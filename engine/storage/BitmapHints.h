#pragma once
// The set count and four hints (lowest and highest set bit, lowest and highest clear bit)
// that every level of a bitmap keeps: a block over its bits, a segment over its blocks and
// the bitmap over its segments. Each level has the public fields setCount, lowestSet,
// highestSet, lowestClear and highestClear; a hint with no such bit holds the level's
// noBit, which lies above every bit number of the level. Bit numbers pass as 64-bit values
// and are stored in the level's own field types.

#include <algorithm>
#include <cstdint>

namespace Vorlet {

// Every one of the level's total bits is set (set) or clear.
template <typename Level>
void UniformHints(Level& level, bool set, uint64_t total, uint64_t noBit) {
    using Count = decltype(level.setCount);
    using Hint = decltype(level.lowestSet);
    level.setCount = static_cast<Count>(set ? total : 0);
    const auto first = static_cast<Hint>(0), last = static_cast<Hint>(total - 1),
               none = static_cast<Hint>(noBit);
    level.lowestSet = set ? first : none;
    level.highestSet = set ? last : none;
    level.lowestClear = set ? none : first;
    level.highestClear = set ? none : last;
}

// Counts a change of start..end (inclusive) to set (set) or clear that changed `changed`
// bits, and moves the hints. next(from) and prev(below) answer the first bit at or after
// from and the last bit below `below` of the kind the change took away (clear bits after
// setting), noBit when there is none; they may read the hints of that kind, which are
// still those from before the change.
template <typename Level, typename Next, typename Prev>
void NoteRangeChange(Level& level, bool set, uint64_t start, uint64_t end, uint64_t changed,
                     uint64_t total, uint64_t noBit, Next next, Prev prev) {
    using Count = decltype(level.setCount);
    using Hint = decltype(level.lowestSet);
    const uint64_t count = level.setCount;
    const uint64_t now = set ? count + changed : (changed >= count ? 0 : count - changed);
    level.setCount = static_cast<Count>(now);
    if (set ? now >= total : now == 0) {
        UniformHints(level, set, total, noBit);
        return;
    }
    Hint& lowAdded = set ? level.lowestSet : level.lowestClear;
    Hint& highAdded = set ? level.highestSet : level.highestClear;
    Hint& lowTaken = set ? level.lowestClear : level.lowestSet;
    Hint& highTaken = set ? level.highestClear : level.highestSet;
    if (lowAdded == noBit || start < lowAdded) lowAdded = static_cast<Hint>(start);
    if (highAdded == noBit || highAdded < end) highAdded = static_cast<Hint>(end);
    if (lowTaken >= start && lowTaken <= end)
        lowTaken = static_cast<Hint>(next(end + 1));
    else if (highTaken >= start && highTaken <= end)
        highTaken = static_cast<Hint>(prev(start));
}

// The forward search of a level made of parts of partBits bits each (a segment's blocks,
// a bitmap's segments): the first set (set) or clear bit at or after from, looking no
// further than the level's hints allow. span 0 searches to the level's end (total bits);
// otherwise the search gives up after span bits and answers from + span when that lies
// within the level. notFound when there is none. find(part, offset) searches one part
// from an offset, answering notFound when it has no such bit.
template <typename Level, typename Parts, typename Find>
uint64_t FindNextInParts(const Level& level, bool set, uint64_t from, uint64_t span, uint64_t total,
                         const Parts& parts, uint64_t partBits, uint64_t notFound, Find find) {
    const uint64_t limit = span ? (from > ~0ULL - span ? ~0ULL : from + span) : total;
    const uint64_t end = std::min(limit, total);
    const uint64_t count = level.setCount;
    uint64_t hit = notFound;
    if (from < end && (set ? count > 0 : count < total)) {
        if (set ? count == total : count == 0) {
            hit = from;
        } else if (from <= uint64_t{set ? level.highestSet : level.highestClear}) {
            const uint64_t f = std::max<uint64_t>(from, set ? level.lowestSet : level.lowestClear);
            const uint64_t stop =
                std::min<uint64_t>(end, uint64_t{set ? level.highestSet : level.highestClear} + 1);
            for (uint64_t j = f / partBits; j < parts.size() && j * partBits < stop; ++j) {
                auto& part = *parts[j];
                if (set ? part.setCount == 0 : part.AllSet()) continue;
                const uint64_t r = find(part, j == f / partBits ? f % partBits : 0);
                if (r == notFound) continue;
                const uint64_t pos = j * partBits + r;
                if (pos < stop) hit = pos;
                break;
            }
        }
    }
    if (hit != notFound) return hit;
    if (span && limit <= total) return limit;
    return notFound;
}

// Folds the hints of one part (a block of a segment, a segment of a bitmap), whose first
// bit is at base, into its whole's hints; parts come in ascending order and the whole's
// hints start out as noBit.
template <typename Whole, typename Part, typename Bit>
void FoldPartHints(Whole& whole, const Part& part, Bit base, Bit noBit) {
    if (part.setCount > 0) {
        if (whole.lowestSet == noBit) whole.lowestSet = base + part.lowestSet;
        whole.highestSet = base + part.highestSet;
    }
    if (!part.AllSet()) {
        if (whole.lowestClear == noBit) whole.lowestClear = base + part.lowestClear;
        whole.highestClear = base + part.highestClear;
    }
}

}  // namespace Vorlet
