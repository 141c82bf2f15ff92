// The pod's file formats.
#include "engine/objects/FileFormatsManager.h"

#include "engine/objects/Pod.h"
#include "engine/objects/SchemaVorlets.h"
#include "engine/objects/TagManager.h"
#include "engine/values/AsciiText.h"

namespace FileFormats {

namespace {
// Only the bytes a to z are shifted and all others pass through, so "jpG" and "JPG" both become
// "JPG". The map's keys and the text looked up must both go through here, or they would not match.
std::string Upper(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}
}  // namespace

FileFormatsManager::FileFormatsManager(Pod* pod) : pod_(pod) {}

// Running Release again after an explicit call does no harm: the second run finds the list and the
// map already empty.
FileFormatsManager::~FileFormatsManager() { Release(); }

size_t FileFormatsManager::SchemaCount() const {
    std::lock_guard<std::mutex> guard(listMutex_);
    return schemas_.size();
}

// All checks run on a borrowed pointer before ownership moves, so a refusal leaves the object with
// the caller. A null pointer fails the cast and is refused the same way.
bool FileFormatsManager::Accept(std::unique_ptr<Vorlet::Vorlet>&& schema) {
    auto* typed = dynamic_cast<Vorlet::FormatSchemaVorlet*>(schema.get());
    if (!typed) return false;
    const ObjectTableEntry e = typed->Entry();
    if (e.type != VorletTypes::Schema || e.subtype != SchemaSubtypes::FileFormats) return false;
    schema.release();
    {
        std::lock_guard<std::mutex> guard(listMutex_);
        schemas_.emplace_back(typed);
    }
    // Called after listMutex_ is let go. BuildExtensionMap holds mapMutex_ while it takes
    // listMutex_, so taking mapMutex_ inside the block above would reverse that order and could
    // deadlock.
    InvalidateMap();
    return true;
}

// The schema joins the list only once SetPod has succeeded; on failure the unique_ptr destroys it
// and no lookup ever sees it. The pointer handed back is borrowed and ends with Release.
Vorlet::FormatSchemaVorlet* FileFormatsManager::CreateSchema(uint8_t storeClass, uint16_t fileKind) {
    if (!pod_) return nullptr;
    Vorlet::VorletSpec spec;
    spec.vorletClass = storeClass;
    spec.type = VorletTypes::Schema;
    spec.subtype = SchemaSubtypes::FileFormats;
    auto schema = std::make_unique<Vorlet::FormatSchemaVorlet>(spec);
    if (pod_->Tags()) schema->AdoptTags(pod_->Tags()->NewTagList(0));
    schema->SetFileKind(fileKind);
    if (!schema->SetPod(pod_, true)) return nullptr;
    Vorlet::FormatSchemaVorlet* kept = schema.get();
    std::lock_guard<std::mutex> guard(listMutex_);
    schemas_.push_back(std::move(schema));
    return kept;
}

// The lock covers the walk over the list, not the use of the result. The pointers stay good only
// as long as the manager keeps the schemas, that is until Release.
std::vector<Vorlet::FormatSchemaVorlet*> FileFormatsManager::SchemasOf(uint8_t storeClass, uint16_t fileKind) const {
    std::vector<Vorlet::FormatSchemaVorlet*> out;
    std::lock_guard<std::mutex> guard(listMutex_);
    for (const auto& s : schemas_) {
        if (s->Class() == storeClass && (fileKind == 0 || s->FileKind() == fileKind)) out.push_back(s.get());
    }
    return out;
}

bool FileFormatsManager::AddFormat(const FormatRecord& record, bool isPublic) {
    if (record.fileKind == 0) return false;  // 0 would match every schema
    const uint8_t storeClass = isPublic ? VorletClasses::Public : VorletClasses::Private;
    std::vector<Vorlet::FormatSchemaVorlet*> found = SchemasOf(storeClass, record.fileKind);
    Vorlet::FormatSchemaVorlet* schema = found.empty() ? nullptr : found.front();
    if (!schema) {
        schema = CreateSchema(storeClass, record.fileKind);
        if (!schema) return false;
        schema->SetName("Formats for File Type: " + pod_->Names().SubtypeName(VorletTypes::File, record.fileKind),
                        false);
    }
    // The blocks are loaded before Manager() is used, and the column count rises only after the
    // record is in. The count matters to readers: GetFormats and AllFormats pass over a schema
    // whose count is 0, so a record added without raising it could stay invisible.
    if (!schema->EnsureBlocksLoaded() || !schema->Manager()->AddFormat(record)) return false;
    schema->SetColumnCount(static_cast<uint16_t>(schema->ColumnCount() + 1));
    InvalidateMap();
    return true;
}

bool FileFormatsManager::UpdateFormat(const FormatRecord& record) {
    std::vector<Vorlet::FormatSchemaVorlet*> found = SchemasOf(VorletClasses::Private, record.fileKind);
    // For kind 0 SchemasOf returns every private schema, so the front one would be an arbitrary
    // choice; that result is thrown away here.
    if (found.empty() || record.fileKind == 0) return false;
    if (!found.front()->ReplaceFormat(record)) return false;
    InvalidateMap();
    return true;
}

bool FileFormatsManager::DeleteFormat(uint16_t formatId, uint16_t fileSubtype) {
    std::vector<Vorlet::FormatSchemaVorlet*> found = SchemasOf(VorletClasses::Private, fileSubtype);
    if (found.empty() || fileSubtype == 0) return false;
    Vorlet::FormatSchemaVorlet* schema = found.front();
    if (!schema->EnsureBlocksLoaded() || !schema->Manager()->RemoveFormat(&formatId)) return false;
    const uint16_t count = schema->ColumnCount();
    // Without the test a count of 0 would wrap to 65535.
    if (count > 0) schema->SetColumnCount(static_cast<uint16_t>(count - 1));
    InvalidateMap();
    return true;
}

void FileFormatsManager::GetFormats(uint8_t formatClass, uint16_t fileSubtype, std::vector<FormatRecord>& out) {
    for (Vorlet::FormatSchemaVorlet* s : SchemasOf(formatClass, fileSubtype)) {
        if (s->ColumnCount() != 0) s->GetFormats(out);
    }
}

std::vector<FormatRecord> FileFormatsManager::AllFormats() const {
    std::vector<FormatRecord> out;
    // Public before private is a rule that callers rely on in two ways: in the extension map the
    // later, private record wins, while the searches that stop at the first match, such as
    // FormatName and FormatIdByExtension, return the public one.
    for (uint8_t storeClass : {VorletClasses::Public, VorletClasses::Private}) {
        for (Vorlet::FormatSchemaVorlet* s : SchemasOf(storeClass, 0)) {
            if (s->ColumnCount() != 0) s->GetFormats(out);
        }
    }
    return out;
}

void FileFormatsManager::InvalidateMap() {
    std::lock_guard<std::mutex> guard(mapMutex_);
    mapBuilt_ = false;
}

// mapMutex_ stays held through the whole build. A change made meanwhile waits in InvalidateMap and
// then clears the flag, so the next lookup builds again instead of keeping a map that may lack the
// change.
void FileFormatsManager::BuildExtensionMap() {
    std::lock_guard<std::mutex> guard(mapMutex_);
    if (mapBuilt_) return;
    cache_ = AllFormats();
    extensionMap_.clear();
    // A later record (a private one) replaces an earlier one with the same extension.
    for (const FormatRecord& r : cache_) {
        // The file kind goes in the low 16 bits and the format id in the high 16: kind 5 with
        // format 3 is stored as 3 * 65536 + 5 = 196613.
        extensionMap_[Upper(r.Extension())] = uint32_t{r.fileKind} | (uint32_t{r.formatId} << 16);
    }
    mapBuilt_ = true;
}

bool FileFormatsManager::GetFileTypeForExtension(const std::string& extension, uint16_t& subtype, uint16_t& format) {
    subtype = kUnknownFileKind;
    format = 0;
    // Must come before the guard: it locks mapMutex_ itself, and a std::mutex cannot be taken
    // twice by one thread.
    BuildExtensionMap();
    std::lock_guard<std::mutex> guard(mapMutex_);
    auto it = extensionMap_.find(Upper(extension));
    // An entry whose kind half is 0 counts as unknown, and both outputs keep the defaults set
    // above.
    if (it == extensionMap_.end() || (it->second & 0xFFFF) == 0) return false;
    subtype = static_cast<uint16_t>(it->second & 0xFFFF);
    format = static_cast<uint16_t>(it->second >> 16);
    return true;
}

std::string FileFormatsManager::FormatName(uint16_t fileSubtype, uint16_t formatId) {
    BuildExtensionMap();
    std::lock_guard<std::mutex> guard(mapMutex_);
    for (const FormatRecord& r : cache_) {
        if (r.fileKind == fileSubtype && r.formatId == formatId) return r.Description();
    }
    return "";
}

std::string FileFormatsManager::FormatDescriptionText(uint16_t fileSubtype, int16_t formatId) {
    if (formatId == -1) return "All formats";
    if (formatId == -2) return "No formats";
    for (const FormatRecord& r : AllFormats()) {
        if (r.fileKind == fileSubtype && r.formatId == static_cast<uint16_t>(formatId)) return r.Description();
    }
    return "";
}

std::string FileFormatsManager::FormatExtensionText(uint16_t fileSubtype, uint16_t formatId) const {
    // The unsigned id is read as signed to recognise the two special values: 65535 becomes -1 and
    // 65534 becomes -2.
    const auto id = static_cast<int16_t>(formatId);
    if (id == -1) return "All formats";
    if (id == -2) return "No formats";
    for (const FormatRecord& r : AllFormats()) {
        if (r.fileKind == fileSubtype && r.formatId == formatId) return r.Extension();
    }
    return "";
}

// Scans the records instead of using the map, which keeps a single kind per extension: where two
// kinds share one, the map could answer for the wrong kind. 0 means no match.
uint16_t FileFormatsManager::FormatIdByExtension(uint16_t fileSubtype, const std::string& extension) const {
    for (const FormatRecord& r : AllFormats()) {
        if (r.fileKind == fileSubtype && AsciiEqualNoCase(r.Extension(), extension)) return r.formatId;
    }
    return 0;
}

bool FileFormatsManager::CheckIntegrity(IntegrityReport* report) {
    bool ok = true;
    for (uint8_t storeClass : {VorletClasses::Public, VorletClasses::Private}) {
        // The check stands left of &&, so each schema is examined and reports its findings even
        // after an earlier one has failed.
        for (Vorlet::FormatSchemaVorlet* s : SchemasOf(storeClass, 0)) ok = s->CheckIntegrity(report) && ok;
    }
    return ok;
}

uint32_t FileFormatsManager::Flush(bool keepPartial) {
    uint32_t total = 0;
    for (uint8_t storeClass : {VorletClasses::Public, VorletClasses::Private}) {
        for (Vorlet::FormatSchemaVorlet* s : SchemasOf(storeClass, 0)) total += s->FlushBlocks(keepPartial, false);
    }
    return total;
}

void FileFormatsManager::Release() {
    std::vector<std::unique_ptr<Vorlet::FormatSchemaVorlet>> schemas;
    {
        std::lock_guard<std::mutex> guard(listMutex_);
        // Swapping the list out lets the flushing and destruction below run without listMutex_,
        // and other callers find an empty list from here on.
        schemas.swap(schemas_);
    }
    for (auto& s : schemas) s->FlushBlocks(false, false);
    schemas.clear();
    std::lock_guard<std::mutex> guard(mapMutex_);
    cache_.clear();
    extensionMap_.clear();
    mapBuilt_ = false;
}

}  // namespace FileFormats
