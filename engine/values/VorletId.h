#pragma once
// Object identifiers: 64 bits whose top two bits name the store class.

#include <cstdint>
#include <string>

using VorletID = uint64_t;
using VorletClass = uint8_t;

namespace VorletClasses {
constexpr VorletClass Public = 0;
constexpr VorletClass Private = 1;
constexpr VorletClass SemiPrivate = 2;
constexpr VorletClass System = 3;
}  // namespace VorletClasses

constexpr uint64_t kClassBitPrivate = 0x8000000000000000ULL;
constexpr uint64_t kClassBitSemiPrivate = 0x4000000000000000ULL;
constexpr uint64_t kClassBits = kClassBitPrivate | kClassBitSemiPrivate;

// The store class encoded in an identifier's bits 63 and 62.
inline VorletClass ClassOfVorletId(VorletID id) {
    return static_cast<VorletClass>(((id >> 63) & 1) + (((id >> 62) & 1) << 1));
}

// A fresh random identifier of the class; codes outside 0..3 count as Public.
VorletID NewVorletId(VorletClass cls);

// Four groups of four upper-case hex digits joined by '-', most significant first.
std::string VorletIdToText(VorletID id);

// Parses the text form (or a plain hex number). A 19-character text loses its characters
// at 4, 9 and 14 first. False when no hex digit leads the text or the number exceeds
// 64 bits; *id is then untouched.
bool VorletIdFromText(const std::string& text, VorletID* id);
