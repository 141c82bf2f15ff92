#pragma once
// The pod-wide tags and tag definitions. Until the tags are stored, the manager holds
// nothing: it loads no tag, gives objects no tag list and has nothing to write.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/values/ValueList.h"
#include "engine/values/VorletId.h"

class Pod;
class Value;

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
};
