#include "engine/storage/ObjectTableQuery.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/BlockSize.h"

bool TypeFilterCovers(const TypeInfo& filter, const ObjectTableEntry& entry) {
    if ((filter.type & entry.type) == 0) return false;
    if (filter.subtype != 0 && filter.subtype != kAnySubtype && (filter.subtype & entry.subtype) == 0) return false;
    if (entry.type == VorletTypes::File) {
        const uint16_t format = entry.FileFormat();
        switch (filter.third) {
            case 0:
                return true;
            case QueryTypes::FilesWithoutFormat:
                return format == 0;
            case QueryTypes::FilesWithFormat:
                return format != 0;
            default:
                return filter.third == format;
        }
    }
    if (entry.type == VorletTypes::Set && entry.subtype == 1) return filter.third == 0 || filter.third == entry.ListKind();
    return true;
}

uint64_t EntrySizeBytes(const ObjectTableEntry& entry) {
    // A damaged entry may claim slack without blocks; it holds nothing rather than 2^64 bytes.
    const uint64_t whole = uint64_t{entry.blockCount} * kBlockSize;
    const uint64_t unused = entry.slack & 0xFFFu;
    return whole > unused ? whole - unused : 0;
}

void VorletQuery::AddTypeFilter(const TypeInfo& entry, bool include, bool resolve) {
    std::vector<TypeInfo>& list = include ? includeTypes : excludeTypes;
    bool merged = false;
    if (entry.subtype == 0) {
        // Only entries with the same third field stand for the union of both: a format code
        // or list kind narrows what its types accept.
        for (TypeInfo& t : list) {
            if (t.subtype == 0 && t.third == entry.third) {
                t.type |= entry.type;
                merged = true;
            }
        }
    } else if (entry.third == 0) {
        for (const TypeInfo& t : list) {
            if (t.type == entry.type && t.subtype == entry.subtype && t.third == 0) merged = true;
        }
    }
    if (!merged) list.push_back(entry);
    if (resolve) ResolveTypeFilters();
}

void VorletQuery::ResolveTypeFilters() {
    auto same = [](const TypeInfo& a, const TypeInfo& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (size_t i = 0; i < includeTypes.size() && includeTypes.size() > 1;) {
        const TypeInfo& t = includeTypes[i];
        bool excluded = std::any_of(excludeTypes.begin(), excludeTypes.end(), [&](const TypeInfo& x) { return same(t, x); });
        if (excluded) {
            includeTypes.erase(includeTypes.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

bool VorletQuery::Matches(const ObjectTableEntry& entry) const {
    if (!candidates.empty() && !std::binary_search(candidates.begin(), candidates.end(), entry.id)) return false;
    if (!includeTypes.empty() &&
        std::none_of(includeTypes.begin(), includeTypes.end(), [&](const TypeInfo& t) { return TypeFilterCovers(t, entry); }))
        return false;
    if (std::any_of(excludeTypes.begin(), excludeTypes.end(), [&](const TypeInfo& t) { return TypeFilterCovers(t, entry); }))
        return false;
    if (includeAttributes != 0) {
        const uint32_t present = entry.attributes & includeAttributes;
        if (includeMode == 1 ? present != includeAttributes : present == 0) return false;
    }
    if (excludeAttributes != 0) {
        const uint32_t present = entry.attributes & excludeAttributes;
        if (excludeMode == 1 ? present == excludeAttributes : present != 0) return false;
    }
    if (minTagCount != 0 && entry.tagCount < minTagCount) return false;
    if (maxTagCount != 255 && entry.tagCount > maxTagCount) return false;
    if (minSize != 0 || maxSize != ~0ULL) {
        const uint64_t size = EntrySizeBytes(entry);
        if (size < minSize || size > maxSize) return false;
    }
    auto outside = [](uint64_t stamp, uint64_t from, uint64_t to) {
        return (from != 0 && stamp < from) || (to != 0 && stamp > to);
    };
    if (outside(entry.CreatedStamp(), createdFrom, createdTo)) return false;
    if (outside(entry.ModifiedStamp(), modifiedFrom, modifiedTo)) return false;
    if (outside(entry.AccessedStamp(), accessedFrom, accessedTo)) return false;
    return true;
}
