#pragma once
// Lock-free reads of data that writers change under a mutex. A lock's atomic instruction
// waits for every earlier memory access to finish, so lookups that each took one could not
// overlap their cache misses. Instead the data carries a version that a writer makes odd
// while it changes the data; a reader that saw the same even version before and after its
// read saw no change. Data that readers touch this way must be read and written through
// relaxed atomics.

#include <atomic>
#include <cstdint>
#include <thread>

namespace Vorlet {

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
