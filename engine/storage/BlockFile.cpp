/*
 * Turns block numbers into byte offsets on one platform file handle and tracks what went wrong and
 * what is not yet synced. Transfers need a successful Create or Open first; without a handle they
 * return 0 or false. Block transfers check their range, take lock_ where it applies and go on to
 * the handle, mostly through ReadBytes and WriteBytes. Read failures end in Failed, write failures
 * in WriteFailed, which also feeds the failure log. Successful writes set unsynced_, which Sync
 * clears. The free functions at the end build folder paths and list folders through the same kind
 * of Env.
 */
#include "engine/storage/BlockFile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "engine/storage/BlockRuns.h"
#include "engine/storage/FailureLog.h"

namespace {

// The largest block offset whose byte offset still fits a signed 64-bit file offset.
constexpr uint64_t kMaxBlock = static_cast<uint64_t>(INT64_MAX) / kBlockSize;

Platform::Env* Resolve(Platform::Env* env) { return env ? env : Platform::Env::Default(); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Either a real lock or none, so the transfer code reads the same both ways.
class OptionalLock {
public:
    // The choice is kept in m_, so switching the read lock on or off during a transfer cannot
    // unbalance lock and unlock.
    OptionalLock(std::mutex& m, bool on) : m_(on ? &m : nullptr) {
        if (m_) m_->lock();
    }
    ~OptionalLock() {
        if (m_) m_->unlock();
    }

private:
    std::mutex* m_;
};

}  // namespace

void PrintDebugText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

BlockFile::BlockFile(std::string path, Platform::Env* env)
    : path_(std::move(path)), env_(Resolve(env)) {}

BlockFile::~BlockFile() { Close(); }

Platform::Status BlockFile::LastFailure() const {
    std::lock_guard<std::mutex> guard(failureMutex_);
    return lastFailure_;
}

// Returns false so that callers can fail and record the reason in one statement. An Ok status is
// replaced by an I/O error, so LastFailure() does not read Ok after a failure.
bool BlockFile::Failed(const Platform::Status& status) {
    {
        std::lock_guard<std::mutex> guard(failureMutex_);
        lastFailure_ = status.IsOk() ? Platform::Status::IOError("Cannot use " + path_) : status;
    }
    return false;
}

bool BlockFile::OpenWith(Platform::OpenMode mode) {
    Platform::Status status;
    // Assigned before it is tested: a failed reopen also drops the handle held until then.
    file_ = env_->OpenFile(path_, mode, &status);
    if (!file_) return Failed(status);
    position_ = 0;
    // A new file's entry is not durable until its folder is synced: the creator does that.
    if (mode == Platform::OpenMode::CreateNew) unsynced_ = true;
    return true;
}

bool BlockFile::Create() {
    if (!EnsureParentFolders()) {
        return Failed(Platform::Status::IOError("Cannot create the folder of " + path_));
    }
    return OpenWith(Platform::OpenMode::CreateNew);
}

bool BlockFile::Open() { return OpenWith(Platform::OpenMode::OpenExisting); }

// Closing does not sync, and unsynced_ keeps its value; call Sync first when the data must be
// durable.
bool BlockFile::Close() {
    if (!file_) return false;
    // POSIX close reports nothing a caller could act on once data was synced.
    file_.reset();
    return true;
}

uint64_t BlockFile::GetSize() {
    uint64_t size = 0;
    if (!file_ || !file_->Size(&size)) return 0;
    return size;
}

bool BlockFile::SetSize(uint64_t bytes) {
    if (!file_) return false;
    if (file_->Truncate(bytes)) {
        unsynced_ = true;
        return true;
    }
    return WriteFailed();
}

bool BlockFile::Sync() {
    if (!file_) return false;
    // Cleared first: a write that lands while the sync runs marks the file again.
    unsynced_ = false;
    if (file_->Sync()) return true;
    // Raised again so that HasUnsyncedWrites() still answers true after a failed sync.
    unsynced_ = true;
    return WriteFailed();
}

// Needs an open handle. The log is given LastFailure() rather than the local status, so an Ok
// status from the handle arrives there as the substituted I/O error.
bool BlockFile::WriteFailed() {
    Platform::Status status = file_->LastFailure();
    Failed(status);
    if (failureLog_) failureLog_->Record(LastFailure());
    return false;
}

bool BlockFile::Seek(uint64_t offset) {
    if (offset == UINT64_MAX) offset = GetSize();
    // A larger offset would not fit a signed 64-bit file offset; position_ then stays where it
    // was.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    position_ = offset;
    return true;
}

// All or nothing: position_ moves only after a successful write, so a failed call can be repeated
// at the same place.
uint32_t BlockFile::Write(const void* buffer, uint32_t byteCount) {
    if (!file_ || byteCount == 0) return 0;
    if (!file_->WriteAt(position_, buffer, byteCount)) {
        WriteFailed();
        return 0;
    }
    unsynced_ = true;
    position_ += byteCount;
    return byteCount;
}

// Takes no lock itself; the callers decide. They also keep first within kMaxBlock, so the byte
// offset cannot overflow. A short read is a success with a smaller *done, which the callers must
// check.
bool BlockFile::ReadBytes(uint64_t first, uint64_t bytes, void* buffer, uint64_t* done) {
    *done = 0;
    if (!file_) return false;
    size_t got = 0;
    if (!file_->ReadAt(first * kBlockSize, buffer, bytes, &got)) return Failed(file_->LastFailure());
    *done = got;
    return true;
}

// Callers hold lock_ and have checked first against kMaxBlock.
bool BlockFile::WriteBytes(uint64_t first, uint64_t bytes, const void* buffer) {
    if (!file_) return false;
    if (!file_->WriteAt(first * kBlockSize, buffer, bytes)) return WriteFailed();
    unsynced_ = true;
    return true;
}

bool BlockFile::ReadBlock(uint64_t block, void* buffer) {
    if (block > kMaxBlock || !buffer) return false;
    OptionalLock guard(lock_, lockReads_);
    uint64_t done = 0;
    // A block cut off by the end of the file counts as unread: in a file of 5000 bytes block 1 has
    // only 904 bytes, so the answer is false.
    return ReadBytes(block, kBlockSize, buffer, &done) && done == kBlockSize;
}

uint32_t BlockFile::ReadBlocks(uint64_t first, uint32_t count, void* buffer) {
    if (first > kMaxBlock || !buffer || count == 0) return 0;
    OptionalLock guard(lock_, lockReads_);
    uint64_t done = 0;
    // count is widened before the multiplication: in 32 bits the product would wrap at 1048576
    // blocks (4 GiB). The division below drops a partial last block, so 5000 bytes read count as 1
    // block.
    if (!ReadBytes(first, uint64_t{count} * kBlockSize, buffer, &done)) return 0;
    return static_cast<uint32_t>(done / kBlockSize);
}

uint32_t BlockFile::ReadBlocksOverZeros(uint64_t first, uint32_t count, void* zeroed) {
    if (first > kMaxBlock || !zeroed || count == 0) return 0;
    std::vector<Platform::ByteRange> data;
    // Without a usable map of the holes everything is read. The subtraction cannot wrap, because
    // first was checked above.
    if (!file_ || count > kMaxBlock - first ||
        !file_->DataRanges(first * kBlockSize, uint64_t{count} * kBlockSize, &data)) {
        return ReadBlocks(first, count, zeroed);
    }
    auto* out = static_cast<unsigned char*>(zeroed);
    // Taken only now because the fallback to ReadBlocks takes the same non-recursive mutex;
    // locking before it would deadlock when read locking is on.
    OptionalLock guard(lock_, lockReads_);
    uint64_t next = 0;  // blocks below it are read or lie in holes
    for (const Platform::ByteRange& piece : data) {
        // Whole blocks around the piece: its ends need not fall on block boundaries.
        const uint64_t from = std::max(next, piece.offset / kBlockSize - first);
        // from and to are relative to first, which relies on pieces not starting before the
        // requested range. With first 10 and count 8, a piece at byte 50000 of length 5000 gives
        // from 2 and to 4, so blocks 12 and 13 are read.
        const uint64_t to = std::min<uint64_t>(count, (piece.offset + piece.length + kBlockSize - 1) / kBlockSize - first);
        // Two pieces may round out to the same block; next then leaves nothing of the second to
        // read, or only its remaining blocks.
        if (from >= to) continue;
        uint64_t done = 0;
        // As ReadBlocks: a failed read counts nothing, a short one ends at its last whole block.
        if (!ReadBytes(first + from, (to - from) * kBlockSize, out + from * kBlockSize, &done)) return 0;
        if (done < (to - from) * kBlockSize) return static_cast<uint32_t>(from + done / kBlockSize);
        next = to;
    }
    // Blocks in holes count as read, since the caller's buffer already holds their zeros.
    return count;
}

bool BlockFile::WriteBlock(uint64_t block, const void* buffer) {
    if (block > kMaxBlock || !buffer) return false;
    // Held over the whole transfer, so another WriteBlock, WriteBlocks or CopyBlocks on this
    // object cannot mix its bytes into the block.
    std::lock_guard<std::mutex> guard(lock_);
    return WriteBytes(block, kBlockSize, buffer);
}

uint32_t BlockFile::WriteBlocks(uint64_t first, uint32_t count, const void* buffer) {
    if (first > kMaxBlock) {
        PrintDebugText("Debug - Seek Problem (start: %d)\n", static_cast<int>(static_cast<uint32_t>(first)));
        return 0;
    }
    if (!buffer || count == 0) return 0;
    std::lock_guard<std::mutex> guard(lock_);
    // The platform layer writes all or reports failure, so a failure counts no block.
    return WriteBytes(first, uint64_t{count} * kBlockSize, buffer) ? count : 0;
}

bool BlockFile::ReadsAsHole(uint64_t first, uint64_t count) {
    // first is compared before kMaxBlock - first is formed, so the subtraction cannot wrap. An
    // empty range answers false.
    if (!file_ || first > kMaxBlock || count == 0 || count > kMaxBlock - first) return false;
    return file_->ReadsAsHole(first * kBlockSize, count * kBlockSize);
}

// runs is emptied before anything can fail, so a false answer leaves no stale runs. Block numbers
// here are absolute, unlike the relative ones in ReadBlocksOverZeros.
bool BlockFile::DataRuns(uint64_t first, uint64_t count, std::vector<std::pair<uint64_t, uint64_t>>* runs) {
    runs->clear();
    std::vector<Platform::ByteRange> data;
    if (!file_ || first > kMaxBlock || count > kMaxBlock - first ||
        !file_->DataRanges(first * kBlockSize, count * kBlockSize, &data)) {
        return false;
    }
    for (const Platform::ByteRange& piece : data) {
        // Whole blocks around the piece: its ends need not fall on block boundaries.
        const uint64_t from = std::max(first, piece.offset / kBlockSize);
        const uint64_t to = std::min(first + count, (piece.offset + piece.length + kBlockSize - 1) / kBlockSize);
        if (from < to) BlockStreams::AppendBlockRun(runs, from, to - from);
    }
    return true;
}

void BlockFile::StartWriteBack() {
    // Skipped when nothing is unsynced. The flag stays set, because starting the transfer does not
    // make the data durable; only Sync clears it.
    if (file_ && unsynced_.load()) file_->StartWriteBack();
}

uint32_t BlockFile::CopyBlocks(uint64_t from, uint64_t to, uint32_t count) {
    if (from > kMaxBlock || to > kMaxBlock || count == 0 || !file_) return 0;
    // A copy also writes blocks, so it takes the writers' lock whatever the read lock setting.
    std::lock_guard<std::mutex> guard(lock_);
    if (!file_->CopyWithin(from * kBlockSize, to * kBlockSize, uint64_t{count} * kBlockSize)) {
        WriteFailed();
        return 0;
    }
    unsynced_ = true;
    return count;
}

bool BlockFile::CopyBytesTo(uint64_t first, uint64_t bytes, Platform::File* target, uint64_t at) {
    if (first > kMaxBlock || !target || !file_) return false;
    // Copying nothing succeeds, but only once the handle, target and first block have passed the
    // check above.
    if (bytes == 0) return true;
    OptionalLock guard(lock_, lockReads_);
    if (file_->CopyTo(first * kBlockSize, target, at, bytes)) return true;
    // The write side keeps its own reason; a read that failed is this file's.
    if (target->LastFailure().IsOk()) Failed(file_->LastFailure());
    return false;
}

// The leading :: is needed: the member's own name hides the free function.
bool BlockFile::EnsureParentFolders() { return ::EnsureParentFolders(path_, env_); }

bool IsExistingFile(const std::string& path, Platform::Env* env) {
    return Resolve(env)->IsFile(path);
}

bool IsExistingFolder(const std::string& path, Platform::Env* env) {
    return Resolve(env)->IsFolder(path);
}

// Builds the path one component at a time: "/a/b" tries "/a", then "/a/b", and "a\b" tries "a",
// then "a/b". It stops at the first folder it cannot make and leaves those already made.
bool CreateFolderPath(const std::string& path, Platform::Env* env) {
    if (path.empty()) return false;
    env = Resolve(env);
    std::string built;
    size_t start = 0;
    bool first = true;
    // start may equal the size after a trailing separator; the empty part this gives is skipped,
    // as are those between doubled separators.
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        std::string part = path.substr(start, end - start);
        if (first) {
            // An empty first component is the root of an absolute path.
            built = part.empty() ? std::string() : part;
            if (!part.empty() && !env->IsFolder(built) && !env->MakeFolder(built)) return false;
            first = false;
        } else if (!part.empty()) {
            built += "/" + part;
            if (!env->IsFolder(built) && !env->MakeFolder(built)) return false;
        }
        start = end + 1;
    }
    return true;
}

bool EnsureParentFolders(const std::string& path, Platform::Env* env) {
    if (path.empty()) return false;
    // "a/b/c.dat" gives the parent "a/b"; either kind of separator counts.
    size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return true;  // in the current folder
    std::string parent = path.substr(0, cut);
    if (parent.empty()) return true;  // directly below the root
    env = Resolve(env);
    if (env->IsFolder(parent)) return true;
    return CreateFolderPath(parent, env);
}

bool DeleteFilePath(const std::string& path, Platform::Env* env) {
    return Resolve(env)->DeleteFile(path);
}

namespace {

// Shared by ListFiles and ListFolders; a null pattern accepts every name.
bool ListEntries(const std::string& folder, bool wantFolders, const std::regex* pattern,
                 std::vector<std::string>* names, bool withFolder, Platform::Env* env) {
    names->clear();
    std::vector<Platform::FolderEntry> entries;
    // An empty folder lists the current one, while the prefix added to the names stays empty.
    if (!Resolve(env)->ListFolder(folder.empty() ? std::string(".") : folder, &entries)) {
        return false;
    }
    bool any = false;
    try {
        for (const auto& entry : entries) {
            if (entry.isFolder != wantFolders) continue;
            if (wantFolders && !entry.name.empty() && entry.name[0] == '.') continue;
            // Set before the pattern is tried: a folder whose files all fail to match answers true
            // with no names.
            any = true;
            if (pattern && !std::regex_match(entry.name, *pattern)) continue;
            names->push_back(withFolder ? folder + entry.name : entry.name);
        }
    } catch (const std::exception&) {
        // std::regex_match can throw on a costly match; names may then hold the entries accepted
        // before it.
        return false;
    }
    return any;
}

}  // namespace

bool ListFiles(const std::string& folder, const std::regex& pattern,
               std::vector<std::string>* names, bool withFolder, Platform::Env* env) {
    return ListEntries(folder, false, &pattern, names, withFolder, env);
}

bool ListFolders(const std::string& folder, std::vector<std::string>* names, bool withFolder,
                 Platform::Env* env) {
    return ListEntries(folder, true, nullptr, names, withFolder, env);
}

// ListEntries matches the whole name, so "A.JSON" is selected and "a.json.bak" is not.
const std::regex JsonFilePattern(".*\\.(json)$",
                                 std::regex::ECMAScript | std::regex::icase);
