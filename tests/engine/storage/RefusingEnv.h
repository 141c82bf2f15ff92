#pragma once

#include <memory>

#include "engine/platform/Env.h"

// Refuses to open existing files with the given errno.
class RefusingEnv : public Platform::EnvWrapper {
public:
    explicit RefusingEnv(int error) : EnvWrapper(Platform::Env::Default()), error_(error) {}
    std::unique_ptr<Platform::File> OpenFile(const std::string& path, Platform::OpenMode mode,
                                             int* error) override {
        if (mode == Platform::OpenMode::OpenExisting && Target()->IsFile(path)) {
            if (error) *error = error_;
            return nullptr;
        }
        return EnvWrapper::OpenFile(path, mode, error);
    }

private:
    int error_;
};

