// Many new row keys at once.

#include <algorithm>
#include <mutex>

#include "engine/database/DBTable.h"
#include "engine/objects/SetVorlet.h"
#include "engine/values/WorkQueue.h"

namespace Database {

namespace {

constexpr uint32_t kKeyChunk = 5000;

}  // namespace

uint64_t DBTable::AddKeys(const std::vector<uint64_t>& keys, std::vector<uint8_t>* added) {
    std::vector<uint8_t> local;
    if (!added) added = &local;
    added->assign(keys.size(), 0);
    if (keys.empty() || !keyList_) return 0;
    // The key list's chains have their own locks, so workers add side by side, each a range
    // at a time through the bulk add: a chain is searched once per range, not once per key
    // (a chain of a big table holds thousands). The row keys take the lock once.
    const uint32_t n = static_cast<uint32_t>(keys.size());
    const uint32_t threads = ThreadsForItems(n, kKeyChunk);
    WorkQueue queue(n, std::max(kKeyChunk, (n + threads - 1) / threads));
    RunWorkers(threads, [&](uint32_t) {
        std::vector<uint64_t> part;
        std::vector<uint8_t> stored;
        uint32_t first = 0, count = 0;
        while (queue.TakeRange(&first, &count)) {
            part.clear();
            for (uint32_t i = first; i < first + count; ++i) part.push_back(keys[i] == kSentinelKey ? 0 : keys[i]);
            keyList_->AddNewKeys(part, &stored);
            std::copy(stored.begin(), stored.end(), added->begin() + first);
        }
    });
    uint64_t total = 0;
    std::lock_guard<std::mutex> guard(keyMutex_);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!(*added)[i]) continue;
        NoteRowKey(keys[i]);
        ++total;
    }
    return total;
}

}  // namespace Database
