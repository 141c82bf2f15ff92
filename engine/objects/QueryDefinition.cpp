/*
 * Converts a query definition between its members, a fixed 4096-byte block, a search record and
 * readable text. Store and Load mirror each other field by field through the shared offsets, so a
 * change to one needs the same change in the other. BuildClassQuery and StartCursor turn the
 * criteria into what a search of one class works with, and Describe writes out the criteria that
 * differ from their open values. The static assertions tie the offsets to the sizes of the lists
 * and slots, so a layout that no longer fits stops the build.
 */
#include "engine/objects/QueryDefinition.h"

#include <algorithm>
#include <cstring>

#include "engine/values/NumberFormat.h"
#include "engine/values/StoredBytes.h"

namespace {

namespace Off = QueryDefinitionOffsets;

// 8 + 100 * 8 = 808, which holds only while TypeInfo takes 8 bytes; a field added to it would
// break the stored layout and fails here.
static_assert(Off::IncludeTypes + QueryDefinition::kMaxTypeEntries * sizeof(TypeInfo) == Off::ExcludeCount,
              "include entries end where the exclude count starts");
// 816 + 100 * 8 = 1616.
static_assert(Off::ExcludeTypes + QueryDefinition::kMaxTypeEntries * sizeof(TypeInfo) == Off::IncludeAttributes,
              "exclude entries end where the masks start");
static_assert(Off::Stamps + 6 * 8 == Off::MandatoryTags, "six stamps before the mandatory tags");
// 1711 + 3 slots = 1714; the 2 bytes added are padding that puts the 32-bit limit at 1716, a
// multiple of 4.
static_assert(Off::MandatoryMax + QueryDefinition::kMandatorySlots + 2 == Off::SearchLimit, "slots then limit");
static_assert(Off::End <= QueryDefinition::kStoredSize, "the stored form fits one block");

// Writes four 16-bit fields per entry. Entry 3 of the include list starts at 8 + 3 * 8 = 32, with
// its fields at 32, 34, 36 and 38. The list length is not tested here, so the caller must have
// checked it against kMaxTypeEntries, as Store does.
void StoreTypes(uint8_t* block, size_t offset, const std::vector<TypeInfo>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        const size_t at = offset + i * sizeof(TypeInfo);
        StoreU16(block, at, list[i].type);
        StoreU16(block, at + 2, list[i].subtype);
        StoreU16(block, at + 4, list[i].third);
        StoreU16(block, at + 6, list[i].zero);
    }
}

std::vector<TypeInfo> LoadTypes(const uint8_t* block, size_t countOffset, size_t offset) {
    // The count comes from the block and may be up to 255; a stored 200 is read as 100, so the
    // loop stays inside the list's area.
    const size_t n = std::min<size_t>(LoadU8(block, countOffset), QueryDefinition::kMaxTypeEntries);
    std::vector<TypeInfo> list(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t at = offset + i * sizeof(TypeInfo);
        list[i] = TypeInfo{LoadU16(block, at), LoadU16(block, at + 2), LoadU16(block, at + 4), LoadU16(block, at + 6)};
    }
    return list;
}

// A zero end is open and is left out: 0 and 500 give "Before: 500", 500 and 0 give "After: 500",
// and two zeros add nothing, not even the label.
void DescribeRange(std::string& out, const char* label, uint64_t from, uint64_t to) {
    if (from == 0 && to == 0) return;
    out += label;
    if (from == 0) {
        out += "Before: " + std::to_string(to);
    } else if (to == 0) {
        out += "After: " + std::to_string(from);
    } else {
        out += "From: " + std::to_string(from) + " To: " + std::to_string(to);
    }
}

}  // namespace

bool QueryDefinition::Store(uint8_t* block) const {
    // All limits are tested before the first write, which keeps a refused block untouched. They
    // also make the casts of the counts to one byte below exact.
    if (!block || classes.size() > kMaxClasses || includeTypes.size() > kMaxTypeEntries ||
        excludeTypes.size() > kMaxTypeEntries)
        return false;
    // Clears the padding, the unused list entries and the rest of the block, so nothing from its
    // earlier use remains in the stored form.
    std::memset(block, 0, kStoredSize);
    StoreU8(block, Off::ClassCount, static_cast<uint8_t>(classes.size()));
    for (size_t i = 0; i < classes.size(); ++i) StoreU8(block, Off::Classes + i, classes[i]);
    StoreU8(block, Off::IncludeCount, static_cast<uint8_t>(includeTypes.size()));
    StoreTypes(block, Off::IncludeTypes, includeTypes);
    StoreU8(block, Off::ExcludeCount, static_cast<uint8_t>(excludeTypes.size()));
    StoreTypes(block, Off::ExcludeTypes, excludeTypes);
    StoreU32(block, Off::IncludeAttributes, includeAttributes);
    StoreU32(block, Off::ExcludeAttributes, excludeAttributes);
    // The member has 32 bits and the stored flag 8. Comparing with 0 keeps any non-zero value set,
    // where a plain cast would turn 256 into 0.
    StoreU8(block, Off::IncludeAny, includeAny != 0 ? 1 : 0);
    StoreU8(block, Off::ExcludeAny, excludeAny != 0 ? 1 : 0);
    StoreU8(block, Off::MinTagCount, minTagCount);
    StoreU8(block, Off::MaxTagCount, maxTagCount);
    StoreU64(block, Off::MinSize, minSize);
    StoreU64(block, Off::MaxSize, maxSize);
    // The order of this array is the stored order and must match the pointer array in Load.
    const uint64_t stamps[6] = {createdFrom, createdTo, modifiedFrom, modifiedTo, accessedFrom, accessedTo};
    for (size_t i = 0; i < 6; ++i) StoreU64(block, Off::Stamps + 8 * i, stamps[i]);
    // The slots are stored as three parallel arrays, not as records: slot 1 has its tag at 1700,
    // its minimum at 1709 and its maximum at 1712.
    for (size_t i = 0; i < kMandatorySlots; ++i) {
        StoreU32(block, Off::MandatoryTags + 4 * i, mandatoryTags[i]);
        StoreU8(block, Off::MandatoryMin + i, mandatoryMin[i]);
        StoreU8(block, Off::MandatoryMax + i, mandatoryMax[i]);
    }
    StoreU32(block, Off::SearchLimit, searchLimit);
    return true;
}

QueryDefinition QueryDefinition::Load(const uint8_t* block) {
    QueryDefinition d;
    // A null block gives the member defaults, with a maximum tag count of 255 and an open maximum
    // size, unlike a zeroed block, where both come back as 0.
    if (!block) return d;
    // Cut to 4, since the bytes after the class list already belong to the include count and its
    // padding.
    const size_t classCount = std::min<size_t>(LoadU8(block, Off::ClassCount), kMaxClasses);
    for (size_t i = 0; i < classCount; ++i) d.classes.push_back(LoadU8(block, Off::Classes + i));
    d.includeTypes = LoadTypes(block, Off::IncludeCount, Off::IncludeTypes);
    d.excludeTypes = LoadTypes(block, Off::ExcludeCount, Off::ExcludeTypes);
    d.includeAttributes = LoadU32(block, Off::IncludeAttributes);
    d.excludeAttributes = LoadU32(block, Off::ExcludeAttributes);
    d.includeAny = LoadU8(block, Off::IncludeAny);
    d.excludeAny = LoadU8(block, Off::ExcludeAny);
    d.minTagCount = LoadU8(block, Off::MinTagCount);
    d.maxTagCount = LoadU8(block, Off::MaxTagCount);
    d.minSize = LoadU64(block, Off::MinSize);
    d.maxSize = LoadU64(block, Off::MaxSize);
    uint64_t* stamps[6] = {&d.createdFrom, &d.createdTo, &d.modifiedFrom, &d.modifiedTo, &d.accessedFrom, &d.accessedTo};
    for (size_t i = 0; i < 6; ++i) *stamps[i] = LoadU64(block, Off::Stamps + 8 * i);
    for (size_t i = 0; i < kMandatorySlots; ++i) {
        d.mandatoryTags[i] = LoadU32(block, Off::MandatoryTags + 4 * i);
        d.mandatoryMin[i] = LoadU8(block, Off::MandatoryMin + i);
        d.mandatoryMax[i] = LoadU8(block, Off::MandatoryMax + i);
    }
    d.searchLimit = LoadU32(block, Off::SearchLimit);
    return d;
}

// The classes, the mandatory tags, the query object and the search limit are not carried over
// here; a caller that needs them must take them from the definition.
void QueryDefinition::BuildClassQuery(VorletQuery& out) const {
    out = VorletQuery();
    for (const TypeInfo& t : includeTypes) out.AddTypeFilter(t, true, false);
    for (const TypeInfo& t : excludeTypes) out.AddTypeFilter(t, false, false);
    // Resolved only once both lists are in, so the filters are complete at this point.
    out.ResolveTypeFilters();
    out.includeAttributes = includeAttributes;
    out.excludeAttributes = excludeAttributes;
    // The sense is inverted: the definition's 0, meaning that all bits are needed, becomes mode 1,
    // and any other value becomes mode 0.
    out.includeMode = includeAny == 0 ? 1 : 0;
    out.excludeMode = excludeAny == 0 ? 1 : 0;
    out.minTagCount = minTagCount;
    out.maxTagCount = maxTagCount;
    out.minSize = minSize;
    out.maxSize = maxSize;
    out.createdFrom = createdFrom;
    out.createdTo = createdTo;
    out.modifiedFrom = modifiedFrom;
    out.modifiedTo = modifiedTo;
    out.accessedFrom = accessedFrom;
    out.accessedTo = accessedTo;
}

// Only the limit and the class are set; the cursor's other members keep their initial state.
QueryCursor QueryDefinition::StartCursor(VorletClass vorletClass, uint32_t podDefault) const {
    QueryCursor cursor;
    cursor.limit = SearchLimitOr(podDefault);
    cursor.vorletClass = vorletClass;
    return cursor;
}

// Each piece after the classes starts with a line break, so the text begins with one when no class
// is set. The search limit and the query object do not appear in it.
void QueryDefinition::Describe(std::string& out, const NameTables& tables, const FileFormatLookup* formats,
                               const TagNameLookup& tagName) const {
    out.clear();
    if (!classes.empty()) {
        out += "Classes: [";
        for (size_t i = 0; i < classes.size(); ++i) {
            if (i > 0) out += ", ";
            out += tables.ClassName(classes[i]);
        }
        out += "]";
    }
    // Shared by the four calls below, which relies on DescribeTypes and DescribeAttributes
    // replacing its content instead of appending to it.
    std::string text;
    if (!includeTypes.empty()) {
        DescribeTypes(text, formats, tables, includeTypes);
        out += "\nInclude: [" + text + "]";
    }
    if (!excludeTypes.empty()) {
        DescribeTypes(text, formats, tables, excludeTypes);
        out += "\nExclude: [" + text + "]";
    }
    if (includeAttributes != 0) {
        DescribeAttributes(text, tables, includeAttributes);
        out += (includeAny != 0 ? "\nInclude ANY Attrs: [" : "\nInclude ALL Attrs: [") + text + "]";
    }
    if (excludeAttributes != 0) {
        DescribeAttributes(text, tables, excludeAttributes);
        out += (excludeAny != 0 ? "\nExclude ANY Attrs: [" : "\nExclude ALL Attrs: [") + text + "]";
    }
    // Each limit is compared with its own open value. A definition loaded from a zeroed block
    // therefore shows both MaxTags and MaxSize as 0.
    if (minTagCount != 0) out += "\nMinTags: " + std::to_string(minTagCount);
    if (maxTagCount != 255) out += "\nMaxTags: " + std::to_string(maxTagCount);
    if (minSize != 0) out += "\nMinSize: " + FormatCount(minSize);
    if (maxSize != ~0ULL) out += "\nMaxSize: " + FormatCount(maxSize);
    DescribeRange(out, "\nCreated: ", createdFrom, createdTo);
    DescribeRange(out, "\nModified: ", modifiedFrom, modifiedTo);
    DescribeRange(out, "\nAccessed: ", accessedFrom, accessedTo);
    for (size_t i = 0; i < kMandatorySlots; ++i) {
        // An empty slot is skipped without ending the loop, so slot 2 is shown even when slot 1 is
        // empty.
        if (mandatoryTags[i] == 0) continue;
        out += "\n" + (tagName ? tagName(mandatoryTags[i]) : std::string()) + "  Min: " +
               std::to_string(mandatoryMin[i]) + "  Max: " + std::to_string(mandatoryMax[i]);
    }
}
