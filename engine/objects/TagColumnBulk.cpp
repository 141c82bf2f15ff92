// The operations of a tag column over many values or keys: bulk adds and deletes, reads of
// all values, text patterns, copies, and the check with its repair.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "engine/objects/ActivityScope.h"
#include "engine/objects/LocatorIndex.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SortedKeySet.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagColumnCopyThreads.h"
#include "engine/storage/ValuesBlock.h"
#include "engine/storage/ValuesBlockManager.h"
#include "engine/values/KeyTables.h"
#include "engine/values/ShareCounts.h"

using namespace Vorlet;

namespace {

constexpr uint32_t kAddChunk = 1000;
constexpr uint32_t kKeyChunk = 5000;
constexpr uint32_t kPatternChunk = 500;
constexpr uint32_t kRepairChunk = 500;
// Values a row copy hands to one bulk add.
constexpr size_t kCopyBatch = 65536;
constexpr uint32_t kLinkChunk = 65536;
// Values per worker when a bulk add lists its links by key column.
constexpr uint32_t kPendingChunk = 16384;
// Above this many stored values, reading every value costs more than looking up keys.
constexpr uint32_t kAllValuesLimit = 1000000;
constexpr uint16_t kActivityEvent = 128;

// Borrowed pointers for the calls that only read or mark values the vector keeps.
std::vector<Value*> Borrow(const std::vector<std::unique_ptr<Value>>& values) {
    std::vector<Value*> view;
    view.reserve(values.size());
    for (const std::unique_ptr<Value>& v : values) view.push_back(v.get());
    return view;
}

}  // namespace

// ---- adds and deletes

void TagColumn::AddWorker(WorkQueue* queue, std::vector<Value*>* values, bool trackMultiple, uint32_t* total) {
    uint32_t added = 0;
    uint32_t first, count;
    while (queue->TakeRange(&first, &count)) {
        for (uint32_t i = first; i < first + count; ++i) {
            Value* v = (*values)[i];
            if (!v) continue;
            std::vector<uint64_t> keys = v->Keys();
            if (!multipleValuesAllowed_.load() && links_) {
                bool linked = false;
                for (uint64_t key : keys) linked = linked || links_->HasLink(key, nullptr);
                if (linked) continue;
            }
            const bool linking = links_ && !keys.empty();
            if (linking) {
                if (!links_->EnsureLoaded()) continue;
                v->SetRefCount(static_cast<uint32_t>(keys.size()));
            }
            if (CutTextForStore(v)) ++textsCut_;
            if (!values_->AddValue(v, false)) continue;
            if (!linking) continue;
            if (AddToLinks(v, keys, trackMultiple) != 0) ++added;
        }
    }
    std::lock_guard<std::mutex> guard(columnMutex_);
    *total += added;
}

uint32_t TagColumn::AddValues(std::vector<Value*>* values, bool trackMultiple, bool parallel) {
    if (!links_ || !values_ || !values || values->empty()) return 0;
    ActivityScope activity(pod_, "AddValues", kActivityEvent);
    const uint32_t n = static_cast<uint32_t>(values->size());
    const uint32_t threads = parallel ? ThreadsForItems(n, kAddChunk) : 1;
    // Without per-key tests between values, the values are stored first and the links
    // then added key column by key column in key order.
    if (!trackMultiple && multipleValuesAllowed_.load()) return AddValuesThenLinks(values, threads, nullptr, nullptr);
    WorkQueue queue(n, kAddChunk);
    uint32_t total = 0;
    RunWorkers(threads, [&](uint32_t) { AddWorker(&queue, values, trackMultiple, &total); });
    return total;
}

uint32_t TagColumn::AddValuesThenLinks(std::vector<Value*>* values, uint32_t threads, std::vector<uint8_t>* cut,
                                       std::vector<uint64_t>* unlinked) {
    if (!links_->EnsureLoaded()) return 0;
    const uint32_t n = static_cast<uint32_t>(values->size());
    // Texts cut and each value counting its keys, in one pass on the workers; then the keys
    // laid out flat.
    std::vector<size_t> keyStart(size_t{n} + 1, 0);
    {
        WorkQueue queue(n, kAddChunk);
        RunWorkers(threads, [&](uint32_t) {
            uint32_t first, count;
            uint64_t textCuts = 0;
            while (queue.TakeRange(&first, &count)) {
                for (uint32_t i = first; i < first + count; ++i) {
                    Value* v = (*values)[i];
                    if (!v) continue;
                    if (CutTextForStore(v)) {
                        ++textCuts;
                        if (cut) (*cut)[i] = 1;
                    }
                    const size_t k = v->Keys().size();
                    if (k != 0) v->SetRefCount(static_cast<uint32_t>(k));
                    keyStart[i + 1] = k;
                }
            }
            textsCut_ += textCuts;
        });
    }
    for (uint32_t i = 0; i < n; ++i) keyStart[i + 1] += keyStart[i];
    std::vector<uint64_t> keys(keyStart[n]);
    for (uint32_t i = 0; i < n; ++i) {
        if (const Value* v = (*values)[i])
            std::copy(v->Keys().begin(), v->Keys().end(), keys.begin() + static_cast<std::ptrdiff_t>(keyStart[i]));
    }
    return AddValuesThenLinkKeys(*values, keyStart, CellKeys{keys.data(), nullptr, keys.size()}, threads, unlinked);
}

uint32_t TagColumn::AddValuesThenLinkKeys(const std::vector<Value*>& values, const std::vector<size_t>& keyStart,
                                          const CellKeys& keys, uint32_t threads, std::vector<uint64_t>* unlinked,
                                          std::vector<uint64_t>* locatorsOut) {
    // Assigned only where it is not replaced below: a million locators are fresh pages.
    if (!links_->EnsureLoaded()) {
        if (locatorsOut) locatorsOut->assign(values.size(), 0);
        return 0;
    }
    const uint32_t n = static_cast<uint32_t>(values.size());
    // Without key starts, value i has the one key keys[i] (0: none).
    const bool oneEach = keyStart.empty();
    auto keysFrom = [&](uint32_t i) -> size_t { return oneEach ? i : keyStart[i]; };
    auto keysTo = [&](uint32_t i) -> size_t { return oneEach ? i + (keys[i] != 0 ? 1 : 0) : keyStart[i + 1]; };
    auto keyCount = [&](uint32_t i) { return static_cast<uint32_t>(keysTo(i) - keysFrom(i)); };
    // 1: the values, sorted into the store's order and added a chain at a time.
    // Each value's locator kept beside it: the values are not read again.
    std::vector<uint8_t> stored;
    std::vector<uint64_t> locators;
    values_->AddValuesInBulk(values, threads, &stored, &locators);
    // 2: the links, grouped by the key column of the links object; one worker per column at
    // a time, so no two workers meet on a chain. A link waiting is its value and its key in
    // 12 bytes, a million of them a column: the locator is looked up when the column's turn
    // comes.
    struct Pending {
        uint32_t value;
        uint32_t keyLow;
        uint32_t keyHigh;
        uint64_t Key() const { return uint64_t{keyHigh} << 32 | keyLow; }
    };
    const uint32_t columns = links_->Links()->hash1 ? links_->Links()->hash1 : 1;
    // Counted, then placed, per share of the values on the workers: each share writes places
    // of its own, and a column's pairs keep the values' order. A value stored without a key
    // counts as not stored.
    const uint32_t shares = ThreadsForItems(n, kPendingChunk, threads);
    const size_t per = (size_t{n} + shares - 1) / shares;
    // [share][column]: a share's counters lie together, not on lines the other shares write.
    std::vector<uint64_t> place(size_t{columns} * shares, 0);
    RunWorkers(shares, [&](uint32_t t) {
        uint64_t* at = place.data() + size_t{t} * columns;
        for (uint32_t i = static_cast<uint32_t>(t * per); i < std::min<size_t>(n, (t + 1) * per); ++i) {
            if (!stored[i]) continue;
            if (keyCount(i) == 0) {
                stored[i] = 0;
                continue;
            }
            for (size_t j = keysFrom(i); j < keysTo(i); ++j) ++at[keys[j] % columns];
        }
    });
    std::vector<uint64_t> columnStart;
    const size_t linkCount = PlacesFromShareCounts(place, shares, columns, &columnStart);
    // Every place is written below: not zero-filled first.
    std::unique_ptr<Pending[]> pending(new Pending[linkCount]);
    RunWorkers(shares, [&](uint32_t t) {
        uint64_t* at = place.data() + size_t{t} * columns;
        for (uint32_t i = static_cast<uint32_t>(t * per); i < std::min<size_t>(n, (t + 1) * per); ++i) {
            if (!stored[i]) continue;
            for (size_t j = keysFrom(i); j < keysTo(i); ++j) {
                const uint64_t key = keys[j];
                pending[at[key % columns]++] = Pending{i, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32)};
            }
        }
    });
    // The links refused, by their place in pending: few or none.
    std::vector<size_t> refused;
    {
        std::mutex refusedMutex;
        WorkQueue queue(columns, 1);
        RunWorkers(std::min<uint32_t>(threads, columns), [&](uint32_t) {
            std::vector<KeyLocator> pairs;
            std::vector<uint8_t> added;
            std::vector<size_t> lost;
            uint32_t first, count;
            while (queue.TakeRange(&first, &count)) {
                for (uint32_t c = first; c < first + count; ++c) {
                    Pending* begin = pending.get() + columnStart[c];
                    Pending* end = pending.get() + columnStart[c + 1];
                    if (begin == end) continue;
                    const auto byKey = [](const Pending& a, const Pending& b) { return a.Key() < b.Key(); };
                    // New rows' cells come in key order already.
                    if (!std::is_sorted(begin, end, byKey)) std::stable_sort(begin, end, byKey);
                    pairs.clear();
                    for (Pending* p = begin; p != end; ++p) pairs.emplace_back(p->Key(), locators[p->value]);
                    links_->AddLinkPairs(pairs, added);
                    for (size_t k = 0; k < pairs.size(); ++k)
                        if (!added[k]) lost.push_back(columnStart[c] + k);
                }
            }
            if (lost.empty()) return;
            std::lock_guard<std::mutex> guard(refusedMutex);
            refused.insert(refused.end(), lost.begin(), lost.end());
        });
    }
    // 3: references of keys that could not be linked go back; the answer counts the values
    // that got a link.
    std::sort(refused.begin(), refused.end(),
              [&](size_t a, size_t b) { return pending[a].value < pending[b].value; });
    uint32_t total = 0;
    for (uint32_t i = 0; i < n; ++i) total += stored[i] != 0 ? 1 : 0;
    for (size_t r = 0; r < refused.size();) {
        const uint32_t i = pending[refused[r]].value;
        size_t end = r;
        while (end < refused.size() && pending[refused[end]].value == i) ++end;
        const uint32_t lost = static_cast<uint32_t>(end - r);
        uint64_t l = locators[i];
        values_->AdjustReferences(&l, -static_cast<int32_t>(lost));
        if (lost == keyCount(i)) --total;
        r = end;
    }
    if (unlinked) {
        for (uint32_t i = 0; i < n; ++i) {
            if (stored[i] || !values[i]) continue;
            for (size_t j = keysFrom(i); j < keysTo(i); ++j) unlinked->push_back(keys[j]);
        }
        std::vector<size_t> inOrder(refused);
        std::sort(inOrder.begin(), inOrder.end());
        for (size_t at : inOrder) unlinked->push_back(pending[at].Key());
    }
    if (locatorsOut) *locatorsOut = std::move(locators);
    return total;
}

void TagColumn::DeleteKeysWorker(WorkQueue* queue, uint32_t* total) {
    uint32_t removed = 0;
    std::vector<uint64_t> chunk;
    while (queue->TakeChunk(chunk)) {
        for (uint64_t key : chunk) removed += DeleteKey(key);
    }
    std::lock_guard<std::mutex> guard(columnMutex_);
    *total += removed;
}

uint32_t TagColumn::DeleteKeys(std::vector<uint64_t>* keys) {
    if (!keys || keys->empty()) return 0;
    WorkQueue queue = WorkQueue::ForIds(keys, kKeyChunk);
    uint32_t total = 0;
    RunWorkers(ThreadsForItems(keys->size(), kKeyChunk), [&](uint32_t) { DeleteKeysWorker(&queue, &total); });
    return total;
}

uint32_t TagColumn::DeleteValues(std::vector<Value*>* values, bool parallel) {
    if (!values || values->empty()) return 0;
    ActivityScope activity(pod_, "DeleteValues", kActivityEvent);
    const uint32_t n = static_cast<uint32_t>(values->size());
    WorkQueue queue(n, kAddChunk);
    uint32_t total = 0;
    RunWorkers(parallel ? ThreadsForItems(n, kAddChunk) : 1, [&](uint32_t) {
        uint32_t deleted = 0;
        uint32_t first, count;
        while (queue.TakeRange(&first, &count)) {
            for (uint32_t i = first; i < first + count; ++i)
                if ((*values)[i] && DeleteValue((*values)[i])) ++deleted;
        }
        std::lock_guard<std::mutex> guard(columnMutex_);
        total += deleted;
    });
    return total;
}

// ---- reading all values

uint32_t TagColumn::GetValues(std::vector<std::unique_ptr<Value>>* out, bool withKeys, std::vector<uint64_t>* keys,
                              ValuesFilter* filter) {
    if (!values_ || !out) return 0;
    const uint32_t n = values_->ValueCount();
    const size_t keyCount = keys ? keys->size() : 0;
    const bool allValuesFirst = keyCount == 0 || (n <= kAllValuesLimit && keyCount >= n / 5);
    if (allValuesFirst) {
        ActivityScope activity(pod_, "GetValues - Path 2", kActivityEvent);
        return GetValuesByValues(out, withKeys, keys, filter);
    }
    ActivityScope activity(pod_, "GetValues - Path 1", kActivityEvent);
    return GetValuesByKeys(out, withKeys, keys, filter);
}

std::vector<KeyLocator> TagColumn::LinksOfKeys(const std::vector<uint64_t>* keys) {
    std::vector<KeyLocator> pairs;
    if (!links_ || !links_->Usable()) return pairs;
    const bool all = multiValued_.load();
    // A block that cannot be read back leaves its links out; the caller's read mark
    // (TakeReadMark) tells it so.
    if (!keys) {
        if (!links_->GetLinks(pairs)) return pairs;
        return pairs;
    }
    // Many keys: one walk over every link beats a lookup per key.
    if (keys->size() >= links_->LinkCount() / 8) {
        std::vector<KeyLocator> every;
        if (!links_->GetLinks(every)) return pairs;
        const SortedKeySet wanted(*keys);
        pairs.reserve(std::min(every.size(), keys->size() * (all ? 2 : 1)));
        for (const KeyLocator& l : every)
            if (wanted.Contains(l.first)) pairs.push_back(l);
        if (!all) {
            // One link per key, as the lookups answer for a single-valued column.
            std::sort(pairs.begin(), pairs.end());
            pairs.erase(std::unique(pairs.begin(), pairs.end(),
                                    [](const KeyLocator& a, const KeyLocator& b) { return a.first == b.first; }),
                        pairs.end());
        }
        return pairs;
    }
    links_->Links()->FindValuesForKeys(*keys, pairs, all);
    return pairs;
}

namespace {

// Gives each value the keys of its links (owner: the value of each link), in key order.
// Row keys mostly fill their range: then a counting pass over the range orders the links by
// key, which costs less than sorting each value's keys; otherwise each value's keys are sorted.
void PutKeysInOrder(const std::vector<KeyLocator>& pairs, const std::vector<uint32_t>& owner,
                    std::vector<std::unique_ptr<Value>>* out) {
    if (pairs.empty()) return;
    uint64_t low = pairs[0].first, high = low;
    for (const KeyLocator& p : pairs) {
        low = std::min(low, p.first);
        high = std::max(high, p.first);
    }
    const uint64_t range = high - low + 1;
    if (range / 4 <= pairs.size() && range < 0xFFFFFFFFu) {
        std::vector<uint32_t> start(static_cast<size_t>(range) + 1, 0);
        for (const KeyLocator& p : pairs) ++start[p.first - low + 1];
        for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
        std::vector<uint32_t> byKey(pairs.size());
        for (uint32_t i = 0; i < pairs.size(); ++i) byKey[start[pairs[i].first - low]++] = i;
        for (uint32_t i : byKey)
            if (owner[i] != LocatorIndex::kNone) (*out)[owner[i]]->MutableKeys().push_back(pairs[i].first);
        return;
    }
    for (size_t i = 0; i < pairs.size(); ++i)
        if (owner[i] != LocatorIndex::kNone) (*out)[owner[i]]->MutableKeys().push_back(pairs[i].first);
    const uint32_t n = static_cast<uint32_t>(out->size());
    WorkQueue queue(n, 64);
    RunWorkers(ThreadsForItems(pairs.size(), kLinkChunk), [&](uint32_t) {
        uint32_t first, count;
        while (queue.TakeRange(&first, &count)) {
            for (uint32_t i = first; i < first + count; ++i) {
                std::vector<uint64_t>& k = (*out)[i]->MutableKeys();
                if (!std::is_sorted(k.begin(), k.end())) std::sort(k.begin(), k.end());
            }
        }
    });
}

// Sorted by locator, then key: the links of one value stand together.
void SortByLocator(std::vector<KeyLocator>& pairs) {
    std::sort(pairs.begin(), pairs.end(), [](const KeyLocator& a, const KeyLocator& b) {
        return a.second < b.second || (a.second == b.second && a.first < b.first);
    });
}

}  // namespace

uint32_t TagColumn::GetValuesByValues(std::vector<std::unique_ptr<Value>>* out, bool withKeys,
                                      std::vector<uint64_t>* keys, ValuesFilter* filter) {
    const bool restricted = keys && !keys->empty();
    out->reserve(values_->ValueCount());
    // With keys, the filter judges a value by its links from those keys, as the other path
    // does: it runs after the counting.
    values_->GetValues(*out, restricted ? nullptr : filter);
    if (out->empty() || (!restricted && !withKeys)) return static_cast<uint32_t>(out->size());
    std::vector<KeyLocator> pairs = LinksOfKeys(restricted ? keys : nullptr);
    if (restricted && pairs.empty()) {
        out->clear();
        return 0;
    }
    // Each link's value by a table lookup, rather than sorting a million links by locator.
    const uint32_t n = static_cast<uint32_t>(out->size());
    const LocatorIndex index(*out);
    std::vector<uint32_t> owner(pairs.size());
    {
        WorkQueue queue(static_cast<uint32_t>(pairs.size()), kLinkChunk);
        RunWorkers(ThreadsForItems(pairs.size(), kLinkChunk), [&](uint32_t) {
            uint32_t first, count;
            while (queue.TakeRange(&first, &count))
                for (uint32_t i = first; i < first + count; ++i) owner[i] = index.Find(pairs[i].second);
        });
    }
    std::vector<uint32_t> links(n, 0);
    for (uint32_t o : owner)
        if (o != LocatorIndex::kNone) ++links[o];
    if (withKeys) {
        for (uint32_t i = 0; i < n; ++i) {
            std::vector<uint64_t>& k = (*out)[i]->MutableKeys();
            k.clear();
            k.reserve(links[i]);
        }
        PutKeysInOrder(pairs, owner, out);
    }
    size_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        std::unique_ptr<Value>& v = (*out)[i];
        if (restricted) {
            if (links[i] == 0 || (filter && !filter->Matches(v.get(), links[i]))) continue;
            v->SetRefCount(links[i]);
        }
        if (kept != i) (*out)[kept] = std::move(v);
        ++kept;
    }
    out->resize(kept);
    return static_cast<uint32_t>(out->size());
}

uint32_t TagColumn::GetValuesByKeys(std::vector<std::unique_ptr<Value>>* out, bool withKeys,
                                    std::vector<uint64_t>* keys, ValuesFilter* filter) {
    std::vector<KeyLocator> pairs = LinksOfKeys(keys);
    SortByLocator(pairs);
    out->reserve(out->size() + pairs.size());
    uint32_t appended = 0;
    for (size_t i = 0; i < pairs.size();) {
        size_t end = i;
        while (end < pairs.size() && pairs[end].second == pairs[i].second) ++end;
        const uint32_t group = static_cast<uint32_t>(end - i);
        std::unique_ptr<Value> v = values_->GetValue(pairs[i].second);
        if (v && (!filter || filter->Matches(v.get(), group))) {
            v->SetRefCount(group);
            if (withKeys)
                for (size_t j = i; j < end; ++j) v->AddKey(pairs[j].first);
            out->push_back(std::move(v));
            ++appended;
        }
        i = end;
    }
    return appended;
}

bool TagColumn::FilterValuesByKeys(std::vector<std::unique_ptr<Value>>* values, std::vector<uint64_t>* keys,
                                   uint32_t limit) {
    if (!links_ || !values) return false;
    std::vector<Value*> view = Borrow(*values);
    if (links_->GetKeysForEachValue(view, limit) == 0) return false;
    if (!keys || keys->empty()) return true;
    size_t kept = 0;
    for (std::unique_ptr<Value>& v : *values) {
        std::vector<uint64_t> stay;
        for (uint64_t k : v->Keys())
            if (std::binary_search(keys->begin(), keys->end(), k)) stay.push_back(k);
        if (stay.empty()) continue;
        v->SetRefCount(static_cast<uint32_t>(stay.size()));
        v->MutableKeys() = std::move(stay);
        (*values)[kept++] = std::move(v);
    }
    values->resize(kept);
    return true;
}

uint32_t TagColumn::GetFormats(std::vector<std::unique_ptr<Value>>* out, bool withKeys,
                               std::vector<uint64_t>* keys) {
    if (!values_ || !out) return 0;
    ActivityScope activity(pod_, "GetFormats", kActivityEvent);
    std::vector<std::unique_ptr<Value>> all;
    std::vector<uint64_t> none;
    GetValues(&all, withKeys, keys ? keys : &none, nullptr);
    if (all.empty()) return 0;
    out->reserve(out->size() + all.size());
    TagColumn temp(id_, "TempColumn", 0);
    const uint32_t n = static_cast<uint32_t>(all.size());
    WorkQueue queue(n, kPatternChunk);
    RunWorkers(ThreadsForItems(n, kPatternChunk), [&](uint32_t) {
        uint32_t first, count;
        while (queue.TakeRange(&first, &count)) {
            for (uint32_t i = first; i < first + count; ++i) {
                Value* v = all[i].get();
                v->ToPattern();
                v->SetLocator(0);
                v->SetHash1(0);
                if (v->Keys().empty()) {
                    temp.values_->AddValue(v, false);
                } else {
                    temp.AddValue(v, false, false);
                }
                all[i].reset();
            }
        }
    });
    std::vector<uint64_t> allKeys;
    temp.GetValues(out, withKeys, &allKeys, nullptr);
    return 0;
}

uint32_t TagColumn::CopyValuesTo(TagColumn* target) {
    if (!target) return 0;
    std::vector<std::unique_ptr<Value>> all;
    std::vector<uint64_t> none;
    GetValues(&all, true, &none, nullptr);
    if (!target->links_ || !target->values_ || all.empty()) return 0;
    for (std::unique_ptr<Value>& v : all) v->SetLocator(0);
    std::vector<Value*> view = Borrow(all);
    return target->AddValues(&view, false, true);
}

uint32_t TagColumn::CopyRowsTo(TagColumn* target, const std::vector<uint64_t>& rows, uint64_t firstKey,
                              bool keyOrder) {
    if (!target || !links_ || !values_ || !target->links_ || !target->values_) return 0;
    if (!target->links_->EnsureLoaded()) return 0;
    RowsOfKeys rowOf;
    if (!rowOf.Build(rows)) return CopyRowsOneByOne(target, rows, firstKey);
    if (keyOrder && firstKey != 0) return CopyRowsInKeyOrder(target, rows, firstKey, rowOf);
    // The new keys of each value used, grouped by value (ordinals in the order met) without
    // sorting: one pass over every link, a count, a fill.
    LocatorOrdinals ordinals(std::min<size_t>(values_->ValueCount(), rows.size()) + 1);
    std::vector<uint64_t> locators;  // by ordinal
    std::vector<std::pair<uint32_t, uint64_t>> moved;  // (ordinal, new key)
    moved.reserve(rows.size());
    {
        std::vector<KeyLocator> all;
        if (!links_->GetLinks(all)) return 0;  // a short copy would pass for a whole one
        for (const KeyLocator& link : all) {
            const uint32_t row = rowOf.RowOf(link.first);
            if (row == RowsOfKeys::kNone) continue;
            bool fresh = false;
            const uint32_t ordinal = ordinals.Find(link.second, &fresh);
            if (fresh) locators.push_back(link.second);
            moved.emplace_back(ordinal, firstKey ? firstKey + row : link.first);
        }
    }
    std::vector<uint32_t> start(locators.size() + 1, 0);
    for (const auto& m : moved) ++start[m.first + 1];
    for (size_t i = 0; i < locators.size(); ++i) start[i + 1] += start[i];
    std::vector<uint64_t> newKeys(moved.size());
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (const auto& m : moved) newKeys[fill[m.first]++] = m.second;
    }
    std::vector<std::pair<uint32_t, uint64_t>>().swap(moved);

    // Each value goes in once with all its new keys, a batch at a time: the values first,
    // then the links key column by key column in key order (AddValuesThenLinks), not one
    // chain lookup per link.
    uint32_t linked = 0;
    std::vector<std::unique_ptr<Value>> batch;
    uint64_t wanted = 0;
    std::vector<uint64_t> unlinked;
    auto addBatch = [&] {
        if (batch.empty()) return;
        std::vector<Value*> view = Borrow(batch);
        unlinked.clear();
        // Callers copy several columns side by side: a few workers each.
        target->AddValuesThenLinks(&view, std::min<uint32_t>(kCopyThreads, ThreadsForItems(view.size(), kAddChunk)),
                                   nullptr, &unlinked);
        linked += static_cast<uint32_t>(wanted - unlinked.size());
        batch.clear();
        wanted = 0;
    };
    std::vector<uint8_t> taken(locators.size(), 0);
    auto take = [&](uint32_t ordinal, std::unique_ptr<Value> v) {
        taken[ordinal] = 1;
        v->SetLocator(0);
        std::vector<uint64_t>& keys = v->MutableKeys();
        keys.assign(newKeys.begin() + start[ordinal], newKeys.begin() + start[ordinal + 1]);
        wanted += keys.size();
        batch.push_back(std::move(v));
        if (batch.size() == kCopyBatch) addBatch();
    };
    // Most values used: one walk of the stored blocks (a lookup by locator searches its
    // block entry by entry); the rest, or a few, one by one in locator order.
    if (locators.size() >= values_->ValueCount() / 8) {
        ValuesBlockManager* manager = values_->Values();
        if (manager) manager->BringInForWalk();
        std::vector<std::unique_ptr<Value>> held;
        for (uint32_t slot = 0; manager && slot < manager->ChainSlotCount(); ++slot) {
            {
                std::lock_guard<std::mutex> guard(manager->ChainMutex(slot));
                for (StructuredBlock* b : manager->Chain(slot)) static_cast<ValuesBlock*>(b)->CollectValues(held, nullptr);
            }
            for (std::unique_ptr<Value>& v : held) {
                uint32_t ordinal = 0;
                if (ordinals.Lookup(v->Locator(), &ordinal) && !taken[ordinal]) take(ordinal, std::move(v));
            }
            held.clear();
        }
    }
    std::vector<std::pair<uint64_t, uint32_t>> missing;
    for (uint32_t i = 0; i < locators.size(); ++i)
        if (!taken[i] && locators[i] != 0) missing.emplace_back(locators[i], i);
    std::sort(missing.begin(), missing.end());
    for (const auto& [locator, ordinal] : missing)
        if (std::unique_ptr<Value> v = values_->GetValue(locator)) take(ordinal, std::move(v));
    addBatch();
    return linked;
}

// ---- check and repair

bool TagColumn::CheckLinks(IntegrityReport* sub, bool repair, uint64_t* linkTotal) {
    *linkTotal = 0;
    if (!links_) {
        sub->AddMessage("Links Vorlet pointer is NULL");
        return false;
    }
    std::vector<KeyLocator> all;
    if (!links_->GetLinks(all)) {
        // Nothing is repaired from links that were not all read.
        const Platform::Status why = links_->ReadBackFailure();
        sub->AddMessage("Links Vorlet could not be read" + (why.IsOk() ? std::string() : ": " + why.Message()));
        return false;
    }
    std::sort(all.begin(), all.end());
    bool result = true;
    uint32_t duplicates = 0;
    for (size_t i = 1; i < all.size(); ++i)
        if (all[i] == all[i - 1]) ++duplicates;
    if (duplicates != 0 && repair) {
        // A repeated pair is one link too many: it goes, and the reference repair below
        // then brings the value's count down to the links left.
        uint32_t removed = 0;
        for (size_t i = 1; i < all.size(); ++i) {
            if (all[i] != all[i - 1]) continue;
            uint64_t l = all[i].second;
            if (links_->RemoveLink(all[i].first, &l)) ++removed;
        }
        sub->fixes += removed;
        all.erase(std::unique(all.begin(), all.end()), all.end());
        duplicates = 0;
    }
    *linkTotal = all.size();
    const uint64_t saved = sub->expectedCount;
    sub->expectedCount = *linkTotal;
    result = links_->CheckIntegrity(sub) && result;
    sub->expectedCount = saved;
    if (links_->TagId() != id_) {
        sub->AddMessage("Links TagDefinition does not match");
        result = false;
    }
    if (duplicates != 0) {
        sub->AddMessage(std::to_string(duplicates) + " duplicate links found");
        result = false;
    }
    return result;
}

bool TagColumn::CheckValues(IntegrityReport* sub, bool repair, uint64_t linkTotal) {
    if (!values_) {
        sub->AddMessage("Values Vorlet pointer is NULL");
        return false;
    }
    std::vector<std::unique_ptr<Value>> all;
    values_->GetValues(all, nullptr);
    SortValues(all, true, true);
    const uint64_t saved = sub->expectedCount;
    sub->expectedCount = all.size();
    bool result = values_->CheckIntegrity(sub);
    sub->expectedCount = saved;
    if (repair) linkTotal -= MergeStoredTwice(sub, &all);
    uint64_t zeroRefs = 0, refTotal = 0, duplicates = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i]->RefCount() == 0) ++zeroRefs;
        refTotal += all[i]->RefCount();
    }
    if (!repair)
        for (const std::vector<size_t>& group : StoredTwice(all)) duplicates += group.size() - 1;
    if (duplicates != 0) {
        sub->AddMessage(std::to_string(duplicates) + " duplicate values found");
        result = false;
    }
    if (zeroRefs != 0) {
        sub->AddMessage(std::to_string(zeroRefs) + " values found with a zero refCount");
        result = false;
    }
    if (values_->TagId() != id_) {
        sub->AddMessage("Values TagDefinition does not match");
        result = false;
    }
    if (refTotal != linkTotal) {
        if (repair) {
            if (links_ && links_->Usable()) {
                const uint32_t n = static_cast<uint32_t>(all.size());
                WorkQueue queue(n, kRepairChunk);
                uint32_t found = 0;
                std::vector<Value*> view = Borrow(all);
                RunWorkers(ThreadsForItems(n, kRepairChunk), [&](uint32_t) {
                    links_->Links()->FillKeysOfValues(&queue, view, &found, 0xFFFFFFFF);
                });
                for (const std::unique_ptr<Value>& v : all) {
                    const int64_t diff = static_cast<int64_t>(v->Keys().size()) - v->RefCount();
                    if (diff == 0) continue;
                    uint64_t l = v->Locator();
                    values_->AdjustReferences(&l, static_cast<int32_t>(diff));
                    ++sub->fixes;
                }
            }
        } else {
            sub->AddMessage("Total reference counts " + std::to_string(refTotal) + " do not match total links " +
                            std::to_string(linkTotal));
            result = false;
        }
    }
    return result;
}

bool TagColumn::CheckIntegrity(IntegrityReport* report) {
    if (!report) return false;
    IntegrityReport sub;
    sub.deep = report->deep;
    sub.repair = report->repair;
    if (links_) {
        std::lock_guard<std::mutex> guard(report->lock);
        sub.keys = report->keys;
    }
    uint64_t linkTotal = 0;
    bool result = CheckLinks(&sub, report->repair != 0, &linkTotal);
    result = CheckValues(&sub, report->repair != 0, linkTotal) && result;
    if (!result) {
        report->AddMessage("\nErrors found in column: " + name_ + "\n{\n" + sub.text + "}");
    }
    report->AddFixes(sub.fixes);
    for (uint64_t key : sub.missingKeys) report->AddMissingKey(key);
    return result;
}
