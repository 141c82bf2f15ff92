/*
 * Moves content blocks between an empty list, the placed list with its hash chains, and a damaged
 * list, and keeps the full, partial and empty counts in step with those moves. Blocks enter from
 * the owner, by loading or by growth: loaded ones are sorted by their stored count, grown ones go
 * to the empty list until an insert takes them. The base class does the filing and counting, while
 * the derived kinds decide through SlotOf and PlaceBlock which chain, if any, a block joins.
 * Chains and lists have separate mutexes, so the order in which they are taken and released
 * matters throughout. The integrity check compares the lists, the chains and the counters with
 * each other.
 */
#include "engine/storage/ScatteredBlockManager.h"

#include <algorithm>
#include <string>

#include "engine/storage/VorletHeader.h"
#include "engine/values/WorkQueue.h"

namespace Vorlet {

namespace {
// A hash size of 0 would leave no slot at all and make a bucket computed by modulo divide by zero.
uint8_t AtLeastOne(uint8_t v) { return v ? v : 1; }

size_t NonZeroBytes(const uint8_t* data, size_t from) {
    size_t n = 0;
    for (size_t i = from; i < kBlockSize; ++i) n += data[i] != 0;
    return n;
}
}  // namespace

// ---- ScatteredBlockManager ----

ScatteredBlockManager::ScatteredBlockManager(const BlockManagerSpec& spec) : VorletBlockManager(spec) {
    if (owner) {
        hash1 = owner->Hash1();
        hash2 = owner->Hash2();
        VorletBlock* header = owner->HeaderBlock();
        // For an object that already exists the sizes stored in its header replace the owner's,
        // because the bucket indexes stored in its blocks are read against the chains sized from
        // them.
        if (header && header->data && !owner->IsNew()) {
            std::lock_guard<CheckedMutex> guard(header->blockMutex);
            hash1 = LoadU8(header->data, HeaderOffsets::Hash1);
            hash2 = LoadU8(header->data, HeaderOffsets::Hash2);
        }
    }
    hash1 = AtLeastOne(hash1);
    hash2 = AtLeastOne(hash2);
    // One hint per possible slot, all null at first. The derived constructors size the chains
    // afterwards from the same hash sizes.
    currentBlocks.assign(static_cast<size_t>(hash1) * hash2, nullptr);
}

// The destructor is pure in the header to keep the class abstract, yet it needs this body because
// every derived destructor calls it. The same holds for the three kinds below.
ScatteredBlockManager::~ScatteredBlockManager() = default;

void ScatteredBlockManager::PlaceBlock(StructuredBlock*) {}

void ScatteredBlockManager::FillIndex(BlockIndex& index,
                                      const std::function<bool(StructuredBlock*)>& indexBlock) {
    index.EnsureFilled([&] {
        std::atomic<bool> whole{true};
        // Copied after the fill began: a block placed later is its placer's to index.
        std::vector<StructuredBlock*> blocks;
        {
            std::lock_guard<std::mutex> guard(allBlocksMutex);
            blocks = allBlocks;
        }
        const uint32_t n = static_cast<uint32_t>(blocks.size());
        WorkQueue queue(n, kIndexChunk);
        RunWorkers(ThreadsForItems(n, kIndexChunk), [&](uint32_t) {
            uint32_t first, count;
            while (queue.TakeRange(&first, &count)) {
                // One unreadable block makes the whole fill answer false, but the remaining blocks
                // are still indexed.
                for (uint32_t i = first; i < first + count; ++i)
                    if (!indexBlock(blocks[i])) whole.store(false, std::memory_order_relaxed);
            }
        });
        return whole.load();
    });
}

void ScatteredBlockManager::PlaceIndexedBlock(
    StructuredBlock* block, BlockIndex& index,
    const std::function<bool(StructuredBlock*)>& indexBlock) {
    // Read once before filing, so the test after FileBySlot can tell that a fill began in between.
    // The fill may also have read the block in that case, so indexBlock can run twice on one block
    // and must tolerate it.
    const bool indexed = index.FillBegun();
    if (indexed && !indexBlock(block)) index.Unfill();
    FileBySlot(block);
    // A fill that began while the block was filed may have copied the list before it.
    if (!indexed && index.FillBegun() && !indexBlock(block)) index.Unfill();
}

void ScatteredBlockManager::FileBySlot(StructuredBlock* block) {
    if (!block) return;
    uint32_t slot;
    bool ok;
    {
        // The block is released before FileInChain takes the list and chain mutexes; holding it
        // across that call would reverse the order of chain mutex before block. A block that
        // cannot be read counts as having no valid bucket and ends up in allBlocks only.
        ResidentLock guard(block);
        ok = guard && SlotOf(block, &slot);
    }
    FileInChain(block, ok, slot);
}

bool ScatteredBlockManager::SlotOf(const StructuredBlock*, uint32_t* slot) const {
    *slot = 0;
    return true;
}

std::vector<StructuredBlock*>& ScatteredBlockManager::Chain(uint32_t slot) {
    // Each chain is a separate heap vector, so an unused slot costs one null pointer. Once made,
    // it is cleared but not replaced, which keeps a returned reference valid.
    if (!chains[slot]) chains[slot] = std::make_unique<std::vector<StructuredBlock*>>();
    return *chains[slot];
}

void ScatteredBlockManager::RaiseMaxChainLength(uint32_t length) {
    uint32_t seen = maxChainLength.load();
    // A failed exchange reloads seen, so the loop ends once the stored maximum is at least length.
    // If seen is 3 and length 5 while another thread stores 6, the retry reads 6 and stops without
    // lowering it.
    while (length > seen && !maxChainLength.compare_exchange_weak(seen, length)) {
    }
}

void ScatteredBlockManager::CountPlaced(StructuredBlock* block) {
    bool full;
    {
        ResidentLock guard(block);
        // If the bytes cannot be read, the full flag last kept in memory decides. The flag is then
        // refreshed, so later fallbacks on it agree with the counter chosen here.
        full = guard ? block->IsFull() : block->full != 0;
        block->full = full ? 1 : 0;
    }
    if (full)
        ++fullCount;
    else
        ++partialCount;
}

void ScatteredBlockManager::FileInChain(StructuredBlock* block, bool bucketOk, uint32_t slot) {
    {
        // The list mutex is released before the chain mutex is taken, so a walk over allBlocks can
        // meet the block before a search of its chain does.
        std::lock_guard<std::mutex> guard(allBlocksMutex);
        allBlocks.push_back(block);
    }
    // Indexes outside the hash sizes are corruption: such a block is kept (its entries are
    // not lost) but never searched, and the check reports it.
    if (!bucketOk || slot >= chains.size()) return;
    std::lock_guard<std::mutex> guard(chainMutexes[slot]);
    std::vector<StructuredBlock*>& chain = Chain(slot);
    chain.push_back(block);
    RaiseMaxChainLength(static_cast<uint32_t>(chain.size()));
    CountPlaced(block);
    LoadedIntoChain(slot, block);
}

// LoadedIntoChain is not called here, so a kind that keeps an index through that hook must index a
// block filed this way itself. entryCount is also left alone; AppendToHeldChain raises it.
void ScatteredBlockManager::FileInHeldChain(StructuredBlock* block, uint32_t slot) {
    if (!block) return;
    {
        std::lock_guard<std::mutex> guard(allBlocksMutex);
        allBlocks.push_back(block);
    }
    if (slot >= chains.size()) return;
    std::vector<StructuredBlock*>& chain = Chain(slot);
    chain.push_back(block);
    RaiseMaxChainLength(static_cast<uint32_t>(chain.size()));
    CountPlaced(block);
}

bool ScatteredBlockManager::CountAddedEntry(StructuredBlock* block, bool byFullFlag) {
    return CountAddedEntries(block, 1, byFullFlag);
}

bool ScatteredBlockManager::CountAddedEntries(StructuredBlock* block, uint32_t count, bool byFullFlag) {
    // Without an added entry the block cannot have just become full, so false is the answer even
    // for a block that is full already.
    if (count == 0) return false;
    bool nowFull;
    if (byFullFlag) {
        // The flag is read without the bytes: taking them would count as a use of a block
        // the write just filled, keeping it in memory a release pass longer.
        nowFull = block->full != 0;
    } else {
        ResidentLock guard(block);
        nowFull = !guard ? block->full != 0 : block->IsFull();
    }
    // The block was counted partial until now, so it moves from one counter to the other. A block
    // of capacity 127 that holds 125 entries and gains 2 adds 1 to fullCount, takes 1 from
    // partialCount and adds 2 to entryCount.
    if (nowFull) {
        ++fullCount;
        --partialCount;
    }
    entryCount += static_cast<int32_t>(count);
    return nowFull;
}

uint32_t ScatteredBlockManager::LoadBlocks(int count) {
    uint32_t loaded = 0;
    // A negative count first offers the owner a callback that places each block as it is loaded.
    // If the owner declines, the blocks are loaded as a batch and then fetched with TakeNewBlocks.
    if (count < 0 && owner &&
        owner->LoadBlocksInPassing([this](VorletBlock* b) { PlaceLoadedBlock(b); }, &loaded))
        return loaded;
    loaded = owner ? owner->LoadBlocks(count) : 0;
    if (loaded == 0) return 0;
    std::vector<VorletBlock*> fresh;
    if (!TakeNewBlocks(fresh)) return loaded;
    for (VorletBlock* b : fresh) PlaceLoadedBlock(b);
    return loaded;
}

void ScatteredBlockManager::PlaceLoadedBlock(VorletBlock* b) {
    // The flag has to be tested before the cast, since the new blocks need not all be structured
    // ones.
    if (!b->structured) return;
    StructuredBlock* block = static_cast<StructuredBlock*>(b);
    // A block without a header has no stored count to judge by, so it is placed as if it held
    // entries.
    if (block->HasHeader() && block->StoredCount() == 0) {
        if (block->EntryAreaIsZero()) {
            AddToEmptyList(block);
        } else {
            // A count of 0 over stored entries is a damaged count, not an empty block:
            // keep the bytes for the check instead of erasing them at the next flush.
            std::lock_guard<std::mutex> guard(allBlocksMutex);
            damagedBlocks.push_back(block);
        }
        return;
    }
    PlaceBlock(block);
}

uint32_t ScatteredBlockManager::AddBlocks(uint32_t count, uint32_t fill) {
    // The empty list hands each block to a writer before long.
    uint32_t added = GrowOwner(count, fill, true);
    if (added == 0) return 0;
    std::vector<VorletBlock*> fresh;
    if (!TakeNewBlocks(fresh)) return added;
    // Emptied as AddToEmptyList empties a block, and pushed in one hold of the list's mutex;
    // blocks the owner grew as zeros are only marked, not written with zeros a second time.
    std::vector<StructuredBlock*> empty;
    empty.reserve(fresh.size());
    for (VorletBlock* b : fresh) {
        // Skipped blocks still count in the returned number, so it can exceed the number of blocks
        // that reach the empty list.
        if (!b->structured) continue;
        auto* block = static_cast<StructuredBlock*>(b);
        if (block->data) {
            ResidentLock guard(block);
            if (!guard) {
                // Fresh blocks have not left memory; an unreadable one is simply not emptied.
            } else if (fill != 0) {
                block->Zero();
            } else {
                block->full = 0;
                block->dirty = 1;
            }
        }
        // A block without data is pushed as well; CheckIntegrity counts such blocks in noData.
        empty.push_back(block);
    }
    std::lock_guard<std::mutex> guard(emptyListMutex);
    emptyList.insert(emptyList.end(), empty.begin(), empty.end());
    emptyCount += static_cast<int32_t>(empty.size());
    return added;
}

StructuredBlock* ScatteredBlockManager::TakeEmptyBlock() {
    // Other threads may take the blocks this one just grew; keep growing while the owner
    // gives blocks, so an insert is refused only when the object really cannot grow.
    bool grown = false;
    while (true) {
        // The counter is only a cheap first look that avoids the mutex while nothing is there.
        // After growing, the list itself is always examined, because other threads may have
        // emptied or refilled it in the meantime.
        if (grown || emptyCount.load() > 0) {
            std::lock_guard<std::mutex> guard(emptyListMutex);
            if (!emptyList.empty()) {
                StructuredBlock* block = emptyList.back();
                emptyList.pop_back();
                --emptyCount;
                return block;
            }
            if (grown && !CanGrow()) return nullptr;
        }
        // Growth that yields nothing is not final: another thread may have returned a block since
        // the list was last seen, so it is looked at once more under its mutex.
        if (AddBlocks(growthStep, 0) == 0) {
            std::lock_guard<std::mutex> guard(emptyListMutex);
            if (emptyList.empty()) return nullptr;
            StructuredBlock* block = emptyList.back();
            emptyList.pop_back();
            --emptyCount;
            return block;
        }
        grown = true;
    }
}

void ScatteredBlockManager::AddToEmptyList(StructuredBlock* block) {
    if (!block) return;
    if (block->data) {
        ResidentLock guard(block);
        // The block is pushed even when it could not be read and so was not zeroed.
        if (guard) block->Zero();
    }
    std::lock_guard<std::mutex> guard(emptyListMutex);
    emptyList.push_back(block);
    ++emptyCount;
}

StructuredBlock* ScatteredBlockManager::GetCurrentBlock(uint16_t slot) {
    std::lock_guard<std::mutex> guard(currentBlocksMutex);
    return slot < currentBlocks.size() ? currentBlocks[slot] : nullptr;
}

void ScatteredBlockManager::SetCurrentBlock(uint16_t slot, StructuredBlock* block) {
    std::lock_guard<std::mutex> guard(currentBlocksMutex);
    if (slot < currentBlocks.size()) currentBlocks[slot] = block;
}

void ScatteredBlockManager::CollectChainBlocks(uint16_t slot, std::vector<StructuredBlock*>& out) {
    if (slot >= chains.size()) return;
    std::lock_guard<std::mutex> guard(chainMutexes[slot]);
    if (chains[slot]) out.insert(out.end(), chains[slot]->begin(), chains[slot]->end());
}

void ScatteredBlockManager::RefileBlock(StructuredBlock* block, std::vector<StructuredBlock*>& chain,
                                        uint16_t slot, bool wasFull) {
    if (!block) return;
    if (wasFull) --fullCount;
    bool keepsEntries;
    {
        ResidentLock guard(block);
        // In doubt the block is kept: one that cannot be read or has no header counts as still
        // holding entries, because the other path erases it.
        keepsEntries = !guard || !block->HasHeader() || block->StoredCount() != 0;
        if (keepsEntries && guard) block->full = block->IsFull() ? 1 : 0;
    }
    if (keepsEntries) {
        SetCurrentBlock(slot, block);
        // A block that was partial stays counted as it was. Only one that was full changes
        // counters, since fullCount was already lowered above.
        if (wasFull) ++partialCount;
        return;
    }
    AddToEmptyList(block);
    // A block that went straight from full to empty, such as one of capacity 1, was never counted
    // partial, so only a block that was not full lowers this counter.
    if (!wasFull) --partialCount;
    auto inChain = std::find(chain.begin(), chain.end(), block);
    // This shifts the chain's later elements and invalidates iterators to them, so a caller
    // looping over the same chain must not simply continue after the call.
    if (inChain != chain.end()) chain.erase(inChain);
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    auto inAll = std::find(allBlocks.begin(), allBlocks.end(), block);
    if (inAll != allBlocks.end()) allBlocks.erase(inAll);
}

bool ScatteredBlockManager::RemoveAllEntries() {
    std::lock_guard<CheckedMutex> managerGuard(managerMutex);
    {
        // Both list mutexes are held over the whole move, so no thread can see a block missing
        // from both lists or present in both.
        std::lock_guard<std::mutex> allGuard(allBlocksMutex);
        std::lock_guard<std::mutex> emptyGuard(emptyListMutex);
        // AddToEmptyList cannot be used here: it locks emptyListMutex, which this thread already
        // holds and which is not recursive.
        auto empty = [this](StructuredBlock* block) {
            {
                ResidentLock guard(block);
                if (guard) block->Zero();
            }
            emptyList.push_back(block);
            ++emptyCount;
        };
        for (StructuredBlock* block : allBlocks) empty(block);
        for (StructuredBlock* block : damagedBlocks) empty(block);
        allBlocks.clear();
        damagedBlocks.clear();
    }
    for (size_t slot = 0; slot < chains.size(); ++slot) {
        std::lock_guard<std::mutex> guard(chainMutexes[slot]);
        // The vectors are emptied rather than freed, so references obtained from Chain stay valid.
        if (chains[slot]) chains[slot]->clear();
    }
    fullCount.exchange(0);
    partialCount.exchange(0);
    // currentBlocks is not reset, so a hint may now name a block on the empty list. Whoever uses a
    // hint has to look it up in the chain first, as RecordListBlockManager::AddRecord does.
    entryCount = 0;
    AllEntriesRemoved();
    return true;
}

bool ScatteredBlockManager::GetStatistics(StreamStats* stats) {
    if (!stats) return false;
    // The counters are signed and change separately from the lists, so a negative reading is cut
    // to 0 instead of wrapping to a huge unsigned number.
    stats->emptyBlocks = static_cast<uint32_t>(std::max(emptyCount.load(), 0));
    stats->partialBlocks = static_cast<uint32_t>(std::max(partialCount.load(), 0));
    stats->fullBlocks = static_cast<uint32_t>(std::max(fullCount.load(), 0));
    return true;
}

// Adds to what stats already holds, and a shortestChain of 0 means that no chain has been measured
// yet, so the caller should pass zeroed fields. Chains of length 0, 3 and 1 give one empty chain,
// shortest 1 and longest 3.
void ScatteredBlockManager::AddChainStatistics(StreamStats* stats, uint32_t chainCount) {
    if (!stats || chains.empty()) return;
    chainCount = std::min<uint32_t>(chainCount, static_cast<uint32_t>(chains.size()));
    for (uint32_t i = 0; i < chainCount; ++i) {
        std::lock_guard<std::mutex> guard(chainMutexes[i]);
        uint32_t length = chains[i] ? static_cast<uint32_t>(chains[i]->size()) : 0;
        if (length == 0) {
            ++stats->emptyChains;
            continue;
        }
        if (stats->shortestChain == 0 || stats->shortestChain > length) stats->shortestChain = length;
        if (stats->longestChain < length) stats->longestChain = length;
    }
}

size_t ScatteredBlockManager::AllBlocksSize() {
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    return allBlocks.size();
}

size_t ScatteredBlockManager::EmptyListSize() {
    std::lock_guard<std::mutex> guard(emptyListMutex);
    return emptyList.size();
}

size_t ScatteredBlockManager::DamagedBlocksSize() {
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    return damagedBlocks.size();
}

bool ScatteredBlockManager::CountEntries(uint32_t* count) {
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    uint32_t n = 0;
    bool whole = true;
    for (StructuredBlock* block : allBlocks) {
        ResidentLock blockGuard(block);
        // Unreadable blocks are left out while the walk goes on, so on false the count is a lower
        // figure, not garbage.
        if (blockGuard) n += block->EntryCount();
        else whole = false;
    }
    *count = n;
    return whole;
}

// Goes through the empty list, the placed blocks, the damaged ones and finally the chains,
// gathering totals under the locks and reporting them after release. When AddMessage answers false
// the check stops early with false. Problems that a repair fixes still make this run answer false.
bool ScatteredBlockManager::CheckIntegrity(IntegrityReport* report) {
    if (!report) return false;
    bool ok = true;
    const bool repair = report->repair != 0;

    // Empty blocks must be zero; the signature word of a used block may remain.
    size_t noData = 0, nonZero = 0, zeroed = 0;
    {
        std::lock_guard<std::mutex> guard(emptyListMutex);
        for (StructuredBlock* block : emptyList) {
            if (!block->data) {
                ++noData;
                continue;
            }
            ResidentLock blockGuard(block);
            if (!blockGuard) {
                ++noData;
                continue;
            }
            size_t from = block->Signature() != 0 ? kEntryAreaOffset : 0;
            size_t n = NonZeroBytes(block->data, from);
            // Counted before the repair, so a block zeroed here is still reported in this run and
            // only the next one finds it in order.
            nonZero += n;
            if (n != 0 && repair) {
                block->Zero();
                ++zeroed;
            }
        }
    }
    if (zeroed) report->AddFixes(static_cast<uint32_t>(zeroed));
    if (noData) {
        ok = false;
        if (!report->AddMessage(std::to_string(noData) + " Empty blocks without data found.")) return false;
    }
    if (nonZero) {
        ok = false;
        if (!report->AddMessage(std::to_string(nonZero) + " Non-zero bytes found in empty blocks.")) return false;
    }

    // Placed blocks: counts beyond the capacity and bucket indexes outside the hash sizes.
    size_t overCapacity = 0, badEntrySize = 0, outside = 0, placed = 0, unreadable = 0;
    std::vector<StructuredBlock*> damaged;
    {
        std::lock_guard<std::mutex> guard(allBlocksMutex);
        placed = allBlocks.size();
        for (StructuredBlock* block : allBlocks) {
            ResidentLock blockGuard(block);
            if (!blockGuard) {
                ++unreadable;
                continue;
            }
            // StoredCount is compared because it can exceed the capacity; EntryCount is already
            // cut to it and would hide the damage.
            if (block->HasHeader() && block->StoredCount() > block->capacity) ++overCapacity;
            // Kinds without an entry size keep 0; a size past the entry area fits no entry.
            if (block->HasHeader() && LoadU16(block->data, StructuredBlockHeader::kEntrySizeOffset) > kEntryAreaSize)
                ++badEntrySize;
            uint32_t slot;
            if (!chains.empty() && !SlotOf(block, &slot)) ++outside;
        }
        // A repair takes the blocks off the damaged list here, so that they are on no list until
        // AddToEmptyList receives them below.
        if (repair) damaged.swap(damagedBlocks);
        else damaged = damagedBlocks;
    }
    if (unreadable) {
        ok = false;
        if (!report->AddMessage(std::to_string(unreadable) + " Blocks that could not be read found.")) return false;
    }
    if (overCapacity) {
        ok = false;
        if (!report->AddMessage(std::to_string(overCapacity) + " Blocks with entry count above capacity found."))
            return false;
    }
    if (badEntrySize) {
        ok = false;
        if (!report->AddMessage(std::to_string(badEntrySize) + " Blocks with entry size beyond the block found."))
            return false;
    }
    if (outside) {
        ok = false;
        if (!report->AddMessage(std::to_string(outside) + " Blocks with hash indexes outside the chains found."))
            return false;
    }
    if (!damaged.empty()) {
        ok = false;
        // The wish to stop is only remembered at this point. Returning before the loop would lose
        // the blocks already taken off damagedBlocks.
        bool goOn = report->AddMessage(std::to_string(damaged.size()) + " Blocks with entry count 0 holding entries found.");
        if (repair) {
            for (StructuredBlock* block : damaged) AddToEmptyList(block);
            report->AddFixes(static_cast<uint32_t>(damaged.size()));
        }
        if (!goOn) return false;
    }

    // Every chained block must sit in the chain its indexes name, and the chains must hold
    // exactly the blocks counted full or partial.
    const int64_t counted = static_cast<int64_t>(fullCount.load()) + partialCount.load();
    if (chains.empty()) {
        if (static_cast<int64_t>(placed) != counted) {
            ok = false;
            if (!report->AddMessage("Placed blocks " + std::to_string(placed) +
                                    " do not match full and partial blocks " + std::to_string(counted) + "."))
                return false;
        }
        return ok;
    }
    size_t misfiled = 0, total = 0;
    std::vector<StructuredBlock*> chain;
    for (uint32_t k = 0; k < chains.size(); ++k) {
        chain.clear();
        // The cast loses nothing: two 8-bit hash sizes give at most 255 * 255 = 65025 slots. The
        // chain is copied, so its mutex is free again while the blocks are read.
        CollectChainBlocks(static_cast<uint16_t>(k), chain);
        total += chain.size();
        for (StructuredBlock* block : chain) {
            uint32_t slot;
            ResidentLock blockGuard(block);
            // Unreadable blocks are passed over here because the walk over allBlocks already
            // reports them.
            if (blockGuard && (!SlotOf(block, &slot) || slot != k)) ++misfiled;
        }
    }
    if (misfiled) {
        ok = false;
        if (!report->AddMessage(std::to_string(misfiled) + " Misfiled blocks found in chains.")) return false;
    }
    if (static_cast<int64_t>(total) != counted) {
        ok = false;
        if (!report->AddMessage("Chain blocks " + std::to_string(total) + " do not match full and partial blocks " +
                                std::to_string(counted) + "."))
            return false;
    }
    return ok;
}

// ---- SingleHashBlockManager ----

SingleHashBlockManager::SingleHashBlockManager(const BlockManagerSpec& spec) : ScatteredBlockManager(spec) {
    // Set only after the base constructor has sized currentBlocks by hash1 * hash2, which leaves
    // at least hash1 hints, one for each chain.
    hash2 = 0;
    chains.resize(hash1);
    chainMutexes = std::make_unique<std::mutex[]>(hash1);
    // Growth brings about one block per bucket but no more than 64 at a time: hash1 of 17 grows by
    // 17, hash1 of 200 by 64.
    growthStep = std::min<uint32_t>(hash1, 64);
}

SingleHashBlockManager::~SingleHashBlockManager() = default;

bool SingleHashBlockManager::SlotOf(const StructuredBlock* block, uint32_t* slot) const {
    *slot = block->Hash1Index();
    // FileInChain relies on this answer to keep a damaged index from reaching a chain or mutex
    // that does not exist.
    return *slot < hash1;
}

void SingleHashBlockManager::PlaceBlock(StructuredBlock* block) { FileBySlot(block); }

bool SingleHashBlockManager::GetStatistics(StreamStats* stats) {
    if (!stats) return false;
    stats->managerKind = kSingleHashManager;
    AddChainStatistics(stats, hash1);
    return ScatteredBlockManager::GetStatistics(stats);
}

// ---- DoubleHashBlockManager ----

DoubleHashBlockManager::DoubleHashBlockManager(const BlockManagerSpec& spec) : ScatteredBlockManager(spec) {
    uint32_t slots = static_cast<uint32_t>(hash1) * hash2;
    chains.resize(slots);
    // One array: a large object has tens of thousands of chains, opened with every column.
    chainMutexes = std::make_unique<std::mutex[]>(slots);
    growthStep = std::min<uint32_t>(slots, 64);
}

DoubleHashBlockManager::~DoubleHashBlockManager() = default;

bool DoubleHashBlockManager::SlotOf(const StructuredBlock* block, uint32_t* slot) const {
    // With hash1 at 10, column 3 of row 2 is slot 23. A damaged column 12 in row 1 would give 22,
    // the slot of column 2 in row 2.
    uint8_t column = block->Hash1Index(), row = block->Hash2Index();
    *slot = SlotFor(column, row);
    // Each index against its own size: a column past hash1 would otherwise alias a slot
    // of the next row.
    return column < hash1 && row < hash2;
}

void DoubleHashBlockManager::PlaceBlock(StructuredBlock* block) { FileBySlot(block); }

bool DoubleHashBlockManager::GetStatistics(StreamStats* stats) {
    if (!stats) return false;
    stats->managerKind = kDoubleHashManager;
    AddChainStatistics(stats, static_cast<uint32_t>(hash1) * hash2);
    return ScatteredBlockManager::GetStatistics(stats);
}

// ---- OrderedBlockManager ----

OrderedBlockManager::OrderedBlockManager(const BlockManagerSpec& spec) : ScatteredBlockManager(spec) {}

OrderedBlockManager::~OrderedBlockManager() = default;

// No stored index is consulted, so every block passed in is both listed and counted.
// CheckIntegrity depends on this when it compares the placed blocks with the counters for a
// manager without chains.
void OrderedBlockManager::PlaceBlock(StructuredBlock* block) {
    if (!block) return;
    {
        std::lock_guard<std::mutex> guard(allBlocksMutex);
        allBlocks.push_back(block);
    }
    CountPlaced(block);
}

bool OrderedBlockManager::GetStatistics(StreamStats* stats) {
    if (!stats) return false;
    stats->managerKind = kOrderedManager;
    return ScatteredBlockManager::GetStatistics(stats);
}

std::vector<StructuredBlock*> OrderedBlockManager::PlacedBlocks() {
    std::lock_guard<std::mutex> guard(allBlocksMutex);
    // The copy fixes the list, not the blocks: they are shared pointers to live content, so
    // reading one still needs its own lock.
    return allBlocks;
}

}  // namespace Vorlet
