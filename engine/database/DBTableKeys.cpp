// Many new row keys at once.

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
    // The key list's chains have their own locks, so workers add side by side; the row
    // keys take the lock once.
    WorkQueue queue(static_cast<uint32_t>(keys.size()), kKeyChunk);
    RunWorkers(ThreadsForItems(keys.size(), kKeyChunk), [&](uint32_t) {
        uint32_t first = 0, count = 0;
        while (queue.TakeRange(&first, &count)) {
            for (uint32_t i = first; i < first + count; ++i) {
                const uint64_t key = keys[i];
                (*added)[i] = key != 0 && key != ~uint64_t{0} && keyList_->AddNewKey(key) ? 1 : 0;
            }
        }
    });
    uint64_t total = 0;
    std::lock_guard<std::mutex> guard(keyMutex_);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!(*added)[i]) continue;
        rowKeys_.push_back(keys[i]);
        // While the next key is still to be computed it will be computed past this one.
        if (nextRowKey_ != 0 && keys[i] >= nextRowKey_) nextRowKey_ = keys[i] + 1;
        ++total;
    }
    return total;
}

}  // namespace Database
