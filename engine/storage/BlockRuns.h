#pragma once
// Runs of blocks as (first, count) pairs, gathered in ascending order.

#include <algorithm>
#include <utility>
#include <vector>

namespace BlockStreams {

// Appends [start, start + count), joined to the last run when it touches or overlaps it.
template <typename N>
void AppendBlockRun(std::vector<std::pair<N, N>>* runs, N start, N count) {
    if (!runs->empty() && runs->back().first + runs->back().second >= start) {
        std::pair<N, N>& last = runs->back();
        last.second = std::max<N>(last.first + last.second, start + count) - last.first;
    } else {
        runs->emplace_back(start, count);
    }
}

}  // namespace BlockStreams
