#include "engine/storage/ObjectTableQuery.h"

#include <algorithm>
#include <cstring>

#include "engine/platform/Cpu.h"
#include "engine/storage/BlockSize.h"
#include "engine/values/VorletKinds.h"

namespace {

// Files and lists (Sets of subtype 1) are the kinds whose filters also test the third field.
bool ThirdFieldCounts(uint16_t type, uint16_t subtype) {
    return type == VorletTypes::File || (type == VorletTypes::Set && subtype == SetSubtypes::RecordList);
}

// The filter's type and subtype parts alone.
bool KindCovered(const TypeInfo& filter, uint16_t type, uint16_t subtype) {
    if ((filter.type & type) == 0) return false;
    return filter.subtype == 0 || filter.subtype == kAnySubtype || (filter.subtype & subtype) != 0;
}

bool Covers(const TypeInfo& filter, uint16_t type, uint16_t subtype, uint64_t info) {
    if (!KindCovered(filter, type, subtype)) return false;
    if (type == VorletTypes::File) {
        const uint16_t format = static_cast<uint16_t>(info);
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
    if (type == VorletTypes::Set && subtype == SetSubtypes::RecordList) return filter.third == 0 || filter.third == static_cast<uint16_t>(info >> 48);
    return true;
}

// Include list (empty: anything) and exclude list together.
bool TypesAccept(const VorletQuery& q, uint16_t type, uint16_t subtype, uint64_t info) {
    auto covers = [&](const TypeInfo& t) { return Covers(t, type, subtype, info); };
    if (!q.includeTypes.empty() && std::none_of(q.includeTypes.begin(), q.includeTypes.end(), covers)) return false;
    return std::none_of(q.excludeTypes.begin(), q.excludeTypes.end(), covers);
}

uint64_t SizeBytes(uint32_t blockCount, uint16_t slack) {
    // A damaged entry may claim slack without blocks; it holds nothing rather than 2^64 bytes.
    const uint64_t whole = uint64_t{blockCount} * kBlockSize;
    const uint64_t unused = slack & kEntrySlackBytesMask;
    return whole > unused ? whole - unused : 0;
}

uint64_t StoredStamp(const uint8_t* e, size_t lowOffset, size_t highOffset) {
    return (uint64_t{LoadU16(e, highOffset)} << 32) | LoadU32(e, lowOffset);
}

// A search record made ready for one block of stored entries: the tests it leaves open are
// skipped, open bounds become bounds that pass everything, and what the type lists decide
// for each type and subtype bit is worked out once, on the first entry that needs it.
class StoredEntryTest {
public:
    explicit StoredEntryTest(const VorletQuery& q) : q_(q) {
        types_ = !q.includeTypes.empty() || !q.excludeTypes.empty();
        if (q.includeAttributes != 0) (q.includeMode == 1 ? allOf_ : anyOf_) = q.includeAttributes;
        if (q.excludeAttributes != 0) (q.excludeMode == 1 ? rejectAll_ : rejectAny_) = q.excludeAttributes;
        attributes_ = q.includeAttributes != 0 || q.excludeAttributes != 0;
        counts_ = q.minTagCount != 0 || q.maxTagCount != 255 || q.minSize != 0 || q.maxSize != ~0ULL;
        const uint64_t bounds[3][2] = {{q.createdFrom, q.createdTo}, {q.modifiedFrom, q.modifiedTo}, {q.accessedFrom, q.accessedTo}};
        for (int i = 0; i < 3; ++i) {
            from_[i] = bounds[i][0];
            to_[i] = bounds[i][1] != 0 ? bounds[i][1] : ~0ULL;
            stamps_ = stamps_ || bounds[i][0] != 0 || bounds[i][1] != 0;
        }
        candidates_ = !q.candidates.empty();
        if (types_) std::memset(verdicts_, kUnknown, sizeof verdicts_);
    }

    bool Accepts(const uint8_t* e) {
        if (types_ && !TypesAccept(e)) return false;
        if (attributes_) {
            const uint32_t a = LoadU32(e, EntryOffsets::Attributes);
            if ((a & allOf_) != allOf_ || (anyOf_ != 0 && (a & anyOf_) == 0)) return false;
            if ((rejectAll_ != 0 && (a & rejectAll_) == rejectAll_) || (a & rejectAny_) != 0) return false;
        }
        if (counts_) {
            const uint8_t tags = LoadU8(e, EntryOffsets::TagCount);
            if (tags < q_.minTagCount || tags > q_.maxTagCount) return false;
            const uint64_t size = SizeBytes(LoadU32(e, EntryOffsets::BlockCount), LoadU16(e, EntryOffsets::Slack));
            if (size < q_.minSize || size > q_.maxSize) return false;
        }
        if (stamps_) {
            const uint64_t stamps[3] = {StoredStamp(e, EntryOffsets::CreatedLow, EntryOffsets::CreatedHigh),
                                        StoredStamp(e, EntryOffsets::ModifiedLow, EntryOffsets::ModifiedHigh),
                                        StoredStamp(e, EntryOffsets::AccessedLow, EntryOffsets::AccessedHigh)};
            for (int i = 0; i < 3; ++i) {
                if (stamps[i] < from_[i] || stamps[i] > to_[i]) return false;
            }
        }
        if (candidates_ && !std::binary_search(q_.candidates.begin(), q_.candidates.end(), LoadU64(e, EntryOffsets::Id)))
            return false;
        return true;
    }

private:
    enum : uint8_t { kUnknown, kAccept, kReject, kAskInfo };

    bool TypesAccept(const uint8_t* e) {
        const uint16_t type = LoadU16(e, EntryOffsets::Type);
        const uint16_t subtype = LoadU16(e, EntryOffsets::Subtype);
        // Entries of one type bit and no or one subtype bit share a verdict; anything else
        // (only a damaged entry) is tested in full.
        if (type == 0 || (type & (type - 1)) != 0 || (subtype & (subtype - 1)) != 0)
            return ::TypesAccept(q_, type, subtype, LoadU64(e, EntryOffsets::Info));
        uint8_t& verdict = verdicts_[Platform::CountTrailingZeros32(type)]
                                    [subtype == 0 ? 0 : 1 + Platform::CountTrailingZeros32(subtype)];
        if (verdict == kUnknown) verdict = KindVerdict(type, subtype);
        if (verdict == kAskInfo) return ::TypesAccept(q_, type, subtype, LoadU64(e, EntryOffsets::Info));
        return verdict == kAccept;
    }

    // What the lists decide for every entry of this type and subtype whatever its info
    // word, or kAskInfo when a filter's format code or list kind decides.
    uint8_t KindVerdict(uint16_t type, uint16_t subtype) const {
        enum { kNo, kMaybe, kYes };
        auto decide = [&](const std::vector<TypeInfo>& list, int none) {
            int result = none;
            for (const TypeInfo& t : list) {
                if (!KindCovered(t, type, subtype)) continue;
                if (t.third == 0 || !ThirdFieldCounts(type, subtype)) return static_cast<int>(kYes);
                result = kMaybe;
            }
            return result;
        };
        const int included = q_.includeTypes.empty() ? kYes : decide(q_.includeTypes, kNo);
        const int excluded = decide(q_.excludeTypes, kNo);
        if (included == kNo || excluded == kYes) return kReject;
        if (included == kYes && excluded == kNo) return kAccept;
        return kAskInfo;
    }

    const VorletQuery& q_;
    bool types_ = false, attributes_ = false, counts_ = false, stamps_ = false, candidates_ = false;
    uint32_t allOf_ = 0, anyOf_ = 0, rejectAll_ = 0, rejectAny_ = 0;
    uint64_t from_[3] = {}, to_[3] = {};
    uint8_t verdicts_[16][17];  // by type bit, then subtype 0 or 1 + its bit
};

}  // namespace

bool TypeFilterCovers(const TypeInfo& filter, const ObjectTableEntry& entry) {
    return Covers(filter, entry.type, entry.subtype, entry.info);
}

uint64_t EntrySizeBytes(const ObjectTableEntry& entry) { return SizeBytes(entry.blockCount, entry.slack); }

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
    // One rule set for entries in memory and stored ones: test the entry's stored form.
    uint8_t stored[kObjectTableEntrySize];
    entry.Store(stored);
    return StoredEntryTest(*this).Accepts(stored);
}

uint32_t VorletQuery::SelectEntries(const uint8_t* entries, uint32_t from, uint32_t count, uint8_t* slots) const {
    // Blocks lie apart in memory, so the hardware learns each one's stream too late: ask for
    // all the lines the walk will read before testing the first entry.
    const uint8_t* first = entries + size_t{from} * kObjectTableEntrySize;
    const uint8_t* end = entries + size_t{count} * kObjectTableEntrySize;
    for (const uint8_t* line = first; line < end; line += 64) Platform::Prefetch(line);
    StoredEntryTest test(*this);
    uint32_t n = 0;
    for (uint32_t i = from; i < count; ++i) {
        // Written every time and kept only on a match: no branch on a random outcome.
        slots[n] = static_cast<uint8_t>(i);
        n += test.Accepts(entries + size_t{i} * kObjectTableEntrySize) ? 1 : 0;
    }
    return n;
}
