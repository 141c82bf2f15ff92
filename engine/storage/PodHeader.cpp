/*
 * Reads or formats the fixed fields of a pod's block 0 directly in a buffer that the caller owns.
 * ReadPodHeaderBlocks fills that buffer from the medium, and a PodHeader is then built over it,
 * which accepts an existing header by its magic or formats a new one. Setters change only the
 * buffer; the dirty flag tells the caller that the block has to be written.
 */
#include "engine/storage/PodHeader.h"

#include <cstring>

#include "engine/storage/BlockSize.h"
#include "engine/storage/BlockStream.h"
#include "engine/values/Random.h"
#include "engine/values/StoredBytes.h"

namespace {

constexpr uint64_t kBit63 = 0x8000000000000000ULL;
constexpr uint64_t kBit62 = 0x4000000000000000ULL;

// Clears both top bits before setting the class bit, so the two classes of ID never overlap and no
// ID is 0. If the random top byte is 0xFF, it becomes 0xBF for a pod ID (bit 63) and 0x7F for a
// domain ID (bit 62).
uint64_t RandomId(uint64_t classBits) {
    uint64_t high = NextRandom32();
    uint64_t low = NextRandom32();
    return (((high << 32) | low) & ~(kBit63 | kBit62)) | classBits;
}

}  // namespace

PodHeader::PodHeader(uint64_t* blockCount, uint64_t* domainId, unsigned char* block, bool newMedium) {
    if (!block) return;
    if (LoadU32(block, kMagicOffset) == kMagic) {
        block_ = block;
        valid_ = true;
        if (blockCount) *blockCount = LoadU64(block, kBlockCountOffset);
        if (domainId) *domainId = LoadU64(block, kDomainIdOffset);
        return;
    }
    if (!newMedium) return;  // an existing pod's header is never replaced
    block_ = block;
    valid_ = true;
    // Gives Format an ID to read and fill when the caller passed no pointer.
    uint64_t zeroDomain = 0;
    Format(blockCount ? *blockCount : 0, domainId ? domainId : &zeroDomain);
}

void PodHeader::Format(uint64_t blockCount, uint64_t* domainId) {
    // Fields not written below, the search limit among them, read as 0 because of this.
    std::memset(block_, 0, kBlockSize);
    StoreU32(block_, kMagicOffset, kMagic);
    StoreU64(block_, kBlockCountOffset, blockCount);
    StoreU64(block_, kPodIdOffset, RandomId(kBit63));
    // A nonzero ID is kept, which lets a new pod join an existing domain. A generated one goes
    // back to the caller through the pointer.
    if (*domainId == 0) *domainId = RandomId(kBit62);
    StoreU64(block_, kDomainIdOffset, *domainId);
    StoreU64(block_, 40, 1);
    StoreU64(block_, 48, 5);
    StoreU32(block_, 56, 0);
    StoreU64(block_, kEventCounterOffset, 0);
    StoreU64(block_, 96, 1);
    StoreU64(block_, 112, blockCount - 2);
    SetPodName("New Pod");
    SetDomainName("New Domain");
    // Also covers the two names above, whose setters leave the flag alone.
    dirty_ = true;
}

void PodHeader::SetPodName(const std::string& name) {
    if (block_) StoreFixedText(reinterpret_cast<char*>(block_) + kPodNameOffset, kNameSize, name);
}

void PodHeader::SetDomainName(const std::string& name) {
    if (block_) StoreFixedText(reinterpret_cast<char*>(block_) + kDomainNameOffset, kNameSize, name);
}

void PodHeader::SetSearchLimit(uint32_t limit) {
    // An unchanged value returns early, so repeated calls do not turn a clean header dirty.
    if (!block_ || LoadU32(block_, kSearchLimitOffset) == limit) return;
    StoreU32(block_, kSearchLimitOffset, limit);
    dirty_ = true;
}

void PodHeader::SetEventCounter(uint64_t counter) {
    if (!block_ || LoadU64(block_, kEventCounterOffset) == counter) return;
    StoreU64(block_, kEventCounterOffset, counter);
    dirty_ = true;
}

std::string PodHeader::PodName() const {
    return block_ ? LoadFixedText(reinterpret_cast<const char*>(block_) + kPodNameOffset, kNameSize) : "";
}

std::string PodHeader::DomainName() const {
    return block_ ? LoadFixedText(reinterpret_cast<const char*>(block_) + kDomainNameOffset, kNameSize)
                  : "";
}

// Without a block these getters answer 0, just as for a stored 0; IsValid() tells the two apart.
uint32_t PodHeader::SearchLimit() const { return block_ ? LoadU32(block_, kSearchLimitOffset) : 0; }
uint64_t PodHeader::EventCounter() const { return block_ ? LoadU64(block_, kEventCounterOffset) : 0; }
uint64_t PodHeader::PodId() const { return block_ ? LoadU64(block_, kPodIdOffset) : 0; }
uint64_t PodHeader::DomainId() const { return block_ ? LoadU64(block_, kDomainIdOffset) : 0; }
uint64_t PodHeader::BlockCount() const { return block_ ? LoadU64(block_, kBlockCountOffset) : 0; }

bool ReadPodHeaderBlocks(BlockStreams::BlockStream* headerStream, bool newMedium,
                         const std::string& location, unsigned char* blocks, std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    if (!headerStream) return fail("No header stream for " + location);
    headerStream->LoadChunks(0, 2, false, 0);
    if (newMedium) {
        // Zeros do not carry the magic, so a PodHeader built over them with newMedium set formats
        // the block.
        std::memset(blocks, 0, 2 * kBlockSize);
        return true;
    }
    if (headerStream->ReadBlocks(0, 2, blocks) != 2) {
        return fail("Cannot read the pod header of " + location);
    }
    // The constructor makes the same test but only leaves IsValid() false; made here, the failure
    // can name the location.
    if (LoadU32(blocks, PodHeader::kMagicOffset) != PodHeader::kMagic) {
        return fail("No pod header in " + location);
    }
    return true;
}
