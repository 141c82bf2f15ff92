/*
 * Shares a fixed count of items among worker threads by moving one cursor forward under a mutex,
 * so no two workers get the same item. TakeRange hands out index ranges; TakeChunk copies the
 * items themselves out of the caller's list or the queue's own copy. The thread count for a job is
 * worked out here too, and running the bodies is left to the shared WorkerPool.
 */
#include "engine/values/WorkQueue.h"

#include <algorithm>
#include <atomic>

#include "engine/platform/System.h"
#include "engine/values/WorkerPool.h"

namespace {
const uint32_t g_workerCount = Platform::UsableHardwareThreads();
std::atomic<uint32_t> g_workerCountOverride{0};
}

uint32_t WorkerThreadCount() {
    const uint32_t forced = g_workerCountOverride.load(std::memory_order_relaxed);
    if (forced > 0) return forced;
    return g_workerCount > 0 ? g_workerCount : 1;
}

void OverrideWorkerThreadCountForTests(uint32_t count) { g_workerCountOverride.store(count, std::memory_order_relaxed); }

WorkQueue::WorkQueue(uint32_t count, uint32_t chunk) : chunk_(std::max<uint32_t>(chunk, 1)), count_(count) {}

WorkQueue WorkQueue::ForIds(const std::vector<uint64_t>* ids, uint32_t chunk) {
    WorkQueue queue(static_cast<uint32_t>(ids->size()), chunk);
    queue.ids_ = ids;
    return queue;
}

WorkQueue WorkQueue::FromIdCopy(const std::vector<uint64_t>& ids) {
    WorkQueue queue(static_cast<uint32_t>(ids.size()), 1);
    queue.owned_ = ids;
    return queue;
}

// A mutex cannot be moved, so the new queue starts with a fresh one. The other queue's lock is not
// taken, so move a queue only before workers share it.
WorkQueue::WorkQueue(WorkQueue&& other) noexcept
    : cursor_(other.cursor_),
      chunk_(other.chunk_),
      count_(other.count_),
      ids_(other.ids_),
      owned_(std::move(other.owned_)) {}

bool WorkQueue::TakeRange(uint32_t* first, uint32_t* n) {
    std::lock_guard<std::mutex> guard(lock_);
    if (cursor_ >= count_) return false;
    *first = cursor_;
    *n = std::min(chunk_, count_ - cursor_);
    // With 10 items in chunks of 4, the takers get 4, 4 and 2, and the cursor stops exactly at
    // count_.
    cursor_ += *n;
    return true;
}

bool WorkQueue::TakeChunk(std::vector<uint64_t>& out) {
    const std::vector<uint64_t>& list = ids_ ? *ids_ : owned_;
    std::lock_guard<std::mutex> guard(lock_);
    if (cursor_ >= count_) return false;
    uint32_t n = std::min(chunk_, count_ - cursor_);
    out.assign(list.begin() + cursor_, list.begin() + cursor_ + n);
    cursor_ += n;
    return true;
}

uint32_t ThreadsForItems(uint64_t count, uint32_t chunk, uint32_t workers) {
    // 1000 items in chunks of 300 give 3 + 1 = 4 threads at most; 0 items still give 1.
    uint64_t byItems = count / std::max<uint32_t>(chunk, 1) + 1;
    uint64_t threads = std::min<uint64_t>(std::max<uint32_t>(workers, 1), byItems);
    return static_cast<uint32_t>(threads);
}

void RunWorkers(uint32_t threads, const std::function<void(uint32_t)>& body) {
    WorkerPool::Shared().Run(threads, body);
}
