/*
 * Passes units of work from a producer to consumers in first-in, first-out order and lets each
 * reserve row keys in that same order. One mutex guards all state, with separate conditions for
 * units arriving, units leaving or finishing, and turns passing. A consumer pairs each successful
 * Take with Finished, and passes its unit's turn through ReserveKeysInTurn or EndTurn, or later
 * units stay blocked.
 */
#include "import_export/table_load/LoadQueue.h"

#include <algorithm>
#include <chrono>

#include "engine/database/DBTable.h"

void LoadQueue::Push(std::unique_ptr<LoadWork> work) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        waiting_ += work->Size();
        work->turn = queuedTurns_++;
        units_.push_back(std::move(work));
    }
    queued_.notify_one();
}

std::unique_ptr<LoadWork> LoadQueue::Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Being done doesn't discard queued units: consumers get null only once the queue is also
    // empty.
    queued_.wait(lock, [this] { return (!units_.empty() && !held_) || done_; });
    if (units_.empty()) return nullptr;
    std::unique_ptr<LoadWork> work = std::move(units_.front());
    units_.pop_front();
    waiting_ -= work->Size();
    ++busy_;
    lock.unlock();
    taken_.notify_all();
    return work;
}

void LoadQueue::Finished() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (busy_ > 0) --busy_;
    }
    taken_.notify_all();
}

void LoadQueue::SetDone() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        done_ = true;
        held_ = false;
    }
    queued_.notify_all();
}

void LoadQueue::HoldTakes() {
    std::lock_guard<std::mutex> guard(mutex_);
    held_ = true;
}

void LoadQueue::ReleaseTakes() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!held_) return;
        held_ = false;
    }
    queued_.notify_all();
}

void LoadQueue::Drop() {
    // Declared outside the lock's scope, so the dropped units are destroyed after the mutex is
    // released.
    std::deque<std::unique_ptr<LoadWork>> dropped;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        dropped.swap(units_);
        waiting_ = 0;
    }
    taken_.notify_all();
}

size_t LoadQueue::Waiting() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return waiting_;
}

bool LoadQueue::WaitForRoom(size_t count, int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // True once the waiting size is at most count, false on timeout: with count 1000, taking 600
    // from 1500 leaves 900 and ends the wait.
    return taken_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return waiting_ <= count; });
}

bool LoadQueue::WaitDrained(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return taken_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return units_.empty() && busy_ == 0; });
}

uint64_t LoadQueue::ReserveKeysInTurn(const LoadWork& work, Database::DBTable& table, uint64_t n) {
    uint64_t first = 0;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // If turn 1 gets here before turn 0, it sleeps until turn 0 has passed, so keys follow
        // push order.
        turnPassed_.wait(lock, [&] { return turn_ >= work.turn; });
        if (turn_ != work.turn) return 0;  // had its turn already
        if (n != 0) {
            first = table.ReserveRowKeys(n);
            // Zero means no key reserved yet.
            firstKey_ = firstKey_ == 0 ? first : std::min(firstKey_, first);
        }
        ++turn_;
    }
    turnPassed_.notify_all();
    return first;
}

void LoadQueue::EndTurn(const LoadWork& work) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        turnPassed_.wait(lock, [&] { return turn_ >= work.turn; });
        // After a reservation the turn has already moved on, so this call changes nothing.
        if (turn_ != work.turn) return;
        ++turn_;
    }
    turnPassed_.notify_all();
}

uint64_t LoadQueue::FirstReservedKey() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return firstKey_;
}
