#pragma once
// What the object-table scans take from an object query: the search record's predicate
// with the two fields the scans use to skip whole blocks and segments, and the cursor that
// carries a scan's position and limit.

#include <cstdint>
#include <vector>

#include "engine/storage/ObjectTableEntry.h"
#include "engine/values/NameTables.h"

// The search record of one store class. The scans read includeAttributes and includeTypes
// only for their quick rejects; every entry that passes those goes to Matches.
class VorletQuery {
public:
    virtual ~VorletQuery() = default;
    // The predicate applied to every entry the rejects let through. Called with the block's
    // mutex held, possibly from several threads: it must not call back into the table.
    virtual bool Matches(const ObjectTableEntry& entry) const = 0;

    uint32_t includeAttributes = 0;     // 0 = no restriction
    std::vector<TypeInfo> includeTypes;  // empty = no restriction
};

// The position and limit of one table scan. A caller sets the limit and the class and
// zeroes the rest.
struct QueryCursor {
    uint32_t limit = 0;         // the most results of the whole scan
    uint32_t segment = 0;       // used by the entry-by-entry walk only
    uint16_t block = 0;         // within the segment
    uint8_t slot = 0;           // within the block
    uint64_t results = 0;       // results so far
    VorletClass vorletClass = 0;
    uint8_t more = 0;           // set when the scan stopped early
};

// True when a block or segment whose masks are these may hold an entry the query accepts.
// A filter subtype of 0 or 0xFFFF accepts any subtype, as the predicate does.
inline bool MasksMayMatch(const VorletQuery& q, uint16_t typeMask, uint16_t subtypeMask, uint32_t attributeMask) {
    if (q.includeAttributes != 0 && (q.includeAttributes & attributeMask) == 0) return false;
    if (q.includeTypes.empty()) return true;
    for (const TypeInfo& t : q.includeTypes) {
        if ((t.type & typeMask) == 0) continue;
        if (t.subtype == 0 || t.subtype == 0xFFFF || (t.subtype & subtypeMask) != 0) return true;
    }
    return false;
}
