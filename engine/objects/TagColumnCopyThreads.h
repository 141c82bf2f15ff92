#pragma once
// Workers of one tag column's row copy: callers copy several columns side by side, so a
// few workers each.

#include <cstdint>

constexpr uint32_t kCopyThreads = 4;
