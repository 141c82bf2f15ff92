#pragma once
// Chunked work sharing for the engine's parallel scans.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// Hardware threads usable by this process, at least 1; fixed at start-up.
uint32_t WorkerThreadCount();
// Tests only: WorkerThreadCount answers count from now on (0: the hardware's again), so a
// test's thresholds do not depend on the machine it runs on.
void OverrideWorkerThreadCountForTests(uint32_t count);

// Hands out consecutive chunks of a list of 64-bit items (IDs or keys) to workers. The
// queue either refers to the caller's list (which must not change until the workers are
// joined) or owns a copy. Created before the workers start, destroyed after they join.
class WorkQueue {
public:
    // A queue of count items without a list: TakeRange hands out index ranges.
    WorkQueue(uint32_t count, uint32_t chunk);

    static WorkQueue ForIds(const std::vector<uint64_t>* ids, uint32_t chunk);
    static WorkQueue FromIdCopy(const std::vector<uint64_t>& ids);

    WorkQueue(WorkQueue&& other) noexcept;
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Replaces out with the next chunk of items; false when none are left.
    bool TakeChunk(std::vector<uint64_t>& out);
    // The index form: [*first, *first + *n) is the next chunk; false when none are left.
    bool TakeRange(uint32_t* first, uint32_t* n);

    uint32_t Count() const { return count_; }
    uint32_t Chunk() const { return chunk_; }

private:
    std::mutex lock_;
    uint32_t cursor_ = 0;
    uint32_t chunk_;
    uint32_t count_;
    const std::vector<uint64_t>* ids_ = nullptr;
    std::vector<uint64_t> owned_;
};

// Threads for a parallel operation over count items taken in chunks of chunk:
// min(workers, count / chunk + 1), at least 1.
uint32_t ThreadsForItems(uint64_t count, uint32_t chunk, uint32_t workers = WorkerThreadCount());

// Runs body(workerIndex) for every index in [0, threads) at the same time, each on its own
// thread, and returns once all have returned. The caller runs body(0); the others run on
// the process's pool of long-lived threads (WorkerPool), which starts more when none is
// idle, so bodies may wait on each other and may call RunWorkers themselves. With fewer
// than 2 the caller just runs body(0). A thread that cannot be started does not throw: the
// caller runs that worker's body itself, so the queue is still drained. An exception
// leaving a body (with 2 or more) ends the process.
void RunWorkers(uint32_t threads, const std::function<void(uint32_t)>& body);

// Runs body(first, n) for each chunk [first, first + n) of [0, count), chunks of `chunk`
// items, on `threads` workers at once (RunWorkers): bodies run side by side.
template <typename Body>
void ForChunks(uint32_t count, uint32_t chunk, uint32_t threads, Body body) {
    WorkQueue queue(count, chunk);
    RunWorkers(threads, [&](uint32_t) {
        uint32_t first = 0, n = 0;
        while (queue.TakeRange(&first, &n)) body(first, n);
    });
}
