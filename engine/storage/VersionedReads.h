#pragma once
// Lock-free reads of data that writers change under a mutex. A lock's atomic instruction
// waits for every earlier memory access to finish, so lookups that each took one could not
// overlap their cache misses. Instead the data carries a version that a writer makes odd
// while it changes the data; a reader that saw the same even version before and after its
// read saw no change. Data that readers touch this way must be read and written through
// relaxed atomics.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "engine/platform/Cpu.h"
#include "engine/values/StoredBytes.h"

namespace Vorlet {

// Stored bytes as little-endian words. On word-aligned data each is one relaxed atomic
// access, so a reader without the mutex never sees half a word; other data goes byte by
// byte and is read only under the mutex.
inline uint64_t LoadWord(const uint8_t* data, size_t offset, bool aligned) {
    if (!aligned) return LoadU64(data, offset);
    return Platform::FromLittleEndian64(
        Platform::LoadRelaxed(reinterpret_cast<const uint64_t*>(data + offset)));
}
inline void StoreWord(uint8_t* data, size_t offset, uint64_t value, bool aligned) {
    if (!aligned) return StoreU64(data, offset, value);
    Platform::StoreRelaxed(reinterpret_cast<uint64_t*>(data + offset),
                           Platform::ToLittleEndian64(value));
}

// Moves words bytes apart within data, word by word in the direction that leaves no
// source overwritten before it is read, so a reader racing the move sees whole words.
inline void MoveWords(uint8_t* data, size_t to, size_t from, size_t words, bool aligned) {
    // Unrolled: a whole table entry is eight words, and the loop's own count and branch
    // would otherwise cost more than its load and store.
    if (to > from) {
        VB_UNROLL(8)
        for (size_t w = words; w-- > 0;)
            StoreWord(data, to + w * 8, LoadWord(data, from + w * 8, aligned), aligned);
    } else {
        VB_UNROLL(8)
        for (size_t w = 0; w < words; ++w)
            StoreWord(data, to + w * 8, LoadWord(data, from + w * 8, aligned), aligned);
    }
}

// Brackets one change; the caller holds the mutex that orders the writers.
class VersionedWrite {
public:
    explicit VersionedWrite(std::atomic<uint32_t>& version) : version_(version) {
        version_.store(version_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
    }
    ~VersionedWrite() {
        version_.store(version_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    VersionedWrite(const VersionedWrite&) = delete;
    VersionedWrite& operator=(const VersionedWrite&) = delete;

private:
    std::atomic<uint32_t>& version_;
};

// Runs read() until one run met no writer and answers true; false when writers kept
// interfering, and the caller then reads under the mutex. read() starts afresh each time
// and must stay within bounds whatever torn values it meets.
template <typename Read>
bool ReadVersioned(const std::atomic<uint32_t>& version, Read read) {
    constexpr int kTries = 64;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const uint32_t before = version.load(std::memory_order_acquire);
        if (before & 1) {
            std::this_thread::yield();
            continue;
        }
        read();
        std::atomic_thread_fence(std::memory_order_acquire);
        if (version.load(std::memory_order_relaxed) == before) return true;
    }
    return false;
}

}  // namespace Vorlet
