// The pod-wide tags and the file formats: the pod's side of its tag and format managers.
#include <memory>

#include "engine/objects/FileFormatsManager.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SchemaVorlets.h"
#include "engine/objects/TableVorlet.h"
#include "engine/objects/TagManager.h"
#include "engine/values/ColumnRecord.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"

TagColumn* Pod::GetTag(uint32_t tagNumber) { return tagManager ? tagManager->GetColumn(tagNumber) : nullptr; }

// A key of 0 is answered with null before the manager is asked, so null covers a missing manager,
// a zero key and whatever the manager itself answers with null.
std::unique_ptr<Value> Pod::GetTagValue(VorletID key, uint32_t tagNumber) {
    return tagManager && key != 0 ? tagManager->GetValue(key, tagNumber) : nullptr;
}

// Stricter than GetTagValue: the tag must have a definition. The value is then read under the
// number taken from the definition's id by ColumnNumberOf, not under the number passed in.
std::unique_ptr<Value> Pod::GetDefinedTagValue(VorletID key, uint32_t tagNumber) {
    uint64_t definition = GetTagDefinition(tagNumber);
    return definition == 0 ? nullptr : GetTagValue(key, ColumnNumberOf(definition));
}

// Works in two stages: the value goes to the tag manager, then the tag count in the key's object
// table entry rises by 1. All preconditions, a defined tag among them, are tested before anything
// is written. True means that both stages succeeded, so false does not by itself tell that no
// value was stored.
bool Pod::SetTagValue(VorletID key, uint32_t tagNumber, Value* value) {
    if (!tagManager || key == 0 || GetTagDefinition(tagNumber) == 0) return false;
    if (!tagManager->SetValue(key, tagNumber, value)) return false;
    // The class is derived from the key itself and selects the object table that holds the key's
    // entry.
    Vorlet::TableVorlet* table = TableOf(ClassOfVorletId(key));
    if (!table || !table->Table()) return false;
    ObjectTableEntry found;
    Vorlet::TableBlock* block = table->Table()->FindEntry(key, &found);
    return block && block->AddToTagCount(key, 1) == 1;
}

uint32_t Pod::GetTagValues(uint32_t tagNumber, std::vector<std::unique_ptr<Value>>& out, int flags,
                           ValuesFilter* filter) {
    return tagManager ? tagManager->GetValues(tagNumber, out, flags, filter) : 0;
}

uint64_t Pod::CountKeysWithTagValue(uint32_t tagNumber, Value* value) {
    return tagManager ? tagManager->CountKeysWithValue(tagNumber, value) : 0;
}

uint64_t Pod::GetTagValueRefCount(uint32_t tagNumber, Value* value) {
    return tagManager ? tagManager->ValueRefCount(tagNumber, value) : 0;
}

// Only the presence of a first value is tested here; the whole list goes to the manager. An empty
// list or a null first value gives 0, the id that FindVorletByTagValue takes as not found.
VorletID Pod::FindVorletIdByTagValue(ValueList* tagValue) {
    if (!tagManager || !tagValue || tagValue->values.empty() || !tagValue->values.front()) return 0;
    return tagManager->FindKeyByValue(tagValue);
}

std::unique_ptr<Vorlet::Vorlet> Pod::FindVorletByTagValue(ValueList* tagValue) {
    VorletID id = FindVorletIdByTagValue(tagValue);
    return id == 0 ? nullptr : GetVorlet(id, 0, 0);
}

// Both outputs are reset before the manager is tested, so a caller that reuses them sees no values
// of an earlier tag when there is no manager.
bool Pod::GetTagInfo(uint64_t tagId, TagInfo& info, std::string& name) {
    info = TagInfo{};
    name.clear();
    return tagManager && tagManager->GetInfo(tagId, info, name);
}

std::string Pod::GetTagName(uint64_t tagId) { return tagManager ? tagManager->NameOfTagId(tagId) : std::string(); }

// Names that do not begin with a dot are refused without a search: "Title" gives 0, while ".Title"
// is looked up. FindTagNumberByName makes no such test and passes any name on.
uint64_t Pod::FindTagIdByName(const std::string& name) {
    if (!tagManager || name.empty() || name[0] != '.') return 0;
    return tagManager->FindTagIdByName(name);
}

uint32_t Pod::FindTagNumberByName(const std::string& name) {
    return tagManager ? tagManager->FindTagNumberByName(name) : 0;
}

// Without a manager, out keeps what the caller had in it; the same holds for GetTagDefinitions.
void Pod::ListTagDefinitions(std::vector<std::pair<uint64_t, std::string>>& out) {
    if (tagManager) tagManager->ListDefinitions(out);
}

void Pod::GetTagDefinitions(bool isPublic, std::vector<ColumnRecord>& out, uint32_t group) {
    if (tagManager) tagManager->GetDefinitions(isPublic, out, group);
}

uint64_t Pod::GetTagDefinition(uint32_t tagNumber) { return tagManager ? tagManager->GetDefinition(tagNumber) : 0; }

std::unique_ptr<char[]> Pod::CopyTagName(uint64_t tagId) {
    return tagManager ? tagManager->CopyTagName(tagId) : nullptr;
}

// The private bit is added to the id before the definition record is built, so the record and the
// manager get the same id. For a public tag the id is passed on as given; a private bit already in
// it is not removed.
bool Pod::AddTagDefinition(const std::string& name, uint64_t tagId, bool isPublic) {
    if (!tagManager) return false;
    if (!isPublic) tagId |= kPrivateTagBit;
    // Cut as the definition's name field holds it, never inside a UTF-8 character.
    ColumnRecord definition(tagId, name);
    // The name is taken back from the record, not from the argument, so the manager gets the text
    // as the record holds it.
    return tagManager->AddDefinition(definition.Name(), tagId, isPublic);
}

// False means that the object could not be opened. An object that opens gives true whatever
// GetTags adds to out.
bool Pod::GetVorletTags(VorletID id, std::vector<std::unique_ptr<ValueList>>& out) {
    std::unique_ptr<Vorlet::Vorlet> handle = GetVorlet(id, 0, 0);
    if (!handle) return false;
    handle->GetTags(out, nullptr);
    return true;
}

uint32_t Pod::NextPrivateTagNumber() { return tagManager ? tagManager->NextPrivateTagNumber() : 0; }

// Gives each record the first value of each usable list and returns the number of attachments
// made. With 3 records and 2 lists, one of them empty, attached is 1 and the result is 3. The
// result is 0 when no list was attached and also when the counts could not be adjusted.
uint64_t Pod::AttachTags(const std::vector<VorletRecord>& records, const std::vector<ValueList*>& tagLists) {
    if (!tagManager || tagLists.empty() || records.empty()) return 0;
    std::vector<VorletID> ids;
    ids.reserve(records.size());
    for (const VorletRecord& r : records) ids.push_back(r.id);
    // Counts rise only by the lists actually attached, so that no entry claims a tag it
    // does not carry.
    int attached = 0;
    for (const ValueList* list : tagLists) {
        // Only the first value of a list is attached; further values in it are ignored.
        if (!list || list->values.empty() || !list->values.front()) continue;
        const uint32_t number = ColumnNumberOf(list->id);
        // The column has to exist before values can be added to it; a list whose column cannot be
        // had is skipped and the others go on.
        if (!tagManager->GetOrCreateColumn(number)) continue;
        if (tagManager->AddValueForKeys(number, list->values.front().get(), ids)) ++attached;
    }
    // The counts are adjusted once, after the loop, by the number of lists attached. This fits
    // because each successful list was added for the full set of ids.
    if (attached == 0 || !AdjustTagCounts(records, attached)) return 0;
    return static_cast<uint64_t>(attached) * records.size();
}

// The short circuit makes a pod without a formats manager answer false; the other format calls
// below use the same guard.
bool Pod::AddFormat(const FormatRecord& record, bool isPublic) { return formats && formats->AddFormat(record, isPublic); }

bool Pod::UpdateFormat(const FormatRecord& record) { return formats && formats->UpdateFormat(record); }

void Pod::GetFormats(uint8_t formatClass, uint16_t fileSubtype, std::vector<FormatRecord>& out) {
    if (formats) formats->GetFormats(formatClass, fileSubtype, out);
}

// Without a manager, subtype and format keep the caller's values, so they may be read only after
// true.
bool Pod::GetFileTypeForExtension(const std::string& extension, uint16_t& subtype, uint16_t& format) {
    return formats && formats->GetFileTypeForExtension(extension, subtype, format);
}

bool Pod::DeleteFormat(uint16_t formatId, uint16_t fileSubtype) {
    return formats && formats->DeleteFormat(formatId, fileSubtype);
}

std::string Pod::GetFormatName(uint16_t fileSubtype, uint16_t formatId) {
    return formats ? formats->FormatName(fileSubtype, formatId) : std::string();
}
