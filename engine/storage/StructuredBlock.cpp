#include "engine/storage/StructuredBlock.h"

#include <cstring>
#include <string>

#include "engine/values/IntegrityReport.h"

namespace Vorlet {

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

StructuredBlock::StructuredBlock(uint32_t index, uint8_t* data, uint8_t hash1, uint8_t hash2,
                                 uint16_t capacity, uint16_t entryBytes)
    : VorletBlock(index, data), hash1(hash1 ? hash1 : 1), hash2(hash2 ? hash2 : 1), capacity(capacity) {
    structured = 1;
    if (entryBytes != 0 && capacity > kEntryAreaSize / entryBytes) {
        this->capacity = static_cast<uint16_t>(kEntryAreaSize / entryBytes);
    }
    full = IsFull() ? 1 : 0;
}

void StructuredBlock::SetCount(uint16_t n) {
    if (!data) return;
    StoreU16(data, StructuredBlockHeader::kCountOffset, n);
    full = n >= capacity ? 1 : 0;
    dirty = 1;
}

void StructuredBlock::Stamp(uint16_t signature, uint8_t hash1Index, uint8_t hash2Index) {
    if (!data) return;
    StoreU16(data, StructuredBlockHeader::kSignatureOffset, signature);
    StoreU8(data, StructuredBlockHeader::kHash1IndexOffset, hash1Index);
    StoreU8(data, StructuredBlockHeader::kHash2IndexOffset, hash2Index);
    dirty = 1;
}

void StructuredBlock::Zero() {
    if (!data) return;
    std::memset(data, 0, kBlockSize);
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
            StoreU8(data, StructuredBlockHeader::kHash1IndexOffset, static_cast<uint8_t>(Hash1Index() % h1));
            dirty = 1;
            report->AddFixes();
        } else {
            fault("hash1");
        }
    }
    if (Hash2Index() >= h2) {
        if (repair) {
            StoreU8(data, StructuredBlockHeader::kHash2IndexOffset, static_cast<uint8_t>(Hash2Index() % h2));
            dirty = 1;
            report->AddFixes();
        } else {
            fault("hash2");
        }
    }
    const uint8_t shouldBeFull = StoredCount() >= capacity ? 1 : 0;
    if (full != shouldBeFull) {
        if (repair) {
            full = shouldBeFull;
            report->AddFixes();
        } else {
            fault("full indicator");
        }
    }
    return ok;
}

}  // namespace Vorlet
