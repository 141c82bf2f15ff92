#pragma once
// Membership in a sorted list of keys, for walks that test millions of links against a
// result set's rows. Row keys are mostly dense in their range: then a bitmap over the range
// answers in one load; otherwise a binary search does.

#include <algorithm>
#include <cstdint>
#include <vector>

class SortedKeySet {
public:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // keys: ascending (repeats allowed).
    explicit SortedKeySet(const std::vector<uint64_t>& keys) : keys_(keys) {
        if (keys.empty()) return;
        low_ = keys.front();
        const uint64_t range = keys.back() - low_ + 1;
        if (range / 8 > keys.size()) return;
        dense_ = true;
        span_ = static_cast<size_t>(range);
        bits_.assign(span_ / 64 + 1, 0);
        for (uint64_t k : keys) bits_[(k - low_) / 64] |= uint64_t{1} << ((k - low_) % 64);
    }

    bool Contains(uint64_t key) const { return Slot(key) != kNone; }
    // A number below SlotCount() that names the key, kNone when it is not in the set.
    size_t Slot(uint64_t key) const {
        if (dense_) {
            if (key < low_ || key - low_ >= span_) return kNone;
            const uint64_t at = key - low_;
            return (bits_[at / 64] >> (at % 64)) & 1 ? static_cast<size_t>(at) : kNone;
        }
        auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
        return it != keys_.end() && *it == key ? static_cast<size_t>(it - keys_.begin()) : kNone;
    }
    size_t SlotCount() const { return dense_ ? span_ : keys_.size(); }

private:
    const std::vector<uint64_t>& keys_;
    uint64_t low_ = 0;
    size_t span_ = 0;
    bool dense_ = false;
    std::vector<uint64_t> bits_;
};
