/*
 * Builds column records for tests by packing a column's number, type and constraints into one id.
 */
#pragma once
// Column records for the table database tests.

#include <cstdint>
#include <string>

#include "engine/values/ColumnRecord.h"
#include "engine/values/Value.h"

inline ColumnRecord Column(uint32_t number, DataType type, const std::string& name, uint8_t constraints = 0) {
    // Bits 0-31 hold the number, 32-39 the type, 40-47 the constraints.
    ColumnId id = number | (uint64_t{static_cast<uint8_t>(type)} << 32) | (uint64_t{constraints} << 40);
    return ColumnRecord(id, name);
}
