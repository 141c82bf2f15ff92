// New row keys of a table.
#include <algorithm>
#include <mutex>

#include "engine/database/DBTable.h"

namespace Database {

uint64_t DBTable::NextRowKey() {
    std::lock_guard<std::mutex> guard(keyMutex_);
    // The highest key is searched once per opened table; later keys come from the counter.
    if (nextRowKey_ == 0) nextRowKey_ = rowKeys_.empty() ? 1 : *std::max_element(rowKeys_.begin(), rowKeys_.end()) + 1;
    return nextRowKey_++;
}

}  // namespace Database
