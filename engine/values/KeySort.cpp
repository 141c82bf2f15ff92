#include "engine/values/KeySort.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// Below this a comparison sort beats the counting passes.
constexpr size_t kRadixFrom = 4096;
// 11-bit digits: six cover 64 bits, and keys below 2^22 (most row keys) need only two
// passes, as every digit that all keys share is skipped.
constexpr unsigned kDigitBits = 11;
constexpr unsigned kDigits = (64 + kDigitBits - 1) / kDigitBits;
constexpr size_t kBuckets = size_t{1} << kDigitBits;

size_t DigitOf(uint64_t key, unsigned digit) {
    return static_cast<size_t>((key >> (digit * kDigitBits)) & (kBuckets - 1));
}

}  // namespace

void SortKeysAscending(std::vector<uint64_t>& keys) {
    if (std::is_sorted(keys.begin(), keys.end())) return;
    const size_t n = keys.size();
    if (n < kRadixFrom) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    // Every digit's counts in one read of the keys.
    std::vector<std::array<size_t, kBuckets>> counts(kDigits);
    for (auto& c : counts) c.fill(0);
    for (uint64_t key : keys) {
        for (unsigned d = 0; d < kDigits; ++d) ++counts[d][DigitOf(key, d)];
    }
    std::vector<uint64_t> other(n);
    std::vector<uint64_t>* from = &keys;
    std::vector<uint64_t>* to = &other;
    for (unsigned d = 0; d < kDigits; ++d) {
        std::array<size_t, kBuckets>& c = counts[d];
        if (std::find(c.begin(), c.end(), n) != c.end())
            continue;  // one digit for all: order unchanged
        size_t at = 0;
        for (size_t& slot : c) {
            const size_t count = slot;
            slot = at;
            at += count;
        }
        const uint64_t* src = from->data();
        uint64_t* dst = to->data();
        for (size_t i = 0; i < n; ++i) dst[c[DigitOf(src[i], d)]++] = src[i];
        std::swap(from, to);
    }
    if (from != &keys) keys.swap(other);
}
