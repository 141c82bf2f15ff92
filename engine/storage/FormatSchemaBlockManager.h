#pragma once
// The manager of format schemas: format records over their format-schema blocks. Within
// one schema no two extensions are equal ignoring ASCII case.

#include <cstdint>

#include "engine/storage/FormatRecord.h"
#include "engine/storage/ScatteredBlockManager.h"

namespace Vorlet {

class FormatSchemaBlockManager : public OrderedBlockManager {
public:
    using OrderedBlockManager::OrderedBlockManager;

    // Appends the record; false (nothing stored) when a stored record has the same
    // extension ignoring case, or when no block takes it.
    bool AddFormat(const FormatRecord& record);
    // Overwrites the first record with the record's format id; false (nothing changed) when
    // none has it or another record has the new extension ignoring case.
    bool ReplaceFormat(const FormatRecord& record);
    // Removes the first record with that format id; false for null or when none.
    bool RemoveFormat(const uint16_t* formatId);
};

}  // namespace Vorlet
