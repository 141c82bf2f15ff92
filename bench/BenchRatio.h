#pragma once
// Console reporting plus one line per (ours, peer) pair with the ratio of their rates, so
// every run shows how close the engine comes to its natural peer. A ratio is our speed over
// the peer's: above 1 we are faster.
//
// Runs are kept per function, argument list and thread count. Each run of ours is paired
// with the peer's run of the same arguments and threads; a peer that takes no arguments
// pairs with every argument of ours at its own thread count. Runs at different thread
// counts are never paired.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // ours / peer are benchmark function names (the name before any "/").
    void AddPair(const std::string& ours, const std::string& peer) { pairs_.push_back({ours, peer}); }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // With repetitions the mean stands for the run; otherwise each iteration run does.
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if (run.run_type == Run::RT_Aggregate && !mean) continue;
            Figure f;
            if (auto it = run.counters.find("bytes_per_second"); it != run.counters.end()) {
                f = {it->second, true, "B/s"};
            } else if (auto items = run.counters.find("items_per_second"); items != run.counters.end()) {
                f = {items->second, false, "/s"};
            } else {
                const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
                if (seconds <= 0) continue;
                f = {1.0 / seconds, false, " runs/s"};
            }
            figures_[Key{run.run_name.function_name, run.run_name.args, run.threads}] = f;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The rate of one run (bytes, else items, else iterations per second); 0 when it did not run.
    double Rate(const std::string& function, const std::string& args = "", int64_t threads = 1) const {
        auto it = figures_.find(Key{function, args, threads});
        return it == figures_.end() ? 0.0 : it->second.rate;
    }

    // Our rate over the peer's for the same arguments and threads; 0 when either is missing.
    double Ratio(const std::string& ours, const std::string& peer, const std::string& args = "",
                 int64_t threads = 1) const {
        const Figure* a = Find(Key{ours, args, threads});
        const Figure* b = PeerOf(peer, Key{ours, args, threads});
        return a && b && b->rate > 0 ? a->rate / b->rate : 0.0;
    }

    void PrintRatios() const {
        for (const auto& [ours, peer] : pairs_) {
            for (const auto& [key, a] : figures_) {
                if (std::get<0>(key) != ours) continue;
                const Figure* b = PeerOf(peer, key);
                if (!b || b->rate <= 0) continue;
                std::string suffix = std::get<1>(key).empty() ? "" : "/" + std::get<1>(key);
                if (std::get<2>(key) != 1) suffix += "/threads:" + std::to_string(std::get<2>(key));
                std::printf("ratio %s%s / %s%s: %.2f (%s vs %s)\n", ours.c_str(), suffix.c_str(), peer.c_str(),
                            suffix.c_str(), a.rate / b->rate, a.Text().c_str(), b->Text().c_str());
            }
        }
        std::fflush(stdout);
    }

private:
    struct Figure {
        double rate = 0;
        bool bytes = false;  // binary prefixes (MiB/s) rather than decimal ones (M/s)
        const char* unit = "";

        std::string Text() const {
            const double step = bytes ? 1024.0 : 1000.0;
            const char* const decimal[] = {"", "k", "M", "G", "T"};
            const char* const binary[] = {"", "Ki", "Mi", "Gi", "Ti"};
            double value = rate;
            int at = 0;
            while (value >= step && at < 4) value /= step, ++at;
            char text[64];
            std::snprintf(text, sizeof text, "%.3g %s%s", value, bytes ? binary[at] : decimal[at], unit);
            return text;
        }
    };
    using Key = std::tuple<std::string, std::string, int64_t>;  // function, arguments, threads

    const Figure* Find(const Key& key) const {
        auto it = figures_.find(key);
        return it == figures_.end() ? nullptr : &it->second;
    }
    const Figure* PeerOf(const std::string& peer, const Key& ours) const {
        if (const Figure* same = Find(Key{peer, std::get<1>(ours), std::get<2>(ours)})) return same;
        return Find(Key{peer, "", std::get<2>(ours)});
    }

    std::vector<std::pair<std::string, std::string>> pairs_;
    std::map<Key, Figure> figures_;
};
