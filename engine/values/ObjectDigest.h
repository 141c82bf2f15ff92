#pragma once
// The object digest: SHA-1's state, compression and 160-bit result, but over whole
// 4096-byte blocks with little-endian message words, no end marker, no length, and one
// final all-zero piece. Stored digests depend on this exact construction; a standard
// SHA-1 gives other texts.

#include <cstdint>
#include <string>

class Sha1 {
public:
    static constexpr size_t kBlockBytes = 4096;

    Sha1() = default;

    // One compression of 16 message words.
    void Transform(const uint32_t words[16]);
    // Feeds whole 4096-byte blocks (64 pieces each, words read little-endian).
    void HashBlocks(const void* data, uint64_t blocks);
    // Finishes with the final piece and returns 40 lower-case hex digits. Spends the
    // context: call once.
    std::string HexDigest();
    uint64_t GetBlockCount() const { return blocksHashed; }

    uint32_t h0 = 0x67452301;
    uint32_t h1 = 0xEFCDAB89;
    uint32_t h2 = 0x98BADCFE;
    uint32_t h3 = 0x10325476;
    uint32_t h4 = 0xC3D2E1F0;
    uint64_t lengthWord = 0;  // never advanced; enters the final piece as 0
    uint64_t blocksHashed = 0;
};
