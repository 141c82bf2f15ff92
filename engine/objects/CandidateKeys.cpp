/*
 * Narrows object queries by key lists and sizes the output for their scans. Conditions are
 * gathered as sorted, duplicate-free lists, which the intersections and binary searches depend on,
 * and are then handed to the query before it runs. The remaining functions trim finished results
 * or reserve memory for them.
 */
#include "engine/objects/CandidateKeys.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "engine/platform/System.h"

namespace {
void SortUnique(std::vector<uint64_t>& keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

// Both inputs must be sorted ascending; the result is sorted too.
std::vector<uint64_t> Intersect(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    std::vector<uint64_t> both;
    both.reserve(std::min(a.size(), b.size()));
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return both;
}
}  // namespace

void CandidateKeys::Narrow(std::vector<uint64_t> keys) {
    SortUnique(keys);
    if (!restricted_) {
        // The flag tells "no condition yet" from "nothing left", as keys_ is empty in both cases.
        restricted_ = true;
        keys_ = std::move(keys);
        return;
    }
    // For example, {1, 3, 5} narrowed by {9, 5, 3} leaves {3, 5}.
    keys_ = Intersect(keys_, keys);
}

bool CandidateKeys::ApplyTo(VorletQuery& query) {
    if (!restricted_) return true;
    // An empty candidate list in a query means no restriction, so an empty result is answered as
    // false and never stored there.
    if (keys_.empty()) return false;
    if (query.candidates.empty()) {
        query.candidates = keys_;
        return true;
    }
    // Sorting a copy keeps the query's own list untouched if the answer turns out false.
    std::vector<uint64_t> held = query.candidates;
    SortUnique(held);
    std::vector<uint64_t> both = Intersect(held, keys_);
    if (both.empty()) return false;
    query.candidates = std::move(both);
    return true;
}

void RequireTagsForValueFilters(VorletQuery& query, size_t filterCount) {
    // Capped before the cast, since 256 filters would otherwise wrap to a minimum of 0.
    const uint8_t needed = static_cast<uint8_t>(std::min<size_t>(filterCount, 255));
    query.minTagCount = std::max(query.minTagCount, needed);
}

size_t KeepRecordsWithIds(std::vector<VorletRecord>& records, const std::vector<uint64_t>& sortedIds) {
    auto absent = [&](const VorletRecord& r) { return !std::binary_search(sortedIds.begin(), sortedIds.end(), r.id); };
    records.erase(std::remove_if(records.begin(), records.end(), absent), records.end());
    return records.size();
}

size_t KeepKeysAmong(std::vector<uint64_t>& ids, const std::vector<uint64_t>& keys) {
    if (ids.empty()) {
        ids = keys;
        return ids.size();
    }
    // Sorted just for the lookups; the outcome follows the order of keys, and duplicates in keys
    // are kept.
    std::sort(ids.begin(), ids.end());
    std::vector<uint64_t> kept;
    for (uint64_t k : keys) {
        if (std::binary_search(ids.begin(), ids.end(), k)) kept.push_back(k);
    }
    ids = std::move(kept);
    return ids.size();
}

namespace {
constexpr uint32_t kSampleStride = 64;
}  // namespace

size_t ReserveScanOutput(std::vector<VorletRecord>& out, const QueryCursor& cursor, Vorlet::TableBlockManager& table,
                         const VorletQuery* query) {
    // An upper bound for the hits; without a query it is reserved as it stands, with no sampling.
    uint64_t n = std::min<uint64_t>(cursor.limit, table.Entries());
    if (query && !query->candidates.empty()) n = std::min<uint64_t>(n, query->candidates.size());
    if (query && n > kScanReserveCap) {
        // One block in kSampleStride estimates the hits: the sampled blocks are scanned into
        // a scratch list that never holds more than one block's records.
        uint64_t sampled = 0;
        std::vector<VorletRecord> scratch;
        const uint32_t segments = table.SegmentCount();
        for (uint32_t s = 0; s < segments; ++s) {
            Vorlet::TableSegmentManager* seg = table.Segment(s);
            // The start shifts with the segment number: segment 0 samples blocks 0, 64, 128 and
            // segment 1 samples 1, 65, 129. A segment with no block at its start offset adds
            // nothing.
            for (uint32_t b = s % kSampleStride; b < seg->BlockCount(); b += kSampleStride) {
                Vorlet::TableBlock* block = seg->Block(b);
                if (!block) continue;
                // A fresh cursor per block leaves the caller's untouched, and its limit of one
                // block's entries lets each hit in the block count.
                QueryCursor pass;
                pass.limit = Vorlet::kEntriesPerTableBlock;
                pass.vorletClass = cursor.vorletClass;
                sampled += block->FindEntries(&pass, scratch, query);
                scratch.clear();
            }
        }
        // A quarter over the estimate keeps the scan from growing the output in all but rare
        // skewed tables; a counting pass would cost as much as the scan itself.
        const uint64_t estimate = sampled * kSampleStride;
        // With 2000 sampled hits the estimate is 128000, and 160000 records are asked for unless
        // the upper bound is lower.
        n = std::min<uint64_t>(n, std::max<uint64_t>(kScanReserveCap, estimate + estimate / 4));
    }
    while (n > 0) {
        // Spare capacity already in the vector counts, so a large enough output is not
        // reallocated.
        if (out.capacity() - out.size() >= n) return static_cast<size_t>(n);
        try {
            out.reserve(out.size() + static_cast<size_t>(n));
            // A large result is written into fresh memory: large pages spare most of the
            // page faults, which otherwise cost more than the scan itself.
            Platform::AdviseLargePages(out.data() + out.size(), (out.capacity() - out.size()) * sizeof(VorletRecord));
            return static_cast<size_t>(n);
        } catch (const std::bad_alloc&) {
            // Halving ends at 0, which leaves the loop with nothing reserved.
            n /= 2;
        }
    }
    return 0;
}
