// The pool behind RunWorkers: every body of a run at the same time (bodies that wait on
// each other finish), runs inside runs, many callers at once, threads that cannot be
// started, threads kept and ended, and child processes copied from a process that used it.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/values/WorkQueue.h"
#include "engine/values/WorkerPool.h"

namespace WorkerPoolTestFile {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(30);

// n threads meet here; false when they did not all come within kPatience (bodies that
// should run together were run one after another).
class Meeting {
public:
    explicit Meeting(uint32_t n) : n_(n) {}
    bool ArriveAndWait() {
        std::unique_lock<std::mutex> guard(lock_);
        if (++arrived_ == n_) cv_.notify_all();
        return cv_.wait_until(guard, Clock::now() + kPatience, [this] { return arrived_ >= n_; });
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    const uint32_t n_;
    uint32_t arrived_ = 0;
};

// What one run saw: per index, how often it ran, whether all met, and where body(0) ran.
struct RunSeen {
    explicit RunSeen(uint32_t threads) : runs(threads) {
        for (auto& r : runs) r = 0;
    }
    std::vector<std::atomic<int>> runs;
    std::atomic<bool> allMet{true};
    std::atomic<bool> zeroOnCaller{false};
};

// A run of `threads` bodies that all wait for each other, through run (RunWorkers or a pool).
void MeetingRun(const std::function<void(uint32_t, const std::function<void(uint32_t)>&)>& run, uint32_t threads,
                RunSeen* seen) {
    Meeting meeting(threads);
    const std::thread::id caller = std::this_thread::get_id();
    run(threads, [&](uint32_t i) {
        ++seen->runs[i];
        if (i == 0) seen->zeroOnCaller = std::this_thread::get_id() == caller;
        if (!meeting.ArriveAndWait()) seen->allMet = false;
    });
}

void ExpectEachOnceTogether(const RunSeen& seen) {
    for (size_t i = 0; i < seen.runs.size(); ++i) EXPECT_EQ(seen.runs[i].load(), 1) << "body " << i;
    EXPECT_TRUE(seen.allMet) << "bodies did not run at the same time";
    EXPECT_TRUE(seen.zeroOnCaller) << "body 0 ran off the caller's thread";
}

const auto kViaRunWorkers = [](uint32_t threads, const std::function<void(uint32_t)>& body) {
    RunWorkers(threads, body);
};

class PoolThreadCounts : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PoolThreadCounts, BodiesThatWaitOnEachOtherAllRunTogether) {
    const uint32_t threads = GetParam();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        RunSeen shared(threads);
        MeetingRun(kViaRunWorkers, threads, &shared);
        ExpectEachOnceTogether(shared);

        WorkerPool own(WorkerPool::Options{});
        RunSeen seen(threads);
        MeetingRun([&](uint32_t n, const std::function<void(uint32_t)>& body) { own.Run(n, body); }, threads, &seen);
        ExpectEachOnceTogether(seen);
    }
}

// More threads than the machine has, and more than the shared pool keeps idle.
INSTANTIATE_TEST_SUITE_P(Counts, PoolThreadCounts, ::testing::Values(2u, 3u, 8u, 17u, 2 * WorkerThreadCount() + 5));

TEST(WorkerPoolTest, FewerThanTwoRunsOnTheCallerAndLetsExceptionsThrough) {
    for (const uint32_t threads : {0u, 1u}) {
        int calls = 0;
        const std::thread::id caller = std::this_thread::get_id();
        RunWorkers(threads, [&](uint32_t i) {
            EXPECT_EQ(i, 0u);
            EXPECT_EQ(std::this_thread::get_id(), caller);
            ++calls;
        });
        EXPECT_EQ(calls, 1);
        EXPECT_THROW(RunWorkers(threads, [](uint32_t) { throw std::runtime_error("body"); }), std::runtime_error);
    }
}

// Each level's bodies meet before running the next level, three deep, from every caller.
TEST(WorkerPoolTest, RunsInsideRunsThreeDeep) {
    constexpr uint32_t kWide = 4;
    std::atomic<int> leaves{0};
    std::atomic<bool> allMet{true};
    std::function<void(int)> level = [&](int depth) {
        Meeting meeting(kWide);
        RunWorkers(kWide, [&](uint32_t) {
            if (!meeting.ArriveAndWait()) allMet = false;
            if (depth == 3) {
                ++leaves;
            } else {
                level(depth + 1);
            }
        });
    };
    level(1);
    EXPECT_EQ(leaves.load(), int(kWide * kWide * kWide));
    EXPECT_TRUE(allMet);
}

// Plain threads (an import's consumers) run many runs at once, some nested.
TEST(WorkerPoolTest, ManyCallersAtOnce) {
    constexpr int kCallers = 12, kRuns = 40;
    std::atomic<int> wrong{0};
    std::atomic<uint64_t> sum{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&, c] {
            for (int r = 0; r < kRuns; ++r) {
                const uint32_t threads = 2 + (c + r) % 5;
                RunSeen seen(threads);
                MeetingRun(kViaRunWorkers, threads, &seen);
                for (auto& n : seen.runs) wrong += n.load() != 1;
                wrong += !seen.allMet || !seen.zeroOnCaller;
                WorkQueue queue(1000, 7);
                RunWorkers(3, [&](uint32_t) {
                    uint32_t first = 0, n = 0;
                    while (queue.TakeRange(&first, &n)) {
                        RunWorkers(2, [&](uint32_t half) {
                            for (uint32_t i = first + half; i < first + n; i += 2) sum += i;
                        });
                    }
                });
            }
        });
    }
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(sum.load(), uint64_t{kCallers} * kRuns * (999 * 1000 / 2));
}

// A starter that refuses the starts a rule picks, and counts the threads that ended.
struct Starter {
    std::function<bool(uint32_t)> refuse;  // by the start's number, from 0
    std::atomic<uint32_t> asked{0};
    std::shared_ptr<std::atomic<uint32_t>> ended = std::make_shared<std::atomic<uint32_t>>(0);

    ThreadStarter Make() {
        return [this](std::function<void()> work) {
            if (refuse(asked++)) return false;
            auto count = ended;
            return StartDetachedThread([work = std::move(work), count] {
                work();
                ++*count;
            });
        };
    }
};

struct RefuseCase {
    const char* name;
    std::function<bool(uint32_t)> refuse;
};

class RefusedStarts : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(RefusedStarts, TheCallerRunsTheBodiesOfThreadsNotStarted) {
    Starter starter{GetParam().refuse};
    WorkerPool::Options options;
    options.start = starter.Make();
    auto pool = std::make_unique<WorkerPool>(options);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        constexpr uint32_t kThreads = 6;
        std::vector<std::atomic<int>> runs(kThreads);
        for (auto& r : runs) r = 0;
        std::vector<std::thread::id> where(kThreads);
        const std::thread::id caller = std::this_thread::get_id();
        const uint32_t askedBefore = starter.asked;
        const uint32_t idleBefore = pool->IdleThreads();
        pool->Run(kThreads, [&](uint32_t i) {
            ++runs[i];
            where[i] = std::this_thread::get_id();
        });
        uint32_t onCaller = 0;
        for (uint32_t i = 0; i < kThreads; ++i) {
            EXPECT_EQ(runs[i].load(), 1) << "body " << i;
            onCaller += where[i] == caller;
        }
        EXPECT_EQ(where[0], caller);
        // Idle threads take bodies first (a thread done with its body is idle again and
        // may take another of the same run); only the rest ask for starts, refused ones
        // fall to the caller.
        const uint32_t asked = starter.asked - askedBefore;
        EXPECT_LE(asked, kThreads - 1 - std::min(idleBefore, kThreads - 1));
        uint32_t refused = 0;
        for (uint32_t n = askedBefore; n < starter.asked; ++n) refused += GetParam().refuse(n);
        EXPECT_EQ(onCaller, 1 + refused);
        EXPECT_EQ(pool->Threads(), pool->ThreadsStarted());
        EXPECT_EQ(pool->IdleThreads(), pool->Threads());
    }
    const uint64_t started = pool->ThreadsStarted();
    pool.reset();
    for (const auto until = Clock::now() + kPatience; *starter.ended < started && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(*starter.ended, started) << "the pool's end ended its threads";
}

INSTANTIATE_TEST_SUITE_P(Starts, RefusedStarts,
                         ::testing::Values(RefuseCase{"Every", [](uint32_t) { return true; }},
                                           RefuseCase{"EverySecond", [](uint32_t n) { return n % 2 == 1; }},
                                           RefuseCase{"First", [](uint32_t n) { return n == 0; }},
                                           RefuseCase{"AllButFirst", [](uint32_t n) { return n > 0; }},
                                           RefuseCase{"None", [](uint32_t) { return false; }}),
                         [](const ::testing::TestParamInfo<RefuseCase>& info) { return info.param.name; });

TEST(WorkerPoolTest, LaterRunsReuseTheThreads) {
    WorkerPool pool(WorkerPool::Options{});
    std::atomic<uint64_t> sum{0};
    for (int round = 0; round < 200; ++round) {
        const uint32_t threads = 2 + round % 7;
        pool.Run(threads, [&](uint32_t i) { sum += i; });
        // Each thread is idle again before the run returns, so runs one after another
        // need at most as many threads as the widest of them.
        EXPECT_EQ(pool.IdleThreads(), pool.Threads()) << "round " << round;
    }
    EXPECT_LE(pool.ThreadsStarted(), 7u);
    EXPECT_GE(pool.ThreadsStarted(), 1u);
    EXPECT_EQ(sum.load(), uint64_t{200 / 7} * (1 + 3 + 6 + 10 + 15 + 21 + 28) + (1 + 3 + 6 + 10));
}

TEST(WorkerPoolTest, IdleThreadsAboveTheCapEnd) {
    WorkerPool::Options options;
    options.idleCap = 2;
    options.idleMilliseconds = 20;
    WorkerPool pool(options);
    RunSeen seen(9);
    MeetingRun([&](uint32_t n, const std::function<void(uint32_t)>& body) { pool.Run(n, body); }, 9, &seen);
    ExpectEachOnceTogether(seen);
    EXPECT_EQ(pool.ThreadsStarted(), 8u);
    for (const auto until = Clock::now() + kPatience; pool.Threads() > 2 && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(pool.Threads(), 2u);
    EXPECT_EQ(pool.IdleThreads(), 2u);
    // The kept threads serve the next run, new ones are started for the rest.
    RunSeen again(5);
    MeetingRun([&](uint32_t n, const std::function<void(uint32_t)>& body) { pool.Run(n, body); }, 5, &again);
    ExpectEachOnceTogether(again);
    EXPECT_EQ(pool.ThreadsStarted(), 10u) << "bodies that wait on each other need a thread each";
}

// Runs check in a child copied from this process (its pool threads are not copied) and
// answers whether the child ended well; a child that hangs is killed by its alarm, and one
// that outlives it too by this process, which then fails the test.
bool InChild(const std::function<bool()>& check) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(60);
        _exit(check() ? 0 : 1);
    }
    if (child < 0) return false;
    int status = 0;
    for (const auto until = Clock::now() + std::chrono::seconds(90);;) {
        const pid_t got = waitpid(child, &status, WNOHANG);
        if (got == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (got < 0 && errno != EINTR) return false;
        if (Clock::now() >= until) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "waited 90 s for the copied child process to end; killed it";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool ChildRuns() {
    for (const uint32_t threads : {2u, 8u, 3u}) {
        RunSeen seen(threads);
        MeetingRun(kViaRunWorkers, threads, &seen);
        for (auto& n : seen.runs)
            if (n != 1) return false;
        if (!seen.allMet || !seen.zeroOnCaller) return false;
    }
    return true;
}

TEST(WorkerPoolTest, ChildProcessesAfterUseRunWorkers) {
    RunSeen warm(8);
    MeetingRun(kViaRunWorkers, 8, &warm);
    ExpectEachOnceTogether(warm);
    ASSERT_GT(WorkerPool::Shared().IdleThreads(), 0u);
    for (int child = 0; child < 5; ++child) EXPECT_TRUE(InChild(ChildRuns)) << "child " << child;
    // Not copied while other threads are inside runs: the sanitizers' allocators (not the
    // pool) can then be left locked in the child.
}

TEST(WorkerPoolDeathTest, AnExceptionLeavingABodyEndsTheProcess) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    for (const uint32_t thrower : {0u, 2u}) {
        EXPECT_DEATH(RunWorkers(3,
                                [thrower](uint32_t i) {
                                    if (i == thrower) throw std::runtime_error("body");
                                }),
                     "")
            << "body " << thrower;
    }
}

}  // namespace
}  // namespace WorkerPoolTestFile
