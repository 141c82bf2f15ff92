/*
 * Copies texts into and out of fixed-size fields; the writer keeps one byte for the NUL, while the
 * reader also takes a full field without one.
 */
#include "engine/values/StoredBytes.h"

#include "engine/values/AsciiText.h"

bool StoreFixedText(char* field, size_t fieldSize, const std::string& text) {
    if (fieldSize == 0) return text.empty();
    std::memset(field, 0, fieldSize);
    // Only the part before a NUL is stored; n then falls short of text.size() and the answer is
    // false.
    size_t visible = text.find('\0');
    if (visible == std::string::npos) visible = text.size();
    size_t n = Utf8SafeLength(text.data(), visible, fieldSize - 1);
    std::memcpy(field, text.data(), n);
    return n == text.size();
}

std::string LoadFixedText(const char* field, size_t fieldSize) {
    const void* nul = std::memchr(field, 0, fieldSize);
    size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : fieldSize;
    return std::string(field, n);
}
