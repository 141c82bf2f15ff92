/*
 * Computes the object digest by running 64-byte pieces through the platform's compression.
 * HashBlocks feeds the data in order, each piece updating h0 to h4, and HexDigest adds the final
 * piece through Transform and prints the state.
 */
#include "engine/values/ObjectDigest.h"

#include "engine/platform/Sha1Compress.h"

namespace {

// The compression proper lives in the platform layer, which picks the processor's SHA
// instructions where present.
void Compress(Sha1& sha, const void* pieces, size_t count) {
    uint32_t state[5] = {sha.h0, sha.h1, sha.h2, sha.h3, sha.h4};
    Platform::Sha1CompressLE(state, pieces, count);
    sha.h0 = state[0];
    sha.h1 = state[1];
    sha.h2 = state[2];
    sha.h3 = state[3];
    sha.h4 = state[4];
}

}  // namespace

void Sha1::Transform(const uint32_t words[16]) {
    // The compression reads its words low byte first from memory.
    unsigned char piece[64];
    // The word 0x01020304 is laid out as 04 03 02 01, whatever the processor's own byte order.
    for (int i = 0; i < 16; ++i) {
        for (int k = 0; k < 4; ++k) piece[4 * i + k] = static_cast<unsigned char>(words[i] >> (8 * k));
    }
    Compress(*this, piece, 1);
}

void Sha1::HashBlocks(const void* data, uint64_t blocks) {
    constexpr size_t kPiecesPerBlock = kBlockBytes / 64;
    const auto* p = static_cast<const unsigned char*>(data);
    for (uint64_t b = 0; b < blocks; ++b, p += kBlockBytes) {
        Compress(*this, p, kPiecesPerBlock);
        // Counts 4096-byte blocks, not pieces; the count does not enter the digest.
        ++blocksHashed;
    }
}

std::string Sha1::HexDigest() {
    uint32_t last[16] = {};
    uint64_t bits = lengthWord * 512;
    last[14] = static_cast<uint32_t>(bits >> 32);
    last[15] = static_cast<uint32_t>(bits);
    // This changes h0 to h4, so a second call would give a different text.
    Transform(last);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(40);
    for (uint32_t h : {h0, h1, h2, h3, h4}) {
        for (int shift = 28; shift >= 0; shift -= 4) text.push_back(kHex[(h >> shift) & 15]);
    }
    return text;
}
