#include "engine/storage/DBFilterBlockManager.h"

namespace Vorlet {

bool DBFilterBlockManager::GetFilterRecords(std::vector<FilterCondition>& out) {
    VisitRecords(FilterCondition::kStoredSize, [&out](const uint8_t* stored) {
        out.emplace_back();
        out.back().Load(stored);
        return true;
    });
    return true;
}

bool DBFilterBlockManager::ReplaceFilterRecords(const std::vector<FilterCondition>& conditions) {
    // Held throughout so two replacements never interleave; readers may still see the
    // emptied blocks while the new conditions go in.
    std::lock_guard<CheckedMutex> managerGuard(managerMutex);
    ClearRecordsHeld();
    size_t stored = 0;
    unsigned char record[FilterCondition::kStoredSize];
    for (const FilterCondition& condition : conditions) {
        condition.Store(record);
        if (AppendRecord(record, sizeof(record))) ++stored;
    }
    return stored == conditions.size();
}

}  // namespace Vorlet
