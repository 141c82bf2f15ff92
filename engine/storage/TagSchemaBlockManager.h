#pragma once
// The manager of tag-schema objects and column triggers: the ordered record operations
// over their tag-schema blocks.

#include "engine/storage/ScatteredBlockManager.h"

namespace Vorlet {

class TagSchemaBlockManager : public OrderedBlockManager {
public:
    using OrderedBlockManager::OrderedBlockManager;
};

}  // namespace Vorlet
