#pragma once
// The unit in which every pod medium is read, written and allocated.

#include <cstddef>
#include <cstdint>

constexpr size_t kBlockSize = 4096;
