#include "engine/values/ZoneSpans.h"

#include <algorithm>

namespace {

// The window grows up to 2^18 spans, about 180 years; spans farther out go to the map.
constexpr int64_t kWindowSpans = int64_t{1} << 18;
constexpr int64_t kFirstWindow = 1024;

}  // namespace

int64_t* ZoneSpanCache::Slot(int64_t span) {
    if (window_.empty()) {
        // The first span met sits in the middle: dates on either side of it fit.
        window_.assign(kFirstWindow, kUnknown);
        windowFirst_ = span - kFirstWindow / 2;
    }
    int64_t at = span - windowFirst_;
    if (at < 0 || at >= static_cast<int64_t>(window_.size())) {
        const int64_t first = std::min(windowFirst_, span);
        const int64_t end = std::max(windowFirst_ + static_cast<int64_t>(window_.size()), span + 1);
        if (end - first <= kWindowSpans) {
            // Grown by at least half, so a run of new spans grows it seldom.
            const int64_t oneAndHalf = static_cast<int64_t>(window_.size()) * 3 / 2;
            const int64_t grown = std::min(kWindowSpans, std::max(end - first, oneAndHalf));
            const int64_t newFirst = span < windowFirst_ ? end - grown : first;
            std::vector<int64_t> wider(static_cast<size_t>(grown), kUnknown);
            std::copy(window_.begin(), window_.end(), wider.begin() + (windowFirst_ - newFirst));
            window_.swap(wider);
            windowFirst_ = newFirst;
            at = span - windowFirst_;
        }
    }
    if (at >= 0 && at < static_cast<int64_t>(window_.size())) return &window_[static_cast<size_t>(at)];
    return &far_.emplace(span, kUnknown).first->second;
}
