#pragma once
// The options of a row insert (Database::DBTable::InsertRow).

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/database/TableInsertStats.h"

// What happens to a row whose primary-key value another row holds already.
namespace InsertConflict {
constexpr int32_t Reject = 0;
constexpr int32_t FillBlanks = 1;  // the existing row's columns without a value get the new row's
constexpr int32_t Counter = 2;     // the existing row's counter column rises by one
constexpr int32_t NewLevels = 3;   // the new row's values join the existing row's as further values
}  // namespace InsertConflict

struct RowInsertContext {
    int32_t conflict = InsertConflict::Reject;
    int32_t counterColumn = 0;
    // May be null; else the most worker threads one InsertRows call starts (at least 1),
    // read at each call: callers that insert from several threads at once lower it so that
    // their threads and the insert's together do not outnumber the cores.
    const std::atomic<uint32_t>* workers = nullptr;
    // May be null; shared by every thread inserting with this context.
    std::unique_ptr<TableInsertStats> stats;
};
