#include "engine/platform/System.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Platform {

int64_t SystemMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t SteadyMilliseconds() { return SteadyNanoseconds() / 1000000; }

int64_t SteadyNanoseconds() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

uint32_t UsableHardwareThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<uint32_t>(n);
    }
    unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? hw : 1;
}

namespace {

std::mutex& DebugSinkMutex() {
    static std::mutex m;
    return m;
}

DebugSink& CurrentDebugSink() {
    static DebugSink sink;
    return sink;
}

}  // namespace

void DebugOutput(const std::string& text) {
    std::lock_guard<std::mutex> guard(DebugSinkMutex());
    if (CurrentDebugSink()) CurrentDebugSink()(text);
}

DebugSink SetDebugSink(DebugSink sink) {
    std::lock_guard<std::mutex> guard(DebugSinkMutex());
    DebugSink previous = std::move(CurrentDebugSink());
    CurrentDebugSink() = std::move(sink);
    return previous;
}

DebugSink StandardErrorDebugSink() {
    return [](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    };
}

void AdviseLargePages(void* data, size_t bytes) {
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLargePage - 1);
    if (!data || end <= begin) return;
#ifdef MADV_HUGEPAGE
    // Refused advice (no large pages here) changes nothing, so its answer is not needed.
    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

namespace {

// The whole pages inside a range; empty when it holds none.
iovec WholePages(const PageRange& range, uintptr_t page) {
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(range.data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(range.data) + range.bytes) & ~(page - 1);
    if (!range.data || end <= begin) return {nullptr, 0};
    return {reinterpret_cast<void*>(begin), end - begin};
}

// Discards the ranges in one call of the system's list form; answers how many of them it
// took (from the front), 0 when it has no such call for this advice.
size_t DiscardListed(const iovec* ranges, size_t count) {
#if defined(SYS_process_madvise) && defined(SYS_pidfd_open)
    static std::atomic<bool> unsupported{false};
    if (unsupported.load(std::memory_order_relaxed)) return 0;
    // Opened for each call: a descriptor kept across a fork would name the parent.
    const int self = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
    if (self < 0) {
        if (errno == ENOSYS) unsupported.store(true, std::memory_order_relaxed);
        return 0;
    }
    const long done = ::syscall(SYS_process_madvise, self, ranges, count, MADV_DONTNEED, 0);
    const int error = errno;
    ::close(self);
    if (done < 0) {
        // Older systems list only other advice, or no list at all.
        if (error == EINVAL || error == ENOSYS || error == EPERM) unsupported.store(true, std::memory_order_relaxed);
        return 0;
    }
    size_t taken = 0;
    for (size_t bytes = static_cast<size_t>(done); taken < count && bytes >= ranges[taken].iov_len; ++taken)
        bytes -= ranges[taken].iov_len;
    return taken;
#else
    (void)ranges;
    (void)count;
    return 0;
#endif
}

}  // namespace

void DiscardPages(void* data, size_t bytes) {
    const iovec pages = WholePages({data, bytes}, static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)));
    // Refused advice only keeps the memory in use; the contents stay valid either way.
    if (pages.iov_len != 0) (void)madvise(pages.iov_base, pages.iov_len, MADV_DONTNEED);
}

void DiscardPageRanges(const PageRange* ranges, size_t count) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    constexpr size_t kListMax = 1024;  // the system's limit on one list
    std::vector<iovec> list;
    list.reserve(std::min(count, kListMax));
    auto discard = [&] {
        size_t taken = DiscardListed(list.data(), list.size());
        // Refused advice only keeps the memory in use; the contents stay valid either way.
        for (; taken < list.size(); ++taken) (void)madvise(list[taken].iov_base, list[taken].iov_len, MADV_DONTNEED);
        list.clear();
    };
    for (size_t i = 0; i < count; ++i) {
        const iovec pages = WholePages(ranges[i], page);
        if (pages.iov_len == 0) continue;
        list.push_back(pages);
        if (list.size() == kListMax) discard();
    }
    if (!list.empty()) discard();
}

void* AllocateZeroedPages(size_t bytes) {
    if (bytes == 0) return nullptr;
    void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return nullptr;
#ifdef MADV_NOHUGEPAGE
    // Where large pages are on for all memory, refused advice keeps them: only room is lost.
    (void)madvise(data, bytes, MADV_NOHUGEPAGE);
#endif
    return data;
}

void FreeZeroedPages(void* data, size_t bytes) {
    if (data && bytes > 0) ::munmap(data, bytes);
}

void PopulateForWriting(void* data, size_t bytes) {
    if (!data || bytes == 0) return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
#ifdef MADV_POPULATE_WRITE
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes + page - 1) & ~(page - 1);
    if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0) return;
#endif
    // A write from the first access, never a read then a write; atomic, so a reader of the
    // same bytes sees them unchanged. Only bytes inside the range are touched.
    auto* bytesAt = static_cast<unsigned char*>(data);
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    for (uintptr_t at = start; at < start + bytes; at = (at & ~(page - 1)) + page) {
        __atomic_fetch_or(bytesAt + (at - start), static_cast<unsigned char>(0), __ATOMIC_RELAXED);
    }
}

}  // namespace Platform
