/*
 * Hands the shell a pod's open-failure message, converted from UTF-8.
 */
#include "app/shell/EngineSeams.h"

#include "engine/objects/Pod.h"

QString PodOpenFailureReason(const Pod& pod) {
    return QString::fromStdString(pod.OpenFailure().Message());
}
