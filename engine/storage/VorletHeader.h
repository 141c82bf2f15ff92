#pragma once
// The object header block (block 0 of a managed object): its magic and the stored offsets of
// its fields, read and written by the objects and their block managers alike.

#include <cstddef>
#include <cstdint>

namespace Vorlet {

constexpr uint64_t kVorletHeaderMagic = 0x5E3A7C9106D4B2F1ULL;

namespace HeaderOffsets {
constexpr size_t Magic = 0;              // u64
constexpr size_t Type = 8;               // u16
constexpr size_t Subtype = 10;           // u16
constexpr size_t SegmentSize = 12;       // u16
constexpr size_t BitCount = 16;          // u64
constexpr size_t TagId = 24;             // u64
constexpr size_t TableClass = 32;        // u8
constexpr size_t InitialBit = 33;        // u8
constexpr size_t Hash1 = 34;             // u8
constexpr size_t Hash2 = 35;             // u8
constexpr size_t ExtentListKind = 36;    // u8
constexpr size_t Flags = 37;             // u8
constexpr size_t ReferenceLimit = 40;    // u32
constexpr size_t KeyColumn = 44;         // u32
constexpr size_t ContentSignature = 48;  // u16
constexpr size_t OrderByColumn = 52;     // u32
constexpr size_t Ascending = 56;         // u8
constexpr size_t RowLimit = 60;          // u32
constexpr size_t GroupByColumn = 64;     // u32
constexpr size_t ParameterColumn = 68;   // u32
constexpr size_t MultiValued = 72;       // u8
constexpr size_t ValueSourceId = 80;     // u64
constexpr size_t End = 88;               // zero to the block's end
}  // namespace HeaderOffsets

}  // namespace Vorlet
