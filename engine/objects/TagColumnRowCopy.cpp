// The row copy into new keys: the source's links are read once and ordered by row, each
// value used is stored once with its reference count, and the links go in key order,
// since row i becomes key firstKey + i.
#include <algorithm>

#include "engine/objects/LocatorIndex.h"
#include "engine/objects/TagColumn.h"
#include "engine/storage/ValuesBlock.h"
#include "engine/storage/ValuesBlockManager.h"
#include "engine/values/KeyTables.h"

using namespace Vorlet;

namespace {

constexpr uint32_t kValueChunk = 1000;
// Values held in memory at once while they are stored.
constexpr size_t kValueBatch = 65536;
// Callers copy several columns side by side: a few workers each.
constexpr uint32_t kCopyThreads = 4;

}  // namespace

uint32_t TagColumn::CopyRowsInKeyOrder(TagColumn* target, const std::vector<uint64_t>& rows, uint64_t firstKey,
                                       const RowsOfKeys& rowOf) {
    // Each link of a copied row: (row, ordinal of its value in the order met).
    LocatorOrdinals ordinals(std::min<size_t>(values_->ValueCount(), rows.size()) + 1);
    std::vector<uint64_t> locators;  // by ordinal
    std::vector<uint32_t> rowStart(rows.size() + 1, 0);
    std::vector<std::pair<uint32_t, uint32_t>> moved;
    moved.reserve(rows.size());
    {
        std::vector<KeyLocator> all;
        links_->GetLinks(all);
        for (const KeyLocator& link : all) {
            const uint32_t row = rowOf.RowOf(link.first);
            if (row == RowsOfKeys::kNone) continue;
            bool fresh = false;
            const uint32_t ordinal = ordinals.Find(link.second, &fresh);
            if (fresh) locators.push_back(link.second);
            moved.emplace_back(row, ordinal);
            ++rowStart[row + 1];
        }
    }
    for (size_t r = 0; r < rows.size(); ++r) rowStart[r + 1] += rowStart[r];
    std::vector<uint32_t> ordinalOf(moved.size());  // by row, then as met
    std::vector<uint32_t> references(locators.size(), 0);
    {
        std::vector<uint32_t> fill(rowStart.begin(), rowStart.end() - 1);
        for (const auto& [row, ordinal] : moved) {
            ordinalOf[fill[row]++] = ordinal;
            ++references[ordinal];
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>>().swap(moved);

    // The values, each once with a reference per link; stored in the order the grouped copy
    // stores them (a walk of the stored blocks, the rest by locator), which also orders a
    // cell's several links.
    std::vector<uint64_t> stored(locators.size(), 0);  // target locator by ordinal; 0 refused
    std::vector<uint32_t> sequence(locators.size(), 0);
    uint32_t nextSequence = 0;
    std::vector<std::unique_ptr<Value>> batch;
    std::vector<uint32_t> batchOrdinals;
    const uint32_t threads = std::min<uint32_t>(kCopyThreads, WorkerThreadCount());
    auto storeBatch = [&] {
        if (batch.empty()) return;
        const uint32_t n = static_cast<uint32_t>(batch.size());
        WorkQueue queue(n, kValueChunk);
        RunWorkers(std::min<uint32_t>(threads, ThreadsForItems(n, kValueChunk)), [&](uint32_t) {
            uint32_t first, count;
            uint64_t textCuts = 0;
            while (queue.TakeRange(&first, &count)) {
                for (uint32_t i = first; i < first + count; ++i) {
                    Value* v = batch[i].get();
                    if (CutTextForStore(v)) ++textCuts;
                    if (target->values_->AddValue(v, false)) stored[batchOrdinals[i]] = v->Locator();
                }
            }
            target->textsCut_ += textCuts;
        });
        batch.clear();
        batchOrdinals.clear();
    };
    std::vector<uint8_t> taken(locators.size(), 0);
    auto take = [&](uint32_t ordinal, std::unique_ptr<Value> v) {
        taken[ordinal] = 1;
        sequence[ordinal] = nextSequence++;
        v->SetLocator(0);
        v->MutableKeys().clear();
        v->SetRefCount(references[ordinal]);
        batch.push_back(std::move(v));
        batchOrdinals.push_back(ordinal);
        if (batch.size() == kValueBatch) storeBatch();
    };
    if (locators.size() >= values_->ValueCount() / 8) {
        ValuesBlockManager* manager = values_->Values();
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
    storeBatch();

    // The links, split by the key column of the target's links object; rows ascend, so
    // each column's keys come in ascending order and need no sort.
    const uint32_t columns = target->links_->Links()->hash1 ? target->links_->Links()->hash1 : 1;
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
    std::vector<uint8_t> linked(pairs.size(), 0);
    {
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
                    target->links_->AddLinkPairs(part, added);
                    std::copy(added.begin(), added.end(),
                              linked.begin() + static_cast<std::ptrdiff_t>(columnStart[c]));
                }
            }
        });
    }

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
    if (target->multiValued_.load()) {
        std::lock_guard<std::mutex> guard(target->columnMutex_);
        for (size_t i = 0; i < pairs.size(); ++i)
            if (linked[i]) ++target->valueCounts_[pairs[i].first];
    }
    return total;
}
