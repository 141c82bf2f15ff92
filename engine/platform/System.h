#pragma once
// Clock, processor and debug-output services of the operating system.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Platform {

// Milliseconds since 1970-01-01 00:00 UTC from the system (wall) clock.
int64_t SystemMilliseconds();

// Monotonic time for measuring elapsed intervals; unrelated to the calendar.
int64_t SteadyMilliseconds();
int64_t SteadyNanoseconds();

// Hardware threads this process may run on (its affinity mask), at least 1.
uint32_t UsableHardwareThreads();

// Asks the system to back the whole 2 MiB pages inside [data, data + bytes) with large
// pages once touched: filling a large fresh buffer then takes far fewer page faults. Only
// advice; memory that is already in use keeps its contents.
void AdviseLargePages(void* data, size_t bytes);

// Gives the memory of the whole pages inside [data, data + bytes) back to the system while
// the range stays allocated: later reads there answer zeros. For buffers that lock-free
// readers may still be reading after their owner has moved on to a new one.
void DiscardPages(void* data, size_t bytes);

// DiscardPages for many ranges at once. Where the system takes a list, up to a thousand
// ranges go in one call, which clears the processors' address caches once instead of once
// per range: discarding scattered pages one call at a time while other threads run costs
// tens of microseconds a call. Elsewhere each range is discarded alone.
struct PageRange {
    void* data;
    size_t bytes;
};
void DiscardPageRanges(const PageRange* ranges, size_t count);

// Memory straight from the system that reads as zeros and takes room only in the pages
// that get written, so a large buffer mostly left zero stays small. Kept in small pages:
// one written byte must not bring in a 2 MiB page. Null when the system refuses (the
// caller then takes heap memory). Give it back with FreeZeroedPages and the same size.
void* AllocateZeroedPages(size_t bytes);
void FreeZeroedPages(void* data, size_t bytes);

// Makes the pages of [data, data + bytes) of such memory resident and writable now, in one
// call, keeping their contents. For pages about to be written that something may read
// first: a read maps the shared zero page, and the write after it then has to replace the
// page on every processor the process runs on. Where the system cannot populate (older
// kernels), each page is written in place with an atomic OR of zero.
void PopulateForWriting(void* data, size_t bytes);

// The debugger channel. Off by default: texts go nowhere until a sink is installed.
// Adds nothing to the text. Any thread may write; the sink is called under one lock.
void DebugOutput(const std::string& text);
using DebugSink = std::function<void(const std::string&)>;
// Installs the sink (null: off again) and answers the one it replaces.
DebugSink SetDebugSink(DebugSink sink);
// A sink that writes to standard error, flushed.
DebugSink StandardErrorDebugSink();

}  // namespace Platform
