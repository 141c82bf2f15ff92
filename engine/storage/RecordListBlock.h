#pragma once
// A record-list block: up to 127 member records of 32 bytes (the first 32 bytes of each
// member's object-table entry) in ascending order of the record's ID at byte 0.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/storage/StructuredBlock.h"

namespace Vorlet {

constexpr size_t kMemberRecordSize = 32;
constexpr uint16_t kRecordListCapacity = 127;
static_assert(kRecordListCapacity * kMemberRecordSize <= kEntryAreaSize, "127 records per block");
constexpr size_t kMemberRecordTypeWordOffset = 12;  // u32: type in the low half, subtype in the high

// A member record as stored: u64 ID at 0, u32 attributes at 8, u16 type at 12, u16 subtype
// at 14, u64 info at 16, tag count at 24, flags at 25, u16 at 26, u32 block count at 28.
struct MemberRecord {
    std::array<uint8_t, kMemberRecordSize> bytes{};
    uint64_t Id() const { return LoadU64(bytes.data(), 0); }
    uint32_t TypeWord() const { return LoadU32(bytes.data(), kMemberRecordTypeWordOffset); }
};
static_assert(sizeof(MemberRecord) == kMemberRecordSize, "member records are 32 bytes");

class RecordListBlock : public StructuredBlock {
public:
    RecordListBlock(uint32_t index, uint8_t* data, uint8_t hash1);

    // Each takes blockMutex. A record whose ID the block holds answers true unchanged.
    bool AddRecord(const MemberRecord& record);
    bool ContainsRecord(uint64_t id);
    bool RemoveRecord(uint64_t id);
    // Without blockMutex: for moments when no add or removal runs on the set.
    void AppendIds(std::vector<uint64_t>& out) const;
    void AppendRecords(std::vector<MemberRecord>& out) const;

    uint64_t IdAt(uint16_t i) const { return LoadU64(Entries(), static_cast<size_t>(i) * kMemberRecordSize); }

private:
    int Find(uint64_t id, uint16_t n) const;
};

}  // namespace Vorlet
