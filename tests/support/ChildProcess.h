#pragma once
// Child processes of a test, always started by exec (posix_spawn), never by a bare fork: a
// copy of a test process whose other threads (worker pools of earlier tests, the
// sanitizers' own) hold a lock at that moment keeps that lock held for good, and hangs.
//
// RunSelf starts this test executable again with a filter naming only the running test and
// an argument naming the child's work; the test, seeing ChildWork() set, does that work,
// writes what it found with WriteChildAnswer and returns. RunCommand starts another
// program. Every wait on the child (its pipes, its end) has a deadline: a child that misses
// it is killed, and the outcome names what was waited for and for how long. Several threads
// may run children at once.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

struct ChildOutcome {
    bool ok = false;      // started, and ended by exit status 0 within the deadline
    std::string answer;   // RunSelf: what WriteChildAnswer sent; RunCommand: its standard output
    std::string log;      // its standard error (RunSelf: and its standard output, the test's report)
    std::string problem;  // empty when ok; otherwise what went wrong, naming what was waited for
};

namespace child_process_detail {

using Clock = std::chrono::steady_clock;
constexpr char kWorkArgument[] = "--vb_child_work=";
// The descriptor a RunSelf child writes its answer to.
constexpr int kAnswerFd = 3;

inline std::string SelfPath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// This process's environment without the test runner's sharding, repeating and output
// settings: the child runs its one test once, whatever the parent was told.
inline std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, "GTEST_", 6) != 0) out.emplace_back(*e);
    }
    return out;
}

inline std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// A pipe whose ends are closed on exec and lie above the standard descriptors and the
// answer descriptor (so that placing one there is a real dup2, which clears close-on-exec).
inline bool MakePipe(int ends[2]) {
    int raw[2];
    // Close-on-exec from the start: a child started meanwhile by another thread must not
    // hold this pipe open.
    if (::pipe2(raw, O_CLOEXEC) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        ends[i] = ::fcntl(raw[i], F_DUPFD_CLOEXEC, kAnswerFd + 1);
        ::close(raw[i]);
    }
    if (ends[0] >= 0 && ends[1] >= 0) return true;
    for (int i = 0; i < 2; ++i)
        if (ends[i] >= 0) ::close(ends[i]);
    return false;
}

inline std::string Seconds(std::chrono::seconds s) { return std::to_string(s.count()) + " s"; }

// Reads every pipe to its end, until the deadline; false (with problem set) when the
// deadline came first or a read failed.
inline bool ReadAll(std::vector<std::pair<int, std::string*>> pipes, Clock::time_point deadline,
                    const std::string& what, std::string* problem) {
    while (!pipes.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            *problem = "waited for " + what + " to close its output pipes";
            return false;
        }
        std::vector<pollfd> polls;
        for (const auto& p : pipes) polls.push_back({p.first, POLLIN, 0});
        const int ready = ::poll(polls.data(), polls.size(), static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) {
            *problem = "poll on the pipes of " + what + " failed: " + std::strerror(errno);
            return false;
        }
        for (size_t i = polls.size(); ready > 0 && i-- > 0;) {
            if (polls[i].revents == 0) continue;
            char buffer[1 << 16];
            const ssize_t n = ::read(pipes[i].first, buffer, sizeof(buffer));
            if (n > 0) {
                pipes[i].second->append(buffer, static_cast<size_t>(n));
            } else if (n == 0) {
                pipes.erase(pipes.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (errno != EINTR && errno != EAGAIN) {
                *problem = "reading the pipe of " + what + " failed: " + std::strerror(errno);
                return false;
            }
        }
    }
    return true;
}

// Waits for the child's end until the deadline; false (with problem set) when it did not end.
inline bool WaitForEnd(pid_t pid, Clock::time_point deadline, const std::string& what, int* status,
                       std::string* problem) {
    for (;;) {
        const pid_t got = ::waitpid(pid, status, WNOHANG);
        if (got == pid) return true;
        if (got < 0 && errno != EINTR) {
            *problem = "waiting for " + what + " to end failed: " + std::strerror(errno);
            return false;
        }
        if (Clock::now() >= deadline) {
            *problem = "waited for " + what + " to end (its pipes had closed)";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

inline void CloseAll(std::initializer_list<int> fds) {
    for (const int fd : fds)
        if (fd >= 0) ::close(fd);
}

// Starts argv with its answer pipe on answerFd and its log pipe on standard error (and on
// standard output unless that is the answer), reads both to their end and waits for the
// child's end, all within the timeout; a child that misses it is killed.
inline ChildOutcome Run(std::vector<std::string> argv, bool searchPath, const std::string& what,
                        std::chrono::seconds timeout, int answerFd) {
    ChildOutcome outcome;
    int answer[2] = {-1, -1};
    int log[2] = {-1, -1};
    if (!MakePipe(answer) || !MakePipe(log)) {
        outcome.problem = "no pipe for " + what + ": " + std::strerror(errno);
        CloseAll({answer[0], answer[1], log[0], log[1]});
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, answer[1], answerFd);
    if (answerFd != 1) posix_spawn_file_actions_adddup2(&actions, log[1], 1);
    posix_spawn_file_actions_adddup2(&actions, log[1], 2);
    std::vector<std::string> env = ChildEnvironment();
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(env);
    pid_t pid = -1;
    const int spawned = searchPath ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data())
                                   : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    CloseAll({answer[1], log[1]});
    if (spawned != 0) {
        outcome.problem = "could not start " + what + ": " + std::strerror(spawned);
        CloseAll({answer[0], log[0]});
        return outcome;
    }
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    const bool ended = ReadAll({{answer[0], &outcome.answer}, {log[0], &outcome.log}}, deadline, what,
                               &outcome.problem) &&
                       WaitForEnd(pid, deadline, what, &status, &outcome.problem);
    CloseAll({answer[0], log[0]});
    if (!ended) {
        outcome.problem += " for " + Seconds(timeout) + "; killed it";
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return outcome;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        outcome.ok = true;
    } else if (WIFEXITED(status)) {
        outcome.problem = what + " ended with exit status " + std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        outcome.problem = what + " was ended by signal " + std::to_string(WTERMSIG(status));
    } else {
        outcome.problem = what + " ended with wait status " + std::to_string(status);
    }
    return outcome;
}

}  // namespace child_process_detail

// A program (looked up on the PATH) with its arguments: its standard output is the answer,
// its standard error the log.
inline ChildOutcome RunCommand(const std::vector<std::string>& argv, std::chrono::seconds timeout) {
    std::string what = "the child process \"";
    for (size_t i = 0; i < argv.size(); ++i) what += (i ? " " : "") + argv[i];
    what += "\"";
    if (argv.empty()) return ChildOutcome{false, {}, {}, "no program to run"};
    return child_process_detail::Run(argv, true, what, timeout, 1);
}

// This test executable again, running only the current test, with work as its child work.
inline ChildOutcome RunSelf(const std::string& work, std::chrono::seconds timeout) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string what = "the child process for \"" + work + "\"";
    if (!test) return ChildOutcome{false, {}, {}, what + " was asked for outside a test"};
    std::vector<std::string> argv = {child_process_detail::SelfPath(),
                                     std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name(),
                                     child_process_detail::kWorkArgument + work};
    return child_process_detail::Run(std::move(argv), false, what, timeout, child_process_detail::kAnswerFd);
}

// The work this process was started for by RunSelf; empty in a test's own process.
inline const std::string& ChildWork() {
    static const std::string work = [] {
        std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        const std::string key = child_process_detail::kWorkArgument;
        for (size_t at = 0; at < all.size();) {
            const size_t end = all.find('\0', at);
            const std::string argument = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (argument.compare(0, key.size(), key) == 0) return argument.substr(key.size());
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return std::string();
    }();
    return work;
}

// Sends the child's answer to its parent; false when the pipe refused it.
inline bool WriteChildAnswer(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(child_process_detail::kAnswerFd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// For a test: success, or the child's problem with the end of what it printed.
inline ::testing::AssertionResult EndedWell(const ChildOutcome& outcome) {
    if (outcome.ok) return ::testing::AssertionSuccess();
    const size_t keep = 4000;
    const std::string tail = outcome.log.size() > keep ? outcome.log.substr(outcome.log.size() - keep) : outcome.log;
    return ::testing::AssertionFailure() << outcome.problem << "\n--- its output ---\n" << tail;
}
