// Reading an object's stored content blocks once, without loading them.
#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/objects/Vorlet.h"
#include "engine/storage/BlockStream.h"
#include "engine/values/WorkQueue.h"

namespace Vorlet {

namespace {

// Blocks read per worker turn: 256 KiB, one buffer per worker reused for every run.
constexpr uint32_t kStoredRunBlocks = 64;

}  // namespace

bool ManagedVorlet::VisitStoredBlocks(uint32_t threads,
                                      const std::function<void(uint32_t, const uint8_t*)>& visit) {
    // Loads and growth take the block list's lock: held, no block can become cached or
    // changed in memory while the store is read.
    std::lock_guard<std::mutex> guard(blockListMutex);
    if (!stream || !stream->IsPersistent() || blocksLoaded || !blocks.empty()) return false;
    const uint32_t n = stream->BlockCount();
    for (uint32_t i = 1; i < n; ++i)
        if (stream->IsBlockCached(i)) return false;
    if (n <= 1) return true;
    BlockStreams::BlockStream* store = stream.get();
    WorkQueue queue(n - 1, kStoredRunBlocks);
    std::atomic<bool> fellShort{false};
    RunWorkers(
        std::max<uint32_t>(1, std::min(threads, ThreadsForItems(n - 1, kStoredRunBlocks))),
        [&](uint32_t worker) {
            std::vector<uint8_t> buffer(size_t{kStoredRunBlocks} * kBlockSize);
            uint32_t first, count;
            while (!fellShort.load(std::memory_order_relaxed) && queue.TakeRange(&first, &count)) {
                if (store->ReadStoredBlocks(1 + first, count, buffer.data()) != count) {
                    fellShort.store(true, std::memory_order_relaxed);
                    return;
                }
                for (uint32_t i = 0; i < count; ++i)
                    visit(worker, buffer.data() + size_t{i} * kBlockSize);
            }
        });
    return !fellShort.load();
}

}  // namespace Vorlet
