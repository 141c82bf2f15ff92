#pragma once
// The two stored halves of a tag column. A values object keeps every distinct value of
// one tag once, with a reference count; a links object keeps one (key, value locator) pair
// for every time a key carries a value. Both bind to one tag definition id (tag number in
// bits 0-31, DataType in bits 32-39) and keep their item count in their entry's info word
// (low 32 bits; the tag number in the high 32), so lists need not open them.
//
// Counts and the entry's dirty mark change under objectMutex, after the block manager did
// its work, so workers of one column keep the counts exact. Blocks are guarded by the
// managers' chain and block locks. Every operation first loads the blocks when they are
// not loaded and answers 0, false or null when that fails; nothing throws.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/objects/Vorlet.h"
#include "engine/storage/LinksBlockManager.h"
#include "engine/storage/ValueLocator.h"
#include "engine/storage/ValuesBlockManager.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/Value.h"
#include "engine/values/ValuesFilter.h"
#include "engine/values/VorletKinds.h"

namespace Vorlet {

// The reference limit of a values object without one.
constexpr uint32_t kNoReferenceLimit = 0xFFFFFFFF;
// The longest text a values object stores: its stored form, with the terminator, is at
// most 4000 bytes.
constexpr size_t kMaxStoredTextBytes = kMaxStoredValueBytes - 1;
// The tag whose value labels a table column's objects.
constexpr uint32_t kColumnLabelTagNumber = 0xD0001;

// Cuts a STRING longer than kMaxStoredTextBytes to that many bytes at most, never inside
// a UTF-8 character. True when it cut; other values are left alone.
bool CutTextForStore(Value* v);

// A set of value locators tested in a few instructions: one bitmap of in-block ids per
// values block. Built once, then read by any number of threads.
class LocatorSet {
public:
    explicit LocatorSet(const std::vector<LocatorCount>& values);
    bool Contains(uint64_t locator) const {
        const uint32_t index = LocatorBlockIndex(locator);
        if (index >= blocks_.size()) return false;
        const Block& block = blocks_[index];
        const uint32_t id = LocatorId(locator);
        if (id >= block.idLimit) return false;
        if (!((bits_[block.firstWord + id / 64] >> (id % 64)) & 1)) return false;
        // A values block lives in one bucket, so its locators share their bucket bytes: a
        // damaged link naming a listed block and id under other bytes must not pass.
        const uint32_t bucket = static_cast<uint32_t>((locator >> 16) & 0xFFFF);
        if (block.bucket == bucket) return true;
        return block.bucket == kMixed && std::binary_search(exact_.begin(), exact_.end(), locator);
    }
    bool Empty() const { return count_ == 0; }

private:
    static constexpr uint32_t kMixed = 0xFFFFFFFF;
    // Everything a test reads of one block, side by side.
    struct Block {
        uint32_t firstWord = 0;
        uint32_t idLimit = 0;  // ids below this have bits
        uint32_t bucket = 0;   // the block's bucket bytes, or kMixed
    };
    std::vector<Block> blocks_;  // by block index
    std::vector<uint64_t> bits_;
    std::vector<uint64_t> exact_;  // every locator, sorted, for mixed blocks
    size_t count_ = 0;
};

class TagVorlet : public ManagedVorlet {
public:
    explicit TagVorlet(const VorletSpec& spec);
    TagVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~TagVorlet() override = 0;

    uint64_t TagId() const { return tagId_.load(); }
    uint32_t TagNumber() const { return static_cast<uint32_t>(TagId()); }
    DataType ValueType() const { return static_cast<DataType>((TagId() >> 32) & 0xFF); }
    // Renumbers: bits 0-31 of the id and the entry's tag number together.
    void SetTagNumber(uint32_t number);
    // Type and constraint bits of the id; the number stays.
    void SetTagId(uint64_t id);
    // The number of links or of distinct values, from the entry.
    uint32_t ItemCount() const;

    // The text becomes the value of the column label tag in the object's own tag list,
    // when the pod defines that tag. False only when the object belongs to no pod.
    bool SetLabel(const std::string& text);

    // Brings the header's tag id up to date first.
    uint32_t FlushBlocks(bool keepPartial, bool stamp) override;
    // Figures of the loaded object (the blocks are loaded first).
    bool GetStatistics(StreamStats* stats) override;
    // The managed-object check; false as well for tag number 0 or data type 0.
    bool CheckIntegrity(IntegrityReport* report) override;

    // Loads the blocks once (also when several threads ask); false when that failed. A
    // stored object reads its blocks here, at its first use, not when it is opened: a
    // table opens every column and a query reads few of them. Every way to the manager
    // (GetBlockManager, Links, Values) comes through here.
    bool EnsureLoaded();
    // Loaded and holding at least one item.
    bool Usable() { return ItemCount() != 0 && EnsureLoaded(); }

protected:
    void AddToItemCount(int64_t delta);
    void SetItemCount(uint32_t count);
    void WriteTagIdToHeader();
    // Steps shared by both checks: the manager's check (done by the caller, passed in as
    // managerOk), the count found against the entry and the report's expectedCount.
    bool CheckCounts(IntegrityReport* report, bool haveManager, bool managerOk, uint64_t found,
                     const char* noun, const char* countName);
    // The manager whether or not its blocks are loaded: what EnsureLoaded loads through.
    virtual VorletBlockManager* UnloadedManager() = 0;
    bool LoadsAgainWhenUnread() const override { return true; }

private:
    std::atomic<uint64_t> tagId_{0};
    std::mutex loadMutex_;
    std::atomic<bool> loaded_{false};
};

class LinksVorlet : public TagVorlet {
public:
    explicit LinksVorlet(const VorletSpec& spec);
    LinksVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~LinksVorlet() override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;
    VorletBlockManager* GetBlockManager() override { return Links(); }
    LinksBlockManager* Links() {
        EnsureLoaded();
        return manager_.get();
    }
    bool CheckIntegrity(IntegrityReport* report) override;

    uint32_t LinkCount() const { return ItemCount(); }
    bool MultiValued() const { return multiValued_.load(); }
    // The flag and its header byte together.
    void SetMultiValued(bool on);

    // Every (key, locator) pair, block by block, appended. False when the blocks could not
    // be loaded or one could not be read back (ReadBackFailure says why): out then holds
    // only the links read, which must not stand for the column's.
    [[nodiscard]] bool GetLinks(std::vector<KeyLocator>& out);
    bool Clear();
    // False for key 0, a full link count or when the manager refuses.
    bool AddLink(uint64_t key, uint64_t* locator);
    // Links every key that is not 0 to the locator; answers the links added. Refuses all
    // (0) when the count would pass 32 bits.
    uint32_t AddLinks(const std::vector<uint64_t>& keys, uint64_t locator);
    // Links each pair's key to its locator; added[i] becomes 1 for each pair linked. Pairs
    // of one key column given in ascending key order mostly go to the ends of their blocks.
    uint32_t AddLinkPairs(const std::vector<KeyLocator>& pairs, std::vector<uint8_t>& added);
    // Removes every link of the key; out gets one (locator, 1) pair per link removed.
    uint32_t RemoveKey(uint64_t key, std::vector<LocatorCount>& out);
    // Removes one link of the key to the locator; 1 when one went, else 0.
    uint8_t RemoveLink(uint64_t key, uint64_t* locator);
    // Moves the key's link (every key's for key 0xFFFFFFFFFFFFFFFF) from old to new. The
    // new link is added before the old one goes, and taken back when that fails, so a key
    // is never left without its value. The link count does not change.
    bool Relink(uint64_t key, uint64_t* oldLocator, uint64_t* newLocator);
    // Whether the key has a link (to one of the sorted locators, when given).
    bool HasLink(uint64_t key, const std::vector<LocatorCount>* sortedLocators);
    uint32_t GetKeysForValues(std::vector<uint64_t>& out, std::vector<LocatorCount>* values);
    // The keys of every link to a locator of the set, on up to `threads` workers, one list
    // per worker (in no order); answers their number. A block that cannot be read back
    // ends the walk (the stream counts it, ReadBackFailures).
    uint64_t KeysLinkedTo(const LocatorSet& set, std::vector<std::vector<uint64_t>>& perWorker, uint32_t threads);
    // The same keys ascending and each once, in place of out's contents, when they are dense
    // enough in the column's key range to be marked in one bitmap per worker; false (out
    // empty) when they are not, and the caller gathers lists instead.
    bool SortedKeysLinkedTo(const LocatorSet& set, std::vector<uint64_t>& out, uint32_t threads);
    uint32_t GetKeysForEachValue(std::vector<Value*>& values, uint32_t limit);
    // The distinct groups (key >> shift) of the keys linked to the locator, ascending, in
    // place of out's contents; within (sorted; may be null) limits them to its groups.
    uint32_t KeyGroupsOfValue(uint64_t locator, unsigned shift, const std::vector<uint64_t>* within,
                              std::vector<uint64_t>& out);
    // How many groups hold a key linked to each of the values, or to any of them
    // (LinksBlockManager); 0 when the object cannot load.
    uint32_t CountGroupsLinkedToAll(const std::vector<LocatorCount>& values, unsigned shift);
    uint32_t CountGroupsLinkedToAny(const std::vector<LocatorCount>& values, unsigned shift);

protected:
    VorletBlockManager* UnloadedManager() override { return manager_.get(); }
    bool LoadsInPassing() const override { return true; }

private:
    void MakeManager(int32_t blockCount, int32_t entryCount);
    bool RelinkOne(uint64_t key, uint64_t oldLocator, uint64_t newLocator);

    std::unique_ptr<LinksBlockManager> manager_;
    std::atomic<bool> multiValued_{false};
};

class ValuesVorlet : public TagVorlet {
public:
    explicit ValuesVorlet(const VorletSpec& spec);
    ValuesVorlet(const ObjectTableEntry& entry, PodServices* pod, TableBlock* tableBlock = nullptr);
    ~ValuesVorlet() override;

    std::unique_ptr<VorletBlock> NewBlock(uint32_t index, uint8_t* data, bool last) override;
    VorletBlockManager* GetBlockManager() override { return Values(); }
    ValuesBlockManager* Values() {
        EnsureLoaded();
        return manager_.get();
    }
    bool CheckIntegrity(IntegrityReport* report) override;

    uint32_t ValueCount() const { return ItemCount(); }
    uint32_t ReferenceLimit() const { return referenceLimit_.load(); }
    // The limit and its header field together (stored as 0 for none).
    void SetReferenceLimit(uint32_t limit);

    // Whether v's type may be stored under this tag: equal types, or both of the
    // double-precision family (DOUBLE, LATITUDE, LONGITUDE, ALTITUDE).
    bool AcceptsType(DataType type) const;

    bool Clear();
    // Stores v, or v's reference count more references of an equal value (isNew true skips
    // the search); writes the stored value's locator into v. A text longer than the store
    // takes is cut first (in v) and *cut set. False, nothing stored, for a refused type, a
    // size outside 1..4000, a value the allowed-value list lacks, or the reference limit.
    bool AddValue(Value* v, bool isNew, bool* cut = nullptr);
    // AddValue for each on worker threads (texts are cut as there); answers the number added.
    uint32_t AddValues(const std::vector<Value*>& values, bool isNew);
    // AddValue(v, false) for each value (texts cut by the caller), on up to `threads`
    // workers: without a reference limit through the manager's sorted bulk add, else one at
    // a time. (*added)[i] is 1 for each value stored; answers how many. locators (may be
    // null) gets each stored value's locator, 0 for the others.
    uint32_t AddValuesInBulk(const std::vector<Value*>& values, uint32_t threads, std::vector<uint8_t>* added,
                             std::vector<uint64_t>* locators = nullptr);
    // Drops v's reference count references; a value reaching 0 goes. v's result count is
    // the references left.
    bool RemoveValue(Value* v);
    // Adds the replacement first and only then drops old; when the drop fails the added
    // references are taken back. An empty replacement (null, or a STRING of length 0) only
    // drops old.
    bool ReplaceValue(Value* old, Value* replacement);
    // New Values (the caller owns them) with reference count and locator, in block order, of
    // every value the filter passes (all without one); answers the number appended. The
    // filter is prepared (ValuesFilter::Prepare) and then read on worker threads; an
    // equality list is looked up through its chains, a prefix reads only its rows' blocks.
    uint32_t GetValues(std::vector<std::unique_ptr<Value>>& out, ValuesFilter* filter);
    std::unique_ptr<Value> GetValue(uint64_t locator);
    // Adds delta to the value's count; the new count, 0 when the value went (or on failure).
    uint32_t AdjustReferences(uint64_t* locator, int32_t delta);
    // Drops n references of each pair's value; a value whose count is n or less goes and its
    // pair's count becomes 0. Locators naming no bucket or no value are skipped. True when
    // every pair's value was found; the values count falls only then.
    bool DropReferences(std::vector<LocatorCount>& pairs);

    // Loads the allowed-value list from the values of source; source 0 unloads it. The
    // source is kept in the header (0 when unloaded), so the list returns at every open.
    bool LoadSortedValues(VorletID source);
    bool HasAllowedValues() const { return allowedLoaded_; }

protected:
    VorletBlockManager* UnloadedManager() override { return manager_.get(); }
    bool LoadsInPassing() const override { return true; }

private:
    void MakeManager(int32_t blockCount, int32_t entryCount);
    bool Allowed(Value* v) const;
    // The rows (hash2 indexes) whose blocks can hold a text the filter passes, when it asks
    // only for prefixes ("Starts with" in either form); false when any row can.
    bool PrefixRows(const ValuesFilter& filter, std::vector<bool>* rows) const;
    // CollectValues of each block, on workers when the blocks hold about `values` values or
    // more, the results in block order.
    uint32_t CollectInBlockOrder(const std::vector<StructuredBlock*>& blocks, uint32_t values,
                                 std::vector<std::unique_ptr<Value>>& out, ValuesFilter* filter);
    bool AddValueChecked(Value* v, bool isNew);
    bool RemoveReferencesOf(Value* v);
    void ClearAllowed();

    std::unique_ptr<ValuesBlockManager> manager_;
    std::atomic<uint32_t> referenceLimit_{kNoReferenceLimit};
    std::vector<std::unique_ptr<Value>> allowed_;
    bool allowedLoaded_ = false;
};

}  // namespace Vorlet
