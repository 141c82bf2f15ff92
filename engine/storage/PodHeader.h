#pragma once
// Block 0 of a pod: magic, capacity, pod and domain IDs, event counter, names and the
// default search limit, read or formatted inside the pod's 4096-byte header buffer.

#include <cstdint>
#include <string>

namespace BlockStreams {
class BlockStream;
}

class PodHeader {
public:
    static constexpr uint32_t kMagic = 0x05673966;
    static constexpr size_t kMagicOffset = 0;
    static constexpr size_t kBlockCountOffset = 8;
    static constexpr size_t kPodIdOffset = 24;
    static constexpr size_t kDomainIdOffset = 32;
    static constexpr size_t kEventCounterOffset = 64;
    static constexpr size_t kPodNameOffset = 152;
    static constexpr size_t kDomainNameOffset = 202;
    static constexpr size_t kNameSize = 50;
    static constexpr size_t kSearchLimitOffset = 256;
    static constexpr uint32_t kOpenSearchLimit = 10000000;

    // block null: inert. A block with the magic is read: *blockCount and *domainId receive
    // the stored values and the header is clean. Otherwise, on a medium made now
    // (newMedium) the block is formatted from *blockCount and *domainId (0 = a new domain
    // ID, returned) and the header is dirty; on an existing medium nothing is changed and
    // IsValid() is false.
    PodHeader(uint64_t* blockCount, uint64_t* domainId, unsigned char* block, bool newMedium);

    bool IsValid() const { return valid_; }
    bool IsDirty() const { return dirty_; }
    void MarkDirty() { dirty_ = true; }
    void ClearDirty() { dirty_ = false; }
    unsigned char* Block() const { return block_; }

    // The name setters do not mark the header dirty; names reach the medium with the next
    // write of block 0. Longer names are cut to 49 bytes.
    void SetPodName(const std::string& name);
    void SetDomainName(const std::string& name);
    // Marks the header dirty when the limit changes.
    void SetSearchLimit(uint32_t limit);
    // Marks the header dirty when the counter changes.
    void SetEventCounter(uint64_t counter);

    std::string PodName() const;
    std::string DomainName() const;
    uint32_t SearchLimit() const;
    uint64_t EventCounter() const;
    uint64_t PodId() const;
    uint64_t DomainId() const;
    uint64_t BlockCount() const;

private:
    void Format(uint64_t blockCount, uint64_t* domainId);

    unsigned char* block_ = nullptr;
    bool dirty_ = false;
    bool valid_ = false;
};

// Reads blocks 0 and 1 of the pod's header stream into blocks (8192 bytes). A medium made
// now reads as zeros. On an existing medium a failed or short read, or a block 0 without
// the magic, is an error naming location (nothing is formatted or written).
bool ReadPodHeaderBlocks(BlockStreams::BlockStream* headerStream, bool newMedium,
                         const std::string& location, unsigned char* blocks, std::string* error);
