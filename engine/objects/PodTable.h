#pragma once
// A table of the table database as the pod keeps it open: the pod writes it out with its
// own flushes. The table database implements it.

#include <cstdint>

namespace Vorlet {

class PodTable {
public:
    virtual ~PodTable() = default;
    // Writes every dirty block of the table's objects; answers the blocks and entries written.
    virtual uint32_t Flush(bool keepPartial) = 0;
};

}  // namespace Vorlet
