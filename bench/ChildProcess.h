#pragma once
// One benchmark run in a child process of its own, so that its CPU time and peak memory
// are its alone: started by exec (posix_spawn; a bare fork of a threaded process may copy a
// lock some other thread holds), its standard output on a pipe read to the end, wait4 for
// its usage.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "CpuTime.h"

extern char** environ;

struct ChildRun {
    bool ok = false;         // ended by exit status 0
    double wallSeconds = 0;  // around the whole child
    double cpuSeconds = 0;   // user and system time of the whole child
    double peakMiB = 0;      // its peak resident memory
    std::string output;      // what it wrote to its standard output
};

// A command run so (argv[0] looked up on the PATH). ok is false when it cannot be started.
inline ChildRun RunChildCommand(const std::vector<std::string>& argv) {
    ChildRun run;
    int fds[2];
    if (argv.empty() || ::pipe2(fds, O_CLOEXEC) != 0) return run;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return run;
    }
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0) run.output.append(buffer, static_cast<size_t>(got));
        else if (errno != EINTR) break;
    }
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.cpuSeconds = CpuSecondsOf(usage);
    return run;
}

// This program's own path, to run it again as a child.
inline std::string SelfPath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}
