#pragma once
// The pod-wide tags and tag definitions. Until the tags are stored, the manager holds
// nothing: it loads no tag, gives objects no tag list and has nothing to write.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/values/ColumnRecord.h"
#include "engine/values/ValueList.h"
#include "engine/values/VorletId.h"

class Pod;
class TagColumn;
class Value;
class ValueList;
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
}

class TagManager {
public:
    explicit TagManager(Pod* pod) : pod_(pod) {}

    // Builds the tags and definitions from the pod's tag objects; answers the number loaded.
    uint32_t Load(const std::vector<VorletID>& /*objects*/) { return 0; }
    // A new tag list for an object, owned by the manager; null when there are no tags.
    Vorlet::ObjectTags* NewTagList() { return nullptr; }
    // Stores a tag definition; false when it cannot be kept.
    bool AddDefinition(const std::string& /*name*/, uint64_t /*tagId*/, bool /*isPublic*/) { return false; }
    // The object's name (the value of the name tag), empty when it has none.
    std::string NameOf(VorletID /*id*/) { return ""; }
    // The tag's column (owned by the manager), or null.
    TagColumn* GetColumn(uint32_t /*tagNumber*/) { return nullptr; }
    // The column, made from the tag's definition when there is none yet; null when neither.
    TagColumn* GetOrCreateColumn(uint32_t /*tagNumber*/) { return nullptr; }
    // Adds value under every key; false when the tag has no column.
    bool AddValueForKeys(uint32_t /*tagNumber*/, const Value* /*value*/, const std::vector<VorletID>& /*keys*/) {
        return false;
    }
    // A new copy of the key's first value of the tag, or null.
    std::unique_ptr<Value> GetValue(VorletID /*key*/, uint32_t /*tagNumber*/) { return nullptr; }
    // Replaces the key's value of the tag; false when it cannot.
    bool SetValue(VorletID /*key*/, uint32_t /*tagNumber*/, const Value* /*value*/) { return false; }
    // New copies of the tag's values; answers their number.
    uint32_t GetValues(uint32_t /*tagNumber*/, std::vector<std::unique_ptr<Value>>& /*out*/, int /*flags*/,
                       ValuesFilter* /*filter*/) {
        return 0;
    }
    // Keys linked to value (null value: keys carrying the tag at all).
    uint64_t CountKeysWithValue(uint32_t /*tagNumber*/, const Value* /*value*/) { return 0; }
    // References of value (null value: of all values).
    uint64_t ValueRefCount(uint32_t /*tagNumber*/, const Value* /*value*/) { return 0; }
    // The first key linked to the list's first value, or 0.
    VorletID FindKeyByValue(const ValueList* /*tagValue*/) { return 0; }
    // Fills info; answers whether the tag's name was found.
    bool GetInfo(uint64_t /*tagId*/, TagInfo& /*info*/, std::string& /*name*/) { return false; }
    std::string TagName(uint64_t /*tagId*/) { return ""; }
    // The tag id whose definition has that name (ignoring ASCII case), or 0.
    uint64_t FindTagIdByName(const std::string& /*name*/) { return 0; }
    // Exact name, public definitions first; 0 when none.
    uint32_t FindTagNumberByName(const std::string& /*name*/) { return 0; }
    // Public, then private definitions.
    void ListDefinitions(std::vector<std::pair<uint64_t, std::string>>& /*out*/) {}
    // Copies of the definitions; with a group only those of the group (number & 0xFFFF0000).
    void GetDefinitions(bool /*isPublic*/, std::vector<ColumnRecord>& /*out*/, uint32_t /*group*/) {}
    // The full tag id of the definition with that number, or 0.
    uint64_t GetDefinition(uint32_t /*tagNumber*/) { return 0; }
    // The name field of the definition with that full tag id, or null.
    std::unique_ptr<char[]> CopyTagName(uint64_t /*tagId*/) { return nullptr; }
    // Hands out private tag numbers, one each call.
    uint32_t NextPrivateTagNumber() { return nextPrivateTagNumber++; }

    // Writes the manager's objects; answers the blocks written.
    uint32_t Flush(bool /*keepPartial*/) { return 0; }
    // Lets go of every object before the pod closes.
    void Release() {}

    // Tag columns: the keys (object IDs) linked to a tag. Each answers false for an unknown
    // tag, leaving keys empty.
    // The keys linked to the value (compared by the value's operator).
    bool KeysForValue(uint32_t /*tagNumber*/, const Value& /*value*/, std::vector<uint64_t>& keys) {
        keys.clear();
        return false;
    }
    // The keys carrying between minCount and maxCount values of the tag.
    bool KeysByValueCount(uint32_t /*tagNumber*/, uint8_t /*minCount*/, uint8_t /*maxCount*/,
                          std::vector<uint64_t>& keys) {
        keys.clear();
        return false;
    }
    // The keys carrying any value of the tag.
    bool KeysWithValues(uint32_t /*tagNumber*/, std::vector<uint64_t>& keys) {
        keys.clear();
        return false;
    }
    // The name of a tag number from the tag definitions; "" when unknown.
    std::string TagName(uint32_t /*tagNumber*/) { return ""; }
    // Copies of every public and private tag value list of one of the manager's tag lists,
    // taken under that list's mutex. Answers the number copied.
    size_t CopyTagLists(Vorlet::ObjectTags* /*list*/, std::vector<ValueList>& /*out*/) { return 0; }

    Pod* OwnerPod() const { return pod_; }

private:
    Pod* pod_;
    std::atomic<uint32_t> nextPrivateTagNumber{kPrivateTagBit + 1};
};
