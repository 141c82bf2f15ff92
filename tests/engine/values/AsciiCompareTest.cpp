// The case-blind text compare against the plain fold-every-byte definition: stored orders
// depend on it, so every answer's sign must stay the same.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/values/AsciiText.h"

namespace AsciiCompareTestFile {
namespace {

// The reference answer, always -1, 0 or 1. Bytes are compared as unsigned, so 0xC3 sorts after 'a'
// even where char is signed. Equal zero bytes end the walk; a shorter text ends earlier because
// its zero is below any other byte.
int FoldEveryByte(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char ca = static_cast<unsigned char>(AsciiLower(*a));
        const unsigned char cb = static_cast<unsigned char>(AsciiLower(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

// Only the sign of the compare is promised, so its result is reduced to -1, 0 or 1 before it meets
// the reference.
int Sign(int x) { return (x > 0) - (x < 0); }

TEST(AsciiCompareTest, AnswersAsFoldingEveryByte) {
    // The punctuation pairs fix the direction of the fold: '_' is 0x5F, below 'a' at 0x61 but
    // above 'A' at 0x41, so folding to upper case would turn the order round.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"", ""},
        {"", "a"},
        {"a", ""},
        {"abc", "abc"},
        {"abc", "ABC"},
        {"aBc", "AbC"},
        {"abc", "abd"},
        {"abC", "abd"},
        {"ab", "abc"},
        {"AB", "abc"},
        {"note 1a2b3c4d xxxxx", "note 1a2b3c4d xxxxxx"},
        {"note 1a2b3c4d xxxxx", "NOTE 1A2B3C4D XXXXX"},
        {"note 1a2b3c4d xxxxx", "note 1a2b3c4e xxxxx"},
        {"_", "a"},
        {"_", "A"},
        {"[", "a"},
        {"@", "A"},
        {"Z", "["},
        {"z", "{"},
        {"\xC3\xA9", "\xC3\x89"},
        {"\xC3", "a"},
        {"a\xFF", "A\x7F"},
        {"P01234", "p01234"},
        {"P01234", "p01235"},
    };
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE("'" + a + "' vs '" + b + "'");
        EXPECT_EQ(Sign(AsciiCompareNoCase(a.c_str(), b.c_str())), FoldEveryByte(a.c_str(), b.c_str()));
        // The swapped call shows that the order is symmetric.
        EXPECT_EQ(Sign(AsciiCompareNoCase(b.c_str(), a.c_str())), FoldEveryByte(b.c_str(), a.c_str()));
    }
    // Random texts over letters of both cases and the bytes between and around them,
    // often sharing a long prefix.
    const std::string alphabet = "aAbBzZ@[_`{0 \x7F\x80\xC3\xFF";
    std::mt19937 rng(7);
    auto text = [&](size_t length) {
        std::string s;
        for (size_t i = 0; i < length; ++i) s += alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string prefix = text(rng() % 12);
        std::string a = prefix + text(rng() % 4);
        std::string b = prefix + text(rng() % 4);
        // Every third pair differs at most in letter case, so equality is tested often and not
        // left to chance.
        if (i % 3 == 0) {
            b = a;
            for (char& c : b)
                if (rng() % 2) c = AsciiUpper(c);
        }
        SCOPED_TRACE(i);
        ASSERT_EQ(Sign(AsciiCompareNoCase(a.c_str(), b.c_str())), FoldEveryByte(a.c_str(), b.c_str()));
    }
}

}  // namespace
}  // namespace AsciiCompareTestFile
