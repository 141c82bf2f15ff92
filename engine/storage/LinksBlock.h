#pragma once
// A links block: up to 254 (key, value locator) pairs of 16 bytes, sorted ascending by
// key; links of one key stand together. FindValue takes no lock: it reads under the block's
// version (VersionedReads.h), so every change of the block's bytes goes through the word
// writers and a VersionedWrite.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/platform/Cpu.h"
#include "engine/storage/StructuredBlock.h"
#include "engine/storage/ValueLocator.h"
#include "engine/storage/VersionedReads.h"
#include "engine/values/IntegrityReport.h"

namespace Vorlet {

constexpr uint16_t kLinksPerBlock = 254;
constexpr size_t kLinkSize = 16;
static_assert(kEntryAreaOffset + kLinksPerBlock * kLinkSize + 8 == kBlockSize, "254 links and 8 spare bytes");

// The row of a link: the value's block column times its id, modulo hash2.
inline uint8_t LinkRow(uint64_t locator, uint8_t hash2) {
    return static_cast<uint8_t>((static_cast<uint64_t>(LocatorHash1Index(locator)) * LocatorId(locator)) %
                                (hash2 ? hash2 : 1));
}

class LinksBlock : public StructuredBlock {
public:
    LinksBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t hash2);
    ~LinksBlock() override;

    // Every operation but FindValue takes blockMutex; FindValue takes it only when writers
    // keep interfering with its lock-free read, or to make the key summary (MayHoldKey).
    bool AddLink(uint64_t key, uint64_t* locator);
    // AddLink of links[order[0]], links[order[1]], ... (key, locator) in turn under one
    // hold of the mutex, stopping at the first the block refuses. With chain, takes none
    // unless the block still serves that chain: stamped with its column and row and holding
    // links.
    struct Chain {
        uint8_t column;
        uint8_t row;
    };
    struct Taken {
        uint32_t count = 0;   // links taken
        bool full = false;    // the block is full afterwards
        bool served = true;   // the block serves the chain asked for
    };
    Taken AddLinks(const std::pair<uint64_t, uint64_t>* links, const uint32_t* order, uint32_t count,
                   const Chain* chain);
    bool RemoveLink(uint64_t key, uint64_t* locator);
    uint16_t RemoveKey(uint64_t key, std::vector<LocatorCount>& out);
    bool FindValue(uint64_t key, uint64_t* locator);
    uint16_t GetLinks(std::vector<LocatorCount>& out, uint64_t* key);
    bool ContainsLink(uint64_t key, const std::vector<LocatorCount>* sortedLocators);
    // Slots holding the key; slots whose locator equals the given one append their keys.
    uint16_t CountKey(uint64_t key);
    // counts[i] += CountKey(keys[i]) for n sorted, distinct keys, in one pass over the slots.
    void CountKeys(const uint64_t* keys, size_t n, uint32_t* counts);
    uint16_t KeysForLocator(uint64_t locator, std::vector<uint64_t>& out);

    // A summary of the locators the block holds, for lookups by value: slots are sorted by
    // key, so without it every block of the value's row must be scanned. Like the key
    // summary it may answer yes for a locator that is not here, never no for one that is.
    // Not kept by the writers: SummarizeLocators fills the words under blockMutex and
    // answers the version they belong to; while Version() still answers it they hold.
    static constexpr uint32_t kLocatorSummaryWords = 32;
    uint32_t SummarizeLocators(uint64_t* words);
    // The word of a summary a locator is tested in and the bits it needs there.
    static uint32_t LocatorSummaryWord(uint64_t locator, uint64_t* bits) {
        const uint64_t h = KeyHash(locator);
        *bits = SummaryBits(h);
        return static_cast<uint32_t>(h >> kLocatorSummaryShift);
    }
    static bool LocatorSummaryHolds(const uint64_t* words, uint64_t locator) {
        const uint64_t h = KeyHash(locator);
        const uint64_t bits = SummaryBits(h);
        return (words[h >> kLocatorSummaryShift] & bits) == bits;
    }
    // Even when no writer is changing the bytes.
    uint32_t Version() const { return version_.load(std::memory_order_acquire); }
    // From now on every change of the bytes raises counter once it is done, so an owner
    // that finds its counter unchanged knows no block it watches was written meanwhile.
    // A write either raises the counter or ends before a Version() read that follows this
    // call (both sides order their store before their load).
    void WatchWrites(std::atomic<uint64_t>* counter) {
        writes_.store(counter, std::memory_order_seq_cst);
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    bool Watched() const { return writes_.load(std::memory_order_relaxed) != nullptr; }
    // Keys of the slots whose locator the sorted pairs hold (all slots without pairs).
    uint32_t KeysForLocators(const std::vector<LocatorCount>* sortedValues, std::vector<uint64_t>& out);
    // The first non-zero key linked to the locator, 0 when none.
    uint64_t FirstKeyFor(uint64_t locator);
    // keys: the sorted keys links may point to (empty: not checked).
    bool CheckIntegrity(IntegrityReport* report, uint8_t hash1Size, uint8_t hash2Size, uint64_t* linkCount,
                        const std::vector<uint64_t>& keys);
    void Zero() override;
    // Every access goes through the residence calls. A partial block may leave too: a load
    // whose rows come a key class at a time fills one column of chains at once, and the
    // others' last blocks would otherwise stay in memory between their turns.
    bool MayLeaveMemory() override { return data && StoredCount() != 0; }

    // Could the block hold the key? A lock-free pre-test of the key range and a summary of
    // the keys placed since the block was last empty: both may answer yes for keys that are
    // gone (after removals or a zeroing), never no for a key that is here. Scans over many
    // blocks of one column (a key's links may lie in any row) skip almost every block
    // without taking its mutex, whose cache line would otherwise travel between workers.
    // The summary is made by the block's first lookup by key: many links objects are only
    // ever read by value, and their blocks would each carry it for nothing. Until then the
    // range alone answers.
    bool MayHoldKey(uint64_t key) const { return MayHoldKey(key, KeyHash(key)); }
    // The same with the key's hash computed once by a caller that tests many blocks.
    bool MayHoldKey(uint64_t key, uint64_t hash) const {
        if (!KeyInRange(key)) return false;
        const KeySummary* summary = summary_.load(std::memory_order_acquire);
        if (!summary) return true;
        const uint64_t bits = SummaryBits(hash);
        return (summary->words[hash >> kSummaryShift].load(std::memory_order_relaxed) & bits) == bits;
    }
    // Whether a lookup by key has made the summary yet.
    bool HasKeySummary() const { return summary_.load(std::memory_order_acquire) != nullptr; }
    // The key range test alone, and the ends of the range.
    uint64_t LowKey() const { return lowKey_.load(std::memory_order_relaxed); }
    uint64_t HighKey() const { return highKey_.load(std::memory_order_relaxed); }
    bool KeyInRange(uint64_t key) const { return key >= LowKey() && key <= HighKey(); }
    // The hash that places a key in the summary.
    static uint64_t KeyHash(uint64_t key) {
        key ^= key >> 33;
        key *= 0xFF51AFD7ED558CCDULL;
        key ^= key >> 33;
        key *= 0xC4CEB9FE1A85EC53ULL;
        return key ^ (key >> 33);
    }

    // Starts loading the lines MayHoldKey(key, hash) reads, so a lookup that tests many
    // blocks waits for their misses together rather than one after another.
    void PrefetchKeyTest(uint64_t hash) const {
        Platform::Prefetch(&lowKey_);
        if (const KeySummary* summary = summary_.load(std::memory_order_relaxed))
            Platform::Prefetch(&summary->words[hash >> kSummaryShift]);
    }
    // Only the key range's line, for walks where most blocks fail the range test and
    // loading their summaries too would double the traffic.
    void PrefetchKeyRange() const { Platform::Prefetch(&lowKey_); }

    uint64_t KeyAt(uint16_t i) const { return WordAt(kEntryAreaOffset + i * kLinkSize); }
    uint64_t LocatorAt(uint16_t i) const { return WordAt(kEntryAreaOffset + i * kLinkSize + 8); }

    // Calls visit(key, locator) for every link under the block's mutex. False, nothing
    // visited, when the block could not be read back into memory: its links are not
    // known, which a caller must not take for none (the stream keeps the reason).
    template <typename Visit>
    [[nodiscard]] bool VisitLinks(Visit visit) {
        ResidentLock guard(this);
        if (!guard) return false;
        const uint16_t count = EntryCount();
        for (uint16_t i = 0; i < count; ++i) visit(KeyAt(i), LocatorAt(i));
        return true;
    }

    // VisitLinks over a block's stored bytes read straight from the medium (no block
    // object, no lock): the same links, as many as the loaded block's count allows.
    template <typename Visit>
    static uint16_t VisitStoredLinks(const uint8_t* block, Visit visit) {
        const uint16_t stored = LoadU16(block, StructuredBlockHeader::kCountOffset);
        const uint16_t count = stored < kLinksPerBlock ? stored : kLinksPerBlock;
        for (uint16_t i = 0; i < count; ++i) {
            const size_t at = kEntryAreaOffset + size_t{i} * kLinkSize;
            visit(LoadU64(block, at), LoadU64(block, at + 8));
        }
        return count;
    }

private:
    // The first slot holding the key, or -1; the caller holds blockMutex.
    int FirstOf(uint64_t key, uint16_t n) const;
    // FindValue's search; in bounds whatever a reader without the mutex meets.
    bool Search(uint64_t key, uint64_t* locator) const;
    // One AddLink under blockMutex, held by the caller; the first change opens change.
    bool PlaceLink(uint64_t key, uint64_t locator, std::optional<VersionedWrite>& change);
    // Writers: the caller holds blockMutex and a VersionedWrite.
    void RemoveSlot(uint16_t i, uint16_t n);
    void MoveSlots(uint32_t to, uint32_t from, uint32_t n) {
        MoveWords(data, kEntryAreaOffset + size_t{to} * kLinkSize,
                  kEntryAreaOffset + size_t{from} * kLinkSize, size_t{n} * kLinkSize / 8,
                  WordAligned());
    }
    void PutLink(uint16_t i, uint64_t key, uint64_t locator) {
        SetWord(kEntryAreaOffset + i * kLinkSize, key);
        SetWord(kEntryAreaOffset + i * kLinkSize + 8, locator);
    }
    // Raises the watching counter when it goes: made before a writer's VersionedWrite, it
    // outlives it.
    class WriteNotice {
    public:
        explicit WriteNotice(const LinksBlock* block) : block_(block) {}
        ~WriteNotice() {
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (std::atomic<uint64_t>* counter = block_->writes_.load(std::memory_order_seq_cst))
                counter->fetch_add(1, std::memory_order_release);
        }
        WriteNotice(const WriteNotice&) = delete;
        WriteNotice& operator=(const WriteNotice&) = delete;

    private:
        const LinksBlock* block_;
    };

    // Widens the range and sets the key's summary bits if there is a summary; the caller
    // holds blockMutex.
    void Widen(uint64_t key);
    void ClearSummary();
    // Makes the key summary from the stored keys unless made already; the caller holds
    // blockMutex. Lookups that find no summary take the mutex and call this first.
    void MakeKeySummary();

    // 64 words of 64 bits; a key sets three bits in one word, so a test reads one word. At
    // 254 keys a key that is not here passes about one test in two hundred.
    static constexpr uint32_t kSummaryWords = 64;
    struct alignas(64) KeySummary {
        std::atomic<uint64_t> words[kSummaryWords] = {};
    };
    static constexpr int kSummaryShift = 58;
    static constexpr int kLocatorSummaryShift = 59;
    static_assert(uint64_t{1} << (64 - kLocatorSummaryShift) == kLocatorSummaryWords, "one word per hash");
    static uint64_t SummaryBits(uint64_t h) {
        return (uint64_t{1} << (h & 63)) | (uint64_t{1} << ((h >> 6) & 63)) | (uint64_t{1} << ((h >> 12) & 63));
    }

    // Lines of their own, apart from blockMutex: every lookup in a column reads these of
    // dozens of blocks, and a lock taken on any of them must not take the line away from
    // the other workers.
    alignas(64) std::atomic<uint64_t> lowKey_{UINT64_MAX};
    std::atomic<uint64_t> highKey_{0};
    // Odd while a writer changes the bytes; beside the key range, which a lookup has just
    // read, so a read of the block costs no further line.
    std::atomic<uint32_t> version_{0};
    std::atomic<std::atomic<uint64_t>*> writes_{nullptr};
    // Null until made; once published it stays for the block's life, so lock-free readers
    // may go on reading it. Set only under blockMutex; ownedSummary_ holds it.
    std::atomic<KeySummary*> summary_{nullptr};
    std::unique_ptr<KeySummary> ownedSummary_;
};

}  // namespace Vorlet
