#include <gtest/gtest.h>

#include <atomic>
#include <bitset>
#include <cstring>
#include <random>
#include <regex>
#include <vector>

#include "engine/platform/Cpu.h"
#include "engine/platform/Regex.h"

namespace CpuTestFile {
namespace {

namespace {

// Words whose bit patterns reach every position: single bits, runs from each end, and random.
std::vector<uint64_t> SampleWords() {
    std::vector<uint64_t> words;
    for (uint32_t b = 0; b < 64; ++b) {
        words.push_back(uint64_t{1} << b);
        words.push_back(~uint64_t{0} << b);
        words.push_back(~uint64_t{0} >> b);
    }
    std::mt19937_64 rng(3);
    for (int i = 0; i < 2000; ++i) words.push_back(rng() >> (rng() % 64));
    return words;
}

uint32_t TrailingZerosBitByBit(uint64_t x) {
    uint32_t n = 0;
    while ((x & 1) == 0) x >>= 1, ++n;
    return n;
}

uint32_t LeadingZerosBitByBit(uint64_t x) {
    uint32_t n = 0;
    while ((x & (uint64_t{1} << 63)) == 0) x <<= 1, ++n;
    return n;
}

}  // namespace

// The fast forms and the fallbacks other compilers take must agree with a plain reading,
// so a build elsewhere answers as this one does.
TEST(CpuTest, BitCountsAgreeWithAPlainReadingInBothForms) {
    for (uint64_t w : SampleWords()) {
        const auto count = static_cast<uint32_t>(std::bitset<64>(w).count());
        EXPECT_EQ(Platform::PopCount64(w), count) << w;
        EXPECT_EQ(Platform::Portable::PopCount64(w), count) << w;
        if (w == 0) continue;
        EXPECT_EQ(Platform::CountTrailingZeros64(w), TrailingZerosBitByBit(w)) << w;
        EXPECT_EQ(Platform::Portable::CountTrailingZeros64(w), TrailingZerosBitByBit(w)) << w;
        EXPECT_EQ(Platform::CountLeadingZeros64(w), LeadingZerosBitByBit(w)) << w;
        const auto low = static_cast<uint32_t>(w);
        if (low != 0) {
            EXPECT_EQ(Platform::CountTrailingZeros32(low), TrailingZerosBitByBit(low)) << w;
        }
        EXPECT_EQ(Platform::Portable::CountLeadingZeros64(w), LeadingZerosBitByBit(w)) << w;
    }
    EXPECT_EQ(Platform::PopCount64(0), 0u);
}

TEST(CpuTest, ByteSwapsReverseTheBytesInBothForms) {
    for (uint64_t w : SampleWords()) {
        uint8_t bytes[8], reversed[8];
        std::memcpy(bytes, &w, 8);
        for (int i = 0; i < 8; ++i) reversed[i] = bytes[7 - i];
        uint64_t expected;
        std::memcpy(&expected, reversed, 8);
        EXPECT_EQ(Platform::ByteSwap64(w), expected) << w;
        EXPECT_EQ(Platform::Portable::ByteSwap64(w), expected) << w;
        const auto low = static_cast<uint32_t>(w);
        const uint32_t low32 =
            (low >> 24) | ((low >> 8) & 0xFF00u) | ((low & 0xFF00u) << 8) | (low << 24);
        EXPECT_EQ(Platform::ByteSwap32(low), low32) << w;
        EXPECT_EQ(Platform::Portable::ByteSwap32(low), low32) << w;
    }
    // Stored words are low byte first: on this host that is the word as it lies.
    const uint8_t stored[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint64_t word;
    std::memcpy(&word, stored, 8);
    EXPECT_EQ(Platform::FromLittleEndian64(word), 0x0807060504030201ULL);
    EXPECT_EQ(Platform::ToLittleEndian64(0x0807060504030201ULL), word);
}

TEST(CpuTest, RelaxedWordsReadWhatWasStored) {
    uint32_t small = 0;
    uint64_t large = 0;
    Platform::StoreRelaxed(&small, 0xDEADBEEFu);
    Platform::StoreRelaxed(&large, 0x0123456789ABCDEFULL);
    EXPECT_EQ(Platform::LoadRelaxed(&small), 0xDEADBEEFu);
    EXPECT_EQ(Platform::LoadRelaxed(&large), 0x0123456789ABCDEFULL);
}

// Every byte value against lines holding it nowhere, once, everywhere, and at random:
// the vector form and the word form must mark the same bytes, in slot order.
TEST(CpuTest, EqualBytesAreMarkedAlikeInBothForms) {
    std::mt19937_64 rng(5);
    std::atomic<uint64_t> words[8];
    auto fill = [&](const uint8_t* bytes) {
        for (int w = 0; w < 8; ++w) {
            uint64_t v = 0;
            for (int b = 7; b >= 0; --b) v = (v << 8) | bytes[w * 8 + b];
            words[w].store(v, std::memory_order_relaxed);
        }
    };
    uint8_t bytes[64];
    for (int round = 0; round < 200; ++round) {
        for (auto& b : bytes) b = static_cast<uint8_t>(round < 100 ? rng() : rng() % 4);
        if (round == 0) std::memset(bytes, 0, sizeof bytes);
        if (round == 1) std::memset(bytes, 0xFF, sizeof bytes);
        fill(bytes);
        for (uint32_t key = 0; key < 256; ++key) {
            uint64_t expected = 0;
            for (uint32_t i = 0; i < 64; ++i)
                if (bytes[i] == key) expected |= uint64_t{1} << i;
            ASSERT_EQ(Platform::BytesEqualMask64(words, static_cast<uint8_t>(key)), expected)
                << "round " << round << ", key " << key;
            ASSERT_EQ(Platform::Portable::BytesEqualMask64(words, static_cast<uint8_t>(key)),
                      expected)
                << "round " << round << ", key " << key;
        }
    }
}

// A pattern that backtracking would take exponential time over, on a long subject, must
// come back promptly and without exhausting the stack.
TEST(CpuTest, BoundedRegexFlagsKeepMatchingShallow) {
    const auto flags = std::regex::ECMAScript | Platform::BoundedRegexFlags();
    const std::regex nested("(a|aa)*b", flags);
    const std::string subject(100000, 'a');
    EXPECT_FALSE(std::regex_match(subject, nested));
    EXPECT_TRUE(std::regex_match(subject + "b", nested));
}

}  // namespace
}  // namespace CpuTestFile
