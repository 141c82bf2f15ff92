#pragma once
// The search record that object-table scans test every entry against, and the cursor that
// carries a scan's position and limit. Every test runs on the 64-byte entry alone.

#include <cstdint>
#include <vector>

#include "engine/storage/ObjectTableEntry.h"
#include "engine/values/NameTables.h"

namespace QueryTypes {
// Third field of a File filter: only files without a format code / only files with one.
constexpr uint16_t FilesWithoutFormat = 0xFFFE;
constexpr uint16_t FilesWithFormat = 0xFFFF;
}  // namespace QueryTypes

// True when the type-list entry covers the entry: a type bit in common, a subtype of 0 or
// 0xFFFF or sharing a bit, and for files the format code, for lists (Set subtype 1) the list
// kind, as its third field asks. Include filters accept such entries, exclude filters reject
// them.
bool TypeFilterCovers(const TypeInfo& filter, const ObjectTableEntry& entry);

// Size in bytes: whole blocks less the unused bytes of the last one (0 for no blocks).
uint64_t EntrySizeBytes(const ObjectTableEntry& entry);

// The search record of one store class. The scans read includeMode, includeAttributes and
// includeTypes for their quick rejects (MasksMayMatch); every entry that passes those is
// tested as Matches decides: on the stored bytes (SelectEntries) for a plain record, through
// Matches itself for a subclass. Matches is virtual only so tests can watch which entries
// reach it.
class VorletQuery {
public:
    VorletQuery() = default;
    VorletQuery(const VorletQuery&) = default;
    VorletQuery& operator=(const VorletQuery&) = default;
    virtual ~VorletQuery() = default;

    // Merges one entry into the include or exclude list: an entry of subtype 0 ORs its type
    // bits into the entries of subtype 0 with the same third field (added only when there
    // is none); an entry with a subtype and third 0 already present is not added again;
    // anything else is appended. With resolve, ResolveTypeFilters follows.
    void AddTypeFilter(const TypeInfo& entry, bool include, bool resolve);
    // Drops include entries whose 8 bytes equal an exclude entry's: what they add is
    // excluded anyway. The exclude entry stays (other include entries may cover the same
    // objects), and the last include entry stays, since an empty include list would
    // accept everything.
    void ResolveTypeFilters();

    // The predicate applied to every entry the quick rejects let through. Called with the
    // block's mutex held, possibly from several threads: it must not call back into the table.
    virtual bool Matches(const ObjectTableEntry& entry) const;

    // The slots in [from, count) of a table block's stored entries that VorletQuery::Matches
    // accepts, ascending, written to slots (room for count - from); answers how many. Reads
    // only the fields the record tests, straight from the block bytes, and never calls an
    // override of Matches. The caller holds the block's mutex.
    uint32_t SelectEntries(const uint8_t* entries, uint32_t from, uint32_t count, uint8_t* slots) const;

    uint8_t includeMode = 0;  // 1 = the entry needs ALL include bits, 0 = ANY of them
    uint8_t excludeMode = 0;  // 1 = excluded when it has ALL exclude bits, 0 = ANY of them
    uint32_t includeAttributes = 0;      // 0 = no test
    uint32_t excludeAttributes = 0;      // 0 = no test
    std::vector<TypeInfo> includeTypes;  // empty = no restriction
    std::vector<TypeInfo> excludeTypes;
    uint64_t minSize = 0;        // bytes; 0 = none
    uint64_t maxSize = ~0ULL;    // all ones = none
    uint8_t minTagCount = 0;     // 0 = none
    uint8_t maxTagCount = 255;   // 255 = none
    // Bounds on the 48-bit stamps, inclusive; 0 = that end is open.
    uint64_t createdFrom = 0;
    uint64_t createdTo = 0;
    uint64_t modifiedFrom = 0;
    uint64_t modifiedTo = 0;
    uint64_t accessedFrom = 0;
    uint64_t accessedTo = 0;
    std::vector<uint64_t> candidates;  // sorted ascending; empty = no restriction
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

// True when a block or segment whose OR masks are these may hold an entry the query
// accepts; never false for a block holding an entry that Matches accepts.
inline bool MasksMayMatch(const VorletQuery& q, uint16_t typeMask, uint16_t subtypeMask, uint32_t attributeMask) {
    if (q.includeAttributes != 0) {
        const uint32_t present = q.includeAttributes & attributeMask;
        if (present == 0) return false;
        if (q.includeMode == 1 && present != q.includeAttributes) return false;
    }
    if (q.includeTypes.empty()) return true;
    for (const TypeInfo& t : q.includeTypes) {
        if ((t.type & typeMask) == 0) continue;
        if (t.subtype == 0 || t.subtype == kAnySubtype || (t.subtype & subtypeMask) != 0) return true;
    }
    return false;
}
