#pragma once
// A folder medium that runs out of room for new objects on demand.

#include <atomic>
#include <memory>
#include <string>

#include "engine/platform/Env.h"

// A medium that refuses to make the Nth new file from the moment it is armed.
class RefuseNthCreateEnv : public Platform::EnvWrapper {
public:
    RefuseNthCreateEnv() : EnvWrapper(Platform::Env::Default()) {}
    std::unique_ptr<Platform::File> OpenFile(const std::string& path, Platform::OpenMode mode,
                                             Platform::Status* status) override {
        if (mode == Platform::OpenMode::CreateNew && refuseAt > 0 && ++creates == refuseAt) {
            if (status) *status = Platform::Status::IOError("No space left for " + path);
            return nullptr;
        }
        return EnvWrapper::OpenFile(path, mode, status);
    }
    std::atomic<long> refuseAt{0};
    std::atomic<long> creates{0};
};
