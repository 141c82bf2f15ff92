#pragma once
// The key ranges of one links chain's blocks, kept in memory beside the chain and ordered
// by their high ends. A test of one key reads the ranges that reach up to it, side by
// side, instead of the header of every block of the chain: a key above the links stored
// so far (a new object being tagged) costs a binary search whatever the chain's length.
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
            Range r{UINT64_MAX, 0, b};
            rangeOf(b, &r.low, &r.high);
            ranges_.push_back(r);
        }
        std::sort(ranges_.begin(), ranges_.end(), [](const Range& a, const Range& b) { return a.high < b.high; });
        built_ = true;
    }
    // The block took key: its range widens to it, and a block not named yet (just filed in
    // the chain) is named with the key alone.
    void Note(StructuredBlock* block, uint64_t key) {
        // Keys mostly go to the block that took the last ones, at the high end.
        size_t at = ranges_.size();
        while (at > 0 && ranges_[at - 1].block != block) --at;
        if (at == 0) {
            Insert(Range{key, key, block});
            return;
        }
        Range& r = ranges_[at - 1];
        r.low = std::min(r.low, key);
        if (key <= r.high) return;
        Range widened = r;
        widened.high = key;
        ranges_.erase(ranges_.begin() + static_cast<std::ptrdiff_t>(at - 1));
        Insert(widened);
    }
    // The block left the chain.
    void Forget(StructuredBlock* block) {
        auto it = std::find_if(ranges_.begin(), ranges_.end(), [block](const Range& r) { return r.block == block; });
        if (it != ranges_.end()) ranges_.erase(it);
    }
    // visit(block) for each block whose range holds key, until one answers true; whether
    // one did.
    template <typename Visit>
    bool AnyHolding(uint64_t key, Visit visit) const {
        auto first = std::lower_bound(ranges_.begin(), ranges_.end(), key,
                                      [](const Range& r, uint64_t k) { return r.high < k; });
        for (auto it = first; it != ranges_.end(); ++it)
            if (it->low <= key && visit(it->block)) return true;
        return false;
    }

    // Whether the block is named, and named with a range that holds key: for checks and tests.
    bool Names(const StructuredBlock* block) const {
        return std::any_of(ranges_.begin(), ranges_.end(), [block](const Range& r) { return r.block == block; });
    }
    bool Covers(const StructuredBlock* block, uint64_t key) const {
        for (const Range& r : ranges_)
            if (r.block == block) return r.low <= key && key <= r.high;
        return false;
    }

private:
    void Insert(const Range& r) {
        auto at = std::upper_bound(ranges_.begin(), ranges_.end(), r.high,
                                   [](uint64_t high, const Range& x) { return high < x.high; });
        ranges_.insert(at, r);
    }

    std::vector<Range> ranges_;
    bool built_ = false;
};

}  // namespace Vorlet
