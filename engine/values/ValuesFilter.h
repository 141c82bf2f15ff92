#pragma once
// The test a values scan applies to each stored value with its reference count.

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "engine/values/Value.h"

class ValuesFilter {
public:
    ValuesFilter() = default;
    ValuesFilter(const ValuesFilter&) = delete;
    ValuesFilter& operator=(const ValuesFilter&) = delete;
    ~ValuesFilter() = default;

    // Appends a copy of v (the caller keeps v) and marks the list unsorted. Not while a
    // scan uses the filter.
    void AddValue(const Value& v);
    // May run on several threads at once with one filter.
    bool Matches(Value* candidate, uint32_t refCount);
    const std::vector<std::unique_ptr<Value>>& Values() const { return values_; }

    // Set by the caller before the scan.
    uint8_t matchAll = 0;       // every listed value must match, not one
    uint8_t negate = 0;         // inverts the list test
    uint8_t caseSensitive = 1;  // sort order for the binary search: byte order, else ignoring case
    uint32_t minRefs = 1;
    uint32_t maxRefs = 0xFFFFFFFF;
    uint16_t minLength = 1;
    uint16_t maxLength = 0xFFFF;

private:
    static constexpr size_t kBinarySearchMin = 21;

    bool ListTest(Value* candidate);
    bool SearchSorted(Value* candidate);

    std::vector<std::unique_ptr<Value>> values_;
    std::atomic<bool> sorted_{false};
    // The one-time sort reorders the list; until it has run, readers hold this shared.
    std::shared_mutex lock_;
};
