/*
 * Runs the same 64-byte pieces through Platform::Sha1CompressLE and its portable form and expects
 * equal states. Each parameterized case fills a buffer, and Digest starts both forms from the same
 * initial state and renders the results as hex for comparison. Without SHA instructions that
 * comparison sets the portable code against itself, so the separate "abc" test ties both forms to
 * a published digest.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/platform/Sha1Compress.h"

namespace Sha1CompressTestFile {
namespace {

constexpr size_t kPiecesPerBlock = 64;  // 4096-byte blocks of 64-byte pieces

using Compressor = void (*)(uint32_t*, const void*, size_t);

// Five words of eight hex digits make 40 characters, and the 41st byte holds the terminating null.
std::string Hex(const uint32_t state[5]) {
    char text[41];
    std::snprintf(text, sizeof(text), "%08x%08x%08x%08x%08x", state[0], state[1], state[2], state[3], state[4]);
    return text;
}

// Starts from the standard SHA-1 initial state, which compress updates in place. No padding or
// length is added, so the result is a true SHA-1 digest only when the caller passes pieces already
// padded.
std::string Digest(Compressor compress, const void* pieces, size_t count) {
    uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    compress(state, pieces, count);
    return Hex(state);
}

enum class Fill { kRandom, kZero, kOnes };

struct Case {
    const char* name;
    size_t blocks;
    Fill fill;
    size_t offset;  // start this many bytes into the buffer: loads need no alignment
};

class Sha1CompressTest : public testing::TestWithParam<Case> {};

TEST_P(Sha1CompressTest, FastFormEqualsPortableForm) {
    const Case& c = GetParam();
    // The extra offset bytes keep the last piece inside the buffer: 2 blocks at offset 1 allocate
    // 8193 bytes and read bytes 1 to 8192.
    std::vector<unsigned char> buffer(c.blocks * kPiecesPerBlock * 64 + c.offset);
    // Seeding from the case itself makes a failure repeatable.
    std::mt19937 random(static_cast<unsigned>(c.blocks * 3 + c.offset));
    for (auto& byte : buffer) {
        byte = c.fill == Fill::kRandom ? static_cast<unsigned char>(random()) : c.fill == Fill::kOnes ? 0xFF : 0;
    }
    const unsigned char* pieces = buffer.data() + c.offset;
    const size_t count = c.blocks * kPiecesPerBlock;
    const std::string portable = Digest(Platform::Portable::Sha1CompressLE, pieces, count);
    EXPECT_EQ(Digest(Platform::Sha1CompressLE, pieces, count), portable)
        << (Platform::HasSha1Instructions() ? "SHA instructions" : "no SHA instructions: portable both");
    // With no pieces to process, the initial state must come back unchanged.
    if (count == 0) {
        EXPECT_EQ(portable, "67452301efcdab8998badcfe10325476c3d2e1f0");
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, Sha1CompressTest,
                         testing::Values(Case{"Empty", 0, Fill::kRandom, 0}, Case{"OneRandom", 1, Fill::kRandom, 0},
                                         Case{"TwoRandomUnaligned", 2, Fill::kRandom, 1},
                                         Case{"ThousandRandom", 1000, Fill::kRandom, 0},
                                         Case{"TwoZero", 2, Fill::kZero, 0}, Case{"TwoOnes", 2, Fill::kOnes, 0},
                                         Case{"ThousandOnesUnaligned", 1000, Fill::kOnes, 3}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Both forms against standard SHA-1 of "abc": its one padded piece with each word's bytes
// reversed is what a little-endian reading must see as the big-endian words.
TEST(Sha1CompressKnownTest, BothFormsGiveStandardShaOfAbc) {
    unsigned char standard[64] = {'a', 'b', 'c', 0x80};
    // SHA-1 ends its padding with the message length in bits, big-endian, so 3 bytes give 24 in
    // the last byte.
    standard[63] = 24;
    unsigned char piece[64];
    // Index 0 takes byte 3 and index 3 takes byte 0, so the first word is stored as 0x80, 'c',
    // 'b', 'a'.
    for (int i = 0; i < 64; ++i) piece[i] = standard[(i & ~3) + (3 - (i & 3))];
    for (Compressor compress : {Compressor{Platform::Portable::Sha1CompressLE}, Compressor{Platform::Sha1CompressLE}}) {
        EXPECT_EQ(Digest(compress, piece, 1), "a9993e364706816aba3e25717850c26c9cd0d89d");
    }
}

}  // namespace
}  // namespace Sha1CompressTestFile
