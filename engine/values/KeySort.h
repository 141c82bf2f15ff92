#pragma once
// Ascending sort of 64-bit keys (row keys, object IDs): a radix sort for long lists, which
// are read unordered from hashed stores at every open, std::sort for short ones.

#include <cstdint>
#include <vector>

// Sorts keys ascending in place; equal keys are kept. A list already in order costs one pass.
// A long list takes a second buffer of its size for the while.
void SortKeysAscending(std::vector<uint64_t>& keys);
