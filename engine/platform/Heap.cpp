#include "engine/platform/Heap.h"

#include <dlfcn.h>
#include <malloc.h>

namespace Platform {

void ReleaseFreeHeapMemory() {
    // tcmalloc, where the program runs on it, is asked by name: the platform library is
    // linked with and without it (the sanitizers bring their own allocator).
    using Release = void (*)();
    static const Release release =
        reinterpret_cast<Release>(::dlsym(RTLD_DEFAULT, "MallocExtension_ReleaseFreeMemory"));
    if (release) {
        release();
        return;
    }
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

}  // namespace Platform
