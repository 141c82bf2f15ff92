#pragma once
// The key ranges of one links chain's blocks, kept in memory beside the chain and ordered
// by their high ends, each with the lowest low from it to the end. A test of one key reads
// the ranges that reach up to it, side by side, and stops where none further starts low
// enough, instead of reading the header of every block of the chain: a key above the links
// stored so far (a new object being tagged), or below them, or between blocks that do not
// overlap, costs a binary search whatever the chain's length.
// Each range covers every key its block took since the range was made; removals leave it
// as wide as it was, so it may name a block for a key that is gone, never miss one that
// is there. Not thread-safe: the chain's mutex guards it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vorlet {

class StructuredBlock;

class ChainKeyRanges {
public:
    struct Range {
        uint64_t low;
        uint64_t high;  // low > high: the block holds no key yet
        StructuredBlock* block;
        uint64_t lowFromHere;  // the lowest low of this range and all after it
    };

    bool Built() const { return built_; }
    // Blocks named, one range each.
    size_t Size() const { return ranges_.size(); }
    // Made again from the chain at the owner's next lookup.
    void Drop() {
        built_ = false;
        ranges_.clear();
        ranges_.shrink_to_fit();
    }
    // From each block of the chain and its range as the block keeps it (rangeOf(block, &low,
    // &high)), which covers every key stored in it.
    template <typename RangeOf>
    void Build(const std::vector<StructuredBlock*>& chain, RangeOf rangeOf) {
        ranges_.clear();
        ranges_.reserve(chain.size());
        for (StructuredBlock* b : chain) {
            Range r{UINT64_MAX, 0, b, UINT64_MAX};
            rangeOf(b, &r.low, &r.high);
            ranges_.push_back(r);
        }
        std::sort(ranges_.begin(), ranges_.end(), [](const Range& a, const Range& b) { return a.high < b.high; });
        uint64_t lowest = UINT64_MAX;
        for (size_t i = ranges_.size(); i-- > 0;) ranges_[i].lowFromHere = lowest = std::min(lowest, ranges_[i].low);
        built_ = true;
    }
    // The block took key: its range widens to it, and a block not named yet (just filed in
    // the chain) is named with the key alone.
    void Note(StructuredBlock* block, uint64_t key) {
        // Keys mostly go to the block that took the last ones, at the high end.
        size_t at = ranges_.size();
        while (at > 0 && ranges_[at - 1].block != block) --at;
        if (at == 0) {
            Insert(Range{key, key, block, key});
            return;
        }
        Range& r = ranges_[at - 1];
        if (key > r.high && (at == ranges_.size() || ranges_[at].high >= key)) {
            // Still in order where it stands: the usual case, the last block growing.
            r.high = key;
            if (key < r.low) {
                r.low = key;
                Relow(at - 1);
            }
        } else if (key > r.high) {
            Range widened = r;
            widened.low = std::min(widened.low, key);
            widened.high = key;
            EraseAt(at - 1);
            Insert(widened);
        } else if (key < r.low) {
            r.low = key;
            Relow(at - 1);
        }
    }
    // The block left the chain.
    void Forget(StructuredBlock* block) {
        auto it = std::find_if(ranges_.begin(), ranges_.end(), [block](const Range& r) { return r.block == block; });
        if (it != ranges_.end()) EraseAt(static_cast<size_t>(it - ranges_.begin()));
    }
    // visit(block) for each block whose range holds key, until one answers true; whether
    // one did.
    template <typename Visit>
    bool AnyHolding(uint64_t key, Visit visit) const {
        auto first = std::lower_bound(ranges_.begin(), ranges_.end(), key,
                                      [](const Range& r, uint64_t k) { return r.high < k; });
        for (auto it = first; it != ranges_.end() && it->lowFromHere <= key; ++it)
            if (it->low <= key && visit(it->block)) return true;
        return false;
    }

    // Whether the block is named, and whether it is named with a range that holds key: for
    // checks and tests.
    bool Names(const StructuredBlock* block) const {
        return std::any_of(ranges_.begin(), ranges_.end(), [block](const Range& r) { return r.block == block; });
    }
    bool Covers(const StructuredBlock* block, uint64_t key) const {
        for (const Range& r : ranges_)
            if (r.block == block) return r.low <= key && key <= r.high;
        return false;
    }
    // Whether the ranges are in order of their high ends and each lowest low is right.
    bool Ordered() const {
        uint64_t lowest = UINT64_MAX;
        for (size_t i = ranges_.size(); i-- > 0;) {
            lowest = std::min(lowest, ranges_[i].low);
            if (ranges_[i].lowFromHere != lowest || (i > 0 && ranges_[i - 1].high > ranges_[i].high)) return false;
        }
        return true;
    }

private:
    void Insert(const Range& r) {
        auto at = std::upper_bound(ranges_.begin(), ranges_.end(), r.high,
                                   [](uint64_t high, const Range& x) { return high < x.high; });
        const auto placed = ranges_.insert(at, r);
        Relow(static_cast<size_t>(placed - ranges_.begin()));
    }
    void EraseAt(size_t at) {
        ranges_.erase(ranges_.begin() + static_cast<std::ptrdiff_t>(at));
        if (at > 0) Relow(at - 1);
    }
    // The lowest lows of the ranges up to changed, whose own low (or the ranges after it)
    // changed; those before stay once one comes out as it was.
    void Relow(size_t changed) {
        for (size_t i = changed + 1; i-- > 0;) {
            const uint64_t after = i + 1 < ranges_.size() ? ranges_[i + 1].lowFromHere : UINT64_MAX;
            const uint64_t lowest = std::min(ranges_[i].low, after);
            if (i < changed && ranges_[i].lowFromHere == lowest) break;
            ranges_[i].lowFromHere = lowest;
        }
    }

    std::vector<Range> ranges_;
    bool built_ = false;
};

}  // namespace Vorlet
