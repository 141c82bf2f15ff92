#pragma once
// The figures a pod-list item shows: fill level and space statistics.

#include <cstdint>

class Pod;

struct PodFill {
    uint64_t usedMB = 0;
    uint64_t capacityGB = 0;
    int64_t percent = 0;      // 0 when the capacity is under one gigabyte
    uint8_t iconPercent = 0;  // percent clamped to 0..100
};

// usedBlocks and sizeInBlocks in 4096-byte blocks; every step truncates.
PodFill ComputePodFill(uint64_t usedBlocks, uint64_t sizeInBlocks);

struct SpaceFigures {
    uint64_t total = 0;
    uint64_t used = 0;
    uint64_t free = 0;
    uint64_t reserved = 0;
    uint64_t disposable = 0;
};

// The total is the capacity; the others are 0 for a pod without space objects.
SpaceFigures ReadSpaceFigures(Pod& pod);
