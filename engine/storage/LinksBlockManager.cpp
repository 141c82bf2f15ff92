#include "engine/storage/LinksBlockManager.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/platform/System.h"

namespace Vorlet {

LinksBlockManager::LinksBlockManager(const BlockManagerSpec& spec)
    : DoubleHashBlockManager(spec),
      current_(new std::atomic<StructuredBlock*>[ChainSlotCount()]),
      appendHints_(new std::atomic<StructuredBlock*>[ChainSlotCount()]),
      rowFilters_(new RowFilters[hash2]) {
    for (uint32_t i = 0; i < ChainSlotCount(); ++i) {
        current_[i].store(nullptr, std::memory_order_relaxed);
        appendHints_[i].store(nullptr, std::memory_order_relaxed);
    }
}

LinksBlockManager::~LinksBlockManager() = default;

std::vector<StructuredBlock*> LinksBlockManager::PlacedBlocks() {
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    return allBlocks;
}

std::vector<StructuredBlock*> LinksBlockManager::BlocksForWalk() {
    BringInForWalk();
    return PlacedBlocks();
}

void LinksBlockManager::BringInForWalk() {
    if (owner) owner->BringInBlocks();
}

LinksBlock* LinksBlockManager::Current(uint32_t slot) {
    return slot < ChainSlotCount() ? static_cast<LinksBlock*>(current_[slot].load(std::memory_order_acquire)) : nullptr;
}

void LinksBlockManager::SetCurrent(uint32_t slot, StructuredBlock* block) {
    if (slot < ChainSlotCount()) current_[slot].store(block, std::memory_order_release);
}

bool LinksBlockManager::AddLink(uint64_t key, uint64_t* locator) {
    if (key == 0 || !locator || *locator == 0) return false;
    const uint32_t slot = SlotOfLink(key, *locator);
    // The chain stays locked from the search to the filing of a fresh block, so a second
    // thread adding to the chain sees that block instead of taking another.
    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
    std::vector<StructuredBlock*>& chain = Chain(slot);
    // The block that took the chain's last link first: in a long chain of full blocks the
    // walk would lock each of them to be refused. It must still be in this chain, since an
    // emptied block goes back to the empty list and may serve another chain since.
    StructuredBlock* hint = appendHints_[slot].load(std::memory_order_relaxed);
    StructuredBlock* tried = hint && StillInChain(hint, slot) ? hint : nullptr;
    if (tried && static_cast<LinksBlock*>(tried)->AddLink(key, locator)) {
        CountAddedEntry(tried, true);
        IndexAddedLink(key, tried);
        NoteKeyRange(slot, tried, key);
        return true;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto* block = static_cast<LinksBlock*>(*it);
        if (block == tried || !block->AddLink(key, locator)) continue;
        CountAddedEntry(block, true);
        IndexAddedLink(key, block);
        NoteKeyRange(slot, block, key);
        appendHints_[slot].store(block, std::memory_order_release);
        return true;
    }
    StructuredBlock* fresh = AppendToHeldChain(
        slot, [key, locator](StructuredBlock* b) { return static_cast<LinksBlock*>(b)->AddLink(key, locator); });
    if (!fresh) return false;
    IndexAddedLink(key, fresh);
    NoteKeyRange(slot, fresh, key);
    appendHints_[slot].store(fresh, std::memory_order_release);
    return true;
}

void LinksBlockManager::IndexAddedLink(uint64_t key, StructuredBlock* block) {
    // Asked after the block took the link: a fill that begins later reads it there.
    if (keyIndex_.FillBegun()) keyIndex_.Add(key, block);
}

uint32_t LinksBlockManager::AddLinks(const std::vector<KeyLocator>& pairs,
                                     std::vector<uint8_t>& added) {
    added.assign(pairs.size(), 0);
    // Each pair's chain slot (low 16 bits; hash1 x hash2 < 65536) and row (above), worked
    // out once: the grouping below reads them instead of dividing again. kNoSlot marks a
    // pair that is refused.
    constexpr uint32_t kNoSlot = ~uint32_t{0};
    std::vector<uint32_t> slots(pairs.size(), kNoSlot);
    uint32_t low = kNoSlot, high = 0;
    uint8_t lowRow = 0xFF, highRow = 0;
    size_t valid = 0;
    bool oneColumn = true;
    uint8_t column = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].first == 0 || pairs[i].second == 0) continue;
        const uint8_t c = ColumnOf(pairs[i].first);
        const uint8_t row = LinkRow(pairs[i].second, hash2);
        const uint32_t slot = SlotFor(c, row);
        slots[i] = slot | uint32_t{row} << 16;
        low = std::min(low, slot);
        high = std::max(high, slot);
        lowRow = std::min(lowRow, row);
        highRow = std::max(highRow, row);
        if (valid++ == 0) column = c;
        oneColumn = oneColumn && c == column;
    }
    // The pairs' indexes in chain order (by slot, then in the order given), and where each
    // chain's links begin (runs, ending with the total). The pairs are read through the
    // indexes, not copied into that order.
    std::vector<uint32_t> sortedIndexes(valid);
    std::vector<uint32_t> runs;
    std::vector<uint32_t> runSlots;
    // Few slots (one key column's rows) are counted into place, in the order given. The
    // slots of one key column lie hash1 apart: counted by row.
    const size_t buckets = valid == 0 ? 0 : oneColumn ? size_t{highRow} - lowRow + 1 : size_t{high} - low + 1;
    if (valid != 0 && buckets <= valid) {
        auto bucketOf = [&](size_t i) -> size_t {
            return oneColumn ? size_t{slots[i] >> 16} - lowRow : size_t{slots[i] & 0xFFFF} - low;
        };
        std::vector<uint32_t> start(buckets + 1, 0);
        for (size_t i = 0; i < pairs.size(); ++i)
            if (slots[i] != kNoSlot) ++start[bucketOf(i) + 1];
        for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
        for (size_t k = 0; k < buckets; ++k) {
            if (start[k] == start[k + 1]) continue;
            runs.push_back(start[k]);
            runSlots.push_back(oneColumn ? SlotFor(column, static_cast<uint8_t>(lowRow + k))
                                         : static_cast<uint32_t>(low + k));
        }
        for (size_t i = 0; i < pairs.size(); ++i)
            if (slots[i] != kNoSlot) sortedIndexes[start[bucketOf(i)]++] = static_cast<uint32_t>(i);
    } else {
        // slot << 32 | pair index: by slot and then in the order given.
        std::vector<uint64_t> order;
        order.reserve(valid);
        for (size_t i = 0; i < pairs.size(); ++i)
            if (slots[i] != kNoSlot) order.push_back(uint64_t{slots[i] & 0xFFFF} << 32 | i);
        std::sort(order.begin(), order.end());
        for (size_t at = 0; at < order.size(); ++at) {
            const uint32_t slot = static_cast<uint32_t>(order[at] >> 32);
            if (at == 0 || slot != static_cast<uint32_t>(order[at - 1] >> 32)) {
                runs.push_back(static_cast<uint32_t>(at));
                runSlots.push_back(slot);
            }
            sortedIndexes[at] = static_cast<uint32_t>(order[at]);
        }
    }
    runs.push_back(static_cast<uint32_t>(valid));
    const size_t chains = runs.size() - 1;
    const KeyLocator* links = pairs.data();

    // A batch of new rows touches a few links of many chains, each last filled one batch
    // ago and long gone from the caches: the chains a few ahead are loaded while one is
    // filled, first the hint block's lines and its data pointer, then its header.
    constexpr size_t kAhead = 4;
    auto prefetch = [&](size_t r, bool header) {
        if (r >= chains) return;
        const uint32_t slot = runSlots[r];
        // Acquired: a block filed since by another thread is read here without its chain mutex.
        StructuredBlock* hint = appendHints_[slot].load(std::memory_order_acquire);
        if (!header) {
            Platform::Prefetch(&ChainMutex(slot));
            if (!hint) return;
            Platform::Prefetch(hint);
            static_cast<LinksBlock*>(hint)->PrefetchKeyTest(LinksBlock::KeyHash(links[sortedIndexes[runs[r]]].first));
        } else if (hint && hint->data) {
            Platform::Prefetch(hint->data);
        }
    };
    for (size_t r = 0; r < kAhead; ++r) prefetch(r, false);

    uint32_t total = 0;
    int32_t entries = 0, filled = 0;  // counted once for the batch
    // The blocks that took this chain's links: links [at, at + count) of the chain went to
    // block. Few per chain, where a (key, block) pair per link would be as long as the batch.
    struct Placed {
        uint32_t at;
        uint32_t count;
        StructuredBlock* block;
    };
    std::vector<Placed> placed;
    for (size_t r = 0; r < chains; ++r) {
        prefetch(r + kAhead, false);
        prefetch(r + kAhead / 2, true);
        const uint32_t slot = runSlots[r];
        // One chain's links in order, as their indexes in pairs.
        const uint32_t* indexes = sortedIndexes.data() + runs[r];
        const uint32_t count = runs[r + 1] - runs[r];
        placed.clear();
        {
            std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
            std::vector<StructuredBlock*>& chain = Chain(slot);
            StructuredBlock* hint = appendHints_[slot].load(std::memory_order_relaxed);
            // Nothing leaves the chain while its mutex is held: the hint is tested once,
            // with the first links it is asked to take.
            const LinksBlock::Chain place{static_cast<uint8_t>(slot % hash1),
                                          static_cast<uint8_t>(slot / hash1)};
            const LinksBlock::Chain* test = &place;
            for (uint32_t at = 0; at < count;) {
                if (hint) {
                    const LinksBlock::Taken taken =
                        static_cast<LinksBlock*>(hint)->AddLinks(links, indexes + at, count - at, test);
                    if (!taken.served)
                        hint = nullptr;  // left the chain: every block of it is asked
                    if (taken.count) {
                        entries += static_cast<int32_t>(taken.count);
                        if (taken.full) ++filled;
                        for (uint32_t t = at; t < at + taken.count; ++t) added[indexes[t]] = 1;
                        placed.push_back({at, taken.count, hint});
                        total += taken.count;
                        at += taken.count;
                        if (at == count) break;
                    }
                }
                test = nullptr;
                // The hint refused links[at]: the chain's other blocks, newest first, then a
                // fresh block.
                StructuredBlock* took = nullptr;
                for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                    if (*it == hint) continue;
                    const LinksBlock::Taken taken =
                        static_cast<LinksBlock*>(*it)->AddLinks(links, indexes + at, 1, nullptr);
                    if (!taken.count) continue;
                    took = *it;
                    ++entries;
                    if (taken.full) ++filled;
                    break;
                }
                if (!took) {
                    const KeyLocator link = links[indexes[at]];
                    took = AppendToHeldChain(slot, [&link](StructuredBlock* b) {
                        uint64_t locator = link.second;
                        return static_cast<LinksBlock*>(b)->AddLink(link.first, &locator);
                    });
                }
                if (took) {
                    hint = took;
                    added[indexes[at]] = 1;
                    ++total;
                    placed.push_back({at, 1, took});
                }
                ++at;
            }
            appendHints_[slot].store(hint, std::memory_order_release);
            // A run's keys come in the order given: its lowest and highest widen the range.
            for (const Placed& p : placed) {
                uint64_t low = UINT64_MAX, high = 0;
                for (uint32_t t = p.at; t < p.at + p.count; ++t) {
                    low = std::min(low, links[indexes[t]].first);
                    high = std::max(high, links[indexes[t]].first);
                }
                NoteKeyRange(slot, p.block, low);
                NoteKeyRange(slot, p.block, high);
            }
            // Asked after the blocks took their links: a fill that begins later reads them there.
            if (keyIndex_.FillBegun()) {
                for (const Placed& p : placed)
                    for (uint32_t t = p.at; t < p.at + p.count; ++t) keyIndex_.Add(links[indexes[t]].first, p.block);
            }
        }
    }
    if (entries) entryCount += entries;
    if (filled) {
        fullCount += filled;
        partialCount -= filled;
    }
    return total;
}

bool LinksBlockManager::StillInChain(StructuredBlock* block, uint32_t slot) {
    // A block leaves its chain only emptied (zeroed, count 0) and joins another only
    // stamped with that chain's indexes; one still counting links under this slot's
    // indexes has not left. Emptied blocks that stay filed count as left: the walk finds them.
    // An unreadable block is kept where it is: its walk reports the read failure.
    ResidentLock guard(block);
    if (!guard) return true;
    uint32_t stored;
    return block->Signature() == kLinksBlockSignature && block->StoredCount() != 0 && SlotOf(block, &stored) &&
           stored == slot;
}

void LinksBlockManager::PlaceBlock(StructuredBlock* block) {
    PlaceIndexedBlock(block, keyIndex_, [this](StructuredBlock* b) { return IndexBlock(b); });
    // A block (re)loaded in place of another is not watched yet: the rows look again.
    writes_.fetch_add(1, std::memory_order_release);
}

const BlockIndex& LinksBlockManager::FilledKeyIndex() {
    FillIndex(keyIndex_, [this](StructuredBlock* b) { return IndexBlock(b); });
    return keyIndex_;
}

bool LinksBlockManager::IndexBlock(StructuredBlock* block) {
    if (!block) return true;
    {
        ResidentLock guard(block);
        if (!guard) return false;
        uint32_t slot;
        if (!SlotOf(block, &slot)) return true;  // misfiled: in no chain, so no walk meets it either
    }
    // Gathered first: the index's lock is never taken under a blockMutex.
    std::vector<uint64_t> keys;
    const bool read = static_cast<LinksBlock*>(block)->VisitLinks([&](uint64_t key, uint64_t) {
        // Sorted by key: a key's links stand together.
        if (keys.empty() || keys.back() != key) keys.push_back(key);
    });
    for (uint64_t key : keys) keyIndex_.Add(key, block);
    return read;
}

void LinksBlockManager::Reindex() {
    for (uint32_t slot = 0; slot < ChainSlotCount(); ++slot) {
        std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
        // A repair may have rewritten keys inside blocks: their ranges are made again.
        DropKeyRanges(slot);
        for (StructuredBlock* b : Chain(slot))
            if (!IndexBlock(b)) keyIndex_.Unfill();
    }
}

void LinksBlockManager::AllEntriesRemoved() {
    keyIndex_.Clear();
    // The walks stand in for the index again, against what filling it would cost from now.
    walkedBlocks_.store(0, std::memory_order_relaxed);
    for (uint32_t slot = 0; slot < ChainSlotCount(); ++slot) {
        std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
        DropKeyRanges(slot);
    }
}

void LinksBlockManager::LoadedIntoChain(uint32_t slot, StructuredBlock*) { DropKeyRanges(slot); }

const ChainKeyRanges& LinksBlockManager::HeldKeyRanges(uint32_t slot) {
    std::call_once(keyRangesMade_, [this] {
        keyRangeStore_.reset(new ChainKeyRanges[ChainSlotCount()]);
        keyRanges_.store(keyRangeStore_.get(), std::memory_order_release);
    });
    ChainKeyRanges& ranges = keyRangeStore_[slot];
    const std::vector<StructuredBlock*>& chain = Chain(slot);
    // Every path that files or unfiles a block here keeps the ranges; a length that moved
    // without them is a path that did not, and the ranges are made again rather than trusted.
    if (!ranges.Built() || ranges.Size() != chain.size()) {
        ranges.Build(chain, [](StructuredBlock* b, uint64_t* low, uint64_t* high) {
            *low = static_cast<LinksBlock*>(b)->LowKey();
            *high = static_cast<LinksBlock*>(b)->HighKey();
        });
    }
    return ranges;
}

void LinksBlockManager::NoteKeyRange(uint32_t slot, StructuredBlock* block, uint64_t key) {
    ChainKeyRanges* ranges = keyRanges_.load(std::memory_order_acquire);
    if (ranges && ranges[slot].Built()) ranges[slot].Note(block, key);
}

void LinksBlockManager::ForgetKeyRange(uint32_t slot, StructuredBlock* block) {
    ChainKeyRanges* ranges = keyRanges_.load(std::memory_order_acquire);
    if (ranges && ranges[slot].Built()) ranges[slot].Forget(block);
}

void LinksBlockManager::DropKeyRanges(uint32_t slot) {
    if (ChainKeyRanges* ranges = keyRanges_.load(std::memory_order_acquire)) ranges[slot].Drop();
}

void LinksBlockManager::ForgetKey(uint64_t key, StructuredBlock* block) {
    keyIndex_.Forget(key, block, [key](StructuredBlock* b) { return static_cast<LinksBlock*>(b)->CountKey(key) != 0; });
}

std::vector<std::pair<uint32_t, StructuredBlock*>> LinksBlockManager::ChainedBlocksOfKey(uint64_t key) {
    std::vector<std::pair<uint32_t, StructuredBlock*>> found;
    const BlockIndex& index = FilledKeyIndex();
    StructuredBlock* some[8];
    const size_t n = index.Blocks(key, some, 8);
    std::vector<StructuredBlock*> blocks;
    if (n <= 8) {
        blocks.assign(some, some + n);
    } else {
        index.Blocks(key, blocks);
    }
    if (blocks.empty()) return found;
    // (row, place in chain, slot, block): a block in no chain (gone to the empty list) drops out.
    std::vector<std::pair<std::pair<uint32_t, size_t>, std::pair<uint32_t, StructuredBlock*>>> ranked;
    for (StructuredBlock* b : blocks) {
        uint32_t slot;
        {
            ResidentLock guard(b);
            if (!guard || !SlotOf(b, &slot) || slot >= ChainSlotCount()) continue;
        }
        std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
        const std::vector<StructuredBlock*>& chain = Chain(slot);
        auto at = std::find(chain.begin(), chain.end(), b);
        if (at == chain.end()) continue;
        ranked.push_back({{slot / hash1, static_cast<size_t>(at - chain.begin())}, {slot, b}});
    }
    std::sort(ranked.begin(), ranked.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& r : ranked) found.push_back(r.second);
    return found;
}

template <typename Remove>
uint32_t LinksBlockManager::RemoveFromHeldChain(uint64_t key, StructuredBlock* b, uint32_t slot, Remove remove) {
    std::vector<StructuredBlock*>& chain = Chain(slot);
    // The block may have left the chain (emptied) or moved to another since it was named.
    if (std::find(chain.begin(), chain.end(), b) == chain.end()) return 0;
    auto* block = static_cast<LinksBlock*>(b);
    bool wasFull;
    {
        ResidentLock guard(block);
        if (!guard) return 0;
        wasFull = block->IsFull();
    }
    const uint32_t n = remove(block);
    if (n == 0) return 0;
    RefileBlock(block, chain, static_cast<uint16_t>(slot), wasFull);
    const bool stays = std::find(chain.begin(), chain.end(), b) != chain.end();
    SetCurrent(slot, stays ? b : nullptr);
    if (!stays) ForgetKeyRange(slot, b);
    ForgetKey(key, b);
    return n;
}

template <typename Remove>
uint32_t LinksBlockManager::RemoveFromIndexedBlock(uint64_t key, StructuredBlock* b, Remove remove) {
    uint32_t slot;
    {
        ResidentLock guard(b);
        if (!guard || !SlotOf(b, &slot) || slot >= ChainSlotCount()) return 0;
    }
    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
    return RemoveFromHeldChain(key, b, slot, remove);
}

bool LinksBlockManager::RemoveLink(uint64_t key, uint64_t* locator) {
    if (key == 0 || !locator || *locator == 0) return false;
    const uint8_t column = ColumnOf(key);
    for (uint32_t r = 0; r < hash2; ++r) {
        LinksBlock* current = Current(SlotFor(column, static_cast<uint8_t>(r)));
        if (current && current->RemoveLink(key, locator)) {
            --entryCount;
            ForgetKey(key, current);
            return true;
        }
    }
    // The link's chain stays locked from the read of the index to the removal: an add to
    // the chain indexes its block before it lets the mutex go, so every copy of the link
    // added before now is named. Read unlocked, the index could miss a copy that another
    // thread is adding and that thread could then take this one's copy by its current block.
    const BlockIndex& index = FilledKeyIndex();
    const uint32_t slot = SlotOfLink(key, *locator);
    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
    StructuredBlock* some[8];
    const size_t n = index.Blocks(key, some, 8);
    std::vector<StructuredBlock*> many;
    if (n > 8) index.Blocks(key, many);
    StructuredBlock* const* blocks = n > 8 ? many.data() : some;
    const size_t count = n > 8 ? many.size() : n;
    auto removeOne = [key, locator](LinksBlock* block) { return block->RemoveLink(key, locator) ? 1u : 0u; };
    for (size_t i = 0; i < count; ++i) {
        if (RemoveFromHeldChain(key, blocks[i], slot, removeOne) == 0) continue;
        --entryCount;
        return true;
    }
    return false;
}

uint32_t LinksBlockManager::RemoveKey(uint64_t key, std::vector<LocatorCount>& out) {
    if (key == 0) return 0;
    uint32_t total = 0;
    for (const auto& sb : ChainedBlocksOfKey(key))
        total += RemoveFromIndexedBlock(key, sb.second, [key, &out](LinksBlock* block) { return block->RemoveKey(key, out); });
    entryCount -= static_cast<int32_t>(total);
    return total;
}

bool LinksBlockManager::FindValue(uint64_t key, uint64_t* locator) {
    if (key == 0) return false;
    for (const auto& sb : ChainedBlocksOfKey(key)) {
        if (!static_cast<LinksBlock*>(sb.second)->FindValue(key, locator)) continue;
        SetCurrent(sb.first, sb.second);
        return true;
    }
    return false;
}

bool LinksBlockManager::FindInChain(uint32_t slot, uint64_t key, uint64_t hash, uint64_t* locator,
                                    StructuredBlock** hint, bool advanceOnly) {
    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
    const std::vector<StructuredBlock*>& chain = Chain(slot);
    const size_t n = chain.size();
    // Keys that pass a stale current block usually lie in a block filed after it: the walk
    // starts there and wraps around, so a long chain is not read from its start.
    size_t start = 0;
    if (hint && *hint) {
        for (size_t i = 0; i < n; ++i) {
            if (chain[i] != *hint) continue;
            start = i + 1 < n ? i + 1 : 0;
            break;
        }
    }
    LinksBlock* inRange = nullptr;
    LinksBlock* above = nullptr;
    for (size_t t = 0; t < n; ++t) {
        // The key tests of the next blocks load while this one is tested.
        if (t % 8 == 0) {
            for (size_t u = t; u < t + 8 && u < n; ++u)
                static_cast<LinksBlock*>(chain[(start + u) % n])->PrefetchKeyTest(hash);
        }
        StructuredBlock* b = chain[(start + t) % n];
        auto* block = static_cast<LinksBlock*>(b);
        if (block->MayHoldKey(key, hash) && block->FindValue(key, locator)) {
            if (hint)
                *hint = b;
            else
                SetCurrent(slot, b);
            return true;
        }
        if (!hint) continue;
        if (block->KeyInRange(key)) {
            if (!inRange) inRange = block;
        } else if (block->LowKey() > key && (!above || block->LowKey() < above->LowKey())) {
            above = block;
        }
        // Blocks filed in key order: the first one not wholly below the key is where the
        // key would be. Only a guess for other chains, which a full walk then settles.
        if (advanceOnly && (inRange || above || start + t + 1 == n)) break;
    }
    // Without this a later key of the chain, passing every stale current block, would walk
    // this chain again for each other key that has to walk before it.
    if (hint && (inRange || above)) *hint = inRange ? inRange : above;
    return false;
}

bool LinksBlockManager::FindValueHinted(uint64_t key, uint64_t* locator, StructuredBlock** rowHints) {
    if (key == 0) return false;
    const uint8_t column = ColumnOf(key);
    const uint64_t hash = LinksBlock::KeyHash(key);
    // The key's links may lie in any row, so every row's current block is tested.
    LinksBlock* currents[256];
    for (uint32_t r = 0; r < hash2; ++r) {
        const uint32_t slot = SlotFor(column, static_cast<uint8_t>(r));
        currents[r] = rowHints ? static_cast<LinksBlock*>(rowHints[r]) : Current(slot);
        if (currents[r]) currents[r]->PrefetchKeyTest(hash);
    }
    for (uint32_t r = 0; r < hash2; ++r) {
        if (currents[r] && currents[r]->MayHoldKey(key, hash) && currents[r]->FindValue(key, locator)) return true;
    }
    if (!rowHints) {
        for (uint32_t r = 0; r < hash2; ++r) {
            if (FindInChain(SlotFor(column, static_cast<uint8_t>(r)), key, hash, locator, nullptr)) return true;
        }
        return false;
    }
    // A scan's keys mostly move on from one block of a chain to the next. Rows are walked
    // in the order of their chance: a current block the key has passed, then no current
    // block (mostly an empty chain), then a current block that the key has not passed.
    uint8_t rank[256];
    for (uint32_t r = 0; r < hash2; ++r) rank[r] = !currents[r] ? 1 : key > currents[r]->HighKey() ? 0 : 2;
    // The rows whose current block the key has passed move on first, block by block up to
    // the key: several rows may have been passed, and the whole chain of a row that does
    // not hold the key is long to read.
    for (uint32_t r = 0; r < hash2; ++r) {
        if (rank[r] == 0 &&
            FindInChain(SlotFor(column, static_cast<uint8_t>(r)), key, hash, locator, &rowHints[r], true))
            return true;
    }
    for (uint8_t pass = 0; pass < 3; ++pass) {
        for (uint32_t r = 0; r < hash2; ++r) {
            if (rank[r] != pass) continue;
            const uint32_t slot = SlotFor(column, static_cast<uint8_t>(r));
            // Other workers of the scan cross the same blocks: the block one of them found
            // last often spares the walk.
            LinksBlock* shared = Current(slot);
            if (shared && shared != currents[r] && shared->MayHoldKey(key, hash) && shared->FindValue(key, locator)) {
                rowHints[r] = shared;
                return true;
            }
            if (FindInChain(slot, key, hash, locator, &rowHints[r])) {
                SetCurrent(slot, rowHints[r]);
                return true;
            }
        }
    }
    return false;
}

void LinksBlockManager::FindFirstLinks(const uint64_t* keys, size_t count, uint64_t* locators, uint32_t* counts) {
    const BlockIndex& index = FilledKeyIndex();
    // Blocks already placed in their chains: whether chained and, for the order of a key's
    // blocks, the chain's row and the block's place in it, as ChainedBlocksOfKey ranks them.
    // The last one apart, as keys in a row mostly share it.
    struct Place {
        bool chained = false;
        std::pair<uint32_t, size_t> rank;
    };
    std::unordered_map<StructuredBlock*, Place> placed;
    StructuredBlock* lastBlock = nullptr;
    Place lastPlace;
    auto placeOf = [&](StructuredBlock* b) {
        if (b == lastBlock) return lastPlace;
        lastBlock = b;
        if (auto t = placed.find(b); t != placed.end()) return lastPlace = t->second;
        // As ChainedBlocksOfKey tests it: a block in no chain (gone to the empty list) holds nothing.
        Place place;
        uint32_t slot;
        bool inSlot;
        {
            ResidentLock guard(b);
            inSlot = guard && SlotOf(b, &slot) && slot < ChainSlotCount();
        }
        if (inSlot) {
            std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
            const std::vector<StructuredBlock*>& chain = Chain(slot);
            auto at = std::find(chain.begin(), chain.end(), b);
            place.chained = at != chain.end();
            place.rank = {slot / hash1, static_cast<size_t>(at - chain.begin())};
        }
        placed.emplace(b, place);
        return lastPlace = place;
    };
    // (block, key, item) of the keys whose links lie in one chained block, counted block
    // by block after the lookups: a count reads the whole block.
    struct Counted {
        StructuredBlock* block;
        uint64_t key;
        size_t item;
        bool operator<(const Counted& o) const { return block != o.block ? block < o.block : key < o.key; }
    };
    std::vector<Counted> toCount;
    for (size_t i = 0; i < count; ++i) index.PrefetchKey(keys[i]);
    for (size_t i = 0; i < count; ++i) {
        const uint64_t key = keys[i];
        locators[i] = 0;
        if (counts) counts[i] = 0;
        if (key == 0) continue;
        constexpr size_t kFew = 8;
        StructuredBlock* some[kFew];
        const size_t n = index.Blocks(key, some, kFew);
        if (n == 0) continue;
        if (n > 1) {
            // Several blocks: their order in the chains decides which link comes first, as
            // in FindValue; the count is CountLinks's.
            std::vector<std::pair<std::pair<uint32_t, size_t>, StructuredBlock*>> ranked;
            if (n <= kFew) {
                for (size_t t = 0; t < n; ++t) {
                    const Place place = placeOf(some[t]);
                    if (place.chained) ranked.push_back({place.rank, some[t]});
                }
                std::sort(ranked.begin(), ranked.end(),
                          [](const auto& x, const auto& y) { return x.first < y.first; });
            } else {
                for (const auto& sb : ChainedBlocksOfKey(key)) ranked.push_back({{}, sb.second});
            }
            for (const auto& r : ranked) {
                uint64_t locator = 0;
                if (!static_cast<LinksBlock*>(r.second)->FindValue(key, &locator)) continue;
                locators[i] = locator;
                break;
            }
            for (const auto& r : ranked)
                if (counts) counts[i] += static_cast<LinksBlock*>(r.second)->CountKey(key);
            continue;
        }
        if (!placeOf(some[0]).chained) continue;
        auto* block = static_cast<LinksBlock*>(some[0]);
        uint64_t locator = 0;
        if (block->FindValue(key, &locator)) locators[i] = locator;
        if (counts) toCount.push_back({some[0], key, i});
    }
    std::sort(toCount.begin(), toCount.end());
    std::vector<uint64_t> distinct;
    std::vector<uint32_t> found;
    for (size_t from = 0; from < toCount.size();) {
        size_t to = from;
        distinct.clear();
        for (; to < toCount.size() && toCount[to].block == toCount[from].block; ++to)
            if (distinct.empty() || distinct.back() != toCount[to].key) distinct.push_back(toCount[to].key);
        found.assign(distinct.size(), 0);
        static_cast<LinksBlock*>(toCount[from].block)->CountKeys(distinct.data(), distinct.size(), found.data());
        for (size_t t = from; t < to; ++t)
            counts[toCount[t].item] =
                found[std::lower_bound(distinct.begin(), distinct.end(), toCount[t].key) - distinct.begin()];
        from = to;
    }
}

uint32_t LinksBlockManager::CountLinks(uint64_t key) {
    uint32_t total = 0;
    for (const auto& sb : ChainedBlocksOfKey(key)) total += static_cast<LinksBlock*>(sb.second)->CountKey(key);
    return total;
}

uint32_t LinksBlockManager::GetLinks(std::vector<LocatorCount>& out, uint32_t limit, uint64_t* key) {
    uint32_t total = 0;
    if (key) {
        for (const auto& sb : ChainedBlocksOfKey(*key)) {
            total += static_cast<LinksBlock*>(sb.second)->GetLinks(out, key);
            if (total >= limit) return total;
        }
        return total;
    }
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    for (StructuredBlock* b : allBlocks) {
        total += static_cast<LinksBlock*>(b)->GetLinks(out, nullptr);
        if (total >= limit) break;
    }
    return total;
}

uint32_t LinksBlockManager::GetKeysForValue(std::vector<uint64_t>& out, const LocatorCount& value) {
    const uint8_t row = LinkRow(value.locator, hash2);
    uint32_t total = 0;
    // The value's count says how many links there are: once they are found the other
    // columns of the row need no lock and no look.
    for (uint32_t c = 0; c < hash1 && total < value.count; ++c) {
        const uint32_t slot = SlotFor(static_cast<uint8_t>(c), row);
        std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
        for (StructuredBlock* b : Chain(slot)) {
            total += static_cast<LinksBlock*>(b)->KeysForLocator(value.locator, out);
            if (total >= value.count) break;
        }
    }
    return total;
}

uint64_t LinksBlockManager::FindKeyForValue(uint64_t* locator) {
    if (!locator) return 0;
    const uint8_t row = LinkRow(*locator, hash2);
    for (uint32_t c = 0; c < hash1; ++c) {
        const uint32_t slot = SlotFor(static_cast<uint8_t>(c), row);
        std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
        for (StructuredBlock* b : Chain(slot)) {
            if (uint64_t key = static_cast<LinksBlock*>(b)->FirstKeyFor(*locator)) return key;
        }
    }
    return 0;
}

bool LinksBlockManager::CheckIntegrity(IntegrityReport* report, uint64_t* linkCount) {
    if (!report) return false;
    uint64_t localCount = 0;
    if (!linkCount) linkCount = &localCount;
    std::vector<uint64_t> keys;
    {
        std::lock_guard<std::mutex> guard(report->lock);
        keys = report->keys;
    }
    if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
    uint32_t failed = 0;
    {
        std::lock_guard<std::mutex> guard(allBlocksMutex);
        for (StructuredBlock* b : allBlocks)
            if (!static_cast<LinksBlock*>(b)->CheckIntegrity(report, hash1, hash2, linkCount, keys)) ++failed;
    }
    if (failed) report->AddMessage(std::to_string(failed) + " links block errors found");
    bool generic = ScatteredBlockManager::CheckIntegrity(report);
    // A repair may have moved links or refiled blocks: the index learns the chains again.
    if (report->repair) Reindex();
    return generic && failed == 0;
}

bool LinksBlockManager::CheckIntegrity(IntegrityReport* report) { return CheckIntegrity(report, nullptr); }

// ---- parallel operations

uint32_t LinksBlockManager::FindValuesForKeys(const std::vector<uint64_t>& keys, std::vector<KeyLocator>& out,
                                              bool allLinks, uint32_t workers) {
    if (keys.empty()) return 0;
    const uint32_t n = static_cast<uint32_t>(keys.size());
    if (out.capacity() - out.size() < n) {
        out.reserve(out.size() + n);
        // The workers fill fresh memory under managerMutex: with small pages its faults
        // would hold the others waiting.
        Platform::AdviseLargePages(out.data() + out.size(), (out.capacity() - out.size()) * sizeof(KeyLocator));
    }
    WorkQueue queue(n, kKeyLookupChunk);
    uint32_t total = 0;
    RunWorkers(ThreadsForItems(n, kKeyLookupChunk, workers), [&](uint32_t) {
        // A key is looked up in every row of its column. Taken in item order, consecutive
        // keys fall in different columns, and each lookup reads the summaries of another
        // column's blocks from a working set far beyond the caches. Taken column by column,
        // a chunk reads each column's blocks once; results go back into item order. Within
        // a column the keys go in ascending order, so that the current blocks move forward
        // through the chains block by block, however the keys were asked for.
        // Everything is sized once per worker: nothing is allocated per key or per chunk.
        // The current blocks of the worker, column by column: a key's are side by side.
        std::vector<StructuredBlock*> hints(allLinks ? 0 : ChainSlotCount(), nullptr);
        std::vector<uint32_t> columnStart(hash1 + 1u), columnFill(hash1);
        std::vector<uint8_t> columns(kKeyLookupChunk);
        std::vector<uint32_t> byColumn(kKeyLookupChunk);
        // A key's locators stand together in found, at foundAt[i], foundCount[i] of them.
        std::vector<uint32_t> foundAt(kKeyLookupChunk), foundCount(kKeyLookupChunk);
        std::vector<LocatorCount> found;
        found.reserve(kKeyLookupChunk);
        // With allLinks: (item, locator) in the order the chains are read, and where each
        // item's next locator goes when they are put into item order.
        std::vector<std::pair<uint32_t, uint64_t>> tagged;
        std::vector<uint32_t> nextAt(allLinks ? kKeyLookupChunk : 0);
        std::vector<KeyLocator> local;
        local.reserve(kKeyLookupChunk);
        uint32_t first, count;
        while (queue.TakeRange(&first, &count)) {
            std::fill(columnStart.begin(), columnStart.end(), 0u);
            for (uint32_t i = 0; i < count; ++i) {
                columns[i] = ColumnOf(keys[first + i]);
                ++columnStart[columns[i] + 1u];
            }
            for (uint32_t c = 1; c <= hash1; ++c) columnStart[c] += columnStart[c - 1];
            std::copy(columnStart.begin(), columnStart.end() - 1, columnFill.begin());
            for (uint32_t i = 0; i < count; ++i) byColumn[columnFill[columns[i]]++] = i;

            found.clear();
            if (!allLinks) {
                for (uint32_t c = 0; c < hash1; ++c) {
                    std::sort(byColumn.begin() + columnStart[c], byColumn.begin() + columnStart[c + 1],
                              [&](uint32_t a, uint32_t b) {
                                  const uint64_t ka = keys[first + a], kb = keys[first + b];
                                  return ka < kb || (ka == kb && a < b);
                              });
                }
                for (uint32_t j = 0; j < count; ++j) {
                    const uint32_t i = byColumn[j];
                    uint64_t locator = 0;
                    foundAt[i] = static_cast<uint32_t>(found.size());
                    if (FindValueHinted(keys[first + i], &locator, &hints[columns[i] * hash2]))
                        found.push_back({locator, 1});
                    foundCount[i] = static_cast<uint32_t>(found.size()) - foundAt[i];
                }
            } else {
                // Each chain of a column is locked once for all of the chunk's keys in the
                // column rather than once per key. A key's links still come row by row,
                // block by block, as a walk for that key alone finds them.
                tagged.clear();
                std::fill(foundCount.begin(), foundCount.begin() + count, 0u);
                for (uint32_t c = 0; c < hash1; ++c) {
                    if (columnStart[c] == columnStart[c + 1]) continue;
                    for (uint32_t r = 0; r < hash2; ++r) {
                        const uint32_t slot = SlotFor(static_cast<uint8_t>(c), static_cast<uint8_t>(r));
                        std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
                        const std::vector<StructuredBlock*>& chain = Chain(slot);
                        if (chain.empty()) continue;
                        for (uint32_t j = columnStart[c]; j < columnStart[c + 1]; ++j) {
                            const uint32_t i = byColumn[j];
                            uint64_t key = keys[first + i];
                            for (StructuredBlock* b : chain) static_cast<LinksBlock*>(b)->GetLinks(found, &key);
                            for (const LocatorCount& l : found) tagged.push_back({i, l.locator});
                            foundCount[i] += static_cast<uint32_t>(found.size());
                            found.clear();
                        }
                    }
                }
                uint32_t at = 0;
                for (uint32_t i = 0; i < count; ++i) {
                    foundAt[i] = at;
                    at += foundCount[i];
                }
                found.resize(at);
                std::copy(foundAt.begin(), foundAt.begin() + count, nextAt.begin());
                for (const auto& t : tagged) found[nextAt[t.first]++] = {t.second, 1};
            }
            local.clear();
            for (uint32_t i = 0; i < count; ++i) {
                const uint64_t key = keys[first + i];
                for (uint32_t t = foundAt[i], end = t + foundCount[i]; t < end; ++t)
                    local.push_back({key, found[t].locator});
            }
            // Merged chunk by chunk into the reserved output: one buffer of a chunk's size
            // per worker, where a list of all of a worker's results would grow through
            // fresh pages whose faults the workers take one at a time.
            std::lock_guard<CheckedMutex> guard(managerMutex);
            out.insert(out.end(), local.begin(), local.end());
            total += static_cast<uint32_t>(local.size());
        }
    });
    return total;
}

uint32_t LinksBlockManager::GetLinksForKeys(const std::vector<uint64_t>& keys, std::vector<LocatorCount>& out,
                                            bool allLinks) {
    if (keys.empty()) return 0;
    const uint32_t n = static_cast<uint32_t>(keys.size());
    if (out.capacity() - out.size() < n) out.reserve(out.size() + n);
    WorkQueue queue(n, kKeyWalkChunk);
    uint32_t total = 0;
    RunWorkers(ThreadsForItems(n, kKeyWalkChunk), [&](uint32_t) {
        std::vector<LocatorCount> local;
        uint32_t first, count;
        while (queue.TakeRange(&first, &count)) {
            for (uint32_t i = first; i < first + count; ++i) {
                uint64_t key = keys[i];
                const uint8_t column = ColumnOf(key);
                bool found = false;
                for (uint32_t r = 0; r < hash2 && !found; ++r) {
                    const uint32_t slot = SlotFor(column, static_cast<uint8_t>(r));
                    std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
                    for (StructuredBlock* b : Chain(slot)) {
                        auto* block = static_cast<LinksBlock*>(b);
                        if (allLinks) {
                            block->GetLinks(local, &key);
                            continue;
                        }
                        uint64_t locator = 0;
                        if (block->FindValue(key, &locator)) {
                            local.push_back({locator, 1});
                            found = true;
                            break;
                        }
                    }
                }
            }
        }
        std::lock_guard<CheckedMutex> guard(managerMutex);
        out.insert(out.end(), local.begin(), local.end());
        total += static_cast<uint32_t>(local.size());
    });
    return total;
}

uint32_t LinksBlockManager::GetKeysForValues(std::vector<uint64_t>& out, std::vector<LocatorCount>* values) {
    std::vector<StructuredBlock*> blocks = BlocksForWalk();
    if (blocks.empty()) return 0;
    uint64_t limit = UINT64_MAX;
    if (values) {
        std::sort(values->begin(), values->end(),
                  [](const LocatorCount& a, const LocatorCount& b) { return a.locator < b.locator; });
        limit = 0;
        for (const LocatorCount& v : *values) limit += v.count;
    }
    const uint32_t n = static_cast<uint32_t>(blocks.size());
    WorkQueue queue(n, kBlockChunk);
    std::atomic<uint64_t> total{0};
    RunWorkers(ThreadsForItems(n, kBlockChunk), [&](uint32_t) {
        std::vector<uint64_t> local;
        uint32_t first, count;
        while (queue.TakeRange(&first, &count)) {
            if (values && local.size() + total.load() >= limit) break;
            for (uint32_t i = first; i < first + count; ++i)
                static_cast<LinksBlock*>(blocks[i])->KeysForLocators(values, local);
        }
        std::lock_guard<CheckedMutex> guard(managerMutex);
        out.insert(out.end(), local.begin(), local.end());
        total += local.size();
    });
    return static_cast<uint32_t>(std::min<uint64_t>(total.load(), 0xFFFFFFFFu));
}

uint32_t LinksBlockManager::GetKeysForValueParallel(uint64_t locator, std::vector<uint64_t>& out, uint32_t limit,
                                                    bool parallel) {
    if (limit == 0) return 0;
    std::vector<StructuredBlock*> blocks;
    std::vector<uint8_t> mayHold;
    RowBlocksFor(locator, blocks, mayHold);
    const uint32_t n = static_cast<uint32_t>(blocks.size());
    const uint32_t candidates = static_cast<uint32_t>(std::count(mayHold.begin(), mayHold.end(), uint8_t{1}));
    if (candidates == 0) return 0;
    // Keys come in walk order, chunk by chunk of the whole row, and the limit is asked
    // before each chunk: in parallel or not, the same keys in the same order as a walk of
    // every block of the row, only blocks without the locator unread.
    const uint32_t chunks = (n + kBlockChunk - 1) / kBlockChunk;
    auto gather = [&](uint32_t chunk, std::vector<uint64_t>& to) {
        for (uint32_t i = chunk * kBlockChunk, end = std::min(n, i + kBlockChunk); i < end; ++i)
            if (mayHold[i]) static_cast<LinksBlock*>(blocks[i])->KeysForLocator(locator, to);
    };
    const uint32_t threads = parallel && candidates >= kParallelBlocks ? ThreadsForItems(n, kBlockChunk) : 1;
    uint64_t total = 0;
    if (threads <= 1) {
        const size_t before = out.size();
        for (uint32_t c = 0; c < chunks && total < limit; ++c) {
            gather(c, out);
            total = out.size() - before;
        }
        return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
    }
    std::vector<std::vector<uint64_t>> parts(chunks);
    ForChunks(chunks, 1, threads, [&](uint32_t first, uint32_t count) {
        for (uint32_t c = first; c < first + count; ++c) gather(c, parts[c]);
    });
    for (uint32_t c = 0; c < chunks && total < limit; ++c) {
        out.insert(out.end(), parts[c].begin(), parts[c].end());
        total += parts[c].size();
    }
    return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

uint32_t LinksBlockManager::KeyGroupsOfValue(uint64_t locator, unsigned shift, const std::vector<uint64_t>* within,
                                             std::vector<uint64_t>& out) {
    out.clear();
    if (shift >= 64 || (within && within->empty())) return 0;
    std::vector<StructuredBlock*> blocks;
    std::vector<uint8_t> mayHold;
    RowBlocksFor(locator, blocks, mayHold);
    const size_t candidates = static_cast<size_t>(std::count(mayHold.begin(), mayHold.end(), uint8_t{1}));
    if (candidates == 0) return 0;
    // Without within, a range over more groups than this is read without asking which of
    // them are settled.
    constexpr uint64_t kGroupsAsked = 8;
    const size_t groups = within ? within->size() : 0;
    // One worker's share of the row: its blocks in walk order, what it settled. Shares
    // settle groups apart, so a group may be read once per share.
    struct Share {
        // With within, by place in it: settled, and the first place at or after each that
        // may be open (followed and shortened as places settle).
        std::vector<uint8_t> settled;
        std::vector<uint32_t> next;
        size_t open = 0;
        std::unordered_set<uint64_t> found;  // without within
        std::vector<uint64_t> keys;
    };
    // The first open place at or after at (groups when none).
    auto firstOpen = [groups](Share& share, size_t at) {
        size_t root = at;
        while (root < groups && share.settled[root]) root = share.next[root];
        while (at < groups && at != root) {
            const size_t step = share.next[at];
            share.next[at] = static_cast<uint32_t>(root);
            at = step;
        }
        return root;
    };
    auto scan = [&](size_t begin, size_t end, Share& share) {
        if (within) {
            share.settled.assign(groups, 0);
            share.next.resize(groups);
            for (size_t at = 0; at < groups; ++at) share.next[at] = static_cast<uint32_t>(at + 1);
            share.open = groups;
        }
        for (size_t i = begin; i < end; ++i) {
            if (!mayHold[i]) continue;
            if (within && share.open == 0) break;
            auto* block = static_cast<LinksBlock*>(blocks[i]);
            const uint64_t low = block->LowKey();
            const uint64_t high = block->HighKey();
            if (low > high) continue;  // never held a link
            const uint64_t lowGroup = low >> shift;
            const uint64_t highGroup = high >> shift;
            if (within) {
                // Blocks mostly hold one or two documents, but one begun by a worker and
                // continued by another spans every group between theirs.
                const size_t at = firstOpen(
                    share, static_cast<size_t>(std::lower_bound(within->begin(), within->end(), lowGroup) -
                                               within->begin()));
                if (at == groups || (*within)[at] > highGroup) continue;
            } else if (highGroup - lowGroup < kGroupsAsked) {
                bool read = false;
                for (uint64_t g = lowGroup; !read && g <= highGroup; ++g) read = share.found.count(g) == 0;
                if (!read) continue;
            }
            share.keys.clear();
            block->KeysForLocator(locator, share.keys);
            for (uint64_t key : share.keys) {
                const uint64_t group = key >> shift;
                if (!within) {
                    share.found.insert(group);
                    continue;
                }
                const auto it = std::lower_bound(within->begin(), within->end(), group);
                if (it == within->end() || *it != group) continue;
                uint8_t& settled = share.settled[static_cast<size_t>(it - within->begin())];
                if (!settled) {
                    settled = 1;
                    --share.open;
                }
            }
        }
    };
    // Many blocks to read are shared out in slices of the walk. Fewer are read by this
    // thread alone: waking workers costs more than they save, the more so on a busy host.
    const uint32_t threads =
        candidates >= kParallelGroupBlocks
            ? std::max<uint32_t>(1, std::min<uint32_t>(WorkerThreadCount(),
                                                       static_cast<uint32_t>(candidates / (kParallelGroupBlocks / 2))))
            : 1;
    std::vector<Share> shares(threads);
    if (threads == 1) {
        scan(0, blocks.size(), shares[0]);
    } else {
        const size_t n = blocks.size();
        RunWorkers(threads, [&](uint32_t t) { scan(n * t / threads, n * (t + 1) / threads, shares[t]); });
    }
    if (within) {
        for (size_t at = 0; at < groups; ++at) {
            for (const Share& share : shares) {
                if (!share.settled[at]) continue;
                out.push_back((*within)[at]);
                break;
            }
        }
    } else {
        for (const Share& share : shares) out.insert(out.end(), share.found.begin(), share.found.end());
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return static_cast<uint32_t>(out.size());
}

uint32_t LinksBlockManager::CountGroupsLinkedToAll(std::vector<LocatorCount> values, unsigned shift) {
    if (values.empty()) return 0;
    std::stable_sort(values.begin(), values.end(),
                     [](const LocatorCount& a, const LocatorCount& b) { return a.count < b.count; });
    std::vector<uint64_t> common, next;
    KeyGroupsOfValue(values[0].locator, shift, nullptr, common);
    for (size_t i = 1; i < values.size() && !common.empty(); ++i) {
        KeyGroupsOfValue(values[i].locator, shift, &common, next);
        common.swap(next);
    }
    return static_cast<uint32_t>(common.size());
}

uint32_t LinksBlockManager::CountGroupsLinkedToAny(const std::vector<LocatorCount>& values, unsigned shift) {
    if (shift >= 64) return 0;
    std::vector<uint64_t> all, groups;
    if (values.size() > kGroupValuesOneByOne) {
        // Every block read once for all of them, and no early stop: the counts are hints.
        std::vector<LocatorCount> wanted(values);
        for (LocatorCount& v : wanted) v.count = UINT32_MAX;
        GetKeysForValues(all, &wanted);
        for (uint64_t& key : all) key >>= shift;
    } else {
        for (const LocatorCount& v : values) {
            KeyGroupsOfValue(v.locator, shift, nullptr, groups);
            all.insert(all.end(), groups.begin(), groups.end());
        }
    }
    std::sort(all.begin(), all.end());
    return static_cast<uint32_t>(std::unique(all.begin(), all.end()) - all.begin());
}

void LinksBlockManager::RowBlocksFor(uint64_t locator, std::vector<StructuredBlock*>& blocks,
                                     std::vector<uint8_t>& mayHold) {
    const uint8_t row = LinkRow(locator, hash2);
    // Read before the chains and the blocks: a write that ends after it raises it.
    const uint64_t writesBefore = writes_.load(std::memory_order_acquire);
    for (uint32_t c = 0; c < hash1; ++c)
        CollectChainBlocks(static_cast<uint16_t>(SlotFor(static_cast<uint8_t>(c), row)), blocks);
    mayHold.assign(blocks.size(), 1);
    if (row >= hash2) return;
    RowFilters& filters = rowFilters_[row];
    std::lock_guard<std::mutex> guard(filters.mutex);
    const size_t n = blocks.size();
    uint64_t bits = 0;
    const size_t word = LinksBlock::LocatorSummaryWord(locator, &bits);
    const uint64_t* column = nullptr;
    if (filters.current && filters.writesSeen == writesBefore && filters.blocks == blocks) {
        column = filters.words.data() + word * n;
        for (size_t i = 0; i < n; ++i) mayHold[i] = (column[i] & bits) == bits ? 1 : 0;
        return;
    }
    // Blocks keep their place in a chain (new ones come at its end) and live as long as
    // the manager, so a summary is made again only for a block that moved or was written.
    const size_t before = filters.blocks.size();
    if (before != n) {
        std::vector<uint64_t> words(n * LinksBlock::kLocatorSummaryWords, 0);
        for (size_t w = 0; w < LinksBlock::kLocatorSummaryWords; ++w)
            for (size_t i = 0; i < std::min(before, n); ++i) words[w * n + i] = filters.words[w * before + i];
        filters.words.swap(words);
        filters.blocks.resize(n, nullptr);
        filters.versions.resize(n, 0);
    }
    constexpr size_t kAhead = 8;
    uint64_t summary[LinksBlock::kLocatorSummaryWords];
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) static_cast<LinksBlock*>(blocks[i + kAhead])->PrefetchKeyRange();
        auto* block = static_cast<LinksBlock*>(blocks[i]);
        // Watched before its version is read: a write either shows in the version or
        // raises writes_.
        if (!block->Watched()) block->WatchWrites(&writes_);
        // A version read odd or moved since the summary: a writer was or is at work.
        const uint32_t version = block->Version();
        if (filters.blocks[i] != block || (version & 1u) != 0 || version != filters.versions[i]) {
            filters.blocks[i] = block;
            filters.versions[i] = block->SummarizeLocators(summary);
            for (size_t w = 0; w < LinksBlock::kLocatorSummaryWords; ++w) filters.words[w * n + i] = summary[w];
        }
    }
    filters.writesSeen = writesBefore;
    filters.current = true;
    column = filters.words.data() + word * n;
    for (size_t i = 0; i < n; ++i) mayHold[i] = (column[i] & bits) == bits ? 1 : 0;
}

void LinksBlockManager::FillKeysOfValues(WorkQueue* queue, std::vector<Value*>& values, uint32_t* total,
                                         uint32_t limit) {
    if (!queue) return;
    uint32_t found = 0;
    std::vector<uint64_t> keys;
    uint32_t first, count;
    while (queue->TakeRange(&first, &count)) {
        for (uint32_t i = first; i < first + count && i < values.size(); ++i) {
            Value* v = values[i];
            if (!v) continue;
            keys.clear();
            // One worker alone over few values lets a value's row be read in parallel.
            found += GetKeysForValueParallel(v->Locator(), keys, limit, values.size() < kValueChunk);
            v->MutableKeys() = keys;
        }
    }
    std::lock_guard<CheckedMutex> guard(managerMutex);
    if (total) *total += found;
}

uint32_t LinksBlockManager::GetKeysForEachValue(std::vector<Value*>& values, uint32_t limit) {
    if (values.empty()) return 0;
    const uint32_t n = static_cast<uint32_t>(values.size());
    WorkQueue queue(n, kValueChunk);
    uint32_t total = 0;
    RunWorkers(ThreadsForItems(n, kValueChunk), [&](uint32_t) { FillKeysOfValues(&queue, values, &total, limit); });
    return total;
}

bool LinksBlockManager::HasLinkInChains(uint64_t key, const std::vector<LocatorCount>& sortedLocators,
                                        uint64_t* tested) {
    const uint64_t hash = LinksBlock::KeyHash(key);
    uint32_t walked[kChainWalkLocators];
    size_t chains = 0;
    for (const LocatorCount& l : sortedLocators) {
        const uint32_t slot = SlotOfLink(key, l.locator);
        if (std::find(walked, walked + chains, slot) != walked + chains) continue;
        walked[chains++] = slot;
        std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
        const bool found = HeldKeyRanges(slot).AnyHolding(key, [&](StructuredBlock* b) {
            ++*tested;
            auto* block = static_cast<LinksBlock*>(b);
            return block->MayHoldKey(key, hash) && block->ContainsLink(key, &sortedLocators);
        });
        if (found) return true;
    }
    return false;
}

bool LinksBlockManager::HasLink(uint64_t key, const std::vector<LocatorCount>* sortedLocators) {
    if (hash2 == 0 || ChainSlotCount() == 0) return false;
    // A link to one of a few given values lies in one chain per value: until a lookup has
    // filled the key index, walking those chains costs a test of each block whose key
    // range holds the key, where filling it reads every link of the object. Once the
    // walks have tested about as many blocks as the chained blocks can hold links (and at
    // least slots x links-per-block), they have cost what the fill costs: from then on the
    // index serves.
    if (sortedLocators && !sortedLocators->empty() && sortedLocators->size() <= kChainWalkLocators &&
        !keyIndex_.FillBegun()) {
        const int64_t chained = int64_t{fullCount.load()} + partialCount.load();
        const uint64_t budget = std::max<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(chained, 0)),
                                                   ChainSlotCount()) * kLinksPerBlock;
        if (walkedBlocks_.load(std::memory_order_relaxed) < budget) {
            uint64_t tested = 0;
            const bool found = HasLinkInChains(key, *sortedLocators, &tested);
            walkedBlocks_.fetch_add(tested, std::memory_order_relaxed);
            return found;
        }
    }
    const BlockIndex& index = FilledKeyIndex();
    StructuredBlock* some[8];
    const size_t n = index.Blocks(key, some, 8);
    if (n <= 8) {
        for (size_t i = 0; i < n; ++i)
            if (static_cast<LinksBlock*>(some[i])->ContainsLink(key, sortedLocators)) return true;
        return false;
    }
    std::vector<StructuredBlock*> blocks;
    index.Blocks(key, blocks);
    for (StructuredBlock* b : blocks)
        if (static_cast<LinksBlock*>(b)->ContainsLink(key, sortedLocators)) return true;
    return false;
}

bool LinksBlockManager::KeyIndexCovers() {
    const BlockIndex& index = FilledKeyIndex();
    for (uint32_t slot = 0; slot < ChainSlotCount(); ++slot) {
        std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
        for (StructuredBlock* b : Chain(slot)) {
            std::vector<uint64_t> keys;
            if (!static_cast<LinksBlock*>(b)->VisitLinks([&](uint64_t key, uint64_t) { keys.push_back(key); }))
                return false;
            for (uint64_t key : keys) {
                std::vector<StructuredBlock*> all;
                index.Blocks(key, all);
                if (std::find(all.begin(), all.end(), b) == all.end()) return false;
            }
        }
    }
    return true;
}

bool LinksBlockManager::KeyRangesCover() {
    const ChainKeyRanges* all = keyRanges_.load(std::memory_order_acquire);
    if (!all) return true;
    for (uint32_t slot = 0; slot < ChainSlotCount(); ++slot) {
        std::lock_guard<std::mutex> chainGuard(ChainMutex(slot));
        const ChainKeyRanges& ranges = all[slot];
        if (!ranges.Built()) continue;
        const std::vector<StructuredBlock*>& chain = Chain(slot);
        if (ranges.Size() != chain.size() || !ranges.Ordered()) return false;
        // With the lengths equal, every block of the chain named means no other is.
        for (StructuredBlock* b : chain) {
            bool covered = ranges.Names(b);
            if (!static_cast<LinksBlock*>(b)->VisitLinks(
                    [&](uint64_t key, uint64_t) { covered = covered && ranges.Covers(b, key); }) ||
                !covered)
                return false;
        }
    }
    return true;
}

}  // namespace Vorlet
