#pragma once
// An Env that injects storage faults into every file it opens: fail the Nth write (and
// optionally every one after), drop writes silently after a point (a crash that loses
// the tail), fail reads, flip a byte on read, fail file or folder syncs, or model a power
// cut at the Nth sync that loses every write not synced before it.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/platform/Env.h"

class FaultEnv : public Platform::EnvWrapper {
public:
    explicit FaultEnv(Platform::Env* target = Platform::Env::Default()) : EnvWrapper(target) {}

    // Writes are numbered from 1 across all files. 0 disables a rule.
    std::atomic<long> failWriteAt{0};     // the Nth write fails with EIO
    std::atomic<bool> failLaterWrites{false};  // ...and every write after it
    std::atomic<long> dropWritesAfter{0};  // writes after the Nth report success but vanish
    std::atomic<long> failReadAt{0};       // the Nth read fails with EIO
    std::atomic<bool> failLaterReads{false};  // ...and every read after it
    std::atomic<bool> failSync{false};
    std::atomic<bool> failFolderSync{false};
    std::atomic<long> flipByteAtOffset{-1};  // XOR 0xFF into the byte at this file offset on read

    // Power cuts. With trackSyncs set (before the files are opened), every write and resize
    // not yet synced is kept undoable. File syncs are numbered from 1 (syncs); the cutAtSync-th
    // never completes: from there on every write, resize and sync reports success and
    // vanishes (cut turns true). LoseUnsyncedWrites then leaves each file as its last
    // completed sync did.
    std::atomic<bool> trackSyncs{false};
    std::atomic<long> cutAtSync{0};
    std::atomic<bool> cut{false};

    std::atomic<long> writes{0};
    std::atomic<long> reads{0};
    std::atomic<long> syncs{0};
    std::atomic<long> folderSyncs{0};

    std::unique_ptr<Platform::File> OpenFile(const std::string& path, Platform::OpenMode mode,
                                             Platform::Status* status) override {
        auto file = EnvWrapper::OpenFile(path, mode, status);
        if (!file) return nullptr;
        return std::make_unique<FaultFile>(std::move(file), this);
    }

    Platform::Status SyncFolder(const std::string& path) override {
        ++folderSyncs;
        if (failFolderSync) return Platform::Status::FromOsError(EIO, "Cannot sync the folder", path);
        if (cut) return Platform::Status();
        return EnvWrapper::SyncFolder(path);
    }

    // Undoes, file by file and newest first, everything written or resized since that
    // file's last completed sync.
    void LoseUnsyncedWrites() {
        std::lock_guard<std::mutex> guard(journalMutex_);
        for (auto& [path, journal] : journals_) {
            auto file = Target()->OpenFile(path, Platform::OpenMode::OpenExisting, nullptr);
            if (!file) continue;
            for (auto it = journal.undo.rbegin(); it != journal.undo.rend(); ++it) {
                file->WriteAt(it->offset, it->bytes.data(), it->bytes.size());
            }
            file->Truncate(journal.syncedSize);
            file->Sync();
        }
        journals_.clear();
    }

private:
    struct Undo {
        uint64_t offset;
        std::vector<unsigned char> bytes;
    };
    struct Journal {
        uint64_t syncedSize = 0;
        std::vector<Undo> undo;
    };

    // Keeps what [offset, offset + n) holds now, before a write or a cut replaces it.
    void Remember(Platform::File& target, uint64_t offset, uint64_t n) {
        std::lock_guard<std::mutex> guard(journalMutex_);
        uint64_t size = 0;
        target.Size(&size);
        auto found = journals_.find(target.Path());
        if (found == journals_.end()) {
            found = journals_.emplace(target.Path(), Journal{}).first;
            found->second.syncedSize = size;
        }
        if (offset >= size) return;
        Undo undo{offset, std::vector<unsigned char>(static_cast<size_t>(std::min(n, size - offset)))};
        size_t got = 0;
        target.ReadAt(offset, undo.bytes.data(), undo.bytes.size(), &got);
        undo.bytes.resize(got);
        found->second.undo.push_back(std::move(undo));
    }

    void Synced(const std::string& path) {
        std::lock_guard<std::mutex> guard(journalMutex_);
        journals_.erase(path);
    }

    class FaultFile : public Platform::FileWrapper {
    public:
        FaultFile(std::unique_ptr<Platform::File> target, FaultEnv* env)
            : FileWrapper(std::move(target)), env_(env) {}

        bool ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead) override {
            long nth = ++env_->reads;
            if (env_->failReadAt != 0 && (nth == env_->failReadAt || (env_->failLaterReads && nth > env_->failReadAt))) {
                if (bytesRead) *bytesRead = 0;
                return Fail("Cannot read");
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
                return Fail("Cannot write");
            }
            long dropAfter = env_->dropWritesAfter;
            if (dropAfter != 0 && nth > dropAfter) return true;
            if (env_->cut) return true;
            if (env_->trackSyncs) env_->Remember(*Target(), offset, n);
            return FileWrapper::WriteAt(offset, buffer, n);
        }

        bool Truncate(uint64_t size) override {
            if (env_->cut) return true;
            if (env_->trackSyncs) env_->Remember(*Target(), size, UINT64_MAX - size);
            return FileWrapper::Truncate(size);
        }

        bool Sync() override {
            if (env_->failSync) return Fail("Cannot sync");
            long nth = ++env_->syncs;
            if (env_->trackSyncs) {
                if (env_->cut) return true;
                if (nth == env_->cutAtSync) {
                    env_->cut = true;
                    return true;
                }
            }
            if (!FileWrapper::Sync()) return false;
            if (env_->trackSyncs) env_->Synced(Path());
            return true;
        }

        Platform::Status LastFailure() const override {
            std::lock_guard<std::mutex> guard(mutex_);
            return failure_.IsOk() ? FileWrapper::LastFailure() : failure_;
        }

    private:
        bool Fail(const char* what) {
            std::lock_guard<std::mutex> guard(mutex_);
            failure_ = Platform::Status::FromOsError(EIO, what, Path());
            return false;
        }

        FaultEnv* env_;
        mutable std::mutex mutex_;
        Platform::Status failure_;
    };

    std::mutex journalMutex_;
    std::map<std::string, Journal> journals_;
};
