/*
 * Makes random identifiers that carry their store class in the top two bits, and turns identifiers
 * into grouped hex text and back. The parser removes the three separators the formatter writes, so
 * a formatted identifier reads back as the same number.
 */
#include "engine/values/VorletId.h"

#include "engine/values/Random.h"

VorletID NewVorletId(VorletClass cls) {
    uint64_t high = NextRandom32();
    uint64_t low = NextRandom32();
    // Random class bits are cleared first, or a stray 1 would turn one class into another; 62
    // random bits remain.
    VorletID id = (high << 32 | low) & ~kClassBits;
    switch (cls) {
        case VorletClasses::Private: return id | kClassBitPrivate;
        case VorletClasses::SemiPrivate: return id | kClassBitSemiPrivate;
        case VorletClasses::System: return id | kClassBits;
        default: return id;
    }
}

std::string VorletIdToText(VorletID id) {
    static const char kDigits[] = "0123456789ABCDEF";
    // Sixteen digits and three dashes: the dashes are already in place, so the loop writes only
    // digits and steps over them.
    std::string text(19, '-');
    size_t pos = 0;
    for (int group = 3; group >= 0; --group) {
        unsigned value = static_cast<unsigned>((id >> (group * 16)) & 0xFFFF);
        for (int shift = 12; shift >= 0; shift -= 4) text[pos++] = kDigits[(value >> shift) & 0xF];
        ++pos;  // the dash
    }
    return text;
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool VorletIdFromText(const std::string& text, VorletID* id) {
    std::string digits = text;
    if (digits.size() == 19) {
        // Erased from the back, so that the earlier positions still hold.
        digits.erase(14, 1);
        digits.erase(9, 1);
        digits.erase(4, 1);
    }
    size_t i = 0;
    while (i < digits.size() && (digits[i] == ' ' || (digits[i] >= '\t' && digits[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) {
        negative = digits[i] == '-';
        ++i;
    }
    // The prefix goes only when a hex digit follows: "0x1F" reads as 31, while "0x" alone reads
    // its 0 and stops at the x.
    if (i + 1 < digits.size() && digits[i] == '0' && (digits[i + 1] == 'x' || digits[i + 1] == 'X') &&
        i + 2 < digits.size() && HexDigit(digits[i + 2]) >= 0) {
        i += 2;
    }
    uint64_t value = 0;
    size_t read = 0;
    for (; i < digits.size(); ++i, ++read) {
        int d = HexDigit(digits[i]);
        if (d < 0) break;
        // A value above 2^60 - 1 would lose set bits in the shift; leading zeros do no harm.
        if (value > (UINT64_MAX >> 4)) return false;  // beyond 64 bits
        value = value << 4 | static_cast<uint64_t>(d);
    }
    if (read == 0) return false;
    // A sign is accepted as strtoull accepts it: the magnitude is negated modulo 2^64.
    *id = negative ? (~value + 1) : value;
    return true;
}
