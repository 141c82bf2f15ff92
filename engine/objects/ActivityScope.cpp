/*
 * Brackets an operation with log markers and times it. The constructor keeps the tag its begin
 * marker was given, and later markers pass that tag on. The log switch is read afresh for each
 * marker, so markers may start or stop midway.
 */
#include "engine/objects/ActivityScope.h"

#include <utility>

#include "engine/objects/Pod.h"
#include "engine/platform/System.h"
#include "engine/values/Random.h"

ActivityScope::ActivityScope(Pod* p, std::string activity, uint16_t code)
    : name(std::move(activity)),
      pod(p),
      startMs(static_cast<uint64_t>(NowMilliseconds())),
      startSteadyMs(Platform::SteadyMilliseconds()),
      eventCode(code) {
    if (Logging()) tag = pod->LogEvent(eventCode, 0, "Begin: " + name);
}

ActivityScope::~ActivityScope() {
    if (Logging()) pod->LogEvent(eventCode, tag, "End: " + name);
}

bool ActivityScope::Logging() const { return pod && pod->monitorPerformance.load(std::memory_order_relaxed); }

void ActivityScope::Note(const std::string& text) {
    if (Logging()) pod->LogEvent(eventCode, tag, "-" + name + ": " + text);
}

uint64_t ActivityScope::ElapsedMs() const {
    // A negative difference would become a huge number once unsigned.
    int64_t elapsed = Platform::SteadyMilliseconds() - startSteadyMs;
    return elapsed > 0 ? static_cast<uint64_t>(elapsed) : 0;
}
