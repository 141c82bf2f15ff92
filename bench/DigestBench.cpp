// The object digest over 256 MiB (its SHA-instruction form where the processor has one, and
// the portable fallback) against a plain SHA-1 compression loop (big-endian
// words, as FIPS 180-4) and against the system's sha1sum reading the same bytes.

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "engine/platform/Cpu.h"
#include "engine/platform/Sha1Compress.h"
#include "engine/values/ObjectDigest.h"

namespace {

// Times four ways of hashing one buffer, so that their speeds can be set against each other. main
// fills g_data with pseudo-random bytes and writes the same bytes to g_file before any benchmark
// runs; three benchmarks hash the buffer in memory, and the fourth starts a command that reads the
// file. The in-memory loops take whole blocks and add no SHA-1 padding, so kBytes has to stay a
// multiple of 64.
constexpr size_t kBytes = 256ULL << 20;
std::unique_ptr<unsigned char[]> g_data;
std::string g_file;

// n has to lie in 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// A plain SHA-1 compression loop over whole 64-byte pieces.
void PlainSha1(const unsigned char* p, size_t bytes, uint32_t h[5]) {
    for (size_t at = 0; at < bytes; at += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) {
            const unsigned char* b = p + at + 4 * i;
            w[i] = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int t = 0; t < 80; ++t) {
            uint32_t word = w[t & 15];
            if (t >= 16) {
                // The schedule lives in a ring of 16 words instead of an array of 80. Modulo 16, t
                // + 13 is t - 3, t + 8 is t - 8 and t + 2 is t - 14, while slot t still holds word
                // t - 16. At t = 16 this reads slots 13, 8, 2 and 0, then overwrites slot 0.
                word = Rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
                w[t & 15] = word;
            }
            uint32_t f, k;
            if (t < 20) f = (b & c) | (~b & d), k = 0x5A827999;
            else if (t < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (t < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else f = b ^ c ^ d, k = 0xCA62C1D6;
            uint32_t temp = Rotl(a, 5) + f + e + k + word;
            // The order matters: each variable is handed on before it is overwritten, and temp was
            // computed from the old values of all five.
            e = d, d = c, c = Rotl(b, 30), b = a, a = temp;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
}

void BM_ObjectDigest(benchmark::State& state) {
    for (auto _ : state) {
        Sha1 sha;
        sha.HashBlocks(g_data.get(), kBytes / Sha1::kBlockBytes);
        benchmark::DoNotOptimize(sha.HexDigest());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

// The fallback used on processors without the SHA instructions, over the same bytes.
void BM_ObjectDigestPortable(benchmark::State& state) {
    for (auto _ : state) {
        // SHA-1's standard starting state, set afresh so that each iteration does identical work.
        uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
        Platform::Portable::Sha1CompressLE(h, g_data.get(), kBytes / 64);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_PlainSha1(benchmark::State& state) {
    for (auto _ : state) {
        uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
        PlainSha1(g_data.get(), kBytes, h);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_Sha1sum(benchmark::State& state) {
    // Discarding the output keeps terminal writes out of the time; starting the shell and the
    // process stays in it.
    std::string command = "sha1sum '" + g_file + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("sha1sum failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

}  // namespace

BENCHMARK(BM_ObjectDigest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ObjectDigestPortable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSha1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sha1sum)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_data.reset(new unsigned char[kBytes]);
    // The xorshift state must not start at zero, or every word it gives would be zero.
    uint64_t x = 88172645463325252ULL;
    for (size_t i = 0; i < kBytes; i += 8) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        std::memcpy(&g_data[i], &x, 8);
    }
    g_file = (std::filesystem::temp_directory_path() / ("vbbench-digest-" + std::to_string(::getpid()) + ".bin")).string();
    {
        // The inner scope closes the stream, so its buffered bytes are handed to the system before
        // sha1sum opens the file.
        std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(g_data.get()), static_cast<std::streamsize>(kBytes));
    }
    RatioReporter reporter;
    reporter.AddPair("BM_ObjectDigest", "BM_PlainSha1");
    reporter.AddPair("BM_ObjectDigest", "BM_Sha1sum");
    reporter.AddPair("BM_ObjectDigestPortable", "BM_PlainSha1");
    reporter.AddPair("BM_ObjectDigestPortable", "BM_Sha1sum");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    std::error_code ec;
    std::filesystem::remove(g_file, ec);
    benchmark::Shutdown();
    return 0;
}
