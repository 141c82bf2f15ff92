#pragma once
// Processor time (user plus system) for the benchmarks' CPU counters, reported beside the
// wall time: on a busy host the two say different things.

#include <sys/resource.h>

#include <ctime>

inline double CpuSecondsOf(const struct rusage& usage) {
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Of every thread of this process so far.
inline double ProcessCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Of the children this process has waited for so far.
inline double ChildrenCpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return CpuSecondsOf(usage);
}

// Page faults that found no page to map (first touches of fresh memory) of every thread of
// this process so far: on hosts where each costs microseconds they weigh like CPU work.
inline double ProcessMinorFaults() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}
