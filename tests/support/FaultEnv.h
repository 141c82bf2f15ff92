#pragma once
// An Env that injects storage faults into every file it opens: fail the Nth write (and
// optionally every one after), drop writes silently after a point (a crash that loses
// the tail), fail reads, flip a byte on read, or fail Sync.

#include <atomic>
#include <memory>

#include "engine/platform/Env.h"

class FaultEnv : public Platform::EnvWrapper {
public:
    explicit FaultEnv(Platform::Env* target = Platform::Env::Default()) : EnvWrapper(target) {}

    // Writes are numbered from 1 across all files. 0 disables a rule.
    std::atomic<long> failWriteAt{0};     // the Nth write fails with EIO
    std::atomic<bool> failLaterWrites{false};  // ...and every write after it
    std::atomic<long> dropWritesAfter{0};  // writes after the Nth report success but vanish
    std::atomic<long> failReadAt{0};       // the Nth read fails with EIO
    std::atomic<bool> failSync{false};
    std::atomic<long> flipByteAtOffset{-1};  // XOR 0xFF into the byte at this file offset on read

    std::atomic<long> writes{0};
    std::atomic<long> reads{0};

    std::unique_ptr<Platform::File> OpenFile(const std::string& path, Platform::OpenMode mode,
                                             int* error) override {
        auto file = EnvWrapper::OpenFile(path, mode, error);
        if (!file) return nullptr;
        return std::make_unique<FaultFile>(std::move(file), this);
    }

private:
    class FaultFile : public Platform::FileWrapper {
    public:
        FaultFile(std::unique_ptr<Platform::File> target, FaultEnv* env)
            : FileWrapper(std::move(target)), env_(env) {}

        bool ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead) override {
            long nth = ++env_->reads;
            if (env_->failReadAt != 0 && nth == env_->failReadAt) {
                error_ = 5;  // EIO
                if (bytesRead) *bytesRead = 0;
                return false;
            }
            if (!FileWrapper::ReadAt(offset, buffer, n, bytesRead)) return false;
            long flip = env_->flipByteAtOffset;
            if (flip >= 0 && static_cast<uint64_t>(flip) >= offset &&
                static_cast<uint64_t>(flip) < offset + n) {
                static_cast<unsigned char*>(buffer)[flip - offset] ^= 0xFF;
            }
            return true;
        }

        bool WriteAt(uint64_t offset, const void* buffer, size_t n) override {
            long nth = ++env_->writes;
            long failAt = env_->failWriteAt;
            if (failAt != 0 && (nth == failAt || (env_->failLaterWrites && nth > failAt))) {
                error_ = 5;
                return false;
            }
            long dropAfter = env_->dropWritesAfter;
            if (dropAfter != 0 && nth > dropAfter) return true;
            return FileWrapper::WriteAt(offset, buffer, n);
        }

        bool Sync() override {
            if (env_->failSync) {
                error_ = 5;
                return false;
            }
            return FileWrapper::Sync();
        }

        int LastError() const override { return error_ ? error_ : FileWrapper::LastError(); }

    private:
        FaultEnv* env_;
        int error_ = 0;
    };
};
