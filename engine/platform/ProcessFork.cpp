/*
 * Forwards to pthread_atfork and turns its zero-on-success answer into true.
 */
#include "engine/platform/ProcessFork.h"

#include <pthread.h>

namespace Platform {

bool AtProcessFork(void (*prepare)(), void (*parent)(), void (*child)()) {
    return pthread_atfork(prepare, parent, child) == 0;
}

}  // namespace Platform
