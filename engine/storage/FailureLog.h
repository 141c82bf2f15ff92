#pragma once
// The first write or sync failure of a medium since its last sync, shared by every file
// of the medium: a block written back on any thread, or by a stream already gone, can
// fail unseen by the flush that makes the medium durable, which must still report it.

#include <mutex>

#include "engine/platform/Status.h"

class FailureLog {
public:
    // Keeps the first failure until Take; later ones add nothing the user could act on.
    void Record(const Platform::Status& status) {
        if (status.IsOk()) return;
        std::lock_guard<std::mutex> guard(mutex_);
        if (first_.IsOk()) first_ = status;
    }
    // The first failure since the last Take (Ok when none), and clears it.
    Platform::Status Take() {
        std::lock_guard<std::mutex> guard(mutex_);
        Platform::Status taken = std::move(first_);
        first_ = Platform::Status();
        return taken;
    }

private:
    std::mutex mutex_;
    Platform::Status first_;
};
