/*
 * Passes opens on to the default environment, except for OpenExisting on a path that is already a
 * file.
 */
#pragma once

#include <memory>

#include "engine/platform/Env.h"

// Refuses to open existing files with the given errno.
class RefusingEnv : public Platform::EnvWrapper {
public:
    explicit RefusingEnv(int error) : EnvWrapper(Platform::Env::Default()), error_(error) {}
    std::unique_ptr<Platform::File> OpenFile(const std::string& path, Platform::OpenMode mode,
                                             Platform::Status* status) override {
        // A missing file goes through, so the caller gets the real environment's answer for it.
        if (mode == Platform::OpenMode::OpenExisting && Target()->IsFile(path)) {
            // The caller may pass no status.
            if (status) *status = Platform::Status::FromOsError(error_, "Cannot open", path);
            return nullptr;
        }
        return EnvWrapper::OpenFile(path, mode, status);
    }

private:
    int error_;
};

