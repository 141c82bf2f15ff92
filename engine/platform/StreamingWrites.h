#pragma once
// A hint for one thread's long sequential writes through Platform::File.

#include <cstdint>

namespace Platform {

// While one lives on a thread, that thread's large writes (at least kStreamingMinBytes in
// one WriteAt) are sent on to the device as they come, and once there leave the system's
// file cache again; a file holds at most kStreamingBehindBytes of such writes in cache.
// A long import then needs a few megabytes of fresh cache pages instead of its whole
// size (on a virtual machine whose host took back free memory, each fresh page costs a
// fault on the host), and the closing sync finds little left to do. Data and its
// durability are unchanged: nothing is durable before File::Sync, as before. The writes
// reach the file through several storage layers that keep no hint of their own, hence a
// per-thread scope. Scopes nest.
class StreamingWrites {
public:
    StreamingWrites();
    ~StreamingWrites();
    StreamingWrites(const StreamingWrites&) = delete;
    StreamingWrites& operator=(const StreamingWrites&) = delete;

    // True while a scope lives on the calling thread.
    static bool Active();
};

constexpr uint64_t kStreamingMinBytes = 1ULL << 20;
constexpr uint64_t kStreamingBehindBytes = 16ULL << 20;

}  // namespace Platform
