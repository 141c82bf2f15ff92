/*
 * Keeps a column's links object and values object in step through single adds, removals,
 * replacements and lookups. An add stores the value first, with one reference per key, then makes
 * the links and gives back the references of keys that got none; a removal takes the links first
 * and drops references only for those that went. Adds and replacements pick a stripe lock from the
 * value's content, so a text has to be cut to its stored form before the lock is chosen. Block
 * reads report failure through counters rather than answers, so the changing paths take a mark,
 * read what they depend on, and compare the mark before they trust a "not found". The multi-valued
 * flag is raised after adds and recomputed from the links when a removal may have ended it.
 */
#include "engine/objects/TagColumn.h"

#include <algorithm>

#include "engine/objects/Pod.h"
#include "engine/storage/ValuesBlock.h"
#include "engine/values/NameTables.h"

using namespace Vorlet;

std::atomic<uint64_t> TagColumn::valueAddRetryCount{0};

namespace {

// StripeOf can index the stripes with the bare hash byte, so fewer than 256 of them would let that
// index run past the array.
constexpr uint32_t kStripes = 256;
constexpr uint32_t kValueChunk = 1000;
// The adds widen the link count to 64 bits before comparing with this limit: 4294967290 links plus
// 10 keys is refused, where a 32-bit sum would wrap to 4 and pass.
constexpr uint32_t kMaxLinkCount = 0xFFFFFFFF;

// Codes 9 to 13 are taken as one inclusive run, so renumbering a DataType in or next to it changes
// which columns keep a number format.
bool IsNumericColumnType(DataType t) {
    const uint8_t code = static_cast<uint8_t>(t);
    return t == DataType::INTEGER || t == DataType::CURRENCY || (code >= 9 && code <= 13);
}

// No value, a null value and an empty text all mean the same to ReplaceValue: take the links away
// and store nothing.
bool IsEmptyReplacement(const Value* v) {
    return !v || v->IsNull() || (v->Type() == DataType::STRING && v->Text().empty());
}

}  // namespace

// ---- construction

uint8_t TagColumn::LinksBuckets(uint16_t sizeClass) {
    // The index is the TableSizeClass number, which does not run in order of size: class 0 (Large)
    // gets 50 buckets, class 1 (Tiny) gets 1 and class 4 (Huge) gets 100. A number past the table,
    // such as 6, gets 16.
    static const uint8_t buckets[] = {50, 1, 2, 5, 100, 250};
    return sizeClass < 6 ? buckets[sizeClass] : 16;
}

uint8_t TagColumn::ValuesBuckets(uint16_t sizeClass) {
    static const uint8_t buckets[] = {20, 1, 2, 5, 50, 100};
    return sizeClass < 6 ? buckets[sizeClass] : 16;
}

// Each constructor has to reach this, directly or by delegation, because StripeOf uses the array
// without testing it.
void TagColumn::FinishConstruction() { stripes_ = std::make_unique<std::mutex[]>(kStripes); }

TagColumn::TagColumn(const ColumnRecord& record) {
    FinishConstruction();
    id_ = record.Id();
    number_ = static_cast<uint32_t>(id_);
    name_ = record.Name();
    // The id has to be set by now, as the specs of both new objects carry it. Size class 0 gives
    // 50 link buckets and 20 value buckets.
    CreateVorlets(0);
}

TagColumn::TagColumn(uint64_t id, const std::string& name, uint16_t sizeClass) : name_(name), id_(id) {
    FinishConstruction();
    number_ = static_cast<uint32_t>(id_);
    CreateVorlets(sizeClass);
}

// The delegated constructor sets the raw pointers while the arguments still own the objects.
// Moving a unique_ptr does not move the object it owns, so those pointers stay valid afterwards.
TagColumn::TagColumn(std::unique_ptr<LinksVorlet> links, std::unique_ptr<ValuesVorlet> values)
    : TagColumn(links.get(), values.get()) {
    ownedLinks_ = std::move(links);
    ownedValues_ = std::move(values);
}

// With both objects given, the id of the values object wins. Name and multi-valued flag come from
// the links object alone and the pod from the values object alone, so a column over links only has
// no pod here.
TagColumn::TagColumn(LinksVorlet* links, ValuesVorlet* values) : links_(links), values_(values) {
    FinishConstruction();
    if (links_) {
        id_ = links_->TagId();
        name_ = links_->GetName();
        multiValued_ = links_->MultiValued();
    }
    if (values_) {
        id_ = values_->TagId();
        pod_ = dynamic_cast<Pod*>(values_->Pod());
    }
    number_ = static_cast<uint32_t>(id_);
}

// The explicit resets fix the order. Left to the language, members go in reverse order of
// declaration, which would destroy the values object before the links object.
TagColumn::~TagColumn() {
    ownedLinks_.reset();
    ownedValues_.reset();
}

VorletSpec TagColumn::ObjectSpec(uint64_t id, uint16_t subtype, uint8_t buckets) {
    VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Tag;
    spec.subtype = subtype;
    spec.tagId = id;
    spec.hash1 = spec.hash2 = buckets;
    spec.tableClass = VorletClasses::Private;
    return spec;
}

// An object already present is kept, owned or borrowed, and sizeClass then has no effect on it.
void TagColumn::CreateVorlets(uint16_t sizeClass) {
    auto makeSpec = [&](uint16_t subtype, uint8_t buckets) { return ObjectSpec(id_, subtype, buckets); };
    if (!links_) {
        ownedLinks_ = std::make_unique<LinksVorlet>(makeSpec(TagSubtypes::DBColumnLinks, LinksBuckets(sizeClass)));
        links_ = ownedLinks_.get();
    }
    if (!values_) {
        ownedValues_ =
            std::make_unique<ValuesVorlet>(makeSpec(TagSubtypes::DBColumnValues, ValuesBuckets(sizeClass)));
        values_ = ownedValues_.get();
    }
    if (name_.empty() && pod_) name_ = pod_->GetTagName(id_);
}

bool TagColumn::AttachToPod(Pod* pod) {
    pod_ = pod;
    bool ok = true;
    // A System object with an ID stays in its pod; after such a links object the call ends.
    if (values_ && values_->Pod() != pod) ok = values_->SetPod(pod, pod != nullptr) && ok;
    if (links_ && links_->Pod() != pod) {
        if (links_->Class() == VorletClasses::System && links_->Id() != 0 && links_->Pod()) return false;
        // SetPod stands before ok in the expression, so the links object is still moved when the
        // values object was refused. Swapping the operands would skip that call.
        ok = links_->SetPod(pod, pod != nullptr) && ok;
    }
    return ok;
}

void TagColumn::SetName(const std::string& text) {
    name_ = text;
    // An empty text clears only the column's own name; the labels on the objects stay as they
    // were.
    if (text.empty() || !links_ || !values_) return;
    links_->SetLabel(text);
    values_->SetLabel(text);
}

void TagColumn::SetColumnNumber(uint32_t number) {
    number_ = number;
    // Only the low 32 bits change, so type and constraint bits survive: id 0x0900000002 with
    // number 7 becomes 0x0900000007.
    id_ = (id_ & ~uint64_t{0xFFFFFFFF}) | number;
    if (links_) links_->SetTagNumber(number);
    if (values_) values_->SetTagNumber(number);
}

void TagColumn::ReleaseObjects(std::unique_ptr<::Vorlet::LinksVorlet>* links,
                               std::unique_ptr<::Vorlet::ValuesVorlet>* values) {
    *links = std::move(ownedLinks_);
    *values = std::move(ownedValues_);
    // The raw pointers are cleared as well, since the caller may now delete the objects. Borrowed
    // objects are forgotten too, but the caller gets null for them.
    links_ = nullptr;
    values_ = nullptr;
}

void TagColumn::SetId(uint64_t id) {
    // The mirror of SetColumnNumber: the upper half comes from the argument and the low half from
    // number_, whatever number the argument carries.
    id_ = (id & ~uint64_t{0xFFFFFFFF}) | number_;
    if (links_) links_->SetTagId(id_);
    if (values_) values_->SetTagId(id_);
}

// The old format goes first, so a column that is not numeric ends with none. The type is read from
// the id, which must therefore be set before the format.
void TagColumn::SetNumberFormat(const NumberFormat& format) {
    numberFormat_.reset();
    if (IsNumericColumnType(ValueType())) numberFormat_ = std::make_unique<NumberFormat>(format);
}

bool TagColumn::Clear() {
    if (!links_) return false;
    bool linksOk = links_->Clear();
    // Both objects are cleared before the answers are combined, so a failure in the links does not
    // leave the values untouched.
    bool valuesOk = values_ && values_->Clear();
    {
        // The scope ends before the flush because columnMutex_ must not be held while an object's
        // lock is awaited.
        std::lock_guard<std::mutex> guard(columnMutex_);
        multiValued_ = false;
    }
    FlushObjects(false);
    return linksOk && valuesOk;
}

uint32_t TagColumn::FlushObjects(bool keepPartial) {
    uint32_t n = 0;
    if (links_) n += links_->FlushBlocks(keepPartial, false);
    if (values_) n += values_->FlushBlocks(keepPartial, false);
    return n;
}

uint32_t TagColumn::ReleaseWrittenBlocks() {
    uint32_t n = 0;
    if (links_) n += links_->ReleaseCleanBlocks();
    if (values_) n += values_->ReleaseCleanBlocks();
    return n;
}

// ---- single values

std::mutex& TagColumn::StripeOf(Value* v) {
    // A hash of 0 is read as not computed yet, so this call may write the hash into v.
    if (v->Hash1() == 0) v->SetHash1(v->ComputeHash());
    // The values store's hash byte bunches some columns onto a few stripes (whole-second
    // times all give 0, short codes a narrow band); the index key spreads them and is
    // equal for equal values like the hash byte.
    const uint64_t key = ::Vorlet::ValuesBlock::IndexKeyOf(v);
    // Dropping 24 bits and taking the rest modulo 256 selects bits 24 to 31 of the key: key
    // 0x512345678 gives 0x512, then 0x12, so stripe 18. A key of 0 falls back to the hash byte.
    return stripes_[key != 0 ? (key >> 24) % kStripes : v->Hash1()];
}

// A locator that v already carries is answered without a lookup, and one found here is kept in v
// for later calls. The search runs on a copy, so v's own operator and negation stay as the caller
// set them.
uint64_t TagColumn::LocatorOf(Value* v) {
    if (v->Locator() != 0) return v->Locator();
    if (!values_ || !values_->Usable()) return 0;
    // Every spelling of a text is a value of its own: only v's own is v.
    Value probe(*v);
    probe.SetOp(CompareOp::EqualsCaseSensitive);
    probe.SetNegate(false);
    uint64_t locator = 0;
    if (!values_->Values()->FindFirstValue(&probe, &locator)) return 0;
    v->SetLocator(locator);
    return locator;
}

// Runs after the links are in, so a count above 1 means that the key also holds another value. The
// flag is only ever raised here, and the first such key ends the loop.
void TagColumn::CountNewLinks(const std::vector<uint64_t>& keys, bool trackMultiple) {
    if (!trackMultiple) return;
    for (uint64_t key : keys) {
        if (multiValued_.load()) return;
        if (CountValuesOfKey(key) > 1) {
            SetMultiValued(true);
            return;
        }
    }
}

// Expects v to be stored already with one reference for each key. With 5 keys of which 3 were
// linked, 2 references are taken off again.
uint32_t TagColumn::AddToLinks(Value* v, std::vector<uint64_t>& keys, bool trackMultiple) {
    const uint64_t locator = v->Locator();
    uint32_t added = links_->AddLinks(keys, locator);
    const uint32_t wanted = static_cast<uint32_t>(keys.size());
    // References stand for links: those of keys that could not be linked go back.
    if (added < wanted) {
        uint64_t l = locator;
        values_->AdjustReferences(&l, -static_cast<int32_t>(wanted - added));
    }
    if (added != 0) CountNewLinks(keys, trackMultiple);
    return added;
}

bool TagColumn::AddValue(Value* v, bool skipLinkedKeys, bool trackMultiple, bool* cut) {
    if (!values_ || !v) return false;
    bool wasCut = CutTextForStore(v);
    if (cut) *cut = wasCut;
    if (wasCut) ++textsCut_;
    std::vector<uint64_t> keys = v->Keys();
    // The stripe is chosen after the cut. Two long texts that become equal only when cut would
    // otherwise hold different stripes and could be added at the same time.
    std::lock_guard<std::mutex> stripe(StripeOf(v));
    // A key whose links did not read may hold what the tests below look for: the add then
    // changes nothing, and ReadFailureSince says why.
    ReadMark mark = TakeReadMark();
    // In a column of one value per key, a single key that already has a link refuses the whole
    // add, including the keys that are still free.
    if (!multipleValuesAllowed_.load() && links_) {
        for (uint64_t key : keys)
            if (links_->HasLink(key, nullptr)) return false;
        if (!ReadFailureSince(mark).IsOk()) return false;
    }
    // Both objects must be able to take their part before either changes.
    const bool linking = links_ && !keys.empty();
    if (linking) {
        if (!links_->EnsureLoaded() || uint64_t{links_->LinkCount()} + keys.size() > kMaxLinkCount) return false;
        // The references are counted up front, one per key, so each link made later is already
        // covered; whatever gets no link is given back below.
        v->SetRefCount(static_cast<uint32_t>(keys.size()));
    }
    if (!values_->AddValue(v, false)) {
        ++valueAddRetryCount;
        if (!values_->AddValue(v, false)) return false;
    }
    // A value without keys is complete once stored. Its reference count is left as the caller set
    // it.
    if (!linking) return true;
    if (skipLinkedKeys) {
        const std::vector<LocatorCount> own{{v->Locator(), 1}};
        std::vector<uint64_t> stay;
        // A fresh mark limits the check to these link tests. The value is stored by now, so a
        // failed read has to give back every reference instead of just returning.
        mark = TakeReadMark();
        for (uint64_t key : keys)
            if (!links_->HasLink(key, &own)) stay.push_back(key);
        if (!ReadFailureSince(mark).IsOk()) {
            uint64_t l = v->Locator();
            values_->AdjustReferences(&l, -static_cast<int32_t>(keys.size()));
            return false;
        }
        // With 3 keys of which 1 was already linked to this value, 2 stay and 1 reference goes
        // back. When none stay, all references have gone back and the add answers false.
        const uint32_t skipped = static_cast<uint32_t>(keys.size() - stay.size());
        if (skipped != 0) {
            uint64_t l = v->Locator();
            values_->AdjustReferences(&l, -static_cast<int32_t>(skipped));
            keys = stay;
            v->MutableKeys() = stay;
        }
        if (keys.empty()) return false;
    }
    return AddToLinks(v, keys, trackMultiple) != 0;
}

// No link is tested, so a duplicate can be turned away only by the values object, and unlike
// AddValue there is no second try after a refusal. The answer is true as soon as one key got its
// link, even if others did not.
bool TagColumn::AddUniqueValue(Value* v) {
    if (!v || v->Keys().empty() || !links_ || !values_ || values_->ReferenceLimit() != 1) return false;
    if (CutTextForStore(v)) ++textsCut_;
    std::vector<uint64_t> keys = v->Keys();
    std::lock_guard<std::mutex> stripe(StripeOf(v));
    if (!links_->EnsureLoaded() || uint64_t{links_->LinkCount()} + keys.size() > kMaxLinkCount) return false;
    v->SetRefCount(static_cast<uint32_t>(keys.size()));
    if (!values_->AddValue(v, false)) return false;
    uint32_t added = links_->AddLinks(keys, v->Locator());
    if (added < keys.size()) {
        uint64_t l = v->Locator();
        values_->AdjustReferences(&l, -static_cast<int32_t>(keys.size() - added));
    }
    return added != 0;
}

uint8_t TagColumn::RemoveLink(uint64_t key, Value* v) {
    if (!links_ || !values_ || key == 0) return 0;
    uint8_t answer = 0;
    uint32_t removedLinks = 1;
    if (v) {
        uint64_t locator = LocatorOf(v);
        if (locator == 0) return 0;
        // The link first: a key not linked to v leaves v's references alone.
        if (links_->RemoveLink(key, &locator) == 0) return 0;
        std::vector<LocatorCount> one{{locator, 1}};
        values_->DropReferences(one);
        v->SetResultCount(one[0].count);
        answer = 1;
    } else {
        // The values object is loaded before any link goes. Links removed without it would leave
        // references that nothing stands behind.
        if (!values_->EnsureLoaded()) return 0;
        std::vector<LocatorCount> pairs;
        if (links_->RemoveKey(key, pairs) == 0) return 0;
        removedLinks = static_cast<uint32_t>(pairs.size());
        answer = values_->DropReferences(pairs) ? 1 : 0;
    }
    if (answer != 0) RefreshAfterRemoval(key, removedLinks);
    return answer;
}

void TagColumn::RefreshAfterRemoval(uint64_t key, uint32_t removed) {
    if (!multiValued_.load() || !links_) return;
    // Only a key that held two links or more and now holds fewer can end the column's
    // multi-valued state; any other removal leaves it as the full walk would find it.
    const uint32_t left = links_->Usable() ? links_->Links()->CountLinks(key) : 0;
    // A key going from 2 links to 1 has left 1 and removed 1, so the column is walked again. Going
    // from 3 to 2 leaves it multi-valued, and going from 1 to 0 never made it so; neither costs a
    // walk.
    if (left + removed >= 2 && left < 2) RefreshMultiValued();
}

uint32_t TagColumn::DeleteKey(uint64_t key) {
    if (!links_ || !values_ || key == 0) return 0;
    if (!values_->EnsureLoaded()) return 0;
    std::vector<LocatorCount> pairs;
    uint32_t count = links_->RemoveKey(key, pairs);
    if (count == 0) return 0;
    values_->DropReferences(pairs);
    return count;
}

bool TagColumn::DeleteValue(Value* v) {
    if (!links_ || !values_ || !v) return false;
    uint64_t locator = LocatorOf(v);
    if (locator == 0) return false;
    uint32_t removed = 0;
    const bool whole = RemoveLinksOfValue(locator, v->Keys(), &removed);
    // With no link removed, only a value that has no keys counts as deleted; one whose keys were
    // not linked to it answers false.
    if (removed == 0) return v->Keys().empty() && whole;
    if (whole && multiValued_.load()) {
        // No (key, locator) pair is stored twice, so each key lost exactly one link.
        for (uint64_t key : v->Keys()) RefreshAfterRemoval(key, 1);
    }
    return whole;
}

bool TagColumn::RemoveLinksOfValue(uint64_t locator, const std::vector<uint64_t>& keys, uint32_t* removed) {
    *removed = 0;
    // What the removal consults is read before anything changes: the value's entry, whose
    // references drop last, and each key's link to it. A block that did not read, then or
    // while the links go, leaves every link and reference as it was.
    const ReadMark mark = TakeReadMark();
    // The answer is ignored on purpose: the call is made so that an unreadable entry raises the
    // failure counter that the mark is compared with.
    values_->GetValue(locator);
    const std::vector<LocatorCount> link{{locator, 1}};
    std::vector<uint8_t> holds(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) holds[i] = links_->HasLink(keys[i], &link) ? 1 : 0;
    if (!ReadFailureSince(mark).IsOk()) return false;
    bool whole = true;
    std::vector<uint64_t> gone;
    for (size_t i = 0; i < keys.size(); ++i) {
        uint64_t l = locator;
        // A key without the link makes the answer false but does not stop the others. With keys 7,
        // 8 and 9 where 8 is not linked, 7 and 9 lose their links, two references are dropped and
        // *removed is 2.
        if (!holds[i] || links_->RemoveLink(keys[i], &l) == 0) {
            whole = false;
            continue;
        }
        gone.push_back(keys[i]);
    }
    if (!gone.empty() && ReadFailureSince(mark).IsOk()) {
        std::vector<LocatorCount> pairs{{locator, static_cast<uint32_t>(gone.size())}};
        if (!values_->DropReferences(pairs)) whole = false;
    }
    if (!ReadFailureSince(mark).IsOk()) {
        // The links that went come back: their references were not dropped.
        for (uint64_t key : gone) {
            uint64_t l = locator;
            links_->AddLink(key, &l);
        }
        return false;
    }
    *removed = static_cast<uint32_t>(gone.size());
    return whole;
}

bool TagColumn::ReplaceValue(Value* old, Value* replacement) {
    if (!values_ || !old) return false;
    if (replacement) {
        // Another letter case is another value.
        Value same(*old);
        same.SetOp(CompareOp::EqualsCaseSensitive);
        same.SetNegate(false);
        // Replacing a value by exactly itself is refused, so false here does not mean that a read
        // failed.
        if (same.Compare(*replacement) == 0) return false;
    }
    const std::vector<uint64_t> keys = old->Keys();
    const uint32_t n = static_cast<uint32_t>(keys.size());
    uint64_t oldLocator = LocatorOf(old);
    if (oldLocator == 0) return false;
    if (IsEmptyReplacement(replacement)) {
        if (!links_) {
            std::vector<LocatorCount> pairs{{oldLocator, n}};
            // Without a links object there are only references to settle, one for each of old's
            // keys.
            return n == 0 || values_->DropReferences(pairs);
        }
        uint32_t removed = 0;
        RemoveLinksOfValue(oldLocator, keys, &removed);
        return removed == n;
    }
    if (n == 0) return false;
    if (CutTextForStore(replacement)) ++textsCut_;
    // Adds of the replacement's value hold this stripe too, so no add links a key to it
    // while the links move.
    std::lock_guard<std::mutex> stripe(StripeOf(replacement));
    // What the move consults is read before anything changes: old's entry, whose references
    // drop last, and each key's links to old and to the replacement. Any of them that did
    // not read fails the replacement with nothing changed (ReadFailureSince says why).
    const ReadMark mark = TakeReadMark();
    if (links_ && !values_->GetValue(oldLocator)) return false;
    // The replacement gets n references in advance. Each key that ends without a newly made link
    // adds one to giveBack, so what remains equals the links added.
    replacement->SetRefCount(n);
    // A locator left in the replacement from earlier use must not be mistaken for the place this
    // add finds.
    replacement->SetLocator(0);
    if (!values_->AddValue(replacement, false)) return false;
    uint64_t newLocator = replacement->Locator();
    if (!links_ || newLocator == oldLocator) {
        // Nothing to move: the references go back to where they were.
        uint64_t l = newLocator;
        values_->AdjustReferences(&l, -static_cast<int32_t>(n));
        return newLocator == oldLocator || !links_;
    }
    const std::vector<LocatorCount> target{{newLocator, 1}};
    const std::vector<LocatorCount> source{{oldLocator, 1}};
    std::vector<uint8_t> holdsOld(n), holdsNew(n);
    for (uint32_t i = 0; i < n; ++i) {
        holdsOld[i] = links_->HasLink(keys[i], &source) ? 1 : 0;
        // The link to the replacement matters only for a key that still holds old, so the second
        // lookup is skipped for the others.
        holdsNew[i] = holdsOld[i] && links_->HasLink(keys[i], &target) ? 1 : 0;
    }
    if (!ReadFailureSince(mark).IsOk()) {
        uint64_t l = newLocator;
        values_->AdjustReferences(&l, -static_cast<int32_t>(n));
        return false;
    }
    // Take three keys: the first moves, the second is not linked to old, the third is linked to
    // both values. Then moved is 2 and giveBack is 2, so the replacement keeps 1 of its 3
    // references, old loses 2, and the answer is false because 2 is not 3.
    uint32_t moved = 0, giveBack = 0;
    std::vector<uint32_t> movedKeys;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t key = keys[i];
        uint64_t o = oldLocator, nl = newLocator;
        if (!holdsOld[i]) {
            ++giveBack;
            continue;
        }
        if (holdsNew[i]) {
            // Already linked to the replacement: only the old link goes.
            ++giveBack;
            if (links_->RemoveLink(key, &o)) {
                ++moved;
                movedKeys.push_back(i);
            }
            continue;
        }
        // The new link goes in before the old one is removed, so a reader never finds the key
        // without a value in between.
        if (!links_->AddLink(key, &nl)) {
            ++giveBack;
            continue;
        }
        o = oldLocator;
        if (links_->RemoveLink(key, &o)) {
            ++moved;
            movedKeys.push_back(i);
            continue;
        }
        // The old link was not found (another thread removed it, or its block did not read
        // back): take the new link back. When another thread removed that already, it also
        // dropped its reference.
        nl = newLocator;
        if (links_->RemoveLink(key, &nl)) ++giveBack;
    }
    if (moved != n && !ReadFailureSince(mark).IsOk()) {
        // A key whose old link did not read kept it: the keys moved go back as they were.
        for (uint32_t i : movedKeys) {
            uint64_t o = oldLocator, nl = newLocator;
            links_->AddLink(keys[i], &o);
            // A key that held the replacement before the call keeps that link, and its spare
            // reference was already counted in the loop. Only links made by this call are removed
            // again.
            if (!holdsNew[i] && links_->RemoveLink(keys[i], &nl)) ++giveBack;
        }
        moved = 0;
    }
    if (giveBack != 0) {
        uint64_t l = newLocator;
        values_->AdjustReferences(&l, -static_cast<int32_t>(giveBack));
    }
    if (moved != 0) {
        std::vector<LocatorCount> pairs{{oldLocator, moved}};
        values_->DropReferences(pairs);
    }
    return moved == n;
}

// ---- reads of one key or value

std::unique_ptr<Value> TagColumn::GetValue(uint64_t key) {
    // Of a key with several values this reads just one link. The value returned is owned by the
    // caller and carries only this key in addition to what the values object put in it.
    if (!links_ || !values_ || !links_->Usable()) return nullptr;
    uint64_t locator = 0;
    if (!links_->Links()->FindValue(key, &locator)) return nullptr;
    std::unique_ptr<Value> v = values_->GetValue(locator);
    if (v) v->AddKey(key);
    return v;
}

bool TagColumn::GetValuesOfKeys(const uint64_t* keys, size_t count, std::unique_ptr<Value>* values,
                                uint32_t* counts) {
    for (size_t i = 0; i < count; ++i) values[i].reset();
    if (counts) std::fill(counts, counts + count, 0u);
    if (!links_ || !links_->Usable()) return false;
    std::vector<uint64_t> locators(count);
    links_->Links()->FindFirstLinks(keys, count, locators.data(), counts);
    // The links did read, so the answer is true and the counts stand, although every value is
    // null.
    if (!values_ || !values_->Usable()) return true;
    values_->Values()->ValuesByLocators(locators.data(), count, values);
    for (size_t i = 0; i < count; ++i)
        if (values[i]) values[i]->AddKey(keys[i]);
    return true;
}

uint32_t TagColumn::GetValuesOfKey(uint64_t key, std::vector<std::unique_ptr<Value>>& out) {
    if (!links_ || !links_->Usable()) return 0;
    std::vector<LocatorCount> pairs;
    // A column not flagged as multi-valued is asked for one link only, so the flag must already be
    // raised when a key has more, or the rest are left out.
    links_->Links()->GetLinks(pairs, multiValued_.load() ? 0xFFFFFFFF : 1, &key);
    if (pairs.empty() || !values_ || !values_->Usable()) return 0;
    out.reserve(out.size() + pairs.size());
    const uint32_t n = static_cast<uint32_t>(pairs.size());
    WorkQueue queue(n, kValueChunk);
    int total = 0;
    RunWorkers(ThreadsForItems(n, kValueChunk),
               [&](uint32_t) { values_->Values()->GetValuesByLocators(&queue, pairs, out, &total); });
    return static_cast<uint32_t>(total);
}

uint16_t TagColumn::CountValuesOfKey(uint64_t key) {
    if (!links_ || !links_->Usable()) return 0;
    return static_cast<uint16_t>(links_->Links()->CountLinks(key));
}

// Works from the locator v carries and looks none up, so v must come from the store or have been
// located before.
bool TagColumn::GetKeysOfValue(Value* v, const std::vector<uint64_t>& rows, uint32_t limit,
                               Platform::Status* failure) {
    if (failure) *failure = Platform::Status();
    if (!v || !links_ || links_->ItemCount() == 0) return false;
    const ReadMark mark = TakeReadMark();
    std::vector<uint64_t> keys;
    const bool loaded = links_->EnsureLoaded();
    if (loaded) links_->Links()->GetKeysForValueParallel(v->Locator(), keys, limit, true);
    Platform::Status why = ReadFailureSince(mark);
    // The links can fail to load without a new failure being counted since the mark. The reason is
    // then built here, so the caller never sees an Ok status for keys that were not read.
    if (!loaded && why.IsOk()) {
        const Platform::Status last = links_->ReadBackFailure();
        why = Platform::Status::IOError("Column " + name_ + " cannot be read: " +
                                        (last.IsOk() ? std::string("its links did not load") : last.Message()));
    }
    if (!why.IsOk()) {
        // Deleting or moving the keys of the blocks that did read would leave the value on
        // the rows of the others while answering that it went.
        v->MutableKeys().clear();
        if (failure) *failure = std::move(why);
        return false;
    }
    if (keys.empty()) return false;
    if (!rows.empty()) {
        std::vector<uint64_t> kept;
        // The binary search needs rows in ascending order; with unsorted rows, keys would be
        // missed without notice.
        for (uint64_t k : keys)
            if (std::binary_search(rows.begin(), rows.end(), k)) kept.push_back(k);
        keys.swap(kept);
    }
    // The rows may have filtered out every key and the answer is still true: it tells that the
    // value has links, not that some of them lie in rows.
    v->MutableKeys() = keys;
    return true;
}

uint16_t TagColumn::GetValueListOfKey(uint64_t key, std::vector<std::unique_ptr<ValueList>>& lists) {
    if (!links_ || !links_->Usable()) return 0;
    std::vector<LocatorCount> pairs;
    links_->Links()->GetLinks(pairs, 0xFFFFFFFF, &key);
    if (pairs.empty()) return 0;
    // Counts links, not list entries. The list can be shorter, as it leaves out zero locators,
    // entries that gave no value and values it refused.
    const uint16_t answer = static_cast<uint16_t>(pairs.size());
    auto list = std::make_unique<ValueList>(&id_);
    if (values_ && number_ != 0 && values_->Usable()) {
        for (const LocatorCount& p : pairs) {
            if (p.locator == 0) continue;
            // A value the list refuses stays here and goes with this scope.
            if (std::unique_ptr<Value> v = values_->GetValue(p.locator)) list->AddUnique(std::move(v));
        }
    }
    if (!list->values.empty()) {
        list->SetName(name_);
        lists.push_back(std::move(list));
    }
    return answer;
}

// ---- multi-valued bookkeeping

std::vector<uint64_t> TagColumn::AllLinkKeys() {
    std::vector<uint64_t> keys;
    if (links_ && links_->Usable()) links_->Links()->GetKeysForValues(keys, nullptr);
    return keys;
}

void TagColumn::SetMultiValued(bool on) {
    if (multiValued_.load() == on) return;
    multiValued_ = on;
    if (links_) {
        links_->SetMultiValued(on);
        // The links object carries the flag too, and the flush sends the change out at once
        // instead of waiting for the next one.
        links_->FlushBlocks(false, false);
    }
}

// Reads and sorts every link key, which is why RefreshAfterRemoval filters its calls. Keys 4, 9, 4
// sort to 4, 4, 9, and the equal neighbours show a key with two values.
void TagColumn::RefreshMultiValued() {
    if (!links_) return;
    std::vector<uint64_t> keys = AllLinkKeys();
    std::sort(keys.begin(), keys.end());
    bool multi = std::adjacent_find(keys.begin(), keys.end()) != keys.end();
    if (multi != multiValued_.load()) SetMultiValued(multi);
}

// Answers from the links themselves and leaves the flag alone, so a flag that is still raised
// after its last such key has gone gives false here.
bool TagColumn::AnyKeyHasSeveralValues() {
    if (!links_ || !multiValued_.load()) return false;
    std::vector<uint64_t> keys = AllLinkKeys();
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

TagColumn::ReadMark TagColumn::TakeReadMark() const {
    ReadMark mark;
    if (links_) mark.links = links_->ReadBackFailures();
    if (values_) mark.values = values_->ReadBackFailures();
    return mark;
}

// The counters belong to the objects, not to the caller, so a failure met by another thread since
// the mark also counts. That can fail an operation needlessly but does not hide a bad read. If
// both objects failed, the reason given is that of the links.
Platform::Status TagColumn::ReadFailureSince(const ReadMark& mark) const {
    const ReadMark now = TakeReadMark();
    Platform::Status why;
    if (now.links != mark.links) why = links_->ReadBackFailure();
    else if (now.values != mark.values) why = values_->ReadBackFailure();
    else return why;
    return Platform::Status::IOError("Column " + name_ + " cannot be read: " + why.Message());
}
