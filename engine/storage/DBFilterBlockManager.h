#pragma once
// The manager of filter triggers: stored filter conditions over their filter blocks, in
// the prefix order the condition tree is rebuilt from.

#include <vector>

#include "engine/storage/ScatteredBlockManager.h"
#include "engine/values/FilterCondition.h"

namespace Vorlet {

class DBFilterBlockManager : public OrderedBlockManager {
public:
    using OrderedBlockManager::OrderedBlockManager;

    // Appends every stored condition in block and slot order, each with an empty column
    // name and the default date format; always true.
    bool GetFilterRecords(std::vector<FilterCondition>& out);
    // Empties every block, then stores the conditions in order (emptied blocks are reused
    // in filing order before new ones are taken); true when every condition was stored.
    bool ReplaceFilterRecords(const std::vector<FilterCondition>& conditions);
};

}  // namespace Vorlet
