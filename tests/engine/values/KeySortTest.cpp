// The ascending sort of 64-bit keys against std::sort, short lists and long ones, keys
// that differ only in some digits, duplicates and lists already in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/values/KeySort.h"

namespace KeySortTestFile {
namespace {

struct SortCase {
    const char* name;
    size_t count;
    // The i-th key, before shuffling.
    uint64_t (*key)(size_t i);
    bool shuffled;
};

const SortCase kCases[] = {
    {"Empty", 0, [](size_t i) { return uint64_t{i}; }, true},
    {"One", 1, [](size_t) { return uint64_t{42}; }, true},
    {"ShortShuffled", 1000, [](size_t i) { return uint64_t{i} * 7; }, true},
    {"RowKeysShuffled", 100000, [](size_t i) { return uint64_t{i} + 1; }, true},
    {"RowKeysDescending", 50000, [](size_t i) { return uint64_t{50000 - i}; }, false},
    {"AlreadyInOrder", 50000, [](size_t i) { return uint64_t{i} * 3; }, false},
    {"ManyDuplicates", 60000, [](size_t i) { return uint64_t{i % 17}; }, true},
    {"AllEqual", 10000, [](size_t) { return uint64_t{0xABCDEF}; }, true},
    // Object IDs: the store class in the top bits, so only high and low digits differ.
    {"HighAndLowBits", 40000,
     [](size_t i) -> uint64_t { return (uint64_t{i % 4} << 62) | (i * 2654435761ULL % 100000); },
     true},
    {"FullRange", 70000, [](size_t i) -> uint64_t { return uint64_t{i} * 0x9E3779B97F4A7C15ULL; },
     true},
    {"ExtremesOnly", 8192, [](size_t i) { return i % 2 ? UINT64_MAX : uint64_t{0}; }, true},
};

class KeySort : public ::testing::TestWithParam<SortCase> {};

TEST_P(KeySort, GivesWhatAComparisonSortGives) {
    const SortCase c = GetParam();
    std::vector<uint64_t> keys(c.count);
    for (size_t i = 0; i < c.count; ++i) keys[i] = c.key(i);
    if (c.shuffled) std::shuffle(keys.begin(), keys.end(), std::mt19937_64(c.count));
    std::vector<uint64_t> want = keys;
    std::sort(want.begin(), want.end());
    SortKeysAscending(keys);
    EXPECT_EQ(keys, want);
}

INSTANTIATE_TEST_SUITE_P(Lists, KeySort, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SortCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace KeySortTestFile
