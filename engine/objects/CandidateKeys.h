#pragma once
// Key lists that narrow an object query before and after its scan: the keys that mandatory
// tags and value filters allow, and the result lists cut down to them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/ObjectTableEntry.h"
#include "engine/storage/ObjectTableQuery.h"
#include "engine/storage/TableBlockManager.h"

// The objects a query may still find: unrestricted until the first key list arrives, then
// the sorted intersection of every list given. A restriction that has become empty stays
// empty: nothing can match any more.
class CandidateKeys {
public:
    // Keeps only the keys also in this list (the first list sets them). Unknown tags and tags
    // without keys arrive as an empty list.
    void Narrow(std::vector<uint64_t> keys);

    bool IsRestricted() const { return restricted_; }
    // Restricted and nothing left: the scan can be skipped.
    bool IsEmpty() const { return restricted_ && keys_.empty(); }
    // Sorted ascending, without duplicates.
    const std::vector<uint64_t>& Keys() const { return keys_; }

    // Moves the keys into the query's candidate list (intersected with any it holds). False
    // when nothing can match, so the caller skips the scan; the query is then unchanged.
    bool ApplyTo(VorletQuery& query);

private:
    bool restricted_ = false;
    std::vector<uint64_t> keys_;
};

// A search record that value filters narrow needs at least one tag per filter: raises the
// query's minimum tag count to the number of filters (at most 255), never lowers it.
void RequireTagsForValueFilters(VorletQuery& query, size_t filterCount);

// Keeps the records whose IDs are in the sorted list, in their order; answers how many are left.
size_t KeepRecordsWithIds(std::vector<VorletRecord>& records, const std::vector<uint64_t>& sortedIds);

// Narrows ids by the keys of one more condition: an empty ids takes the keys as they are;
// otherwise the keys that are also in ids are kept, in the keys' order. Answers the size.
size_t KeepKeysAmong(std::vector<uint64_t>& ids, const std::vector<uint64_t>& keys);

// Results a scan may reserve for without counting them first.
constexpr size_t kScanReserveCap = 65536;

// Reserves room in out for the records a scan of the cursor's table will append: the least
// of the cursor limit, the table's entries and the query's candidates when that is at most
// kScanReserveCap; beyond that, a sample of one block in 64 estimates the hits and the
// estimate with a quarter to spare (at least kScanReserveCap) is reserved. A failed
// allocation halves the request until one succeeds or nothing is asked. Answers the
// records reserved.
size_t ReserveScanOutput(std::vector<VorletRecord>& out, const QueryCursor& cursor, Vorlet::TableBlockManager& table,
                         const VorletQuery* query);
