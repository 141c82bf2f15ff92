/*
 * Builds, reopens and checks a stored bitmap, leaving the bits themselves to a block manager. Both
 * constructors settle the segment size and initial bit first, because the manager is made from
 * them. Without a usable header no manager exists, and the handle then reports zero bits and fails
 * its integrity check.
 */
#include "engine/objects/BitmapVorlet.h"

#include <algorithm>

#include "engine/storage/BitmapBlock.h"
#include "engine/storage/BlockStream.h"

namespace Vorlet {

BitmapVorlet::BitmapVorlet(const VorletSpec& spec) : UtilityVorlet(spec) {
    checkBlocks = 0;
    initialBit = spec.initialBit ? 1 : 0;
    segmentSize = std::max<uint16_t>(spec.segmentBlocks, 1);
    // Larger requests are cut to the limit without an error.
    uint64_t bits = std::min(spec.bitCount, kBitmapNoBit);
    if (!header) return;
    header->SetU16(HeaderOffsets::SegmentSize, segmentSize);
    header->SetU8(HeaderOffsets::InitialBit, initialBit);
    BlockManagerSpec ms;
    ms.owner = this;
    manager = std::make_unique<BitmapBlockManager>(ms, segmentSize, initialBit);
    if (bits) manager->SetBitCount(bits);
    StoreInfo();
}

BitmapVorlet::BitmapVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block)
    : UtilityVorlet(e, p, block) {
    checkBlocks = 0;
    if (!header || !header->HasMagic() || IsReadOnly()) {
        MarkCorrupt();
        return;
    }
    segmentSize = header->U16(HeaderOffsets::SegmentSize);
    initialBit = header->U8(HeaderOffsets::InitialBit);
    uint64_t bits = header->U64(HeaderOffsets::BitCount);
    // Bits the stored blocks cannot hold are corruption too.
    uint64_t held = Stream() ? uint64_t{Stream()->BlockCount() - 1} * kBitsPerBlock : 0;
    // With three blocks in the stream, one is the header, so at most 2 * 32768 = 65536 bits are
    // accepted.
    if (bits > held) {
        MarkCorrupt();
        return;
    }
    BlockManagerSpec ms;
    ms.owner = this;
    manager = std::make_unique<BitmapBlockManager>(ms, segmentSize, initialBit);
    manager->LoadSegments(bits);
}

BitmapVorlet::~BitmapVorlet() {
    // Blocks are released while their manager still exists.
    ReleaseBlocks();
    manager.reset();
}

void BitmapVorlet::StoreInfo() {
    std::lock_guard<std::recursive_mutex> guard(objectMutex);
    // Bit 63 carries the initial bit and the rest the count: 100 bits starting as ones give
    // 0x8000000000000064. The header is marked dirty just when this word changes.
    uint64_t info = (uint64_t{initialBit} << 63) | (BitCount() & ~(uint64_t{1} << 63));
    if (entry.info != info) {
        entry.info = info;
        headerDirty = 1;
    }
}

std::unique_ptr<VorletBlock> BitmapVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    if (!data) return nullptr;
    return std::make_unique<BitmapBlock>(index, data, kBitsPerBlock, initialBit == 0);
}

bool BitmapVorlet::CheckIntegrity(IntegrityReport* report) {
    if (!manager) return false;
    IntegrityReport local;
    IntegrityReport* r = report ? report : &local;
    uint64_t expected = r->expectedCount;
    bool ok = true;
    {
        std::lock_guard<std::mutex> guard(bitmapMutex);
        if (expected != 0 && expected != manager->BitCount()) ok = false;
        if (!manager->CheckBits(r, expected ? expected : manager->BitCount())) ok = false;
    }
    // The bit lock is already released here. The base check stands first so that it runs even
    // after the bits have failed.
    return ManagedVorlet::CheckIntegrity(report) && ok;
}

}  // namespace Vorlet
