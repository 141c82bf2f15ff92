// Parallel runs in the shape of a table load's inserts: callers (the load's consumers) each
// make many calls of five parallel steps, one of them nested (a column's worker running
// its own chains), with small bodies. RunWorkers on the pool of long-lived threads beside
// the same runs on threads started and joined for every run, in the same process.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "CpuTime.h"
#include "engine/values/WorkQueue.h"
#include "engine/values/WorkerPool.h"

namespace {

constexpr int kCallsPerCaller = 100;
constexpr int kSteps = 5;

using Runner = void (*)(uint32_t, const std::function<void(uint32_t)>&);

std::atomic<uint64_t> g_freshStarts{0};

// Every body on a thread of its own, started and joined per run.
void RunOnFreshThreads(uint32_t threads, const std::function<void(uint32_t)>& body) {
    if (threads < 2) {
        body(0);
        return;
    }
    std::vector<std::thread> started;
    std::vector<uint32_t> notStarted;
    started.reserve(threads);
    for (uint32_t i = 0; i < threads; ++i) {
        try {
            started.emplace_back(body, i);
            ++g_freshStarts;
        } catch (const std::system_error&) {
            notStarted.push_back(i);
        }
    }
    for (uint32_t i : notStarted) body(i);
    for (auto& t : started) t.join();
}

// A few microseconds of work on data of its own.
uint64_t Work(uint32_t seed) {
    uint64_t x = seed + 1;
    for (int i = 0; i < 2000; ++i) x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return x;
}

void Calls(benchmark::State& state, Runner run) {
    const uint32_t callers = static_cast<uint32_t>(state.range(0));
    // As the load shares the cores between its consumers.
    const uint32_t workers = std::max<uint32_t>(2, 2 * WorkerThreadCount() / callers);
    std::atomic<uint64_t> sink{0};
    const uint64_t poolStartsBefore = WorkerPool::Shared().ThreadsStarted();
    const uint64_t freshStartsBefore = g_freshStarts;
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (uint32_t c = 0; c < callers; ++c) {
            threads.emplace_back([&, c] {
                uint64_t local = 0;
                for (int call = 0; call < kCallsPerCaller; ++call) {
                    for (int step = 0; step < kSteps; ++step) {
                        run(workers, [&](uint32_t i) {
                            uint64_t x = Work(c + i + step);
                            if (step == 3) run(2, [&](uint32_t j) { sink += Work(j + i); });
                            sink += x;
                        });
                    }
                    local += call;
                }
                sink += local;
            });
        }
        for (std::thread& t : threads) t.join();
    }
    benchmark::DoNotOptimize(sink.load());
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_s"] = (ProcessCpuSeconds() - cpuBefore) / n;
    state.counters["thread_starts"] =
        static_cast<double>(WorkerPool::Shared().ThreadsStarted() - poolStartsBefore + g_freshStarts - freshStartsBefore) / n;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * callers * kCallsPerCaller * kSteps);
}

void BM_Runs_Pool(benchmark::State& state) { Calls(state, &RunWorkers); }
BENCHMARK(BM_Runs_Pool)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
void BM_Runs_FreshThreads(benchmark::State& state) { Calls(state, &RunOnFreshThreads); }
BENCHMARK(BM_Runs_FreshThreads)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.AddPair("BM_Runs_Pool", "BM_Runs_FreshThreads");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
