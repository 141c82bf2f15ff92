// The POSIX implementation of Env and File.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "engine/platform/Env.h"
#include "engine/platform/StreamingWrites.h"

namespace Platform {
namespace {

// Linux moves at most 0x7ffff000 bytes in one read or write call.
constexpr size_t kMaxTransfer = 0x7ffff000;

class PosixFile final : public File {
public:
    PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

    bool ReadAt(uint64_t offset, void* buffer, size_t n, size_t* bytesRead) override {
        size_t done = 0;
        auto* out = static_cast<char*>(buffer);
        while (done < n) {
            if (offset + done > static_cast<uint64_t>(LLONG_MAX)) return Fail(EINVAL, "Cannot read", bytesRead, done);
            size_t want = std::min(n - done, kMaxTransfer);
            ssize_t got = ::pread(fd_, out + done, want, static_cast<off_t>(offset + done));
            if (got < 0) {
                if (errno == EINTR) continue;
                return Fail(errno, "Cannot read", bytesRead, done);
            }
            if (got == 0) break;  // end of file
            done += static_cast<size_t>(got);
        }
        if (bytesRead) *bytesRead = done;
        return true;
    }

    bool WriteAt(uint64_t offset, const void* buffer, size_t n) override {
        size_t done = 0;
        auto* in = static_cast<const char*>(buffer);
        while (done < n) {
            if (offset + done > static_cast<uint64_t>(LLONG_MAX)) return Fail(EINVAL, "Cannot write", nullptr, done);
            size_t want = std::min(n - done, kMaxTransfer);
            ssize_t put = ::pwrite(fd_, in + done, want, static_cast<off_t>(offset + done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return Fail(errno, "Cannot write", nullptr, done);
            }
            if (put == 0) return Fail(EIO, "Cannot write", nullptr, done);
            done += static_cast<size_t>(put);
        }
        if (n >= kStreamingMinBytes && StreamingWrites::Active()) WriteBehind(offset, n);
        return true;
    }

    bool CopyWithin(uint64_t from, uint64_t to, uint64_t n) override {
        if (n == 0) return true;
        if (from + n > static_cast<uint64_t>(LLONG_MAX) || to + n > static_cast<uint64_t>(LLONG_MAX))
            return Fail(EINVAL, "Cannot copy", nullptr, 0);
        uint64_t done = 0;
        while (done < n) {
            auto in = static_cast<off_t>(from + done);
            auto out = static_cast<off_t>(to + done);
            const size_t want = static_cast<size_t>(std::min<uint64_t>(n - done, kMaxTransfer));
            // The kernel copies page to page, and may share extents, instead of two copies
            // through this process.
            ssize_t put = ::copy_file_range(fd_, &in, fd_, &out, want, 0);
            if (put < 0) {
                if (errno == EINTR) continue;
                if (done == 0 &&
                    (errno == ENOSYS || errno == EXDEV || errno == EOPNOTSUPP || errno == EINVAL))
                    return File::CopyWithin(from, to, n);
                return Fail(errno, "Cannot copy", nullptr, 0);
            }
            // A source shorter than asked: the rest reads as a hole.
            if (put == 0) return File::CopyWithin(from + done, to + done, n - done);
            done += static_cast<uint64_t>(put);
        }
        return true;
    }

    bool CopyTo(uint64_t from, File* target, uint64_t to, uint64_t n) override {
        auto* out = dynamic_cast<PosixFile*>(target);
        if (!out || out == this) return File::CopyTo(from, target, to, n);
        if (from + n > static_cast<uint64_t>(LLONG_MAX) || to + n > static_cast<uint64_t>(LLONG_MAX))
            return File::CopyTo(from, target, to, n);
        uint64_t done = 0;
        while (done < n) {
            auto in = static_cast<off_t>(from + done);
            auto at = static_cast<off_t>(to + done);
            const size_t want = static_cast<size_t>(std::min<uint64_t>(n - done, kMaxTransfer));
            // The kernel moves page to page (or shares extents) instead of two copies
            // through this process, as cp does.
            ssize_t put = ::copy_file_range(fd_, &in, out->fd_, &at, want, 0);
            if (put < 0 && errno == EINTR) continue;
            // Not supported here, a source ending early or an error: the buffered copy does
            // the rest, and a fault that persists fails there naming the side it is on.
            if (put <= 0) return File::CopyTo(from + done, target, to + done, n - done);
            done += static_cast<uint64_t>(put);
        }
        return true;
    }

    bool ReadsAsHole(uint64_t offset, uint64_t n) override {
        if (n == 0 || offset > static_cast<uint64_t>(LLONG_MAX) - n) return false;
        struct stat st;
        if (::fstat(fd_, &st) != 0 || offset + n > static_cast<uint64_t>(st.st_size)) return false;
        // Only the file position moves, which pread and pwrite never use. Pages written but
        // not yet on the device count as data. ENXIO: no data from offset to the end.
        const off_t data = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
        if (data < 0) return errno == ENXIO;
        return static_cast<uint64_t>(data) >= offset + n;
    }

    bool DataRanges(uint64_t offset, uint64_t n, std::vector<ByteRange>* data) override {
        data->clear();
        if (offset > static_cast<uint64_t>(LLONG_MAX) - n) return false;
        struct stat st;
        if (::fstat(fd_, &st) != 0) return false;
        const uint64_t end = offset + n;
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        const uint64_t inFile = std::min(end, size);
        // As in ReadsAsHole, only the unused file position moves; unsynced pages are data.
        for (uint64_t at = offset; at < inFile;) {
            const off_t start = ::lseek(fd_, static_cast<off_t>(at), SEEK_DATA);
            if (start < 0 && errno == ENXIO) break;  // a hole up to the end
            if (start < 0 || static_cast<uint64_t>(start) < at) return Unknown(data);
            if (static_cast<uint64_t>(start) >= inFile) break;
            const off_t stop = ::lseek(fd_, start, SEEK_HOLE);
            if (stop <= start) return Unknown(data);  // the file shrank meanwhile, or an error
            const uint64_t pieceEnd = std::min(static_cast<uint64_t>(stop), inFile);
            data->push_back({static_cast<uint64_t>(start), pieceEnd - static_cast<uint64_t>(start)});
            at = pieceEnd;
        }
        if (end > size) {
            const uint64_t from = std::max(offset, size);
            if (!data->empty() && data->back().offset + data->back().length == from) data->back().length += end - from;
            else data->push_back({from, end - from});
        }
        return true;
    }

    void StartWriteBack() override { KeepStreamFailure(::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE)); }

    bool Size(uint64_t* size) override {
        struct stat st;
        if (::fstat(fd_, &st) != 0) return Fail(errno, "Cannot size", nullptr, 0);
        *size = static_cast<uint64_t>(st.st_size);
        return true;
    }

    bool Truncate(uint64_t size) override {
        if (size > static_cast<uint64_t>(LLONG_MAX)) return Fail(EINVAL, "Cannot resize", nullptr, 0);
        while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
            if (errno != EINTR) return Fail(errno, "Cannot resize", nullptr, 0);
        }
        return true;
    }

    bool Sync() override {
        while (::fdatasync(fd_) != 0) {
            if (errno != EINTR) return Fail(errno, "Cannot sync", nullptr, 0);
        }
        // A streamed range that failed on its way to the device: fdatasync no longer says so.
        const int streamed = streamFailure_.exchange(0);
        if (streamed != 0) return Fail(streamed, "Cannot sync", nullptr, 0);
        return true;
    }

    bool Close() override {
        if (fd_ < 0) return Fail(EBADF, "Cannot close", nullptr, 0);
        const int fd = fd_;
        fd_ = -1;
        // The descriptor is gone whatever close answers: it is never retried (EINTR included).
        if (::close(fd) != 0) return Fail(errno, "Cannot close", nullptr, 0);
        return true;
    }

    Status LastFailure() const override {
        std::lock_guard<std::mutex> guard(failureMutex_);
        return lastFailure_;
    }
    const std::string& Path() const override { return path_; }

private:
    struct Range {
        uint64_t offset;
        uint64_t bytes;
    };

    // Starts the range on its way to the device; the oldest ranges beyond the allowance are
    // waited for and dropped from the cache (only clean pages go, so a range written again
    // meanwhile stays).
    void WriteBehind(uint64_t offset, uint64_t n) {
        KeepStreamFailure(::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(n),
                                            SYNC_FILE_RANGE_WRITE));
        std::vector<Range> due;
        {
            std::lock_guard<std::mutex> guard(behindMutex_);
            behind_.push_back(Range{offset, n});
            behindBytes_ += n;
            while (behindBytes_ > kStreamingBehindBytes) {
                due.push_back(behind_.front());
                behindBytes_ -= behind_.front().bytes;
                behind_.pop_front();
            }
        }
        for (const Range& range : due) {
            KeepStreamFailure(::sync_file_range(
                fd_, static_cast<off_t>(range.offset), static_cast<off_t>(range.bytes),
                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER));
            ::posix_fadvise(fd_, static_cast<off_t>(range.offset), static_cast<off_t>(range.bytes),
                            POSIX_FADV_DONTNEED);
        }
    }

    // The data query could not tell: nothing half-found is handed on.
    static bool Unknown(std::vector<ByteRange>* data) {
        data->clear();
        return false;
    }

    // Waiting on a range takes its write error from the file's next fdatasync: Sync reports
    // it instead. Other refusals only mean the hint was not taken.
    void KeepStreamFailure(int result) {
        if (result == 0 || (errno != EIO && errno != ENOSPC && errno != EDQUOT)) return;
        int none = 0;
        streamFailure_.compare_exchange_strong(none, errno);
    }

    bool Fail(int error, const char* what, size_t* bytesRead, size_t done) {
        {
            std::lock_guard<std::mutex> guard(failureMutex_);
            lastFailure_ = Status::FromOsError(error, what, path_);
        }
        if (bytesRead) *bytesRead = done;
        return false;
    }

    int fd_;
    std::string path_;
    mutable std::mutex failureMutex_;
    Status lastFailure_;
    std::mutex behindMutex_;
    std::deque<Range> behind_;  // streamed ranges still in the cache, oldest first
    uint64_t behindBytes_ = 0;
    std::atomic<int> streamFailure_{0};
};

// flock rather than fcntl locks: an flock belongs to its own open file description, so
// closing another descriptor of the same file (the pod's own I/O) does not drop it, and
// a second lock from this process is refused like one from another process.
class PosixFileLock final : public FileLock {
public:
    explicit PosixFileLock(int fd) : fd_(fd) {}
    ~PosixFileLock() override { ::close(fd_); }

private:
    int fd_;
};

class PosixEnv final : public Env {
public:
    std::unique_ptr<File> OpenFile(const std::string& path, OpenMode mode, Status* status) override {
        const bool readOnly = mode == OpenMode::ReadExisting || mode == OpenMode::ReadRegular;
        int flags = (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
        if (mode == OpenMode::CreateNew) flags |= O_CREAT | O_EXCL;
        // Opening a FIFO for reading waits for a writer: never block, test the kind on the
        // open descriptor (the path may have changed since anyone looked at it).
        if (mode == OpenMode::ReadRegular) flags |= O_NONBLOCK | O_NOCTTY;
        int fd;
        do {
            fd = ::open(path.c_str(), flags, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            if (status) {
                *status = Status::FromOsError(errno, mode == OpenMode::CreateNew ? "Cannot create" : "Cannot open",
                                              path);
            }
            return nullptr;
        }
        if (mode == OpenMode::ReadRegular) {
            struct stat st;
            const bool known = ::fstat(fd, &st) == 0;
            if (!known || !S_ISREG(st.st_mode)) {
                const int error = known ? EINVAL : errno;
                ::close(fd);
                if (status) *status = Status::FromOsError(error, known ? "Not a regular file" : "Cannot open", path);
                return nullptr;
            }
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
        if (status) *status = Status();
        return std::make_unique<PosixFile>(fd, path);
    }

    bool IsFile(const std::string& path) override {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    bool IsFolder(const std::string& path) override {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    bool MakeFolder(const std::string& path) override {
        if (::mkdir(path.c_str(), 0755) == 0) return true;
        return errno == EEXIST && IsFolder(path);
    }

    bool DeleteFile(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

    bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries) override {
        DIR* dir = ::opendir(path.c_str());
        if (!dir) return false;
        entries->clear();
        while (struct dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            FolderEntry entry;
            entry.name = e->d_name;
            if (e->d_type == DT_DIR) {
                entry.isFolder = true;
            } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
                entry.isFolder = IsFolder(path + "/" + entry.name);
            }
            entries->push_back(std::move(entry));
        }
        ::closedir(dir);
        return true;
    }

    bool FreeSpace(const std::string& path, uint64_t* bytes) override {
        struct statvfs vfs;
        if (::statvfs(path.c_str(), &vfs) != 0) return false;
        *bytes = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
        return true;
    }

    TimeResult SetFileTimes(const std::string& path, int64_t accessMs, int64_t modifyMs) override {
        struct timespec times[2];
        ToTimespec(accessMs, &times[0]);
        ToTimespec(modifyMs, &times[1]);
        return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? TimeResult::Ok
                                                                  : TimeResult::Failed;
    }

    TimeResult SetCreationTime(const std::string&, int64_t) override {
        return TimeResult::Unsupported;
    }

    std::unique_ptr<FileLock> LockPath(const std::string& path, Status* status) override {
        int fd;
        do {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            if (status) *status = Status::FromOsError(errno, "Cannot open", path);
            return nullptr;
        }
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            if (status) *status = Status::FromOsError(errno, "Cannot lock", path);
            ::close(fd);
            return nullptr;
        }
        if (status) *status = Status();
        return std::make_unique<PosixFileLock>(fd);
    }

    Status SyncFolder(const std::string& path) override {
        int fd;
        do {
            fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return Status::FromOsError(errno, "Cannot open the folder", path);
        Status result;
        while (::fsync(fd) != 0) {
            // Some file systems cannot sync a folder at all: their entries are as safe as
            // they will get.
            if (errno == EINVAL) break;
            if (errno != EINTR) {
                result = Status::FromOsError(errno, "Cannot sync the folder", path);
                break;
            }
        }
        ::close(fd);
        return result;
    }

    bool GetFileInfo(const std::string& path, FileInfo* out) override {
        *out = FileInfo();
        struct stat own;
        if (::lstat(path.c_str(), &own) != 0) return errno == ENOENT || errno == ENOTDIR;
        out->kind = KindOf(own.st_mode);
        out->targetKind = out->kind;
        if (out->kind == FileKind::Link) {
            out->targetKind = FileKind::Missing;
            char* resolved = ::realpath(path.c_str(), nullptr);
            if (!resolved) return true;  // a dangling link
            out->target = resolved;
            std::free(resolved);
        }
        struct statx sx;
        if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return true;
        out->targetKind = KindOf(sx.stx_mode);
        out->size = sx.stx_size;
        out->modifiedMs = MsOf(sx.stx_mtime);
        out->accessedMs = MsOf(sx.stx_atime);
        out->hasBirthTime = (sx.stx_mask & STATX_BTIME) != 0;
        if (out->hasBirthTime) out->createdMs = MsOf(sx.stx_btime);
        return true;
    }

private:
    static FileKind KindOf(unsigned mode) {
        if (S_ISREG(mode)) return FileKind::Regular;
        if (S_ISDIR(mode)) return FileKind::Folder;
        if (S_ISLNK(mode)) return FileKind::Link;
        return FileKind::Other;
    }
    static int64_t MsOf(const struct statx_timestamp& t) {
        return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    static void ToTimespec(int64_t ms, struct timespec* ts) {
        if (ms < 0) {
            ts->tv_sec = 0;
            ts->tv_nsec = UTIME_OMIT;
            return;
        }
        ts->tv_sec = static_cast<time_t>(ms / 1000);
        ts->tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    }
};

}  // namespace

Env* Env::Default() {
    static PosixEnv env;
    return &env;
}

namespace {

// The buffered copy behind File::CopyWithin and File::CopyTo. A source ending early reads as
// zeros (a sparse hole) when holesAsZeros, and fails the copy otherwise.
bool CopyThroughBuffer(File* source, uint64_t from, File* target, uint64_t to, uint64_t n, bool holesAsZeros) {
    constexpr size_t kStep = size_t{1} << 20;
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(n, kStep)));
    for (uint64_t done = 0; done < n;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(n - done, kStep));
        size_t got = 0;
        if (!source->ReadAt(from + done, buffer.data(), want, &got)) return false;
        if (got < want) {
            if (!holesAsZeros) return false;
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got),
                      buffer.begin() + static_cast<std::ptrdiff_t>(want), 0);
        }
        if (!target->WriteAt(to + done, buffer.data(), want)) return false;
        done += want;
    }
    return true;
}

}  // namespace

bool File::ReadsAsHole(uint64_t, uint64_t) { return false; }

bool File::DataRanges(uint64_t, uint64_t, std::vector<ByteRange>* data) {
    data->clear();
    return false;
}

bool File::CopyWithin(uint64_t from, uint64_t to, uint64_t n) {
    return CopyThroughBuffer(this, from, this, to, n, true);
}

bool File::CopyTo(uint64_t from, File* target, uint64_t to, uint64_t n) {
    return target && CopyThroughBuffer(this, from, target, to, n, false);
}

}  // namespace Platform
