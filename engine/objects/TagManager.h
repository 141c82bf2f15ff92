#pragma once
// The pod-wide tags and tag definitions. Until the tags are stored, the manager holds
// nothing: it loads no tag, gives objects no tag list and has nothing to write.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/values/VorletId.h"

class Pod;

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

    Pod* OwnerPod() const { return pod_; }

private:
    Pod* pod_;
};
