// The three most used transformations (upper case, trim, replace) over 1M STRING values,
// each beside a plain std::string loop doing the same work, measured in the same iteration.
// Setting up the fresh values each iteration is not timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "engine/values/Transformation.h"

namespace {

// Every benchmark hands Compare a TransformationSpec and a lambda that edits a std::string in
// place and says whether it did. Compare takes the shared texts of Inputs, built once on first
// use, and in each iteration copies them into fresh Values and fresh strings. It then times
// TransformValue over the first set and the lambda over the second, and turns the summed times
// into rate counters. The spec and its lambda must describe the same edit, or the ratio compares
// different work.
constexpr size_t kCount = 1000000;

const std::vector<std::string>& Inputs() {
    static const std::vector<std::string> texts = [] {
        std::mt19937_64 rng(7);
        std::vector<std::string> out;
        out.reserve(kCount);
        for (size_t i = 0; i < kCount; ++i) {
            // Up to two blanks on either side give Trim its work; the 4 to 27 characters between
            // them are never blank, so no text is blank throughout.
            std::string t(rng() % 3, ' ');
            size_t len = 4 + rng() % 24;
            for (size_t j = 0; j < len; ++j) {
                // About one character in eight is a dash, the text that Replace looks for.
                if (rng() % 8 == 0) t += '-';
                else t += static_cast<char>((rng() % 2 ? 'a' : 'A') + rng() % 26);
            }
            t.append(rng() % 3, ' ');
            out.push_back(std::move(t));
        }
        return out;
    }();
    return texts;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

template <typename Peer>
void Compare(benchmark::State& state, const TransformationSpec& spec, Peer peer) {
    const std::vector<std::string>& in = Inputs();
    double oursSeconds = 0, peerSeconds = 0;
    size_t changed = 0;
    for (auto _ : state) {
        std::vector<Value> values;
        values.reserve(in.size());
        for (const std::string& s : in) values.push_back(Value::FromText(s, DataType::STRING));
        // Both sides edit in place, so each iteration needs new copies; a second pass over edited
        // texts would find little left to change.
        std::vector<std::string> texts = in;

        Clock::time_point t0 = Clock::now();
        for (Value& v : values) changed += TransformValue(v, spec) ? 1 : 0;
        Clock::time_point t1 = Clock::now();
        for (std::string& t : texts) changed += peer(t) ? 1 : 0;
        Clock::time_point t2 = Clock::now();
        oursSeconds += Seconds(t0, t1);
        peerSeconds += Seconds(t1, t2);
        benchmark::DoNotOptimize(values.data());
        benchmark::DoNotOptimize(texts.data());
    }
    benchmark::DoNotOptimize(changed);
    double n = static_cast<double>(state.iterations()) * static_cast<double>(in.size());
    state.counters["values_per_s"] = oursSeconds > 0 ? n / oursSeconds : 0;
    state.counters["peer_per_s"] = peerSeconds > 0 ? n / peerSeconds : 0;
    // With ours at 0.05 s and the peer at 0.10 s this gives 2: above 1 means ours is faster.
    state.counters["ratio_ours_to_peer"] = oursSeconds > 0 ? peerSeconds / oursSeconds : 0;  // our speed over the peer's
}

TransformationSpec Spec(Transformation code, const char* a = "", const char* b = "") {
    TransformationSpec spec;
    spec.code = static_cast<uint32_t>(code);
    spec.SetParameter(0, a);
    spec.SetParameter(1, b);
    return spec;
}

void BM_Uppercase(benchmark::State& state) {
    Compare(state, Spec(Transformation::Uppercase), [](std::string& t) {
        bool changed = false;
        for (char& c : t) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 32);
                changed = true;
            }
        }
        return changed;
    });
}

void BM_Trim(benchmark::State& state) {
    Compare(state, Spec(Transformation::Trim), [](std::string& t) {
        size_t begin = t.find_first_not_of(" \t\r\n");
        if (begin == std::string::npos) return false;
        size_t end = t.find_last_not_of(" \t\r\n");
        // For two blanks, "ab" and one blank, begin is 2 and end is 3, so 3 + 1 - 2 = 2 characters
        // stay.
        t = t.substr(begin, end + 1 - begin);
        return true;
    });
}

void BM_Replace(benchmark::State& state) {
    Compare(state, Spec(Transformation::Replace, "-", "+="), [](std::string& t) {
        size_t pos = t.find('-');
        if (pos == std::string::npos) return false;
        while (pos != std::string::npos) {
            t.replace(pos, 1, "+=");
            // Resumes behind the inserted "+=": in "a-b" the dash at 1 gives "a+=b" and the search
            // goes on at 3.
            pos = t.find('-', pos + 2);
        }
        return true;
    });
}

}  // namespace

BENCHMARK(BM_Uppercase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trim)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replace)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
