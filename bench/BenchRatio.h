#pragma once
// Console reporting plus one line per (ours, peer) pair with the ratio of their byte
// rates, so every run shows how close the engine comes to its natural peer.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // ours / peer are benchmark names without their "/..." suffixes.
    void AddPair(const std::string& ours, const std::string& peer) { pairs_.push_back({ours, peer}); }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find('/'));
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) rates_[name] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        for (const auto& [ours, peer] : pairs_) {
            auto a = rates_.find(ours);
            auto b = rates_.find(peer);
            if (a == rates_.end() || b == rates_.end() || b->second <= 0) continue;
            std::printf("ratio %s / %s: %.2f (%.0f MiB/s vs %.0f MiB/s)\n", ours.c_str(), peer.c_str(),
                        a->second / b->second, a->second / 1048576.0, b->second / 1048576.0);
        }
        std::fflush(stdout);
    }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::map<std::string, double> rates_;
};
