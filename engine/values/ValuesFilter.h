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

    // For scans of stored values, whose candidates compare under "Equals (case sensitive)":
    // sorts a long list now, as the scan's first search would, so that the scan's threads
    // only read the filter. May run while other threads use the filter.
    void Prepare();
    // Matches for a value read where it is stored, without making a Value: its type, its
    // stored bytes (a STRING's NUL-terminated text, else its 8-byte payload) and its count.
    // The answer is the one Matches gives for the Value a values block makes of them. Reads
    // the filter only once Prepare has run: then several threads may call it at once.
    bool MatchesStored(DataType type, const void* stored, uint32_t refCount);
    // After Prepare: whether the filter passes only stored values of type equal to a listed
    // value under that value's own "Equals" or "Equals (case sensitive)" (the list not
    // negated, every listed value of one of those operators). Then *equalTo holds the listed
    // values of type a stored value can equal; the counts and lengths are still for
    // MatchesStored to judge. Types whose equality is not that of their stored bytes or
    // folded text (the floating types, booleans) answer false.
    bool EqualityList(DataType type, std::vector<const Value*>* equalTo) const;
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
    bool LongListSorted() const { return !matchAll && values_.size() >= kBinarySearchMin; }
    void SortList();
    // ListTest and SearchSorted for a stored text; the list sorted when long.
    bool TextListTest(const char* text) const;
    bool SearchSortedText(const char* text) const;
    // ListTest for an 8-byte payload of type, the list not searched.
    bool PayloadListTest(DataType type, const void* payload) const;

    std::vector<std::unique_ptr<Value>> values_;
    std::atomic<bool> sorted_{false};
    // The one-time sort reorders the list; until it has run, readers hold this shared.
    std::shared_mutex lock_;
};
