// The tests' child processes (support/ChildProcess.h): a child started again from this
// executable answers through its pipe, and one that hangs, fails or never closes its pipes
// fails its test within the deadline, naming what was waited for.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/ChildProcess.h"

namespace ChildProcessHelperTestFile {
namespace {

using Clock = std::chrono::steady_clock;

// A row with ok set never has its problem text read, because the test returns before that check; a
// failing row is matched on it as a substring.
struct ChildCase {
    const char* name;
    const char* work;
    bool ok;
    const char* problem;  // text the problem names (failing cases)
};

class ChildProcessHelperTest : public ::testing::TestWithParam<ChildCase> {};

// In a child: the work the parent named, then back to the test runner (which ends the child).
void DoChildWork(const std::string& work) {
    if (work == "answer") {
        // At 100,003 bytes the answer is larger than a default Linux pipe buffer of 64 KiB, so the
        // parent has to read while the child is still writing. The closing "end" shows that the
        // tail arrived too.
        WriteChildAnswer(std::string(100000, 'a') + "end");
    } else if (work == "fail") {
        // Output followed by a non-zero exit: having received bytes must not make the outcome a
        // success. _exit ends the process here, before the test runner can print its result or
        // choose its own exit status.
        WriteChildAnswer("partial");
        ::_exit(3);
    } else if (work == "hang") {
        std::this_thread::sleep_for(std::chrono::minutes(10));
    } else if (work == "close-then-hang") {
        ::close(1);
        ::close(2);
        ::close(3);
        // With its descriptors closed the child gives the parent end of file while still running,
        // so it is the wait for the process to end that times out, not the wait for the pipes.
        std::this_thread::sleep_for(std::chrono::minutes(10));
    }
}

TEST_P(ChildProcessHelperTest, AnswersOrFailsWithinTheDeadline) {
    const ChildCase& c = GetParam();
    // Parent and child both run this body. A non-empty ChildWork() marks the child, which must
    // return before RunSelf or it would start children of its own.
    if (!ChildWork().empty()) {
        DoChildWork(ChildWork());
        return;
    }
    constexpr auto kDeadline = std::chrono::seconds(2);
    const auto start = Clock::now();
    // The 120 s for the answering child is just an upper limit, while both hanging children use up
    // their 2 s in full.
    const ChildOutcome outcome = RunSelf(c.work, c.ok ? std::chrono::seconds(120) : kDeadline);
    EXPECT_EQ(outcome.ok, c.ok) << outcome.problem;
    if (c.ok) {
        EXPECT_EQ(outcome.answer, std::string(100000, 'a') + "end");
        EXPECT_TRUE(EndedWell(outcome));
        // The runner's own summary lands in the log, apart from the answer, and its count proves
        // that the child ran one test and not the whole suite.
        EXPECT_NE(outcome.log.find("[  PASSED  ] 1 test"), std::string::npos)
            << "the child ran exactly this test:\n" << outcome.log;
        return;
    }
    EXPECT_NE(outcome.problem.find(c.problem), std::string::npos) << outcome.problem;
    EXPECT_NE(outcome.problem.find(std::string("\"") + c.work + "\""), std::string::npos) << outcome.problem;
    EXPECT_FALSE(EndedWell(outcome));
    // The "fail" child ends by itself, so neither the minimum time nor the kill message applies to
    // it.
    if (std::string(c.work) != "fail") {
        EXPECT_GE(Clock::now() - start, kDeadline) << "gave up before the deadline";
        // The "2 s" in this text comes from kDeadline; change the two together.
        EXPECT_NE(outcome.problem.find("for 2 s; killed it"), std::string::npos) << outcome.problem;
    }
}

const ChildCase kChildCases[] = {
    {"Answers", "answer", true, ""},
    {"FailingChild", "fail", false, "ended with exit status 3"},
    {"HangingChild", "hang", false, "waited for the child process for \"hang\" to close its output pipes"},
    {"ChildHangingAfterItsOutput", "close-then-hang", false,
     "waited for the child process for \"close-then-hang\" to end"},
};

INSTANTIATE_TEST_SUITE_P(Children, ChildProcessHelperTest, ::testing::ValuesIn(kChildCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChildCommandTest, AnswersWithItsOutputOrFailsWithinTheDeadline) {
    // Each stream gets its own text without a newline, so the exact comparisons below would show
    // any mixing of the two.
    const ChildOutcome echo = RunCommand({"sh", "-c", "printf 'out'; printf 'err' >&2"}, std::chrono::seconds(60));
    EXPECT_TRUE(EndedWell(echo));
    EXPECT_EQ(echo.answer, "out");
    EXPECT_EQ(echo.log, "err");

    const auto start = Clock::now();
    const ChildOutcome hung = RunCommand({"sleep", "600"}, std::chrono::seconds(1));
    EXPECT_FALSE(hung.ok);
    EXPECT_NE(hung.problem.find("waited for the child process \"sleep 600\" to close its output pipes for 1 s"),
              std::string::npos)
        << hung.problem;
    EXPECT_GE(Clock::now() - start, std::chrono::seconds(1));

    // A program that cannot be found has to come back as a failed outcome that names it, not as an
    // answer or a timeout.
    const ChildOutcome missing = RunCommand({"vb-no-such-program"}, std::chrono::seconds(60));
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.problem.find("could not start the child process \"vb-no-such-program\""), std::string::npos)
        << missing.problem;
}

}  // namespace
}  // namespace ChildProcessHelperTestFile
