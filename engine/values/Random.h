#pragma once
// The process's one random generator (MT19937) and the millisecond clock.

#include <cstdint>

// Next 32-bit output of the process-wide generator; thread-safe. The generator is seeded
// on first use from std::random_device mixed with the clock, so two processes started
// together draw different identifiers.
uint32_t NextRandom32();

// Milliseconds since 1970-01-01 00:00 UTC.
int64_t NowMilliseconds();
