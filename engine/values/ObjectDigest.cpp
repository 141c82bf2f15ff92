#include "engine/values/ObjectDigest.h"

#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The SHA-1 compression over 16 words already in host order; the schedule is kept in a
// 16-word ring. One loop per round function keeps the rounds free of branches.
inline void CompressWords(uint32_t state[5], uint32_t w[16]) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    auto schedule = [w](int t) {
        if (t < 16) return w[t];
        uint32_t word = Rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
        w[t & 15] = word;
        return word;
    };
    auto step = [&](uint32_t f, uint32_t k, uint32_t word) {
        uint32_t temp = Rotl(a, 5) + f + e + k + word;
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    };
    for (int t = 0; t < 20; ++t) step((b & c) | (~b & d), 0x5A827999, schedule(t));
    for (int t = 20; t < 40; ++t) step(b ^ c ^ d, 0x6ED9EBA1, schedule(t));
    for (int t = 40; t < 60; ++t) step((b & c) | (b & d) | (c & d), 0x8F1BBCDC, schedule(t));
    for (int t = 60; t < 80; ++t) step(b ^ c ^ d, 0xCA62C1D6, schedule(t));
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

inline uint32_t LoadWordLE(const unsigned char* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

void Sha1::Transform(const uint32_t words[16]) {
    uint32_t w[16];
    std::memcpy(w, words, sizeof(w));
    uint32_t state[5] = {h0, h1, h2, h3, h4};
    CompressWords(state, w);
    h0 = state[0];
    h1 = state[1];
    h2 = state[2];
    h3 = state[3];
    h4 = state[4];
}

void Sha1::HashBlocks(const void* data, uint64_t blocks) {
    const auto* p = static_cast<const unsigned char*>(data);
    uint32_t state[5] = {h0, h1, h2, h3, h4};
    for (uint64_t b = 0; b < blocks; ++b) {
        for (size_t piece = 0; piece < kBlockBytes; piece += 64) {
            uint32_t w[16];
            for (int i = 0; i < 16; ++i) w[i] = LoadWordLE(p + piece + 4 * i);
            CompressWords(state, w);
        }
        p += kBlockBytes;
        ++blocksHashed;
    }
    h0 = state[0];
    h1 = state[1];
    h2 = state[2];
    h3 = state[3];
    h4 = state[4];
}

std::string Sha1::HexDigest() {
    uint32_t last[16] = {};
    uint64_t bits = lengthWord * 512;
    last[14] = static_cast<uint32_t>(bits >> 32);
    last[15] = static_cast<uint32_t>(bits);
    Transform(last);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(40);
    for (uint32_t h : {h0, h1, h2, h3, h4}) {
        for (int shift = 28; shift >= 0; shift -= 4) text.push_back(kHex[(h >> shift) & 15]);
    }
    return text;
}
