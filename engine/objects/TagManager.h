#pragma once
// The pod-wide tags and tag definitions. Definitions (248-byte column records) live in a
// public and a private tag schema object; every pod-wide tag is a tag column over a links
// and a values object (System class) that store which objects carry which values. The
// manager loads them at mount, creates a tag's objects on its first value, and writes
// them at every pod flush.
//
// Lock order: creationMutex is the only manager mutex held while calling into objects
// (making a tag's two objects), and no object, block or tag list lock is held while it
// is taken. columnsMutex, schemasMutex and definitionsMutex are innermost: each guards
// only its list, and the objects in it are called on copies taken under it.
// Failures answer null, 0 or false.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/Status.h"

#include "engine/values/ColumnRecord.h"
#include "engine/values/IntegrityReport.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletId.h"

class Pod;
class TagColumn;
class TagManagerLink;
class Value;
class ValuesFilter;

// The figures of one pod-wide tag: its links object, then its values object; all zero
// when a half is missing.
struct TagInfo {
    uint64_t tagId = 0;
    uint32_t linkCount = 0;
    uint32_t linkBlocks = 0;
    uint32_t linkFullBlocks = 0;
    uint32_t linkPartialBlocks = 0;
    uint32_t linkEmptyBlocks = 0;
    uint32_t valueCount = 0;
    uint64_t valueReferences = 0;
    uint32_t valueBlocks = 0;
    uint32_t valueFullBlocks = 0;
    uint32_t valuePartialBlocks = 0;
    uint32_t valueEmptyBlocks = 0;
};

// Private tag numbers carry this bit; numbers above it are looked up in the private list.
constexpr uint32_t kPrivateTagBit = 0x10000000;

namespace Vorlet {
class ObjectTags;
class TagSchemaVorlet;
class Vorlet;
class LinksVorlet;
class ValuesVorlet;
}  // namespace Vorlet

class TagManager {
public:
    explicit TagManager(Pod* pod);
    ~TagManager();
    TagManager(const TagManager&) = delete;
    TagManager& operator=(const TagManager&) = delete;

    // Builds the tags and definitions from the pod's links, values and tag schema objects;
    // a column missing a half gets it made inside the pod. Answers the objects taken. When
    // an object's entry or blocks did not read, the load stops there, makes nothing, and
    // *failure (may be null) gives the medium's reason; Ok otherwise.
    uint32_t Load(const std::vector<VorletID>& objects, Platform::Status* failure = nullptr);
    // Every tag and schema object held (for a pod that did not open: none may write).
    void ForEachObject(const std::function<void(Vorlet::Vorlet*)>& visit);
    // A new tag list for the object with that ID (0: not stored yet), owned by the caller.
    // The list may outlive the manager: its calls then fail (TagManagerLink.h).
    std::unique_ptr<Vorlet::ObjectTags> NewTagList(VorletID owner);
    // The link tag lists reach the manager through; cut when the manager goes.
    std::shared_ptr<TagManagerLink> Link() const { return link_; }
    // Stores a tag definition (an existing number counts as stored); false when it cannot.
    bool AddDefinition(const std::string& name, uint64_t tagId, bool isPublic);
    // 1 when the definition is there afterwards, 0 on failure.
    uint8_t AddTagDefinition(const ColumnRecord* definition, bool isPublic);
    // The object's name (the value of the name tag), empty when it has none.
    std::string NameOf(VorletID id);
    // The tag's column (owned by the manager), or null; the last column found is tried first.
    TagColumn* GetColumn(uint32_t tagNumber);
    // The column, made from the tag's definition when there is none yet; null when neither.
    TagColumn* GetOrCreateColumn(uint32_t tagNumber);
    // The column, its links and values objects made inside the pod when missing.
    TagColumn* CreateTag(const ColumnRecord* definition);
    // Links key to v (creating the tag first when needed); a key already linked to an equal
    // value is not linked again (false then). False for a null v or no column. A block of
    // the tag that could not be read back meanwhile gives *failure (may be null) the
    // reason; Ok otherwise.
    bool SetTagValue(const ColumnRecord* definition, uint64_t key, Value* v, Platform::Status* failure = nullptr);
    // Unlinks each value of the list (its id names the tag) from key; answers those removed.
    // *failure as for SetTagValue.
    uint16_t RemoveTagValues(uint64_t key, ValueList* values, Platform::Status* failure = nullptr);
    // Removes every link of the keys in every tag; answers the links removed.
    uint32_t DeleteKeys(std::vector<uint64_t> keys);
    // Whether key is linked to a value equal to v in the tag.
    bool KeyHasValue(uint64_t tagId, uint64_t key, const Value& v);
    // One list per tag the key carries (tags in column order), until limit values (-1: all)
    // were read; answers the values read. A block that did not read appends nothing,
    // answers 0 and gives *failure (may be null) the reason; Ok otherwise.
    uint16_t CollectValueLists(uint64_t key, std::vector<std::unique_ptr<ValueList>>& out, int32_t limit,
                               Platform::Status* failure = nullptr);
    uint32_t GetKeysWithTagValue(uint32_t tagNumber, std::vector<uint64_t>& keys, Value* value);

    // Adds value under every key; false when the tag has no column.
    bool AddValueForKeys(uint32_t tagNumber, const Value* value, const std::vector<VorletID>& keys);
    // A new copy of the key's first value of the tag, or null.
    std::unique_ptr<Value> GetValue(VorletID key, uint32_t tagNumber);
    // Replaces the key's values of the tag by value; false when it cannot.
    bool SetValue(VorletID key, uint32_t tagNumber, const Value* value);
    // New copies of the tag's values; answers their number.
    uint32_t GetValues(uint32_t tagNumber, std::vector<std::unique_ptr<Value>>& out, int flags, ValuesFilter* filter);
    // Keys linked to value (null value: keys carrying the tag at all).
    uint64_t CountKeysWithValue(uint32_t tagNumber, const Value* value);
    // References of value (null value: of all values).
    uint64_t ValueRefCount(uint32_t tagNumber, const Value* value);
    // The first key linked to the list's first value, or 0.
    VorletID FindKeyByValue(const ValueList* tagValue);
    // Fills info; answers whether the tag's name was found.
    bool GetInfo(uint64_t tagId, TagInfo& info, std::string& name);
    // The name the schema objects store for the id's tag number; "" when none. Reads the
    // stored records, not the lists.
    std::string NameOfTagId(uint64_t tagId);
    // The name of a tag number from the definition lists; "" when unknown.
    std::string NameOfTagNumber(uint32_t tagNumber);
    // The tag id whose definition has that name ignoring ASCII case, or 0. Behind
    // Pod::FindTagIdByName: the tag-value file readers and the browser's column lists,
    // which match names as people type them.
    uint64_t FindTagIdByName(const std::string& name);
    // Exact name (same bytes), public definitions first; 0 when none. Behind
    // Pod::FindTagNumberByName: making a tag, where a name differing only in case is a
    // new tag and gets a new private number.
    uint32_t FindTagNumberByName(const std::string& name);
    // Public, then private definitions.
    void ListDefinitions(std::vector<std::pair<uint64_t, std::string>>& out);
    // Copies of the definitions; with a group only those of the group (number & 0xFFFF0000).
    void GetDefinitions(bool isPublic, std::vector<ColumnRecord>& out, uint32_t group);
    // The full tag id of the definition with that number, or 0.
    uint64_t GetDefinition(uint32_t tagNumber);
    // The name field of the definition with that full tag id, or null.
    std::unique_ptr<char[]> CopyTagName(uint64_t tagId);
    // Hands out private tag numbers, one each call.
    uint32_t NextPrivateTagNumber() { return nextPrivateTagNumber_++; }
    uint32_t PeekNextPrivateTagNumber() const { return nextPrivateTagNumber_.load(); }
    size_t SchemaCount();
    size_t ColumnCount();

    // Writes the schema, links and values objects; answers the blocks written.
    uint32_t Flush(bool keepPartial);
    // Runs every column's check (only that tag's for a non-zero number).
    bool CheckIntegrity(IntegrityReport* report, uint32_t tagNumber);
    // Every column's links must name objects: a key that exists(key) denies, asked again
    // once all of the column's keys were read (so an object made or removed meanwhile is
    // not reported), is named under its tag. False when any was found; repairs nothing.
    bool CheckKeys(IntegrityReport* report, const std::function<bool(uint64_t)>& exists);
    // Writes and lets go of every object before the pod closes; afterwards nothing is
    // created or linked.
    void Release();

    // Tag columns: the keys (object IDs) linked to a tag. Each answers false for an unknown
    // tag, leaving keys empty. A block of the tag that could not be read back also answers
    // false with keys empty (never the keys of the blocks read), *failure (may be null)
    // saying why; Ok otherwise.
    bool KeysForValue(uint32_t tagNumber, const Value& value, std::vector<uint64_t>& keys,
                      Platform::Status* failure = nullptr);
    bool KeysByValueCount(uint32_t tagNumber, uint8_t minCount, uint8_t maxCount, std::vector<uint64_t>& keys);
    bool KeysWithValues(uint32_t tagNumber, std::vector<uint64_t>& keys, Platform::Status* failure = nullptr);
    // Copies of every tag value list of an object's tag list. Answers the number copied.
    size_t CopyTagLists(Vorlet::ObjectTags* list, std::vector<ValueList>& out);

    Pod* OwnerPod() const { return pod_; }

private:
    std::shared_ptr<TagManagerLink> link_;
    // Takes both halves over into one column (either may be null when the column exists).
    bool AddColumnObjects(std::unique_ptr<Vorlet::LinksVorlet> links, std::unique_ptr<Vorlet::ValuesVorlet> values);
    bool AddSchema(std::unique_ptr<Vorlet::TagSchemaVorlet> schema);
    std::unique_ptr<Vorlet::LinksVorlet> MakeLinks(uint64_t tagId);
    std::unique_ptr<Vorlet::ValuesVorlet> MakeValues(uint64_t tagId);
    // Names a new half "Tag: " + name and moves it into the pod.
    bool PlaceInPod(Vorlet::Vorlet* object, const std::string& label);
    std::vector<TagColumn*> ColumnsCopy();

    Pod* pod_;
    const uint8_t tagClass_ = 3;
    std::mutex creationMutex_;
    std::vector<std::unique_ptr<TagColumn>> columns_;
    std::atomic<TagColumn*> lastColumn_{nullptr};
    std::mutex columnsMutex_;
    std::list<std::unique_ptr<Vorlet::TagSchemaVorlet>> schemas_;
    // Objects of a load that stopped at a read failure (guarded by schemasMutex_).
    std::vector<std::unique_ptr<Vorlet::Vorlet>> abandoned_;
    std::mutex schemasMutex_;
    std::vector<ColumnRecord> public_;
    std::vector<ColumnRecord> private_;
    std::mutex definitionsMutex_;
    std::atomic<uint32_t> nextPrivateTagNumber_{kPrivateTagBit + 1};
    std::atomic<bool> released_{false};
};
