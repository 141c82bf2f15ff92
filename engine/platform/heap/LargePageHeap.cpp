// Linked only into programs that run on tcmalloc (see engine/platform/CMakeLists.txt).
//
// The heap's memory comes from the system in 2 MiB-aligned runs advised for large pages. A big
// insert or load touches hundreds of megabytes of fresh memory, and on some hosts every fresh
// 4 KiB page costs microseconds of fault handling: a large page is one fault for 512 of them.
// Where large pages are off or short, the advice is ignored and the memory is ordinary.

#include <gperftools/malloc_extension.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "engine/platform/System.h"

namespace {

constexpr size_t kLargePage = size_t{2} << 20;
constexpr size_t kSmallPagesFirst = size_t{8} << 20;

class LargePageSystemAllocator : public SysAllocator {
public:
    explicit LargePageSystemAllocator(SysAllocator* fallback) : fallback_(fallback) {}

    void* Alloc(size_t size, size_t* actualSize, size_t alignment) override {
        const size_t align = alignment > kLargePage ? alignment : kLargePage;
        if (size == 0 || (align & (align - 1)) != 0 || size > SIZE_MAX / 2 - align) return Fallback(size, actualSize, alignment);
        const size_t bytes = (size + kLargePage - 1) & ~(kLargePage - 1);
        // Mapped with room to cut an aligned run out of it; the ends go back at once.
        const size_t mapped = bytes + align;
        void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return Fallback(size, actualSize, alignment);
        const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
        const uintptr_t start = (begin + align - 1) & ~(align - 1);
        if (start > begin) ::munmap(p, start - begin);
        const uintptr_t end = begin + mapped;
        if (end > start + bytes) ::munmap(reinterpret_cast<void*>(start + bytes), end - (start + bytes));
        // The first runs stay in small pages: a process that needs only a few megabytes (an
        // open of an empty pod) would otherwise hold a whole large page for each byte it uses.
        if (taken_.fetch_add(bytes, std::memory_order_relaxed) >= kSmallPagesFirst)
            Platform::AdviseLargePages(reinterpret_cast<void*>(start), bytes);
        if (actualSize) *actualSize = bytes;
        return reinterpret_cast<void*>(start);
    }

private:
    void* Fallback(size_t size, size_t* actualSize, size_t alignment) {
        return fallback_ ? fallback_->Alloc(size, actualSize, alignment) : nullptr;
    }

    SysAllocator* fallback_;
    std::atomic<size_t> taken_{0};
};

struct InstallLargePageHeap {
    InstallLargePageHeap() {
        // The allocator sets up its own system allocator on its first use: make sure that has
        // happened, so that ours is not replaced by it.
        std::free(std::malloc(1));
        MallocExtension* heap = MallocExtension::instance();
        SysAllocator* current = heap->GetSystemAllocator();
        if (!current) return;  // not a heap that takes one
        // Lives as long as the process: the heap calls it until the very end.
        static LargePageSystemAllocator allocator(current);
        heap->SetSystemAllocator(&allocator);
    }
} installLargePageHeap;

}  // namespace
