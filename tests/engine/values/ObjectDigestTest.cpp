/*
 * Checks the digest of stored objects, which uses the SHA-1 compression but not its standard
 * message form: words are read little-endian, and one zero piece of 64 bytes takes the place of
 * padding and length. A separate plain compression is first proved against the standard "abc"
 * digest, then rebuilds the object digest to compare with the engine's. Fixed digests pin the
 * absolute result, and further tests cover word input, block order and the hex text.
 */
#include <cstring>
#include <random>

#include "engine/values/ObjectDigest.h"

namespace ObjectDigestTestFile {
namespace {

namespace {

// A textbook FIPS 180-4 compression (80-word schedule, big-endian words), kept apart from
// the engine's code so the two can check each other.
struct PlainSha1 {
    // Starts at the standard SHA-1 initial values and carries over from one Compress call to the
    // next, so each message needs a fresh object.
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

    // n must lie between 1 and 31, because shifting a 32-bit value by 32 is undefined; the callers
    // use 1, 5 and 30.
    static uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

    void Compress(const unsigned char* p) {
        uint32_t w[80];
        for (int t = 0; t < 16; ++t) {
            w[t] = (uint32_t{p[4 * t]} << 24) | (uint32_t{p[4 * t + 1]} << 16) |
                   (uint32_t{p[4 * t + 2]} << 8) | uint32_t{p[4 * t + 3]};
        }
        // The rotation by one is what sets SHA-1 apart from SHA-0; without it the digests would
        // differ.
        for (int t = 16; t < 80; ++t) w[t] = Rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int t = 0; t < 80; ++t) {
            uint32_t f, k;
            // Xor can stand in for the usual "or" here, since b and ~b never select the same bit.
            // The majority function below gives the same result with xor as well.
            if (t < 20) f = (b & c) ^ (~b & d), k = 0x5A827999;
            else if (t < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (t < 60) f = (b & c) ^ (b & d) ^ (c & d), k = 0x8F1BBCDC;
            else f = b ^ c ^ d, k = 0xCA62C1D6;
            uint32_t tmp = Rol(a, 5) + f + e + k + w[t];
            // The order matters: each variable takes its neighbour's old value before that one is
            // overwritten, and tmp has already used the old a and e.
            e = d, d = c, c = Rol(b, 30), b = a, a = tmp;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }

    std::string Hex() const {
        char text[41];
        std::snprintf(text, sizeof(text), "%08x%08x%08x%08x%08x", h[0], h[1], h[2], h[3], h[4]);
        return text;
    }
};

// The object digest rebuilt on the plain compression: every piece's words byte-swapped
// (so big-endian reading sees the little-endian words), then one zero piece.
std::string ReferenceDigest(const std::vector<unsigned char>& message) {
    PlainSha1 sha;
    unsigned char piece[64];
    // The message length must be a multiple of 64, or the last piece would read past the end; the
    // callers pass whole 4096-byte blocks.
    for (size_t at = 0; at < message.size(); at += 64) {
        // Reverses the bytes within each group of four: i & ~3 finds the start of the word and 3 -
        // (i & 3) counts backwards, so i = 0 takes byte 3 and i = 5 takes byte 6.
        for (int i = 0; i < 64; ++i) piece[i] = message[at + (i & ~3) + (3 - (i & 3))];
        sha.Compress(piece);
    }
    std::memset(piece, 0, sizeof(piece));
    sha.Compress(piece);
    return sha.Hex();
}

std::string Digest(const std::vector<unsigned char>& data) {
    Sha1 sha;
    // The division counts whole blocks, so a shorter tail would be left out of the digest.
    sha.HashBlocks(data.data(), data.size() / Sha1::kBlockBytes);
    return sha.HexDigest();
}

}  // namespace

TEST(ObjectDigestTest, KnownBlocks) {
    std::vector<unsigned char> zero(4096, 0);
    EXPECT_EQ(Digest(zero), "465f91aa4b94a96ce2f98c21d5a58391fa436bf6");
    std::vector<unsigned char> abc(4096, 0);
    std::memcpy(abc.data(), "abc", 3);
    EXPECT_EQ(Digest(abc), "7298c5cf836d071eade13eebc3e859fb819bdc3c");
}

TEST(ObjectDigestTest, ReferenceCompressionIsStandardSha1) {
    // "abc" padded as FIPS 180-4 does: the reference must be real SHA-1 to be a witness.
    unsigned char piece[64] = {'a', 'b', 'c', 0x80};
    // The last byte of the big-endian length field: three bytes are 24 bits.
    piece[63] = 24;
    PlainSha1 sha;
    sha.Compress(piece);
    EXPECT_EQ(sha.Hex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(ObjectDigestTest, MatchesPlainCompressionOfTheSameMessage) {
    std::mt19937 random(7);
    for (size_t blocks : {1u, 2u, 5u}) {
        std::vector<unsigned char> data(blocks * 4096);
        for (auto& byte : data) byte = static_cast<unsigned char>(random());
        EXPECT_EQ(Digest(data), ReferenceDigest(data)) << blocks << " blocks";
    }
}

TEST(ObjectDigestTest, TransformReadsTheWordsItIsGiven) {
    // Feeding a block through HashBlocks equals 64 Transform calls on its LE words.
    std::vector<unsigned char> data(4096);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 31 + 7);
    Sha1 byWords;
    for (size_t at = 0; at < data.size(); at += 64) {
        uint32_t words[16];
        for (int i = 0; i < 16; ++i) {
            const unsigned char* p = &data[at + 4 * i];
            // The top byte is widened first because a byte of 0x80 or more shifted left by 24 does
            // not fit in a signed int.
            words[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
        }
        byWords.Transform(words);
    }
    // Only the data pieces went through Transform, so equal digests show that HexDigest adds the
    // closing zero piece itself.
    EXPECT_EQ(byWords.HexDigest(), Digest(data));
}

TEST(ObjectDigestTest, OrderLengthAndTextForm) {
    std::vector<unsigned char> a(4096, 0x11), b(4096, 0x22), zero(4096, 0);
    auto join = [](std::vector<unsigned char> x, const std::vector<unsigned char>& y) {
        x.insert(x.end(), y.begin(), y.end());
        return x;
    };
    EXPECT_NE(Digest(join(a, b)), Digest(join(b, a)));
    EXPECT_EQ(Digest(join(a, b)), Digest(join(a, b)));
    // A trailing block of zeros must change the digest even though the closing piece is zero too;
    // otherwise objects of different length could share one.
    EXPECT_NE(Digest(join(a, zero)), Digest(a));

    Sha1 sha;
    EXPECT_EQ(sha.GetBlockCount(), 0u);
    auto ab = join(a, b);
    sha.HashBlocks(ab.data(), 2);
    EXPECT_EQ(sha.GetBlockCount(), 2u);
    std::string text = sha.HexDigest();
    ASSERT_EQ(text.size(), 40u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace ObjectDigestTestFile
