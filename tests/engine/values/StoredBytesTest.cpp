/*
 * Checks helpers for fields inside fixed byte records: little-endian integers at given offsets and
 * text in fields of fixed size. It also covers ASCII case folding, which must leave the bytes of
 * UTF-8 characters alone.
 */
#include "engine/values/AsciiText.h"
#include "engine/values/StoredBytes.h"

namespace StoredBytesTestFile {
namespace {

TEST(StoredBytesTest, LittleEndianFields) {
    unsigned char record[16] = {};
    // Offsets 1 and 3 are unaligned for these widths. The 64-bit field fills bytes 3 to 10, lowest
    // byte first.
    StoreU16(record, 1, 0x1234);
    StoreU64(record, 3, 0x0102030405060708ULL);
    EXPECT_EQ(record[1], 0x34);
    EXPECT_EQ(record[2], 0x12);
    EXPECT_EQ(record[3], 0x08);
    EXPECT_EQ(record[10], 0x01);
    EXPECT_EQ(LoadU16(record, 1), 0x1234);
    EXPECT_EQ(LoadU64(record, 3), 0x0102030405060708ULL);
}

TEST(StoredBytesTest, FixedTextNeverOverrunsOrSplitsCharacters) {
    char field[8];
    EXPECT_TRUE(StoreFixedText(field, sizeof(field), "abc"));
    EXPECT_EQ(LoadFixedText(field, sizeof(field)), "abc");
    // The array started uninitialised, so this zero must have been written by StoreFixedText.
    EXPECT_EQ(field[7], 0);

    // False reports that text was cut: one of the eight bytes is kept for the NUL, leaving seven
    // characters.
    EXPECT_FALSE(StoreFixedText(field, sizeof(field), "abcdefghij"));
    EXPECT_EQ(LoadFixedText(field, sizeof(field)), "abcdefg");

    // "abcde" + U+00E9 (2 bytes) + "x": the 7-byte limit falls inside the é.
    EXPECT_FALSE(StoreFixedText(field, sizeof(field), "abcdef\xC3\xA9x"));
    EXPECT_EQ(LoadFixedText(field, sizeof(field)), "abcdef");

    char full[4] = {'w', 'x', 'y', 'z'};  // no NUL inside the field
    EXPECT_EQ(LoadFixedText(full, sizeof(full)), "wxyz");
}

TEST(AsciiTextTest, CaseFoldingIsAsciiOnly) {
    EXPECT_EQ(AsciiUpperCopy("abc\xC3\xA9Z"), "ABC\xC3\xA9Z");
    EXPECT_EQ(AsciiCompareNoCase("abc", "ABC"), 0);
    EXPECT_LT(AsciiCompareNoCase("ab", "ABC"), 0);
    EXPECT_GT(AsciiCompareNoCase("b", "A"), 0);
    EXPECT_GT(AsciiCompareNoCase("\xC3", "a"), 0) << "bytes compare unsigned";
    EXPECT_EQ(AsciiCompareNoCaseN("JOHNson", "johnSMITH", 4), 0);
    // '_' lies between 'Z' and 'a' in ASCII, so folding to upper case would reverse this order.
    EXPECT_LT(AsciiCompareNoCase("_", "a"), 0) << "letters fold to lower case";
    EXPECT_LT(AsciiCompareNoCase("_", "A"), 0);
    EXPECT_LT(AsciiCompareNoCaseN("x_", "XA", 2), 0);
    EXPECT_TRUE(AsciiEqualNoCase("Dict:", "DICT:"));
    // The three-byte character starts at offset 2 and needs five bytes in all, so a limit of 4
    // falls back to 2.
    EXPECT_EQ(Utf8SafeLength("ab\xE2\x82\xAC", 5, 4), 2u);
    EXPECT_EQ(Utf8SafeLength("ab\xE2\x82\xAC", 5, 5), 5u);
}

}  // namespace
}  // namespace StoredBytesTestFile
