#pragma once
// The only door to the operating system. Everything above engine/platform is portable
// and reaches files, folders and the clock through an Env, so tests can substitute one
// that injects faults (see EnvWrapper / FileWrapper).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/Status.h"

namespace Platform {

// Bytes [offset, offset + length) of a file.
struct ByteRange {
    uint64_t offset = 0;
    uint64_t length = 0;
};

// An open file of the pod media or of an import/export. ReadAt/WriteAt at distinct
// offsets may run concurrently; LastFailure then tells one of the failures.
class File {
public:
    virtual ~File() = default;

    // Reads up to n bytes at offset. Loops over short transfers and EINTR. Returns false
    // on an I/O error (LastFailure() says why). At end of file it returns true with
    // *bytesRead < n; the caller decides whether a short read is a fault.
    virtual bool ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead) = 0;

    // Writes all n bytes at offset, extending the file (sparsely) when needed. Returns
    // false unless every byte was written. Written data may be lost by a power cut until
    // Sync returns true.
    virtual bool WriteAt(uint64_t offset, const void* buffer, size_t n) = 0;

    // Copies n bytes from offset `from` to offset `to` of this file (the ranges must not
    // overlap). Returns false unless every byte was copied. This form moves the bytes
    // through ReadAt and WriteAt; a file system that can copy within a file does it there.
    virtual bool CopyWithin(uint64_t from, uint64_t to, uint64_t n);

    // Copies n bytes from offset `from` of this file to offset `to` of target, another open
    // file, extending it as needed. Returns false unless every byte was copied: a failed
    // write leaves its reason in target->LastFailure(), a failed read in this file's; a
    // source that ends before n bytes fails too. This form moves the bytes through ReadAt
    // and target->WriteAt (so wrappers on either side see every transfer); a file system
    // that can copy between two files does it there.
    virtual bool CopyTo(uint64_t from, File* target, uint64_t to, uint64_t n);

    // True when the file system says [offset, offset + n) lies wholly in a hole inside the
    // file's length, so it reads as zeros without a read. False when any of it is data, it
    // reaches past the end, or the file system cannot tell: the caller then reads. This form
    // cannot tell; wrappers do not forward it, so they see every read as before.
    virtual bool ReadsAsHole(uint64_t offset, uint64_t n);

    // Fills *data with the pieces of [offset, offset + n) that may hold data, in order and
    // apart; every byte between them lies in a hole inside the file's length and reads as
    // zeros. Bytes past the end count as data, so a read there still comes back short. False
    // when the file system cannot tell (*data then empty): the caller reads the whole range.
    // Pieces follow the file system's allocation, which may be coarser than a block. This
    // form cannot tell; wrappers do not forward it, so they see every read as before.
    virtual bool DataRanges(uint64_t offset, uint64_t n, std::vector<ByteRange>* data);

    // Starts writing the file's changed pages to the device without waiting for them, so a
    // later Sync has less left to wait for. Nothing a reader or a power cut sees differs
    // from not calling it (the OS may write pages back at any time); a write failure met
    // is reported by the next Sync. This form does nothing; wrappers do not forward it.
    virtual void StartWriteBack() {}

    virtual bool Size(uint64_t* size) = 0;
    // Sets the file's length; growing leaves a hole (sparse on Linux file systems).
    virtual bool Truncate(uint64_t size) = 0;
    // Data reaches the device (fdatasync).
    virtual bool Sync() = 0;
    // Closes the handle before it is destroyed, so that a write the OS reports only at close
    // reaches the caller: false then (LastFailure() says why). Later calls fail.
    virtual bool Close() { return true; }
    // Why the last failed call on this handle failed, naming the file; Ok when none did.
    virtual Status LastFailure() const = 0;
    virtual const std::string& Path() const = 0;
};

enum class OpenMode {
    CreateNew,     // fails (InvalidArgument) when the path exists
    OpenExisting,  // fails (NotFound) when it does not
    ReadExisting,  // as OpenExisting, for reading only: writes fail (imports never change input)
    ReadRegular,   // as ReadExisting, but only a regular file: a FIFO, socket or device is
                   // refused (InvalidArgument) without blocking on it
};

enum class FileKind { Missing, Regular, Folder, Link, Other };

// What the file system says of one path.
struct FileInfo {
    FileKind kind = FileKind::Missing;        // of the path itself (a link is not followed)
    FileKind targetKind = FileKind::Missing;  // after following links; kind for other paths
    std::string target;                       // a link's resolved absolute target, else empty
    // Of the target: size in bytes and times in ms since 1970 UTC.
    uint64_t size = 0;
    bool hasBirthTime = false;  // many file systems keep none
    int64_t createdMs = 0;
    int64_t modifiedMs = 0;
    int64_t accessedMs = 0;
};

struct FolderEntry {
    std::string name;
    bool isFolder = false;
};

enum class TimeResult { Ok, Failed, Unsupported };

// An exclusive advisory lock held until the object is destroyed. Other processes, and
// other locks taken in this process on the same path, are refused while it is held.
class FileLock {
public:
    virtual ~FileLock() = default;
};

class Env {
public:
    virtual ~Env() = default;

    // The process-wide POSIX environment. Never null; lives for the whole process.
    static Env* Default();

    // Opens for reading and writing with shared access. Null on failure; *status (when
    // given) says why, and is Ok on success.
    virtual std::unique_ptr<File> OpenFile(const std::string& path, OpenMode mode,
                                           Status* status) = 0;

    virtual bool IsFile(const std::string& path) = 0;
    virtual bool IsFolder(const std::string& path) = 0;
    // Creates one folder level; an existing folder counts as success.
    virtual bool MakeFolder(const std::string& path) = 0;
    virtual bool DeleteFile(const std::string& path) = 0;
    // Lists the entries of a folder without "." and "..". False when it cannot be read.
    virtual bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries) = 0;
    // Bytes available to this user on the file system that holds path.
    virtual bool FreeSpace(const std::string& path, uint64_t* bytes) = 0;
    // Times are milliseconds since 1970 UTC; a negative value leaves that time unchanged.
    virtual TimeResult SetFileTimes(const std::string& path, int64_t accessMs,
                                    int64_t modifyMs) = 0;
    // Linux keeps no settable creation time: always Unsupported there.
    virtual TimeResult SetCreationTime(const std::string& path, int64_t createMs) = 0;
    // Takes an exclusive advisory lock on an existing file or folder without waiting.
    // Null when it is held elsewhere (*status Busy) or the path cannot be opened.
    virtual std::unique_ptr<FileLock> LockPath(const std::string& path, Status* status) = 0;
    // Makes the folder's entries (files made, removed or renamed in it) reach the device,
    // so that a power cut cannot lose a file whose data was synced.
    virtual Status SyncFolder(const std::string& path) = 0;
    // Kind, size and times of path (a missing path gives kind Missing and true). False only
    // when the system refuses to say.
    virtual bool GetFileInfo(const std::string& path, FileInfo* out) = 0;
};

// Forwards every call to a target Env; fault-injection tests override what they need.
class EnvWrapper : public Env {
public:
    explicit EnvWrapper(Env* target) : target_(target) {}
    Env* Target() const { return target_; }

    std::unique_ptr<File> OpenFile(const std::string& path, OpenMode mode,
                                   Status* status) override {
        return target_->OpenFile(path, mode, status);
    }
    bool IsFile(const std::string& path) override { return target_->IsFile(path); }
    bool IsFolder(const std::string& path) override { return target_->IsFolder(path); }
    bool MakeFolder(const std::string& path) override { return target_->MakeFolder(path); }
    bool DeleteFile(const std::string& path) override { return target_->DeleteFile(path); }
    bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries) override {
        return target_->ListFolder(path, entries);
    }
    bool FreeSpace(const std::string& path, uint64_t* bytes) override {
        return target_->FreeSpace(path, bytes);
    }
    TimeResult SetFileTimes(const std::string& path, int64_t accessMs,
                            int64_t modifyMs) override {
        return target_->SetFileTimes(path, accessMs, modifyMs);
    }
    TimeResult SetCreationTime(const std::string& path, int64_t createMs) override {
        return target_->SetCreationTime(path, createMs);
    }
    std::unique_ptr<FileLock> LockPath(const std::string& path, Status* status) override {
        return target_->LockPath(path, status);
    }
    Status SyncFolder(const std::string& path) override { return target_->SyncFolder(path); }
    bool GetFileInfo(const std::string& path, FileInfo* out) override { return target_->GetFileInfo(path, out); }

private:
    Env* target_;
};

// Forwards every call to a wrapped File that it owns.
class FileWrapper : public File {
public:
    explicit FileWrapper(std::unique_ptr<File> target) : target_(std::move(target)) {}
    File* Target() const { return target_.get(); }

    bool ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead) override {
        return target_->ReadAt(offset, buffer, n, bytesRead);
    }
    bool WriteAt(uint64_t offset, const void* buffer, size_t n) override {
        return target_->WriteAt(offset, buffer, n);
    }
    bool Size(uint64_t* size) override { return target_->Size(size); }
    bool Truncate(uint64_t size) override { return target_->Truncate(size); }
    bool Sync() override { return target_->Sync(); }
    bool Close() override { return target_->Close(); }
    Status LastFailure() const override { return target_->LastFailure(); }
    const std::string& Path() const override { return target_->Path(); }

private:
    std::unique_ptr<File> target_;
};

}  // namespace Platform
