#include "engine/values/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/platform/ProcessFork.h"
#include "engine/platform/System.h"

// One Run: its body and how many of the handed-out bodies have returned. Lives on the
// caller's stack until they all have.
struct WorkerPool::Call {
    explicit Call(const std::function<void(uint32_t)>* runBody) : body(runBody) {}
    const std::function<void(uint32_t)>* body;
    std::mutex lock;
    std::condition_variable done;
    uint32_t finished = 0;  // under lock
};

// One pool thread's mailbox.
struct WorkerPool::Runner {
    std::mutex lock;
    std::condition_variable wake;
    Call* call = nullptr;  // under lock: the body to run next
    uint32_t index = 0;    // under lock
    bool leave = false;    // under lock: the pool is closing
    bool idle = false;     // under the pool's lock: listed as idle
};

namespace {

// Other threads still use the run's state, so an exception must not unwind out of a body:
// it ends the process, as it did when each body had a thread of its own.
void RunBody(const std::function<void(uint32_t)>& body, uint32_t index) noexcept { body(index); }

// Every pool alive, for the hooks around a copy of the process. Never destroyed, so the
// hooks still find it while static objects go away at exit.
struct PoolList {
    std::mutex lock;
    std::vector<WorkerPool*> pools;
};

PoolList& Pools() {
    static PoolList* const list = new PoolList;
    return *list;
}

}  // namespace

bool StartDetachedThread(std::function<void()> work) {
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

WorkerPool::WorkerPool(Options options) : options_(std::move(options)) {
    PoolList& list = Pools();
    std::lock_guard<std::mutex> guard(list.lock);
    // Refused only when out of memory; a child copied then would find the parent's
    // threads listed, which is no worse than the state it copies.
    static const bool hooked = Platform::AtProcessFork(&BeforeFork, &AfterForkInParent, &AfterForkInChild);
    (void)hooked;
    list.pools.push_back(this);
}

WorkerPool::~WorkerPool() {
    {
        PoolList& list = Pools();
        std::lock_guard<std::mutex> guard(list.lock);
        list.pools.erase(std::find(list.pools.begin(), list.pools.end(), this));
    }
    std::unique_lock<std::mutex> guard(lock_);
    closing_ = true;
    for (Runner* runner : idle_) {
        std::lock_guard<std::mutex> mailbox(runner->lock);
        runner->leave = true;
        runner->wake.notify_one();
    }
    ended_.wait(guard, [this] { return threads_ == 0; });
    // Their locks may be held by threads of the process this one was copied from.
    for (std::unique_ptr<Runner>& slot : abandoned_) (void)slot.release();
}

void WorkerPool::Run(uint32_t threads, const std::function<void(uint32_t)>& body) {
    if (threads < 2) {
        body(0);
        return;
    }
    Call call(&body);
    uint32_t handed = 0;
    std::vector<uint32_t> refused;
    for (uint32_t i = 1; i < threads; ++i) {
        if (Hand(&call, i)) {
            ++handed;
        } else {
            refused.push_back(i);
        }
    }
    RunBody(body, 0);
    for (uint32_t i : refused) RunBody(body, i);
    std::unique_lock<std::mutex> guard(call.lock);
    call.done.wait(guard, [&] { return call.finished == handed; });
}

bool WorkerPool::Hand(Call* call, uint32_t index) {
    Runner* runner = nullptr;
    bool fresh = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!idle_.empty()) {
            runner = idle_.back();
            idle_.pop_back();
            runner->idle = false;
        } else if (!free_.empty()) {
            runner = free_.back();
            free_.pop_back();
            fresh = true;
        } else {
            slots_.push_back(std::make_unique<Runner>());
            runner = slots_.back().get();
            fresh = true;
        }
        if (fresh) {
            ++threads_;
            ++started_;
        }
    }
    {
        std::lock_guard<std::mutex> mailbox(runner->lock);
        runner->call = call;
        runner->index = index;
        runner->leave = false;
    }
    if (!fresh) {
        // Slots outlive their threads, so waking one after its lock is let go is safe.
        runner->wake.notify_one();
        return true;
    }
    std::function<void()> serve = [this, runner] { Serve(runner); };
    if (options_.start ? options_.start(std::move(serve)) : StartDetachedThread(std::move(serve))) return true;
    {
        std::lock_guard<std::mutex> mailbox(runner->lock);
        runner->call = nullptr;
    }
    std::lock_guard<std::mutex> guard(lock_);
    --threads_;
    --started_;
    free_.push_back(runner);
    ended_.notify_all();
    return false;
}

void WorkerPool::Serve(Runner* runner) {
    const auto idleTime = std::chrono::milliseconds(options_.idleMilliseconds);
    for (;;) {
        Call* call = nullptr;
        uint32_t index = 0;
        {
            std::unique_lock<std::mutex> mailbox(runner->lock);
            while (!runner->call) {
                const bool timedOut =
                    !runner->leave && runner->wake.wait_for(mailbox, idleTime) == std::cv_status::timeout;
                if (runner->call) break;
                if (runner->leave || timedOut) {
                    mailbox.unlock();
                    if (Leave(runner)) return;
                    mailbox.lock();
                }
            }
            call = runner->call;
            index = runner->index;
            runner->call = nullptr;
        }
        RunBody(*call->body, index);
        // Listed as idle before the run hears it is done, so the caller's next run finds
        // this thread free instead of starting another.
        {
            std::lock_guard<std::mutex> guard(lock_);
            runner->idle = true;
            idle_.push_back(runner);
        }
        std::lock_guard<std::mutex> guard(call->lock);
        ++call->finished;
        call->done.notify_one();
    }
}

bool WorkerPool::Leave(Runner* runner) {
    std::lock_guard<std::mutex> guard(lock_);
    // Not idle: a run has just taken this thread and its body is on the way.
    if (!runner->idle) return false;
    if (!closing_ && idle_.size() <= options_.idleCap) return false;
    idle_.erase(std::find(idle_.begin(), idle_.end(), runner));
    runner->idle = false;
    --threads_;
    free_.push_back(runner);
    ended_.notify_all();
    return true;
}

uint32_t WorkerPool::Threads() const {
    std::lock_guard<std::mutex> guard(lock_);
    return threads_;
}

uint32_t WorkerPool::IdleThreads() const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<uint32_t>(idle_.size());
}

uint64_t WorkerPool::ThreadsStarted() const {
    std::lock_guard<std::mutex> guard(lock_);
    return started_;
}

WorkerPool& WorkerPool::Shared() {
    static WorkerPool* const pool = [] {
        Options options;
        options.idleCap = 2 * Platform::UsableHardwareThreads();
        return new WorkerPool(std::move(options));
    }();
    return *pool;
}

// The hooks hold every pool's lock across the copy, so the child sees each pool between
// changes; there only the copying thread lives on, so it forgets the pool's threads.
void WorkerPool::BeforeFork() {
    PoolList& list = Pools();
    list.lock.lock();
    for (WorkerPool* pool : list.pools) pool->lock_.lock();
}

void WorkerPool::AfterForkInParent() {
    PoolList& list = Pools();
    for (auto pool = list.pools.rbegin(); pool != list.pools.rend(); ++pool) (*pool)->lock_.unlock();
    list.lock.unlock();
}

void WorkerPool::AfterForkInChild() {
    PoolList& list = Pools();
    for (WorkerPool* pool : list.pools) {
        pool->ForgetThreads();
        pool->lock_.unlock();
    }
    list.lock.unlock();
}

void WorkerPool::ForgetThreads() {
    for (std::unique_ptr<Runner>& slot : slots_) abandoned_.push_back(std::move(slot));
    slots_.clear();
    idle_.clear();
    free_.clear();
    threads_ = 0;
}
