// The bulk add of a values object: values sorted into the store's order and stored a chain
// at a time, new values written into blocks in sorted runs instead of one insert each.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/platform/Cpu.h"
#include "engine/storage/MaxRefCountException.h"
#include "engine/values/AsciiText.h"
#include "engine/values/ShareCounts.h"
#include "engine/values/Value.h"
#include "engine/storage/ValuesBlockManager.h"

namespace Vorlet {

namespace {

constexpr uint32_t kNoLimit = 0xFFFFFFFF;
// Records built at a time by the bulk add (40 B each): a few MB, in cache while scattered.
constexpr uint32_t kRecordBatch = 1 << 17;

// Bit i set when byte i of the text (i < 8) is an upper-case ASCII letter.
uint8_t UpperLetters(const char* text) {
    uint8_t bits = 0;
    for (int i = 0; i < 8 && text[i]; ++i)
        if (text[i] >= 'A' && text[i] <= 'Z') bits = static_cast<uint8_t>(bits | 1u << i);
    return bits;
}

// A NaN equals nothing, itself included, while a run folds equal keys: AddValue stores each one.
bool IsNaNValue(const Value* v) {
    if (v->Type() == DataType::FLOAT) {
        float x;
        std::memcpy(&x, v->RawData(), sizeof x);
        return std::isnan(x);
    }
    if (!IsDoubleType(v->Type())) return false;
    double x;
    std::memcpy(&x, v->RawData(), sizeof x);
    return std::isnan(x);
}

// The new classes of a chain, listed in the run's sorted order, into the order blocks are
// filled: by entry size, then the block order (texts of one folded prefix compared whole).
template <typename Classes>
void SortNewClasses(const Classes& classes, std::vector<uint32_t>* newClasses, std::vector<uint64_t>* bySize,
                    bool isText) {
    std::vector<uint32_t>& list = *newClasses;
    if (list.empty()) return;
    bool oneSize = true;
    for (size_t i = 1; i < list.size() && oneSize; ++i)
        oneSize = classes[list[i]].first->entrySize == classes[list[0]].first->entrySize;
    if (!oneSize) {
        // Class numbers rise with the sorted order, so size then number is size then order.
        bySize->resize(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            (*bySize)[i] = uint64_t{classes[list[i]].first->entrySize} << 32 | list[i];
        std::sort(bySize->begin(), bySize->end());
        for (size_t i = 0; i < list.size(); ++i) list[i] = static_cast<uint32_t>((*bySize)[i]);
    }
    if (!isText) return;
    for (size_t g = 0; g < list.size();) {
        const auto& head = *classes[list[g]].first;
        size_t end = g + 1;
        while (end < list.size() && classes[list[end]].first->order == head.order &&
               classes[list[end]].first->entrySize == head.entrySize)
            ++end;
        if (end - g > 1) {
            // One order key: texts of 8 bytes or more are equal ignoring case up to there;
            // shorter ones are equal ignoring case throughout, spellings of one text.
            const bool longTexts = (head.order & 0xFF) != 0;
            std::sort(list.begin() + static_cast<std::ptrdiff_t>(g), list.begin() + static_cast<std::ptrdiff_t>(end),
                      [&](uint32_t a, uint32_t b) {
                          const char* x = classes[a].first->text;
                          const char* y = classes[b].first->text;
                          const int r = longTexts ? AsciiCompareNoCase(x + 8, y + 8) : 0;
                          return r != 0 ? r < 0 : std::strcmp(x, y) < 0;
                      });
        }
        g = end;
    }
}

}  // namespace

// ---- blocks

uint64_t ValuesBlock::OrderKey(DataType type, const void* bytes) {
    if (type == DataType::STRING) {
        const char* text = static_cast<const char*>(bytes);
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i) {
            const unsigned char c = text && *text ? static_cast<unsigned char>(AsciiLower(*text++)) : 0;
            word = word << 8 | c;
        }
        return word;
    }
    if (type == DataType::FLOAT) {
        // The single in the first 4 bytes, ordered as the double family below.
        float x;
        std::memcpy(&x, bytes, 4);
        if (std::isnan(x)) return ~uint64_t{0};
        uint32_t single;
        std::memcpy(&single, &x, 4);
        if (x == 0.0f) single = 0;
        return single >> 31 ? ~single : single | uint32_t{1} << 31;
    }
    uint64_t bits;
    std::memcpy(&bits, bytes, 8);
    if (!IsDoubleType(type)) return bits ^ uint64_t{1} << 63;  // signed 64-bit order
    double x;
    std::memcpy(&x, bytes, 8);
    if (x == 0.0) bits = 0;  // -0.0 equals +0.0
    if (std::isnan(x)) return ~uint64_t{0};  // after every number, as blocks keep a NaN
    return bits >> 63 ? ~bits : bits | uint64_t{1} << 63;
}

uint16_t ValuesBlock::FillEmpty(NewEntry* entries, size_t count, uint16_t entrySize, uint8_t hash1Index,
                               uint8_t hash2Index) {
    ResidentLock guard(this);
    if (!guard) return 0;
    if (!data || count == 0 || StoredCount() != 0 || !IsUsableEntrySize(entrySize)) return 0;
    const uint16_t room = static_cast<uint16_t>(kEntryAreaSize / entrySize);
    uint64_t total = 0;
    uint16_t k = 0;
    while (k < count && k < room && total + entries[k].references <= 0xFFFFFFFFull) total += entries[k++].references;
    if (k == 0) return 0;
    StructuredBlockHeader h;
    h.signature = kValuesBlockSignature;
    h.count = k;
    h.entrySize = entrySize;
    h.hash1Index = hash1Index;
    h.hash2Index = hash2Index;
    h.nextId = static_cast<uint16_t>(k + 1);
    h.totalReferences = static_cast<uint32_t>(total);
    std::memset(data, 0, kBlockSize);
    h.Store(data);
    capacity = room;
    for (uint16_t i = 0; i < k; ++i) {
        NewEntry& e = entries[i];
        uint8_t* at = Entries() + static_cast<size_t>(i) * entrySize;
        StoreU16(at, kValueEntryIdOffset, static_cast<uint16_t>(i + 1));
        StoreU32(at, kValueEntryCountOffset, e.references);
        std::memcpy(at + kValueEntryBytesOffset, e.bytes, e.size);
        e.locator = LocatorOf(i);
    }
    if (SummaryUsable()) {
        BuildSummary(k, [&](uint16_t i) { return SummaryKeyOf(entries[i].bytes, entries[i].key); });
    }
    SetFullAfterWrite(k >= capacity);
    dirty = 1;
    return k;
}

uint16_t ValuesBlock::MergeInto(NewEntry* entries, size_t count, uint16_t entrySize) {
    std::lock_guard<CheckedMutex> guard(blockMutex);
    // A full block refuses without its bytes: one that left memory stays out.
    if (full || !ResidentLocked()) return 0;
    if (!data || count == 0 || full || IdsExhausted() || StoredCount() == 0) return 0;
    if (entrySize != StoredEntrySize()) return 0;
    const uint16_t n = Readable();
    if (n == 0 || n >= capacity || StoredCount() != n) return 0;
    const uint16_t nextId = NextId();
    const size_t room = std::min<size_t>(capacity - n, kLastValueId - nextId);
    uint64_t total = TotalReferences();
    uint16_t m = 0;
    while (m < count && m < room && total + entries[m].references <= 0xFFFFFFFFull) total += entries[m++].references;
    if (m == 0) return 0;
    // From the back, the largest new entry first: the stored entries it sorts before are a
    // run at the end of those not yet moved, found by halving and moved up in one piece. A
    // few entries merged into a long block so read a few of its entries, not all. Compared
    // in the block's order (CompareTexts for texts, the order key for numbers).
    const bool asText = dataType == DataType::STRING;
    Scratch s;
    auto before = [&](const NewEntry& e, uint64_t order, int at) {
        const void* stored = Operand(static_cast<uint16_t>(at), asText, s);
        if (asText) return CompareTexts(static_cast<const char*>(e.bytes), static_cast<const char*>(stored)) < 0;
        return order < OrderKey(dataType, stored);
    };
    uint8_t* const slots = Entries();
    auto slot = [&](int k) { return slots + static_cast<size_t>(k) * entrySize; };
    int i = n - 1;  // the last stored entry not yet moved
    for (int j = m - 1; j >= 0; --j) {
        NewEntry& e = entries[j];
        const uint64_t order = asText ? 0 : OrderKey(dataType, e.bytes);
        int low = 0, high = i + 1;
        while (low < high) {
            const int mid = low + (high - low) / 2;
            if (before(e, order, mid)) high = mid;
            else low = mid + 1;
        }
        if (low <= i) std::memmove(slot(low + j + 1), slot(low), static_cast<size_t>(i - low + 1) * entrySize);
        uint8_t* at = slot(low + j);
        std::memset(at, 0, entrySize);
        const uint16_t id = static_cast<uint16_t>(nextId + j);
        StoreU16(at, kValueEntryIdOffset, id);
        StoreU32(at, kValueEntryCountOffset, e.references);
        std::memcpy(at + kValueEntryBytesOffset, e.bytes, e.size);
        e.locator = MakeLocator(index, Hash1Index(), Hash2Index(), id);
        if (summaryBuilt_) AddHashToSummary(SummaryKeyOf(e.bytes, e.key));
        i = low - 1;
    }
    StoreU16(data, StructuredBlockHeader::kNextIdOffset, static_cast<uint16_t>(nextId + m));
    SetTotal(static_cast<uint32_t>(total));
    StoreU16(data, StructuredBlockHeader::kCountOffset, static_cast<uint16_t>(n + m));
    SetFullAfterWrite(n + m >= capacity);
    dirty = 1;
    return m;
}

// ---- the manager

namespace {

constexpr size_t kBucketedRun = 4096;  // a run this long is first split by its order keys

}  // namespace

// A value of the sorted path, built straight into its place in its chain's run, where the
// run is sorted.
struct ValuesBlockManager::ChainRecord {
    uint64_t order;  // OrderKey
    uint64_t key;    // IndexKey
    union {
        const char* text;  // a text's bytes, the Value's own
        uint64_t bits;     // a number's 8 bytes
    };
    uint32_t index;
    uint32_t references;
    uint16_t size;  // stored bytes
    uint16_t entrySize;
    // A text's upper-case letters among its first 8 bytes (bit i: byte i): with the order
    // key it gives every byte of a text of up to 7, and tells most spellings apart.
    uint8_t upper;

    const void* Bytes(bool isText) const { return isText ? static_cast<const void*>(text) : &bits; }
};

// Where the values of the sorted path went, written by each chain's worker: the values are
// the caller's, so each index belongs to one chain.
struct ValuesBlockManager::ChainOutcome {
    std::vector<uint8_t>* added;
    std::vector<uint64_t>* locators;
    uint32_t* counts;  // the entry's references after the add
};

// What AddChainRun builds per chain, kept by each worker from one chain to the next.
struct ValuesBlockManager::ChainScratch {
    struct Class {
        const ChainRecord* first;
        uint64_t references;
        uint64_t locator;
        uint32_t count;
        uint8_t state;
    };
    std::vector<Class> classes;
    std::vector<uint32_t> classOf;
    std::vector<uint64_t> bySize;  // entry size << 32 | place among the new classes
    std::vector<uint32_t> newClasses;
    std::vector<std::pair<uint64_t, StructuredBlock*>> pairs;
    std::vector<StructuredBlock*> named;
    std::vector<ValuesBlock::NewEntry> entries;
};

uint32_t ValuesBlockManager::AddValuesByChain(const std::vector<Value*>& values, uint32_t threads,
                                              std::vector<uint8_t>* added, int* newCount,
                                              std::vector<uint64_t>* locators,
                                              const std::function<bool(Value*)>& accept) {
    const size_t n = values.size();
    added->assign(n, 0);
    if (locators) locators->assign(n, 0);
    if (n == 0) return 0;
    threads = std::max<uint32_t>(threads, 1);
    const uint32_t count32 = static_cast<uint32_t>(n);
    const bool isText = dataType == DataType::STRING;

    // 1: each value's route, its chain for the sorted path, counted per share and chain on
    // the workers. Only the chain is kept: 2 builds the records from the values again, a
    // batch of neighbouring chains at a time, straight into their places in a buffer the
    // size of a batch, so that the records of a million values never take fresh memory
    // and their scattered writes stay in cache. Chain slots are below 255 x 255, so below
    // the two marks.
    constexpr uint16_t kSkip = 0xFFFF, kOneByOne = 0xFFFE;
    std::unique_ptr<uint16_t[]> route(new uint16_t[n]);  // each written by its share
    const uint32_t slots = ChainSlotCount();
    const uint32_t shares = ThreadsForItems(n, kAddChunk, threads);
    const size_t per = (n + shares - 1) / shares;
    std::vector<uint32_t> place(size_t{slots} * shares, 0);  // [share][slot]: a share's counts together
    // Values of another type than the object's, or of a type without an index key, take
    // AddValue: the sorted path orders and folds by that key.
    const uint64_t zero = 0;
    const bool keyed = ValuesBlock::IndexKey(dataType, &zero) != 0;
    RunWorkers(shares, [&](uint32_t t) {
        uint32_t* counts = place.data() + size_t{t} * slots;
        const auto every = [](size_t) { return true; };
        VisitValuesAhead(values, t * per, std::min(n, (t + 1) * per), isText, every, [&](size_t i) {
            Value* v = values[i];
            route[i] = kSkip;
            if (!v || v->RefCount() == 0 || v->StoredLength() > kMaxStoredValueBytes) return;
            if (accept && !accept(v)) return;
            if (!keyed || v->Type() != dataType || IsNaNValue(v)) {
                route[i] = kOneByOne;
                return;
            }
            const uint16_t slot = static_cast<uint16_t>(SlotOfValue(v));
            route[i] = slot;
            ++counts[slot];
        });
    });
    std::vector<uint32_t> start;
    const uint32_t sorted = PlacesFromShareCounts(place, shares, slots, &start);
    std::vector<uint32_t> oneByOne;
    for (size_t i = 0; i < n; ++i)
        if (route[i] == kOneByOne) oneByOne.push_back(static_cast<uint32_t>(i));
    int fresh = 0;
    std::mutex mergeMutex;
    std::vector<uint64_t> ownLocators;
    // Read only where a chain's run wrote it.
    std::unique_ptr<uint32_t[]> counts(sorted != 0 ? new uint32_t[n] : nullptr);
    if (!locators && sorted != 0) ownLocators.assign(n, 0);
    ChainOutcome outcome{added, locators ? locators : &ownLocators, counts.get()};
    if (sorted != 0) {
        uint32_t longest = 0;
        for (uint32_t s = 0; s < slots; ++s) longest = std::max(longest, start[s + 1] - start[s]);
        const uint32_t room = std::min(sorted, std::max(longest, kRecordBatch));
        std::unique_ptr<ChainRecord[]> batch(new ChainRecord[room]);  // written before read
        const uint32_t workers = std::min<uint32_t>(threads, ThreadsForItems(sorted, kAddChunk));
        std::vector<ChainScratch> scratches(workers);
        std::vector<uint64_t> busy;  // run length << 32 | slot
        for (uint32_t from = 0; from < slots;) {
            uint32_t to = from + 1;
            while (to < slots && start[to + 1] - start[from] <= room) ++to;
            const uint32_t base = start[from];
            if (start[to] == base) {
                from = to;
                continue;
            }
            // 2: the batch's records, each share's by its own worker, so every chain's run
            // keeps the caller's order.
            RunWorkers(shares, [&](uint32_t t) {
                uint32_t* at = place.data() + size_t{t} * slots;
                const auto inBatch = [&](size_t i) { return route[i] >= from && route[i] < to; };
                VisitValuesAhead(values, t * per, std::min(n, (t + 1) * per), isText, inBatch, [&](size_t i) {
                    const uint16_t slot = route[i];
                    Value* v = values[i];
                    const void* bytes = v->RawData();
                    ChainRecord& r = batch[at[slot]++ - base];
                    r.order = ValuesBlock::OrderKey(dataType, bytes);
                    r.key = ValuesBlock::IndexKey(dataType, bytes);
                    if (isText) {
                        r.text = static_cast<const char*>(bytes);
                        r.upper = UpperLetters(r.text);
                    } else {
                        std::memcpy(&r.bits, bytes, sizeof r.bits);
                    }
                    r.index = static_cast<uint32_t>(i);
                    r.references = v->RefCount();
                    r.size = static_cast<uint16_t>(v->StoredLength());
                    r.entrySize = ValuesBlock::EntrySizeFor(v);
                });
            });
            // The batch's chains that got values, longest first, one per take: a column's
            // values may crowd into a few neighbouring chains (texts sharing a first letter
            // share a chain row), which slot-order chunks would leave to one or two workers.
            busy.clear();
            for (uint32_t s = from; s < to; ++s)
                if (start[s] != start[s + 1]) busy.push_back(uint64_t{start[s + 1] - start[s]} << 32 | s);
            std::sort(busy.begin(), busy.end(), std::greater<uint64_t>());
            WorkQueue queue(static_cast<uint32_t>(busy.size()), 1);
            RunWorkers(std::min<uint32_t>(workers, static_cast<uint32_t>(busy.size())), [&](uint32_t w) {
                std::vector<uint32_t> fallback;
                int made = 0;
                uint32_t at, count;
                while (queue.TakeRange(&at, &count)) {
                    const uint32_t s = static_cast<uint32_t>(busy[at]);
                    made += AddChainRun(s, batch.get() + (start[s] - base), start[s + 1] - start[s], values, &outcome,
                                        &fallback, &scratches[w]);
                }
                std::lock_guard<std::mutex> guard(mergeMutex);
                fresh += made;
                oneByOne.insert(oneByOne.end(), fallback.begin(), fallback.end());
            });
            from = to;
        }
    }
    // The Values stored by chain as AddValue leaves them.
    if (sorted != 0) {
        const std::vector<uint64_t>& placed = *outcome.locators;
        WorkQueue queue(count32, kAddChunk);
        RunWorkers(threads, [&](uint32_t) {
            uint32_t first, count;
            while (queue.TakeRange(&first, &count)) {
                for (uint32_t i = first; i < first + count; ++i) {
                    if (route[i] >= kOneByOne || !(*added)[i]) continue;
                    values[i]->SetLocator(placed[i]);
                    values[i]->SetResultCount(counts[i]);
                }
            }
        });
    }
    // 3: the rest one at a time, as AddValue stores them.
    if (!oneByOne.empty()) {
        WorkQueue queue(static_cast<uint32_t>(oneByOne.size()), kAddChunk);
        RunWorkers(std::min<uint32_t>(threads, ThreadsForItems(oneByOne.size(), kAddChunk)), [&](uint32_t) {
            int made = 0;
            uint32_t first, count;
            while (queue.TakeRange(&first, &count)) {
                for (uint32_t k = first; k < first + count; ++k) {
                    const uint32_t i = oneByOne[k];
                    bool isNew = false;
                    if (!AddValue(values[i], kNoLimit, &isNew)) continue;
                    (*added)[i] = 1;
                    if (locators) (*locators)[i] = values[i]->Locator();
                    if (isNew) ++made;
                }
            }
            std::lock_guard<std::mutex> guard(mergeMutex);
            fresh += made;
        });
    }
    if (newCount) *newCount += fresh;
    return static_cast<uint32_t>(std::count(added->begin(), added->end(), uint8_t{1}));
}

void ValuesBlockManager::SortRun(ChainRecord* run, size_t count) {
    const auto before = [](const ChainRecord& a, const ChainRecord& b) {
        if (a.order != b.order) return a.order < b.order;
        if (a.key != b.key) return a.key < b.key;
        return a.index < b.index;
    };
    // A column added in its own order (row numbers, dates) comes sorted already.
    if (std::is_sorted(run, run + count, before)) return;
    if (count < kBucketedRun) {
        std::sort(run, run + count, before);
        return;
    }
    // A long run is first dealt in place into 256 buckets by the highest 8 bits of the order
    // key that differ within it, in bucket order, then each bucket is sorted: the sort's
    // ties are broken by index, so its result is the one order whatever the dealing left.
    uint64_t differ = 0;
    for (size_t r = 1; r < count; ++r) differ |= run[r].order ^ run[0].order;
    const uint32_t top = differ == 0 ? 0 : 63 - Platform::CountLeadingZeros64(differ);
    const uint32_t shift = std::max(top, 7u) - 7;
    const auto bucket = [&](const ChainRecord& r) { return static_cast<uint8_t>(r.order >> shift); };
    size_t end[256] = {}, next[256];
    for (size_t r = 0; r < count; ++r) ++end[bucket(run[r])];
    size_t sum = 0;
    for (size_t b = 0; b < 256; ++b) {
        next[b] = sum;
        sum += end[b];
        end[b] = sum;
    }
    for (size_t b = 0; b < 256; ++b) {
        while (next[b] < end[b]) {
            ChainRecord& here = run[next[b]];
            const uint8_t to = bucket(here);
            if (to == b) {
                ++next[b];
            } else {
                std::swap(here, run[next[to]++]);
            }
        }
    }
    for (size_t b = 0, from = 0; b < 256; from = end[b++]) std::sort(run + from, run + end[b], before);
}

int ValuesBlockManager::AddChainRun(uint32_t slot, ChainRecord* run, size_t count, const std::vector<Value*>& values,
                                    ChainOutcome* outcome, std::vector<uint32_t>* fallback, ChainScratch* scratch) {
    // Equal values side by side, the first of the caller's order first: numbers by their
    // order key (equal keys, equal values), texts by folded prefix and hash, the texts
    // themselves compared only within a run of both equal: a text is one value with the
    // same bytes only, never with another spelling. No Value is read here. The run comes
    // in the caller's order and is sorted in place, its indexes breaking ties.
    const bool isText = dataType == DataType::STRING;
    using Class = ChainScratch::Class;
    SortRun(run, count);
    enum : uint8_t { kPending, kStored, kFallback, kUnread };
    // Each set of equal values is one class, its first value standing for it.
    std::vector<Class>& classes = scratch->classes;
    classes.clear();
    classes.reserve(count);
    std::vector<uint32_t>& classOf = scratch->classOf;
    classOf.resize(count);  // by place in the sorted run
    size_t groupClasses = 0;  // the first class of the current run of equal order and key
    for (size_t r = 0; r < count; ++r) {
        const ChainRecord& rec = run[r];
        const bool sameGroup = r > 0 && rec.order == run[r - 1].order && rec.key == run[r - 1].key;
        if (!sameGroup) groupClasses = classes.size();
        size_t c = groupClasses;
        if (!sameGroup) {
            c = classes.size();
        } else if (isText) {
            // A text of up to 7 bytes lies whole in its order key and upper-case marks; longer
            // ones of the same marks are compared.
            const bool whole = (rec.order & 0xFF) == 0;
            while (c < classes.size() && (classes[c].first->upper != rec.upper ||
                                          (!whole && std::strcmp(classes[c].first->text, rec.text) != 0)))
                ++c;
        }
        if (c == classes.size()) classes.push_back(Class{&rec, 0, 0, 0, kPending});
        classes[c].references += rec.references;
        classOf[r] = static_cast<uint32_t>(c);
    }
    std::vector<uint32_t>& newClasses = scratch->newClasses;
    newClasses.clear();
    newClasses.reserve(classes.size());
    std::vector<std::pair<uint64_t, StructuredBlock*>>& pairs = scratch->pairs;
    pairs.clear();
    pairs.reserve(classes.size());
    int made = 0;
    {
        std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
        std::vector<StructuredBlock*>& chain = Chain(slot);
        std::vector<StructuredBlock*>& named = scratch->named;
        const bool byIndex = !chain.empty() && LookUpByIndex();
        const ChainFilter* filter = chain.empty() || byIndex ? nullptr : HeldChainFilter(slot);
        uint32_t lookups = 0, searched = 0;
        for (uint32_t c = 0; c < classes.size(); ++c) {
            Class& k = classes[c];
            if (k.references >= kNoLimit) {
                k.state = kFallback;
                continue;
            }
            if (filter) ++lookups;
            if (chain.empty() || (filter && !filter->MayHold(k.first->key))) {
                newClasses.push_back(c);
                continue;
            }
            // A value the object may hold already: searched as AddValue searches.
            Value* rep = values[k.first->index];
            const uint32_t own = rep->RefCount();
            rep->SetRefCount(static_cast<uint32_t>(k.references));
            try {
                using Lookup = ValuesBlock::Lookup;
                Lookup found = Lookup::Absent;
                if (!byIndex ||
                    !AddToEqualIndexed(slot, k.first->key, rep, kNoLimit, k.first->entrySize, named, &found))
                    found = AddToEqualInChain(slot, rep, kNoLimit, k.first->entrySize, &searched);
                if (found == Lookup::Found) {
                    k.state = kStored;
                    k.locator = rep->Locator();
                    k.count = rep->ResultCount();
                } else if (found == Lookup::Unread) {
                    // A block that did not read may hold it: stored nowhere, rather than twice.
                    k.state = kUnread;
                }
            } catch (const Exceptions::MaxRefCountException&) {
                k.state = kFallback;
            }
            rep->SetRefCount(own);
            if (k.state == kPending) newClasses.push_back(c);
        }
        if (lookups != 0) {
            filterLookups_.fetch_add(lookups, std::memory_order_relaxed);
            walkedBlocks_.fetch_add(searched, std::memory_order_relaxed);
        }
        SortNewClasses(classes, &newClasses, &scratch->bySize, isText);
        const uint8_t hash1Index = static_cast<uint8_t>(slot % hash1), hash2Index = static_cast<uint8_t>(slot / hash1);
        std::vector<ValuesBlock::NewEntry>& entries = scratch->entries;
        entries.reserve(newClasses.size());
        for (size_t g = 0; g < newClasses.size();) {
            const uint16_t entrySize = classes[newClasses[g]].first->entrySize;
            size_t end = g;
            while (end < newClasses.size() && classes[newClasses[end]].first->entrySize == entrySize) ++end;
            entries.clear();
            for (size_t i = g; i < end; ++i) {
                const Class& k = classes[newClasses[i]];
                entries.push_back(
                    {k.first->Bytes(isText), k.first->size, static_cast<uint32_t>(k.references), k.first->key, 0});
            }
            size_t placed = 0;
            auto note = [&](StructuredBlock* block, size_t took) {
                for (size_t i = placed; i < placed + took; ++i) {
                    Class& k = classes[newClasses[g + i]];
                    k.state = kStored;
                    k.locator = entries[i].locator;
                    k.count = entries[i].references;
                    pairs.emplace_back(k.first->key, block);
                }
                placed += took;
                made += static_cast<int>(took);
            };
            // Room left in the chain's blocks of this size first, the last block first, as
            // single adds look; then fresh blocks filled in order.
            for (size_t b = chain.size(); b-- > 0 && placed < entries.size();) {
                auto* block = static_cast<ValuesBlock*>(chain[b]);
                // Most of a long chain is full: passed without the lock, and without
                // bringing a block that left memory back.
                if (block->SeemsFull()) continue;
                const uint16_t took = block->MergeInto(entries.data() + placed, entries.size() - placed, entrySize);
                if (took == 0) continue;
                CountAddedEntries(block, took, true);
                note(block, took);
            }
            while (placed < entries.size()) {
                StructuredBlock* block = TakeEmptyBlock();
                if (!block) break;
                const uint16_t took = static_cast<ValuesBlock*>(block)->FillEmpty(
                    entries.data() + placed, entries.size() - placed, entrySize, hash1Index, hash2Index);
                if (took == 0) {
                    AddToEmptyList(block);
                    break;
                }
                FileInHeldChain(block, slot);
                entryCount += took;
                note(block, took);
            }
            g = end;
        }
        for (const auto& [key, block] : pairs) NoteInChainFilter(slot, key, block);
        // Until a fill has begun the index needs no pairs: the fill reads these blocks, which
        // already hold the values (checked after they took them, under the chain's mutex).
        if (valueIndex_.FillBegun())
            for (const auto& [key, block] : pairs) valueIndex_.Add(key, block);
    }
    const size_t fallbackFrom = fallback->size();
    for (size_t r = 0; r < count; ++r) {
        const Class& k = classes[classOf[r]];
        const uint32_t i = run[r].index;
        if (k.state == kFallback) {
            fallback->push_back(i);
        } else if (k.state == kStored) {
            // Given to the Values later, in their own order: written here, in the chain's,
            // each would cost a cache miss.
            (*outcome->added)[i] = 1;
            (*outcome->locators)[i] = k.locator;
            outcome->counts[i] = k.count;
        }
    }
    // AddValue takes them in the caller's order, as it met them.
    std::sort(fallback->begin() + static_cast<std::ptrdiff_t>(fallbackFrom), fallback->end());
    return made;
}

}  // namespace Vorlet
