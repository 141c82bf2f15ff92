#pragma once
// The tag values of one object, inside its handle. Values live in the pod-wide tag columns
// keyed by the owner's ID; the list reads them on first use, keeps new values pending, and
// writes them back at the owner's flush and destruction. At most 255 values, matching the
// owner's one-byte tag count.
//
// Threads: one mutex guards both vectors, the key and the count. It is the innermost lock:
// the tag manager (and through it other objects) is only called with it released, on
// copies taken under it; loading again when a save or owner change came in between.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/objects/ObjectTags.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/ValueList.h"

class TagManager;
class TagManagerLink;

constexpr uint16_t kMaxObjectTagValues = 255;

class ObjectTagList : public Vorlet::ObjectTags {
public:
    // manager may be null (an object of no pod: nothing is loaded or saved). The list may
    // outlive the manager: from then on it keeps its values in memory and loads and saves
    // nothing, as a list of no pod.
    ObjectTagList(uint64_t key, TagManager* manager);
    // Save, then the lists go.
    ~ObjectTagList() override;
    ObjectTagList(const ObjectTagList&) = delete;
    ObjectTagList& operator=(const ObjectTagList&) = delete;

    // Reads this key's values from the tag columns, stopping once limit values (-1: all)
    // were read; answers the values read, 0 when already loaded.
    // A read that failed loads nothing (ReadFailure says why) and the next use reads again.
    uint16_t Load(int32_t limit);
    Platform::Status ReadFailure() override;
    // The next use reads the tag columns again (pending values stay).
    void Unload();
    // Every edit below refuses a list whose values did not read, as ObjectTags says: 0 or
    // false, nothing changed, *why (may be null) the reason; Ok otherwise.

    // Takes the list over when it fits (a list without values counts 1); answers the
    // values added, 0 for null, tag number 0, a tag or value already there (checkExisting)
    // or a count that would pass 255.
    uint8_t Add(std::unique_ptr<ValueList> list, bool checkExisting, Platform::Status* why = nullptr);
    // Copies other's lists in as pending, leaving out values this list already holds for
    // the same tag and stopping at 255; *refused (optional) gets the values left out for
    // want of room. Answers the values merged; 0 as well when either list did not read.
    uint16_t Merge(ObjectTagList* other, uint16_t* refused = nullptr, Platform::Status* why = nullptr);
    void GetTags(std::vector<std::unique_ptr<ValueList>>& out, const uint32_t* tagNumber);
    std::unique_ptr<Value> GetValue(const uint64_t* tagId);
    // The n-th value (stored lists first) as a one-value list; past the end an empty list
    // with id 0.
    std::unique_ptr<ValueList> GetTagAt(uint8_t n);
    uint8_t RemoveAt(uint8_t n, Platform::Status* why = nullptr);
    // Every value of the tag (every tag for 0); stored ones are unlinked in their columns.
    // When the columns could not be read to unlink them the list reads them again on its
    // next use, so it never shows a value gone that is still linked.
    uint16_t RemoveTagValues(uint64_t tagId, Platform::Status* why = nullptr);
    // Writes the pending lists; a list moves to the stored ones only when each of its values
    // is linked from the owner (a value already linked counts). Answers the values linked.
    uint32_t Save() override;
    bool SaveAll(Platform::Status* why) override;
    uint16_t Count();
    size_t PendingLists();
    uint64_t Key();

    // ObjectTags.
    uint64_t NameTagId() override;
    uint32_t Add(const ValueList& values, bool checkExisting, Platform::Status* why = nullptr) override;
    uint32_t RemoveTag(uint64_t tagId, Platform::Status* why = nullptr) override { return RemoveTagValues(tagId, why); }
    bool RemoveNth(uint8_t n, Platform::Status* why = nullptr) override { return RemoveAt(n, why) != 0; }
    bool RemoveValues(const ValueList& values, Platform::Status* why = nullptr) override;
    uint32_t ReplaceTag(const ValueList& values, Platform::Status* why = nullptr) override;
    ValueList* GetTag(uint32_t number) override;
    std::unique_ptr<Value> GetTagValue(uint32_t number) override;
    uint32_t MergeInto(ObjectTags* target) override;
    void SetOwnerId(uint64_t id) override;
    void CopyLists(std::vector<std::unique_ptr<ValueList>>& out, const uint32_t* tagNumber) override {
        GetTags(out, tagNumber);
    }

private:
    using Lists = std::vector<std::unique_ptr<ValueList>>;
    void EnsureLoaded();
    static uint16_t ValuesIn(const ValueList& list);
    // The caller holds mutex_.
    bool ContainsHeld(const ValueList& list, const Lists& in) const;
    // True, *why (may be null) the reason, when the values did not read.
    bool UnreadHeld(Platform::Status* why) const;
    // These three queue the stored values they drop in unlink.
    bool RemoveValuesHeld(const ValueList& list, Lists& in, Lists* unlink);
    bool RemoveAtHeld(uint8_t n, Lists& unlink);
    uint16_t RemoveTagValuesHeld(uint64_t tagId, Lists& unlink);
    // Unlinks the lists from key in the tag columns; called without mutex_. On a column
    // that could not be read the list is read again at its next use: false, *why the reason.
    bool Unlink(uint64_t key, Lists& lists, Platform::Status* why);
    // Save; *why (may be null) gets why a value could not be linked.
    uint32_t SaveWith(Platform::Status* why);

    uint64_t key_;
    // Null for a list of no pod; every call to the manager goes through a TagManagerUse.
    std::shared_ptr<TagManagerLink> manager_;
    uint16_t count_ = 0;
    bool loaded_ = false;
    Platform::Status readFailure_;
    // Bumped by every save and owner change, so a load that overlapped one reads again.
    uint64_t generation_ = 0;
    Lists stored_;
    Lists pending_;
    std::mutex mutex_;
};

namespace Vorlet {

// A named set of tag values with no blocks: its content is its own tag list.
class TagListVorlet : public Vorlet {
public:
    using Vorlet::Vorlet;
    ~TagListVorlet() override;
};

}  // namespace Vorlet
