#pragma once
// One open file read and written in 4096-byte blocks (block n at byte n * 4096), plus the
// path helpers of the storage layer. Every OS call goes through a Platform::Env.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/Cpu.h"
#include "engine/platform/Env.h"
#include "engine/platform/Status.h"
#include "engine/storage/BlockSize.h"

class FailureLog;

// Prints a storage fault text to standard output and flushes it (printf format).
void PrintDebugText(const char* format, ...) VB_PRINTF_FORMAT(1, 2);

class BlockFile {
public:
    // Stores the path; nothing is opened. env must outlive the file (null = Env::Default()).
    explicit BlockFile(std::string path, Platform::Env* env = nullptr);
    ~BlockFile();
    BlockFile(const BlockFile&) = delete;
    BlockFile& operator=(const BlockFile&) = delete;

    // Makes the parent folders, then a new file; false when the path exists or the OS
    // refuses (LastFailure() says why). Linux files are sparse when extended.
    bool Create();
    // Opens an existing file for reading and writing; false with LastFailure() otherwise.
    bool Open();
    // False when nothing is open; the handle is released either way.
    bool Close();
    bool IsOpen() const { return file_ != nullptr; }

    // Size in bytes, 0 when unknown.
    uint64_t GetSize();
    // Sets the length in bytes; growing leaves a hole, so no disk space is taken.
    bool SetSize(uint64_t bytes);
    // Data reaches the device; false without a handle or on failure.
    bool Sync();
    // True when something was written or resized since the last successful Sync.
    bool HasUnsyncedWrites() const { return unsynced_.load(); }
    // Failed writes, resizes and syncs are also recorded there (null: nowhere); the log
    // must outlive the file.
    void SetFailureLog(FailureLog* log) { failureLog_ = log; }

    // Sequential output for one writing thread: Seek sets the position (UINT64_MAX = end
    // of file), Write writes there and returns the bytes written. No lock.
    bool Seek(uint64_t offset);
    uint32_t Write(const void* buffer, uint32_t byteCount);

    // Block transfers at explicit offsets: there is no shared file pointer, so reads run
    // side by side without a lock; writes hold the file's lock so that two writers of one
    // block never interleave. A read past the end is a short count (ReadBlock false); a
    // sparse hole reads as zeros.
    bool ReadBlock(uint64_t block, void* buffer);
    uint32_t ReadBlocks(uint64_t first, uint32_t count, void* buffer);
    bool WriteBlock(uint64_t block, const void* buffer);
    uint32_t WriteBlocks(uint64_t first, uint32_t count, const void* buffer);
    // ReadBlocks into a buffer that already holds zeros: what the file system reports as a
    // hole is not read, so those pages of the buffer stay untouched. Same result and bytes
    // as ReadBlocks (which it is where the file system cannot tell).
    uint32_t ReadBlocksOverZeros(uint64_t first, uint32_t count, void* zeroed);
    // True when the file system says the blocks lie in a hole (they read as zeros); false
    // when it says otherwise or cannot tell.
    bool ReadsAsHole(uint64_t first, uint64_t count);
    // The runs (first block, count) of [first, first + count) that may hold data, ascending;
    // the blocks between them lie in holes. False when the file system cannot tell.
    bool DataRuns(uint64_t first, uint64_t count, std::vector<std::pair<uint64_t, uint64_t>>* runs);
    // Starts the file's unsynced writes on their way to the device without waiting.
    void StartWriteBack();
    // Copies count blocks from block `from` to block `to` of this file (not overlapping):
    // count, or 0 when the copy failed.
    uint32_t CopyBlocks(uint64_t from, uint64_t to, uint32_t count);
    // Copies `bytes` bytes from the start of block `first` into target at offset `at` (the
    // last block may be cut short). False unless all were copied: a failed write is in
    // target->LastFailure(), a failed read in this file's LastFailure().
    bool CopyBytesTo(uint64_t first, uint64_t bytes, Platform::File* target, uint64_t at);

    // Serialises block reads too (off by default; for measuring the lock's cost).
    void SetReadLock(bool on) { lockReads_ = on; }

    // Makes sure the folder that will hold the file exists.
    bool EnsureParentFolders();

    const std::string& Path() const { return path_; }
    // Why the last create, open, resize, sync or block transfer failed, naming the file;
    // Ok when none failed.
    Platform::Status LastFailure() const;

private:
    bool Failed(const Platform::Status& status);
    // Takes the handle's failure and records it in the medium's log too.
    bool WriteFailed();
    bool OpenWith(Platform::OpenMode mode);
    bool ReadBytes(uint64_t first, uint64_t bytes, void* buffer, uint64_t* done);
    bool WriteBytes(uint64_t first, uint64_t bytes, const void* buffer);

    std::string path_;
    Platform::Env* env_;
    std::mutex lock_;
    bool lockReads_ = false;
    std::unique_ptr<Platform::File> file_;
    uint64_t position_ = 0;
    std::atomic<bool> unsynced_{false};
    FailureLog* failureLog_ = nullptr;
    mutable std::mutex failureMutex_;
    Platform::Status lastFailure_;
};


// Path helpers; env null means Env::Default().
bool IsExistingFile(const std::string& path, Platform::Env* env = nullptr);
bool IsExistingFolder(const std::string& path, Platform::Env* env = nullptr);
// Creates every missing folder along the path ("/" or "\\" separated). An absolute path's
// empty first component is the root; EEXIST on a folder counts as made.
bool CreateFolderPath(const std::string& path, Platform::Env* env = nullptr);
// Makes the folder that holds path. A path without a separator lies in the current folder.
bool EnsureParentFolders(const std::string& path, Platform::Env* env = nullptr);
bool DeleteFilePath(const std::string& path, Platform::Env* env = nullptr);
// Folder must end in a separator. The plain files whose whole name matches pattern are
// appended to names (prefixed by folder when withFolder). False when the folder cannot be
// read or holds no plain file.
bool ListFiles(const std::string& folder, const std::regex& pattern,
               std::vector<std::string>* names, bool withFolder, Platform::Env* env = nullptr);
// As ListFiles for sub-folders whose name does not begin with "."; no pattern.
bool ListFolders(const std::string& folder, std::vector<std::string>* names, bool withFolder,
                 Platform::Env* env = nullptr);

// Selects configuration files: any name ending in ".json", ignoring case.
extern const std::regex JsonFilePattern;
