/*
 * Supplies 32-bit random numbers from one process-wide Mersenne Twister, seeded on the first draw,
 * and the system time in milliseconds. The mutex guards both the generator and g_reseeded, so
 * threads share one sequence.
 */
#include "engine/values/Random.h"

#include <mutex>
#include <random>

#include "engine/platform/System.h"

namespace {

std::mutex& GeneratorMutex() {
    static std::mutex mutex;
    return mutex;
}

std::mt19937& Generator() {
    static std::mt19937 generator;  // default seed 5489 until the first draw reseeds it
    return generator;
}

bool g_reseeded = false;

void Reseed(std::mt19937& generator) {
    uint32_t words[8];
    std::random_device device;
    for (auto& w : words) w = device();
    uint64_t clock = static_cast<uint64_t>(Platform::SystemMilliseconds());
    uint64_t steady = static_cast<uint64_t>(Platform::SteadyNanoseconds());
    // The clocks are mixed in by XOR, so the seed still varies if random_device yields a fixed
    // sequence.
    words[0] ^= static_cast<uint32_t>(clock);
    words[1] ^= static_cast<uint32_t>(clock >> 32);
    words[2] ^= static_cast<uint32_t>(steady);
    words[3] ^= static_cast<uint32_t>(steady >> 32);
    std::seed_seq seq(std::begin(words), std::end(words));
    generator.seed(seq);
}

}  // namespace

uint32_t NextRandom32() {
    std::lock_guard<std::mutex> lock(GeneratorMutex());
    std::mt19937& generator = Generator();
    if (!g_reseeded) {
        Reseed(generator);
        // Set only after Reseed returns: if random_device throws, the next draw tries again.
        g_reseeded = true;
    }
    return static_cast<uint32_t>(generator());
}

int64_t NowMilliseconds() { return Platform::SystemMilliseconds(); }
