// Value parsing and matching over 1M values, each beside its plain peer measured in the
// same iteration: std::from_chars for numbers (and for the six fields of a date-time),
// a string copy for texts, strcasecmp / strcasestr for the two text operators.
#include <strings.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/values/Value.h"

namespace {

// MakeInputs writes a million texts per type from a fixed seed, and Inputs keeps them for the
// whole run. Each benchmark gives Compare two callables over the same texts, ours and the peer's,
// and Compare times them back to back and reports nanoseconds per value and their ratio. The parse
// benchmarks re-read one Value from text after text, while the two operator benchmarks go through
// CompareTexts with a prepared operand. Each callable passes its sum or match count to
// DoNotOptimize, without which the compiler could drop the measured loop.
constexpr size_t kCount = 1000000;

std::vector<std::string> MakeInputs(DataType type) {
    std::mt19937_64 rng(42);
    std::vector<std::string> out;
    out.reserve(kCount);
    char buffer[64];
    for (size_t i = 0; i < kCount; ++i) {
        switch (type) {
            case DataType::INTEGER: {
                // The shift by 0 to 62 bits varies the number of digits: unshifted numbers use the
                // full 64-bit range, while a shift of 60 leaves only -8 to 7.
                int64_t n = static_cast<int64_t>(rng()) >> (rng() % 63);
                // to_chars writes no terminating zero, so the text is built from the buffer's
                // start and the returned end pointer.
                out.emplace_back(buffer, std::to_chars(buffer, buffer + sizeof(buffer), n).ptr);
                break;
            }
            case DataType::DOUBLE: {
                // Thousandths between -1000000.000 and 999999.999: a remainder of 1234567 becomes
                // -998765433 and then -998765.433.
                double x = static_cast<double>(static_cast<int64_t>(rng() % 2000000000) - 1000000000) / 1000.0;
                out.emplace_back(buffer, std::to_chars(buffer, buffer + sizeof(buffer), x, std::chars_format::fixed, 3).ptr);
                break;
            }
            case DataType::DATETIME: {
                // Days stop at 28 so that each date exists in every month, and the zero-padded
                // widths put every field at a fixed offset, which the peer in BM_ParseDateTime
                // relies on.
                std::snprintf(buffer, sizeof(buffer), "%04u-%02u-%02uT%02u:%02u:%02u", unsigned(1971 + rng() % 60),
                              unsigned(1 + rng() % 12), unsigned(1 + rng() % 28), unsigned(rng() % 24),
                              unsigned(rng() % 60), unsigned(rng() % 60));
                out.emplace_back(buffer);
                break;
            }
            default: {
                std::string word;
                size_t len = 4 + rng() % 20;
                for (size_t j = 0; j < len; ++j) word += static_cast<char>((rng() % 2 ? 'a' : 'A') + rng() % 26);
                out.push_back(word);
                break;
            }
        }
    }
    return out;
}

const std::vector<std::string>& Inputs(DataType type) {
    // The first call builds all four sets, whatever type it asks for. Callers fetch their texts
    // before Compare starts, so this cost stays out of the timed loop.
    static std::vector<std::string> ints = MakeInputs(DataType::INTEGER);
    static std::vector<std::string> doubles = MakeInputs(DataType::DOUBLE);
    static std::vector<std::string> dates = MakeInputs(DataType::DATETIME);
    static std::vector<std::string> texts = MakeInputs(DataType::STRING);
    switch (type) {
        case DataType::INTEGER: return ints;
        case DataType::DOUBLE: return doubles;
        case DataType::DATETIME: return dates;
        default: return texts;
    }
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Runs ours and the peer once per iteration and reports both per item and their ratio.
template <typename Ours, typename Peer>
void Compare(benchmark::State& state, size_t items, Ours ours, Peer peer) {
    double oursSeconds = 0, peerSeconds = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        ours();
        // One reading ends our span and starts the peer's, so nothing may be put between the two
        // calls without being charged to one of them.
        Clock::time_point t1 = Clock::now();
        peer();
        Clock::time_point t2 = Clock::now();
        oursSeconds += Seconds(t0, t1);
        peerSeconds += Seconds(t1, t2);
    }
    double n = static_cast<double>(state.iterations()) * static_cast<double>(items);
    // Total seconds over all values of all iterations: 0.02 s for two iterations of 1M values is
    // 10 ns.
    state.counters["ns_value"] = oursSeconds * 1e9 / n;
    state.counters["ns_peer"] = peerSeconds * 1e9 / n;
    state.counters["ratio_ours_to_peer"] = oursSeconds > 0 ? peerSeconds / oursSeconds : 0;  // our speed over the peer's
    // The library derives its items per second from its own timer, which runs over both callables;
    // ns_value is the figure for ours alone.
    state.SetItemsProcessed(static_cast<int64_t>(n));
}

// Our side of every parse benchmark: one Value re-read from each text, payloads summed.
uint64_t ParseWithValue(DataType type, const std::vector<std::string>& in) {
    Value v = Value::FromText("", type);
    uint64_t sum = 0;
    for (const std::string& s : in) {
        v.SetFromText(s);
        // The payload is added as raw bits for every type, doubles included; the sum is unsigned,
        // so it may wrap, and only its dependence on each parse matters.
        sum += v.PayloadBits();
    }
    return sum;
}

void BM_ParseInteger(benchmark::State& state) {
    const std::vector<std::string>& in = Inputs(DataType::INTEGER);
    Compare(
        state, in.size(),
        [&] { benchmark::DoNotOptimize(ParseWithValue(DataType::INTEGER, in)); },
        [&] {
            int64_t sum = 0;
            for (const std::string& s : in) {
                // from_chars leaves its target untouched when it fails, so the reset keeps the
                // previous number from being counted again.
                int64_t n = 0;
                std::from_chars(s.data(), s.data() + s.size(), n);
                sum += n;
            }
            benchmark::DoNotOptimize(sum);
        });
}

void BM_ParseDouble(benchmark::State& state) {
    const std::vector<std::string>& in = Inputs(DataType::DOUBLE);
    Compare(
        state, in.size(),
        [&] { benchmark::DoNotOptimize(ParseWithValue(DataType::DOUBLE, in)); },
        [&] {
            double sum = 0;
            for (const std::string& s : in) {
                double x = 0;
                std::from_chars(s.data(), s.data() + s.size(), x);
                sum += x;
            }
            benchmark::DoNotOptimize(sum);
        });
}

void BM_ParseDateTime(benchmark::State& state) {
    const std::vector<std::string>& in = Inputs(DataType::DATETIME);
    Compare(
        state, in.size(),
        [&] { benchmark::DoNotOptimize(ParseWithValue(DataType::DATETIME, in)); },
        [&] {
            // The six numeric fields read with from_chars, no calendar arithmetic.
            int64_t sum = 0;
            for (const std::string& s : in) {
                // Start and length of each field: in "2024-02-07T09:05:30" the entry 5 with length
                // 2 reads "02". The separators are skipped, not checked.
                static const size_t kAt[6] = {0, 5, 8, 11, 14, 17};
                static const size_t kLen[6] = {4, 2, 2, 2, 2, 2};
                for (int f = 0; f < 6; ++f) {
                    int field = 0;
                    std::from_chars(s.data() + kAt[f], s.data() + kAt[f] + kLen[f], field);
                    sum += field;
                }
            }
            benchmark::DoNotOptimize(sum);
        });
}

void BM_ParseString(benchmark::State& state) {
    const std::vector<std::string>& in = Inputs(DataType::STRING);
    Compare(
        state, in.size(),
        [&] {
            Value v = Value::FromText("", DataType::STRING);
            unsigned sum = 0;
            for (const std::string& s : in) {
                v.SetFromText(s);
                // Our time includes a Hash1 call per text, where the peer only adds up sizes.
                sum += v.Hash1();
            }
            benchmark::DoNotOptimize(sum);
        },
        [&] {
            // Kept across the loop so that its buffer is reused; it allocates only when a text
            // exceeds the capacity reached so far.
            std::string copy;
            size_t sum = 0;
            for (const std::string& s : in) {
                copy = s;
                sum += copy.size();
            }
            benchmark::DoNotOptimize(sum);
        });
}

// Candidates as a values block scan sees them: stored texts matched through CompareRaw.
void CompareTexts(benchmark::State& state, CompareOp op, const char* operandText,
                  int (*peer)(const char*, const char*)) {
    const std::vector<std::string>& in = Inputs(DataType::STRING);
    // Built once outside the timed callables, so preparing the operand is not part of the time per
    // value.
    Value operand = Value::FromText(operandText, DataType::STRING, op);
    Compare(
        state, in.size(),
        [&] {
            size_t matches = 0;
            // CompareRaw reports a match as 0, while the peers return nonzero for one, hence the
            // test here and the plain sum on the other side.
            for (const std::string& s : in) matches += operand.CompareRaw(s.c_str()) == 0;
            benchmark::DoNotOptimize(matches);
        },
        [&] {
            size_t matches = 0;
            for (const std::string& s : in) matches += peer(s.c_str(), operandText);
            benchmark::DoNotOptimize(matches);
        });
}

// strcasecmp gives 0 for equal texts, so the result is turned round to count 1 per match.
int EqualsPeer(const char* candidate, const char* operand) { return strcasecmp(operand, candidate) == 0; }
int ContainsPeer(const char* candidate, const char* operand) { return strcasestr(candidate, operand) != nullptr; }

// The candidates are random texts of 4 to 23 letters, so hardly any equals the operand: this
// measures rejecting a candidate. "xyz" turns up in well under one text in a hundred, so the
// Contains run mostly searches whole texts in vain.
void BM_CompareEquals(benchmark::State& state) { CompareTexts(state, CompareOp::Equals, "abcdefgh", EqualsPeer); }
void BM_CompareContains(benchmark::State& state) { CompareTexts(state, CompareOp::Contains, "xyz", ContainsPeer); }

}  // namespace

// The unit applies to the library's own time columns; the counters set in Compare stay in
// nanoseconds per value.
BENCHMARK(BM_ParseInteger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDateTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareEquals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareContains)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
