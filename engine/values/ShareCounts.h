#pragma once
// Count-then-place for a parallel pass split into shares: each share counts its items per
// bucket, then writes them to places of its own.

#include <cstddef>
#include <cstdint>
#include <vector>

// place holds the counts laid out [share][bucket] (a share's counters together, off the
// lines other shares write). Turns each into that share's first place in the bucket:
// buckets in order and, within one, shares in order, so a bucket keeps the input's order.
// start gets each bucket's first place and, last, the total, which is also answered.
template <typename T>
T PlacesFromShareCounts(std::vector<T>& place, uint32_t shares, uint32_t buckets, std::vector<T>* start) {
    start->assign(size_t{buckets} + 1, 0);
    T total = 0;
    for (uint32_t b = 0; b < buckets; ++b) {
        (*start)[b] = total;
        for (uint32_t s = 0; s < shares; ++s) {
            T& at = place[size_t{s} * buckets + b];
            const T count = at;
            at = total;
            total += count;
        }
    }
    (*start)[buckets] = total;
    return total;
}
