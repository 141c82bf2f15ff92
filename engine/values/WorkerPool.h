#pragma once
// Long-lived threads for the engine's parallel runs.
//
// An insert runs several parallel steps per call, some nested inside others, and a table
// load makes such calls from several threads at once: starting and joining fresh threads
// for every step meant thousands of thread starts per load, each mapping and unmapping a
// stack under the process's address-space lock and growing a fresh allocator heap. A pool
// keeps the threads (and their heaps) between runs.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Starts a thread that runs work once and ends; false when the system refuses a thread.
// Must not throw.
using ThreadStarter = std::function<bool(std::function<void()> work)>;

// A starter over std::thread (detached); false when the system refuses.
bool StartDetachedThread(std::function<void()> work);

class WorkerPool {
public:
    struct Options {
        // Idle threads kept for good; threads idle above it end after idleMilliseconds.
        uint32_t idleCap = 16;
        uint32_t idleMilliseconds = 5000;
        // How threads are started (tests put a failing one here); null: StartDetachedThread.
        ThreadStarter start;
    };

    explicit WorkerPool(Options options);
    // Ends the idle threads and waits for every thread to end. No Run may be in progress.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs body(i) for every i in [0, threads) and returns once all have returned. With
    // threads >= 2 the bodies run at the same time, each on its own thread (they may wait
    // on each other): the caller runs body(0), idle pool threads take the others and new
    // threads are started when none is idle; no body waits behind another run's work, so a
    // body may itself call Run. A thread that cannot be started does not throw: the caller
    // runs that body itself after body(0). An exception leaving a body ends the process,
    // as on a plain thread; with threads < 2 the caller just calls body(0).
    void Run(uint32_t threads, const std::function<void(uint32_t)>& body);

    // Threads alive now, idle among them, and started over the pool's life.
    uint32_t Threads() const;
    uint32_t IdleThreads() const;
    uint64_t ThreadsStarted() const;

    // The process's pool behind RunWorkers. Never destroyed: its idle threads simply stop
    // with the process. In a child process made by copying this one, the pool starts empty.
    static WorkerPool& Shared();

private:
    struct Call;
    struct Runner;

    bool Hand(Call* call, uint32_t index);
    void Serve(Runner* runner);
    bool Leave(Runner* runner);
    void ForgetThreads();

    static void BeforeFork();
    static void AfterForkInParent();
    static void AfterForkInChild();

    const Options options_;
    mutable std::mutex lock_;
    std::condition_variable ended_;
    // Every runner slot, kept while the pool lives (a late wake-up may still touch one).
    std::vector<std::unique_ptr<Runner>> slots_;
    std::vector<Runner*> idle_;  // LIFO: the most recently busy thread is taken first
    std::vector<Runner*> free_;  // slots whose thread ended
    // Slots of threads that a copy of the process left behind (their locks may be held).
    std::vector<std::unique_ptr<Runner>> abandoned_;
    uint32_t threads_ = 0;
    uint64_t started_ = 0;
    bool closing_ = false;
};
