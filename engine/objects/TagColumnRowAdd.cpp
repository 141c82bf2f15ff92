// The bulk add of new rows' cells: cells with equal stored bytes go into the values object
// as one value carrying all their keys, so a column of few distinct values is searched once
// per distinct value instead of once per row.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

#include "engine/objects/TagColumn.h"
#include "engine/storage/ValuesBlockManager.h"

namespace {

constexpr uint32_t kCutChunk = 16384;

// The bytes that decide equality when grouping; false for a value that is not grouped.
bool GroupBytes(const Value* v, const char** data, size_t* size) {
    if (v->Type() == DataType::STRING) {
        *data = v->Text().data();
        *size = v->Text().size();
        return true;
    }
    if (v->StoredLength() > sizeof(uint64_t)) return false;
    *data = static_cast<const char*>(v->RawData());
    *size = sizeof(uint64_t);
    return true;
}

// body(i) for every cell, in chunks on up to `threads` workers.
template <typename Body>
void ForCellChunks(size_t n, uint32_t threads, Body body) {
    const uint32_t workers = ThreadsForItems(n, kCutChunk, threads);
    ForChunks(static_cast<uint32_t>(n), kCutChunk, workers, [&](uint32_t first, uint32_t count) {
        for (size_t i = first; i < size_t{first} + count; ++i) body(i);
    });
}

uint64_t HashBytes(DataType type, const char* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325ull ^ static_cast<uint64_t>(type);
    for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<uint8_t>(data[i])) * 0x100000001b3ull;
    return h ^ (h >> 29);
}

// True when the first cells hold a fair share of equal values: grouping costs a lookup per
// cell and gains only where it saves searches of the store. A big batch takes a bigger
// sample: 1024 cells of a column with 10,000 values spread over a million rows look distinct.
bool WorthGrouping(const std::vector<Value*>& values) {
    constexpr size_t kSample = 1024, kSampleShare = 64;
    const size_t n = std::min(values.size(), std::max(kSample, values.size() / kSampleShare));
    std::vector<uint64_t> hashes;
    hashes.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const char* data = nullptr;
        size_t bytes = 0;
        if (values[i] && GroupBytes(values[i], &data, &bytes)) hashes.push_back(HashBytes(values[i]->Type(), data, bytes));
    }
    std::sort(hashes.begin(), hashes.end());
    const size_t distinct = static_cast<size_t>(std::unique(hashes.begin(), hashes.end()) - hashes.begin());
    return distinct * 4 <= n * 3;
}

}  // namespace

void TagColumn::AddRowValues(std::vector<Value*>* values, const CellKeys& rowKeys, uint32_t threads,
                             std::vector<uint8_t>* outcome, bool sharedValues) {
    const size_t n = values ? values->size() : 0;
    outcome->assign(n, 0);
    if (!links_ || !values_ || n == 0 || rowKeys.size() != n) return;
    threads = std::max<uint32_t>(threads, 1);
    const bool loaded = links_->EnsureLoaded();
    // Cut first, so that the bytes grouped are the ones stored; a cell with a key counts it.
    // On the workers: a column's first pass over its cells, each a cache miss.
    const auto every = [](size_t) { return true; };
    const uint32_t cutters = ThreadsForItems(n, kCutChunk, threads);
    ForChunks(static_cast<uint32_t>(n), kCutChunk, cutters, [&](uint32_t first, uint32_t count) {
        uint64_t cuts = 0;
        // Each cell lies lines away: asked for ahead. The cut reads a text's length only.
        Vorlet::VisitValuesAhead(*values, first, size_t{first} + count, false, every, [&](size_t i) {
            Value* v = (*values)[i];
            if (!v) return;
            if (Vorlet::CutTextForStore(v)) {
                (*outcome)[i] |= kRowValueCut;
                ++cuts;
            }
            // Written only when it differs: a shared value is read here by several workers.
            if (loaded && rowKeys[i] != 0 && v->RefCount() != 1) v->SetRefCount(1);
        });
        if (cuts) textsCut_ += cuts;
    });
    if (!loaded) return;

    // Under a reference limit one add of k references is not k adds: group only without,
    // and only where a sample shows equal values to gain from. A group's first cell goes in
    // for the whole group, carrying every key of it.
    std::vector<uint64_t> unlinked;
    std::vector<size_t> keyStart;
    const bool limited = values_->ReferenceLimit() != Vorlet::kNoReferenceLimit;
    assert(!(limited && sharedValues));
    if (limited || (!sharedValues && !WorthGrouping(*values))) {
        std::vector<uint64_t> locators;
        AddValuesThenLinkKeys(*values, keyStart, rowKeys, threads, &unlinked, &locators);
        std::sort(unlinked.begin(), unlinked.end());
        ForCellChunks(n, threads, [&](size_t i) {
            if (rowKeys[i] != 0 && locators[i] != 0 &&
                !std::binary_search(unlinked.begin(), unlinked.end(), rowKeys[i]))
                (*outcome)[i] |= kRowValueLinked;
        });
        return;
    }

    std::vector<Value*> adds;
    // Every cell's group and key are written before they are read: not zero-filled first.
    std::unique_ptr<uint32_t[]> groupOf(new uint32_t[n]);  // index into adds
    // A group's type and bytes are kept in its entry (short ones copied), so that a cell is
    // compared without reading the group's first value, a cache miss away.
    constexpr size_t kInline = 16;
    struct Entry {
        uint64_t hash;
        const char* data;  // the group's bytes; past kInline, in its first value
        uint32_t add;      // index into adds; ~0: free
        uint32_t size;
        DataType type;
        char copy[kInline];
    };
    const Entry kFree{0, nullptr, ~uint32_t{0}, 0, DataType::UNKNOWN, {}};
    // Sized by the groups found, not the cells: few groups stay in cache.
    size_t size = 1024, used = 0;
    std::vector<Entry> table(size, kFree);
    auto grow = [&] {
        std::vector<Entry> old(size * 2, kFree);
        old.swap(table);
        size *= 2;
        for (const Entry& e : old) {
            if (e.add == ~uint32_t{0}) continue;
            size_t at = e.hash & (size - 1);
            while (table[at].add != ~uint32_t{0}) at = (at + 1) & (size - 1);
            table[at] = e;
        }
    };
    Vorlet::VisitValuesAhead(*values, 0, n, ValueType() == DataType::STRING, every, [&](size_t i) {
        if (used * 2 >= size) grow();
        Value* v = (*values)[i];
        const char* data = nullptr;
        size_t bytes = 0;
        if (!v || !GroupBytes(v, &data, &bytes)) {
            groupOf[i] = static_cast<uint32_t>(adds.size());
            adds.push_back(v);
            return;
        }
        const DataType type = v->Type();
        const uint64_t hash = HashBytes(type, data, bytes);
        for (size_t at = hash & (size - 1);; at = (at + 1) & (size - 1)) {
            Entry& e = table[at];
            if (e.add == ~uint32_t{0}) {
                e = Entry{hash, data, static_cast<uint32_t>(adds.size()), static_cast<uint32_t>(bytes), type, {}};
                if (bytes <= kInline) std::memcpy(e.copy, data, bytes);
                ++used;
                groupOf[i] = static_cast<uint32_t>(adds.size());
                adds.push_back(v);
                break;
            }
            if (e.hash != hash || e.type != type || e.size != bytes) continue;
            if (std::memcmp(bytes <= kInline ? e.copy : e.data, data, bytes) == 0) {
                groupOf[i] = e.add;
                break;
            }
        }
    });
    // Each add's keys in cell order, laid out flat.
    const size_t addCount = adds.size();
    std::vector<uint32_t> cells(addCount, 0);
    keyStart.assign(addCount + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        ++cells[groupOf[i]];
        if (rowKeys[i] != 0) ++keyStart[groupOf[i] + 1];
    }
    for (size_t a = 0; a < addCount; ++a) keyStart[a + 1] += keyStart[a];
    const size_t keyCount = keyStart[addCount];
    std::unique_ptr<uint64_t[]> keys(new uint64_t[keyCount]);
    {
        std::vector<size_t> fill(keyStart.begin(), keyStart.end() - 1);
        for (size_t i = 0; i < n; ++i)
            if (rowKeys[i] != 0) keys[fill[groupOf[i]]++] = rowKeys[i];
    }
    // A group's first cell ends as its own add would leave it: its counts are put back after.
    std::vector<std::pair<uint32_t, uint32_t>> ownCounts(addCount);  // references, result count
    for (size_t a = 0; a < addCount; ++a) {
        if (cells[a] < 2) continue;
        ownCounts[a] = {adds[a]->RefCount(), adds[a]->ResultCount()};
        if (keyStart[a + 1] != keyStart[a]) adds[a]->SetRefCount(static_cast<uint32_t>(keyStart[a + 1] - keyStart[a]));
    }
    AddValuesThenLinkKeys(adds, keyStart, CellKeys{keys.get(), nullptr, keyCount}, threads, &unlinked);
    std::sort(unlinked.begin(), unlinked.end());
    for (size_t a = 0; a < addCount; ++a) {
        if (cells[a] < 2) continue;
        adds[a]->SetRefCount(ownCounts[a].first);
        adds[a]->SetResultCount(ownCounts[a].second);
    }
    // What a single add would have left in a cell's value; the group's first cell has it. A
    // value standing at several cells (shared) but not first in its group (a longer text cut
    // to its bytes came first) would be written by several workers: such values are marked
    // on one thread. Only pointers are compared for the others.
    const auto markCell = [&](size_t i) {
        Value* v = (*values)[i];
        const uint32_t a = groupOf[i];
        if (v && rowKeys[i] != 0 && cells[a] >= 2 && v != adds[a]) v->SetLocator(adds[a]->Locator());
    };
    if (sharedValues) {
        for (size_t i = 0; i < n; ++i) markCell(i);
    }
    ForCellChunks(n, threads, [&](size_t i) {
        if (!sharedValues) markCell(i);
        if (!(*values)[i] || rowKeys[i] == 0) return;
        const uint32_t a = groupOf[i];
        if (adds[a]->Locator() != 0 && !std::binary_search(unlinked.begin(), unlinked.end(), rowKeys[i]))
            (*outcome)[i] |= kRowValueLinked;
    });
}

size_t TagColumn::AddValuesWithKeys(const std::vector<Value*>& values, const std::vector<size_t>& keyStart,
                                    const std::vector<uint64_t>& keys, uint32_t threads) {
    if (!links_ || !values_ || values.empty() || keyStart.size() != values.size() + 1 ||
        keyStart.back() != keys.size() || values_->ReferenceLimit() != Vorlet::kNoReferenceLimit ||
        !links_->EnsureLoaded())
        return 0;
    uint64_t cuts = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        Value* v = values[i];
        if (!v) continue;
        if (Vorlet::CutTextForStore(v)) ++cuts;
        const size_t count = keyStart[i + 1] - keyStart[i];
        if (count != 0) v->SetRefCount(static_cast<uint32_t>(count));
    }
    if (cuts) textsCut_ += cuts;
    std::vector<uint64_t> unlinked;
    AddValuesThenLinkKeys(values, keyStart, CellKeys{keys.data(), nullptr, keys.size()}, std::max<uint32_t>(threads, 1),
                          &unlinked);
    return keys.size() - std::min(keys.size(), unlinked.size());
}
