#pragma once
// A named, timed engine operation. While the pod's activity log is on it writes a begin
// marker, note markers and an end marker sharing one tag; its elapsed time is always
// measured, from a steady clock.

#include <cstdint>
#include <string>

class Pod;

class ActivityScope {
public:
    ActivityScope(Pod* pod, std::string name, uint16_t eventCode = 0x80);  // "Record"
    ~ActivityScope();
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;

    void Note(const std::string& text);
    uint64_t ElapsedMs() const;
    // The tag of the begin marker; 0 when none was written.
    uint16_t Tag() const { return tag; }
    // Wall-clock start, milliseconds since 1970.
    uint64_t StartMs() const { return startMs; }

private:
    bool Logging() const;

    std::string name;
    Pod* pod;
    uint64_t startMs;
    int64_t startSteadyMs;
    uint16_t eventCode;
    uint16_t tag = 0;
};
