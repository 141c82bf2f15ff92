/*
 * The signal handler writes one byte into a pipe whose read end callers get and drain. Setup runs
 * once, so a failed one keeps answering -1.
 */
#include "engine/platform/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace Platform {

namespace {

int pipeEnds[2] = {-1, -1};

// Only async-signal-safe calls here: write() keeps errno of the interrupted code intact.
void OnTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

int Install() {
    if (::pipe(pipeEnds) != 0) return -1;
    // Non-blocking matters at both ends: a full pipe must not hang the handler, and an empty one
    // must end the drain loop.
    for (int end : pipeEnds) {
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls such as a blocking read resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0)
        return -1;
    return pipeEnds[0];
}

}  // namespace

int TerminationRequestDescriptor() {
    static std::once_flag once;
    static int descriptor = -1;
    std::call_once(once, [] { descriptor = Install(); });
    return descriptor;
}

void DrainTerminationRequests(int descriptor) {
    char buffer[64];
    while (descriptor >= 0 && ::read(descriptor, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace Platform
