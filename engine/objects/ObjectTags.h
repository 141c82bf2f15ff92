#pragma once
// What a stored object needs from its tag list. The tag manager's lists implement it; an
// object without one has no tags and no name. Every method is safe to call from any thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/platform/Status.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"

namespace Vorlet {

// The name is the value of this tag.
constexpr uint32_t kNameTagNumber = 0x60001;
// Its full id (STRING in the high word) when no pod defines it.
constexpr uint64_t kDefaultNameTagId = 0x200060001ULL;

class ObjectTags {
public:
    virtual ~ObjectTags() = default;

    // The full id of the name tag as the pod defines it.
    virtual uint64_t NameTagId() = 0;
    // The edits below change nothing of a list whose values did not read (nor when the tag
    // columns could not be read to unlink a value): they answer 0 or false and *why (may be
    // null) says why. *why is Ok after an edit that was done or found nothing to do.

    // Adds copies of the list's values under its id; with checkExisting a value equal to one
    // already there is skipped. Answers the number added.
    virtual uint32_t Add(const ValueList& values, bool checkExisting, Platform::Status* why = nullptr) = 0;
    // Removes every value of the tag; answers the number removed.
    virtual uint32_t RemoveTag(uint64_t tagId, Platform::Status* why = nullptr) = 0;
    // Removes the n-th tag value list, counted over the object's lists.
    virtual bool RemoveNth(uint8_t n, Platform::Status* why = nullptr) = 0;
    // Removes the tag value list holding one of the values.
    virtual bool RemoveValues(const ValueList& values, Platform::Status* why = nullptr) = 0;
    // The tag's values become copies of the list's (its id names the tag); answers the
    // values the tag then holds. A stored owner's new values are linked before the old ones
    // are unlinked, so that a failure part way takes back what it linked.
    virtual uint32_t ReplaceTag(const ValueList& values, Platform::Status* why = nullptr) {
        if (why) *why = Platform::Status();
        RemoveTag(values.id);
        return Add(values, false);
    }
    // The list of the tag (owned by the tag list), or null.
    virtual ValueList* GetTag(uint32_t number) = 0;
    // A new copy of the tag's first value, or null.
    virtual std::unique_ptr<Value> GetTagValue(uint32_t number) = 0;
    // Merges these tags into target's; answers the number of values merged.
    virtual uint32_t MergeInto(ObjectTags* target) = 0;
    // Follows the owner's ID once the pod stored it; lists key their values by it.
    virtual void SetOwnerId(uint64_t /*id*/) {}
    // Writes the values added since the last save; answers the values written.
    virtual uint32_t Save() { return 0; }
    // Save, for a caller that answers for it: false, *why (may be null) saying why, when a
    // value added is still not written afterwards.
    virtual bool SaveAll(Platform::Status* why) {
        if (why) *why = Platform::Status();
        Save();
        return true;
    }
    // Appends copies of the tag value lists (only that tag's when tagNumber is not null);
    // the caller owns them.
    virtual void CopyLists(std::vector<std::unique_ptr<ValueList>>& /*out*/, const uint32_t* /*tagNumber*/) {}
    // Why the last read of the object's values did not complete (Ok when it did): the
    // lists then hold nothing read, and the next use reads again.
    virtual Platform::Status ReadFailure() { return Platform::Status(); }
};

}  // namespace Vorlet
