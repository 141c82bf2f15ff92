/*
 * Draws random numbers and typed random values for generated test data. The shared engine is used
 * under its mutex; the free functions take any engine without locking, so the caller must be its
 * only user during the call. The one-argument MakeRandomValue joins the two: it takes a seed from
 * the shared engine and draws from a local one.
 */
#include "ui/database_browser/filling/TestDataEngine.h"

#include <chrono>
#include <string>

#include "engine/platform/System.h"

TestDataEngine& TestDataEngine::Shared() {
    static TestDataEngine shared;
    return shared;
}

TestDataEngine::TestDataEngine() : engine(std::random_device{}()) {}

int64_t TestDataEngine::Uniform(int64_t low, int64_t high) {
    std::lock_guard<std::mutex> guard(mutex);
    return DrawInteger(engine, low, high);
}

uint32_t TestDataEngine::NextSeed() {
    std::lock_guard<std::mutex> guard(mutex);
    return static_cast<uint32_t>(engine());
}

void TestDataEngine::Reseed(uint32_t seed) {
    std::lock_guard<std::mutex> guard(mutex);
    engine.seed(seed);
}

// Both ends can be drawn; low must not exceed high.
int64_t DrawInteger(std::mt19937& engine, int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(engine);
}

double DrawReal(std::mt19937& engine, double low, double high) {
    // Scales a draw from [0, 1): for -90 to 90, a draw of 0.75 gives 45.
    return low + (high - low) * std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

std::optional<Value> DrawRandomValue(DataType type, std::mt19937& engine, int64_t nowMs) {
    constexpr CompareOp op = CompareOp::EqualsCaseSensitive;
    switch (type) {
        case DataType::STRING:
            return Value::FromText("Value_" + std::to_string(DrawInteger(engine, 0, 9999)), DataType::STRING, op);
        case DataType::INTEGER:
            return Value::FromInt64(DrawInteger(engine, -9999, 9999), DataType::INTEGER, op);
        case DataType::DATETIME:
            // At least 1 ms before nowMs and at most 100,000,000,000 ms, about 1157 days.
            return Value::FromInt64(nowMs - DrawInteger(engine, 1, 100000000000LL), DataType::DATETIME, op);
        case DataType::CURRENCY:
            return Value::FromInt64(DrawInteger(engine, -100000, 100000), DataType::CURRENCY, op);
        case DataType::DOUBLE:
            return Value::FromDouble(DrawReal(engine, -100, 100), DataType::DOUBLE, op);
        case DataType::FLOAT: {
            Value value = Value::FromFloat(static_cast<float>(DrawReal(engine, -1000, 1000)));
            value.SetOp(op);
            return value;
        }
        case DataType::LATITUDE:
            return Value::FromDouble(DrawReal(engine, -90, 90), DataType::LATITUDE, op);
        case DataType::LONGITUDE:
            return Value::FromDouble(DrawReal(engine, -180, 180), DataType::LONGITUDE, op);
        case DataType::ALTITUDE:
            return Value::FromDouble(DrawReal(engine, -1500, 60000), DataType::ALTITUDE, op);
        default:
            // Callers must expect this for types without a case above; MakeRandomValue turns it
            // into null.
            return std::nullopt;
    }
}

std::unique_ptr<Value> MakeRandomValue(DataType type, std::mt19937& engine, int64_t nowMs) {
    std::optional<Value> value = DrawRandomValue(type, engine, nowMs);
    return value ? std::make_unique<Value>(std::move(*value)) : nullptr;
}

std::unique_ptr<Value> MakeRandomValue(DataType type) {
    // Only the seed is drawn under the lock. Setting up a whole engine per value suits single
    // values, not bulk drawing.
    std::mt19937 engine(TestDataEngine::Shared().NextSeed());
    return MakeRandomValue(type, engine, Platform::SystemMilliseconds());
}
