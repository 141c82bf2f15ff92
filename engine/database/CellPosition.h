#pragma once
// One selected cell of a result-set view.

#include <cstdint>

namespace Database {

struct CellPosition {
    uint16_t column = 0;  // index into the set's columns
    uint32_t row = 0;     // index into the set's row keys
};

}  // namespace Database
