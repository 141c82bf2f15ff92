#pragma once
// The random source of the test-data generators (test tables, test definitions): one
// Mersenne twister for the process, seeded once from a non-deterministic device. Draws
// from it are serialised; a worker that draws often takes an engine of its own, seeded
// from the shared one, so the workers never wait on each other per value.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

#include "engine/values/Value.h"

class TestDataEngine {
public:
    // The process's engine.
    static TestDataEngine& Shared();

    // Any thread. A uniform integer of [low, high].
    int64_t Uniform(int64_t low, int64_t high);
    // Any thread. The seed of a worker's own engine.
    uint32_t NextSeed();
    // Tests: the sequence from now on is fixed by seed.
    void Reseed(uint32_t seed);

private:
    TestDataEngine();

    std::mutex mutex;
    std::mt19937 engine;
};

// Uniform draws over closed integer ranges and half-open real ranges of one engine.
int64_t DrawInteger(std::mt19937& engine, int64_t low, int64_t high);
double DrawReal(std::mt19937& engine, double low, double high);

// A new random value of the type (operator EqualsCaseSensitive), or null for a type that
// has no random values (UNKNOWN, CHAR, BOOLEAN, FORMULA, VORLETID). nowMs: the moment
// DATETIME values lie before.
std::unique_ptr<Value> MakeRandomValue(DataType type, std::mt19937& engine, int64_t nowMs);
// The same as a value of its own: a worker drawing millions keeps them in one array.
std::optional<Value> DrawRandomValue(DataType type, std::mt19937& engine, int64_t nowMs);
// The same, drawn from the shared engine at the current time.
std::unique_ptr<Value> MakeRandomValue(DataType type);
