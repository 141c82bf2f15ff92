// The pod-wide tags and tag definitions.
#include "engine/objects/TagManager.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/ObjectTagList.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SchemaVorlets.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagManagerLink.h"
#include "engine/objects/TagVorlets.h"
#include "engine/values/AsciiText.h"
#include "engine/values/Value.h"
#include "engine/values/VorletId.h"

using Vorlet::LinksVorlet;
using Vorlet::TagSchemaVorlet;
using Vorlet::ValuesVorlet;

namespace {
// Both halves of a column, links and values, are made with this one set of attributes in MakeLinks
// and MakeValues.
constexpr uint32_t kTagAttributes = VorletAttributes::BlocksManaged | VorletAttributes::MemCached;
// Put before the tag's name to label the two objects that store it: for a definition named "Color"
// both are named "Tag: Color", while the column itself gets the bare "Color".
const char kTagLabelPrefix[] = "Tag: ";

// The tag number is the low half of the tag id: 0x0000000900010001 gives 0x00010001. Two ids that
// differ just in the high half therefore reach the same column.
uint32_t NumberOf(uint64_t id) { return static_cast<uint32_t>(id); }

// A value that served as a query condition may carry another operator or a negation. Both are
// reset on a copy, so the answer is plain case-sensitive equality ("Red" is not "red") and the
// caller's value stays as it was.
bool Equal(const Value& a, const Value& b) {
    Value probe(a);
    probe.SetOp(CompareOp::EqualsCaseSensitive);
    probe.SetNegate(false);
    return probe.Compare(b) == 0;
}
}  // namespace

// The pod may be null: Load, AddTagDefinition and CreateTag then do nothing and report that
// nothing was taken or made.
TagManager::TagManager(Pod* pod) : link_(std::make_shared<TagManagerLink>(this)), pod_(pod) {}

TagManager::~TagManager() {
    // Lists still open are saved by the flushes of Release; any list that outlives the
    // manager finds the link cut instead of a freed manager.
    Release();
    link_->Sever();
}

// The manager passes owner 0 for objects it has just made, because their list is adopted before
// SetPod puts them in the pod.
std::unique_ptr<Vorlet::ObjectTags> TagManager::NewTagList(VorletID owner) {
    return std::make_unique<ObjectTagList>(owner, this);
}

size_t TagManager::SchemaCount() {
    std::lock_guard<std::mutex> guard(schemasMutex_);
    return schemas_.size();
}

size_t TagManager::ColumnCount() {
    std::lock_guard<std::mutex> guard(columnsMutex_);
    return columns_.size();
}

// Callers walk this snapshot without holding columnsMutex_. Work on a column can come back to
// GetColumn, which takes the same non-recursive mutex, so walking under the lock could deadlock.
// The pointers hold until Release, since columns_ is otherwise only added to; a column added after
// the copy is not visited.
std::vector<TagColumn*> TagManager::ColumnsCopy() {
    std::lock_guard<std::mutex> guard(columnsMutex_);
    std::vector<TagColumn*> out;
    out.reserve(columns_.size());
    for (auto& c : columns_) out.push_back(c.get());
    return out;
}

// ---- loading

bool TagManager::AddSchema(std::unique_ptr<TagSchemaVorlet> schema) {
    if (!schema) return false;
    std::vector<ColumnRecord> records;
    // A schema of another class is still kept and owned by schemas_, but its records do not enter
    // public_ or private_. NameOfTagId can find them, the lookups that go through the two lists
    // cannot.
    if (schema->Class() == VorletClasses::Public || schema->Class() == VorletClasses::Private) {
        schema->GetColumns(records);
        std::lock_guard<std::mutex> guard(definitionsMutex_);
        bool isPublic = schema->Class() == VorletClasses::Public;
        auto& list = isPublic ? public_ : private_;
        list.insert(list.end(), records.begin(), records.end());
        if (!isPublic) {
            for (const ColumnRecord& r : records) {
                // Keeps the next private number above those already seen: a record numbered
                // 0x80000005 moves it to at least 0x80000006.
                if (r.number >= nextPrivateTagNumber_.load()) nextPrivateTagNumber_ = r.number + 1;
            }
        }
    }
    // The definitions lock ended with the block above, so the two mutexes are not held together
    // here.
    std::lock_guard<std::mutex> guard(schemasMutex_);
    schemas_.push_back(std::move(schema));
    return true;
}

bool TagManager::AddColumnObjects(std::unique_ptr<LinksVorlet> links, std::unique_ptr<ValuesVorlet> values) {
    // One half may be missing, not both. The arguments are owned from here on, so each false
    // return below also destroys the halves passed in.
    if (!links && !values) return false;
    for (Vorlet::Vorlet* o : {static_cast<Vorlet::Vorlet*>(links.get()), static_cast<Vorlet::Vorlet*>(values.get())}) {
        // Halves that were read from the pod or went through PlaceInPod already have it and are
        // left alone; SetPod runs just for one that does not.
        if (o && o->Pod() != pod_ && !o->SetPod(pod_, true)) return false;
    }
    // The column reads its objects' names, which walks the columns: built unlocked.
    auto column = std::make_unique<TagColumn>(std::move(links), std::move(values));
    column->AttachToPod(pod_);
    column->SetColumnNumber(column->Number());
    const std::string name = NameOfTagNumber(column->Number());
    // The definition's name is a fallback: a column that already has a name keeps it.
    if (!name.empty() && column->Name().empty()) column->SetName(name);
    // The duplicate check and the insertion share one lock, so two threads adding the same number
    // cannot both succeed. The guard is declared after the column and so ends first: a rejected
    // column is destroyed with the mutex already free.
    std::lock_guard<std::mutex> guard(columnsMutex_);
    for (auto& c : columns_) {
        if (c->Number() == column->Number()) return false;  // the first one found stays
    }
    columns_.push_back(std::move(column));
    return true;
}

// Returns how many schemas and columns were taken in, not how many ids were read: one schema plus
// the two halves of one tag give 2. Schemas are added at once, while halves wait in two vectors
// until the loop is over, so the ids may come in mixed order.
uint32_t TagManager::Load(const std::vector<VorletID>& ids, Platform::Status* failure) {
    if (failure) *failure = Platform::Status();
    if (!pod_) return 0;
    uint32_t taken = 0;
    std::vector<std::unique_ptr<LinksVorlet>> links;
    std::vector<std::unique_ptr<ValuesVorlet>> values;
    // Schemas first, so that columns and labels find their definitions.
    for (VorletID id : ids) {
        // Taken before the read, so that a failure of this read can be told from an earlier one on
        // the same id.
        const uint64_t mark = pod_->ObjectReadMark(id);
        std::unique_ptr<Vorlet::Vorlet> handle = pod_->GetVorlet(id, 0, 0);
        // An object that did not read is neither empty nor missing: a half made in its
        // place, or its blocks written back, would overwrite what is stored.
        Platform::Status why = handle ? Platform::Status() : pod_->ObjectReadFailureSince(id, mark);
        // A handle can come back although some of its blocks did not, so getting one is not proof
        // of a whole read. Objects that are not managed skip this test.
        if (auto* managed = dynamic_cast<Vorlet::ManagedVorlet*>(handle.get());
            managed && managed->ReadBackFailures() != 0) {
            why = managed->ReadBackFailure();
        }
        if (!why.IsOk()) {
            // Held unwritten until the pod, which cannot open, makes them read-only.
            std::lock_guard<std::mutex> guard(schemasMutex_);
            // The halves gathered so far are set aside with the failed object, because no columns
            // have been built yet that could own them. Schemas already taken stay in schemas_ and
            // are what the returned count covers. ForEachObject still visits what is set aside.
            if (handle) abandoned_.push_back(std::move(handle));
            for (auto& l : links) abandoned_.push_back(std::move(l));
            for (auto& v : values) abandoned_.push_back(std::move(v));
            if (failure) *failure = why;
            return taken;
        }
        // No handle and no failure means that the id has no object, which is not an error.
        if (!handle) continue;
        const ObjectTableEntry e = handle->Entry();
        if (e.type == VorletTypes::Tag && e.subtype == TagSubtypes::TagLinks) {
            if (auto l = Vorlet::DowncastHandle<LinksVorlet>(std::move(handle))) links.push_back(std::move(l));
        } else if (e.type == VorletTypes::Tag && e.subtype == TagSubtypes::TagValues) {
            if (auto v = Vorlet::DowncastHandle<ValuesVorlet>(std::move(handle))) values.push_back(std::move(v));
        } else if (e.type == VorletTypes::Schema && e.subtype == SchemaSubtypes::TagDefinitions) {
            // A handle of the wrong kind becomes null in the cast; AddSchema refuses null, so it
            // is not counted.
            if (AddSchema(Vorlet::DowncastHandle<TagSchemaVorlet>(std::move(handle)))) ++taken;
        }
    }
    // Pair the halves by tag number; a half without its partner gets a new one made in the
    // pod, so values set later are kept.
    for (auto& l : links) {
        // Read now, because the half is moved into its column at the end of this pass.
        const uint32_t number = l->TagNumber();
        std::unique_ptr<ValuesVorlet> partner;
        for (auto& v : values) {
            if (v && v->TagNumber() == number) {
                // Moving the partner out leaves a null slot in values, by which the loop below
                // knows that this half is already used.
                partner = std::move(v);
                break;
            }
        }
        if (!partner) {
            partner = MakeValues(l->TagId());
            // If the new half cannot be placed in the pod it is dropped, and the column is built
            // from the stored half alone.
            if (partner && !PlaceInPod(partner.get(), NameOfTagNumber(number))) partner.reset();
        }
        if (AddColumnObjects(std::move(l), std::move(partner))) ++taken;
    }
    // What is left here are values whose tag had no stored links; they get a new links half in the
    // same way.
    for (auto& v : values) {
        if (!v) continue;
        std::unique_ptr<LinksVorlet> partner = MakeLinks(v->TagId());
        if (partner && !PlaceInPod(partner.get(), NameOfTagNumber(v->TagNumber()))) partner.reset();
        if (AddColumnObjects(std::move(partner), std::move(v))) ++taken;
    }
    return taken;
}

void TagManager::ForEachObject(const std::function<void(Vorlet::Vorlet*)>& visit) {
    // Columns are visited from a snapshot without a lock, but schemas and set-aside objects are
    // visited under schemasMutex_. The visitor must therefore not call back into methods that take
    // that mutex, such as NameOfTagId or Flush.
    for (TagColumn* c : ColumnsCopy()) {
        if (c->Links()) visit(c->Links());
        if (c->Values()) visit(c->Values());
    }
    std::lock_guard<std::mutex> guard(schemasMutex_);
    for (auto& s : schemas_) visit(s.get());
    for (auto& o : abandoned_) visit(o.get());
}

// ---- definitions

uint8_t TagManager::AddTagDefinition(const ColumnRecord* def, bool isPublic) {
    // The result is 1 when the definition is stored, whether by this call or before it, and 0 when
    // it could not be stored.
    if (!def || !pod_ || released_) return 0;
    const VorletClass wanted = isPublic ? VorletClasses::Public : VorletClasses::Private;
    TagSchemaVorlet* schema = nullptr;
    {
        // The lock covers just the search. The pointer outlives it because schemas_ owns its
        // objects through pointers and gives them up only in Release.
        std::lock_guard<std::mutex> guard(schemasMutex_);
        for (auto& s : schemas_) {
            if (s->Class() == wanted) {
                schema = s.get();
                break;
            }
        }
    }
    if (schema) {
        ColumnRecord existing;
        // The number decides: if it is already defined the stored record stays, even when the new
        // one carries another name, and the call still succeeds.
        if (schema->FindColumn(def->number, existing)) return 1;
    } else {
        // The first definition of a class creates the schema object that holds it and later ones
        // of that class. It joins schemas_ only after SetPod has succeeded; otherwise it is
        // destroyed on return.
        Vorlet::VorletSpec spec;
        spec.vorletClass = wanted;
        spec.type = VorletTypes::Schema;
        spec.subtype = SchemaSubtypes::TagDefinitions;
        spec.hash1 = spec.hash2 = 16;
        auto made = std::make_unique<TagSchemaVorlet>(spec);
        made->AdoptTags(NewTagList(0));
        if (!made->SetPod(pod_, true)) return 0;
        made->SetName(std::string(isPublic ? "Public" : "Private") + " Tag Definitions", false);
        schema = made.get();
        std::lock_guard<std::mutex> guard(schemasMutex_);
        schemas_.push_back(std::move(made));
    }
    // The stored blocks must be in memory before a record is added to them, so a schema that
    // cannot load them refuses the definition.
    if (!schema->EnsureBlocksLoaded() || !schema->Manager()) return 0;
    if (!schema->Manager()->AddColumnRecord(*def)) return 0;
    schema->SetColumnCount(static_cast<uint16_t>(schema->ColumnCount() + 1));
    // The in-memory list is extended last, so it does not offer a definition that the schema
    // failed to take.
    std::lock_guard<std::mutex> guard(definitionsMutex_);
    (isPublic ? public_ : private_).push_back(*def);
    if (!isPublic && def->number >= nextPrivateTagNumber_.load()) nextPrivateTagNumber_ = def->number + 1;
    return 1;
}

bool TagManager::AddDefinition(const std::string& name, uint64_t tagId, bool isPublic) {
    ColumnRecord definition(tagId, name);
    // Also true when the number was defined before, possibly under another name.
    return AddTagDefinition(&definition, isPublic) == 1;
}

uint64_t TagManager::GetDefinition(uint32_t tagNumber) {
    std::lock_guard<std::mutex> guard(definitionsMutex_);
    // The number alone picks the list: 0x0FFFFFFF is looked up among the public definitions,
    // 0x10000000 among the private ones. A definition added to the list that does not fit its
    // number is not found here, though the lookups by name search both.
    const auto& list = tagNumber > 0x0FFFFFFF ? private_ : public_;
    for (const ColumnRecord& r : list) {
        if (r.number == tagNumber) return r.Id();
    }
    return 0;
}

void TagManager::GetDefinitions(bool isPublic, std::vector<ColumnRecord>& out, uint32_t group) {
    std::lock_guard<std::mutex> guard(definitionsMutex_);
    for (const ColumnRecord& r : isPublic ? public_ : private_) {
        // A group is the upper 16 bits of a number with the lower 16 zero: 0x00120000 selects
        // 0x00120000 to 0x0012FFFF. A group with low bits set matches nothing, and 0 means no
        // filter. Matches are appended to out, which is not cleared.
        if (group == 0 || (r.number & 0xFFFF0000u) == group) out.push_back(r);
    }
}

void TagManager::ListDefinitions(std::vector<std::pair<uint64_t, std::string>>& out) {
    std::lock_guard<std::mutex> guard(definitionsMutex_);
    // Public definitions come before private ones, and out keeps what it already held.
    for (const auto* list : {&public_, &private_}) {
        for (const ColumnRecord& r : *list) out.emplace_back(r.Id(), r.Name());
    }
}

uint32_t TagManager::FindTagNumberByName(const std::string& name) {
    std::lock_guard<std::mutex> guard(definitionsMutex_);
    for (const auto* list : {&public_, &private_}) {
        for (const ColumnRecord& r : *list) {
            // The match is exact, unlike FindTagIdByName: with "Color" defined, "color" gives 0
            // here but an id there. Public definitions win over private ones of the same name.
            if (r.Name() == name) return r.number;
        }
    }
    return 0;
}

uint64_t TagManager::FindTagIdByName(const std::string& name) {
    std::lock_guard<std::mutex> guard(definitionsMutex_);
    for (const auto* list : {&public_, &private_}) {
        for (const ColumnRecord& r : *list) {
            // Case is ignored for ASCII letters, and the first match wins, public before private.
            if (AsciiEqualNoCase(r.Name(), name)) return r.Id();
        }
    }
    return 0;
}

std::string TagManager::NameOfTagNumber(uint32_t tagNumber) {
    std::lock_guard<std::mutex> guard(definitionsMutex_);
    for (const auto* list : {&public_, &private_}) {
        for (const ColumnRecord& r : *list) {
            if (r.number == tagNumber) return r.Name();
        }
    }
    return "";
}

// Asks the schema objects instead of the two lists, so definitions from schemas of other classes
// are found too. The pointers are copied first so that FindColumn runs without schemasMutex_.
std::string TagManager::NameOfTagId(uint64_t tagId) {
    std::vector<TagSchemaVorlet*> schemas;
    {
        std::lock_guard<std::mutex> guard(schemasMutex_);
        for (auto& s : schemas_) schemas.push_back(s.get());
    }
    for (TagSchemaVorlet* s : schemas) {
        ColumnRecord r;
        if (s->FindColumn(NumberOf(tagId), r)) return r.Name();
    }
    return "";
}

std::unique_ptr<char[]> TagManager::CopyTagName(uint64_t tagId) {
    std::lock_guard<std::mutex> guard(definitionsMutex_);
    for (const auto* list : {&public_, &private_}) {
        for (const ColumnRecord& r : *list) {
            // Compares the whole id, where NameOfTagId looks at its low half only: an id with the
            // right number but another high half gives null here.
            if (r.Id() != tagId) continue;
            auto out = std::make_unique<char[]>(sizeof r.name);
            std::memcpy(out.get(), r.name, sizeof r.name);
            // The whole name field is copied and its last byte forced to zero, so a name that
            // fills the field loses its last character instead of running on past the buffer.
            out[sizeof r.name - 1] = '\0';
            return out;
        }
    }
    return nullptr;
}

// ---- columns

TagColumn* TagManager::GetColumn(uint32_t tagNumber) {
    std::lock_guard<std::mutex> guard(columnsMutex_);
    // Repeated lookups of the same tag skip the walk through columns_. The shortcut is read under
    // the same lock under which Release clears it together with columns_, so it cannot hand out a
    // column already given up. The returned pointer belongs to the manager and ends with Release.
    TagColumn* last = lastColumn_.load();
    if (last && last->Number() == tagNumber) return last;
    for (auto& c : columns_) {
        if (c->Number() == tagNumber) {
            lastColumn_ = c.get();
            return c.get();
        }
    }
    return nullptr;
}

// Makes the links half in memory only; PlaceInPod or SetPod must follow before it belongs to the
// pod. The tag id in the spec is what lets Load pair it with its values half.
std::unique_ptr<LinksVorlet> TagManager::MakeLinks(uint64_t tagId) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = tagClass_;
    spec.type = VorletTypes::Tag;
    spec.subtype = TagSubtypes::TagLinks;
    spec.attributes = kTagAttributes;
    spec.tagId = tagId;
    auto made = std::make_unique<LinksVorlet>(spec);
    made->AdoptTags(NewTagList(0));
    return made;
}

// The counterpart of MakeLinks. Both must be given the same tag id, or the halves would not meet
// again by number when loaded.
std::unique_ptr<ValuesVorlet> TagManager::MakeValues(uint64_t tagId) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = tagClass_;
    spec.type = VorletTypes::Tag;
    spec.subtype = TagSubtypes::TagValues;
    spec.attributes = kTagAttributes;
    spec.tagId = tagId;
    auto made = std::make_unique<ValuesVorlet>(spec);
    made->AdoptTags(NewTagList(0));
    return made;
}

bool TagManager::PlaceInPod(Vorlet::Vorlet* object, const std::string& name) {
    // The object joins the pod before it is named. A tag without a known name leaves it
    // unlabelled, which still counts as success.
    if (!object || !object->SetPod(pod_, true)) return false;
    if (!name.empty()) object->SetName(kTagLabelPrefix + name, false);
    return true;
}

// Takes no creation lock itself: GetOrCreateColumn and SetTagValue call it while holding
// creationMutex_, which is not recursive. An existing column is returned as it is, so a repeated
// call makes nothing new.
TagColumn* TagManager::CreateTag(const ColumnRecord* def) {
    if (!def || !pod_ || released_) return nullptr;
    const uint32_t number = def->number;
    if (TagColumn* found = GetColumn(number)) return found;
    std::unique_ptr<LinksVorlet> links = MakeLinks(def->Id());
    std::unique_ptr<ValuesVorlet> values = MakeValues(def->Id());
    if (!links || !values) return GetColumn(number);
    const std::string name = NameOfTagId(def->Id());
    if (number == Vorlet::kNameTagNumber) {
        // The name tag cannot name its own objects before its column exists: the label is
        // linked from both objects once the column stands.
        if (!links->SetPod(pod_, true) || !values->SetPod(pod_, true)) return nullptr;
        // Ids and plain pointers are taken before the move, after which links and values are
        // empty. The pointers stay good because the column then owns both objects; if it is
        // refused they are gone, and the early return keeps them from being used.
        const VorletID linksId = links->Id();
        const VorletID valuesId = values->Id();
        Vorlet::LinksVorlet* l = links.get();
        Vorlet::ValuesVorlet* v = values.get();
        if (!AddColumnObjects(std::move(links), std::move(values))) return GetColumn(number);
        TagColumn* column = GetColumn(number);
        if (column && !name.empty()) {
            // One label value carries both object ids as keys, so the two halves share a single
            // stored text. Failing to store it does not undo the column, which is returned either
            // way.
            Value label = Value::FromText(kTagLabelPrefix + name, DataType::STRING);
            label.AddKey(linksId);
            label.AddKey(valuesId);
            if (column->AddValue(&label, true, false)) {
                for (Vorlet::Vorlet* o : {static_cast<Vorlet::Vorlet*>(l), static_cast<Vorlet::Vorlet*>(v)}) {
                    o->NoteNameStored();
                    // Their lists were read before the label was linked.
                    if (auto* list = dynamic_cast<ObjectTagList*>(o->Tags())) list->Unload();
                }
            }
        }
        return column;
    }
    if (!PlaceInPod(links.get(), name) || !PlaceInPod(values.get(), name)) return nullptr;
    // The result can be ignored: if a column with this number got in first, the new halves are
    // dropped and the lookup below returns the one that stayed.
    AddColumnObjects(std::move(links), std::move(values));
    return GetColumn(number);
}

TagColumn* TagManager::GetOrCreateColumn(uint32_t tagNumber) {
    // Held over both the lookup and the creation. Without it two threads could each miss the
    // column and each place a pair of halves in the pod, of which one pair would be refused.
    std::lock_guard<std::mutex> creation(creationMutex_);
    if (TagColumn* found = GetColumn(tagNumber)) return found;
    const uint64_t id = GetDefinition(tagNumber);
    // A column is made only for a defined tag; an unknown number gives null and leaves the pod
    // unchanged.
    if (id == 0) return nullptr;
    // The id is enough: CreateTag takes the number and id from this record and looks the name up
    // in the schemas.
    ColumnRecord def;
    def.SetId(id);
    return CreateTag(&def);
}

bool TagManager::SetTagValue(const ColumnRecord* def, uint64_t key, Value* v, Platform::Status* failure) {
    if (failure) *failure = Platform::Status();
    if (!def || released_) return false;
    TagColumn* column;
    {
        // Guards just the finding or making of the column; the value is added after the lock is
        // gone, so writes do not wait on one another here.
        std::lock_guard<std::mutex> creation(creationMutex_);
        column = GetColumn(def->number);
        if (!column) column = CreateTag(def);
    }
    if (!column || !v) return false;
    // The key is appended to the caller's own value and does not replace the keys it has: a value
    // arriving with key 5 and called with key 7 is added for both. SetValue works on a copy with a
    // single key instead.
    v->MutableKeys().push_back(key);
    // The mark separates read failures of this call from older ones. The return value and *failure
    // are independent answers, so a caller that passes failure should look at both.
    const TagColumn::ReadMark mark = column->TakeReadMark();
    const bool added = column->AddValue(v, true, false);
    if (failure) *failure = column->ReadFailureSince(mark);
    return added;
}

uint16_t TagManager::RemoveTagValues(uint64_t key, ValueList* values, Platform::Status* failure) {
    if (failure) *failure = Platform::Status();
    // The list's id selects the column, so one call removes values of one tag. Neither an empty
    // list nor a tag without a column is reported as a failure.
    if (!values || values->values.empty()) return 0;
    TagColumn* column = GetColumn(NumberOf(values->id));
    if (!column) return 0;
    const TagColumn::ReadMark mark = column->TakeReadMark();
    uint16_t removed = 0;
    for (auto& v : values->values) {
        if (!v) continue;
        // This overwrites the reference count in the caller's values; each is offered to
        // RemoveLink as a single reference.
        v->SetRefCount(1);
        if (column->RemoveLink(key, v.get()) == 1) ++removed;
    }
    if (failure) *failure = column->ReadFailureSince(mark);
    return removed;
}

uint32_t TagManager::DeleteKeys(std::vector<uint64_t> keys) {
    // The keys come by value, so this sorts a private copy once, and the same sorted list serves
    // the columns in turn.
    std::sort(keys.begin(), keys.end());
    uint32_t removed = 0;
    for (TagColumn* c : ColumnsCopy()) {
        if (c->Links() && c->Links()->LinkCount() != 0) removed += c->DeleteKeys(&keys);
    }
    return removed;
}

bool TagManager::KeyHasValue(uint64_t tagId, uint64_t key, const Value& v) {
    TagColumn* column = GetColumn(NumberOf(tagId));
    if (!column) return false;
    std::vector<std::unique_ptr<Value>> held;
    column->GetValuesOfKey(key, held);
    // Equality ignores any operator set on v, so this tests whether the key holds exactly that
    // value and not whether a condition matches.
    for (const auto& h : held) {
        if (h && Equal(v, *h)) return true;
    }
    return false;
}

uint16_t TagManager::CollectValueLists(uint64_t key, std::vector<std::unique_ptr<ValueList>>& out, int32_t limit,
                                       Platform::Status* failure) {
    if (failure) *failure = Platform::Status();
    // A negative limit means no limit, and 0 collects nothing.
    const uint32_t cap = limit < 0 ? 0xFFFFFFFFu : static_cast<uint16_t>(limit);
    const size_t before = out.size();
    uint32_t sum = 0;
    for (TagColumn* c : ColumnsCopy()) {
        // The limit is tested between columns, not inside one, so the result may exceed it: with
        // limit 5 and columns giving 3 and 4, both are taken and 7 is returned.
        if (sum >= cap) break;
        if (!c->Links() || c->Links()->LinkCount() == 0) continue;
        const TagColumn::ReadMark mark = c->TakeReadMark();
        sum += c->GetValueListOfKey(key, out);
        // A key whose values did not read has no fewer values: none are answered.
        if (Platform::Status why = c->ReadFailureSince(mark); !why.IsOk()) {
            // Drops what this call appended, from earlier columns too, and keeps the lists the
            // caller already had in out.
            out.resize(before);
            if (failure) *failure = why;
            return 0;
        }
    }
    // The count saturates at 65535, while out still holds everything collected.
    return static_cast<uint16_t>(std::min<uint32_t>(sum, 0xFFFF));
}

uint32_t TagManager::GetKeysWithTagValue(uint32_t tagNumber, std::vector<uint64_t>& keys, Value* value) {
    TagColumn* column = GetColumn(tagNumber);
    if (!column) return 0;
    // Without a value this finds the keys that have a value of the tag at all; with one, the value
    // is used as a condition, operator included. Duplicates are not removed here, so callers that
    // count or list keys do it themselves.
    if (!value) return column->GetKeysWithValues(&keys, nullptr, nullptr);
    std::vector<Value*> conditions{value};
    return column->FindKeysForValues(&keys, &conditions, false, nullptr);
}

bool TagManager::AddValueForKeys(uint32_t tagNumber, const Value* value, const std::vector<VorletID>& keys) {
    // Does not create a missing column, unlike SetValue: a tag with no column yet gives false.
    TagColumn* column = GetColumn(tagNumber);
    if (!column || !value) return false;
    Value copy(*value);
    // Replaces any keys the copy brought along, so the value is linked to the given keys and no
    // others.
    copy.MutableKeys() = keys;
    copy.SetRefCount(1);
    return column->AddValue(&copy, true, false);
}

std::unique_ptr<Value> TagManager::GetValue(VorletID key, uint32_t tagNumber) {
    TagColumn* column = GetColumn(tagNumber);
    return column ? column->GetValue(key) : nullptr;
}

bool TagManager::SetValue(VorletID key, uint32_t tagNumber, const Value* value) {
    // Tested before the column is looked up, so a null value does not create a column for nothing.
    if (!value) return false;
    TagColumn* column = GetOrCreateColumn(tagNumber);
    if (!column) return false;
    // Setting replaces: with no value named, the removal is not tied to a particular old value. It
    // has to come before AddValue, or it could take the new link away as well.
    column->RemoveLink(key, nullptr);
    Value copy(*value);
    copy.MutableKeys().assign(1, key);
    copy.SetRefCount(1);
    return column->AddValue(&copy, true, false);
}

uint32_t TagManager::GetValues(uint32_t tagNumber, std::vector<std::unique_ptr<Value>>& out, int flags,
                               ValuesFilter* filter) {
    TagColumn* column = GetColumn(tagNumber);
    return column ? column->GetValues(&out, flags != 0, nullptr, filter) : 0;
}

uint64_t TagManager::CountKeysWithValue(uint32_t tagNumber, const Value* value) {
    std::vector<uint64_t> keys;
    if (value) {
        // The lookup wants a value it may change, so it gets a copy. The operator is kept, so keys
        // are counted by whatever condition the value expresses.
        Value probe(*value);
        GetKeysWithTagValue(tagNumber, keys, &probe);
    } else {
        GetKeysWithTagValue(tagNumber, keys, nullptr);
    }
    std::sort(keys.begin(), keys.end());
    // A key with several matching values counts once: 7, 3, 7 sorts to 3, 7, 7 and gives 2. The
    // sort is needed because unique drops only neighbouring repeats.
    return static_cast<uint64_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
}

uint64_t TagManager::ValueRefCount(uint32_t tagNumber, const Value* value) {
    TagColumn* column = GetColumn(tagNumber);
    if (!column) return 0;
    std::vector<std::unique_ptr<Value>> all;
    column->GetValues(&all, false, nullptr, nullptr);
    uint64_t total = 0;
    for (const auto& v : all) {
        // Adds up references, not keys: stored values with counts 3 and 2 give 5 when no value is
        // named. The comparison is plain equality, whatever operator the value carries. The tag's
        // values are all fetched for this, which makes it costly on a large tag.
        if (!value || Equal(*value, *v)) total += v->RefCount();
    }
    return total;
}

VorletID TagManager::FindKeyByValue(const ValueList* tagValue) {
    if (!tagValue || tagValue->values.empty() || !tagValue->values.front()) return 0;
    std::vector<uint64_t> keys;
    // Only the first value of the list is used. The answer is the first key the column finds,
    // which need not be the lowest, and 0 means no match.
    Value probe(*tagValue->values.front());
    GetKeysWithTagValue(NumberOf(tagValue->id), keys, &probe);
    return keys.empty() ? 0 : keys.front();
}

std::string TagManager::NameOf(VorletID id) {
    std::unique_ptr<Value> v = GetValue(id, Vorlet::kNameTagNumber);
    return v ? v->ToText(nullptr) : std::string();
}

bool TagManager::GetInfo(uint64_t tagId, TagInfo& info, std::string& name) {
    info = TagInfo{};
    name = NameOfTagId(tagId);
    TagColumn* column = GetColumn(NumberOf(tagId));
    if (column) {
        info.tagId = column->Id();
        if (LinksVorlet* l = column->Links()) {
            Vorlet::StreamStats s;
            l->GetStatistics(&s);
            info.linkCount = l->LinkCount();
            info.linkBlocks = s.sizeInBlocks;
            info.linkFullBlocks = s.fullBlocks;
            info.linkPartialBlocks = s.partialBlocks;
            info.linkEmptyBlocks = s.emptyBlocks;
        }
        if (ValuesVorlet* v = column->Values()) {
            Vorlet::StreamStats s;
            v->GetStatistics(&s);
            info.valueCount = v->ValueCount();
            // Walks the tag's values through ValueRefCount, so asking for info costs more than
            // reading the statistics.
            info.valueReferences = ValueRefCount(column->Number(), nullptr);
            info.valueBlocks = s.sizeInBlocks;
            info.valueFullBlocks = s.fullBlocks;
            info.valuePartialBlocks = s.partialBlocks;
            info.valueEmptyBlocks = s.emptyBlocks;
        }
    }
    // Tells whether the tag has a name, not whether it has a column: a defined tag without a
    // column gives true with info as initialised, and a column without a definition gives false
    // with info filled.
    return !name.empty();
}

namespace {

// False, with keys emptied and *failure set, when a block of the column failed to come back
// since the mark: the keys found are then not the tag's.
bool ReadWhole(const TagColumn& column, const TagColumn::ReadMark& mark, std::vector<uint64_t>& keys,
               Platform::Status* failure) {
    Platform::Status why = column.ReadFailureSince(mark);
    if (failure) *failure = why;
    if (why.IsOk()) return true;
    keys.clear();
    return false;
}

}  // namespace

bool TagManager::KeysForValue(uint32_t tagNumber, const Value& value, std::vector<uint64_t>& keys,
                              Platform::Status* failure) {
    keys.clear();
    if (failure) *failure = Platform::Status();
    TagColumn* column = GetColumn(tagNumber);
    if (!column) return false;
    const TagColumn::ReadMark mark = column->TakeReadMark();
    Value probe(value);
    std::vector<Value*> conditions{&probe};
    column->FindKeysForValues(&keys, &conditions, false, nullptr);
    // False has two meanings: with *failure OK the tag has no column, otherwise a block did not
    // come back. True with no keys is a real answer: nothing matches.
    if (!ReadWhole(*column, mark, keys, failure)) return false;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return true;
}

bool TagManager::KeysByValueCount(uint32_t tagNumber, uint8_t minCount, uint8_t maxCount, std::vector<uint64_t>& keys) {
    keys.clear();
    TagColumn* column = GetColumn(tagNumber);
    if (!column) return false;
    column->GetKeysByValueCount(nullptr, &keys, minCount, maxCount);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // True says that the tag has a column; keys may still be empty when no count falls in the
    // range.
    return true;
}

bool TagManager::KeysWithValues(uint32_t tagNumber, std::vector<uint64_t>& keys, Platform::Status* failure) {
    keys.clear();
    if (failure) *failure = Platform::Status();
    TagColumn* column = GetColumn(tagNumber);
    if (!column) return false;
    const TagColumn::ReadMark mark = column->TakeReadMark();
    column->GetKeysWithValues(&keys, nullptr, nullptr);
    // Checked before sorting, since a partial key set is thrown away. As in KeysForValue, *failure
    // tells a failed read from a tag without a column.
    if (!ReadWhole(*column, mark, keys, failure)) return false;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return true;
}

size_t TagManager::CopyTagLists(Vorlet::ObjectTags* list, std::vector<ValueList>& out) {
    if (!list) return 0;
    std::vector<std::unique_ptr<ValueList>> copies;
    list->CopyLists(copies, nullptr);
    // The lists are moved out of their holders but the holders stay, so the size returned below is
    // still the number of lists appended.
    for (auto& c : copies) out.push_back(std::move(*c));
    return copies.size();
}

// ---- flush, checks, release

uint32_t TagManager::Flush(bool keepPartial) {
    std::vector<TagSchemaVorlet*> schemas;
    {
        std::lock_guard<std::mutex> guard(schemasMutex_);
        for (auto& s : schemas_) schemas.push_back(s.get());
    }
    uint32_t total = 0;
    // Flushed from a copied list without schemasMutex_, because a flush can write an object's name
    // through the manager and need its locks.
    for (TagSchemaVorlet* s : schemas) total += s->FlushBlocks(keepPartial, false);
    for (TagColumn* c : ColumnsCopy()) total += c->FlushObjects(keepPartial);
    return total;
}

bool TagManager::CheckIntegrity(IntegrityReport* report, uint32_t tagNumber) {
    bool ok = true;
    for (TagColumn* c : ColumnsCopy()) {
        // The check stands before "&& ok" on purpose: the other way round, the first bad column
        // would keep the later ones from being checked and reported. Tag number 0 selects every
        // column.
        if (tagNumber == 0 || c->Number() == tagNumber) ok = c->CheckIntegrity(report) && ok;
    }
    return ok;
}

// Finds keys that are linked by a tag but name no object. The exists callback decides what counts
// as an object, and it may be asked twice for the same key. A report is required here.
bool TagManager::CheckKeys(IntegrityReport* report, const std::function<bool(uint64_t)>& exists) {
    constexpr size_t kKeysListed = 16;
    bool ok = true;
    for (TagColumn* c : ColumnsCopy()) {
        Vorlet::LinksVorlet* links = c->Links();
        if (!links) continue;
        std::vector<Vorlet::KeyLocator> pairs;
        if (!links->GetLinks(pairs)) {
            // Keys not read are not known to name objects.
            ok = false;
            const Platform::Status why = links->ReadBackFailure();
            report->AddMessage("Tag " + std::to_string(c->Number()) + " links could not be read" +
                               (why.IsOk() ? std::string() : ": " + why.Message()));
            continue;
        }
        std::vector<uint64_t> keys;
        keys.reserve(pairs.size());
        for (const Vorlet::KeyLocator& p : pairs) keys.push_back(p.first);
        // Swapping with an empty vector gives the memory back at once, which clear would not do; a
        // large tag would otherwise hold pairs and keys side by side through the sort.
        std::vector<Vorlet::KeyLocator>().swap(pairs);
        std::sort(keys.begin(), keys.end());
        // A key linked to several values is asked about, and later counted, once.
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        std::vector<uint64_t> stray;
        for (uint64_t key : keys) {
            if (!exists(key)) stray.push_back(key);
        }
        // A link read before its object was removed is gone by now, with the object.
        stray.erase(std::remove_if(stray.begin(), stray.end(),
                                   [&](uint64_t key) { return exists(key) || c->CountValuesOfKey(key) == 0; }),
                    stray.end());
        if (stray.empty()) continue;
        ok = false;
        std::string name = pod_ ? pod_->GetTagName(c->Id()) : std::string();
        // Falls back to the number, so that the message names the tag even without a definition.
        if (name.empty()) name = std::to_string(c->Number());
        std::string text = "Tag " + name + " links " + std::to_string(stray.size()) +
                           (stray.size() == 1 ? " key that names no object:" : " keys that name no object:");
        for (size_t i = 0; i < stray.size() && i < kKeysListed; ++i) text += " " + VorletIdToText(stray[i]);
        // Long lists are cut: with 18 stray keys, 16 are written out, followed by "and 2 more".
        if (stray.size() > kKeysListed) text += " and " + std::to_string(stray.size() - kKeysListed) + " more";
        report->AddMessage(text + ".");
    }
    return ok;
}

void TagManager::Release() {
    if (released_) return;
    // The objects' own names are written by their first flush into other columns: a
    // second pass writes what the first one added.
    Flush(false);
    Flush(false);
    // Set only after the flushes, because CreateTag and SetTagValue refuse to work once it is set,
    // and a name written during a flush may still need a column. It also makes a second call, such
    // as the destructor's after an explicit Release, return at once.
    released_ = true;
    std::vector<std::unique_ptr<TagColumn>> columns;
    std::list<std::unique_ptr<TagSchemaVorlet>> schemas;
    {
        std::lock_guard<std::mutex> guard(columnsMutex_);
        // The containers are emptied under their locks but the objects are destroyed below, with
        // no lock held. A destructor that comes back to the manager then finds empty lists instead
        // of waiting on a mutex its own thread holds.
        columns.swap(columns_);
        lastColumn_ = nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(schemasMutex_);
        schemas.swap(schemas_);
    }
    {
        std::lock_guard<std::mutex> guard(definitionsMutex_);
        public_.clear();
        private_.clear();
    }
    // Columns go before schemas. Pointers handed out earlier by GetColumn or CreateTag end here.
    columns.clear();
    schemas.clear();
}
