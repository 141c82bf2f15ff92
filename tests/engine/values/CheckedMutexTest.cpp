/*
 * Checks, in builds without NDEBUG only, that the mutex knows which thread holds it and that
 * AssertHeld ends the program when the caller does not.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "engine/values/CheckedMutex.h"

namespace CheckedMutexTestFile {
namespace {

#ifndef NDEBUG
TEST(CheckedMutexTest, KnowsWhetherTheCallingThreadHoldsIt) {
    CheckedMutex m;
    EXPECT_FALSE(m.HeldByCaller());
    {
        std::lock_guard<CheckedMutex> guard(m);
        EXPECT_TRUE(m.HeldByCaller());
        // Another thread sees it held, but not by itself.
        EXPECT_FALSE(std::async(std::launch::async, [&] { return m.HeldByCaller(); }).get());
        EXPECT_FALSE(std::async(std::launch::async, [&] { return m.try_lock(); }).get());
    }
    EXPECT_FALSE(m.HeldByCaller());
    ASSERT_TRUE(m.try_lock());
    EXPECT_TRUE(m.HeldByCaller());
    m.unlock();
    EXPECT_FALSE(m.HeldByCaller());
}

TEST(CheckedMutexDeathTest, AssertingAMutexNotHeldStopsTheProgram) {
    CheckedMutex m;
    // The failing statement runs in a child process, so this one carries on with m still unlocked
    // for the thread below.
    EXPECT_DEATH(m.AssertHeld(), "the caller must hold this mutex");
    std::thread other([&] {
        std::lock_guard<CheckedMutex> guard(m);
        m.AssertHeld();  // held here: passes
    });
    // Destroying a thread that is still joinable would terminate the program.
    other.join();
}
#endif

}  // namespace
}  // namespace CheckedMutexTestFile
