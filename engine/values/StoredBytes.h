#pragma once
// Little-endian field access for stored records, at explicit offsets. Records are read
// and written through these (memcpy), never by casting unaligned pointers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/platform/Cpu.h"

static_assert(Platform::kLittleEndianHost, "stored records are little-endian");

template <typename T>
inline T LoadLE(const void* base, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof(T));
    return value;
}

template <typename T>
inline void StoreLE(void* base, size_t offset, T value) {
    std::memcpy(static_cast<unsigned char*>(base) + offset, &value, sizeof(T));
}

inline uint8_t LoadU8(const void* b, size_t o) { return LoadLE<uint8_t>(b, o); }
inline uint16_t LoadU16(const void* b, size_t o) { return LoadLE<uint16_t>(b, o); }
inline uint32_t LoadU32(const void* b, size_t o) { return LoadLE<uint32_t>(b, o); }
inline uint64_t LoadU64(const void* b, size_t o) { return LoadLE<uint64_t>(b, o); }
inline int32_t LoadI32(const void* b, size_t o) { return LoadLE<int32_t>(b, o); }
inline int64_t LoadI64(const void* b, size_t o) { return LoadLE<int64_t>(b, o); }
inline double LoadF64(const void* b, size_t o) { return LoadLE<double>(b, o); }
inline void StoreU8(void* b, size_t o, uint8_t v) { StoreLE(b, o, v); }
inline void StoreU16(void* b, size_t o, uint16_t v) { StoreLE(b, o, v); }
inline void StoreU32(void* b, size_t o, uint32_t v) { StoreLE(b, o, v); }
inline void StoreU64(void* b, size_t o, uint64_t v) { StoreLE(b, o, v); }
inline void StoreI32(void* b, size_t o, int32_t v) { StoreLE(b, o, v); }
inline void StoreI64(void* b, size_t o, int64_t v) { StoreLE(b, o, v); }
inline void StoreF64(void* b, size_t o, double v) { StoreLE(b, o, v); }

// Writes text into a fixed field of fieldSize bytes: zero-filled, NUL-terminated, cut at
// a UTF-8 character boundary so it never overruns. Returns false when the text was cut.
bool StoreFixedText(char* field, size_t fieldSize, const std::string& text);

// Reads a fixed text field: up to the first NUL, never past fieldSize bytes.
std::string LoadFixedText(const char* field, size_t fieldSize);
