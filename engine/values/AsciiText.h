#pragma once
// ASCII-only case folding and comparison. Stored sort orders and hash bytes depend on
// these, so they must never follow the process locale.

#include <cstddef>
#include <string>

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

void AsciiUpperInPlace(std::string& text);
void AsciiLowerInPlace(std::string& text);
std::string AsciiUpperCopy(const std::string& text);

// Compares NUL-terminated texts ignoring ASCII case, bytes as unsigned: <0, 0 or >0.
// Letters fold to lower case, so '_' (and the other bytes between 'Z' and 'a') sort
// before letters, as the stored orders of case-insensitive sorts expect.
int AsciiCompareNoCase(const char* a, const char* b);
// The same over at most n bytes.
int AsciiCompareNoCaseN(const char* a, const char* b, size_t n);
bool AsciiEqualNoCase(const std::string& a, const std::string& b);

// The longest prefix length <= maxBytes that does not end inside a UTF-8 sequence.
size_t Utf8SafeLength(const char* text, size_t length, size_t maxBytes);
