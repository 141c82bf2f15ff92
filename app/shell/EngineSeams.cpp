#include "app/shell/EngineSeams.h"

#include "engine/objects/Pod.h"

QString PodOpenFailureReason(const Pod& pod) {
    return QString::fromStdString(pod.OpenFailure().Message());
}

// The table layer that counts these has not landed.
uint32_t ProcessDebugCounter() {
    return 0;
}

// The pod lists its open tables only by ID so far.
uint32_t OpenTableCount(Pod&) {
    return 0;
}
