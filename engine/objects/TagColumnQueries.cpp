// Key queries and sorting of a tag column. Reads only: the objects' own locks
// protect them; the sort cache belongs to the one thread that sorts.
#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "engine/objects/SortedKeySet.h"
#include "engine/objects/TagColumn.h"

using namespace Vorlet;

uint32_t TagColumn::IntersectWithRows(std::vector<uint64_t>* out, const std::vector<uint64_t>* keys,
                                      const std::vector<uint64_t>* rows) {
    if (!out || !keys || !rows) return 0;
    uint32_t appended = 0;
    // The smaller list is walked and gives the order; a sorted copy of the other is searched.
    const bool walkRows = rows->size() < keys->size();
    std::vector<uint64_t> sorted = walkRows ? *keys : *rows;
    std::sort(sorted.begin(), sorted.end());
    for (uint64_t k : walkRows ? *rows : *keys) {
        if (!std::binary_search(sorted.begin(), sorted.end(), k)) continue;
        out->push_back(k);
        ++appended;
    }
    return appended;
}

uint32_t TagColumn::GetKeysWithValues(std::vector<uint64_t>* out, std::vector<LocatorCount>* values,
                                      const std::vector<uint64_t>* rows) {
    if (!links_ || !out) return 0;
    if (!rows) return links_->GetKeysForValues(*out, values);
    if (!links_->Usable()) return 0;
    std::vector<uint64_t> keys;
    links_->GetKeysForValues(keys, values);
    return IntersectWithRows(out, &keys, rows);
}

namespace {

// Null counts as one: it reads nothing.
bool IsEquality(const Value* condition) {
    return !condition || (!condition->Negate() && (condition->Op() == CompareOp::Equals ||
                                                   condition->Op() == CompareOp::EqualsCaseSensitive));
}

// The keys of several lists (one per worker), ascending and each once. Keys dense in their
// range (row keys) are marked in one bitmap per list, without sharing, and read back in
// order; others are sorted.
void SortedUniqueKeys(std::vector<std::vector<uint64_t>>& lists, std::vector<uint64_t>& out) {
    const uint32_t n = static_cast<uint32_t>(lists.size());
    std::vector<uint64_t> lows(n, UINT64_MAX), highs(n, 0);
    RunWorkers(n, [&](uint32_t w) {
        for (uint64_t k : lists[w]) {
            lows[w] = std::min(lows[w], k);
            highs[w] = std::max(highs[w], k);
        }
    });
    size_t total = 0;
    uint64_t low = UINT64_MAX, high = 0;
    for (uint32_t w = 0; w < n; ++w) {
        total += lists[w].size();
        low = std::min(low, lows[w]);
        high = std::max(high, highs[w]);
    }
    out.clear();
    if (total == 0) return;
    const uint64_t words = (high - low) / 64 + 1;
    if (words * n > total * 2) {
        out.reserve(total);
        for (auto& list : lists) {
            out.insert(out.end(), list.begin(), list.end());
            std::vector<uint64_t>().swap(list);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return;
    }
    std::vector<std::vector<uint64_t>> maps(n);
    RunWorkers(n, [&](uint32_t w) {
        std::vector<uint64_t>& bits = maps[w];
        bits.assign(words, 0);
        for (uint64_t k : lists[w]) bits[(k - low) / 64] |= uint64_t{1} << ((k - low) % 64);
        std::vector<uint64_t>().swap(lists[w]);
    });
    out.resize(total);
    size_t at = 0;
    for (uint64_t i = 0; i < words; ++i) {
        uint64_t word = 0;
        for (const auto& bits : maps) word |= bits[i];
        uint64_t key = low + i * 64;
        while (word != 0) {
            if ((word & 0xFF) == 0) {
                word >>= 8;
                key += 8;
                continue;
            }
            if (word & 1) out[at++] = key;
            word >>= 1;
            ++key;
        }
    }
    out.resize(at);
}

}  // namespace

uint32_t TagColumn::FindKeysByCondition(std::vector<uint64_t>* out, Value* condition, bool allValuesMustMatch,
                                        const std::vector<uint64_t>* rows) {
    if (!out || !condition || !links_ || !values_) return 0;
    // A first read of an equality reads the value's chain and its links' row; any other
    // condition tests every value: those are read whole at once.
    if (!IsEquality(condition)) values_->LoadWholeWhenLoaded();
    if (!values_->Usable()) return 0;
    std::vector<LocatorCount> pairs;
    // Bounded: an equality on a column of a million values must not allocate for half of them.
    pairs.reserve(std::min<uint32_t>(values_->ValueCount() / 2, 4096));
    const uint32_t m = values_->Values()->FindValues(condition, pairs);
    // Past one value the links are walked whole.
    if (m > 1) links_->LoadWholeWhenLoaded();
    if (m == 0 || !links_->Usable()) return 0;
    // Made only when asked for: its block table spans the highest block of the column, which
    // costs more than the rest of a one-value lookup.
    std::optional<LocatorSet> matching;
    const auto matchingSet = [&]() -> const LocatorSet& {
        if (!matching) matching.emplace(pairs);
        return *matching;
    };
    std::vector<uint64_t> found;
    if (m == 1) {
        links_->Links()->GetKeysForValue(found, pairs.front());
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
    } else if (!links_->SortedKeysLinkedTo(matchingSet(), found, WorkerThreadCount())) {
        std::vector<std::vector<uint64_t>> lists;
        links_->KeysLinkedTo(matchingSet(), lists, WorkerThreadCount());
        SortedUniqueKeys(lists, found);
    }
    if (rows && !found.empty()) {
        std::vector<uint64_t> sortedRows = *rows;
        std::sort(sortedRows.begin(), sortedRows.end());
        std::vector<uint64_t> within;
        std::set_intersection(found.begin(), found.end(), sortedRows.begin(), sortedRows.end(),
                              std::back_inserter(within));
        found.swap(within);
    }
    if (!found.empty() && allValuesMustMatch && multiValued_.load()) {
        // A key stays only when every one of its values meets the condition.
        std::vector<uint64_t> kept;
        for (uint64_t key : found) {
            std::vector<LocatorCount> links;
            links_->Links()->GetLinks(links, 0xFFFFFFFF, &key);
            bool all = true;
            for (const LocatorCount& l : links) all = all && matchingSet().Contains(l.locator);
            if (all) kept.push_back(key);
        }
        found.swap(kept);
    }
    const uint32_t count = static_cast<uint32_t>(found.size());
    if (out->empty()) {
        out->swap(found);
    } else {
        out->insert(out->end(), found.begin(), found.end());
    }
    return count;
}

uint32_t TagColumn::FindKeysForValues(std::vector<uint64_t>* out, std::vector<Value*>* conditions, bool allConditions,
                                      const std::vector<uint64_t>* rows) {
    if (!out || !conditions || !links_ || !values_) return 0;
    if (!std::all_of(conditions->begin(), conditions->end(), IsEquality)) values_->LoadWholeWhenLoaded();
    if (!values_->Usable()) return 0;
    std::vector<LocatorCount> pairs;
    const uint32_t m = values_->Values()->FindValuesByList(*conditions, pairs, allConditions);
    if (m > 1 || rows) links_->LoadWholeWhenLoaded();
    if (m == 0 || !links_->Usable()) return 0;
    if (rows) {
        std::vector<uint64_t> keys;
        links_->Links()->GetKeysForValues(keys, &pairs);
        return IntersectWithRows(out, &keys, rows);
    }
    if (m == 1) return links_->Links()->GetKeysForValueParallel(pairs.front().locator, *out, pairs.front().count, true);
    return links_->Links()->GetKeysForValues(*out, &pairs);
}

uint32_t TagColumn::GetKeysByValueCount(std::vector<uint64_t>* onlyKeys, std::vector<uint64_t>* out, uint16_t minimum,
                                        uint16_t maximum) {
    if (!out || maximum < minimum || !links_ || !links_->Usable()) return 0;
    std::vector<uint64_t> all = AllLinkKeys();
    if (all.empty()) return 0;
    if (onlyKeys) std::sort(onlyKeys->begin(), onlyKeys->end());
    std::sort(all.begin(), all.end());
    uint32_t count = 0;
    for (size_t i = 0; i < all.size();) {
        size_t end = i;
        while (end < all.size() && all[end] == all[i]) ++end;
        const uint16_t run = static_cast<uint16_t>(end - i);
        const bool listed = !onlyKeys || onlyKeys->empty() ||
                            std::binary_search(onlyKeys->begin(), onlyKeys->end(), all[i]);
        if (run >= minimum && run <= maximum && listed) {
            out->push_back(all[i]);
            ++count;
        }
        i = end;
    }
    return count;
}

void TagColumn::GetKeysWithoutValue(const std::vector<uint64_t>& rows, std::vector<uint64_t>* out) {
    if (!links_ || !out) return;
    if (links_->LinkCount() == 0) {
        out->insert(out->end(), rows.begin(), rows.end());
        return;
    }
    if (!links_->Usable()) return;
    std::vector<uint64_t> linked = AllLinkKeys();
    std::sort(linked.begin(), linked.end());
    for (uint64_t r : rows)
        if (!std::binary_search(linked.begin(), linked.end(), r)) out->push_back(r);
}

TagColumn::RowSetPrint TagColumn::PrintOf(const std::vector<uint64_t>& rows) {
    RowSetPrint p;
    p.count = rows.size();
    for (uint64_t r : rows) {
        uint64_t h = r * 0x9E3779B97F4A7C15ULL;
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 32;
        p.sum += h;
        p.folded ^= (h * 0x94D049BB133111EBULL) ^ (h >> 31);
    }
    return p;
}

void TagColumn::ClearSortCache() {
    SortCache emptied;
    {
        std::lock_guard<std::mutex> guard(sortMutex_);
        sortOrder_ = 0;
        ++sortGeneration_;
        std::swap(sort_, emptied);
    }
}

void TagColumn::ServeSorted(const SortCache& cache, int order, std::vector<uint64_t>* rows) {
    if (static_cast<uint32_t>(order) == cache.builtOrder) {
        *rows = cache.sortedRows;
    } else {
        rows->assign(cache.sortedRows.rbegin(), cache.sortedRows.rend());
    }
    rows->insert(rows->end(), cache.rowsWithoutValue.begin(), cache.rowsWithoutValue.end());
}

void TagColumn::InstallSortCache(uint64_t generation, SortCache built, uint32_t order) {
    std::lock_guard<std::mutex> guard(sortMutex_);
    // Rows or values changed while it was built: the emptied cache stays empty.
    if (generation != sortGeneration_) return;
    std::swap(sort_, built);
    sortOrder_ = order;
}

void TagColumn::SortRows(std::vector<uint64_t>* rows, int order) {
    if (!rows) return;
    if (order == 0) {
        std::lock_guard<std::mutex> guard(sortMutex_);
        sortOrder_ = 0;
        return;
    }
    // The cache holds the order of the rows it was built from; other rows rebuild it. The
    // rows are always rewritten from the cache: equal rows in another order (a second set
    // over the same rows) must come out sorted too.
    const RowSetPrint print = PrintOf(*rows);
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard(sortMutex_);
        if (sort_.builtOrder != 0 && sort_.print == print && !multiValued_.load()) {
            ServeSorted(sort_, order, rows);
            sortOrder_ = static_cast<uint32_t>(order);
            return;
        }
        generation = sortGeneration_;
    }
    std::sort(rows->begin(), rows->end());
    SortCache built = ComputeSortCache(*rows, order);
    ServeSorted(built, order, rows);
    InstallSortCache(generation, std::move(built), static_cast<uint32_t>(order));
}

void TagColumn::BuildSortCache(std::vector<uint64_t>* rows, int order) {
    if (!rows) return;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard(sortMutex_);
        generation = sortGeneration_;
    }
    InstallSortCache(generation, ComputeSortCache(*rows, order), 1);
}

TagColumn::SortCache TagColumn::ComputeSortCache(const std::vector<uint64_t>& rows, int order) {
    SortCache cache;
    cache.print = PrintOf(rows);
    cache.builtOrder = order == 2 ? 2 : 1;
    std::vector<uint64_t> sortedKeys = rows;
    if (!std::is_sorted(sortedKeys.begin(), sortedKeys.end())) std::sort(sortedKeys.begin(), sortedKeys.end());
    std::vector<std::unique_ptr<Value>> vals;
    if (!sortedKeys.empty()) GetValues(&vals, true, &sortedKeys, nullptr);
    if (vals.empty()) {
        cache.rowsWithoutValue = rows;
        return cache;
    }
    SortValues(vals, order == 1, true);
    cache.sortedRows.reserve(rows.size());
    const SortedKeySet wanted(sortedKeys);
    std::vector<uint8_t> placed(wanted.SlotCount(), 0);
    const bool multi = multiValued_.load();
    for (const std::unique_ptr<Value>& v : vals) {
        for (uint64_t k : v->Keys()) {
            const size_t slot = wanted.Slot(k);
            if (slot == SortedKeySet::kNone) continue;
            // A row of a multi-valued column takes the place of its first value.
            if (placed[slot] && multi) continue;
            placed[slot] = 1;
            cache.sortedRows.push_back(k);
        }
    }
    for (uint64_t k : sortedKeys)
        if (!placed[wanted.Slot(k)]) cache.rowsWithoutValue.push_back(k);
    if (!std::is_sorted(rows.begin(), rows.end())) {
        // Rows without a value keep the order they were given in.
        std::vector<uint64_t> in;
        for (uint64_t r : rows)
            if (std::binary_search(cache.rowsWithoutValue.begin(), cache.rowsWithoutValue.end(), r)) in.push_back(r);
        cache.rowsWithoutValue.swap(in);
    }
    return cache;
}
