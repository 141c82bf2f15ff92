#pragma once
// A values block: distinct values of one values object, sorted ascending under "Equals",
// texts equal ignoring case by their bytes (CompareTexts), each with an id that stays with
// it and a reference count. Every spelling of a text is a value of its own.
//
// Entry (entrySize bytes, slot i at byte 24 + i x entrySize): u16 id at 0, 2 unused bytes,
// u32 reference count at 4, the value's stored bytes from 8. Header: entrySize at 4,
// nextId at 10, totalReferences (the sum of the counts) at 12.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/Cpu.h"
#include "engine/storage/StructuredBlock.h"
#include "engine/storage/ValueLocator.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/Value.h"
#include "engine/values/ValuesFilter.h"

namespace Vorlet {

constexpr size_t kValueEntryIdOffset = 0;
constexpr size_t kValueEntryCountOffset = 4;
constexpr size_t kValueEntryBytesOffset = 8;
constexpr size_t kMaxStoredValueBytes = 4000;
// nextId at this value means every id has been given: the block takes no further value,
// since a wrapped id could repeat one still held and two values would share a locator.
constexpr uint16_t kLastValueId = 0xFFFF;

class ValuesBlock : public StructuredBlock {
public:
    ValuesBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t hash2, DataType type);

    // The slot size of a value: its stored size, texts below 100 bytes raised to the next
    // multiple of 10. The entry size is that plus 8.
    static uint16_t SlotSize(Value* v);
    static uint16_t EntrySizeFor(Value* v) { return static_cast<uint16_t>(SlotSize(v) + 8); }

    // The block's order of two texts: ignoring ASCII case, then by their bytes.
    static int CompareTexts(const char* a, const char* b);

    // What a search of the block for a value's entry came to. Unread: the block could not
    // be read back, so whether it holds the value is not known.
    enum class Lookup { Absent, Found, Unread };

    // Every operation below takes blockMutex.
    // Found when an entry of v's very bytes exists (numbers: of v's value): its count rises
    // by v's reference count. Throws Exceptions::MaxRefCountException (nothing changed)
    // when the count would reach limit or the block's total would pass 32 bits, and under
    // limit 1 (values that must be unique) when the block holds v in another letter case.
    Lookup AddReference(Value* v, uint32_t limit);
    // Inserts v as a new entry without looking for an equal one.
    bool InsertValue(Value* v);
    // Drops v's reference count from the entry of v's very bytes.
    bool RemoveReferences(Value* v);
    // A new value for the bulk stores below: its stored bytes (a text with its terminator),
    // its references, its IndexKey (a text's summary is built from it, not hashed again),
    // and the locator the store gives it.
    struct NewEntry {
        const void* bytes;
        uint16_t size;
        uint32_t references;
        uint64_t key;
        uint64_t locator;
    };
    // Bulk stores of values of the block's type (no NaN) none of the block holds, given in
    // block order, distinct, all of entrySize; each takes the first entries it has room for
    // (ids, count, total and capacity as InsertValue keeps them), sets their locators and
    // answers how many it took. FillEmpty writes an unused block of the bucket
    // (hash1Index, hash2Index); MergeInto merges into one already holding entries.
    uint16_t FillEmpty(NewEntry* entries, size_t count, uint16_t entrySize, uint8_t hash1Index, uint8_t hash2Index);
    uint16_t MergeInto(NewEntry* entries, size_t count, uint16_t entrySize);
    // Moves the count of the entry named by the locator's id; an entry reaching 0 goes.
    // False when the id is not held or a raise would pass 32 bits.
    // *goneKey (when given) receives the IndexKey of an entry the call removed.
    bool AdjustReferences(uint64_t* locator, int32_t delta, uint32_t* newCount, uint64_t* goneKey = nullptr);
    std::unique_ptr<Value> GetValueByLocator(uint64_t locator);
    // Appends a Value (operator "Equals (case sensitive)") of each entry the filter passes
    // (every entry without one), in the block's order. The filter is asked through
    // MatchesStored: Prepare it before several threads share it.
    uint16_t CollectValues(std::vector<std::unique_ptr<Value>>& out, ValuesFilter* filter);
    // CollectValues of the entries whose ids are in ids (ascending).
    uint16_t CollectValuesWithIds(const std::vector<uint16_t>& ids, std::vector<std::unique_ptr<Value>>& out,
                                  ValuesFilter* filter);
    // Appends the entries the condition matches. Under equality that is every equal entry:
    // "Equals" meets every spelling of a text, "Equals (case sensitive)" only its own; a
    // repaired block from before NaN had its place may hold a value twice, side by side.
    uint16_t FindMatching(Value* condition, std::vector<LocatorCount>& out);
    uint16_t CollectMatchingAll(const std::vector<Value*>& list, std::vector<LocatorCount>& out);
    // With v: the count of the entry of v's very bytes; without: of every entry.
    uint64_t GetReferenceCount(Value* v);
    uint32_t AccumulateAll(Value* acc);
    // Calls visit(locator, references, payload) for every entry of a block of numbers, the
    // payload's 8 bytes zero-padded; answers the entries visited (ValuesNumberScan.cpp).
    using NumberVisitor = std::function<void(uint64_t, uint32_t, const uint8_t*)>;
    uint16_t VisitNumbers(const NumberVisitor& visit);
    // Calls visit, as VisitNumbers does, for the entry of the least number and then for the
    // entry of the greatest (once when they are one entry); NaN is neither. The entries of
    // INTEGER, CURRENCY and DATETIME are read at the two ends of the block's order; floating
    // entries are all read, since a block stored before NaN had its place after the numbers
    // may hold one out of order until a repair. Among equal numbers the first entry counts.
    // Answers the entries held; 0 for other types.
    uint16_t VisitNumberExtremes(const NumberVisitor& visit);
    // Takes blockMutex itself (the manager holds allBlocksMutex). Entries out of the block's
    // order (older pods may hold a NaN before numbers) are reported; a repair sorts them,
    // each keeping its id and count, so every locator still names its value.
    bool CheckIntegrity(IntegrityReport* report, uint8_t hash1Size, uint8_t hash2Size, uint64_t* valueCount);

    // Stored header fields; the caller holds blockMutex when others may write.
    uint16_t StoredEntrySize() const;
    // StoredEntrySize under blockMutex, for callers that hold only a chain mutex; 0 when
    // the block could not be read back.
    uint16_t LockedEntrySize();
    // The same, false (nothing read) when the block could not be read back.
    bool LockedEntrySize(uint16_t* size);
    uint16_t NextId() const;
    uint32_t TotalReferences() const;
    // No further id can be given.
    bool IdsExhausted() const;
    // Values the block will accept by size: an unused block takes any, else only its size.
    bool TakesEntrySize(uint16_t entrySize) const;

    // Every access goes through the residence calls; a full block takes no further value.
    bool MayLeaveMemory() override { return data && StoredCount() != 0 && (full != 0 || IsFull()); }
    // A partial block too: it is read back when a value is next added to it.
    bool MayStartOutOfMemory() override { return data && StoredCount() != 0; }

    DataType dataType;

    // The key under which the managers' value index and chain filters (ChainFilter.h) file
    // a value: equal under "Equals" (texts by ASCII-folded bytes, integers, amounts and
    // dates by their 8 bytes, the double family and FLOAT by value, -0.0 as +0.0; a NaN,
    // equal to nothing, gets one anyway) gives equal keys. 0 for the types whose equality
    // the index does not model (booleans); those keep their chain walks.
    static uint64_t IndexKey(DataType type, const void* bytes);
    static uint64_t IndexKeyOf(Value* v) { return v ? IndexKey(v->Type(), v->RawData()) : 0; }
    // For the types IndexKey keys: a word whose unsigned order is the block's order under
    // "Equals", and whose equality is that of the values (numbers other than NaN; every NaN
    // keys after every number), or the first 8 bytes of a text folded to lower case (texts
    // equal there may still differ).
    static uint64_t OrderKey(DataType type, const void* bytes);
    // Whether an entry files under key, and the keys of all entries; under blockMutex.
    bool HoldsIndexKey(uint64_t key);
    // False, nothing appended, when the block could not be read back.
    bool CollectIndexKeys(std::vector<uint64_t>& out);

    // Could the block hold a text equal, under "Equals", to the condition's text? A
    // lock-free pre-test from a summary of the texts placed since it was built: it may
    // answer yes for texts that are gone, never no for one that is here; yes until the
    // first equality search of a texts block has built it, and always for other blocks.
    bool MayHoldEqualText(const std::string& text) const { return MayHoldEqualTextKey(TextTestKey(text)); }
    // The same test with the text's key computed once, for a caller testing many blocks.
    static uint64_t TextTestKey(const std::string& text) { return FoldedTextHash(text.c_str()); }
    bool MayHoldEqualTextKey(uint64_t key) const { return dataType != DataType::STRING || MayHoldSummaryKey(key); }
    // Starts loading the summary word MayHoldEqualTextKey(key) reads, so a caller about to
    // test several blocks waits for their lines together.
    void PrefetchTextTest(uint64_t key) const {
        if (summary_ && dataType == DataType::STRING) Platform::Prefetch(&summary_[key >> summaryShift_]);
    }
    // The same pre-test for v in a block of blockType, the texts' and the numbers' alike
    // (numbers by IndexKey): the key to hand every block of the object to MayHoldEqualKey,
    // or 0 when no summary answers for v (another type, booleans).
    static uint64_t EqualTestKey(DataType blockType, Value* v);
    bool MayHoldEqualKey(uint64_t key) const { return key == 0 || MayHoldSummaryKey(key); }

private:
    struct Scratch {
        std::string text;
        uint8_t word[8] = {};
    };
    // The number of entries that can be read safely: 0 when the stored entry size cannot
    // hold entries of the block's type.
    uint16_t Readable() const;
    uint8_t* Slot(uint16_t i) const { return Entries() + static_cast<size_t>(i) * StoredEntrySize(); }
    // The entry's value bytes as an operand for a Value of the given kind: a text that is
    // not terminated inside the entry, or a payload cut short, is read from a copy.
    const void* Operand(uint16_t i, bool asText, Scratch& s) const;
    std::unique_ptr<Value> MakeValue(uint16_t i, CompareOp op) const;
    uint64_t LocatorOf(uint16_t i) const;
    // Binary search under v's operator (the block's "Equals"); true with *pos on an equal
    // entry, else *pos is where v would be inserted. bySpelling: texts equal ignoring case
    // are told apart by their bytes, the block's whole order.
    bool Search(Value* v, uint16_t n, uint16_t* pos, bool bySpelling) const;
    // Whether an entry beside insertion place pos equals v ignoring case; v under "Equals".
    bool OtherSpellingAt(Value* v, uint16_t n, uint16_t pos) const;
    void RemoveSlot(uint16_t i, uint16_t n);
    void SetTotal(uint32_t total);
    void ResetShape();

    // The summary: 64 words of 64 bits for texts, 32 for numbers, three bits in one word
    // per entry, keyed for texts by a hash of the text folded to lower case up to its
    // terminator, for numbers by IndexKey. Every word all ones until it is built (or
    // after it is dropped), so a test needs no other field; words only ever change whole,
    // so a test sees each either before or after a change. The writers' caller holds
    // blockMutex, which also guards summaryBuilt_.
    static constexpr uint32_t kSummaryWords = 64;  // the most: a text block's
    static uint64_t FoldedTextHash(const char* text);
    // FoldedTextHash of a text from its IndexKey, which is that hash unless the hash was 0 or 1.
    static uint64_t FoldedTextHash(const char* text, uint64_t key) { return key > 1 ? key : FoldedTextHash(text); }
    static uint64_t SummaryBits(uint64_t h) {
        return (uint64_t{1} << (h & 63)) | (uint64_t{1} << ((h >> 6) & 63)) | (uint64_t{1} << ((h >> 12) & 63));
    }
    // The types IndexKey keys (texts among them): their key of eight zero bytes is not 0.
    static bool HasSummary(DataType type) { return IndexKey(type, "\0\0\0\0\0\0\0") != 0; }
    bool SummaryUsable() const { return summary_ != nullptr; }
    bool MayHoldSummaryKey(uint64_t key) const {
        if (!summary_) return true;
        const uint64_t bits = SummaryBits(key);
        return (summary_[key >> summaryShift_].load(std::memory_order_relaxed) & bits) == bits;
    }
    // The summary key of an entry's stored bytes; key is a text's IndexKey when known, or 0.
    uint64_t SummaryKeyOf(const void* bytes, uint64_t key = 0) const {
        return dataType == DataType::STRING ? FoldedTextHash(static_cast<const char*>(bytes), key)
                                            : IndexKey(dataType, bytes);
    }
    void BuildSummary(uint16_t n);
    // The summary of entries [0, n), keyOf(i) giving entry i's summary key.
    template <typename KeyOf>
    void BuildSummary(uint16_t n, KeyOf keyOf) {
        if (!summary_) return;
        uint64_t words[kSummaryWords] = {};
        for (uint16_t i = 0; i < n; ++i) {
            const uint64_t h = keyOf(i);
            words[h >> summaryShift_] |= SummaryBits(h);
        }
        for (uint32_t w = 0; w < SummaryWords(); ++w) summary_[w].store(words[w], std::memory_order_relaxed);
        summaryBuilt_ = true;
    }
    void AddHashToSummary(uint64_t hash);
    void DropSummary();

    bool summaryBuilt_ = false;
    uint8_t summaryShift_ = 58;  // a key's word: key >> summaryShift_ (59 for numbers' 32 words)
    uint32_t SummaryWords() const { return 64u >> (summaryShift_ - 58); }
    // Apart from blockMutex's line, as lookups read them of blocks other threads lock. Null
    // for the types without one.
    std::unique_ptr<std::atomic<uint64_t>[]> summary_;
};

}  // namespace Vorlet
