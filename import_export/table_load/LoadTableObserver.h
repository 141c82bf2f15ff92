#pragma once
// What a table load tells the tab that owns it (the databases tab). Every call comes on the
// GUI thread, queued from the load's thread through the owner's event queue, and only while
// the owner lives.

#include <cstdint>
#include <memory>

#include "engine/database/TableInsertStats.h"

class LoadTableObserver {
public:
    virtual ~LoadTableObserver() = default;

    // The table list may have changed (a cancelled load, a table made on the way).
    virtual void UpdateTableList() = 0;
    // The load kept a reject table of refused rows: add it to the current database.
    virtual void AddToCurrentDatabase(uint64_t tableId) = 0;
    // The load has ended; the observer owns its figures.
    virtual void TableInsertDone(std::unique_ptr<TableInsertStats> stats) = 0;
};
