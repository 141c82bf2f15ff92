#pragma once
// A tag column: one values object and one links object kept in step, storing which key
// carries which value for one pod-wide tag or one table column. Every value's reference
// count equals the number of links to it; no (key, locator) pair is stored twice; both
// objects carry the column's id (number in bits 0-31, DataType in bits 32-39, constraint
// bits in 40-47).
//
// Threads: a column is used by several threads at once. Adds hold the stripe of the
// value's hash byte, so adds of equal values never interleave; replacements hold the
// replacement's stripe. columnMutex guards the multi-valued flag and the totals of
// workers and is never held while an object's lock is awaited. The sort cache is shared
// by every result set over the column, on any threads: sortMutex guards it and is held
// only to read or replace it, never while values are read. Failures answer false, 0 or
// null; nothing is thrown.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/objects/TagVorlets.h"
#include "engine/platform/Status.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/NumberFormat.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"
#include "engine/values/ValuesFilter.h"
#include "engine/values/WorkQueue.h"

class Pod;
class RowsOfKeys;
struct TransformationSpec;

namespace Vorlet {
class PodTable;
}

// Chooses the bucket counts of a table's columns.
enum class TableSizeClass : uint16_t { Large = 0, Tiny = 1, Small = 2, Medium = 3, Huge = 4, Enormous = 5 };

class TagColumn {
public:
    // New objects that belong to no pod until AttachToPod.
    explicit TagColumn(const ColumnRecord& record);
    TagColumn(uint64_t id, const std::string& name, uint16_t sizeClass);
    // Over existing objects, owned by the column (either may be null).
    TagColumn(std::unique_ptr<Vorlet::LinksVorlet> links, std::unique_ptr<Vorlet::ValuesVorlet> values);
    // Over existing objects the caller keeps.
    TagColumn(Vorlet::LinksVorlet* links, Vorlet::ValuesVorlet* values);
    // Deletes owned objects, links first; their destructors write them back.
    ~TagColumn();
    TagColumn(const TagColumn&) = delete;
    TagColumn& operator=(const TagColumn&) = delete;

    // Bucket counts (hash1 = hash2) of the objects a size class makes.
    static uint8_t LinksBuckets(uint16_t sizeClass);
    static uint8_t ValuesBuckets(uint16_t sizeClass);

    // Makes the missing objects (outside any pod).
    void CreateVorlets(uint16_t sizeClass);
    // Moves both objects into pod (null: out of any pod). False when a pod refused one.
    bool AttachToPod(Pod* pod);
    void SetName(const std::string& text);
    void SetColumnNumber(uint32_t number);
    // Kept only for the numeric types.
    void SetNumberFormat(const NumberFormat& format);
    bool Clear();
    uint32_t FlushObjects(bool keepPartial);
    // After a flush in a long insert: the links and values blocks written out and full
    // leave memory until read again (ManagedVorlet::ReleaseCleanBlocks); answers how many.
    uint32_t ReleaseWrittenBlocks();

    // ---- single values and keys
    // Stores v (v's reference count references) and links each of v's keys to it. With
    // skipLinkedKeys keys already linked to the value are left out (false when none stay);
    // with trackMultiple a key reaching a second value makes the column multi-valued. A
    // text too long for the store is cut (in v) and *cut set. References of keys that
    // could not be linked are given back. False, with nothing changed, when a block that
    // may hold the value or a key's link to it could not be read back (ReadFailureSince
    // from a mark taken before says why).
    bool AddValue(Value* v, bool skipLinkedKeys, bool trackMultiple, bool* cut = nullptr);
    // The primary-key add: needs reference limit 1; no link test, no multi-valued work.
    bool AddUniqueValue(Value* v);
    // With v: removes the key's link to v, then drops one reference (only when a link
    // went); 0 when the key was not linked to v. Without v: every link of the key.
    uint8_t RemoveLink(uint64_t key, Value* v);
    // Removes every link of the key and the references behind them; answers the links
    // removed. Nothing changes when the values object cannot load.
    uint32_t DeleteKey(uint64_t key);
    // Removes v's links from v's keys and the references of the links removed. False, with
    // nothing changed, when v's entry or a key's link could not be read back
    // (ReadFailureSince from a mark taken before says why).
    bool DeleteValue(Value* v);
    // Moves the links of old's keys to replacement (removes them for an empty one). The
    // replacement is stored first; a key moves only when its new link is in place, and old
    // loses exactly the references of the keys moved. False, with nothing changed, when
    // the replacement is refused, and when old's entry, a block that may hold the
    // replacement or a key's links could not be read back (ReadFailureSince from a mark
    // taken before says why).
    bool ReplaceValue(Value* old, Value* replacement);

    std::unique_ptr<Value> GetValue(uint64_t key);
    uint32_t GetValuesOfKey(uint64_t key, std::vector<std::unique_ptr<Value>>& out);
    // Counted in the links through their key index, never kept beside them: a count per
    // key of every multi-valued column was 48 bytes of memory per row and column.
    uint16_t CountValuesOfKey(uint64_t key);
    // values[i] = GetValue(keys[i]) for count keys, the links and then the values read
    // together; counts (may be null) gets each key's number of links, in full. False, with
    // every answer null and 0, when the links cannot be read.
    bool GetValuesOfKeys(const uint64_t* keys, size_t count, std::unique_ptr<Value>* values, uint32_t* counts);
    // v's keys become the keys linked to it (those in the sorted rows, when given). False
    // with *failure Ok when no key is linked to it. When the links did not load or one of
    // their blocks did not read back: false, v's keys emptied and *failure (may be null)
    // the reason, never the keys of the blocks that did read.
    bool GetKeysOfValue(Value* v, const std::vector<uint64_t>& rows, uint32_t limit,
                        Platform::Status* failure = nullptr);
    // Appends one list (owned by lists) of the key's values; answers the key's links.
    uint16_t GetValueListOfKey(uint64_t key, std::vector<std::unique_ptr<ValueList>>& lists);

    void SetMultiValued(bool on);
    void RefreshMultiValued();
    // A multi-valued column's keys read from its links (false for a column not flagged):
    // whether some key holds two values or more.
    bool AnyKeyHasSeveralValues();

    // ---- bulk operations (worker threads over chunks)
    // The caller keeps the values of AddValues and DeleteValues; adds mark them (count,
    // locator, cut text).
    uint32_t AddValues(std::vector<Value*>* values, bool trackMultiple, bool parallel);
    // The keys of a bulk add's cells: key i is keys[rows[i]] (a batch's row keys shared by
    // its columns, cell i of row rows[i]), or keys[i] without rows; count keys in all.
    struct CellKeys {
        const uint64_t* keys = nullptr;
        const uint32_t* rows = nullptr;
        size_t count = 0;
        uint64_t operator[](size_t i) const { return rows ? keys[rows[i]] : keys[i]; }
        size_t size() const { return count; }
    };
    // The add of a batch of new rows: each cell has its row key beside it (rowKeys[i] for
    // values[i]; 0: no key), a row without a link in this column yet, and no two cells have
    // the same key; so no link is tested (a column of one value per row included). The
    // values' own keys are neither read nor set. As AddValues otherwise (values first, then
    // links by key), on up to `threads` threads; without a reference limit, values of equal
    // stored bytes go in as one. Each value is marked as its own add would mark it (locator,
    // count 1, cut text). (*outcome)[i] gets kRowValueLinked when values[i] got its link and
    // kRowValueCut when its text was cut to fit. sharedValues: one Value may stand at several
    // places of values (a text too short to be cut, a column without a reference limit);
    // such cells always go in grouped, and each such value is added and marked by one thread.
    static constexpr uint8_t kRowValueLinked = 1;
    static constexpr uint8_t kRowValueCut = 2;
    void AddRowValues(std::vector<Value*>* values, const CellKeys& rowKeys, uint32_t threads,
                      std::vector<uint8_t>* outcome, bool sharedValues = false);
    // The add of values already grouped, each with several new keys laid out flat: values[i]
    // takes keys[keyStart[i]..keyStart[i + 1]) (keyStart has one entry more than values), no
    // key twice and none linked in this column yet, so no link is tested. Each value goes in
    // once with that many references (its text cut to fit first), then the links by key, on
    // up to `threads` threads: what AddRowValues' grouped add stores for the same cells.
    // Answers how many of the keys got their link; TextsCut counts a value cut once. Only
    // without a reference limit (one add of k references is not k adds under one): with
    // one, nothing is added.
    size_t AddValuesWithKeys(const std::vector<Value*>& values, const std::vector<size_t>& keyStart,
                             const std::vector<uint64_t>& keys, uint32_t threads);
    uint32_t DeleteKeys(std::vector<uint64_t>* keys);
    void DeleteKeysWorker(WorkQueue* queue, uint32_t* total);
    uint32_t DeleteValues(std::vector<Value*>* values, bool parallel);
    // New Values (owned by the caller) into an empty out. keys (sorted) restricts to the
    // values of those keys, each then counting the links from those keys; the filter sees
    // that count. Two strategies by size, with the same answer.
    uint32_t GetValues(std::vector<std::unique_ptr<Value>>* out, bool withKeys, std::vector<uint64_t>* keys,
                       ValuesFilter* filter);
    bool FilterValuesByKeys(std::vector<std::unique_ptr<Value>>* values, std::vector<uint64_t>* keys, uint32_t limit);
    uint32_t GetFormats(std::vector<std::unique_ptr<Value>>* out, bool withKeys, std::vector<uint64_t>* keys);
    uint32_t CopyValuesTo(TagColumn* target);
    // rows: a result set's row keys in its order. keyOrder false takes the copy grouped by
    // value, the path the key-order copy is checked against.
    uint32_t CopyRowsTo(TagColumn* target, const std::vector<uint64_t>& rows, uint64_t firstKey,
                        bool keyOrder = true);
    // CopyRowsTo into a target that no other thread uses meanwhile (a column of a table
    // just made, still empty). When the rows hold 40% of this column's links or more, no row
    // more than one, the target takes a block copy of this column's values object (its
    // bucket layout included) with the references of the rows left out dropped, and only
    // the links are written; otherwise, or when the copy cannot be made, CopyRowsTo. The
    // same answer and the same cells either way.
    uint32_t CopyRowsToNewColumn(TagColumn* target, const std::vector<uint64_t>& rows, uint64_t firstKey);
    // With the report's repair set, duplicate links are removed and reference counts
    // brought to the links.
    bool CheckIntegrity(IntegrityReport* report);

    // ---- key queries, sorting, aggregates (rows: a result set's row keys)
    uint32_t IntersectWithRows(std::vector<uint64_t>* out, const std::vector<uint64_t>* keys,
                               const std::vector<uint64_t>* rows);
    uint32_t GetKeysWithValues(std::vector<uint64_t>* out, std::vector<Vorlet::LocatorCount>* values,
                               const std::vector<uint64_t>* rows);
    // Answers the number of keys appended to out.
    uint32_t FindKeysByCondition(std::vector<uint64_t>* out, Value* condition, bool allValuesMustMatch,
                                 const std::vector<uint64_t>* rows);
    uint32_t FindKeysForValues(std::vector<uint64_t>* out, std::vector<Value*>* conditions, bool allConditions,
                               const std::vector<uint64_t>* rows);
    uint32_t GetKeysByValueCount(std::vector<uint64_t>* onlyKeys, std::vector<uint64_t>* out, uint16_t minimum,
                                 uint16_t maximum);
    void GetKeysWithoutValue(const std::vector<uint64_t>& rows, std::vector<uint64_t>* out);
    // order 0 none, 1 ascending, 2 descending. The cache serves the other order reversed,
    // but only for the rows it was built from. A sort that reads values does so without the
    // cache's lock; what it built becomes the cache only when no ClearSortCache ran meanwhile,
    // so a cache emptied for changed rows or values is never refilled from the old ones.
    // Threads: any number at once, each with rows of its own.
    void SortRows(std::vector<uint64_t>* rows, int order);
    void BuildSortCache(std::vector<uint64_t>* rows, int order);
    void ClearSortCache();
    // formula 0 sum, 1 average, 2 minimum, 3 maximum (TagColumnAggregate.cpp), see
    // NumberAggregate for the result's type. rows null or empty: every stored value, the
    // answer counting references (sum, average) or values (minimum, maximum); else the
    // values of those rows, the answer counting the distinct values visited. An integer
    // sum or average that does not fit 64 bits, or a floating sum grown infinite, leaves
    // result null (*failure says so). 0, result unchanged, for a column that is not numeric,
    // and when a block of the column could not be read back (*failure says why).
    uint32_t ComputeAggregate(int formula, Value* result, std::vector<uint64_t>* rows,
                              Platform::Status* failure = nullptr);
    // (key, locator) of the links of sorted, distinct keys, one per key unless the column is
    // multi-valued (TagColumnAggregate.cpp).
    std::vector<Vorlet::KeyLocator> LinksOfRows(const std::vector<uint64_t>& keys);

    // ---- transformations (TagColumnTransform.cpp)
    // Rewrites the column's values as the transformation says into new objects made in pod;
    // the stored old objects are only read until the new ones are complete. rows (sorted)
    // limits the change to those rows (empty or null: all); a value that rows outside the selection
    // share keeps its old content for them. *changed rises by the values (Combine: rows)
    // changed. otherColumns are the columns Combine appends, in order.
    // Answers the new columns (the caller owns them; their table is this column's) for
    // Combine, the splits and intoNewColumn 1. In place (intoNewColumn 0) the answer is
    // empty and this column itself takes the new objects: Links(), Values() and Id() then
    // name them, the old objects are gone from their pod and, when the column belongs to
    // a table, the table object's members were swapped by ReplaceMember. In place needs
    // a column that owns its objects and no other user of the column meanwhile.
    // A Convert leaves a text that does not read as the target type as it is, so the new
    // objects refuse it. Where a changed value meets one left alone that a column of unique
    // values cannot hold beside it (the same, or a text in another letter case; otherRows
    // 0), the one left alone stays.
    // Refused before any object is made (empty answer, *failure says why): no pod or
    // objects, a Combine count that is not 1 + otherColumns or exceeds the separators, a
    // split count of 0, a Convert without a target type, in place over borrowed objects.
    // After objects were made: when
    // one cannot be made, when nothing changed in place, or when the new objects refuse a
    // value in place, every new object is deleted, the column is left as it was and
    // *changed is put back.
    std::vector<std::unique_ptr<TagColumn>> Transform(Pod* pod, std::vector<uint64_t>* rows, TransformationSpec* spec,
                                                      int* changed, std::vector<TagColumn*>* otherColumns,
                                                      Platform::Status* failure = nullptr);
    // TransformValue of each value in memory, on worker threads; answers the number changed.
    uint32_t TransformValues(std::vector<Value*>* values, TransformationSpec* spec);
    // Each value takes the replacement of the first pair whose find value matches it;
    // answers the number changed. Pattern operands are compiled here before the workers
    // share them.
    uint32_t SubstituteValues(std::vector<Value*>* values, const std::vector<std::pair<Value*, Value*>>& pairs);
    bool OwnsObjects() const { return ownedLinks_ || ownedValues_; }
    // Removes the column's own objects from their pod without writing them; the column
    // then reads as empty.
    void DiscardObjects();
    // Hands the owned objects to the caller; the column then reads as empty.
    void ReleaseObjects(std::unique_ptr<Vorlet::LinksVorlet>* links, std::unique_ptr<Vorlet::ValuesVorlet>* values);
    // The whole id word, on the column and both objects; their number stays.
    void SetId(uint64_t id);

    // ---- read-back failures
    // Blocks of the column's objects that failed to come back from the store so far. The
    // reads answer from the blocks they could read, as if the others held nothing; so a
    // caller takes a mark before a read and, after it, fails with the reason
    // ReadFailureSince gives (Ok when no block failed since the mark).
    struct ReadMark {
        uint64_t links = 0;
        uint64_t values = 0;
    };
    ReadMark TakeReadMark() const;
    Platform::Status ReadFailureSince(const ReadMark& mark) const;

    // ---- fields
    uint32_t Number() const { return number_; }
    const std::string& Name() const { return name_; }
    uint64_t Id() const { return id_; }
    DataType ValueType() const { return static_cast<DataType>((id_ >> 32) & 0xFF); }
    Vorlet::LinksVorlet* Links() const { return links_; }
    Vorlet::ValuesVorlet* Values() const { return values_; }
    Pod* GetPod() const { return pod_; }
    Vorlet::PodTable* Table() const { return table_; }
    void SetTable(Vorlet::PodTable* table) { table_ = table; }
    bool MultipleValuesAllowed() const { return multipleValuesAllowed_.load(); }
    void SetMultipleValuesAllowed(bool on) { multipleValuesAllowed_ = on; }
    bool IsMultiValued() const { return multiValued_.load(); }
    const NumberFormat* GetNumberFormat() const { return numberFormat_.get(); }
    bool HasDateTimeFormat() const { return !dateTimeFormat_.empty(); }
    const std::string& DateTimeFormat() const { return dateTimeFormat_; }
    void SetDateTimeFormat(const std::string& format) { dateTimeFormat_ = format; }
    // Texts cut to fit the store since the column was made.
    uint64_t TextsCut() const { return textsCut_.load(); }

    // Second tries of a refused value add, process-wide.
    static std::atomic<uint64_t> valueAddRetryCount;

private:
    void FinishConstruction();
    uint32_t AddToLinks(Value* v, std::vector<uint64_t>& keys, bool trackMultiple);
    void CountNewLinks(const std::vector<uint64_t>& keys, bool trackMultiple);
    // RefreshMultiValued when removing links from the key may have ended the state.
    void RefreshAfterRemoval(uint64_t key, uint32_t removed);
    // Removes the links of keys to locator and their references; removed gets how many went.
    // False when a key held no such link, and, with nothing changed, when a block it
    // consulted could not be read back.
    bool RemoveLinksOfValue(uint64_t locator, const std::vector<uint64_t>& keys, uint32_t* removed);
    // The locator of the value stored with v's very bytes (a text in its own letter case),
    // looked up when v does not carry one; 0 when not stored.
    uint64_t LocatorOf(Value* v);
    std::mutex& StripeOf(Value* v);
    // cut (may be null): 1 for each value whose text was cut. unlinked (may be null) gets the
    // keys that got no link: those of values not stored, then those refused by the links.
    uint32_t AddValuesThenLinks(std::vector<Value*>* values, uint32_t threads, std::vector<uint8_t>* cut,
                                std::vector<uint64_t>* unlinked);
    // AddValuesThenLinks with the keys of values[i] at keys[keyStart[i]..keyStart[i + 1]), and
    // each value with keys already counting them (its references); no text is cut here. An
    // empty keyStart: values[i] has the one key keys[i], none where that is 0.
    // locators (may be null) gets each value's locator, 0 for a value not stored.
    uint32_t AddValuesThenLinkKeys(const std::vector<Value*>& values, const std::vector<size_t>& keyStart,
                                   const CellKeys& keys, uint32_t threads,
                                   std::vector<uint64_t>* unlinked, std::vector<uint64_t>* locators = nullptr);
    void AddWorker(WorkQueue* queue, std::vector<Value*>* values, bool trackMultiple, uint32_t* total);
    // CopyRowsTo into new keys (TagColumnRowCopy.cpp): links written in key order.
    uint32_t CopyRowsInKeyOrder(TagColumn* target, const std::vector<uint64_t>& rows, uint64_t firstKey,
                                const RowsOfKeys& rowOf);
    // CopyRowsToNewColumn's block copy; false, with the target unchanged, when it does not
    // apply or the copy could not be made.
    bool CopyRowsByValuesClone(TagColumn* target, const std::vector<uint64_t>& rows, uint64_t firstKey,
                               uint32_t* linked);
    // CopyRowsTo for rows in which a key stands twice: each value added with its keys' links.
    uint32_t CopyRowsOneByOne(TagColumn* target, const std::vector<uint64_t>& rows, uint64_t firstKey);
    std::vector<uint64_t> AllLinkKeys();
    // (key, locator) of the keys' links (every link without keys); one link per key in a
    // column that is not multi-valued.
    std::vector<Vorlet::KeyLocator> LinksOfKeys(const std::vector<uint64_t>* keys);
    uint32_t GetValuesByValues(std::vector<std::unique_ptr<Value>>* out, bool withKeys, std::vector<uint64_t>* keys,
                               ValuesFilter* filter);
    uint32_t GetValuesByKeys(std::vector<std::unique_ptr<Value>>* out, bool withKeys, std::vector<uint64_t>* keys,
                             ValuesFilter* filter);
    // How to make a private links or values object of a column carrying id.
    static Vorlet::VorletSpec ObjectSpec(uint64_t id, uint16_t subtype, uint8_t buckets);
    // change(v) on workers over chunks of values; answers how many it reported changed.
    uint32_t CountChanges(std::vector<Value*>* values, const std::function<bool(Value&)>& change);
    // A column over two new objects of pod carrying id; tags and multi-valued flag taken
    // from this column's objects when copyTags. Null (nothing left in pod) on failure.
    std::unique_ptr<TagColumn> MakeTransformColumn(Pod* pod, uint64_t id, bool copyTags, uint32_t referenceLimit,
                                                   Platform::Status* failure);
    // In place: takes over source's objects and deletes its own from their pod.
    bool TakeObjects(TagColumn* source, Platform::Status* failure);
    bool CheckLinks(IntegrityReport* sub, bool repair, uint64_t* linkTotal);
    bool CheckValues(IntegrityReport* sub, bool repair, uint64_t linkTotal);
    // (TagColumnRepair.cpp) Entries of one chain holding equal values (case counting), which
    // the store keeps as one: groups of indexes into sorted (SortValues order), each group's
    // first the entry a repair keeps. NaN entries are never grouped.
    static std::vector<std::vector<size_t>> StoredTwice(const std::vector<std::unique_ptr<Value>>& sorted);
    // Moves every link of each group's other entries to its first (a key linked to both keeps
    // one), adds the moved references to it and drops the others; sorted loses the entries
    // dropped. One fix per entry dropped; answers the links removed.
    uint64_t MergeStoredTwice(IntegrityReport* sub, std::vector<std::unique_ptr<Value>>* sorted);

    uint32_t number_ = 0;
    std::string name_;
    uint64_t id_ = 0;
    std::atomic<bool> multipleValuesAllowed_{true};
    std::atomic<bool> multiValued_{false};
    std::unique_ptr<NumberFormat> numberFormat_;

    // What the cache was built from: the row count and two order-free sums over the rows,
    // so a call with other rows is told apart without sorting them.
    struct RowSetPrint {
        uint64_t count = 0;
        uint64_t sum = 0;
        uint64_t folded = 0;
        bool operator==(const RowSetPrint& o) const { return count == o.count && sum == o.sum && folded == o.folded; }
    };
    static RowSetPrint PrintOf(const std::vector<uint64_t>& rows);
    struct SortCache {
        uint32_t builtOrder = 0;  // the order sortedRows holds; 0 = no cache
        std::vector<uint64_t> sortedRows;
        std::vector<uint64_t> rowsWithoutValue;
        RowSetPrint print;
    };
    // The cache for rows (ascending), read from the column; touches no member of the cache.
    SortCache ComputeSortCache(const std::vector<uint64_t>& rows, int order);
    // rows = the cache in that order, then the rows without a value.
    static void ServeSorted(const SortCache& cache, int order, std::vector<uint64_t>* rows);
    // built becomes the cache unless ClearSortCache ran since generation was read.
    void InstallSortCache(uint64_t generation, SortCache built, uint32_t order);

    // Guards sortOrder_, sortGeneration_ and sort_; a leaf lock: nothing else is taken or
    // awaited while it is held.
    std::mutex sortMutex_;
    uint32_t sortOrder_ = 0;
    uint64_t sortGeneration_ = 0;  // rises with each ClearSortCache
    SortCache sort_;

    Pod* pod_ = nullptr;
    std::unique_ptr<Vorlet::LinksVorlet> ownedLinks_;
    std::unique_ptr<Vorlet::ValuesVorlet> ownedValues_;
    Vorlet::LinksVorlet* links_ = nullptr;
    Vorlet::ValuesVorlet* values_ = nullptr;
    Vorlet::PodTable* table_ = nullptr;
    std::mutex columnMutex_;
    std::string dateTimeFormat_;
    std::unique_ptr<std::mutex[]> stripes_;
    std::atomic<uint64_t> textsCut_{0};
};
