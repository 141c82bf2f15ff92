#pragma once
// The criteria of one object query as the user interface fills them and query objects
// store them, with their stored form (one 4096-byte data block) and their text form.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/ObjectTableQuery.h"
#include "engine/values/NameTables.h"
#include "engine/values/VorletId.h"

// The name a tag number is listed under (a pod answers from its tag definitions; "" when
// unknown).
using TagNameLookup = std::function<std::string(uint32_t tagNumber)>;

struct QueryDefinition {
    static constexpr size_t kStoredSize = 4096;
    static constexpr size_t kMaxClasses = 4;
    static constexpr size_t kMaxTypeEntries = 100;
    static constexpr size_t kMandatorySlots = 3;

    std::vector<VorletClass> classes;  // searched in this order
    uint32_t includeAttributes = 0;    // 0 = no test
    uint32_t excludeAttributes = 0;    // 0 = no test
    std::vector<TypeInfo> includeTypes;
    std::vector<TypeInfo> excludeTypes;
    uint8_t minTagCount = 0;    // 0 = none
    uint8_t maxTagCount = 255;  // 255 = none
    uint64_t minSize = 0;       // bytes; 0 = none
    uint64_t maxSize = ~0ULL;   // all ones = none
    uint32_t includeAny = 0;    // 1 = ANY include bit suffices, 0 = ALL are needed
    uint32_t excludeAny = 0;    // 1 = ANY exclude bit excludes, 0 = only ALL of them
    // Event-counter stamps, inclusive; 0 = that end is open.
    uint64_t createdFrom = 0;
    uint64_t createdTo = 0;
    uint64_t modifiedFrom = 0;
    uint64_t modifiedTo = 0;
    uint64_t accessedFrom = 0;
    uint64_t accessedTo = 0;
    // The query object whose own tags act as value filters; 0 = none. Not stored.
    VorletID queryObject = 0;
    // Tags an object must carry, each with a number of values in [min, max]; tag 0 = empty.
    uint32_t mandatoryTags[kMandatorySlots] = {};
    uint8_t mandatoryMin[kMandatorySlots] = {};
    uint8_t mandatoryMax[kMandatorySlots] = {};
    uint32_t searchLimit = 0;  // 0 = the pod's default; 0xFFFFFFFF = in effect none

    // Writes all kStoredSize bytes of block. False, with block untouched, when the lists do
    // not fit the stored form (more than 4 classes or 100 entries in a type list).
    bool Store(uint8_t* block) const;
    // Reads a stored block; counts beyond the stored form's room are cut to it. The query
    // object comes back as 0. A block that was never written reads as all zeros, so its
    // maximum tag count and maximum size are 0, as stored.
    static QueryDefinition Load(const uint8_t* block);

    // The search record of one store class, before candidates: the type lists merged entry
    // by entry (include, then exclude, then resolved), the attribute masks with their modes,
    // tag counts, sizes and stamps.
    void BuildClassQuery(VorletQuery& out) const;
    // The search limit, or the pod's default when it is 0.
    uint32_t SearchLimitOr(uint32_t podDefault) const { return searchLimit != 0 ? searchLimit : podDefault; }
    // A fresh cursor over one store class with that limit.
    QueryCursor StartCursor(VorletClass vorletClass, uint32_t podDefault) const;

    // The text form: one piece per criterion that is set. formats may be null.
    void Describe(std::string& out, const NameTables& tables, const FileFormatLookup* formats,
                  const TagNameLookup& tagName) const;
};

// Stored offsets of the 4096-byte form.
namespace QueryDefinitionOffsets {
constexpr size_t ClassCount = 0;
constexpr size_t Classes = 1;
constexpr size_t IncludeCount = 5;
constexpr size_t IncludeTypes = 8;
constexpr size_t ExcludeCount = 808;
constexpr size_t ExcludeTypes = 816;
constexpr size_t IncludeAttributes = 1616;
constexpr size_t ExcludeAttributes = 1620;
constexpr size_t IncludeAny = 1624;
constexpr size_t ExcludeAny = 1625;
constexpr size_t MinTagCount = 1626;
constexpr size_t MaxTagCount = 1627;
constexpr size_t MinSize = 1632;
constexpr size_t MaxSize = 1640;
constexpr size_t Stamps = 1648;  // created from, to, modified from, to, accessed from, to
constexpr size_t MandatoryTags = 1696;
constexpr size_t MandatoryMin = 1708;
constexpr size_t MandatoryMax = 1711;
constexpr size_t SearchLimit = 1716;
constexpr size_t End = 1720;  // zero from here to the block's end
}  // namespace QueryDefinitionOffsets
