/*
 * Serves a numbered range of blocks from no medium at all, from one sparse file, or from a folder
 * of data files with a header file. Open comes first and fixes the block count that later calls
 * are checked against. Bulk transfers cut a range at the medium's end, go on in bounded steps and
 * answer how many blocks moved, while copies by bytes and the hole queries refuse a range that
 * does not fit. The file set finds a block's file by division, so its files must stay in order
 * without gaps. Flush syncs the files, then the folder that names new ones.
 */
#include "engine/storage/DiskBlockMapper.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/BlockDevice.h"
#include "engine/storage/BlockRuns.h"
#include "engine/storage/FailureLog.h"
#include "engine/values/StoredBytes.h"

namespace BlockStreams {

namespace {

// BlockFile moves a 32-bit block count per call; larger runs go in steps of this size.
constexpr uint64_t kMaxStep = 0x100000;

// For the %d of the debug text: a block number above 32 bits loses its high part.
int Low32(uint64_t block) { return static_cast<int>(static_cast<uint32_t>(block)); }

Platform::Env* Resolve(Platform::Env* env) { return env ? env : Platform::Env::Default(); }

// Rounds up, so a partly used last block counts whole: 0 bytes need 0 blocks, 1 byte needs 1,
// kBlockSize + 1 bytes need 2.
uint64_t BlocksOf(uint64_t bytes) { return (bytes + kBlockSize - 1) / kBlockSize; }

// The blocks that hold `bytes` bytes from block `first` on lie inside a medium of `count` blocks.
bool HoldsBytes(uint64_t first, uint64_t bytes, uint64_t count) {
    // Comparing with the blocks left avoids a sum that could wrap, and the first test keeps count
    // - first from going below zero. With count 10 and first 8, two blocks fit; one byte more
    // needs a third and does not.
    return first < count && BlocksOf(bytes) <= count - first;
}

// The folder that holds path ("." for a bare name).
std::string FolderOf(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return ".";
    // A cut at 0 is the root itself, so "/pod.dat" gives "/" and not an empty name; "data/pod.dat"
    // gives "data".
    return cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
}

bool SyncFolderInto(Platform::Env* env, const std::string& folder, FailureLog* log) {
    Platform::Status status = env->SyncFolder(folder);
    if (status.IsOk()) return true;
    if (log) log->Record(status);
    return false;
}

}  // namespace

// ---- null device ----

bool DiskBlockMapper::Open(uint64_t* blockCount) {
    // No medium backs this one, so the count asked for is taken as it stands, without the clamp a
    // new file gets.
    blockCount_ = *blockCount;
    open_ = true;
    return true;
}

bool DiskBlockMapper::ReadBlock(uint64_t block, void* buffer) {
    if (!Accepts(block, buffer)) return false;
    // Nothing is kept, so a read gives zeros whatever was written before.
    std::memset(buffer, 0, kBlockSize);
    return true;
}

bool DiskBlockMapper::WriteBlock(uint64_t block, const void* buffer) {
    // The data is dropped: true means just that the block and buffer were accepted.
    return Accepts(block, buffer);
}

uint64_t DiskBlockMapper::ReadBlocks(uint64_t first, uint64_t count, void* buffer) {
    if (!Accepts(first, buffer)) return 0;
    // Relies on Accepts to refuse a first at or past the end, or the subtraction would wrap. A
    // range over the end is cut: 5 blocks from block 8 of 10 become 2.
    count = std::min(count, blockCount_ - first);
    std::memset(buffer, 0, count * kBlockSize);
    return count;
}

uint64_t DiskBlockMapper::WriteBlocks(uint64_t first, uint64_t count, const void* buffer) {
    if (!Accepts(first, buffer)) return 0;
    return std::min(count, blockCount_ - first);
}

uint64_t DiskBlockMapper::CopyBlocks(uint64_t from, uint64_t to, uint64_t count) {
    constexpr uint64_t kStepBlocks = 256;
    if (!open_ || from >= blockCount_ || to >= blockCount_) return 0;
    count = std::min({count, blockCount_ - from, blockCount_ - to});
    std::vector<unsigned char> buffer(
        static_cast<size_t>(std::min(count, kStepBlocks) * kBlockSize));
    uint64_t done = 0;
    while (done < count) {
        const uint64_t step = std::min(count - done, kStepBlocks);
        const uint64_t got = ReadBlocks(from + done, step, buffer.data());
        // A short read is still written and counted: if 200 of 256 blocks arrive and are written,
        // done grows by 200 and put < step ends the loop.
        const uint64_t put = got == 0 ? 0 : WriteBlocks(to + done, got, buffer.data());
        done += put;
        if (put < step) break;
    }
    return done;
}

bool DiskBlockMapper::CopyBytesToFile(uint64_t first, uint64_t bytes, Platform::File* target, uint64_t at) {
    constexpr uint64_t kStepBlocks = 256;
    if (!open_ || !target) return false;
    // Tested before HoldsBytes, which refuses a first at the medium's end even for 0 bytes.
    if (bytes == 0) return true;
    if (!HoldsBytes(first, bytes, blockCount_)) return false;
    std::vector<unsigned char> buffer(static_cast<size_t>(std::min(BlocksOf(bytes), kStepBlocks) * kBlockSize));
    for (uint64_t done = 0; done < bytes;) {
        // Pieces before the last are whole blocks, so done / kBlockSize is exact; the last may end
        // inside a block. For 300 blocks and 10 bytes, the second pass reads 45 blocks but writes
        // 44 blocks and 10 bytes, so the target gets no byte beyond those asked for.
        const uint64_t piece = std::min(bytes - done, kStepBlocks * kBlockSize);
        const uint64_t blocks = BlocksOf(piece);
        if (ReadBlocks(first + done / kBlockSize, blocks, buffer.data()) != blocks) return false;
        if (!target->WriteAt(at + done, buffer.data(), static_cast<size_t>(piece))) return false;
        done += piece;
    }
    return true;
}

// ---- one sparse file ----

FileMapper::FileMapper(std::string path, Platform::Env* env)
    : path_(std::move(path)), env_(Resolve(env)) {}

FileMapper::~FileMapper() = default;

bool FileMapper::Refuse(const Platform::Status& status) {
    // Copied before file_ is reset, so the reason outlives the file it came from.
    failure_ = status;
    file_.reset();
    return false;
}

// blockCount goes both ways: it is the size wished for when the file is missing, and on success it
// becomes the size in use. An existing file's length wins over the wish, and bytes after its last
// whole block are not counted.
bool FileMapper::Open(uint64_t* blockCount) {
    if (open_) {
        *blockCount = blockCount_;
        return true;
    }
    file_ = std::make_unique<BlockFile>(path_, env_);
    file_->SetFailureLog(failureLog_);
    if (file_->Open()) {
        blockCount_ = file_->GetSize() / kBlockSize;
        *blockCount = blockCount_;
        open_ = true;
        return true;
    }
    // Only a missing file is made; any other refusal is the medium's answer.
    if (file_->LastFailure().Kind() != Platform::ErrorKind::NotFound) return Refuse(file_->LastFailure());
    uint64_t count = ClampDeviceBlocks(*blockCount);
    if (!file_->Create()) return Refuse(file_->LastFailure());
    // Growing the length leaves a hole: blocks never written take no space.
    if (!file_->SetSize(count * kBlockSize)) {
        // Refuse closes the file before its path is deleted. Left in place, the file would be
        // opened next time with whatever length it had.
        Refuse(file_->LastFailure());
        DeleteFilePath(path_, env_);
        return false;
    }
    blockCount_ = count;
    *blockCount = count;
    created_ = true;
    // A new file's name is kept by its folder, so the first Flush has to sync the folder too.
    folderUnsynced_ = true;
    open_ = true;
    return true;
}

bool FileMapper::ReadBlock(uint64_t block, void* buffer) {
    return Accepts(block, buffer) && file_ && file_->ReadBlock(block, buffer);
}

// One file serves every block, so the block number does not matter here.
Platform::Status FileMapper::ReadFailureAt(uint64_t) { return file_ ? file_->LastFailure() : Platform::Status(); }

bool FileMapper::WriteBlock(uint64_t block, const void* buffer) {
    return Accepts(block, buffer) && file_ && file_->WriteBlock(block, buffer);
}

uint64_t FileMapper::ReadBlocks(uint64_t first, uint64_t count, void* buffer) {
    return ReadInSteps(first, count, buffer, &BlockFile::ReadBlocks);
}

uint64_t FileMapper::ReadBlocksOverZeros(uint64_t first, uint64_t count, void* zeroed) {
    return ReadInSteps(first, count, zeroed, &BlockFile::ReadBlocksOverZeros);
}

// Both bulk reads share this loop and differ in the BlockFile method passed in. For 0x180000
// blocks it asks for 0x100000, then 0x80000. A step that comes back short is counted for what it
// gave and ends the loop, so the answer is an unbroken run from first.
uint64_t FileMapper::ReadInSteps(uint64_t first, uint64_t count, void* buffer,
                                 uint32_t (BlockFile::*read)(uint64_t, uint32_t, void*)) {
    if (!Accepts(first, buffer) || !file_) return 0;
    count = std::min(count, blockCount_ - first);
    uint64_t done = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (done < count) {
        uint32_t step = static_cast<uint32_t>(std::min(count - done, kMaxStep));
        uint32_t got = ((*file_).*read)(first + done, step, out + done * kBlockSize);
        done += got;
        if (got < step) break;
    }
    return done;
}

uint64_t FileMapper::WriteBlocks(uint64_t first, uint64_t count, const void* buffer) {
    if (!Accepts(first, buffer) || !file_) {
        PrintDebugText("Debug - FileMapper Problem (start: %d)\n", Low32(first));
        return 0;
    }
    count = std::min(count, blockCount_ - first);
    uint64_t done = 0;
    auto* in = static_cast<const unsigned char*>(buffer);
    while (done < count) {
        uint32_t step = static_cast<uint32_t>(std::min(count - done, kMaxStep));
        uint32_t put = file_->WriteBlocks(first + done, step, in + done * kBlockSize);
        done += put;
        if (put < step) break;
    }
    return done;
}

uint64_t FileMapper::CopyBlocks(uint64_t from, uint64_t to, uint64_t count) {
    if (!open_ || !file_ || from >= blockCount_ || to >= blockCount_) return 0;
    // Both ranges must fit, so the shorter rest decides: on a medium of 100 blocks, a copy of 50
    // from block 10 to block 80 becomes 20.
    count = std::min({count, blockCount_ - from, blockCount_ - to});
    uint64_t done = 0;
    while (done < count) {
        const uint32_t step = static_cast<uint32_t>(std::min(count - done, kMaxStep));
        const uint32_t put = file_->CopyBlocks(from + done, to + done, step);
        done += put;
        if (put < step) break;
    }
    return done;
}

bool FileMapper::CopyBytesToFile(uint64_t first, uint64_t bytes, Platform::File* target, uint64_t at) {
    if (!open_ || !file_ || !target) return false;
    if (bytes == 0) return true;
    return HoldsBytes(first, bytes, blockCount_) && file_->CopyBytesTo(first, bytes, target, at);
}

bool FileMapper::ReadsAsHole(uint64_t first, uint64_t count) {
    // A range over the end is refused, not cut: a yes for part of it would be taken for the whole.
    return open_ && file_ && first < blockCount_ && count <= blockCount_ - first && file_->ReadsAsHole(first, count);
}

bool FileMapper::DataRuns(uint64_t first, uint64_t count, std::vector<std::pair<uint64_t, uint64_t>>* runs) {
    // Cleared before the checks, so a refused call leaves no runs from an earlier one.
    runs->clear();
    return open_ && file_ && first < blockCount_ && count <= blockCount_ - first && file_->DataRuns(first, count, runs);
}

void FileMapper::StartWriteBack() {
    if (open_ && file_) file_->StartWriteBack();
}

bool FileMapper::Flush() {
    if (!file_) return false;
    if (file_->HasUnsyncedWrites() && !file_->Sync()) return false;
    // The flag is cleared after the folder sync succeeds, so a failed one is tried again at the
    // next Flush, and later flushes skip it.
    if (folderUnsynced_) {
        if (!SyncFolderInto(env_, FolderOf(path_), failureLog_)) return false;
        folderUnsynced_ = false;
    }
    return true;
}

// ---- file set ----

FileSetMapper::FileSetMapper(std::string folder, Platform::Env* env)
    : folder_(std::move(folder)), env_(Resolve(env)) {}

FileSetMapper::~FileSetMapper() {
    // Flushing needs the files, so it comes before CloseAll; a set that did not open is not
    // flushed here.
    if (open_) Flush();
    CloseAll();
}

// LoadSet compares the stored names with this form, so changing it makes existing sets fail to
// open. With 1000 blocks per file, the third file is Blocks_2000.dat.
std::string FileSetMapper::DataFileName(uint64_t first) {
    return "Blocks_" + std::to_string(first) + ".dat";
}

// Keeps the reason, then closes whatever files Open had reached; open_ is still false, so Open can
// be called again and starts over.
bool FileSetMapper::Fail(const Platform::Status& status) {
    failure_ = status;
    CloseAll();
    return false;
}

std::unique_ptr<BlockFile> FileSetMapper::NewFile(const std::string& name) {
    auto file = std::make_unique<BlockFile>(folder_ + "/" + name, env_);
    file->SetFailureLog(failureLog_);
    return file;
}

void FileSetMapper::CloseAll() {
    files_.clear();
    headerFile_.reset();
    headerKnown_ = false;
}

bool FileSetMapper::Open(uint64_t* blockCount) {
    if (open_) {
        *blockCount = blockCount_;
        return true;
    }
    failure_ = Platform::Status();
    headerFile_ = NewFile("Header.dat");
    header_.assign(kBlockSize, 0);
    bool made;
    if (headerFile_->Open()) {
        if (!LoadSet()) return false;
        made = false;
    } else if (headerFile_->LastFailure().Kind() == Platform::ErrorKind::NotFound) {
        // CreateSet divides by this, so 0 is refused before anything is made on the medium. A
        // loaded set takes its value from the header instead.
        if (blocksPerFile_ == 0) {
            return Fail(Platform::Status::InvalidArgument("Blocks per data file must not be 0: " + folder_));
        }
        if (!CreateSet(ClampDeviceBlocks(*blockCount))) return false;
        made = true;
    } else {
        // Any other refusal is passed on: the header may exist and just not open now, and making a
        // set could overwrite it.
        return Fail(headerFile_->LastFailure());
    }
    // A loaded set is flushed too, but just a new one is refused when that fails: its header and
    // entries are in memory alone until this write, while a loaded set has them on the medium
    // already.
    if (!Flush() && made) {
        Platform::Status why = headerFile_->LastFailure();
        // Flush may have failed on a data file or the folder, which leaves the header file without
        // a failure of its own; the general error is given then.
        return Fail(why.IsOk() ? Platform::Status::IOError("Cannot write " + headerFile_->Path()) : why);
    }
    created_ = made;
    open_ = true;
    *blockCount = blockCount_;
    return true;
}

// Checks the counts, then each entry, then each file's length, and sets the block counts and
// headerKnown_ last. A refused set thus leaves blocksPerFile_ as configured and gives Flush no
// header to write.
bool FileSetMapper::LoadSet() {
    const std::string& headerPath = headerFile_->Path();
    if (!headerFile_->ReadBlock(0, header_.data())) {
        Platform::Status why = headerFile_->LastFailure();
        return Fail(why.IsOk() ? Platform::Status::Corruption("Cannot read the header block of " + headerPath) : why);
    }
    uint64_t total = LoadU64(header_.data(), kTotalOffset);
    uint64_t perFile = LoadU64(header_.data(), kBlocksPerFileOffset);
    uint32_t fileCount = LoadU32(header_.data(), kFileCountOffset);
    // perFile is tested first because the last test divides by it. A total of 2500 at 1000 per
    // file must come with a count of 3.
    if (perFile == 0 || total > kMaxDeviceBlocks ||
        fileCount != (total + perFile - 1) / perFile) {
        return Fail(Platform::Status::Corruption("Damaged header (block counts) in " + headerPath));
    }
    entryBlockCount_ = static_cast<uint32_t>((uint64_t{fileCount} + kEntriesPerBlock - 1) /
                                             kEntriesPerBlock);
    // The entries must be in the file before any buffer is sized by the header's count.
    if (headerFile_->GetSize() < (uint64_t{entryBlockCount_} + 1) * kBlockSize) {
        return Fail(Platform::Status::Corruption("Damaged header (entries missing) in " + headerPath));
    }
    entries_.assign(size_t{entryBlockCount_} * kBlockSize, 0);
    if (entryBlockCount_ > 0 &&
        headerFile_->ReadBlocks(1, entryBlockCount_, entries_.data()) != entryBlockCount_) {
        return Fail(Platform::Status::Corruption("Cannot read the data-file entries of " + headerPath));
    }
    for (uint32_t i = 0; i < fileCount; ++i) {
        const char* entry = reinterpret_cast<const char*>(entries_.data()) + size_t{i} * kEntrySize;
        std::string name = LoadFixedText(entry, kNameSize);
        // Entry i must name the file that starts at i * perFile, because Walk and the single-block
        // calls find a file by its place in files_.
        if (name != DataFileName(uint64_t{i} * perFile)) {
            return Fail(Platform::Status::Corruption("Damaged data-file entry " + std::to_string(i) + " in " +
                                                     headerPath));
        }
        const uint64_t first = uint64_t{i} * perFile;
        // The last file takes the rest: of 2500 blocks at 1000 per file, file 2 holds 500.
        const uint64_t count = std::min(perFile, total - first);
        const uint64_t word = LoadU64(entry, kNameSize);
        // Undoes the packing of CreateDataFile. Both sides are cut to the field's width, 38 bits
        // for the first block and 24 for the count; bits 0-1 are not compared.
        if (((word >> 2) & 0x3FFFFFFFFFULL) != (first & 0x3FFFFFFFFFULL) || (word >> 40) != (count & 0xFFFFFFULL)) {
            return Fail(Platform::Status::Corruption("Damaged data-file entry " + std::to_string(i) + " in " +
                                                     headerPath));
        }
        std::unique_ptr<BlockFile> file = NewFile(name);
        if (!file->Open()) return Fail(file->LastFailure());
        // A cut data file would read its lost blocks as failures or zeros long after the open.
        const uint64_t have = file->GetSize();
        if (have < count * kBlockSize) {
            return Fail(Platform::Status::Corruption(file->Path() + " holds " + std::to_string(have) +
                                                     " bytes; the pod needs " + std::to_string(count * kBlockSize)));
        }
        files_.push_back({i, std::move(file)});
    }
    blocksPerFile_ = perFile;
    blockCount_ = total;
    headerKnown_ = true;
    return true;
}

bool FileSetMapper::CreateSet(uint64_t total) {
    uint64_t fileCount = (total + blocksPerFile_ - 1) / blocksPerFile_;
    // The header stores the file count in 32 bits, and the loop below numbers the files with a
    // uint32_t.
    if (fileCount > UINT32_MAX) return Fail(Platform::Status::InvalidArgument("Too many data files for " + folder_));
    if (!headerFile_->Create()) return Fail(headerFile_->LastFailure());
    folderUnsynced_ = true;
    // Header and entries are filled in memory here; the Flush in Open writes them.
    StoreU64(header_.data(), kTotalOffset, total);
    StoreU64(header_.data(), kBlocksPerFileOffset, blocksPerFile_);
    StoreU32(header_.data(), kFileCountOffset, static_cast<uint32_t>(fileCount));
    entryBlockCount_ = static_cast<uint32_t>((fileCount + kEntriesPerBlock - 1) / kEntriesPerBlock);
    entries_.assign(size_t{entryBlockCount_} * kBlockSize, 0);
    for (uint32_t i = 0; i < fileCount; ++i) {
        uint64_t first = uint64_t{i} * blocksPerFile_;
        if (!CreateDataFile(i, first, std::min(blocksPerFile_, total - first))) {
            // Leave no half-made set behind: a later open would take it for a pod.
            Platform::Status why = failure_;
            // The paths are copied out while the file objects exist, since CloseAll destroys them,
            // and the files are closed before they are deleted.
            std::vector<std::string> made;
            for (auto& f : files_) made.push_back(f.file->Path());
            std::string headerPath = headerFile_->Path();
            CloseAll();
            for (auto& path : made) DeleteFilePath(path, env_);
            DeleteFilePath(headerPath, env_);
            failure_ = why;
            return false;
        }
    }
    blockCount_ = total;
    headerKnown_ = true;
    return true;
}

// Sets failure_ directly instead of calling Fail, which would empty files_ before CreateSet has
// listed the paths to delete.
bool FileSetMapper::CreateDataFile(uint32_t index, uint64_t first, uint64_t count) {
    std::string name = DataFileName(first);
    std::unique_ptr<BlockFile> file = NewFile(name);
    if (!file->Create()) {
        failure_ = file->LastFailure();
        return false;
    }
    if (!file->SetSize(count * kBlockSize)) {
        failure_ = file->LastFailure();
        // This file is not in files_ yet, so the cleanup in CreateSet would miss it: it is closed
        // and deleted here.
        std::string path = file->Path();
        file.reset();
        DeleteFilePath(path, env_);
        return false;
    }
    char* entry = reinterpret_cast<char*>(entries_.data()) + size_t{index} * kEntrySize;
    StoreFixedText(entry, kNameSize, name);
    // Packed like a run word: first block in bits 2-39, count in bits 40-63.
    uint64_t word = ((first & 0x3FFFFFFFFFULL) << 2) | ((count & 0xFFFFFFULL) << 40);
    StoreU64(entry, kNameSize, word);
    files_.push_back({index, std::move(file)});
    return true;
}

bool FileSetMapper::Flush() {
    bool ok = true;
    // The sync stands to the left of && ok, so a failure in one file does not keep the others from
    // being synced.
    for (auto& f : files_) ok = (!f.file->HasUnsyncedWrites() || f.file->Sync()) && ok;
    // Until CreateSet or LoadSet has finished, headerKnown_ is false and half-filled header bytes
    // stay off the medium.
    if (!headerKnown_ || !headerFile_) return ok;
    ok = headerFile_->WriteBlock(0, header_.data()) && ok;
    if (entryBlockCount_ > 0) {
        ok = headerFile_->WriteBlocks(1, entryBlockCount_, entries_.data()) == entryBlockCount_ && ok;
    }
    ok = headerFile_->Sync() && ok;
    // The folder is synced once all files are, and the flag stays set on failure so that the next
    // Flush tries again.
    if (ok && folderUnsynced_) {
        ok = SyncFolderInto(env_, folder_, failureLog_);
        folderUnsynced_ = !ok;
    }
    return ok;
}

// Splits a range at file borders and at kMaxStep, and calls op(file, block in the file, blocks,
// blocks done before). At 1000 blocks per file, 300 blocks from 1900 become file 1 at 900 for 100
// with 0 done, then file 2 at 0 for 200 with 100 done. first must be below blockCount_, which the
// callers check.
template <typename Op>
uint64_t FileSetMapper::Walk(uint64_t first, uint64_t count, Op op) {
    count = std::min(count, blockCount_ - first);
    uint64_t fileIndex = first / blocksPerFile_;
    uint64_t offset = first % blocksPerFile_;
    uint64_t done = 0;
    while (done < count && fileIndex < files_.size()) {
        uint64_t step = std::min({blocksPerFile_ - offset, count - done, kMaxStep});
        uint32_t moved = op(files_[fileIndex].file.get(), offset, static_cast<uint32_t>(step), done);
        // A step that falls short adds nothing to the count, so an op that knows just success or
        // failure can answer n or 0.
        if (moved < step) break;
        done += step;
        offset += step;
        if (offset == blocksPerFile_) {
            ++fileIndex;
            offset = 0;
        }
    }
    return done;
}

bool FileSetMapper::ReadBlock(uint64_t block, void* buffer) {
    if (!Accepts(block, buffer)) return false;
    // At 1000 blocks per file, block 2300 is block 300 of file 2.
    uint64_t index = block / blocksPerFile_;
    return index < files_.size() && files_[index].file->ReadBlock(block % blocksPerFile_, buffer);
}

// Divides as ReadBlock does, so the answer comes from the file that was asked for the block; past
// the last file it is a default Status.
Platform::Status FileSetMapper::ReadFailureAt(uint64_t block) {
    const uint64_t index = block / blocksPerFile_;
    return index < files_.size() ? files_[index].file->LastFailure() : Platform::Status();
}

bool FileSetMapper::WriteBlock(uint64_t block, const void* buffer) {
    if (!Accepts(block, buffer)) return false;
    uint64_t index = block / blocksPerFile_;
    return index < files_.size() && files_[index].file->WriteBlock(block % blocksPerFile_, buffer);
}

uint64_t FileSetMapper::ReadBlocks(uint64_t first, uint64_t count, void* buffer) {
    if (!Accepts(first, buffer) || count == 0) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    // at counts from the file's start and done from the range's start, so a range that crosses
    // files lands unbroken in the caller's buffer.
    return Walk(first, count, [out](BlockFile* f, uint64_t at, uint32_t n, uint64_t done) {
        return f->ReadBlocks(at, n, out + done * kBlockSize);
    });
}

uint64_t FileSetMapper::ReadBlocksOverZeros(uint64_t first, uint64_t count, void* zeroed) {
    if (!Accepts(first, zeroed) || count == 0) return 0;
    auto* out = static_cast<unsigned char*>(zeroed);
    return Walk(first, count, [out](BlockFile* f, uint64_t at, uint32_t n, uint64_t done) {
        return f->ReadBlocksOverZeros(at, n, out + done * kBlockSize);
    });
}

bool FileSetMapper::CopyBytesToFile(uint64_t first, uint64_t bytes, Platform::File* target, uint64_t at) {
    if (!open_ || !target) return false;
    if (bytes == 0) return true;
    if (!HoldsBytes(first, bytes, blockCount_)) return false;
    const uint64_t blocks = BlocksOf(bytes);
    const uint64_t done = Walk(first, blocks, [&](BlockFile* f, uint64_t from, uint32_t n, uint64_t before) -> uint32_t {
        const uint64_t offset = before * kBlockSize;
        // The last step may end inside a block, so its bytes are cut to those left.
        const uint64_t piece = std::min(uint64_t{n} * kBlockSize, bytes - offset);
        return f->CopyBytesTo(from, piece, target, at + offset) ? n : 0;
    });
    return done == blocks;
}

bool FileSetMapper::ReadsAsHole(uint64_t first, uint64_t count) {
    // A count of 0 is refused here: Walk would ask no file and return 0, which equals count and
    // would pass for a yes.
    if (!open_ || first >= blockCount_ || count == 0 || count > blockCount_ - first) return false;
    return Walk(first, count, [](BlockFile* f, uint64_t at, uint32_t n, uint64_t) -> uint32_t {
               return f->ReadsAsHole(at, n) ? n : 0;
           }) == count;
}

bool FileSetMapper::DataRuns(uint64_t first, uint64_t count, std::vector<std::pair<uint64_t, uint64_t>>* runs) {
    runs->clear();
    if (!open_ || first >= blockCount_ || count == 0 || count > blockCount_ - first) return false;
    std::vector<std::pair<uint64_t, uint64_t>> inFile;
    const uint64_t done = Walk(first, count, [&](BlockFile* f, uint64_t at, uint32_t n, uint64_t before) -> uint32_t {
        if (!f->DataRuns(at, n, &inFile)) return 0;
        // With 1000 blocks per file and first 1900, the second file is walked at 0 with 100 done:
        // base is 1900 + 100 - 0 = 2000, and a run at its block 5 becomes 2005.
        const uint64_t base = first + before - at;  // the pod's block of the file's block 0
        for (const auto& [start, length] : inFile) AppendBlockRun(runs, base + start, length);
        return n;
    });
    if (done == count) return true;
    // Runs from the files already walked are dropped, so a caller cannot take part of the map for
    // the whole.
    runs->clear();
    return false;
}

void FileSetMapper::StartWriteBack() {
    if (!open_) return;
    // The header file is left out: Flush writes and syncs it whole.
    for (DataFile& f : files_) f.file->StartWriteBack();
}

uint64_t FileSetMapper::WriteBlocks(uint64_t first, uint64_t count, const void* buffer) {
    if (!Accepts(first, buffer) || count == 0) return 0;
    auto* in = static_cast<const unsigned char*>(buffer);
    return Walk(first, count, [in](BlockFile* f, uint64_t at, uint32_t n, uint64_t done) {
        return f->WriteBlocks(at, n, in + done * kBlockSize);
    });
}

}  // namespace BlockStreams
