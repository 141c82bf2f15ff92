#pragma once
// A mutex that knows, in debug builds, which thread holds it, so that a function whose
// contract says "the caller holds X" can assert it. std::mutex cannot answer that: its
// try_lock from the owning thread is undefined. Release builds keep no owner and pay
// nothing beyond the mutex itself. Meets Lockable, so std::lock_guard and friends take it.

#include <atomic>
#include <cassert>
#include <mutex>
#include <thread>

class CheckedMutex {
public:
    CheckedMutex() = default;
    CheckedMutex(const CheckedMutex&) = delete;
    CheckedMutex& operator=(const CheckedMutex&) = delete;

    void lock() {
        mutex_.lock();
        NoteOwner();
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        NoteOwner();
        return true;
    }
    void unlock() {
#ifndef NDEBUG
        owner_.store(std::thread::id(), std::memory_order_relaxed);
#endif
        mutex_.unlock();
    }

    // Debug builds: whether the calling thread holds the mutex. Release builds: always true.
    bool HeldByCaller() const {
#ifndef NDEBUG
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
#else
        return true;
#endif
    }
    void AssertHeld() const {
        assert(HeldByCaller() && "the caller must hold this mutex");
    }

private:
    void NoteOwner() {
#ifndef NDEBUG
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
#endif
    }

    std::mutex mutex_;
#ifndef NDEBUG
    // Only the owner writes its own id, and a thread compares against its own: relaxed
    // order suffices, since no thread sees its own id unless it stored it.
    std::atomic<std::thread::id> owner_{};
#endif
};
