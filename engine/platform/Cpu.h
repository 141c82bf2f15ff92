#pragma once
// Processor and compiler specifics, each behind one name with a portable fallback. No other
// folder uses intrinsics, inline assembly, pragmas, attributes, byte-order macros or library
// internals (the regex library's are in Regex.h); scripts/test.sh refuses the build when one
// appears elsewhere. The fallbacks in Portable answer as the fast forms do, so tests can
// compare the two.

#include <atomic>
#include <cstdint>
#include <type_traits>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#include <cstdlib>  // _byteswap_*
#endif
#if defined(__SSE2__) || (defined(_MSC_VER) && (defined(_M_X64) || defined(_M_AMD64)))
#include <emmintrin.h>
#define VB_CPU_HAS_SSE2 1
#endif

// Asks the compiler to unroll the loop that follows by n (a literal); ignored where the
// compiler has no such request.
#if defined(__clang__)
#define VB_CPU_PRAGMA(text) _Pragma(#text)
#define VB_UNROLL(n) VB_CPU_PRAGMA(unroll n)
#elif defined(__GNUC__)
#define VB_CPU_PRAGMA(text) _Pragma(#text)
#define VB_UNROLL(n) VB_CPU_PRAGMA(GCC unroll n)
#else
#define VB_UNROLL(n)
#endif

// Marks a printf-style function so that the compiler checks its calls: formatIndex is the
// format's parameter number (from 1), firstArgIndex that of the first argument.
#if defined(__GNUC__) || defined(__clang__)
#define VB_PRINTF_FORMAT(formatIndex, firstArgIndex) \
    __attribute__((format(printf, formatIndex, firstArgIndex)))
#else
#define VB_PRINTF_FORMAT(formatIndex, firstArgIndex)
#endif

namespace Platform {

// The host stores numbers low byte first. Every machine the product runs on does; stored
// records rely on it (see engine/values/StoredBytes.h).
#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__)
constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
#elif defined(_MSC_VER)
constexpr bool kLittleEndianHost = true;  // every Windows target
#else
#error "unknown byte order"
#endif

namespace Portable {

inline uint32_t CountTrailingZeros64(uint64_t x) {
    uint32_t n = 0;
    if ((x & 0xFFFFFFFFULL) == 0) n += 32, x >>= 32;
    if ((x & 0xFFFFULL) == 0) n += 16, x >>= 16;
    if ((x & 0xFFULL) == 0) n += 8, x >>= 8;
    if ((x & 0xFULL) == 0) n += 4, x >>= 4;
    if ((x & 0x3ULL) == 0) n += 2, x >>= 2;
    if ((x & 0x1ULL) == 0) n += 1;
    return n;
}

inline uint32_t CountLeadingZeros64(uint64_t x) {
    uint32_t n = 0;
    if ((x >> 32) == 0) n += 32, x <<= 32;
    if ((x >> 48) == 0) n += 16, x <<= 16;
    if ((x >> 56) == 0) n += 8, x <<= 8;
    if ((x >> 60) == 0) n += 4, x <<= 4;
    if ((x >> 62) == 0) n += 2, x <<= 2;
    if ((x >> 63) == 0) n += 1;
    return n;
}

inline uint32_t PopCount64(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<uint32_t>((x * 0x0101010101010101ULL) >> 56);
}

inline uint32_t ByteSwap32(uint32_t x) {
    return (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24);
}

inline uint64_t ByteSwap64(uint64_t x) {
    return (uint64_t{ByteSwap32(static_cast<uint32_t>(x))} << 32) |
           ByteSwap32(static_cast<uint32_t>(x >> 32));
}

// BytesEqualMask64 one word at a time: per word, bytes equal to the key become zero; the
// exact zero-byte test sets the top bit of each such byte (no borrow runs between bytes),
// and the multiply gathers the eight top bits into one byte.
inline uint64_t BytesEqualMask64(const std::atomic<uint64_t>* words, uint8_t byte) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const uint64_t spread = byte * 0x0101010101010101ULL;
    uint64_t mask = 0;
    for (uint32_t w = 0; w < 8; ++w) {
        const uint64_t x = words[w].load(std::memory_order_relaxed) ^ spread;
        const uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
        mask |= (((zero >> 7) * 0x0102040810204080ULL) >> 56) << (w * 8);
    }
    return mask;
}

}  // namespace Portable

// The number of zero bits below the lowest set bit; x must not be zero.
inline uint32_t CountTrailingZeros64(uint64_t x) {
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<uint32_t>(__builtin_ctzll(x));
#elif defined(_MSC_VER) && defined(_M_X64)
    unsigned long at;
    _BitScanForward64(&at, x);
    return static_cast<uint32_t>(at);
#else
    return Portable::CountTrailingZeros64(x);
#endif
}

inline uint32_t CountTrailingZeros32(uint32_t x) {
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<uint32_t>(__builtin_ctz(x));
#elif defined(_MSC_VER)
    unsigned long at;
    _BitScanForward(&at, x);
    return static_cast<uint32_t>(at);
#else
    return Portable::CountTrailingZeros64(x);
#endif
}

// The number of zero bits above the highest set bit; x must not be zero.
inline uint32_t CountLeadingZeros64(uint64_t x) {
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<uint32_t>(__builtin_clzll(x));
#elif defined(_MSC_VER) && defined(_M_X64)
    unsigned long at;
    _BitScanReverse64(&at, x);
    return 63u - static_cast<uint32_t>(at);
#else
    return Portable::CountLeadingZeros64(x);
#endif
}

// The number of set bits.
inline uint32_t PopCount64(uint64_t x) {
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<uint32_t>(__builtin_popcountll(x));
#else
    return Portable::PopCount64(x);
#endif
}

inline uint32_t ByteSwap32(uint32_t x) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_bswap32(x);
#elif defined(_MSC_VER)
    return _byteswap_ulong(x);
#else
    return Portable::ByteSwap32(x);
#endif
}

inline uint64_t ByteSwap64(uint64_t x) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_bswap64(x);
#elif defined(_MSC_VER)
    return _byteswap_uint64(x);
#else
    return Portable::ByteSwap64(x);
#endif
}

// A word as stored low byte first, to and from the host's order; no work on little-endian
// hosts.
inline uint64_t FromLittleEndian64(uint64_t stored) {
    return kLittleEndianHost ? stored : ByteSwap64(stored);
}
inline uint64_t ToLittleEndian64(uint64_t value) {
    return FromLittleEndian64(value);
}

// Starts loading the cache line holding p, for reading or for writing, so that its miss
// overlaps other work. Only a hint: p need not be valid.
inline void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#elif defined(VB_CPU_HAS_SSE2)
    _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
#else
    (void)p;
#endif
}
inline void PrefetchForWrite(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p, 1);
#else
    Prefetch(p);
#endif
}

// One whole, unordered load or store of a plain aligned 4- or 8-byte word that other
// threads may write at the same time: a reader never sees half a word. For data read
// lock-free under a version (engine/storage/VersionedReads.h) where std::atomic members
// would change a stored or shared layout.
template <typename T>
inline T LoadRelaxed(const T* word) {
    static_assert(std::is_integral<T>::value && (sizeof(T) == 4 || sizeof(T) == 8), "a plain word");
#if defined(__GNUC__) || defined(__clang__)
    return __atomic_load_n(word, __ATOMIC_RELAXED);
#else
    // Aligned volatile accesses of a word are single instructions on every Windows target.
    return *static_cast<const volatile T*>(word);
#endif
}
template <typename T>
inline void StoreRelaxed(T* word, typename std::common_type<T>::type value) {
    static_assert(std::is_integral<T>::value && (sizeof(T) == 4 || sizeof(T) == 8), "a plain word");
#if defined(__GNUC__) || defined(__clang__)
    __atomic_store_n(word, value, __ATOMIC_RELAXED);
#else
    *static_cast<volatile T*>(word) = value;
#endif
}

// Bit i set where byte i of the eight words equals byte, counting each word's bytes from its
// low one (memory order on little-endian hosts). words is read while writers may change it, as
// every read inside a versioned read is; a torn answer is caught by the version. With SSE2: four
// vector loads in place of eight word loads and their shuffling, written as assembly so the
// compiler keeps them whole and in place, behind the caller's version load. Unaligned loads:
// callers only promise words on 8 bytes.
inline uint64_t BytesEqualMask64(const std::atomic<uint64_t>* words, uint8_t byte) {
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__)) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    static_assert(sizeof(std::atomic<uint64_t>) == 8, "plain words");
    const __m128i key = _mm_set1_epi8(static_cast<char>(byte));
    const auto* lines = reinterpret_cast<const __m128i*>(words);
    uint64_t mask = 0;
    for (uint32_t q = 0; q < 4; ++q) {
        __m128i v;
        asm volatile("movdqu %1, %0" : "=x"(v) : "m"(lines[q]) : "memory");
        const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(key, v)));
        mask |= uint64_t{bits} << (q * 16);
    }
    return mask;
#else
    return Portable::BytesEqualMask64(words, byte);
#endif
}

}  // namespace Platform
