#pragma once
// Structured blocks: content blocks that begin with the 24-byte StructuredBlockHeader
// and hold fixed-size entries in the 4072 bytes after it.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/storage/BlockSize.h"
#include "engine/storage/VersionedReads.h"
#include "engine/storage/VorletBlock.h"
#include "engine/values/StoredBytes.h"

class IntegrityReport;

namespace Vorlet {

// The stored header, little-endian, at the start of every structured block. Fields a kind
// does not use stay 0; signature 0 means the block has never held an entry.
struct StructuredBlockHeader {
    static constexpr size_t kSignatureOffset = 0;         // u16, the kind's signature
    static constexpr size_t kCountOffset = 2;             // u16, entries in the block
    static constexpr size_t kEntrySizeOffset = 4;         // u16, values blocks only
    static constexpr size_t kReservedOffset = 6;          // u8, 0
    static constexpr size_t kHash1IndexOffset = 7;        // u8, the block's column
    static constexpr size_t kHash2IndexOffset = 8;        // u8, the block's row
    static constexpr size_t kKindByteOffset = 9;          // u8, key-list blocks only
    static constexpr size_t kNextIdOffset = 10;           // u16, values blocks only
    static constexpr size_t kTotalReferencesOffset = 12;  // u32, values blocks only
    static constexpr size_t kKindWordOffset = 16;         // u64, menu blocks only
    static constexpr size_t kSize = 24;

    uint16_t signature = 0;
    uint16_t count = 0;
    uint16_t entrySize = 0;
    uint8_t reserved = 0;
    uint8_t hash1Index = 0;
    uint8_t hash2Index = 0;
    uint8_t kindByte = 0;
    uint16_t nextId = 0;
    uint32_t totalReferences = 0;
    uint64_t kindWord = 0;

    static StructuredBlockHeader Load(const uint8_t* block);
    void Store(uint8_t* block) const;
};
static_assert(StructuredBlockHeader::kKindWordOffset + sizeof(uint64_t) == StructuredBlockHeader::kSize,
              "structured block header is 24 bytes");

constexpr size_t kEntryAreaOffset = StructuredBlockHeader::kSize;
constexpr size_t kEntryAreaSize = kBlockSize - kEntryAreaOffset;
static_assert(kEntryAreaSize == 4072, "entry area is 4072 bytes");

// Signatures of the structured block kinds.
constexpr uint16_t kLinksBlockSignature = 0x78DB;
constexpr uint16_t kValuesBlockSignature = 0x89DB;
constexpr uint16_t kMappingBlockSignature = 0x66DB;
constexpr uint16_t kKeyListBlockSignature = 0xACDB;
constexpr uint16_t kRecordListBlockSignature = 0xAEDB;
constexpr uint16_t kMenuBlockSignature = 0x12DB;
constexpr uint16_t kTagSchemaBlockSignature = 0x56DB;
constexpr uint16_t kFormatSchemaBlockSignature = 0x34DB;
constexpr uint16_t kDBFilterTriggerBlockSignature = 0x35DB;
constexpr uint16_t kTransformBlockSignature = 0x91DB;

// An entry size read from a medium is usable only when at least one entry fits.
inline bool IsUsableEntrySize(uint16_t entrySize) { return entrySize != 0 && entrySize <= kEntryAreaSize; }

class StructuredBlock : public VorletBlock {
public:
    // hash1, hash2: the owner's hash sizes (0 read as 1). capacity: entries that fit; it is
    // cut to what the entry area can hold when entryBytes is given.
    StructuredBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t hash2, uint16_t capacity,
                    uint16_t entryBytes = 0);

    bool HasHeader() const { return data != nullptr; }

    // Stored header fields; 0 without data. Callers hold blockMutex when others may write.
    uint16_t Signature() const { return data ? LoadU16(data, StructuredBlockHeader::kSignatureOffset) : 0; }
    uint16_t StoredCount() const { return data ? LoadU16(data, StructuredBlockHeader::kCountOffset) : 0; }
    uint8_t Hash1Index() const { return data ? LoadU8(data, StructuredBlockHeader::kHash1IndexOffset) : 0; }
    uint8_t Hash2Index() const { return data ? LoadU8(data, StructuredBlockHeader::kHash2IndexOffset) : 0; }
    // The stored count cut at the capacity: the only count any loop over entries may use,
    // since a damaged count would walk past the end of the block.
    uint16_t EntryCount() const {
        uint16_t stored = StoredCount();
        return stored < capacity ? stored : capacity;
    }
    // Full when no further entry fits (a damaged count above the capacity counts as full).
    bool IsFull() const { return data != nullptr && StoredCount() >= capacity; }

    void SetCount(uint16_t n);
    // Writes the signature and the bucket indexes, as the first entry of a block does.
    void Stamp(uint16_t signature, uint8_t hash1Index, uint8_t hash2Index);
    // Zeroes all 4096 bytes and marks the block dirty; nothing without data. The caller
    // holds blockMutex. A kind whose readers skip the mutex brackets it with its version.
    virtual void Zero();
    // True when the entry area (bytes 24 to 4095) holds only zeros.
    bool EntryAreaIsZero() const;

    uint8_t* Entries() const { return data ? data + kEntryAreaOffset : nullptr; }

    // The owning object's check of one of its blocks, under blockMutex: the block has data;
    // one without a signature is all zeros; when expectedSignature is not 0, the signature,
    // the hash sizes and the bucket indexes (below the sizes) are the owner's.
    bool BelongsTo(uint16_t expectedSignature, uint8_t hash1Size, uint8_t hash2Size);

    // The header checks shared by the hashed block kinds: each hash index below its size
    // (0 read as 1) and the full flag matching the stored count against capacity. Repairs
    // when the report asks, counting each fix; otherwise adds "<kind> has invalid hash1."
    // and the like. False when a fault was reported. The caller holds blockMutex.
    bool CheckHashIndexesAndFullFlag(IntegrityReport* report, const char* kind, uint8_t hash1Size,
                                     uint8_t hash2Size);

    uint8_t hash1;
    uint8_t hash2;
    uint16_t capacity;
    // count == capacity at the last change; written under blockMutex. Atomic so that a walk
    // may pass a full block without its lock (SeemsFull): a stale answer costs a lock or
    // leaves room unused, never a wrong entry.
    std::atomic<uint8_t> full{0};
    bool SeemsFull() const { return full.load(std::memory_order_relaxed) != 0; }
    // After a write that changed the count: sets the full flag from it, and a write that filled
    // the block counts as no use of it (FilledByThisWrite). The caller holds blockMutex.
    void SetFullAfterWrite(bool nowFull) {
        full = nowFull ? 1 : 0;
        if (nowFull) FilledByThisWrite();
    }

protected:
    // The block's bytes as little-endian words. On word-aligned data each is one atomic
    // access, so a reader that skips the mutex never sees half a word; such a reader takes
    // the count from word 0, hence every header field is written through PutField.
    bool WordAligned() const {
        return data != nullptr && reinterpret_cast<uintptr_t>(data) % 8 == 0;
    }
    uint64_t WordAt(size_t offset) const { return LoadWord(data, offset, WordAligned()); }
    void SetWord(size_t offset, uint64_t value) { StoreWord(data, offset, value, WordAligned()); }
    // Writes width (1, 2 or 4) bytes of value at offset, inside one word of the header.
    void PutField(size_t offset, uint32_t value, size_t width);
    // Zeroes the whole block word by word; no dirty mark.
    void ZeroWords();
};

}  // namespace Vorlet
