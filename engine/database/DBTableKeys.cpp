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
                (*added)[i] = AddKeyToList(keys[i]) ? 1 : 0;
            }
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
