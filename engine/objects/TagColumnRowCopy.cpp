// The row copy into new keys: the source's links are read once and ordered by row, each
// value used is stored once with its reference count, and the links go in key order,
// since row i becomes key firstKey + i.
#include <algorithm>
#include <atomic>
#include <memory>

#include "engine/platform/Cpu.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/PodTable.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagColumnCopyThreads.h"
#include "engine/storage/LinksBlock.h"
#include "engine/storage/LinksBlockManager.h"
#include "engine/storage/PodStorage.h"
#include "engine/storage/ValuesBlock.h"
#include "engine/storage/ValuesBlockManager.h"
#include "engine/values/KeyTables.h"

using namespace Vorlet;

namespace {

constexpr uint32_t kValueChunk = 1000;
// Locators looked up this far ahead of their use have their table slots loaded by then.
constexpr size_t kAhead = 16;
constexpr uint32_t kNoOrdinal = ~uint32_t{0};
// The values object is copied by blocks only when the rows hold at least this share of
// the column's links: each link of a row left out costs a reference dropped in the copy.
// Measured on 1M rows (ResultSetBench, BM_SaveToTable_Share) the copy costs more CPU at a
// quarter of the rows, less from about 30% on, and a third of the value-by-value copy's at
// three quarters.
constexpr uint64_t kCloneShareNumerator = 2, kCloneShareDenominator = 5;
// Blocks of links read per worker turn.
constexpr uint32_t kLinkBlockChunk = 8;

// Locator -> ordinal in several tables, each filled by its own worker; the ordinals of a
// part follow those of the parts before it once the bases are set.
class PartedOrdinals {
public:
    PartedOrdinals(uint32_t parts, size_t expected) : base_(parts, 0) {
        for (uint32_t p = 0; p < parts; ++p) parts_.emplace_back(expected / parts + 1);
    }
    // Other bits of the locator than the tables' own slots choose the part.
    uint32_t PartOf(uint64_t locator) const {
        return static_cast<uint32_t>(((locator * 0xC2B2AE3D27D4EB4Full) >> 40) % parts_.size());
    }
    LocatorOrdinals& Part(uint32_t p) { return parts_[p]; }
    void SetBase(uint32_t p, uint32_t base) { base_[p] = base; }
    uint32_t Base(uint32_t p) const { return base_[p]; }
    void Prefetch(uint64_t locator) const { parts_[PartOf(locator)].Prefetch(locator); }
    bool Lookup(uint64_t locator, uint32_t* ordinal) const {
        const uint32_t p = PartOf(locator);
        if (!parts_[p].Lookup(locator, ordinal)) return false;
        *ordinal += base_[p];
        return true;
    }

private:
    std::vector<LocatorOrdinals> parts_;
    std::vector<uint32_t> base_;
};

uint32_t KeyColumnsOf(LinksVorlet* links) {
    const uint32_t columns = links->Links()->hash1;
    return columns ? columns : 1;
}

// Each key column's run of pairs (keys ascending within it, so they mostly go to the ends
// of their blocks) added on workers; the answer has 1 for each pair linked.
std::vector<uint8_t> AddPairsByKeyColumn(LinksVorlet* links, const std::vector<KeyLocator>& pairs,
                                         const std::vector<uint64_t>& columnStart, uint32_t threads) {
    const uint32_t columns = static_cast<uint32_t>(columnStart.size() - 1);
    std::vector<uint8_t> linked(pairs.size(), 0);
    WorkQueue queue(columns, 1);
    RunWorkers(std::min<uint32_t>(threads, columns), [&](uint32_t) {
        std::vector<KeyLocator> part;
        std::vector<uint8_t> added;
        uint32_t first, count;
        while (queue.TakeRange(&first, &count)) {
            for (uint32_t c = first; c < first + count; ++c) {
                if (columnStart[c] == columnStart[c + 1]) continue;
                part.assign(pairs.begin() + static_cast<std::ptrdiff_t>(columnStart[c]),
                            pairs.begin() + static_cast<std::ptrdiff_t>(columnStart[c + 1]));
                links->AddLinkPairs(part, added);
                std::copy(added.begin(), added.end(), linked.begin() + static_cast<std::ptrdiff_t>(columnStart[c]));
            }
        }
    });
    return linked;
}

// Each copied row's locator (locatorOf, by row) and the locators of the links of rows left
// out, read block by block on workers. False when a row has two links or a link names no
// value (the caller then copies value by value), or when too few of the links are copied
// for a block copy to pay.
bool ReadRowLocators(LinksVorlet* links, const RowsOfKeys& rowOf, size_t rows, uint32_t threads,
                     std::unique_ptr<std::atomic<uint64_t>[]>* locatorOf, std::vector<uint64_t>* leftOut) {
    locatorOf->reset(new std::atomic<uint64_t>[rows]());
    leftOut->clear();
    // No links: every row is empty.
    if (links->LinkCount() == 0) return true;
    struct Part {
        std::vector<uint64_t> left;
        uint64_t copied = 0;
        bool bad = false;
    };
    std::vector<Part> parts(threads);
    std::atomic<bool> refused{false};
    std::atomic<uint64_t>* slots = locatorOf->get();
    auto take = [&](Part& part, uint64_t key, uint64_t locator) {
        const uint32_t row = rowOf.RowOf(key);
        if (row == RowsOfKeys::kNone) {
            part.left.push_back(locator);
            return;
        }
        // A row of several values keeps the order the value-by-value copy gives it.
        uint64_t none = 0;
        if (locator == 0 ||
            !slots[row].compare_exchange_strong(none, locator, std::memory_order_relaxed))
            part.bad = true;
        ++part.copied;
    };
    // Blocks nobody has loaded are read from the store once, not loaded into the cache.
    std::atomic<bool> visited{false};
    const bool stored =
        links->VisitStoredBlocks(threads, [&](uint32_t worker, const uint8_t* block) {
            Part& part = parts[worker];
            visited.store(true, std::memory_order_relaxed);
            if (part.bad || refused.load(std::memory_order_relaxed)) return;
            LinksBlock::VisitStoredLinks(
                block, [&](uint64_t key, uint64_t locator) { take(part, key, locator); });
            if (part.bad) refused.store(true, std::memory_order_relaxed);
        });
    if (!stored) {
        // A store that fell short halfway leaves its links to the loaded blocks.
        if (visited.load()) {
            locatorOf->reset(new std::atomic<uint64_t>[rows]());
            slots = locatorOf->get();
            parts.assign(threads, Part());
            refused.store(false);
        }
        if (!links->Usable()) return true;
        std::vector<StructuredBlock*> blocks = links->Links()->BlocksForWalk();
        const uint32_t n = static_cast<uint32_t>(blocks.size());
        WorkQueue queue(n, kLinkBlockChunk);
        RunWorkers(
            std::max<uint32_t>(1, std::min(threads, ThreadsForItems(n, kLinkBlockChunk))),
            [&](uint32_t worker) {
                Part& part = parts[worker];
                uint32_t first, count;
                while (!part.bad && !refused.load(std::memory_order_relaxed) &&
                       queue.TakeRange(&first, &count)) {
                    // A block that cannot be read back refuses the block copy as a bad row does.
                    for (uint32_t i = first; i < first + count && !part.bad; ++i)
                        if (!static_cast<LinksBlock*>(blocks[i])->VisitLinks(
                                [&](uint64_t key, uint64_t locator) { take(part, key, locator); }))
                            part.bad = true;
                }
                if (part.bad) refused.store(true, std::memory_order_relaxed);
            });
    }
    if (refused.load()) return false;
    uint64_t total = 0, kept = 0;
    for (const Part& part : parts) {
        kept += part.copied;
        total += part.copied + part.left.size();
    }
    if (kept * kCloneShareDenominator < total * kCloneShareNumerator) return false;
    for (Part& part : parts) {
        leftOut->insert(leftOut->end(), part.left.begin(), part.left.end());
        std::vector<uint64_t>().swap(part.left);
    }
    return true;
}

}  // namespace

uint32_t TagColumn::CopyRowsInKeyOrder(TagColumn* target, const std::vector<uint64_t>& rows, uint64_t firstKey,
                                       const RowsOfKeys& rowOf) {
    const uint32_t threads = std::max<uint32_t>(1, std::min<uint32_t>(kCopyThreads, WorkerThreadCount()));
    // Each link of a copied row: (row, ordinal of its value), the ordinals given part by
    // part on workers.
    PartedOrdinals ordinals(threads, std::min<size_t>(values_->ValueCount(), rows.size()) + 1);
    std::vector<std::vector<std::pair<uint32_t, uint64_t>>> byPart(threads);  // (row, locator)
    std::vector<uint32_t> rowStart(rows.size() + 1, 0);
    {
        std::vector<KeyLocator> all;
        if (!links_->GetLinks(all)) return 0;  // a short copy would pass for a whole one
        for (std::vector<std::pair<uint32_t, uint64_t>>& part : byPart) part.reserve(all.size() / threads + 1);
        for (const KeyLocator& link : all) {
            const uint32_t row = rowOf.RowOf(link.first);
            if (row == RowsOfKeys::kNone) continue;
            byPart[ordinals.PartOf(link.second)].emplace_back(row, link.second);
            ++rowStart[row + 1];
        }
    }
    std::vector<std::vector<uint64_t>> partLocators(threads);
    std::vector<std::vector<uint32_t>> partOrdinals(threads);
    RunWorkers(threads, [&](uint32_t p) {
        LocatorOrdinals& table = ordinals.Part(p);
        const std::vector<std::pair<uint32_t, uint64_t>>& entries = byPart[p];
        std::vector<uint32_t>& out = partOrdinals[p];
        out.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i + kAhead < entries.size()) table.Prefetch(entries[i + kAhead].second);
            bool fresh = false;
            out[i] = table.Find(entries[i].second, &fresh);
            if (fresh) partLocators[p].push_back(entries[i].second);
        }
    });
    std::vector<uint64_t> locators;  // by ordinal
    for (uint32_t p = 0; p < threads; ++p) {
        ordinals.SetBase(p, static_cast<uint32_t>(locators.size()));
        locators.insert(locators.end(), partLocators[p].begin(), partLocators[p].end());
        std::vector<uint64_t>().swap(partLocators[p]);
    }
    for (size_t r = 0; r < rows.size(); ++r) rowStart[r + 1] += rowStart[r];
    std::vector<uint32_t> ordinalOf(rowStart.back());  // by row
    std::vector<uint32_t> references(locators.size(), 0);
    {
        std::vector<uint32_t> fill(rowStart.begin(), rowStart.end() - 1);
        for (uint32_t p = 0; p < threads; ++p) {
            const uint32_t base = ordinals.Base(p);
            for (size_t i = 0; i < byPart[p].size(); ++i) {
                const uint32_t ordinal = base + partOrdinals[p][i];
                ordinalOf[fill[byPart[p][i].first]++] = ordinal;
                ++references[ordinal];
            }
            std::vector<std::pair<uint32_t, uint64_t>>().swap(byPart[p]);
            std::vector<uint32_t>().swap(partOrdinals[p]);
        }
    }

    // The values, each once with a reference per link, on workers over the source's chains.
    // A cell's several links go in the order the grouped copy stores the values: chain
    // by chain, then the rest by locator.
    const uint32_t n = static_cast<uint32_t>(locators.size());
    std::vector<uint64_t> stored(n, 0);  // target locator by ordinal; 0 refused
    std::vector<uint64_t> sequence(n, 0);
    // A value stands once in its store; the flag keeps a store that says otherwise from
    // giving one value its references twice.
    std::unique_ptr<std::atomic<uint8_t>[]> taken(new std::atomic<uint8_t>[n]());
    auto store = [&](uint32_t ordinal, Value* v, uint64_t* textCuts) {
        v->SetLocator(0);
        v->MutableKeys().clear();
        v->SetRefCount(references[ordinal]);
        if (CutTextForStore(v)) ++*textCuts;
        if (target->values_->AddValue(v, false)) stored[ordinal] = v->Locator();
    };
    ValuesBlockManager* manager = values_->Values();
    const uint32_t slots = manager ? manager->ChainSlotCount() : 0;
    if (n >= values_->ValueCount() / 8 && slots != 0) {
        manager->BringInForWalk();
        WorkQueue queue(slots, 1);
        RunWorkers(std::min(threads, slots), [&](uint32_t) {
            std::vector<std::unique_ptr<Value>> held;
            std::vector<uint32_t> found;
            uint64_t textCuts = 0;
            uint32_t first, count;
            while (queue.TakeRange(&first, &count)) {
                for (uint32_t slot = first; slot < first + count; ++slot) {
                    {
                        std::lock_guard<std::mutex> guard(manager->ChainMutex(slot));
                        for (StructuredBlock* b : manager->Chain(slot))
                            static_cast<ValuesBlock*>(b)->CollectValues(held, nullptr);
                    }
                    // Ordinals first, then the stores: each pass asks for its misses ahead.
                    found.assign(held.size(), kNoOrdinal);
                    for (uint32_t i = 0; i < held.size(); ++i) {
                        if (i + kAhead < held.size()) ordinals.Prefetch(held[i + kAhead]->Locator());
                        ordinals.Lookup(held[i]->Locator(), &found[i]);
                    }
                    for (uint32_t i = 0; i < held.size(); ++i) {
                        if (i + kAhead < held.size() && found[i + kAhead] != kNoOrdinal)
                            Platform::Prefetch(&references[found[i + kAhead]]);
                        const uint32_t ordinal = found[i];
                        if (ordinal == kNoOrdinal || taken[ordinal].exchange(1) != 0) continue;
                        sequence[ordinal] = (uint64_t{slot} << 32) | i;
                        store(ordinal, held[i].get(), &textCuts);
                    }
                    held.clear();
                }
            }
            target->textsCut_ += textCuts;
        });
    }
    std::vector<std::pair<uint64_t, uint32_t>> missing;
    for (uint32_t i = 0; i < n; ++i)
        if (!taken[i] && locators[i] != 0) missing.emplace_back(locators[i], i);
    std::sort(missing.begin(), missing.end());
    std::vector<std::unique_ptr<Value>> rest(missing.size());
    for (size_t i = 0; i < missing.size(); ++i) {
        rest[i] = values_->GetValue(missing[i].first);
        sequence[missing[i].second] = (uint64_t{slots} << 32) + i;
    }
    if (!rest.empty()) {
        WorkQueue queue(static_cast<uint32_t>(rest.size()), kValueChunk);
        RunWorkers(std::min<uint32_t>(threads, ThreadsForItems(rest.size(), kValueChunk)), [&](uint32_t) {
            uint64_t textCuts = 0;
            uint32_t first, count;
            while (queue.TakeRange(&first, &count))
                for (uint32_t i = first; i < first + count; ++i)
                    if (rest[i]) store(missing[i].second, rest[i].get(), &textCuts);
            target->textsCut_ += textCuts;
        });
    }
    std::vector<std::unique_ptr<Value>>().swap(rest);

    // The links, split by the key column of the target's links object; rows ascend, so
    // each column's keys come in ascending order and need no sort.
    const uint32_t columns = KeyColumnsOf(target->links_);
    std::vector<uint64_t> columnStart(columns + 1, 0);
    for (size_t r = 0; r < rows.size(); ++r) {
        uint32_t wanted = 0;
        for (uint32_t at = rowStart[r]; at < rowStart[r + 1]; ++at)
            if (stored[ordinalOf[at]] != 0) ++wanted;
        columnStart[(firstKey + r) % columns + 1] += wanted;
    }
    for (uint32_t c = 0; c < columns; ++c) columnStart[c + 1] += columnStart[c];
    std::vector<KeyLocator> pairs(columnStart[columns]);
    std::vector<uint32_t> pairOrdinal(pairs.size());
    {
        std::vector<uint64_t> fill(columnStart.begin(), columnStart.end() - 1);
        std::vector<uint32_t> cell;
        for (size_t r = 0; r < rows.size(); ++r) {
            const uint64_t key = firstKey + r;
            cell.assign(ordinalOf.begin() + rowStart[r], ordinalOf.begin() + rowStart[r + 1]);
            if (cell.size() > 1)
                std::sort(cell.begin(), cell.end(),
                          [&](uint32_t a, uint32_t b) { return sequence[a] < sequence[b]; });
            uint64_t& at = fill[key % columns];
            for (uint32_t ordinal : cell) {
                if (stored[ordinal] == 0) continue;
                pairs[at] = KeyLocator{key, stored[ordinal]};
                pairOrdinal[at] = ordinal;
                ++at;
            }
        }
    }
    const std::vector<uint8_t> linked = AddPairsByKeyColumn(target->links_, pairs, columnStart, threads);

    // References of links refused go back; the answer counts the links made.
    std::vector<uint32_t> made(locators.size(), 0);
    uint32_t total = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!linked[i]) continue;
        ++made[pairOrdinal[i]];
        ++total;
    }
    for (uint32_t o = 0; o < locators.size(); ++o) {
        if (stored[o] == 0 || made[o] == references[o]) continue;
        uint64_t l = stored[o];
        target->values_->AdjustReferences(&l, -static_cast<int32_t>(references[o] - made[o]));
    }
    return total;
}

uint32_t TagColumn::CopyRowsToNewColumn(TagColumn* target, const std::vector<uint64_t>& rows, uint64_t firstKey) {
    uint32_t linked = 0;
    if (CopyRowsByValuesClone(target, rows, firstKey, &linked)) return linked;
    return CopyRowsTo(target, rows, firstKey);
}

bool TagColumn::CopyRowsByValuesClone(TagColumn* target, const std::vector<uint64_t>& rows, uint64_t firstKey,
                                      uint32_t* linked) {
    Pod* pod = pod_;
    if (!target || !pod || target->pod_ != pod || firstKey == 0 || !links_ || !values_ || !target->links_ ||
        !target->ownedValues_ || target->values_ != target->ownedValues_.get())
        return false;
    // The copy by blocks is kept to pods on a medium; a MEMORY pod copies value by value.
    if (pod->StorageKind() == PodStorageKinds::Memory) return false;
    ValuesVorlet* empty = target->values_;
    // The copy carries this object's header: id, reference limit and value source must
    // already be the target's.
    if (values_->TagId() != empty->TagId() || values_->ReferenceLimit() != empty->ReferenceLimit() ||
        values_->HasAllowedValues() || empty->HasAllowedValues() || empty->ValueCount() != 0 ||
        target->links_->LinkCount() != 0 || values_->ValueCount() == 0 || IsMultiValued() || links_->MultiValued())
        return false;
    const uint64_t total = links_->LinkCount();
    if (uint64_t{rows.size()} * kCloneShareDenominator < total * kCloneShareNumerator) return false;
    RowsOfKeys rowOf;
    if (!rowOf.Build(rows)) return false;

    // Each row's locator; the links of rows left out give the references to drop.
    const uint32_t threads = std::max<uint32_t>(1, std::min<uint32_t>(kCopyThreads, WorkerThreadCount()));
    std::unique_ptr<std::atomic<uint64_t>[]> locatorOf;
    std::vector<uint64_t> leftOut;
    if (!ReadRowLocators(links_, rowOf, rows.size(), threads, &locatorOf, &leftOut)) return false;
    std::sort(leftOut.begin(), leftOut.end());
    std::vector<LocatorCount> drops;
    for (size_t i = 0; i < leftOut.size();) {
        size_t j = i;
        while (j < leftOut.size() && leftOut[j] == leftOut[i]) ++j;
        drops.push_back(LocatorCount{leftOut[i], static_cast<uint32_t>(j - i)});
        i = j;
    }
    std::vector<uint64_t>().swap(leftOut);

    // The copy is complete and stored before the table lists it in place of the empty one.
    const VorletID cloneId = pod->CloneVorlet(values_, true, false, nullptr);
    if (cloneId == 0) return false;
    std::unique_ptr<ValuesVorlet> clone = DowncastHandle<ValuesVorlet>(pod->GetVorlet(cloneId, 0, 0));
    auto discard = [&] {
        if (clone) {
            pod->RemoveVorlet(std::move(clone));
        } else {
            pod->DeleteVorlet(cloneId, false);
        }
        return false;
    };
    const std::string name = empty->GetName();
    if (!clone || clone->ValueCount() != values_->ValueCount() || !clone->DropReferences(drops) ||
        (!name.empty() && !clone->SetName(name, false)))
        return discard();
    clone->FlushBlocks(false, false);
    DBTableVorlet* table = target->table_ ? target->table_->TableObject() : nullptr;
    if (table && !table->ReplaceMember(empty->Id(), cloneId)) return discard();
    std::unique_ptr<ValuesVorlet> old = std::move(target->ownedValues_);
    target->ownedValues_ = std::move(clone);
    target->values_ = target->ownedValues_.get();
    // Never written to: it goes without a flush.
    pod->RemoveVorlet(std::move(old));

    // The links in key order, split by the target's key columns.
    const uint32_t columns = KeyColumnsOf(target->links_);
    std::vector<uint64_t> columnStart(columns + 1, 0);
    // The key column goes round with the row: no division per row.
    const uint32_t firstColumn = static_cast<uint32_t>(firstKey % columns);
    for (size_t r = 0, c = firstColumn; r < rows.size(); ++r, c = c + 1 == columns ? 0 : c + 1)
        if (locatorOf[r].load(std::memory_order_relaxed) != 0) ++columnStart[c + 1];
    for (uint32_t c = 0; c < columns; ++c) columnStart[c + 1] += columnStart[c];
    std::vector<KeyLocator> pairs(columnStart[columns]);
    {
        std::vector<uint64_t> fill(columnStart.begin(), columnStart.end() - 1);
        for (size_t r = 0, c = firstColumn; r < rows.size(); ++r, c = c + 1 == columns ? 0 : c + 1) {
            const uint64_t locator = locatorOf[r].load(std::memory_order_relaxed);
            if (locator != 0) pairs[fill[c]++] = KeyLocator{firstKey + r, locator};
        }
    }
    const std::vector<uint8_t> added = AddPairsByKeyColumn(target->links_, pairs, columnStart, threads);
    // A link refused gives its reference back.
    uint32_t made = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (added[i]) {
            ++made;
            continue;
        }
        uint64_t l = pairs[i].second;
        target->values_->AdjustReferences(&l, -1);
    }
    *linked = made;
    return true;
}

uint32_t TagColumn::CopyRowsOneByOne(TagColumn* target, const std::vector<uint64_t>& rows, uint64_t firstKey) {
    std::vector<KeyLocator> all;
    if (!links_->GetLinks(all)) return 0;  // a short copy would pass for a whole one
    std::sort(all.begin(), all.end());
    // Keys kept: a key listed twice is still one row, whose links go in once.
    std::vector<uint64_t> distinct;
    if (firstKey == 0) {
        distinct = rows;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    }
    std::vector<KeyLocator> moved;  // (new key, locator)
    uint64_t newKey = firstKey;
    for (uint64_t r : firstKey ? rows : distinct) {
        auto it = std::lower_bound(all.begin(), all.end(), KeyLocator{r, 0});
        for (; it != all.end() && it->first == r; ++it) moved.emplace_back(firstKey ? newKey : r, it->second);
        if (firstKey) ++newKey;
    }
    std::sort(moved.begin(), moved.end(), [](const KeyLocator& a, const KeyLocator& b) { return a.second < b.second; });
    uint32_t linked = 0;
    std::vector<uint64_t> keys;
    for (size_t i = 0; i < moved.size();) {
        size_t end = i;
        while (end < moved.size() && moved[end].second == moved[i].second) ++end;
        std::unique_ptr<Value> v(values_->GetValue(moved[i].second));
        if (v) {
            v->SetLocator(0);
            v->SetRefCount(static_cast<uint32_t>(end - i));
            if (target->values_->AddValue(v.get(), false)) {
                keys.clear();
                for (size_t j = i; j < end; ++j) keys.push_back(moved[j].first);
                // A multi-valued target counts the links as the other copies do.
                linked += target->AddToLinks(v.get(), keys, false);
            }
        }
        i = end;
    }
    return linked;
}
