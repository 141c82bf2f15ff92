#pragma once
// The 64-byte object-table entry every stored object has, the 32-byte record that result
// lists carry, and the result row of a marker. The entry's bytes are the same in table
// blocks, in the mount table and in an object's memory.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/values/StoredBytes.h"
#include "engine/values/VorletId.h"

constexpr size_t kObjectTableEntrySize = 64;
constexpr size_t kVorletRecordSize = 32;

// Every field is naturally aligned, so the in-memory struct is the stored layout (the
// static_asserts below pin it); Load and Store copy whole entries.
struct ObjectTableEntry {
    uint64_t id = 0;  // 0 marks a free slot
    uint32_t attributes = 0;
    uint16_t type = 0;     // one type bit
    uint16_t subtype = 0;  // 0 or one bit
    uint64_t info = 0;     // by kind; see the accessors below
    uint8_t tagCount = 0;
    uint8_t flags = 0;     // bit 7: the object has a name
    uint16_t slack = 0;    // bits 0-11: bytes of the last block holding no content
    uint32_t blockCount = 0;
    uint32_t lockOwner = 0;
    uint32_t createdLow = 0;
    uint32_t modifiedLow = 0;
    uint32_t accessedLow = 0;
    uint16_t createdHigh = 0;
    uint16_t modifiedHigh = 0;
    uint16_t accessedHigh = 0;
    uint16_t reserved = 0;  // never read by the tables
    uint64_t extent = 0;

    // Whole-entry copies: the struct is the stored layout (pinned below).
    static ObjectTableEntry Load(const uint8_t* bytes) {
        ObjectTableEntry e;
        std::memcpy(static_cast<void*>(&e), bytes, sizeof e);
        return e;
    }
    void Store(uint8_t* bytes) const { std::memcpy(bytes, static_cast<const void*>(this), sizeof *this); }

    // Stamps are 48-bit values of the pod's event counter, stored split.
    uint64_t CreatedStamp() const { return (uint64_t{createdHigh} << 32) | createdLow; }
    uint64_t ModifiedStamp() const { return (uint64_t{modifiedHigh} << 32) | modifiedLow; }
    uint64_t AccessedStamp() const { return (uint64_t{accessedHigh} << 32) | accessedLow; }
    void SetCreatedStamp(uint64_t s) { SplitStamp(s, &createdLow, &createdHigh); }
    void SetModifiedStamp(uint64_t s) { SplitStamp(s, &modifiedLow, &modifiedHigh); }
    void SetAccessedStamp(uint64_t s) { SplitStamp(s, &accessedLow, &accessedHigh); }

    // The info word by kind (byte offsets within the word as stored).
    uint16_t FileFormat() const { return static_cast<uint16_t>(info); }          // files
    uint16_t MarkerTag() const { return static_cast<uint16_t>(info); }           // markers
    uint64_t MarkerTime() const { return info >> 16; }                            // markers, ms
    uint32_t MemberCount() const { return static_cast<uint32_t>(info); }         // sets
    uint16_t MemberTypes() const { return static_cast<uint16_t>(info >> 32); }   // sets
    uint16_t ListKind() const { return static_cast<uint16_t>(info >> 48); }      // sets
    uint32_t ItemCount() const { return static_cast<uint32_t>(info); }           // links, values
    uint32_t TagNumber() const { return static_cast<uint32_t>(info >> 32); }     // links, values

    VorletClass Class() const { return ClassOfVorletId(id); }

    // The first failure of: zero ID, unknown type, unknown subtype and (with checkExtent)
    // an unfragmented extent whose count differs from the block count. True and an empty
    // message when the entry passes.
    bool Check(std::string& message, bool checkExtent) const;

private:
    static void SplitStamp(uint64_t s, uint32_t* low, uint16_t* high) {
        *low = static_cast<uint32_t>(s);
        *high = static_cast<uint16_t>(s >> 32);
    }
};
static_assert(offsetof(ObjectTableEntry, id) == 0, "entry layout");
static_assert(offsetof(ObjectTableEntry, attributes) == 8, "entry layout");
static_assert(offsetof(ObjectTableEntry, type) == 12, "entry layout");
static_assert(offsetof(ObjectTableEntry, subtype) == 14, "entry layout");
static_assert(offsetof(ObjectTableEntry, info) == 16, "entry layout");
static_assert(offsetof(ObjectTableEntry, tagCount) == 24, "entry layout");
static_assert(offsetof(ObjectTableEntry, flags) == 25, "entry layout");
static_assert(offsetof(ObjectTableEntry, slack) == 26, "entry layout");
static_assert(offsetof(ObjectTableEntry, blockCount) == 28, "entry layout");
static_assert(offsetof(ObjectTableEntry, lockOwner) == 32, "entry layout");
static_assert(offsetof(ObjectTableEntry, createdLow) == 36, "entry layout");
static_assert(offsetof(ObjectTableEntry, modifiedLow) == 40, "entry layout");
static_assert(offsetof(ObjectTableEntry, accessedLow) == 44, "entry layout");
static_assert(offsetof(ObjectTableEntry, createdHigh) == 48, "entry layout");
static_assert(offsetof(ObjectTableEntry, modifiedHigh) == 50, "entry layout");
static_assert(offsetof(ObjectTableEntry, accessedHigh) == 52, "entry layout");
static_assert(offsetof(ObjectTableEntry, reserved) == 54, "entry layout");
static_assert(offsetof(ObjectTableEntry, extent) == 56, "entry layout");
static_assert(sizeof(ObjectTableEntry) == kObjectTableEntrySize, "an entry is 64 bytes");

// Stored field offsets, for code that reads entries in place inside a block.
namespace EntryOffsets {
constexpr size_t Id = offsetof(ObjectTableEntry, id);
constexpr size_t Attributes = offsetof(ObjectTableEntry, attributes);
constexpr size_t Type = offsetof(ObjectTableEntry, type);
constexpr size_t Subtype = offsetof(ObjectTableEntry, subtype);
constexpr size_t Info = offsetof(ObjectTableEntry, info);
constexpr size_t TagCount = offsetof(ObjectTableEntry, tagCount);
constexpr size_t Slack = offsetof(ObjectTableEntry, slack);
constexpr size_t BlockCount = offsetof(ObjectTableEntry, blockCount);
constexpr size_t CreatedLow = offsetof(ObjectTableEntry, createdLow);
constexpr size_t ModifiedLow = offsetof(ObjectTableEntry, modifiedLow);
constexpr size_t AccessedLow = offsetof(ObjectTableEntry, accessedLow);
constexpr size_t CreatedHigh = offsetof(ObjectTableEntry, createdHigh);
constexpr size_t ModifiedHigh = offsetof(ObjectTableEntry, modifiedHigh);
constexpr size_t AccessedHigh = offsetof(ObjectTableEntry, accessedHigh);
}  // namespace EntryOffsets

// Bits of the entry's flags and slack fields.
constexpr uint8_t kEntryHasNameFlag = 0x80;     // flags: the object has a name
constexpr uint16_t kEntrySlackBytesMask = 0x0FFF;  // slack: bytes of the last block unused

// The first 32 bytes of an entry (ID to block count): the row of every result list.
struct VorletRecord {
    uint64_t id = 0;
    uint32_t attributes = 0;
    uint16_t type = 0;
    uint16_t subtype = 0;
    uint64_t info = 0;
    uint8_t tagCount = 0;
    uint8_t flags = 0;
    uint16_t slack = 0;
    uint32_t blockCount = 0;

    uint16_t ListKind() const { return static_cast<uint16_t>(info >> 48); }  // sets, as in the entry

    // The record is the entry's first 32 bytes in the same layout: one copy each way.
    static VorletRecord Load(const uint8_t* bytes) {
        VorletRecord r;
        std::memcpy(static_cast<void*>(&r), bytes, sizeof r);
        return r;
    }
    static VorletRecord FromEntry(const ObjectTableEntry& e);
    void Store(uint8_t* bytes) const { std::memcpy(bytes, static_cast<const void*>(this), sizeof *this); }
};
static_assert(offsetof(VorletRecord, info) == offsetof(ObjectTableEntry, info), "record layout");
static_assert(offsetof(VorletRecord, tagCount) == offsetof(ObjectTableEntry, tagCount), "record layout");
static_assert(offsetof(VorletRecord, blockCount) == offsetof(ObjectTableEntry, blockCount), "record layout");
static_assert(sizeof(VorletRecord) == kVorletRecordSize, "a record is the first 32 bytes of an entry");

// One marker found by the marker collection; results are ordered by created stamp.
struct MarkerRecord {
    uint64_t id = 0;
    char name[100] = {};  // filled by the pod
    uint16_t eventCode = 0;
    uint16_t markerTag = 0;
    uint64_t time = 0;  // milliseconds since 1970
    uint64_t created = 0;
    uint8_t tagCount = 0;

    bool operator<(const MarkerRecord& other) const { return created < other.created; }
};
