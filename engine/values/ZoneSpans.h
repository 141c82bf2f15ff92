#pragma once
// The local time-zone offsets of the 6-hour spans that many date-times fall in, each asked
// for once. Asking the C library (through Qt) for a local time costs 10-30 us and takes a
// process-wide lock, so the date-time readers and printers ask once per span, at its two
// ends, and apply that offset to every value in it. No zone changes its offset twice in 6
// hours: ends that agree mean one offset over the whole span; where they differ the span's
// entry is kZoneOffsetChanging and the caller asks for each value (or a shorter span).
//
// Spans are numbered from 1970 on whichever clock the caller keys them by (UTC to print,
// local to read); the entries are the caller's. They are kept for the cache's life, so a
// change of the process's time zone meanwhile is not seen.

#include <cstdint>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

constexpr int kZoneSpanHours = 6;
constexpr int64_t kZoneSpanMs = kZoneSpanHours * int64_t{3600000};
// An entry: the offset changes within the span (offsets are within a day: never one).
constexpr int64_t kZoneOffsetChanging = std::numeric_limits<int64_t>::min();

// Entries by span number. Threads: one cache per thread.
class ZoneSpanCache {
public:
    // The span's entry: make() (an offset in ms, or kZoneOffsetChanging) the first time the
    // span is met. make must not use this cache.
    template <typename Make>
    int64_t Entry(int64_t span, Make make) {
        // Most values fall in a span the window holds: that lookup stays inline.
        const uint64_t at = static_cast<uint64_t>(span - windowFirst_);
        int64_t* slot = at < window_.size() ? &window_[at] : Slot(span);
        if (*slot == kUnknown) *slot = make();
        return *slot;
    }

private:
    static constexpr int64_t kUnknown = std::numeric_limits<int64_t>::min() + 1;
    // The span's place: in the window when it fits or it can grow to hold it (looked up by
    // index, not by hash), else in far_. Valid until the next call.
    int64_t* Slot(int64_t span);

    // Entries of the spans [windowFirst_, windowFirst_ + window_.size()), kUnknown where
    // not met yet.
    std::vector<int64_t> window_;
    int64_t windowFirst_ = 0;
    std::unordered_map<int64_t, int64_t> far_;
};

// Entries shared by the caches of several threads (the readers of one load), so each span
// is asked for once in all, not once per thread. Any thread.
class DateTimeSpans {
public:
    // The span's entry, made by make() under the lock when missing (so one thread asks
    // and the others wait for its answer).
    template <typename Make>
    int64_t Offset(int64_t span, Make make) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = offsets_.find(span);
        if (found == offsets_.end()) found = offsets_.emplace(span, make()).first;
        return found->second;
    }

private:
    std::mutex mutex_;
    std::unordered_map<int64_t, int64_t> offsets_;
};
