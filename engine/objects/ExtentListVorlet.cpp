/*
 * Keeps run lists in the slots of data blocks and hands out locators that name them. A locator
 * carries the list kind and the index of its block, from which BlockOf finds the block for
 * reading, changing or freeing an entry. Block 0 is the header, so data block i sits at position i
 * - 1 in the list, and that order must hold. AllocateEntry searches from firstFreeHint, which
 * Offer raises and FreeEntry lowers.
 */
#include "engine/objects/ExtentListVorlet.h"

#include <cstring>

#include "engine/storage/BlockSize.h"
#include "engine/storage/BlockStream.h"

namespace Vorlet {

namespace {
// Applied before the base constructor runs, so the object is set up with these sizes from the
// start. CheckContents expects the same 16 for both hashes.
VorletSpec ListSpec(VorletSpec spec) {
    spec.initialBlocks = kExtentListInitialBlocks;
    spec.reserveBlocks = kExtentListReserveBlocks;
    spec.hash1 = 16;
    spec.hash2 = 16;
    return spec;
}
}  // namespace

ExtentListVorlet::ExtentListVorlet(const VorletSpec& spec) : UtilityVorlet(ListSpec(spec)) {
    checkBlocks = 0;
    // A kind outside 1 to 3 becomes 0, which marks the list corrupt and makes BlockOf refuse every
    // locator.
    listKind = (spec.extentListKind >= 1 && spec.extentListKind <= 3) ? static_cast<uint32_t>(spec.extentListKind) : 0;
    if (!header || listKind == 0) {
        MarkCorrupt();
        return;
    }
    header->SetU8(HeaderOffsets::ExtentListKind, static_cast<uint8_t>(listKind));
    // Loading waits until listKind is set, because NewBlock passes it to each block it makes.
    blocksLoaded = 0;
    LoadBlocks(-1);
}

ExtentListVorlet::ExtentListVorlet(const ObjectTableEntry& e, PodServices* p, TableBlock* block)
    : UtilityVorlet(e, p, block) {
    checkBlocks = 0;
    if (!header || !header->HasMagic() || IsReadOnly()) {
        MarkCorrupt();
        return;
    }
    listKind = header->U8(HeaderOffsets::ExtentListKind);
    if (!StartBlocksUnread()) LoadBlocks(-1);
}

// Makes the block objects without reading their content where the stream can fetch it later. False
// means nothing was changed and the caller must do a whole load; true means the list is settled,
// even if it was marked corrupt on the way.
bool ExtentListVorlet::StartBlocksUnread() {
    std::lock_guard<std::mutex> guard(blockListMutex);
    const uint32_t n = stream ? stream->BlockCount() : 0;
    if (n <= 1 || isNew || !blocks.empty() || !stream->ReleaseAllowed()) return false;
    for (uint32_t i = 1; i < n; ++i) {
        if (stream->IsBlockCached(i)) return false;
    }
    // With a block count of 5 this maps blocks 1 to 4, leaving out the header.
    stream->MapChunksUnread(1, n - 1);
    blocks.reserve(n - 1);
    for (uint32_t i = 1; i < n; ++i) {
        uint8_t* data = stream->TakeCachedBlock(i);
        if (!data) continue;
        uint64_t storeAt = 0;
        // Such a block gets the stream and its stored position, which it needs to read itself
        // later.
        if (stream->MayReleaseBlock(i, &storeAt)) {
            blocks.push_back(std::make_unique<ExtentListBlock>(i, data, listKind, stream.get(), storeAt));
            continue;
        }
        // Not where it can be read back later: read now, as a whole load would.
        const uint32_t got = stream->ReadStoredBlocks(i, 1, data);
        if (got == 0) {
            // Its slots would read as free and be handed out over the runs they hold: the
            // list stays read-only, and the pod does not mount it.
            stream->NoteShortRead(i, 1, got);
            MarkCorrupt();
            break;
        }
        blocks.push_back(std::make_unique<ExtentListBlock>(i, data, listKind));
    }
    // Set also after a failed read, so that the blocks are not taken as still to be loaded.
    blocksLoaded = 1;
    return true;
}

ExtentListVorlet::~ExtentListVorlet() = default;

std::unique_ptr<VorletBlock> ExtentListVorlet::NewBlock(uint32_t index, uint8_t* data, bool) {
    if (!data) return nullptr;
    return std::make_unique<ExtentListBlock>(index, data, listKind);
}

ExtentListBlock* ExtentListVorlet::BlockOf(uint64_t locator) {
    if (ExtentKind(locator) != listKind || listKind == 0) return nullptr;
    uint64_t index = ExtentFirst(locator);
    std::lock_guard<std::mutex> guard(blockListMutex);
    // Blocks are made in stream order from block 1, so the index is the list position + 1.
    if (index == 0 || index > blocks.size()) return nullptr;
    VorletBlock* b = blocks[index - 1].get();
    // Checked again because a block passed over while loading would shift the positions of those
    // after it.
    return b->Index() == index ? static_cast<ExtentListBlock*>(b) : nullptr;
}

// The hint moves only over full blocks that directly follow it: with blocks 0 and 1 full it goes
// from 0 to 2. A block with free slots that cannot take the runs leaves the hint alone. The lock
// is held only to fetch each block, not while storing.
uint64_t ExtentListVorlet::Offer(const std::vector<Extent>& runs) {
    size_t n;
    {
        std::lock_guard<std::mutex> guard(blockListMutex);
        n = blocks.size();
    }
    for (size_t k = firstFreeHint; k < n; ++k) {
        ExtentListBlock* b;
        {
            std::lock_guard<std::mutex> guard(blockListMutex);
            b = static_cast<ExtentListBlock*>(blocks[k].get());
        }
        if (b->FreeSlots() == 0) {
            if (k == firstFreeHint) ++firstFreeHint;
            continue;
        }
        uint64_t locator = 0;
        b->StoreExtents(locator, runs);
        if (locator != 0) return locator;
    }
    return 0;
}

uint64_t ExtentListVorlet::AllocateEntry(const std::vector<Extent>& runs) {
    if (IsReadOnly() || runs.empty() || runs.size() > kExtentListMaxRuns || runs.size() > RunsPerSlot())
        return 0;
    // A full large slot would leave no end marker.
    if (listKind == ExtentKinds::LargeList && runs.size() > RunsPerSlot() - 1) return 0;
    // Existing blocks are tried first; the list grows once and is searched once more, so 0 after
    // that means the runs found no place.
    uint64_t locator = Offer(runs);
    if (locator != 0) return locator;
    if (AddBlocks(kExtentListGrowBlocks, 0) == 0) return 0;
    return Offer(runs);
}

bool ExtentListVorlet::GetExtents(uint64_t locator, std::vector<Extent>& runs, uint64_t blockLimit) {
    ExtentListBlock* b = BlockOf(locator);
    // An entry without runs counts as a failure, so true promises at least one run.
    return b && b->GetExtents(locator, runs, blockLimit) && !runs.empty();
}

bool ExtentListVorlet::SetExtents(uint64_t locator, const std::vector<Extent>& runs) {
    if (IsReadOnly()) return false;
    ExtentListBlock* b = BlockOf(locator);
    return b && b->SetExtents(locator, runs);
}

bool ExtentListVorlet::FreeEntry(uint64_t locator) {
    if (IsReadOnly()) return false;
    ExtentListBlock* b = BlockOf(locator);
    if (!b || !b->FreeEntry(locator)) return false;
    // Without this Offer would never return to a block it had passed as full. Freeing in block 3
    // gives position 2, so a hint of 5 drops to 2.
    size_t position = ExtentFirst(locator) - 1;
    if (position < firstFreeHint) firstFreeHint = position;
    return true;
}

// Adds to the caller's counters without clearing them, so several lists can be summed.
void ExtentListVorlet::AddStatistics(uint32_t& blockCount, uint32_t& runs, uint32_t& usedSlots) {
    std::lock_guard<std::mutex> guard(blockListMutex);
    for (const std::unique_ptr<VorletBlock>& b : blocks) {
        static_cast<ExtentListBlock*>(b.get())->AddStatistics(blockCount, runs, usedSlots);
    }
}

// A repaired header field still makes this call return false, since fail has already cleared ok.
// The local report lets the checks run the same way when the caller passes none.
bool ExtentListVorlet::CheckContents(IntegrityReport* report, uint32_t expectedKind) {
    IntegrityReport local;
    IntegrityReport* r = report ? report : &local;
    bool ok = true;
    auto fail = [&](const char* text) {
        ok = false;
        r->AddMessage(text);
    };
    if (!header || !header->HasMagic()) {
        fail("Header block corrupt.");
    } else {
        uint8_t kind = header->U8(HeaderOffsets::ExtentListKind);
        if (kind != expectedKind) {
            fail("Header extent type does not match.");
            if (r->repair && !IsReadOnly()) {
                header->SetU8(HeaderOffsets::ExtentListKind, static_cast<uint8_t>(expectedKind));
                r->AddFixes();
            }
        } else if (listKind != expectedKind) {
            // The header is right but this handle works with another kind, for example when the
            // constructor gave up before reading it.
            ok = false;
        }
        for (size_t offset : {HeaderOffsets::Hash1, HeaderOffsets::Hash2}) {
            if (header->U8(offset) != 16) {
                fail("Header has incorrect hash size.");
                if (r->repair && !IsReadOnly()) {
                    header->SetU8(offset, 16);
                    r->AddFixes();
                }
            }
        }
    }
    if (ExtentKind(Entry().extent) != ExtentKinds::Unfragmented) fail("ExtentListVorlet is fragmented.");
    // Comes last so that the header findings are already in the report when the base check fails.
    if (!ManagedVorlet::CheckIntegrity(r)) {
        r->AddMessage("ExtentListVorlet has Vorlet errors.");
        return false;
    }
    return ok;
}

}  // namespace Vorlet
