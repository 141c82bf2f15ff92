#pragma once
// One benchmark run in a child process of its own, so that its CPU time and peak memory
// are its alone: fork, its standard output on a pipe read to the end, wait4 for its usage.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "CpuTime.h"

struct ChildRun {
    bool ok = false;         // ended by exit status 0
    double wallSeconds = 0;  // around the whole child
    double cpuSeconds = 0;   // user and system time of the whole child
    double peakMiB = 0;      // its peak resident memory
    std::string output;      // what it wrote to its standard output
};

// Runs inChild in a forked child whose standard output is the pipe; the child then ends
// with inChild's answer as its exit status (through _exit: nothing the parent buffered is
// written twice). ok is false when the fork or the pipe fails.
inline ChildRun RunChildProcess(const std::function<int()>& inChild) {
    ChildRun run;
    int fds[2];
    if (::pipe(fds) != 0) return run;
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        ::_exit(inChild());
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return run;
    }
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(got));
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.cpuSeconds = CpuSecondsOf(usage);
    return run;
}

// A command run so (argv[0] looked up on the PATH); a failed exec ends it with 127.
inline ChildRun RunChildCommand(const std::vector<std::string>& argv) {
    return RunChildProcess([&argv] {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        return 127;
    });
}

// This program's own path, to run it again as a child.
inline std::string SelfPath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}
