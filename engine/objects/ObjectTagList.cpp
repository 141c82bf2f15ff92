// The tag values of one object.
#include "engine/objects/ObjectTagList.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/objects/TagManager.h"
#include "engine/objects/TagManagerLink.h"
#include "engine/values/ColumnRecord.h"

namespace {
// The low 32 bits of a tag id are the tag number and the high word is the type: 0x200060001 gives
// 0x60001. Where numbers are compared, ids that differ only in type count as the same tag.
uint32_t NumberOf(uint64_t id) { return static_cast<uint32_t>(id); }

// Compares through a copy of a whose operator is set to plain case-sensitive equality, so an
// operator or negation that a carries does not sway the result and a itself stays unchanged.
bool SameValue(const Value& a, const Value& b) {
    Value probe(a);
    probe.SetOp(CompareOp::EqualsCaseSensitive);
    probe.SetNegate(false);
    return probe.Compare(b) == 0;
}
}  // namespace

ObjectTagList::ObjectTagList(uint64_t key, TagManager* manager)
    : key_(key), manager_(manager ? manager->Link() : nullptr) {}

// The last chance for pending values to reach the columns. The result is dropped here, so a caller
// that must know about a failure calls SaveAll beforehand.
ObjectTagList::~ObjectTagList() { Save(); }

// A list without values counts as 1 because it still stands for a tag on the object. Very long
// lists stop at 65535 instead of wrapping around in 16 bits.
uint16_t ObjectTagList::ValuesIn(const ValueList& list) {
    return list.values.empty() ? 1 : static_cast<uint16_t>(std::min<size_t>(list.values.size(), 0xFFFF));
}

uint64_t ObjectTagList::Key() {
    std::lock_guard<std::mutex> guard(mutex_);
    return key_;
}

// The lists held stay as they are. The new generation makes an overlapping Load start over, and a
// save under way notices the changed key and leaves its lists pending.
void ObjectTagList::SetOwnerId(uint64_t id) {
    std::lock_guard<std::mutex> guard(mutex_);
    key_ = id;
    ++generation_;
}

uint64_t ObjectTagList::NameTagId() {
    TagManagerUse manager(manager_.get());
    uint64_t id = manager ? manager->GetDefinition(Vorlet::kNameTagNumber) : 0;
    return id != 0 ? id : Vorlet::kDefaultNameTagId;
}

uint16_t ObjectTagList::Load(int32_t limit) {
    // The columns are read unlocked; a save or owner change meanwhile means reading again.
    for (;;) {
        uint64_t key;
        uint64_t generation;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (loaded_) return 0;
            key = key_;
            generation = generation_;
        }
        Lists read;
        uint16_t sum = 0;
        Platform::Status why;
        // With key 0 or no manager nothing is read and no failure is set, so the list still
        // becomes loaded and holds just its pending values.
        if (key != 0) {
            TagManagerUse manager(manager_.get());
            if (manager) sum = manager->CollectValueLists(key, read, limit, &why);
        }
        std::lock_guard<std::mutex> guard(mutex_);
        // Another thread finished loading first: its lists stand and what was read here is
        // dropped.
        if (loaded_) return 0;
        if (key != key_ || generation != generation_) continue;
        // Assigned on success too, which clears the reason left by an earlier failed read.
        readFailure_ = why;
        if (!why.IsOk()) return 0;  // stays unread
        // Only the stored lists are replaced; pending ones survive and are counted again. A stored
        // list of three values, a stored one without values and a pending one of two give a count
        // of 3 + 1 + 2 = 6.
        stored_ = std::move(read);
        uint32_t total = 0;
        for (const auto& l : stored_) total += ValuesIn(*l);
        for (const auto& l : pending_) total += ValuesIn(*l);
        count_ = static_cast<uint16_t>(std::min<uint32_t>(total, 0xFFFF));
        loaded_ = true;
        return sum;
    }
}

Platform::Status ObjectTagList::ReadFailure() {
    std::lock_guard<std::mutex> guard(mutex_);
    return readFailure_;
}

void ObjectTagList::Unload() {
    std::lock_guard<std::mutex> guard(mutex_);
    loaded_ = false;
}

// Returning does not mean the values are there: the read may have failed, or another thread may
// have called Unload since. That is why the edits ask UnreadHeld again under their own lock.
void ObjectTagList::EnsureLoaded() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (loaded_) return;
    }
    Load(-1);
}

uint16_t ObjectTagList::Count() {
    EnsureLoaded();
    std::lock_guard<std::mutex> guard(mutex_);
    return count_;
}

size_t ObjectTagList::PendingLists() {
    std::lock_guard<std::mutex> guard(mutex_);
    return pending_.size();
}

// Matches on the full id, type included. A list without values matches only another one without
// values; otherwise a single equal value is enough. Add therefore turns away a whole list for one
// match, while Merge probes value by value to keep the rest.
bool ObjectTagList::ContainsHeld(const ValueList& list, const Lists& in) const {
    for (const auto& l : in) {
        if (l->id != list.id) continue;
        if (list.values.empty()) {
            if (l->values.empty()) return true;
            continue;
        }
        for (const auto& asked : list.values) {
            if (!asked) continue;
            for (const auto& held : l->values) {
                if (held && SameValue(*asked, *held)) return true;
            }
        }
    }
    return false;
}

// The general message covers a list that is unread although no read failed, for example when
// Unload ran on another thread after EnsureLoaded.
bool ObjectTagList::UnreadHeld(Platform::Status* why) const {
    if (loaded_) return false;
    if (why) {
        *why = !readFailure_.IsOk() ? readFailure_
                                    : Platform::Status::IOError("The tag values of object " + std::to_string(key_) +
                                                                " were not read");
    }
    return true;
}

uint8_t ObjectTagList::Add(std::unique_ptr<ValueList> list, bool checkExisting, Platform::Status* why) {
    if (why) *why = Platform::Status();
    if (!list || NumberOf(list->id) == 0) return 0;
    EnsureLoaded();
    std::lock_guard<std::mutex> guard(mutex_);
    // Added over values not read, a value already there would be stored twice.
    if (UnreadHeld(why)) return 0;
    if (checkExisting && (ContainsHeld(*list, stored_) || ContainsHeld(*list, pending_))) return 0;
    const uint16_t n = ValuesIn(*list);
    // The whole list fits or nothing is added: at a count of 250 a list of 5 goes in and one of 6
    // is refused. The sum is taken in 32 bits so that it cannot wrap, and passing this test means
    // n also fits the one-byte result.
    if (uint32_t{count_} + n > kMaxObjectTagValues) return 0;
    count_ = static_cast<uint16_t>(count_ + n);
    pending_.push_back(std::move(list));
    return static_cast<uint8_t>(n);
}

uint32_t ObjectTagList::Add(const ValueList& values, bool checkExisting, Platform::Status* why) {
    return Add(std::make_unique<ValueList>(values), checkExisting, why);
}

uint16_t ObjectTagList::Merge(ObjectTagList* other, uint16_t* refused, Platform::Status* why) {
    if (refused) *refused = 0;
    if (why) *why = Platform::Status();
    if (!other || other == this) return 0;
    EnsureLoaded();
    std::vector<std::unique_ptr<ValueList>> copies;
    // Copies are made under other's mutex and merged under this one's. The two are not held at the
    // same time, so two lists merging into each other on different threads cannot deadlock on
    // them.
    other->GetTags(copies, nullptr);
    {
        // Lists that did not read would merge as fewer values than there are.
        std::lock_guard<std::mutex> otherGuard(other->mutex_);
        if (other->UnreadHeld(why)) return 0;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (UnreadHeld(why)) return 0;
    uint16_t merged = 0;
    uint16_t left = 0;
    for (auto& list : copies) {
        if (NumberOf(list->id) == 0) continue;
        auto kept = std::make_unique<ValueList>(&list->id, list->secondWord);
        kept->name = list->name;
        if (list->values.empty()) {
            // A tag without values is merged as well, unless this list already has an empty list
            // under the same id; it takes up one place in the count.
            ValueList probe(&list->id);
            if (ContainsHeld(probe, stored_) || ContainsHeld(probe, pending_)) continue;
            if (count_ >= kMaxObjectTagValues) {
                ++left;
                continue;
            }
            ++count_;
            ++merged;
            pending_.push_back(std::move(kept));
            continue;
        }
        for (auto& v : list->values) {
            if (!v) continue;
            ValueList probe(&list->id);
            probe.values.push_back(std::make_unique<Value>(*v));
            bool duplicate = ContainsHeld(probe, stored_) || ContainsHeld(probe, pending_);
            // The list being built is not in pending_ yet, so duplicates within the incoming list
            // itself have to be looked for here.
            for (const auto& k : kept->values) duplicate = duplicate || SameValue(*v, *k);
            if (duplicate) continue;
            // Room is checked per value, unlike in Add. At a count of 254 with two new values, the
            // first is taken and brings the count to 255; the second only raises left, so the
            // result is 1 merged and 1 refused.
            if (count_ >= kMaxObjectTagValues) {
                ++left;
                continue;
            }
            kept->values.push_back(std::move(v));
            ++count_;
            ++merged;
        }
        // When all its values were left out the list is dropped. Kept, it would look like a tag
        // waiting for a value, and one that was not counted.
        if (!kept->values.empty()) pending_.push_back(std::move(kept));
    }
    if (refused) *refused = left;
    return merged;
}

// The direction turns around here: target's list does the merging and this one is the source. A
// null target or another kind of ObjectTags gives 0.
uint32_t ObjectTagList::MergeInto(ObjectTags* target) {
    auto* list = dynamic_cast<ObjectTagList*>(target);
    return list ? list->Merge(this) : 0;
}

void ObjectTagList::GetTags(std::vector<std::unique_ptr<ValueList>>& out, const uint32_t* tagNumber) {
    EnsureLoaded();
    std::lock_guard<std::mutex> guard(mutex_);
    if (count_ == 0) return;
    for (const Lists* in : {&stored_, &pending_}) {
        for (const auto& l : *in) {
            if (tagNumber && NumberOf(l->id) != *tagNumber) continue;
            out.push_back(std::make_unique<ValueList>(*l));
        }
    }
}

std::unique_ptr<Value> ObjectTagList::GetValue(const uint64_t* tagId) {
    EnsureLoaded();
    std::lock_guard<std::mutex> guard(mutex_);
    if (count_ == 0) return nullptr;
    // Number 0, like a null tagId, stands for any tag: the first list that starts with a value
    // then answers, stored lists before pending ones.
    const uint32_t number = tagId ? NumberOf(*tagId) : 0;
    for (const Lists* in : {&stored_, &pending_}) {
        for (const auto& l : *in) {
            if (l->values.empty() || !l->values.front()) continue;
            if (number != 0 && NumberOf(l->id) != number) continue;
            return std::make_unique<Value>(*l->values.front());
        }
    }
    return nullptr;
}

std::unique_ptr<Value> ObjectTagList::GetTagValue(uint32_t number) {
    // The type in the high word can stay 0 because GetValue compares tag numbers only.
    uint64_t id = number;
    return GetValue(&id);
}

ValueList* ObjectTagList::GetTag(uint32_t number) {
    EnsureLoaded();
    std::lock_guard<std::mutex> guard(mutex_);
    for (const Lists* in : {&stored_, &pending_}) {
        for (const auto& l : *in) {
            if (NumberOf(l->id) == number) return l.get();
        }
    }
    return nullptr;
}

// Counts single values across the lists, in the order RemoveAtHeld uses, so one index means the
// same value in both. With stored lists of two and one values and a pending list of one, index 2
// is the second stored list's value and index 3 the pending one. Lists without values have no
// index, although they add 1 to the count.
std::unique_ptr<ValueList> ObjectTagList::GetTagAt(uint8_t n) {
    EnsureLoaded();
    std::lock_guard<std::mutex> guard(mutex_);
    uint32_t index = 0;
    for (const Lists* in : {&stored_, &pending_}) {
        for (const auto& l : *in) {
            for (const auto& v : l->values) {
                if (index++ != n) continue;
                auto one = std::make_unique<ValueList>(&l->id, l->secondWord);
                if (in == &pending_) one->name = l->name;
                if (v) one->values.push_back(std::make_unique<Value>(*v));
                return one;
            }
        }
    }
    return std::make_unique<ValueList>(nullptr);
}

// Stops at the first column that cannot be read. Lists before it may already be unlinked by then,
// so neither the old nor the new state in memory can be relied on. With key 0, or once the manager
// is gone, there is nothing to unlink and that counts as success.
bool ObjectTagList::Unlink(uint64_t key, Lists& lists, Platform::Status* why) {
    if (key == 0 || lists.empty()) return true;
    TagManagerUse manager(manager_.get());
    if (!manager) return true;
    Platform::Status failure;
    for (auto& l : lists) {
        manager->RemoveTagValues(key, l.get(), &failure);
        if (!failure.IsOk()) break;
    }
    if (failure.IsOk()) return true;
    // Some values may still be linked: what the columns hold is read again rather than guessed.
    {
        std::lock_guard<std::mutex> guard(mutex_);
        loaded_ = false;
        // Without this, a Load that began before the unlinking could still install what it read.
        ++generation_;
    }
    if (why) *why = failure;
    return false;
}

uint8_t ObjectTagList::RemoveAt(uint8_t n, Platform::Status* why) {
    if (why) *why = Platform::Status();
    EnsureLoaded();
    Lists unlink;
    uint64_t key;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (UnreadHeld(why)) return 0;
        key = key_;
        if (!RemoveAtHeld(n, unlink)) return 0;
    }
    // The value has already left the lists in memory. If unlinking fails the answer is 0, and the
    // next use reads the columns again, which brings back a value that is still linked.
    return Unlink(key, unlink, why) ? 1 : 0;
}

bool ObjectTagList::RemoveAtHeld(uint8_t n, Lists& unlink) {
    uint32_t index = 0;
    for (Lists* in : {&stored_, &pending_}) {
        for (auto it = in->begin(); it != in->end(); ++it) {
            ValueList& l = **it;
            for (size_t i = 0; i < l.values.size(); ++i) {
                if (index++ != n) continue;
                // Only stored values have a link in the columns to remove; a pending one just
                // disappears from memory.
                if (in == &stored_ && l.values[i]) {
                    auto one = std::make_unique<ValueList>(&l.id);
                    one->values.push_back(std::make_unique<Value>(*l.values[i]));
                    unlink.push_back(std::move(one));
                }
                l.values.erase(l.values.begin() + static_cast<std::ptrdiff_t>(i));
                // Erasing invalidates the iterator, which is fine only because the method returns
                // right after. An emptied list must go, or it would pass for a tag without values.
                if (l.values.empty()) in->erase(it);
                if (count_ > 0) --count_;
                return true;
            }
        }
    }
    return false;
}

uint16_t ObjectTagList::RemoveTagValues(uint64_t tagId, Platform::Status* why) {
    if (why) *why = Platform::Status();
    EnsureLoaded();
    Lists unlink;
    uint64_t key;
    uint16_t removed;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (UnreadHeld(why)) return 0;
        key = key_;
        removed = RemoveTagValuesHeld(tagId, unlink);
    }
    return Unlink(key, unlink, why) ? removed : 0;
}

// Tag id 0 drops every list. Otherwise the tag number decides, so lists of the same tag with
// another type go too. Whole stored lists are queued for the caller to unlink once the mutex is
// released.
uint16_t ObjectTagList::RemoveTagValuesHeld(uint64_t tagId, Lists& unlink) {
    const uint32_t number = NumberOf(tagId);
    uint16_t removed = 0;
    for (Lists* in : {&pending_, &stored_}) {
        for (auto it = in->begin(); it != in->end();) {
            if (tagId != 0 && NumberOf((*it)->id) != number) {
                ++it;
                continue;
            }
            if (in == &stored_) unlink.push_back(std::make_unique<ValueList>(**it));
            removed = static_cast<uint16_t>(removed + ValuesIn(**it));
            it = in->erase(it);
        }
    }
    count_ = static_cast<uint16_t>(count_ > removed ? count_ - removed : 0);
    return removed;
}

// Works on the first list with this full id that holds one of the named values, then stops. From a
// held list of A, B and C, naming B and D moves B to dropped, leaves A and C, and lowers the count
// by 1.
bool ObjectTagList::RemoveValuesHeld(const ValueList& list, Lists& in, Lists* unlink) {
    if (list.values.empty()) return false;
    for (auto it = in.begin(); it != in.end(); ++it) {
        ValueList& held = **it;
        if (held.id != list.id || held.values.empty()) continue;
        // A loaded tag holds all its values in one list: only the named ones go, the others
        // stay linked and so stay listed.
        auto dropped = std::make_unique<ValueList>(&held.id, held.secondWord);
        for (auto v = held.values.begin(); v != held.values.end();) {
            bool named = false;
            for (const auto& a : list.values) named = named || (a && *v && SameValue(*a, **v));
            if (!named) {
                ++v;
                continue;
            }
            dropped->values.push_back(std::move(*v));
            v = held.values.erase(v);
        }
        if (dropped->values.empty()) continue;
        const auto n = static_cast<uint16_t>(std::min<size_t>(dropped->values.size(), 0xFFFF));
        if (held.values.empty()) in.erase(it);
        if (unlink) unlink->push_back(std::move(dropped));
        count_ = static_cast<uint16_t>(count_ > n ? count_ - n : 0);
        return true;
    }
    return false;
}

bool ObjectTagList::RemoveValues(const ValueList& values, Platform::Status* why) {
    if (why) *why = Platform::Status();
    EnsureLoaded();
    Lists unlink;
    uint64_t key;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (UnreadHeld(why)) return false;
        key = key_;
        // Pending lists are searched only when no stored list matched. They have no links to
        // remove, so that result is returned directly.
        if (!RemoveValuesHeld(values, stored_, &unlink)) return RemoveValuesHeld(values, pending_, nullptr);
    }
    return Unlink(key, unlink, why);
}

uint32_t ObjectTagList::ReplaceTag(const ValueList& values, Platform::Status* why) {
    if (why) *why = Platform::Status();
    if (NumberOf(values.id) == 0) return 0;
    EnsureLoaded();
    uint64_t key;
    Lists old;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (UnreadHeld(why)) return 0;
        key = key_;
        // Copies, because the column work below runs without the mutex and the lists may change
        // meanwhile.
        for (const auto& l : stored_) {
            if (NumberOf(l->id) == NumberOf(values.id)) old.push_back(std::make_unique<ValueList>(*l));
        }
    }
    TagManagerUse manager(manager_.get());
    if (key == 0 || !manager) {
        // Nothing stored yet: the values wait for the owner's first save.
        std::lock_guard<std::mutex> guard(mutex_);
        // Filled and thrown away: with no key or no manager there are no columns to unlink from.
        Lists none;
        RemoveTagValuesHeld(values.id, none);
        const uint16_t n = ValuesIn(values);
        if (uint32_t{count_} + n > kMaxObjectTagValues) return 0;
        count_ = static_cast<uint16_t>(count_ + n);
        pending_.push_back(std::make_unique<ValueList>(values));
        return n;
    }
    // The new values are linked first: until the old ones are unlinked, a failure takes back
    // only what was linked here and the tag keeps its old values.
    ColumnRecord definition;
    definition.SetId(values.id);
    Lists linked;
    bool waiting = false;
    Platform::Status failure;
    auto takeBack = [&] {
        for (auto& l : linked) manager->RemoveTagValues(key, l.get());
    };
    for (const auto& v : values.values) {
        if (!v) continue;
        bool held = false;
        for (const auto& l : old) {
            for (const auto& h : l->values) held = held || (h && SameValue(*v, *h));
        }
        // Already linked, so it stays out of linked as well: takeBack must not remove a value the
        // tag had before. Replacing A and B by B and C links just C here.
        if (held) continue;
        Value copy(*v);
        // The manager gets a copy with its keys cleared; the list keeps the value as it was given.
        copy.MutableKeys().clear();
        if (manager->SetTagValue(&definition, key, &copy, &failure)) {
            auto one = std::make_unique<ValueList>(&values.id);
            one->values.push_back(std::make_unique<Value>(*v));
            linked.push_back(std::move(one));
            continue;
        }
        if (failure.IsOk()) {
            // Not a read failure: the value waits for the next save, as an added one does.
            if (!manager->KeyHasValue(values.id, key, *v)) waiting = true;
            continue;
        }
        takeBack();
        if (why) *why = failure;
        return 0;
    }
    // Then the old values the list does not keep.
    for (auto& l : old) {
        auto& held = l->values;
        // Leaves in old just what has to be unlinked. In the example of A and B replaced by B and
        // C, B is removed from old here and A remains.
        held.erase(std::remove_if(held.begin(), held.end(),
                                  [&](const std::unique_ptr<Value>& h) {
                                      if (!h) return true;
                                      for (const auto& v : values.values)
                                          if (v && SameValue(*v, *h)) return true;
                                      return false;
                                  }),
                   held.end());
    }
    // On failure Unlink has already marked the list unread, so after takeBack the next use shows
    // what the columns really hold.
    if (!Unlink(key, old, &failure)) {
        takeBack();
        if (why) *why = failure;
        return 0;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    Lists none;
    // The lists in memory change only now that the columns are done. The queue is dropped because
    // the old values were unlinked above.
    RemoveTagValuesHeld(values.id, none);
    const uint16_t n = ValuesIn(values);
    // If one value is still waiting, the whole list goes to pending_. That does no harm to the
    // linked ones: the next save finds them through KeyHasValue and counts them as done.
    count_ = static_cast<uint16_t>(std::min<uint32_t>(uint32_t{count_} + n, 0xFFFF));
    (waiting ? pending_ : stored_).push_back(std::make_unique<ValueList>(values));
    ++generation_;
    return n;
}

uint32_t ObjectTagList::Save() { return SaveWith(nullptr); }

bool ObjectTagList::SaveAll(Platform::Status* why) {
    Platform::Status failure;
    SaveWith(&failure);
    std::lock_guard<std::mutex> guard(mutex_);
    // A tag without values waits for one by design: only values left unstored fail the save.
    const bool valuesLeft = std::any_of(pending_.begin(), pending_.end(),
                                        [](const auto& list) { return !list->values.empty(); });
    // Without a manager link or an owner id, pending values are the normal state and not an error.
    // A failure reported by SaveWith is more exact and is kept over this general one.
    if (failure.IsOk() && manager_ && key_ != 0 && valuesLeft) {
        failure = Platform::Status::IOError("The tag values of object " + std::to_string(key_) +
                                            " could not all be stored");
    }
    if (why) *why = failure;
    return failure.IsOk();
}

uint32_t ObjectTagList::SaveWith(Platform::Status* why) {
    // The tag manager makes columns and objects: it is called on copies, unlocked, and the
    // lists that were linked whole move to the stored ones afterwards.
    uint64_t key;
    // Each copy travels with the address of its original. The address is only compared later, not
    // followed, since the list may be gone from pending_ by then.
    std::vector<std::pair<const ValueList*, ValueList>> work;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!manager_ || key_ == 0 || pending_.empty()) return 0;
        key = key_;
        for (const auto& list : pending_) work.emplace_back(list.get(), ValueList(*list));
    }
    TagManagerUse manager(manager_.get());
    if (!manager) return 0;
    uint32_t linked = 0;
    std::vector<const ValueList*> done;
    for (auto& [original, list] : work) {
        ColumnRecord definition;
        definition.SetId(list.id);
        if (list.values.empty()) {
            // Makes the tag without linking a value; the list waits for a value.
            manager->SetTagValue(&definition, key, nullptr);
            continue;
        }
        // Stays true when every value is linked, now or earlier; null values are skipped and do
        // not hold the list back. One value that fails keeps the whole list pending, and the next
        // save tries all its values again.
        bool all = true;
        for (const auto& v : list.values) {
            if (!v) continue;
            Value copy(*v);
            copy.MutableKeys().clear();
            Platform::Status failure;
            if (manager->SetTagValue(&definition, key, &copy, &failure)) {
                ++linked;
            } else if (!failure.IsOk()) {
                all = false;
                // Keeps the first failure; the loop goes on so that the remaining values still get
                // their chance.
                if (why && why->IsOk()) *why = failure;
            } else if (!manager->KeyHasValue(list.id, key, *v)) {
                all = false;
            }
        }
        if (all) done.push_back(original);
    }
    std::lock_guard<std::mutex> guard(mutex_);
    // The owner's id changed during the save: the lists stay pending, and the next save writes
    // them under the new key.
    if (key != key_) return linked;
    for (auto it = pending_.begin(); it != pending_.end();) {
        // Lists added during the save are not in done and stay pending; lists removed meanwhile
        // are simply not met here.
        if (std::find(done.begin(), done.end(), it->get()) == done.end()) {
            ++it;
            continue;
        }
        stored_.push_back(std::move(*it));
        it = pending_.erase(it);
    }
    // A Load that read the columns before these links were made would miss the moved lists, so it
    // has to read again.
    ++generation_;
    return linked;
}

namespace Vorlet {
TagListVorlet::~TagListVorlet() = default;
}  // namespace Vorlet
