#include "engine/platform/Sha1Compress.h"

#include <cstring>

#include "engine/platform/Cpu.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define VB_SHA1_X86 1
#endif

namespace Platform {

namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadWordLE(const unsigned char* p) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    return kLittleEndianHost ? word : ByteSwap32(word);
}

}  // namespace

// Fully unrolled with the five working variables renamed from step to step instead of moved,
// and the schedule in a 16-word ring indexed by constants, so that the compiler keeps the
// state in registers and no step pays for a shuffle or a branch.
void Portable::Sha1CompressLE(uint32_t state[5], const void* pieces, size_t count) {
    const auto* p = static_cast<const unsigned char*>(pieces);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (size_t piece = 0; piece < count; ++piece, p += 64) {
        uint32_t w[16];
        const uint32_t sa = a, sb = b, sc = c, sd = d, se = e;

#define VB_SHA1_LOAD(t) (w[t] = LoadWordLE(p + 4 * (t)))
#define VB_SHA1_NEXT(t) \
    (w[(t)&15] = Rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))
#define VB_SHA1_CHOOSE(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define VB_SHA1_PARITY(x, y, z) ((x) ^ (y) ^ (z))
#define VB_SHA1_MAJORITY(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
#define VB_SHA1_STEP(f, k, word, v, x, y, z, u) \
    u += Rotl(v, 5) + f(x, y, z) + (k) + (word);  \
    x = Rotl(x, 30);
#define VB_SHA1_FIVE(f, k, word, t)                        \
    VB_SHA1_STEP(f, k, word(t), a, b, c, d, e)             \
    VB_SHA1_STEP(f, k, word((t) + 1), e, a, b, c, d)       \
    VB_SHA1_STEP(f, k, word((t) + 2), d, e, a, b, c)       \
    VB_SHA1_STEP(f, k, word((t) + 3), c, d, e, a, b)       \
    VB_SHA1_STEP(f, k, word((t) + 4), b, c, d, e, a)
#define VB_SHA1_TWENTY(f, k, t)             \
    VB_SHA1_FIVE(f, k, VB_SHA1_NEXT, t)      \
    VB_SHA1_FIVE(f, k, VB_SHA1_NEXT, (t) + 5)  \
    VB_SHA1_FIVE(f, k, VB_SHA1_NEXT, (t) + 10) \
    VB_SHA1_FIVE(f, k, VB_SHA1_NEXT, (t) + 15)

        VB_SHA1_FIVE(VB_SHA1_CHOOSE, 0x5A827999u, VB_SHA1_LOAD, 0)
        VB_SHA1_FIVE(VB_SHA1_CHOOSE, 0x5A827999u, VB_SHA1_LOAD, 5)
        VB_SHA1_FIVE(VB_SHA1_CHOOSE, 0x5A827999u, VB_SHA1_LOAD, 10)
        VB_SHA1_STEP(VB_SHA1_CHOOSE, 0x5A827999u, VB_SHA1_LOAD(15), a, b, c, d, e)
        VB_SHA1_STEP(VB_SHA1_CHOOSE, 0x5A827999u, VB_SHA1_NEXT(16), e, a, b, c, d)
        VB_SHA1_STEP(VB_SHA1_CHOOSE, 0x5A827999u, VB_SHA1_NEXT(17), d, e, a, b, c)
        VB_SHA1_STEP(VB_SHA1_CHOOSE, 0x5A827999u, VB_SHA1_NEXT(18), c, d, e, a, b)
        VB_SHA1_STEP(VB_SHA1_CHOOSE, 0x5A827999u, VB_SHA1_NEXT(19), b, c, d, e, a)
        VB_SHA1_TWENTY(VB_SHA1_PARITY, 0x6ED9EBA1u, 20)
        VB_SHA1_TWENTY(VB_SHA1_MAJORITY, 0x8F1BBCDCu, 40)
        VB_SHA1_TWENTY(VB_SHA1_PARITY, 0xCA62C1D6u, 60)

#undef VB_SHA1_TWENTY
#undef VB_SHA1_FIVE
#undef VB_SHA1_STEP
#undef VB_SHA1_MAJORITY
#undef VB_SHA1_PARITY
#undef VB_SHA1_CHOOSE
#undef VB_SHA1_NEXT
#undef VB_SHA1_LOAD

        a += sa, b += sb, c += sc, d += sd, e += se;
    }
    state[0] = a, state[1] = b, state[2] = c, state[3] = d, state[4] = e;
}

#if defined(VB_SHA1_X86)

namespace {

// Compiled for the SHA instructions alone, so the rest of the program still runs on a processor
// without them; only called once HasSha1Instructions() said yes. Each rounds instruction does
// four steps with A..D packed high lane first; the message words already sit low byte first,
// so reversing the word order in a load is all the standard big-endian byte shuffle would do
// that is still needed here.
__attribute__((target("sha,sse4.1"))) void CompressWithShaInstructions(uint32_t state[5], const void* pieces,
                                                                        size_t count) {
    const auto* p = static_cast<const unsigned char*>(pieces);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (size_t piece = 0; piece < count; ++piece, p += 64) {
        const __m128i savedAbcd = abcd;
        const __m128i savedE = e0;
        __m128i m0 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 0x1B);
        __m128i m1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), 0x1B);
        __m128i m2 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), 0x1B);
        __m128i m3 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), 0x1B);

        // Steps 0-3: E enters by a plain add; later groups take E from A four steps back.
        __m128i before = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e0, m0), 0);

#define VB_SHA1_GROUP(f, word)                                          \
    {                                                                   \
        const __m128i withE = _mm_sha1nexte_epu32(before, word);        \
        before = abcd;                                                  \
        abcd = _mm_sha1rnds4_epu32(abcd, withE, f);                     \
    }
// The next four schedule words from the sixteen before them, into the oldest's register.
#define VB_SHA1_SCHEDULE(oldest, second, third, newest) \
    oldest = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(oldest, second), third), newest);

        VB_SHA1_GROUP(0, m1)
        VB_SHA1_GROUP(0, m2)
        VB_SHA1_GROUP(0, m3)
        VB_SHA1_SCHEDULE(m0, m1, m2, m3) VB_SHA1_GROUP(0, m0)   // steps 16-19
        VB_SHA1_SCHEDULE(m1, m2, m3, m0) VB_SHA1_GROUP(1, m1)   // 20-23
        VB_SHA1_SCHEDULE(m2, m3, m0, m1) VB_SHA1_GROUP(1, m2)
        VB_SHA1_SCHEDULE(m3, m0, m1, m2) VB_SHA1_GROUP(1, m3)
        VB_SHA1_SCHEDULE(m0, m1, m2, m3) VB_SHA1_GROUP(1, m0)
        VB_SHA1_SCHEDULE(m1, m2, m3, m0) VB_SHA1_GROUP(1, m1)
        VB_SHA1_SCHEDULE(m2, m3, m0, m1) VB_SHA1_GROUP(2, m2)   // 40-43
        VB_SHA1_SCHEDULE(m3, m0, m1, m2) VB_SHA1_GROUP(2, m3)
        VB_SHA1_SCHEDULE(m0, m1, m2, m3) VB_SHA1_GROUP(2, m0)
        VB_SHA1_SCHEDULE(m1, m2, m3, m0) VB_SHA1_GROUP(2, m1)
        VB_SHA1_SCHEDULE(m2, m3, m0, m1) VB_SHA1_GROUP(2, m2)
        VB_SHA1_SCHEDULE(m3, m0, m1, m2) VB_SHA1_GROUP(3, m3)   // 60-63
        VB_SHA1_SCHEDULE(m0, m1, m2, m3) VB_SHA1_GROUP(3, m0)
        VB_SHA1_SCHEDULE(m1, m2, m3, m0) VB_SHA1_GROUP(3, m1)
        VB_SHA1_SCHEDULE(m2, m3, m0, m1) VB_SHA1_GROUP(3, m2)
        VB_SHA1_SCHEDULE(m3, m0, m1, m2) VB_SHA1_GROUP(3, m3)   // 76-79

#undef VB_SHA1_SCHEDULE
#undef VB_SHA1_GROUP

        // E after the last step is A four steps back, rotated; the saved E is added in the same move.
        e0 = _mm_sha1nexte_epu32(before, savedE);
        abcd = _mm_add_epi32(abcd, savedAbcd);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

bool AskProcessorForSha() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool sse41 = (ecx & bit_SSE4_1) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return sse41 && (ebx & bit_SHA) != 0;
}

}  // namespace

bool HasSha1Instructions() {
    static const bool has = AskProcessorForSha();
    return has;
}

void Sha1CompressLE(uint32_t state[5], const void* pieces, size_t count) {
    if (HasSha1Instructions()) {
        CompressWithShaInstructions(state, pieces, count);
    } else {
        Portable::Sha1CompressLE(state, pieces, count);
    }
}

#else

bool HasSha1Instructions() { return false; }

void Sha1CompressLE(uint32_t state[5], const void* pieces, size_t count) {
    Portable::Sha1CompressLE(state, pieces, count);
}

#endif

}  // namespace Platform
