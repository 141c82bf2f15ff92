/*
 * Reads, changes and checks the header of a fixed-size block whose remainder holds entries.
 * Single-field changes go through PutField, which rewrites the aligned 8-byte word around the
 * field, and the methods that call it then set dirty. The full flag is kept in the object beside
 * the block's bytes and has to agree with the stored count and the capacity. Integrity checks
 * either repair or report a mismatch, and BelongsTo decides whether a block fits the expected
 * signature and hash sizes.
 */
#include "engine/storage/StructuredBlock.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/values/IntegrityReport.h"

namespace Vorlet {

// Copies field by field from fixed offsets, so the struct's own layout and padding don't matter.
// Store has to use the same offsets and widths, or a header would not survive a round trip.
StructuredBlockHeader StructuredBlockHeader::Load(const uint8_t* block) {
    StructuredBlockHeader h;
    h.signature = LoadU16(block, kSignatureOffset);
    h.count = LoadU16(block, kCountOffset);
    h.entrySize = LoadU16(block, kEntrySizeOffset);
    h.reserved = LoadU8(block, kReservedOffset);
    h.hash1Index = LoadU8(block, kHash1IndexOffset);
    h.hash2Index = LoadU8(block, kHash2IndexOffset);
    h.kindByte = LoadU8(block, kKindByteOffset);
    h.nextId = LoadU16(block, kNextIdOffset);
    h.totalReferences = LoadU32(block, kTotalReferencesOffset);
    h.kindWord = LoadU64(block, kKindWordOffset);
    return h;
}

void StructuredBlockHeader::Store(uint8_t* block) const {
    StoreU16(block, kSignatureOffset, signature);
    StoreU16(block, kCountOffset, count);
    StoreU16(block, kEntrySizeOffset, entrySize);
    StoreU8(block, kReservedOffset, reserved);
    StoreU8(block, kHash1IndexOffset, hash1Index);
    StoreU8(block, kHash2IndexOffset, hash2Index);
    StoreU8(block, kKindByteOffset, kindByte);
    StoreU16(block, kNextIdOffset, nextId);
    StoreU32(block, kTotalReferencesOffset, totalReferences);
    StoreU64(block, kKindWordOffset, kindWord);
}

// A hash size of 0 becomes 1, which leaves index 0 as the one valid index and keeps later range
// checks meaningful.
StructuredBlock::StructuredBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t hash2,
                                 uint16_t capacity, uint16_t entryBytes)
    : VorletBlock(index, data), hash1(hash1 ? hash1 : 1), hash2(hash2 ? hash2 : 1), capacity(capacity) {
    structured = 1;
    // Limits the capacity to the whole entries that fit the entry area. With entryBytes 0 there is
    // nothing to divide by, and the given capacity stands.
    if (entryBytes != 0 && capacity > kEntryAreaSize / entryBytes) {
        this->capacity = static_cast<uint16_t>(kEntryAreaSize / entryBytes);
    }
    // Must follow the limit above, because fullness depends on the final capacity.
    full = IsFull() ? 1 : 0;
}

// Replaces width bytes inside one aligned word and keeps its other bits. For offset 13 and width
// 1, at is 8, shift is 40 and the mask covers bits 40 to 47. The field must not cross a word
// boundary: bits shifted past 63 are lost. Widths of 4 and more write 32 bits.
void StructuredBlock::PutField(size_t offset, uint32_t value, size_t width) {
    const size_t at = offset & ~size_t{7}, shift = (offset - at) * 8;
    const uint64_t mask = (width >= 4 ? uint64_t{0xFFFFFFFF} : (uint64_t{1} << (width * 8)) - 1)
                          << shift;
    SetWord(at, (WordAt(at) & ~mask) | ((uint64_t{value} << shift) & mask));
}

void StructuredBlock::ZeroWords() {
    // Word writes need aligned data; a block at any other address is cleared bytewise instead.
    if (!WordAligned()) {
        std::memset(data, 0, kBlockSize);
        return;
    }
    for (size_t at = 0; at < kBlockSize; at += 8) SetWord(at, 0);
}

void StructuredBlock::SetCount(uint16_t n) {
    if (!data) return;
    PutField(StructuredBlockHeader::kCountOffset, n, 2);
    // The flag follows the count just written, so both change together for any n, including one
    // that shrinks the block below its capacity.
    SetFullAfterWrite(n >= capacity);
    dirty = 1;
}

void StructuredBlock::Stamp(uint16_t signature, uint8_t hash1Index, uint8_t hash2Index) {
    if (!data) return;
    PutField(StructuredBlockHeader::kSignatureOffset, signature, 2);
    PutField(StructuredBlockHeader::kHash1IndexOffset, hash1Index, 1);
    PutField(StructuredBlockHeader::kHash2IndexOffset, hash2Index, 1);
    dirty = 1;
}

void StructuredBlock::Zero() {
    if (!data) return;
    ZeroWords();
    full = 0;
    dirty = 1;
}

bool StructuredBlock::EntryAreaIsZero() const {
    if (!data) return true;
    for (size_t i = kEntryAreaOffset; i < kBlockSize; ++i) {
        if (data[i] != 0) return false;
    }
    return true;
}

// With repair set, each mismatch is corrected and counted as a fix, and the result stays true.
// Without it, each one adds a message and the result is false, but the remaining checks still run.
bool StructuredBlock::CheckHashIndexesAndFullFlag(IntegrityReport* report, const char* kind,
                                                  uint8_t hash1Size, uint8_t hash2Size) {
    const bool repair = report->repair != 0;
    bool ok = true;
    auto fault = [&](const char* what) {
        report->AddMessage(std::string(kind) + " has invalid " + what + ".");
        ok = false;
    };
    const uint8_t h1 = hash1Size ? hash1Size : 1, h2 = hash2Size ? hash2Size : 1;
    if (Hash1Index() >= h1) {
        if (repair) {
            // The remainder brings the index into range: index 5 with size 3 becomes 2.
            PutField(StructuredBlockHeader::kHash1IndexOffset, Hash1Index() % h1, 1);
            dirty = 1;
            report->AddFixes();
        } else {
            fault("hash1");
        }
    }
    if (Hash2Index() >= h2) {
        if (repair) {
            PutField(StructuredBlockHeader::kHash2IndexOffset, Hash2Index() % h2, 1);
            dirty = 1;
            report->AddFixes();
        } else {
            fault("hash2");
        }
    }
    const uint8_t shouldBeFull = StoredCount() >= capacity ? 1 : 0;
    if (full != shouldBeFull) {
        if (repair) {
            // Only the object's flag changes here, not the block's bytes, so dirty is left alone.
            full = shouldBeFull;
            report->AddFixes();
        } else {
            fault("full indicator");
        }
    }
    return ok;
}

bool StructuredBlock::BelongsTo(uint16_t expectedSignature, uint8_t hash1Size, uint8_t hash2Size) {
    // Held until return, so the block's data stays resident while its header and bytes are read.
    ResidentLock guard(this);
    if (!guard) return false;
    if (!data) return false;
    // A zero signature is accepted only when the whole block is zero, as after Zero(); a single
    // other byte rejects it. This comes before the signature comparison, so it applies whatever
    // signature is expected.
    if (Signature() == 0)
        return std::all_of(data, data + kBlockSize, [](uint8_t v) { return v == 0; });
    // An expected signature of 0 accepts any stored one and skips the hash checks. Otherwise the
    // signature and both sizes must match, and both stored indexes must lie below their sizes.
    return expectedSignature == 0 ||
           (Signature() == expectedSignature && hash1 == hash1Size && hash2 == hash2Size &&
            Hash1Index() < hash1Size && Hash2Index() < hash2Size);
}

}  // namespace Vorlet
