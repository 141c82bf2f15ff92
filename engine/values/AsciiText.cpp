#include "engine/values/AsciiText.h"

void AsciiUpperInPlace(std::string& text) {
    for (char& c : text) c = AsciiUpper(c);
}

void AsciiLowerInPlace(std::string& text) {
    for (char& c : text) c = AsciiLower(c);
}

std::string AsciiUpperCopy(const std::string& text) {
    std::string copy = text;
    AsciiUpperInPlace(copy);
    return copy;
}

int AsciiCompareNoCase(const char* a, const char* b) {
    // Texts compared are mostly alike for a long stretch: equal bytes need no folding.
    for (;; ++a, ++b) {
        if (*a == *b) {
            if (*a == 0) return 0;
            continue;
        }
        unsigned char ca = static_cast<unsigned char>(AsciiLower(*a));
        unsigned char cb = static_cast<unsigned char>(AsciiLower(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
}

int AsciiCompareNoCaseN(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(AsciiLower(a[i]));
        unsigned char cb = static_cast<unsigned char>(AsciiLower(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

bool AsciiEqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    }
    return true;
}

size_t Utf8SafeLength(const char* text, size_t length, size_t maxBytes) {
    if (length <= maxBytes) return length;
    size_t cut = maxBytes;
    // Step back over continuation bytes; the byte at cut then starts a character, so the
    // prefix [0, cut) holds whole characters only.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}
