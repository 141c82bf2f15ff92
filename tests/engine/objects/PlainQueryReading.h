#pragma once
// The plain reading of a query definition, one entry at a time: what the table scans and
// the pod's finds are held to by the randomised tests.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/objects/QueryDefinition.h"
#include "engine/storage/ObjectTableEntry.h"

namespace PlainQueryReading {

inline bool Covers(const TypeInfo& f, const ObjectTableEntry& e) {
    if (!(f.type & e.type)) return false;
    if (f.subtype != 0 && f.subtype != 0xFFFF && !(f.subtype & e.subtype)) return false;
    if (e.type == 0x1000) {  // a file: the third field is its format
        const uint16_t format = static_cast<uint16_t>(e.info);
        if (f.third == 0xFFFE) return format == 0;
        if (f.third == 0xFFFF) return format != 0;
        return f.third == 0 || f.third == format;
    }
    if (e.type == 0x10 && e.subtype == 1)
        return f.third == 0 || f.third == (e.info >> 48);  // a typed set
    return true;
}

inline bool Within(uint64_t v, uint64_t from, uint64_t to) {
    return (from == 0 || v >= from) && (to == 0 || v <= to);
}

// minTags: tags the entry needs besides the definition's own minimum (a value filter each).
inline bool Wants(const QueryDefinition& d, const ObjectTableEntry& e, size_t minTags = 0) {
    if (!d.includeTypes.empty() && std::none_of(d.includeTypes.begin(), d.includeTypes.end(),
                                                [&](const TypeInfo& f) { return Covers(f, e); }))
        return false;
    for (const TypeInfo& f : d.excludeTypes) {
        if (Covers(f, e)) return false;
    }
    const uint32_t in = e.attributes & d.includeAttributes;
    if (d.includeAttributes && (d.includeAny ? in == 0 : in != d.includeAttributes)) return false;
    const uint32_t out = e.attributes & d.excludeAttributes;
    if (d.excludeAttributes && (d.excludeAny ? out != 0 : out == d.excludeAttributes)) return false;
    if (e.tagCount < std::max<size_t>(d.minTagCount, minTags)) return false;
    if (d.maxTagCount != 255 && e.tagCount > d.maxTagCount) return false;
    const uint64_t size = e.blockCount ? uint64_t{e.blockCount} * 4096 - (e.slack & 0xFFF) : 0;
    if (d.minSize && size < d.minSize) return false;
    if (d.maxSize != ~0ULL && size > d.maxSize) return false;
    return Within(e.CreatedStamp(), d.createdFrom, d.createdTo) &&
           Within(e.ModifiedStamp(), d.modifiedFrom, d.modifiedTo) &&
           Within(e.AccessedStamp(), d.accessedFrom, d.accessedTo);
}

}  // namespace PlainQueryReading
